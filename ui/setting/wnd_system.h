// The system settings window: Information (identity and versions), Setting (general settings, network,
// I/O), Restore (settings, data or both back to a clean instrument) and, in service mode only, the
// Calibration page (tracking-generator calibration, audio test, temperatures, UUID, platform).
//
// A 1 s timer keeps every control in step with the devices and the stored settings, so settings changed
// elsewhere (remote commands, the web service, the desktop) show at once. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"
#include "parameter/param_storager/parm_app.h"
#include "ui/base/dialog_confirm.h"
#include "ui/base/wnd_base.h"
#include "ui/language/lg_def.h"

class wnd_system : public wnd_base {
 public:
  explicit wnd_system(wnd_base* parent);
  ~wnd_system() override;

  void language_transform() override;
  void language_init() override;
  void set_enable(bool ena) override;
  void main_panel_build() override;
  void menu_panel_build() override;

  void page_info_build(lv_obj_t* page);
  void page_info_base_build(lv_obj_t* page);
  void page_setup_build(lv_obj_t* page);
  void page_set_base_build(lv_obj_t* page, const lv_coord_t* col, const lv_coord_t* row);
  void page_set_net_build(lv_obj_t* page, const lv_coord_t* col, const lv_coord_t* row);
  void page_set_io_build(lv_obj_t* page, const lv_coord_t* col, const lv_coord_t* row);
  void page_default_build(lv_obj_t* page);
  void page_debug_build(lv_obj_t* page);

  // One run of the refresh timer.
  void refresh_all();
  // A copy of the system block, taken under the model's lock: remote commands and the state save write and
  // copy it under that lock. A blank block without the system object.
  parm_sys_t sys_copy() const;
  // The text of the date label for a time and clock format.
  static std::string date_text(time_t t, bool h24);
  // The web login shown by the I/O rows: the stored user (or "admin") and a mask, never a password.
  static std::string web_user();
  static constexpr const char* PASSWORD_MASK = "******";

  // The keypad's insert rule of an IPv4 line.
  static int net_str_set_rule(const char* txt, const char* insert, char* replace);
  static int ifaddr_dlg_set_cb(void* data, std::string text);
  static int netmask_dlg_set_cb(void* data, std::string text);
  static int gateway_dlg_set_cb(void* data, std::string text);
  // The date dialog's action: sets the clock, or shows the refused date. 0 or the clock's result.
  static int date_apply(int year, int month, int day, int hour, int minute);

  static void btn_menu_clicked_cb(menu_item* item, void* data, uint8_t value);
  static void lg_list_changed_cb(lv_event_t* e);
  static void bl_slider_changed_cb(lv_event_t* e);
  static void hdmi_check_changed_cb(lv_event_t* e);
  static void vol_slider_changed_cb(lv_event_t* e);
  static void clkfmt_list_changed_cb(lv_event_t* e);
  static void picformat_list_changed_cb(lv_event_t* e);
  static void pic_inv_check_changed_cb(lv_event_t* e);
  static void power_on_list_changed_cb(lv_event_t* e);
  static void power_off_check_changed_cb(lv_event_t* e);
  static void timeset_btn_clicked_cb(lv_event_t* e);
  static void timeset_dlg_enter(dialog_confirm* dlg, void* data);
  static void preset_btn_clicked_cb(lv_event_t* e);
  static void preset_file_choiced(std::string path, void* data);
  static void refr_timer_loop_func(lv_timer_t* t);
  static void adpt_check_changed_cb(lv_event_t* e);
  static void dhcp_check_changed_cb(lv_event_t* e);
  static void ifaddr_btn_clicked_cb(lv_event_t* e);
  static void netmask_btn_clicked_cb(lv_event_t* e);
  static void gateway_btn_clicked_cb(lv_event_t* e);
  static void reset_btn_clicked_cb(lv_event_t* e);
  static void reset_setup_comfirm_cb(dialog_confirm* dlg, void* data);
  static void reset_data_comfirm_cb(dialog_confirm* dlg, void* data);
  static void reset_all_comfirm_cb(dialog_confirm* dlg, void* data);
  static void reset_data_complete(void* data);
  static void reset_all_complete(void* data);
  static void btn_cal_tg_clicked_event(lv_event_t* e);
  static void btn_audio_pressing_event(lv_event_t* e);
  static void btn_audio_released_event(lv_event_t* e);
  static void btn_audio_checked_event(lv_event_t* e);
  static void audio_timer_loop_func(lv_timer_t* t);
  // One 400 ms tone queued for playback.
  static void audio_tone();

  static uint8_t current_page;

  parm_sys_t* parm_set = nullptr;
  lg_item_t menu_items_name;
  const lg_unit_t* info_items_name = nullptr;
  const lg_unit_t* set_items_name = nullptr;
  const lg_unit_t* reset_items_name = nullptr;
  const lg_unit_t* cal_items_name = nullptr;
  lv_style_t table_style;
  lv_style_t label_style;
  lv_obj_t* tabview = nullptr;
  lv_obj_t* tab_pages[10] = {};
  lv_timer_t* refr_timer = nullptr;
  lv_obj_t *list_lg = nullptr, *slider_bl = nullptr, *label_bl = nullptr, *list_clkfmt = nullptr, *slider_vol = nullptr,
           *label_vol = nullptr, *check_hdmi = nullptr, *list_picfmt = nullptr, *list_pwron = nullptr,
           *label_time = nullptr, *pic_invert = nullptr, *power_off_check = nullptr, *label_preset = nullptr;
  lv_obj_t* hdmi_label = nullptr;
  lv_obj_t* net_btns[4] = {};
  lv_obj_t* net_labs[4] = {};
  lv_obj_t* check_adpt = nullptr;
  lv_obj_t* check_dhcp = nullptr;
  lv_obj_t* web_btns[2] = {};
  lv_obj_t* web_labs[2] = {};
  lv_timer_t* audio_timer = nullptr;
  lv_obj_t* label_temp = nullptr;
  menu_item* page_item = nullptr;

 private:
  lv_obj_t* section(lv_obj_t* page, const lv_coord_t* col, const lv_coord_t* row, const std::string& head);
  lv_obj_t* grid_label(lv_obj_t* sec, const std::string& text, uint8_t col, uint8_t row);
  lv_obj_t* dropdown(lv_obj_t* sec, const char* options, uint8_t col, uint8_t row, lv_event_cb_t cb);
  lv_obj_t* checkbox(lv_obj_t* sec, uint8_t col, uint8_t row, lv_event_cb_t cb);
  lv_obj_t* slider(lv_obj_t* sec, uint8_t col, uint8_t row, lv_event_cb_t cb, lv_obj_t** label);
  lv_obj_t* grid_btn(lv_obj_t* sec, uint8_t col, uint8_t row, lv_obj_t** label);
  std::string set_item_name(size_t i) const;
  std::string set_item_sub(size_t i, size_t k) const;
  void net_states_apply(bool adapter, bool dhcp);
  void net_refresh();
  void temp_refresh();
};

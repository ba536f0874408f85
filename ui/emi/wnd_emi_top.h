// The EMI top parameter bar: on the left the mode title, the scan single/continuous button, two columns
// of scan settings and the trace legend; on the right the meter settings and the meter single/continuous
// button. The columns and the legend open small pop-up menus that change the settings they show.
//
// The pop-up items whose callbacks belong to the mode window's menus (scan sequence, averaging type,
// meter RBW) take them from the hooks below, which the menus set; without a hook the item is built
// without a callback.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"
#include "ui/base/menu_item.h"
#include "ui/base/window.h"
#include "ui/base/wnd_mode.h"

class wnd_emi;
class parm_emi_measure;
struct mtd_emi_result;
struct param_EMI_t;

class wnd_emi_top_parameter : public window {
 public:
  wnd_emi_top_parameter(wnd_emi* owner, std::vector<trace_info_t>* traces);
  ~wnd_emi_top_parameter() override;

  void refresh() override;
  void language_transform() override;
  // Hides or shows child idx of the bar: 0 the scan part, 1 the meter part.
  void set_child_hide(uint8_t idx, bool hide);

  void trace_ref_obj(uint8_t sel);
  void trace_ref_type(uint8_t t, uint8_t type);
  void trace_ref_det(uint8_t t, uint8_t det);
  void trace_ref_update(uint8_t t, bool update);
  void trace_ref_display(uint8_t t, bool display);

  static void cont_clicked_cb(lv_event_t* e);
  static void meter_cont_clicked_cb(lv_event_t* e);
  static void scan_item1_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void scan_item2_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_trace_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void meter_item_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_corr_sel_sync(menu_item* item, void* data);
  static void item_trace_sel_sync(menu_item* item, void* data);

  // The menus' callbacks the pop-ups use.
  static menu_item::item_sel_cb_t scan_seq_selected_cb;
  static menu_item::item_sync_cb_t scan_list_sync_cb;
  static menu_item::item_sel_cb_t avg_type_selected_cb;
  static menu_item::item_ckd_cb_t meter_rbw_mode_cb;
  static menu_item::item_clk_cb_t meter_rbw_clicked_cb;

  // The "Avg|Hold: " value: "cnt/num" while averaging or holding counts ("---" otherwise), ">" in front
  // once the count reached the number in continuous sweep.
  static std::string avg_text(bool active, uint32_t cnt, uint32_t num, bool cont);
  static const char* const trace_type_strs[5];
  static const char* const trace_det_strs[6];

  // For tests: the texts shown.
  std::string title_text(int i) const;
  std::string scan_text(int line, int col) const;
  std::string meter_text(int line) const;
  lv_obj_t* legend_cell(int row, int t) const;
  lv_obj_t* part(int idx) const;
  bool scan_cont_shown() const { return isScanCont; }

 private:
  void panel_build();
  void title_build(lv_obj_t* parent);
  lv_obj_t* icon_build(lv_obj_t* parent, bool state, lv_event_cb_t cb, lv_border_side_t side);
  void scan_param_build(lv_obj_t* parent);
  void scan_trace_build(lv_obj_t* parent);
  void meter_parm_build(lv_obj_t* parent);
  void title_refresh();
  void icon_refresh(lv_obj_t* icon, bool& shown, bool now);
  void scan_parm_refresh();
  void scan_trace_refresh();
  void meter_parm_refresh();

  std::vector<trace_info_t>* m_trace_s = nullptr;
  menu_item* scan_param_item[2] = {};
  menu_item* scan_trace_item = nullptr;
  menu_item* meter_parm_item = nullptr;
  lv_obj_t* scan_param_labs[3][2] = {};
  lv_obj_t* meter_param_labs[3] = {};
  lv_obj_t* m_title_labs[3] = {};
  lv_obj_t* m_title = nullptr;
  lv_obj_t* m_scan_icon = nullptr;
  lv_obj_t* m_meter_icon = nullptr;
  lv_obj_t* m_parm_panel = nullptr;
  lv_obj_t* m_parts[2] = {};
  lv_obj_t* m_lab_idx[3] = {};
  lv_obj_t* m_lab_typ[3] = {};
  lv_obj_t* m_lab_det[3] = {};
  parm_emi_measure* m_meas = nullptr;
  bool isScanCont = false;
  bool isMeterCont = false;
  wnd_emi* m_wnd = nullptr;
  mtd_emi_result* mtd_rst = nullptr;
  param_EMI_t* emi_t = nullptr;
  const lg_unit_t* scan_top_str = nullptr;
  const lg_unit_t* meter_top_str = nullptr;
};

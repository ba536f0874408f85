// The mode window of vector signal analysis: four trace windows in a 2 x 2 grid, each showing one data
// kind of the demodulation in one display format, the top bar, an optional marker table and nine soft-key
// pages over the VSA parameter objects.
//
// It owns the VSA engine (built on the "Mode Load prepare" thread), the result copy (one mtd_vsa_result_t,
// about 11 MB) and one float trace buffer per trace window. On every GUI pass the base copies a new
// result into the copy and calls set_mtd_data, which converts each window's data into its buffer, runs a
// pending peak search, reads the markers and redraws the windows, also when no new result came.
//
// GUI thread only, except load_func (the load thread). set_mtd_data runs under wnd_mode::mode_lock().
#pragma once

#include <cstddef>
#include <cstdint>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "ui/base/wnd_mode.h"

class param_vsa_freq;
class param_vsa_sw;
class param_vsa_trace;
class param_vsa_marker;
class param_vsa_peak;
class param_vsa_meas;
class wnd_vsa_top;
class wnd_vsa_chart;
class mtd_meas;
class parm_system;
struct param_VSA_t;
struct mtd_vsa_result_t;

// Item positions of the VSA pages.
enum : uint8_t { VSA_FREQ_CF = 0, VSA_FREQ_SPAN, VSA_FREQ_START, VSA_FREQ_STOP, VSA_FREQ_CFSTEP };
enum : uint8_t { VSA_AMP_REF = 0, VSA_AMP_DIV };
enum : uint8_t { VSA_BW_WND = 0 };
enum : uint8_t { VSA_SW_S_C = 0, VSA_SW_SIG };
enum : uint8_t { VSA_TRACE_SELECT = 0, VSA_TRACE_DATA, VSA_TRACE_FMT };
enum : uint8_t {
  VSA_MRK_SELECT = 0,
  VSA_MRK_MODE,
  VSA_MRK_TRACE,
  VSA_MRK_X_AXIS,
  VSA_MRK_AMPT,
  VSA_MRK_RELA,
  VSA_MRK_CLOSE,
  VSA_MRK_TABLE,
};
enum : uint8_t { VSA_PK_MRK_X = 0, VSA_PK_SEARCH };
enum : uint8_t {
  VSA_MEASSET_AVG = 0,
  VSA_MEASSET_SYM_RATE,
  VSA_MEASSET_MEAS_INR,
  VSA_MEASSET_PTS_SYM,
  VSA_MEASSET_FIL_MEAS,
  VSA_MEASSET_FIL_REF,
  VSA_MEASSET_FIL_FACTOR,
  VSA_MEASSET_PRESET,
};
// Modulation-format codes.
enum : uint8_t {
  VSA_FSK_2 = 0,
  VSA_FSK_4,
  VSA_FSK_8,
  VSA_FSK_16,
  VSA_PSK_2,
  VSA_PSK_4,
  VSA_PSK_8,
  VSA_PSK_16,
  VSA_QAM_16,
  VSA_MOD_NUM,
};
// Data kinds and display formats of a trace window.
enum : uint8_t {
  TRACE_DAT_CAP_TIME = 0,
  TRACE_DAT_CAP_SPEC,
  TRACE_DAT_MEAS_TIME,
  TRACE_DAT_MEAS_SPEC,
  TRACE_DAT_REF_TIME,
  TRACE_DAT_REF_SPEC,
  TRACE_DAT_EVM_TIME,
  TRACE_DAT_EVM_SPEC,
  TRACE_DAT_ERR_MAG,
  TRACE_DAT_ERR_PHA,
  TRACE_DAT_SYM_ERR_TAB,
  TRACE_DAT_NUM,
};
enum : uint8_t {
  VSA_TRACE_FMT_LOG_MAG = 0,
  VSA_TRACE_FMT_LNR_MAG,
  VSA_TRACE_FMT_REAL,
  VSA_TRACE_FMT_IMAG,
  VSA_TRACE_FMT_IQ,
  VSA_TRACE_FMT_CX,
  VSA_TRACE_FMT_EYE_I,
  VSA_TRACE_FMT_EYE_Q,
  VSA_TRACE_FMT_NUM,
};

class wnd_vsa : public wnd_mode {
 public:
  static constexpr int TRACE_WND_NUM = 4;
  static constexpr size_t TRACE_BUF_PTS = 131072;

  explicit wnd_vsa(wnd_base* parent);
  ~wnd_vsa() override;

  void refresh() override;
  void language_transform() override;
  void language_init() override;
  void main_panel_build() override;
  lv_obj_t* menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_ampt_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_bw_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_sweep_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_trace_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_marker_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_peak_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_meas_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_meassetup_build(lv_obj_t* parent, mune_page_t* page) override;
  void wnd_refresh() override;
  void menu_page_changed_cb(uint8_t idx, uint8_t last) override;
  void set_mtd_data(mtd_result_t* result) override;
  void load_func() override;

  // (Re)builds trace window n from its data kind and format.
  void create_trace_wnd(uint8_t n);
  // n < 0: the trace object's current trace.
  void select_trace_wnd(int n);
  // The click on a trace window: select, or toggle enlargement of the selected one.
  void trace_wnd_click(uint8_t n);

  wnd_vsa_chart* get_trace_wnd(int n) const { return n >= 0 && n < TRACE_WND_NUM ? wnd_trace[n] : nullptr; }
  float* get_trace_buf(int n) const { return n >= 0 && n < TRACE_WND_NUM ? wnd_data[n] : nullptr; }
  mtd_vsa_result_t* get_result() const { return vsa_rst; }
  wnd_vsa_top* get_top() const { return wnd_top; }
  window* get_mrk_table() const { return wnd_meas; }
  bool is_enlarged() const { return enlarged; }
  menu_item* page_item(uint8_t pg, uint8_t pos) const;

  // Replaceable for tests: the engine factory (load thread) and the buffer allocator.
  static mtd_meas* (*engine_make)(parm_system*);
  static void* (*rst_alloc)(size_t);

  static void trace_wnd_clicked_event(lv_event_t* e);
  static void chart_obj_clicked_event(lv_event_t* e);
  static void trace_gesture_cb(lv_obj_t* obj, uint8_t ges, lv_point_t vec, void* data);
  void trace_gesture_handle(lv_obj_t* obj, uint8_t ges, lv_point_t vec);

  // ---- menu callbacks -------------------------------------------------------------------------------------
  static void item_ampt_ref_clicked_cb(menu_item* item, void* data);
  static void item_ampt_div_clicked_cb(menu_item* item, void* data);
  static void item_bw_window_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_trace_data_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_trace_fmt_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_mod_fmt_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_meas_avg_checked_cb(menu_item* item, void* data, bool state);
  static void item_meas_avg_clicked_cb(menu_item* item, void* data);
  static void item_meas_sym_rate_clicked_cb(menu_item* item, void* data);
  static void item_meas_meas_inr_clicked_cb(menu_item* item, void* data);
  static void item_meas_sps_clicked_cb(menu_item* item, void* data);
  static void item_fil_meas_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_fil_ref_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_meas_alpha_bt_clicked_cb(menu_item* item, void* data);
  static void item_trace_sel_sync(menu_item* item, void* data);
  static void trace_wnd_type_sync(menu_item* item, void* data);
  static void trace_wnd_attr_sync(menu_item* item, void* data);
  static void mkr_item_sync(menu_item* item, void* data);

 private:
  void place_trace_wnd(uint8_t n);
  // What a trace window's buffer was last converted from: the result's number, the data kind, the
  // format and the point count. A window converts again only when one of them changed.
  struct conv_key_t {
    uint64_t uuid = 0;
    uint8_t data = 0, fmt = 0;
    uint32_t cnt = 0;
    bool valid = false;
    bool operator==(const conv_key_t& o) const {
      return valid && o.valid && uuid == o.uuid && data == o.data && fmt == o.fmt && cnt == o.cnt;
    }
  };
  // Converts trace window n's buffer from r unless it already holds that conversion.
  void convert_trace(uint8_t n, uint8_t data, uint8_t fmt, uint32_t cnt, mtd_vsa_result_t* r);
  bool trace_shown(int n) const;

  param_VSA_t* vsa_param = nullptr;
  param_vsa_freq* vsa_freq = nullptr;
  param_vsa_sw* vsa_sw = nullptr;
  param_vsa_trace* vsa_trace = nullptr;
  param_vsa_marker* vsa_mrk = nullptr;
  param_vsa_peak* vsa_pk = nullptr;
  param_vsa_meas* vsa_meas = nullptr;
  uint8_t* meas_opt = nullptr;
  wnd_vsa_top* wnd_top = nullptr;
  window* wnd_meas = nullptr;
  wnd_vsa_chart* wnd_trace[TRACE_WND_NUM] = {};
  lv_style_t trace_obj_style;
  bool style_ready = false;
  float* wnd_data[TRACE_WND_NUM] = {};
  mtd_vsa_result_t* vsa_rst = nullptr;
  bool enlarged = false;
  conv_key_t conv_key[TRACE_WND_NUM];
  std::string avg_num_str;
};

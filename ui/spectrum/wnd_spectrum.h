// The mode window of the swept spectrum analyzer.
//
// It owns, through the mode-window base, the SA engine (built on the "Mode Load prepare" thread), the
// result buffer (one mtd_spec_result_t, about 47 MiB, allocated once) and the SA chart; it owns the top
// bar and the result window under the chart. Each GUI pass the base copies a new engine result into the
// buffer and calls set_mtd_data, which finishes the SA steps in place (tracking-generator reference and
// normalisation, peak search, marker counter, spectrum-monitor row) and hands the buffer to the chart.
// Gestures on the chart become setter calls (chart_gesture_handle).
//
// GUI thread only, except load_func (the load thread). set_mtd_data runs under wnd_mode::mode_lock(), so
// a reader on another thread never sees a half-normalised buffer.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "ui/base/wnd_mode.h"

class parm_sa_freq;
class parm_sa_ampt;
class parm_sa_bw;
class parm_sa_sw;
class parm_sa_marker;
class parm_sa_meas;
class parm_sa_trace;
class parm_sa_peak;
class parm_tg;
class parm_trigger;
class wnd_spec_chart;
class menu_item;
class mtd_meas;
class parm_system;
struct param_SA_t;

// The kind of the result window under the chart.
enum wnd_meas_type_t : uint32_t {
  WND_MEAS_NONE = 0,
  WND_MEAS_SA_MK_TABLE = 1,
  WND_MEAS_SA_PEAK_TABLE = 2,
  WND_MEAS_CHPWR = 3,
  WND_MEAS_TPWR = 4,
  WND_MEAS_OBW = 5,
  WND_MEAS_TOI = 6,
  WND_MEAS_ACP = 7,
  WND_MEAS_SPEC_MNT = 8,
  WND_MEAS_CNR = 9,
  WND_MEAS_HARMONICS = 10,
  WND_MEAS_NUM = 11,
};
static_assert(sizeof(wnd_meas_type_t) == 4, "four bytes");

// Item positions of the SA pages: each value is the item's index in its page's items.
enum : uint8_t {
  SA_FREQ_CF = 0,
  SA_FREQ_SPAN = 1,
  SA_FREQ_START = 2,
  SA_FREQ_STOP = 3,
  SA_FREQ_OFFSET = 4,
  SA_FREQ_SPANBTN = 5,
  SA_FREQ_LASTSPAN = 6,
  SA_FREQ_CFSTEP = 7,
  SA_FREQ_AT = 8,
};
// Options of the span buttons, in button order (the third reads "Zoom Out" and widens the span).
enum : uint8_t { FREQ_SPAN_FULL = 0, FREQ_SPAN_ZERO = 1, FREQ_SPAN_ZOOM_IN = 2, FREQ_SPAN_ZOOM_OUT = 3 };
enum : uint8_t {
  SA_AMPT_REF = 0,
  SA_AMPT_ATT = 1,
  SA_AMPT_PRE = 2,
  SA_AMPT_DIV = 3,
  SA_AMPT_YTYPE = 4,
  SA_AMPT_UNT = 5,
  SA_AMPT_OFFSET = 6,
  SA_AMPT_IMP = 7,
  SA_AMPT_AMEND = 8,
  SA_AMPT_CAL_SIG = 9,
};
enum : uint8_t { SA_BW_RBW = 0, SA_BW_VBW = 1, SA_BW_RATIO = 2, SA_BW_FIL = 3 };
enum : uint8_t {
  SA_SW_SWT = 0,
  SA_SW_RULE = 1,
  SA_SW_S_C = 2,
  SA_SW_SIG = 3,
  SA_SW_MODE = 4,
  SA_SW_PTS = 5,
  SA_SW_DEMOD = 6,
  SA_SW_DEM_TIME = 7,
  SA_SW_VOL = 8,
  SA_SW_TRITYPE = 9,
  SA_SW_TRILEVEL = 10,
  SA_SW_TRIEDGE = 11,
  SA_SW_TRIGDELAY = 12,
};
enum : uint8_t {
  SA_TRACE_SELECT = 0,
  SA_TRACE_TYPE = 1,
  SA_TRACE_DET = 2,
  SA_TRACE_ACTV = 3,
  SA_TRACE_VIEW = 4,
  SA_TRACE_MATH_FUNCTION = 5,
  SA_TRACE_MATH_OPERAND1 = 6,
  SA_TRACE_MATH_OPERAND2 = 7,
  SA_TRACE_MATH_OFFSET = 8,
};
enum : uint8_t {
  SA_MRK_SELECT = 0,
  SA_MRK_MODE = 1,
  SA_MRK_TRACE = 2,
  SA_MRK_X_AXIS = 3,
  SA_MRK_AMPT = 4,
  SA_MRK_RELA = 5,
  SA_MRK_TO = 6,
  SA_MRK_ATTRS = 7,
  SA_MRK_FUNC = 8,
  SA_MRK_CLOSE = 9,
  SA_MRK_TABLE = 10,
};
// Children of the marker page's "Function" pop-up.
enum : uint8_t {
  MRK_FUNC_TYPE = 0,
  MRK_FUNC_BAND_WIDTH = 1,
  MRK_FUNC_BAND_LEFT = 2,
  MRK_FUNC_BAND_RIGHT = 3,
  MRK_FUNC_NDB = 4,
  MRK_FUNC_COUNT_SW = 5,
  MRK_FUNC_COUNT_GATE = 6,
};
enum : uint8_t {
  SA_PEAK_MARKER = 0,
  SA_PEAK_TO = 1,
  SA_PEAK_SEARCH = 2,
  SA_PEAK_CONT = 3,
  SA_PEAK_TABLE = 4,
  SA_PEAK_CRITERIA = 5,
};
// Children of the peak page's "Search Criteria" pop-up.
enum : uint8_t { PEAK_DISPLAY_LINE = 0, PEAK_THREHOLD = 1, PEAK_EXECU = 2 };
enum : uint8_t {
  SA_MEASSET_AVG = 0,
  SA_MEASSET_TYPE = 1,
  SA_MEASSET_DISPLAYLINE = 2,
  SA_MEASSET_LIMIT = 3,
  SA_MEASSET_AMK_AVG = 4,
  SA_MEASSET_AMK_AVGMODE = 5,
  SA_MEASSET_AMK_AVGTYPE = 6,
  SA_MEASSET_CHPWR_INTEG = 7,
  SA_MEASSET_TPWR_START = 8,
  SA_MEASSET_TPWR_STOP = 9,
  SA_MEASSET_OBW_RATIO = 10,
  SA_MEASSET_OBW_XDB = 11,
  SA_MEASSET_ACP_NOISE_BW = 12,
  SA_MEASSET_ACP_INTEG_BW = 13,
  SA_MEASSET_ACP_OFS_FREQ = 14,
  SA_MEASSET_ACP_OFS_SIEDE = 15,
  SA_MEASSET_MON_TRACE = 16,
  SA_MEASSET_CNR_CARRIER = 17,
  SA_MEASSET_CNR_NOISE = 18,
  SA_MEASSET_CNR_OFFSET = 19,
  SA_MEASSET_HARM_FUND = 20,
  SA_MEASSET_HARM_TIMES = 21,
  SA_MEASSET_HARM_DWELL = 22,
  SA_MEASSET_PRESET = 23,
};
enum : uint8_t { SA_TG_SW = 0, SA_TG_AMPT = 1, SA_TG_OFS = 2, SA_TG_NORMALIZATE = 3 };
// Entries of the "Normalize" pop-up of the generator page.
enum : uint8_t { TG_NORMALIZE = 0, TG_REF_VALUE = 1, TG_REF_TRACE = 2, TG_SAVE_REF_TRACE = 3 };

// The items each SA measurement hides: entry m - 1 for measurement m, one list of item positions per
// menu page; a list holding 255 alone stands for the whole page.
extern const std::vector<std::vector<std::vector<uint8_t>>> amk_hidden_item;

class wnd_spectrum : public wnd_mode {

 public:
  // Exits the program with -12 when the result buffer cannot be allocated.
  explicit wnd_spectrum(wnd_base* parent);
  ~wnd_spectrum() override;

  void refresh() override;
  void language_transform() override;
  void language_init() override;
  void main_panel_build() override;
  void wnd_refresh() override;
  void menu_page_changed_cb(uint8_t idx, uint8_t last) override;
  void open_pts_edit(pts_table_t type) override;
  void auto_tune() override;
  void set_mtd_data(mtd_result_t* result) override;
  void load_func() override;

  // Result files (caller's thread; wnd_spec_files.cpp). Writers: 0, -22 (bad trace index, the path
  // exists or cannot be made; nothing written) or -5 (a write failed; the file is removed).
  int save_measure_trace(std::string path, uint8_t idx) override;
  int save_measure_peak_table(std::string path, uint8_t idx) override;
  int save_measure_marker_table(std::string path, uint8_t idx) override;
  int save_measure_spectrogram(std::string path, uint8_t idx) override;
  // Stages trace file path as trace idx for parameter event 16: 0, -27 (too large), -17 (cannot be
  // opened), -22, -13, -12 or -34; nothing is staged on a failure.
  int load_measure_trace(std::string path, uint8_t idx) override;

  // The trace the peak search reads: the current marker's trace when shown, else the first shown trace,
  // else the first trace the result updates; -1 when none.
  int get_valid_trace(const mtd_spec_result_t* r) const;
  // Marks auto-tune finished (engine message 18, after the desktop applied its result). 0.
  static int auto_complete();

  // One gesture step on the chart object obj: a drag moves the centre or the reference level, a pinch
  // changes the span (the sweep time in zero span) or the scale per division.
  void chart_gesture_handle(lv_obj_t* obj, uint8_t ges, lv_point_t vec);
  static void chart_gesture_cb(lv_obj_t* obj, uint8_t ges, lv_point_t vec, void* d);

  // ---- soft-key pages (wnd_spectrum_pages*.cpp, wnd_spectrum_tg.cpp) ---------------------------------
  lv_obj_t* menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_ampt_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_bw_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_sweep_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_trace_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_marker_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_peak_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_meas_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_meassetup_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_tg_build(lv_obj_t* parent, mune_page_t* page) override;

  // Brings every page in line with the settings once after the build.
  void menu_panel_sync();
  // The setup items of the selected measurement, the averaging bindings, the items other measurements
  // hide, the chart's gestures and the focus.
  void menu_panel_meassetup_reset();
  void menu_item_reset_by_meas();
  // Marker-page and function-pop-up enabling by marker mode, function, zero span and counter.
  void menu_panel_marker_reset();
  void menu_panel_markerfunc_reset();
  // Sweep-page enabling and visibility by span, sweep mode, generator, demodulation and trigger.
  void item_sw_time_update();
  void item_sw_mode_update();
  void item_sw_dem_trig_update();
  // Locks the amplitude scale switch while normalising.
  void item_tg_normalizate_menu_sync(bool normalize);
  // The item at position pos of page pg; null when the page has no such item.
  menu_item* page_item(uint8_t pg, uint8_t pos) const;

  // Frequency, amplitude and bandwidth pages.
  static void item_freq_start_stop_choiced_cb(menu_item* item, void* data);
  static void item_freq_cf_span_choiced_cb(menu_item* item, void* data);
  static void item_freq_span_sw_Ctrl_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_freq_lastspan_clicked_cb(menu_item* item, void* data);
  static void item_freq_AutoTune_clicked_cb(menu_item* item, void* data);
  static void item_bw_rvratio_clicked_cb(menu_item* item, void* data);
  static void item_ampt_YBar_checked_cb(menu_item* item, void* data, bool state);
  static void item_freq_span_sync_cb(menu_item* item, void* data);
  static void item_ampt_YBar_sync_cb(menu_item* item, void* data);
  static void item_bw_rvbw_sync_cb(menu_item* item, void* data);
  // Sweep page. Points: the plain number keypad (also the chart's third pop-up panel).
  static void item_sw_pts_clicked_cb(menu_item* item, void* data);
  static void item_sw_rule_checked_cb(menu_item* item, void* data, bool state);
  static void item_sw_mode_auto_checked_cb(menu_item* item, void* data, bool state);
  static void item_sw_mode_type_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_demod_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_demod_time_clicked_cb(menu_item* item, void* data);
  static void item_sw_mode_sync_cb(menu_item* item, void* data);
  static void item_demod_sync_cb(menu_item* item, void* data);
  static void item_trigtype_sync_cb(menu_item* item, void* data);
  // Trace page.
  static void item_trace_math_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_trace_math_operand1_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_trace_math_operand2_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_trace_math_offset_clicked_cb(menu_item* item, void* data);
  static void item_trace_sel_sync(menu_item* item, void* data);
  // Marker and peak pages and their pop-ups.
  static void item_mkr_attribute_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_mkr_function_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_pk_config_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_mkr_to_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_mrk_tab_checked_cb(menu_item* item, void* data, bool state);
  static void item_mkr_scl_type_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_mkr_scl_auto_checked_cb(menu_item* item, void* data, bool state);
  static void item_mkr_func_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_mkr_bandspan_clicked_cb(menu_item* item, void* data);
  static void item_mkr_bandleft_clicked_cb(menu_item* item, void* data);
  static void item_mkr_bandright_clicked_cb(menu_item* item, void* data);
  static void item_mkr_ndbsw_checked_cb(menu_item* item, void* data, bool state);
  static void item_mkr_ndb_clicked_cb(menu_item* item, void* data);
  static void item_mrk_count_checked_cb(menu_item* item, void* data, bool state);
  static void item_mkr_count_autogate_checked_cb(menu_item* item, void* data, bool state);
  static void item_mkr_count_gate_clicked_cb(menu_item* item, void* data);
  static void item_pk_thresholdDis_checked_cb(menu_item* item, void* data, bool state);
  static void item_pk_threasholdAuto_checked_cb(menu_item* item, void* data, bool state);
  static void item_pk_threashold_clicked_cb(menu_item* item, void* data);
  static void item_pk_excursionAuto_checked_cb(menu_item* item, void* data, bool state);
  static void item_pk_excursion_clicked_cb(menu_item* item, void* data);
  static void item_pk_cont_checked_cb(menu_item* item, void* data, bool state);
  static void item_pk_tab_checked_cb(menu_item* item, void* data, bool state);
  static void mkr_item_sync(menu_item* item, void* data);
  static void mkr_attribute_sync(menu_item* item, void* data);
  static void mkr_function_sync(menu_item* item, void* data);
  // Measurement and measurement-setup pages.
  static void item_meas_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_meas_sync_cb(menu_item* item, void* data);
  static void item_meas_avg_num_clicked_cb(menu_item* item, void* data);
  static void item_meas_avg_type_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_meas_displaysw_checked_cb(menu_item* item, void* data, bool state);
  static void item_meas_display_clicked_cb(menu_item* item, void* data);
  static void item_meas_avg_sw_checked_cb(menu_item* item, void* data, bool state);
  static void item_meas_avg_mode_checked_cb(menu_item* item, void* data, bool state);
  static void item_meas_chpwr_integ_bw_clicked_cb(menu_item* item, void* data);
  static void item_meas_tpwr_start_clicked_cb(menu_item* item, void* data);
  static void item_meas_tpwr_stop_clicked_cb(menu_item* item, void* data);
  static void item_meas_obw_ratio_clicked_cb(menu_item* item, void* data);
  static void item_meas_obw_xdb_clicked_cb(menu_item* item, void* data);
  static void item_meas_acp_noise_bw_clicked_cb(menu_item* item, void* data);
  static void item_meas_acp_integ_bw_clicked_cb(menu_item* item, void* data);
  static void item_meas_acp_ofs_freq_clicked_cb(menu_item* item, void* data);
  static void item_meas_acp_ofs_side_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_meas_mon_trace_clicked_cb(menu_item* item, void* data);
  static void item_meas_cnr_carr_bw_clicked_cb(menu_item* item, void* data);
  static void item_meas_cnr_noise_bw_clicked_cb(menu_item* item, void* data);
  static void item_meas_cnr_ofs_freq_clicked_cb(menu_item* item, void* data);
  static void item_meas_har_fund_clicked_cb(menu_item* item, void* data);
  static void item_meas_har_times_clicked_cb(menu_item* item, void* data);
  static void item_meas_har_dwell_clicked_cb(menu_item* item, void* data);
  // Tracking-generator page and its "Normalize" pop-up.
  static void item_tg_sw_checked_cb(menu_item* item, void* data, bool state);
  static void item_tg_pwr_Clicked_cb(menu_item* item, void* data);
  static void item_tg_ofs_clicked_cb(menu_item* item, void* data);
  static void item_tg_normalizate_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_tg_normalize_sw_cb(menu_item* item, void* data, bool state);
  static void item_tg_ref_value_Clicked_cb(menu_item* item, void* data);
  static void item_tg_ref_trace_sw_cb(menu_item* item, void* data, bool state);
  static void item_tg_save_ref_trace_cb(menu_item* item, void* data);
  static void item_tg_sw_sync_cb(menu_item* item, void* data);
  static void item_tg_normalize_sync_cb(menu_item* item, void* data);

  wnd_meas_type_t get_wnd_meas_type() const { return wnd_meas_type; }
  window* get_wnd_meas() const { return wnd_meas; }
  wnd_spec_chart* get_spec_chart() const;

  // Auto-tune progress (0 searching, 100 done), polled by its dialog; outlives the window.
  static std::atomic<int> auto_pct;

  param_SA_t* psa = nullptr;
  parm_sa_freq* freq = nullptr;
  parm_sa_ampt* ampt = nullptr;
  parm_sa_bw* bw = nullptr;
  parm_sa_sw* sw = nullptr;
  parm_sa_marker* sa_marker = nullptr;
  parm_sa_meas* sa_meas = nullptr;
  parm_sa_trace* sa_trace = nullptr;
  parm_sa_peak* sa_peak = nullptr;
  parm_tg* tg = nullptr;
  parm_trigger* trigger = nullptr;
  std::vector<menu_item*> menu_item_hidden;
  wnd_meas_type_t wnd_meas_type = WND_MEAS_NONE;
  window* wnd_meas = nullptr;
  window* wnd_top = nullptr;
  // The audio volume as the sweep page shows it; rewritten by every refresh.
  std::string vol_str;

 private:
  // The steps of set_mtd_data before the base's hand-over.
  void tg_step(mtd_spec_result_t* r, uint32_t pts);
  void peak_step(mtd_spec_result_t* r, int trace_valid, uint32_t pts);
  void background_step(mtd_spec_result_t* r);
  // The kind of result window the settings ask for.
  wnd_meas_type_t wanted_meas_type() const;
  // A new result window of kind t in the main panel; null for none (wnd_spec_meas.cpp).
  window* meas_window_create(wnd_meas_type_t t);

  // The sweep already on screen when a reference trace was requested; the reference is taken from the
  // first result with another sweep number.
  bool ref_req_armed = false;
  uint64_t ref_req_uuid = 0;

 public:
  // Time stamp of the last peak-searched result, and whether that result was searched complete; shared
  // by every SA window so that a new window does not search a frame already searched.
  static timeval lastpeak;
  static bool lastpeak_complete;
  // Peak searches run by set_mtd_data since start-up (for the test of the once-per-frame rule).
  static std::atomic<uint32_t> peak_runs;
  // Allocates the result buffer; replaced in tests to make the allocation fail.
  static void* (*rst_alloc)(size_t size);
  // Builds the engine on the load thread; replaced in tests that script the engine.
  static mtd_meas* (*engine_make)(parm_system* sys);
};

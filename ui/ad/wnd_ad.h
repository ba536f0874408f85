// The mode window of analog demodulation (AM and FM).
//
// It owns, through the mode-window base, the AD engine (built on the "Mode Load prepare" thread), the
// result buffer (one zero-filled mtd_ad_result_t) and the RF chart (the base's wnd_chart, so that the
// base's redraw and finger-on-chart services act on it); it owns the top bar, the waveform and AF charts
// and the demodulation result window, laid out in a two-by-two grid. Each GUI pass the base copies a new
// engine result into the buffer and calls set_mtd_data, which copies the shown traces, runs a pending
// peak search on the current marker's trace, reads the markers and redraws the charts. A click selects a
// pane and a second click on the selected pane enlarges it or puts it back; gestures on the charts become
// setter calls.
//
// GUI thread only, except load_func (the load thread). set_mtd_data runs under wnd_mode::mode_lock(), and
// readers on other threads take the same guard before they read the buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "ui/base/wnd_mode.h"

class parm_ad_freq;
class parm_ad_ampt;
class parm_ad_bw;
class parm_ad_sw;
class parm_ad_marker;
class parm_ad_meas;
class parm_ad_peak;
class parm_system;
class mtd_meas;
class wnd_ad_top;
class wnd_ad_result;
class wnd_ad_chart;
struct param_AD_t;

// Item positions of the AD pages.
enum : uint8_t { AD_FREQ_CF = 0, AD_FREQ_SPAN = 1, AD_FREQ_AF_START = 2, AD_FREQ_AF_STOP = 3, AD_FREQ_STEP = 4 };
enum : uint8_t {
  AD_AMPT_RF_REF = 0,
  AD_AMPT_RF_DIV = 1,
  AD_AMPT_DW_REF = 2,
  AD_AMPT_DW_DIV = 3,
  AD_AMPT_AF_REF = 4,
  AD_AMPT_AF_DIV = 5,
  AD_AMPT_AF_UNIT = 6,
  AD_AMPT_ATT = 7,
  AD_AMPT_PRE = 8,
  AD_AMPT_IMP = 9,
};
enum : uint8_t { AD_BW_RF_RBW = 0, AD_BW_AF_RBW = 1, AD_BW_CH_BW = 2 };
enum : uint8_t { AD_SW_WFM_TIME = 0, AD_SW_DEM_TIME = 1, AD_SW_CONT = 2, AD_SW_SINGLE = 3 };
enum : uint8_t {
  AD_MRK_SELECT = 0,
  AD_MRK_MODE = 1,
  AD_MRK_TRACE = 2,
  AD_MRK_X = 3,
  AD_MRK_Y = 4,
  AD_MRK_RELA = 5,
  AD_MRK_CLOSE = 6,
  AD_MRK_TABLE = 7,
};
enum : uint8_t { AD_PEAK_X = 0, AD_PEAK_SEARCH = 1 };
enum : uint8_t { AD_MEAS_TYPE = 0 };
enum : uint8_t {
  AD_MEASSET_AVG = 0,
  AD_MEASSET_AUDIO = 1,
  AD_MEASSET_VOLUME = 2,
  AD_MEASSET_LPF = 3,
  AD_MEASSET_HPF = 4,
  AD_MEASSET_BPF = 5,
  AD_MEASSET_PRESET = 6,
  AD_MEASSET_RESTART = 7,
};

// The four panes of the grid, in creation order (pane i fills column i mod 2, row i div 2).
enum ad_pane_t : uint8_t { AD_PANE_RF = 0, AD_PANE_DW = 1, AD_PANE_AF = 2, AD_PANE_RESULT = 3, AD_PANE_NUM = 4 };

class wnd_ad : public wnd_mode {
 public:
  // Exits the program with -12 when the result buffer cannot be allocated.
  explicit wnd_ad(wnd_base* parent);
  ~wnd_ad() override;

  void refresh() override;
  void language_transform() override;
  void language_init() override;
  void main_panel_build() override;
  lv_obj_t* menu_panel_freq_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_ampt_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_bw_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_sweep_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_marker_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_peak_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_meas_build(lv_obj_t* parent, mune_page_t* page) override;
  lv_obj_t* menu_panel_meassetup_build(lv_obj_t* parent, mune_page_t* page) override;
  void wnd_refresh() override;
  void menu_page_changed_cb(uint8_t idx, uint8_t last) override;
  void set_mtd_data(mtd_result_t* result) override;
  // The pending peak request on the current marker's trace and the marker read-out (under the guard
  // and the model lock); also what a remote search runs before its client's next query.
  void search_and_read(mtd_result_t* result, bool new_result) override;
  void load_func() override;

  // ---- panes ------------------------------------------------------------------------------------------
  // Selects the chart of trace s (0 RF, 5 AF, any other the waveform) and stores s as trace_idx.
  void chart_choice(uint8_t s);
  // The amplitude page and trace_idx follow the selected pane. In a dispatch of the model's lock.
  void chart_choice_sync();
  // A click on pane p outside a selected chart's wave panel: select, enlarge or put back. In a dispatch of
  // the model's lock (the click's).
  void pane_clicked(uint8_t p);
  static void chart_wnd_clicked_event(lv_event_t* e);
  static void chart_obj_clicked_event(lv_event_t* e);
  // The root object of pane p; null when it does not exist.
  lv_obj_t* pane_obj(uint8_t p) const;
  // The selected pane, or AD_PANE_NUM when none is.
  uint8_t pane_selected() const;
  bool pane_enlarged() const { return enlarged; }

  // ---- gestures ----------------------------------------------------------------------------------------
  void rf_gesture_handle(lv_obj_t* obj, uint8_t ges, lv_point_t vec);
  void dw_gesture_handle(lv_obj_t* obj, uint8_t ges, lv_point_t vec);
  void af_gesture_handle(lv_obj_t* obj, uint8_t ges, lv_point_t vec);
  static void rf_gesture_cb(lv_obj_t* obj, uint8_t ges, lv_point_t vec, void* d);
  static void dw_gesture_cb(lv_obj_t* obj, uint8_t ges, lv_point_t vec, void* d);
  static void af_gesture_cb(lv_obj_t* obj, uint8_t ges, lv_point_t vec, void* d);

  // ---- menu syncs and callbacks (wnd_ad_pages.cpp) ----------------------------------------------------
  static void mkr_item_sync(menu_item* item, void* data);
  static void meas_opt_sync(menu_item* item, void* data);
  static void item_af_start_clicked_cb(menu_item* item, void* data);
  static void item_af_stop_clicked_cb(menu_item* item, void* data);
  static void item_dw_ref_clicked_cb(menu_item* item, void* data);
  static void item_dw_div_clicked_cb(menu_item* item, void* data);
  static void item_af_ref_clicked_cb(menu_item* item, void* data);
  static void item_af_div_clicked_cb(menu_item* item, void* data);
  static void item_af_unit_checked_cb(menu_item* item, void* data, bool state);
  static void item_rf_rbw_clicked_cb(menu_item* item, void* data);
  static void item_af_rbw_sw_checked_cb(menu_item* item, void* data, bool state);
  static void item_af_rbw_clicked_cb(menu_item* item, void* data);
  static void item_ch_bw_clicked_cb(menu_item* item, void* data);
  static void item_wfm_time_clicked_cb(menu_item* item, void* data);
  static void item_dem_state_checked_cb(menu_item* item, void* data, bool state);
  static void item_dem_time_clicked_cb(menu_item* item, void* data);
  static void item_mkr_selected_cb_ad(menu_item* item, void* data, uint8_t value);
  static void item_mkr_type_cb(menu_item* item, void* data, uint8_t value);
  static void item_mkr_trace_cb(menu_item* item, void* data, uint8_t value);
  static void item_meas_type_cb(menu_item* item, void* data, uint8_t value);
  static void item_avg_sw_checked_cb(menu_item* item, void* data, bool state);
  static void item_audio_checked_cb(menu_item* item, void* data, bool state);
  static void item_lpf_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_hpf_selected_cb(menu_item* item, void* data, uint8_t value);
  static void item_bpf_selected_cb(menu_item* item, void* data, uint8_t value);

  // The item at position pos of page pg; null when the page has no such item.
  menu_item* page_item(uint8_t pg, uint8_t pos) const;
  wnd_ad_chart* rf_chart() const;
  wnd_ad_chart* dw_chart() const { return wnd_chart_dw; }
  wnd_ad_chart* af_chart() const { return wnd_chart_af; }
  wnd_ad_result* result_wnd() const { return wnd_result; }
  wnd_ad_top* top_bar() const { return wnd_top; }
  window* marker_table() const { return wnd_meas; }
  // The measurement type byte (0 AM, 1 FM, 2 phase, 3 FM stereo); 0 without a record.
  uint8_t meas_type() const;

  param_AD_t* ad_parm = nullptr;
  parm_ad_freq* ad_freq = nullptr;
  parm_ad_ampt* ad_ampt = nullptr;
  parm_ad_bw* ad_bw = nullptr;
  parm_ad_sw* ad_sw = nullptr;
  parm_ad_marker* ad_mrk = nullptr;
  parm_ad_meas* ad_meas = nullptr;
  parm_ad_peak* ad_peak = nullptr;
  wnd_ad_top* wnd_top = nullptr;
  wnd_ad_chart* wnd_chart_dw = nullptr;
  wnd_ad_chart* wnd_chart_af = nullptr;
  wnd_ad_result* wnd_result = nullptr;
  window* wnd_meas = nullptr;
  // The audio volume as the measurement-setup page shows it; rewritten by every refresh.
  std::string vol_str;

  // Allocates the result buffer; replaced in tests to make the allocation fail.
  static void* (*rst_alloc)(size_t size);
  // Builds the engine on the load thread; replaced in tests that script the engine or use a model device.
  static mtd_meas* (*engine_make)(parm_system* sys);
  // Peak searches run by set_mtd_data since start-up (for the test of the search-on-request rule).
  static std::atomic<uint32_t> peak_runs;

 private:
  // The pending peak request on the current marker's trace (under the guard and the model lock).
  void peak_step();
  bool enlarged = false;
  // The descriptor handed to the peak search; freq_zero starts at -1 and freq_ofs stays 0.
  peak_cal_dsc_t pk_dsc{};
};

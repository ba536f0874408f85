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

// Item positions of the SA pages that the window reaches by position.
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
enum : uint8_t { SA_BW_RBW = 0, SA_BW_VBW = 1 };
enum : uint8_t { SA_TG_SW = 0, SA_TG_AMPT = 1, SA_TG_OFS = 2, SA_TG_NORMALIZATE = 3 };
// Entries of the "Normalize" pop-up of the generator page.
enum : uint8_t { TG_NORMALIZE = 0, TG_REF_VALUE = 1, TG_REF_TRACE = 2, TG_SAVE_REF_TRACE = 3 };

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

  // The measurement-dependent state of the pages; for now the chart's gesture mask (vertical gestures
  // only in harmonics).
  void menu_panel_sync();
  void menu_panel_meassetup_reset();

  // Points item of the sweep page and of the chart's third pop-up panel: the plain number keypad.
  static void item_sw_pts_clicked_cb(menu_item* item, void* data);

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

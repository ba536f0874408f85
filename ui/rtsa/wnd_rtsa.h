// The mode window of the real-time spectrum analyzer.
//
// It owns, through the mode-window base, the RTSA engine (built on the "Mode Load prepare" thread) and the
// result buffer (one mtd_rtsa_result_t, about 31 MiB, allocated once); it owns the top bar, four views in
// one grid (spectrum chart, density chart, power-versus-time chart, spectrogram) and the marker or peak
// table under them. The stored measurement picks the grid layout; a click on a view focuses it (the menus
// then edit that view's settings), a click on a focused view's frame enlarges it or restores the layout.
//
// Each GUI pass the base copies a new engine result into the buffer and calls set_mtd_data, which runs the
// peak search once per frame, converts the trace copies to the display scale and pre-processes what the
// visible views show (density colours, spectrogram hue placement) in place.
//
// GUI thread only, except load_func (the load thread). set_mtd_data runs under wnd_mode::mode_lock(), so
// a reader on another thread never sees a half-processed buffer.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "ui/base/wnd_mode.h"

class parm_rtsa_freq;
class parm_rtsa_ampt;
class parm_rtsa_bw;
class parm_rtsa_sw;
class parm_rtsa_marker;
class parm_rtsa_meas;
class parm_rtsa_trace;
class parm_rtsa_peak;
class parm_rtsa_trigger;
class parm_system;
class wnd_rtsa_chart;
class wnd_rtsa_density;
class wnd_mon;
class wnd_mode_top;
struct param_RTSA_t;
struct density_t;
struct spemon_buff_t;
struct parm_meas_density_t;

// The RTSA measurement, which is also the layout of the views.
enum meas_rtsa_type_t : uint8_t {
  MEASURE_RTSA_SPECTRUM = 0,
  MEASURE_RTSA_DENSITY = 1,
  MEASURE_RTSA_SPECTROGRAM = 2,
  MEASURE_RTSA_DENSITY_SPECTROGRAM = 3,
  MEASURE_RTSA_PVT = 4,
  MEASURE_RTSA_PVT_SPECTRUM = 5,
  MEASURE_RTSA_PVT_SPECTRUM_SPECTROGRAM = 6,
  MEASURE_RTSA_NONE = 7,
};

// The table under the views.
enum wnd_table_type_t : uint8_t { WND_TABLE_NONE = 0, WND_TABLE_MAKER = 1, WND_TABLE_PEAK = 2 };

// Item positions of the RTSA pages: each value is the item's index in its page's items.
enum : uint8_t {
  RT_FREQ_CF = 0, RT_FREQ_SPAN = 1, RT_FREQ_START = 2, RT_FREQ_STOP = 3, RT_FREQ_OFFSET = 4,
  RT_FREQ_FULL = 5, RT_FREQ_LAST = 6, RT_FREQ_STEP = 7, RT_FREQ_X_AXIS = 8,
};
enum : uint8_t {
  RT_AMPT_REF = 0, RT_AMPT_ATT = 1, RT_AMPT_PRE = 2, RT_AMPT_DIV = 3, RT_AMPT_YTYPE = 4,
  RT_AMPT_UNT = 5, RT_AMPT_OFFSET = 6, RT_AMPT_IMP = 7, RT_AMPT_CAL_SIG = 8,
};
enum : uint8_t { RT_BW_RBW = 0, RT_BW_AUTO = 1, RT_BW_FILTER = 2 };
enum : uint8_t {
  RT_SW_TIME = 0, RT_SW_CONT = 1, RT_SW_SINGLE = 2, RT_SW_TRIG_TYPE = 3, RT_SW_TRIG_LEVEL = 4,
  RT_SW_TRIG_EDGE = 5, RT_SW_TRIG_DELAY = 6, RT_SW_FMT = 7,
};
enum : uint8_t {
  RT_TRACE_SELECT = 0, RT_TRACE_TYPE = 1, RT_TRACE_DET = 2, RT_TRACE_UPDATE = 3, RT_TRACE_DISPLAY = 4,
  RT_TRACE_MATH = 5, RT_TRACE_OPERAND1 = 6, RT_TRACE_OPERAND2 = 7, RT_TRACE_OFFSET = 8,
};
enum : uint8_t {
  RT_MRK_SELECT = 0, RT_MRK_MODE = 1, RT_MRK_TRACE = 2, RT_MRK_X = 3, RT_MRK_Y = 4, RT_MRK_RELA = 5,
  RT_MRK_TO = 6, RT_MRK_PROPS = 7, RT_MRK_FUNC = 8, RT_MRK_CLOSE_ALL = 9, RT_MRK_TABLE = 10,
};
enum : uint8_t { RT_PK_X = 0, RT_PK_TO = 1, RT_PK_OPERATE = 2, RT_PK_CONT = 3, RT_PK_TABLE = 4, RT_PK_CRITERIA = 5 };
enum : uint8_t {
  RT_MEASSET_AVG = 0, RT_MEASSET_DISPLAY = 1, RT_MEASSET_LIMITS = 2, RT_MEASSET_DENSITY = 3,
  RT_MEASSET_SPECTROGRAM = 4, RT_MEASSET_PRESET = 5,
};
// Sub-items of the "Function" and "Density" pop-ups.
enum : uint8_t { RT_FUNC_TYPE = 0, RT_FUNC_SPAN = 1, RT_FUNC_LEFT = 2, RT_FUNC_RIGHT = 3, RT_FUNC_NDB = 4 };
enum : uint8_t { RT_DEN_PERSIST = 0, RT_DEN_PERSIST_INF = 1, RT_DEN_PALETTE = 2, RT_DEN_NONLINEAR = 5 };

class wnd_rtsa : public wnd_mode {
 public:
  // Exits the program with -12 when the result buffer cannot be allocated.
  explicit wnd_rtsa(wnd_base* parent);
  ~wnd_rtsa() override;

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
  lv_obj_t* menu_panel_tg_build(lv_obj_t* parent, mune_page_t* page) override;
  void wnd_refresh() override;
  void menu_page_changed_cb(uint8_t idx, uint8_t last) override;
  void open_pts_edit(pts_table_t type) override;
  void set_mtd_data(mtd_result_t* result) override;
  void load_func() override;

  // Brings the dependent menu items in line with the stored settings.
  void menu_panel_sync();
  // The item at position pos of page pg; null when the page has no such item.
  menu_item* page_item(uint8_t pg, uint8_t pos) const;
  bool pvt_focus() const { return wnd_PvT && focus_meas_wnd && focus_meas_wnd == pvt_root(); }
  bool density_focus() const { return wnd_Density && focus_meas_wnd && focus_meas_wnd == density_root(); }
  // The marker page's items by the focused marker, zero span and function; the function pop-up's items.
  void menu_panel_marker_reset();
  void menu_panel_markerfunc_reset();
  // Trigger items shown by trigger type.
  void item_sw_dem_trig_update();
  // Rebinds the trace page to the current trace.
  void trace_items_sync();
  // The page names the drop-down offers (the valid pages, PvT suffixes by focus).
  std::vector<std::string> page_names() const;
  // Makes obj (a view's root object; null: the current focus) the focused view and rebinds the menus.
  void chart_choice_sync(lv_obj_t* obj);

  // The grid arrangements: the stored measurement's layout, or view root obj alone over the whole grid.
  void measure_wnd_layout_reset(lv_obj_t* obj);
  void measure_wnd_layout_full(lv_obj_t* obj);
  // Puts the plots of the four views at the same distances from their frames' edges (the largest any of
  // them needs, for the tick labels as they read now), so that views stacked over each other show one
  // frequency in one column, and it stays there when the measurement changes the views.
  void plots_align();
  // The spectrum trace the peak search reads: the current marker's trace when shown, else the first
  // shown trace, else the first trace the result updates; -1 when none.
  int get_valid_trace(const mtd_rtsa_result_t* r) const;
  // True unless the power-versus-time chart is the focused view (the top bar then shows its trace).
  bool isTrace_Active() const;

  // Colour indices and opacities of the density cells, once per published image (data_pre_deal).
  static void density_pre_deal(density_t* d, const parm_meas_density_t* set);
  // A pending automatic hue placement of the spectrogram from the ring's extremes.
  void spectrogram_pre_deal(spemon_buff_t* ring);

  // One gesture step on a chart object: a horizontal drag moves the centre, a vertical one the
  // reference level.
  void chart_gesture_handle(lv_obj_t* obj, uint8_t ges, lv_point_t vec);
  static void chart_gesture_cb(lv_obj_t* obj, uint8_t ges, lv_point_t vec, void* d);
  static void chart_obj_clicked_event(lv_event_t* e);
  static void chart_wnd_clicked_event(lv_event_t* e);
  static void measure_wnd_clicked_event(lv_event_t* e);
  // The click handlers' work, on a view's root object.
  void chart_wnd_clicked(lv_obj_t* root);
  void measure_wnd_clicked(lv_obj_t* root);

  // The root objects of the four views (null when absent).
  lv_obj_t* normal_root() const;
  lv_obj_t* density_root() const;
  lv_obj_t* pvt_root() const;
  lv_obj_t* spectrogram_root() const;

  param_RTSA_t* prtsa = nullptr;
  timeval lastpeak{};
  parm_rtsa_freq* pfreq = nullptr;
  parm_rtsa_ampt* pampt = nullptr;
  parm_rtsa_bw* pbw = nullptr;
  parm_rtsa_sw* psw = nullptr;
  parm_rtsa_marker* pmarker = nullptr;
  parm_rtsa_meas* pmeas = nullptr;
  parm_rtsa_trace* ptrace = nullptr;
  parm_rtsa_peak* ppeak = nullptr;
  parm_rtsa_trigger* ptrigger = nullptr;
  wnd_rtsa_chart* wnd_Normal = nullptr;
  wnd_rtsa_density* wnd_Density = nullptr;
  wnd_rtsa_chart* wnd_PvT = nullptr;
  wnd_mon* wnd_spectrogram = nullptr;
  lv_obj_t* focus_meas_wnd = nullptr;
  lv_obj_t* middle_main_panel = nullptr;
  meas_rtsa_type_t wnd_meas_type = MEASURE_RTSA_NONE;
  wnd_table_type_t wnd_table_type = WND_TABLE_NONE;
  window* wnd_meas = nullptr;
  wnd_mode_top* wnd_top = nullptr;
  bool full_show = false;
  // The plots' distances from their frames' left and right edges, as plots_align set them last.
  lv_coord_t plots_left = -1, plots_right = -1;

  // Live grid templates of middle_main_panel: two tracks and the terminator.
  static lv_coord_t wnd_grid_col_dsc[3];
  static lv_coord_t wnd_grid_row_dsc[3];

  // Whether lastpeak's frame was searched complete; a frame is searched once more when it completes.
  bool lastpeak_complete = false;
  // Peak searches and density pre-processings run by set_mtd_data (for the once-per-frame tests).
  uint32_t peak_runs = 0;
  uint32_t density_runs = 0;

  // Allocates the result buffer; replaced in tests to make the allocation fail.
  static void* (*rst_alloc)(size_t size);
  // Builds the engine on the load thread; replaced in tests that script the engine.
  static mtd_meas* (*engine_make)(parm_system* sys);

 private:
  // Steps of set_mtd_data.
  bool peak_step(mtd_rtsa_result_t* r, int trace, bool pvt_focus);
  void trace_copy_step(mtd_rtsa_result_t* r);
  void views_step(mtd_rtsa_result_t* r);
  wnd_table_type_t wanted_table() const;
  void focus_by_meas(uint8_t meas);
};

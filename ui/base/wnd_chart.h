// The base of every chart window: a title, a top label matrix with a marker read-out, a wave panel in
// which traces are drawn, eleven Y tick labels left of it and a bottom label matrix on three bottom items.
//
// A derived chart binds the axis attributes to live values of its mode's parameter record (pointer
// setters) so that it follows every setting without being told, registers its traces, calls build, binds
// its labels, creates its marker objects and enables the gestures it handles. It draws its traces and
// overlays from draw_chart_series / draw_chart_indicator with the services below, all clipped to the area
// the graphics library hands to the draw hook.
//
// Coordinates handed to and returned by the value/pixel conversions are relative to the wave panel's
// top-left corner; w and h are its width and height.
//
// GUI thread only. The bound values are parameter fields the SCPI thread may also write; the chart reads
// their current value at each use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"
#include "parameter/base/parm_limit.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_point.h"
#include "parameter/mode_records/mode_layout.h"
#include "ui/base/window.h"

struct mtd_result_t;
struct mtd_info_t;
struct mtd_peak_point;
class menu_item;

enum ref_pos_t : uint8_t { REF_POS_TOP = 0, REF_POS_CTR = 1, REF_POS_BOT = 2 };

enum ref_type_t : uint8_t {
  REF_MAG_LNR = 0,
  REF_MAG_LOG = 1,
  REF_PCT_LNR = 2,
  REF_PCT_LOG = 3,
  REF_FREQ_LNR = 4,
  REF_FREQ_LOG = 5,
  REF_VOL_LNR = 6,
  REF_VOL_LOG = 7,
  REF_NUM_LNR = 8,
  REF_NUM_LOG = 9,
};

enum chart_x_t : uint8_t { CHART_X_FREQ = 0, CHART_X_TIME = 1, CHART_X_NUM = 2 };

enum ges_flag_t : uint16_t {
  GES_CTRL_NONE = 0,
  GES_CTRL_HOR_MV = 1,
  GES_CTRL_VER_MV = 2,
  GES_CTRL_HOR_ZM = 4,
  GES_CTRL_VER_ZM = 8,
  GES_CTRL_ALL = 65535,
};

// The axis attributes. Every reader goes through ptr; var only backs the pointers the value setters bind,
// except y_range, which is the output of the Y range routine (bottom, top).
struct chart_attr_t {
  uint8_t x_type;    // chart_x_t
  uint8_t ref_pos;   // ref_pos_t
  uint8_t ref_type;  // ref_type_t
  struct {
    double* x_min;
    double* x_max;
    uint32_t* x_cnt;
    bool* x_scl;  // true: linear
    double* y_ref;
    double* y_div;
    bool* y_scl;  // true: linear
    uint8_t* tick_unit;
  } ptr;
  struct {
    double x_range[2];  // start, stop
    uint32_t x_cnt;
    bool x_scl;
    double y_ref;
    double y_div;
    bool y_scl;
    double y_range[2];  // bottom, top
    uint8_t tick_unit;
  } var;
};

// One cell of a label matrix.
struct lab_attr_t {
  lv_obj_t* lab = nullptr;
  std::string title;
  std::string* value = nullptr;  // kept current by its owner
  bool* sta = nullptr;           // false puts "#" in front
};

// One registered trace.
struct trace_sta_t {
  float* data = nullptr;  // owned by the caller
  uint32_t size = 0;
  lv_color_t color{};
  bool* state_p = nullptr;  // visibility, read at every use
  bool state_v = false;
  uint8_t id = 0;
};

// How a result's points map onto the chart.
struct convert_parm {
  uint32_t dat_ofs = 0;  // first point drawn
  uint32_t dat_len = 0;  // points drawn
  int32_t x_ofs = 0;     // pixel of the first drawn point from the panel's left
  double x_zoom = 0;     // chart X step / data X step
};

// The Y range routine: writes the visible range (bottom, top) and eleven tick texts (0 at the top) from the
// attributes. It writes nothing when the attributes give no valid range (a step that is not positive).
typedef void (*y_range_cal_t)(chart_attr_t attr, double* range, std::string* ticks);

// What a level line reports when dragged: (no data pointer, amount, true for dB / false for volts).
typedef int (*line_drag_func_t)(void* data, double amount, bool log);

class wndow_chart : public window {
  friend struct chart_probe;

 public:
  static constexpr int TICK_NUM = 11;
  static constexpr int TRACE_SLOTS = 10;
  static constexpr int MRK_OBJ_MAX = 10;
  typedef void (*gesture_cb_t)(lv_obj_t* target, uint8_t code, lv_point_t vect, void* data);

  explicit wndow_chart(lv_obj_t* parent);
  ~wndow_chart() override;

  // ---- construction and layout --------------------------------------------------------------------
  // w >= 1 fixes the width in pixels; w < 1 grows the chart to fill its flex row.
  void build(int w);
  // bot_clean, then every child object of the root.
  void wnd_clean();
  void top_clean();
  void bot_clean();

  // ---- attributes ------------------------------------------------------------------------------------
  // A null pointer binds the chart's own value instead (x range, x count, reference).
  void set_x_range(double* min, double* max);
  void set_x_cnt(uint32_t* cnt);
  void set_x_scale(bool* scl);
  void set_y_ref(double* ref);
  void set_y_ref(double* ref, double* div);
  void set_y_scale(bool* scl);
  void set_tick_unit(uint8_t* unit);
  void set_x_range(double min, double max);
  void set_x_cnt(uint32_t cnt);
  void set_x_scale(bool scl);
  void set_y_ref(double ref);
  void set_y_ref(double ref, double div);
  void set_y_scale(bool scl);
  void set_tick_unit(uint8_t unit);
  void set_x_type(uint8_t type) { XY_attr.x_type = type; }
  void set_ref_pos(uint8_t pos) { XY_attr.ref_pos = pos; }
  // Kind 0 keeps the routine selected before.
  void set_y_type(uint8_t type);
  void set_y_range(double min, float max);
  void set_div_num(uint16_t hor, uint16_t ver);
  // An empty title hides the title line.
  void set_title(const std::string& title);
  void set_border_width(uint32_t w);
  void set_tick_font(const lv_font_t* font);
  void set_bot_font(const lv_font_t* font);
  void set_tick_ForeAft_show(bool show);
  void set_wave_bg_sw(bool on) { wave_bg_sw = on; }
  void set_lab(lab_attr_t* lab, const std::string& title, std::string* value, bool* sta);

  double get_x_min() const { return *XY_attr.ptr.x_min; }
  double get_x_max() const { return *XY_attr.ptr.x_max; }
  double get_x_range() const { return get_x_max() - get_x_min(); }
  uint32_t get_x_cnt() const { return *XY_attr.ptr.x_cnt; }
  bool get_x_scale() const { return *XY_attr.ptr.x_scl; }
  bool get_y_scale() const { return *XY_attr.ptr.y_scl; }
  float get_y_ref() const { return (float)*XY_attr.ptr.y_ref; }
  float get_y_div() const { return (float)*XY_attr.ptr.y_div; }
  double get_y_min() const { return XY_attr.var.y_range[0]; }
  double get_y_max() const { return XY_attr.var.y_range[1]; }
  double get_y_range() const { return get_y_max() - get_y_min(); }
  uint8_t get_ref_pos() const { return XY_attr.ref_pos; }
  uint8_t get_ref_type() const { return XY_attr.ref_type; }
  uint8_t get_x_type() const { return XY_attr.x_type; }
  lv_obj_t* get_wave_panel() const { return wave_panel; }
  bool is_touching() const { return chart_touching; }

  // ---- refresh -----------------------------------------------------------------------------------------
  void refresh() override;
  virtual void set_series_data(mtd_result_t* rst);
  virtual void tick_refresh();
  virtual void top_refresh();
  virtual void mrk_refresh() {}
  virtual void bot_refresh();
  // Asks for a new drawing pass of the wave panel.
  void redraw();
  // The owner wrote the points the chart draws (a new result handed over). From the first call on, the
  // chart trusts the owner to call it after every such write: the columns kept for a trace are made again
  // after each call instead of comparing the points with a copy of them on every drawing pass, which
  // copies and compares six 40001-point traces. A chart never told keeps comparing.
  void points_changed();
  static void lab_matrix_init(lab_attr_t* labs, int cols);
  static void lab_matrix_ref(lab_attr_t* labs, int cols);
  // The text of one cell.
  static std::string lab_text(const lab_attr_t& l);

  // ---- Y range routines ----------------------------------------------------------------------------------
  static void y_range_cal_MAG_LOG(chart_attr_t attr, double* range, std::string* ticks);
  static void y_range_cal_PCT_LINEAR(chart_attr_t attr, double* range, std::string* ticks);
  static void y_range_cal_PCT_LOG(chart_attr_t attr, double* range, std::string* ticks);
  static void y_range_cal_FREQ_LINEAR(chart_attr_t attr, double* range, std::string* ticks);
  static void y_range_cal_FREQ_LOG(chart_attr_t attr, double* range, std::string* ticks);
  static void y_range_cal_VOL_LNR(chart_attr_t attr, double* range, std::string* ticks);
  static void y_range_cal_VOL_LOG(chart_attr_t attr, double* range, std::string* ticks);
  static void y_range_cal_NUM_LNR(chart_attr_t attr, double* range, std::string* ticks);
  static void y_range_cal_NUM_LOG(chart_attr_t attr, double* range, std::string* ticks);
  // n values from the reference: false (nothing written) when div is not positive or a centred reference
  // has an even n.
  static bool y_range_cal_liner(double ref, double div, uint8_t pos, double* range, double* val, int n);

  // ---- drawing: grid, traces, coordinates ------------------------------------------------------------------
  static void chart_draw_event_cb(lv_event_t* e);
  virtual void draw_chart(lv_obj_t* obj, const lv_area_t* area);
  virtual void draw_chart_div_line(lv_obj_t* obj, const lv_area_t* area, uint8_t scale_x);
  virtual void draw_chart_series(lv_obj_t* obj, const lv_area_t* area) { (void)obj, (void)area; }
  virtual void draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) { (void)obj, (void)area; }
  virtual void draw_marker_extra(lv_obj_t* obj, const lv_area_t* area, lv_obj_t* mrk, uint8_t idx,
                                 lv_color_t color) {
    (void)obj, (void)area, (void)mrk, (void)idx, (void)color;
  }
  // The N dB and band marks of a spectrum marker drawn at mrk: the N dB level's two ends with the run's
  // read-out (red on the current marker, grey on the others) when the attribute asks for them, and, when
  // `band` holds, the band as a bracket of `band_span` over an X span of `span` (to the plot's full height
  // when `full_height`).
  void draw_ndb_band_marks(lv_obj_t* obj, const lv_area_t* area, lv_obj_t* mrk, const mrk_sa_attr_t& attr,
                           const run_marker& run, bool current, lv_color_t color, bool band, bool full_height,
                           double span);
  virtual void draw_limit_lines(lv_obj_t* obj, const lv_area_t* area, mtd_ll_t* list, std::vector<lv_point_t>& pts,
                                std::vector<lv_point_t>& margin, const parm_limit_t* lim);
  // A window floating over the plot (screen coordinates) whose place the limit verdict keeps clear of;
  // false when none is shown.
  virtual bool verdict_cover(lv_area_t* out) const {
    (void)out;
    return false;
  }
  // True when the floating window moved, came or went since the verdict was last drawn, so the plot must be
  // drawn again to move the verdict.
  bool verdict_cover_changed() const;
  // Where the limit verdict was last drawn (screen coordinates); empty (x2 < x1) when none was.
  const lv_area_t& verdict_area() const { return verdict_drawn; }

  // The grid values of a logarithmic X axis from a to b (the columns follow from them).
  static std::vector<double> log_grid_values(double x_min, double x_max);

  void init_trace();
  void add_trace(float* data, uint32_t size, lv_color_t color, bool* state, uint8_t id);
  void add_trace(float* data, uint32_t size, lv_color_t color, bool state, uint8_t id);
  void set_trace_state(uint8_t ll, bool* state);
  void set_trace_state(uint8_t ll, bool state);
  void set_trace_buff(uint8_t ll, float* buff);
  trace_sta_t* get_trace_ll(uint8_t ll);
  trace_sta_t* get_trace_id(uint8_t id);
  int get_trace_num() const { return trace_num; }
  bool get_trace_sta_ll(uint8_t ll) const { return *trace_ll[ll].state_p; }
  float* get_trace_data_ll(uint8_t ll) const { return trace_ll[ll].data; }
  lv_color_t get_trace_color_ll(uint8_t ll) const { return trace_ll[ll].color; }
  uint8_t get_trace_id_ll(uint8_t ll) const { return trace_ll[ll].id; }
  // The first slot with that id (the slot must exist).
  bool get_trace_sta_id(uint8_t id);
  lv_color_t get_trace_color_id(uint8_t id);

  void trace_convert_default(convert_parm* c) const;
  void cal_trace_convert_parm(lv_obj_t* panel, const mtd_info_t* info, convert_parm* c) const;
  static int32_t get_y_crd_inside(double y, double min, double max, double range, int32_t h);
  int32_t get_y_crd_by_val(double amp) const;
  int32_t get_x_crd_by_val(double x) const;
  int32_t get_x_crd_inside(double x) const;
  lv_point_t get_pt_crd_by_id(int32_t id, double amp) const;
  // Draws pt_dat points of pt_buf spread over pt_dis chart points, starting at screen column x_ofs, into a
  // panel whose top is y_ofs and whose size is w x h. More points than columns are reduced to one line per
  // column once and kept (see col_cache_t); fewer are drawn directly, without allocation.
  void draw_trace(lv_obj_t* panel, const lv_area_t* area, const float* pt_buf, uint32_t pt_dat, uint32_t pt_dis,
                  int32_t x_ofs, int32_t y_ofs, int32_t w, int32_t h, const lv_draw_line_dsc_t* dsc) const;

  // ---- interaction -----------------------------------------------------------------------------------------
  void set_gesture_cb(gesture_cb_t cb, void* data);
  void set_ges_flag(uint16_t flag);
  static void chart_gesture_event_cb(lv_event_t* e);
  void mrk_obj_create(lv_obj_t* parent, MkSetData_t* list, uint8_t num);
  void set_mrk_clickable(bool on);
  static void mrk_set_enable(lv_obj_t* mrk, bool on);
  static void mrk_set_focused(lv_obj_t* mrk, bool on);
  static void mrk_set_text(lv_obj_t* mrk, const char* text);
  static void mrk_set_pos(lv_obj_t* mrk, lv_point_t pt, lv_align_t align);
  // The top-left corner (panel-relative) of a 22 x 24 marker object placed for pt with align.
  static lv_point_t mrk_corner(lv_point_t pt, lv_align_t align);
  void mrk_get_pos(lv_obj_t* panel, const run_marker& rm, lv_point_t* pt, lv_align_t& align) const;
  void mrk_get_align(lv_obj_t* panel, lv_point_t* pt, lv_align_t& align, uint8_t type, double level) const;
  // A level line in parent, hidden until placed; a drag on it calls func (on the live parameter object)
  // with the change of level the drag makes on this chart.
  lv_obj_t* line_obj_create(lv_obj_t* parent, line_drag_func_t func);
  static void line_obj_set_pos(lv_obj_t* line, const lv_point_t* pt);
  static void mrk_drag_event_handler(lv_event_t* e);
  static void line_drag_event_handler(lv_event_t* e);
  lv_obj_t* get_mrk_obj(uint8_t idx) const { return idx < mrk_num ? mrk_objs[idx] : nullptr; }
  lv_obj_t* get_threshold_line() const { return threshold_line_obj; }
  lv_obj_t* get_excursion_line() const { return excursion_line_obj; }

  // ---- overlays ----------------------------------------------------------------------------------------------
  void draw_marker(lv_obj_t* obj, const lv_area_t* area, uint8_t cur, run_marker* list);
  void draw_marker(lv_obj_t* obj, const lv_area_t* area, uint8_t idx, bool is_cur, const run_marker& rm);
  // num: the table's entries (the numbering also stops at the first entry outside the sweep).
  void draw_peak(lv_obj_t* obj, const lv_area_t* area, const mtd_peak_point* table, uint8_t num);
  void draw_indicator(lv_obj_t* obj, const lv_area_t* area, double pos);
  void draw_corr(lv_obj_t* obj, const lv_area_t* area, mtd_ll_t* list, bool sta);
  void draw_limit(lv_obj_t* obj, const lv_area_t* area, mtd_ll_t* lists, const parm_limit_t* settings, uint8_t num);
  void draw_peak_line(lv_obj_t* obj, const lv_area_t* area);
  void draw_line_obj(lv_obj_t* obj, const lv_area_t* area, lv_obj_t* line, bool dis, amp_t dbm,
                     const std::string& title, bool dis_mag);
  static void draw_text(lv_obj_t* obj, const lv_area_t* area, lv_align_t align, lv_point_t pos,
                        lv_draw_label_dsc_t* dsc, const char* text);
  void get_crds_by_corr_pts(lv_obj_t* panel, mtd_ll_t* list, std::vector<lv_point_t>& pts, double start,
                            double stop) const;
  void get_crds_by_limit_pts(lv_obj_t* panel, mtd_ll_t* list, double f_ofs, double a_ofs, double margin, bool lower,
                             std::vector<lv_point_t>& pts, std::vector<lv_point_t>& margin_pts, double start,
                             double stop) const;

  static const char* const limit_rst_str[4];

  // The top-left corner of a block of size sz that starts at want inside plot, moved beside cover when it
  // would lie under it: right of it, else below, left, above; want when no side has room.
  static lv_point_t clear_of(const lv_area_t& plot, lv_point_t want, lv_point_t sz, const lv_area_t& cover);

  // The per-column lines of a compressed trace, kept from one drawing pass to the next: a trace of 40001
  // points is drawn on every pass but changes only with a new result. An entry is used only while the
  // points, their spread over the columns, the panel's size and the Y axis are exactly those it was made
  // for; anything else makes it again. The points are the same while no points_changed() came since the
  // entry was made (stamp) or, on a chart whose owner never calls it, while they equal the entry's copy.
  struct col_line_t {
    int32_t col;
    int32_t lo;
    int32_t hi;
  };
  struct col_cache_t {
    const float* src = nullptr;
    uint32_t pt_dis = 0;
    int32_t w = 0;
    int32_t h = 0;
    double range = 0;
    double top = 0;
    bool volts = false;
    uint32_t pt_dat = 0;     // how many points the lines were made from
    uint64_t stamp = 0;      // points_stamp when they were made
    std::vector<float> pts;  // a copy of them, on a chart without stamps
    std::vector<col_line_t> lines;
    uint64_t used = 0;  // pass of its last use, for replacing the oldest entry
  };
  static constexpr int COL_CACHE_SLOTS = TRACE_SLOTS + 2;
  // How many times a compressed trace was reduced to its columns (not taken from the cache).
  uint64_t col_cache_builds() const { return col_builds; }

 protected:
  // The level v of a dBm value in the Y axis' own unit (volts for a linear power axis).
  double level_of(double dbm) const;
  void top_build();
  void chart_build();
  void tick_build();
  void bot_build();
  lv_obj_t* mrk_obj_new(lv_obj_t* parent, MkSetData_t* set);

  chart_attr_t XY_attr{};
  y_range_cal_t y_range_cal_func = nullptr;
  trace_sta_t trace_ll[TRACE_SLOTS];
  int trace_num = 0;
  bool wave_bg_sw = false;
  lv_obj_t* wnd_title = nullptr;
  lv_obj_t* tick_cont = nullptr;
  lv_obj_t* tick_labs[TICK_NUM] = {};
  lv_obj_t* wave_panel = nullptr;
  lv_obj_t* wave_bg = nullptr;
  lv_obj_t* top_cont = nullptr;
  lv_obj_t* top_mrk = nullptr;
  lv_obj_t* bot_cont = nullptr;
  menu_item* bot_item[3] = {};
  lab_attr_t top_labs[2][2];
  lab_attr_t bot_labs[3][2];
  lv_obj_t* top_mrk_labs[4] = {};
  uint8_t mrk_num = 0;
  lv_obj_t* mrk_objs[MRK_OBJ_MAX] = {};
  lv_obj_t* threshold_line_obj = nullptr;
  lv_obj_t* excursion_line_obj = nullptr;
  lv_draw_line_dsc_t line_dsc_w_1px{};
  lv_draw_rect_dsc_t rect_dsc_bg_blk{};
  lv_draw_label_dsc_t lab_dsc_ft_pri{};
  lv_draw_label_dsc_t lab_dsc_ft_trd{};
  uint16_t hdiv_cnt = 11;
  uint16_t vdiv_cnt = 11;
  uint16_t chart_ges_flag = GES_CTRL_NONE;
  bool chart_touching = false;
  gesture_cb_t chart_gesture_cb = nullptr;
  void* chart_gesture_dat = nullptr;
  // The texts of the last valid Y range, so that an invalid one keeps them.
  std::string tick_strs[TICK_NUM];
  // Drawing is logically const; the cache only saves work (GUI thread only).
  mutable col_cache_t col_cache[COL_CACHE_SLOTS];
  mutable uint64_t col_uses = 0;
  mutable uint64_t col_builds = 0;
  // Calls of points_changed(); none: the kept columns compare the points themselves.
  uint64_t points_stamp = 0;

 private:
  // The floating window the verdict was last drawn clear of (x2 < x1: none) and the verdict's place.
  lv_area_t verdict_cover_drawn{1, 1, 0, 0};
  lv_area_t verdict_drawn{1, 1, 0, 0};
  void init_chart_attr();
  // The cache entry holding the per-column lines of pt_buf, made again unless it matches exactly.
  template <typename row_fn>
  const col_cache_t& compressed_lines(const float* pt_buf, uint32_t pt_dat, uint32_t pt_dis, int32_t w, int32_t h,
                                      double range, double top, bool volts, const row_fn& row) const;
};

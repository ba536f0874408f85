// The VSA trace charts: construction, marker read-out and the drawing of traces, eyes and constellations.
#include "ui/vsa/wnd_vsa_chart.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "lvgl_additions/lv_draw_fast.h"
#include "measure/mtd_vsa.h"
#include "parameter/base/parm_base.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/vsa/param_vsa_freq.h"
#include "parameter/vsa/param_vsa_marker.h"
#include "parameter/vsa/param_vsa_meas.h"
#include "parameter/vsa/param_vsa_sw.h"
#include "parameter/vsa/param_vsa_trace.h"
#include "ui/base/wnd_mode.h"

// Draws VSA results as a stemmed trace, an eye, a constellation or an error text. The base
// constructor collects the parameter objects, the result copy and the reference constellation, and
// builds the markers; each derived constructor then sets its own X range or replaces the layout.
// On a redraw the series is drawn from the bound float or complex buffer. The markers are then
// placed under the parameter model lock, because other threads may rewrite them. Lines and points
// go through the function pointers below, so a replacement affects all charts at once.
wnd_vsa_chart::line_fn_t wnd_vsa_chart::draw_line = &lv_draw_line_fast;
wnd_vsa_chart::line_fn_t wnd_vsa_chart::draw_ver_line = &lv_draw_ver_line_fast;
wnd_vsa_chart::line_fn_t wnd_vsa_chart::draw_hor_line = &lv_draw_hor_line_fast;
wnd_vsa_chart::point_fn_t wnd_vsa_chart::draw_point = &lv_draw_point_fast;

namespace {

// Can be null; callers here test the result before using it.
parm_system* sys() { return window::parm_sys.load(); }

const lv_color_t stem_color = lv_color_make(153, 0, 0);
constexpr double cx_x_start = 2.555555;

// Limits the value before the conversion, since lround and the cast to int32_t are only defined
// for results that fit. NaN and infinity become 0, 3e7 becomes 1000000, and halves round away from
// zero (2.5 gives 3).
int32_t round_px(double v) {
  if (!std::isfinite(v)) return 0;
  if (v > 1e6) return 1000000;
  if (v < -1e6) return -1000000;
  return int32_t(std::lround(v));
}

// Recurses through all descendants, so a press on a label or panel inside the chart is not taken
// by that child. Null is accepted.
void set_all_unclickable(lv_obj_t* o) {
  if (!o) return;
  lv_obj_clear_flag(o, LV_OBJ_FLAG_CLICKABLE);
  const uint32_t n = lv_obj_get_child_cnt(o);
  for (uint32_t i = 0; i < n; i++) set_all_unclickable(lv_obj_get_child(o, int32_t(i)));
}

std::string x_text(double v) { return parm_base::num_to_str(v, -1, 6); }

}  // namespace

// ---- wnd_vsa_chart --------------------------------------------------------------------------------------

wnd_vsa_chart::wnd_vsa_chart(wnd_mode* mode, lv_obj_t* parent) : wndow_chart(parent) {
  set_y_scale(false);
  parm_system* s = sys();
  if (s && s->app_parm) vsa = &s->app_parm->VSA;
  if (s) {
    // These casts are unchecked: they hold only while the system's current objects are the VSA
    // ones, so a chart must be constructed in that mode.
    freq_cls = static_cast<param_vsa_freq*>(s->freq);
    sw_cls = static_cast<param_vsa_sw*>(s->sw);
    trace_cls = static_cast<param_vsa_trace*>(s->trace);
    meas_cls = static_cast<param_vsa_meas*>(s->meas);
  }
  // The pointer is taken once and kept, so the mode's result storage must exist before the chart
  // is built and stay in place for as long as the chart lives.
  vsa_rst = mode ? reinterpret_cast<mtd_vsa_result_t*>(mode->mtd_rst_data) : nullptr;
  // Samples per symbol and the reference points are a snapshot of the modulation at construction.
  // A later change reaches this chart only through set_symb_sps and set_ref_cons, or by building
  // it again.
  if (vsa) {
    const mod_fmt* m = vsa_mod(rec(*vsa));
    sym_sps = m->sps;
    set_ref_cons(m->type, m->order);
  }
  set_x_cnt(1001);
  build(-1);
  // Must run before the markers are created: they are children of wave_panel and would lose their
  // clickable flag too.
  set_all_unclickable(get_wnd());
  if (s && s->marker && wave_panel) {
    mrk_obj_create(wave_panel, s->marker->mrk_list, s->marker->get_mrk_num());
    set_mrk_clickable(true);
  }
  set_tick_font(&ft_weimihei_unicode_12);
  set_tick_ForeAft_show(false);
  set_border_width(1);
  set_lab(&top_labs[0][0], "Div", nullptr, nullptr);
  set_lab(&top_labs[1][0], "Ref", nullptr, nullptr);
  set_title("DATA?");
}

wnd_vsa_chart::~wnd_vsa_chart() = default;

void wnd_vsa_chart::set_ref_cons(uint8_t type, uint8_t order) {
  // Cleared first so that no point of an earlier, larger constellation remains behind the new
  // ones.
  std::fill(std::begin(ref_cons), std::end(ref_cons), cf32_t{});
  if (order > REF_CONS_MAX) return;
  (void)param_vsa_meas_calc::comm_digital_const(type, order, ref_cons, 'M');
}

void wnd_vsa_chart::set_top_lab_str(int col, int row, const std::string& title, std::string* value) {
  if (col >= 0 && col < 2 && row >= 0 && row < 2) set_lab(&top_labs[col][row], title, value, nullptr);
}

void wnd_vsa_chart::set_bot_lab_str(int col, int row, const std::string& title, std::string* value) {
  if (col >= 0 && col < 3 && row >= 0 && row < 2) set_lab(&bot_labs[col][row], title, value, nullptr);
}

// The first test keeps an unused slot 0 from matching a marker by its leftover id.
bool wnd_vsa_chart::mrk_valid(uint8_t tr) const { return trace_num >= 1 && trace_ll[0].id == tr; }

std::string wnd_vsa_chart::title_text() const {
  return wnd_title ? std::string(lv_label_get_text(wnd_title)) : std::string();
}

std::string wnd_vsa_chart::mrk_text(int i) const {
  const lv_obj_t* l = (i >= 0 && i < 4) ? top_mrk_labs[i] : nullptr;
  return l ? lv_label_get_text(l) : std::string();
}

// One array serves all VSA charts, and each mrk_refresh overwrites it, so its content belongs to
// the chart refreshed last. It is never destroyed and stays valid until the process ends.
std::string* wnd_vsa_chart::mrk_tab() {
  static std::string* tab = new std::string[4];
  return tab;
}

// Prefers the current marker if it is open and on this chart's trace, otherwise takes the
// highest-numbered open one. With markers 0 and 2 on this trace and current marker 1 on another,
// the result is 2.
int wnd_vsa_chart::shown_marker() const {
  parm_system* s = sys();
  parm_marker* mk = s ? s->marker : nullptr;
  if (!mk || !mk->mrk_list) return -1;
  const uint8_t num = std::min<uint8_t>(mk->get_mrk_num(), MARKER_MAX);
  const uint8_t cur = mk->get_cur_mrk();
  if (cur < num && mrk_valid(mk->mrk_list[cur].ref_tr) && mk->mrk_list[cur].type != MARKER_TYPE_CLOSE) return cur;
  for (int i = num - 1; i >= 0; i--)
    if (mrk_valid(mk->mrk_list[i].ref_tr) && mk->mrk_list[i].type != MARKER_TYPE_CLOSE) return i;
  return -1;
}

void wnd_vsa_chart::mrk_refresh() {
  std::string* tab = mrk_tab();
  {
    // A remote marker move rewrites the texts under this lock.
    parm_model_dispatch model;
    parm_system* s = sys();
    const int m = shown_marker();
    if (m < 0 || !s || !s->marker) {
      for (int i = 0; i < 4; i++) tab[i].clear();
    } else {
      const MkSetData_t& set = s->marker->mrk_list[m];
      const run_marker& run = s->marker->run_list[m];
      // Indices count from 0 but the text from 1: index 2 reads "Mkr3:".
      tab[0] = std::string(set.type == MARKER_TYPE_DELTA ? "\xCE\x94" : "") + "Mkr" + std::to_string(m + 1) + ":";
      tab[1] = run.x_str;
      tab[2] = "Ampt:";
      tab[3] = run.y_str;
    }
  }
  // The lock is already released here. The labels are filled from the copied texts, and
  // lv_label_set_text makes its own copy, so the next chart may reuse the table.
  for (int i = 0; i < 4; i++)
    if (top_mrk_labs[i]) lv_label_set_text(top_mrk_labs[i], tab[i].c_str());
}

int32_t wnd_vsa_chart::y_pix(double v, int32_t top, int32_t h) const {
  return top + get_y_crd_inside(v, get_y_min(), get_y_max(), get_y_range(), h);
}

void wnd_vsa_chart::draw_chart_series(lv_obj_t* obj, const lv_area_t* area) {
  if (trace_num < 1 || !trace_ll[0].data) return;
  const float* buf = trace_ll[0].data;
  // The axis count and the trace size are set separately; the smaller one keeps the drawing inside
  // the buffer.
  const uint32_t n = std::min<uint32_t>(get_x_cnt(), trace_ll[0].size);
  line_dsc_w_1px.color = trace_ll[0].color;
  if (data_type == VSA_CHART_DMD) {
    draw_vsa_trace(obj, area, buf, n, &line_dsc_w_1px);
  } else if (data_type == VSA_CHART_EYE) {
    draw_vsa_eye(obj, area, buf, n, &line_dsc_w_1px);
  } else {
    lv_area_t c;
    lv_obj_get_coords(obj, &c);
    draw_trace(obj, area, buf, n, n, c.x1, c.y1, lv_area_get_width(&c), lv_area_get_height(&c), &line_dsc_w_1px);
  }
}

// Spreads n samples over the panel width so that sample 0 falls on the left edge and sample n - 1
// on the right one. Stems come first, so the trace lies on top of them.
void wnd_vsa_chart::draw_vsa_trace(lv_obj_t* panel, const lv_area_t* clip, const float* buf, uint32_t n,
                                   const lv_draw_line_dsc_t* dsc) {
  if (!panel || !buf || n == 0) return;
  lv_area_t c;
  lv_obj_get_coords(panel, &c);
  const int32_t w = lv_area_get_width(&c), h = lv_area_get_height(&c);
  if (w <= 0 || h <= 0) return;
  // A single sample has no spacing; 0 avoids dividing by n - 1 = 0.
  const double s = n > 1 ? double(w - 1) / double(n - 1) : 0.0;
  // With a centred reference the stems start at the zero line and go up or down; otherwise they
  // rise from the panel's bottom row.
  const int32_t base = get_ref_pos() == REF_POS_CTR ? y_pix(0.0, c.y1, h) : c.y1 + h - 1;
  // A copy, so the caller's descriptor keeps the trace colour for the lines drawn below.
  lv_draw_line_dsc_t stem = *dsc;
  stem.color = stem_color;
  const uint32_t sps = sym_sps ? sym_sps : 1;
  // Rounds up so that a last, partial symbol still gets its stem. With n = 1001 and sps = 4 this
  // is 251, and the last stem reads sample 1000, which is still inside the buffer.
  const uint32_t count = (n + sps - 1) / sps;
  for (uint32_t i = 0; i < count; i++) {
    const int32_t col = std::min<int32_t>(round_px(double(i) * s * sps) + c.x1, c.x2);
    const lv_point_t a{col, base}, b{col, y_pix(buf[size_t(i) * sps], c.y1, h)};
    draw_ver_line(&a, &b, clip, &stem);
  }
  lv_point_t pen{c.x1, y_pix(buf[0], c.y1, h)};
  for (uint32_t i = 1; i < n; i++) {
    const lv_point_t next{round_px(c.x1 + s * i), y_pix(buf[i], c.y1, h)};
    draw_line(&pen, &next, clip, dsc);
    pen = next;
  }
}

// Folds the samples onto a window two symbols wide. The first stroke starts in the centre at X 0;
// after that the pen returns to the left edge every 2 * p samples.
void wnd_vsa_chart::draw_vsa_eye(lv_obj_t* panel, const lv_area_t* clip, const float* buf, uint32_t n,
                                 const lv_draw_line_dsc_t* dsc) {
  if (!panel || !buf || n == 0) return;
  const uint32_t p = sym_sps;
  // The position table on the stack holds 2 * EYE_SPS_MAX entries, so a larger p would overrun it;
  // p = 0 would divide by zero. In both cases nothing is drawn.
  if (p == 0 || p > EYE_SPS_MAX) return;
  lv_area_t c;
  lv_obj_get_coords(panel, &c);
  const int32_t h = lv_area_get_height(&c);
  if (h <= 0) return;
  double x[2 * EYE_SPS_MAX];
  // For p = 4 the table is 0, 0.25, 0.5, 0.75, then -1, -0.75, -0.5, -0.25. Entry 2 * p would be 0
  // again, so the left half runs on into the right half without a break.
  for (uint32_t k = 0; k < p; k++) x[k] = double(k) / p;
  for (uint32_t k = p; k < 2 * p; k++) x[k] = x[k - p] - 1;
  auto X = [&](double v) { return c.x1 + get_x_crd_by_val(v); };
  lv_point_t pen{X(x[0]), y_pix(buf[0], c.y1, h)};
  for (uint32_t j = 1; j < n; j++) {
    const uint32_t k = j % (2 * p);
    const lv_point_t pt{X(x[k]), y_pix(buf[j], c.y1, h)};
    // Sample p of each period belongs to both edges. Here the pen only moves to the left edge;
    // drawing would put a line right across the eye.
    if (k == p) {
      pen = lv_point_t{X(-1.0), pt.y};
      continue;
    }
    draw_line(&pen, &pt, clip, dsc);
    // Closes the stroke at the right edge with the next sample's value. For p = 4, sample 3 at X
    // 0.75 is joined to X 1 at the height of sample 4, which then starts the next stroke at X -1.
    // The test on j keeps the read inside the buffer.
    if (k == p - 1 && j + 1 < n) {
      const lv_point_t edge{X(1.0), y_pix(buf[j + 1], c.y1, h)};
      draw_line(&edge, &pt, clip, dsc);
    }
    pen = pt;
  }
}

void wnd_vsa_chart::draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) {
  parm_system* s = sys();
  parm_marker* mk = s ? s->marker : nullptr;
  if (!mk || !mk->mrk_list) return;
  // Held for the whole placement, because the marker settings and run values read below can be
  // changed from another thread.
  parm_model_dispatch model;
  // Limited by the marker model, the array size and the marker objects this chart created, so that
  // none of the three is indexed past its end.
  const uint8_t num = std::min<uint8_t>(std::min<uint8_t>(mk->get_mrk_num(), MARKER_MAX), mrk_num);
  const uint8_t cur = mk->get_cur_mrk();
  const bool cons = data_type == VSA_CHART_CONS && data_complex;
  auto place = [&](uint8_t i, bool is_cur) {
    // A marker that moved to another trace still has its object on this chart, so it is disabled
    // here rather than just skipped.
    if (!mrk_valid(mk->mrk_list[i].ref_tr)) {
      mrk_set_enable(mrk_objs[i], false);
      return;
    }
    run_marker rm = mk->run_list[i];
    if (cons) {
      // The marker's X value sits on its data kind's own axis: the nearest sample of that axis.
      double lo = 0, hi = 0;
      uint32_t pts = 0;
      uint8_t type = 0;
      mk->get_meas_x(&lo, &hi, &pts, &type, i);
      const uint32_t last = std::min<uint32_t>(get_x_cnt(), k_vsa_trace_max);
      uint32_t idx = 0;
      if (last > 0 && pts > 1 && hi > lo) {
        // Example: lo = 0, hi = 10, pts = 11 and x_arg = 3.4 give index 3. A negative or
        // non-finite position becomes 0, and one past the end becomes the last sample shown.
        const double f = std::round((mk->mrk_list[i].x_arg - lo) / (hi - lo) * double(pts - 1));
        idx = f <= 0 || !std::isfinite(f) ? 0 : uint32_t(std::min<double>(f, double(last - 1)));
      }
      rm.x_val = data_complex[idx].re;
      rm.y_val = data_complex[idx].im;
    }
    draw_marker(obj, area, i, is_cur, rm);
  };
  // The current marker is placed last so that it is drawn over the others.
  for (uint8_t i = 0; i < num; i++)
    if (i != cur) place(i, false);
  if (cur < num) place(cur, true);
}

// ---- wnd_vsa_cx ---------------------------------------------------------------------------------------------

wnd_vsa_cx::wnd_vsa_cx(wnd_mode* mode, lv_obj_t* parent, uint8_t) : wnd_vsa_chart(mode, parent) {
  set_x_range(nullptr, nullptr);
  set_x_range(-cx_x_start, cx_x_start);
  tmp_x_range_str[0] = x_text(get_x_min());
  tmp_x_range_str[1] = x_text(get_x_max());
  set_bot_lab_str(0, 0, "Start", &tmp_x_range_str[0]);
  set_bot_lab_str(2, 0, "Stop", &tmp_x_range_str[1]);
}

void wnd_vsa_cx::equal_scales(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || !(get_y_range() > 0)) return;
  const double half = get_y_range() * (double(w) / double(h)) / 2;
  set_x_range(nullptr, nullptr);
  set_x_range(-half, half);
  // Rewritten in place, because the Start and Stop labels were given the addresses of these
  // strings.
  tmp_x_range_str[0] = x_text(-half);
  tmp_x_range_str[1] = x_text(half);
}

void wnd_vsa_cx::draw_chart(lv_obj_t* obj, const lv_area_t* area) {
  lv_area_t c;
  lv_obj_get_coords(obj, &c);
  const int32_t w = lv_area_get_width(&c), h = lv_area_get_height(&c);
  // Has to come before any drawing: the reference points, the trajectory and the markers are all
  // converted with the X range set here.
  equal_scales(w, h);
  draw_chart_div_line(obj, area, 1);
  if (draw_cx_ref && vsa) {
    // The order is read from the current modulation and limited to the size of ref_cons. The
    // squares are drawn before the series so that measured points stay visible on top of them.
    const uint32_t order = std::min<uint32_t>(vsa_mod(rec(*vsa))->order, REF_CONS_MAX);
    for (uint32_t i = 0; i < order; i++)
      draw_cx_pt(obj, area, get_x_crd_by_val(ref_cons[i].re), get_y_crd_by_val(ref_cons[i].im), 4,
                 window::color_lv_grey);
  }
  draw_chart_series(obj, area);
  draw_chart_indicator(obj, area);
}

void wnd_vsa_cx::draw_chart_series(lv_obj_t* obj, const lv_area_t* area) {
  if (trace_num < 1 || !data_complex) return;
  lv_area_t c;
  lv_obj_get_coords(obj, &c);
  // The complex array carries no length of its own, so the axis count is also limited to
  // k_vsa_trace_max.
  const uint32_t n = std::min<uint32_t>(get_x_cnt(), k_vsa_trace_max);
  if (n == 0) return;
  auto pt = [&](uint32_t i) {
    return lv_point_t{c.x1 + get_x_crd_by_val(data_complex[i].re), c.y1 + get_y_crd_by_val(data_complex[i].im)};
  };
  if (draw_cx_line) {
    line_dsc_w_1px.color = trace_ll[0].color;
    lv_point_t pen = pt(0);
    for (uint32_t i = 1; i < n; i++) {
      const lv_point_t next = pt(i);
      draw_line(&pen, &next, area, &line_dsc_w_1px);
      pen = next;
    }
  }
  // This switch also hides the measured symbol points, not just the reference squares; with it off
  // only the trajectory remains.
  if (!draw_cx_ref) return;
  const uint32_t sps = sym_sps ? sym_sps : 1;
  const uint32_t count = (n + sps - 1) / sps;
  // Only every sps-th sample is a symbol instant. With sps = 4 the points are samples 0, 4, 8 and
  // so on, while the trajectory passes through all of them.
  for (uint32_t i = 0; i < count; i++) draw_point(pt(i * sps), lv_point_t{3, 3}, window::color_red, area);
}

void wnd_vsa_cx::draw_cx_pt(lv_obj_t* panel, const lv_area_t* clip, int32_t x, int32_t y, int32_t w,
                            lv_color_t color) {
  lv_area_t c;
  lv_obj_get_coords(panel, &c);
  lv_draw_line_dsc_t d = line_dsc_w_1px;
  d.color = color;
  // With w = 4 and a centre at (10, 10) the edges lie at 8 and 12 on both axes, before the panel
  // offset is added.
  const int32_t hw = w / 2;
  x += c.x1;
  y += c.y1;
  const lv_point_t t1{x - hw, y - hw}, t2{x + hw, y - hw};
  const lv_point_t b1{x - hw, y - hw + w}, b2{x + hw, y - hw + w};
  draw_hor_line(&t1, &t2, clip, &d);
  draw_hor_line(&b1, &b2, clip, &d);
  const lv_point_t l1{x - hw, y - hw}, l2{x - hw, y + hw};
  const lv_point_t r1{x - hw + w, y - hw}, r2{x - hw + w, y + hw};
  draw_ver_line(&l1, &l2, clip, &d);
  draw_ver_line(&r1, &r2, clip, &d);
}

// ---- wnd_vsa_eye --------------------------------------------------------------------------------------------

wnd_vsa_eye::wnd_vsa_eye(wnd_mode* mode, lv_obj_t* parent) : wnd_vsa_chart(mode, parent) {
  set_x_range(nullptr, nullptr);
  // These limits match the positions computed in draw_vsa_eye, which run from -1 to 1 symbol;
  // another range would misplace the strokes.
  set_x_range(-1.0, 1.0);
  tmp_x_range_str[0] = x_text(get_x_min()) + " sym";
  tmp_x_range_str[1] = x_text(get_x_max()) + " sym";
  set_bot_lab_str(0, 0, "Start", &tmp_x_range_str[0]);
  set_bot_lab_str(2, 0, "Stop", &tmp_x_range_str[1]);
}

// Draws an eye whatever data_type says, unlike the base version, which chooses by it.
void wnd_vsa_eye::draw_chart_series(lv_obj_t* obj, const lv_area_t* area) {
  if (trace_num < 1 || !trace_ll[0].data) return;
  line_dsc_w_1px.color = trace_ll[0].color;
  draw_vsa_eye(obj, area, trace_ll[0].data, std::min<uint32_t>(get_x_cnt(), trace_ll[0].size), &line_dsc_w_1px);
}

// ---- wnd_vsa_err --------------------------------------------------------------------------------------------

wnd_vsa_err::wnd_vsa_err(wnd_mode* mode, lv_obj_t* parent, uint8_t, lv_color_t color) : wnd_vsa_chart(mode, parent) {
  // The base constructor has already built its own chart layout, so that is cleared before the
  // text layout is made. The colours follow build because the two labels do not exist earlier.
  wnd_clean();
  build();
  if (result_lab) lv_obj_set_style_text_color(result_lab, color, 0);
  if (symbol_lab) lv_obj_set_style_text_color(symbol_lab, color, 0);
  set_title("Syms/Errs");
}

// Fills the inherited wnd_title and wave_panel, so base methods such as title_text work here as
// well. If there is no root window both labels stay null, which the other methods test for.
void wnd_vsa_err::build() {
  lv_obj_t* root = get_wnd();
  if (!root) return;
  // Drops the grid tracks, since the root is laid out as a flex column from here on.
  lv_obj_set_grid_dsc_array(root, nullptr, nullptr);
  lv_obj_set_flex_grow(root, 1);
  lv_obj_set_size(root, lv_pct(100), lv_pct(100));
  lv_obj_set_style_pad_all(root, 2, 0);
  lv_obj_set_style_pad_gap(root, 20, 0);
  lv_obj_set_flex_flow(root, LV_FLEX_FLOW_COLUMN);
  wnd_title = lv_label_create(root);
  lv_obj_set_size(wnd_title, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_text_font(wnd_title, window::font_second, 0);
  lv_label_set_long_mode(wnd_title, LV_LABEL_LONG_WRAP);
  lv_label_set_text(wnd_title, "");
  wave_panel = lv_obj_create(root);
  lv_obj_set_width(wave_panel, lv_pct(100));
  lv_obj_set_flex_grow(wave_panel, 1);
  lv_obj_set_style_pad_all(wave_panel, 10, 0);
  lv_obj_set_style_pad_gap(wave_panel, 20, 0);
  lv_obj_set_flex_flow(wave_panel, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_style_border_width(wave_panel, 0, 0);
  for (lv_obj_t** l : {&result_lab, &symbol_lab}) {
    *l = lv_label_create(wave_panel);
    lv_obj_set_size(*l, lv_pct(100), LV_SIZE_CONTENT);
    lv_obj_set_style_text_font(*l, window::font_third, 0);
    lv_label_set_long_mode(*l, LV_LABEL_LONG_WRAP);
    lv_label_set_text(*l, "");
  }
}

// Example: 5 with width 4 gives six blanks and "5"; a number already at or over the width is
// returned unpadded.
std::string wnd_vsa_err::num_to_str(uint32_t v, uint32_t width) {
  const std::string d = std::to_string(v);
  std::string pad;
  for (size_t i = d.size(); i < width; i++) pad += "  ";
  return pad + d;
}

std::string wnd_vsa_err::symbol_to_str(const uint32_t* sym, uint32_t n) {
  std::string s;
  if (!sym) return s;
  char hex[16];
  for (uint32_t k = 0; k < n; k++) {
    // Each row opens with a newline and its first index, so the second row is led by 32. The
    // newline in front of row 0 is removed at the end.
    if (k % 32 == 0) s += "\n" + num_to_str(k, 4) + "  ";
    if (k % 8 == 0) s += " ";
    std::snprintf(hex, sizeof(hex), "%X", sym[k]);
    s += hex;
  }
  if (!s.empty()) s.erase(0, 1);
  return s;
}

std::string wnd_vsa_err::result_to_str(const mtd_vsa_result_t* r) {
  if (!r) return std::string();
  const auto& e = r->vsa.numberic;
  // Before the first demodulation (or where it found no figure) each figure is dashes in its column.
  const auto fig = [](float v, double scale) {
    char b[32];
    if (std::isfinite(v)) std::snprintf(b, sizeof b, "%6.3f", double(v) * scale);
    else std::snprintf(b, sizeof b, "%6s", "---");
    return std::string(b);
  };
  const auto sym = [](const vsa_err_t& v) {
    char b[32];
    // Tests max rather than idx: the index is printed as an integer and cannot show by itself that
    // no peak was found.
    if (std::isfinite(v.max)) std::snprintf(b, sizeof b, "%4u", unsigned(v.idx));
    else std::snprintf(b, sizeof b, "%4s", "---");
    return std::string(b);
  };
  // The engine gives EVM and magnitude error as fractions of the outer constellation point; the lines
  // are in percent.
  char buf[512];
  // The temporary strings behind each c_str() live until the end of this full expression, so the
  // pointers are valid during the call. A fraction of 0.01234 with scale 100 prints as " 1.234",
  // the same six columns as the dashes.
  std::snprintf(buf, sizeof(buf),
                "EVM       = %s    %%rms \n    %s    %% pk at sym %s\n"
                "Mag Err   = %s    %%rms \n    %s    %% pk at sym %s\n"
                "Pha Err   = %s    deg   \n    %s    deg pk at sym %s\n",
                fig(e.EVM.rms, 100).c_str(), fig(e.EVM.max, 100).c_str(), sym(e.EVM).c_str(),
                fig(e.Emag.rms, 100).c_str(), fig(e.Emag.max, 100).c_str(), sym(e.Emag).c_str(),
                fig(e.Epha.rms, 1).c_str(), fig(e.Epha.max, 1).c_str(), sym(e.Epha).c_str());
  return buf;
}

void wnd_vsa_err::refresh() {
  if (result_lab) lv_label_set_text(result_lab, result_to_str(vsa_rst).c_str());
  if (symbol_lab) {
    uint32_t n = 0;
    // The symbol count comes from the settings, so it is limited before it is used to read the
    // symbol array.
    if (vsa) n = std::min<uint32_t>(vsa_mod(rec(*vsa))->nsym, k_vsa_trace_max);
    // Symbols are decided only by a demodulation: before it the table holds none.
    const bool any = vsa_rst && demodulated(vsa_rst->vsa);
    lv_label_set_text(symbol_lab, any ? symbol_to_str(vsa_rst->vsa.dem.symbol, n).c_str() : "");
  }
}

std::string wnd_vsa_err::result_text() const { return result_lab ? lv_label_get_text(result_lab) : std::string(); }
std::string wnd_vsa_err::symbol_text() const { return symbol_lab ? lv_label_get_text(symbol_lab) : std::string(); }

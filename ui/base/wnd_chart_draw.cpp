// The chart's drawing pass: grid, trace registry, value/pixel conversions and trace drawing.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lvgl_additions/lv_draw_fast.h"
#include "measure/mtd_result.h"
#include "method/math/scan.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/base/wnd_chart.h"

namespace {

// Rounded to the nearest integer, halves away from zero.
inline int32_t nearest(double v) { return (int32_t)std::lround(v); }

// Callers pass inclusive ends: a step of k columns starting at x goes in as x to x + k - 1.
void hor(int32_t x1, int32_t x2, int32_t y, const lv_area_t* clip, const lv_draw_line_dsc_t* dsc) {
  lv_point_t a{x1, y}, b{x2, y};
  lv_draw_hor_line_fast(&a, &b, clip, dsc);
}

// The two rows may come in either order, since draw_trace passes the previous point's row first
// whether the trace rises or falls.
void ver(int32_t x, int32_t y1, int32_t y2, const lv_area_t* clip, const lv_draw_line_dsc_t* dsc) {
  lv_point_t a{x, y1}, b{x, y2};
  lv_draw_ver_line_fast(&a, &b, clip, dsc);
}

}  // namespace

// The event's user data must be the chart itself. The virtual draw_chart and the hooks it calls
// all run while the model object below is alive, so derived charts read their bound settings
// within the same scope.
void wndow_chart::chart_draw_event_cb(lv_event_t* e) {
  auto* chart = static_cast<wndow_chart*>(lv_event_get_user_data(e));
  lv_obj_t* obj = lv_event_get_target(e);
  const lv_area_t* clip = lv_event_get_clip_area(e);
  if (!chart || !obj || !clip) return;
  // The axis is bound to settings of the live record (range, point count, scales, the EMI meter), which
  // remote setters write under the model lock on the dispatch thread: the chart is drawn under it.
  parm_model_dispatch model;
  chart->draw_chart(obj, clip);
}

// The order is the stacking order: the grid lies underneath, traces cover it, and markers and
// other overlays come last so that no trace hides them.
void wndow_chart::draw_chart(lv_obj_t* obj, const lv_area_t* area) {
  draw_chart_div_line(obj, area, get_x_scale());
  draw_chart_series(obj, area);
  draw_chart_indicator(obj, area);
}

// Both ends are rounded to integers and the start is raised to at least 1, so a logarithm can be
// taken of each value. The list rises strictly, begins and ends with the rounded limits and is
// empty when they leave no span. For 150 to 3000 it holds 150, 200, 300 and so on to 900, then
// 1000, 2000 and 3000.
std::vector<double> wndow_chart::log_grid_values(double x_min, double x_max) {
  std::vector<double> v;
  int64_t a = (int64_t)(x_min + 0.5);
  if (a < 1) a = 1;
  const int64_t b = (int64_t)(x_max + 0.5);
  if (a >= b) return v;
  v.push_back((double)a);
  double s = (double)a;
  const double d = std::pow(10.0, std::floor(std::log10((double)a)));
  // A start that is not a power of ten sits inside a decade, whose remaining multiples are added
  // first. With a = 150, d is 100, the loop adds 200 to 900 and the full decades begin at s =
  // 1000. The small tolerances keep accumulated rounding from adding the decade's end twice.
  if (std::fabs(d - (double)a) > 1e-9 * d) {
    double m = std::ceil((double)a / d) * d;
    if (m <= (double)a) m += d;
    for (; m < 10 * d - 1e-9 * d && m <= (double)b; m += d) v.push_back(m);
    s = 10 * d;
  }
  // Each decade adds s, 2s up to 9s, stopping short of the range end, which is added once after
  // the loop. The comparison with the last value skips a start that is itself a power of ten and
  // already in the list.
  for (; s <= (double)b; s *= 10) {
    const double end = std::min(10 * s, (double)b);
    for (double m = s; m < end - 1e-9 * s; m += s)
      if (m > v.back()) v.push_back(m);
  }
  if (v.back() != (double)b) v.push_back((double)b);
  return v;
}

// Draws hdiv_cnt rows, then the columns: vdiv_cnt evenly spaced ones on a linear X axis, or those
// of log_grid_values on a logarithmic one. The first and last evenly spaced lines fall on the
// panel's edges; with 11 rows and h = 401 they are 40 pixels apart.
void wndow_chart::draw_chart_div_line(lv_obj_t* obj, const lv_area_t* area, uint8_t scale_x) {
  lv_area_t c;
  lv_obj_get_coords(obj, &c);
  const int32_t w = lv_area_get_width(&c), h = lv_area_get_height(&c);
  if (w <= 0 || h <= 0) return;
  line_dsc_w_1px.color = window::color_lv_grey;
  const int n = hdiv_cnt;
  for (int i = 0; i < n; i++) {
    const int32_t row = n > 1 ? nearest((double)i * (h - 1) / (n - 1)) : 0;
    hor(c.x1, c.x2, c.y1 + row, area, &line_dsc_w_1px);
  }
  if (scale_x) {
    const int m = vdiv_cnt;
    for (int i = 0; i < m; i++) {
      const int32_t col = m > 1 ? nearest((double)i * (w - 1) / (m - 1)) : 0;
      ver(c.x1 + col, c.y1, c.y2, area, &line_dsc_w_1px);
    }
    return;
  }
  // Positions are measured between the rounded ends of the list, not the raw axis limits. At least
  // two values are needed, otherwise span would be zero and the division below meaningless.
  const std::vector<double> v = log_grid_values(get_x_min(), get_x_max());
  if (v.size() < 2) return;
  const double l0 = std::log10(v.front()), span = std::log10(v.back()) - l0;
  for (double x : v) {
    const int32_t col = (int32_t)((std::log10(x) - l0) * (w - 1) / span);
    ver(c.x1 + col, c.y1, c.y2, area, &line_dsc_w_1px);
  }
}

// ---- trace registry ------------------------------------------------------------------------------------

void wndow_chart::init_trace() {
  // Pointing every slot at its own flag gives the getters that read *state_p without a check
  // something valid to read. Calling this again also unbinds visibility flags owned by others,
  // while trace_num, data and ids stay as they are.
  for (auto& t : trace_ll) {
    t.color = window::color_red;
    t.state_v = false;
    t.state_p = &t.state_v;
  }
}

// The slot keeps the pointer, so the flag must outlive its use by the chart, and later changes to
// it show without another call. A full registry or a null flag drops the trace silently, and the
// slots after it then get lower indices than the caller may expect.
void wndow_chart::add_trace(float* data, uint32_t size, lv_color_t color, bool* state, uint8_t id) {
  if (trace_num >= TRACE_SLOTS || !state) return;
  trace_sta_t& t = trace_ll[trace_num++];
  t.data = data;
  t.size = size;
  t.color = color;
  t.state_p = state;
  t.state_v = *state;
  t.id = id;
}

// Here the slot's own state_v backs the pointer, so visibility changes only through
// set_trace_state.
void wndow_chart::add_trace(float* data, uint32_t size, lv_color_t color, bool state, uint8_t id) {
  if (trace_num >= TRACE_SLOTS) return;
  trace_sta_t& t = trace_ll[trace_num++];
  t.data = data;
  t.size = size;
  t.color = color;
  t.state_v = state;
  t.state_p = &t.state_v;
  t.id = id;
}

void wndow_chart::set_trace_state(uint8_t ll, bool* state) {
  if (ll >= trace_num || !state) return;
  trace_ll[ll].state_p = state;
}

// Rebinds the slot to its own flag, which cuts any link to a flag bound earlier; writing state_v
// alone would have no effect while state_p points elsewhere.
void wndow_chart::set_trace_state(uint8_t ll, bool state) {
  if (ll >= trace_num) return;
  trace_ll[ll].state_v = state;
  trace_ll[ll].state_p = &trace_ll[ll].state_v;
}

void wndow_chart::set_trace_buff(uint8_t ll, float* buff) {
  if (ll < trace_num) trace_ll[ll].data = buff;
}

trace_sta_t* wndow_chart::get_trace_ll(uint8_t ll) {
  if (ll < trace_num) return &trace_ll[ll];
  std::fprintf(stderr, "[ERR][f: %s(),l:%d]: There is no valid trace\r\n", "get_trace_ll", __LINE__);
  return nullptr;
}

// With duplicate ids the lowest slot wins. A miss is reported on stderr and returns null, which
// callers must check.
trace_sta_t* wndow_chart::get_trace_id(uint8_t id) {
  for (int i = 0; i < trace_num; i++)
    if (trace_ll[i].id == id) return &trace_ll[i];
  std::fprintf(stderr, "[ERR][f: %s(),l:%d]: There is no valid trace\r\n", "get_trace_id", __LINE__);
  return nullptr;
}

// An unknown id reads as hidden, and get_trace_color_id answers red for it, the same colour
// init_trace sets.
bool wndow_chart::get_trace_sta_id(uint8_t id) {
  const trace_sta_t* t = get_trace_id(id);
  return t && *t->state_p;
}

lv_color_t wndow_chart::get_trace_color_id(uint8_t id) {
  const trace_sta_t* t = get_trace_id(id);
  return t ? t->color : window::color_red;
}

// ---- mapping and coordinates -----------------------------------------------------------------------------

void wndow_chart::trace_convert_default(convert_parm* c) const {
  c->dat_ofs = 0;
  c->dat_len = get_x_cnt();
  c->x_ofs = 0;
  c->x_zoom = 1;
}

// The result is zeroed first, so each early return leaves dat_len = 0, meaning nothing to draw. D
// is the number of points in the result and N the number on the chart; either may be finer than
// the other.
void wndow_chart::cal_trace_convert_parm(lv_obj_t* panel, const mtd_info_t* info, convert_parm* c) const {
  *c = convert_parm{};
  if (!panel || !info) return;
  const double w = lv_obj_get_width(panel);
  const uint32_t N = get_x_cnt();
  const uint32_t D = info->set.sweep.points;
  const double x_min = get_x_min(), x_max = get_x_max();
  // Fewer than two points on either side have no step: nothing can be placed.
  if (N < 2 || D < 2 || !(x_max > x_min)) return;
  const double cstep = (x_max - x_min) / (N - 1);
  double s;
  if (get_x_type() == CHART_X_TIME) {
    const double T = info->set.sweep.sw_time;
    if (!(T > 0)) return;
    const double f = std::max(0.0, std::min(x_max, T) - std::max(x_min, 0.0));
    c->dat_len = f > 0 ? (uint32_t)std::min<double>((x_max - x_min) * D / f, D) : D;
    s = T / (D - 1);
    if (x_min > 0 || std::fabs(x_min) < 1e-7) {
      c->dat_ofs = 0;
      c->x_ofs = (int32_t)std::ceil(w / (x_max - x_min) * x_min);
    } else {
      const double ofs = std::ceil(-x_min / s);
      c->dat_ofs = ofs >= D ? D : (uint32_t)ofs;
      c->x_ofs = 0;
    }
  } else {
    const double d0 = info->set.freq.start, d1 = info->set.freq.stop;
    if (!(d1 > d0)) return;
    s = (d1 - d0) / (D - 1);
    const double p = w / N;
    // The chart starts inside the sweep: begin at the first point at or right of x_min and shift
    // it by its distance from the left edge. For a 0 to 1000 sweep of 101 points, s is 10; a chart
    // from 205 to 405 with N = 101 and w = 200 gives dat_ofs = 21, x_ofs = 4 and dat_len = 21.
    if (x_min >= d0 && x_min <= d1) {
      const double ofs = std::ceil((x_min - d0) / s);
      c->dat_ofs = ofs >= D ? D : (uint32_t)ofs;
      c->x_ofs = (int32_t)((c->dat_ofs * s - (x_min - d0)) / cstep * p);
      c->dat_len = (uint32_t)std::max<int64_t>(0, std::llround((std::min(x_max, d1) - x_min) / s) + 1);
    } else if (x_min <= d0 && d0 <= x_max) {
      c->dat_ofs = 0;
      c->x_ofs = (int32_t)(p * (double)std::llround((d0 - x_min) / cstep));
      c->dat_len = (uint32_t)std::max<int64_t>(0, std::llround((std::min(x_max, d1) - d0) / s) + 1);
    } else {
      return;
    }
  }
  c->x_zoom = cstep / s;
  const double limit = (double)(1u << 30);
  // x_zoom * N is about how many data points span the whole chart. It is held below 2^30 at the
  // top, and a chart narrower than one data step gets a product of 2, so that a count made from it
  // does not become zero.
  if (c->x_zoom * N >= limit) c->x_zoom = (double)((1u << 30) / N);
  if (c->x_zoom * N < 1) c->x_zoom = 2.0 / N;
  // Keeps dat_ofs + dat_len within D, so that a reader of the result's points stays inside them
  // even when the rounding above counted one too many.
  if (c->dat_ofs > D) c->dat_ofs = D;
  if (c->dat_len > D - c->dat_ofs) c->dat_len = D - c->dat_ofs;
}

// Clamps to the rows 0 to h - 1, unlike get_y_crd_by_val. With -100 to 0 on 400 rows, -25 gives
// 400 - 300 = row 100. A level just above min can round to row h, hence the last check.
int32_t wndow_chart::get_y_crd_inside(double y, double min, double max, double range, int32_t h) {
  if (y >= max) return 0;
  if (y <= min) return h - 1;
  const int32_t r = h - nearest((y - min) / range * h);
  return r > h - 1 ? h - 1 : r;
}

double wndow_chart::level_of(double dbm) const {
  if (get_ref_type() == REF_MAG_LOG && get_y_scale()) return parm_ampt::dBmToV_f((float)dbm);
  return dbm;
}

// Takes dBm and converts it with level_of, so the same call serves a linear voltage axis. Rows
// outside the panel are returned as they are, and a value that is not finite or an axis without a
// range gives h + 1, just below the panel.
int32_t wndow_chart::get_y_crd_by_val(double amp) const {
  const int32_t h = wave_panel ? lv_obj_get_height(wave_panel) : 0;
  const double v = level_of(amp);
  const double range = get_y_range();
  if (!std::isfinite(v) || !(range > 0)) return h + 1;
  const double r = (get_y_max() - v) / range * h;
  // Far-off values are held well outside the panel so that the integer cannot overflow.
  if (r > 1e6) return 1000000;
  if (r < -1e6) return -1000000;
  return (int32_t)r;
}

int32_t wndow_chart::get_x_crd_by_val(double x) const {
  const double w = wave_panel ? lv_obj_get_width(wave_panel) : 0;
  const double x_min = get_x_min(), x_max = get_x_max();
  double r;
  if (get_x_scale()) {
    if (!(x_max > x_min)) return 0;
    r = std::ceil((x - x_min) * w / (x_max - x_min));
  } else {
    // Values of zero or less count as log 0, the same place as 1, which keeps the logarithm
    // finite.
    auto L = [](double v) { return v > 0 ? std::log10(v) : 0.0; };
    const double span = L(x_max) - L(x_min);
    if (!(span > 0)) return 0;
    r = std::ceil(w / span * (L(x) - L(x_min)));
  }
  if (!std::isfinite(r)) return 0;
  if (r > 1e6) return 1000000;
  if (r < -1e6) return -1000000;
  return (int32_t)r;
}

int32_t wndow_chart::get_x_crd_inside(double x) const {
  const int32_t w = wave_panel ? lv_obj_get_width(wave_panel) : 0;
  const int32_t r = get_x_crd_by_val(x);
  if (r < 0) return 0;
  return r > w - 1 ? std::max(w - 1, 0) : r;
}

// Places a point by index rather than by X value. The ends are pinned to columns 0 and w - 1; the
// division is reached only when n is at least 3, so n - 1 cannot be zero there.
lv_point_t wndow_chart::get_pt_crd_by_id(int32_t id, double amp) const {
  const int32_t w = wave_panel ? lv_obj_get_width(wave_panel) : 0;
  const int64_t n = get_x_cnt();
  lv_point_t p;
  if (id <= 0) {
    p.x = 0;
  } else if (id >= n - 1) {
    p.x = w - 1;
  } else {
    p.x = nearest((double)w / (double)(n - 1) * id);
  }
  p.y = get_y_crd_by_val(amp);
  return p;
}

// ---- trace drawing -------------------------------------------------------------------------------------

template <typename row_fn>
const wndow_chart::col_cache_t& wndow_chart::compressed_lines(const float* pt_buf, uint32_t pt_dat, uint32_t pt_dis,
                                                              int32_t w, int32_t h, double range, double top,
                                                              bool volts, const row_fn& row) const {
  const uint64_t use = ++col_uses;
  col_cache_t* e = nullptr;
  // An entry belongs to a buffer address, so a changed buffer or axis remakes its own entry
  // instead of taking another slot. Without a match the least recently used slot is replaced;
  // slots never used have used = 0 and go first.
  for (col_cache_t& c : col_cache)
    if (c.src == pt_buf) {
      e = &c;
      break;
    }
  const bool stamped = points_stamp != 0;
  // The comparison of the points is bytewise, so unchanged NaN points still match. An entry made
  // before the first points_changed() carries stamp 0 and is remade once stamps are in use.
  if (e && e->pt_dat == pt_dat && e->pt_dis == pt_dis && e->w == w && e->h == h && e->range == range &&
      e->top == top && e->volts == volts &&
      (stamped ? e->stamp == points_stamp
               : e->pts.size() == pt_dat && std::memcmp(e->pts.data(), pt_buf, pt_dat * sizeof(float)) == 0)) {
    e->used = use;
    return *e;
  }
  if (!e) {
    e = &col_cache[0];
    for (col_cache_t& c : col_cache)
      if (c.used < e->used) e = &c;
  }
  col_builds++;
  e->src = pt_buf;
  e->pt_dis = pt_dis;
  e->w = w;
  e->h = h;
  e->range = range;
  e->top = top;
  e->volts = volts;
  e->used = use;
  e->pt_dat = pt_dat;
  e->stamp = points_stamp;
  if (stamped) e->pts.clear();
  else e->pts.assign(pt_buf, pt_buf + pt_dat);
  e->lines.clear();
  // Compression: one vertical line per column over the span of its points, joined to the previous
  // column's last point, so that every peak and every dip stays visible.
  const double q = (double)pt_dis / w;
  uint32_t used = 0;
  int32_t prev_last = 0;
  for (int32_t i = 0; i < w && used < pt_dat; i++) {
    // Counting from the running total carries the fraction on to later columns. With pt_dis = 1001
    // and w = 400, q is 2.5025 and the columns take 2, 3, 2, 3 points.
    int64_t k = (int64_t)((i + 1) * q - used);
    if (k <= 0) continue;
    if ((uint64_t)k > pt_dat - used) k = pt_dat - used;
    int32_t lo = INT32_MAX, hi = INT32_MIN, last = 0;
    const float* col = pt_buf + used;
    if (volts || k <= 3) {
      for (int64_t j = 0; j < k; j++) {
        last = row(col[j]);
        lo = std::min(lo, last);
        hi = std::max(hi, last);
      }
    } else {
      // The row falls as the level rises: a column of many points spans the rows of its highest and
      // lowest finite levels (and the row below the panel when a level is not finite), so only those
      // are converted.
      const mat::scan::finite_range_t span = mat::scan::finite_range(col, size_t(k));
      if (span.lo <= span.hi) {
        lo = row(span.hi);
        hi = row(span.lo);
      }
      if (span.other) {
        lo = std::min(lo, h + 1);
        hi = std::max(hi, h + 1);
      }
      last = row(col[k - 1]);
    }
    // draw_trace comes here only when pt_dis exceeds w + 1, so column 0 always holds a point and
    // prev_last is set before it is joined. If the previous column ended at row 120 and this one
    // spans 130 to 140, the line runs from 120 to 140.
    if (i > 0) {
      lo = std::min(lo, prev_last);
      hi = std::max(hi, prev_last);
    }
    e->lines.push_back(col_line_t{i, lo, hi});
    prev_last = last;
    used += (uint32_t)k;
  }
  return *e;
}

void wndow_chart::draw_trace(lv_obj_t* panel, const lv_area_t* area, const float* pt_buf, uint32_t pt_dat,
                             uint32_t pt_dis, int32_t x_ofs, int32_t y_ofs, int32_t w, int32_t h,
                             const lv_draw_line_dsc_t* dsc) const {
  if (!pt_dat || !pt_buf || w <= 0 || h <= 0 || pt_dis == 0) return;
  // Rows outside the panel (NaN points at h + 1, far values) are cut at its edges.
  lv_area_t clip = *area;
  lv_area_t pan{};
  if (panel) {
    lv_obj_get_coords(panel, &pan);
  } else {
    pan = lv_area_t{x_ofs, y_ofs, x_ofs + w - 1, y_ofs + h - 1};
  }
  // The given y_ofs and h can narrow drawing to a band of the panel, so a trace does not spill
  // into the rest of it.
  pan.y1 = std::max(pan.y1, y_ofs);
  pan.y2 = std::min(pan.y2, y_ofs + h - 1);
  if (!_lv_area_intersect(&clip, area, &pan)) return;
  const double range = get_y_range();
  const double top = get_y_max();
  const bool volts = get_ref_type() == REF_MAG_LOG && get_y_scale();
  // The same mapping as get_y_crd_by_val, with the axis values read once for the whole trace. The
  // limit of a million rows keeps the cast to an integer in range.
  auto row = [&](float amp) -> int32_t {
    const double v = volts ? (double)parm_ampt::dBmToV_f(amp) : (double)amp;
    if (!std::isfinite(v) || !(range > 0)) return h + 1;
    double r = (top - v) / range * h;
    if (r > 1e6) r = 1e6;
    if (r < -1e6) r = -1e6;
    return (int32_t)r;
  };
  if (pt_dis - 1 > (uint32_t)w) {
    const col_cache_t& c = compressed_lines(pt_buf, pt_dat, pt_dis, w, h, range, top, volts, row);
    for (const col_line_t& l : c.lines) ver(x_ofs + l.col, y_ofs + l.lo, y_ofs + l.hi, &clip, dsc);
    return;
  }
  // Expansion: each point a horizontal step, the first and last half wide, joined by vertical lines.
  const double r = pt_dis > 1 ? (double)w / (pt_dis - 1) : (double)w;
  int64_t used = 0;
  int32_t x = x_ofs;
  int32_t prev = 0;
  for (uint32_t i = 0; i < pt_dat; i++) {
    // Each point's step ends halfway to the next one, and the last is halved to finish at the
    // right edge. Five points on 400 pixels give r = 100 and steps of 50, 100, 100, 100 and 50.
    int64_t k = (int64_t)((i + 0.5) * r - used);
    if (k < 0) k = 0;
    if (i == pt_dis - 1) k = (k + 1) / 2;
    const int32_t y = row(pt_buf[i]);
    if (i > 0) ver(x, y_ofs + prev, y_ofs + y, &clip, dsc);
    if (k > 0) hor(x, x + (int32_t)k - 1, y_ofs + y, &clip, dsc);
    x += (int32_t)k;
    used += k;
    prev = y;
  }
}

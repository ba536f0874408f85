// The EMI scan chart: axes and labels from the EMI record, the range drawing and its joins, and the
// overlays.
#include "ui/emi/wnd_emi_chart_sa.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "lvgl_additions/lv_draw_fast.h"
#include "method/mtd_ll.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/emi/parm_emi_ampt.h"
#include "parameter/emi/parm_emi_bw.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_trace.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/wnd_mode.h"
#include "ui/base/wnd_pts_table.h"
#include "ui/emi/wnd_emi_marker_meas.h"

// Draws the scan traces, whose frequency ranges lie end to end in one buffer, and the overlays
// above them. set_series_data copies the range table; on a redraw cal_chart_draw_info cuts the
// ranges to the visible window, draw_one_range draws one and stores its end points in
// m_draw_info.link, and draw_range_gap joins neighbours from those links. That order is binding:
// the links belong to the trace drawn last, so its joins must be drawn before the next trace
// starts. Limit lines arrive as pixel points and are paired here with recomputed frequencies to
// bend them to the axis scale.
void (*wnd_emi_chart_sa::line_fn)(const lv_point_t*, const lv_point_t*, const lv_area_t*,
                                  const lv_draw_line_dsc_t*) = &lv_draw_line;
// True draws the steps inside a pixel column one by one; false merges them into one vertical run.
bool wnd_emi_chart_sa::log_stepwise = false;

namespace {

parm_system* sys() { return window::parm_sys.load(); }
// Drops the const that the pointer parameter of set_lab does not accept. Pass a string that
// outlives the label's use of it, not a temporary.
std::string* bind_str(const std::string& s) { return const_cast<std::string*>(&s); }

emi_record_t* emi_rec() {
  parm_system* s = sys();
  return s && s->app_parm ? &rec(s->app_parm->parm_EMI) : nullptr;
}

// Frequencies closer than this count as equal: it detects an axis start of zero and ranges that
// touch.
constexpr double FREQ_EPS = 1e-7;

}  // namespace

// ---- construction ------------------------------------------------------------------------------------

wnd_emi_chart_sa::wnd_emi_chart_sa(wnd_mode* owner, lv_obj_t* parent) : wndow_chart(parent) {
  parm_system* s = sys();
  emi_rst = owner ? reinterpret_cast<mtd_emi_result*>(owner->mtd_rst_data) : nullptr;
  if (s) {
    m_ampt = dynamic_cast<parm_emi_ampt*>(s->ampt);
    m_bw = dynamic_cast<parm_emi_bw*>(s->bw);
    m_freq = dynamic_cast<parm_emi_freq*>(s->freq);
    m_marker = dynamic_cast<parm_emi_marker*>(s->marker);
    m_peak = dynamic_cast<parm_emi_peak*>(s->peak);
    m_meas = dynamic_cast<parm_emi_measure*>(s->meas);
  }
  if (m_meas) {
    m_scan = m_meas->m_scan;
    m_sig = m_meas->m_signal;
  }
  emi_record_t* e = emi_rec();
  if (e) m_trace_t = &e->trace;
  if (e) {
    set_x_type(CHART_X_FREQ);
    set_x_range(&e->freq.base.start, &e->freq.base.stop);
    set_x_scale(&e->freq.base.XBar);
    // The address of a member is handed over, so the memset and the struct assignments further
    // down update the count in place.
    set_x_cnt(&m_scan_info.all_pts);
    set_y_type(REF_MAG_LOG);
    set_y_ref(&e->ampt.y_attr.ref, &e->ampt.y_attr.div);
    set_y_scale(false);
    set_tick_unit(&e->ampt.unit[0]);
  }
  if (owner)
    for (size_t i = 0; i < owner->trace_s.size(); i++) {
      trace_info_t& t = owner->trace_s[i];
      add_trace(t.data.buff, parm_system::get_max_pts(), t.color, t.set ? &t.set->display : nullptr, uint8_t(i));
    }
  // A count of zero is the "nothing to draw" state that the drawing methods test.
  std::memset(&m_scan_info, 0, sizeof(m_scan_info));
  std::memset(&m_draw_info, 0, sizeof(m_draw_info));
  if (m_scan) {
    m_scan_info = m_scan->sw_info();
    if (m_scan_info.count > 0) {
      // index maps a position in the running sweep to a slot of the scan table, so the two numbers
      // can differ when not all slots take part.
      m_cur_index = uint8_t(m_scan_info.index[0]);
      m_sw_info.set.BW.rbw = m_scan_info.rbw[0];
      m_sw_info.set.sweep.points = m_scan_info.points[0];
      m_sw_info.set.sweep.sw_time = m_scan_info.time[0];
    } else if (e) {
      // With no range in the sweep the labels start from the first slot of the stored scan table.
      const scan_range_data_t& r0 = e->meas.emi.scan.range[0];
      m_cur_index = 0;
      m_sw_info.set.BW.rbw = r0.rbw;
      m_sw_info.set.sweep.points = r0.scanPoints;
      m_sw_info.set.sweep.sw_time = r0.scanTimes;
    }
  }
  build(-1);
  for (auto& col : bot_labs)
    for (lab_attr_t& l : col)
      if (l.lab) lv_obj_set_style_text_font(l.lab, window::font_second, 0);
  if (m_ampt) {
    set_lab(&top_labs[0][1], "Scale", bind_str(m_ampt->get_YScale_str()), nullptr);
    set_lab(&top_labs[1][0], "Ref Ofs", bind_str(m_ampt->get_ofs_str()), nullptr);
    set_lab(&top_labs[1][1], "Ref Lel", bind_str(m_ampt->get_ref_str()), nullptr);
  }
  if (m_freq && e) {
    set_lab(&bot_labs[0][0], "Start", bind_str(m_freq->shortStart), &e->freq.isAutoStart);
    set_lab(&bot_labs[2][0], "Stop", bind_str(m_freq->shortStop), &e->freq.isAutoStop);
  }
  // The three strings are bound once; refresh rewrites them in place and does not bind them again.
  for (int c = 0; c < 3; c++) set_lab(&bot_labs[c][1], "", &bot_str[c], nullptr);
  if (s && s->marker) mrk_obj_create(wave_panel, s->marker->mrk_list, s->marker->get_mrk_num());
  trigger_line_obj = line_obj_create(wave_panel, &parm_trigger::set_trig_level_vec);
}

wnd_emi_chart_sa::~wnd_emi_chart_sa() = default;

// ---- result and labels ---------------------------------------------------------------------------------

void wnd_emi_chart_sa::set_series_data(mtd_result_t* rst) {
  if (rst) {
    const auto* r = reinterpret_cast<const mtd_emi_result*>(rst);
    m_scan_info = r->sw_info;
    // A count beyond the arrays marks a damaged table; zero makes the drawing skip it, and the
    // sweep values of the previous result stay on the labels.
    if (m_scan_info.count > EMI_RANGE_NUM) m_scan_info.count = 0;
    if (m_scan_info.count != 0) {
      m_sw_info = r->data.info;
      const int32_t c = m_scan_info.cur_idx;
      // cur_idx is a position in the sweep and index[c] the table slot. With cur_idx 2 and
      // index[2] = 5, the mode marks come from slot 5 of the scan table, while points and time
      // come from position 2 of the result.
      if (c >= 0 && c < EMI_RANGE_NUM) {
        m_cur_index = uint8_t(m_scan_info.index[c]);
        m_sw_info.set.sweep.points = m_scan_info.points[c];
        m_sw_info.set.sweep.sw_time = m_scan_info.time[c];
      }
    }
  }
  wndow_chart::set_series_data(rst);
}

void wnd_emi_chart_sa::refresh() {
  // The limit verdict keeps clear of the marker-measurement window: a window dragged, opened or closed
  // moves it, even while no new result redraws the plot.
  if (wave_panel && verdict_cover_changed()) lv_obj_invalidate(wave_panel);
  emi_record_t* e = emi_rec();
  if (!e || !m_ampt) {
    wndow_chart::refresh();
    return;
  }
  {
    // The enclosing block ends before the base refresh, so this guard is already gone when the
    // base runs.
    parm_model_dispatch model;
    set_lab(&top_labs[0][0], "Log", nullptr, nullptr);
    set_lab(&top_labs[0][1], "Scale", bind_str(m_ampt->get_YScale_str()), nullptr);
    // An offset that is practically zero blanks the label instead of showing a zero.
    if (std::fabs(parm_ampt::get_offset()) < 0.1) set_lab(&top_labs[1][0], "", nullptr, nullptr);
    else set_lab(&top_labs[1][0], "Ref Ofs", bind_str(m_ampt->get_ofs_str()), nullptr);
    // An index outside the table falls back to slot 0 before it is used on the array.
    const uint8_t ci = m_cur_index < EMI_RANGE_NUM ? m_cur_index : 0;
    const scan_range_data_t& r = e->meas.emi.scan.range[ci];
    const std::string rbw = parm_base::freq_to_str(m_sw_info.set.BW.rbw, 4, 8);
    // "#" marks a mode value other than 1, here and on the sweep time.
    bot_str[0] = std::string(r.rbwMode != 1 ? "#" : "") + "RBW: " + rbw;
    // The VBW label repeats the RBW text; no separate value is read for it.
    bot_str[1] = "VBW: " + rbw;
    bot_str[2] = std::string(r.scanTimesMode != 1 ? "#" : "") + "SWT: " + parm_base::time_to_str(m_sw_info.set.sweep.sw_time, 3) +
                 ", pts:" + std::to_string(m_sw_info.set.sweep.points);
  }
  wndow_chart::refresh();
}

void wnd_emi_chart_sa::mrk_refresh() {
  static std::string txt[4];
  // The strings persist between calls, so they are emptied first; a closed marker or a hidden
  // trace then leaves the labels blank.
  for (std::string& t : txt) t.clear();
  if (m_marker && m_marker->mrk_cur && m_trace_t) {
    const MkSetData_t* m = m_marker->mrk_cur;
    const uint8_t cur = m_marker->get_cur_mrk();
    // The remainder keeps the trace number inside the three-entry array.
    if (m->type != MARKER_TYPE_CLOSE && m_trace_t->trace[m->ref_tr % 3].display) {
      txt[0] = std::string(m->type == MARKER_TYPE_DELTA ? "\xce\x94" : "") + "Mkr" + std::to_string(cur + 1) + ":";
      txt[1] = m_marker->run_list[cur].x_str;
      txt[2] = "Ampt:";
      txt[3] = m_marker->run_list[cur].y_str;
    }
  }
  if (!top_mrk) return;
  // Bounded by the children really present, so a marker bar with fewer than four labels is filled
  // as far as it goes.
  for (uint32_t i = 0; i < 4 && i < lv_obj_get_child_cnt(top_mrk); i++)
    lv_label_set_text(lv_obj_get_child(top_mrk, int32_t(i)), txt[i].c_str());
}

// ---- drawing ---------------------------------------------------------------------------------------------

double wnd_emi_chart_sa::axis_start() const {
  const double s = get_x_min();
  // The logarithm of 0 has no finite value, so an axis that starts at 0 is taken to start at 1.
  // The trace drawing uses this start on both scales, which keeps ranges, joins and caret on the
  // same axis.
  return std::fabs(s) < FREQ_EPS ? 1.0 : s;
}

// Trace and join lines pass through here, so replacing line_fn redirects them; the overlays call
// LVGL directly.
void wnd_emi_chart_sa::line(const lv_area_t* clip, lv_point_t a, lv_point_t b) { line_fn(&a, &b, clip, &line_dsc_w_1px); }

void wnd_emi_chart_sa::draw_chart(lv_obj_t* obj, const lv_area_t* area) {
  draw_chart_div_line(obj, area, get_x_scale());
  draw_meter_line(obj, area);
  draw_chart_series(obj, area);
  draw_chart_indicator(obj, area);
}

void wnd_emi_chart_sa::draw_meter_line(lv_obj_t* obj, const lv_area_t* area) {
  emi_record_t* e = emi_rec();
  if (!e) return;
  lv_area_t pc;
  lv_obj_get_coords(obj, &pc);
  // The column comes back relative to the plot, so the plot's left edge is added.
  const int32_t x = pc.x1 + get_x_crd_inside(e->freq.meterFreq);
  lv_point_t a{x, pc.y1}, b{x, pc.y2};
  lv_draw_line_dsc_t d = line_dsc_w_1px;
  d.color = lv_palette_main(LV_PALETTE_TEAL);
  lv_draw_ver_line_fast(&a, &b, area, &d);
}

// Cuts range i to the window and finds which of its points remain. For 30 to 130 MHz with 1001
// points and a window of 50 to 100 MHz, first is int(1001 * 0.2) = 200 and last int(1001 * 0.7) =
// 700, so 501 points are drawn from ofs + 200.
void wnd_emi_chart_sa::cal_chart_draw_info(uint8_t i, int32_t ofs) {
  if (i >= EMI_RANGE_NUM) return;
  const double s = m_scan_info.start[i], e = m_scan_info.stop[i];
  const double n = m_scan_info.points[i];
  const double S = axis_start(), E = get_x_max();
  double a, b;
  int32_t first = 0, last;
  if (S < s) a = s;
  else if (S < e) a = S, first = int32_t(n * (S - s) / (e - s));
  else if (S > e) a = e;
  else a = s;
  // A range right of the window collapses to its start, one left of it to its stop. The point
  // count stays full in both cases, but draw_one_range returns before it uses that count.
  if (E < s) b = s, last = int32_t(n) - 1;
  else if (E <= e) b = E, last = e > s ? int32_t(n * (E - s) / (e - s)) : int32_t(n) - 1;
  else b = e, last = int32_t(n) - 1;
  m_draw_info.start[i] = a;
  m_draw_info.stop[i] = b;
  // With the window's end exactly on the range's stop, last comes to n, so a whole range would
  // count n + 1; the minimum holds it at n.
  m_draw_info.points[i] = std::min<int32_t>(last - first + 1, int32_t(n));
  m_draw_info.ofs[i] = ofs + first;
}

void wnd_emi_chart_sa::draw_chart_series(lv_obj_t* obj, const lv_area_t* area) {
  const uint8_t count = std::min<uint8_t>(m_scan_info.count, EMI_RANGE_NUM);
  if (count == 0) return;
  int32_t ofs = 0;
  for (uint8_t i = 0; i < count; i++) {
    cal_chart_draw_info(i, ofs);
    // Advances by the uncut point count, since the buffer holds hidden ranges too: after ranges of
    // 1001 and 501 points the third starts at 1502.
    ofs += int32_t(m_scan_info.points[i]);
  }
  emi_record_t* e = emi_rec();
  if (trace_num == 0 || !e || e->meas.emi.isDefault || !m_trace_t) return;
  const uint8_t sel = m_trace_t->base.trace_idx;
  // The selected trace is left out here and drawn last, so it lies on top of the others.
  for (int k = 0; k < trace_num; k++)
    if (k != sel && get_trace_sta_ll(uint8_t(k)))
      draw_all_ranges(obj, area, get_trace_data_ll(uint8_t(k)), get_trace_color_ll(uint8_t(k)));
  if (sel < trace_num && get_trace_sta_ll(sel))
    draw_all_ranges(obj, area, get_trace_data_ll(sel), get_trace_color_ll(sel));
}

void wnd_emi_chart_sa::draw_all_ranges(lv_obj_t* obj, const lv_area_t* area, const float* data, lv_color_t color) {
  if (!data) return;
  const uint8_t count = std::min<uint8_t>(m_scan_info.count, EMI_RANGE_NUM);
  for (uint8_t i = 0; i < count; i++) draw_one_range(obj, area, data, color, i);
  // Needs the links on both sides of a join, so it runs after the loop over the ranges.
  draw_range_gap(obj, area, data, color);
}

void wnd_emi_chart_sa::draw_one_range(lv_obj_t* obj, const lv_area_t* area, const float* data, lv_color_t color,
                                      uint8_t i) {
  if (i >= EMI_RANGE_NUM || !data) return;
  lv_area_t pc;
  lv_obj_get_coords(obj, &pc);
  const int32_t W = lv_obj_get_width(obj), H = lv_obj_get_height(obj);
  const int32_t X0 = pc.x1, Y0 = pc.y1;
  const double f0 = m_draw_info.start[i], f1 = m_draw_info.stop[i];
  int32_t N = m_draw_info.points[i];
  const int32_t o = std::max<int32_t>(m_draw_info.ofs[i], 0);
  // A damaged count never reads past the trace.
  if (int64_t(o) + N > int64_t(MTD_TRACE_PTS_MAX)) N = int32_t(MTD_TRACE_PTS_MAX) - o;
  const double S = axis_start(), E = get_x_max();
  const float y_min = float(get_y_min()), y_max = float(get_y_max()), y_rng = float(get_y_range());
  auto Y = [&](float v) { return Y0 + get_y_crd_inside(v, y_min, y_max, y_rng, H); };
  emi_span_link_t& L = m_draw_info.link[i];
  line_dsc_w_1px.color = color;
  // The link points start on the bottom row, so a range outside the window still offers its
  // neighbours a defined end there.
  L.maxp_0.y = L.minp_0.y = L.maxp_1.y = L.minp_1.y = Y0 + H - 1;
  if (f1 <= S) {
    L.maxp_0.x = L.minp_0.x = L.maxp_1.x = L.minp_1.x = X0;
    return;
  }
  if (f0 >= E) {
    L.maxp_0.x = L.minp_0.x = L.maxp_1.x = L.minp_1.x = X0 + W;
    return;
  }
  if (N <= 0) return;
  const bool linear = get_x_scale();
  // Pixels per unit of frequency on the linear axis, pixels per decade on the logarithmic one: 30
  // to 300 MHz over 1000 columns gives 1000.
  const double P = linear ? W / (E - S) : W / (std::log10(E) - std::log10(S));
  // An empty or reversed axis, or one that yields NaN, has no usable scale, and the column
  // arithmetic below would be meaningless.
  if (!(P > 0) || !std::isfinite(P)) return;
  if (linear) {
    const int32_t C = int32_t(std::ceil((f1 - f0) * P));
    if (C > 0 && C < N - 1) {
      // More points than columns: one line per column from its lowest to its highest point, each column
      // reaching the last level of the one before so that neighbouring columns join.
      const int32_t x_first = X0 + int32_t((f0 - S) * P);
      const double per = double(N) / C;
      int32_t used = 0;
      int32_t prev_last = 0;
      for (int32_t j = 0; j < C && used < N; j++) {
        // Taking the rounded-down running total minus what is used carries the fraction on: 10
        // points in 4 columns give 2.5 per column and shares of 2, 3, 2 and 3, so no point is
        // lost.
        int32_t m = int32_t(per * (j + 1) - used);
        m = std::min(m, N - used);
        if (m <= 0) continue;
        float lo = data[o + used], hi = lo;
        for (int32_t k = 1; k < m; k++) {
          const float v = data[o + used + k];
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        // Rows grow downwards, so the lowest level gives the larger row number; the max and min
        // that follow stretch the column to the previous column's last level.
        int32_t bot = Y(lo), top = Y(hi);
        if (j > 0) {
          bot = std::max(bot, prev_last);
          top = std::min(top, prev_last);
        }
        used += m;
        prev_last = Y(data[o + used - 1]);
        const int32_t x = x_first + j;
        // The first column fixes the left link; the right link is overwritten on each pass and
        // ends up as the last column drawn.
        if (j == 0) L.maxp_0 = {x, top}, L.minp_0 = {x, bot};
        L.maxp_1 = {x, top}, L.minp_1 = {x, bot};
        line(area, {x, bot}, {x, top});
      }
      return;
    }
  }
  const double lS = std::log10(S);
  auto x_of = [&](double f) -> int32_t {
    if (linear) return int32_t(std::lround((f - S) * P)) + X0;
    return int32_t(std::lround((std::log10(f) - lS) * P + X0));
  };
  // A range that starts on the window's edge starts at the plot's first column without a
  // logarithm.
  const int32_t xs = S < f0 ? x_of(f0) : X0;
  // A single point is drawn as a level line across its whole range; it must not reach the step
  // calculation, which divides by N - 1.
  if (N == 1) {
    const int32_t y = Y(data[o]);
    const int32_t xe = x_of(f1);
    L.maxp_0 = L.minp_0 = {xs, y};
    L.maxp_1 = L.minp_1 = {xe, y};
    line(area, {xs, y}, {xe, y});
    return;
  }
  const double step = (f1 - f0) / (N - 1);
  // The column of the steps' end frequencies, which only grow: on the logarithmic axis the frequency where
  // the next column begins is worked out once per column instead of a logarithm per point.
  int32_t col = x_of(f0 + 0.5 * step);
  double next_f = 0;
  // The inverse of x_of at the border between two columns: x_of rounds, so column c ends at c +
  // 0.5. With P = 0.5, S = 100 and X0 = 0, column 10 ends at frequency 121.
  auto next_of = [&](int32_t c) { return linear ? S + (c + 0.5 - X0) / P : S * std::pow(10.0, (c + 0.5 - X0) / P); };
  next_f = next_of(col);
  // Moves col forward and never back, so it must be called with frequencies that do not fall; the
  // loop below guarantees that.
  auto col_of = [&](double g) {
    while (g >= next_f) next_f = next_of(++col);
    return col;
  };
  int32_t xc = xs, yprev = 0, lo = 0, hi = 0;
  for (int32_t k = 0; k < N; k++) {
    const int32_t y = Y(data[o + k]);
    // A point holds its level half a step to either side, and the last one ends at the range's
    // stop. Five points from 100 to 140 have a step of 10: the first runs to 105, the second from
    // 105 to 115, the last from 135 to 140.
    const double g = k == N - 1 ? f0 + k * step : f0 + (k + 0.5) * step;
    const int32_t xg = col_of(g);
    // The first point has no predecessor to join, so it opens the run and sets the left link.
    if (k == 0) {
      L.maxp_0 = L.minp_0 = {xs, y};
      lo = hi = y;
    } else if (log_stepwise) {
      line(area, {xc, yprev}, {xc, y});
    } else {
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
    if (xg != xc || log_stepwise) {
      // The steps of the points in one column form one vertical run from its lowest to its highest level.
      if (!log_stepwise && lo != hi) line(area, {xc, hi}, {xc, lo});
      // The level runs on into the new column, so the next vertical run starts from this row and
      // the line stays unbroken.
      line(area, {xc, y}, {xg, y});
      xc = xg;
      lo = hi = y;
    }
    yprev = y;
  }
  // The loop closes a run when the column changes, so the run of the final column is still open
  // here.
  if (!log_stepwise && lo != hi) line(area, {xc, hi}, {xc, lo});
  L.maxp_1 = L.minp_1 = {xc, yprev};
}

void wnd_emi_chart_sa::draw_range_gap(lv_obj_t* obj, const lv_area_t* area, const float* data, lv_color_t color) {
  (void)data;
  const uint8_t count = std::min<uint8_t>(m_scan_info.count, EMI_RANGE_NUM);
  if (count < 2) return;
  line_dsc_w_1px.color = color;
  const double S = axis_start(), E = get_x_max();
  const int32_t H = lv_obj_get_height(obj);
  // The row to which the line drops between ranges that do not touch.
  const int32_t B = obj->coords.y1 + lv_obj_get_style_border_width(obj, LV_PART_MAIN) +
                    lv_obj_get_style_pad_top(obj, LV_PART_MAIN) - lv_obj_get_scroll_y(obj) + H - 1;
  for (uint8_t i = 1; i < count; i++) {
    const double a = m_draw_info.start[i];
    // The join sits where the right-hand range starts; if that lies outside the window there is
    // nothing to join.
    if (!(S < a && a <= E)) continue;
    const emi_span_link_t& L = m_draw_info.link[i - 1];
    const emi_span_link_t& R = m_draw_info.link[i];
    if (std::fabs(a - m_draw_info.stop[i - 1]) < FREQ_EPS) {
      // Touching ranges need a line when their end columns do not overlap: with rows 100 to 120 on
      // the left and 60 to 80 on the right, 80 < 100 draws from row 100 to row 80. Overlapping
      // columns already meet.
      if (R.minp_0.y < L.maxp_1.y) line(area, L.maxp_1, R.minp_0);
      else if (L.minp_1.y < R.maxp_0.y) line(area, L.minp_1, R.maxp_0);
    } else {
      // Over a real gap the trace drops to the bottom row, runs along it and rises to the next
      // range, so no level is suggested where nothing was measured.
      line(area, L.minp_1, {L.minp_1.x, B});
      line(area, {L.minp_1.x, B}, {R.minp_0.x, B});
      line(area, {R.minp_0.x, B}, R.minp_0);
    }
  }
}

// ---- overlays --------------------------------------------------------------------------------------------

int32_t wnd_emi_chart_sa::caret_column(const mtd_emi_result* r, int32_t w) const {
  // A result of -1 means no caret; sweeps with a total time under 0.5 do not show one.
  if (!r || r->sw_info.sw_times < 0.5) return -1;
  const uint8_t count = std::min<uint8_t>(r->sw_info.count, EMI_RANGE_NUM);
  int p = -1;
  for (uint8_t i = 0; i < count && p < 0; i++)
    if (r->sw_info.start[i] == r->data.info.set.freq.start && r->sw_info.stop[i] == r->data.info.set.freq.stop) p = i;
  // The range was looked up by exact equality of start and stop, so settings that match no table
  // entry give no caret.
  if (p < 0) return -1;
  const uint32_t k = r->data.info.status.pt_idx, n = r->sw_info.points[p];
  // Also covers a range without points, as k >= 0 holds for the unsigned index, and so protects
  // the division by n.
  if (k >= n) return -1;
  // The position inside the range grows linearly with the point index: 250 of 1000 points in 30 to
  // 130 MHz is 55 MHz. The axis scale is applied afterwards.
  const double f = r->sw_info.start[p] + (r->sw_info.stop[p] - r->sw_info.start[p]) * k / n;
  const double S = axis_start(), E = get_x_max();
  if (f < S || f > E) return -1;
  const double q = get_x_scale() ? w * (f - S) / (E - S)
                                 : (std::log10(f) - std::log10(S)) * w / (std::log10(E) - std::log10(S));
  return int32_t(q + 0.5);
}

void wnd_emi_chart_sa::draw_indicator(lv_obj_t* obj, const lv_area_t* area) {
  bool any = false;
  for (int k = 0; k < trace_num; k++) any = any || get_trace_sta_ll(uint8_t(k));
  // Without a displayed trace there is no sweep to point at.
  if (!any) return;
  const int32_t q = caret_column(emi_rst, lv_obj_get_width(obj));
  if (q < 0) return;
  lv_area_t pc;
  lv_obj_get_coords(obj, &pc);
  lv_draw_label_dsc_t d = lab_dsc_ft_trd;
  d.color = window::color_green;
  lv_point_t sz;
  lv_txt_get_size(&sz, "^", d.font, d.letter_space, d.line_space, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
  const int32_t x = pc.x1 + q;
  // Centred on the column, with its lower edge 8 rows below the plot's last row.
  lv_area_t a{x - sz.x / 2, pc.y2 + 8 - sz.y, x - sz.x / 2 + sz.x, pc.y2 + 8};
  lv_draw_label(&a, area, &d, "^", nullptr);
}

bool wnd_emi_chart_sa::verdict_cover(lv_area_t* out) const {
  const wnd_emi_marker_meas* m = wnd_emi_marker_meas::m_pInstance;
  lv_obj_t* p = m ? m->panel() : nullptr;
  // An absent or hidden panel covers nothing; out is then left unwritten, so the caller must look
  // at the return value first.
  if (!p || lv_obj_has_flag(p, LV_OBJ_FLAG_HIDDEN)) return false;
  lv_obj_get_coords(p, out);
  return true;
}

// Later calls draw over earlier ones: markers lie over the limit lines, and the signals over the
// markers.
void wnd_emi_chart_sa::draw_chart_indicator(lv_obj_t* obj, const lv_area_t* area) {
  parm_system* s = sys();
  emi_record_t* e = emi_rec();
  if (!e) return;
  const uint8_t run = e->sweep.mode_type;
  lab_dsc_ft_pri.color = window::color_yellow;
  if (emi_rst && emi_rst->data.info.status.firstFrame) draw_text(obj, area, LV_ALIGN_TOP_RIGHT, lv_point_t{-50, 50}, &lab_dsc_ft_pri, "*");
  if (run != SW_EMI_METER && parm_base::run_state.WAIT_TRIG.load())
    draw_text(obj, area, LV_ALIGN_TOP_LEFT, lv_point_t{100, 50}, &lab_dsc_ft_pri, "Waiting for trigger");
  draw_indicator(obj, area);
  if (wnd_pts_table::is_corr_edit() && m_ampt) {
    const uint8_t k = e->ampt.corr_idx;
    // The stored index is checked first, because it selects both a point list and an enable flag.
    if (k < AMPT_CORR_MAX) draw_corr(obj, area, &m_ampt->corr_pt_ll[k], e->ampt.corr[k].ena);
  }
  if (s && s->meas) draw_limit(obj, area, s->meas->limit_pt_ll, s->meas->meas_str->limits, s->meas->get_limit_num());
  draw_peak_line(obj, area);
  if (s && s->marker) draw_marker(obj, area, s->marker->get_cur_mrk(), s->marker->run_list);
  draw_signals(obj, area);
  if (s && s->trigger)
    draw_line_obj(obj, area, trigger_line_obj, run == SW_EMI_SCAN && s->trigger->trigger->trigType == TRIG_TYPE_VIDEO,
                  s->trigger->trigger->trigLevel, "Trigger Line", true);
  draw_split_line(obj, area);
}

void wnd_emi_chart_sa::draw_signals(lv_obj_t* obj, const lv_area_t* area) {
  emi_record_t* e = emi_rec();
  parm_emi_signal* sg = parm_emi_signal::getInstance();
  if (!e || e->meas.emi.isDefault || !sg) return;
  // Works on a copy, so the list can change while the marks are drawn.
  const std::vector<signal_data_t> list = sg->snapshot();
  if (list.empty()) return;
  uint32_t cur = sg->cur_index();
  // The index is fetched separately from the copy and may no longer fit it; the first signal then
  // stands in as the current one.
  if (cur >= list.size()) cur = 0;
  for (uint32_t i = 0; i < list.size(); i++)
    if (i != cur) draw_one_signal(obj, area, list[i].attr.freq, list[i].attr.ampt, false);
  // Drawn last so that the green mark is not hidden by white ones nearby.
  draw_one_signal(obj, area, list[cur].attr.freq, list[cur].attr.ampt, true);
}

void wnd_emi_chart_sa::draw_one_signal(lv_obj_t* obj, const lv_area_t* area, double freq, float ampt, bool current) {
  lv_draw_label_dsc_t d;
  lv_draw_label_dsc_init(&d);
  d.font = window::font_primary;
  d.color = current ? window::color_green : window::color_white;
  const int32_t left = obj->coords.x1 + lv_obj_get_style_pad_left(obj, LV_PART_MAIN) +
                       lv_obj_get_style_border_width(obj, LV_PART_MAIN) - lv_obj_get_scroll_x(obj);
  const int32_t top = obj->coords.y1 + lv_obj_get_style_pad_top(obj, LV_PART_MAIN) +
                      lv_obj_get_style_border_width(obj, LV_PART_MAIN) - lv_obj_get_scroll_y(obj);
  const int32_t x = left + get_x_crd_inside(freq);
  const int32_t y = top + get_y_crd_by_val(ampt);
  lv_point_t sz;
  lv_txt_get_size(&sz, "x", d.font, d.letter_space, d.line_space, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
  // Near the top edge the mark uses a fixed offset. For a text 24 high and a plot starting at row
  // 0, a signal at row 100 gets the box from 81 to 105, one at row 10 the box from -5 to 19.
  const int32_t ty = y - obj->coords.y1 > 19 ? y - sz.y + 5 : y - 15;
  lv_area_t a{x - sz.x / 2, ty, x - sz.x / 2 + sz.x, ty + sz.y};
  lv_draw_label(&a, area, &d, "x", nullptr);
}

void wnd_emi_chart_sa::draw_split_line(lv_obj_t* obj, const lv_area_t* area) {
  emi_record_t* e = emi_rec();
  if (!e || e->meas.emi.signal.search.criteria != SEARCH_SUBRANGE_LIMIT) return;
  const int n = e->meas.emi.signal.search.rangeNum;
  const int32_t W = lv_obj_get_width(obj);
  lv_draw_line_dsc_t d = line_dsc_w_1px;
  d.width = 2;
  d.color = lv_palette_main(LV_PALETTE_GREEN);
  // n subranges have n - 1 inner borders: four on 1000 columns give ticks at 250, 500 and 750.
  // With n below 2 the loop does not run, so the division by n is never reached with zero.
  for (int i = 1; i < n; i++) {
    const int32_t x = int32_t(std::lround(double(i) * W / n + obj->coords.x1));
    lv_point_t a{x, obj->coords.y1}, b{x, obj->coords.y1 + 10};
    lv_draw_line(&a, &b, area, &d);
  }
}

// ---- limit lines -----------------------------------------------------------------------------------------

void wnd_emi_chart_sa::get_limit_crd_freq(mtd_ll_t* list, double s, double e, double f_ofs, std::vector<double>& out,
                                          bool margin) {
  // Builds the frequencies belonging to the limit's pixel points, which are paired by position
  // later, so the edge entries must match in number. In a window of 100 to 200, points at 50, 150
  // and 250 give 100, 150, 200; points at 120 and 150 give 100, 100, 120, 150, 200, 200, the
  // doubled edges standing for the vertical ends of the line.
  out.clear();
  std::vector<double> f;
  if (list)
    for (void* p = mtd_ll_get_head(list); p && f.size() < PT_LL_MAX * 2; p = mtd_ll_get_next(list, p))
      f.push_back(static_cast<sa_pt_t*>(p)->freq + f_ofs);
  size_t k = 0;
  while (k < f.size() && f[k] < s) k++;
  if (k == f.size()) {
    // An empty list, or one lying wholly below the window, leaves just the two edges.
    out = {s, e};
    return;
  }
  if (f[k] == s) out.insert(out.end(), margin ? 2 : 1, s);
  else if (k > 0) out.push_back(s);
  else out.insert(out.end(), {s, s});
  size_t j = k;
  for (; j < f.size() && f[j] < e; j++)
    if (f[j] > s) out.push_back(f[j]);
  if (j == f.size()) out.insert(out.end(), {e, e});
  else out.insert(out.end(), margin && f[j] == e ? 2 : 1, e);
}

void wnd_emi_chart_sa::draw_limit_lines(lv_obj_t* obj, const lv_area_t* area, mtd_ll_t* list,
                                        std::vector<lv_point_t>& pts, std::vector<lv_point_t>& margin,
                                        const parm_limit_t* lim) {
  if (!lim) return;
  std::vector<double> freqs;
  get_limit_crd_freq(list, get_x_min(), get_x_max(), lim->x_ofs, freqs);
  // A line needs two points; with fewer, neither the limit nor its margin is drawn.
  if (pts.size() <= 1) return;
  // Empties the caller's vector, not a copy.
  if (lim->margin_ena != 1) margin.clear();
  lv_draw_line_dsc_t d = line_dsc_w_1px;
  if (lim->margin_ena && lim->margin_db != 0) {
    // The margin line has one more point where a limit point lies on an axis edge.
    std::vector<double> mf;
    get_limit_crd_freq(list, get_x_min(), get_x_max(), lim->x_ofs, mf, true);
    d.color = window::color_orange;
    d.dash_width = 6;
    d.dash_gap = 6;
    draw_limit_atom_lines(obj, area, margin, mf, &d);
  }
  // Starts again from the plain line style, so the margin's orange dashes do not carry over. The
  // limit is drawn second and covers the margin where they cross.
  d = line_dsc_w_1px;
  d.color = get_trace_color_id(lim->trace);
  d.dash_gap = 0;
  draw_limit_atom_lines(obj, area, pts, freqs, &d);
}

void wnd_emi_chart_sa::draw_limit_atom_lines(lv_obj_t* obj, const lv_area_t* area, const std::vector<lv_point_t>& pts,
                                             const std::vector<double>& freqs, const lv_draw_line_dsc_t* dsc) {
  emi_record_t* e = emi_rec();
  const bool linear = get_x_scale();
  const bool lin_interp = e && e->meas.emi.limitFreqType;
  lv_area_t pc;
  lv_obj_get_coords(obj, &pc);
  // The shorter list sets the number of segments, so a mismatch cannot read past either one.
  const size_t n = std::min(pts.size(), freqs.size());
  for (size_t k = 0; k + 1 < n; k++) {
    const lv_point_t a{pc.x1 + pts[k].x, pc.y1 + pts[k].y}, b{pc.x1 + pts[k + 1].x, pc.y1 + pts[k + 1].y};
    double fk = freqs[k];
    const double fk1 = freqs[k + 1];
    if (std::fabs(fk) < FREQ_EPS) fk = 1;
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    // Straight is exact when the segment is level or upright, or when the axis and the
    // interpolation use the same scale; the other segments are bent below.
    if (dx == 0 || dy == 0 || fk1 - fk <= 0 || linear == lin_interp) {
      lv_draw_line_fast(&a, &b, area, dsc);
      continue;
    }
    // Pixels per decade of this one segment: 10 to 1000 MHz over 200 columns gives 100.
    const double R = dx / (std::log10(fk1) - std::log10(fk));
    auto y_at = [&](int32_t s) { return int32_t(a.y + double(s) * dy / dx); };
    // Turns step s, which is even on the interpolation's scale, into an axis column. In that
    // example on a linear axis, step 100 is 100 MHz, and 200 / 990 * 90 puts it at column 18: the
    // line is at half height there, not at column 100.
    auto x_at = [&](int32_t s) -> int32_t {
      if (linear) return int32_t(dx / (fk1 - fk) * (fk * std::pow(10.0, s / R) - fk) + a.x);
      return int32_t((std::log10(fk + s * (fk1 - fk) / dx) - std::log10(fk)) * R + a.x);
    };
    lv_point_t p{x_at(0), y_at(0)};
    for (int32_t s = 0; s <= dx - 1; s++) {
      // The last step is set to the end point itself, so rounding cannot open a gap to the next
      // segment.
      const lv_point_t q = s == dx - 1 ? b : lv_point_t{x_at(s + 1), y_at(s + 1)};
      // A step that moves both ways becomes a horizontal and a vertical piece, which keeps the
      // curve connected without slanted lines.
      if (q.x != p.x && q.y != p.y) {
        const lv_point_t c{q.x, p.y};
        lv_draw_line(&p, &c, area, dsc);
        lv_draw_line(&c, &q, area, dsc);
      } else {
        lv_draw_line(&p, &q, area, dsc);
      }
      p = q;
    }
  }
}

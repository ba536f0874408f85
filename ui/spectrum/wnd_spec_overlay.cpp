// The level lines and the measurement overlays of the SA chart.
//
// The overlays place bands by dividing by the span (the sweep time, the result's frequency range or
// point count): a divisor that is not above 0 (zero span is reachable with these measurements selected)
// would make the positions infinite, so such an overlay draws nothing.
#include <algorithm>
#include <cmath>
#include <limits>

#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/spectrum/wnd_spec_chart.h"

namespace {

// Turns measurement settings and results into pixel positions and draws them over the SA chart.
// draw_measure is the entry: it handles the trigger and display lines, then picks one drawing
// method by the selected measurement. The band methods take the geometry from panel_of, get their
// edges from a spec_overlay function working on plain numbers, and pass them to band(), which
// skips a band whose ok flag is not set. The TOI method instead places number labels at the points
// toi_point finds.
parm_system* sys() { return window::parm_sys.load(); }

// A pixel column from a finite position; positions far outside the panel are held at a distance the
// clip area cuts off, so no conversion overflows.
int32_t col(double x) {
  // Converting a double outside the int32_t range is undefined in C++, so the value is limited
  // first. A NaN fails both comparisons and would reach the cast, so it has to be stopped before
  // this function.
  constexpr double lim = 1e7;
  if (x > lim) x = lim;
  if (x < -lim) x = -lim;
  return int32_t(x);
}

// Rounds to the nearest column where col() truncates toward zero: 10.7 gives 11 here and 10 there.
int32_t col_round(double x) { return col(std::round(x)); }

}  // namespace

namespace spec_overlay {

// Centres a band of width bc in the panel. With bc 2 MHz, span 10 MHz, x1 50 and w 1000, px is 200
// and the band runs from 450 to 650. When bc exceeds the span, l falls left of the panel and only
// r is held at x2.
spec_band_t chpwr(double bc, double span, int32_t x1, int32_t w, int32_t x2) {
  spec_band_t b;
  // The test is written as a negated comparison so that a NaN span is refused along with zero and
  // negative ones.
  if (!(span > 0) || !std::isfinite(bc)) return b;
  const int32_t px = col(bc * w / span);
  b.l = x1 + (w - px) / 2;
  b.r = b.l + px > x2 ? x2 : b.l + px;
  b.ok = true;
  return b;
}

spec_band_t tpwr(double ts, double te, double swt, int32_t x1, int32_t w, int32_t x2) {
  spec_band_t b;
  if (!(swt > 0) || !std::isfinite(ts) || !std::isfinite(te)) return b;
  auto edge = [&](double t) {
    double x = t * w / swt + x1;
    // Times after the end of the sweep are held at the right edge; if both times lie there, the
    // two edges meet at x2. A time of 2 ms in a 10 ms sweep, with w 1000 and x1 50, lands on
    // column 250.
    if (x > x2) x = x2;
    return col(x);
  };
  b.l = edge(ts);
  b.r = edge(te);
  b.ok = true;
  return b;
}

spec_band_t obw(uint32_t k0, uint32_t k1, uint32_t p, int32_t x1, int32_t w, int32_t x2) {
  spec_band_t b;
  if (p == 0) return b;
  auto edge = [&](uint32_t k) {
    // The index becomes a double before the multiplication, so a large index times the width
    // cannot wrap in 32 bits. Index 250 of 1000 points on an 800 pixel panel lies 200 pixels from
    // x1.
    double x = double(k) * w / p + x1;
    if (x > x2) x = x2;
    return col(x);
  };
  b.l = edge(k0);
  b.r = edge(k1);
  b.ok = true;
  return b;
}

// Places the centre band in out[0], the lower neighbour in out[1] and the upper one in out[2].
// side 0 asks for both neighbours, 1 for the lower, 2 for the upper. With span 10 MHz, w 1000, x1
// 0, bm 2, ba 2 and fa 3 MHz, the bands are 400 to 600, 100 to 300 and 700 to 900.
void acp(double bm, double ba, double fa, uint8_t side, double span, int32_t x1, int32_t w, int32_t x2,
         spec_band_t out[3]) {
  // All slots are cleared before the first return, so a refused input or an unselected side leaves
  // a band that is not drawn instead of the caller's old contents.
  for (int i = 0; i < 3; i++) out[i] = spec_band_t{};
  if (!(span > 0) || !std::isfinite(bm) || !std::isfinite(ba) || !std::isfinite(fa)) return;
  const double c = bm * w / span;
  out[0].l = col((w - c) / 2 + x1);
  out[0].r = col(out[0].l + c);
  out[0].ok = true;
  const int32_t m = w / 2;
  auto adjacent = [&](double left) {
    spec_band_t b;
    b.l = col_round(left);
    // The right edge is measured from the rounded left column, so an uncapped band on the panel
    // keeps the same pixel width whatever fraction the left position had.
    double r = b.l + ba * w / span;
    if (r > x2) r = x2;
    b.r = col(r);
    b.ok = true;
    return b;
  };
  if (side == 0 || side == 1) out[1] = adjacent(m - (fa + ba / 2) * w / span + x1);
  if (side == 0 || side == 2) out[2] = adjacent(m + (fa - ba / 2) * w / span + x1);
}

// Places the carrier band at the centre and the noise band centred fn away from it; a negative fn
// puts the noise on the left. With span 10 MHz, w 1000, x1 0, bk 2, bn 1 and fn 3 MHz, the carrier
// covers 400 to 600 and the noise 750 to 850.
void cnr(double bk, double bn, double fn, double span, int32_t x1, int32_t w, spec_band_t out[2]) {
  out[0] = out[1] = spec_band_t{};
  if (!(span > 0) || !std::isfinite(bk) || !std::isfinite(bn) || !std::isfinite(fn)) return;
  out[0].l = col((span - bk) / 2 * w / span + x1);
  out[0].r = col(bk * w / span + out[0].l);
  out[0].ok = true;
  out[1].l = col((span / 2 + fn - bn / 2) * w / span + x1);
  out[1].r = col(bn * w / span + out[1].l);
  out[1].ok = true;
}

// Finds the trace index at or just below frequency f, or -1 when there is none. The first point
// sits on fs and the last on fe: with 1001 points from 100 to 200 MHz, 150 MHz gives index 500 and
// 200 MHz gives 1000.
int64_t toi_point(double f, double fs, double fe, uint32_t p) {
  if (!(fe - fs > 0) || p == 0 || !std::isfinite(f) || f < fs) return -1;
  const double k = (f - fs) * (double(p) - 1) / (fe - fs);
  // Keeps the truncated index at p - 1 or below, since the caller uses it directly to read the
  // trace buffer.
  if (!(k < double(p))) return -1;
  return int64_t(k);
}

}  // namespace spec_overlay

// ---- drawing ---------------------------------------------------------------------------------------------

namespace {

// Screen geometry of the chart object. x2 is the last column inside it, as in LVGL areas, so a
// panel with x1 50 and w 1000 has x2 1049.
struct panel_t {
  int32_t x1, y1, x2, w, h;
};

panel_t panel_of(lv_obj_t* obj) {
  lv_area_t a;
  lv_obj_get_coords(obj, &a);
  return {a.x1, a.y1, a.x2, lv_obj_get_width(obj), lv_obj_get_height(obj)};
}

void line(int32_t xa, int32_t ya, int32_t xb, int32_t yb, const lv_area_t* area, const lv_draw_line_dsc_t* d) {
  const lv_point_t a{xa, ya}, b{xb, yb};
  lv_draw_line(&a, &b, area, d);
}

// Both edges of a band and its band line at row y.
void band(const spec_band_t& b, const panel_t& p, int32_t y, const lv_area_t* area, const lv_draw_line_dsc_t* d) {
  if (!b.ok) return;
  line(b.l, p.y1, b.l, p.y1 + p.h, area, d);
  line(b.r, p.y1, b.r, p.y1 + p.h, area, d);
  line(b.l, y, b.r, y, area, d);
}

// Equal start and stop give 0, which the spec_overlay functions answer with bands that are not
// drawn.
double span_of(const param_SA_t* psa) {
  const parm_freq_t& f = rec(*psa).freq.base;
  return f.stop - f.start;
}

}  // namespace

void wnd_spec_chart::draw_measure(lv_obj_t* obj, const lv_area_t* area) {
  if (!psa) return;
  const sa_record_t& r = rec(*psa);
  parm_system* s = sys();
  const uint8_t meas = r.meas.base.meas_opt;
  if (s && s->trigger)
    draw_line_obj(obj, area, trigger_line_obj, s->trigger->trigger->trigType == TRIG_TYPE_VIDEO,
                  s->trigger->trigger->trigLevel, "Trigger Line", true);
  // The display line belongs to swept SA: the condition is false under any other measurement even
  // while displayLine stays set.
  draw_line_obj(obj, area, display_line_obj, meas == MEASURE_SWEPT_SA && r.meas.base.displayLine,
                r.meas.base.display_dbm, "Display Line", true);
  switch (meas) {
    case MEASURE_SWEPT_SA: draw_peak_line(obj, area); break;
    case MEASURE_CHPWR: draw_measure_chpwr(obj, area); break;
    case MEASURE_TPWR: draw_measure_tpwr(obj, area); break;
    case MEASURE_OBW: draw_measure_obw(obj, area); break;
    case MEASURE_TOI: draw_measure_toi(obj, area); break;
    case MEASURE_ACP: draw_measure_acp(obj, area); break;
    case MEASURE_CNR: draw_measure_cnr(obj, area); break;
    default: break;
  }
  // Unlike the bands, these two line objects are members that outlast one drawing pass, so they
  // are given a null position whenever swept SA is not selected.
  if (meas != MEASURE_SWEPT_SA) {
    line_obj_set_pos(threshold_line_obj, nullptr);
    line_obj_set_pos(excursion_line_obj, nullptr);
  }
}

void wnd_spec_chart::draw_measure_chpwr(lv_obj_t* obj, const lv_area_t* area) {
  const panel_t p = panel_of(obj);
  // The line descriptor is shared by the overlay methods, so each sets the colour before drawing;
  // otherwise the colour of the previous band would carry over.
  line_dsc_w_1px.color = window::color_blue;
  band(spec_overlay::chpwr(rec(*psa).meas.amk.chpwr.integ_bw, span_of(psa), p.x1, p.w, p.x2), p, p.y1 + 30, area,
       &line_dsc_w_1px);
}

void wnd_spec_chart::draw_measure_tpwr(lv_obj_t* obj, const lv_area_t* area) {
  const panel_t p = panel_of(obj);
  const parm_meas_tpwr_t& t = rec(*psa).meas.amk.tpwr;
  line_dsc_w_1px.color = window::color_blue;
  band(spec_overlay::tpwr(t.start, t.stop, parm_sweep::get_swt(), p.x1, p.w, p.x2), p, p.y1 + 30, area,
       &line_dsc_w_1px);
}

void wnd_spec_chart::draw_measure_obw(lv_obj_t* obj, const lv_area_t* area) {
  if (!sa_rst) return;
  const panel_t p = panel_of(obj);
  // The indices and the point count both come from the result, not from the current settings, so
  // the band stays consistent with the sweep that was measured.
  const uint32_t* k = sa_rst->meas.obw.pt_idx;
  line_dsc_w_1px.color = window::color_white;
  band(spec_overlay::obw(k[0], k[1], sa_rst->data.info.set.sweep.points, p.x1, p.w, p.x2), p, p.y1 + 5, area,
       &line_dsc_w_1px);
}

void wnd_spec_chart::draw_measure_toi(lv_obj_t* obj, const lv_area_t* area) {
  if (!sa_rst) return;
  const panel_t p = panel_of(obj);
  lv_draw_label_dsc_t dsc;
  lv_draw_label_dsc_init(&dsc);
  lv_obj_init_draw_label_dsc(obj, LV_PART_MAIN, &dsc);
  dsc.color = window::color_white;
  const mtd_info_t& info = sa_rst->data.info;
  const rst_meas_toi_t& t = sa_rst->meas.toi;
  const double f[4] = {t.lower_3rd_freq, t.lower_tone_freq, t.upper_tone_freq, t.upper_3rd_freq};
  // Limits the count to the trace buffer's capacity, so an index from toi_point stays inside buff
  // whatever the result header says.
  const uint32_t pts = std::min<uint32_t>(info.set.sweep.points, MTD_TRACE_PTS_MAX);
  for (int n = 1; n <= 4; n++) {
    const int64_t k = spec_overlay::toi_point(f[n - 1], info.set.freq.start, info.set.freq.stop, pts);
    // A tone outside the measured range is skipped without renumbering the rest, so label 4 still
    // means the upper third-order product when label 1 is absent.
    if (k < 0) continue;
    const int32_t x = get_x_crd_by_val(f[n - 1]) + p.x1;
    const int32_t y = get_y_crd_by_val(sa_rst->data.trace[0].buff[k]) + p.y1;
    const std::string text = std::to_string(n);
    lv_point_t sz;
    lv_txt_get_size(&sz, text.c_str(), dsc.font, dsc.letter_space, dsc.line_space, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    lv_area_t box;
    // Centres the label on the point with its lower edge 6 pixels above the trace. Text 10 wide
    // and 16 high at x 200, y 100 gets the box 195 to 205 by 78 to 94.
    box.x1 = x - sz.x / 2;
    box.x2 = box.x1 + sz.x;
    box.y1 = y - sz.y - 6;
    box.y2 = y - 6;
    lv_draw_label(&box, area, &dsc, text.c_str(), nullptr);
  }
}

void wnd_spec_chart::draw_measure_acp(lv_obj_t* obj, const lv_area_t* area) {
  const panel_t p = panel_of(obj);
  const parm_meas_acp_t& a = rec(*psa).meas.amk.acp;
  spec_band_t b[3];
  // Here noise_bw sets the width of the centre band and integ_bw that of the two neighbours;
  // swapping them would exchange the widths.
  spec_overlay::acp(a.noise_bw, a.integ_bw, a.ofs_freq, a.ofs_side, span_of(psa), p.x1, p.w, p.x2, b);
  line_dsc_w_1px.color = window::color_blue;
  band(b[0], p, p.y1 + 30, area, &line_dsc_w_1px);
  line_dsc_w_1px.color = window::color_orange;
  const int32_t ya = p.y1 + (p.h / 10) * 4;
  band(b[1], p, ya, area, &line_dsc_w_1px);
  band(b[2], p, ya, area, &line_dsc_w_1px);
}

void wnd_spec_chart::draw_measure_cnr(lv_obj_t* obj, const lv_area_t* area) {
  const panel_t p = panel_of(obj);
  const parm_meas_cnr_t& c = rec(*psa).meas.amk.cnr;
  spec_band_t b[2];
  spec_overlay::cnr(c.car_bw, c.noise_bw, c.ofs_freq, span_of(psa), p.x1, p.w, b);
  line_dsc_w_1px.color = window::color_blue;
  band(b[0], p, p.y1 + 30, area, &line_dsc_w_1px);
  line_dsc_w_1px.color = window::color_orange;
  band(b[1], p, p.y1 + p.h / 2, area, &line_dsc_w_1px);
}

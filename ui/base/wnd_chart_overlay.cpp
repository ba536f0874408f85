// Chart overlays: markers, peak numbers, the sweep indicator, corrections, limit lines and level lines.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lvgl_additions/lv_draw_fast.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_peak_table.h"
#include "parameter/base/parm_trace.h"
#include "ui/base/wnd_chart.h"
#include "ui/base/wnd_pts_table.h"

// Draws the chart's overlays on top of its panel. Levels and x values are turned into
// panel-relative pixels, shifted by the panel's screen corner and drawn clipped to the area passed
// in. The line and label descriptors are chart members shared by these methods, so colour and dash
// are set just before use. Limit lines pass through get_crds_by_limit_pts and draw_limit_lines,
// after which draw_limit places the verdict and remembers the covering window for
// verdict_cover_changed. Markers and level lines also move LVGL objects, whose new coordinates
// take effect only at a layout.
const char* const wndow_chart::limit_rst_str[4] = {"", "Pass", "Fail Margin", "Fail"};

namespace {

lv_point_t text_size(const char* text, const lv_draw_label_dsc_t& dsc) {
  lv_point_t s{0, 0};
  lv_txt_get_size(&s, text, dsc.font, dsc.letter_space, dsc.line_space, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
  return s;
}

// LVGL areas include both corners, hence the -1: a text 20 pixels wide at x = 100 covers columns
// 100 to 119.
void label_at(int32_t x, int32_t y, const char* text, const lv_area_t* clip, const lv_draw_label_dsc_t* dsc) {
  const lv_point_t s = text_size(text, *dsc);
  lv_area_t a{x, y, x + s.x - 1, y + s.y - 1};
  lv_draw_label(&a, clip, dsc, text, nullptr);
}

// A 9 x 9 circle mark centred on p, in the library's default rectangle colours.
void point_mark(lv_point_t p, const lv_area_t* clip) {
  lv_draw_rect_dsc_t d;
  lv_draw_rect_dsc_init(&d);
  // LVGL limits a radius to half the shorter side, so 50 on a 9 pixel square gives a full circle.
  d.radius = 50;
  d.border_width = 1;
  lv_area_t a{p.x - 4, p.y - 4, p.x + 4, p.y + 4};
  lv_draw_rect(&a, clip, &d);
}

}  // namespace

// ---- markers -----------------------------------------------------------------------------------------------

void wndow_chart::draw_marker(lv_obj_t* obj, const lv_area_t* area, uint8_t cur, run_marker* list) {
  // list must hold mrk_num entries, in the same order as mrk_objs. The current marker is left for
  // last so that its label and lines lie over the others; a cur outside the range draws them all
  // as not current.
  if (!list) return;
  for (uint8_t i = 0; i < mrk_num; i++)
    if (i != cur) draw_marker(obj, area, i, false, list[i]);
  if (cur < mrk_num) draw_marker(obj, area, cur, true, list[cur]);
}

// Places the marker's LVGL object through the mrk_ helpers, then paints the number label and the
// optional lines directly in this pass. The label position is calculated from the same corner that
// the object is given, so both agree before the object has really moved.
void wndow_chart::draw_marker(lv_obj_t* obj, const lv_area_t* area, uint8_t idx, bool is_cur, const run_marker& rm) {
  if (idx >= mrk_num || !mrk_objs[idx]) return;
  lv_obj_t* mo = mrk_objs[idx];
  const auto* set = static_cast<const MkSetData_t*>(lv_obj_get_user_data(mo));
  if (!set) return;
  if (is_cur) lv_obj_move_foreground(mo);
  const uint8_t t = set->type;
  // A closed marker, a fixed one without a finite level and a type outside the enum have no place
  // on the chart. Hiding the object here matters, as it would otherwise stay where an earlier pass
  // put it.
  if (t == MARKER_TYPE_CLOSE || (t == MARKER_TYPE_FIX && std::isinf(set->y_val)) || t >= MARKER_TYPE_NUM) {
    mrk_set_enable(mo, false);
    return;
  }
  mrk_set_enable(mo, true);
  mrk_set_focused(mo, is_cur);
  lv_area_t pc;
  lv_obj_get_coords(obj, &pc);
  const int32_t w = lv_area_get_width(&pc), h = lv_area_get_height(&pc);
  const char* symbol = t == MARKER_TYPE_FIX ? "\xE2\x9C\x95" : is_cur ? "\xE2\x99\xA6" : "\xE2\x99\xA2";
  lv_point_t pt{0, 0};
  lv_align_t align = LV_ALIGN_DEFAULT;
  mrk_get_pos(obj, rm, &pt, align);
  // With its reference trace off, the marker is pinned to the bottom edge whatever mrk_get_pos
  // decided. pt.x keeps the column found there.
  if (!get_trace_sta_id(set->ref_tr)) align = LV_ALIGN_OUT_BOTTOM_MID;
  // An OUT_ alignment means the value is off the chart: one coordinate is pinned to that edge, the
  // other stays, and the symbol changes to show the direction.
  switch (align) {
    case LV_ALIGN_OUT_TOP_MID: pt.y = 0, symbol = "\xE2\x86\x91"; break;
    case LV_ALIGN_OUT_BOTTOM_MID: pt.y = h - 1, symbol = "\xE2\x86\x93"; break;
    case LV_ALIGN_OUT_LEFT_MID: pt.x = 0, symbol = "\xE2\x86\x90"; break;
    case LV_ALIGN_OUT_RIGHT_MID: pt.x = w - 1, symbol = "\xE2\x86\x92"; break;
    default: break;
  }
  mrk_set_text(mo, symbol);
  mrk_set_pos(mo, pt, align);
  // Where the object will stand (its coordinates follow at the next layout, after this pass).
  const lv_point_t corner = mrk_corner(pt, align);
  // The object is 22 x 24 pixels, set in mrk_obj_new, which gives +21 and +23 for inclusive
  // corners. A change of that size must be made here and in mrk_corner too.
  const lv_area_t mc{pc.x1 + corner.x, pc.y1 + corner.y, pc.x1 + corner.x + 21, pc.y1 + corner.y + 23};

  // The number label, kept inside the panel at the right and top edges.
  std::string label = std::to_string(idx + 1);
  // Both indices count from 0 and are shown from 1: idx 1 with ref_mk 0 shows 2, the delta sign,
  // then 1.
  if (t == MARKER_TYPE_DELTA) label += "\xCE\x94" + std::to_string(set->ref_mk + 1);
  const lv_point_t s = text_size(label.c_str(), lab_dsc_ft_pri);
  // The label starts 4 pixels left of the object's last column, and its lowest 4 rows overlap the
  // object's top. The far corner is filled in only after the start has been limited, so that the
  // size is kept.
  lv_area_t box{mc.x2 - 4, mc.y1 + 4 - s.y, 0, 0};
  // With pc.x2 = 799 and a 20 pixel label, the start is at most 780, so the last column is 799.
  if (box.x1 + s.x - 1 > pc.x2) box.x1 = pc.x2 - s.x + 1;
  if (box.y1 < pc.y1) box.y1 = pc.y1;
  box.x2 = box.x1 + s.x - 1;
  box.y2 = box.y1 + s.y - 1;
  // The black backing goes first so that the number stays readable over traces and grid.
  lv_draw_rect(&box, area, &rect_dsc_bg_blk);
  lab_dsc_ft_pri.color = get_trace_color_id(set->ref_tr);
  lv_draw_label(&box, area, &lab_dsc_ft_pri, label.c_str(), nullptr);

  // The lines span the whole panel and cross at pt, which has already been pinned to an edge if
  // the value is off the chart.
  if (set->lines_ena) {
    line_dsc_w_1px.color = window::color_blue;
    lv_point_t a{pc.x1, pc.y1 + pt.y}, b{pc.x2, pc.y1 + pt.y};
    lv_draw_hor_line_fast(&a, &b, area, &line_dsc_w_1px);
    lv_point_t c{pt.x + pc.x1 - 1, pc.y1}, d{pt.x + pc.x1 - 1, pc.y2};
    lv_draw_ver_line_fast(&c, &d, area, &line_dsc_w_1px);
  }
  // LVGL numbers the OUT_ alignments after LV_ALIGN_CENTER, so this passes only for a marker that
  // stands inside the plot.
  if (align <= LV_ALIGN_CENTER)
    draw_marker_extra(obj, area, mo, idx, is_cur ? window::color_green : window::color_white);
}

// ---- peaks and sweep indicator ----------------------------------------------------------------------------

void wndow_chart::draw_peak(lv_obj_t* obj, const lv_area_t* area, const mtd_peak_point* table, uint8_t num) {
  if (!table) return;
  lv_area_t pc;
  lv_obj_get_coords(obj, &pc);
  lab_dsc_ft_trd.color = window::color_white;
  for (uint8_t i = 0; i < num; i++) {
    const mtd_peak_point& p = table[i];
    // A negative id or one past the sweep's points ends the list. The sign is tested first because
    // the cast would turn a negative id into a large number.
    if (p.pt_id < 0 || (uint32_t)p.pt_id >= get_x_cnt()) break;
    const std::string text = std::to_string(i + 1);
    const lv_point_t s = text_size(text.c_str(), lab_dsc_ft_trd);
    const lv_point_t at = get_pt_crd_by_id(p.pt_id, p.power);
    // The number is centred on the peak's column, and its box ends 2 pixels below the peak's row.
    label_at(pc.x1 + at.x - s.x / 2, pc.y1 + at.y + 3 - s.y, text.c_str(), area, &lab_dsc_ft_trd);
  }
}

// pos is the progress as a fraction of the panel width: 0.5 on an 800 pixel panel puts the sign
// 400 pixels from the left edge. Nothing is drawn while all traces are off.
void wndow_chart::draw_indicator(lv_obj_t* obj, const lv_area_t* area, double pos) {
  bool any = false;
  for (int i = 0; i < trace_num; i++) any = any || *trace_ll[i].state_p;
  if (!any) return;
  // Written as a negated comparison so that NaN also becomes 0; NaN would fail a plain pos < 0 and
  // reach the integer cast below.
  if (!(pos >= 0)) pos = 0;
  if (pos > 1) pos = 1;
  lv_area_t pc;
  lv_obj_get_coords(obj, &pc);
  const int32_t w = lv_area_get_width(&pc);
  lab_dsc_ft_trd.color = window::color_green;
  const lv_point_t s = text_size("^", lab_dsc_ft_trd);
  const int32_t col = pc.x1 + (int32_t)(w * pos);
  // The box ends 5 pixels below the panel's last row, so the clip area has to reach that far for
  // the sign to show whole.
  label_at(col - s.x / 2, pc.y2 + 6 - s.y, "^", area, &lab_dsc_ft_trd);
}

// ---- corrections ---------------------------------------------------------------------------------------------

void wndow_chart::draw_corr(lv_obj_t* obj, const lv_area_t* area, mtd_ll_t* list, bool sta) {
  lv_area_t pc;
  lv_obj_get_coords(obj, &pc);
  // On this scale no dB offset from the centre can be shown, so only a line along the bottom is
  // drawn.
  if (get_y_scale()) {
    line_dsc_w_1px.color = window::color_green;
    lv_point_t a{0, pc.y2}, b{pc.x2, pc.y2};
    lv_draw_line(&a, &b, area, &line_dsc_w_1px);
    return;
  }
  // With rows 100 to 499 the reference line lies on row 300, the same half-height that
  // get_crds_by_corr_pts takes as 0 dB.
  const int32_t mid = pc.y1 + (pc.y2 - pc.y1 + 1) / 2;
  line_dsc_w_1px.color = window::color_blue;
  lv_point_t a{0, mid}, b{pc.x2, mid};
  lv_draw_line(&a, &b, area, &line_dsc_w_1px);
  static const char* const text = "0 dB CORREC";
  const lv_point_t s = text_size(text, lab_dsc_ft_pri);
  label_at(pc.x2 - 10 - s.x + 1, mid - s.y, text, area, &lab_dsc_ft_pri);
  // Corrections are listed by frequency, so a time axis has no column for them.
  if (!sta || get_x_type() == CHART_X_TIME) return;
  std::vector<lv_point_t> pts;
  get_crds_by_corr_pts(obj, list, pts, get_x_min(), get_x_max());
  line_dsc_w_1px.color = window::color_green;
  for (size_t i = 1; i < pts.size(); i++) {
    lv_point_t p{pc.x1 + pts[i - 1].x, pc.y1 + pts[i - 1].y}, q{pc.x1 + pts[i].x, pc.y1 + pts[i].y};
    lv_draw_line(&p, &q, area, &line_dsc_w_1px);
  }
  // The first and last entries are the curve's ends at the panel edges, so only the entries
  // between them get a mark.
  if (pts.size() > 2)
    for (size_t i = 1; i + 1 < pts.size(); i++) point_mark(lv_point_t{pc.x1 + pts[i].x, pc.y1 + pts[i].y}, area);
}

namespace {

// The points of a list as an array (lists hold at most 100).
std::vector<sa_pt_t*> list_points(mtd_ll_t* list) {
  // The array holds pointers to the list's own nodes. They are valid only until the list is
  // changed or freed, so use them at once and do not keep them. A null list gives an empty array.
  std::vector<sa_pt_t*> v;
  if (!list) return v;
  // The size test bounds the walk, so it ends even if the links never reach a null.
  for (void* p = mtd_ll_get_head(list); p && v.size() < PT_LL_MAX * 2; p = mtd_ll_get_next(list, p)) v.push_back((sa_pt_t*)p);
  return v;
}

// Straight line through a and b: with 100 at 2 dB and 200 at 6 dB, f = 150 gives 4 dB. Equal
// frequencies would divide by zero, so a's level is returned.
double lerp_amp(const sa_pt_t* a, const sa_pt_t* b, double f) {
  if (b->freq == a->freq) return a->amp;
  return a->amp + (f - a->freq) * ((double)b->amp - a->amp) / (b->freq - a->freq);
}

}  // namespace

// Builds the curve from column 0 to the last column. The list must be in rising frequency order.
// Between points the level is interpolated, and beyond either end of the list it is held flat. For
// 100 to 200 with points 50 at 0 dB and 150 at 10 dB, the levels are 5 at the left edge, 10 at 150
// and 10 at the right edge. An empty list gives no points.
void wndow_chart::get_crds_by_corr_pts(lv_obj_t* panel, mtd_ll_t* list, std::vector<lv_point_t>& pts, double start,
                                       double stop) const {
  pts.clear();
  const std::vector<sa_pt_t*> v = list_points(list);
  if (v.empty()) return;
  const int32_t end_col = lv_obj_get_width(panel) - 1;
  // The middle of the level axis stands for 0 dB: with a top of 0 and a range of 100 it is -50, so
  // a correction of +5 goes to the row of -45.
  const double centre = get_y_max() - get_y_range() / 2;
  auto row = [&](double c) { return get_y_crd_by_val(centre + c); };
  size_t k = 0;
  while (k < v.size() && v[k]->freq < start) k++;
  // The whole list lies below start, so the last level is held across the panel.
  if (k == v.size()) {
    const int32_t r = row(v.back()->amp);
    pts.push_back({0, r});
    pts.push_back({end_col, r});
    return;
  }
  // v[k] is the first point at or after start. Without a point before it there is nothing to
  // interpolate from, so its own level is held back to the left edge.
  const double first = (v[k]->freq == start || k == 0) ? v[k]->amp : lerp_amp(v[k - 1], v[k], start);
  pts.push_back({0, row(first)});
  size_t j = k;
  // A point exactly at start is skipped, as it is already the first entry; one exactly at stop is
  // left for the code below.
  for (; j < v.size() && v[j]->freq < stop; j++)
    if (v[j]->freq > start) pts.push_back({get_x_crd_by_val(v[j]->freq), row(v[j]->amp)});
  double last;
  if (j < v.size() && v[j]->freq == stop) {
    last = v[j]->amp;
  } else if (j < v.size()) {
    // j is 0 when even the first point lies beyond stop; v[j - 1] would then be outside the array.
    last = j > 0 ? lerp_amp(v[j - 1], v[j], stop) : v[j]->amp;
  } else {
    last = v.back()->amp;
  }
  pts.push_back({end_col, row(last)});
}

// ---- limit lines ------------------------------------------------------------------------------------------

void wndow_chart::get_crds_by_limit_pts(lv_obj_t* panel, mtd_ll_t* list, double f_ofs, double a_ofs, double margin,
                                        bool lower, std::vector<lv_point_t>& pts,
                                        std::vector<lv_point_t>& margin_pts, double start, double stop) const {
  pts.clear();
  margin_pts.clear();
  const int32_t w = lv_obj_get_width(panel), h = lv_obj_get_height(panel);
  const int32_t e = lower ? h - 1 : 0;
  // The margin lies on the permitted side of the limit, whatever the sign of the setting. With 3
  // dB, an upper limit of -20 has its margin at -23 and a lower limit of -80 has it at -77.
  const double m = lower ? std::fabs(margin) : -std::fabs(margin);
  const std::vector<sa_pt_t*> v = list_points(list);
  parm_meas* pm = parm_meas::getInstance();
  // The line's level at f between an earlier point a and a later point b.
  auto level = [&](const sa_pt_t* a, const sa_pt_t* b, double f) {
    // get_limit_ampt takes the later point first, the reverse of this lambda's order. It gets the
    // stored points and f_ofs separately, so only a_ofs is added afterwards.
    const double l = pm ? pm->get_limit_ampt(b, a, f, f_ofs)
                        : (b->freq == a->freq ? a->amp
                                              : a->amp + (f - (a->freq + f_ofs)) * ((double)b->amp - a->amp) /
                                                             (b->freq - a->freq));
    return l + a_ofs;
  };
  auto row = [&](double amp) { return get_y_crd_by_val(amp); };
  auto both = [&](lv_point_t lp, lv_point_t mp) {
    pts.push_back(lp);
    margin_pts.push_back(mp);
  };
  size_t k = 0;
  while (k < v.size() && v[k]->freq + f_ofs < start) k++;
  if (k == v.size()) {
    both({0, e}, {0, e});
    both({w - 1, e}, {w - 1, e});
    return;
  }
  const double fk = v[k]->freq + f_ofs;
  const double ak = v[k]->amp + a_ofs;
  // A point exactly on the left edge gives the margin line an extra entry at the limit's own
  // level, which closes the gap between the two lines with a vertical stroke. The right edge
  // mirrors this with the entries in reverse order.
  if (fk == start) {
    pts.push_back({0, row(ak)});
    margin_pts.push_back({0, row(ak)});
    margin_pts.push_back({0, row(ak + m)});
  } else if (k > 0) {
    const double l = level(v[k - 1], v[k], start);
    both({0, row(l)}, {0, row(l + m)});
  } else {
    // The first point lies after start: both lines follow the edge to that point's column, and the
    // loop's first entry in the same column then makes the vertical step to the level.
    const int32_t col = get_x_crd_by_val(fk);
    both({0, e}, {0, e});
    both({col, e}, {col, e});
  }
  size_t j = k;
  for (; j < v.size() && v[j]->freq + f_ofs < stop; j++) {
    const double f = v[j]->freq + f_ofs;
    // Points at start are already covered by the entry made above.
    if (f <= start) continue;
    const double a = v[j]->amp + a_ofs;
    const int32_t col = get_x_crd_by_val(f);
    both({col, row(a)}, {col, row(a + m)});
  }
  // The list ends before stop, so both lines step to the edge in the last point's column and
  // follow it to the right.
  if (j == v.size()) {
    const int32_t col = get_x_crd_by_val(v.back()->freq + f_ofs);
    both({col, e}, {col, e});
    both({w - 1, e}, {w - 1, e});
  } else if (v[j]->freq + f_ofs == stop) {
    const double a = v[j]->amp + a_ofs;
    pts.push_back({w - 1, row(a)});
    margin_pts.push_back({w - 1, row(a + m)});
    margin_pts.push_back({w - 1, row(a)});
  } else {
    const double l = j > 0 ? level(v[j - 1], v[j], stop) : v[j]->amp + a_ofs;
    both({w - 1, row(l)}, {w - 1, row(l + m)});
  }
}

// The margin is painted first so that the limit line lies over it where they meet. Both vectors
// hold panel-relative points, and margin is emptied in the caller when the margin is disabled.
void wndow_chart::draw_limit_lines(lv_obj_t* obj, const lv_area_t* area, mtd_ll_t* list, std::vector<lv_point_t>& pts,
                                   std::vector<lv_point_t>& margin, const parm_limit_t* lim) {
  (void)list;
  if (pts.size() < 2 || !lim) return;
  lv_area_t pc;
  lv_obj_get_coords(obj, &pc);
  auto segments = [&](const std::vector<lv_point_t>& v) {
    for (size_t i = 1; i < v.size(); i++) {
      lv_point_t a{pc.x1 + v[i - 1].x, pc.y1 + v[i - 1].y}, b{pc.x1 + v[i].x, pc.y1 + v[i].y};
      lv_draw_line_fast(&a, &b, area, &line_dsc_w_1px);
    }
  };
  if (!lim->margin_ena) margin.clear();
  if (lim->margin_ena && lim->margin_db != 0) {
    line_dsc_w_1px.color = window::color_orange;
    line_dsc_w_1px.dash_width = 6;
    line_dsc_w_1px.dash_gap = 6;
    segments(margin);
  }
  // The descriptor is shared with the other overlays; a gap left at 6 would make this line and
  // later ones dashed.
  line_dsc_w_1px.dash_gap = 0;
  line_dsc_w_1px.color = get_trace_color_id(lim->trace);
  segments(pts);
}

// Draws the enabled limit lines, then the verdict text. lists and settings run in parallel and
// need num entries each, up to LIMIT_LINE_MAX.
void wndow_chart::draw_limit(lv_obj_t* obj, const lv_area_t* area, mtd_ll_t* lists, const parm_limit_t* settings,
                             uint8_t num) {
  if (!lists || !settings) return;
  parm_meas* pm = parm_meas::getInstance();
  std::vector<lv_point_t> pts, margin;
  lv_area_t pc;
  lv_obj_get_coords(obj, &pc);
  for (uint8_t i = 0; i < num && i < LIMIT_LINE_MAX; i++) {
    const parm_limit_t& s = settings[i];
    if (!s.ena) continue;
    get_crds_by_limit_pts(obj, &lists[i], s.x_ofs, s.y_ofs, s.margin_db, s.type, pts, margin, get_x_min(),
                          get_x_max());
    draw_limit_lines(obj, area, &lists[i], pts, margin, &s);
    // While this line is being edited its points are marked. Two entries are left out at each end:
    // a list of 3 points well inside the span gives 2 + 3 + 2 = 7 entries, and 2 to 4 are marked.
    if (pts.size() > 4 && wnd_pts_table::is_limit_edit() && pm && pm->meas_str->limit_idx == i)
      for (size_t k = 2; k + 2 < pts.size(); k++) point_mark(lv_point_t{pc.x1 + pts[k].x, pc.y1 + pts[k].y}, area);
  }
  // An area whose x2 is less than x1 stands for none. Both areas are set before the early returns
  // below, so they describe this pass even when no verdict is drawn.
  verdict_drawn = lv_area_t{1, 1, 0, 0};
  if (!verdict_cover(&verdict_cover_drawn)) verdict_cover_drawn = lv_area_t{1, 1, 0, 0};
  if (!pm) return;
  lv_draw_label_dsc_t dsc;
  lv_draw_label_dsc_init(&dsc);
  lv_obj_init_draw_label_dsc(obj, LV_PART_MAIN, &dsc);
  std::vector<std::pair<std::string, limit_rst_t>> lines;
  // A result that passes is used as an index into limit_rst_str and colors, so both tables need an
  // entry for each value up to LIMIT_FAIL.
  const auto valid = [](limit_rst_t r) { return r > LIMIT_OFF && r <= LIMIT_FAIL; };
  if (pm->meas_str->limit_test && valid(pm->limit_test_rst))
    lines.emplace_back(limit_rst_str[pm->limit_test_rst], pm->limit_test_rst);
  const parm_trace* pt = parm_trace::getInstance();
  const uint8_t n = pt ? pt->get_trace_num() : 0;
  for (uint8_t i = 0; i < n && i < TRACE_MAX; i++) {
    const limit_rst_t r = pm->limit_trace_rst[i];
    if (valid(r)) lines.emplace_back("Trace " + std::to_string(i + 1) + " " + limit_rst_str[r], r);
  }
  if (lines.empty()) return;
  // The block is as wide as the widest line and as high as all of them together. It has to be
  // known before drawing, as clear_of moves the text as a whole.
  lv_point_t block{0, 0};
  for (const auto& l : lines) {
    const lv_point_t s = text_size(l.first.c_str(), dsc);
    block.x = std::max(block.x, s.x);
    block.y += s.y;
  }
  // A window floating over the corner (its background lets a fifth of the colour through) would make the
  // verdict unreadable: it then stands beside the window.
  lv_point_t at{pc.x1 + 6, pc.y1 + 6};
  if (verdict_cover_drawn.x2 >= verdict_cover_drawn.x1) at = clear_of(pc, at, block, verdict_cover_drawn);
  verdict_drawn = lv_area_t{at.x, at.y, at.x + block.x - 1, at.y + block.y - 1};
  // Holds pointers, so the colours are read when drawing and not copied once when the table is set
  // up.
  static const lv_color_t* const colors[4] = {&window::color_green, &window::color_green, &window::color_orange,
                                              &window::color_red};
  for (const auto& l : lines) {
    dsc.color = *colors[l.second];
    label_at(at.x, at.y, l.first.c_str(), area, &dsc);
    at.y += text_size(l.first.c_str(), dsc).y;
  }
}

// Returns want if the block is clear of cover there. Otherwise it tries right, below, left and
// above in that order and takes the first place wholly inside the plot. If none fits, want is
// returned and the text stays covered.
lv_point_t wndow_chart::clear_of(const lv_area_t& plot, lv_point_t want, lv_point_t sz, const lv_area_t& cover) {
  constexpr int32_t gap = 6;
  const auto under = [&](lv_point_t p) {
    // Both corners are inclusive, so sharing a single row and column already counts as covered.
    return p.x <= cover.x2 && p.x + sz.x - 1 >= cover.x1 && p.y <= cover.y2 && p.y + sz.y - 1 >= cover.y1;
  };
  const auto inside = [&](lv_point_t p) {
    return p.x >= plot.x1 && p.y >= plot.y1 && p.x + sz.x - 1 <= plot.x2 && p.y + sz.y - 1 <= plot.y2;
  };
  if (!under(want)) return want;
  // Each place leaves 6 free pixels: with cover.x2 = 300 the block starts at 307, leaving 301 to
  // 306 empty.
  const lv_point_t sides[4] = {{cover.x2 + 1 + gap, want.y},
                               {want.x, cover.y2 + 1 + gap},
                               {cover.x1 - gap - sz.x, want.y},
                               {want.x, cover.y1 - gap - sz.y}};
  for (const lv_point_t& p : sides)
    if (inside(p)) return p;
  return want;
}

// Compares the covering window with the one seen by the last draw_limit, without changing the
// stored area. It also reports a window that has appeared or gone.
bool wndow_chart::verdict_cover_changed() const {
  lv_area_t now{1, 1, 0, 0};
  if (!verdict_cover(&now)) now = lv_area_t{1, 1, 0, 0};
  const bool had = verdict_cover_drawn.x2 >= verdict_cover_drawn.x1, has = now.x2 >= now.x1;
  if (had != has) return true;
  return has && std::memcmp(&now, &verdict_cover_drawn, sizeof now) != 0;
}

// ---- peak threshold and level lines ---------------------------------------------------------------------------

void wndow_chart::draw_line_obj(lv_obj_t* obj, const lv_area_t* area, lv_obj_t* line, bool dis, amp_t dbm,
                                const std::string& title, bool dis_mag) {
  if (!line) return;
  if (!dis) {
    line_obj_set_pos(line, nullptr);
    return;
  }
  lv_area_t pc;
  lv_obj_get_coords(obj, &pc);
  const int32_t h = lv_area_get_height(&pc);
  const double v = level_of(dbm);
  int32_t row;
  std::string arrow;
  // A level off the axis keeps the line visible on the nearest edge, and the arrow tells which way
  // the real level lies.
  if (v < get_y_min()) {
    row = h - 1, arrow = "\xE2\x86\x93";
  } else if (v > get_y_max()) {
    row = 0, arrow = "\xE2\x86\x91";
  } else {
    const double range = get_y_range();
    // For h = 400, a bottom of -100 and a range of 100, a level of -50 gives row 199. The top
    // level gives -1, which the next test raises to 0.
    row = range > 0 ? (int32_t)(h - h * (v - get_y_min()) / range - 1) : 0;
    if (row < 0) row = 0;
  }
  const lv_point_t p{0, row};
  line_obj_set_pos(line, &p);
  if (!dis_mag) return;
  std::string text = arrow;
  if (!arrow.empty()) text += " ";
  text += title;
  if (!title.empty()) text += " ";
  text += parm_ampt::power_to_string(dbm, -1);
  const lv_point_t s = text_size(text.c_str(), lab_dsc_ft_trd);
  int32_t top = pc.y1 + row - s.y;
  // Too near the top for the text to stand above the line, so it goes below: at row 5 a 20 pixel
  // text would begin 15 pixels above the panel.
  if (top < pc.y1) top = pc.y1 + row;
  lab_dsc_ft_trd.color = window::color_green;
  label_at(pc.x2 - 10 - s.x + 1, top, text.c_str(), area, &lab_dsc_ft_trd);
}

void wndow_chart::draw_peak_line(lv_obj_t* obj, const lv_area_t* area) {
  parm_peak* pk = parm_peak::getInstance();
  if (!pk) return;
  const float T = pk->using_threshold;
  const float E = T + pk->using_excursion;
  const bool shown = pk->peak && pk->peak->pkThresholdDis;
  draw_line_obj(obj, area, threshold_line_obj, shown, T, "", true);
  // Called even when shown is false, since this is what hides the line.
  draw_line_obj(obj, area, excursion_line_obj, shown, E, "", false);
  if (!shown || !threshold_line_obj || !excursion_line_obj) return;
  // The lines were only just given new positions; without a layout the coordinates read next would
  // be those of the previous pass. LVGL lays out the whole screen, so one call serves both lines.
  lv_obj_update_layout(threshold_line_obj);
  lv_area_t pc, ta, ea;
  lv_obj_get_coords(obj, &pc);
  lv_obj_get_coords(threshold_line_obj, &ta);
  lv_obj_get_coords(excursion_line_obj, &ea);
  const int32_t col = pc.x1 + 30;
  line_dsc_w_1px.color = window::color_green;
  lv_point_t a{col, ta.y1}, b{col, ea.y1};
  lv_draw_ver_line_fast(&a, &b, area, &line_dsc_w_1px);
  const std::string& text = pk->get_excursion_str();
  const lv_point_t s = text_size(text.c_str(), lab_dsc_ft_trd);
  lab_dsc_ft_trd.color = window::color_green;
  label_at(col + 10, (ta.y1 + ea.y1) / 2 - s.y / 2, text.c_str(), area, &lab_dsc_ft_trd);
}

// For the two top corners pos is an offset from that corner and the text is centred on the
// resulting column. Any other alignment ignores pos and writes at the object's top left.
void wndow_chart::draw_text(lv_obj_t* obj, const lv_area_t* area, lv_align_t align, lv_point_t pos,
                            lv_draw_label_dsc_t* dsc, const char* text) {
  if (!obj || !dsc || !text) return;
  lv_area_t oc;
  lv_obj_get_coords(obj, &oc);
  const lv_point_t s = text_size(text, *dsc);
  if (align == LV_ALIGN_TOP_LEFT || align == LV_ALIGN_TOP_RIGHT) {
    const int32_t cx = (align == LV_ALIGN_TOP_LEFT ? oc.x1 : oc.x2) + pos.x;
    label_at(cx - s.x / 2, oc.y1 + pos.y + 6 - s.y, text, area, dsc);
  } else {
    label_at(oc.x1, oc.y1, text, area, dsc);
  }
}

// Draws two independent marks around a marker: the N dB points with their text, and a horizontal
// bar for the band. Both take the marker's place from its object, so that must be laid out
// already.
void wndow_chart::draw_ndb_band_marks(lv_obj_t* obj, const lv_area_t* area, lv_obj_t* mrk, const mrk_sa_attr_t& attr,
                                      const run_marker& run, bool current, lv_color_t color, bool band,
                                      bool full_height, double span) {
  if (!obj || !mrk) return;
  lv_area_t mc, oc;
  lv_obj_get_coords(mrk, &mc);
  lv_obj_get_coords(obj, &oc);
  const lv_point_t c{mc.x2 - 11, mc.y2 - 12};
  const int32_t W = oc.x2 - oc.x1 + 1;
  if (attr.ndb_sw) {
    line_dsc_w_1px.color = current ? window::color_red : window::color_lv_grey;
    lv_point_t anchor;
    // Both ends equal to the marker's own point leave no width to show, so a single 30 pixel line
    // is drawn under the marker.
    if (int32_t(run.ndb_pos[0]) == run.x_pos && int32_t(run.ndb_pos[1]) == run.x_pos) {
      const lv_point_t a{mc.x2 - 11 - 15, mc.y2}, b{mc.x2 - 11 + 15, mc.y2};
      lv_draw_line(&a, &b, area, &line_dsc_w_1px);
      anchor = b;
    } else {
      // NdB is added with its sign: a marker at -10 with NdB = -3 has its ticks at -13.
      const double level = run.y_val + double(attr.NdB);
      lv_point_t lp = get_pt_crd_by_id(int32_t(run.ndb_pos[0]), level);
      lv_point_t rp = get_pt_crd_by_id(int32_t(run.ndb_pos[1]), level);
      lp.x += oc.x1, lp.y += oc.y1, rp.x += oc.x1, rp.y += oc.y1;
      // The ticks point outward, leaving the curve between the two points free.
      const lv_point_t l2{lp.x - 15, lp.y}, r2{rp.x + 15, rp.y};
      lv_draw_line(&l2, &lp, area, &line_dsc_w_1px);
      lv_draw_line(&rp, &r2, area, &line_dsc_w_1px);
      anchor = r2;
    }
    lab_dsc_ft_pri.color = color;
    lv_point_t sz;
    lv_txt_get_size(&sz, run.ndb_str.c_str(), lab_dsc_ft_pri.font, lab_dsc_ft_pri.letter_space,
                    lab_dsc_ft_pri.line_space, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    const lv_area_t box{anchor.x, anchor.y - sz.y / 2, anchor.x + sz.x, anchor.y - sz.y / 2 + sz.y};
    lv_draw_label(&box, area, &lab_dsc_ft_pri, run.ndb_str.c_str(), nullptr);
  }
  // The negated test also rejects a NaN span, besides zero and negative ones, before the division
  // below.
  if (!band || !(span > 0)) return;
  line_dsc_w_1px.color = color;
  // Half the band in pixels: a band of 20 in a span of 100 on 800 columns reaches 80 pixels to
  // each side.
  const double half = attr.band_span / 2 / span * W;
  // A band far wider than the plot would overflow the pixel coordinates.
  if (!std::isfinite(half) || std::fabs(half) > 1e6) return;
  // The cast comes after the range check, because converting a double too large for the integer is
  // undefined.
  const int32_t hw = int32_t(half);
  const lv_point_t a{c.x - hw, c.y}, b{c.x + hw, c.y};
  lv_draw_line(&a, &b, area, &line_dsc_w_1px);
  const int32_t y1 = full_height ? oc.y1 : c.y - 5, y2 = full_height ? oc.y2 : c.y + 5;
  for (int32_t x : {c.x - hw, c.x + hw}) {
    const lv_point_t p{x, y1}, q{x, y2};
    lv_draw_line(&p, &q, area, &line_dsc_w_1px);
  }
}

// The EMI charts, top bar and marker-measure window: label marks, range geometry, the limit frequency
// list, the bounded drawing of many points, the caret, the meter read-outs and the pop-up panel's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "emi_fixture.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "method/mtd_ll.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_point.h"

namespace test_emi_charts {
namespace {

struct seg_t {
  lv_point_t a, b;
};
std::vector<seg_t>& segs() {
  static std::vector<seg_t> v;
  return v;
}
void record_line(const lv_point_t* a, const lv_point_t* b, const lv_area_t*, const lv_draw_line_dsc_t*) {
  segs().push_back({*a, *b});
}

class EmiCharts : public emit::emi_t {
 protected:
  void SetUp() override {
    emi_t::SetUp();
    saved_line = wnd_emi_chart_sa::line_fn;
    open();
    emi().meas.emi.isDefault = false;
    chart = win->get_chart();
    panel = chart->get_wave_panel();
  }
  void TearDown() override {
    wnd_emi_chart_sa::line_fn = saved_line;
    wnd_emi_chart_sa::log_stepwise = false;
    emi_t::TearDown();
  }
  void axis(double start, double stop, bool linear) {
    emi().freq.base.start = start;
    emi().freq.base.stop = stop;
    emi().freq.base.XBar = linear;
  }
  // The ranges' draw info after a hand-over of these ranges.
  void take(const std::vector<range_t>& ranges) {
    scan_result(buf(), ranges);
    chart->set_series_data(win->mtd_rst_data);
    int32_t ofs = 0;
    for (uint8_t i = 0; i < ranges.size(); i++) {
      chart->cal_chart_draw_info(i, ofs);
      ofs += int32_t(ranges[i].points);
    }
  }
  void (*saved_line)(const lv_point_t*, const lv_point_t*, const lv_area_t*, const lv_draw_line_dsc_t*) = nullptr;
  wnd_emi_chart_sa* chart = nullptr;
  lv_obj_t* panel = nullptr;
};

TEST_F(EmiCharts, BottomLabelsMarkAManualRbwOrScanTimeOfTheRangeBeingScanned) {
  struct row_t {
    bool rbw_auto, swt_auto;
    const char* rbw, *swt;
  } rows[] = {{true, true, "RBW: ", "SWT: "}, {false, true, "#RBW: ", "SWT: "}, {true, false, "RBW: ", "#SWT: "}};
  for (const row_t& r : rows) {
    // Range 0 is disabled: the range being scanned is table entry 2 at position 0.
    auto& tab = emi().meas.emi.scan.range;
    tab[0].rbwMode = false;
    tab[0].scanTimesMode = false;
    tab[2].rbwMode = r.rbw_auto;
    tab[2].scanTimesMode = r.swt_auto;
    scan_result(buf(), {{30e6, 200e6, 1001}});
    buf()->sw_info.index[0] = 2;
    buf()->data.info.set.BW.rbw = 120e3;
    chart->set_series_data(win->mtd_rst_data);
    chart->refresh();
    EXPECT_EQ(chart->bot_text(0).rfind(r.rbw, 0), 0u) << chart->bot_text(0);
    EXPECT_EQ(chart->bot_text(1).rfind("VBW: ", 0), 0u) << chart->bot_text(1);
    EXPECT_EQ(chart->bot_text(1).substr(5), chart->bot_text(0).substr(chart->bot_text(0).find(' ') + 1));
    EXPECT_EQ(chart->bot_text(2).rfind(r.swt, 0), 0u) << chart->bot_text(2);
    EXPECT_NE(chart->bot_text(2).find(", pts:1001"), std::string::npos) << chart->bot_text(2);
  }
}

TEST_F(EmiCharts, TheVisiblePartOfEachRangeFollowsTheAxis) {
  struct row_t {
    double S, E;
    range_t r;
    double a, b;
    int32_t points, first;
  } rows[] = {
      {30e6, 1e9, {1e6, 10e6, 101}, 10e6, 10e6, 101, 0},        // wholly left: a = b = its stop
      {30e6, 1e9, {30e6, 200e6, 171}, 30e6, 200e6, 171, 0},     // starts on the axis start
      {100e6, 1e9, {30e6, 200e6, 171}, 100e6, 200e6, 101, 70},  // cut on the left
      {30e6, 150e6, {30e6, 200e6, 171}, 30e6, 150e6, 121, 0},   // cut on the right
      {200e6, 1e9, {30e6, 200e6, 171}, 30e6, 200e6, 171, 0},    // axis start on the range's stop
      {0, 1e9, {9e3, 150e3, 142}, 9e3, 150e3, 142, 0},          // start 0 Hz taken as 1 Hz
      {30e6, 1e9, {2e9, 3e9, 11}, 2e9, 2e9, 11, 0},             // wholly right: a = b = its start
  };
  for (const row_t& r : rows) {
    axis(r.S, r.E, false);
    take({{1, 2, 5}, r.r});
    const auto& d = chart->draw_info();
    EXPECT_DOUBLE_EQ(d.start[1], r.a) << r.S << " " << r.r.start;
    EXPECT_DOUBLE_EQ(d.stop[1], r.b) << r.S << " " << r.r.start;
    EXPECT_EQ(d.points[1], r.points) << r.S << " " << r.r.start;
    EXPECT_EQ(d.ofs[1], 5 + r.first) << r.S << " " << r.r.start;
  }
}

TEST_F(EmiCharts, RangesOutsideTheAxisSitOnItsEdgesAtTheBottomRow) {
  axis(30e6, 1e9, false);
  take({{1e6, 10e6, 11}, {30e6, 1e9, 101}, {2e9, 3e9, 11}});
  std::vector<float> data(200, -50.0f);
  segs().clear();
  wnd_emi_chart_sa::line_fn = &record_line;
  lv_area_t clip;
  lv_obj_get_coords(panel, &clip);
  chart->draw_all_ranges(panel, &clip, data.data(), window::color_yellow);
  const auto& d = chart->draw_info();
  const int32_t bottom = panel->coords.y1 + lv_obj_get_height(panel) - 1;
  EXPECT_EQ(d.link[0].maxp_0.x, panel->coords.x1);
  EXPECT_EQ(d.link[0].minp_1.y, bottom);
  EXPECT_EQ(d.link[2].maxp_0.x, panel->coords.x1 + lv_obj_get_width(panel));
  EXPECT_EQ(d.link[2].minp_1.y, bottom);
  EXPECT_FALSE(segs().empty());
}

TEST_F(EmiCharts, TheLimitFrequencyListHasOneEntryPerLinePoint) {
  mtd_ll_t ll(sizeof(sa_pt_t));
  auto fill = [&](std::vector<std::pair<double, float>> pts) {
    pt_ll_clear(&ll);
    for (auto& p : pts) pt_ll_add_tail(&ll, sa_pt_t{p.first, p.second});
  };
  const std::vector<std::vector<std::pair<double, float>>> cases = {
      {},                                                       // no point
      {{1e6, -40}, {10e6, -50}},                                // all left of the axis
      {{30e6, -40}, {230e6, -40}, {230e6, -33}, {1e9, -33}},    // on both edges
      {{10e6, -40}, {100e6, -45}, {2e9, -50}},                  // across both edges
      {{50e6, -40}, {60e6, -41}},                               // inside only
      {{100e6, -40}, {3e9, -41}},                               // ends right of the axis
  };
  for (bool linear : {false, true}) {
    axis(30e6, 1e9, linear);
    for (size_t c = 0; c < cases.size(); c++) {
      fill(cases[c]);
      for (bool lower : {false, true}) {
        std::vector<lv_point_t> pts, margin;
        chart->get_crds_by_limit_pts(panel, &ll, 0, 0, 6, lower, pts, margin, 30e6, 1e9);
        std::vector<double> f, mf;
        wnd_emi_chart_sa::get_limit_crd_freq(&ll, 30e6, 1e9, 0, f);
        wnd_emi_chart_sa::get_limit_crd_freq(&ll, 30e6, 1e9, 0, mf, true);
        EXPECT_EQ(f.size(), pts.size()) << "case " << c << " linear " << linear;
        EXPECT_EQ(mf.size(), margin.size()) << "case " << c << " linear " << linear;
        EXPECT_TRUE(std::is_sorted(f.begin(), f.end())) << c;
      }
    }
  }
  pt_ll_clear(&ll);
}

TEST_F(EmiCharts, ManyPointsOnALinearAxisDrawAtMostOneLinePerColumn) {
  axis(30e6, 1e9, true);
  take({{30e6, 200e6, 40001}, {200e6, 1e9, 40001 - 20001}});
  std::vector<float> data(MTD_TRACE_PTS_MAX);
  for (size_t k = 0; k < data.size(); k++) data[k] = -60.0f + 20.0f * float(std::sin(double(k) / 7.0));
  wnd_emi_chart_sa::line_fn = &record_line;
  lv_area_t clip;
  lv_obj_get_coords(panel, &clip);
  const int32_t W = lv_obj_get_width(panel);
  for (uint8_t i = 0; i < 2; i++) {
    segs().clear();
    chart->draw_one_range(panel, &clip, data.data(), window::color_yellow, i);
    EXPECT_LE(int32_t(segs().size()), W) << int(i);
    std::set<int32_t> cols;
    for (const seg_t& s : segs()) {
      EXPECT_EQ(s.a.x, s.b.x);
      cols.insert(s.a.x);
    }
    EXPECT_EQ(cols.size(), segs().size()) << "one line per column";
  }
}

TEST_F(EmiCharts, ManyPointsOnALogAxisStayBoundedWithTheStepwisePixels) {
  axis(30e6, 1e9, false);
  take({{30e6, 200e6, 20001}, {200e6, 1e9, 20000}});
  std::vector<float> data(MTD_TRACE_PTS_MAX);
  for (size_t k = 0; k < data.size(); k++) data[k] = -60.0f + 30.0f * float(std::sin(double(k) / 3.0));
  lv_area_t clip;
  lv_obj_get_coords(panel, &clip);
  // The pixels a set of axis-aligned segments covers, as LVGL draws them (a zero-length line draws nothing).
  auto pixels = [&]() {
    std::set<std::pair<int32_t, int32_t>> px;
    for (const seg_t& s : segs()) {
      if (s.a.x == s.b.x && s.a.y == s.b.y) continue;
      EXPECT_TRUE(s.a.x == s.b.x || s.a.y == s.b.y);
      for (int32_t x = std::min(s.a.x, s.b.x); x <= std::max(s.a.x, s.b.x); x++)
        for (int32_t y = std::min(s.a.y, s.b.y); y <= std::max(s.a.y, s.b.y); y++) px.insert({x, y});
    }
    return px;
  };
  wnd_emi_chart_sa::line_fn = &record_line;
  segs().clear();
  wnd_emi_chart_sa::log_stepwise = true;
  chart->draw_all_ranges(panel, &clip, data.data(), window::color_yellow);
  const size_t stepwise_lines = segs().size();
  const auto stepwise = pixels();
  segs().clear();
  wnd_emi_chart_sa::log_stepwise = false;
  chart->draw_all_ranges(panel, &clip, data.data(), window::color_yellow);
  const int32_t W = lv_obj_get_width(panel);
  EXPECT_LE(int32_t(segs().size()), 2 * W + 8) << "stepwise: " << stepwise_lines;
  EXPECT_GT(stepwise_lines, size_t(4 * W));
  EXPECT_EQ(pixels(), stepwise);

  // And on the rendered screen.
  wnd_emi_chart_sa::line_fn = &lv_draw_line;
  auto shot = [&]() {
    lv_obj_invalidate(panel);
    sync();
    return fb.snapshot();
  };
  for (auto& t : win->trace_s) t.set->display = false;
  win->trace_s[0].set->display = true;
  std::copy(data.begin(), data.end(), win->trace_s[0].data.buff);
  wnd_emi_chart_sa::log_stepwise = true;
  const auto a = shot();
  wnd_emi_chart_sa::log_stepwise = false;
  const auto b = shot();
  EXPECT_TRUE(a == b);
}

TEST_F(EmiCharts, TheCaretStandsAtTheScannedPointOfAMatchingRange) {
  axis(30e6, 1e9, true);
  scan_result(buf(), {{30e6, 230e6, 1001}, {230e6, 1e9, 1001}});
  mtd_emi_result* r = buf();
  r->sw_info.sw_times = 2.0;
  r->data.info.set.freq.start = 230e6;
  r->data.info.set.freq.stop = 1e9;
  const int32_t W = 700;
  struct row_t {
    uint32_t pt_idx;
    double sw_times, range_start;
    int32_t col;
  } rows[] = {
      {0, 2.0, 230e6, int32_t(W * (230e6 - 30e6) / (1e9 - 30e6) + 0.5)},
      {500, 2.0, 230e6, int32_t(W * (230e6 + 770e6 * 500 / 1001 - 30e6) / (1e9 - 30e6) + 0.5)},
      {1001, 2.0, 230e6, -1},  // the point count: no caret
      {10, 0.4, 230e6, -1},    // below 0.5 s
      {10, 2.0, 231e6, -1},    // no range matches
  };
  for (const row_t& row : rows) {
    r->data.info.status.pt_idx = row.pt_idx;
    r->sw_info.sw_times = row.sw_times;
    r->data.info.set.freq.start = row.range_start;
    EXPECT_EQ(chart->caret_column(r, W), row.col) << row.pt_idx << " " << row.sw_times;
  }
}

TEST_F(EmiCharts, MeterReadOutsFollowTheMetersAndCutAtTheFirstBlank) {
  wnd_emi_chart_meter* m = win->get_meter();
  auto& meters = emi().meas.emi.meter.data;
  meters[0].meterState = true;
  meters[1].meterState = false;
  meters[2].meterState = true;
  meters[2].detType = 3;
  m->refresh();
  // Before any result: "---" on both lines.
  EXPECT_EQ(m->bot_text(0, 0), wnd_emi_chart_meter::level_text(-INFINITY));
  EXPECT_EQ(m->bot_text(0, 1), "M:" + wnd_emi_chart_meter::level_text(-INFINITY));
  EXPECT_EQ(wnd_emi_chart_meter::level_text(-INFINITY).find(' '), std::string::npos);
  EXPECT_FALSE(m->bot_shown(1));
  EXPECT_TRUE(m->bot_shown(2));
  EXPECT_EQ(m->top_text(2), "Avg");
  EXPECT_EQ(m->top_text(-1).rfind("Meter  ", 0), 0u);
  mtd_emi_result r{};
  r.cur_meter = {-30, -31, -32, -33, -34};
  r.max_meter = {-20, -21, -22, -23, -24};
  m->set_series_data(&r.data);
  m->refresh();
  EXPECT_EQ(m->bot_text(2, 0), wnd_emi_chart_meter::level_text(-33));
  EXPECT_EQ(m->bot_text(2, 1), "M:" + wnd_emi_chart_meter::level_text(-23));
  EXPECT_EQ(wnd_emi_chart_meter::level_text(-33).find(' '), std::string::npos);
  EXPECT_EQ(wnd_emi_chart_meter::get_ampt(7, r.cur_meter), 0.0f);
}

TEST_F(EmiCharts, TopBarLegendAndCounts) {
  wnd_emi_top_parameter* top = win->get_top();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(wnd_emi_top_parameter::avg_text(false, 3, 10, true), "---");
  EXPECT_EQ(wnd_emi_top_parameter::avg_text(true, 3, 10, true), "3/10");
  EXPECT_EQ(wnd_emi_top_parameter::avg_text(true, 10, 10, true), ">10/10");
  EXPECT_EQ(wnd_emi_top_parameter::avg_text(true, 10, 10, false), "10/10");
  auto& t = emi().trace.trace;
  t[0].type = trace_type_t(4);
  t[1].det = det_type_t(5);
  t[2].update = false;
  t[2].display = false;
  emi().meas.emi.isCISPR = true;
  top->refresh();
  EXPECT_STREQ(lv_label_get_text(top->legend_cell(1, 0)), "?");
  EXPECT_STREQ(lv_label_get_text(top->legend_cell(2, 1)), "?");
  EXPECT_EQ(lv_obj_get_style_text_decor(top->legend_cell(1, 2), 0), LV_TEXT_DECOR_STRIKETHROUGH);
  // A frozen trace's type is dimmed below the others, as far as it still reads on the table.
  const lv_color_t frozen = lv_obj_get_style_text_color(top->legend_cell(1, 2), 0);
  EXPECT_LT(lv_color_brightness(frozen), lv_color_brightness(lv_obj_get_style_text_color(top->legend_cell(1, 0), 0)));
  EXPECT_GE(lv_theme_kra_contrast(frozen, window::fill_behind(top->legend_cell(1, 2))), LV_THEME_KRA_TEXT_CONTRAST);
  EXPECT_EQ(top->title_text(2), "CISPR");
  EXPECT_EQ(top->scan_text(1, 1), "Avg|Hold: ---");
  top->set_child_hide(1, true);
  EXPECT_TRUE(lv_obj_has_flag(top->part(1), LV_OBJ_FLAG_HIDDEN));
  top->set_child_hide(2, true);  // nothing
  top->set_child_hide(1, false);
  EXPECT_FALSE(lv_obj_has_flag(top->part(1), LV_OBJ_FLAG_HIDDEN));
}

TEST(EmiMarkerMeas, DragStepsStayInsideTheScreen) {
  struct row_t {
    int32_t x, y, dx, dy;
    bool ok;
  } rows[] = {{54, 125, 10, 10, true},  {5, 125, -6, 0, false}, {5, 125, -5, 0, true},
              {790, 125, 11, 0, false}, {790, 125, 10, 0, true}, {54, 5, 0, -6, false},
              {54, 640, 0, 11, false},  {54, 640, 0, 10, true}};
  for (const row_t& r : rows) {
    lv_point_t p{-1, -1};
    EXPECT_EQ(wnd_emi_marker_meas::drag_step(r.x, r.y, r.dx, r.dy, 480, 150, 1280, 800, &p), r.ok) << r.x << "," << r.y;
    if (r.ok) { EXPECT_TRUE(p.x == r.x + r.dx && p.y == r.y + r.dy); }
  }
}

TEST(EmiMarkerMeas, DeltaTextsAndNames) {
  bool red = false;
  EXPECT_EQ(wnd_emi_marker_meas::delta_text(2.5f, 0, &red), "2.50 dB");
  EXPECT_TRUE(red);
  EXPECT_EQ(wnd_emi_marker_meas::delta_text(-1.0f, 0, &red), "-1.00 dB");
  EXPECT_FALSE(red);
  EXPECT_EQ(wnd_emi_marker_meas::delta_text(-INFINITY, 0, &red), "--");
  EXPECT_FALSE(red);
  std::string d, l;
  wnd_emi_marker_meas::det_names(0, 1, 1, &d, &l);
  EXPECT_EQ(d, "1 QP Amp");
  EXPECT_EQ(l, "QP Limit2\xce\x94");
  wnd_emi_marker_meas::det_names(1, 3, 0, &d, &l);
  EXPECT_EQ(d, "2 Avg Amp");
  EXPECT_EQ(l, "Avg Limit1\xce\x94");
  wnd_emi_marker_meas::det_names(2, 0, 0, &d, &l);
  EXPECT_EQ(d, "3 Peak Amp");
  EXPECT_EQ(l, "Peak Limit1\xce\x94");
}

TEST_F(EmiCharts, TheMarkerWindowFollowsItsSettingAndStartsAtItsPlace) {
  emi().marker.isMkWindow = true;
  win->wnd_refresh();
  ASSERT_NE(win->get_mrk_wnd(), nullptr);
  lv_obj_t* p = win->get_mrk_wnd()->panel();
  lv_obj_update_layout(p);
  EXPECT_EQ(lv_obj_get_x(p), 54);
  EXPECT_EQ(lv_obj_get_y(p), 125);
  EXPECT_EQ(lv_obj_get_width(p), 480);
  EXPECT_EQ(lv_obj_get_height(p), 150);
  EXPECT_EQ(win->get_mrk_wnd()->cell_text(0, 0), "Freq");
  EXPECT_EQ(win->get_mrk_wnd()->cell_text(1, 3), "--");
  emi().marker.isMkWindow = false;
  win->wnd_refresh();
  EXPECT_EQ(win->get_mrk_wnd(), nullptr);
}

// The window's frequency is the current marker's; with that marker off (the window stored on, the marker
// never placed) it reads dashes, not 0 Hz.
TEST_F(EmiCharts, TheMarkerWindowsFrequencyIsDashedWhileTheMarkerIsOff) {
  parm_marker* m = sys->marker;
  m->mrk_cur->type = MARKER_TYPE_CLOSE;
  m->mrk_cur->x_arg = 0;
  emi().marker.isMkWindow = true;
  win->wnd_refresh();
  ASSERT_NE(win->get_mrk_wnd(), nullptr);
  win->get_mrk_wnd()->refresh();
  EXPECT_EQ(win->get_mrk_wnd()->cell_text(0, 1), "--");
  m->set_type(MARKER_TYPE_NORMAL, -1);
  ASSERT_EQ(m->set_x_val(100e6), 0);
  win->get_mrk_wnd()->refresh();
  EXPECT_EQ(win->get_mrk_wnd()->cell_text(0, 1), "100 MHz");
}

// Each cell shows the longest text it can take on one line: a detector's name, a level with its unit, a
// limit's name and a delta. A cell that wraps shows only its first line in its row (a level read as
// "77.32 dB" for 77.32 dBµV).
TEST_F(EmiCharts, TheMarkerWindowShowsItsLongestTextsWhole) {
  emi().marker.isMkWindow = true;
  win->wnd_refresh();
  wnd_emi_marker_meas* w = win->get_mrk_wnd();
  ASSERT_NE(w, nullptr);
  std::string det, lim;
  wnd_emi_marker_meas::det_names(2, 2, 5, &det, &lim);
  const std::string texts[4] = {det, "-100.00 dB\xc2\xb5V", lim, wnd_emi_marker_meas::delta_text(-100.0f, 0, nullptr)};
  for (int c = 0; c < 4; c++) lv_label_set_text(w->cell(1, c), texts[c].c_str());
  lv_label_set_text(w->cell(0, 1), parm_base::freq_to_str(3.59999999999e9, 3, 8).c_str());
  lv_obj_update_layout(w->panel());
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 4; c++) {
      lv_obj_t* l = w->cell(r, c);
      const lv_font_t* font = lv_obj_get_style_text_font(l, LV_PART_MAIN);
      lv_point_t one;
      lv_txt_get_size(&one, lv_label_get_text(l), font, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
      EXPECT_LE(one.x, lv_obj_get_content_width(l)) << "\"" << lv_label_get_text(l) << "\"";
      EXPECT_LE(one.y, lv_obj_get_content_height(l)) << "\"" << lv_label_get_text(l) << "\"";
    }
}

}  // namespace

namespace {

// The limit verdict ("Trace 1 Fail", red, top left of the plot) stays red on black when the marker
// window floats over the plot's top left corner: it then stands beside the window, not under its
// translucent background; dragged away, the window gives the corner back.
class EmiVerdict : public EmiCharts {
 protected:
  // The plot's pure-red pixels outside the marker window (when it is shown): their count, bounding box and
  // the share of black among the box's other pixels. whole: the whole screen drawn again, else only what
  // the window's own refresh marked.
  struct red_t {
    int count = 0;
    lv_area_t box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    double black = 0;
  };
  red_t red_outside_window(bool whole) {
    if (whole) lv_obj_invalidate(lv_scr_act());
    sync();
    lv_area_t pc, mw{1, 1, 0, 0};
    lv_obj_get_coords(panel, &pc);
    if (wnd_emi_marker_meas* m = win->get_mrk_wnd()) lv_obj_get_coords(m->panel(), &mw);
    const uint32_t red = lv_color_to32(window::color_red) & 0xFFFFFF;
    red_t r;
    for (int32_t y = pc.y1; y <= pc.y2; y++)
      for (int32_t x = pc.x1; x <= pc.x2; x++) {
        if (x >= mw.x1 && x <= mw.x2 && y >= mw.y1 && y <= mw.y2) continue;
        if (px(x, y) != red) continue;
        r.count++;
        r.box = {std::min(r.box.x1, x), std::min(r.box.y1, y), std::max(r.box.x2, x), std::max(r.box.y2, y)};
      }
    int black = 0, other = 0;
    for (int32_t y = r.box.y1; y <= r.box.y2; y++)
      for (int32_t x = r.box.x1; x <= r.box.x2; x++) {
        if (px(x, y) == red) continue;
        (px(x, y) == 0 ? black : other)++;
      }
    r.black = black + other ? double(black) / (black + other) : 0;
    return r;
  }
  static bool overlap(const lv_area_t& a, const lv_area_t& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
  }
};

TEST_F(EmiVerdict, AFailingTraceReadsRedOnBlackWithTheMarkerWindowOpen) {
  sys->meas->limit_trace_rst[0] = LIMIT_FAIL;
  win->refresh();
  const red_t alone = red_outside_window(true);
  lv_area_t pc;
  lv_obj_get_coords(panel, &pc);
  ASSERT_GT(alone.count, 50) << "the verdict drawn in red";
  EXPECT_NEAR(alone.box.x1, pc.x1 + 6, 3) << "top left of the plot";
  EXPECT_NEAR(alone.box.y1, pc.y1 + 6, 6);
  EXPECT_GT(alone.black, 0.5) << "on black";

  emi().marker.isMkWindow = true;
  win->wnd_refresh();
  win->refresh();
  ASSERT_NE(win->get_mrk_wnd(), nullptr);
  lv_obj_update_layout(lv_scr_act());
  lv_area_t mw;
  lv_obj_get_coords(win->get_mrk_wnd()->panel(), &mw);
  ASSERT_TRUE(overlap(mw, alone.box)) << "the window lies over the verdict's own place";
  const red_t beside = red_outside_window(false);
  EXPECT_EQ(beside.count, alone.count) << "the whole verdict, in pure red";
  EXPECT_FALSE(overlap(mw, beside.box));
  EXPECT_GT(beside.black, 0.5) << "on black";
  EXPECT_LE(beside.box.x1 - mw.x2, 12) << "beside the window";
  EXPECT_TRUE(overlap(beside.box, chart->verdict_area()));

  // Dragged to the plot's right half, the window leaves the corner to the verdict again.
  lv_obj_set_pos(win->get_mrk_wnd()->panel(), 700, 300);
  lv_obj_update_layout(win->get_mrk_wnd()->panel());
  win->refresh();
  const red_t back = red_outside_window(false);
  EXPECT_EQ(back.count, alone.count);
  EXPECT_EQ(back.box.x1, alone.box.x1);
  EXPECT_EQ(back.box.y1, alone.box.y1);
}

// A limit line loaded before the first scan: the results the engine publishes meanwhile (meter readings,
// their scan traces not measured) draw no verdict; the first scan draws Pass or Fail.
TEST_F(EmiVerdict, NoVerdictBeforeTheFirstScan) {
  parm_meas* m = sys->meas;
  const sa_pt_t line[] = {{30e6, -67}, {1e9, -67}};
  parm_meas::set_limit_data(m, 0, line, 2);
  m->meas_str->limits[0].trace = 0;
  ASSERT_TRUE(emi().trace.trace[0].display);
  const uint32_t green = lv_color_to32(window::color_green) & 0xFFFFFF;
  const uint32_t red = lv_color_to32(window::color_red) & 0xFFFFFF;
  auto colour_in_verdict = [&](uint32_t rgb) {
    const lv_area_t a = chart->verdict_area();
    int n = 0;
    for (int32_t y = a.y1; y <= a.y2; y++)
      for (int32_t x = a.x1; x <= a.x2; x++) n += px(x, y) == rgb;
    return n;
  };
  const struct {
    bool scanned;
    float level;  // dBm, every point
    limit_rst_t verdict;
  } rows[] = {
      {false, 0, LIMIT_OFF},
      {true, -80, LIMIT_PASS},
      {true, -50, LIMIT_FAIL},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.scanned ? std::to_string(r.level) : std::string("not scanned"));
    emit::engine()->edit([&](mtd_result_t* res) {
      mark_unmeasured(res);
      res->info.set.ampt.load = 50;
      res->info.set.freq.start = 30e6;
      res->info.set.freq.stop = 1e9;
      res->info.set.sweep.points = 1001;
      if (r.scanned) std::fill(res->trace[0].buff, res->trace[0].buff + 1001, r.level);
    });
    emit::engine()->publish();
    win->get_mtd_data();
    win->refresh();
    lv_obj_invalidate(lv_scr_act());
    sync();
    EXPECT_EQ(int(m->limit_trace_rst[0]), int(r.verdict));
    EXPECT_EQ(int(m->limit_test_rst), int(r.verdict));
    const lv_area_t a = chart->verdict_area();
    if (r.verdict == LIMIT_OFF) {
      EXPECT_LT(a.x2, a.x1) << "no verdict drawn";
      continue;
    }
    ASSERT_GE(a.x2, a.x1) << "a verdict drawn";
    EXPECT_GT(colour_in_verdict(r.verdict == LIMIT_PASS ? green : red), 20);
  }
}

// The verdict block moves beside a covering window: right of it, else below, left or above; where no side
// has room it stays.
TEST(EmiVerdictPlace, TheBlockMovesToTheFirstSideWithRoom) {
  const lv_area_t plot{0, 0, 999, 499};
  const lv_point_t want{6, 6}, sz{140, 20};
  const struct {
    lv_area_t cover;
    lv_point_t at;
  } rows[] = {
      {{300, 300, 400, 400}, {6, 6}},     // not covered
      {{0, 0, 479, 149}, {486, 6}},       // right of it
      {{0, 0, 899, 149}, {6, 156}},       // no room right: below
      {{0, 0, 999, 489}, {6, 6}},         // no side has room
      {{0, 0, 999, 300}, {6, 307}},       // below
  };
  for (const auto& r : rows) {
    const lv_point_t p = wndow_chart::clear_of(plot, want, sz, r.cover);
    EXPECT_EQ(p.x, r.at.x) << r.cover.x2 << "," << r.cover.y2;
    EXPECT_EQ(p.y, r.at.y) << r.cover.x2 << "," << r.cover.y2;
  }
  // A window with no room right of it or below: the block goes left of it.
  const lv_point_t left = wndow_chart::clear_of(plot, lv_point_t{450, 6}, sz, lv_area_t{400, 0, 860, 480});
  EXPECT_EQ(left.x, 400 - 6 - 140);
  EXPECT_EQ(left.y, 6);
  // A window across the plot's lower part with room only above it: the block ends a gap above it.
  const lv_point_t above = wndow_chart::clear_of(plot, lv_point_t{6, 200}, sz, lv_area_t{0, 100, 999, 489});
  EXPECT_EQ(above.x, 6);
  EXPECT_EQ(above.y, 100 - 6 - 20);
}

}  // namespace
}  // namespace test_emi_charts

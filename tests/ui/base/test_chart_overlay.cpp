// The overlays drawn over the traces, read off the marker objects, the curve points and the frame.
#include <cmath>
#include <memory>
#include <vector>

#include "chart_fixture.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_peak_table.h"
#include "parameter/base/parm_trace.h"

namespace test_chart_overlay {
namespace {

using uit::test_chart;

// Base fixture for the overlay tests. The panel stands at screen (100, 100) and is 500 by 400 px.
// With levels from -100 to 0 and frequencies from 0 to 1 GHz, one dB is 4 rows and one column is 2
// MHz, so -50 at 500 MHz falls on row 200, column 250. The expected positions below follow from
// this. Each test puts one overlay call into c->series and then draws.
class chart_overlay : public uit::chart_t {
 protected:
  void SetUp() override {
    chart_t::SetUp();
    c = std::make_unique<test_chart>(scr);
    panel = chart_probe::panel(c.get(), scr, 100, 100, 500, 400);
    c->set_y_type(REF_MAG_LOG);
    c->set_y_scale(false);
    c->set_y_ref(0.0, 10.0);
    c->set_x_type(CHART_X_FREQ);
    c->set_x_range(0.0, 1e9);
    c->set_x_cnt(1001u);
    c->tick_refresh();
    // Grid lines would add pixels of their own to the frame, which the tests search by colour.
    c->grid = false;
    // The traces have no points: the overlays need just their colour and visibility. Visibility is
    // bound by pointer, so a test hides a trace by writing to shown[] before the next draw.
    c->add_trace(nullptr, 0, window::color_yellow, &shown[0], 0);
    c->add_trace(nullptr, 0, window::color_magenta, &shown[1], 1);
  }
  void TearDown() override {
    c.reset();
    chart_t::TearDown();
  }
  // Pixels of colour rgb inside a panel-relative area.
  size_t pixels(lv_coord_t x1, lv_coord_t y1, lv_coord_t x2, lv_coord_t y2, uint32_t rgb_) const {
    // The checks think in panel coordinates; adding the panel's origin of 100 gives screen
    // coordinates. Both corners belong to the area, so y1 == y2 examines a single row.
    return count(lv_area_t{100 + x1, 100 + y1, 100 + x2, 100 + y2}, rgb_, true);
  }
  // Text pixels of a colour (glyph edges are shades of it) inside a panel-relative area.
  size_t text(lv_coord_t x1, lv_coord_t y1, lv_coord_t x2, lv_coord_t y2, uint32_t rgb_) const {
    return tinted(lv_area_t{100 + x1, 100 + y1, 100 + x2, 100 + y2}, rgb_);
  }
  std::unique_ptr<test_chart> c;
  lv_obj_t* panel = nullptr;
  bool shown[2] = {true, true};
};

// ---- markers -------------------------------------------------------------------------------------------------

class chart_markers : public chart_overlay {
 protected:
  void SetUp() override {
    chart_overlay::SetUp();
    rec = parm_marker_t{0, 4, false};
    // An infinite level means that none has been set yet, which matters for fixed markers: they
    // stay hidden until y_val is finite.
    for (auto& m : list) m = MkSetData_t{MARKER_TYPE_CLOSE, 0, 0, false, INFINITY, 0};
    mk = std::make_unique<parm_marker>(&rec, list, 4);
    c->mrk_obj_create(panel, list, 4);
    // Each run entry holds the live position and points back to its settings, so draw_marker gets
    // both from the one array.
    for (int i = 0; i < 4; i++) run[i].param = &list[i];
    // The callback reads cur, run and list at drawing time, so a test can change them between
    // draws without installing it again.
    c->series = [this](lv_obj_t* o, const lv_area_t* a) { c->draw_marker(o, a, cur, run); };
  }
  std::string symbol(int i) { return lv_label_get_text(lv_obj_get_child(c->get_mrk_obj(i), 0)); }
  lv_area_t box(int i) {
    lv_obj_t* o = c->get_mrk_obj(i);
    // LVGL defers layout work, so the coordinates may be stale until it is forced here.
    lv_obj_update_layout(o);
    return o->coords;
  }
  parm_marker_t rec{};
  MkSetData_t list[4];
  run_marker run[4];
  std::unique_ptr<parm_marker> mk;
  uint8_t cur = 0;
};

// Covers the places a symbol can take: on its point, at the right edge when the frequency is out
// of range, at the bottom when its trace is hidden, and nowhere when it has no level.
TEST_F(chart_markers, symbols_and_edge_arrows_follow_type_place_and_trace) {
  list[0] = MkSetData_t{MARKER_TYPE_NORMAL, 0, 0, false, INFINITY, 500e6};
  run[0].x_val = 500e6, run[0].y_val = -50;
  list[1] = MkSetData_t{MARKER_TYPE_NORMAL, 0, 0, false, INFINITY, 2e9};
  run[1].x_val = 2e9, run[1].y_val = -50;  // beyond the right end
  list[2] = MkSetData_t{MARKER_TYPE_NORMAL, 0, 1, false, INFINITY, 300e6};
  run[2].x_val = 300e6, run[2].y_val = -50;  // on trace 1, hidden below
  list[3] = MkSetData_t{MARKER_TYPE_FIX, 0, 0, false, INFINITY, 100e6};  // fixed without a level yet
  shown[1] = false;
  draw(panel);
  EXPECT_EQ(symbol(0), "\xE2\x99\xA6") << "the current marker";
  // 500 MHz is column 250, and the symbol's box begins 11 px to the left of it so that it is
  // centred on the point.
  EXPECT_EQ(box(0).x1 - 100, 250 - 11);
  // -50 is row 200; the box's last row is 199, just above the point.
  EXPECT_EQ(box(0).y2 - 100 + 1, 200) << "standing on its point";
  EXPECT_EQ(symbol(1), "\xE2\x86\x92");
  EXPECT_EQ(box(1).x2 - 100, 499 - 1) << "the arrow ends at the last column";
  EXPECT_EQ(symbol(2), "\xE2\x86\x93");
  EXPECT_EQ(box(2).y2 - 100, 399 - 1) << "the arrow stands on the bottom row";
  EXPECT_TRUE(lv_obj_has_flag(c->get_mrk_obj(3), LV_OBJ_FLAG_HIDDEN));

  // The settings' level is what brings the fixed marker out of hiding; the run entry says where to
  // draw it.
  list[3].y_val = -30;
  run[3].x_val = 100e6, run[3].y_val = -30;
  cur = 3;
  draw(panel);
  EXPECT_EQ(symbol(3), "\xE2\x9C\x95");
  EXPECT_EQ(symbol(0), "\xE2\x99\xA2") << "no longer current";
  // LVGL draws later children over earlier ones, so the last index puts the current marker on top
  // of overlapping ones.
  EXPECT_EQ(lv_obj_get_index(c->get_mrk_obj(3)), (int32_t)lv_obj_get_child_cnt(panel) - 1) << "current in front";
}

TEST_F(chart_markers, labels_name_delta_references_and_stay_inside_the_panel) {
  const uint32_t yellow = rgb(window::color_yellow);
  list[2] = MkSetData_t{MARKER_TYPE_DELTA, 0, 0, false, INFINITY, 500e6};
  run[2].x_val = 500e6, run[2].y_val = -50;
  draw(panel);
  // Measured once and used for both draws: only the type changes in between, so the symbol stays
  // put and the two pixel counts cover the same area.
  const lv_area_t b = box(2);
  // "3Δ1" starts 4 px left of the symbol's right edge; it is wider than a lone "3".
  const size_t delta_px = tinted(lv_area_t{b.x2 - 4, b.y1 - 30, b.x2 + 60, b.y1 + 4}, yellow);
  list[2].type = MARKER_TYPE_NORMAL;
  draw(panel);
  const size_t plain_px = tinted(lv_area_t{b.x2 - 4, b.y1 - 30, b.x2 + 60, b.y1 + 4}, yellow);
  EXPECT_GT(plain_px, 0u);
  EXPECT_GT(delta_px, plain_px * 2);

  // Near the top-right corner the label is pushed in: nothing of it outside the panel, all of it inside.
  list[2].x_arg = run[2].x_val = 1e9;
  // Level -1 is row 4 and 1 GHz is the right end, so a label up and right of the symbol would
  // leave the panel on both sides.
  run[2].y_val = -1;
  draw(panel);
  EXPECT_EQ(tinted(lv_area_t{600, 60, 700, 520}, yellow), 0u);
  EXPECT_EQ(tinted(lv_area_t{80, 60, 620, 99}, yellow), 0u);
  // Without this check a label that was not drawn at all would pass the two zero counts above.
  EXPECT_GT(text(440, 0, 499, 30, yellow), 0u);
}

// The fourth setting turns the lines on. Pixels close to all four edges are read, since a short
// cross around the marker would also colour its centre.
TEST_F(chart_markers, marker_lines_cross_the_panel_in_blue) {
  list[0] = MkSetData_t{MARKER_TYPE_NORMAL, 0, 0, true, INFINITY, 500e6};
  run[0].x_val = 500e6, run[0].y_val = -50;
  draw(panel);
  const uint32_t blue = rgb(window::color_blue);
  EXPECT_EQ(px(100 + 2, 100 + 200), blue);
  EXPECT_EQ(px(100 + 497, 100 + 200), blue);
  EXPECT_EQ(px(100 + 249, 100 + 2), blue);
  EXPECT_EQ(px(100 + 249, 100 + 397), blue);
}

// ---- peaks, indicator, threshold -----------------------------------------------------------------------------

TEST_F(chart_overlay, peak_numbers_stop_at_the_first_empty_entry) {
  // A pt_id of -1 ends the table early even though the count passed is 3. The third entry is valid
  // on purpose, to show that it is not reached.
  mtd_peak_point table[3];
  table[0].pt_id = 100, table[0].power = -40;
  table[1].pt_id = -1;
  table[2].pt_id = 800, table[2].power = -40;
  c->series = [&](lv_obj_t* o, const lv_area_t* a) { c->draw_peak(o, a, table, 3); };
  draw(panel);
  const uint32_t white = rgb(window::color_white);
  // Point 100 of 1001 is column 50 and -40 is row 160, so the searched area lies around and above
  // that spot. Point 800 would be at column 400.
  EXPECT_GT(text(30, 120, 70, 163, white), 0u) << "number 1 above point 100";
  EXPECT_EQ(text(380, 120, 420, 163, white), 0u) << "point 800 is not numbered";
}

TEST_F(chart_overlay, a_threshold_above_the_range_sits_on_row_0_with_an_up_arrow) {
  parm_peak_t rec{};
  parm_peak::default_variable(&rec);
  rec.pkThresholdDis = true;
  // draw_peak_line receives no peak settings, yet changes to pk and rec show up in the next draw,
  // so both must outlive the draws.
  parm_peak pk(&rec);
  pk.using_threshold = 20;
  pk.using_excursion = 6;
  c->series = [this](lv_obj_t* o, const lv_area_t* a) { c->draw_peak_line(o, a); };
  draw(panel);
  lv_obj_t* t = c->get_threshold_line();
  lv_obj_update_layout(t);
  EXPECT_EQ(t->coords.y1, 100);
  EXPECT_GT(text(300, 0, 489, 25, rgb(window::color_green)), 0u) << "its text is held inside at the top";
  pk.using_threshold = -30;
  draw(panel);
  lv_obj_update_layout(t);
  // -30 is 70 dB above the bottom of the range: 400 - 280 - 1 = 119, one row above the level's own
  // row 120.
  EXPECT_EQ(t->coords.y1 - 100, (int)(400 - 400 * 70.0 / 100 - 1));
  rec.pkThresholdDis = false;
  draw(panel);
  // Switching the threshold off hides the line object and does not delete it, so the pointer t
  // stays usable.
  EXPECT_TRUE(lv_obj_has_flag(t, LV_OBJ_FLAG_HIDDEN));
}

TEST_F(chart_overlay, the_sweep_indicator_shows_only_with_a_visible_trace) {
  c->series = [this](lv_obj_t* o, const lv_area_t* a) { c->draw_indicator(o, a, 0.5); };
  draw(panel);
  const uint32_t green = rgb(window::color_green);
  // Progress 0.5 puts the indicator around column 250. The area reaches past the panel's last row,
  // 399, to catch pixels below it.
  EXPECT_GT(text(230, 380, 270, 406, green), 0u);
  shown[0] = shown[1] = false;
  draw(panel);
  EXPECT_EQ(text(230, 380, 270, 406, green), 0u);
}

// ---- corrections ---------------------------------------------------------------------------------------------

TEST_F(chart_overlay, corrections_on_a_time_axis_draw_only_the_middle_line_and_its_text) {
  mtd_ll_t list;
  mtd_ll_init(&list, sizeof(sa_pt_t));
  for (const sa_pt_t& p : {sa_pt_t{100e6, 5}, sa_pt_t{500e6, -5}, sa_pt_t{900e6, 5}}) pt_ll_add_tail(&list, p);
  const uint32_t blue = rgb(window::color_blue), green = rgb(window::color_green);
  // White differs from the blue line and the green curve, so the text cannot be mistaken for
  // either.
  chart_probe::pri(c.get())->color = window::color_white;
  c->series = [&](lv_obj_t* o, const lv_area_t* a) { c->draw_corr(o, a, &list, true); };
  draw(panel);
  EXPECT_EQ(px(100 + 5, 100 + 200), blue) << "the middle row";
  EXPECT_GT(pixels(0, 0, 499, 399, green), 100u) << "the curve on a frequency axis";

  c->set_x_type(CHART_X_TIME);
  draw(panel);
  EXPECT_EQ(px(100 + 5, 100 + 200), blue);
  // The correction points are placed by frequency and have no position on a time axis, so the
  // curve is left out while the 0 dB line remains.
  EXPECT_EQ(pixels(0, 0, 499, 399, green), 0u);
  // The text keeps whatever colour its descriptor last had (the last marker label's).
  EXPECT_GT(text(300, 170, 489, 199, rgb(chart_probe::pri(c.get())->color)), 0u) << "\"0 dB CORREC\"";
  EXPECT_EQ(text(0, 170, 250, 199, rgb(chart_probe::pri(c.get())->color)), 0u) << "right-aligned";

  std::vector<lv_point_t> pts;
  c->get_crds_by_corr_pts(panel, &list, pts, 0, 1e9);
  // Three points become five because the curve is extended flat to both edges: columns 0, 50, 250,
  // 450 and 499. Corrections are drawn around the middle level -50, so +5 is row 180 and -5 is row
  // 220.
  ASSERT_EQ(pts.size(), 5u);
  EXPECT_EQ(pts[0].x, 0);
  EXPECT_EQ(pts[0].y, c->get_y_crd_by_val(-50 + 5)) << "flat before the first point";
  EXPECT_EQ(pts[2].x, 250);
  EXPECT_EQ(pts[2].y, c->get_y_crd_by_val(-50 - 5));
  EXPECT_EQ(pts[4].x, 499);
  pt_ll_clear(&list);
}

// ---- limit lines --------------------------------------------------------------------------------------------

class chart_limits : public chart_overlay {
 protected:
  void SetUp() override {
    chart_overlay::SetUp();
    // The record gets its defaults before parm_meas is built on it; the tests then edit mrec
    // directly and the next draw sees it.
    parm_meas::variable_default(&mrec, 0, 6, 2);
    meas = std::make_unique<parm_meas>(&mrec);
    trec = parm_trace_t{0, 2};
    for (auto& t : tl) t = parm_trace_obj{true, true, (trace_type_t)0, (det_type_t)0};
    tr = std::make_unique<parm_trace>(&trec, tl, 2);
    c->series = [this](lv_obj_t* o, const lv_area_t* a) {
      c->draw_limit(o, a, meas->limit_pt_ll, mrec.limits, LIMIT_LINE_MAX);
    };
  }
  void TearDown() override {
    // The points are released while meas, which holds the lists, still exists.
    for (auto& l : meas->limit_pt_ll) pt_ll_clear(&l);
    chart_overlay::TearDown();
  }
  // Points are appended, so a list must be cleared before it is reused. The settings entry is
  // replaced whole, so margin settings have to be made after this call.
  void line(int i, std::initializer_list<sa_pt_t> pts, bool lower) {
    for (const sa_pt_t& p : pts) pt_ll_add_tail(&meas->limit_pt_ll[i], p);
    mrec.limits[i] = parm_limit_t{true, 0, lower, false, 0, 0, 0};
  }
  parm_meas_t mrec{};
  std::unique_ptr<parm_meas> meas;
  parm_trace_t trec{};
  parm_trace_obj tl[2];
  std::unique_ptr<parm_trace> tr;
};

TEST_F(chart_limits, a_line_wholly_left_of_the_chart_runs_along_its_edge) {
  std::vector<lv_point_t> pts, margin;
  line(0, {{-300e6, -20}, {-200e6, -30}}, false);
  c->get_crds_by_limit_pts(panel, &meas->limit_pt_ll[0], 0, 0, 0, false, pts, margin, 0, 1e9);
  ASSERT_EQ(pts.size(), 2u);
  // No part of the line lies in the range, yet it is kept as a flat line: an upper limit at the
  // top row, a lower one (the next call) at the bottom row.
  EXPECT_EQ(pts[0].y, 0);
  EXPECT_EQ(pts[1].y, 0);
  EXPECT_EQ(pts[1].x, 499);
  c->get_crds_by_limit_pts(panel, &meas->limit_pt_ll[0], 0, 0, 0, true, pts, margin, 0, 1e9);
  EXPECT_EQ(pts[0].y, 399);
  EXPECT_EQ(pts[1].y, 399);

  // Points inside: interpolated at both ends, the offsets and the margin applied.
  pt_ll_clear(&meas->limit_pt_ll[0]);
  line(0, {{-500e6, -40}, {500e6, -20}, {1.5e9, -40}}, false);
  // At 0 Hz, halfway between the first two points, the level is -30; the offset of -10 makes it
  // -40, row 160. At 500 MHz it is -20 - 10 = -30, row 120, and the 5 dB margin lies at -35, row
  // 140.
  c->get_crds_by_limit_pts(panel, &meas->limit_pt_ll[0], 0, -10, 5, false, pts, margin, 0, 1e9);
  // The vectors still held the two points of the earlier call, so a size of three shows that their
  // contents are replaced, not extended.
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[0].y, c->get_y_crd_by_val(-30 - 10));
  EXPECT_EQ(pts[1].x, 250);
  EXPECT_EQ(pts[1].y, c->get_y_crd_by_val(-30));
  EXPECT_EQ(margin[1].y, c->get_y_crd_by_val(-35)) << "below an upper line";
}

TEST_F(chart_limits, a_margin_of_zero_draws_no_margin_line) {
  line(0, {{0, -50}, {1e9, -50}}, false);
  mrec.limits[0].margin_ena = true;
  mrec.limits[0].margin_db = 0;
  draw(panel);
  const uint32_t orange = rgb(window::color_orange), yellow = rgb(window::color_yellow);
  EXPECT_EQ(pixels(0, 0, 499, 399, orange), 0u);
  // A margin of zero would fall on the limit's own row 200, so this also shows that the line is
  // not covered. Moving it 10 dB down gives -60, row 240.
  EXPECT_GT(pixels(0, 200, 499, 200, yellow), 400u) << "the line itself in its trace's colour";
  mrec.limits[0].margin_db = 10;
  draw(panel);
  EXPECT_GT(pixels(0, 240, 499, 240, orange), 400u) << "10 dB under the upper line";
}

TEST_F(chart_limits, results_are_written_at_the_top_left_in_their_colours) {
  line(0, {{0, -30}, {1e9, -30}}, false);
  mrec.limit_test = true;
  // The verdicts are set by hand, with no measurement behind them, so the test covers just how
  // they are written out. Index 1 is shown as "Trace 2".
  meas->limit_test_rst = LIMIT_FAIL;
  meas->limit_trace_rst[1] = LIMIT_FAIL;
  draw(panel);
  const uint32_t red = rgb(window::color_red), green = rgb(window::color_green);
  std::vector<int> red_rows;
  // Collecting the rows that hold red text gives the top edge and the total height without relying
  // on exact glyph shapes.
  for (int y = 0; y < 120; y++)
    if (text(6, y, 200, y, red)) red_rows.push_back(y);
  ASSERT_FALSE(red_rows.empty());
  EXPECT_GE(red_rows.front(), 6);
  EXPECT_GT(red_rows.back() - red_rows.front(), 20) << "two lines: \"Fail\" and \"Trace 2 Fail\"";
  EXPECT_GT(text(60, 26, 200, 60, red), 0u) << "the second line is the longer";
  EXPECT_EQ(text(60, 0, 200, 24, red), 0u);

  meas->limit_test_rst = LIMIT_PASS;
  // With its result off, the trace's line disappears and the overall verdict alone remains.
  meas->limit_trace_rst[1] = LIMIT_OFF;
  draw(panel);
  EXPECT_EQ(text(0, 0, 200, 100, red), 0u);
  EXPECT_GT(text(6, 6, 60, 30, green), 0u) << "\"Pass\"";
}

}  // namespace
}  // namespace test_chart_overlay

// The VSA charts' drawing and texts: symbol stems, the eye's sample positions, the constellation's equal
// scales and the error summary with its symbol rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vsa_fixture.h"

namespace test_vsa_charts {
namespace {

using vsat::vsa_t;

// Checks what the VSA window's charts draw and write for known samples, comparing recorded
// segments, points and texts with positions worked out through the charts' own coordinate methods.
// A test opens the window, takes a chart, and either passes an array straight to its draw method
// or fills the shared result buffer and refreshes the window. Recording has to be on before the
// drawing under test, and the panel's area is read after a refresh so that both use the same
// layout.
class VsaCharts : public vsa_t {
 protected:
  // The wave panel's screen area of window n.
  lv_area_t panel(int n) {
    lv_area_t c;
    // LVGL areas are absolute screen coordinates with both corners included, so the last column is
    // x1 + width - 1.
    lv_obj_get_coords(chart(n)->get_wave_panel(), &c);
    return c;
  }
};

TEST_F(VsaCharts, StemsEverySymbolFromTheZeroRowOrTheBottomEdge) {
  open();
  show(1, TRACE_DAT_MEAS_TIME, VSA_TRACE_FMT_REAL);  // centre-referenced
  ASSERT_EQ(trace()->set_y_div(0.5, nullptr, 1), 0);
  wnd_vsa_chart* ch = chart(1);
  ch->set_symb_sps(4);
  // At 4 points per symbol, indices 0, 4 and 8 are symbols, with the values 1, -1 and 0.75, so
  // stems run both up and down from a centred zero row. Index 12 would be past the ten points,
  // which leaves three stems.
  const float v[10] = {1, 0.2f, -0.3f, 0.1f, -1, 0.4f, 0.5f, -0.2f, 0.75f, 0};
  for (uint8_t pos : {REF_POS_CTR, REF_POS_TOP}) {
    SCOPED_TRACE(int(pos));
    ch->set_ref_pos(pos);
    ch->refresh();
    const lv_area_t c = panel(1);
    const int32_t h = lv_area_get_height(&c), w = lv_area_get_width(&c);
    // With the reference at the centre a stem starts on the row of value 0; with it at the top, it
    // starts on the panel's last row.
    const int32_t base = pos == REF_POS_CTR ? ch->y_pix(0, c.y1, h) : c.y2;
    if (pos == REF_POS_CTR) {
      EXPECT_NEAR(base, (c.y1 + c.y2) / 2.0, 1.0);
    }
    // Recording starts after the refresh, so the chart's own drawing stays out of the counts. The
    // second pass expects the same counts, so the list must start empty each time.
    record(true);
    lv_draw_line_dsc_t d;
    lv_draw_line_dsc_init(&d);
    d.color = window::color_yellow;
    ch->draw_vsa_trace(ch->get_wave_panel(), &c, v, 10, &d);
    std::vector<vsa_draw_rec::seg_t> stems, lines;
    for (const auto& s : vsa_draw_rec::segs()) {
      (s.kind == 'v' ? stems : lines).push_back(s);
    }
    ASSERT_EQ(stems.size(), 3u);
    // Ten points span w - 1 pixel steps in nine intervals. A panel 181 wide gives a step of 20 and
    // stems at offsets 0, 80 and 160.
    const double step = double(w - 1) / 9;
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(stems[i].a.x, c.x1 + std::lround(i * 4 * step)) << "stem at point " << i * 4;
      EXPECT_EQ(stems[i].a.y, base);
      EXPECT_EQ(stems[i].b.y, ch->y_pix(v[i * 4], c.y1, h));
      // The stem keeps its own dark red although the descriptor passed in is yellow; only the
      // joining line takes that colour.
      EXPECT_TRUE(vsa_draw_rec::same(stems[i].color, lv_color_make(153, 0, 0)));
    }
    ASSERT_EQ(lines.size(), 9u) << "the trace joins the ten points";
    EXPECT_EQ(lines[0].a.x, c.x1);
    EXPECT_EQ(lines[8].b.x, c.x1 + w - 1);
    EXPECT_TRUE(vsa_draw_rec::same(lines[0].color, window::color_yellow));
    record(false);
  }
}

TEST_F(VsaCharts, EyeFoldsTwoSymbolPeriodsOverMinusOneToOne) {
  open();
  show(1, TRACE_DAT_MEAS_TIME, VSA_TRACE_FMT_EYE_I);
  wnd_vsa_chart* ch = chart(1);
  ASSERT_NE(dynamic_cast<wnd_vsa_eye*>(ch), nullptr);
  ch->set_symb_sps(4);
  ch->refresh();
  const lv_area_t c = panel(1);
  const int32_t h = lv_area_get_height(&c);
  float v[9];
  // Every sample has a different value, so a segment's rows tell which two samples it joins.
  for (int j = 0; j < 9; j++) v[j] = 0.05f * j;
  // The chart's X coordinate is relative to the panel and needs the left edge added, while y_pix
  // is given the top edge and returns a screen row.
  auto X = [&](double x) { return c.x1 + ch->get_x_crd_by_val(x); };
  auto Y = [&](int j) { return ch->y_pix(v[j], c.y1, h); };
  record(true);
  lv_draw_line_dsc_t d;
  lv_draw_line_dsc_init(&d);
  ch->draw_vsa_eye(ch->get_wave_panel(), &c, v, 9, &d);
  const auto& s = vsa_draw_rec::segs();
  // Samples 1-3 at 0.25 .. 0.75; sample 4 reached at the right edge; then a new stroke from the left edge
  // through samples 5-7 at -0.75 .. -0.25 to sample 8 at 0.
  struct want_t {
    // Each row holds a segment's two ends as a position in symbol periods and a sample index.
    // Sample 5 lies at 5/4 - 2 = -0.75. The ends are compared in recorded order, so the fourth row
    // runs from the right edge back to sample 3.
    double ax;
    int aj;
    double bx;
    int bj;
  } want[] = {{0, 0, 0.25, 1},  {0.25, 1, 0.5, 2},     {0.5, 2, 0.75, 3},     {1, 4, 0.75, 3},
              {-1, 4, -0.75, 5}, {-0.75, 5, -0.5, 6}, {-0.5, 6, -0.25, 7}, {-0.25, 7, 0, 8}};
  // Nine samples give eight segments: sample 4 ends one stroke at 1 and begins the next at -1,
  // with no line back across the panel. The assertion also keeps the loop inside the table.
  ASSERT_EQ(s.size(), std::size(want));
  for (size_t i = 0; i < s.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s[i].a.x, X(want[i].ax));
    EXPECT_EQ(s[i].a.y, Y(want[i].aj));
    EXPECT_EQ(s[i].b.x, X(want[i].bx));
    EXPECT_EQ(s[i].b.y, Y(want[i].bj));
  }
}

TEST_F(VsaCharts, ConstellationHasEqualScalesAndRedSymbolPoints) {
  open();
  auto* cx = dynamic_cast<wnd_vsa_cx*>(chart(2));
  ASSERT_NE(cx, nullptr);
  cx->equal_scales(400, 200);
  EXPECT_NEAR(cx->get_x_range(), 2 * cx->get_y_range(), 1e-9);
  EXPECT_NEAR(cx->get_x_min(), -cx->get_x_max(), 1e-12);

  // Twelve samples at 4 points per symbol: symbol points at samples 0, 4 and 8, no trajectory.
  const uint32_t n = 12;
  meas()->vsa_size.dmd_time_size = n;
  cx->set_symb_sps(4);
  mtd_vsa_result_t* r = buf();
  // The symbol points become (-0.5, 0), (-0.1, 0.2) and (0.3, 0.4), far enough apart to be told
  // from each other.
  for (uint32_t i = 0; i < n; i++) r->vsa.dem.meas_time[i] = cf32_t{0.1f * i - 0.5f, 0.05f * i};
  record(true);
  win->refresh();
  sync();
  const lv_area_t c = panel(2);
  std::vector<lv_point_t> red;
  // The refresh draws the whole window, so the symbol points are picked out by their colour.
  for (const auto& p : vsa_draw_rec::pts())
    if (vsa_draw_rec::same(p.color, window::color_red)) {
      red.push_back(p.at);
      EXPECT_EQ(p.size.x, 3);
      EXPECT_EQ(p.size.y, 3);
    }
  ASSERT_EQ(red.size(), 3u);
  for (int k = 0; k < 3; k++) {
    const cf32_t& s = r->vsa.dem.meas_time[k * 4];
    EXPECT_EQ(red[k].x, c.x1 + cx->get_x_crd_by_val(s.re));
    EXPECT_EQ(red[k].y, c.y1 + cx->get_y_crd_by_val(s.im));
  }
  for (const auto& s : vsa_draw_rec::segs())
    EXPECT_FALSE(s.kind == 'l' && vsa_draw_rec::same(s.color, win->trace_s[2].color)) << "no trajectory line";
  // The panel's own shape sets the I range when drawn.
  EXPECT_NEAR(cx->get_x_range() / cx->get_y_range(), double(lv_area_get_width(&c)) / lv_area_get_height(&c), 1e-9);
}

// On a constellation a marker stands on the complex sample nearest its X value on its data kind's axis.
TEST_F(VsaCharts, ConstellationMarkerStandsOnTheNearestSample) {
  open();
  auto* cx = dynamic_cast<wnd_vsa_cx*>(chart(2));
  ASSERT_NE(cx, nullptr);
  mtd_vsa_result_t* r = buf();
  const uint32_t n = cx->get_x_cnt();
  // Keeps sample 17 inside the capture and n - 1 above zero for the division below.
  ASSERT_GT(n, 20u);
  // Periods of 7 and 5 make neighbouring samples differ in both parts, so a marker one sample off
  // would show.
  for (uint32_t k = 0; k < n; k++) r->vsa.dem.meas_time[k] = cf32_t{0.2f * float(k % 7) - 0.6f, 0.2f * float(k % 5) - 0.4f};
  mrk()->set_cur(0);
  mrk()->set_ref_tr(2, -1);
  double lo = 0, hi = 0;
  uint32_t pts = 0;
  mrk()->get_meas_x(&lo, &hi, &pts, nullptr, 0);
  ASSERT_EQ(pts, n);
  for (uint32_t want : {uint32_t(17), n / 2, n - 1}) {
    SCOPED_TRACE(want);
    // Sample k lies at lo + (hi - lo) * k / (n - 1), so n - 1 lands exactly on the axis end.
    ASSERT_GE(mrk()->set_x_val(lo + (hi - lo) * want / (n - 1)), 0);
    // The symbol is placed while the wave panel is drawn; the next frame shows it there.
    for (int f = 0; f < 2; f++) {
      win->refresh();
      sync();
    }
    lv_obj_t* mo = cx->get_mrk_obj(0);
    ASSERT_NE(mo, nullptr);
    EXPECT_FALSE(lv_obj_has_flag(mo, LV_OBJ_FLAG_HIDDEN));
    const cf32_t& s = r->vsa.dem.meas_time[want];
    // Object positions are relative to the parent, so the panel's corner is not added here as it
    // is for recorded points.
    const lv_point_t c =
        wndow_chart::mrk_corner({cx->get_x_crd_by_val(s.re), cx->get_y_crd_by_val(s.im)}, LV_ALIGN_BOTTOM_MID);
    EXPECT_EQ(lv_obj_get_x(mo), c.x);
    EXPECT_EQ(lv_obj_get_y(mo), c.y);
    EXPECT_TRUE(lv_obj_has_flag(chart(1)->get_mrk_obj(0), LV_OBJ_FLAG_HIDDEN)) << "not on the other charts";
  }
}

TEST_F(VsaCharts, ErrorTableRowsAndSummaryInPercent) {
  std::vector<uint32_t> s(40);
  for (uint32_t k = 0; k < s.size(); k++) s[k] = k % 16;
  // A row holds 32 symbols as hex digits in groups of eight, headed by the index of its first
  // symbol.
  EXPECT_EQ(wnd_vsa_err::symbol_to_str(s.data(), 16), "      0   01234567 89ABCDEF");
  EXPECT_EQ(wnd_vsa_err::symbol_to_str(s.data(), 40),
            "      0   01234567 89ABCDEF 01234567 89ABCDEF\n    32   01234567");
  EXPECT_EQ(wnd_vsa_err::symbol_to_str(s.data(), 0), "");
  EXPECT_EQ(wnd_vsa_err::num_to_str(1234, 4), "1234");
  // Each missing digit is padded with two spaces: 5 in three digits gets four. The row heads above
  // follow the same rule at four digits, six spaces before 0 and four before 32.
  EXPECT_EQ(wnd_vsa_err::num_to_str(5, 3), "    5");

  open();
  mtd_vsa_result_t* r = buf();
  // EVM and magnitude error are stored as fractions, rms, peak and symbol index in turn, and shown
  // times 100: 0.0068 reads 0.680 %.
  r->vsa.numberic.EVM = {0.0068f, 0.0123f, 17};
  r->vsa.numberic.Emag = {0.004f, 0.01f, 3};
  r->vsa.numberic.Epha = {0.35f, 1.25f, 40};
  ASSERT_EQ(meas()->set_syms(16), 0);
  for (uint32_t k = 0; k < 16; k++) r->vsa.dem.symbol[k] = k;
  auto* err = dynamic_cast<wnd_vsa_err*>(chart(3));
  ASSERT_NE(err, nullptr);
  win->refresh();
  const std::string t = err->result_text();
  EXPECT_EQ(t.substr(0, t.find('\n')), "EVM       =  0.680    %rms ");
  EXPECT_NE(t.find("     1.230    % pk at sym   17\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Mag Err   =  0.400    %rms \n     1.000    % pk at sym    3\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Pha Err   =  0.350    deg   \n     1.250    deg pk at sym   40\n"), std::string::npos)
      << "the phase stays in degrees: " << t;
  EXPECT_EQ(err->symbol_text(), "      0   01234567 89ABCDEF");
}

// Before the first demodulation the summary shows dashes in every figure's place and the symbol table is
// empty: zeros would read as a perfect signal and decided symbols. The first demodulated result fills both.
TEST_F(VsaCharts, NoFiguresOrSymbolsBeforeTheFirstDemodulation) {
  open();
  ASSERT_EQ(meas()->set_syms(16), 0);
  auto* err = dynamic_cast<wnd_vsa_err*>(chart(3));
  ASSERT_NE(err, nullptr);
  win->refresh();
  EXPECT_EQ(err->result_text(),
            "EVM       =    ---    %rms \n       ---    % pk at sym  ---\n"
            "Mag Err   =    ---    %rms \n       ---    % pk at sym  ---\n"
            "Pha Err   =    ---    deg   \n       ---    deg pk at sym  ---\n");
  EXPECT_EQ(err->symbol_text(), "");

  mtd_vsa_result_t* r = buf();
  // Only the error figures change between the two refreshes. The symbol buffer is left untouched,
  // yet the table goes from empty to sixteen zeros, so zero symbols must not themselves count as
  // missing data.
  r->vsa.numberic.EVM = {0.136f, 0.3f, 5};
  r->vsa.numberic.Emag = {0.05f, 0.1f, 2};
  r->vsa.numberic.Epha = {4.5f, 9.0f, 7};
  win->refresh();
  const std::string t = err->result_text();
  EXPECT_EQ(t.substr(0, t.find('\n')), "EVM       = 13.600    %rms ");
  EXPECT_EQ(t.find("---"), std::string::npos) << t;
  EXPECT_EQ(err->symbol_text(), "      0   00000000 00000000") << "a carrier decided as symbol 0 throughout";
}

TEST_F(VsaCharts, MarkerReadOutNamesTheShownMarker) {
  open();
  mrk()->set_cur(2);
  mrk()->set_ref_tr(1, -1);
  // Marker 0 becomes current without being put on this chart's trace, which leaves index 2 the
  // only one placed there; the text counts from 1.
  mrk()->set_cur(0);
  win->refresh();
  EXPECT_EQ(chart(1)->mrk_text(0), "Mkr3:") << "the highest marker on the chart when the current one is elsewhere";
  // Index 1 now shares the trace with index 2. Being current, it is named although the other is
  // higher.
  mrk()->set_cur(1);
  mrk()->set_ref_tr(1, -1);
  mrk()->set_type(MARKER_TYPE_DELTA, -1);
  chart(1)->refresh();
  // The two leading bytes are the UTF-8 form of the Greek capital delta, put before the name of a
  // delta marker.
  EXPECT_EQ(chart(1)->mrk_text(0), "\xCE\x94Mkr2:");
  EXPECT_EQ(chart(1)->mrk_text(2), "Ampt:");
  chart(0)->refresh();
  EXPECT_EQ(chart(0)->mrk_text(0), "") << "no marker on trace 1";
}

}  // namespace
}  // namespace test_vsa_charts

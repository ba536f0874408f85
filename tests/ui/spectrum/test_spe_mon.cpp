// The spectrum monitor: its palette and line rule, the waterfall drawn newest at the bottom, the
// indicator's selection of a sweep and the information line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "parameter/sa/parm_sa_meas.h"
#include "spectrum_fixture.h"
#include "ui/spectrum/wnd_spec_meas.h"

namespace test_spe_mon {
namespace {

constexpr float NEG_INF = -std::numeric_limits<float>::infinity();

uint32_t rgb(lv_color_t c) { return (uint32_t(c.ch.red) << 16) | (uint32_t(c.ch.green) << 8) | c.ch.blue; }

TEST(SpeMonPalette, RunsFromBlueThroughCyanToMagenta) {
  std::vector<lv_color_t> p(300);
  wnd_spe_mon::palette_build(p.data(), 300);
  const struct {
    int i;
    uint32_t want;
  } cases[] = {{0, 0x0000FF}, {59, 0x00FAFF}, {60, 0x00FFFF}, {120, 0x00FF00}, {180, 0xFFFF00}, {299, 0xFF00FA}};
  for (const auto& c : cases) {
    EXPECT_EQ(rgb(p[c.i]), c.want) << c.i;
    EXPECT_EQ(p[c.i].ch.alpha, 0xFF) << c.i;
  }
}

TEST(SpeMonLine, ARowStartingNonFiniteIsBlackAndSpansDifferByAtMostOnePixel) {
  std::vector<lv_color_t> plt(300);
  wnd_spe_mon::palette_build(plt.data(), 300);
  const amp_t range[2] = {0, -100};
  std::vector<lv_color_t> line(1000);
  std::vector<amp_t> row(101, -50);
  row[0] = NEG_INF;
  wnd_spe_mon::color_panel_buf_line(row.data(), 101, range, plt.data(), line.data(), 1000);
  for (const lv_color_t& c : line) ASSERT_EQ(c.full, 0xFF000000u) << "opaque black";

  // Each point its own colour: the runs of equal pixels are the points' spans.
  for (int i = 0; i < 101; i++) row[i] = -100.0f + float(i) * 0.99f;
  wnd_spe_mon::color_panel_buf_line(row.data(), 101, range, plt.data(), line.data(), 1000);
  std::vector<int> runs{1};
  for (int x = 1; x < 1000; x++) {
    if (rgb(line[x]) == rgb(line[x - 1])) runs.back()++;
    else runs.push_back(1);
  }
  ASSERT_EQ(runs.size(), 101u);
  const auto mm = std::minmax_element(runs.begin(), runs.end());
  EXPECT_LE(*mm.second - *mm.first, 1);
  // Levels at or above the top take the magenta end, at or below the bottom the blue end.
  const amp_t ends[2] = {5, -120};
  wnd_spe_mon::color_panel_buf_line(ends, 2, range, plt.data(), line.data(), 2);
  EXPECT_EQ(rgb(line[0]), 0xFF00FAu);
  EXPECT_EQ(rgb(line[1]), 0x0000FFu);
}

class SpeMon : public spect::spec_t {
 protected:
  wnd_spe_mon* show() {
    sa().meas.base.meas_opt = MEASURE_SPEC_MNT;
    win->refresh();
    auto* m = dynamic_cast<wnd_spe_mon*>(win->get_wnd_meas());
    EXPECT_NE(m, nullptr);
    return m;
  }
};

TEST_F(SpeMon, StartsBlackAndDrawsTheNewestRowAtTheBottom) {
  open();
  buf()->meas.spemon.trace[0][0] = -20;
  auto* m = show();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(buf()->meas.spemon.trace[0][0], NEG_INF) << "the history starts at minus infinity";
  EXPECT_EQ(buf()->meas.spemon.trace[299][40000], NEG_INF);

  sa().ampt.base.y_attr.ref = 0;
  sa().ampt.base.y_attr.div = 10;
  buf()->data.info.set.sweep.points = 101;
  for (int i = 0; i < 101; i++) buf()->meas.spemon.trace[0][i] = -5;   // newest: index 285
  for (int i = 0; i < 101; i++) buf()->meas.spemon.trace[1][i] = -95;  // the one before: index 15
  const lv_point_t res = m->get_res();
  ASSERT_GT(res.x, 500);
  ASSERT_EQ(res.y, 300);
  const lv_area_t all{0, 0, 1279, 799};
  m->monitor_redraw(&all);
  const lv_color_t* px = m->get_rgb();
  const lv_color_t* plt = m->get_palette();
  const size_t W = size_t(res.x);
  EXPECT_EQ(rgb(px[299 * W + 10]), rgb(plt[285]));
  EXPECT_EQ(rgb(px[298 * W + W - 1]), rgb(plt[15]));
  EXPECT_EQ(px[297 * W + 10].full, 0xFF000000u) << "rows still at minus infinity are opaque black";
}

TEST_F(SpeMon, InformationLineAndIndicatorDrag) {
  open();
  auto* m = show();
  ASSERT_NE(m, nullptr);
  sa().meas.amk.spemon.dis_trace = 0;
  buf()->meas.spemon.run_ms = 12345;
  m->refresh();
  EXPECT_STREQ(lv_label_get_text(m->get_attr()), "Display Trace : 1; 12.345s");

  lv_obj_update_layout(lv_scr_act());
  lv_obj_t* ind = m->get_indicator();
  lv_obj_t* track = lv_obj_get_parent(ind);
  const lv_coord_t x = (ind->coords.x1 + ind->coords.x2) / 2;
  const struct {
    lv_coord_t y;
    int32_t index;
  } drags[] = {{lv_coord_t(track->coords.y1 - 40), 299}, {lv_coord_t(track->coords.y1 + 5 + 100), 199},
               {lv_coord_t(track->coords.y2 + 40), 0}};
  for (const auto& d : drags) {
    // The press starts on the indicator and the finger moves to the target.
    lv_obj_update_layout(lv_scr_act());
    const lv_point_t c{x, lv_coord_t((ind->coords.y1 + ind->coords.y2) / 2)};
    touch({c});
    run(20);
    touch({lv_point_t{x, d.y}});
    run(20);
    lift();
    run(20);
    EXPECT_EQ(sa().meas.amk.spemon.dis_trace, d.index) << d.y - track->coords.y1;
    m->refresh();
  }
}

// A remote client picks the displayed sweep on the dispatch thread under the model's lock while the user
// drags the indicator, which picks it too (ThreadSanitizer reports either side without the lock of the
// drag's dispatch). With no client about, a drag above the track picks the oldest sweep.
TEST_F(SpeMon, IndicatorDragsMeetRemoteSetters) {
  open();
  auto* m = show();
  ASSERT_NE(m, nullptr);
  lv_obj_t* ind = m->get_indicator();
  lv_obj_t* track = lv_obj_get_parent(ind);
  auto drag_to = [&](lv_coord_t y) {
    lv_obj_update_layout(lv_scr_act());
    const lv_coord_t x = (ind->coords.x1 + ind->coords.x2) / 2;
    touch({lv_point_t{x, lv_coord_t((ind->coords.y1 + ind->coords.y2) / 2)}});
    run(20);
    touch({lv_point_t{x, y}});
    run(20);
    lift();
    run(20);
  };
  auto client = remote_client([&](int i) { (void)win->sa_meas->set_mon_trace(double(1 + i % 300)); });
  for (int k = 0; k < 6; k++) drag_to(lv_coord_t(track->coords.y1 + 5 + 40 * k));
  client.reset();
  drag_to(lv_coord_t(track->coords.y1 - 40));
  EXPECT_EQ(sa().meas.amk.spemon.dis_trace, 299);
}

}  // namespace
}  // namespace test_spe_mon

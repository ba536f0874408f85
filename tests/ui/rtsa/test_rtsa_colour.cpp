// The density and spectrogram colour arithmetic alone: cell index and opacity, the pre-processing of a
// density result, the image row stretch and column spread, the palette, the hue positions and the mask
// coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "measure/mtd_result.h"
#include "ui/base/wnd_mon.h"
#include "ui/rtsa/rtsa_colour.h"
#include "ui/rtsa/wnd_rtsa.h"

namespace test_rtsa_colour {
namespace {

parm_meas_density_t hues(float low, float high, bool truncate) {
  parm_meas_density_t s{};
  s.low_hue = low;
  s.high_hue = high;
  s.hue_truncate = truncate;
  return s;
}

TEST(RtsaColour, CellIndexByRatioAndTruncation) {
  const struct {
    double v;
    float low, high;
    bool truncate;
    int want;
  } table[] = {
      {80, 10, 60, false, 199}, {80, 10, 60, true, 0},  // above the highest hue
      {5, 10, 60, false, 1},    {5, 10, 60, true, 0},   // below the lowest
      {10, 10, 60, false, 1},                           // at the lowest: 0 raised to 1
      {60, 10, 60, false, 199},                         // at the highest
      {35, 10, 60, false, 99},                          // (35 - 10) x 199 / 50 = 99.5
      {30, 30, 30, false, 1},   {30, 30, 30, true, 1},  // equal hues at that ratio
      {31, 30, 30, false, 199}, {31, 30, 30, true, 0},  // equal hues, above
      {29, 30, 30, false, 1},   {29, 30, 30, true, 0},  // equal hues, below
      {NAN, 10, 60, false, 0},
  };
  for (const auto& t : table)
    EXPECT_EQ(rtsa_colour::cell_index(t.v, hues(t.low, t.high, t.truncate)), t.want)
        << t.v << " in " << t.low << ".." << t.high << (t.truncate ? " truncated" : "");
}

TEST(RtsaColour, OpacityFallsWithTheCountdown) {
  EXPECT_EQ(rtsa_colour::cell_alpha(10, 10), 255u);
  EXPECT_EQ(rtsa_colour::cell_alpha(5, 10), 127u);
  EXPECT_EQ(rtsa_colour::cell_alpha(1, 500), 0u);
  EXPECT_EQ(rtsa_colour::cell_alpha(5, 0), 0u);
}

TEST(RtsaColour, PreProcessingOnceAndUnshownCellsClear) {
  auto r = std::make_unique<mtd_rtsa_result_t>();
  density_t& d = r->meas.density;
  d.height = RT_DENSITY_HEIGHT;
  d.points = RT_POINTS;
  d.aftercountmax = 10;
  d.data[0] = 0.5f, d.aftercount[0] = 5;   // shown, half faded
  d.data[1] = 0.9f, d.aftercount[1] = 0;   // its persistence ran out
  d.data[2] = 0.02f, d.aftercount[2] = 10; // below the lowest hue
  const parm_meas_density_t s = hues(10, 60, false);
  wnd_rtsa::density_pre_deal(&d, &s);
  EXPECT_TRUE(d.data_pre_deal);
  EXPECT_FLOAT_EQ(d.data[0], 159);  // (50 - 10) x 199 / 50 = 159.2
  EXPECT_EQ(d.aftercount[0], 127u);
  EXPECT_FLOAT_EQ(d.data[1], 0);
  EXPECT_FLOAT_EQ(d.data[2], 1);
  EXPECT_EQ(d.aftercount[2], 255u);
  // A second call over the same image changes nothing.
  d.data[0] = 0.5f;
  wnd_rtsa::density_pre_deal(&d, &s);
  EXPECT_FLOAT_EQ(d.data[0], 0.5f);
  wnd_rtsa::density_pre_deal(nullptr, &s);
  wnd_rtsa::density_pre_deal(&d, nullptr);
}

TEST(RtsaColour, MoreCellsThanTheArraysHoldAreCutAndReported) {
  auto r = std::make_unique<mtd_rtsa_result_t>();
  density_t& d = r->meas.density;
  d.height = 200;
  d.points = RT_POINTS;
  d.aftercountmax = 1;
  d.data[RT_DENSITY_CELLS - 1] = 0.5f, d.aftercount[RT_DENSITY_CELLS - 1] = 1;
  const parm_meas_density_t s = hues(0, 100, false);
  testing::internal::CaptureStderr();
  wnd_rtsa::density_pre_deal(&d, &s);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[DBG][f: density_pre_deal(),l:"), std::string::npos);
  EXPECT_NE(err.find("*****"), std::string::npos);
  EXPECT_FLOAT_EQ(d.data[RT_DENSITY_CELLS - 1], 99);
}

TEST(RtsaColour, ImageRowsStretchTheDensityRows) {
  for (uint32_t r : {0u, 1u, 2u, 199u, 200u, 398u, 399u})
    EXPECT_EQ(rtsa_colour::source_row(r, 400, 100), uint32_t(std::lround(r * 99.0 / 399))) << r;
  EXPECT_EQ(rtsa_colour::source_row(0, 1, 100), 0u);
  EXPECT_EQ(rtsa_colour::source_row(60, 50, 100), 99u) << "never past the last row";
}

// A plot wider than the density's columns spreads them exactly as the spectrogram spreads a line's points
// over its waterfall (a line whose point i has value i through an identity palette shows i in each pixel),
// so both show a frequency in the same column; a narrower plot shows the first column each pixel covers.
TEST(RtsaColour, ImageColumnsSpreadTheDensityColumnsAsTheSpectrogramDoes) {
  constexpr uint32_t N = 900;
  std::vector<float> line(N);
  std::vector<lv_color32_t> plt(N);
  for (uint32_t i = 0; i < N; i++) {
    line[i] = float(i) + 0.5f;
    plt[i].full = i;
  }
  const float range[2] = {float(N), 0};
  for (uint32_t w : {900u, 901u, 965u, 978u, 1799u, 1800u}) {
    std::vector<lv_color32_t> row(w);
    wnd_mon::color_panel_buf_line(line.data(), N, range, plt.data(), row.data(), w, N);
    for (uint32_t x = 0; x < w; x++) ASSERT_EQ(rtsa_colour::source_column(x, w, N), row[x].full) << w << " " << x;
  }
  EXPECT_EQ(rtsa_colour::source_column(0, 450, N), 0u);
  EXPECT_EQ(rtsa_colour::source_column(449, 450, N), 898u);
  EXPECT_EQ(rtsa_colour::source_column(5, 0, N), 0u);
}

// A plot lower than 200 pixels builds fewer entries than the indices need: the rest take the last colour.
TEST(RtsaColour, ThePaletteDefinesEveryIndexOnALowPlot) {
  std::vector<lv_color_t> plt(rtsa_colour::PALETTE_MAX);
  for (auto& c : plt) c.full = 0x12345678;
  EXPECT_EQ(rtsa_colour::palette_fill(plt.data(), 150, 0, 0), 150u);
  for (uint32_t i = 150; i <= 199; i++) EXPECT_EQ(plt[i].full, plt[149].full) << i;
  EXPECT_NE(plt[0].full, plt[149].full);
  EXPECT_EQ(rtsa_colour::palette_fill(plt.data(), 5000, 0, 0), rtsa_colour::PALETTE_MAX);
  EXPECT_EQ(rtsa_colour::palette_fill(plt.data(), 0, 0, 0), 2u);

  std::vector<lv_color_t> card(rtsa_colour::CARD_W * 150);
  rtsa_colour::card_fill(card.data(), plt.data(), 150);
  EXPECT_EQ(card[0].full, plt[149].full) << "the top row shows the last entry";
  EXPECT_EQ(card[149 * rtsa_colour::CARD_W + 21].full, plt[0].full) << "the bottom row the first";
}

TEST(RtsaColour, AutomaticHuePositions) {
  // Reference -10 dBm, 10 dB per division: the axis runs from -110 to -10.
  const struct {
    float max, min;
    int ref, bottom;
  } table[] = {
      {-10, -110, 100, 0},  // the whole range
      {0, -200, 100, 0},    // beyond both ends
      {-15, -25, 95, 85},   // a narrow signal near the top: a span of 10 kept
      {-15, -24, 95, 85},   // a span of 9: the bottom pushed to 10 below
      {-105, -108, 10, 0},  // near the bottom: the reference at least 10
      {-50, -60, 60, 50},
  };
  for (const auto& t : table) {
    const rtsa_colour::hue_pos_t p = rtsa_colour::hue_positions(t.max, t.min, -10, 10);
    EXPECT_EQ(p.ref, t.ref) << t.max << " " << t.min;
    EXPECT_EQ(p.bottom, t.bottom) << t.max << " " << t.min;
    EXPECT_LE(p.bottom + 10, p.ref);
  }
  const rtsa_colour::hue_pos_t z = rtsa_colour::hue_positions(-10, -20, -10, 0);
  EXPECT_EQ(z.ref, 100);
  EXPECT_EQ(z.bottom, 0);
}

// Masks on a plot of W = 899 over 100 .. 200 Hz, x = frequency - 100 scaled by 8.99, y = -amplitude.
TEST(RtsaColour, MaskCoordinates) {
  const int32_t W = 899;
  auto x_of = [](double f) { return int32_t(std::lround((f - 100) * 8.99)); };
  auto y_of = [](double a) { return int32_t(std::lround(-a)); };
  using pts_t = std::vector<sa_pt_t>;
  using crd_t = std::vector<lv_point_t>;
  const struct {
    const char* name;
    pts_t pts;
    crd_t want;
  } table[] = {
      {"none in range", {{10, -5}, {50, -6}}, {{0, 0}, {W, 0}}},
      {"empty", {}, {{0, 0}, {W, 0}}},
      {"exactly at start and stop", {{100, -10}, {150, -20}, {200, -30}}, {{0, 10}, {450, 20}, {W, 30}, {W, 30}}},
      {"below start skipped, interpolated at both ends",
       {{50, -10}, {150, -20}, {250, -40}},
       {{0, 15}, {450, 20}, {W, 30}}},
      {"no predecessor at start, none reaches stop", {{120, -10}, {180, -20}}, {{0, 0}, {180, 10}, {719, 20}, {W, 0}}},
      {"first point beyond stop", {{300, -10}}, {{0, 0}, {W, 10}}},
  };
  for (const auto& t : table) {
    const crd_t got = rtsa_colour::mask_coords(t.pts, 100, 200, W, x_of, y_of);
    ASSERT_EQ(got.size(), t.want.size()) << t.name;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].x, t.want[i].x) << t.name << " " << i;
      EXPECT_EQ(got[i].y, t.want[i].y) << t.name << " " << i;
    }
  }
}

}  // namespace
}  // namespace test_rtsa_colour

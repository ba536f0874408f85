// Auto-tune's search decisions, driven by a stand-in sweep that shows one carrier (or none) in the peak
// table the way the swept engine would.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/mtd_autotune.h"

namespace test_autotune {
namespace {

constexpr double FMAX = 3.2e9;

struct carrier_t {
  double freq = 0;
  float power = -200;
  float excursion = 0;  // above the noise in the sweep
};

// The peak table of a 1001-point sweep of a's range: the carrier on its nearest point when it lies inside.
mtd_peak_t sweep(const autotune_t& a, const carrier_t& c) {
  mtd_peak_t t{};
  for (auto& e : t.table) e.pt_id = -1;
  double step = (a.stop - a.start) / (AUTOTUNE_POINTS - 1);
  if (c.excursion > 0 && c.freq >= a.start && c.freq <= a.stop) {
    auto i = int32_t(std::lround((c.freq - a.start) / step));
    t.table[0].pt_id = i;
    t.table[0].frequency = a.start + i * step;
    t.table[0].power = c.power;
    t.table[0].pk_excurion = c.excursion;
  }
  return t;
}

struct run_t {
  autotune_t a;
  std::vector<uint8_t> att;      // attenuation of every iteration
  std::vector<double> span;      // span of every iteration
  mtd_peak_t last{};
};

run_t run(const carrier_t& c) {
  run_t r;
  autotune_init(r.a, FMAX);
  for (int guard = 0; guard < 500 && autotune_begin(r.a); ++guard) {
    EXPECT_GE(r.a.rbw, AUTOTUNE_RBW_MIN);
    r.att.push_back(r.a.att);
    r.span.push_back(r.a.stop - r.a.start);
    r.last = sweep(r.a, c);
    if (autotune_judge(r.a, r.last)) break;
  }
  return r;
}

TEST(AutoTune, StrongCarrierIsCentredInShrinkingSpans) {
  run_t r = run({100e6, 0, 70});
  ASSERT_TRUE(autotune_found(r.a));
  EXPECT_EQ(r.a.center_count, 2u);
  double centre = r.a.start + (r.a.stop - r.a.start) / 2;
  double span = r.a.stop - r.a.start;
  EXPECT_NEAR(centre, 100e6, span / 1000 + 1);  // within a point of the carrier
  EXPECT_LT(span, 200e6);
  EXPECT_GE(r.a.start, 5e6);
  for (size_t k = 1; k < r.span.size(); ++k) EXPECT_LE(r.span[k], r.span[k - 1] + 1) << k;
  // The last zoom steps are 1-2-5 spans.
  double lead = span / std::pow(10, std::floor(std::log10(span)));
  EXPECT_TRUE(std::fabs(lead - 1) < 1e-9 || std::fabs(lead - 2) < 1e-9 || std::fabs(lead - 5) < 1e-9) << span;
  // A strong carrier needs no attenuation change.
  for (uint8_t att : r.att) EXPECT_EQ(att, 40);
  EXPECT_FLOAT_EQ(r.last.table[0].power, 0);

  // The noise estimate follows the attenuation (40 dB: -20 dBm): a -20 dBm carrier is taken only once
  // the attenuation is 20 dB.
  r = run({100e6, -20, 70});
  ASSERT_TRUE(autotune_found(r.a));
  EXPECT_EQ(r.att.front(), 40);
  EXPECT_EQ(r.att.back(), 20);
  EXPECT_NEAR(r.a.mid, 100e6, (r.a.stop - r.a.start) / 1000 + 1);
}

TEST(AutoTune, NoSignalWalksTheAttenuationDownThenGivesUp) {
  run_t r = run({});
  EXPECT_FALSE(autotune_found(r.a));
  std::vector<uint8_t> want = {40, 30, 20, 10};
  want.insert(want.end(), AUTOTUNE_REPEAT_MAX, 0);
  EXPECT_EQ(r.att, want);
  for (double s : r.span) EXPECT_DOUBLE_EQ(s, FMAX - 5e6);
}

TEST(AutoTune, CarrierNearTheLowEndKeepsTheRangeAboveFiveMegahertz) {
  // 8 MHz is the first point of the full range (a carrier on point 0 is never taken).
  run_t r = run({8e6, 0, 60});
  ASSERT_TRUE(autotune_found(r.a));
  EXPECT_NEAR(r.span[1], 0.1 * (FMAX - 5e6), 1);  // the first zoom: 5 MHz up to a tenth of the span
  EXPECT_GE(r.a.start, 5e6 - 1);
  EXPECT_NEAR(r.a.mid, 8e6, (r.a.stop - r.a.start) / 500 + 1);
}

TEST(AutoTune, CarrierNearTheTopStaysInsideTheRange) {
  run_t r = run({FMAX - 20e6, 0, 60});
  EXPECT_LE(r.a.stop, FMAX + 1);
  ASSERT_TRUE(autotune_found(r.a));
  EXPECT_NEAR(r.a.mid, FMAX - 20e6, (r.a.stop - r.a.start) / 500 + 1);
}

TEST(AutoTune, WeakCarrierIsCentredOnlyWithoutAttenuation) {
  // Only 30 dB out of the noise: zoomed in at 40 dB attenuation, centred only once it is 0 dB.
  run_t r = run({500e6, 0, 30});
  ASSERT_TRUE(autotune_found(r.a));
  std::vector<uint8_t> want = {40, 40, 40, 40, 30, 20, 10, 0, 0};  // two centring sweeps at 0 dB
  EXPECT_EQ(r.att, want);
  EXPECT_EQ(r.a.center_count, 2u);
  EXPECT_NEAR(r.a.mid, 500e6, (r.a.stop - r.a.start) / 500 + 1);
}

TEST(AutoTune, PeaksThatAreNotSignalsAreNotTaken) {
  // Excursion of 15 dB or less, or a level within 10 dB of the noise even at 0 dB: nothing found.
  for (carrier_t c : {carrier_t{1e9, 0, 15}, carrier_t{1e9, -50, 60}}) {
    run_t r = run(c);
    EXPECT_FALSE(autotune_found(r.a));
    EXPECT_EQ(r.att.size(), 4 + AUTOTUNE_REPEAT_MAX);
  }
}

}  // namespace
}  // namespace test_autotune

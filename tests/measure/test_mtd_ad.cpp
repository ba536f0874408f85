// Metrics and trace updates of the analog demodulation engine on synthetic spectra and waveforms.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "measure/mtd_ad.h"
#include "measure/mtd_meas.h"
#include "measure/trace_frame.h"

namespace {

constexpr uint32_t L = 1024;    // FFT length
constexpr double FS = 1024;     // 1 Hz per bin
constexpr double CH_BW = 1000;  // bins 1 .. 499 count

struct spectrum_case {
  const char* name;
  uint32_t extra_bin;  // where the residual sits: a noise bin or a harmonic
  double residual;     // residual power, the tone has power 1
  double dis, sinad, snr, thd;
};

TEST(AdModulation, MetricsFollowThePowerSums) {
  const double r = 1.0 / 99;  // 1 % of the total power
  const spectrum_case cases[] = {
      {"noise", 37, r, 0.1, 20.0, 10 * std::log10(99.0), 0.0},
      {"second harmonic", 20, r, 0.1, 20.0, INFINITY, 0.1},
      {"clean tone", 37, 0.0, 0.0, INFINITY, INFINITY, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> A(L, 0.0f);
    A[10] = 1.0f;
    A[c.extra_bin] = float(std::sqrt(c.residual));
    mode_metrics m{};
    mtd_ad::arithmetic_modulation(A.data(), L, FS, CH_BW, &m);
    EXPECT_DOUBLE_EQ(m.mod_freq, 10.0);
    EXPECT_NEAR(m.DIS, c.dis, 1e-6);
    if (std::isinf(c.sinad)) EXPECT_TRUE(std::isinf(m.SINAD) && m.SINAD > 0);
    else EXPECT_NEAR(m.SINAD, c.sinad, 1e-5);
    if (std::isinf(c.snr)) EXPECT_TRUE(std::isinf(m.SNR) && m.SNR > 0);
    else EXPECT_NEAR(m.SNR, c.snr, 1e-5);
    EXPECT_NEAR(m.THD, c.thd, 1e-6);
  }
}

TEST(AdModulation, ToneBandSpreadsOverNeighboursAboveAQuarterOfThePeakPower) {
  // A windowed tone leaks into the next bins; they belong to the signal, not to the distortion.
  std::vector<float> A(L, 0.0f);
  A[99] = 0.6f;
  A[100] = 1.0f;
  A[101] = 0.6f;
  A[350] = 0.1f;
  mode_metrics m{};
  mtd_ad::arithmetic_modulation(A.data(), L, FS, CH_BW, &m);
  const double ps = 1 + 2 * 0.36, pt = ps + 0.01;
  EXPECT_NEAR(m.DIS, std::sqrt(0.01 / pt), 1e-6);
  EXPECT_NEAR(m.SNR, 10 * std::log10(ps / 0.01), 1e-4);
  EXPECT_DOUBLE_EQ(m.mod_freq, 100.0);
}

TEST(AdModulation, BinsBeyondHalfTheChannelAreIgnoredAndNoBinsGiveNaN) {
  std::vector<float> A(L, 0.0f);
  A[10] = 1.0f;
  A[600] = 5.0f;  // above half the channel: neither the tone nor noise
  mode_metrics m{};
  m.carr_pwr = -7;
  mtd_ad::arithmetic_modulation(A.data(), L, FS, CH_BW, &m);
  EXPECT_DOUBLE_EQ(m.mod_freq, 10.0);
  EXPECT_NEAR(m.DIS, 0.0, 1e-9);
  EXPECT_EQ(m.carr_pwr, -7);  // left to the caller

  mtd_ad::arithmetic_modulation(A.data(), L, FS, 2.0, &m);  // half a bin of channel
  EXPECT_TRUE(std::isnan(m.SINAD) && std::isnan(m.mod_freq) && std::isnan(m.DIS));
  mtd_ad::arithmetic_modulation(nullptr, L, FS, CH_BW, &m);
  EXPECT_TRUE(std::isnan(m.SNR));
}

TEST(AdModulation, AmCarrierIsTheChannelPowerLessTheSidebands) {
  EXPECT_NEAR(mtd_ad::am_carrier_power(0.0, 0.5), -10 * std::log10(1.125), 1e-9);
  EXPECT_NEAR(mtd_ad::am_carrier_power(-20.0, 0.0), -20.0, 1e-9);
  EXPECT_TRUE(std::isinf(mtd_ad::am_carrier_power(-INFINITY, 0.5)));
}

TEST(AdPeak, RowsFromLiveOrAveragedAndHoldTraces) {
  const uint32_t n = 1000;
  std::vector<float> live(n), avg(n), hi(n, 0.25f), lo(n, -0.75f);
  for (uint32_t k = 0; k < n; ++k) {
    live[k] = float(0.5 * std::sin(2 * M_PI * k / 100));
    avg[k] = 0.2f * live[k];
  }
  const float* w[4] = {live.data(), avg.data(), hi.data(), lo.data()};
  double rows[2][4] = {};
  mtd_ad::arithmetic_pk(w, n, false, rows);
  EXPECT_NEAR(rows[0][0], 0.5, 1e-6);
  EXPECT_NEAR(rows[0][1], -0.5, 1e-6);
  EXPECT_NEAR(rows[0][2], 0.5, 1e-6);
  EXPECT_NEAR(rows[0][3], 0.5 / std::sqrt(2.0), 1e-6);
  EXPECT_EQ(rows[1][0], 0.0);  // untouched without averaging

  mtd_ad::arithmetic_pk(w, n, true, rows);
  EXPECT_NEAR(rows[0][2], 0.1, 1e-6);
  EXPECT_NEAR(rows[1][0], 0.25, 1e-7);
  EXPECT_NEAR(rows[1][1], -0.75, 1e-7);
  EXPECT_NEAR(rows[1][2], 0.5, 1e-7);
  EXPECT_NEAR(rows[1][3], std::sqrt((0.0625 + 0.5625) / 2), 1e-6);
}

TEST(AdTraceUpdate, CompareKindsAndBadCounts) {
  float tr[3] = {1, 5, 3};
  const float d[3] = {2, 2, 2};
  EXPECT_EQ(mtd_ad::trace_update_from_dmd_cmp(1, tr, d, 3, 1), 3);
  EXPECT_EQ(tr[0], 2);
  EXPECT_EQ(tr[1], 5);
  EXPECT_EQ(mtd_ad::trace_update_from_dmd_cmp(1, tr, d, 3, 2), 3);
  EXPECT_EQ(tr[1], 2);
  EXPECT_EQ(tr[2], 2);
  const float e[3] = {9, 9, 9};
  EXPECT_EQ(mtd_ad::trace_update_from_dmd_cmp(1, tr, e, 3, 0), 3);
  EXPECT_EQ(tr[0], 9);
  EXPECT_EQ(mtd_ad::trace_update_from_dmd_cmp(1, tr, e, 0, 0), -22);
  EXPECT_EQ(mtd_ad::trace_update_from_dmd_cmp(1, tr, e, MTD_TRACE_PTS_MAX + 1, 0), -22);
}

TEST(AdTraceUpdate, MovingAverageOverTheLastNPasses) {
  auto tf = std::make_unique<trace_frame_t>();
  mtd_meas::trace_frame_reset(tf.get(), true);
  tf->info.avg_hold_num = 3;
  std::vector<float> trace(AD_TRACE_PTS), d(AD_TRACE_PTS);
  const float pass[] = {3, 6, 9, 12, 15};
  const float want[] = {3, 4.5, 6, 9, 12};  // the mean of at most the last three
  for (int p = 0; p < 5; ++p) {
    std::fill(d.begin(), d.end(), pass[p]);
    d[7] = 2 * pass[p];
    ASSERT_EQ(mtd_ad::trace_update_from_dmd_avg(1, trace.data(), d.data(), AD_TRACE_PTS, tf.get()),
              int32_t(AD_TRACE_PTS));
    EXPECT_FLOAT_EQ(trace[0], want[p]) << "pass " << p;
    EXPECT_FLOAT_EQ(trace[7], 2 * want[p]) << "pass " << p;
    EXPECT_FLOAT_EQ(trace[AD_TRACE_PTS - 1], want[p]) << "pass " << p;
  }
  EXPECT_EQ(mtd_ad::trace_update_from_dmd_avg(1, trace.data(), d.data(), 0, tf.get()), -22);
}

TEST(AdPrint, NameValuesAndTerminator) {
  const float v[3] = {1.5f, -2.0f, 0.25f};
  EXPECT_EQ(mtd_ad::print_data("x", v, 3, false), "x=[1.5,-2,0.25];\r\n\r\n");
  EXPECT_EQ(mtd_ad::print_data("e", nullptr, 0, false), "e=[];\r\n\r\n");
}

}  // namespace

// Band power, time-window power, noise density, moving a trace to another range, and the correction table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/mtd_meas.h"
#include "measure/mtd_power.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_point.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_mtd_power {
namespace {

mtd_info_t sweep(double start, double stop, uint32_t n, double rbw) {
  mtd_info_t info;
  info.set.freq.start = start;
  info.set.freq.stop = stop;
  info.set.sweep.points = n;
  info.set.sweep.sw_time = 1;
  info.set.BW.rbw = rbw;
  return info;
}

TEST(BandPower, FlatTraceIntegratesOverTheBand) {
  // 0 .. 10 MHz in 1001 points: 10 kHz per point.
  mtd_info_t info = sweep(0, 10e6, 1001, 10e3);
  std::vector<float> v(1001, -50);
  double p = 0, dens = 0;
  EXPECT_EQ(cal_freq_domain_power(info, 5e6, 1e6, v.data(), &p, &dens), 1010000);  // 101 whole points
  EXPECT_NEAR(p, -30, 0.05);
  EXPECT_NEAR(dens, p - 10 * std::log10(1010000.0), 1e-9);
  EXPECT_NEAR(cal_freq_domain_noise(info, 4.5e6, 5.5e6, v.data()), -90, 0.1);  // dBm/Hz at 10 kHz RBW

  // A band narrower than a point: one point, one step wide.
  EXPECT_EQ(cal_freq_bw_power(spectrum_des(info.set), 5e6, 5.004e6, v.data(), &p, nullptr), 10000);
  EXPECT_NEAR(p, -50, 1e-4);

  // Reaching 1 Hz beyond the stop frequency, below the start, or reversed: invalid.
  struct {
    double a, b;
  } bad[] = {{9e6, 10e6 + 1}, {-1, 1e6}, {2e6, 1e6}};
  for (auto c : bad) {
    p = dens = 0;
    EXPECT_EQ(cal_freq_bw_power(spectrum_des(info.set), c.a, c.b, v.data(), &p, &dens), -22);
    EXPECT_TRUE(std::isnan(p) && std::isnan(dens));
  }
  EXPECT_TRUE(std::isnan(cal_freq_domain_noise(info, 9e6, 11e6, v.data())));
  // A span below 10 Hz.
  EXPECT_EQ(cal_freq_bw_power(spectrum_des(sweep(100, 105, 11, 1).set), 100, 105, v.data(), &p, nullptr), -22);
}

TEST(BandPower, WattsFromAnFft) {
  spectrum_des s(1000.0, 100);  // -500 .. 490 Hz, 10 Hz bins
  EXPECT_DOUBLE_EQ(s.start, -500);
  EXPECT_DOUBLE_EQ(s.stop, 490);
  EXPECT_FALSE(s.log);
  std::vector<float> w(100, 1e-6f);  // 1 uW per bin = -30 dBm
  double p = 0;
  EXPECT_EQ(cal_freq_bw_power(s, -500, 490, w.data(), &p, nullptr), 1000);
  EXPECT_NEAR(p, -30 + 10 * std::log10(1000.0 / 10), 1e-3);
}

TEST(TimePower, WindowInTheTrace) {
  mtd_info_t info = sweep(1e9, 1e9, 101, 1e3);  // zero span, 1 s, 10 ms per point
  std::vector<float> v(101, -40);
  double len = 0.2;
  int32_t first = -1;
  EXPECT_EQ(cal_time_idx_in_trace(info.set, 0.5, len, first), 20);
  EXPECT_EQ(first, 40);
  len = 0;
  EXPECT_EQ(cal_time_idx_in_trace(info.set, 0.5, len, first), 1);
  EXPECT_DOUBLE_EQ(len, 0.01);
  len = 0.4;
  EXPECT_EQ(cal_time_idx_in_trace(info.set, 0.1, len, first), -22);  // starts before 0
  len = 2;
  EXPECT_EQ(cal_time_idx_in_trace(info.set, 1, len, first), -22);

  // The whole sweep as the window, with times that were stored as floats.
  mtd_info_t short_sweep = sweep(1e9, 1e9, 101, 1e3);
  short_sweep.set.sweep.sw_time = 0.1;
  len = double(0.1f);
  EXPECT_EQ(cal_time_idx_in_trace(short_sweep.set, double(0.05f), len, first), 101);
  EXPECT_EQ(first, 0);

  double p = 0, dens = 0;
  EXPECT_EQ(cal_time_domain_power(info, 0.5, 0.2, v.data(), &p, &dens), 1000);
  EXPECT_NEAR(p, -40, 1e-4);
  EXPECT_NEAR(dens, -70, 1e-4);
  EXPECT_NEAR(cal_time_domain_noise(info, 0.5, 0.2, v.data()), -70, 1e-4);
  EXPECT_EQ(cal_time_domain_power(info, 0.95, 0.2, v.data(), &p, &dens), -22);
  EXPECT_TRUE(std::isnan(p));

  info = sweep(0, 1000, 101, 10);
  double bw = 100;
  EXPECT_EQ(cal_bw_idx_in_trace(info.set, 500, bw, first), 10);
  EXPECT_EQ(first, 45);
  bw = 200;
  EXPECT_EQ(cal_bw_idx_in_trace(info.set, 950, bw, first), -22);
}

TEST(SpectrumMove, SubAndCut) {
  std::vector<float> src(100);
  for (int i = 0; i < 100; ++i) src[i] = float(i);
  std::vector<float> dst(200, 0);
  // Destination entirely outside the source: all fill.
  EXPECT_EQ(spectrum_sub(src.data(), 0, 100, 100, 500, 600, dst.data(), 200, -99), 100u);
  EXPECT_EQ(dst[0], -99);
  EXPECT_EQ(dst[99], -99);
  // Overlapping to the left and right: lead fill, the source, tail fill.
  uint32_t n = spectrum_sub(src.data(), 0, 100, 100, -10, 110, dst.data(), 200, -99);
  EXPECT_EQ(n, 10u + 100u + 10u);
  EXPECT_EQ(dst[9], -99);
  EXPECT_EQ(dst[10], 0);
  EXPECT_EQ(dst[109], 99);
  EXPECT_EQ(dst[110], -99);
  // A destination too small for the range.
  EXPECT_EQ(spectrum_sub(src.data(), 0, 100, 100, 0, 100, dst.data(), 50, -99), 0u);
  // Rounding asks for one point more than the 100 the range holds (a lead point and the whole source):
  // the write stops at the destination's capacity.
  dst.assign(101, 7);
  EXPECT_EQ(spectrum_sub(src.data(), 0, 100, 100, -0.6, 99.4, dst.data(), 100, -99), 100u);
  EXPECT_EQ(dst[0], -99);
  EXPECT_EQ(dst[99], 98);
  EXPECT_EQ(dst[100], 7);

  std::vector<cf32_t> cs(101), cd(101);
  for (int i = 0; i < 101; ++i) cs[i] = {float(i), -float(i)};
  EXPECT_EQ(spectrum_cut(cs.data(), 101, 0, 100, cd.data(), 101, 20, 30), 11u);
  EXPECT_EQ(cd[0].re, 20);
  EXPECT_EQ(cd[10].im, -30);
  EXPECT_EQ(spectrum_cut(cs.data(), 101, 0, 100, cd.data(), 101, 95, 130), 6u);  // only what the source has
}

// The tables are those the engine's copy of its record switches on, whatever the live record says now.
TEST(Corrections, SumOfTheTablesTheEnginesCopySwitchesOn) {
  parm_corr_t on[AMPT_CORR_MAX] = {}, off[AMPT_CORR_MAX] = {};
  on[0].ena = on[1].ena = true;
  std::vector<amp_t> t(11, 5);
  EXPECT_EQ(mtd_meas::corr_data_update(0, 100, 11, t.data(), on, 2), 0);  // no amplitude object: untouched
  EXPECT_EQ(t[0], 5);

  parm_ampt_t rec{};
  rec.corr_num = 2;
  rec.corr[0].ena = rec.corr[1].ena = true;
  parm_ampt a(&rec);
  ASSERT_NE(pt_ll_add_tail(&a.corr_pt_ll[0], sa_pt_t{0, 0}), nullptr);
  ASSERT_NE(pt_ll_add_tail(&a.corr_pt_ll[0], sa_pt_t{100, 10}), nullptr);
  ASSERT_NE(pt_ll_add_tail(&a.corr_pt_ll[1], sa_pt_t{0, 1}), nullptr);
  EXPECT_EQ(mtd_meas::corr_data_update(0, 100, 11, t.data(), off, 2), 2);
  for (amp_t v : t) EXPECT_EQ(v, 0);  // nothing enabled in the copy: all zero

  rec.corr[0].ena = rec.corr[1].ena = false;
  EXPECT_EQ(mtd_meas::corr_data_update(0, 100, 10, t.data(), on, 2), 2);
  // Point k lies at start + span / n * k.
  EXPECT_NEAR(t[0], 1, 1e-6);
  EXPECT_NEAR(t[5], 1 + 5, 1e-5);
  EXPECT_NEAR(t[9], 1 + 9, 1e-5);
  pt_ll_clear(&a.corr_pt_ll[0]);
  pt_ll_clear(&a.corr_pt_ll[1]);
}

}  // namespace
}  // namespace test_mtd_power

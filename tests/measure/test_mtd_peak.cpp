// Peak search and the peak table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/mtd_meas.h"

namespace test_mtd_peak {
namespace {

parm_peak_t manual(float threshold, float excursion) {
  parm_peak_t s{};
  s.pkThreshold = threshold;
  s.pkExcursion = excursion;
  return s;
}

// A frequency sweep of n points over [start, stop] with the given RBW.
mtd_info_t sweep(double start, double stop, uint32_t n, double rbw) {
  mtd_info_t info;
  info.set.freq.start = start;
  info.set.freq.stop = stop;
  info.set.freq.offset = 0;
  info.set.sweep.points = n;
  info.set.sweep.sw_type = 0;
  info.set.sweep.sw_time = 0.1;
  info.set.BW.rbw = rbw;
  return info;
}

std::vector<int32_t> ids(const mtd_peak_t& r) {
  std::vector<int32_t> v;
  for (const auto& e : r.table)
    if (e.pt_id >= 0) v.push_back(e.pt_id);
  return v;
}

// A floor at -80 dBm with a triangular peak of the given height at each index.
std::vector<float> peaks(uint32_t n, const std::vector<std::pair<int, float>>& at) {
  std::vector<float> d(n, -80);
  for (auto [i, h] : at)
    for (int k = -3; k <= 3; ++k)
      if (i + k >= 0 && i + k < int(n)) d[i + k] = std::max(d[i + k], h - 10 * std::abs(k));
  return d;
}

TEST(PeakSearch, FlatAndBelowThreshold) {
  mtd_info_t info = sweep(1e9, 2e9, 101, 1e6);
  mtd_peak_t r;
  std::vector<float> flat(101, -50);
  mtd_meas::peak_calculate(flat.data(), 101, &r, info, manual(-100, 0), 0);
  EXPECT_TRUE(ids(r).empty());  // excursion 0, and the excursion never goes below 1 dB
  EXPECT_EQ(r.pkExcurion, 1);
  EXPECT_EQ(r.max.pt_id, 0);
  EXPECT_EQ(r.min.pt_id, 0);

  std::vector<float> d = peaks(101, {{40, -60}});
  mtd_meas::peak_calculate(d.data(), 101, &r, info, manual(-55, 3), 0);
  EXPECT_TRUE(ids(r).empty());
  EXPECT_EQ(r.max.pt_id, 40);
  EXPECT_EQ(r.max.power, -60);
  EXPECT_DOUBLE_EQ(r.max.frequency, 1.4e9);
  EXPECT_EQ(r.min.power, -80);
  EXPECT_EQ(r.pkThreshold, -55);
}

TEST(PeakSearch, OrderAndLimits) {
  mtd_info_t info = sweep(1e9, 2e9, 1001, 1e6);
  mtd_peak_t r;
  // Equal peaks: the lower index first; the stronger one ahead of both.
  std::vector<float> d = peaks(1001, {{100, -20}, {300, -20}, {600, -10}});
  mtd_meas::peak_calculate(d.data(), 1001, &r, info, manual(-70, 6), 0);
  EXPECT_EQ(ids(r), (std::vector<int32_t>{600, 100, 300}));
  EXPECT_EQ(r.table[0].power, -10);
  EXPECT_NEAR(r.table[0].pk_excurion, 60, 1e-4);  // down to the threshold, which bounds the flanks
  EXPECT_DOUBLE_EQ(r.table[0].frequency, 1.6e9);

  // Thirty qualifying peaks: the twenty strongest remain, strongest first.
  std::vector<std::pair<int, float>> many;
  for (int i = 0; i < 30; ++i) many.push_back({20 + i * 30, -60 + float((i * 7) % 30)});
  d = peaks(1001, many);
  mtd_meas::peak_calculate(d.data(), 1001, &r, info, manual(-70, 6), 0);
  std::vector<int32_t> got = ids(r);
  ASSERT_EQ(got.size(), 20u);
  for (size_t k = 1; k < got.size(); ++k) EXPECT_GE(d[got[k - 1]], d[got[k]]);
  EXPECT_EQ(d[got.back()], -60 + 10.0f);  // heights -60 .. -31: the weakest kept is the 20th strongest
}

// A peak that rises exactly the excursion above the threshold (which bounds its flanks) counts.
TEST(PeakSearch, ExcursionEqualToTheSettingCounts) {
  mtd_info_t info = sweep(1e9, 2e9, 1001, 1e6);
  mtd_peak_t r;
  for (auto [height, found] : {std::pair<float, bool>{-64, true}, {-64.5f, false}}) {
    std::vector<float> d = peaks(1001, {{500, height}});
    mtd_meas::peak_calculate(d.data(), 1001, &r, info, manual(-70, 6), 0);
    EXPECT_EQ(ids(r), found ? std::vector<int32_t>{500} : std::vector<int32_t>{}) << height;
  }
}

// A sweep from 0 Hz: the local oscillator's feed-through at the start is never reported.
TEST(PeakSearch, SkipsTheFeedThrough) {
  mtd_info_t info = sweep(0, 100e6, 1001, 1e6);
  std::vector<float> d(1001, -80);
  for (int i = 0; i < 15; ++i) d[i] = -5 * float(i);  // 0 dBm at 0 Hz, falling to the floor
  for (int k = -2; k <= 2; ++k) d[500 + k] = -30 - 10 * std::abs(k);
  mtd_peak_t r;
  mtd_meas::peak_calculate(d.data(), 1001, &r, info, manual(-70, 6), -1);
  EXPECT_EQ(ids(r), (std::vector<int32_t>{500}));
  EXPECT_EQ(r.max.pt_id, 500);

  // The same trace from 50 MHz: no feed-through region, the first point is a peak.
  info = sweep(50e6, 150e6, 1001, 1e6);
  mtd_meas::peak_calculate(d.data(), 1001, &r, info, manual(-70, 6), -1);
  EXPECT_EQ(ids(r), (std::vector<int32_t>{0, 500}));
}

TEST(PeakSearch, ZeroSpanAndDescription) {
  std::vector<float> d = peaks(101, {{50, -20}});
  peak_cal_dsc_t dsc;
  dsc.x_type = 1;
  dsc.range[0] = 0;
  dsc.range[1] = 2.0;  // sweep time
  dsc.size = 101;
  dsc.data = d.data();
  mtd_peak_t r;
  mtd_meas::peak_calculate(&dsc, &r, manual(-70, 6));
  ASSERT_EQ(ids(r), (std::vector<int32_t>{50}));
  EXPECT_DOUBLE_EQ(r.table[0].time, 1.0);
  EXPECT_EQ(r.pts, 101);

  dsc.data = nullptr;  // nothing happens
  r.pts = 7;
  mtd_meas::peak_calculate(&dsc, &r, manual(-70, 6));
  EXPECT_EQ(r.pts, 7);
}

TEST(PeakSearch, AutoSettings) {
  mtd_info_t info = sweep(1e9, 2e9, 101, 1e4);
  parm_peak_t s = manual(0, 0);
  s.pkAutoThreashold = true;
  s.pkAutoExcursion = true;
  std::vector<float> d(101, -90);
  d[50] = -50;  // range 40 dB: excursion 4 dB
  mtd_peak_t r;
  r.pkExcurion = 0;
  mtd_meas::peak_calculate(d.data(), 101, &r, info, s, 0);
  EXPECT_FLOAT_EQ(r.pkExcurion, 4);
  EXPECT_FLOAT_EQ(r.pkThreshold, 10 * std::log10(1e4f) - 160 + 25);  // preamplifier off
  d[50] = -48;  // range 42 dB: the change of 0.2 dB does not move the excursion
  mtd_meas::peak_calculate(d.data(), 101, &r, info, s, 0);
  EXPECT_FLOAT_EQ(r.pkExcurion, 4);
  d[50] = -40;  // range 50 dB
  mtd_meas::peak_calculate(d.data(), 101, &r, info, s, 0);
  EXPECT_FLOAT_EQ(r.pkExcurion, 5);
  info.set.ampt.amp = true;
  mtd_meas::peak_calculate(d.data(), 101, &r, info, s, 0);
  EXPECT_FLOAT_EQ(r.pkThreshold, 10 * std::log10(1e4f) - 160);
}

// A staircase of peaks nests the segment walk once per peak; a long one must not exhaust the stack.
TEST(PeakSearch, LongStaircase) {
  std::vector<float> d(40001);
  for (size_t i = 0; i < d.size(); ++i) d[i] = float(i / 4) * 0.01f + (i % 4 == 0 ? 5 : 0);
  mtd_info_t info = sweep(1e9, 2e9, 40001, 1e4);
  info.set.sweep.sw_type = 1;
  mtd_peak_t r;
  mtd_meas::peak_calculate(d.data(), 40001, &r, info, manual(-100, 2), 0);
  EXPECT_EQ(ids(r).size(), 20u);
  EXPECT_EQ(r.table[0].pt_id, 40000);
}

}  // namespace
}  // namespace test_mtd_peak

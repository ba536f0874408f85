// Sweep planning on the 3.6 GHz board: bandwidth tables, lookups, and the execution parameters of
// detector, zero-span, FFT and I/Q sweeps, each worked out by hand from the planning formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "physics/reg_window_ram.h"
#include "physics/rf_36.h"
#include "physics/sweep_plan.h"

namespace test_sweep_plan {
namespace {

// The tables hold the rates of the IF chain: every decimation is twice its half-band divider, and an
// FFT span row's rate is 1.28 times the span it serves.
TEST(SweepPlanTables, DecimationsAndSpansAreConsistent) {
  for (const auto& r : sa_det_rbw_table) EXPECT_EQ(r.ext, 2 * r.hb) << r.rbw;
  for (const auto& r : emi_cispr_rbw_table) EXPECT_EQ(r.ext, 2 * r.hb) << r.rbw;
  for (const auto& r : SA_FFT_BW_table) {
    EXPECT_EQ(r.ext, 2 * r.hb) << r.fftspan;
    EXPECT_DOUBLE_EQ(FPGA_CLK_HZ / r.ext, 1.28 * r.fftspan) << r.fftspan;
  }
  for (const auto& r : FFT_rbw_table) {
    EXPECT_NE(get_sa_fft_span_attr(r.fftspan), nullptr) << r.rbw;
    EXPECT_LT(r.prefftLen[0], r.prefftLen[1]) << r.rbw;
    uint32_t prev = 0;
    for (uint32_t c : r.costTab) {
      if (c == 0) continue;
      EXPECT_GT(c, prev) << r.rbw;
      prev = c;
    }
  }
  // Rows run from the widest to the narrowest bandwidth.
  for (int i = 1; i < SA_DET_RBW_ROWS; ++i) EXPECT_LT(sa_det_rbw_table[i].rbw, sa_det_rbw_table[i - 1].rbw);
  for (int i = 1; i < FFT_RBW_ROWS; ++i) EXPECT_LT(FFT_rbw_table[i].rbw, FFT_rbw_table[i - 1].rbw);
  for (int i = 1; i < SA_FFT_SPAN_ROWS; ++i)
    EXPECT_LT(SA_FFT_BW_table[i].fftspan, SA_FFT_BW_table[i - 1].fftspan);
  for (int i = 6; i < FFT_LEN_ROWS; ++i) EXPECT_EQ(fft_len_table[i], 1u << i);
}

TEST(SweepPlanTables, LookupsFallBackToTheFirstRow) {
  EXPECT_EQ(get_sa_det_rbw_attr(30000).ext, 398u);
  EXPECT_EQ(get_sa_det_rbw_attr(5000).rbw, 3000000u);
  EXPECT_EQ(get_emi_cispr_rbw_attr(120000).ext, 144u);
  EXPECT_EQ(get_emi_cispr_rbw_attr(3000000).rbw, 1000000u);
  EXPECT_EQ(get_fft_rbw_attr(300).fftspan, 50000u);
  EXPECT_EQ(get_fft_rbw_attr(7).rbw, 3000000u);
  EXPECT_EQ(get_sa_fft_span_attr(1234), nullptr);
  EXPECT_EQ(fft_span_from_rbw(1000), 200000u);
  EXPECT_EQ(fft_span_from_rbw(999), 0u);
}

TEST(SweepPlanTables, SmallLookupTables) {
  struct {
    int bw;
    int idx;
  } idx[] = {{1, 1}, {3, 2}, {10, 3}, {1000, 7}, {120000, 1}, {1000000, 13}, {3000000, 14}};
  for (auto c : idx) EXPECT_EQ(get_VBW_RBW_idx(c.bw), c.idx) << c.bw;

  struct {
    double rbw, vbw;
    uint32_t ratio;
  } ratios[] = {{1e6, 3e6, 1},    {1e6, 1e6, 1},    {3e6, 1e6, 4},   {3e6, 300e3, 8}, {3e6, 100e3, 32},
                {3e6, 30e3, 128}, {3e6, 10e3, 256}, {3e6, 3e3, 512}, {3e6, 1, 512}};
  for (auto c : ratios) EXPECT_EQ(get_FFT_VBW_RBW_ratio(c.rbw, c.vbw), c.ratio) << c.rbw << " " << c.vbw;

  struct {
    double rbw;
    uint32_t pts;
  } meter[] = {{9e3, 15}, {30e3, 15}, {120e3, 50}, {300e3, 125}, {1e6, 410}, {3e6, 1225}, {200, 1}};
  for (auto c : meter) EXPECT_EQ(get_emi_meter_pts(c.rbw), c.pts) << c.rbw;

  EXPECT_EQ(fft_len_index(64), 0);
  EXPECT_EQ(fft_len_index(4096), 6);
  EXPECT_EQ(fft_len_index(100), 0);
  EXPECT_EQ(fft_time_count(1024, 10e3), 105784u + 2088u);
  EXPECT_EQ(fft_time_count(64, 3e6), 3448u + 2088u);

  emi_cispr_rbw_table[1].comp[1] = 50.0f;
  emi_cispr_rbw_table[1].comp[2] = 40.0f;
  EXPECT_NEAR(get_cispr_rbw_compensation(1, 120e3), 50.0 - 44.17, 1e-5);
  EXPECT_NEAR(get_cispr_rbw_compensation(2, 120e3), 40.0 - 44.17, 1e-5);
  EXPECT_EQ(get_cispr_rbw_compensation(0, 120e3), 0.0);
  emi_cispr_rbw_table[1].comp[1] = emi_cispr_rbw_table[1].comp[2] = 0;

  det_state_t d;
  EXPECT_EQ(get_emi_cispr_comp_type(d), RBW_COMP_CISPR_GEN);
  d.EAVG = 1;
  EXPECT_EQ(get_emi_cispr_comp_type(d), RBW_COMP_CISPR_EAVG);
  d.QP = 1;
  EXPECT_EQ(get_emi_cispr_comp_type(d), RBW_COMP_CISPR_QP);
}

TEST(SweepPlanTables, MatchFftSpanByRate) {
  uint64_t real = 0;
  // 2 MHz at the half-band level: 51.2 MHz / 10 = 5.12 MHz is the narrowest rate that reaches it.
  const fft_span_attr_t* r = get_match_fft_span(2e6, 2, real);
  EXPECT_EQ(r->fftspan, 2000000u);
  EXPECT_EQ(real, 5120000u);
  // Beyond the widest row: the first row with its divider.
  r = get_match_fft_span(100e6, 2, real);
  EXPECT_EQ(r, &SA_FFT_BW_table[0]);
  EXPECT_EQ(real, 25600000u);
  // 1 kHz: 512 Hz (half-band 100000) is too slow, 1280 Hz (40000) serves.
  EXPECT_EQ(get_match_fs_IQ(1e3), 1280u);
  (void)get_match_fft_span(1e3, 3, real);
  EXPECT_EQ(real, 2560u);  // decimation level: 256 and 640 Hz are too slow
}

class SweepPlan : public ::testing::Test {
 protected:
  SweepPlan() : rf(100e6, &win, reg_window::write_rf) {}

  fpga_cfg_t cfg(double start, double stop, double rbw, double vbw, uint32_t points) {
    fpga_cfg_t c;
    c.set.freq.start = start;
    c.set.freq.stop = stop;
    c.set.BW.rbw = rbw;
    c.set.BW.vbw = vbw;
    c.set.sweep.points = points;
    return c;
  }

  reg_window_ram win;
  rf_36 rf;
};

// Detector sweeps: rf points = max(trace points, (ceil(span / RBW) + 1) / 0.2828), x 1.8 with the
// accuracy rule, doubled trace points when the minimum is less than twice them; time per point
// 8 x ext / 51.2 MHz, times RBW / VBW.
TEST_F(SweepPlan, DetectorSweeps) {
  struct {
    const char* name;
    double start, stop, rbw, vbw;
    uint32_t points;
    bool accuracy;
    uint32_t rf_points;
    double extract, comp, time;
  } cases[] = {
      // 101 / 0.2828 = 357 < 1001 points; 1001 x 1.875 us.
      {"trace points rule", 100e6, 200e6, 1e6, 1e6, 1001, false, 1001, 12, 38.97, 1001 * 1.875e-6},
      // 1001 / 0.2828 = 3539 >= 2001 points and 2001 / 3539 > 0.5: twice the trace points; 18.75 us.
      {"twice the trace points", 100e6, 200e6, 100e3, 100e3, 2001, false, 4002, 120, 50.66, 4002 * 18.75e-6},
      // 335 / 0.2828 = 1184, x 1.8 = 2131 (one LO segment: the span is too wide for the board to
      // avoid integer boundaries); 0.625 us x RBW/VBW 10.
      {"accuracy rule", 100e6, 1.1e9, 3e6, 300e3, 1001, true, 2131, 4, 74.69, 2131 * 0.625e-6 * 10},
      // An RBW outside the table plans with the 3 MHz row: 13 / 0.2828 = 45 < 101; 101 x 0.625 us,
      // raised to the 1 ms floor.
      {"unknown RBW", 1e9, 1.03e9, 2.5e6, 3e6, 101, false, 101, 4, 74.69, 0.001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fpga_cfg_t f = cfg(c.start, c.stop, c.rbw, c.vbw, c.points);
    f.set.sweep.swt_rule = c.accuracy;
    ExeParm_t e;
    double t = DetectSetToExe(&e, &f, &rf);
    EXPECT_EQ(e.rf_points, c.rf_points);
    EXPECT_EQ(e.base_counts, c.rf_points);
    EXPECT_EQ(e.bucketlen, 1u);
    EXPECT_DOUBLE_EQ(e.extract, c.extract);
    EXPECT_NEAR(e.rbw_compensate, c.comp, 1e-5);
    EXPECT_DOUBLE_EQ(e.pf_step, (c.stop - c.start) / (c.rf_points - 1));
    EXPECT_NEAR(t, c.time, 1e-12);
    EXPECT_NEAR(e.swt_exe, c.time, 1e-12);
    EXPECT_EQ(e.points, c.points);
  }
}

// The board's segment planner may plan fewer RF points than asked; the sweep is measured with those.
TEST(SweepPlanBoard, BoardAdjustmentIsTaken) {
  struct short_board : rf_dev {
    short_board() : rf_dev(100e6, nullptr, nullptr) {}
    double set703Part(rf_sweep_t& sw, bool speed_first, bool fft_mode) override {
      sw.rf_points -= 10;
      return 0;
    }
  } board;
  fpga_cfg_t f;
  f.set.freq.start = 100e6;
  f.set.freq.stop = 200e6;
  f.set.BW.rbw = f.set.BW.vbw = 1e6;
  f.set.sweep.points = 1001;
  ExeParm_t e;
  EXPECT_DOUBLE_EQ(DetectSetToExe(&e, &f, &board), 991 * 1.875e-6);
  EXPECT_EQ(e.rf_points, 991u);
  EXPECT_EQ(e.base_counts, 991u);
  EXPECT_DOUBLE_EQ(e.pf_step, 100e6 / 990);
}

TEST_F(SweepPlan, ManualTimeBelowMinimumGivesFewerPoints) {
  fpga_cfg_t f = cfg(100e6, 200e6, 1e6, 1e6, 1001);
  f.set.sweep.swt_auto = false;
  f.set.sweep.sw_time = 1e-3;
  ExeParm_t e;
  EXPECT_DOUBLE_EQ(DetectSetToExe(&e, &f, &rf), 1e-3);
  // round(1 ms / 1.875 us) = 533 points, the minimum stays the automatic time.
  EXPECT_EQ(e.rf_points, 533u);
  EXPECT_EQ(e.base_counts, 533u);
  EXPECT_DOUBLE_EQ(e.swt_req, 1001 * 1.875e-6);
  EXPECT_DOUBLE_EQ(e.pf_step, 100e6 / 532);

  // A manual time so short it would leave one RF point keeps two, so the step stays finite.
  f.set.sweep.sw_time = 1e-6;
  f.set.BW.vbw = 10e3;
  EXPECT_DOUBLE_EQ(DetectSetToExe(&e, &f, &rf), 1e-3);
  EXPECT_EQ(e.rf_points, 2u);
  EXPECT_TRUE(std::isfinite(e.pf_step));
}

TEST_F(SweepPlan, TrackingGeneratorSetsTheShortestTime) {
  fpga_cfg_t f = cfg(100e6, 200e6, 1e6, 1e6, 1001);
  f.set.TG.sw = true;
  ExeParm_t e;
  // 3.6 GHz x 0.3 / 3 GHz.
  EXPECT_NEAR(DetectSetToExe(&e, &f, &rf), 0.36, 1e-12);
  EXPECT_NEAR(e.swt_req, 1001 * 1.875e-6, 1e-12);
}

TEST_F(SweepPlan, ZeroSpanDetector) {
  struct {
    double rbw, sw_time;
    uint32_t points, base, out_points;
    double swt_exe;
  } cases[] = {
      // 1 s at 12.8 MHz: 12 800 000 samples, pairs of them per point.
      {3e6, 1.0, 1001, 6400000, 1001, 1.0},
      // 1 us at 12.8 MHz: floor(12.8) / 2 = 6 points, fewer than asked.
      {3e6, 1e-6, 1001, 6, 6, 1e-6},
      // 10 us at 1 kHz RBW (51.2 MHz / 12248): no whole pair, one point over two samples.
      {1e3, 1e-5, 101, 1, 1, 2 * 12248 / 51.2e6},
  };
  for (const auto& c : cases) {
    fpga_cfg_t f = cfg(1e9, 1e9, c.rbw, c.rbw, c.points);
    f.set.sweep.sw_time = c.sw_time;
    ExeParm_t e;
    EXPECT_DOUBLE_EQ(DetectSetToExe(&e, &f, &rf), std::max(c.sw_time, 1e-6));
    EXPECT_EQ(e.base_counts, c.base);
    EXPECT_EQ(e.bucketlen, c.base);
    EXPECT_EQ(e.points, c.out_points);
    EXPECT_EQ(e.rf_points, 1u);
    EXPECT_EQ(e.pf_step, 0.0);
    EXPECT_DOUBLE_EQ(e.swt_exe, c.swt_exe);
  }
}

// FFT sweeps: segments = ceil(span / FFT span); length = the table length above
// max(ceil(points / segments) / 0.78125, ceil(window / 0.78125)); bins per segment = length x 0.78125;
// time = (segments x (cost + 2088) + bins x 32 + 214106) / 204.8 MHz + 100 us per segment, plus the
// band delays when the LO steps, times the VBW ratio.
TEST_F(SweepPlan, FftSweeps) {
  struct {
    const char* name;
    double start, stop, rbw, vbw;
    uint32_t points;
    bool flat;
    uint32_t ffttimes, rf_points, len, bucket, base;
    double extract, comp, time;
  } cases[] = {
      // 2 segments; 501 / 0.78125 = 641 -> 1024; 800 bins.
      {"one LO", 100e6, 101e6, 10e3, 10e3, 1001, false, 2, 1, 1024, 800, 1600, 80, 25.98,
       (2 * 107872.0 + 800 * 32 + 214106) / 204.8e6 + 2e-4},
      // 3 MHz: half decimation, fraction 0.390625; 101 / 0.390625 = 258 -> 512, 200 bins; 10 LO steps
      // in band 0 (1 ms of band delay); VBW one step below: x 4.
      {"3 MHz RBW", 100e6, 200e6, 3e6, 1e6, 1001, false, 10, 10, 512, 200, 2000, 2, 53.45,
       ((10 * 28096.0 + 200 * 32 + 214106) / 204.8e6 + 1e-3 + 1e-3) * 4},
      // 101 points over 10 segments need 11 / 0.390625 = 29, raised to the half rate's minimum of 128: a
      // table length itself, which is taken, not the next one; 50 bins.
      {"3 MHz RBW, needed length on the table", 100e6, 200e6, 3e6, 3e6, 101, false, 10, 10, 128, 50, 500, 2, 53.45,
       (10 * 8736.0 + 50 * 32 + 214106) / 204.8e6 + 1e-3 + 1e-3},
      // Flat-top window of 240 samples: 253 / 0.78125 = 323 -> 512, x 2 for the shape.
      {"flat top", 100e6, 100.2e6, 10e3, 10e3, 101, true, 1, 1, 512, 400, 160, 80, 25.98,
       ((1 * (73240.0 + 2088) + 400 * 32 + 214106) / 204.8e6 + 1e-4) * 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fpga_cfg_t f = cfg(c.start, c.stop, c.rbw, c.vbw, c.points);
    f.set.sweep.sw_type = SW_TYPE_FFT;
    f.set.BW.filter = c.flat;
    ExeParm_t e;
    double t = FFTSetToExe(&e, &f, &rf);
    EXPECT_EQ(e.ffttimes, c.ffttimes);
    EXPECT_EQ(e.rf_points, c.rf_points);
    EXPECT_EQ(e.fft_tran_len, c.len);
    EXPECT_EQ(e.bucketlen, c.bucket);
    EXPECT_EQ(e.base_counts, c.base);
    EXPECT_DOUBLE_EQ(e.extract, c.extract);
    EXPECT_NEAR(e.rbw_compensate, c.comp, 1e-5);
    EXPECT_NEAR(t, c.time, 1e-12);
    EXPECT_DOUBLE_EQ(e.swt_exe, t);
    EXPECT_DOUBLE_EQ(e.swt_req, t);
  }
}

TEST_F(SweepPlan, FftDuringIfBandCalibrationKeepsOneLo) {
  fpga_cfg_t f = cfg(100e6, 200e6, 1e6, 1e6, 1001);
  f.cal.calflag = CAL_IF_BAND1;
  ExeParm_t e;
  (void)FFTSetToExe(&e, &f, &rf);
  EXPECT_EQ(e.rf_points, 1u);
  EXPECT_DOUBLE_EQ(e.pf_step, 100e6);
}

TEST_F(SweepPlan, NullConfigurationIsRefused) {
  ExeParm_t e;
  EXPECT_EQ(DetectSetToExe(&e, nullptr, &rf), -22);
  EXPECT_EQ(FFTSetToExe(&e, nullptr, &rf), -22);
}

TEST(SweepPlanIq, CaptureLength) {
  struct {
    uint64_t ifbw, acq_len;
    double acq_time;
    uint64_t len, rate;
  } cases[] = {
      // 2 MHz wanted -> 5.12 MHz; 10 ms = 51 200 samples.
      {1000000, 0, 0.01, 51200, 5120000},
      // A length is rounded up to a multiple of 4.
      {1000000, 1001, 0.01, 1004, 5120000},
      // Capped at twice the highest sample rate.
      {10000000, 0, 10.0, 51200000, 25600000},
  };
  for (const auto& c : cases) {
    fpga_cfg_t f;
    f.IQ.ifbw = c.ifbw;
    f.IQ.acq_len = c.acq_len;
    f.IQ.acq_time = c.acq_time;
    f.IQ.rf_freq = 433000000;
    f.set.sweep.swt_auto = false;
    ExeParm_t e;
    const fft_span_attr_t* row = nullptr;
    fpga_pre_t pre = plan_iq(e, f, 25.6e6, &row);
    EXPECT_EQ(pre.IQ.sample_len, c.len);
    EXPECT_DOUBLE_EQ(pre.IQ.sample_rate, double(c.rate));
    EXPECT_DOUBLE_EQ(pre.IQ.sample_time, double(c.len) / c.rate);
    EXPECT_EQ(e.base_counts, c.len / 4);
    EXPECT_DOUBLE_EQ(e.swt_exe, pre.IQ.sample_time);
    EXPECT_DOUBLE_EQ(e.rbw_compensate, row->comp);
    EXPECT_TRUE(f.set.sweep.swt_auto);
    EXPECT_EQ(f.set.sweep.sw_type, SW_TYPE_FFT);
    EXPECT_EQ(f.set.freq.start, 433e6);
    EXPECT_EQ(f.set.freq.stop, 433e6);
    EXPECT_EQ(f.set.BW.rbw, 3e6);
  }
}

TEST(SweepPlanPreview, ByDataFormat) {
  fpga_cfg_t f;
  f.data_fmt = FPGA::IQ_PAIRS;
  f.IQ.ifbw = 1000000;
  f.IQ.acq_time = 0.001;
  fpga_pre_t p = plan_preview(f);
  EXPECT_DOUBLE_EQ(p.IQ.sample_rate, 5120000);
  EXPECT_EQ(p.IQ.sample_len, 5120u);
  EXPECT_DOUBLE_EQ(p.SW.auto_time, 1.0);

  // EMI, peak detectors: 30 MHz span at 120 kHz: 251 / 0.2828 = 887 points >= 501, and 501 / 887 > 0.5:
  // 1002 x 8 x 144 / 51.2 MHz + 1 ms.
  f = fpga_cfg_t();
  f.data_fmt = FPGA::SW_EMI;
  f.set.freq.start = 30e6;
  f.set.freq.stop = 60e6;
  f.set.BW.rbw = 120e3;
  f.set.BW.cispr = true;
  f.set.sweep.points = 501;
  EXPECT_NEAR(plan_preview(f).EMI.auto_time, 1002 * 8 * 144 / 51.2e6 + 0.001, 1e-12);
  // Quasi-peak: 887 x (1 ms + 100 ms).
  f.set.det.state.QP = 1;
  EXPECT_NEAR(plan_preview(f).EMI.auto_time, 887 * 0.101, 1e-5);
}

}  // namespace
}  // namespace test_sweep_plan

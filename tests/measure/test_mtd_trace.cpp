// Trace processing: averaging, holds, trace math, interpolation of short streams, sweep counting and the
// conversion to dBm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "measure/mtd_meas.h"
#include "parameter/base/parm_ampt.h"

namespace test_mtd_trace {
namespace {

float volts(double dbm) { return float(std::sqrt(std::pow(10.0, dbm / 10) / 1000 * 50)); }
float get_sam(const sample_data_t& s) { return s.sa.sam; }

// A working frame with a stream of `n` points per read.
struct frame_fixture {
  explicit frame_fixture(uint32_t n) : data(n) {
    w = std::make_unique<trace_frame_t>();
    mtd_meas::trace_frame_reset(w.get(), true);
    w->info.set.sweep.points = n;
    f.stream.data = data.data();
    f.stream.cap_num = n;
    f.stream.pt_num = n;
  }
  // One read of a whole sweep at a constant level into trace t.
  void sweep_avg(uint32_t t, double dbm) {
    for (auto& s : data) s.sa.sam = volts(dbm);
    f.stream.pt_idx = uint32_t(data.size());
    w->info.status.pt_idx = 0;
    ASSERT_EQ(mtd_meas::trace_avg_update_from_fpga(t, t, w.get(), &f, uint32_t(data.size()), get_sam),
              int32_t(data.size()));
    convert(t);
  }
  void sweep_direct(uint32_t t, double dbm, cmp_type_t cmp) {
    for (auto& s : data) s.sa.sam = volts(dbm);
    f.stream.pt_idx = uint32_t(data.size());
    w->info.status.pt_idx = 0;
    ASSERT_EQ(mtd_meas::trace_direct_update_from_fpga(t, t, w.get(), &f, uint32_t(data.size()), get_sam, cmp),
              int32_t(data.size()));
    convert(t);
  }
  void convert(uint32_t t) {
    mtd_meas::trace_amplitude_conver(w->info, w->amp_watt[t], w->trace[t].buff, 0, int32_t(data.size()));
  }
  float dbm(uint32_t t, uint32_t i = 0) const { return w->trace[t].buff[i]; }

  std::vector<sample_data_t> data;
  fpga_frame_t f;
  std::unique_ptr<trace_frame_t> w;
};

double mean_dbm(std::initializer_list<double> levels) {
  double s = 0;
  for (double l : levels) s += std::pow(10.0, l / 10);
  return 10 * std::log10(s / double(levels.size()));
}

TEST(TraceAverage, MeanPowerOverTheLastNSweeps) {
  frame_fixture fx(101);
  fx.w->info.avg_hold_num = 4;
  fx.sweep_avg(1, -10);
  EXPECT_NEAR(fx.dbm(1), -10, 1e-4);
  fx.sweep_avg(1, -20);
  EXPECT_NEAR(fx.dbm(1), -12.596, 1e-3);  // the mean power, not the mean of the dB values
  EXPECT_NEAR(fx.dbm(1, 100), mean_dbm({-10, -20}), 1e-4);
  fx.sweep_avg(1, -30);
  fx.sweep_avg(1, -40);
  EXPECT_NEAR(fx.dbm(1), mean_dbm({-10, -20, -30, -40}), 1e-4);
  fx.sweep_avg(1, -50);  // the first sweep drops out
  EXPECT_NEAR(fx.dbm(1), mean_dbm({-20, -30, -40, -50}), 1e-4);
  fx.sweep_avg(1, -60);
  EXPECT_NEAR(fx.dbm(1, 50), mean_dbm({-30, -40, -50, -60}), 1e-4);
  EXPECT_EQ(fx.w->avg_cnt[1], 5u);

  // A constant signal stays where it is; a frame reset restarts the average.
  mtd_meas::trace_frame_reset(fx.w.get(), false);
  for (int i = 0; i < 6; ++i) fx.sweep_avg(1, 0);
  EXPECT_NEAR(fx.dbm(1), 0, 1e-4);

  fx.w->info.avg_hold_num = 0;
  fx.f.stream.pt_idx = 101;
  EXPECT_EQ(mtd_meas::trace_avg_update_from_fpga(1, 1, fx.w.get(), &fx.f, 101, get_sam), -22);
  EXPECT_EQ(mtd_meas::trace_avg_update_from_fpga(1, 1, fx.w.get(), &fx.f, 0, get_sam), -22);
}

TEST(TraceDirect, HoldsAndBadReads) {
  frame_fixture fx(11);
  fx.sweep_direct(0, -30, CMP_NONE);  // after a reset the first sweep overwrites
  fx.sweep_direct(0, -20, CMP_GREATER);
  fx.sweep_direct(0, -40, CMP_GREATER);
  EXPECT_NEAR(fx.dbm(0), -20, 1e-4);
  fx.sweep_direct(2, -30, CMP_NONE);
  fx.sweep_direct(2, -40, CMP_SMALLER);
  fx.sweep_direct(2, -20, CMP_SMALLER);
  EXPECT_NEAR(fx.dbm(2), -40, 1e-4);
  fx.sweep_direct(2, -10, CMP_NONE);
  EXPECT_NEAR(fx.dbm(2), -10, 1e-4);

  // More points than the stream holds before its write position, no getter, no points.
  fx.f.stream.pt_idx = 5;
  EXPECT_EQ(mtd_meas::trace_direct_update_from_fpga(0, 0, fx.w.get(), &fx.f, 6, get_sam, CMP_NONE), -22);
  EXPECT_EQ(mtd_meas::trace_direct_update_from_fpga(0, 0, fx.w.get(), &fx.f, 5, nullptr, CMP_NONE), -22);
  EXPECT_EQ(mtd_meas::trace_direct_update_from_fpga(0, 0, fx.w.get(), &fx.f, 0, get_sam, CMP_NONE), -22);
}

TEST(TraceMath, Functions) {
  frame_fixture fx(5);
  trace_frame_t* w = fx.w.get();
  for (int i = 0; i < 5; ++i) {
    w->trace[0].buff[i] = -10;
    w->trace[1].buff[i] = -20;
  }
  struct {
    trace_math_t fn;
    uint32_t a, b;
    double ofs;
    double want;
  } cases[] = {
      {TRACE_MATH_PDIFF, 0, 1, 0, 10 * std::log10(0.1 - 0.01)},
      {TRACE_MATH_PSUM, 0, 1, 0, 10 * std::log10(0.1 + 0.01)},
      {TRACE_MATH_LDIFF, 0, 1, 3, 13},
      {TRACE_MATH_LOFS, 1, 0, 5, -15},
      {TRACE_MATH_PDIFF, 0, 0, 0, -INFINITY},  // equal powers: nothing left
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mtd_meas::trace_math_update(4, w, c.a, c.b, c.ofs, 5, c.fn, CMP_NONE), 0);
    if (std::isinf(c.want))
      EXPECT_EQ(w->trace[4].buff[4], c.want) << trace_math_keyword[c.fn];
    else
      EXPECT_NEAR(w->trace[4].buff[4], c.want, 1e-4) << trace_math_keyword[c.fn];
  }
  // Max hold keeps the greater result.
  EXPECT_EQ(mtd_meas::trace_math_update(4, w, 0, 1, 0, 5, TRACE_MATH_LOFS, CMP_NONE), 0);
  EXPECT_EQ(mtd_meas::trace_math_update(4, w, 1, 0, 0, 5, TRACE_MATH_LOFS, CMP_GREATER), 0);
  EXPECT_EQ(w->trace[4].buff[0], -10);
  EXPECT_EQ(mtd_meas::trace_math_update(4, w, 0, 1, 0, 0, TRACE_MATH_LOFS, CMP_NONE), -22);

  // Averaged log difference of constant inputs.
  w->info.avg_hold_num = 10;
  for (int s = 0; s < 3; ++s) {
    w->info.status.pt_idx = 0;
    EXPECT_EQ(mtd_meas::trace_math_avg_update(5, w, 0, 1, 0, 5, TRACE_MATH_LDIFF), 0);
  }
  EXPECT_NEAR(w->trace[5].buff[2], 10, 1e-5);
  w->info.avg_hold_num = 0;
  EXPECT_EQ(mtd_meas::trace_math_avg_update(5, w, 0, 1, 0, 5, TRACE_MATH_LDIFF), -22);
}

// Varied levels in two traces; each function written over points [10, 50) of 64, with and without the
// max hold, against the formulas in double precision.
TEST(TraceMath, FunctionsOverAPartOfTheTrace) {
  frame_fixture fx(64);
  trace_frame_t* w = fx.w.get();
  for (int i = 0; i < 64; ++i) {
    w->trace[0].buff[i] = -150 + 3.1f * float(i);
    w->trace[1].buff[i] = -60 + 0.7f * float(i % 17);  // above, equal to and below trace 0
  }
  w->trace[1].buff[20] = w->trace[0].buff[20];
  w->trace[0].buff[21] = -INFINITY;
  auto power = [](float dbm) { return std::pow(10.0, dbm / 10.0) / 1000; };
  auto level = [](double watt) { return watt <= 0 ? -INFINITY : float(10 * std::log10(watt) + 30); };
  struct {
    trace_math_t fn;
    double ofs;
    float (*want)(float a, float b, double ofs);
  } cases[] = {
      {TRACE_MATH_PDIFF, 0, nullptr},
      {TRACE_MATH_PSUM, 0, nullptr},
      {TRACE_MATH_LDIFF, 2.5, [](float a, float b, double o) { return float((a + o) - b); }},
      {TRACE_MATH_LOFS, -1.25, [](float a, float, double o) { return float(a + o); }},
  };
  w->info.status.pt_idx = 10;
  for (const auto& c : cases) {
    for (cmp_type_t cmp : {CMP_NONE, CMP_GREATER}) {
      for (int i = 0; i < 64; ++i) w->trace[4].buff[i] = cmp == CMP_NONE ? 99.0f : -40.0f;
      ASSERT_EQ(mtd_meas::trace_math_update(4, w, 0, 1, c.ofs, 40, c.fn, cmp), 0);
      for (int i = 0; i < 64; ++i) {
        const float a = w->trace[0].buff[i], b = w->trace[1].buff[i];
        float want = c.want != nullptr ? c.want(a, b, c.ofs) : level(power(a) + power(b));
        if (c.fn == TRACE_MATH_PDIFF) want = level(power(a) - power(b));
        if (cmp == CMP_GREATER) want = std::max(want, -40.0f);
        if (i < 10 || i >= 50) want = cmp == CMP_NONE ? 99.0f : -40.0f;  // outside the points written
        if (std::isinf(want))
          EXPECT_EQ(w->trace[4].buff[i], want) << trace_math_keyword[c.fn] << " point " << i;
        else
          EXPECT_NEAR(w->trace[4].buff[i], want, 1e-4) << trace_math_keyword[c.fn] << " point " << i;
      }
    }
  }
}

// Every detector reader, and readers that compute their value, give the powers v^2 / R of the values
// they return for each point.
TEST(TraceDirect, EveryDetectorReader) {
  frame_fixture fx(257);
  for (size_t i = 0; i < fx.data.size(); ++i) {
    float slots[8];  // the eight floats of the record, one of them sometimes negative
    for (int k = 0; k < 8; ++k) slots[k] = volts(-100 + 0.3 * double(i) + 7 * k) * (k == 2 && i % 3 ? -1 : 1);
    std::memcpy(&fx.data[i], slots, sizeof slots);
  }
  const sample_getter_t readers[] = {
      [](const sample_data_t& s) { return s.sa.sam; },
      [](const sample_data_t& s) { return s.sa.pos; },
      [](const sample_data_t& s) { return s.sa.neg; },
      [](const sample_data_t& s) { return s.sa.avg; },
      [](const sample_data_t& s) { return s.sa.nor; },
      [](const sample_data_t& s) { return s.sa.emi_avg; },
      [](const sample_data_t& s) { return s.sa.emi_qp; },
      [](const sample_data_t& s) { return s.iq.imag[3]; },
      [](const sample_data_t& s) { return 2 * s.sa.sam; },
      [](const sample_data_t& s) { return std::fabs(s.sa.neg); },
      [](const sample_data_t& s) { return std::max(s.sa.pos, s.sa.avg); },
      [](const sample_data_t& s) { return s.sa.sam + s.sa.avg; },
  };
  fx.f.stream.pt_idx = uint32_t(fx.data.size());
  for (size_t r = 0; r < std::size(readers); ++r) {
    ASSERT_EQ(mtd_meas::trace_direct_update_from_fpga(0, 0, fx.w.get(), &fx.f, 257, readers[r], CMP_NONE), 257);
    for (size_t i = 0; i < fx.data.size(); ++i) {
      const double v = readers[r](fx.data[i]);
      ASSERT_FLOAT_EQ(fx.w->amp_watt[0][i], amp_t(v * v / parm_ampt::loadZ())) << "reader " << r << " point " << i;
    }
  }
}

// Samples s_i = i: on the doubled grid every output k is k / 2.
TEST(TraceInterpolation, DoublesTheGridInOneRead) {
  std::vector<float> b(1001);
  for (int i = 0; i < 501; ++i) b[i] = float(i);
  ASSERT_EQ(mtd_meas::trace_insert_update(b.data(), 0, 501, 1001, 501), 1001);
  for (int k = 0; k < 1001; ++k) ASSERT_FLOAT_EQ(b[k], k / 2.0f) << k;
}

TEST(TraceInterpolation, TwoReadsContinueTheGrid) {
  std::vector<float> b(1001);
  for (int i = 0; i < 250; ++i) b[i] = float(i);
  ASSERT_EQ(mtd_meas::trace_insert_update(b.data(), 0, 501, 1001, 250), 499);
  for (int k = 0; k < 499; ++k) ASSERT_FLOAT_EQ(b[k], k / 2.0f) << k;

  for (int i = 0; i < 251; ++i) b[i] = float(250 + i);
  ASSERT_EQ(mtd_meas::trace_insert_update(b.data(), 499, 501, 1001, 251), 502);
  EXPECT_FLOAT_EQ(b[0], 250);  // the read's first sample, not the mean with the previous read
  for (int j = 1; j < 502; ++j) ASSERT_FLOAT_EQ(b[j], (499 + j) / 2.0f) << j;
}

TEST(TraceInterpolation, EdgeCases) {
  std::vector<float> b(1001, 0);
  b[0] = -7;
  EXPECT_EQ(mtd_meas::trace_insert_update(b.data(), 0, 1, 1001, 1), 1001);  // one valid point
  EXPECT_EQ(b[1000], -7);
  EXPECT_EQ(mtd_meas::trace_insert_update(b.data(), 0, 501, 1001, 0), -22);
  b.assign(1001, 1);
  // No interpolation needed: nothing written, the count comes back.
  EXPECT_EQ(mtd_meas::trace_insert_update(b.data(), 0, 1001, 1001, 1001), 1001);
  EXPECT_EQ(mtd_meas::trace_insert_update(b.data(), 0, 1001, 501, 300), 300);
}

// The stream path: a short stream in two reads fills the whole trace, and the direct and averaged
// traces of a pass write the same range.
TEST(TraceInterpolation, StreamReadsFillTheTrace) {
  frame_fixture fx(1001);
  fx.w->info.avg_hold_num = 5;
  fx.f.status.insert = true;
  fx.f.vaild_pts = 501;
  for (auto& s : fx.data) s.sa.sam = volts(-20);
  uint32_t idx = 0;
  for (uint32_t got : {250u, 251u}) {
    fx.f.stream.pt_idx += got;
    fx.w->info.status.pt_idx = idx;
    int32_t n0 = mtd_meas::trace_direct_update_from_fpga(0, 0, fx.w.get(), &fx.f, got, get_sam, CMP_NONE);
    int32_t n1 = mtd_meas::trace_direct_update_from_fpga(2, 0, fx.w.get(), &fx.f, got, get_sam, CMP_GREATER);
    int32_t n3 = mtd_meas::trace_avg_update_from_fpga(3, 3, fx.w.get(), &fx.f, got, get_sam);
    EXPECT_EQ(n0, n1);
    EXPECT_EQ(n0, n3);
    idx += uint32_t(n0);
  }
  EXPECT_EQ(idx, 1001u);
  EXPECT_EQ(fx.f.pt_dit_insert, 1001u);
  EXPECT_EQ(fx.f.pt_avg_insert, 1001u);
  fx.convert(0);
  fx.convert(3);
  EXPECT_NEAR(fx.dbm(0, 1000), -20, 1e-4);
  EXPECT_NEAR(fx.dbm(3, 777), -20, 1e-4);
}

TEST(TraceFrame, CountingAndRepeatMode) {
  frame_fixture fx(11);
  trace_frame_t* w = fx.w.get();
  fx.f.status.time.tv_sec = 42;
  EXPECT_FALSE(mtd_meas::trace_frame_count(&fx.f, w));  // stream not complete: nothing changes
  EXPECT_TRUE(w->info.status.firstFrame);

  fx.f.stream.completed = true;
  w->fpga_frame_num = 2;  // two sub-frames per sweep
  EXPECT_FALSE(mtd_meas::trace_frame_count(&fx.f, w));
  EXPECT_EQ(w->fpga_frame_idx, 1u);
  EXPECT_TRUE(mtd_meas::trace_frame_count(&fx.f, w));
  EXPECT_EQ(w->info.status.time.tv_sec, 42);
  EXPECT_FALSE(w->info.status.firstFrame);

  // Holding over 3 sweeps in repeat mode: complete at the third, then powers and count restart while
  // the dBm traces keep their values.
  w->fpga_frame_num = 1;
  w->info.avg_hold_active = true;
  w->info.avg_hold_num = 3;
  w->info.avg_hold_mode = 1;
  fx.sweep_direct(0, -25, CMP_NONE);
  EXPECT_FALSE(mtd_meas::trace_frame_count(&fx.f, w));
  EXPECT_FALSE(mtd_meas::trace_frame_count(&fx.f, w));
  EXPECT_EQ(w->info.avg_hold_cnt, 2u);
  EXPECT_TRUE(mtd_meas::trace_frame_count(&fx.f, w));
  EXPECT_TRUE(w->signalComplete);
  EXPECT_EQ(w->info.avg_hold_cnt, 0u);
  EXPECT_EQ(w->amp_watt[0][3], 0);
  EXPECT_NEAR(fx.dbm(0, 3), -25, 1e-4);

  // Moving window: the count stays at N.
  w->info.avg_hold_mode = 0;
  for (int i = 0; i < 5; ++i) mtd_meas::trace_frame_count(&fx.f, w);
  EXPECT_EQ(w->info.avg_hold_cnt, 3u);
  EXPECT_TRUE(w->signalComplete);
}

TEST(TraceFrame, AmplitudeConversionAppliesCalibrationAndCorrection) {
  float cal[MTD_CAL_PTS] = {};
  cal[1] = 2;
  float* keep = mtd_meas::calData.exchange(cal);
  amp_t corr[MTD_TRACE_PTS_MAX] = {};
  corr[1] = 0.5f;
  amp_t* keep_corr = mtd_meas::corrData.exchange(corr);
  mtd_info_t info;
  info.set.sweep.points = 3;
  amp_t p[3] = {0.001f, 0.001f, 0};
  amp_t d[3] = {1, 1, 1};
  mtd_meas::trace_amplitude_conver(info, p, d, 0, 3);
  EXPECT_NEAR(d[0], 0, 1e-5);
  EXPECT_NEAR(d[1], -1.5, 1e-5);
  EXPECT_TRUE(std::isinf(d[2]) && d[2] < 0);
  d[0] = 9;
  mtd_meas::trace_amplitude_conver(info, p, d, 1, 3);  // beyond the sweep's points: nothing written
  mtd_meas::trace_amplitude_conver(info, p, d, -1, 1);
  EXPECT_EQ(d[0], 9);
  mtd_meas::corrData = keep_corr;
  mtd_meas::calData = keep;
}

// The single read for several traces against the per-trace calls and conversions it replaces, on the
// same fixed frames: holds, averages over a full window, a reader that computes its value, a sweep in two
// reads (the second from the middle of the trace), the calibration and correction arrays, and the
// conversion stopping at the sweep's points. Levels within 0.01 dB, counts and returns equal.
TEST(TraceSingleRead, MatchesThePerTraceCalls) {
  constexpr uint32_t N = 1500;  // several stretches of the single read, and a partial one
  std::vector<float> cal(MTD_CAL_PTS), corr(MTD_TRACE_PTS_MAX);
  for (uint32_t i = 0; i < N; ++i) {
    cal[i] = 0.01f * float(i % 37);
    corr[i] = -0.02f * float(i % 11);
  }
  float* keep_cal = mtd_meas::calData.exchange(cal.data());
  amp_t* keep_corr = mtd_meas::corrData.exchange(corr.data());

  const sample_getter_t get_pos = [](const sample_data_t& s) { return s.sa.pos; };
  const sample_getter_t get_neg = [](const sample_data_t& s) { return s.sa.neg; };
  const sample_getter_t get_mix = [](const sample_data_t& s) { return std::max(s.sa.pos, s.sa.avg); };
  frame_fixture one(N), per(N);
  for (frame_fixture* fx : {&one, &per}) {
    fx->w->info.avg_hold_num = 3;
    fx->w->info.set.sweep.points = N - 100;  // the last 100 points are read but not converted
  }
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(-80, 8);
  for (uint32_t sweep = 0; sweep < 6; ++sweep) {
    for (uint32_t i = 0; i < N; ++i) {
      sample_data_t& s = one.data[i];
      s.sa.sam = volts(noise(rng));
      s.sa.pos = volts(noise(rng));
      s.sa.neg = volts(noise(rng));
      s.sa.avg = i % 97 == 0 ? 0.0f : volts(noise(rng));  // a zero power now and then: -inf
    }
    per.data = one.data;
    const cmp_type_t up = sweep ? CMP_GREATER : CMP_NONE, down = sweep ? CMP_SMALLER : CMP_NONE;
    const trace_update_t jobs[] = {{0, get_sam, false, CMP_NONE}, {1, get_sam, true, CMP_NONE},
                                   {2, get_pos, false, up},       {3, get_neg, false, down},
                                   {4, get_mix, false, CMP_NONE}, {5, get_mix, true, CMP_NONE}};
    uint32_t p0 = 0;
    for (uint32_t n : {700u, N - 700}) {
      for (frame_fixture* fx : {&one, &per}) {
        fx->f.stream.pt_idx = p0 + n;
        fx->w->info.status.pt_idx = p0;
      }
      int32_t res[6];
      mtd_meas::traces_update_from_fpga(one.w.get(), &one.f, n, jobs, 6, res);
      for (uint32_t j = 0; j < 6; ++j) {
        const trace_update_t& u = jobs[j];
        trace_frame_t* w = per.w.get();
        const int32_t m = u.avg ? mtd_meas::trace_avg_update_from_fpga(u.t, 1, w, &per.f, n, u.get)
                                : mtd_meas::trace_direct_update_from_fpga(u.t, 0, w, &per.f, n, u.get, u.cmp);
        ASSERT_EQ(res[j], m) << "trace " << u.t;
        mtd_meas::trace_amplitude_conver(w->info, w->amp_watt[u.t], w->trace[u.t].buff, int32_t(p0),
                                         std::min<int32_t>(m, int32_t(w->info.set.sweep.points) - int32_t(p0)));
      }
      EXPECT_EQ(one.f.pt_update_idx, per.f.pt_update_idx);
      p0 += n;
    }
    for (uint32_t t = 0; t < 6; ++t) {
      EXPECT_EQ(one.w->avg_cnt[t], per.w->avg_cnt[t]);
      for (uint32_t i = 0; i < N; ++i) {
        const float a = one.w->trace[t].buff[i], b = per.w->trace[t].buff[i];
        if (std::isinf(b)) {
          ASSERT_EQ(a, b) << "sweep " << sweep << " trace " << t << " point " << i;
          continue;
        }
        ASSERT_NEAR(a, b, 0.01) << "sweep " << sweep << " trace " << t << " point " << i;
        ASSERT_FLOAT_EQ(one.w->amp_watt[t][i], per.w->amp_watt[t][i]) << "sweep " << sweep << " trace " << t;
      }
    }
  }
  mtd_meas::corrData = keep_corr;
  mtd_meas::calData = keep_cal;
}

// Bad reads give what the per-trace calls give: -22 for every trace, the averaged traces' sweep counts
// entered all the same; an averaged trace with no sweeps to average fails alone.
TEST(TraceSingleRead, BadReadsAsThePerTraceCalls) {
  frame_fixture one(16), per(16);
  const trace_update_t jobs[] = {{0, get_sam, false, CMP_NONE}, {1, get_sam, true, CMP_NONE}, {2, nullptr, false, CMP_NONE}};
  struct {
    const char* name;
    uint32_t n, pt_idx, avg_num;
    bool data;
  } cases[] = {
      {"more than the stream holds", 17, 16, 2, true},
      {"no stream", 16, 16, 2, false},
      {"no points", 0, 16, 2, true},
      {"nothing to average", 16, 16, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t res[3];
    int32_t want[3];
    for (frame_fixture* fx : {&one, &per}) {
      fx->w->info.avg_hold_num = c.avg_num;
      fx->f.stream.pt_idx = c.pt_idx;
      fx->f.stream.data = c.data ? fx->data.data() : nullptr;
    }
    mtd_meas::traces_update_from_fpga(one.w.get(), &one.f, c.n, jobs, 3, res);
    want[0] = mtd_meas::trace_direct_update_from_fpga(0, 0, per.w.get(), &per.f, c.n, get_sam, CMP_NONE);
    want[1] = mtd_meas::trace_avg_update_from_fpga(1, 1, per.w.get(), &per.f, c.n, get_sam);
    want[2] = mtd_meas::trace_direct_update_from_fpga(2, 0, per.w.get(), &per.f, c.n, nullptr, CMP_NONE);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(res[j], want[j]) << j;
    EXPECT_EQ(res[2], -22);
    EXPECT_EQ(one.w->avg_cnt[1], per.w->avg_cnt[1]);
  }
}

}  // namespace
}  // namespace test_mtd_trace

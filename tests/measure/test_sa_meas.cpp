// The swept analyzer's measurement kit on crafted traces: each figure against the power that was put into
// the trace.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "measure/mtd_sa_meas.h"

namespace test_sa_meas {
namespace {

// 0 .. 10 MHz in 1001 points (10 kHz per point), 10 kHz RBW.
mtd_info_t sweep(uint32_t n = 1001, double start = 0, double stop = 10e6, double rbw = 10e3) {
  mtd_info_t info;
  info.set.freq.start = start;
  info.set.freq.stop = stop;
  info.set.sweep.points = n;
  info.set.sweep.sw_time = 0.1;
  info.set.BW.rbw = rbw;
  return info;
}

double to_w(double dbm) { return std::pow(10.0, dbm / 10); }
double to_dbm(double w) { return 10 * std::log10(w); }

// Adds a tone of `level` dBm at frequency f as the RBW filter draws it: a Gaussian whose equivalent noise
// bandwidth is the RBW, so the tone's power integrates to its level.
void add_tone(std::vector<float>& v, const mtd_info_t& info, double f, double level) {
  double step = (info.set.freq.stop - info.set.freq.start) / double(v.size() - 1);
  double rbw = info.set.BW.rbw;
  for (size_t i = 0; i < v.size(); ++i) {
    double x = (info.set.freq.start + double(i) * step - f) / rbw;
    double g = std::exp(-M_PI * x * x);
    v[i] = float(to_dbm(to_w(v[i]) + to_w(level) * g));
  }
}

// Adds a flat band of `density` dBm per RBW between f1 and f2.
void add_band(std::vector<float>& v, const mtd_info_t& info, double f1, double f2, double level) {
  double step = (info.set.freq.stop - info.set.freq.start) / double(v.size() - 1);
  for (size_t i = 0; i < v.size(); ++i) {
    double f = info.set.freq.start + double(i) * step;
    if (f >= f1 - 1e-3 && f <= f2 + 1e-3) v[i] = float(to_dbm(to_w(v[i]) + to_w(level)));
  }
}

TEST(SaMeasChannelPower, FlatTraceAndTone) {
  mtd_info_t info = sweep();
  std::vector<float> v(1001, -50);
  parm_meas_chpwr_t s{};
  s.integ_bw = 1e6;
  rst_meas_chpwr_t r{};
  cal_chpwr(r, info, v.data(), s);
  EXPECT_NEAR(r.pch, -50 + 10 * std::log10(1e6 / 10e3), 0.05);  // 100 RBWs of -50 dBm
  EXPECT_NEAR(r.psd, r.pch - 10 * std::log10(1e6), 0.05);

  // A -30 dBm tone at the centre over a -110 dBm floor, drawn with a 30 kHz RBW.
  info.set.BW.rbw = 30e3;
  std::vector<float> t(1001, -110);
  add_tone(t, info, 5e6, -30);
  cal_chpwr(r, info, t.data(), s);
  EXPECT_NEAR(r.pch, -30, 0.5);
  EXPECT_NEAR(r.pch, -30, 0.05);

  // A band reaching outside the span: NaN.
  s.integ_bw = 20e6;
  cal_chpwr(r, info, t.data(), s);
  EXPECT_TRUE(std::isnan(r.pch) && std::isnan(r.psd));
}

TEST(SaMeasTimePower, WindowMean) {
  mtd_info_t info = sweep(1001, 100e6, 100e6);
  info.set.sweep.sw_time = 0.1;
  std::vector<float> v(1001, -60);
  for (size_t i = 500; i < 1001; ++i) v[i] = -40;  // the second half 20 dB higher
  parm_meas_tpwr_t s{};
  s.start = 0.06f;
  s.stop = 0.08f;
  rst_meas_tpwr_t r{};
  cal_tpower(r, info, v.data(), s);
  EXPECT_NEAR(r.pwr, -40, 0.01);
  // Across both halves: points 300 .. 699, half of them at each level.
  s.start = 0.03f;
  s.stop = 0.07f;
  cal_tpower(r, info, v.data(), s);
  EXPECT_NEAR(r.pwr, to_dbm((to_w(-60) + to_w(-40)) / 2), 0.05);
}

TEST(SaMeasObw, FlatBandAndTone) {
  mtd_info_t info = sweep();
  parm_meas_obw_t s{};
  s.pct = 0.99;
  s.xdb = -26;
  // A flat 2 MHz wide band at the centre, 60 dB over the floor.
  std::vector<float> v(1001, -120);
  add_band(v, info, 4e6, 6e6, -60);
  rst_meas_obw_t r{};
  cal_obw(r, info, v.data(), s);
  EXPECT_NEAR(r.bandwidth, 0.99 * 2e6, 0.02 * 2e6);
  EXPECT_NEAR(r.freq_err, 0, 20e3);
  EXPECT_NEAR(r.xdb_bw, 2e6, 30e3);
  EXPECT_LT(r.pt_idx[0], 500u);
  EXPECT_GT(r.pt_idx[1], 500u);
  // Total power: 200 RBWs of -60 dBm.
  EXPECT_NEAR(r.total_pwr, -60 + 10 * std::log10(201.0), 0.1);
  // Within one point (10 kHz) of the share asked for, so 98 % and 99 % are told apart.
  for (double pct : {0.99, 0.98, 0.9}) {
    s.pct = pct;
    cal_obw(r, info, v.data(), s);
    EXPECT_NEAR(r.bandwidth, pct * 2e6, 10e3) << pct;
  }
  s.pct = 0.99;

  // A CW tone at the centre: both edges close to it, no frequency error.
  info.set.BW.rbw = 30e3;
  std::vector<float> t(1001, -130);
  add_tone(t, info, 5e6, -20);
  cal_obw(r, info, t.data(), s);
  EXPECT_LE(r.pt_idx[0], 500u);
  EXPECT_GE(r.pt_idx[1], 500u);
  EXPECT_LE(r.pt_idx[1] - r.pt_idx[0], 8u);  // about two RBWs
  EXPECT_NEAR(r.freq_err, 0, 10e3);

  // A band off the centre shows as frequency error.
  std::vector<float> o(1001, -120);
  add_band(o, info, 6e6, 7e6, -60);
  cal_obw(r, info, o.data(), s);
  EXPECT_NEAR(r.freq_err, 1.5e6, 20e3);

  // A sweep too narrow to measure keeps the previous results.
  rst_meas_obw_t before = r;
  mtd_info_t narrow = sweep(1001, 100e6, 100e6 + 5);
  cal_obw(r, narrow, o.data(), s);
  EXPECT_EQ(r.bandwidth, before.bandwidth);
  EXPECT_EQ(r.pt_idx[0], before.pt_idx[0]);
}

TEST(SaMeasToi, TwoTonesAndTheirProducts) {
  // Tones at points 400 and 600 (3.996 and 5.994 MHz on the kit's axis) of -10 and -12 dBm, third-order
  // products at points 200 and 800 of -70 and -74 dBm.
  mtd_info_t info = sweep();
  std::vector<float> v(1001, -120);
  v[400] = -10;
  v[600] = -12;
  v[200] = -70;
  v[800] = -74;
  rst_meas_toi_t r{};
  cal_toi(r, info, v.data());
  EXPECT_DOUBLE_EQ(r.lower_tone_ampt, -10);
  EXPECT_DOUBLE_EQ(r.upper_tone_ampt, -12);
  EXPECT_NEAR(r.lower_tone_freq, 400 * 10e6 / 1001, 1e-3);
  EXPECT_NEAR(r.upper_tone_freq, 600 * 10e6 / 1001, 1e-3);
  EXPECT_NEAR(r.lower_3rd_freq, 200 * 10e6 / 1001, 1e-3);
  EXPECT_DOUBLE_EQ(r.lower_3rd_ampt, -70);
  EXPECT_DOUBLE_EQ(r.upper_3rd_ampt, -74);
  EXPECT_NEAR(r.lower_3rd_toi, -12.0 / 2 - 10 + 70.0 / 2, 1e-9);  // 19 dBm
  EXPECT_NEAR(r.upper_3rd_toi, -10.0 / 2 - 12 + 74.0 / 2, 1e-9);  // 20 dBm
  EXPECT_NEAR(r.lower_3rd_dbc, -70 - (-32.0 / 3), 1e-9);
  EXPECT_NEAR(r.upper_3rd_dbc, -74 - (-34.0 / 3), 1e-9);
  // The worse (higher) product decides.
  EXPECT_DOUBLE_EQ(r.toi, r.lower_3rd_toi);
  EXPECT_DOUBLE_EQ(r.delta, r.lower_3rd_dbc);

  // Equal tones are both found.
  v[600] = -10;
  cal_toi(r, info, v.data());
  EXPECT_DOUBLE_EQ(r.lower_tone_ampt, -10);
  EXPECT_DOUBLE_EQ(r.upper_tone_ampt, -10);
  EXPECT_NEAR(r.upper_3rd_toi, -5 - 10 + 37, 1e-9);

  // One tone only: the whole record is zero.
  std::vector<float> one(1001, -120);
  add_tone(one, info, 5e6, -10);
  cal_toi(r, info, one.data());
  EXPECT_EQ(r.toi, 0);
  EXPECT_EQ(r.lower_tone_freq, 0);
  EXPECT_EQ(r.upper_3rd_ampt, 0);
}

TEST(SaMeasToi, FallbackFinder) {
  std::vector<float> v = {0, 1, 5, 1, 0, 3, 0, 5, 0, 0};
  uint32_t a = 0, b = 0;
  cal_find_peaks(v.data(), a, b, uint32_t(v.size()));
  EXPECT_EQ(a, 2u);  // the first of the two equal maxima
  EXPECT_EQ(b, 5u);  // the other level; the equal maximum at 7 is not a second tone
  std::vector<float> flat(10, -50);
  a = b = 9;
  cal_find_peaks(flat.data(), a, b, 10);
  EXPECT_EQ(a, 9u);
  EXPECT_EQ(b, 9u);
}

TEST(SaMeasAcp, AdjacentChannels) {
  mtd_info_t info = sweep();
  std::vector<float> v(1001, -140);
  add_band(v, info, 4e6, 6e6, -50);   // main channel
  add_band(v, info, 1e6, 3e6, -80);   // lower adjacent: 30 dB below
  add_band(v, info, 7e6, 9e6, -90);   // upper adjacent: 40 dB below
  parm_meas_acp_t s{};
  s.noise_bw = 2e6;
  s.integ_bw = 2e6;
  s.ofs_freq = 3e6;
  struct {
    uint8_t side;
    bool lower, upper;
  } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}};
  for (auto c : cases) {
    s.ofs_side = c.side;
    rst_meas_acp_t r{};
    cal_acp(r, info, v.data(), s);
    EXPECT_NEAR(r.main_pwr, -50 + 10 * std::log10(200.0), 0.1);
    EXPECT_EQ(std::isnan(r.lower_pwr), !c.lower) << int(c.side);
    EXPECT_EQ(std::isnan(r.lower_dbc), !c.lower);
    EXPECT_EQ(std::isnan(r.upper_pwr), !c.upper);
    EXPECT_EQ(std::isnan(r.upper_dbc), !c.upper);
    if (c.lower) {
      EXPECT_NEAR(r.lower_dbc, -30, 0.1);
    }
    if (c.upper) {
      EXPECT_NEAR(r.upper_dbc, -40, 0.1);
    }
  }
}

TEST(SaMeasCnr, CarrierOverNoise) {
  mtd_info_t info = sweep(1001, 0, 10e6, 30e3);
  std::vector<float> v(1001, -100);  // -100 dBm per 30 kHz RBW
  add_tone(v, info, 5e6, -30);
  parm_meas_cnr_t s{};
  s.car_bw = 1e6;
  s.noise_bw = 2e6;
  s.ofs_freq = 3e6;
  rst_meas_cnr_t r{};
  cal_cnr(r, info, v.data(), s);
  double noise = -100 + 10 * std::log10(2.01e6 / 30e3);  // 201 whole points
  double carrier = to_dbm(to_w(-30) + to_w(-100 + 10 * std::log10(1.01e6 / 30e3)));  // the tone and the noise under it
  EXPECT_NEAR(r.car_pwr, carrier, 0.1);
  EXPECT_NEAR(r.noise_pwr, noise, 0.1);
  EXPECT_NEAR(r.ratio, carrier - noise, 0.1);
}

TEST(SaMeasHarmonics, ThdFromTheMeasuredOrders) {
  // Three sub-frames of 100 points: fundamental 0 dBm, second -40 dBm, third -50 dBm.
  std::vector<float> v(300);
  for (int i = 0; i < 100; ++i) v[i] = 0, v[100 + i] = -40, v[200 + i] = -50;
  uint32_t pts[10] = {100, 100, 100};
  rst_meas_harmo_t r{};
  cal_harmonics(r, v.data(), pts, 3);
  double q = 1e-4 + 1e-5;
  EXPECT_NEAR(r.ampt, 0, 1e-6);
  EXPECT_NEAR(r.ampt_dbc[0], -40, 1e-6);
  EXPECT_NEAR(r.ampt_dbc[1], -50, 1e-6);
  EXPECT_NEAR(r.thd_per, 100 * std::sqrt(q), 1e-6);
  EXPECT_NEAR(r.thd_dbc, 10 * std::log10(q), 1e-6);
}

TEST(SaMeasMonitor, HistoryMovesOnlyWhileTraceZeroUpdates) {
  auto m = std::make_unique<rst_meas_spemon_t>();
  reset_monitor_result(m.get());
  EXPECT_TRUE(std::isinf(m->trace[299][40000]) && m->trace[299][40000] < 0);
  EXPECT_EQ(m->run_ms, 0u);
  auto t = std::make_unique<mtd_trace_t>();
  t->attr.update = true;
  timeval acq{100, 0}, now{100, 250000};
  for (int k = 0; k < 3; ++k) {
    std::fill(t->buff, t->buff + MTD_TRACE_PTS_MAX, float(-10 * k));
    cal_spe_mon(*m, *t, acq, now);
  }
  EXPECT_EQ(m->trace[0][0], -20);
  EXPECT_EQ(m->trace[1][40000], -10);
  EXPECT_EQ(m->trace[2][7], 0);
  EXPECT_TRUE(std::isinf(m->trace[3][0]));
  EXPECT_EQ(m->run_ms, 750u);
  // A time stamp in the future adds nothing.
  cal_spe_mon(*m, *t, now, acq);
  EXPECT_EQ(m->run_ms, 750u);
  // Frozen trace 0: nothing moves.
  t->attr.update = false;
  t->buff[0] = 5;
  cal_spe_mon(*m, *t, acq, now);
  EXPECT_EQ(m->trace[0][0], -20);
  EXPECT_EQ(m->run_ms, 750u);
}

TEST(SaMeasKit, RunsTheSelectedMeasurementOnACompletedSweep) {
  auto f = std::make_unique<trace_frame_t>();
  f->info = sweep();
  std::fill(f->trace[0].buff, f->trace[0].buff + 1001, -50.0f);
  auto r = std::make_unique<amk_result_t>();
  r->chpwr.pch = 1;
  r->harmo.ampt = 1;
  parm_meas_sa_amk_t s{};
  s.chpwr.integ_bw = 1e6;
  s.harmo.times = 3;
  timeval t{};
  f->frameComplete = false;
  cal_amk(r.get(), *f, SA_MEAS_CHPWR, s, t, t);
  EXPECT_EQ(r->chpwr.pch, 1);  // not before the sweep is complete
  f->frameComplete = true;
  cal_amk(r.get(), *f, 9, s, t, t);
  EXPECT_EQ(r->chpwr.pch, 1);  // unknown measurement
  cal_amk(r.get(), *f, SA_MEAS_CHPWR, s, t, t);
  EXPECT_NEAR(r->chpwr.pch, -30, 0.05);
  EXPECT_EQ(r->harmo.ampt, 1);  // only the selected one
  f->fpga_frame_num = 3;
  f->fpga_frame_pts[0] = f->fpga_frame_pts[1] = f->fpga_frame_pts[2] = 100;
  std::fill(f->trace[0].buff + 100, f->trace[0].buff + 200, -90.0f);
  cal_amk(r.get(), *f, SA_MEAS_HARMO, s, t, t);
  EXPECT_NEAR(r->harmo.ampt, -50, 1e-4);
  EXPECT_NEAR(r->harmo.ampt_dbc[0], -40, 1e-4);
  EXPECT_NEAR(r->harmo.ampt_dbc[1], 0, 1e-4);
}

}  // namespace
}  // namespace test_sa_meas

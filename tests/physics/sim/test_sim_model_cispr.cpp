// The EMI receiver's weighted detectors of the signal model: a tone reads its level on every detector in
// every band; a pulsed carrier reads its peak, its duty cycle on the averages and a quasi-peak weighted as
// the detector and meter equations give it (figures of cispr_reference.py, an independent integration of
// those equations); the calibration impulses read the level of the tone they stand for, and repeated at
// other rates hold every row of the CISPR quasi-peak pulse response tables of bands A, B and C/D; the
// band follows the weighting column; pulses are seen through the filter's time response.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/fpga_cfg.h"
#include "physics/fpga_stream.h"
#include "physics/sim/sim_model.h"
#include "physics/sim/sim_model_cispr.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_sim_model_cispr {
namespace {

double dbm(double v) { return v > 0 ? 10 * std::log10(v * v / 50) + 30 : -INFINITY; }
double dbuv(double v) { return 20 * std::log10(v / 1e-6); }

// Figures of tests/physics/sim/cispr_reference.py.
constexpr double REF_PULSE_QP_100HZ = -2.34;  // 100 us pulses, 120 kHz: quasi-peak under the peak, dB
constexpr double REF_PULSE_QP_10HZ = -9.02;
struct impulse_ref_t {
  double at_20hz, at_10hz, at_1hz;  // quasi-peak over that at 100 Hz, dB
};
constexpr impulse_ref_t REF_IMPULSE_CD = {-9.51, -14.53, -30.36};
constexpr impulse_ref_t REF_IMPULSE_B = {-6.61, -10.59, -23.46};
// Noise alone: the settled quasi-peak over the CISPR average, dB, in bands A, B and C/D.
constexpr double REF_NOISE_QP_A = 2.45;
constexpr double REF_NOISE_QP_B = 5.54;
constexpr double REF_NOISE_QP_CD = 6.66;

sim_signal_t pulse(double level, double width, double prf) {
  sim_signal_t p;
  p.kind = sim_sig_kind::pulse, p.freq = 100e6, p.level = level, p.width = width, p.period = 1 / prf;
  return p;
}

// An impulse of EMF area `area` (V s): a pulse much shorter than the filter's response whose
// sqrt(2) x on-voltage x width is that area.
sim_signal_t impulse(double area, double width, double prf) {
  return pulse(dbm(area / std::sqrt(2) / width), width, prf);
}

struct reading_t {
  double pos, neg, avg, cav, qp;  // volts
};

// One EMI sweep of the scene, its records converted as the device converts them.
std::vector<sample_data_t> sweep_emi(const sim_sweep_t& sw, const sim_scene_t& scene, uint64_t seed) {
  std::vector<fpga_data_t> rec(sw.records);
  std::vector<sample_data_t> s(sw.records);
  (void)sim_model_sweep(sw, scene, 0, seed, rec.data());
  const float f0 = float(1 / sim_model_scale(sw));
  const float factors[FPGA_FACTOR_NUM] = {f0, f0, f0, f0, f0, f0, f0};
  data_conver_for_EMI(s.data(), rec.data(), rec.size(), factors, sw.avg_type);
  return s;
}

// The middle point of a three-point CISPR sweep around 100 MHz, two seconds a point, converted as the device
// converts an EMI record.
reading_t read(const std::vector<sim_signal_t>& signals, double rbw, uint8_t avg_type = fpga_avg::AVG_VOLTAFE,
               uint8_t band = SIM_QP_BY_RBW, double offset = 0, double point_time = 2) {
  sim_scene_t scene;
  scene.noise_dbm_hz = -170;
  scene.signals = signals;
  sim_sweep_t sw;
  sw.fmt = FPGA::SW_EMI, sw.cispr = true, sw.qp_band = band, sw.avg_type = avg_type;
  sw.rbw = rbw, sw.records = 3, sw.sweep_time = 3 * point_time;
  sw.start = 100e6 + offset - rbw / 100, sw.stop = 100e6 + offset + rbw / 100;
  const std::vector<sample_data_t> s = sweep_emi(sw, scene, 5);
  const auto& p = s[1].sa;
  return {p.pos, p.neg, p.avg, p.emi_avg, p.emi_qp};
}

TEST(SimModelCispr, ToneReadsItsLevelOnEveryDetectorInEveryBand) {
  sim_signal_t tone;
  tone.level = -30;
  for (double rbw : {200.0, 9e3, 120e3, 1e6}) {
    SCOPED_TRACE(rbw);
    const reading_t r = read({tone}, rbw);
    for (double v : {r.pos, r.neg, r.avg, r.cav, r.qp}) EXPECT_NEAR(dbm(v), -30, 0.5);
  }
}

TEST(SimModelCispr, PulsedCarrierReadsItsPeakItsDutyAndItsWeighting) {
  // 100 us on at -30 dBm, 1 % of the time at 100 Hz.
  const reading_t r = read({pulse(-30, 100e-6, 100)}, 120e3);
  EXPECT_NEAR(dbm(r.pos), -30, 0.5);
  EXPECT_NEAR(dbm(r.cav), -70, 1);
  EXPECT_NEAR(dbm(r.avg), -70, 1);
  EXPECT_NEAR(dbm(read({pulse(-30, 100e-6, 100)}, 120e3, fpga_avg::AVG_POWER).avg), -50, 1);
  EXPECT_NEAR(dbm(r.qp) - dbm(r.pos), REF_PULSE_QP_100HZ, 0.5);
  const reading_t slow = read({pulse(-30, 100e-6, 10)}, 120e3);
  EXPECT_NEAR(dbm(slow.qp) - dbm(slow.pos), REF_PULSE_QP_10HZ, 0.5);
  for (const reading_t& x : {r, slow}) {
    EXPECT_GE(x.pos, x.qp);
    EXPECT_GE(x.qp, x.cav);
  }
}

TEST(SimModelCispr, CalibrationImpulsesReadTheToneTheyStandFor) {
  struct case_t {
    const char* band;
    double rbw, area, width, prf;  // Hz, V s (EMF), s, Hz
    double at_1000hz;              // the standard's response at 1000 Hz over 100 Hz, dB (0: not checked)
    const impulse_ref_t* ref;
  };
  const case_t cases[] = {
      {"C/D", 120e3, 0.044e-6, 50e-9, 100, 8.0, &REF_IMPULSE_CD},
      {"B", 9e3, 0.316e-6, 1e-6, 100, 4.5, &REF_IMPULSE_B},
      {"A", 200, 13.5e-6, 20e-6, 25, 0, nullptr},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.band);
    const reading_t r = read({impulse(c.area, c.width, c.prf)}, c.rbw);
    EXPECT_NEAR(dbuv(r.qp), 60, 1.5);
    EXPECT_NEAR(dbm(r.qp), -47.0, 1.5);
    EXPECT_GE(r.pos, r.qp);
    EXPECT_GE(r.qp, r.cav);
    if (c.ref == nullptr) continue;
    auto over = [&](double prf) { return dbuv(read({impulse(c.area, c.width, prf)}, c.rbw).qp) - dbuv(r.qp); };
    EXPECT_NEAR(over(1000), c.at_1000hz, 1);
    EXPECT_NEAR(over(20), c.ref->at_20hz, 0.5);
    EXPECT_NEAR(over(10), c.ref->at_10hz, 0.5);
    // Isolated pulses: the detector empties between them.
    EXPECT_NEAR(over(1), c.ref->at_1hz, 0.5);
  }
}

TEST(SimModelCispr, QuasiPeakPulseResponseHoldsTheCisprTables) {
  // Each band's calibration impulse repeated at other rates, read against its own rate: every row of
  // the CISPR 16-1-1 quasi-peak pulse response within its tolerance (0 Hz: an isolated pulse, one in
  // 50 s), and every reading ordered peak >= quasi-peak >= CISPR average.
  struct row_t {
    double prf, rel, tol;  // Hz, dB over the calibration rate, dB
  };
  struct band_t {
    const char* band;
    double rbw, area, width, prf;  // Hz, V s (EMF), s, Hz: the calibration impulse
    std::vector<row_t> rows;
  };
  const band_t bands[] = {
      {"A", 200, 13.5e-6, 20e-6, 25,
       {{100, 4, 1}, {60, 3, 1}, {10, -4, 1}, {5, -7.5, 1.5}, {2, -13, 2}, {1, -17, 2}, {0, -19, 2}}},
      {"B", 9e3, 0.316e-6, 1e-6, 100,
       {{1000, 4.5, 1}, {20, -6.5, 1}, {10, -10, 1.5}, {2, -20.5, 2}, {1, -22.5, 2}, {0, -23.5, 2}}},
      {"C/D", 120e3, 0.044e-6, 50e-9, 100,
       {{1000, 8, 1}, {20, -9, 1}, {10, -14, 1.5}, {2, -26, 2}, {1, -28.5, 2}, {0, -31.5, 2}}},
  };
  for (const band_t& b : bands) {
    SCOPED_TRACE(b.band);
    const double ref = dbuv(read({impulse(b.area, b.width, b.prf)}, b.rbw).qp);
    for (const row_t& row : b.rows) {
      SCOPED_TRACE(row.prf);
      const double prf = row.prf > 0 ? row.prf : 1 / 50.0;
      const reading_t r = read({impulse(b.area, b.width, prf)}, b.rbw, fpga_avg::AVG_VOLTAFE, SIM_QP_BY_RBW, 0,
                               std::max(2.0, 3 / prf));
      EXPECT_NEAR(dbuv(r.qp) - ref, row.rel, row.tol);
      EXPECT_GE(r.pos, r.qp);
      EXPECT_GE(r.qp, r.cav);
    }
  }
}

TEST(SimModelCispr, TheWeightingColumnNotTheRbwSetsTheBand) {
  // The same impulses through 120 kHz, weighted with the 9 kHz column's slower discharge and meter, and
  // the 1 MHz column, which takes the 120 kHz constants.
  const auto imp = impulse(0.044e-6, 50e-9, 20);
  const double cd = dbuv(read({imp}, 120e3).qp);
  EXPECT_NEAR(dbuv(read({imp}, 120e3, fpga_avg::AVG_VOLTAFE, SIM_QP_BAND_CD).qp), cd, 0.01);
  EXPECT_NEAR(dbuv(read({imp}, 120e3, fpga_avg::AVG_VOLTAFE, SIM_QP_BAND_E).qp), cd, 0.01);
  EXPECT_LT(dbuv(read({imp}, 120e3, fpga_avg::AVG_VOLTAFE, SIM_QP_BAND_B).qp), cd - 1);
  EXPECT_EQ(sim_qp_band_of_rbw(120e3), SIM_QP_BAND_CD);
  EXPECT_EQ(sim_qp_band_of_rbw(9e3), SIM_QP_BAND_B);
  EXPECT_EQ(sim_qp_band_of_rbw(1e6), SIM_QP_BAND_E);
  EXPECT_EQ(sim_qp_band_of_rbw(100e3), SIM_QP_BAND_A);
}

TEST(SimModelCispr, PulsesAreSeenThroughTheFilterTimeResponse) {
  // An impulse spreads over many RBWs (its spectrum is flat to about 1 / width); a long pulse falls off
  // with the filter as a tone does.
  const auto imp = impulse(0.044e-6, 50e-9, 100);
  const reading_t on = read({imp}, 120e3);
  EXPECT_NEAR(dbm(read({imp}, 120e3, fpga_avg::AVG_VOLTAFE, SIM_QP_BY_RBW, 1e6).pos), dbm(on.pos), 0.5);
  // Its peak: the area times the impulse bandwidth (1.065 x the 6 dB bandwidth), as an RMS reading.
  EXPECT_NEAR(dbuv(on.pos), dbuv(0.044e-6 / std::sqrt(2) * 1.0645 * 120e3), 0.2);
  const auto wide = pulse(-30, 1e-3, 100);
  EXPECT_LT(dbm(read({wide}, 120e3, fpga_avg::AVG_VOLTAFE, SIM_QP_BY_RBW, 1e6).pos), -100);
  // The 6 dB bandwidth: a tone half the RBW off reads 6 dB down.
  sim_signal_t tone;
  tone.level = -30;
  EXPECT_NEAR(dbm(read({tone}, 120e3, fpga_avg::AVG_VOLTAFE, SIM_QP_BY_RBW, 60e3).qp), -36, 0.3);
}

TEST(SimModelCispr, PulseSpectrumIsContinuousAcrossItsForms) {
  // The gain off a pulse's frequency is worked out in three forms (short pulse, integrated, asymptote);
  // either side of where one hands over to the next it reads the same.
  const double sigma = 3e-6;
  for (double df : {0.0, 1e4, 1e5, 3e5, 1e6, 5e6}) {
    SCOPED_TRACE(df);
    EXPECT_NEAR(sim_pulse_offset_gain(df, 0.4999 * sigma, sigma), sim_pulse_offset_gain(df, 0.5001 * sigma, sigma),
                2e-3);
  }
  for (double width : {0.2 * sigma, 2 * sigma}) {
    SCOPED_TRACE(width);
    const double edge = 8.0 / width;  // eight cycles across the pulse
    EXPECT_NEAR(sim_pulse_offset_gain(edge * 0.9999, width, sigma), sim_pulse_offset_gain(edge * 1.0001, width, sigma),
                2e-3);
  }
  // Far shorter than the response: the rectangle's own sin(x)/x; far longer: the filter's response.
  EXPECT_NEAR(sim_pulse_offset_gain(5e6, 50e-9, sigma), std::sin(M_PI * 0.25) / (M_PI * 0.25), 1e-3);
  EXPECT_NEAR(sim_pulse_offset_gain(50e3, 1e-3, sigma), std::exp(-2 * M_PI * M_PI * sigma * sigma * 50e3 * 50e3), 1e-4);
}

TEST(SimModelCispr, NoiseReadsQuasiPeakBetweenItsMeanAndItsPeak) {
  sim_scene_t scene;
  scene.noise_dbm_hz = -120;
  scene.signals.clear();
  sim_sweep_t sw;
  sw.fmt = FPGA::SW_EMI, sw.cispr = true, sw.rbw = 120e3, sw.records = 101, sw.sweep_time = 10;
  sw.start = 30e6, sw.stop = 31e6;
  const std::vector<sample_data_t> s = sweep_emi(sw, scene, 3);
  // Noise power in the 6 dB bandwidth's noise bandwidth (0.753 x RBW).
  const double rms = -120 + 10 * std::log10(0.7527 * 120e3);
  for (const auto& v : s) {
    EXPECT_NEAR(dbm(v.sa.emi_avg), rms + 10 * std::log10(M_PI / 4), 0.3);
    EXPECT_GT(v.sa.emi_qp, v.sa.emi_avg * 1.5f);
    EXPECT_LE(v.sa.emi_qp, v.sa.pos);
  }
}

// Noise alone reads its quasi-peak above its CISPR average by what the detector's charge and discharge make
// of its excursions, read against a steady carrier as every level is: the band's own figure, not just a
// level between the average and the peak (a quasi-peak not scaled to the steady carrier reads 1.8, 0.26 and
// 0.11 dB low in bands A, B and C/D).
TEST(SimModelCispr, NoiseQuasiPeakOverItsAverageIsTheBandsFigure) {
  const struct {
    const char* band;
    uint8_t column;
    double rbw, qp_over_cav;
  } rows[] = {
      {"A", SIM_QP_BAND_A, 200, REF_NOISE_QP_A},
      {"B", SIM_QP_BAND_B, 9e3, REF_NOISE_QP_B},
      {"C/D", SIM_QP_BAND_CD, 120e3, REF_NOISE_QP_CD},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.band);
    sim_scene_t scene;
    scene.noise_dbm_hz = -100;  // thousands of converter counts in the narrowest band
    scene.signals.clear();
    sim_sweep_t sw;
    sw.fmt = FPGA::SW_EMI, sw.cispr = true, sw.qp_band = r.column, sw.rbw = r.rbw, sw.records = 21;
    sw.sweep_time = 21, sw.start = 30e6, sw.stop = 30e6 + 20 * r.rbw;
    const std::vector<sample_data_t> s = sweep_emi(sw, scene, 3);
    for (const auto& v : s) EXPECT_NEAR(dbm(v.sa.emi_qp) - dbm(v.sa.emi_avg), r.qp_over_cav, 0.03);
  }
}

}  // namespace
}  // namespace test_sim_model_cispr

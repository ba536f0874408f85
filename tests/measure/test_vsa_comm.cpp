#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "measure/vsa_demod_comm.h"

namespace test_vsa_comm {

TEST(VsaComm, CompensatorSizes) {
  comm_frequency_compensator c(256e3, 40.0, "QAM");
  EXPECT_EQ(c.fft_len, 8192u);
  EXPECT_DOUBLE_EQ(c.fft_res, 31.25);
  EXPECT_EQ(c.modulation_order, 4);
  comm_frequency_compensator bad(256e3, 40.0, "XYZ");
  EXPECT_EQ(bad.fft_len, 0u);
  std::vector<cf32_t> x(16, cf32_t{1.0f, 2.0f}), y(16);
  EXPECT_EQ(bad.step(x.data(), 16, y.data()), 16);  // passes through, no buffers touched
  EXPECT_EQ(y[3].im, 2.0f);
}

TEST(VsaComm, ToneOffsetIsEstimatedAndRemoved) {
  comm_frequency_compensator c(256e3, 40.0, "QAM");
  std::vector<cf32_t> x(8192), y(8192);
  comm_object::freq_phase_offseter(std::vector<cf32_t>(8192, cf32_t{1.0f, 0.0f}).data(), 8192, 256e3, 1000.0, 0.0,
                                   x.data(), 0);
  EXPECT_EQ(c.step(x.data(), 8192, y.data()), 8192);
  EXPECT_NEAR(c.est_freq_offset, 1000.0f, 31.25 / 4);
  // What is left turns slowly: under 8 Hz of residual over the block.
  const double turn = std::atan2(y[8191].im, y[8191].re) - std::atan2(y[0].im, y[0].re);
  EXPECT_LT(std::fabs(std::remainder(turn, 2 * M_PI)), 2 * M_PI * 8 * 8192 / 256e3);
}

// The fine estimate finds a carrier between the coarse steps (half a step off here) and its phase, up
// to the quarter turn that QPSK cannot tell; the step removes both, so the points land on the
// diagonals where the carrier loop locks.
TEST(VsaComm, FineEstimateFindsFrequencyAndPhaseBetweenTheSteps) {
  const double fs = 256e3, hz = 1003.90625 + 0.05, phase = 0.5;
  std::vector<cf32_t> x(10000), y(x.size());
  uint32_t state = 1;
  for (size_t k = 0; k < x.size(); ++k) {
    state = state * 1103515245u + 12345u;
    const double a = M_PI / 4 + M_PI / 2 * ((state >> 16) % 4) + 2 * M_PI * hz * k / fs + phase;
    x[k] = {float(std::cos(a)), float(std::sin(a))};
  }
  comm_frequency_compensator c(fs, 40.0, "QPSK");
  c.fine = true;
  c.step(x.data(), uint32_t(x.size()), y.data());
  EXPECT_NEAR(c.est_freq_offset, hz, 0.01);
  EXPECT_NEAR(std::remainder(c.est_phase - phase, M_PI / 2), 0.0, 1e-3);
  for (size_t k : {size_t(0), x.size() / 2, x.size() - 1}) {
    const double a = std::atan2(y[k].im, y[k].re);
    EXPECT_NEAR(std::remainder(a - M_PI / 4, M_PI / 2), 0.0, 2e-3) << k;
  }
  comm_frequency_compensator coarse(fs, 40.0, "QPSK");
  coarse.step(x.data(), uint32_t(x.size()), y.data());
  EXPECT_GT(std::fabs(coarse.est_freq_offset - hz), 1.0);  // the coarse step alone is a grid point
}

// With a search span set, a stronger line outside it (where a carrier's symbol-rate lines fall) is
// passed over for the carrier's own line inside it.
TEST(VsaComm, SearchSpanPassesOverLinesOutsideIt) {
  // Samples whose 4th power holds a weak line at +1 kHz (a +250 Hz carrier) and a stronger one at
  // -64 kHz.
  std::vector<cf32_t> x(8192);
  for (size_t k = 0; k < x.size(); ++k) {
    const double t = k / 256e3;
    const std::complex<double> r4 = 0.5 * std::polar(1.0, 2 * M_PI * 1e3 * t) + std::polar(1.0, -2 * M_PI * 64e3 * t);
    const std::complex<double> v = std::pow(r4, 0.25);
    x[k] = {float(v.real()), float(v.imag())};
  }
  struct row {
    double span;
    float want;
  } rows[] = {{0.0, -16e3f}, {32e3, 250.0f}};  // spans in the raised domain
  for (const row& r : rows) {
    comm_frequency_compensator c(256e3, 40.0, "QAM");
    c.raised_search_hz = r.span;
    EXPECT_NEAR(c.fft_based(x.data(), 8192), r.want, 31.25 / 4) << r.span;
  }
}

TEST(VsaComm, ShortCallsSlideTheEstimationBuffer) {
  comm_frequency_compensator c(256e3, 40.0, "QAM");
  std::vector<cf32_t> x(1000, cf32_t{1.0f, 0.0f});
  c.fft_based(x.data(), 1000);
  c.fft_based(x.data(), 1000);
  uint32_t nonzero = 0;
  for (const auto& v : c.fft_in) nonzero += (v.re != 0.0f || v.im != 0.0f);
  EXPECT_EQ(nonzero, 2000u);
  EXPECT_EQ(c.fft_in[6191].re, 0.0f);
  EXPECT_EQ(c.fft_in[6192].re, 1.0f);
}

TEST(VsaComm, CarrierLoopGainsAndPassThrough) {
  comm_carrier_synchronizer s(4, 0.4f, 0.001f, "QAM");
  const float th = 0.001f / (0.4f + 0.625f);
  const float d = (1 + 2 * 0.4f * th + th * th) * 4 * 2;
  EXPECT_FLOAT_EQ(s.loop_pProportionalGain, 4 * 0.4f * th / d);
  EXPECT_FLOAT_EQ(s.loop_pIntegratorGain, 4 * th * th / d);
  comm_carrier_synchronizer b(4, 0.4f, 0.001f, "BPSK");
  std::vector<cf32_t> x(32, cf32_t{0.3f, 0.7f}), y(32);
  b.step(x.data(), 32, y.data());
  EXPECT_EQ(y[31].re, 0.3f);
  EXPECT_EQ(y[31].im, 0.7f);
  // A later, longer call grows the phase record instead of writing past it.
  std::vector<cf32_t> big(64, cf32_t{1.0f, 1.0f});
  EXPECT_EQ(s.step(x.data(), 32, y.data()), 32);
  EXPECT_EQ(s.step(big.data(), 64, big.data()), 64);
  EXPECT_GE(s.phaseCorrection.size(), 64u);
}

TEST(VsaComm, CarrierLoopPullsInAPhaseOffset) {
  comm_carrier_synchronizer s(4, 0.7f, 0.01f, "QPSK");
  std::vector<cf32_t> x(20000);
  const float pts[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  for (size_t k = 0; k < x.size(); ++k) x[k] = {pts[(k * 7 + k / 3) % 4][0], pts[(k * 7 + k / 3) % 4][1]};
  comm_object::freq_phase_offseter(x.data(), 20000, 1.0, 0.0, 20.0, x.data(), 0);
  s.step(x.data(), 20000, x.data());
  const float a = std::atan2(x.back().im, x.back().re) * 180.0f / static_cast<float>(M_PI);
  EXPECT_NEAR(std::remainder(a - 45.0f, 90.0f), 0.0f, 1.0f);
}

TEST(VsaComm, SymbolSynchronizerEmitsAboutOneSymbolPerSps) {
  comm_symbol_synchronizer s(1, 4, 1.0f, 0.01f, 2.7f);
  std::vector<cf32_t> x(400), y(200);
  for (size_t k = 0; k < x.size(); ++k) x[k] = {static_cast<float>(std::cos(M_PI * k / 4)), 0.0f};
  const int n = s.step(x.data(), 400, y.data());
  EXPECT_GE(n, 95);
  EXPECT_LE(n, 110);
}

}  // namespace test_vsa_comm

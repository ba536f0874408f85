// Metrics and trace updates of the analog demodulation engine on synthetic spectra and waveforms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "measure/mtd_ad.h"
#include "measure/mtd_meas.h"
#include "measure/trace_frame.h"
#include "method/math/mat.h"
#include "method/math/window.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_mtd_ad {
namespace {

constexpr uint32_t L = 1024;    // FFT length
constexpr double FS = 1024;     // 1 Hz per bin
constexpr double CH_BW = 1000;  // bins 1 .. 499 count

// The audio spectrum af_spectrum makes of n samples x: Blackman-Harris window, zero-padded FFT of length
// fft, magnitudes scaled to the amplitude of a tone; and the half-width of its main lobe in FFT bins.
std::vector<float> windowed_spectrum(const std::vector<float>& x, uint32_t fft, double* lobe) {
  const auto n = uint32_t(x.size());
  std::vector<float> w(n), in(fft, 0.0f), A(fft, 0.0f);
  const wnd_attr_t<float> attr = mat::window::blackman_harris<float>(w.data(), n, 1.0f);
  for (uint32_t k = 0; k < n; ++k) in[k] = x[k] * w[k];
  std::vector<cf32_t> X(fft);
  mat::fft(in.data(), fft, X.data());
  for (uint32_t k = 0; k < fft / 2; ++k) A[k] = std::hypot(X[k].re, X[k].im) * attr.acf / float(n / 2);
  *lobe = 2.0 * attr.ENBW * fft / n;
  return A;
}

// A 1 kHz tone of amplitude a sampled at 48 kHz (not on a bin), with a second harmonic of amplitude h, a
// constant offset dc and white noise of rms sigma, 3000 samples in a 4096-point spectrum.
std::vector<float> tone_spectrum(double a, double h, double dc, double sigma, double* lobe) {
  std::mt19937 rng(7);
  std::normal_distribution<double> g(0.0, sigma > 0 ? sigma : 1.0);
  std::vector<float> x(3000);
  for (uint32_t k = 0; k < x.size(); ++k) {
    const double t = k / 48000.0;
    x[k] = float(dc + a * std::cos(2 * M_PI * 1000 * t + 0.3) + h * std::cos(2 * M_PI * 2000 * t + 1.1) +
                 (sigma > 0 ? g(rng) : 0.0));
  }
  return windowed_spectrum(x, 4096, lobe);
}

struct range_t {
  double lo, hi;
};
range_t near(double v, double tol) { return {v - tol, v + tol}; }
constexpr range_t kInf{INFINITY, INFINITY};
constexpr range_t kNaN{NAN, NAN};

struct spectrum_case {
  const char* name;
  std::function<std::vector<float>(double* lobe, double* fs)> spectrum;
  range_t mod_freq, dis, sinad, snr, thd;
};

void expect_in(const char* what, double v, const range_t& r) {
  if (std::isnan(r.lo)) {
    EXPECT_TRUE(std::isnan(v)) << what << " " << v;
    return;
  }
  EXPECT_GE(v, r.lo) << what;
  EXPECT_LE(v, r.hi) << what;
}

// Lines alone (a window without skirts), then tones through the audio window: the tone's main lobe is
// signal, the harmonics and noise around it are not.
TEST(AdModulation, MetricsFollowThePowerSums) {
  auto lines = [](uint32_t extra_bin, double residual) {
    return [=](double* lobe, double* fs) {
      std::vector<float> A(L, 0.0f);
      A[10] = 1.0f;
      A[extra_bin] = float(std::sqrt(residual));
      *lobe = 0;
      *fs = FS;
      return A;
    };
  };
  auto tone = [](double a, double h, double dc, double sigma) {
    return [=](double* lobe, double* fs) {
      *fs = 48000;
      return tone_spectrum(a, h, dc, sigma, lobe);
    };
  };
  const double r = 1.0 / 99;  // 1 % of the total power
  // Noise of rms sqrt(0.5e-3) against the tone's power 0.5: 30 dB.
  const double sigma30 = std::sqrt(0.5e-3);
  const spectrum_case cases[] = {
      {"noise line", lines(37, r), near(10, 0), near(0.1, 1e-6), near(20, 1e-5), near(10 * std::log10(99.0), 1e-5),
       near(0, 1e-6)},
      {"second harmonic line", lines(20, r), near(10, 0), near(0.1, 1e-6), near(20, 1e-5), kInf, near(0.1, 1e-6)},
      {"clean line", lines(37, 0.0), near(10, 0), near(0, 1e-6), kInf, kInf, near(0, 1e-6)},
      {"clean tone", tone(1, 0, 0, 0), near(1000, 12), {0, 0.00316}, {50, INFINITY}, {50, INFINITY}, {0, 0.00316}},
      {"1 % second harmonic", tone(1, 0.01, 0, 0), near(1000, 12), near(0.01, 0.0005), near(40, 0.5),
       {-INFINITY, INFINITY}, near(0.01, 0.002)},
      {"noise 30 dB below", tone(1, 0, 0, sigma30), near(1000, 12), near(0.0316, 0.004), near(30, 1), near(30, 1),
       {0, 0.02}},
      {"noise alone", tone(0, 0, 0, 1.0), kNaN, kNaN, kNaN, kNaN, kNaN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double lobe = 0, fs = 0;
    std::vector<float> A = c.spectrum(&lobe, &fs);
    mode_metrics m{};
    const bool tone_found = mtd_ad::arithmetic_modulation(A.data(), uint32_t(A.size()), fs, fs, lobe, &m);
    EXPECT_EQ(tone_found, !std::isnan(c.mod_freq.lo));
    expect_in("mod_freq", m.mod_freq, c.mod_freq);
    expect_in("DIS", m.DIS, c.dis);
    expect_in("SINAD", m.SINAD, c.sinad);
    expect_in("SNR", m.SNR, c.snr);
    expect_in("THD", m.THD, c.thd);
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
  mtd_ad::arithmetic_modulation(A.data(), L, FS, CH_BW, 0, &m);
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
  mtd_ad::arithmetic_modulation(A.data(), L, FS, CH_BW, 0, &m);
  EXPECT_DOUBLE_EQ(m.mod_freq, 10.0);
  EXPECT_NEAR(m.DIS, 0.0, 1e-9);
  EXPECT_EQ(m.carr_pwr, -7);  // left to the caller

  mtd_ad::arithmetic_modulation(A.data(), L, FS, 2.0, 0, &m);  // half a bin of channel
  EXPECT_TRUE(std::isnan(m.SINAD) && std::isnan(m.mod_freq) && std::isnan(m.DIS));
  mtd_ad::arithmetic_modulation(nullptr, L, FS, CH_BW, 0, &m);
  EXPECT_TRUE(std::isnan(m.SNR));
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
}  // namespace test_mtd_ad

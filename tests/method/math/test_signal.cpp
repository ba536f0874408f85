// Block FIR and lattice IIR routines, weighting curves and filters, trace reduction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "fixture.h"
#include "method/math/mat.h"

namespace test_signal {
namespace {

using math_test::noise;

double db(double v) { return 20.0 * std::log10(v); }

// Output i takes the first cn - 1 coefficients over inputs i + 1 .. i + cn - 1, zeros after the end.
TEST(FirHandle, ThirtyThreeCoefficientsOverOneThousandSamples) {
  const uint32_t n = 1000, cn = 33;
  auto x = noise(n, 1);
  std::vector<float> c(cn);
  const float wn[] = {0.2f};
  mat::fil::fir1(cn - 1, wn, 0, mat::window::HAMMING, c.data());
  c[cn - 1] = 1000.0f;  // never used: a wrong tap count shows at once

  std::vector<float> out(n, NAN);
  math_filter_fir_handle(x.data(), n, c.data(), cn, out.data());
  for (uint32_t i = 0; i < n; ++i) {
    double ref = 0;
    for (uint32_t j = 0; j + 1 < cn; ++j)
      if (i + 1 + j < n) ref += double(c[j]) * x[i + 1 + j];
    ASSERT_NEAR(out[i], ref, 1e-5) << i;
  }
  // The last 32 outputs reach into the zeros after the input: without them they would differ.
  double tail_with_data = 0;
  for (uint32_t j = 0; j + 1 < cn; ++j) tail_with_data += double(c[j]) * x[(n - 1 + 1 + j) % n];
  EXPECT_GT(std::fabs(out[n - 1] - tail_with_data), 1e-6);

  // In place gives the same.
  auto inplace = x;
  math_filter_fir_handle(inplace.data(), n, c.data(), cn);
  EXPECT_EQ(inplace, out);
}

TEST(FirHandle, LongFiltersAndOddCounts) {
  // Over a length that is not a whole number of blocks: filters longer than a block, than the samples
  // and than the state the routine keeps on its stack; in place too, where each output lands behind
  // inputs still to be read.
  const uint32_t n = 777;
  for (uint32_t cn : {100u, 600u, 1500u}) {
    SCOPED_TRACE(cn);
    auto x = noise(n, 2);
    auto c = noise(cn, 3);
    std::vector<float> out(n);
    math_filter_fir_handle(x.data(), n, c.data(), cn, out.data());
    for (uint32_t i : {0u, 63u, 64u, 100u, 176u, 500u, 776u}) {
      double ref = 0;
      for (uint32_t j = 0; j + 1 < cn; ++j)
        if (i + 1 + j < n) ref += double(c[j]) * x[i + 1 + j];
      EXPECT_NEAR(out[i], ref, 1e-3) << i;
    }
    math_filter_fir_handle(x.data(), n, c.data(), cn);
    EXPECT_EQ(x, out);
  }
  const auto c = noise(33, 3);
  std::vector<float> one(5, 3.0f);
  math_filter_fir_handle(one.data(), 5, c.data(), 1);
  EXPECT_EQ(one, std::vector<float>(5, 0.0f)) << "no taps: empty sums";
  math_filter_fir_handle(one.data(), 0, c.data(), 33);
  math_filter_fir_handle(nullptr, 5, c.data(), 33);
}

TEST(IirHandle, LatticeRunOverSamplesAndTheirTail) {
  auto v = math_test::load("iir_lattice.txt");
  auto k = math_test::to_float(v["k_rev"]);
  auto ladder = math_test::to_float(v["v_rev"]);
  auto x = math_test::to_float(v["x"]);
  std::vector<float> out(x.size());
  math_filter_iir_f32(x.data(), x.size(), k.data(), ladder.data(), k.size(), out.data());
  EXPECT_TRUE(math_test::near_all(out, v["handle"], x.size(), 1e-5));
  // Fewer samples than stages: the tail copy stays inside the input.
  float two[2] = {1.0f, -1.0f};
  math_filter_iir_f32(two, 2, k.data(), ladder.data(), k.size());
  EXPECT_TRUE(std::isfinite(two[0]) && std::isfinite(two[1]));
}

TEST(Weighting, CurvesAtReferenceFrequencies) {
  const double a_gain = 1.0 / math_weight_RA(1000.0f);
  EXPECT_NEAR(math_weight_RA(1000.0f) * a_gain, 1.0, 1e-12);
  EXPECT_NEAR(db(math_weight_RA(100.0f) * a_gain), -19.1, 0.05);
  EXPECT_NEAR(db(math_weight_RA(10000.0f) * a_gain), -2.5, 0.05);
  EXPECT_NEAR(db(math_weight_RB(100.0f) / math_weight_RB(1000.0f)), -5.6, 0.05);
  EXPECT_NEAR(db(math_weight_RC(100.0f) / math_weight_RC(1000.0f)), -0.3, 0.05);
  EXPECT_NEAR(db(math_weight_CCIR(6300.0f) / math_weight_CCIR(1000.0f)), 12.2, 0.05);
  EXPECT_NEAR(db(math_weight_CCIR(1000.0f)), -18.2, 0.05) << "468 unnormalised sits 18.2 dB down at 1 kHz";
}

TEST(Weighting, CurveLengthAndValues) {
  uint32_t len = 0;
  float* curve = math_weight_curve(3000, 48000, 3, &len);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(len, 4096u);
  EXPECT_EQ(curve[0], 0.0f);
  EXPECT_EQ(curve[2048], 0.0f);
  EXPECT_EQ(curve[4095], 0.0f);
  // Bin i is fs i / L: 1 kHz sits at i = 4096/48.
  const uint32_t i = 170;  // 1992.2 Hz
  EXPECT_NEAR(curve[i], math_weight_CCIR(48000.0 * i / 4096) / math_weight_CCIR(1000.0f), 1e-6);
  std::free(curve);

  len = 77;
  EXPECT_EQ(math_weight_curve(3000, 48000, 6, &len), nullptr);
  EXPECT_EQ(len, 77u);
}

TEST(Weighting, FilterWeightsOnlyWithAMatchingCurve) {
  const uint32_t fs = 48000;
  uint32_t len = 0;
  float* curve = math_weight_curve(3000, fs, 0, &len);
  ASSERT_NE(curve, nullptr);
  // A 100 Hz tone on a whole bin comes out about 19.1 dB down; a 1 kHz tone unchanged.
  for (double f : {100.0, 1000.0}) {
    const double bin = std::round(f * len / fs);
    const double fb = bin * fs / len;
    std::vector<float> x(3000), y(3000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(2 * M_PI * fb * i / fs);
    // Periodic in the FFT length: fill all of it so the tone has no leakage.
    std::vector<float> full(len);
    for (size_t i = 0; i < len; ++i) full[i] = std::sin(2 * M_PI * fb * i / fs);
    std::vector<float> fy(len);
    math_weight_fil(full.data(), fy.data(), len, curve, len);
    const float gain = mat::rms(fy.data(), len) / mat::rms(full.data(), len);
    EXPECT_NEAR(db(gain), db(math_weight_RA(fb) / math_weight_RA(1000.0f)), 0.01) << f;
    math_weight_fil(x.data(), y.data(), 3000, curve, len);
    EXPECT_NE(y, x) << "n = 3000 weights";
  }
  std::vector<float> x = noise(5000, 9), y(5000, 7.0f);
  math_weight_fil(x.data(), y.data(), 5000, curve, len);
  EXPECT_EQ(y, std::vector<float>(5000, 7.0f)) << "n = 5000 needs 8192 factors: left alone";
  std::free(curve);

  // The type form weights the same way; an unknown type writes nothing.
  std::vector<float> a(3000), b(3000), by_type(3000), untouched(3000, 1.0f);
  a = noise(3000, 4);
  math_weight_fil(a.data(), by_type.data(), 3000, int(fs), 2);
  float* c = math_weight_curve(3000, fs, 2, &len);
  math_weight_fil(a.data(), b.data(), 3000, c, len);
  EXPECT_TRUE(math_test::near_all(by_type, b, 3000, 1e-6));
  std::free(c);
  math_weight_fil(a.data(), untouched.data(), 3000, int(fs), 9);
  EXPECT_EQ(untouched, std::vector<float>(3000, 1.0f));
}

struct extract_case_t {
  uint8_t opt;
  std::vector<float> want;
};

TEST(DataExtract, GroupsByMethod) {
  const float src[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const extract_case_t cases[] = {
      {0, {3, 6, 9}},               // sampling: indices 3, 6, 9
      {1, {1.5f, 5, 8}},            // groups 0-3, 4-6, 7-9
      {2, {1.5f, 5, 8}},
      {3, {3, 6, 9}},
      {4, {0, 4, 7}},
  };
  for (const auto& c : cases) {
    float des[3] = {-1, -1, -1};
    EXPECT_EQ(math_data_extract(src, 10, des, 3, c.opt), 3) << int(c.opt);
    EXPECT_EQ(std::vector<float>(des, des + 3), c.want) << int(c.opt);
  }
}

// 29 points to 7: 7 x (29 / 7) rounds above 29, so the last group is still open at the end of the
// source (indices 25 .. 28) and is written after the walk.
TEST(DataExtract, LastGroupLeftOpenByRounding) {
  std::vector<float> src(29);
  for (size_t i = 0; i < src.size(); ++i) src[i] = float(i);
  const std::pair<uint8_t, float> cases[] = {{0, 28}, {1, 26.5f}, {2, 26.5f}, {3, 28}, {4, 25}};
  for (const auto& c : cases) {
    std::vector<float> des(7, -1);
    EXPECT_EQ(math_data_extract(src.data(), 29, des.data(), 7, c.first), 7) << int(c.first);
    EXPECT_EQ(des[5], c.first == 4 ? 21.0f : (c.first == 1 || c.first == 2 ? 22.5f : 24.0f)) << int(c.first);
    EXPECT_EQ(des[6], c.second) << int(c.first);
  }
}

TEST(DataExtract, RefusalsAndCopies) {
  const float src[] = {1, 2, 3};
  float des[4] = {};
  EXPECT_EQ(math_data_extract(src, 2, des, 3, 0), -22);
  EXPECT_EQ(math_data_extract(src, 3, des, 3, 1), 3);
  EXPECT_EQ(des[2], 3.0f);
  EXPECT_EQ(math_data_extract(src, 3, des, 0, 1), 0);
  EXPECT_EQ(math_data_extract(nullptr, 3, des, 2, 1), -22);
  EXPECT_EQ(math_data_extract(src, 3, nullptr, 2, 1), -22);

  // A long trace reduced to 1001 points: every point written, each group's maximum.
  std::vector<float> trace(40001);
  for (size_t i = 0; i < trace.size(); ++i) trace[i] = float(i % 97);
  std::vector<float> out(1001, NAN);
  EXPECT_EQ(math_data_extract(trace.data(), trace.size(), out.data(), out.size(), 3), 1001);
  for (float v : out) EXPECT_FALSE(std::isnan(v));
}

}  // namespace
}  // namespace test_signal

// Window generators against SciPy's symmetric (and periodic) windows, and the correction factors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixture.h"
#include "method/math/window.h"

namespace test_mat_window {

namespace mw = mat::window;

namespace {

struct window_case_t {
  const char* ref;  // fixture name without the length
  mw::type_t type;
  // What it means depends on the type: beta for Kaiser, and for Blackman-Harris 0 picks the
  // symmetric form and 1 the periodic one.
  double param;
  double rel_tol;   // relative to the window peak
};

// Kaiser uses the Abramowitz-Stegun Bessel approximation (about 2e-7 relative error), which the
// float instance evaluates in float.
const window_case_t CASES[] = {
    {"hann", mw::HANN, 0, 1e-12},
    {"hamming", mw::HAMMING, 0, 1e-12},
    {"blackman", mw::BLACKMAN, 0, 1e-12},
    {"blackmanharris_sym", mw::BLACKMAN_HARRIS, 0, 1e-12},
    {"blackmanharris_per", mw::BLACKMAN_HARRIS, 1, 1e-12},
    {"flattop", mw::FLATTOP, 0, 1e-12},
    {"kaiser10", mw::KAISER, 10, 2e-7},
    {"kaiser3", mw::KAISER, 3, 2e-7},
    {"gaussian4.25", mw::GAUSSION, 4.25, 1e-12},
    {"gaussian1", mw::GAUSSION, 1, 1e-12},
};

TEST(Window, GeneratorsMatchReferenceInDoubleAndFloat) {
  auto refs = math_test::load("windows.txt");
  for (const auto& c : CASES) {
    // 33 has a middle sample and 64 has none, so symmetry is tried on odd and even lengths. The
    // length also completes the fixture key: "hann" with 33 reads "hann_33".
    for (size_t m : {33u, 64u}) {
      const std::string name = std::string(c.ref) + "_" + std::to_string(m);
      SCOPED_TRACE(name);
      const auto& ref = refs.at(name);
      ASSERT_EQ(ref.size(), m);
      std::vector<double> wd(m);
      mw::get_attr<double>(c.type).func(wd.data(), m, c.param);
      EXPECT_TRUE(math_test::near_all(wd, ref, m, c.rel_tol));
      std::vector<float> wf(m);
      mw::get_func(c.type)(wf.data(), m, static_cast<float>(c.param));
      // rel_tol bounds only the double run. Float spacing at a peak of 1 is about 1.2e-7, so the
      // float run needs wider limits, widest for Kaiser with its Bessel values computed in float.
      const double float_tol = c.type == mw::KAISER ? 1.5e-6 : 3e-7;
      EXPECT_TRUE(math_test::near_all(wf, ref, m, float_tol));
    }
  }
}

TEST(Window, TableEntriesCarryBandwidthsAndNoCorrection) {
  const auto flat = mw::get_attr<double>(mw::FLATTOP);
  EXPECT_DOUBLE_EQ(flat.ENBW, 3.8194);
  EXPECT_DOUBLE_EQ(flat.BW3dB, 3.767);
  // These two factors depend on the generated samples, so the table holds 0 for them; usable
  // values come from the struct a generator returns.
  EXPECT_EQ(flat.acf, 0.0);
  EXPECT_EQ(flat.ecf, 0.0);
  EXPECT_EQ(flat.BW6dB, 0.0);
  EXPECT_FLOAT_EQ(mw::get_attr<float>(mw::GAUSSION).BW3dB, 2.252588f);
  EXPECT_FLOAT_EQ(mw::window_attrs_f32[mw::HAMMING].ENBW, 1.36f);
  EXPECT_EQ(mw::get_func(mw::KAISER), &mw::kaiser<float>);
  EXPECT_EQ(mw::get_attr<double>(mw::BLACKMAN).func, &mw::blackman<double>);
}

TEST(Window, CorrectionFactors) {
  std::vector<double> w(1024);
  auto hann = mw::hanning<double>(w.data(), w.size(), 0);
  // The mean of a Hann window is near 1/2 and its mean square near 3/8, hence 2 and sqrt(8/3). The
  // margin covers the finite length: 1024 samples sum to 511.5, and 1024 / 511.5 is 2.002.
  EXPECT_NEAR(hann.acf, 2.0, 0.005);
  EXPECT_NEAR(hann.ecf, std::sqrt(8.0 / 3.0), 0.005);
  EXPECT_EQ(w.front(), 0.0);
  EXPECT_NEAR(w.back(), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(hann.ENBW, 1.5);

  for (size_t m : {2u, 17u, 1000u}) {
    std::vector<float> r(m);
    auto a = mw::rect<float>(r.data(), m, 0);
    EXPECT_FLOAT_EQ(a.acf, 1.0f);
    EXPECT_FLOAT_EQ(a.ecf, 1.0f);
  }
}

TEST(Window, ShapeOptions) {
  std::vector<float> w(64);
  mw::blackman_harris<float>(w.data(), w.size(), 1);
  EXPECT_NE(w.front(), w.back()) << "periodic form";
  mw::blackman_harris<float>(w.data(), w.size(), 0);
  EXPECT_FLOAT_EQ(w.front(), w.back()) << "symmetric form";
  mw::kaiser<float>(w.data(), w.size(), 0);
  for (float v : w) EXPECT_FLOAT_EQ(v, 1.0f) << "kaiser with beta 0 is rectangular";
}

TEST(Window, OddInputsNeitherCrashNorWriteOutOfRange) {
  // Unknown types behave as the rectangular window.
  EXPECT_EQ(mw::get_attr<float>(static_cast<mw::type_t>(9)).ENBW, 1.0f);
  EXPECT_EQ(mw::get_func(static_cast<mw::type_t>(-1)), &mw::rect<float>);
  // A single sample makes the usual m - 1 divisor zero, so this length must yield a plain 1 rather
  // than NaN. The -1 shows whether anything was written.
  float one = -1;
  auto a = mw::hanning<float>(&one, 1, 0);
  EXPECT_EQ(one, 1.0f);
  EXPECT_EQ(a.acf, 1.0f);
  auto none = mw::kaiser<float>(nullptr, 0, 10);
  EXPECT_EQ(none.acf, 0.0f);
}

}  // namespace
}  // namespace test_mat_window

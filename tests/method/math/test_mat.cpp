// The template library: scalars, statistics, FFT wrappers, FIR design, resampling, interpolation, rat.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "fixture.h"
#include "method/math/mat.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_mat {
namespace {

// Exercises the mat templates on small hand-worked inputs, on stored vectors read through
// math_test::load, on a direct DFT in double precision, and on properties such as unit energy,
// symmetry and unit gain. Each test builds its own data, so the tests need no order among
// themselves. Arrays that the library allocates are released here with std::free. Bad or empty
// input is part of what is checked: NaN, zero lengths, zero factors and null outputs have fixed
// results that callers can see.
const float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(MatScalar, NextPow2SignSincRound) {
  EXPECT_EQ(mat::nextpow2(1u), 0u);
  EXPECT_EQ(mat::nextpow2(64u), 6u);
  // The result is the exponent, rounded up: 64 is 2^6, so 65 needs 7.
  EXPECT_EQ(mat::nextpow2(65u), 7u);
  EXPECT_EQ(mat::nextpow2(1000ul), 10ul);
  EXPECT_EQ(mat::nextpow2(0u), 0u);
  EXPECT_EQ(mat::nextpow2(65536.0), 16.0);

  EXPECT_EQ(mat::sign(-2.5f), -1.0f);
  EXPECT_EQ(mat::sign(0.0f), 0.0f);
  EXPECT_EQ(mat::sign(NaN), 0.0f);
  EXPECT_EQ(mat::sinc(0.0f), 1.0f);
  // sinc includes the factor pi: sin(pi/2) / (pi/2) = 2/pi. fir_sin below takes the angle itself,
  // so it reaches the same value at pi/2.
  EXPECT_NEAR(mat::sinc(0.5f), 2.0 / M_PI, 1e-7);
  EXPECT_NEAR(mat::sinc(3.0f), 0.0, 1e-7);
  EXPECT_EQ(mat::fil::fir_sin(1e-17), 1.0);
  EXPECT_DOUBLE_EQ(mat::fil::fir_sin(M_PI / 2), 2.0 / M_PI);

  // Halves go away from zero; rounding ties to even would give 2 here.
  EXPECT_EQ(mat::rt_roundd_snf(2.5), 3.0);
  EXPECT_EQ(mat::rt_roundd_snf(-2.5), -3.0);
  // -0.3 must become negative zero, which compares equal to 0.0, so the sign bit is tested
  // instead.
  EXPECT_TRUE(std::signbit(mat::rt_roundd_snf(-0.3)));
  EXPECT_EQ(mat::rt_roundd_snf(1e300), 1e300);
  EXPECT_TRUE(std::isnan(mat::rt_roundd_snf(NAN)));
}

TEST(MatStats, MaxMinRmsSort) {
  const float a[] = {1, 5, 5};
  float v = 0;
  // The largest value stands at 1 and 2; the first one wins.
  EXPECT_EQ(mat::max(a, 3, &v), 1u);
  EXPECT_EQ(v, 5.0f);
  const float b[] = {NaN, 2};
  // A leading NaN must not stick as the minimum: every comparison with it is false, so a search
  // that simply started from it would never move on.
  EXPECT_EQ(mat::min(b, 2, &v), 1u);
  const float all_nan[] = {NaN, NaN};
  EXPECT_EQ(mat::max(all_nan, 2), 0u);
  v = 42;
  EXPECT_EQ(mat::max(a, 0, &v), 0u);
  EXPECT_EQ(v, 42.0f) << "empty input leaves the value alone";

  const cf32_t c[] = {{1, 1}, {0, -3}, {3, 0}};
  cf32_t cv{};
  // Complex values are ranked by magnitude: 1.41, 3 and 3, and the tie again goes to the first.
  EXPECT_EQ(mat::max(c, 3, &cv), 1u);
  EXPECT_EQ(cv.im, -3.0f);

  const float r[] = {3, 4};
  // The expected 5 is sqrt(9 + 16): the sum of squares is not divided by the count. The complex
  // case likewise sums re and im squared over both elements.
  EXPECT_FLOAT_EQ(mat::rms(r, 2), 5.0f);
  const cf32_t rc[] = {{3, 4}, {0, 0}};
  EXPECT_FLOAT_EQ(mat::rms(rc, 2), 5.0f);
  EXPECT_EQ(mat::rms(r, 0), 0.0f);

  float s[] = {3, -1, 2, 2, 7};
  mat::sort(s, 5, 'A');
  EXPECT_EQ(std::vector<float>(s, s + 5), (std::vector<float>{-1, 2, 2, 3, 7}));
  // 'A' sorts upwards; the other letter tried here sorts downwards.
  mat::sort(s, 5, 'x');
  EXPECT_EQ(std::vector<float>(s, s + 5), (std::vector<float>{7, 3, 2, 2, -1}));
  mat::sort(s, 0, 'A');
}

TEST(MatStats, UnwrapRemovesTwoPiJumps) {
  const float in[] = {3.0f, -3.0f, -0.5f, 2.9f, -3.1f};
  float out[5];
  mat::unwrap(in, out, 5);
  const double tp = 6.283185307179586;
  // The step 3 to -3 is -6, beyond pi, so 2 pi is added from there on. The step of 2.5 keeps that
  // offset, the step of +3.4 to 2.9 takes it off again, and the last step of -6 brings it back.
  const double want[] = {3.0, -3.0 + tp, -0.5 + tp, 2.9, -3.1 + tp};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], want[i], 2e-6) << i;
}

TEST(MatComplex, ElementwiseAndMatrix) {
  const float re[] = {1, 2}, im[] = {-1, 0.5f};
  cf32_t c[2];
  mat::complex(re, im, 2, c);
  float back[2];
  mat::imag(c, 2, back);
  EXPECT_EQ(back[1], 0.5f);
  mat::real(c, 2, back);
  EXPECT_EQ(back[0], 1.0f);
  std::vector<float> mag;
  mat::abs(std::vector<cf32_t>{{3, 4}, {0, -2}}, mag);
  EXPECT_EQ(mag, (std::vector<float>{5, 2}));

  // (2 x 3) real times (3 x 2) complex.
  const float a[] = {1, 2, 3, 0, -1, 1};
  const cf32_t b[] = {{1, 0}, {0, 1}, {2, 0}, {0, 0}, {1, 1}, {0, -1}};
  cf32_t out[4];
  // Both matrices are stored row by row. The row count given for b is 99, yet the product must
  // come out as for a's 3 columns: out[0] = 1*1 + 2*2 + 3*(1+i) = 8+3i.
  mat::mulmat(a, 2, 3, b, 99, 2, out);
  EXPECT_EQ(out[0].re, 8.0f);
  EXPECT_EQ(out[0].im, 3.0f);
  EXPECT_EQ(out[1].re, 0.0f);
  EXPECT_EQ(out[1].im, -2.0f);
  EXPECT_EQ(out[2].re, -1.0f);
  EXPECT_EQ(out[3].im, -1.0f);
}

TEST(MatConv, FullConvolution) {
  const cf32_t u[] = {{1, 0}, {0, 1}, {2, -1}};
  const float v[] = {1, -1};
  cf32_t w[4];
  // The length is 3 + 2 - 1 = 4. With v = {1, -1} each output is u[k] - u[k-1], so w[2] = (2-i) -
  // i = 2-2i and the last value is -u[2].
  EXPECT_EQ(mat::conv(u, 3, v, 2, w, 0), 4u);
  EXPECT_EQ(w[0].re, 1.0f);
  EXPECT_EQ(w[1].re, -1.0f);
  EXPECT_EQ(w[1].im, 1.0f);
  EXPECT_EQ(w[2].re, 2.0f);
  EXPECT_EQ(w[2].im, -2.0f);
  EXPECT_EQ(w[3].re, -2.0f);
  EXPECT_EQ(w[3].im, 1.0f);
  EXPECT_EQ(mat::conv(u, 0, v, 2, w, 4), 0u);
}

TEST(MatFft, RealRoundTripAndAgainstComplexForm) {
  for (uint32_t n : {64u, 2048u, 65536u}) {
    SCOPED_TRACE(n);
    auto x = math_test::noise(n, n);
    // This form allocates the spectrum and hands it over; the caller frees it.
    cf32_t* bins = mat::fft(x.data(), n);
    ASSERT_NE(bins, nullptr);
    std::vector<float> back(n);
    // The forward transform is unscaled, so getting x back without a factor means that the inverse
    // divides by n.
    mat::ifft(bins, back.data(), n);
    EXPECT_TRUE(math_test::near_all(back, x, n, 2e-6));

    std::vector<cf32_t> xc(n);
    for (uint32_t i = 0; i < n; ++i) xc[i] = {x[i], 0.0f};
    std::vector<cf32_t> full;
    mat::fft(xc, full, n);
    ASSERT_EQ(full.size(), n);
    // A real input's upper bins mirror the lower ones, so the comparison stops at n/2. The stride
    // keeps it to about 32 bins or fewer: 33 apart for 2048. The tolerance grows with sqrt(n), as
    // the bins of white noise do.
    for (uint32_t k = 0; k <= n / 2; k += 1 + n / 64) {
      EXPECT_NEAR(bins[k].re, full[k].re, 1e-3f * std::sqrt(float(n)));
      EXPECT_NEAR(bins[k].im, full[k].im, 1e-3f * std::sqrt(float(n)));
    }
    std::free(bins);
  }
}

TEST(MatFft, ToneLandsInItsBinUnscaled) {
  const uint32_t n = 256;
  std::vector<float> x(n);
  for (uint32_t i = 0; i < n; ++i) x[i] = std::cos(2 * M_PI * 10 * i / n);
  std::vector<cf32_t> bins;
  mat::fft(x, bins, n);
  EXPECT_EQ(bins.size(), n);
  // A cosine of 10 whole cycles splits evenly between bins 10 and 246, which gives 128 in each and
  // nothing in the neighbours.
  EXPECT_NEAR(bins[10].re, n / 2.0, 1e-3);
  EXPECT_NEAR(bins[11].re, 0.0, 1e-3);

  // A shorter input is zero-padded, never read past.
  std::vector<cf32_t> shortin{{1, 0}, {1, 0}}, out;
  mat::fft(shortin, out, 8);
  // The two ones add up to 2 in bin 0 and cancel in bin 4, where the second is turned by half a
  // circle.
  ASSERT_EQ(out.size(), 8u);
  EXPECT_FLOAT_EQ(out[0].re, 2.0f);
  EXPECT_FLOAT_EQ(out[4].re, 0.0f);

  // Length 0 writes nothing; the pointer forms hand back what they got.
  cf32_t* none = mat::fft(x.data(), 0);
  EXPECT_EQ(none, nullptr);
}

// Each thread keeps plans for a few lengths: more lengths than it keeps, in turn and over again, in
// several threads at once, each transform against a direct DFT; the threads end with their plans released
// (a plan left behind shows as a leak in the sanitized build).
void transform_lengths_in_turn(const std::vector<uint32_t>& lengths, int rounds, unsigned seed, int* bad) {
  for (int r = 0; r < rounds; ++r)
    for (uint32_t n : lengths) {
      // The seed changes with the round, so output left over from an earlier round cannot pass.
      const std::vector<float> x = math_test::noise(n, seed + n + r);
      std::vector<std::complex<double>> want(n);
      // The direct sum costs n * n steps, which is why the lengths stay small.
      for (uint32_t k = 0; k < n; ++k)
        for (uint32_t m = 0; m < n; ++m) want[k] += double(x[m]) * std::polar(1.0, -2 * M_PI * double(k) * m / n);
      std::vector<cf32_t> xc(n), full(n), half(n / 2 + 1);
      for (uint32_t i = 0; i < n; ++i) xc[i] = {x[i], 0.0f};
      mat::fft(xc.data(), n, full.data());
      mat::fft(x.data(), n, half.data());
      std::vector<float> back(n);
      mat::ifft(half.data(), back.data(), n);
      const double tol = 1e-4 * n;
      for (uint32_t k = 0; k < n; ++k) {
        // half ends at bin n/2; the test on k comes first so that it is never read beyond that.
        const bool ok = std::abs(std::complex<double>(full[k].re, full[k].im) - want[k]) < tol &&
                        (k > n / 2 || std::abs(std::complex<double>(half[k].re, half[k].im) - want[k]) < tol) &&
                        std::fabs(back[k] - x[k]) < 1e-4;
        *bad += ok ? 0 : 1;
      }
    }
}

TEST(MatFft, KeptPlansServeManyLengthsAndThreads) {
  // 12, 30 and 100 are not powers of two, so general lengths take turns with the radix-2 ones.
  const std::vector<uint32_t> lengths = {8, 64, 12, 256, 30, 16, 100, 128};
  int bad = 0;
  transform_lengths_in_turn(lengths, 3, 1, &bad);
  EXPECT_EQ(bad, 0);

  // One counter per thread, read after the joins, so no locking is needed.
  int thread_bad[4] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Rotated by t: thread 1 starts at 64 and ends with 8. t is captured by value because the
      // loop goes on changing it.
      std::vector<uint32_t> own(lengths.begin() + t, lengths.end());  // each thread its own order
      own.insert(own.end(), lengths.begin(), lengths.begin() + t);
      transform_lengths_in_turn(own, 2, 10 * t, &thread_bad[t]);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(thread_bad[t], 0) << "thread " << t;
}

TEST(MatFft, ShiftsMoveZeroFrequencyToTheMiddle) {
  float a[] = {0, 1, 2, 3, 4, 5};
  mat::fftshift(a, 6);
  EXPECT_EQ(std::vector<float>(a, a + 6), (std::vector<float>{3, 4, 5, 0, 1, 2}));
  std::vector<cf32_t> v{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  mat::fftshift(v);
  EXPECT_EQ(v[0].re, 2.0f);
  EXPECT_EQ(v[3].re, 1.0f);
  std::vector<float> odd{0, 1, 2, 3, 4};
  mat::fftshift(odd);
  // An odd length starts from element 5 / 2 = 2, so element 0 lands at index 3.
  EXPECT_EQ(odd, (std::vector<float>{2, 3, 4, 0, 1}));
  float single = 9;
  mat::fftshift(&single, 1);
  EXPECT_EQ(single, 9.0f);
}

// One design and the name of its reference vector. order gives order + 1 taps; type is 0 for
// low-pass, 1 for high-pass and 2 for band-pass, and the second edge in wn matters for the band.
struct fir_case_t {
  const char* ref;
  size_t order;
  float wn[2];
  int type;
  mat::window::type_t wnd;
};

TEST(MatFir1, MatchesWindowedSincReference) {
  // The last row checks KAISER against the boxcar vector: fir1 must treat it like RECT.
  const fir_case_t cases[] = {
      {"low_hann_32", 32, {0.25f, 0}, 0, mat::window::HANN},
      {"high_hamming_32", 32, {0.4f, 0}, 1, mat::window::HAMMING},
      {"band_blackman_40", 40, {0.1f, 0.3f}, 2, mat::window::BLACKMAN},
      {"low_bh_64", 64, {0.3f, 0}, 0, mat::window::BLACKMAN_HARRIS},
      {"low_flattop_200", 200, {0.05f, 0}, 0, mat::window::FLATTOP},
      {"band_flattop_100", 100, {0.0227f, 0.17f}, 2, mat::window::FLATTOP},
      {"low_boxcar_20", 20, {0.5f, 0}, 0, mat::window::RECT},
      {"low_boxcar_20", 20, {0.5f, 0}, 0, mat::window::KAISER},
  };
  auto refs = math_test::load("fir1.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    std::vector<float> h(c.order + 1);
    mat::fil::fir1(c.order, c.wn, c.type, c.wnd, h.data());
    EXPECT_TRUE(math_test::near_all(h, refs.at(c.ref), h.size(), 2e-6));
  }
}

TEST(MatFir1, GainIsOneWhereTheDesignNormalises) {
  std::vector<float> h(33);
  const float low[] = {0.2f};
  mat::fil::fir1(32, low, 0, mat::window::HAMMING, h.data());
  double sum = 0;
  // The sum of the taps is the gain at zero frequency, where a low-pass is normalised.
  for (float v : h) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-6);

  const float high[] = {0.6f};
  mat::fil::fir1(32, high, 1, mat::window::HANN, h.data());
  double nyq = 0;
  // Alternating signs evaluate the response at the Nyquist frequency, where a high-pass is
  // normalised; its sign is left open.
  for (size_t i = 0; i < h.size(); ++i) nyq += h[i] * ((i % 2) ? -1.0 : 1.0);
  EXPECT_NEAR(std::fabs(nyq), 1.0, 1e-6);

  std::vector<float> up(33), down(33);
  const float e1[] = {0.01f, 0.1f}, e2[] = {0.1f, 0.01f};
  mat::fil::fir1(32, e1, 2, mat::window::FLATTOP, up.data());
  // Edges given in descending order must yield the same band.
  mat::fil::fir1(32, e2, 2, mat::window::FLATTOP, down.data());
  EXPECT_TRUE(math_test::near_all(down, up, 33, 1e-6));
}

TEST(MatRcosdesign, RootRaisedCosineProperties) {
  std::vector<float> h(80, -7.0f);
  // 16 symbols of 4 samples plus the centre make 65 taps. The -7 fill shows a write beyond them.
  ASSERT_EQ(mat::fil::rcosdesign(0.22f, 16, 4, 'R', h.data()), 65);
  EXPECT_EQ(h[65], -7.0f) << "wrote past the taps";
  double energy = 0;
  for (int i = 0; i < 65; ++i) energy += double(h[i]) * h[i];
  EXPECT_NEAR(energy, 1.0, 1e-6);
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(h[i], h[64 - i], 1e-7) << i;
  // The centre tap, 32, is the largest.
  EXPECT_EQ(mat::max(h.data(), 65), 32u);

  // Raised cosine: zero crossings at whole symbols away from the centre.
  ASSERT_EQ(mat::fil::rcosdesign(0.35f, 6, 8, 'N', h.data()), 49);
  // 6 symbols of 8 samples put the centre at tap 24, so s = 3 reaches the end taps 0 and 48.
  for (int s = 1; s <= 3; ++s) {
    EXPECT_NEAR(h[24 + 8 * s], 0.0, 1e-6);
    EXPECT_NEAR(h[24 - 8 * s], 0.0, 1e-6);
  }
  // Both singular points of the root raised cosine (|4 beta t| = 1) stay finite: beta 0.25, t = +-1.
  ASSERT_EQ(mat::fil::rcosdesign(0.25f, 4, 4, 'R', h.data()), 17);
  // The singular points fall on taps 4 and 12, where the plain formula is 0/0.
  for (int i = 0; i < 17; ++i) EXPECT_TRUE(std::isfinite(h[i])) << i;
  EXPECT_EQ(mat::fil::rcosdesign(0.22f, 16, 4, 'R', nullptr), 0);
}

TEST(MatResample, LinearGridThenDownsample) {
  auto refs = math_test::load("resample.txt");
  auto y = math_test::to_float(refs["y"]);
  const int pq[][2] = {{2, 1}, {3, 2}, {1, 3}, {5, 4}, {4, 4}};
  for (const auto& f : pq) {
    const std::string name = "p" + std::to_string(f[0]) + "_q" + std::to_string(f[1]);
    SCOPED_TRACE(name);
    const auto& ref = refs.at(name);
    // Room for the whole p-fold grid, more than the count returned when q > 1.
    std::vector<float> out(y.size() * f[0]);
    EXPECT_EQ(mat::fil::resample(y.data(), y.size(), f[0], f[1], out.data()), ref.size());
    EXPECT_TRUE(math_test::near_all(out, ref, ref.size(), 1e-6));
  }
  // 4 samples up by 2: 8 samples, the last extrapolated at index 3.5.
  const float four[] = {0, 1, 4, 5};
  float eight[8];
  EXPECT_EQ(mat::fil::resample(four, 4, 2, 1, eight), 8u);
  // The last segment rises by 1 per sample, so half a step past the final 5 gives 5.5.
  EXPECT_FLOAT_EQ(eight[7], 5.5f);
  EXPECT_EQ(mat::fil::resample(four, 4, 0, 1, eight), 0u);
}

TEST(MatResample, DownsampleCountsAndPhase) {
  float x[] = {0, 1, 2, 3, 4, 5, 6};
  float y[7];
  // The phase wraps by the factor: 4 mod 3 = 1.
  EXPECT_EQ(mat::fil::downsample(x, 7, 3, 4, y), 2u);  // start 1: 1, 4
  EXPECT_EQ(y[1], 4.0f);
  // Working in place is allowed: output i comes from input 2i, which is never behind it.
  EXPECT_EQ(mat::fil::downsample(x, 7, 2, 0, x), 4u);  // in place: 0, 2, 4, 6
  EXPECT_EQ(x[3], 6.0f);
  EXPECT_EQ(mat::fil::downsample(x, 7, 0, 0, y), 0u);
  EXPECT_EQ(mat::fil::downsample(x, 7, 2, 0, nullptr), 0u);
}

TEST(MatInterp, Linspace) {
  float y[5];
  // The ends may come in either order; the grid still ascends.
  EXPECT_EQ(mat::interpolation::linspace(3, 1, 3, y), 3u);
  EXPECT_EQ(std::vector<float>(y, y + 3), (std::vector<float>{1, 2, 3}));
  // Steps of 1/u hit every whole number exactly.
  std::vector<float> g(4001);
  mat::interpolation::linspace(0, 1000, 4001, g.data());
  // 4000 steps over 1000 are 0.25 each, so every fourth point is whole.
  for (int i = 0; i <= 1000; ++i) EXPECT_EQ(g[4 * i], float(i));
  EXPECT_FLOAT_EQ(g[1], 0.25f);
  mat::interpolation::linspace(2, 2, 4, y);
  EXPECT_EQ(y[3], 2.0f);
  EXPECT_EQ(mat::interpolation::linspace(0, 1, 3, nullptr), 0u);
}

TEST(MatInterp, LinearInterpolationAndExtrapolation) {
  const float x[] = {0, 1, 3}, y[] = {0, 2, 2};
  const float q[] = {-1, 0, 0.5f, 1, 2, 3, 5, NaN};
  float out[8];
  EXPECT_EQ(mat::interpolation::interp1(x, y, 3, q, out, 8, 0), 8u);
  // Outside the table the end segments continue: slope 2 gives -2 at -1, and the flat last segment
  // gives 2 at 5. The NaN query is checked apart, since NaN equals nothing.
  const float want[] = {-2, 0, 1, 2, 2, 2, 2};
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << i;
  EXPECT_TRUE(std::isnan(out[7]));
  EXPECT_EQ(mat::interpolation::interp1(x, y, 3, q, nullptr, 8, 0), 0u);
}

TEST(MatInterp, SplineAndPchipMatchReference) {
  auto r = math_test::load("interp.txt");
  for (const char* set : {"", "4"}) {
    // [] turns a missing name into an empty vector, whereas the at() below throws for a missing
    // reference.
    auto x = math_test::to_float(r["x" + std::string(set)]);
    auto y = math_test::to_float(r["y" + std::string(set)]);
    auto q = math_test::to_float(r["xq" + std::string(set)]);
    std::vector<float> out(q.size());
    // Method 1 is the spline, 2 the pchip; 0 is linear.
    for (uint8_t mtd : {1, 2}) {
      const std::string ref = (mtd == 1 ? "spline" : "pchip") + std::string(set);
      SCOPED_TRACE(ref);
      EXPECT_EQ(mat::interpolation::interp1(x.data(), y.data(), x.size(), q.data(), out.data(), q.size(), mtd),
                q.size());
      EXPECT_TRUE(math_test::near_all(out, r.at(ref), q.size(), 2e-5));
    }
  }
}

TEST(MatInterp, ExteriorSlopeRules) {
  // With equal steps the end slope is (3 d1 - d2) / 2. For 1 and 5 that is -1, against the sign of
  // d1, hence 0; for 2 and -4 it is 5, within the limit of 6; for 2 and -10 it is 8, cut to 6.
  EXPECT_FLOAT_EQ(mat::interpolation::exteriorSlope(1, 1, 1, 1), 1.0f);
  EXPECT_EQ(mat::interpolation::exteriorSlope(1, 5, 1, 1), 0.0f);   // sign flips: flat end
  EXPECT_FLOAT_EQ(mat::interpolation::exteriorSlope(2, -4, 1, 1), 5.0f);
  EXPECT_FLOAT_EQ(mat::interpolation::exteriorSlope(2, -10, 1, 1), 6.0f);  // limited to 3 d1
  EXPECT_EQ(mat::interpolation::exteriorSlope(NaN, 1, 1, 1), 0.0f);
}

TEST(MatInterp, ShortTablesFallBack) {
  const float x[] = {0, 1, 2}, y[] = {0, 1, 4};
  const float q[] = {0.5f, 3};
  float spline[2], pchip[2];
  mat::interpolation::interp1(x, y, 3, q, spline, 2, 1);
  mat::interpolation::interp1(x, y, 3, q, pchip, 2, 2);
  // Three points are too few for the spline method, which must then equal pchip exactly.
  EXPECT_EQ(spline[0], pchip[0]);
  EXPECT_EQ(spline[1], pchip[1]);
  mat::interpolation::interp1(x, y, 1, q, spline, 2, 1);
  // A single point gives a constant, its own y; an empty table gives NaN.
  EXPECT_EQ(spline[1], 0.0f);
  mat::interpolation::interp1(x, y, 0, q, spline, 2, 2);
  EXPECT_TRUE(std::isnan(spline[0]));
}

TEST(MatRat, ContinuedFractions) {
  auto r = math_test::load("rat.txt");
  const auto& xs = r["x"];
  for (size_t i = 0; i < xs.size(); ++i) {
    int p = 0, q = 0;
    mat::rat(xs[i], p, q);
    EXPECT_EQ(p, int(r["p"][i])) << xs[i];
    EXPECT_EQ(q, int(r["q"][i])) << xs[i];
  }
  int p = 0, q = 0;
  mat::rat(M_PI, p, q);
  // 22/7 is off by about 4e-4 relative and 333/106 by 3e-5; 355/113 is the first convergent within
  // 1e-6.
  EXPECT_EQ(p, 355);
  EXPECT_EQ(q, 113);
  mat::rat(0.2500001, p, q);  // within 1e-6 relative of 1/4
  EXPECT_EQ(p, 1);
  EXPECT_EQ(q, 4);
  mat::rat(-INFINITY, p, q);
  // Infinity is returned as a signed 1 over 0, and NaN as 0 over 0.
  EXPECT_EQ(p, -1);
  EXPECT_EQ(q, 0);
  mat::rat(NAN, p, q);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(q, 0);
  mat::rat(1e20, p, q);
  // A value beyond int saturates instead of overflowing in the conversion.
  EXPECT_EQ(p, std::numeric_limits<int>::max());
}

TEST(MatMem, ZeroedAllocation) {
  cf32_t* c = mat::mem_req<cf32_t>(16);
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c[i].re, 0.0f);
  std::free(c);
  bool* b = mat::mem_req<bool>(3);
  EXPECT_FALSE(b[2]);
  std::free(b);
  // A count of zero allocates nothing, so there is nothing to free.
  EXPECT_EQ(mat::mem_req<float>(0), nullptr);
}

}  // namespace
}  // namespace test_mat

// Level conversions in single precision against the same formulas in double precision (std::log10,
// std::pow), over the whole range of float powers and of levels, and at the special values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "method/math/db.h"

namespace test_db {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// What the conversions promise; far inside the 0.01 dB that displays and remote queries resolve.
constexpr double TOL_DB = 1e-4;

float ref_dbm(float w) { return w <= 0 ? -INF : float(10 * std::log10(double(w)) + 30); }

float ref_power(float a, float b, bool diff) {
  double pa = std::pow(10.0, a / 10.0) / 1000, pb = std::pow(10.0, b / 10.0) / 1000;
  double w = diff ? pa - pb : pa + pb;
  return w <= 0 ? -INF : float(10 * std::log10(w) + 30);
}

float from_bits(uint32_t u) {
  float x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

// Equal, both NaN, or within TOL_DB; the message names the input.
::testing::AssertionResult same_level(float got, float want, const char* what, float x, float y = 0) {
  if (std::isnan(want) ? std::isnan(got) : std::isinf(want) ? got == want : std::fabs(got - want) <= TOL_DB)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << " of " << x << ", " << y << ": got " << got << ", want " << want;
}

TEST(LevelFromWatt, WholeFloatRangeAndSpecialValues) {
  std::vector<float> w = {0.0f, -0.0f, -1e-3f, -INF, INF, NaN, -NaN, 1e-3f, 1.0f,
                          std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                          std::nextafter(std::numeric_limits<float>::min(), 0.0f), std::numeric_limits<float>::max(),
                          from_bits(0x3f3504f3), from_bits(0x3f3504f2), std::nextafter(2.0f, 0.0f)};
  // Bit patterns across every positive float: denormals, every exponent, mantissas all over [1, 2).
  for (uint32_t u = 1; u < 0x7f800000; u += 4099) w.push_back(from_bits(u));
  std::vector<float> got(w.size());
  mat::db::from_watt(w.data(), got.data(), w.size());
  for (size_t i = 0; i < w.size(); ++i)
    ASSERT_TRUE(same_level(got[i], ref_dbm(w[i]), "dBm", w[i]));

  // Only the points given are written.
  got.assign(3, 7.0f);
  mat::db::from_watt(w.data() + 7, got.data(), 1);
  EXPECT_NEAR(got[0], 0, TOL_DB);
  EXPECT_EQ(got[1], 7.0f);
  mat::db::from_watt(w.data(), got.data() + 1, 0);
  EXPECT_EQ(got[1], 7.0f);
}

// Every decade of float powers, from the smallest denormal to the largest finite power, with the floats on
// either side: the exponent's part and the mantissa's polynomial meet at each power of two, and a decade
// rarely lands on one.
TEST(LevelFromWatt, EveryDecadeAndItsNeighbours) {
  std::vector<float> w;
  for (int k = -45; k <= 38; ++k) {
    const float p = float(std::pow(10.0, k));
    if (p == 0 || std::isinf(p)) continue;
    for (float x : {std::nextafter(p, 0.0f), p, std::nextafter(p, INF)}) w.push_back(x);
  }
  for (int e = -149; e <= 127; ++e) {  // powers of two and the mantissas at either end of each binade
    const float p = std::ldexp(1.0f, e);
    for (float x : {p, std::nextafter(p, 0.0f), std::nextafter(p, INF)})
      if (x > 0 && !std::isinf(x)) w.push_back(x);
  }
  std::vector<float> got(w.size());
  mat::db::from_watt(w.data(), got.data(), w.size());
  for (size_t i = 0; i < w.size(); ++i) ASSERT_TRUE(same_level(got[i], ref_dbm(w[i]), "dBm", w[i]));
}

// The power difference where its kernels change course, against 10 log10(1 - 10^(-d/10)) evaluated
// without cancellation (expm1) on the exact level difference d = a - b: the smallest differences the
// vector pass takes and the largest the scalar pass takes, the differences whose power ratio rounds to
// a whole or half octave either way, the difference beyond which the smaller power is below every
// float, and finite levels further apart than a float holds.
TEST(LevelPowerMath, DifferenceWhereTheKernelsChangeCourse) {
  struct row_t {
    float a, d;
  };
  const float octave = 3.0102999566f;
  const row_t rows[] = {
      {0.0f, 1e-36f}, {0.0f, 1.0001e-36f}, {0.0f, 0.9999e-36f}, {0.0f, 1e-30f}, {0.0f, 1e-20f}, {0.0f, 1e-12f},
      {0.0f, 1e-7f},  {-40.0f, 0.5f * octave}, {-40.0f, std::nextafter(0.5f * octave, 0.0f)},
      {-40.0f, std::nextafter(0.5f * octave, 10.0f)}, {12.0f, 1.5f * octave},
      {12.0f, std::nextafter(1.5f * octave, 10.0f)}, {-90.0f, octave}, {-90.0f, 10 * octave},
      {-90.0f, 125.5f * octave}, {-90.0f, 126 * octave}, {-90.0f, 127 * octave}, {-90.0f, 149 * octave},
      {300.0f, 500.0f}, {3e38f, INF},  // INF: the second level is -3e38
  };
  for (const row_t& r : rows) {
    const float a = r.a, b = std::isinf(r.d) ? -3e38f : r.a - r.d;
    const double d = double(a) - double(b);
    const double want = double(a) + 10 * std::log10(-std::expm1(-d * std::log(10.0) / 10));
    float out = 0;
    mat::db::power_diff(&a, &b, &out, 1);
    EXPECT_NEAR(out, want, std::max(TOL_DB, std::fabs(want) * 1e-7)) << a << " - " << b;
  }
}

// Pairs of levels: a across the range of levels a float power can have (and beyond), b at steps below
// and above it, from one float step to many decades; then infinite and NaN levels on either side.
struct level_pairs {
  std::vector<float> a, b;
  void add(float x, float y) {
    a.push_back(x);
    b.push_back(y);
  }
};

level_pairs make_pairs() {
  level_pairs p;
  const float steps[] = {0.0f, 1e-6f, 1e-5f, 1e-4f, 1e-3f, 0.01f, 0.1f, 0.5f, 1.0f, 3.0f,
                         3.0103f, 6.0f, 10.0f, 20.0f, 50.0f, 100.0f, 300.0f, 1000.0f};
  for (float a = -460; a <= 460; a += 0.73f) {
    for (float s : steps) {
      p.add(a, a - s);
      p.add(a, a + s);
    }
    if (std::fabs(a) > 1) {  // one float step apart: the double formula still resolves the difference
      p.add(a, std::nextafter(a, -INF));
      p.add(a, std::nextafter(a, INF));
    }
  }
  const float specials[] = {-INF, INF, NaN, -90.0f, 0.0f};
  for (float x : specials)
    for (float y : specials) p.add(x, y);
  return p;
}

TEST(LevelPowerMath, DifferenceAndSumMatchTheDoubleFormulas) {
  const level_pairs p = make_pairs();
  std::vector<float> diff(p.a.size()), sum(p.a.size());
  mat::db::power_diff(p.a.data(), p.b.data(), diff.data(), p.a.size());
  mat::db::power_sum(p.a.data(), p.b.data(), sum.data(), p.a.size());
  for (size_t i = 0; i < p.a.size(); ++i) {
    ASSERT_TRUE(same_level(diff[i], ref_power(p.a[i], p.b[i], true), "difference", p.a[i], p.b[i]));
    ASSERT_TRUE(same_level(sum[i], ref_power(p.a[i], p.b[i], false), "sum", p.a[i], p.b[i]));
  }
}

// Levels so close to 0 dB and to each other that their difference is below every normal float.
TEST(LevelPowerMath, DifferenceOfNearlyEqualTinyLevels) {
  const float a[] = {1e-37f, 3e-38f, std::numeric_limits<float>::denorm_min()};
  const float b[] = {0.0f, 0.0f, 0.0f};
  float out[3];
  mat::db::power_diff(a, b, out, 3);
  // 10 log10(1 - 10^(-d/10)) = 10 log10(d ln(10) / 10) for such a d.
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(out[i], 10 * std::log10(double(a[i]) * std::log(10.0) / 10), 1e-3) << a[i];
}

}  // namespace
}  // namespace test_db

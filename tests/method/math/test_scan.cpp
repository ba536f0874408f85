// The extreme-value scans against the plain loops they replace, on arrays whose special values (NaN,
// infinities, signed zeros, ties) sit at every place of a four-value group and in the tail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "method/math/scan.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_scan {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

struct plain_t {
  float lo = INF, hi = -INF;
  bool other = false;
  size_t first_max = 0;
};

plain_t plain(const std::vector<float>& v) {
  plain_t r;
  for (size_t i = 0; i < v.size(); i++) {
    if (!std::isfinite(v[i])) {
      r.other = true;
    } else {
      r.lo = std::min(r.lo, v[i]);
      r.hi = std::max(r.hi, v[i]);
    }
    if (i && v[i] > v[r.first_max]) r.first_max = i;
  }
  return r;
}

void check(const std::vector<float>& v, const char* what) {
  SCOPED_TRACE(::testing::Message() << what << ", " << v.size() << " values");
  const plain_t want = plain(v);
  const mat::scan::finite_range_t got = mat::scan::finite_range(v.data(), v.size());
  EXPECT_EQ(got.other, want.other);
  EXPECT_TRUE(got.lo == want.lo) << got.lo << " want " << want.lo;
  EXPECT_TRUE(got.hi == want.hi) << got.hi << " want " << want.hi;
  if (!v.empty()) { EXPECT_EQ(mat::scan::first_max(v.data(), v.size()), want.first_max); }
  // The first place of the lowest finite value, as the peak search finds it.
  if (std::isfinite(want.lo)) {
    size_t at = 0;
    while (!(v[at] == want.lo)) at++;
    EXPECT_EQ(mat::scan::first_equal(v.data(), v.size(), want.lo), at);
  }
  EXPECT_EQ(mat::scan::first_equal(v.data(), v.size(), NaN), v.size()) << "NaN equals nothing";
}

TEST(Scan, SpecialValuesAtEveryPlaceMatchThePlainLoops) {
  const struct {
    const char* what;
    float value;
  } specials[] = {
      {"NaN", NaN}, {"+inf", INF}, {"-inf", -INF}, {"a new highest", 50.0f}, {"a new lowest", -500.0f},
      {"a tie with the highest", 7.0f}, {"-0 beside 0", -0.0f},
  };
  for (size_t n = 0; n <= 13; n++) {
    std::vector<float> base(n);
    for (size_t i = 0; i < n; i++) base[i] = float(int(i * 7 % 5)) - 1.0f;  // -1..3, highest 3 first at 1
    if (n > 2) base[2] = 7.0f;
    check(base, "plain values");
    for (const auto& s : specials)
      for (size_t at = 0; at < n; at++) {
        std::vector<float> v = base;
        v[at] = s.value;
        check(v, s.what);
      }
  }
}

TEST(Scan, NothingFiniteAndALeadingNaN) {
  const std::vector<float> none = {NaN, INF, -INF, NaN, NaN, INF};
  const mat::scan::finite_range_t r = mat::scan::finite_range(none.data(), none.size());
  EXPECT_TRUE(r.other);
  EXPECT_EQ(r.lo, INF);
  EXPECT_EQ(r.hi, -INF);
  EXPECT_EQ(mat::scan::first_max(none.data(), none.size()), 0u) << "a NaN first value is never beaten";
  const std::vector<float> lead = {NaN, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(mat::scan::first_max(lead.data(), lead.size()), 0u);
  const std::vector<float> empty;
  const mat::scan::finite_range_t e = mat::scan::finite_range(empty.data(), 0);
  EXPECT_FALSE(e.other);
  EXPECT_GT(e.lo, e.hi) << "no finite value";
}

TEST(Scan, ATraceOfNoiseMatchesThePlainLoops) {
  std::mt19937 g(7);
  std::normal_distribution<float> noise(-90.0f, 3.0f);
  std::vector<float> v(40001);
  for (float& x : v) x = std::round(noise(g) * 4) / 4;  // quarter-dB steps: many ties
  check(v, "noise");
  v[40000] = 0.0f;
  check(v, "the highest point last");
  v[17] = NaN;
  v[39999] = -INF;
  check(v, "with gaps");
}

}  // namespace
}  // namespace test_scan

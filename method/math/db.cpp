// Level conversions over arrays. Each function makes one pass that treats every input as an ordinary
// one (positive normal powers, finite levels): inline kernels without branches or library calls, so the
// loop vectorises. The same pass notes whether any input was not ordinary (0, negative, denormal, inf,
// NaN); only then a second, scalar pass sets those points right.
#include "method/math/db.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mat::db {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float FLT_MIN_NORMAL = std::numeric_limits<float>::min();
constexpr float DB_PER_OCTAVE = 3.01029995663981195f;   // 10 log10(2)
constexpr float DB_PER_NEPER2 = 8.68588963806503655f;   // 20 / ln 10: dB per unit of 2 atanh(s)
constexpr float DB_LN10_OVER_10 = -6.37784311300537f;  // 10 log10(ln(10) / 10)
constexpr float OCTAVE_PER_DB = 0.332192809488736235f;  // log2(10) / 10
constexpr float LN2 = 0.693147180559945309f;
constexpr float TWO_POW_24 = 16777216.0f;
constexpr uint32_t SQRT_HALF_BITS = 0x3f3504f3;  // the bits of sqrt(0.5)
constexpr uint32_t ONE_BITS = 0x3f800000;

inline uint32_t bits_of(float x) {
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

inline float float_of(uint32_t u) {
  float x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

// 10 log10(x) for a positive normal float x; other inputs give a meaningless value. x = 2^e * m with m
// in [sqrt(0.5), sqrt(2)), and ln m = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + s^7/7 + ...) with
// s = (m - 1) / (m + 1), |s| <= 0.172: the terms left out weigh less than 2e-7 dB.
inline float db_of_normal(float x) {
  // Biased so that m lands in [sqrt(0.5), sqrt(2)): unsigned arithmetic, no shift of a negative value.
  const uint32_t biased = (bits_of(x) - SQRT_HALF_BITS + ONE_BITS) >> 23;
  const float m = float_of(bits_of(x) - ((biased - 127u) << 23));
  const float e = float(int32_t(biased) - 127);
  const float s = (m - 1) / (m + 1);
  const float z = s * s;
  const float series = 1 + z * (1.0f / 3 + z * (1.0f / 5 + z * (1.0f / 7)));
  return e * DB_PER_OCTAVE + DB_PER_NEPER2 * s * series;
}

// 10 log10(x) for any positive float, denormals included (2^24 lifts them into the normal range).
float db_of_positive(float x) {
  return x < FLT_MIN_NORMAL ? db_of_normal(x * TWO_POW_24) - 24 * DB_PER_OCTAVE : db_of_normal(x);
}

// 2^t for t <= 0 (below -126, and NaN, read as -126), split as 2^t = scale * (1 + rest) so that 1 - 2^t
// can be formed without cancellation: t = n + f with n = trunc(t) and f in (-1, 0], scale = 2^n and
// rest = 2^f - 1 = expm1(f ln 2) by its Taylor series to the 8th power (error at most 1.1e-7, and
// relative to rest as small near f = 0).
struct exp2_split_t {
  float scale;
  float rest;
};

inline exp2_split_t exp2_nonpositive(float t) {
  t = t >= -126.0f ? t : -126.0f;
  t = t <= 0.0f ? t : 0.0f;
  const int32_t n = int32_t(t);
  const float g = (t - float(n)) * LN2;
  const float rest =
      g * (1 + g * (1.0f / 2 + g * (1.0f / 6 + g * (1.0f / 24 + g * (1.0f / 120 + g * (1.0f / 720 +
          g * (1.0f / 5040 + g * (1.0f / 40320))))))));
  return {float_of(uint32_t(n + 127) << 23), rest};
}

// 1 - 10^(d/10) for d < 0, as (1 - scale) - scale * rest: exact for n = 0, and 1 - scale >= 0.5
// otherwise.
inline float one_minus(float d) {
  const exp2_split_t q = exp2_nonpositive(d * OCTAVE_PER_DB);
  return (1 - q.scale) - q.scale * q.rest;
}

// 10 log10(1 + 10^(d/10)) for d <= 0.
inline float db_one_plus(float d) {
  const exp2_split_t q = exp2_nonpositive(d * OCTAVE_PER_DB);
  return db_of_normal(1 + (q.scale + q.scale * q.rest));
}

inline bool finite(float x) { return std::fabs(x) < INF; }

// A positive normal power.
inline bool watt_ordinary(float x) { return x >= FLT_MIN_NORMAL && x < INF; }

float from_watt_special(float x) {
  if (x <= 0) return -INF;
  if (!(x < INF)) return x;  // +inf, NaN
  return db_of_positive(x) + 30;
}

// Finite levels with b below a by enough that 1 - 10^((b - a)/10) is a normal float (above 1e-37).
inline bool diff_ordinary(float x, float y) { return y - x < -1e-36f && finite(x) && finite(y); }

float power_diff_special(float x, float y) {
  if (std::isnan(x) || std::isnan(y)) return NaN;
  if (x == INF) return y == INF ? NaN : INF;
  if (!(y < x)) return -INF;  // nothing left, also for -inf minus -inf
  if (y == -INF) return x;
  // Levels so close that 1 - 10^(d/10) = -d ln(10) / 10 to float precision, and may be a denormal.
  return x + (db_of_positive(x - y) + DB_LN10_OVER_10);
}

float power_sum_special(float x, float y) {
  if (std::isnan(x) || std::isnan(y)) return NaN;
  const float hi = x >= y ? x : y;
  const float lo = x >= y ? y : x;
  return finite(hi) ? hi + db_one_plus(lo - hi) : hi;
}

}  // namespace

void from_watt(const float* w, float* dbm, size_t n) {
  uint32_t odd = 0;
  for (size_t i = 0; i < n; ++i) {
    const float x = w[i];
    odd |= uint32_t(!watt_ordinary(x));
    dbm[i] = db_of_normal(x) + 30;
  }
  if (odd == 0) return;
  for (size_t i = 0; i < n; ++i)
    if (!watt_ordinary(w[i])) dbm[i] = from_watt_special(w[i]);
}

// 10 log10(pa - pb) = a + 10 log10(1 - 10^((b - a)/10)): working on the level difference keeps close
// levels exact (b - a is exact when the levels are within a factor of two) and never forms a power
// that a float could not hold.
void power_diff(const float* a, const float* b, float* out, size_t n) {
  uint32_t odd = 0;
  for (size_t i = 0; i < n; ++i) {
    const float x = a[i], y = b[i];
    out[i] = x + db_of_normal(one_minus(y - x));
    odd |= uint32_t(!diff_ordinary(x, y));
  }
  if (odd == 0) return;
  for (size_t i = 0; i < n; ++i)
    if (!diff_ordinary(a[i], b[i])) out[i] = power_diff_special(a[i], b[i]);
}

// 10 log10(pa + pb) = hi + 10 log10(1 + 10^((lo - hi)/10)) with hi the greater level.
void power_sum(const float* a, const float* b, float* out, size_t n) {
  uint32_t odd = 0;
  for (size_t i = 0; i < n; ++i) {
    const float x = a[i], y = b[i];
    const float hi = x >= y ? x : y;
    const float lo = x >= y ? y : x;
    out[i] = hi + db_one_plus(lo - hi);
    odd |= uint32_t(!(finite(x) && finite(y)));
  }
  if (odd == 0) return;
  for (size_t i = 0; i < n; ++i)
    if (!(finite(a[i]) && finite(b[i]))) out[i] = power_sum_special(a[i], b[i]);
}

}  // namespace mat::db

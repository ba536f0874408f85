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
constexpr float DB_LN10_OVER_10 = -6.37784311300537f;  // 10 log10(ln(10) / 10)
constexpr float OCTAVE_PER_DB = 0.332192809488736235f;  // log2(10) / 10
constexpr float ROUND_SHIFT = 12582912.0f;          // 1.5 * 2^23
constexpr uint32_t ROUND_SHIFT_BITS = 0x4b400000;   // its bits: an integer k below 2^22 in size adds k
constexpr float TWO_POW_24 = 16777216.0f;
constexpr uint32_t SQRT_HALF_BITS = 0x3f3504f3;  // the bits of sqrt(0.5)
constexpr uint32_t MANTISSA_MASK = 0x007fffff;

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
// in [sqrt(0.5), sqrt(2)), and 10 log10(m) = f P(f) with f = m - 1 and P a polynomial of the fifth
// degree fitted to the least greatest error over that range: at most 6.5e-6 dB, with no division.
inline float db_of_normal(float x) {
  // Offset so that the exponent field counts from sqrt(0.5): the arithmetic shift gives e, and the
  // mantissa field put back on sqrt(0.5)'s exponent gives m.
  const uint32_t offset = bits_of(x) - SQRT_HALF_BITS;
  const float e = float(int32_t(offset) >> 23);
  const float f = float_of((offset & MANTISSA_MASK) + SQRT_HALF_BITS) - 1;
  // Estrin's scheme: three short chains in place of one long one, which keeps more points in flight.
  const float f2 = f * f;
  const float p = (4.343000331f + f * -2.170823202f) + f2 * ((1.442981318f + f * -1.106255054f) +
                  f2 * (0.9697826091f + f * -0.6219031961f));
  return e * DB_PER_OCTAVE + f * p;
}

// 10 log10(x) for any positive float, denormals included (2^24 lifts them into the normal range).
float db_of_positive(float x) {
  return x < FLT_MIN_NORMAL ? db_of_normal(x * TWO_POW_24) - 24 * DB_PER_OCTAVE : db_of_normal(x);
}

// 2^t for t <= 0 (below -126, and NaN, read as -126; t > 0 gives a meaningless value), split as
// 2^t = scale * (1 + rest) so that 1 - 2^t can be formed without cancellation: t = n + f with n the
// nearest integer and f in [-0.5, 0.5], scale = 2^n and rest = 2^f - 1 = f R(f), R a fitted polynomial of
// the fourth degree (relative error of rest at most 4.4e-7, so also near f = 0).
struct exp2_split_t {
  float scale;
  float rest;
};

inline exp2_split_t exp2_nonpositive(float t) {
  t = t > -126.0f ? t : -126.0f;
  // Adding 1.5 * 2^23 rounds t to an integer in the low bits of the sum (ties to even), with no
  // conversion instruction; subtracting it again gives n as a float.
  const float shifted = t + ROUND_SHIFT;
  const float n = shifted - ROUND_SHIFT;
  const float f = t - n;
  const float f2 = f * f;
  const float rest = f * ((0.6931471435f + f * 0.2402235134f) +
                          f2 * ((0.05550500214f + f * 0.009666245424f) + f2 * 0.001333353858f));
  return {float_of((bits_of(shifted) - ROUND_SHIFT_BITS + 127u) << 23), rest};
}

// 1 - 10^(-d/10) for d > 0, as (1 - scale) - scale * rest: exact for n = 0, and 1 - scale >= 0.5 with
// rest <= 0.42 otherwise.
inline float one_minus(float d) {
  const exp2_split_t q = exp2_nonpositive(d * -OCTAVE_PER_DB);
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

// A level difference d = a - b large enough that 1 - 10^(-d/10) is a normal float (above 1e-37), and
// finite: d is +-inf or NaN whenever either level is infinite or NaN (and when finite levels lie further
// apart than a float holds, which the scalar pass also takes).
inline bool diff_ordinary(float d) { return d > 1e-36f && d < INF; }

float power_diff_special(float x, float y) {
  if (std::isnan(x) || std::isnan(y)) return NaN;
  if (x == INF) return y == INF ? NaN : INF;
  if (!(y < x)) return -INF;  // nothing left, also for -inf minus -inf
  if (y == -INF) return x;
  // Levels so close that 1 - 10^(d/10) = -d ln(10) / 10 to float precision, and may be a denormal. (Finite
  // levels further apart than a float holds come here too: x is then so large that it absorbs the term.)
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
    const float x = a[i], d = x - b[i];
    out[i] = x + db_of_normal(one_minus(d));
    odd |= uint32_t(!diff_ordinary(d));
  }
  if (odd == 0) return;
  for (size_t i = 0; i < n; ++i)
    if (!diff_ordinary(a[i] - b[i])) out[i] = power_diff_special(a[i], b[i]);
}

// 10 log10(pa + pb) = hi + 10 log10(1 + 10^((lo - hi)/10)) with hi the greater level.
void power_sum(const float* a, const float* b, float* out, size_t n) {
  uint32_t odd = 0;
  for (size_t i = 0; i < n; ++i) {
    const float x = a[i], y = b[i];
    const float hi = x >= y ? x : y;
    const float lo = x >= y ? y : x;
    out[i] = hi + db_one_plus(lo - hi);
    odd |= uint32_t(!finite(x - y));  // an infinite or NaN level (or finite ones beyond the float range apart)
  }
  if (odd == 0) return;
  for (size_t i = 0; i < n; ++i)
    if (!finite(a[i] - b[i])) out[i] = power_sum_special(a[i], b[i]);
}

}  // namespace mat::db

// Scans over float arrays for their extremes: the lowest and highest finite value, the highest value,
// and the first place of a value. A 40001-point trace is scanned like this by the peak search and by
// the chart's reduction to columns on every new result, so each scan runs four lanes at a time (the
// compiler's vector types, which it keeps vectorised without relaxing the floating-point rules; written
// as loops with selects, GCC keeps them scalar). Comparisons keep IEEE semantics: NaN is never a
// lowest or highest value, and each result is exactly what the plain loop in the comments gives.
//
// Header only: the drawing code and the engines use it without linking the signal-processing library.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mat::scan {

namespace detail {
typedef float f4 __attribute__((vector_size(16)));
typedef int32_t i4 __attribute__((vector_size(16)));

inline f4 load(const float* p) {
  f4 v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
inline f4 splat(float x) { return f4{x, x, x, x}; }
}  // namespace detail

// The lowest and highest finite values (+inf and -inf when there is none) and whether a value is not
// finite (NaN or infinite).
struct finite_range_t {
  float lo;
  float hi;
  bool other;
};

// for (i < n) if (!isfinite(p[i])) other = true; else lo = min(lo, p[i]), hi = max(hi, p[i]);
inline finite_range_t finite_range(const float* p, size_t n) {
  using namespace detail;
  const f4 inf = splat(INFINITY), ninf = splat(-INFINITY);
  f4 lo = inf, hi = ninf;
  i4 bad = {0, 0, 0, 0};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const f4 a = load(p + i);
    const i4 fin = (a > ninf) & (a < inf);  // false for NaN
    lo = (fin & (a < lo)) ? a : lo;
    hi = (fin & (a > hi)) ? a : hi;
    bad |= ~fin;
  }
  finite_range_t r{INFINITY, -INFINITY, (bad[0] | bad[1] | bad[2] | bad[3]) != 0};
  for (int k = 0; k < 4; k++) {
    if (lo[k] < r.lo) r.lo = lo[k];
    if (hi[k] > r.hi) r.hi = hi[k];
  }
  for (; i < n; i++) {
    const float a = p[i];
    if (!std::isfinite(a)) {
      r.other = true;
      continue;
    }
    if (a < r.lo) r.lo = a;
    if (a > r.hi) r.hi = a;
  }
  return r;
}

// The highest value of start and p[0..n), NaN skipped: for (i < n) if (p[i] > m) m = p[i]; with m = start.
// A NaN start stays NaN (nothing is greater).
inline float max_from(const float* p, size_t n, float start) {
  using namespace detail;
  f4 m = splat(start);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const f4 a = load(p + i);
    m = a > m ? a : m;
  }
  float r = start;
  for (int k = 0; k < 4; k++)
    if (m[k] > r) r = m[k];
  for (; i < n; i++)
    if (p[i] > r) r = p[i];
  return r;
}

// The lowest finite value of p[0..n), +inf when there is none.
inline float finite_min(const float* p, size_t n) { return finite_range(p, n).lo; }

// The index of the first p[i] == v in p[0..n), n when there is none (never for a NaN v).
inline size_t first_equal(const float* p, size_t n, float v) {
  using namespace detail;
  const f4 w = splat(v);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const i4 eq = load(p + i) == w;
    if (eq[0] | eq[1] | eq[2] | eq[3]) break;
  }
  for (; i < n; i++)
    if (p[i] == v) return i;
  return n;
}

// The index of the first highest value of p[0..n) (n > 0), as
// for (i = 1; i < n; i++) if (p[i] > p[best]) best = i; with best = 0: a NaN p[0] is never beaten.
inline size_t first_max(const float* p, size_t n) {
  if (std::isnan(p[0])) return 0;
  return first_equal(p, n, max_from(p + 1, n - 1, p[0]));
}

}  // namespace mat::scan

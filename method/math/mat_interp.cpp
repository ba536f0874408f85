// Equally spaced grids and 1-D interpolation (linear, not-a-knot spline, PCHIP).
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "method/math/mat.h"

namespace mat::interpolation {

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

void fill_nan(float* y, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) y[i] = NaN;
}

// Segment k in [1, n - 1] with x[k-1] <= q < x[k]; outside queries get the end segments.
uint32_t linear_segment(const float* x, uint32_t n, float q) {
  // Needs n >= 2. low only rises to a segment whose left end is <= q, and high only falls to one
  // whose left end is > q. For x = 0, 1, 2, 3 and q = 1.5, low becomes 2, then high becomes 3, and
  // segment 2 is returned.
  uint32_t low = 1, high = n;
  while (low + 1 < high) {
    const uint32_t mid = (low + high) / 2;
    if (q >= x[mid - 1]) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

// Piece i in [0, n - 2] of the cubic with breakpoints x.
uint32_t cubic_piece(const float* x, uint32_t n, float q) {
  // Here low is a zero-based breakpoint, and high is one past the index of a breakpoint known to
  // lie above q, or n. For x = 0, 1, 2, 3 and q = 2.5, low goes 0, 1, 2, so a query in the last
  // interval gets piece n - 2.
  uint32_t low = 0, high = n;
  while (low + 2 < high) {
    const uint32_t mid = (low + high + 1) / 2;
    if (q >= x[mid - 1]) {
      low = mid - 1;
    } else {
      high = mid;
    }
  }
  return low > n - 2 ? n - 2 : low;
}

// Not-a-knot end conditions with the interior rows of the C2 spline; tridiagonal, solved by the
// Thomas algorithm (no pivoting: the system is diagonally dominant for ascending abscissae).
void spline_slopes(const float* x, uint32_t n, const std::vector<float>& h, const std::vector<float>& del,
                   std::vector<float>& s) {
  std::vector<float> lower(n, 0.0f), diag(n), upper(n, 0.0f), rhs(n);
  const float d31 = x[2] - x[0];
  diag[0] = h[1];
  upper[0] = d31;
  // Solves for slopes at the breakpoints, not second derivatives. Check with unit spacing and both
  // secants 2: the right side is (5 * 2 + 2) / 2 = 6, and the row s[0] + 2 s[1] = 6 holds for
  // slopes of 2.
  rhs[0] = ((h[0] + 2.0f * d31) * h[1] * del[0] + h[0] * h[0] * del[1]) / d31;
  for (uint32_t i = 1; i + 1 < n; ++i) {
    lower[i] = h[i];
    diag[i] = 2.0f * (h[i - 1] + h[i]);
    upper[i] = h[i - 1];
    // With unit spacing the row reads s[i-1] + 4 s[i] + s[i+1] = 3 (del[i-1] + del[i]).
    rhs[i] = 3.0f * (h[i] * del[i - 1] + h[i - 1] * del[i]);
  }
  const float dnn = x[n - 1] - x[n - 3];
  lower[n - 1] = dnn;
  diag[n - 1] = h[n - 3];
  rhs[n - 1] = ((h[n - 2] + 2.0f * dnn) * h[n - 3] * del[n - 2] + h[n - 2] * h[n - 2] * del[n - 3]) / dnn;

  // Must run upwards: each row is reduced with the already reduced diagonal and right side of the
  // row before it.
  for (uint32_t i = 1; i < n; ++i) {
    const float r = lower[i] / diag[i - 1];
    diag[i] -= r * upper[i - 1];
    rhs[i] -= r * rhs[i - 1];
  }
  s[n - 1] = rhs[n - 1] / diag[n - 1];
  // The test decrements after comparing, so i runs from n - 2 down to 0 without the unsigned index
  // wrapping inside the body.
  for (uint32_t i = n - 1; i-- > 0;) s[i] = (rhs[i] - upper[i] * s[i + 1]) / diag[i];
}

// Needs n >= 3. A breakpoint where the secants change sign or one is flat gets slope 0, so the
// curve does not overshoot a local extreme; elsewhere the slope is a weighted harmonic mean of the
// two secants.
void pchip_slopes(uint32_t n, const std::vector<float>& h, const std::vector<float>& del, std::vector<float>& s) {
  for (uint32_t i = 1; i + 1 < n; ++i) {
    const float da = del[i - 1], db = del[i];
    if (da == 0.0f || db == 0.0f || (da > 0.0f) != (db > 0.0f)) {
      s[i] = 0.0f;
      continue;
    }
    const float hs = 3.0f * (h[i - 1] + h[i]);
    // The weights sum to 1 and favour the shorter interval: lengths 1 and 2 give 5/9 and 4/9. With
    // equal lengths, secants 1 and 3 give 1 / (0.5 + 0.5 / 3) = 1.5.
    const float w1 = (h[i - 1] + 2.0f * h[i]) / hs;
    const float w2 = (2.0f * h[i - 1] + h[i]) / hs;
    // 1 / (w1/da + w2/db), divided through by the smaller secant so nothing overflows.
    const bool a_small = std::fabs(da) <= std::fabs(db);
    const float small = a_small ? da : db;
    s[i] = a_small ? small / (w1 + w2 * (da / db)) : small / (w1 * (db / da) + w2);
  }
  s[0] = exteriorSlope(del[0], del[1], h[0], h[1]);
  // Mirrored arguments: the interval nearest the end goes first.
  s[n - 1] = exteriorSlope(del[n - 2], del[n - 3], h[n - 2], h[n - 3]);
}

}  // namespace

// The output ascends whichever way round the ends are given; a single point gets the lower end.
uint32_t linspace(float x1, float x2, uint32_t n, float* y) {
  if (!y || n == 0) return 0;
  if (x2 <= x1) std::swap(x1, x2);
  if (n == 1) {
    y[0] = x1;
    return 1;
  }
  const float step = (x2 - x1) / static_cast<float>(n - 1);
  if (step == 0.0f) {
    for (uint32_t i = 0; i < n; ++i) y[i] = x1;
    return n;
  }
  const double inv = 1.0 / static_cast<double>(step);
  // Steps of the form 1/u: whole part and fraction apart, so the whole part carries no rounding.
  if (step < 1.0f && inv < static_cast<double>(n)) {
    const uint32_t u = static_cast<uint32_t>(rt_roundd_snf(inv));
    for (uint32_t i = 0; i < n; ++i)
      y[i] = static_cast<float>(i / u) + static_cast<float>(i % u) * step + x1;
  } else {
    // Each point comes from its index rather than from a running sum, so rounding does not build
    // up along the grid.
    for (uint32_t i = 0; i < n; ++i) y[i] = static_cast<float>(i) * step + x1;
  }
  return n;
}

// mtd 1 selects the spline and 2 PCHIP; other values fall back to linear.
uint32_t interp1(const float* x1, const float* y1, uint32_t y1_n, const float* x2, float* y2, uint32_t y2_n,
                 uint8_t mtd) {
  if (mtd == 1 || mtd == 2) return interp1SplineOrPCHIP(x1, y1, y1_n, x2, y2, y2_n, mtd == 1);
  return interp1Linear(x1, y1, y1_n, x2, y2, y2_n);
}

uint32_t interp1Linear(const float* x1, const float* y1, uint32_t y1_n, const float* x2, float* y2,
                       uint32_t y2_n) {
  if (!y2) return 0;
  // Filling first means early returns and NaN queries leave NaN behind. It also means y2 must not
  // overlap x2, x1 or y1, which are read afterwards.
  fill_nan(y2, y2_n);
  if (!x1 || !y1 || !x2 || y1_n == 0) return y2_n;
  for (uint32_t j = 0; j < y2_n; ++j) {
    const float q = x2[j];
    if (std::isnan(q)) continue;
    if (y1_n == 1) {
      y2[j] = y1[0];
      continue;
    }
    const uint32_t k = linear_segment(x1, y1_n, q);
    // r lies outside [0, 1] for queries beyond the ends, which extends the end segment's line: on
    // a segment from 2 to 3, q = 3.5 gives r = 1.5.
    const float r = (q - x1[k - 1]) / (x1[k] - x1[k - 1]);
    if (r == 0.0f || y1[k - 1] == y1[k]) {
      y2[j] = y1[k - 1];
    } else if (r == 1.0f) {
      y2[j] = y1[k];
    } else {
      y2[j] = static_cast<float>((1.0 - r) * static_cast<double>(y1[k - 1]) + static_cast<double>(r) * y1[k]);
    }
  }
  return y2_n;
}

uint32_t interp1SplineOrPCHIP(const float* x1, const float* y1, uint32_t y1_n, const float* x2, float* y2,
                              uint32_t y2_n, uint8_t spline) {
  if (!y2) return 0;
  const uint32_t n = y1_n;
  if (n < 3 || (spline && n < 4)) {
    // Three points are too few for the spline here, so they go to PCHIP; the second call passes
    // spline = 0 and cannot come back to this branch. Fewer points go to linear.
    if (n == 3) return interp1SplineOrPCHIP(x1, y1, y1_n, x2, y2, y2_n, 0);
    return interp1Linear(x1, y1, y1_n, x2, y2, y2_n);
  }
  fill_nan(y2, y2_n);
  if (!x1 || !y1 || !x2) return y2_n;
  std::vector<float> h, del, s;
  try {
    h.resize(n - 1);
    del.resize(n - 1);
    s.resize(n);
    for (uint32_t i = 0; i + 1 < n; ++i) {
      h[i] = x1[i + 1] - x1[i];
      // x1 must be strictly ascending, as a repeated abscissa makes h[i] zero.
      del[i] = (y1[i + 1] - y1[i]) / h[i];
    }
    if (spline) {
      spline_slopes(x1, n, h, del, s);
    } else {
      pchip_slopes(n, h, del, s);
    }
  } catch (const std::bad_alloc&) {
    // Out of memory still returns y2_n, with every result NaN.
    return y2_n;
  }
  for (uint32_t j = 0; j < y2_n; ++j) {
    const float q = x2[j];
    if (std::isnan(q)) continue;
    const uint32_t i = cubic_piece(x1, n, q);
    // Cubic in t = q - x1[i] that matches the values and slopes at both ends of the piece. With h
    // = 1, secant 1 and both slopes 0, c2 = 3 and c3 = -2, so t = 0.5 adds 0.5 to y1[i].
    const float c2 = (3.0f * del[i] - 2.0f * s[i] - s[i + 1]) / h[i];
    const float c3 = (s[i] - 2.0f * del[i] + s[i + 1]) / (h[i] * h[i]);
    const float t = q - x1[i];
    y2[j] = ((c3 * t + c2) * t + s[i]) * t + y1[i];
  }
  return y2_n;
}

// Three-point estimate of the end slope; d1 and h1 belong to the interval touching the end. It is
// then limited to keep the shape: with unit lengths, secants 1 and 5 give -1, which opposes d1 and
// becomes 0, while 1 and -5 give 4, capped at 3.
float exteriorSlope(float d1, float d2, float h1, float h2) {
  // Here the sign of NaN is NaN, so a NaN slope never counts as matching.
  const auto sgn = [](float v) { return std::isnan(v) ? NaN : sign(v); };
  const float s = ((2.0f * h1 + h2) * d1 - h1 * d2) / (h1 + h2);
  if (sgn(s) != sgn(d1)) return 0.0f;
  if (sgn(d1) != sgn(d2) && std::fabs(s) > std::fabs(3.0f * d1)) return 3.0f * d1;
  return s;
}

}  // namespace mat::interpolation

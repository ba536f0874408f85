// FIR design (windowed sinc, raised cosine) and rational resampling.
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "method/math/mat.h"

namespace mat::fil {

namespace {
constexpr double PI = 3.141592653589793;
constexpr double NEAR_SINGULAR = 1.4901e-8;  // about sqrt(eps): where the pulse formulas divide by ~0
}  // namespace

// Returns the limit at x = 0 directly, where the quotient would be 0/0; fir1 reaches it at the
// centre tap when n is even.
double fir_sin(double x) {
  if (std::fabs(x) <= 2.220446049250313e-16) return 1.0;
  return std::sin(x) / x;
}

// Writes n + 1 taps to coeff. Cut-offs are fractions of Nyquist: type 1 takes wn[0] as a high-pass
// edge, type 2 takes wn[0] and wn[1] as a band, and other types take wn[0] as a low-pass edge.
void fir1(size_t n, const float* wn, int type, window::type_t wnd, float* coeff) {
  if (!wn || !coeff) return;
  float f1 = 0.0f, f2 = wn[0];
  if (type == 1) {
    f1 = wn[0];
    f2 = 1.0f;
  } else if (type == 2) {
    f1 = wn[0];
    f2 = wn[1];
  }
  const size_t taps = n + 1;
  const double half = static_cast<double>(n) / 2.0;
  std::vector<float> h(taps);
  for (size_t i = 0; i < taps; ++i) {
    const double m = static_cast<double>(i) - half;
    // Ideal low-pass at f2 minus ideal low-pass at f1: a band of 0.2 to 0.5 gives 0.3 at m = 0,
    // before windowing.
    h[i] = static_cast<float>(f2 * fir_sin(PI * f2 * m) - f1 * fir_sin(PI * f1 * m));
  }
  std::vector<float> w(taps);
  window::get_func(wnd)(w.data(), taps, 0.0f);
  for (size_t i = 0; i < taps; ++i) h[i] *= w[i];

  // Unit gain at 0 Hz (low-pass), at Nyquist (high-pass) or at the band centre (band-pass).
  double fn = 0.0;
  if (f1 != 0.0f) fn = (f2 == 1.0f) ? 1.0 : (static_cast<double>(f1) + f2) / 2.0;
  float s = 0.0f;
  for (size_t i = 0; i < taps; ++i)
    s += h[i] * static_cast<float>(std::cos(PI * fn * (static_cast<double>(i) - half)));
  for (size_t i = 0; i < taps; ++i) coeff[i] = h[i] / s;
}

namespace {

double raised_cosine(float beta, float t, int sps) {
  const float d = (2.0f * beta * t) * (2.0f * beta * t);
  if (std::fabs(1.0f - d) > NEAR_SINGULAR)
    return sinc(t) * std::cos(PI * beta * t) / (1.0 - d) / sps;
  // Limit where 2 beta |t| = 1, since the form above divides by 1 - d.
  return beta * std::sin(PI / (2.0 * beta)) / (2.0 * sps);
}

double root_raised_cosine(float beta, float t, int sps) {
  const double b = beta;
  // Limit at t = 0, equal to (1 - beta + 4 beta / PI) / sps; the general form would divide by bt4
  // = 0.
  if (t == 0.0f) return -(PI * (b - 1.0) - 4.0 * b) / (PI * sps);
  if (std::fabs(std::fabs(4.0f * beta * t) - 1.0f) < static_cast<float>(NEAR_SINGULAR)) {
    return (PI * (b + 1.0) * std::sin(PI * (b + 1.0) / (4.0 * b)) - 4.0 * b * std::sin(PI * (b - 1.0) / (4.0 * b)) +
            PI * (b - 1.0) * std::cos(PI * (b - 1.0) / (4.0 * b))) /
           (2.0 * PI * sps);
  }
  const double bt4 = 4.0 * b * t;
  return -4.0 * b / sps * (std::cos((1.0 + b) * PI * t) + std::sin((1.0 - b) * PI * t) / bt4) /
         (PI * (bt4 * bt4 - 1.0));
}

}  // namespace

// taps needs room for span * sps + 1 floats, a count the guard keeps within int. Span 4 with sps 2
// gives 9 taps, t running from -2 to 2 in steps of 0.5.
int rcosdesign(float beta, int span, int sps, char shape, float* taps) {
  if (!taps || span < 1 || sps < 1 || span > INT32_MAX / sps - 1) return 0;
  const int n = span * sps;
  const int count = n + 1;
  float energy = 0.0f;
  for (int k = 0; k <= n; ++k) {
    const float t = static_cast<float>(k - n / 2) / static_cast<float>(sps);
    const double b = (shape == 'N') ? raised_cosine(beta, t, sps) : root_raised_cosine(beta, t, sps);
    taps[k] = static_cast<float>(b);
    energy += taps[k] * taps[k];
  }
  const float norm = std::sqrt(energy);
  for (int k = 0; k < count; ++k) taps[k] /= norm;
  return count;
}

uint32_t downsample(const float* y1, uint32_t y1_n, uint32_t n, uint32_t phase, float* y2) {
  if (!y1 || !y2 || n == 0) return 0;
  const uint32_t start = phase % n;
  if (start >= y1_n) return 0;
  // Rounds up: 10 samples, start 1 and n = 3 give (9 + 2) / 3 = 3 outputs, from indices 1, 4 and
  // 7.
  const uint32_t count = (y1_n - start + n - 1) / n;
  // Reads never fall behind writes, so y2 may be y1; resample relies on this.
  for (uint32_t i = 0; i < count; ++i) y2[i] = y1[start + static_cast<size_t>(i) * n];
  return count;
}

// y2 needs room for all y1_n * p interpolated points, not just the returned count, and must not
// overlap y1. With 4 samples, p = 3 and q = 2, 12 points are written and 6 kept.
uint32_t resample(const float* y1, uint32_t y1_n, int p, int q, float* y2) {
  if (!y1 || !y2 || y1_n == 0 || p < 1 || q < 1) return 0;
  const uint64_t fine_n = static_cast<uint64_t>(y1_n) * static_cast<uint64_t>(p);
  if (fine_n > UINT32_MAX) return 0;
  std::vector<float> x, xq;
  try {
    x.resize(y1_n);
    xq.resize(fine_n);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const float last = static_cast<float>(y1_n - 1);
  interpolation::linspace(0.0f, last, y1_n, x.data());
  // The grid has spacing 1 / p and ends past the last sample, so the final p - 1 points are
  // extrapolated.
  interpolation::linspace(0.0f, static_cast<float>(y1_n - 1.0 / p), static_cast<uint32_t>(fine_n), xq.data());
  interpolation::interp1(x.data(), y1, y1_n, xq.data(), y2, static_cast<uint32_t>(fine_n), 0);
  return downsample(y2, static_cast<uint32_t>(fine_n), static_cast<uint32_t>(q), 0, y2);
}

}  // namespace mat::fil

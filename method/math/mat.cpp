// Scalars, element-wise complex operations, statistics, shifts, convolution and rat.
#include "method/math/mat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace mat {

namespace {
constexpr long double PI_L = 3.141592653589793238462643383279502884L;
constexpr double TWO_PI = 6.283185307179586;
constexpr double PI = 3.141592653589793;

// Converting an out-of-range double or NaN to int is undefined, so those cases are settled before
// the cast; the cast itself drops any fraction.
int saturate_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

// eps(a): distance from a to the next larger double.
double eps_of(double a) {
  // Denormals and the smallest normal share one fixed spacing. Above that, frexp gives a = m * 2^e
  // with m in [0.5, 1): for a = 1, e is 1 and the result is 2^-52.
  if (a <= 2.2250738585072014e-308) return 4.9406564584124654e-324;
  int e = 0;
  std::frexp(a, &e);
  return std::ldexp(1.0, e - 53);
}
}  // namespace

template <typename T>
T* mem_req(uint32_t n) {
  if (n == 0) return nullptr;
  return static_cast<T*>(std::calloc(n, sizeof(T)));
}
// The template bodies live in this source file, so other sources can link only against the
// instances listed here; a new element type needs its own line.
template float* mem_req<float>(uint32_t);
template cf32_t* mem_req<cf32_t>(uint32_t);
template bool* mem_req<bool>(uint32_t);

template <typename T>
T nextpow2(T a) {
  // Written as a negated comparison so that NaN gives 0 as well as zero and negative values.
  if (!(static_cast<double>(a) > 0)) return T(0);
  return static_cast<T>(std::ceil(std::log(static_cast<double>(a)) / 0.6931471805599453));
}
template unsigned long nextpow2<unsigned long>(unsigned long);
template unsigned int nextpow2<unsigned int>(unsigned int);
template double nextpow2<double>(double);

float sign(float x) {
  if (x > 0) return 1.0f;
  if (x < 0) return -1.0f;
  return 0.0f;
}

float sinc(float x) {
  if (x == 0) return 1.0f;
  const float a = static_cast<float>(static_cast<long double>(x) * PI_L);
  return std::sin(a) / a;
}

double rt_roundd_snf(double u) {
  // From 2^52 upwards every double is already an integer, and adding 0.5 could only disturb it.
  // NaN fails the test too and is returned unchanged.
  if (std::fabs(u) < 4503599627370496.0) {
    if (u >= 0.5) return std::floor(u + 0.5);
    // Multiplying by zero keeps the sign, so -0.3 gives -0. Handling this range apart also stops
    // the largest double below 0.5 from being rounded up to 1 by the addition of 0.5.
    if (u > -0.5) return u * 0.0;
    return std::ceil(u - 0.5);
  }
  return u;
}

void abs(const std::vector<cf32_t>& in, std::vector<float>& out) {
  out.resize(in.size());
  abs(in.data(), out.data(), in.size());
}

void abs(const cf32_t* in, float* out, size_t n) {
  if (!in || !out) return;
  for (size_t i = 0; i < n; ++i) out[i] = std::sqrt(in[i].re * in[i].re + in[i].im * in[i].im);
}

void real(const cf32_t* in, uint32_t n, float* out) {
  if (!in || !out) return;
  for (uint32_t i = 0; i < n; ++i) out[i] = in[i].re;
}

void imag(const cf32_t* in, uint32_t n, float* out) {
  if (!in || !out) return;
  for (uint32_t i = 0; i < n; ++i) out[i] = in[i].im;
}

void complex(const float* re, const float* im, uint32_t n, cf32_t* out) {
  if (!re || !im || !out) return;
  for (uint32_t t = 0; t < n; ++t) out[t] = cf32_t{re[t], im[t]};
}

// out must not overlap a or b, since elements are stored while later ones still need the inputs.
// An inner size of 0 gives zeros. The size_t casts keep the index products from wrapping at 32
// bits.
void mulmat(const float* a, uint32_t rows, uint32_t inner, const cf32_t* b, uint32_t, uint32_t cols, cf32_t* out) {
  if (!a || !b || !out) return;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      float re = 0.0f, im = 0.0f;
      for (uint32_t k = 0; k < inner; ++k) {
        const float x = a[static_cast<size_t>(r) * inner + k];
        const cf32_t& y = b[static_cast<size_t>(k) * cols + c];
        re += x * y.re;
        im += x * y.im;
      }
      out[static_cast<size_t>(r) * cols + c] = cf32_t{re, im};
    }
  }
}

namespace {
// First index whose value beats every earlier one under `better` (strict), starting from `start`.
template <typename Better>
uint32_t first_extreme(const float* x, uint32_t n, float start, float* v, Better better) {
  if (!x || n == 0) return 0;
  uint32_t idx = 0;
  float best = start;
  for (uint32_t i = 0; i < n; ++i) {
    if (better(x[i], best)) {
      best = x[i];
      idx = i;
    }
  }
  // If nothing beat the start value (all NaN, or all -inf for a maximum), idx is still 0 and v
  // receives x[0]. For a maximum over 2, 5, 5 the second 5 does not beat the first, so the index
  // is 1.
  if (v) *v = x[idx];
  return idx;
}
}  // namespace

uint32_t max(const float* x, uint32_t n, float* v) {
  return first_extreme(x, n, -std::numeric_limits<float>::infinity(), v, [](float a, float b) { return a > b; });
}

uint32_t min(const float* x, uint32_t n, float* v) {
  return first_extreme(x, n, std::numeric_limits<float>::infinity(), v, [](float a, float b) { return a < b; });
}

uint32_t max(const cf32_t* x, uint32_t n, cf32_t* v) {
  if (!x || n == 0) return 0;
  uint32_t idx = 0;
  float best = -std::numeric_limits<float>::infinity();
  for (uint32_t i = 0; i < n; ++i) {
    // Squared magnitudes rank the same as magnitudes, so no square root is needed; v receives the
    // complex element itself, not its magnitude.
    const float m = x[i].re * x[i].re + x[i].im * x[i].im;
    if (m > best) {
      best = m;
      idx = i;
    }
  }
  if (v) *v = x[idx];
  return idx;
}

float rms(const float* x, uint32_t n) {
  if (!x) return 0.0f;
  double sum = 0.0;
  // Squares are summed in double, so large floats do not overflow and small terms are better kept.
  // Values 3 and 4 give 5.
  for (uint32_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
  return static_cast<float>(std::sqrt(sum));
}

float rms(const cf32_t* x, uint32_t n) {
  if (!x) return 0.0f;
  double sum = 0.0;
  for (uint32_t i = 0; i < n; ++i)
    sum += static_cast<double>(x[i].re) * x[i].re + static_cast<double>(x[i].im) * x[i].im;
  return static_cast<float>(std::sqrt(sum));
}

void sort(float* x, uint32_t n, char dir) {
  if (!x || n < 2) return;
  const bool ascending = dir == 'A';
  for (uint32_t pass = 0; pass + 1 < n; ++pass) {
    // Each pass carries its extreme value to the end of the unsorted part, so the last `pass`
    // elements are already in place. The cost grows with n squared, whatever the initial order.
    for (uint32_t i = 0; i + 1 < n - pass; ++i) {
      const bool swap = ascending ? (x[i] > x[i + 1]) : (x[i] < x[i + 1]);
      if (swap) std::swap(x[i], x[i + 1]);
    }
  }
}

void unwrap(const float* in, float* out, size_t n) {
  if (!in || !out || n == 0) return;
  out[0] = in[0];
  for (size_t i = 1; i < n; ++i) {
    // fmod brings the step within one turn of zero, so a single correction by 2 pi is enough. From
    // 3.0 to -3.0 the step is -6, corrected to about 0.283, and the output goes on to 3.283.
    float d = static_cast<float>(std::fmod(static_cast<double>(in[i]) - static_cast<double>(in[i - 1]), TWO_PI));
    if (d > PI) {
      d = static_cast<float>(d - TWO_PI);
    } else if (d < -PI) {
      d = static_cast<float>(d + TWO_PI);
    }
    out[i] = out[i - 1] + d;
  }
}

template <typename T>
void fftshift(T* x, uint32_t n) {
  const uint32_t half = n / 2;
  if (!x || half == 0) return;
  T* tmp = static_cast<T*>(std::malloc(sizeof(T) * half));
  // Without the scratch buffer the array is left unshifted, and the caller is not told.
  if (!tmp) return;
  std::memcpy(tmp, x, sizeof(T) * half);
  std::memcpy(x, x + half, sizeof(T) * half);
  std::memcpy(x + half, tmp, sizeof(T) * half);
  std::free(tmp);
}
template void fftshift<float>(float*, uint32_t);
template void fftshift<cf32_t>(cf32_t*, uint32_t);

template <typename T>
void fftshift(std::vector<T>& x) {
  // For odd sizes this differs from the pointer form: 1 2 3 4 5 becomes 3 4 5 1 2 here, but 3 4 1
  // 2 5 there.
  std::rotate(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(x.size() / 2), x.end());
}
template void fftshift<float>(std::vector<float>&);
template void fftshift<cf32_t>(std::vector<cf32_t>&);

uint32_t conv(const cf32_t* u, uint32_t nu, const float* v, uint32_t nv, cf32_t* w, uint32_t) {
  if (!u || !v || !w || nu == 0 || nv == 0) return 0;
  const uint32_t nw = nu + nv - 1;
  // w is cleared before the inputs are read, so it must not overlap u or v. Lengths 4 and 3 fill 6
  // elements.
  std::fill(w, w + nw, cf32_t{0.0f, 0.0f});
  for (uint32_t k = 0; k < nu; ++k) {
    for (uint32_t j = 0; j < nv; ++j) {
      w[j + k].re += u[k].re * v[j];
      w[j + k].im += u[k].im * v[j];
    }
  }
  return nw;
}

void rat(double x, int& p, int& q) {
  if (std::isinf(x)) {
    p = x > 0 ? 1 : -1;
    q = 0;
    return;
  }
  if (std::isnan(x)) {
    p = 0;
    q = 0;
    return;
  }
  // The eps term keeps the tolerance above zero when x is 0.
  const double tol = std::max(1e-6 * std::fabs(x), eps_of(std::fabs(x)));
  double y = x;
  double n1 = 1.0, n2 = 0.0;  // N(-1), N(-2)
  double d1 = 0.0, d2 = 1.0;  // D(-1), D(-2)
  double num = 0.0, den = 1.0;
  // The expansion converges well within 64 terms for any double; the bound only guards the loop.
  for (int step = 0; step < 64; ++step) {
    // Rounding to the nearest integer leaves a remainder of at most 0.5 in size, so the next y is
    // at least 2 in size. For 0.75 the terms are 1 and -4, giving 1/1 and then -3/-4.
    const double k = rt_roundd_snf(y);
    num = k * n1 + n2;
    den = k * d1 + d2;
    const double r = y - k;
    // Testing r first also ends the loop before 1 / r could divide by zero.
    if (r == 0.0 || std::fabs(num / den - x) <= tol) break;
    y = 1.0 / r;
    n2 = n1;
    n1 = num;
    d2 = d1;
    d1 = den;
  }
  // The recurrence can end with a negative denominator; its sign moves to p so that q is never
  // negative, and -3/-4 is returned as 3 and 4.
  const double s = den > 0 ? 1.0 : (den < 0 ? -1.0 : 0.0);
  p = saturate_int(s != 0.0 ? num / s : num);
  q = saturate_int(std::fabs(den));
}

}  // namespace mat

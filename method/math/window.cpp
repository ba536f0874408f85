// FFT window generators and correction factors.
#include "method/math/window.h"

#include <cmath>

namespace mat::window {

namespace {

constexpr double PI = 3.141592653589793;
constexpr long double PI_L = 3.141592653589793238462643383279502884L;

// Leaves acf, ecf and BW6dB at zero; generate fills the first two in a copy once a window exists.
template <typename T>
constexpr wnd_attr_t<T> entry(double enbw, double bw3db, wnd_attr_t<T> (*func)(T*, size_t, T)) {
  return wnd_attr_t<T>{T(0), T(0), static_cast<T>(enbw), static_cast<T>(bw3db), T(0), func};
}

template <typename T>
struct table {
  // Rows are picked by the numeric value of type_t, so their order must follow the enum: HANN = 0
  // is the first row and GAUSSION = 7 the last.
  static constexpr wnd_attr_t<T> rows[WND_NUM] = {
      entry<T>(1.5, 1.438, &hanning<T>),
      entry<T>(1.36, 1.3, &hamming<T>),
      entry<T>(1.73, 1.68, &blackman<T>),
      entry<T>(2.01, 1.9, &blackman_harris<T>),
      entry<T>(3.8194, 3.767, &flattop<T>),
      entry<T>(1.8, 1.71, &kaiser<T>),
      entry<T>(1.0, 0.89, &rect<T>),
      entry<T>(2.0212, 2.252588, &gaussian<T>),
  };
};

// The comparison is done on the int value, so negative numbers are caught as well as those from
// WND_NUM up; 8, for example, becomes RECT, row 6.
type_t valid_type(type_t type) {
  return (static_cast<int>(type) >= 0 && static_cast<int>(type) < WND_NUM) ? type : RECT;
}

// acf = m / sum(w), ecf = sqrt(m) / sqrt(sum(w^2)); sums in the element type.
template <typename T>
void wnd_correction_factor(const T* w, size_t m, T* acf, T* ecf) {
  // For a symmetric Hann window of 4 points the values are 0, 0.75, 0.75, 0, so sum = 1.5 and sum2
  // = 1.125, giving acf = 4 / 1.5 = 2.667 and ecf = 2 / 1.0607 = 1.886.
  T sum = 0;
  T sum2 = 0;
  for (size_t i = 0; i < m; ++i) {
    sum += w[i];
    sum2 += w[i] * w[i];
  }
  if (acf) *acf = static_cast<T>(static_cast<T>(m) / sum);
  if (ecf) *ecf = static_cast<T>(std::sqrt(static_cast<double>(m)) / std::sqrt(sum2));
}

// Runs value(i, m - 1) for i = 0 .. m-1 and returns the entry of `type` with its correction
// factors. Short windows: m == 1 is the single value 1, m == 0 writes nothing.
template <typename T, typename F>
wnd_attr_t<T> generate(type_t type, T* w, size_t m, F value) {
  // A copy of the table row, so the factors written below never reach the shared constant table.
  wnd_attr_t<T> attr = get_attr<T>(type);
  if (!w || m == 0) return attr;
  // With one point the denominator m - 1 would be 0 and the phase 0 / 0, so the value is set
  // directly.
  if (m == 1) {
    w[0] = T(1);
  } else {
    // Dividing by m - 1 puts the last point at a full turn, which makes the first and last values
    // equal.
    for (size_t i = 0; i < m; ++i) w[i] = value(i, m - 1);
  }
  // Must follow the fill, because the sums are taken from the stored, already rounded values.
  wnd_correction_factor(w, m, &attr.acf, &attr.ecf);
  return attr;
}

// Index as the element type, so the float windows round it the same way the float build always has.
template <typename T>
double phase(size_t i, double den) {
  // In float, indices above 2^24 are no longer all exact: 16777217 becomes 16777216.
  return 2.0 * PI * static_cast<double>(static_cast<T>(i)) / den;
}

// Modified Bessel functions of the first kind (Abramowitz and Stegun 9.8.1 to 9.8.4).
template <typename T>
T bessi0(T x) {
  // The function is even, so only the magnitude matters. Below 3.75 a polynomial in (x / 3.75)^2
  // is used, which gives exactly 1 at x = 0; from 3.75 up, an exponential form scaled by a
  // polynomial in 3.75 / ax.
  const T ax = std::fabs(x);
  if (ax < T(3.75)) {
    const T y = (x / T(3.75)) * (x / T(3.75));
    return T(1) + y * (T(3.5156229) + y * (T(3.0899424) + y * (T(1.2067492) +
                  y * (T(0.2659732) + y * (T(0.0360768) + y * T(0.0045813))))));
  }
  // Here ax is at least 3.75, so y stays within 0 to 1 and the division cannot meet zero.
  const T y = T(3.75) / ax;
  return (std::exp(ax) / std::sqrt(ax)) *
         (T(0.39894228) + y * (T(0.01328592) + y * (T(0.00225319) + y * (T(-0.00157565) +
          y * (T(0.00916281) + y * (T(-0.02057706) + y * (T(0.02635537) + y * (T(-0.01647633) +
          y * T(0.00392377)))))))));
}

// Works on the magnitude with the same split at 3.75 as bessi0, then restores the sign at the end
// because order 1 is an odd function.
template <typename T>
T bessi1(T x) {
  const T ax = std::fabs(x);
  T ans;
  if (ax < T(3.75)) {
    const T y = (x / T(3.75)) * (x / T(3.75));
    ans = ax * (T(0.5) + y * (T(0.87890594) + y * (T(0.51498869) + y * (T(0.15084934) +
          y * (T(0.02658733) + y * (T(0.00301532) + y * T(0.00032411)))))));
  } else {
    const T y = T(3.75) / ax;
    ans = (std::exp(ax) / std::sqrt(ax)) *
          (T(0.39894228) + y * (T(-0.03988024) + y * (T(-0.00362018) + y * (T(0.00163801) +
           y * (T(-0.01031555) + y * (T(0.02282967) + y * (T(-0.02895312) + y * (T(0.01787654) -
           y * T(0.00420059)))))))));
  }
  return x < T(0) ? -ans : ans;
}

// Order n by Miller's downward recurrence, normalised with bessi0.
template <typename T>
T besseli(int n, T x) {
  if (n < 0) return -INFINITY;
  // Both calls in kaiser pass order 0 and leave here, without running the recurrence.
  if (n == 0) return bessi0(x);
  if (n == 1) return bessi1(x);
  // Orders above 0 vanish at x = 0; leaving here also keeps the division by |x| below from meeting
  // zero.
  if (x == T(0)) return T(0);
  const T tox = T(2) / std::fabs(x);
  T bip = 0;
  T bi = 1;
  T ans = 0;
  // The start lies well above n so that the arbitrary seeds 0 and 1 die out on the way down. For n
  // = 2, sqrt(80) is 8.9, floored to 8, so j starts at 2 * (2 + 8) = 20.
  for (int j = 2 * (n + static_cast<int>(std::floor(std::sqrt(40.0 * n)))); j > 0; --j) {
    const T bim = bip + static_cast<T>(j) * tox * bi;
    bip = bi;
    bi = bim;
    // Only ratios count until the final scaling, so all three values shrink by the same factor
    // before they can overflow.
    if (std::fabs(bi) > T(1e10)) {
      ans *= T(1e-10);
      bi *= T(1e-10);
      bip *= T(1e-10);
    }
    // After the shift above, bip holds the unscaled value of order j and bi that of order j - 1.
    if (j == n) ans = bip;
  }
  // After the step j = 1, bi stands for order 0, so the true bessi0(x) over bi turns the unscaled
  // ans into the real value.
  ans *= bessi0(x) / bi;
  return (x < T(0) && (n & 1)) ? -ans : ans;
}

}  // namespace

// Built from constant expressions, so both arrays are ready before any dynamic initialiser that
// may call get_attr.
const wnd_attr_t<float> window_attrs_f32[WND_NUM] = {
    table<float>::rows[0], table<float>::rows[1], table<float>::rows[2], table<float>::rows[3],
    table<float>::rows[4], table<float>::rows[5], table<float>::rows[6], table<float>::rows[7]};
const wnd_attr_t<double> window_attrs_f64[WND_NUM] = {
    table<double>::rows[0], table<double>::rows[1], table<double>::rows[2], table<double>::rows[3],
    table<double>::rows[4], table<double>::rows[5], table<double>::rows[6], table<double>::rows[7]};

template <>
wnd_attr_t<float> get_attr<float>(type_t type) {
  return window_attrs_f32[valid_type(type)];
}

template <>
wnd_attr_t<double> get_attr<double>(type_t type) {
  return window_attrs_f64[valid_type(type)];
}

// Covers the float table only; the double generator is reached through the func field of
// get_attr<double>.
func_f32_t get_func(type_t type) { return window_attrs_f32[valid_type(type)].func; }

// Raised cosine that falls to 0 at both ends: 5 points give 0, 0.5, 1, 0.5, 0.
template <typename T>
wnd_attr_t<T> hanning(T* w, size_t m, T) {
  return generate<T>(HANN, w, m, [](size_t i, size_t den) {
    return static_cast<T>(0.5 - 0.5 * std::cos(phase<T>(i, static_cast<double>(den))));
  });
}

// Unlike Hann, the ends stay at 0.54 - 0.46 = 0.08.
template <typename T>
wnd_attr_t<T> hamming(T* w, size_t m, T) {
  return generate<T>(HAMMING, w, m, [](size_t i, size_t den) {
    return static_cast<T>(0.54 - 0.46 * std::cos(phase<T>(i, static_cast<double>(den))));
  });
}

template <typename T>
wnd_attr_t<T> blackman(T* w, size_t m, T) {
  return generate<T>(BLACKMAN, w, m, [](size_t i, size_t den) {
    const double x = phase<T>(i, static_cast<double>(den));
    return static_cast<T>(0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x));
  });
}

template <typename T>
wnd_attr_t<T> blackman_harris(T* w, size_t m, T param) {
  // den arrives as m - 1, so den + 1 is m. With m = 4 the periodic form steps by a quarter turn,
  // the symmetric one by a third.
  const bool periodic = param > T(0);
  return generate<T>(BLACKMAN_HARRIS, w, m, [periodic](size_t i, size_t den) {
    // Coefficients in the element type: the float window uses their float roundings.
    const double a0 = static_cast<T>(0.35875), a1 = static_cast<T>(0.48829);
    const double a2 = static_cast<T>(0.14128), a3 = static_cast<T>(0.01168);
    const double x = phase<T>(i, static_cast<double>(periodic ? den + 1 : den));
    return static_cast<T>(a0 - a1 * std::cos(x) + a2 * std::cos(2.0 * x) - a3 * std::cos(3.0 * x));
  });
}

// Evaluated in long double, but with coefficients first rounded to T. The end values are slightly
// negative, about -0.00042, so callers cannot assume a window is non-negative.
template <typename T>
wnd_attr_t<T> flattop(T* w, size_t m, T) {
  return generate<T>(FLATTOP, w, m, [](size_t i, size_t den) {
    const long double a0 = static_cast<T>(0.21557895), a1 = static_cast<T>(0.41663158);
    const long double a2 = static_cast<T>(0.277263158), a3 = static_cast<T>(0.083578947);
    const long double a4 = static_cast<T>(0.006947368);
    const long double x = 2.0L * PI_L * static_cast<long double>(i) / static_cast<long double>(den);
    return static_cast<T>(a0 - a1 * std::cos(x) + a2 * std::cos(2.0L * x) - a3 * std::cos(3.0L * x) +
                          a4 * std::cos(4.0L * x));
  });
}

template <typename T>
wnd_attr_t<T> kaiser(T* w, size_t m, T beta) {
  // The divisor is the same for each point, so it is computed once. It scales the centre to 1,
  // while the ends become 1 / denom; beta = 0 gives all ones.
  const T denom = besseli<T>(0, beta);
  return generate<T>(KAISER, w, m, [beta, denom](size_t i, size_t den) {
    // Maps the index onto -1 to 1 across the window.
    const T r = T(2) * static_cast<T>(i) / static_cast<T>(den) - T(1);
    // Clamping at 0 keeps a rounding error in 1 - r * r from giving the square root a negative
    // argument.
    const T arg = std::sqrt(std::fmax(T(0), T(1) - r * r));
    return besseli<T>(0, beta * arg) / denom;
  });
}

template <typename T>
wnd_attr_t<T> rect(T* w, size_t m, T) {
  return generate<T>(RECT, w, m, [](size_t, size_t) { return T(1); });
}

template <typename T>
wnd_attr_t<T> gaussian(T* w, size_t m, T alpha) {
  // The width follows the window length, so the end values depend on alpha alone: exp(-alpha^2 /
  // 2), about 0.044 for alpha = 2.5. For m == 0 the wrapped m - 1 has no effect, as generate
  // returns before using sigma.
  const double sigma = static_cast<double>(m - 1) / (2.0 * static_cast<double>(alpha));
  return generate<T>(GAUSSION, w, m, [sigma](size_t i, size_t den) {
    const double k = static_cast<double>(i) - static_cast<double>(den) / 2.0;
    return static_cast<T>(std::pow(2.718281828459045, -(k * k) / (2.0 * sigma * sigma)));
  });
}

// The templates are defined only in this source file, so each element type used elsewhere must be
// instantiated here. A new window needs a line here, an enum value and a table row at the matching
// position.
#define KRAX_WINDOW_INSTANCES(T)                                 \
  template wnd_attr_t<T> hanning<T>(T*, size_t, T);              \
  template wnd_attr_t<T> hamming<T>(T*, size_t, T);              \
  template wnd_attr_t<T> blackman<T>(T*, size_t, T);             \
  template wnd_attr_t<T> blackman_harris<T>(T*, size_t, T);      \
  template wnd_attr_t<T> flattop<T>(T*, size_t, T);              \
  template wnd_attr_t<T> kaiser<T>(T*, size_t, T);               \
  template wnd_attr_t<T> rect<T>(T*, size_t, T);                 \
  template wnd_attr_t<T> gaussian<T>(T*, size_t, T);

KRAX_WINDOW_INSTANCES(float)
KRAX_WINDOW_INSTANCES(double)

}  // namespace mat::window

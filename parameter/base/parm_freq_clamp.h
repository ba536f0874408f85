// Helpers shared by the setters of the common parameter classes. Clamping: a value outside [lo, hi]
// takes the nearer bound and marks the result -169. Infinities clamp like any other out-of-range value; a
// value that is not a number is refused by the setters before it gets here.
#pragma once

#include <cmath>
#include <limits>
#include <string>

#include "parameter/base/parm_freq.h"

namespace parm_clamp {

constexpr int CLAMPED = -169;
constexpr int NOT_A_NUMBER = -22;

// v clamped to [lo, hi]; ret becomes -169 when it had to move.
inline double bound(double v, double lo, double hi, int& ret) {
  if (v > hi) {
    ret = CLAMPED;
    return hi;
  }
  if (v < lo) {
    ret = CLAMPED;
    return lo;
  }
  return v;
}

// The output text of a setter: filled only for a clamped value and only when one was passed.
inline void report(int ret, std::string* out, const std::string& text) {
  if (ret == CLAMPED && out) *out = text;
}

// An integer conversion that never leaves T's range (a remote value may be any double).
template <typename T>
T to_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return static_cast<T>(v);
}

// The fine knob step of a time: a tenth of its decade, 10^(n - 6) / 10 s, with n + 1 the number of digits
// of the time in whole microseconds.
inline double time_decade_tenth(double sec) {
  int64_t x = 0, n = 0;
  parm_freq::singleInteger(to_int<int64_t>(std::trunc(sec * 1e6)), x, n);
  return std::pow(10.0, static_cast<double>(n - 6)) / 10;
}

}  // namespace parm_clamp

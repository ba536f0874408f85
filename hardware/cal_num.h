// Number helpers shared by the calibration sources (hardware/cal_*.cpp and the self-calibration).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace cal_num {

// Whole hertz, kept in double so that huge or odd values never meet an integer overflow.
inline double hz(double f) { return std::round(f); }

// double -> int64 without undefined behaviour: NaN gives 0, values beyond +-2^62 are clamped there, so
// a small sum or difference of the result cannot overflow either.
inline int64_t to_i64(double v) {
  constexpr double lim = 4611686018427387904.0;
  if (std::isnan(v)) return 0;
  if (v >= lim) return static_cast<int64_t>(lim);
  if (v <= -lim) return -static_cast<int64_t>(lim);
  return static_cast<int64_t>(v);
}

inline int32_t to_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Conversions of field texts. The strict ones fail on a text that does not begin with a number (leading
// blanks are skipped, trailing text is ignored) and on values the target cannot hold; the lenient one
// gives 0 for a text that is not a number. Non-finite values are refused by all of them: a NaN or an
// infinity in a calibration table would poison every sweep.
bool strict_long(const std::string& s, long& out);
bool strict_double(const std::string& s, double& out);
bool strict_float(const std::string& s, float& out);
bool lenient_double(const std::string& s, double& out);
bool lenient_float(const std::string& s, float& out);

}  // namespace cal_num

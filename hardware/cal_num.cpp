// Text-to-number conversions of the calibration file fields.
#include "hardware/cal_num.h"

#include <cerrno>
#include <cstdlib>

namespace cal_num {

bool strict_long(const std::string& s, long& out) {
  const char* b = s.c_str();
  char* e = nullptr;
  errno = 0;
  const long v = std::strtol(b, &e, 10);
  if (e == b || errno == ERANGE) return false;
  out = v;
  return true;
}

namespace {

// One conversion with strtod or strtof. A text that does not begin with a number fails, or gives 0 when
// lenient; a value that is not finite always fails.
template <class T>
bool to_real(const std::string& s, T (*conv)(const char*, char**), bool lenient, T& out) {
  const char* b = s.c_str();
  char* e = nullptr;
  const T v = conv(b, &e);
  if (e == b) {
    if (!lenient) return false;
    out = T(0);
    return true;
  }
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

bool strict_double(const std::string& s, double& out) { return to_real<double>(s, std::strtod, false, out); }
bool strict_float(const std::string& s, float& out) { return to_real<float>(s, std::strtof, false, out); }
bool lenient_double(const std::string& s, double& out) { return to_real<double>(s, std::strtod, true, out); }
bool lenient_float(const std::string& s, float& out) { return to_real<float>(s, std::strtof, true, out); }

}  // namespace cal_num

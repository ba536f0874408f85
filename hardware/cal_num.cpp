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

bool strict_double(const std::string& s, double& out) {
  const char* b = s.c_str();
  char* e = nullptr;
  const double v = std::strtod(b, &e);
  if (e == b || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool strict_float(const std::string& s, float& out) {
  const char* b = s.c_str();
  char* e = nullptr;
  const float v = std::strtof(b, &e);
  if (e == b || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool lenient_double(const std::string& s, double& out) {
  const char* b = s.c_str();
  char* e = nullptr;
  const double v = std::strtod(b, &e);
  if (e == b) {
    out = 0.0;
    return true;
  }
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

bool lenient_float(const std::string& s, float& out) {
  const char* b = s.c_str();
  char* e = nullptr;
  const float v = std::strtof(b, &e);
  if (e == b) {
    out = 0.0f;
    return true;
  }
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace cal_num

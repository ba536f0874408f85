// Number formatting: the look of every number the instrument shows or writes as text.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "parameter/base/parm_base.h"

namespace {

constexpr int prefix_num = 17;
constexpr int prefix_none = 8;
const char* const unit_list[prefix_num] = {"y", "z", "a", "f", "p", "n", "μ", "m", "",
                                           "k", "M", "G", "T", "P", "E", "Z", "Y"};
const char* const space_str[2] = {"", " "};

constexpr size_t fmt_buf_len = 1024;

// Fixed notation with d decimals; a text that does not fit the buffer is cut, never overrun.
std::string fixed(double v, int d) {
  char buf[fmt_buf_len];
  std::snprintf(buf, sizeof(buf), "%.*f", d, v);
  return buf;
}

// Drops at most max_zeros trailing "0", then a trailing ".".
void erase_zeros(std::string& s, int max_zeros) {
  while (max_zeros-- > 0 && !s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

std::string with_sign(bool neg, std::string s) { return (neg && s != "0") ? "-" + s : s; }

}  // namespace

std::string parm_base::f_to_str(double val, int unit_max, int unit_min, const std::string& unit, int8_t dec,
                                bool erase, bool space) {
  const std::string sep = space_str[space ? 1 : 0];
  const std::string tail = unit.empty() ? std::string() : sep + unit;
  if (std::isnan(val)) return "---" + tail;
  if (std::isinf(val)) return "∞" + tail;
  if (std::fabs(val) < DBL_MIN) return "0" + tail;

  // Prefix indexes outside the table would name no prefix at all.
  unit_min = std::min(std::max(unit_min, 0), prefix_num - 1);
  unit_max = std::min(std::max(unit_max, unit_min), prefix_num - 1);

  const bool neg = val < 0;
  const double scale = std::pow(1000.0, prefix_none - unit_min);
  const double t = std::fabs(val) * scale;  // magnitude counted in the smallest unit
  if (t < 1) {
    char buf[fmt_buf_len];
    std::snprintf(buf, sizeof(buf), "%.2e", val);
    return buf + sep + unit;
  }

  // The prefix follows the rounded count, so a value that rounds up to the next thousand takes the
  // larger prefix.
  int m = unit_min;
  double n = std::round(t);
  while (n >= 1000 && m < unit_max) {
    n /= 1000;
    m++;
  }
  const int d = dec >= 0 ? dec : 3 * (m - unit_min);
  std::string s = fixed(t / std::pow(1000.0, m - unit_min), d);
  if (erase) erase_zeros(s, d);
  return with_sign(neg, s) + sep + unit_list[m] + unit;
}

std::string parm_base::freq_to_str(double hz, int8_t dec, int8_t lvl) {
  return f_to_str(hz, 13, lvl, "Hz", dec, dec > 0, true);
}

std::string parm_base::vol_to_str(double volt, int8_t dec, int8_t lvl) {
  return f_to_str(volt, 13, lvl, "V", dec, true, true);
}

std::string parm_base::watt_to_str(double watt, int8_t dec, int8_t lvl) {
  return f_to_str(watt, 16, lvl, "W", dec, true, true);
}

std::string parm_base::time_to_str(tim_t sec, int8_t dec) { return f_to_str(sec, 9, 4, "s", dec, true, true); }

std::string parm_base::pct_to_str(double fraction, int8_t dec, int8_t lvl) {
  return f_to_str(fraction * 100, 9, lvl, "%", dec, true, true);
}

std::string parm_base::num_to_str(double val, int8_t dec, int8_t lvl) {
  return f_to_str(val, 11, lvl, "", dec, true, true);
}

std::string parm_base::doub_to_str(double val, uint8_t dec) {
  if (!std::isfinite(val)) return "---";
  const int d = (dec >= 1 && dec <= 12) ? dec : 0;
  std::string s = fixed(std::fabs(val), d);
  erase_zeros(s, d);
  return with_sign(val < 0, s);
}

std::string parm_base::log_to_str(double val, const std::string& unit, uint8_t dec) {
  return doub_to_str(val, dec) + " " + unit;
}

// ---- frequency at a resolution ---------------------------------------------------------------------

namespace {

// Groups of three digits: 0 uHz, 1 mHz, 2 Hz, 3 kHz, 4 MHz, 5 GHz, 6 THz, 7 PHz.
constexpr int group_num = 8;
const char* const group_unit[group_num] = {" μHz", " mHz", " Hz", " kHz", " MHz", " GHz", " THz", " PHz"};

// Removes cut digits from the end (blanks go without being counted). Past the point every further
// digit becomes "0"; in microhertz, where there is no point, every cut digit becomes "0".
void cut_digits(std::string& s, int cut, bool zero_fill) {
  size_t pos = s.size();
  while (cut > 0 && pos > 0) {
    const char c = s[pos - 1];
    if (c == ' ' && !zero_fill) {
      s.erase(pos - 1, 1);
      pos--;
    } else if (c == '.') {
      s.erase(pos - 1, 1);
      pos--;
      zero_fill = true;
    } else if (zero_fill) {
      if (c != ' ') {
        s[pos - 1] = '0';
        cut--;
      }
      pos--;
    } else {
      s.erase(pos - 1, 1);
      pos--;
      cut--;
    }
  }
}

}  // namespace

std::string parm_base::freq_to_str_by_preci(double hz, int8_t preci_in) {
  if (std::isnan(hz)) return "--- Hz";
  if (std::isinf(hz)) return "∞ Hz";
  const bool neg = hz < 0;
  const double a = std::fabs(hz);
  int preci = preci_in;

  double count;
  int base;
  if (preci <= -4) {
    count = std::round(a * 1e6);
    base = 0;
  } else if (preci <= -1) {
    count = std::round(a * 1e3);
    base = 1;
  } else {
    const int top = a > 0 ? std::max(static_cast<int>(std::floor(std::log10(a))), -3) : -3;
    if (top < preci) preci = top;
    const double step = std::pow(10.0, preci);
    count = std::round(a / step) * step;
    base = 2;
  }

  double group[group_num] = {};
  int unit = base;
  for (int i = 0; i < group_num && count >= 1; i++) {
    group[unit] = std::fmod(std::floor(count), 1000.0);
    count /= 1000;
    if (count < 1) break;
    if (unit + 1 == group_num - 1) {
      group[group_num - 1] = std::floor(count);
      unit = group_num - 1;
      break;
    }
    unit++;
  }

  char buf[fmt_buf_len];
  int len = std::snprintf(buf, sizeof(buf), "%.0f", group[unit]);
  for (int g = unit - 1; g >= 0 && len > 0 && static_cast<size_t>(len) < sizeof(buf); g--)
    len += std::snprintf(buf + len, sizeof(buf) - len, g == unit - 1 ? ".%03d" : " %03d", static_cast<int>(group[g]));
  std::string s = buf;

  cut_digits(s, preci + 6, unit == 0);
  if (!s.empty() && s.back() == ' ') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s.empty()) s = "0";
  return (neg ? "-" : "") + s + group_unit[unit];
}

// ---- decompositions --------------------------------------------------------------------------------

void parm_base::doub_to_pow(double val, int64_t& x, int64_t& n) {
  x = 0;
  n = 0;
  double a = std::fabs(val);
  if (!std::isfinite(a) || a == 0) return;
  int64_t k = 0;
  while (a < 1) {
    a *= 10;
    k++;
  }
  // Beyond the 64-bit range the leading digit is found in floating point.
  while (a >= 1e18) {
    a /= 10;
    n++;
  }
  x = static_cast<int64_t>(a);
  while (x > 9) {
    x /= 10;
    n++;
  }
  n -= k;
  if (val < 0) x = -x;
}

void parm_base::doub_to_pow(double val, double& a, int64_t& b) {
  b = 0;
  a = val;
  if (!std::isfinite(val)) return;
  double v = std::fabs(val);
  if (v < 1e-24) {
    a = 0;
    return;
  }
  while (v < 1) {
    v *= 10;
    b--;
  }
  while (v >= 10) {
    v /= 10;
    b++;
  }
  a = val < 0 ? -v : v;
}

// Small rules the AD record checks share: stored flags that may hold any byte, and ranges that a value
// which is not a number never lies in.
#pragma once

#include <cstdint>
#include <cstring>

namespace ad_rules {

// A stored bool may hold any byte; any non-zero byte becomes 1.
inline void bool_fix(bool& b) {
  uint8_t v;
  std::memcpy(&v, &b, 1);
  v = v ? 1 : 0;
  std::memcpy(&b, &v, 1);
}

inline void flag_fix(uint8_t& v) { v = v ? 1 : 0; }

// lo <= v <= hi; false for a value that is not a number.
inline bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace ad_rules

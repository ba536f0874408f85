// State-file key names made from a pattern with one index or one name in it ("marker[%d]_x:",
// "meas[%s]_avg_times:"), shared by the marker and measurement records.
#pragma once

#include <cstdio>
#include <string>

namespace parm_keys {

template <typename T>
std::string make(const char* pattern, T arg) {
  char key[96];
  std::snprintf(key, sizeof(key), pattern, arg);
  return key;
}

}  // namespace parm_keys

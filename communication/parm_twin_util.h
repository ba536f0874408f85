// What every accessor twin of the command rows does around its member operation. A setter twin answers
// -1 without an object, refuses a value that is not a number with -22 (nothing changes) and writes under
// the parameter model's lock, as every remote setter does; an action twin ignores its value; a getter
// twin answers 0 without an object.
#pragma once

#include <cmath>
#include <cstdint>
#include <mutex>

#include "parameter/base/parm_freq_clamp.h"
#include "parameter/parm_system/parm_model_lock.h"

namespace twin {

template <typename C, typename F>
int set(void* obj, double v, F act) {
  if (!obj) return -1;
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  std::lock_guard<std::recursive_mutex> lock(parm_model_lock());
  return act(*static_cast<C*>(obj));
}

template <typename C, typename F>
int act(void* obj, F run) {
  if (!obj) return -1;
  std::lock_guard<std::recursive_mutex> lock(parm_model_lock());
  return run(*static_cast<C*>(obj));
}

template <typename C, typename F>
double get(void* obj, F read) {
  return obj ? static_cast<double>(read(*static_cast<C*>(obj))) : 0;
}

// The value as an index, enumeration or count: truncated toward zero, never out of the integer's range.
inline int to_int(double v) { return parm_clamp::to_int<int>(v); }
// The same, to 8 bits (257 gives 1).
inline uint8_t index8(double v) { return static_cast<uint8_t>(parm_clamp::to_int<int64_t>(v)); }

}  // namespace twin

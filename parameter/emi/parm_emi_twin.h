// What the EMI remote-command accessors do around their member operation: a setter answers -1 without
// an object, refuses a value that is not a number with -22 (nothing changes) and writes under the
// parameter model's lock, as every remote setter does; a getter answers -1 without an object.
#pragma once

#include <cmath>
#include <cstdint>
#include <mutex>

#include "parameter/base/parm_freq_clamp.h"
#include "parameter/parm_system/parm_model_lock.h"

namespace emi_twin {

template <typename C, typename F>
int set(C* obj, double v, F act) {
  if (!obj) return -1;
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  return act(*obj);
}

template <typename C, typename F>
double get(C* obj, F read) {
  return obj ? static_cast<double>(read(*obj)) : -1.0;
}

// A remote value as an 8-bit choice or index (held to 0 .. 255).
inline uint8_t index8(double v) {
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

}  // namespace emi_twin

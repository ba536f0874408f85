// What every accessor twin of the command rows does around its member operation. A setter twin answers
// -1 without an object, refuses a value that is not a number with -22 (nothing changes) and writes under
// the parameter model's lock, as every remote setter does; an action twin ignores its value; a getter
// twin answers 0 without an object.
//
// The rows hand over the object their slot held when the command was parsed. A mode change writes the
// mode at once and rebuilds the objects later on the GUI thread, under the model lock: a row of the new
// mode may meet an object of the old one, or one already deleted. So a twin works only on an object that,
// under the lock, is still one of the live mode objects and is of the twin's class; any other counts as
// no object.
#pragma once

#include <cmath>
#include <cstdint>
#include <mutex>

#include "parameter/base/parm_freq_clamp.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"

namespace twin {

// obj as a C when it is a live mode object of that class; null otherwise. Under the model lock. Without
// a system object (programs that bind objects of their own to the slots) obj is taken as it is.
template <typename C>
C* live(void* obj) {
  if (!obj) return nullptr;
  parm_system* s = parm_system::getInstance();
  if (!s) return static_cast<C*>(obj);
  // Compared by address only: a stale pointer is never followed.
  auto as = [obj](auto* member) -> C* {
    return static_cast<void*>(member) == obj ? dynamic_cast<C*>(member) : nullptr;
  };
  if (C* c = as(s->freq)) return c;
  if (C* c = as(s->ampt)) return c;
  if (C* c = as(s->bw)) return c;
  if (C* c = as(s->marker)) return c;
  if (C* c = as(s->sw)) return c;
  if (C* c = as(s->trace)) return c;
  if (C* c = as(s->tg)) return c;
  if (C* c = as(s->trigger)) return c;
  if (C* c = as(s->peak)) return c;
  if (C* c = as(s->meas)) return c;
  return nullptr;
}

template <typename C, typename F>
int set(void* obj, double v, F act) {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  C* o = live<C>(obj);
  if (!o) return -1;
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  return act(*o);
}

template <typename C, typename F>
int act(void* obj, F run) {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  C* o = live<C>(obj);
  if (!o) return -1;
  return run(*o);
}

template <typename C, typename F>
double get(void* obj, F read) {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  C* o = live<C>(obj);
  return o ? static_cast<double>(read(*o)) : 0;
}

// The value as an index, enumeration or count: truncated toward zero, never out of the integer's range.
inline int to_int(double v) { return parm_clamp::to_int<int>(v); }
// The same, to 8 bits (257 gives 1).
inline uint8_t index8(double v) { return static_cast<uint8_t>(parm_clamp::to_int<int64_t>(v)); }

}  // namespace twin

// The EMI rows bind accessors the EMI classes keep with themselves; the rows reach them through these
// wrappers, which hand an accessor only an object that, under the model lock, is still a live mode
// object of the accessor's class (see parm_twin_util.h): after a mode change a row may otherwise meet
// the old mode's object or a deleted one. No such object: -1, as the accessors answer for none.
#pragma once

#include <mutex>

#include "communication/parm_twin_util.h"

namespace emi_rows {

template <class C, int (*Set)(void*, double)>
int set(void* obj, double v) {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  return twin::live<C>(obj) ? Set(obj, v) : -1;
}

template <class C, double (*Get)(void*)>
double get(void* obj) {
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  return twin::live<C>(obj) ? Get(obj) : -1.0;
}

}  // namespace emi_rows

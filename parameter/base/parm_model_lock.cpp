#include "parameter/parm_system/parm_model_lock.h"

std::recursive_mutex& parm_model_lock() {
  static std::recursive_mutex lock;
  return lock;
}

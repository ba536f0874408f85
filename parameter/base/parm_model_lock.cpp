/*
 * Hands out the program's one model lock and counts each thread's dispatches, so that a scope can
 * give up all their holds and retake them at its end.
 */
#include "parameter/parm_system/parm_model_lock.h"

parm_model_mutex& parm_model_lock() {
  static parm_model_mutex lock;
  return lock;
}

int parm_model_held() { return parm_model_mutex::held(); }

namespace {
// The dispatches the thread is inside, each holding the lock once.
thread_local int t_dispatch_depth = 0;
}  // namespace

parm_model_dispatch::parm_model_dispatch() {
  parm_model_lock().lock();
  ++t_dispatch_depth;
}

parm_model_dispatch::~parm_model_dispatch() {
  --t_dispatch_depth;
  parm_model_lock().unlock();
}

int parm_model_dispatch_depth() { return t_dispatch_depth; }

parm_model_unlocked::parm_model_unlocked() : released_(t_dispatch_depth) {
  t_dispatch_depth = 0;
  // Depth 2 unlocks twice; a hold taken outside a dispatch is not counted and stays.
  for (int i = 0; i < released_; ++i) parm_model_lock().unlock();
}

parm_model_unlocked::~parm_model_unlocked() {
  // Blocks while another thread has the lock.
  for (int i = 0; i < released_; ++i) parm_model_lock().lock();
  t_dispatch_depth = released_;
}

// The system-parameter object.
// PLACEHOLDER: holds only the start-up reset flag and the published instance; the system-parameter issue
// replaces it with the persistent block, peripherals and mode objects.
#pragma once

#include <atomic>

class parm_system {
 public:
  // param_init: 1 when the program was started with -e (restore every mode's measurement defaults).
  explicit parm_system(int param_init);
  static parm_system* getInstance();

  int reset_flag() const { return param_init_; }

 private:
  int param_init_;
  static std::atomic<parm_system*> instance_;
};

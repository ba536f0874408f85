// PLACEHOLDER for the system-parameter object: see parm_system.h.
#include "parameter/parm_system/parm_system.h"

std::atomic<parm_system*> parm_system::instance_{nullptr};

parm_system::parm_system(int param_init) : param_init_(param_init) { instance_ = this; }

parm_system* parm_system::getInstance() { return instance_; }

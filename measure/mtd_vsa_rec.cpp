// The live VSA record of the system object: kept apart because the system object's headers cannot be
// included beside the FPGA headers the engine needs.
#include "parameter/mode_records/mode_records.h"
#include "parameter/parm_system/parm_system.h"

// Reads one data member only: the engine library does not link the system object's code, so the
// sanitizer's dynamic-type check (which needs its type information) stays off here.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
const param_VSA_t* vsa_live_record(parm_system* p) {
  if (p == nullptr || p->app_parm == nullptr) return nullptr;
  return &p->app_parm->VSA;
}

// The peak search of the VSA mode. Its settings are not kept in the mode record: the object holds its
// own record and starts it from the common defaults whenever the mode's objects are built.
#pragma once

#include <cstdint>

#include "parameter/base/parm_peak.h"

class param_vsa_trace;
class param_vsa_marker;

using param_vsa_peak_t = parm_peak_t;

// The object's own record, made before the common part is built over it.
struct param_vsa_peak_store {
  param_vsa_peak_t peak_vsa{};
};

class param_vsa_peak : private param_vsa_peak_store, public parm_peak {
 public:
  // rec is not used; tr and mk: the mode's trace and marker objects.
  param_vsa_peak(param_vsa_peak_t* rec, param_vsa_trace* tr, param_vsa_marker* mk);
  ~param_vsa_peak() override;

  // Puts the current marker on the current trace window (closed first when it sat on another one), makes
  // it a delta marker for a peak-to-peak search and a normal one for any other, and keeps the search
  // pending.
  void set_pkSeach(uint8_t kind) override;

  param_vsa_marker* mk_cls;
  param_vsa_trace* tr_cls;
};

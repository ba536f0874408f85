// The sweep object of the VSA mode: the common one on a record whose point count it sets to 1001.
#pragma once

#include "parameter/base/parm_sweep.h"
#include "parameter/mode_records/mode_layout.h"

class param_vsa_sw : public parm_sweep {
 public:
  explicit param_vsa_sw(param_vsa_sw_t* rec);
  ~param_vsa_sw() override;

  param_vsa_sw_t* sw_vsa;
};

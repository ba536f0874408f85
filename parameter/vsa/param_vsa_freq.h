// The frequency object of the VSA mode: the common one with its span held between 100 Hz and the widest
// IF bandwidth of the instrument; the measurement object then pins the span to its capture bandwidth.
#pragma once

#include "parameter/base/parm_freq.h"
#include "parameter/mode_records/mode_layout.h"

class param_vsa_freq : public parm_freq {
 public:
  explicit param_vsa_freq(param_vsa_freq_t* rec);
  ~param_vsa_freq() override;

  param_vsa_freq_t* freq_vsa;
};

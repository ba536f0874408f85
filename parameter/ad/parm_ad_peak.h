// The AD peak search: the common search over the AD peak record.
#pragma once

#include "parameter/base/parm_peak.h"
#include "parameter/mode_records/mode_layout.h"

class parm_ad_peak : public parm_peak {
 public:
  explicit parm_ad_peak(parm_ad_peak_t* peak) : parm_peak(&peak->base), peak_t(peak) {}
  ~parm_ad_peak() override = default;

  parm_ad_peak_t* peak_t;
};

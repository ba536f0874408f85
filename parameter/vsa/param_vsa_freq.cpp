/*
 * Gives the span its first limits, which param_vsa_meas::vsa_size_handle replaces when this object
 * is the active one.
 */
#include "parameter/vsa/param_vsa_freq.h"

namespace {
constexpr double SPAN_MIN = 100;  // Hz
}  // namespace

param_vsa_freq::param_vsa_freq(param_vsa_freq_t* rec) : parm_freq(rec), freq_vsa(rec) {
  set_span_limit_min(SPAN_MIN);
  set_span_limit_max(dev_status.plat.IFBW_max);
}

param_vsa_freq::~param_vsa_freq() = default;

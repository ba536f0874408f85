/*
 * Builds the mode's sweep object, overwriting whatever point count its record held.
 */
#include "parameter/vsa/param_vsa_sw.h"

namespace {
constexpr uint32_t VSA_POINTS = 1001;
}  // namespace

param_vsa_sw::param_vsa_sw(param_vsa_sw_t* rec) : parm_sweep(rec), sw_vsa(rec) {
  sw_vsa->points = VSA_POINTS;
  update_str();
}

param_vsa_sw::~param_vsa_sw() = default;

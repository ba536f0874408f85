// Texts of the VSA mode window. English only: every pack refers to the one table.
#pragma once

#include "ui/language/lg_def.h"

enum {
  LG_VSA_FREQ = 0,      // menu pages 0 to 8, in page order
  LG_VSA_AMP = 1,
  LG_VSA_BW = 2,
  LG_VSA_SW = 3,
  LG_VSA_TRACE = 4,
  LG_VSA_MRK = 5,
  LG_VSA_PK = 6,
  LG_VSA_MEAS = 7,
  LG_VSA_MEAS_SET = 8,
  LG_VSA_TOP = 9        // top bar cells
};

extern const lg_module_t& lg_mod_vsa_en;

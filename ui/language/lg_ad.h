// Texts of the AD mode window: its menu pages, result window and top bar.
#pragma once

#include "ui/language/lg_def.h"

enum {
  LG_AD_FREQ = 0,      // menu page 0
  LG_AD_AMP = 1,       // menu page 1
  LG_AD_BW = 2,        // menu page 2
  LG_AD_SW = 3,        // menu page 3
  LG_AD_MRK = 4,       // menu page 5
  LG_AD_PEAK = 5,      // menu page 6
  LG_AD_MEAS = 6,      // menu page 7: the demodulation kinds, by kind
  LG_AD_MEAS_SET = 7,  // menu page 8; its filter lists also give the top bar's filter cells
  LG_AD_RESULT = 8,    // result window: titles, peak-table heads, result rows by kind
  LG_AD_TOP = 9        // top bar cells, three columns of three
};

extern const lg_module_t& lg_mod_ad_en;
extern const lg_module_t& lg_mod_ad_ch;
extern const lg_module_t& lg_mod_ad_ger;

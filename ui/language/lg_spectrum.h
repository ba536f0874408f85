// Texts of the SA mode window: its menu pages and sub-menus, result windows and top bar.
#pragma once

#include "ui/language/lg_def.h"

enum {
  LG_SA_FREQ = 0,        // menu page 0
  LG_SA_AMP = 1,         // menu page 1
  LG_SA_BW = 2,          // menu page 2
  LG_SA_SW = 3,          // menu page 3: sweep, listen demodulation, trigger
  LG_SA_TRACE = 4,       // menu page 4
  LG_SA_MRK = 5,         // menu page 5
  LG_SA_PK = 6,          // menu page 6
  LG_SA_TG = 7,          // menu page 10, tracking generator
  LG_SA_MEAS = 8,        // menu page 7: the measurement names, by measurement number
  LG_SA_MEAS_SET = 9,    // menu page 8
  LG_SA_MRK_ATTR = 10,   // marker properties sub-menu
  LG_SA_MRK_FUNC = 11,   // marker function sub-menu
  LG_SA_CHPWR = 12,      // result windows 12 to 19: one item each, title and captions
  LG_SA_TPWR = 13,
  LG_SA_OBW = 14,
  LG_SA_TOI = 15,
  LG_SA_ACP = 16,
  LG_SA_MON = 17,
  LG_SA_CNR = 18,
  LG_SA_HAR = 19,
  LG_SA_TOP = 20         // top bar cells, three columns of three
};

extern const lg_module_t& lg_mod_sa_en;
extern const lg_module_t& lg_mod_sa_ch;
extern const lg_module_t& lg_mod_sa_ger;

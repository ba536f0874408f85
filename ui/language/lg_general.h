// General texts shared by the mode windows, and the desktop's power-off confirmation.
#pragma once

#include "ui/language/lg_def.h"

enum {
  LG_GEN_MODE = 0,          // mode names, mode preset
  LG_GEN_MENU_DROP = 1,     // menu page names
  LG_GEN_MENU_CORR = 2,     // amplitude-correction sub-menu
  LG_GEN_MENU_LIMIT = 3,    // limit sub-menu
  LG_GEN_MRK_TABLE = 4,     // marker table title and column headings
  LG_GEN_PTSTAB_PAGE = 5,   // point-table editor titles, by table kind
  LG_GEN_PTSTAB_MENU = 6,   // point-table editor menu
  LG_GEN_MISC = 7,          // power-off confirmation
  LG_GEN_MENU_PEAK = 8,     // peak-search configuration sub-menu
  LG_GEN_TG_NORMALIZE = 9,  // tracking-generator normalisation sub-menu
  LG_GEN_FMT = 10,          // frequency-mask trigger set-up
  LG_GEN_X_AXIS_REF = 11    // power-versus-time x axis
};

extern const lg_module_t& lg_mod_gen_en;
extern const lg_module_t& lg_mod_gen_ch;
extern const lg_module_t& lg_mod_gen_ger;

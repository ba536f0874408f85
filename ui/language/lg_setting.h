// Texts of the system settings window.
#pragma once

#include "ui/language/lg_def.h"

enum {
  LG_SET_SYS = 0,   // window title
  LG_SET_INFO = 1,  // Information page
  LG_SET_SET = 2,   // Setting page
  LG_SET_RST = 3,   // Restore page
  LG_SET_DBG = 4    // service page
};

extern const lg_module_t& lg_mod_set_en;
extern const lg_module_t& lg_mod_set_ch;
extern const lg_module_t& lg_mod_set_ger;

// The help viewer's file and window title per language: one unit of one item, name 0 the help file below
// the help folder, name 1 the window title.
#pragma once

#include "ui/language/lg_def.h"

extern const lg_module_t& lg_mod_help_en;
extern const lg_module_t& lg_mod_help_ch;
extern const lg_module_t& lg_mod_help_ger;

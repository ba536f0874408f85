// Texts of the EMI mode window.
#pragma once

#include "ui/language/lg_def.h"

extern const lg_module_t lg_mod_emi_en;
extern const lg_module_t lg_mod_emi_ch;
extern const lg_module_t lg_mod_emi_ger;

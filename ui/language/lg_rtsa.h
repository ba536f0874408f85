// Texts of the RTSA mode window.
#pragma once

#include "ui/language/lg_def.h"

extern const lg_module_t lg_mod_rtsa_en;
extern const lg_module_t lg_mod_rtsa_ch;
extern const lg_module_t lg_mod_rtsa_ger;

// Texts of the SA mode window.
#pragma once

#include "ui/language/lg_def.h"

extern const lg_module_t lg_mod_sa_en;
extern const lg_module_t lg_mod_sa_ch;
extern const lg_module_t lg_mod_sa_ger;

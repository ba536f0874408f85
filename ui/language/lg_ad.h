// Texts of the AD mode window.
#pragma once

#include "ui/language/lg_def.h"

extern const lg_module_t lg_mod_ad_en;
extern const lg_module_t lg_mod_ad_ch;
extern const lg_module_t lg_mod_ad_ger;

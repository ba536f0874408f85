#include "ui/language/lg_ad.h"

// Placeholder: the AD texts are not written yet. The three tables are empty, of one shape, so the packs
// and their check are complete until the AD window's texts take their place.
const lg_module_t lg_mod_ad_en = {};
const lg_module_t lg_mod_ad_ch = {};
const lg_module_t lg_mod_ad_ger = {};

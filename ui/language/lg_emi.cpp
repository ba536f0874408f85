#include "ui/language/lg_emi.h"

// Placeholder: the EMI texts are not written yet. The three tables are empty, of one shape, so the packs
// and their check are complete until the EMI window's texts take their place.
const lg_module_t lg_mod_emi_en = {};
const lg_module_t lg_mod_emi_ch = {};
const lg_module_t lg_mod_emi_ger = {};

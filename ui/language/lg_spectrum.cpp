#include "ui/language/lg_spectrum.h"

// Placeholder: the SA texts are not written yet. The three tables are empty, of one shape, so the packs
// and their check are complete until the SA window's texts take their place.
const lg_module_t lg_mod_sa_en = {};
const lg_module_t lg_mod_sa_ch = {};
const lg_module_t lg_mod_sa_ger = {};

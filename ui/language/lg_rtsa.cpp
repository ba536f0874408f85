#include "ui/language/lg_rtsa.h"

// Placeholder: the RTSA texts are not written yet. The three tables are empty, of one shape, so the packs
// and their check are complete until the RTSA window's texts take their place.
const lg_module_t lg_mod_rtsa_en = {};
const lg_module_t lg_mod_rtsa_ch = {};
const lg_module_t lg_mod_rtsa_ger = {};

#include "ui/language/lg_help.h"

const lg_module_t lg_mod_help_en = {{{{"file_en/helpfile_en.xml", "help"}, {}}}};
const lg_module_t lg_mod_help_ch = {{{{"file_ch/helpfile_ch.xml", "帮助"}, {}}}};
const lg_module_t lg_mod_help_ger = {{{{"file_ger/helpfile_ger.xml", "Hilfe"}, {}}}};

/*
 * Builds one table per language, each a single item with two names and no sub-texts, so that
 * lg_check finds the same counts in all three.
 */
#include "ui/language/lg_help.h"

const lg_kept_t<lg_module_t> lg_mod_help_en_kept = {{{{"file_en/helpfile_en.xml", "help"}, {}}}};
const lg_module_t& lg_mod_help_en = lg_mod_help_en_kept.table;
const lg_kept_t<lg_module_t> lg_mod_help_ch_kept = {{{{"file_ch/helpfile_ch.xml", "帮助"}, {}}}};
const lg_module_t& lg_mod_help_ch = lg_mod_help_ch_kept.table;
const lg_kept_t<lg_module_t> lg_mod_help_ger_kept = {{{{"file_ger/helpfile_ger.xml", "Hilfe"}, {}}}};
const lg_module_t& lg_mod_help_ger = lg_mod_help_ger_kept.table;

// The two language-pack calls the system parameter object makes, until the language packs exist:
// the choice of the current pack and the log texts by item. The language packs replace this file.
#pragma once

#include <cstdint>

// Makes the Chinese pack current for 0, the German pack for 2, the English one otherwise. 0.
int lg_select(uint8_t language);
// The language chosen last (1, English, before any choice).
uint8_t lg_current();
// The English log text of an item; "Invalid Log" for an item without one. pack is ignored.
const char* lg_get_log_str(int item, const void* pack);

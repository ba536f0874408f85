// The three language packs that the table tests walk, each named for failure messages.
#pragma once

#include "ui/language/lg_pack.h"

struct lang_t {
  const char* name;
  const lg_packet_t* pack;
};
inline const lang_t k_langs[] = {{"ch", &lg_pack_ch}, {"en", &lg_pack_en}, {"ger", &lg_pack_ger}};

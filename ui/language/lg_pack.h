// The language packs, the current pack and the lookups through which every window, task and file writer
// fetches its texts.
//
// Tables and packs are constant from static initialisation on and never destroyed (lg_kept_t), so a unit,
// item or text a lookup hands out stays valid for good, also while the program ends. The current pack is
// one atomic reference: lookups run on any thread without a lock, and a language change only switches that
// reference.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/language/lg_ad.h"
#include "ui/language/lg_def.h"
#include "ui/language/lg_emi.h"
#include "ui/language/lg_filesystem.h"
#include "ui/language/lg_general.h"
#include "ui/language/lg_help.h"
#include "ui/language/lg_log.h"
#include "ui/language/lg_rtsa.h"
#include "ui/language/lg_setting.h"
#include "ui/language/lg_spectrum.h"
#include "ui/language/lg_vsa.h"

// Module numbers: the entry of each module in every pack.
enum : size_t {
  LG_MOD_GEN = 0,
  LG_MOD_LOG = 1,
  LG_MOD_FS = 2,
  LG_MOD_SET = 3,
  LG_MOD_SA = 4,
  LG_MOD_VSA = 5,
  LG_MOD_AD = 6,
  LG_MOD_EMI = 7,
  LG_MOD_HELP = 8,
  LG_MOD_RTSA = 9,
  LG_MOD_NUM = 10
};

// The VSA entry of every pack is the one English VSA table.
extern const lg_packet_t& lg_pack_ch;
extern const lg_packet_t& lg_pack_en;
extern const lg_packet_t& lg_pack_ger;

// The current pack: English until a language is selected.
extern std::atomic<const lg_packet_t*> lg_pack;

// Every lookup takes an optional pack; without one it reads the current pack.

// Unit `unit` of module `mod`, or none with an error diagnostic naming the bound that failed.
const lg_unit_t* lg_get_unit(size_t mod, size_t unit, const lg_packet_t* pack = nullptr);
// Item `item` of a unit, or none (silently) when any of the three numbers is out of range.
const lg_item_t* lg_get_item(size_t mod, size_t unit, size_t item, const lg_packet_t* pack = nullptr);
// Hint message idx (a MSG_ enumerator); a missing one gives the one fallback item, titled "Invalid Title"
// with the content "Invalid Content".
const lg_item_t& lg_get_msg_item(size_t idx, const lg_packet_t* pack = nullptr);
// Log line idx (a LOG_ enumerator); "Invalid Log" when there is no such line.
const char* lg_get_log_str(size_t idx, const lg_packet_t* pack = nullptr);
// The English pack whatever the screen language: saved measurement files hold English texts.
const lg_packet_t* lg_pach_en();

// Makes the pack of lg current (Chinese for 0, German for 2, English for any other number) without checking
// it: for a language that is only a stand-in until the chosen one is known.
void lg_make_current(lg_type_t lg);
// Makes the pack of lg current (Chinese for 0, German for 2, English for any other number), then checks
// it; the check's result does not undo the selection. pack: a pack to select in place of lg's own (tests).
// Returns lg_check's result.
int lg_select(lg_type_t lg, const lg_packet_t* pack = nullptr);
// Compares the shape of the pack of lg (or of `pack`, checked as lg's) with the English pack and writes one
// error diagnostic per differing count: 0 when all counts match, -22 otherwise. English, and numbers above
// 2, are not checked (0).
int lg_check(lg_type_t lg, const lg_packet_t* pack = nullptr);
// The content of the browser front end's language file: {"language":"zh"}, "en" or "de" (17 bytes, no line
// end). A number above 2 gives "en".
std::string lg_web_config_text(lg_type_t lg);

// Sub-text k of an item where k is a stored value that may be out of range, or the item none.
// For displays: the text, or "---".
const char* lg_sub_name_disp(const lg_item_t* item, int64_t k);
// For files: the text, or k in decimal with a warning diagnostic.
std::string lg_sub_name_file(const lg_item_t* item, int64_t k);

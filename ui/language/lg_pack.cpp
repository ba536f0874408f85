/*
 * Joins the modules into one pack per language and serves the text lookups from the current pack
 * or from one the caller names. A pack is a row of pointers to modules, so a lookup goes from pack
 * to module, unit and item, testing each number before it is used as an index. Selecting a
 * language stores another pack address in lg_pack and then compares the counts of that pack with
 * the English one. The last functions turn stored values into texts and have a substitute for
 * values without one.
 */
#include "ui/language/lg_pack.h"

#include <cinttypes>
#include <cstdio>

#include "method/diag.h"

// The entries follow the LG_MOD_ numbers, since lookups index by them: entry 2 must be the
// file-manager module. A swapped pair would still compile, as all entries have the same type.
const lg_kept_t<lg_packet_t> lg_pack_ch_kept = {&lg_mod_gen_ch, &lg_mod_log_ch, &lg_mod_fs_ch,   &lg_mod_set_ch,
                                                 &lg_mod_sa_ch,  &lg_mod_vsa_en, &lg_mod_ad_ch,   &lg_mod_emi_ch,
                                                 &lg_mod_help_ch, &lg_mod_rtsa_ch};
const lg_packet_t& lg_pack_ch = lg_pack_ch_kept.table;
const lg_kept_t<lg_packet_t> lg_pack_en_kept = {&lg_mod_gen_en, &lg_mod_log_en, &lg_mod_fs_en,   &lg_mod_set_en,
                                                 &lg_mod_sa_en,  &lg_mod_vsa_en, &lg_mod_ad_en,   &lg_mod_emi_en,
                                                 &lg_mod_help_en, &lg_mod_rtsa_en};
const lg_packet_t& lg_pack_en = lg_pack_en_kept.table;
const lg_kept_t<lg_packet_t> lg_pack_ger_kept = {&lg_mod_gen_ger, &lg_mod_log_ger, &lg_mod_fs_ger,   &lg_mod_set_ger,
                                                  &lg_mod_sa_ger,  &lg_mod_vsa_en,  &lg_mod_ad_ger,   &lg_mod_emi_ger,
                                                  &lg_mod_help_ger, &lg_mod_rtsa_ger};
const lg_packet_t& lg_pack_ger = lg_pack_ger_kept.table;

std::atomic<const lg_packet_t*> lg_pack{&lg_pack_en};

namespace {

// Loads the current pack once, so one lookup stays within one language even if another thread
// switches meanwhile. Two lookups in a row may still see different packs; a caller that needs them
// to match passes the pack.
const lg_packet_t& pack_or_current(const lg_packet_t* pack) { return pack ? *pack : *lg_pack.load(); }

const lg_packet_t& pack_of(lg_type_t lg) {
  if (lg == LG_CHINESE) return lg_pack_ch;
  if (lg == LG_GERMAN) return lg_pack_ger;
  return lg_pack_en;
}

const std::string* sub_name_at(const lg_item_t* item, int64_t k) {
  // The comparison is made in 64 bits before k is narrowed: with a 32-bit size_t, 4294967296 would
  // turn into 0 and fetch the first text.
  if (!item || k < 0 || static_cast<uint64_t>(k) >= item->sub_name.size()) return nullptr;
  return &item->sub_name[static_cast<size_t>(k)];
}

}  // namespace

const lg_unit_t* lg_get_unit(size_t mod, size_t unit, const lg_packet_t* pack) {
  const lg_packet_t& p = pack_or_current(pack);
  if (mod >= p.size()) {
    LOG_ERR("Get language module err! %zu[%zu]\r\n", mod, p.size());
    return nullptr;
  }
  const lg_module_t& m = *p[mod];
  if (unit >= m.size()) {
    LOG_ERR("Get language unit err! %zu[%zu]\r\n", unit, m.size());
    return nullptr;
  }
  return &m[unit];
}

const lg_item_t* lg_get_item(size_t mod, size_t unit, size_t item, const lg_packet_t* pack) {
  const lg_packet_t& p = pack_or_current(pack);
  // The module number is tested first, because p[mod] may be read only once it is known to be in
  // range.
  if (mod >= p.size() || unit >= p[mod]->size()) return nullptr;
  const lg_unit_t& u = (*p[mod])[unit];
  return item < u.size() ? &u[item] : nullptr;
}

const lg_item_t& lg_get_msg_item(size_t idx, const lg_packet_t* pack) {
  if (const lg_item_t* item = lg_get_item(LG_MOD_LOG, LG_HINT_MSG, idx, pack)) return *item;
  // Made at the first failed lookup, also when several threads fail at once, and never freed: windows
  // keep the reference.
  static const lg_item_t* const fallback = new lg_item_t{{"Invalid Title"}, {"Invalid Content"}};
  return *fallback;
}

const char* lg_get_log_str(size_t idx, const lg_packet_t* pack) {
  const lg_item_t* item = lg_get_item(LG_MOD_LOG, LG_HINT_LOG, idx, pack);
  if (item && !item->sub_name.empty()) return item->sub_name[0].c_str();
  return "Invalid Log";
}

const lg_packet_t* lg_pach_en() { return &lg_pack_en; }

void lg_make_current(lg_type_t lg) { lg_pack.store(&pack_of(lg)); }

int lg_select(lg_type_t lg, const lg_packet_t* pack) {
  const lg_packet_t& chosen = pack ? *pack : pack_of(lg);
  // Stored before the check, so the chosen language is current even when lg_check returns -22.
  lg_pack.store(&chosen);
  return lg_check(lg, &chosen);
}

// Only counts are compared. A level whose count differs is reported once and not looked into, so one
// missing unit does not bury the report under a line for every item after it.
int lg_check(lg_type_t lg, const lg_packet_t* pack) {
  if (lg == LG_CHINESE)
    LOG_INF("Language <Chinese> Check\r\n");
  else if (lg == LG_GERMAN)
    LOG_INF("Language <German> Check\r\n");
  else
    return 0;
  const lg_packet_t& tested = pack ? *pack : pack_of(lg);
  const lg_packet_t& en = lg_pack_en;
  const unsigned l = lg;
  if (tested.size() != en.size()) {
    LOG_ERR("L[%u] module size[%zu != %zu]\r\n", l, tested.size(), en.size());
    // Ends the check, since the loop below indexes both packs with the same m and could run past
    // the shorter one.
    return -22;
  }
  int ret = 0;
  for (size_t m = 0; m < en.size(); ++m) {
    const lg_module_t &tm = *tested[m], &em = *en[m];
    if (tm.size() != em.size()) {
      LOG_ERR("L[%u] M[%zu] unit size[%zu != %zu]\r\n", l, m, tm.size(), em.size());
      ret = -22;
      // Skipping is also needed for the indexing: tm[u] would run past the end if this module had
      // fewer units than the English one.
      continue;
    }
    for (size_t u = 0; u < em.size(); ++u) {
      if (tm[u].size() != em[u].size()) {
        LOG_ERR("L[%u] M[%zu] U[%zu] item size[%zu != %zu]\r\n", l, m, u, tm[u].size(), em[u].size());
        ret = -22;
        continue;
      }
      for (size_t i = 0; i < em[u].size(); ++i) {
        const lg_item_t &ti = tm[u][i], &ei = em[u][i];
        if (ti.name.size() != ei.name.size()) {
          LOG_ERR("L[%u] M[%zu] U[%zu] I[%zu] name size[%zu != %zu]\r\n", l, m, u, i, ti.name.size(),
                  ei.name.size());
          ret = -22;
        }
        // Tested apart from the names, so one item can give two diagnostics.
        if (ti.sub_name.size() != ei.sub_name.size()) {
          LOG_ERR("L[%u] M[%zu] U[%zu] I[%zu] sub name size[%zu != %zu]\r\n", l, m, u, i, ti.sub_name.size(),
                  ei.sub_name.size());
          ret = -22;
        }
      }
    }
  }
  return ret;
}

std::string lg_web_config_text(lg_type_t lg) {
  // In the order of the language numbers, 0 to 2. Number 7 fails the range test below and takes
  // the English code.
  static const char* const web_code[LG_TYPE_NUM] = {"zh", "en", "de"};
  return std::string("{\"language\":\"") + web_code[lg < LG_TYPE_NUM ? lg : lg_type_t{LG_ENGLISH}] + "\"}";
}

const char* lg_sub_name_disp(const lg_item_t* item, int64_t k) {
  const std::string* s = sub_name_at(item, k);
  return s ? s->c_str() : "---";
}

std::string lg_sub_name_file(const lg_item_t* item, int64_t k) {
  if (const std::string* s = sub_name_at(item, k)) return *s;
  LOG_WAR("no text for value %" PRId64 " (%zu texts), the value is written\r\n", k,
          item ? item->sub_name.size() : size_t{0});
  // Keeps the number in the file: value 9 of an item with four texts is written as "9".
  return std::to_string(k);
}

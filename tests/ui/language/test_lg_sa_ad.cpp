// The SA and AD tables against the controls and readers that use them: every control kind gets only items
// of the shape it accepts, and readers that index a list by a stored value or by row find every entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/language/lg_langs.h"
#include "ui/language/lg_pack.h"

namespace test_lg_sa_ad {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(LgSaAd, ModulesHoldAllTheirTexts) {
  struct row_t {
    size_t mod, units, items, texts;
  };
  for (const lang_t& l : k_langs)
    for (const row_t& r : {row_t{LG_MOD_SA, 21, 118, 299}, row_t{LG_MOD_AD, 10, 57, 158}}) {
      const lg_module_t& m = *(*l.pack)[r.mod];
      size_t items = 0, texts = 0;
      for (const lg_unit_t& u : m)
        for (const lg_item_t& item : u) {
          ++items;
          texts += item.name.size() + item.sub_name.size();
        }
      EXPECT_EQ(m.size(), r.units) << l.name << " M" << r.mod;
      EXPECT_EQ(items, r.items) << l.name << " M" << r.mod;
      EXPECT_EQ(texts, r.texts) << l.name << " M" << r.mod;
    }
}

// The control that shows an item, as far as its shape matters to the control.
enum kind_t {
  STR,   // value button: a title (a list of titles where the window switches between them)
  SIM,   // plain button: a title
  WID,   // entry that opens a sub-menu: a title
  CKD,   // two-state switch: a title and exactly the two state texts
  COMB,  // switch beside a value button: as CKD, else the program ends
  LSEL,  // manual/automatic switch beside a list: the list's title, the two switch texts, two options
  LIST,  // drop-down list: a title and at least one option
  GRID,  // button grid: at least one option (no caption is shown)
  LBL,   // window title or top-bar label: exactly one text
  CAPS,  // captions only: no name, at least one caption
};

struct unit_kinds_t {
  size_t mod, unit;
  std::vector<kind_t> items;
};

const std::vector<unit_kinds_t>& unit_kinds() {
  static const std::vector<unit_kinds_t> rows = {
      {LG_MOD_SA, LG_SA_FREQ, {STR, STR, STR, STR, STR, GRID, SIM, COMB, SIM}},
      {LG_MOD_SA, LG_SA_AMP, {STR, COMB, CKD, STR, CKD, LIST, STR, CKD, WID, CKD}},
      {LG_MOD_SA, LG_SA_BW, {COMB, COMB, STR, CKD}},
      {LG_MOD_SA, LG_SA_SW, {COMB, CKD, CKD, SIM, LSEL, STR, LIST, STR, STR, LIST, STR, CKD, STR}},
      {LG_MOD_SA, LG_SA_TRACE, {LIST, LIST, LIST, CKD, CKD, LIST, LIST, LIST, STR}},
      {LG_MOD_SA, LG_SA_MRK, {LIST, LIST, LIST, STR, STR, LIST, LIST, WID, WID, SIM, CKD}},
      {LG_MOD_SA, LG_SA_PK, {STR, LIST, GRID, CKD, CKD, WID}},
      {LG_MOD_SA, LG_SA_TG, {CKD, STR, STR, WID}},
      {LG_MOD_SA, LG_SA_MEAS, {GRID}},
      {LG_MOD_SA, LG_SA_MEAS_SET, {STR, LIST, COMB, WID,  COMB, CKD, LIST, STR, STR, STR, STR, STR,
                                   STR, STR,  STR,  LIST, STR,  STR, STR,  STR, STR, STR, STR, SIM}},
      {LG_MOD_SA, LG_SA_MRK_ATTR, {LIST, CKD, CKD}},
      {LG_MOD_SA, LG_SA_MRK_FUNC, {LIST, STR, STR, STR, COMB, CKD, COMB}},
      {LG_MOD_SA, LG_SA_CHPWR, {LBL}},
      {LG_MOD_SA, LG_SA_TPWR, {LBL}},
      {LG_MOD_SA, LG_SA_OBW, {LBL}},
      {LG_MOD_SA, LG_SA_TOI, {LBL}},
      {LG_MOD_SA, LG_SA_ACP, {LBL}},
      {LG_MOD_SA, LG_SA_MON, {LBL}},
      {LG_MOD_SA, LG_SA_CNR, {LBL}},
      {LG_MOD_SA, LG_SA_HAR, {LBL}},
      {LG_MOD_SA, LG_SA_TOP, {LBL, LBL, LBL, LBL, LBL, LBL, LBL, LBL, LBL}},
      {LG_MOD_AD, LG_AD_FREQ, {STR, STR, STR, STR, COMB}},
      {LG_MOD_AD, LG_AD_AMP, {STR, STR, STR, STR, STR, STR, CKD, COMB, CKD, CKD}},
      {LG_MOD_AD, LG_AD_BW, {COMB, COMB, STR}},
      {LG_MOD_AD, LG_AD_SW, {STR, COMB, CKD, SIM}},
      {LG_MOD_AD, LG_AD_MRK, {LIST, LIST, LIST, STR, STR, LIST, SIM, CKD}},
      {LG_MOD_AD, LG_AD_PEAK, {STR, GRID}},
      {LG_MOD_AD, LG_AD_MEAS, {GRID}},
      {LG_MOD_AD, LG_AD_MEAS_SET, {COMB, CKD, STR, LIST, LIST, LIST, SIM, SIM}},
      {LG_MOD_AD, LG_AD_RESULT, {CAPS, CAPS, CAPS, CAPS, CAPS, CAPS, CAPS}},
      {LG_MOD_AD, LG_AD_TOP, {LBL, LBL, LBL, LBL, LBL, LBL, LBL, LBL, LBL}},
  };
  return rows;
}

bool shape_fits(kind_t kind, const lg_item_t& item) {
  const size_t names = item.name.size(), subs = item.sub_name.size();
  switch (kind) {
    case STR:
    case SIM:
    case WID:
      return names >= 1;
    case CKD:
    case COMB:
      return names >= 1 && subs == 2;
    case LSEL:
      return names == 3 && subs == 2;
    case LIST:
      return names >= 1 && subs >= 1;
    case GRID:
      return subs >= 1;
    case LBL:
      return names == 1;
    case CAPS:
      return names == 0 && subs >= 1;
  }
  return false;
}

TEST(LgSaAd, EveryControlGetsAnItemOfItsShape) {
  for (const lang_t& l : k_langs)
    for (const unit_kinds_t& u : unit_kinds()) {
      const lg_unit_t* unit = lg_get_unit(u.mod, u.unit, l.pack);
      ASSERT_NE(unit, nullptr) << l.name << " " << u.mod << "." << u.unit;
      ASSERT_EQ(unit->size(), u.items.size()) << l.name << " " << u.mod << "." << u.unit;
      for (size_t i = 0; i < u.items.size(); ++i)
        EXPECT_TRUE(shape_fits(u.items[i], (*unit)[i]))
            << l.name << " " << u.mod << "." << u.unit << "." << i << " kind " << u.items[i];
    }
}

// Exact counts where a reader depends on them: lists read by a stored value (one text per value, so the
// value one past them reads the fallback), caption lists read by row, numbered lists (one stem), the
// label sets a window picks from, and the items that have no name at all.
TEST(LgSaAd, ReadersFindExactlyTheEntriesTheyIndex) {
  struct row_t {
    size_t mod, unit, item, names, subs;
  };
  const row_t rows[] = {
      // by stored value
      {LG_MOD_SA, LG_SA_AMP, 5, 1, 5},       // amplitude unit
      {LG_MOD_SA, LG_SA_SW, 6, 1, 3},        // listen demodulation
      {LG_MOD_SA, LG_SA_SW, 9, 1, 3},        // trigger type
      {LG_MOD_SA, LG_SA_TRACE, 1, 1, 4},     // trace type
      {LG_MOD_SA, LG_SA_TRACE, 2, 1, 5},     // detector
      {LG_MOD_SA, LG_SA_TRACE, 5, 1, 5},     // trace math
      {LG_MOD_SA, LG_SA_MRK, 1, 1, 4},       // marker mode
      {LG_MOD_SA, LG_SA_MEAS, 0, 0, 9},      // measurement
      {LG_MOD_SA, LG_SA_MEAS_SET, 1, 1, 3},  // average type
      {LG_MOD_SA, LG_SA_MEAS_SET, 6, 1, 3},
      {LG_MOD_SA, LG_SA_MEAS_SET, 15, 1, 3},  // ACP offset side
      {LG_MOD_SA, LG_SA_MRK_ATTR, 0, 1, 4},   // X scale
      {LG_MOD_SA, LG_SA_MRK_FUNC, 0, 1, 4},   // band function
      {LG_MOD_SA, LG_SA_TOP, 5, 1, 2},        // frequency reference
      {LG_MOD_SA, LG_SA_TOP, 6, 1, 3},        // average type
      {LG_MOD_AD, LG_AD_MRK, 1, 1, 4},        // marker mode
      {LG_MOD_AD, LG_AD_MRK, 2, 1, 6},        // marker trace
      {LG_MOD_AD, LG_AD_MEAS, 0, 0, 4},       // demodulation kind
      {LG_MOD_AD, LG_AD_MEAS_SET, 3, 1, 8},   // low-pass filter
      {LG_MOD_AD, LG_AD_MEAS_SET, 4, 1, 5},   // high-pass filter
      {LG_MOD_AD, LG_AD_MEAS_SET, 5, 1, 8},   // weighting filter
      {LG_MOD_AD, LG_AD_RESULT, 0, 0, 4},     // result title by kind
      {LG_MOD_AD, LG_AD_TOP, 1, 1, 3},        // trigger
      // captions by row
      {LG_MOD_SA, LG_SA_CHPWR, 0, 1, 2},
      {LG_MOD_SA, LG_SA_TPWR, 0, 1, 1},
      {LG_MOD_SA, LG_SA_OBW, 0, 1, 6},
      {LG_MOD_SA, LG_SA_TOI, 0, 1, 8},
      {LG_MOD_SA, LG_SA_ACP, 0, 1, 3},
      {LG_MOD_SA, LG_SA_MON, 0, 1, 0},
      {LG_MOD_SA, LG_SA_CNR, 0, 1, 3},
      {LG_MOD_SA, LG_SA_HAR, 0, 1, 2},
      {LG_MOD_AD, LG_AD_RESULT, 1, 0, 3},
      {LG_MOD_AD, LG_AD_RESULT, 2, 0, 4},
      {LG_MOD_AD, LG_AD_RESULT, 3, 0, 5},
      {LG_MOD_AD, LG_AD_RESULT, 4, 0, 6},
      {LG_MOD_AD, LG_AD_RESULT, 5, 0, 6},
      {LG_MOD_AD, LG_AD_RESULT, 6, 0, 4},
      // numbered lists: one stem
      {LG_MOD_SA, LG_SA_TRACE, 0, 1, 1},
      {LG_MOD_SA, LG_SA_TRACE, 6, 1, 1},
      {LG_MOD_SA, LG_SA_TRACE, 7, 1, 1},
      {LG_MOD_SA, LG_SA_MRK, 0, 1, 1},
      {LG_MOD_SA, LG_SA_MRK, 2, 1, 1},
      {LG_MOD_SA, LG_SA_MRK, 5, 1, 1},
      {LG_MOD_AD, LG_AD_MRK, 0, 1, 1},
      {LG_MOD_AD, LG_AD_MRK, 5, 1, 1},
      // label sets and items without a name
      {LG_MOD_SA, LG_SA_SW, 4, 3, 2},
      {LG_MOD_SA, LG_SA_MRK, 3, 8, 0},
      {LG_MOD_SA, LG_SA_PK, 0, 8, 0},
      {LG_MOD_SA, LG_SA_PK, 2, 0, 6},
      {LG_MOD_SA, LG_SA_TOP, 8, 1, 0},
      {LG_MOD_AD, LG_AD_MRK, 3, 4, 0},
      {LG_MOD_AD, LG_AD_PEAK, 0, 4, 0},
      {LG_MOD_AD, LG_AD_PEAK, 1, 0, 6},
      {LG_MOD_AD, LG_AD_BW, 2, 1, 2},  // a value button: its two texts are kept though never shown
  };
  for (const lang_t& l : k_langs)
    for (const row_t& r : rows) {
      const lg_item_t* item = lg_get_item(r.mod, r.unit, r.item, l.pack);
      const std::string at = std::string(l.name) + " " + std::to_string(r.mod) + "." + std::to_string(r.unit) + "." +
                             std::to_string(r.item);
      ASSERT_NE(item, nullptr) << at;
      EXPECT_EQ(item->name.size(), r.names) << at;
      EXPECT_EQ(item->sub_name.size(), r.subs) << at;
      if (r.subs > 0) { EXPECT_STREQ(lg_sub_name_disp(item, int64_t(r.subs)), "---") << at; }
    }
}

class LgSaAdGerman : public testing::Test {
 protected:
  void SetUp() override { select(LG_GERMAN); }
  void TearDown() override { select(LG_ENGLISH); }
  static void select(lg_type_t lg) {
    CaptureStderr();
    lg_select(lg);
    GetCapturedStderr();
  }
};

// Saved measurement files name the measurement, averaging, trace type, detector and math in English.
TEST_F(LgSaAdGerman, FilesReadEnglishWhateverTheLanguage) {
  struct row_t {
    size_t unit, item;
    int64_t value;
    const char *english, *german;
  };
  const row_t rows[] = {
      {LG_SA_MEAS, 0, 1, "Channel Power", "Kanalleistung"},
      {LG_SA_MEAS_SET, 1, 2, "Log-Pwr", "Log-Energie"},
      {LG_SA_TRACE, 1, 2, "Max Hold", "Max Halten"},
      {LG_SA_TRACE, 2, 2, "Negative", "Negativ"},
      {LG_SA_TRACE, 5, 3, "Log(A-B+Offset)", "Log(A-B+Offset)"},
  };
  for (const row_t& r : rows) {
    EXPECT_EQ(lg_sub_name_file(lg_get_item(LG_MOD_SA, r.unit, r.item, lg_pach_en()), r.value), r.english);
    EXPECT_EQ(lg_sub_name_file(lg_get_item(LG_MOD_SA, r.unit, r.item), r.value), r.german);
  }
}

}  // namespace
}  // namespace test_lg_sa_ad

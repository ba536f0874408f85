// The EMI and real-time spectrum text tables: the shapes their menu entries, top bars and file writers
// depend on, the texts that must read byte for byte, and the lookups at their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/ui/language/lg_langs.h"
#include "ui/language/lg_pack.h"

namespace test_lg_emi_rtsa {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::string where(const lang_t& l, size_t mod, size_t unit, size_t item) {
  return std::string(l.name) + " " + std::to_string(mod) + "." + std::to_string(unit) + "." + std::to_string(item);
}

std::string hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// Leaves English current whatever a test selected.
class LgEmiRtsa : public testing::Test {
 protected:
  void TearDown() override {
    CaptureStderr();
    lg_select(LG_ENGLISH);
    GetCapturedStderr();
  }
};

TEST_F(LgEmiRtsa, LookupsAtTheEdgesOfBothModules) {
  for (const lang_t& l : k_langs) {
    CaptureStderr();
    EXPECT_EQ(lg_get_unit(LG_MOD_EMI, 21, l.pack), nullptr);
    EXPECT_EQ(lg_get_unit(LG_MOD_RTSA, 17, l.pack), nullptr);
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("]: Get language unit err! 21[21]\r\n"), std::string::npos) << l.name << err;
    EXPECT_NE(err.find("]: Get language unit err! 17[17]\r\n"), std::string::npos) << l.name << err;

    // The empty units are there, so the units after them keep their numbers.
    CaptureStderr();
    for (size_t u : {LG_RTSA_TG, LG_RTSA_DENSITY, LG_RTSA_SPECTROGRAM}) {
      const lg_unit_t* unit = lg_get_unit(LG_MOD_RTSA, u, l.pack);
      ASSERT_NE(unit, nullptr) << l.name << " " << u;
      EXPECT_TRUE(unit->empty()) << l.name << " " << u;
      EXPECT_EQ(lg_get_item(LG_MOD_RTSA, u, 0, l.pack), nullptr) << l.name << " " << u;
    }
    EXPECT_EQ(lg_get_item(LG_MOD_EMI, LG_EMI_BW, 1, l.pack), nullptr) << l.name;
    EXPECT_EQ(lg_get_item(LG_MOD_RTSA, LG_RTSA_SW, 8, l.pack), nullptr) << l.name;
    const lg_item_t* x_axis = lg_get_item(LG_MOD_RTSA, LG_RTSA_FREQ, 8, l.pack);
    ASSERT_NE(x_axis, nullptr) << l.name;
    EXPECT_EQ(x_axis->name.size(), 1u) << l.name;
    EXPECT_TRUE(x_axis->sub_name.empty()) << l.name;
    EXPECT_EQ(GetCapturedStderr(), "") << l.name;
  }
}

// What each menu entry kind needs of its item: a switch exactly two sub-texts (off/manual, on/auto), a
// numbered list exactly one, a list read by stored value exactly one per value, a title picked by index
// one name per index. A wrongly shaped switch with a value ends the program when its entry is built.
TEST_F(LgEmiRtsa, ItemsHaveTheShapeOfTheirEntries) {
  enum kind_t { SWITCH, NUMBERED, VALUES, NAMES };
  struct row_t {
    size_t mod, unit, item;
    kind_t kind;
    size_t n;  // VALUES: sub-texts; NAMES: names
  };
  std::vector<row_t> rows;
  auto add = [&rows](size_t mod, size_t unit, std::initializer_list<size_t> items, kind_t kind, size_t n = 0) {
    for (size_t i : items) rows.push_back({mod, unit, i, kind, n});
  };
  const size_t E = LG_MOD_EMI, R = LG_MOD_RTSA;
  add(E, LG_EMI_FREQ, {3, 4, 5}, SWITCH);
  add(E, LG_EMI_AMP, {1, 2, 4}, SWITCH);
  add(E, LG_EMI_BW, {0}, SWITCH);
  add(E, LG_EMI_SW, {0, 1, 2, 4, 8}, SWITCH);
  add(E, LG_EMI_TRACE, {3, 4, 5}, SWITCH);
  add(E, LG_EMI_MRK, {7, 9}, SWITCH);
  add(E, LG_EMI_PEAK, {6, 7, 8}, SWITCH);
  add(E, LG_EMI_MEAS_SET, {0}, SWITCH);
  add(E, LG_EMI_METER, {1, 4, 10, 11}, SWITCH);
  add(E, LG_EMI_SCAN, {1, 4, 5, 7, 8}, SWITCH);
  add(E, LG_EMI_SCAN_TOP, {EMI_SCAN_TOP_FREQ_REF}, SWITCH);
  add(E, LG_EMI_TRACE, {0}, NUMBERED);
  add(E, LG_EMI_MRK, {0, 2, 5}, NUMBERED);
  add(E, LG_EMI_METER, {0}, NUMBERED);
  add(E, LG_EMI_SCAN, {0}, NUMBERED);
  add(E, LG_EMI_RE_MEAS, {0, 3}, NUMBERED);
  add(E, LG_EMI_AMP, {EMI_AMPT_UNT}, VALUES, 5);
  add(E, LG_EMI_SW, {EMI_TRI_TYPE}, VALUES, 3);
  add(E, LG_EMI_TRACE, {EMI_TRACE_TYPE}, VALUES, 4);
  add(E, LG_EMI_TRACE, {EMI_TRACE_DET}, VALUES, 5);
  add(E, LG_EMI_MRK, {1}, VALUES, 4);
  add(E, LG_EMI_MRK, {6}, VALUES, 6);
  add(E, LG_EMI_MEAS_SET, {6}, VALUES, 6);
  add(E, LG_EMI_METER, {EMI_MET_DET}, VALUES, 5);
  add(E, LG_EMI_METER, {EMI_MET_PH_TYPE}, VALUES, 2);
  add(E, LG_EMI_AVG, {EMI_AVG_TYPE}, VALUES, 3);
  add(E, LG_EMI_SIG, {EMI_MEAS_SIG_MRK, EMI_MEAS_SIG_MEAS}, VALUES, 3);
  add(E, LG_EMI_SIG, {EMI_MEAS_SIG_DEL}, VALUES, 4);
  add(E, LG_EMI_SIG_SORT, {EMI_MEAS_SIG_SORT_TYPE}, VALUES, 7);
  add(E, LG_EMI_SIG_SORT, {EMI_MEAS_SIG_SORT_ORDER}, VALUES, 2);
  add(E, LG_EMI_SIG_SRCH, {EMI_MEAS_SIG_SEAR_TYPE}, VALUES, 3);
  add(E, LG_EMI_SCAN, {EMI_MEAS_SCAN_PRESET}, VALUES, 6);
  add(E, LG_EMI_RE_MEAS, {EMI_MEAS_DET_DET_TYPE}, VALUES, 5);
  add(E, LG_EMI_SCAN_TOP, {EMI_SCAN_TOP_AVG_T}, VALUES, 3);

  add(R, LG_RTSA_FREQ, {7}, SWITCH);
  add(R, LG_RTSA_AMP, {1, 2, 4, 7, 8}, SWITCH);
  add(R, LG_RTSA_BW, {1}, SWITCH);
  add(R, LG_RTSA_SW, {0, 1, 5}, SWITCH);
  add(R, LG_RTSA_TRACE, {3, 4}, SWITCH);
  add(R, LG_RTSA_MRK, {10}, SWITCH);
  add(R, LG_RTSA_PK, {3, 4}, SWITCH);
  add(R, LG_RTSA_MEAS_SET, {1}, SWITCH);
  add(R, LG_RTSA_MRK_ATTR, {1, 2}, SWITCH);
  add(R, LG_RTSA_MRK_FUNC, {4}, SWITCH);
  add(R, LG_RTSA_TOP, {5}, SWITCH);
  add(R, LG_RTSA_MEAS_SET_DENSITY, {LG_RTSA_DENSITY_PERSISTENCE_INF, LG_RTSA_DENSITY_HUE_TRUNCATE}, SWITCH);
  add(R, LG_RTSA_MEAS_SET_SPECTROGRAM,
      {LG_RTSA_SPECTROGRAM_TRACE_UNIT, LG_RTSA_SPECTROGRAM_COUPLE_MARKER_TRACE}, SWITCH);
  add(R, LG_RTSA_TRACE, {0, 6, 7}, NUMBERED);
  add(R, LG_RTSA_MRK, {0, 2, 5}, NUMBERED);
  add(R, LG_RTSA_MEAS, {0}, VALUES, 7);
  add(R, LG_RTSA_SW, {3}, VALUES, 4);
  add(R, LG_RTSA_AMP, {5}, VALUES, 5);
  add(R, LG_RTSA_BW, {0, 2}, VALUES, 6);
  add(R, LG_RTSA_TRACE, {1, 2}, VALUES, 4);
  add(R, LG_RTSA_TRACE, {5}, VALUES, 5);
  add(R, LG_RTSA_MRK, {1}, VALUES, 4);
  add(R, LG_RTSA_MRK, {6}, VALUES, 5);
  add(R, LG_RTSA_PK, {1}, VALUES, 5);
  add(R, LG_RTSA_PK, {2}, VALUES, 6);
  add(R, LG_RTSA_MRK_ATTR, {0}, VALUES, 4);
  add(R, LG_RTSA_MRK_FUNC, {0}, VALUES, 4);
  add(R, LG_RTSA_MEAS_SET_DENSITY, {LG_RTSA_DENSITY_COLOR_PALETTES}, VALUES, 5);
  add(R, LG_RTSA_MRK, {3}, NAMES, 8);
  add(R, LG_RTSA_PK, {0}, NAMES, 8);

  for (const lang_t& l : k_langs) {
    for (const row_t& r : rows) {
      const lg_item_t* item = lg_get_item(r.mod, r.unit, r.item, l.pack);
      ASSERT_NE(item, nullptr) << where(l, r.mod, r.unit, r.item);
      switch (r.kind) {
        case SWITCH:
          EXPECT_EQ(item->sub_name.size(), 2u) << where(l, r.mod, r.unit, r.item);
          break;
        case NUMBERED:
          EXPECT_EQ(item->sub_name.size(), 1u) << where(l, r.mod, r.unit, r.item);
          break;
        case VALUES:
          EXPECT_EQ(item->sub_name.size(), r.n) << where(l, r.mod, r.unit, r.item);
          break;
        case NAMES:
          EXPECT_EQ(item->name.size(), r.n) << where(l, r.mod, r.unit, r.item);
          break;
      }
    }

    // Every entry shows a name except the button columns, which never read one.
    for (size_t mod : {E, R})
      for (size_t u = 0; u < (*l.pack)[mod]->size(); ++u)
        for (size_t i = 0; i < (*(*l.pack)[mod])[u].size(); ++i) {
          bool nameless = (mod == E && u == LG_EMI_MEAS) || (mod == R && u == LG_RTSA_MEAS) ||
                          (mod == R && u == LG_RTSA_PK && i == 2);
          EXPECT_EQ(lg_get_item(mod, u, i, l.pack)->name.empty(), nameless) << where(l, mod, u, i);
        }

    // The top bar fills its three columns of three only from exactly nine captions; the settings panels
    // read eight and seven items.
    EXPECT_EQ(lg_get_unit(R, LG_RTSA_TOP, l.pack)->size(), 9u) << l.name;
    EXPECT_GE(lg_get_unit(R, LG_RTSA_MEAS_SET_DENSITY, l.pack)->size(), 8u) << l.name;
    EXPECT_GE(lg_get_unit(R, LG_RTSA_MEAS_SET_SPECTROGRAM, l.pack)->size(), 7u) << l.name;
  }
}

TEST_F(LgEmiRtsa, GermanSettingsPanelsAreTheChineseOnes) {
  for (size_t u : {LG_RTSA_MEAS_SET_DENSITY, LG_RTSA_MEAS_SET_SPECTROGRAM})
    for (size_t i = 0; i < lg_mod_rtsa_ch[u].size(); ++i) {
      EXPECT_EQ(lg_mod_rtsa_ger[u][i].name, lg_mod_rtsa_ch[u][i].name) << u << "." << i;
      EXPECT_EQ(lg_mod_rtsa_ger[u][i].sub_name, lg_mod_rtsa_ch[u][i].sub_name) << u << "." << i;
    }
}

// Code points that look alike but are not the same bytes, one empty text against none, and the ASCII
// punctuation of the Chinese tables.
TEST_F(LgEmiRtsa, TextsHoldTheseBytes) {
  struct row_t {
    const lg_module_t* mod;
    size_t unit, item;
    bool sub;
    size_t k;
    std::string bytes;
  };
  const row_t rows[] = {
      {&lg_mod_emi_en, LG_EMI_AMP, EMI_AMPT_UNT, true, 2, "64 42 CE BC 56"},   // dBμV, Greek mu
      {&lg_mod_rtsa_ger, LG_RTSA_AMP, 5, true, 2, "64 42 CE BC 56"},
      {&lg_mod_emi_ch, LG_EMI_AMP, EMI_AMPT_UNT, true, 2, "64 42 CE BC 76"},   // dBμv
      {&lg_mod_emi_ger, LG_EMI_AMP, EMI_AMPT_IMP, true, 0, "35 30 CE A9"},    // 50Ω, Greek omega
      {&lg_mod_rtsa_en, LG_RTSA_AMP, 7, true, 1, "37 35 CE A9"},
      {&lg_mod_emi_en, LG_EMI_MRK, 1, true, 2, "44 65 6C 74 61 20 CE 94"},  // Delta Δ
      {&lg_mod_rtsa_ger, LG_RTSA_MRK, 1, true, 0, "53 63 68 6C 69 65 E1 BA 9E 65 6E"},  // capital sharp s
      {&lg_mod_emi_ger, LG_EMI_MRK, 1, true, 0, "53 63 68 6C 69 65 C3 9F 65 6E"},
      {&lg_mod_emi_ch, LG_EMI_BW, EMI_RBW_METER, false, 0,
       "E5 88 86 E8 BE A8 E7 8E 87 E5 B8 A6 E5 AE BD 0A 28 E8 AE A1 E9 87 8F E8 A1 A8 29"},  // line feed, ASCII ()
      {&lg_mod_emi_ch, LG_EMI_MSG, EMI_MEAS_LIMIT_SEL, false, 0,
       "CE 94 20 25 68 68 75 20 E7 9A 84 E9 99 90 E5 80 BC E6 94 B9 E5 8F 98"},  // Δ %hhu 的限值改变
  };
  for (const row_t& r : rows) {
    const lg_item_t& item = (*r.mod)[r.unit][r.item];
    const std::vector<std::string>& texts = r.sub ? item.sub_name : item.name;
    ASSERT_LT(r.k, texts.size()) << r.unit << "." << r.item;
    EXPECT_EQ(hex(texts[r.k]), r.bytes) << r.unit << "." << r.item;
  }

  for (const lang_t& l : k_langs) {
    const lg_module_t &emi = *(*l.pack)[LG_MOD_EMI], &rtsa = *(*l.pack)[LG_MOD_RTSA];
    // The first scan caption and the last top-bar caption are one empty text; the measurement lists and
    // the peak buttons have no name at all.
    EXPECT_EQ(emi[LG_EMI_SCAN_TOP][EMI_SCAN_TOP_TYPE].name, std::vector<std::string>{""}) << l.name;
    EXPECT_EQ(rtsa[LG_RTSA_TOP][8].name, std::vector<std::string>{""}) << l.name;
    EXPECT_TRUE(emi[LG_EMI_MEAS][0].name.empty()) << l.name;
    EXPECT_TRUE(rtsa[LG_RTSA_MEAS][0].name.empty()) << l.name;
    EXPECT_TRUE(rtsa[LG_RTSA_PK][2].name.empty()) << l.name;
    // Each message body is two lines.
    for (size_t i : {EMI_MEAS_DET_TYPE_SEL, EMI_MEAS_LIMIT_SEL}) {
      const std::string& body = emi[LG_EMI_MSG][i].sub_name.at(0);
      EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 1) << l.name << " " << i;
    }
  }

  // No full-width punctuation (U+FF01 to U+FF5E, EF BC 81 to EF BD 9E) anywhere in the Chinese tables.
  for (const lg_module_t* m : {&lg_mod_emi_ch, &lg_mod_rtsa_ch})
    for (const lg_unit_t& u : *m)
      for (const lg_item_t& item : u)
        for (const std::vector<std::string>* texts : {&item.name, &item.sub_name})
          for (const std::string& s : *texts) {
            EXPECT_EQ(s.find("\xEF\xBC"), std::string::npos) << s;
            EXPECT_EQ(s.find("\xEF\xBD"), std::string::npos) << s;
          }
}

// The confirmation dialog titles are formats of one detector number, 1 to 3, put into 32 bytes.
TEST_F(LgEmiRtsa, DialogTitlesFormatOneNumberWithoutTruncation) {
  for (const lang_t& l : k_langs)
    for (size_t i : {EMI_MEAS_DET_TYPE_SEL, EMI_MEAS_LIMIT_SEL}) {
      const std::string& fmt = lg_get_item(LG_MOD_EMI, LG_EMI_MSG, i, l.pack)->name.at(0);
      ASSERT_EQ(std::count(fmt.begin(), fmt.end(), '%'), 1) << l.name << " " << i << " " << fmt;
      ASSERT_NE(fmt.find("%hhu"), std::string::npos) << l.name << " " << i << " " << fmt;
      for (unsigned char det = 1; det <= 3; ++det) {
        char title[32];
        int n = std::snprintf(title, sizeof title, fmt.c_str(), det);
        EXPECT_GT(n, 0);
        EXPECT_LE(n, 25) << l.name << " " << i << " " << title;
      }
    }
  char title[32];
  std::snprintf(title, sizeof title, lg_mod_emi_ger[LG_EMI_MSG][EMI_MEAS_DET_TYPE_SEL].name.at(0).c_str(),
                static_cast<unsigned char>(3));
  EXPECT_STREQ(title, "Detektor 3 geändert");
  std::snprintf(title, sizeof title, lg_mod_emi_en[LG_EMI_MSG][EMI_MEAS_LIMIT_SEL].name.at(0).c_str(),
                static_cast<unsigned char>(3));
  EXPECT_STREQ(title, "Limit for Δ 3 Changed");
}

// EMI trace files write these texts as values, in English whatever the screen shows.
TEST_F(LgEmiRtsa, TraceFilesReadEnglishWhileGermanIsShown) {
  CaptureStderr();
  EXPECT_EQ(lg_select(LG_GERMAN), 0);
  GetCapturedStderr();
  const lg_item_t* type = lg_get_item(LG_MOD_EMI, LG_EMI_TRACE, EMI_TRACE_TYPE, lg_pach_en());
  const lg_item_t* det = lg_get_item(LG_MOD_EMI, LG_EMI_TRACE, EMI_TRACE_DET, lg_pach_en());
  const lg_item_t* avg = lg_get_item(LG_MOD_EMI, LG_EMI_AVG, EMI_AVG_TYPE, lg_pach_en());
  ASSERT_TRUE(type && det && avg);
  EXPECT_EQ(type->sub_name, (std::vector<std::string>{"Clear/Write", "Average", "Max Hold", "Min Hold"}));
  EXPECT_EQ(det->sub_name, (std::vector<std::string>{"Peak", "Quasi Peak", "EMI Average", "Average", "Negative"}));
  EXPECT_EQ(avg->sub_name, (std::vector<std::string>{"Voltage", "Power", "Log-Pwr"}));
  EXPECT_EQ(lg_sub_name_file(type, 2), "Max Hold");
  EXPECT_EQ(lg_sub_name_file(det, 1), "Quasi Peak");
  EXPECT_EQ(lg_sub_name_file(det, 4), "Negative");
  EXPECT_EQ(lg_sub_name_file(avg, 1), "Power");
  // The screen reads German meanwhile.
  EXPECT_EQ(lg_sub_name_disp(lg_get_item(LG_MOD_EMI, LG_EMI_TRACE, EMI_TRACE_TYPE), 2), std::string("Max Halten"));
}

// Stored values past the end of an option list (an edited state file, a trigger type of another mode)
// read the fallback, never past the list.
TEST_F(LgEmiRtsa, StoredValuesPastTheListsFallBack) {
  struct row_t {
    size_t mod, unit, item;
    int64_t value;
    bool file;  // written to a file, else shown
    std::string want;
  };
  const row_t rows[] = {
      {LG_MOD_EMI, LG_EMI_SW, EMI_TRI_TYPE, 2, false, "Video"},
      {LG_MOD_EMI, LG_EMI_SW, EMI_TRI_TYPE, 3, false, "---"},
      {LG_MOD_EMI, LG_EMI_TRACE, EMI_TRACE_TYPE, 4, true, "4"},
      {LG_MOD_EMI, LG_EMI_TRACE, EMI_TRACE_DET, 5, true, "5"},
      {LG_MOD_EMI, LG_EMI_AVG, EMI_AVG_TYPE, 3, true, "3"},
      {LG_MOD_EMI, LG_EMI_SCAN_TOP, EMI_SCAN_TOP_AVG_T, 3, false, "---"},
      {LG_MOD_RTSA, LG_RTSA_MEAS, 0, 6, false, "PvT Normal Spectrogram"},
      {LG_MOD_RTSA, LG_RTSA_MEAS, 0, 7, false, "---"},
      {LG_MOD_RTSA, LG_RTSA_TRACE, 2, 4, false, "---"},  // an option position above the four detectors
  };
  for (const row_t& r : rows) {
    const lg_item_t* item = lg_get_item(r.mod, r.unit, r.item, lg_pach_en());
    CaptureStderr();
    std::string got = r.file ? lg_sub_name_file(item, r.value) : lg_sub_name_disp(item, r.value);
    GetCapturedStderr();
    EXPECT_EQ(got, r.want) << r.mod << "." << r.unit << "." << r.item << " value " << r.value;
  }
}

}  // namespace
}  // namespace test_lg_emi_rtsa

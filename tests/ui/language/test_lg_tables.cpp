// The text tables: one shape in every language, the shapes their readers depend on, and the texts that
// must read exactly so in each language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/language/lg_langs.h"
#include "ui/language/lg_pack.h"

namespace test_lg_tables {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Flattens a module to one number per unit, in unit order. An empty unit still adds a 0, so
// positions in the result stay equal to unit numbers. Comparing two such vectors also compares
// their lengths, so a missing or extra unit shows up as well as a changed item count.
std::vector<size_t> item_counts(const lg_module_t& m) {
  std::vector<size_t> out;
  // No unit is skipped here. The RTSA module has units without items, and dropping their zeros
  // would shift the counts behind them onto the wrong unit numbers.
  for (const lg_unit_t& u : m) out.push_back(u.size());
  return out;
}

// Walked here on its own rather than through lg_check, so a fault in the check cannot hide one in a table.
TEST(LgTables, EveryLanguageHasTheEnglishShape) {
  // The outer index is the module number and the inner index the unit number, so the rows must
  // stay in the order of the module numbers; the names at the right are only for the reader. The
  // value is the unit's item count: LOG's third entry says that its unit 2 holds 26 items. The
  // counts are literals rather than taken from lg_pack_en, so an item added to or dropped from all
  // languages together still fails until this table is changed with it.
  const std::vector<std::vector<size_t>> english = {
      {2, 1, 5, 13, 1, 3, 10, 2, 3, 4, 4, 4},  // GEN
      {1, 1, 26, 17},                          // LOG
      {2, 10, 1, 6, 3, 1},                     // FS
      {1, 2, 25, 4, 1},                        // SET
      {9, 10, 4, 13, 9, 11, 6, 4, 1, 24, 3, 7, 1, 1, 1, 1, 1, 1, 1, 1, 9},  // SA
      {6, 2, 1, 2, 3, 8, 2, 1, 8, 9},          // VSA
      {5, 10, 3, 4, 8, 2, 1, 8, 7, 9},         // AD
      {6, 8, 1, 10, 6, 11, 9, 1, 10, 12, 2, 10, 2, 3, 10, 4, 6, 3, 8, 2, 3},  // EMI
      {1},                                     // HELP
      {9, 9, 3, 8, 9, 11, 6, 0, 1, 6, 3, 5, 0, 0, 9, 9, 8},                  // RTSA
  };
  // English is one of the languages walked. Its comparison with lg_pack_en further down is then
  // with itself, but its unit and item counts are still held against the literal table.
  for (const lang_t& l : k_langs) {
    const lg_packet_t& p = *l.pack;
    // Must hold before p[m] is read for every m below LG_MOD_NUM. An ASSERT leaves the whole test
    // function, so after a wrong module count the remaining languages are not looked at in that
    // run.
    ASSERT_EQ(p.size(), size_t{LG_MOD_NUM}) << l.name;
    for (size_t m = 0; m < LG_MOD_NUM; ++m) {
      // Fatal as well, because the loops below use one pair of indexes for two packs. Going on
      // with a different unit or item count would read past the end of the shorter vector.
      ASSERT_EQ(item_counts(*p[m]), english[m]) << l.name << " M" << m;
      for (size_t u = 0; u < p[m]->size(); ++u)
        for (size_t i = 0; i < (*p[m])[u].size(); ++i) {
          // t is the item in the language under test and e the English item at the same place.
          // Only the numbers of names and sub-texts are compared, since the texts themselves are
          // meant to differ. These are EXPECTs, so one run lists all items of the module that
          // differ.
          const lg_item_t &t = (*p[m])[u][i], &e = (*lg_pack_en[m])[u][i];
          EXPECT_EQ(t.name.size(), e.name.size()) << l.name << " M" << m << " U" << u << " I" << i;
          EXPECT_EQ(t.sub_name.size(), e.sub_name.size()) << l.name << " M" << m << " U" << u << " I" << i;
        }
    }
  }
  // Compares addresses, not contents: the Chinese and German packs point at the English VSA module
  // itself. A separate VSA table would fail here even if its texts were the same. This is also why
  // the VSA rows in text_rows() give the same texts in all three language columns.
  EXPECT_EQ(lg_pack_ch[LG_MOD_VSA], &lg_mod_vsa_en);
  EXPECT_EQ(lg_pack_ger[LG_MOD_VSA], &lg_mod_vsa_en);
}

// English is left out because selecting it writes no "Check" line, so the search for the language
// name at the end of the loop could not succeed for it.
TEST(LgTables, ChineseAndGermanCheckClean) {
  for (lg_type_t lg : {LG_CHINESE, LG_GERMAN}) {
    // Googletest allows one stderr capture at a time, and GetCapturedStderr() ends it. Each pass
    // therefore has to start its own capture before the call and collect it before the next pass
    // begins.
    CaptureStderr();
    EXPECT_EQ(lg_check(lg), 0);
    std::string err = GetCapturedStderr();
    // The output cannot be required to be empty, because a clean check still writes its [INF]
    // line. Differences in shape are written as [ERR] lines, so their absence is tested, beside
    // the return value of 0, and err is printed on failure to show which unit or item is off.
    EXPECT_EQ(err.find("[ERR]"), std::string::npos) << err;
    // Shows that the check really ran for the language asked for. Without this, a call that
    // returned 0 at once would pass the two checks above.
    EXPECT_NE(err.find(lg == LG_CHINESE ? "Language <Chinese> Check" : "Language <German> Check"),
              std::string::npos);
  }
}

// The counts the windows index by: options by stored value, table columns, dialog rows.
TEST(LgTables, ItemsHoldWhatTheirReadersIndex) {
  // mod, unit and item address an entry, while names and subs are the exact sizes its two lists
  // must have. A 0 is a requirement too: the list must be empty, not merely unused.
  struct row_t {
    size_t mod, unit, item, names, subs;
  };
  // The first row says that item 0 of the mode unit has no name and five sub-texts, one for each
  // of the five modes spelled out in text_rows(). A row such as {.., LG_GEN_PTSTAB_MENU, 9, 3, 0}
  // is the other way round: three alternative names and no sub-texts. Where two rows share a line,
  // the remark behind them names the left one first.
  const row_t rows[] = {
      {LG_MOD_GEN, LG_GEN_MODE, 0, 0, 5},      {LG_MOD_GEN, LG_GEN_MRK_TABLE, 0, 1, 6},
      {LG_MOD_GEN, LG_GEN_PTSTAB_MENU, 9, 3, 0},
      {LG_MOD_SET, LG_SET_INFO, 1, 1, 9},      {LG_MOD_SET, LG_SET_SET, 2, 1, 3},   // language
      {LG_MOD_SET, LG_SET_SET, 4, 1, 2},       {LG_MOD_SET, LG_SET_SET, 7, 1, 2},   // clock format, HDMI
      {LG_MOD_SET, LG_SET_SET, 8, 1, 3},       {LG_MOD_SET, LG_SET_SET, 9, 1, 2},   // picture format, inverse
      {LG_MOD_SET, LG_SET_SET, 10, 1, 3},      {LG_MOD_SET, LG_SET_SET, 11, 1, 2},  // power on, confirmation
      {LG_MOD_SET, LG_SET_SET, 14, 1, 2},      {LG_MOD_SET, LG_SET_SET, 15, 1, 2},  // adapter, DHCP
      {LG_MOD_SET, LG_SET_SET, 21, 1, 0},      {LG_MOD_SET, LG_SET_SET, 22, 1, 0},  // web login labels only
      {LG_MOD_SET, LG_SET_RST, 1, 1, 2},       {LG_MOD_SET, LG_SET_RST, 2, 1, 2},
      {LG_MOD_SET, LG_SET_RST, 3, 1, 2},       {LG_MOD_FS, LG_SV_MENU, 0, 0, 7},
      {LG_MOD_FS, LG_FS_MENU, 2, 1, 2},        {LG_MOD_VSA, LG_VSA_TRACE, 1, 5, 11},
      {LG_MOD_VSA, LG_VSA_MEAS, 0, 4, 9},      {LG_MOD_VSA, LG_VSA_PK, 1, 0, 6},
      {LG_MOD_HELP, 0, 0, 2, 0},
  };
  // The pack is passed to each lookup below, so the result does not depend on which language is
  // currently selected, and no test here has to select one and restore it afterwards.
  for (const lang_t& l : k_langs) {
    for (const row_t& r : rows) {
      const lg_item_t* item = lg_get_item(r.mod, r.unit, r.item, l.pack);
      // lg_get_item gives null for a module, unit or item number out of range. The check is fatal
      // because the next two lines dereference the result.
      ASSERT_NE(item, nullptr) << l.name << " " << r.mod << "." << r.unit << "." << r.item;
      EXPECT_EQ(item->name.size(), r.names) << l.name << " " << r.mod << "." << r.unit << "." << r.item;
      EXPECT_EQ(item->sub_name.size(), r.subs) << l.name << " " << r.mod << "." << r.unit << "." << r.item;
    }
    // Both ends are included, so this relies on the unit numbers from LG_SET_SYS to LG_SET_DBG
    // being consecutive. Item 0 has to exist in each of these units, as the result is dereferenced
    // directly; the shape table gives the five SET units 1, 2, 25, 4 and 1 items.
    for (size_t u = LG_SET_SYS; u <= LG_SET_DBG; ++u)
      EXPECT_EQ(lg_get_item(LG_MOD_SET, u, 0, l.pack)->name.size(), 1u) << l.name << " SET " << u;

    // Every log line: one empty name and one text.
    for (const lg_item_t& item : (*(*l.pack)[LG_MOD_LOG])[LG_HINT_LOG]) {
      // A list holding one empty string is not the same as an empty list: its size is 1. The
      // comparison requires the entry to be there, and the total of texts further down counts it.
      EXPECT_EQ(item.name, std::vector<std::string>{""}) << l.name;
      // Fatal because sub_name[0] is read next. The sub-text is what lg_get_log_str returns, and a
      // log item without one reads as "Invalid Log".
      ASSERT_EQ(item.sub_name.size(), 1u) << l.name;
      EXPECT_FALSE(item.sub_name[0].empty()) << l.name;
    }
    // Counts strings, not items, and includes the empty ones. This catches a text added to or
    // dropped from all languages at once, which a comparison between languages cannot see.
    size_t texts = 0;
    for (const lg_unit_t& u : *(*l.pack)[LG_MOD_LOG])
      for (const lg_item_t& item : u) texts += item.name.size() + item.sub_name.size();
    // The 17 log lines make up 34 of the 81, an empty name and a text each. The other 47 belong to
    // the page, menu and hint message units. Adding one log line therefore raises this total by 2
    // and the LOG row of the shape table by 1.
    EXPECT_EQ(texts, 81u) << l.name;
    // Hint messages that are posted with content have it; the two numbers without an item stay empty.
    for (size_t i = MSG_SET_CLIPPED; i <= MSG_SWT_LIMIT; ++i) {
      // Returned by reference, so there is no null to test for: a number past the list yields a
      // shared fallback item instead. Numbers 20 and 21 lie inside the list and give real items
      // whose lists are both empty.
      const lg_item_t& item = lg_get_msg_item(i, l.pack);
      bool hole = i == 20 || i == 21;
      // Exactly one name is required of a message, or none at a hole.
      EXPECT_EQ(item.name.size(), hole ? 0u : 1u) << l.name << " hint " << i;
      // For the sub-texts only presence is checked, because their number varies: MSG_LOAD_RST has
      // one for success and one for failure. Comparing empty() with hole tests both directions, so
      // a text that appears at 20 or 21 fails too.
      EXPECT_EQ(item.sub_name.empty(), hole) << l.name << " hint " << i;
    }
  }
}

// One run of consecutive texts in a single item, given in all three languages. A row need not
// cover the whole list: first = 4 with three texts checks entries 4, 5 and 6 and says nothing
// about the others. How long a list is belongs to the tests that count.
struct text_row_t {
  size_t mod, unit, item;
  bool sub;      // the sub-texts, else the names
  size_t first;  // index of the first text given
  // The order here is English, Chinese, German, while k_langs runs Chinese, English, German;
  // TextsReadExactlyInEachLanguage maps one to the other. Each list is compared over its own
  // length, so give all three the same number of texts, as an empty list would compare nothing.
  std::vector<std::string> en, ch, ger;
};

// The rows are built on the first call and kept until the program ends, so the returned reference
// stays valid and the many strings are made only once.
const std::vector<text_row_t>& text_rows() {
  // A row fixes a text to the byte, spaces included: "Clock Format " ends in a space in English
  // but its Chinese counterpart does not. A wording changed in a language table has to be changed
  // here in the same step, also where a language keeps a text from another one. Rows may be added
  // in any order, because each one carries its full address.
  static const std::vector<text_row_t> rows = {
      // General
      {LG_MOD_GEN, LG_GEN_MODE, 0, true, 0,
       {"Spectrum Analyzer", "EMI", "Analog Demod", "Vector Signal Analyzer", "Real-Time Spectrum Analyzer"},
       {"频谱分析", "EMI", "模拟解调", "矢量信号分析", "实时频谱分析"},
       {"Spektralanalyse", "EMI", "Analoge Demod", "Vektorsignalanalyse", "Spektrumanalyse in Echtzeit"}},
      {LG_MOD_GEN, LG_GEN_MODE, 1, false, 0, {"Mode Preset"}, {"模式预置"}, {"Modus-Voreinstellung"}},
      {LG_MOD_GEN, LG_GEN_MENU_DROP, 0, false, 0, {"Menu"}, {"菜单"}, {"Menü"}},
      {LG_MOD_GEN, LG_GEN_MENU_DROP, 0, true, 0,
       {"FREQ", "AMPT", "BW", "Sweep", "Trace", "Marker", "Peak", "Meas", "Meas/Setup", "Mode", "TG"},
       {"频率", "幅度", "带宽", "扫描", "迹线", "标记", "峰值", "测量", "测量/设置", "模式", "跟踪源"},
       {"FREQ", "Ampere", "Bandbreite", "Sweep", "Spur", "Markierung", "Spitze", "Messen", "Messen/Konfiguration",
        "Modus", "TG"}},
      {LG_MOD_GEN, LG_GEN_MENU_CORR, 0, false, 0, {"Select"}, {"选择修正"}, {"Auswählen"}},
      {LG_MOD_GEN, LG_GEN_MENU_LIMIT, 10, true, 0, {"Please Confirm Deleting All Limits?"},
       {"请确认是否删除所有限值?"}, {"Bitte bestätigen Sie das löschen Alle Grenzen?"}},
      {LG_MOD_GEN, LG_GEN_MENU_LIMIT, 4, true, 0, {"Upper", "Lower"}, {"上限", "下限"}, {"Upper", "Lower"}},
      {LG_MOD_GEN, LG_GEN_MRK_TABLE, 0, true, 0, {"#", "Type", "Trace", "Scale", "Axis X", "Axis Y"},
       {"#", "类型", "迹线", "刻度", "Axis X", "Axis Y"}, {"#", "Typ", "Spur", "Skala", "Achse X", "Achse Y"}},
      {LG_MOD_GEN, LG_GEN_PTSTAB_PAGE, 2, false, 0, {"Edit FMT"}, {"编辑掩模"}, {"编辑掩模"}},
      {LG_MOD_GEN, LG_GEN_PTSTAB_MENU, 2, true, 0, {"Upper", "Lower"}, {"上掩模", "下掩模"}, {"上掩模", "下掩模"}},
      {LG_MOD_GEN, LG_GEN_PTSTAB_MENU, 9, false, 0, {"Delete Limit", "Delete Correction", "Delete Mask"},
       {"删除限值", "删除修正数据", "删除模板"}, {"Grenze Löschen", "Korrektur Löschen", "删除掩模"}},
      {LG_MOD_GEN, LG_GEN_MISC, 0, false, 0, {"Power Off"}, {"关机"}, {"Ausschalten"}},
      {LG_MOD_GEN, LG_GEN_MISC, 0, true, 0, {"Slide Left To cancel", "Slide Right To Power Off"},
       {"向左滑动取消", "向右滑动关机"}, {"Zum Abbrechen nach links wischen", "Zum Ausschalten nach rechts wischen"}},
      {LG_MOD_GEN, LG_GEN_FMT, 3, true, 0, {"Enter", "Leave", "Inside", "Outside", "Enter-Leave", "Leave-Enter"},
       {"进入", "离开", "内部", "外部", "进入-离开", "离开-进入"},
       {"Enter", "Leave", "Inside", "Outside", "Enter-Leave", "Leave-Enter"}},
      // Log
      {LG_MOD_LOG, LG_LOG_PAGE, 0, false, 0, {"System Log"}, {"系统日志"}, {"System Log"}},
      {LG_MOD_LOG, LG_LOG_MENU, 0, false, 0, {"Clean Log"}, {"清空日志"}, {"Log Leeren"}},
      {LG_MOD_LOG, LG_HINT_MSG, MSG_SET_CLIPPED, false, 0, {"Invalid Parameter"}, {"无效参数"},
       {"Ungültiger Parameter"}},
      {LG_MOD_LOG, LG_HINT_MSG, MSG_SET_CLIPPED, true, 0, {"was clipped to"}, {"被修改为"},
       {"wurde abgeschnitten auf"}},
      {LG_MOD_LOG, LG_HINT_MSG, MSG_SNP_IN, false, 0, {"Snapshot"}, {"截图"}, {"Screenshot."}},
      {LG_MOD_LOG, LG_HINT_MSG, MSG_SNP_IN, true, 0, {"Save in"}, {"保存于"}, {"Bewahre es auf."}},
      {LG_MOD_LOG, LG_HINT_MSG, MSG_LOAD_RST, false, 0, {"Load"}, {"导入"}, {"Importieren"}},
      {LG_MOD_LOG, LG_HINT_MSG, MSG_LOAD_RST, true, 0, {"Succeed", "Faild"}, {"成功", "失败"}, {"Aus", "An"}},
      {LG_MOD_LOG, LG_HINT_MSG, MSG_SAVE_RST, false, 0, {"Save"}, {"保存"}, {"Speichern"}},
      {LG_MOD_LOG, LG_HINT_MSG, MSG_SAVE_RST, true, 0, {"Succeed", "Faild"}, {"成功", "失败"}, {"Aus", "An"}},
      {LG_MOD_LOG, LG_HINT_LOG, LOG_ADC_OVR, true, 0, {"ADC Overload Detected"}, {"ADC 过载"},
       {"ADC ist unterwegs"}},
      {LG_MOD_LOG, LG_HINT_LOG, LOG_LOAD_SUC, true, 0, {"Loading preset file succeeded"}, {"加载预设文件成功"},
       {"Laden der voreingestellten Datei erfolgreich"}},
      {LG_MOD_LOG, LG_HINT_LOG, LOG_LOAD_FAILD, true, 0, {"Failed to load preset file"}, {"加载预设文件失败"},
       {"Laden der voreingestellten Datei fehlgeschlagen"}},
      // Settings
      {LG_MOD_SET, LG_SET_SYS, 0, false, 0, {"System"}, {"系统"}, {"System"}},
      {LG_MOD_SET, LG_SET_INFO, 0, false, 0, {"Information"}, {"系统信息"}, {"Information"}},
      {LG_MOD_SET, LG_SET_INFO, 1, false, 0, {"Basic Information"}, {"基本信息"}, {"Basic Information"}},
      {LG_MOD_SET, LG_SET_INFO, 1, true, 2, {"Serail Number"}, {"序列号"}, {"Serail Nummer"}},
      {LG_MOD_SET, LG_SET_INFO, 1, true, 4, {"SW Version", "IF HW Version", "RF HW Version"},
       {"软件版本", "中频硬件版本", "射频硬件版本"}, {"SW Version", "IF HW Version", "RF HW Version"}},
      {LG_MOD_SET, LG_SET_SET, 0, false, 0, {"Setting"}, {"Setting"}, {"Setting"}},
      {LG_MOD_SET, LG_SET_SET, 2, false, 0, {"Language"}, {"Language"}, {"Language"}},
      {LG_MOD_SET, LG_SET_SET, 2, true, 0, {"中文简体(zh-CN)", "English(en-US)", "Deustch"},
       {"中文简体(zh-CN)", "English(en-US)", "Deustch"}, {"中文简体(zh-CN)", "English(en-US)", "Deutsch"}},
      {LG_MOD_SET, LG_SET_SET, 4, false, 0, {"Clock Format "}, {"时间格式"}, {"Zeitformat "}},
      {LG_MOD_SET, LG_SET_SET, 8, true, 0, {"bmp", "png", "jpeg"}, {"bmp", "png", "jpeg"}, {"bmp", "png", "jpeg"}},
      {LG_MOD_SET, LG_SET_SET, 9, false, 0, {"Screenshot Inverse"}, {"截图反色"}, {"Screenshot Inverse"}},
      {LG_MOD_SET, LG_SET_SET, 14, false, 0, {"Adapter"}, {"网卡"}, {"Adapter"}},
      {LG_MOD_SET, LG_SET_SET, 15, false, 0, {"DHCP"}, {"DHCP"}, {"DHCP"}},
      {LG_MOD_SET, LG_SET_SET, 17, false, 0, {"IP Mask"}, {"子网掩码"}, {"IP Mask"}},
      {LG_MOD_SET, LG_SET_SET, 18, false, 0, {"Gateway"}, {"网关"}, {"Gateway"}},
      {LG_MOD_SET, LG_SET_SET, 20, false, 0, {"IO Config"}, {"IO配置"}, {"IO Config"}},
      {LG_MOD_SET, LG_SET_SET, 21, false, 0, {"Web User Name"}, {"Web用户名"}, {"Web User Name"}},
      {LG_MOD_SET, LG_SET_SET, 22, false, 0, {"Web Password"}, {"Web密码"}, {"Web Password"}},
      {LG_MOD_SET, LG_SET_SET, 23, false, 0, {"Modify Password"}, {"修改密码"}, {"Modify Password"}},
      {LG_MOD_SET, LG_SET_SET, 24, false, 0, {"Restore Defaults"}, {"重置默认密码"}, {"Restore Defaults"}},
      {LG_MOD_SET, LG_SET_RST, 0, false, 0, {"Restore Defaults"}, {"恢复默认"}, {"Standardwerte Wiederherstellen"}},
      {LG_MOD_SET, LG_SET_RST, 1, true, 1,
       {"This operation will restore all settings to the default state. Confirm to execute?"},
       {"此操作将恢复全部设置为默认状态, 确认执行?"},
       {"Durch diesen Vorgang werden alle Einstellungen auf den Standardzustand zurückgesetzt. Bestätigen Sie die "
        "Ausführung?"}},
      {LG_MOD_SET, LG_SET_DBG, 0, false, 0, {"调试"}, {"调试"}, {"Debuggen"}},
      // File system
      {LG_MOD_FS, LG_FS_PAGE, 0, false, 0, {"File System"}, {"文件系统"}, {"Dateisystem"}},
      {LG_MOD_FS, LG_FS_PAGE, 1, true, 0, {"All Files", "Directorys", "Picture Files"}, {"全部文件", "文件夹", "图片"},
       {"Alle Dateien", "Verzeichnisse", "Bild-Dateien"}},
      {LG_MOD_FS, LG_FS_MENU, 0, false, 0, {"Volume"}, {"容量"}, {"Volumen"}},
      {LG_MOD_FS, LG_FS_MENU, 2, true, 0, {"Off", "On"}, {"关", "开"}, {"Aus", "An"}},
      {LG_MOD_FS, LG_FS_MENU, 9, false, 0, {"Eject Disk"}, {"弹出磁盘"}, {"Datenträger auswerfen"}},
      {LG_MOD_FS, LG_UPG_DLG, 0, false, 0, {"Upgrade"}, {"升级"}, {"Upgrade"}},
      {LG_MOD_FS, LG_UPG_DLG, 0, true, 0,
       {"The upgrade will overwrite the existing program. Are you sure to do so?", "Unrecognized upgrade file format"},
       {"升级将覆盖现有程序，确定这样做吗？", "不识别的升级文件格式"},
       {"Das Upgrade überschreibt das vorhandene Programm. Sind Sie sicher?", "Nicht erkanntes Upgrade-Dateiformat"}},
      {LG_MOD_FS, LG_SV_PAGE, 0, false, 0, {"Save/Recall"}, {"导出/导入"}, {"Speichern/Importieren"}},
      {LG_MOD_FS, LG_SV_PAGE, 2, false, 0, {"Select Trace"}, {"选择迹线"}, {"Spur Auswählen"}},
      {LG_MOD_FS, LG_SV_PAGE, 2, true, 0, {"Trace"}, {"迹线"}, {"Spur"}},
      {LG_MOD_FS, LG_SV_PAGE, 5, true, 0, {"Trace"}, {"迹线"}, {"Spur"}},  // the save window's trace stem
      {LG_MOD_FS, LG_SV_MENU, 0, true, 0,
       {"State", "Trace + State", "Measurement Data", "Limit", "Correction", "Scan Table", "Signal Table"},
       {"状态", "迹线+状态", "测量数据", "限值", "修正", "扫描表", "信号表"},
       {"Zustand", "Spur + Zustand", "Messdaten", "Grenze", "Korrektur", "Scan-Tabelle", "Signaltabelle"}},
      {LG_MOD_FS, LG_SV_MENU, 1, false, 0, {"Save"}, {"导出"}, {"Speichern"}},
      {LG_MOD_FS, LG_SV_MENU, 2, false, 0, {"Recall"}, {"导入"}, {"Importieren"}},
      {LG_MOD_FS, LG_ERR_DLG, 0, false, 0, {"Invalid"}, {"无效"}, {"Ungültig"}},
      {LG_MOD_FS, LG_ERR_DLG, 0, true, 0, {"The file is invalid in this mode."}, {"当前模式不支持此文件导入."},
       {"Der aktuelle Modus unterstützt diesen Datei-Import nicht."}},
      // SA. Escapes pin the bytes of the characters that look alike elsewhere: the capital sharp s E1 BA 9E
      // (small: C3 9F), mu CE BC, delta CE 94, omega CE A9.
      {LG_MOD_SA, LG_SA_MRK, 1, true, 0, {"Close", "Normal", "Delta \xCE\x94", "Fixed"}, {"关", "正常", "差值 Δ", "固定"},
       {"Schlie\xE1\xBA\x9E" "en", "Normal", "Delta Δ", "Fest"}},
      {LG_MOD_SA, LG_SA_BW, 3, true, 0, {"Gauss", "Flattop"}, {"高斯窗", "平顶窗"}, {"Gau\xC3\x9F", "Flach"}},
      {LG_MOD_SA, LG_SA_AMP, 5, true, 2, {"dB\xCE\xBCV"}, {"dB\xCE\xBCV"}, {"dB\xCE\xBCV"}},
      {LG_MOD_SA, LG_SA_AMP, 7, true, 0, {"50\xCE\xA9", "75Ω"}, {"50Ω", "75Ω"}, {"50Ω", "75Ω"}},
      {LG_MOD_SA, LG_SA_SW, 4, false, 0, {"Sweep Mode", "Man", "Auto"}, {"扫描模式", "手动", "自动"},
       {"Sweep Modus", "Manuell", "Auto"}},
      {LG_MOD_SA, LG_SA_SW, 9, true, 0, {"Free Run", "External", "Video"}, {"自由触发", "外部触发", "视频触发"},
       {"Free Run", "Extern", "Video"}},
      {LG_MOD_SA, LG_SA_TRACE, 0, true, 0, {"Trace"}, {"迹线"}, {"Spur"}},  // numbered-list stems
      {LG_MOD_SA, LG_SA_MRK, 5, true, 0, {"Marker"}, {"标记"}, {"Markierung"}},
      {LG_MOD_SA, LG_SA_MRK, 3, false, 0,
       {"Marker Frequency", "Marker Period", "Marker Time", "Marker InvTime", "Marker\xCE\x94" "Frequency",
        "MarkerΔPeriod", "MarkerΔTime", "MarkerΔInvTime"},
       {"标记频率", "标记周期", "标记时间", "反转时间", "标记Δ频率", "标记Δ周期", "标记Δ时间", "反转Δ时间"},
       {"Markerfrequenz", "Markierungszeitraum", "Markierungszeit", "Markierung Umgekehrte Zeit", "MarkierungΔFrequenz",
        "MarkierungΔZeitrum", "MarkierungΔZeit", "MarkierungΔInvZeit"}},
      {LG_MOD_SA, LG_SA_PK, 0, false, 0, {"Marker Frequency"}, {"标记频率"}, {"Markerfrequenz"}},
      {LG_MOD_SA, LG_SA_PK, 2, true, 5, {"Pk-Pk Search"}, {"峰峰值搜索"}, {"Spitze-Spitze Suchen"}},
      {LG_MOD_SA, LG_SA_TG, 1, false, 0, {"Ampt"}, {"幅度"}, {"Ampere"}},
      {LG_MOD_SA, LG_SA_MEAS, 0, true, 0,
       {"Swept SA", "Channel Power", "T-power", "Occupied BW", "TOI", "ACP", "Spectrum Monitor", "CNR", "Harmonics"},
       {"频谱扫描", "通道功率", "时域功率", "占用带宽", "三阶交调", "相邻信道功率", "频谱监测", "载噪比", "谐波"},
       {"Gefegt SA", "Kanalleistung", "T-Leistung", "Besetzt BW", "TOI", "ACP", "Spektrum Monitor", "CNR",
        "Harmonische"}},
      {LG_MOD_SA, LG_SA_MEAS_SET, 0, false, 0, {"Avg|Hold Number"}, {"平均|保持次数"}, {"Durchschn.|Nummer Halten"}},
      {LG_MOD_SA, LG_SA_MEAS_SET, 4, false, 0, {"Avg|Hold Num"}, {"平均|保持次数"}, {"Durchschn.|Nummer Halten"}},
      {LG_MOD_SA, LG_SA_MEAS_SET, 1, true, 0, {"Voltage", "Power", "Log-Pwr"}, {"电压", "功率", "对数功率"},
       {"Stromspannung", "Energie", "Log-Energie"}},
      {LG_MOD_SA, LG_SA_TOI, 0, true, 3, {"TOI", "Lower 3rd:", "Lower Tone:", "Upper Tone:", "Upper 3rd:"},
       {"TOI", "Lower 3rd:", "Lower Tone:", "Upper Tone:", "Upper 3rd:"},
       {"TOI", "Lower 3rd:", "Lower Tone:", "Upper Tone:", "Upper 3rd:"}},
      {LG_MOD_SA, LG_SA_CNR, 0, true, 0, {"Carrier Power:", "Noise Power:", "C/N Radio:"},
       {"载波功率:", "噪声功率:", "载噪比:"}, {"Trägerleistung:", "Rauschleistung:", "C/N Radio:"}},
      {LG_MOD_SA, LG_SA_MON, 0, false, 0, {"Spectrum Monitor"}, {"频谱监测"}, {"Spektrum Monitor"}},
      {LG_MOD_SA, LG_SA_TOP, 0, false, 0, {"Impedance: "}, {"输入阻抗: "}, {"Impedanz: "}},
      {LG_MOD_SA, LG_SA_TOP, 6, true, 0, {"Voltage", "Power", "Log-Pwr"}, {"电压", "功率", "对数功率"},
       {"Spannung", "Energie", "Log-Enrg"}},
      {LG_MOD_SA, LG_SA_TOP, 7, false, 0, {"Avg|Hold: "}, {"平均|保持: "}, {"Avg|Halten: "}},
      {LG_MOD_SA, LG_SA_TOP, 8, false, 0, {""}, {""}, {""}},  // the ninth cell stays blank
      // AD
      {LG_MOD_AD, LG_AD_MRK, 1, true, 0, {"Close", "Normal", "Delta Δ", "Fixed"}, {"关", "正常", "差值 Δ", "固定"},
       {"Schlie\xC3\x9F" "en", "Normal", "Delta Δ", "Fest"}},
      {LG_MOD_AD, LG_AD_MRK, 3, false, 0, {"Marker Frequency", "Marker Time", "MarkerΔFrequency", "MarkerΔTime"},
       {"标记频率", "标记时间", "标记Δ频率", "标记Δ时间"},
       {"Markerfrequenz", "Markierungszeit", "MarkierungΔFrequenz", "MarkierungΔZeit"}},
      {LG_MOD_AD, LG_AD_PEAK, 1, true, 5, {"Pk-Pk Search"}, {"峰峰值搜索"}, {"Spitze-Spitze Suche"}},
      {LG_MOD_AD, LG_AD_BW, 2, true, 0, {"Off", "On"}, {"关", "开"}, {"Aus", "An"}},
      {LG_MOD_AD, LG_AD_MEAS, 0, true, 0, {"AM", "FM", "\xCE\xA6M", "FM Stereo/RDS"},
       {"调幅", "调频", "ΦM", "FM Stereo/RDS"}, {"AM", "FM", "ΦM", "FM Stereo/RDS"}},
      {LG_MOD_AD, LG_AD_MEAS_SET, 0, false, 0, {"Avg|Hold Num"}, {"平均|保持次数"}, {"Durchschnitt|Nummer Halten"}},
      {LG_MOD_AD, LG_AD_MEAS_SET, 5, true, 5, {"CCIR Unweighted", "CCITT", "C-Message"},
       {"CCIR无计权", "CCITT", "C-Message"}, {"CCIR Ungewichtet", "CCITT", "C-Message"}},
      {LG_MOD_AD, LG_AD_RESULT, 0, true, 0, {"AM Mod Depth", "FM Deviation", "Fai M radians", "Deviation"},
       {"AM调制深度", "FM频偏", "Fai M radians", "Deviation"},
       {"AM Mod Tiefe", "FM Abweichung", "Fai M radians", "Abweichung"}},
      {LG_MOD_AD, LG_AD_RESULT, 1, true, 0, {"Current", "Average", "Max Hold"}, {"当前", "平均", "最大保持"},
       {"Strom", "Durchschnitt", "Max Halten"}},
      {LG_MOD_AD, LG_AD_RESULT, 6, true, 0, {"Carrier Power", "Carrier Freq Err", "SINAD", "Distortion/Total Vrms"},
       {"载波功率", "载波频率偏移", "信纳比", "调制失真"},
       {"Trägerleistung", "Träger Freq Err", "SINAD", "Verzerrung/Total Vrms"}},
      {LG_MOD_AD, LG_AD_TOP, 1, false, 0, {"Trig: "}, {"触发: "}, {"Trig: "}},
      {LG_MOD_AD, LG_AD_TOP, 1, true, 0, {"Free Run"}, {"自由触发"}, {"Free Run"}},
      {LG_MOD_AD, LG_AD_TOP, 3, false, 0, {"Channel BW: "}, {"解调带宽: "}, {"Kanal BW: "}},
      {LG_MOD_AD, LG_AD_TOP, 5, false, 0, {"Avg|Hold: "}, {"平均|保持: "}, {"Avg|Halten: "}},
      // VSA: English, top-bar labels included, in every pack
      {LG_MOD_VSA, LG_VSA_TOP, 0, false, 0, {"Center Freq: "}, {"Center Freq: "}, {"Center Freq: "}},
      {LG_MOD_VSA, LG_VSA_TOP, 1, false, 0, {"Span: "}, {"Span: "}, {"Span: "}},
      {LG_MOD_VSA, LG_VSA_TOP, 3, false, 0, {"Symbols: "}, {"Symbols: "}, {"Symbols: "}},
      {LG_MOD_VSA, LG_VSA_TOP, 4, false, 0, {"Symbol Rate: "}, {"Symbol Rate: "}, {"Symbol Rate: "}},
      {LG_MOD_VSA, LG_VSA_MEAS, 0, true, 6, {"PSK 8", "PSK 16"}, {"PSK 8", "PSK 16"}, {"PSK 8", "PSK 16"}},
      {LG_MOD_VSA, LG_VSA_MEAS_SET, 0, false, 0, {"Avg|Hold Num"}, {"Avg|Hold Num"}, {"Avg|Hold Num"}},
      {LG_MOD_VSA, LG_VSA_MRK, 1, true, 2, {"Delta Δ"}, {"Delta Δ"}, {"Delta Δ"}},
      // EMI
      {LG_MOD_EMI, LG_EMI_AMP, EMI_AMPT_ATT, false, 0, {"Attenuation\n(Meter)"}, {"输入衰减\n(计量表)"},
       {"Dämpfung\n(Zähler)"}},
      {LG_MOD_EMI, LG_EMI_BW, EMI_RBW_METER, false, 0, {"RBW\n(Meter)"}, {"分辨率带宽\n(计量表)"}, {"RBW\n(Meter)"}},
      {LG_MOD_EMI, LG_EMI_AMP, EMI_AMPT_UNT, true, 1, {"dBmV", "dBμV"}, {"dBmv", "dBμv"}, {"dBmV", "dBμV"}},
      {LG_MOD_EMI, LG_EMI_SW, EMI_SW_PAUSE, false, 0, {"Pause/Resume"}, {"暂停/继续"}, {"Pause/Fortsezten"}},
      {LG_MOD_EMI, LG_EMI_SW, EMI_TRI_TYPE, true, 0, {"Free Run", "External", "Video"},
       {"自由触发", "外部触发", "视频触发"}, {"Free Run", "Extern", "Video"}},
      {LG_MOD_EMI, LG_EMI_TRACE, EMI_TRACE_SEL, true, 0, {"Trace"}, {"迹线"}, {"Spur"}},
      {LG_MOD_EMI, LG_EMI_MRK, 1, true, 0, {"Close"}, {"关"}, {"Schließen"}},
      {LG_MOD_EMI, LG_EMI_MEAS, 0, true, 0, {"Frequency Scan"}, {"频谱扫描"}, {"Frequenz Scan"}},
      {LG_MOD_EMI, LG_EMI_METER, EMI_MET_PH_TYPE, false, 0, {"Peak Hold Type"}, {"最大保持类型"}, {"Spitzenhaltetyp"}},
      {LG_MOD_EMI, LG_EMI_METER, EMI_MET_PH_TIME, false, 0, {"Peak Hold Time"}, {"最大保持时间"}, {"Spitzenhaltetyp"}},
      {LG_MOD_EMI, LG_EMI_SCAN, EMI_MEAS_SCAN_PRESET, true, 5, {"1GHz-3.6GHz"}, {"1GHz-3.6GHz"}, {"1GHz-3.6GHz"}},
      {LG_MOD_EMI, LG_EMI_SCAN_TOP, EMI_SCAN_TOP_AVG_H, false, 0, {"Avg|Hold: "}, {"平均|保持: "}, {"Avg|Halten: "}},
      {LG_MOD_EMI, LG_EMI_SCAN_TOP, EMI_SCAN_TOP_FREQ_REF, true, 0, {"In", "Ext"}, {"内部", "外部"}, {"In", "Ext"}},
      {LG_MOD_EMI, LG_EMI_METER_TOP, 1, false, 0, {"Atten: "}, {"衰减: "}, {"Dämpfung: "}},
      {LG_MOD_EMI, LG_EMI_METER_TOP, 2, false, 0, {"RBW: "}, {"分辨率带宽: "}, {"RBW: "}},
      {LG_MOD_EMI, LG_EMI_SCAN_TITLE, EMI_SCAN_TAB_PTS, true, 0, {"Scan points exceed"}, {"扫描点数超过"},
       {"Scan punkte übersteigen"}},
      {LG_MOD_EMI, LG_EMI_LIMIT_LOAD, 0, false, 0, {"Limit"}, {"限值"}, {"Grenze"}},
      {LG_MOD_EMI, LG_EMI_MSG, EMI_MEAS_DET_TYPE_SEL, true, 0,
       {"Changing detector type will discard the detector values in the signal list,\n"
        "are you sure you want to do this?"},
       {"改变检波器类型将清除信号表中检波器数据,\n请确认是否继续?"},
       {"Wenn Sie den Detektortyp ändern, werden die Detektorwerte in der Signalliste verworfen,\n"
        "bist du sicher, dass du das tun willst?"}},
      {LG_MOD_EMI, LG_EMI_MSG, EMI_MSG_SIG_DEL, false, 0, {"Delete Signal"}, {"信号删除"}, {"Signal Löschen"}},
      {LG_MOD_EMI, LG_EMI_MSG, EMI_MSG_SIG_DEL, true, 0, {"The signal does not exist."}, {"该信号不存在."},
       {"Das signal existiert nicht."}},
      // RTSA
      {LG_MOD_RTSA, LG_RTSA_FREQ, 8, false, 0, {"X Axis"}, {"X轴"}, {"Achse X"}},
      {LG_MOD_RTSA, LG_RTSA_SW, 3, true, 0, {"Free Run", "External", "Power(Time)", "FMT"},
       {"自由触发", "外部触发", "中频功率(时域)", "频率掩模触发"}, {"Free Run", "Extern", "Power(Time)", "FMT"}},
      {LG_MOD_RTSA, LG_RTSA_SW, 7, false, 0, {"FMT Setup"}, {"掩模设置"}, {"掩模设置"}},
      {LG_MOD_RTSA, LG_RTSA_TRACE, 2, true, 0, {"Sample", "Peak", "Negative", "Vrms Average"},
       {"采样", "峰值", "负峰值", "有效值平均"}, {"Probe", "Spitze", "Negativ", "有效值平均"}},
      {LG_MOD_RTSA, LG_RTSA_MRK, 1, true, 0, {"Close"}, {"关"}, {"Schlieẞen"}},
      {LG_MOD_RTSA, LG_RTSA_MRK, 3, false, 4, {"MarkerΔFrequency", "MarkerΔPeriod", "MarkerΔTime", "MarkerΔInvTime"},
       {"标记Δ频率", "标记Δ周期", "标记Δ时间", "反转Δ时间"},
       {"MarkierungΔFrequenz", "MarkierungΔZeitrum", "MarkierungΔZeit", "MarkierungΔInvZeit"}},
      {LG_MOD_RTSA, LG_RTSA_PK, 0, false, 2, {"Marker Time"}, {"标记时间"}, {"Markierungszeit"}},
      {LG_MOD_RTSA, LG_RTSA_PK, 0, false, 7, {"MarkerΔInvTime"}, {"反转Δ时间"}, {"MarkierungΔInvZeit"}},
      {LG_MOD_RTSA, LG_RTSA_MEAS, 0, true, 0, {"Normal"}, {"常规"}, {"Normal"}},
      {LG_MOD_RTSA, LG_RTSA_MEAS, 0, true, 5, {"PvT Normal"}, {"功率时间频谱"}, {"PvT-Normal"}},
      {LG_MOD_RTSA, LG_RTSA_MEAS_SET, 0, false, 0, {"Avg|Hold Number"}, {"平均|保持次数"}, {"Spur Typ"}},
      {LG_MOD_RTSA, LG_RTSA_MEAS_SET, 5, false, 0, {"Meas Preset"}, {"测量预置"}, {"Voreingestellt Messen"}},
      {LG_MOD_RTSA, LG_RTSA_MRK_ATTR, 0, true, 1, {"Period"}, {"周期"}, {"Zeitrum"}},
      {LG_MOD_RTSA, LG_RTSA_TOP, 6, false, 0, {"Avg Type: "}, {"平均类型: "}, {"Avg Typ: "}},
      {LG_MOD_RTSA, LG_RTSA_TOP, 5, true, 0, {"In", "Ext"}, {"内部", "外部"}, {"In", "Ext"}},
      {LG_MOD_RTSA, LG_RTSA_MEAS_SET_DENSITY, LG_RTSA_DENSITY_PERSISTENCE_INF, false, 0, {"persistence Inf"},
       {"无限持续"}, {"无限持续"}},
      {LG_MOD_RTSA, LG_RTSA_MEAS_SET_DENSITY, LG_RTSA_DENSITY_COLOR_PALETTES, true, 4, {"Frost"}, {"霜冻"}, {"霜冻"}},
      {LG_MOD_RTSA, LG_RTSA_MEAS_SET_SPECTROGRAM, LG_RTSA_SPECTROGRAM_TRACE_UNIT, true, 0, {"Time", "TNumber"},
       {"时间", "序号"}, {"时间", "序号"}},
      // Help
      {LG_MOD_HELP, 0, 0, false, 0, {"file_en/helpfile_en.xml", "help"}, {"file_ch/helpfile_ch.xml", "帮助"},
       {"file_ger/helpfile_ger.xml", "Hilfe"}},
  };
  return rows;
}

// Takes the rows one at a time and looks the item up in all three packs. A missing item or a list
// that is too short ends the test, whereas a differing text is reported and the walk goes on, so
// one run can show many changed texts.
TEST(LgTables, TextsReadExactlyInEachLanguage) {
  for (const text_row_t& r : text_rows()) {
    // Arranged to match k_langs, because the same l picks both the expected texts and the pack. If
    // the order of k_langs changes, this array has to follow, or Chinese texts would be compared
    // with another pack. Pointers are used so that the vectors are not copied for every row.
    const std::vector<std::string>* want[] = {&r.ch, &r.en, &r.ger};
    for (size_t l = 0; l < 3; ++l) {
      const lg_item_t* item = lg_get_item(r.mod, r.unit, r.item, k_langs[l].pack);
      ASSERT_NE(item, nullptr);
      // Both branches are lvalues of the same type, so have refers to the list inside the pack and
      // nothing is copied.
      const std::vector<std::string>& have = r.sub ? item->sub_name : item->name;
      for (size_t k = 0; k < want[l]->size(); ++k) {
        // Guards the read of have[r.first + k] below. For the "Pk-Pk Search" row of LG_SA_PK,
        // first is 5 and k is 0, so the list needs at least six entries: 5 < 6 passes, while with
        // five entries the test stops before reading past the end.
        ASSERT_LT(r.first + k, have.size()) << k_langs[l].name << " " << r.mod << "." << r.unit << "." << r.item;
        // std::string compares bytes, so an expected text written with escapes equals the same
        // character typed directly when the source is UTF-8: "\xCE\xA9" and "Ω" are the same two
        // bytes. Characters that merely look alike do not match.
        EXPECT_EQ(have[r.first + k], (*want[l])[k])
            << k_langs[l].name << " " << r.mod << "." << r.unit << "." << r.item << (r.sub ? " sub " : " name ")
            << r.first + k;
      }
    }
  }
}

// German keeps the English texts of whole stretches; compared whole rather than row by row.
TEST(LgTables, GermanKeepsTheEnglishFrequencyMaskAndAxisUnits) {
  // Compares both lists in full, lengths included, unlike a row of text_rows(), which covers only
  // the texts it gives.
  auto same = [](const lg_item_t& a, const lg_item_t& b) { return a.name == b.name && a.sub_name == b.sub_name; };
  // These two units are equal from end to end, so the loop takes its bound from the English unit
  // and uses the same index in the German one. That relies on both having the same number of
  // items, which EveryLanguageHasTheEnglishShape checks.
  for (size_t u : {LG_GEN_FMT, LG_GEN_X_AXIS_REF})
    for (size_t i = 0; i < lg_mod_gen_en[u].size(); ++i)
      EXPECT_TRUE(same(lg_mod_gen_ger[u][i], lg_mod_gen_en[u][i])) << u << "." << i;
  // Only these three items of the unit are shared, so it cannot be compared whole like the two
  // above: text_rows() expects item 2 and the names of item 9 to differ between German and
  // English.
  for (size_t i : {3, 4, 5})
    EXPECT_TRUE(same(lg_mod_gen_ger[LG_GEN_PTSTAB_MENU][i], lg_mod_gen_en[LG_GEN_PTSTAB_MENU][i])) << i;
}

}  // namespace
}  // namespace test_lg_tables

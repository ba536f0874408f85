// The text tables: one shape in every language, the shapes their readers depend on, and the texts that
// must read exactly so in each language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/language/lg_pack.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct lang_t {
  const char* name;
  const lg_packet_t* pack;
};
const lang_t k_langs[] = {{"ch", &lg_pack_ch}, {"en", &lg_pack_en}, {"ger", &lg_pack_ger}};

std::vector<size_t> item_counts(const lg_module_t& m) {
  std::vector<size_t> out;
  for (const lg_unit_t& u : m) out.push_back(u.size());
  return out;
}

// Walked here on its own rather than through lg_check, so a fault in the check cannot hide one in a table.
TEST(LgTables, EveryLanguageHasTheEnglishShape) {
  const std::vector<std::vector<size_t>> english = {
      {2, 1, 5, 13, 1, 3, 10, 2, 3, 4, 4, 4},  // GEN
      {1, 1, 26, 17},                          // LOG
      {2, 10, 1, 6, 3, 1},                     // FS
      {1, 2, 25, 4, 1},                        // SET
      {},                                      // SA (placeholder)
      {6, 2, 1, 2, 3, 8, 2, 1, 8, 9},          // VSA
      {},                                      // AD (placeholder)
      {},                                      // EMI (placeholder)
      {1},                                     // HELP
      {},                                      // RTSA (placeholder)
  };
  for (const lang_t& l : k_langs) {
    const lg_packet_t& p = *l.pack;
    ASSERT_EQ(p.size(), size_t{LG_MOD_NUM}) << l.name;
    for (size_t m = 0; m < LG_MOD_NUM; ++m) {
      ASSERT_EQ(item_counts(*p[m]), english[m]) << l.name << " M" << m;
      for (size_t u = 0; u < p[m]->size(); ++u)
        for (size_t i = 0; i < (*p[m])[u].size(); ++i) {
          const lg_item_t &t = (*p[m])[u][i], &e = (*lg_pack_en[m])[u][i];
          EXPECT_EQ(t.name.size(), e.name.size()) << l.name << " M" << m << " U" << u << " I" << i;
          EXPECT_EQ(t.sub_name.size(), e.sub_name.size()) << l.name << " M" << m << " U" << u << " I" << i;
        }
    }
  }
  EXPECT_EQ(lg_pack_ch[LG_MOD_VSA], &lg_mod_vsa_en);
  EXPECT_EQ(lg_pack_ger[LG_MOD_VSA], &lg_mod_vsa_en);
}

TEST(LgTables, ChineseAndGermanCheckClean) {
  for (lg_type_t lg : {LG_CHINESE, LG_GERMAN}) {
    CaptureStderr();
    EXPECT_EQ(lg_check(lg), 0);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(err.find("[ERR]"), std::string::npos) << err;
    EXPECT_NE(err.find(lg == LG_CHINESE ? "Language <Chinese> Check" : "Language <German> Check"),
              std::string::npos);
  }
}

// The counts the windows index by: options by stored value, table columns, dialog rows.
TEST(LgTables, ItemsHoldWhatTheirReadersIndex) {
  struct row_t {
    size_t mod, unit, item, names, subs;
  };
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
  for (const lang_t& l : k_langs) {
    for (const row_t& r : rows) {
      const lg_item_t* item = lg_get_item(r.mod, r.unit, r.item, l.pack);
      ASSERT_NE(item, nullptr) << l.name << " " << r.mod << "." << r.unit << "." << r.item;
      EXPECT_EQ(item->name.size(), r.names) << l.name << " " << r.mod << "." << r.unit << "." << r.item;
      EXPECT_EQ(item->sub_name.size(), r.subs) << l.name << " " << r.mod << "." << r.unit << "." << r.item;
    }
    for (size_t u = LG_SET_SYS; u <= LG_SET_DBG; ++u)
      EXPECT_EQ(lg_get_item(LG_MOD_SET, u, 0, l.pack)->name.size(), 1u) << l.name << " SET " << u;

    // Every log line: one empty name and one text.
    for (const lg_item_t& item : (*(*l.pack)[LG_MOD_LOG])[LG_HINT_LOG]) {
      EXPECT_EQ(item.name, std::vector<std::string>{""}) << l.name;
      ASSERT_EQ(item.sub_name.size(), 1u) << l.name;
      EXPECT_FALSE(item.sub_name[0].empty()) << l.name;
    }
    size_t texts = 0;
    for (const lg_unit_t& u : *(*l.pack)[LG_MOD_LOG])
      for (const lg_item_t& item : u) texts += item.name.size() + item.sub_name.size();
    EXPECT_EQ(texts, 81u) << l.name;
    // Hint messages that are posted with content have it; the two numbers without an item stay empty.
    for (size_t i = MSG_SET_CLIPPED; i <= MSG_SWT_LIMIT; ++i) {
      const lg_item_t& item = lg_get_msg_item(i, l.pack);
      bool hole = i == 20 || i == 21;
      EXPECT_EQ(item.name.size(), hole ? 0u : 1u) << l.name << " hint " << i;
      EXPECT_EQ(item.sub_name.empty(), hole) << l.name << " hint " << i;
    }
  }
}

struct text_row_t {
  size_t mod, unit, item;
  bool sub;      // the sub-texts, else the names
  size_t first;  // index of the first text given
  std::vector<std::string> en, ch, ger;
};

const std::vector<text_row_t>& text_rows() {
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
      // VSA: English, with Chinese top-bar labels, in every pack
      {LG_MOD_VSA, LG_VSA_TOP, 0, false, 0, {"中心频率: "}, {"中心频率: "}, {"中心频率: "}},
      {LG_MOD_VSA, LG_VSA_TOP, 4, false, 0, {"符号率: "}, {"符号率: "}, {"符号率: "}},
      {LG_MOD_VSA, LG_VSA_MEAS, 0, true, 6, {"PSK 8", "PSK 16"}, {"PSK 8", "PSK 16"}, {"PSK 8", "PSK 16"}},
      {LG_MOD_VSA, LG_VSA_MEAS_SET, 0, false, 0, {"Avg|Hold Num"}, {"Avg|Hold Num"}, {"Avg|Hold Num"}},
      {LG_MOD_VSA, LG_VSA_MRK, 1, true, 2, {"Delta Δ"}, {"Delta Δ"}, {"Delta Δ"}},
      // Help
      {LG_MOD_HELP, 0, 0, false, 0, {"file_en/helpfile_en.xml", "help"}, {"file_ch/helpfile_ch.xml", "帮助"},
       {"file_ger/helpfile_ger.xml", "Hilfe"}},
  };
  return rows;
}

TEST(LgTables, TextsReadExactlyInEachLanguage) {
  for (const text_row_t& r : text_rows()) {
    const std::vector<std::string>* want[] = {&r.ch, &r.en, &r.ger};
    for (size_t l = 0; l < 3; ++l) {
      const lg_item_t* item = lg_get_item(r.mod, r.unit, r.item, k_langs[l].pack);
      ASSERT_NE(item, nullptr);
      const std::vector<std::string>& have = r.sub ? item->sub_name : item->name;
      for (size_t k = 0; k < want[l]->size(); ++k) {
        ASSERT_LT(r.first + k, have.size()) << k_langs[l].name << " " << r.mod << "." << r.unit << "." << r.item;
        EXPECT_EQ(have[r.first + k], (*want[l])[k])
            << k_langs[l].name << " " << r.mod << "." << r.unit << "." << r.item << (r.sub ? " sub " : " name ")
            << r.first + k;
      }
    }
  }
}

// German keeps the English texts of whole stretches; compared whole rather than row by row.
TEST(LgTables, GermanKeepsTheEnglishFrequencyMaskAndAxisUnits) {
  auto same = [](const lg_item_t& a, const lg_item_t& b) { return a.name == b.name && a.sub_name == b.sub_name; };
  for (size_t u : {LG_GEN_FMT, LG_GEN_X_AXIS_REF})
    for (size_t i = 0; i < lg_mod_gen_en[u].size(); ++i)
      EXPECT_TRUE(same(lg_mod_gen_ger[u][i], lg_mod_gen_en[u][i])) << u << "." << i;
  for (size_t i : {3, 4, 5})
    EXPECT_TRUE(same(lg_mod_gen_ger[LG_GEN_PTSTAB_MENU][i], lg_mod_gen_en[LG_GEN_PTSTAB_MENU][i])) << i;
}

}  // namespace

/*
 * Builds the general texts in three tables of the same shape, one per language: a module of twelve
 * units, each a list of items, each item holding names and sub-texts. A text has no key but its
 * position, so unit, item and sub-text numbers must mean the same thing in all three tables. Two
 * English units are built first, because the English and the German table are both initialised
 * from them. The language packs then store the address of each table as entry LG_MOD_GEN, and the
 * lookups of lg_pack.cpp read it from there.
 */
#include "ui/language/lg_general.h"

// Item 0 of LG_GEN_MODE holds one name per MODE value (SA, EMI, AD, VSA, RTSA); the mode window needs
// exactly five. Items of no text keep the numbers of the items after them.

namespace {

// The English frequency-mask and x-axis units, which the German table holds as well.
const lg_unit_t fmt_en = {
    {{"Mask Type"}, {"Upper", "Lower", "Both"}},
    {{"Edit"}, {}},
    {{"Trigger Mask"}, {"Upper", "Lower", "Both"}},
    {{"Trigger Criteria"}, {"Enter", "Leave", "Inside", "Outside", "Enter-Leave", "Leave-Enter"}}};
// Stands above the tables because objects at namespace scope in one source file are initialised in
// the order of their definitions; below them, the tables would read a unit not yet constructed.
// Its four items have 2, 0, 0 and 3 sub-texts. The Chinese table spells this unit out itself, so a
// new item has to be added there too.
const lg_unit_t x_axis_ref_en = {
    {{"AUTO X Axis"}, {"Off", "On"}},
    {{"X Axis Ref"}, {}},
    {{"X Axis Scale"}, {}},
    {{"X Axis Ref Pos"}, {"Left", "Center", "Right"}}};

}  // namespace

// The shape lg_check measures the other two languages against. A new item goes to the same
// position in every table, and its number must agree with the callers: in LG_GEN_MENU_LIMIT, item
// 4 is "Type" and its sub-text 1 is "Lower". The last item of LG_GEN_PTSTAB_MENU has three names
// in place of one, in the order of the LG_GEN_PTSTAB_PAGE titles: name 1 deletes a correction, as
// title 1 edits one.
const lg_kept_t<lg_module_t> lg_mod_gen_en_kept = {
    // LG_GEN_MODE
    {{{}, {"Spectrum Analyzer", "EMI", "Analog Demod", "Vector Signal Analyzer", "Real-Time Spectrum Analyzer"}},
     {{"Mode Preset"}, {}}},
    // LG_GEN_MENU_DROP
    {{{"Menu"}, {"FREQ", "AMPT", "BW", "Sweep", "Trace", "Marker", "Peak", "Meas", "Meas/Setup", "Mode", "TG"}}},
    // LG_GEN_MENU_CORR
    {{{"Select"}, {"Correction"}},
     {{"Correction"}, {"Off", "On"}},
     {{"Close All"}, {}},
     {{"Edit Correction"}, {}},
     {{"Delete All"}, {}}},
    // LG_GEN_MENU_LIMIT
    {{{"Select"}, {"Limit"}},
     {{"Limit"}, {"Off", "On"}},
     {{"Test Trace"}, {"Trace"}},
     {{"Margin"}, {"Off", "On"}},
     {{"Type"}, {"Upper", "Lower"}},
     {{"Edit Limit"}, {}},
     {{"Test Limit"}, {"Off", "On"}},
     {{"X Axis Unit"}, {"Freq", "Time"}},
     {{"Copy From Limit"}, {"Limit"}},
     {{"Build From Trace"}, {"Trace"}},
     {{"Delete All Limits"}, {"Please Confirm Deleting All Limits?"}},
     {{"Freq"}, {"log", "line"}},
     {{"Load Standard File"}, {}}},
    // LG_GEN_MRK_TABLE
    {{{"Marker Table"}, {"#", "Type", "Trace", "Scale", "Axis X", "Axis Y"}}},
    // LG_GEN_PTSTAB_PAGE
    {{{"Edit Limit"}, {}}, {{"Edit Correction"}, {}}, {{"Edit FMT"}, {}}},
    // LG_GEN_PTSTAB_MENU
    {{{"Select"}, {"Limit"}},
     {{"Select"}, {"Correction"}},
     {{"Select"}, {"Upper", "Lower"}},
     {{"Go To Row"}, {}},
     {{"X Ofs"}, {}},
     {{"Y Ofs"}, {}},
     {{"Apply OffSets"}, {}},
     {{"Insert Row"}, {}},
     {{"Delete Row"}, {}},
     {{"Delete Limit", "Delete Correction", "Delete Mask"}, {}}},
    // LG_GEN_MISC
    {{{"Power Off"}, {"Slide Left To cancel", "Slide Right To Power Off"}}, {}},
    // LG_GEN_MENU_PEAK
    {{{"Threshold Line"}, {"Off", "On"}}, {{"Threshold"}, {"Man", "Auto"}}, {{"Excursion"}, {"Man", "Auto"}}},
    // LG_GEN_TG_NORMALIZE
    {{{"Normalize"}, {"Off", "On"}},
     {{"Ref Value"}, {}},
     {{"Reference Trace"}, {"Off", "On"}},
     {{"Save Ref Trace"}, {}}},
    // LG_GEN_FMT
    fmt_en,
    // LG_GEN_X_AXIS_REF
    x_axis_ref_en,
};
// Names the table inside its wrapper, so taking the address of this reference gives the address of
// the table itself, which is what the English pack stores.
const lg_module_t& lg_mod_gen_en = lg_mod_gen_en_kept.table;

// Sub-text order carries meaning that no check covers: in a switch, 0 is off and 1 is on, and
// lg_check compares counts only. Swapping two texts would pass it and show the opposite state. The
// mask and x-axis units are written out here, so they do not follow a change of fmt_en or
// x_axis_ref_en.
const lg_kept_t<lg_module_t> lg_mod_gen_ch_kept = {
    // LG_GEN_MODE
    {{{}, {"频谱分析", "EMI", "模拟解调", "矢量信号分析", "实时频谱分析"}}, {{"模式预置"}, {}}},
    // LG_GEN_MENU_DROP
    {{{"菜单"}, {"频率", "幅度", "带宽", "扫描", "迹线", "标记", "峰值", "测量", "测量/设置", "模式", "跟踪源"}}},
    // LG_GEN_MENU_CORR
    {{{"选择修正"}, {"修正"}},
     {{"修正"}, {"关", "开"}},
     {{"全部关闭"}, {}},
     {{"编辑修正"}, {}},
     {{"全部删除"}, {}}},
    // LG_GEN_MENU_LIMIT
    {{{"选择限值"}, {"限值"}},
     {{"限值"}, {"关", "开"}},
     {{"测试迹线"}, {"迹线"}},
     {{"余量"}, {"关", "开"}},
     {{"类型"}, {"上限", "下限"}},
     {{"编辑限值"}, {}},
     {{"限值测试"}, {"关", "开"}},
     {{"X轴单位"}, {"频率", "时间"}},
     {{"从限值复制"}, {"限值"}},
     {{"从迹线生成"}, {"迹线"}},
     {{"删除所有限值"}, {"请确认是否删除所有限值?"}},
     {{"频率"}, {"对数", "线性"}},
     {{"加载标准文件"}, {}}},
    // LG_GEN_MRK_TABLE
    {{{"标记表"}, {"#", "类型", "迹线", "刻度", "Axis X", "Axis Y"}}},
    // LG_GEN_PTSTAB_PAGE
    {{{"编辑限值"}, {}}, {{"编辑修正"}, {}}, {{"编辑掩模"}, {}}},
    // LG_GEN_PTSTAB_MENU
    {{{"选择"}, {"限值"}},
     {{"选择"}, {"修正"}},
     {{"选择"}, {"上掩模", "下掩模"}},
     {{"转到行"}, {}},
     {{"X偏移"}, {}},
     {{"Y偏移"}, {}},
     {{"应用偏移"}, {}},
     {{"插入行"}, {}},
     {{"删除行"}, {}},
     {{"删除限值", "删除修正数据", "删除模板"}, {}}},
    // LG_GEN_MISC
    {{{"关机"}, {"向左滑动取消", "向右滑动关机"}}, {}},
    // LG_GEN_MENU_PEAK
    {{{"门限线"}, {"关", "开"}}, {{"门限"}, {"手动", "自动"}}, {{"峰值偏移"}, {"手动", "自动"}}},
    // LG_GEN_TG_NORMALIZE
    {{{"归一化"}, {"关", "开"}}, {{"参考值"}, {}}, {{"参考迹线"}, {"关", "开"}}, {{"保存参考迹线"}, {}}},
    // LG_GEN_FMT
    {{{"掩模类型"}, {"上掩模", "下掩模", "上下掩模"}},
     {{"编辑"}, {}},
     {{"触发掩模"}, {"上掩模", "下掩模", "上下掩模"}},
     {{"触发条件"}, {"进入", "离开", "内部", "外部", "进入-离开", "离开-进入"}}},
    // LG_GEN_X_AXIS_REF
    {{{"X轴自动"}, {"关", "开"}}, {{"X轴参考"}, {}}, {{"X轴刻度"}, {}}, {{"X轴参考位置"}, {"左", "中", "右"}}},
};
// Module 0 in the diagnostics of lg_check. With one limit item missing above, selecting Chinese
// would log L[0] M[0] U[3] item size[12 != 13] and leave the items of that unit uncompared.
const lg_module_t& lg_mod_gen_ch = lg_mod_gen_ch_kept.table;

// The German table keeps the English texts of the frequency-mask and x-axis units, of three editor items
// and of the limit types, and the Chinese mask texts of the point-table editor.
const lg_kept_t<lg_module_t> lg_mod_gen_ger_kept = {
    // LG_GEN_MODE
    {{{}, {"Spektralanalyse", "EMI", "Analoge Demod", "Vektorsignalanalyse", "Spektrumanalyse in Echtzeit"}},
     {{"Modus-Voreinstellung"}, {}}},
    // LG_GEN_MENU_DROP
    {{{"Menü"},
      {"FREQ", "Ampere", "Bandbreite", "Sweep", "Spur", "Markierung", "Spitze", "Messen", "Messen/Konfiguration",
       "Modus", "TG"}}},
    // LG_GEN_MENU_CORR
    {{{"Auswählen"}, {"Korrektur"}},
     {{"Korrektur"}, {"Aus", "An"}},
     {{"Alle Schließen"}, {}},
     {{"Korrektur Bearbeiten"}, {}},
     {{"Alle Löschen"}, {}}},
    // LG_GEN_MENU_LIMIT
    {{{"Auswählen"}, {"Grenze"}},
     {{"Grenze"}, {"Aus", "An"}},
     {{"Testspur"}, {"Spur"}},
     {{"Toleranz"}, {"Aus", "An"}},
     {{"Typ"}, {"Upper", "Lower"}},
     {{"Grenze Bearbeiten"}, {}},
     {{"Grenze Testen"}, {"Aus", "An"}},
     {{"X-Achseneinheit"}, {"Freq", "Zeit"}},
     {{"Von Grenze Kopieren"}, {"Grenze"}},
     {{"Aus Spur Erstellen"}, {"Spur"}},
     {{"Alle Grenzen Löschen"}, {"Bitte bestätigen Sie das löschen Alle Grenzen?"}},
     {{"Freq"}, {"log", "linear"}},
     {{"Standarddatei Laden"}, {}}},
    // LG_GEN_MRK_TABLE
    {{{"Markierungstabelle"}, {"#", "Typ", "Spur", "Skala", "Achse X", "Achse Y"}}},
    // LG_GEN_PTSTAB_PAGE
    {{{"Grenze Bearbeiten"}, {}}, {{"Korrektur Bearbeiten"}, {}}, {{"编辑掩模"}, {}}},
    // LG_GEN_PTSTAB_MENU
    {{{"Auswählen"}, {"Grenze"}},
     {{"Auswählen"}, {"Korrektur"}},
     {{"Auswählen"}, {"上掩模", "下掩模"}},
     {{"Go To Row"}, {}},
     {{"X Ofs"}, {}},
     {{"Y Ofs"}, {}},
     {{"Offsets Anwenden"}, {}},
     {{"Zeile Einfügen"}, {}},
     {{"Zeile Löschen"}, {}},
     {{"Grenze Löschen", "Korrektur Löschen", "删除掩模"}, {}}},
    // LG_GEN_MISC
    {{{"Ausschalten"}, {"Zum Abbrechen nach links wischen", "Zum Ausschalten nach rechts wischen"}}, {}},
    // LG_GEN_MENU_PEAK
    {{{"Schwellenlinie"}, {"Aus", "An"}}, {{"Schwelle"}, {"Manuell", "Auto"}}, {{"Exkursion"}, {"Manuell", "Auto"}}},
    // LG_GEN_TG_NORMALIZE
    {{{"Normalisieren"}, {"Aus", "An"}},
     {{"Referenzwert"}, {}},
     {{"Referenzspur"}, {"Aus", "An"}},
     {{"Referenzspur Speichern"}, {}}},
    // LG_GEN_FMT
    fmt_en,
    // LG_GEN_X_AXIS_REF
    x_axis_ref_en,
};
// Checked against the English table when German is selected. Its two shared units cannot differ in
// shape from the English ones; the units written out can. Dropping one name of the last
// point-table menu item would log L[2] M[0] U[6] I[9] name size[2 != 3].
const lg_module_t& lg_mod_gen_ger = lg_mod_gen_ger_kept.table;

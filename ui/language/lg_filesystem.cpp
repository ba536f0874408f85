#include "ui/language/lg_filesystem.h"

// Item 0 of LG_SV_MENU has no name: its sub-texts are the save kinds by number (state, trace and state,
// measurement data, limit, correction, scan table, signal table), also named in the save and recall log
// lines. Sub-text 0 of LG_SV_PAGE items 2 and 5 read the same: both stem the numbered trace choices.

const lg_kept_t<lg_module_t> lg_mod_fs_en_kept = {
    // LG_FS_PAGE
    {{{"File System"}, {}}, {{"File Type"}, {"All Files", "Directorys", "Picture Files"}}},
    // LG_FS_MENU
    {{{"Volume"}, {}},
     {{"New Folder"}, {}},
     {{"Multi Select"}, {"Off", "On"}},
     {{"Paste"}, {}},
     {{"Copy"}, {}},
     {{"Move"}, {}},
     {{"Delete"}, {}},
     {{"Load"}, {}},
     {{"Rename"}, {}},
     {{"Eject Disk"}, {}}},
    // LG_UPG_DLG
    {{{"Upgrade"},
      {"The upgrade will overwrite the existing program. Are you sure to do so?", "Unrecognized upgrade file format"}}},
    // LG_SV_PAGE
    {{{"Save/Recall"}, {}},
     {{"File Type"}, {}},
     {{"Select Trace"}, {"Trace"}},
     {{"Select Limit"}, {"Limit"}},
     {{"Select Correction"}, {"Correction"}},
     {{"Data Type"}, {"Trace", "Peak Table", "Marker Table", "Spectrogram"}}},
    // LG_SV_MENU
    {{{}, {"State", "Trace + State", "Measurement Data", "Limit", "Correction", "Scan Table", "Signal Table"}},
     {{"Save"}, {}},
     {{"Recall"}, {}}},
    // LG_ERR_DLG
    {{{"Invalid"}, {"The file is invalid in this mode."}}},
};
const lg_module_t& lg_mod_fs_en = lg_mod_fs_en_kept.table;

const lg_kept_t<lg_module_t> lg_mod_fs_ch_kept = {
    // LG_FS_PAGE
    {{{"文件系统"}, {}}, {{"文件类型"}, {"全部文件", "文件夹", "图片"}}},
    // LG_FS_MENU
    {{{"容量"}, {}},
     {{"新建文件夹"}, {}},
     {{"多选"}, {"关", "开"}},
     {{"粘贴"}, {}},
     {{"复制"}, {}},
     {{"移动"}, {}},
     {{"删除"}, {}},
     {{"加载"}, {}},
     {{"重命名"}, {}},
     {{"弹出磁盘"}, {}}},
    // LG_UPG_DLG
    {{{"升级"}, {"升级将覆盖现有程序，确定这样做吗？", "不识别的升级文件格式"}}},
    // LG_SV_PAGE
    {{{"导出/导入"}, {}},
     {{"文件类型"}, {}},
     {{"选择迹线"}, {"迹线"}},
     {{"选择限值"}, {"限值"}},
     {{"选择修正"}, {"修正"}},
     {{"数据类型"}, {"迹线", "峰值表", "标记表", "瀑布图"}}},
    // LG_SV_MENU
    {{{}, {"状态", "迹线+状态", "测量数据", "限值", "修正", "扫描表", "信号表"}}, {{"导出"}, {}}, {{"导入"}, {}}},
    // LG_ERR_DLG
    {{{"无效"}, {"当前模式不支持此文件导入."}}},
};
const lg_module_t& lg_mod_fs_ch = lg_mod_fs_ch_kept.table;

const lg_kept_t<lg_module_t> lg_mod_fs_ger_kept = {
    // LG_FS_PAGE
    {{{"Dateisystem"}, {}}, {{"Dateityp"}, {"Alle Dateien", "Verzeichnisse", "Bild-Dateien"}}},
    // LG_FS_MENU
    {{{"Volumen"}, {}},
     {{"Neuer Ordner"}, {}},
     {{"Mehrfachauswahl"}, {"Aus", "An"}},
     {{"Einfügen"}, {}},
     {{"Kopieren"}, {}},
     {{"Verschieben"}, {}},
     {{"Löschen"}, {}},
     {{"Laden"}, {}},
     {{"Umbenennen"}, {}},
     {{"Datenträger auswerfen"}, {}}},
    // LG_UPG_DLG
    {{{"Upgrade"},
      {"Das Upgrade überschreibt das vorhandene Programm. Sind Sie sicher?", "Nicht erkanntes Upgrade-Dateiformat"}}},
    // LG_SV_PAGE
    {{{"Speichern/Importieren"}, {}},
     {{"Dateityp"}, {}},
     {{"Spur Auswählen"}, {"Spur"}},
     {{"Grenze Auswählen"}, {"Grenze"}},
     {{"Korrektur Auswählen"}, {"Korrektur"}},
     {{"Datentyp"}, {"Spur", "Spitzentabelle", "Markierungstabelle", "Spektrogramm"}}},
    // LG_SV_MENU
    {{{}, {"Zustand", "Spur + Zustand", "Messdaten", "Grenze", "Korrektur", "Scan-Tabelle", "Signaltabelle"}},
     {{"Speichern"}, {}},
     {{"Importieren"}, {}}},
    // LG_ERR_DLG
    {{{"Ungültig"}, {"Der aktuelle Modus unterstützt diesen Datei-Import nicht."}}},
};
const lg_module_t& lg_mod_fs_ger = lg_mod_fs_ger_kept.table;

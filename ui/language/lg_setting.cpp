#include "ui/language/lg_setting.h"

// Item 0 of units 1 to 4 names the page in the window's page menu. Option items of LG_SET_SET hold one
// sub-text per value of their setting, indexed by the stored value. Items 21 and 22 are only the labels of
// the web login rows: the window shows a mask for the password, never the password.
//
// Kept as they are: "Deustch" in the English and Chinese language lists, the Chinese service-page name in
// the English table, "Serail Number" and the trailing blank of "Clock Format ".

const lg_kept_t<lg_module_t> lg_mod_set_en_kept = {
    // LG_SET_SYS
    {{{"System"}, {}}},
    // LG_SET_INFO
    {{{"Information"}, {}},
     {{"Basic Information"},
      {"Product Name", "Product Number", "Serail Number", "Manufacturer", "SW Version", "IF HW Version",
       "RF HW Version", "IF Logic Version", "RF Logic Version"}}},
    // LG_SET_SET
    {{{"Setting"}, {}},
     {{"General"}, {}},
     {{"Language"}, {"中文简体(zh-CN)", "English(en-US)", "Deustch"}},
     {{"Backlight"}, {}},
     {{"Clock Format "}, {"12-Hour", "24-Hour"}},
     {{"Volume"}, {}},
     {{"Date/Time"}, {}},
     {{"HDMI Output"}, {"Disable", "Enable"}},
     {{"Picture Format"}, {"bmp", "png", "jpeg"}},
     {{"Screenshot Inverse"}, {"Disable", "Enable"}},
     {{"Power On"}, {"Default", "Last", "User Preset"}},
     {{"Shutdown Confirmation"}, {"Disable", "Enable"}},
     {{"User Preset"}, {}},
     {{"Network"}, {}},
     {{"Adapter"}, {"Disable", "Enable"}},
     {{"DHCP"}, {"Disable", "Enable"}},
     {{"IPv4 Address"}, {}},
     {{"IP Mask"}, {}},
     {{"Gateway"}, {}},
     {{"MAC Address"}, {}},
     {{"IO Config"}, {}},
     {{"Web User Name"}, {}},
     {{"Web Password"}, {}},
     {{"Modify Password"}, {}},
     {{"Restore Defaults"}, {}}},
    // LG_SET_RST
    {{{"Restore Defaults"}, {}},
     {{"Setup"},
      {"Restore all settings to default state",
       "This operation will restore all settings to the default state. Confirm to execute?"}},
     {{"Data"},
      {"Delete all data saved in the device",
       "This operation will delete the data saved in the device. Confirm to execute?"}},
     {{"All"},
      {"Delete all data, Restore all settings",
       "This operation will restore all settings and clear the user data. Confirm to execute?"}}},
    // LG_SET_DBG
    {{{"调试"}, {}}},
};
const lg_module_t& lg_mod_set_en = lg_mod_set_en_kept.table;

const lg_kept_t<lg_module_t> lg_mod_set_ch_kept = {
    // LG_SET_SYS
    {{{"系统"}, {}}},
    // LG_SET_INFO
    {{{"系统信息"}, {}},
     {{"基本信息"},
      {"产品名称", "产品型号", "序列号", "制造商", "软件版本", "中频硬件版本", "射频硬件版本", "中频逻辑版本",
       "射频逻辑版本"}}},
    // LG_SET_SET
    {{{"Setting"}, {}},
     {{"通用"}, {}},
     {{"Language"}, {"中文简体(zh-CN)", "English(en-US)", "Deustch"}},
     {{"背光"}, {}},
     {{"时间格式"}, {"12小时制", "24小时制"}},
     {{"音量"}, {}},
     {{"日期/时间"}, {}},
     {{"HDMI输出"}, {"禁用", "启用"}},
     {{"图片格式"}, {"bmp", "png", "jpeg"}},
     {{"截图反色"}, {"禁用", "启用"}},
     {{"开机状态"}, {"默认", "上次", "用户预设"}},
     {{"关机确认"}, {"禁用", "启用"}},
     {{"用户预设"}, {}},
     {{"网络"}, {}},
     {{"网卡"}, {"禁用", "启用"}},
     {{"DHCP"}, {"禁用", "启用"}},
     {{"IPv4地址"}, {}},
     {{"子网掩码"}, {}},
     {{"网关"}, {}},
     {{"MAC地址"}, {}},
     {{"IO配置"}, {}},
     {{"Web用户名"}, {}},
     {{"Web密码"}, {}},
     {{"修改密码"}, {}},
     {{"重置默认密码"}, {}}},
    // LG_SET_RST
    {{{"恢复默认"}, {}},
     {{"设置"}, {"恢复全部设置为默认状态", "此操作将恢复全部设置为默认状态, 确认执行?"}},
     {{"数据"}, {"删除设备中保存的全部数据", "此操作将删除设备中保存的数据, 确认执行?"}},
     {{"全部"}, {"删除全部数据, 恢复全部设置", "此操作将恢复全部设置并清除用户数据, 确认执行?"}}},
    // LG_SET_DBG
    {{{"调试"}, {}}},
};
const lg_module_t& lg_mod_set_ch = lg_mod_set_ch_kept.table;

// The German table keeps a number of English labels (page and section names, three version labels, the
// screenshot, adapter, network and IO rows) and the trailing blank of "Zeitformat ".
const lg_kept_t<lg_module_t> lg_mod_set_ger_kept = {
    // LG_SET_SYS
    {{{"System"}, {}}},
    // LG_SET_INFO
    {{{"Information"}, {}},
     {{"Basic Information"},
      {"Produktname", "Produktnummer", "Serail Nummer", "Hersteller", "SW Version", "IF HW Version",
       "RF HW Version", "ZF-Logikversion", "HF-Logikversion"}}},
    // LG_SET_SET
    {{{"Setting"}, {}},
     {{"Allgemein"}, {}},
     {{"Language"}, {"中文简体(zh-CN)", "English(en-US)", "Deutsch"}},
     {{"Hintergrundbeleuchtung"}, {}},
     {{"Zeitformat "}, {"12-Stunden", "24-Stunden"}},
     {{"Lautstärke"}, {}},
     {{"Datum/Uhrzeit"}, {}},
     {{"HDMI-Ausgang"}, {"Deaktivieren", "Aktivieren"}},
     {{"Bildformat"}, {"bmp", "png", "jpeg"}},
     {{"Screenshot Inverse"}, {"Deaktivieren", "Aktivieren"}},
     {{"Einschalten"}, {"Standard", "Zuletzt", "Benutzervoreinstellung"}},
     {{"Ausschaltbestätigung"}, {"Deaktivieren", "Aktivieren"}},
     {{"Benutzervoreinstellung"}, {}},
     {{"Netzwerk"}, {}},
     {{"Adapter"}, {"Deaktivieren", "Aktivieren"}},
     {{"DHCP"}, {"Deaktivieren", "Aktivieren"}},
     {{"IPv4-Adresse"}, {}},
     {{"IP Mask"}, {}},
     {{"Gateway"}, {}},
     {{"MAC-Adresse"}, {}},
     {{"IO Config"}, {}},
     {{"Web User Name"}, {}},
     {{"Web Password"}, {}},
     {{"Modify Password"}, {}},
     {{"Restore Defaults"}, {}}},
    // LG_SET_RST
    {{{"Standardwerte Wiederherstellen"}, {}},
     {{"Einstellungen"},
      {"Alle Einstellungen auf den Standardzustand zurücksetzen",
       "Durch diesen Vorgang werden alle Einstellungen auf den Standardzustand zurückgesetzt. Bestätigen Sie die "
       "Ausführung?"}},
     {{"Daten"},
      {"Alle im Gerät gespeicherten Daten löschen",
       "Durch diesen Vorgang werden die im Gerät gespeicherten Daten gelöscht. Bestätigen Sie die Ausführung?"}},
     {{"Alles"},
      {"Alle Daten löschen, alle Einstellungen zurücksetzen",
       "Durch diesen Vorgang werden alle Einstellungen zurückgesetzt und die Benutzerdaten gelöscht. Bestätigen "
       "Sie die Ausführung?"}}},
    // LG_SET_DBG
    {{{"Debuggen"}, {}}},
};
const lg_module_t& lg_mod_set_ger = lg_mod_set_ger_kept.table;

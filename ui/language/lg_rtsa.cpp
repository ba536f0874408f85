/*
 * Builds the texts of the real-time spectrum analyzer mode as three tables, one per language, each
 * a module of 17 units whose items hold names and sub-texts. Position is the only key: a caller
 * reaches a text by unit, item and name or sub-text number, so a row moved in one table changes
 * what that language shows for the number. The packs store the address of each table as entry
 * LG_MOD_RTSA, and lg_get_unit and lg_get_item hand out pointers into it. When Chinese or German
 * is selected, lg_check compares its counts with the English ones and logs each difference it
 * finds.
 */
#include "ui/language/lg_rtsa.h"

// Built in this order, English, Chinese, German, before main and never changed afterwards: windows keep
// pointers to units and items. Every language has the English shape, item for item the same number of
// names and of sub-texts, because a window built in one language is relabelled item by item in another.
//
// The marker value title (marker page item 3, peak page item 0) has eight names, picked by X-axis scale
// (frequency, period, time, inverse time) plus 4 for a delta marker. The detector list has four options
// for the detectors sample, peak, negative and average; the window maps them to the stored values.
// Several German cells hold English or Chinese texts; the tables keep them as they are.

namespace {

// The density and spectrogram panels read the same, Chinese, in the Chinese and the German table.
const lg_unit_t density_ch = {{{"持续时间"}, {}},
                              {{"无限持续"}, {"关", "开"}},
                              {{"调色板"}, {"冷色调", "暖色调", "雷达色调", "火色调", "霜冻"}},
                              {{"最高概率值"}, {}},
                              {{"最低概率值"}, {}},
                              {{"颜色表曲率"}, {}},
                              {{"自动修正颜色"}, {}},
                              {{"色相截断"}, {"关", "开"}},
                              {{""}, {}}};
// Like density_ch, it must be defined above the tables that are initialised from it, because
// objects in one source file are constructed in order of definition. Its eight items have to match
// the English spectrogram unit, which is written out separately. The last item has one name that
// is empty, which is not the same as no name: with {} in place of {""} the name count would be 0,
// and lg_check would log U[16] I[7] name size[0 != 1] for both Chinese and German.
const lg_unit_t spectrogram_ch = {{{"显示迹线"}, {}},
                                  {{"迹线显示类型"}, {"时间", "序号"}},
                                  {{"光标关联迹线"}, {"关", "开"}},
                                  {{"参考色调"}, {}},
                                  {{"参考色调位置"}, {}},
                                  {{"底部色调位置"}, {}},
                                  {{"自动修正颜色"}, {}},
                                  {{""}, {}}};

}  // namespace

// The shape the other two tables are measured against, so a change of any count here has to be
// repeated in both. The empty units at positions 7, 12 and 13 hold the places of the units after
// them: without the first, the measurement names would move from unit 8 to 7. lg_get_unit returns
// such a unit with no items, and lg_get_item returns none for any item number in it. For the
// marker value title, an inverse-time scale (3) on a delta marker gives name 3 + 4 = 7,
// "MarkerΔInvTime".
const lg_kept_t<lg_module_t> lg_mod_rtsa_en_kept = {
    // LG_RTSA_FREQ
    {{{"Center Frequency"}, {}},
     {{"Span"}, {}},
     {{"Start Freq"}, {}},
     {{"Stop Freq"}, {}},
     {{"Freq Offset"}, {}},
     {{"Full Span"}, {}},
     {{"Last Span"}, {}},
     {{"CF Step"}, {"Man", "Auto"}},
     {{"X Axis"}, {}}},
    // LG_RTSA_AMP
    {{{"Ref Level"}, {}},
     {{"Attenuation"}, {"Man", "Auto"}},
     {{"Preamplifier"}, {"Off", "On"}},
     {{"Scale/Div"}, {}},
     {{"Scale"}, {"Log", "Line"}},
     {{"Y Axis Unit"}, {"dBm", "dBmV", "dBμV", "V", "W"}},
     {{"Ref Level Offset"}, {}},
     {{"Impedance"}, {"50Ω", "75Ω"}},
     {{"CalSig"}, {"Off", "On"}}},
    // LG_RTSA_BW
    {{{"RBW"}, {"RBW 1", "RBW 2", "RBW 3", "RBW 4", "RBW 5", "RBW 6"}},
     {{"AUTO RBW"}, {"Man", "Auto"}},
     {{"RBW Filter Type"}, {"Gauss", "Flattop", "Blackman Harris", "Rect", "Hann", "Kaiser"}}},
    // LG_RTSA_SW
    {{{"Acquire Time"}, {"Man", "Auto"}},
     {{"Acquire"}, {"Single", "Cont"}},
     {{"Single"}, {}},
     {{"Trigger Type"}, {"Free Run", "External", "Power(Time)", "FMT"}},
     {{"Trigger Level"}, {}},
     {{"Trigger Edge"}, {"Rising", "Falling"}},
     {{"Trigger Delay"}, {}},
     {{"FMT Setup"}, {}}},
    // LG_RTSA_TRACE
    {{{"Select Trace"}, {"Trace"}},
     {{"Trace Type"}, {"Clear/Write", "Average", "Max Hold", "Min Hold"}},
     {{"Detector"}, {"Sample", "Peak", "Negative", "Vrms Average"}},
     {{"Update"}, {"Off", "On"}},
     {{"Display"}, {"Off", "On"}},
     {{"Math Function"}, {"Off", "Power(A-B)", "Power(A+B)", "Log(A-B+Offset)", "Log(A+Offset)"}},
     {{"Operand A"}, {"Trace"}},
     {{"Operand B"}, {"Trace"}},
     {{"Offset"}, {}}},
    // LG_RTSA_MRK
    {{{"Select Marker"}, {"Marker"}},
     {{"Marker Mode"}, {"Close", "Normal", "Delta Δ", "Fixed"}},
     {{"Marker Trace"}, {"Trace"}},
     {{"Marker Frequency", "Marker Period", "Marker Time", "Marker InvTime", "MarkerΔFrequency", "MarkerΔPeriod",
       "MarkerΔTime", "MarkerΔInvTime"},
      {}},
     {{"Marker Amplitude"}, {}},
     {{"Relative To"}, {"Marker"}},
     {{"Marker ->"}, {"-> CF", "-> CF Step", "-> Start", "-> Stop", "-> Ref Lvl"}},
     {{"Properties"}, {}},
     {{"Function"}, {}},
     {{"All Markers Off"}, {}},
     {{"Marker Table"}, {"Off", "On"}}},
    // LG_RTSA_PK
    {{{"Marker Frequency", "Marker Period", "Marker Time", "Marker InvTime", "MarkerΔFrequency", "MarkerΔPeriod",
       "MarkerΔTime", "MarkerΔInvTime"},
      {}},
     {{"Marker ->"}, {"-> CF", "-> CF Step", "-> Start", "-> Stop", "-> Ref Lvl"}},
     {{}, {"PK Search", "Next PK", "Next PK Left", "Next PK Right", "Min Pk", "Pk-Pk Search"}},
     {{"Continue Peak Search"}, {"Off", "On"}},
     {{"Peak Table"}, {"Off", "On"}},
     {{"Search Criteria"}, {}}},
    // LG_RTSA_TG
    {},
    // LG_RTSA_MEAS
    {{{}, {"Normal", "Density", "Spectrogram", "Density Spectrogram", "PvT", "PvT Normal", "PvT Normal Spectrogram"}}},
    // LG_RTSA_MEAS_SET
    {{{"Avg|Hold Number"}, {}},
     {{"Display Line"}, {"Off", "On"}},
     {{"Limits"}, {}},
     {{"Density"}, {}},
     {{"Spectrogram"}, {}},
     {{"Meas Preset"}, {}}},
    // LG_RTSA_MRK_ATTR
    {{{"X Axis Scale"}, {"Frequency", "Period", "Time", "Inverse Time"}},
     {{"X Axis Scale"}, {"Man", "Auto"}},
     {{"Lines"}, {"Off", "On"}}},
    // LG_RTSA_MRK_FUNC
    {{{"Band Function"}, {"Off", "Marker Noise", "Band Power", "Band Density"}},
     {{"Band Span"}, {}},
     {{"Band Left"}, {}},
     {{"Band Right"}, {}},
     {{"N dB"}, {"Off", "On"}}},
    // LG_RTSA_DENSITY
    {},
    // LG_RTSA_SPECTROGRAM
    {},
    // LG_RTSA_TOP
    {{{"Impedance: "}, {}},
     {{"Atten: "}, {}},
     {{"Preamp: "}, {}},
     {{"Correction: "}, {}},
     {{"Trig: "}, {}},
     {{"Freq Ref: "}, {"In", "Ext"}},
     {{"Avg Type: "}, {"Voltage", "Power", "Log-Pwr"}},
     {{"Avg|Hold: "}, {}},
     {{""}, {}}},
    // LG_RTSA_MEAS_SET_DENSITY
    {{{"Persistence"}, {}},
     {{"persistence Inf"}, {"Off", "On"}},
     {{"Color Palettes"}, {"Cool", "Warm", "Radar", "Fire", "Frost"}},
     {{"Highest Density Hue"}, {}},
     {{"Lowest Density Hue"}, {}},
     {{"Curve NonLinearity"}, {}},
     {{"Auto Adjust Color"}, {}},
     {{"Hue Truncate"}, {"Off", "On"}},
     {{""}, {}}},
    // LG_RTSA_MEAS_SET_SPECTROGRAM
    {{{"Display Trace"}, {}},
     {{"Trace Selection"}, {"Time", "TNumber"}},
     {{"Couple Marker Trace"}, {"Off", "On"}},
     {{"Ref Hue"}, {}},
     {{"Ref Hue Pos"}, {}},
     {{"Bottom Hue Pos"}, {}},
     {{"Auto Adjust Hue"}, {}},
     {{""}, {}}},
};
// Binds to the table inside the wrapper and makes no second table, so the pointers that lookups
// hand out lead into the object built above. In lg_check this is the English side at module 9, for
// Chinese and German alike. An error in a count here would therefore show up as a difference in
// both languages, while the English pack itself is not checked.
const lg_module_t& lg_mod_rtsa_en = lg_mod_rtsa_en_kept.table;

// Each row answers to the English row at the same position. In the two-way settings, sub-text 0 is
// off or manual and 1 is on or auto; lg_check does not compare the words, so a swapped pair would
// go unnoticed and show the opposite state. The eight marker value titles are spelled out twice,
// on the marker page and on the peak page, and a new wording has to go into both. Item 2 of the
// peak page has no name at all, only six search texts; giving it one here would be logged as name
// size[1 != 0].
const lg_kept_t<lg_module_t> lg_mod_rtsa_ch_kept = {
    // LG_RTSA_FREQ
    {{{"中心频率"}, {}},
     {{"扫宽"}, {}},
     {{"起始频率"}, {}},
     {{"截止频率"}, {}},
     {{"频率偏移"}, {}},
     {{"全扫宽"}, {}},
     {{"上次扫宽"}, {}},
     {{"中心频率步进"}, {"手动", "自动"}},
     {{"X轴"}, {}}},
    // LG_RTSA_AMP
    {{{"参考电平"}, {}},
     {{"输入衰减"}, {"手动", "自动"}},
     {{"前置放大器"}, {"关", "开"}},
     {{"刻度"}, {}},
     {{"显示刻度"}, {"对数", "线性"}},
     {{"Y轴单位"}, {"dBm", "dBmV", "dBμV", "V", "W"}},
     {{"参考电平偏移"}, {}},
     {{"阻抗"}, {"50Ω", "75Ω"}},
     {{"校准信号"}, {"关", "开"}}},
    // LG_RTSA_BW
    {{{"分辨率带宽"}, {"分辨率带宽 1", "分辨率带宽 2", "分辨率带宽 3", "分辨率带宽 4", "分辨率带宽 5", "分辨率带宽 6"}},
     {{"自动分辨率带宽"}, {"手动", "自动"}},
     {{"RBW滤波器类型"}, {"高斯窗", "平顶窗", "布拉克曼哈里斯", "矩形", "汉宁", "凯撒"}}},
    // LG_RTSA_SW
    {{{"捕获时间"}, {"手动", "自动"}},
     {{"扫描/测量"}, {"单次", "连续"}},
     {{"单次"}, {}},
     {{"触发类型"}, {"自由触发", "外部触发", "中频功率(时域)", "频率掩模触发"}},
     {{"触发电平"}, {}},
     {{"触发边沿"}, {"上升沿", "下降沿"}},
     {{"触发延时"}, {}},
     {{"掩模设置"}, {}}},
    // LG_RTSA_TRACE
    {{{"选择迹线"}, {"迹线"}},
     {{"迹线类型"}, {"刷新", "迹线平均", "最大保持", "最小保持"}},
     {{"检波器"}, {"采样", "峰值", "负峰值", "有效值平均"}},
     {{"更新"}, {"关", "开"}},
     {{"显示"}, {"关", "开"}},
     {{"迹线运算"}, {"关", "功率差(A-B)", "功率和(A+B)", "对数差(A-B+偏移)", "A+偏移"}},
     {{"操作数 A"}, {"迹线"}},
     {{"操作数 B"}, {"迹线"}},
     {{"偏移"}, {}}},
    // LG_RTSA_MRK
    {{{"选择标记"}, {"标记"}},
     {{"标记模式"}, {"关", "正常", "差值 Δ", "固定"}},
     {{"标记迹线"}, {"迹线"}},
     {{"标记频率", "标记周期", "标记时间", "反转时间", "标记Δ频率", "标记Δ周期", "标记Δ时间", "反转Δ时间"}, {}},
     {{"标记幅度"}, {}},
     {{"相对于"}, {"标记"}},
     {{"标记 ->"}, {"-> 中心频率", "-> 中心频率步进", "-> 起始频率", "-> 截止频率", "-> 参考电平"}},
     {{"属性"}, {}},
     {{"标记功能"}, {}},
     {{"全部关闭"}, {}},
     {{"标记列表"}, {"关", "开"}}},
    // LG_RTSA_PK
    {{{"标记频率", "标记周期", "标记时间", "反转时间", "标记Δ频率", "标记Δ周期", "标记Δ时间", "反转Δ时间"}, {}},
     {{"标记 ->"}, {"-> 中心频率", "-> 中心频率步进", "-> 起始频率", "-> 截止频率", "-> 参考电平"}},
     {{}, {"峰值搜索", "下一峰值", "左侧下一峰值", "右侧下一峰值", "最低峰值", "峰峰值搜索"}},
     {{"连续峰值搜索"}, {"关", "开"}},
     {{"峰值表"}, {"关", "开"}},
     {{"搜索 标准"}, {}}},
    // LG_RTSA_TG
    {},
    // LG_RTSA_MEAS
    {{{}, {"常规", "密度谱", "光谱", "密度光谱", "功率时间", "功率时间频谱", "功率时间光谱"}}},
    // LG_RTSA_MEAS_SET
    {{{"平均|保持次数"}, {}},
     {{"显示线"}, {"关", "开"}},
     {{"限值"}, {}},
     {{"密度谱"}, {}},
     {{"光谱"}, {}},
     {{"测量预置"}, {}}},
    // LG_RTSA_MRK_ATTR
    {{{"X轴刻度"}, {"频率", "周期", "时间", "反转时间"}},
     {{"X轴刻度"}, {"手动", "自动"}},
     {{"标记线"}, {"关", "开"}}},
    // LG_RTSA_MRK_FUNC
    {{{"标记功能"}, {"关闭", "标记噪声", "带内功率", "带内密度"}},
     {{"带内宽度"}, {}},
     {{"带内左侧"}, {}},
     {{"带内右侧"}, {}},
     {{"N dB点"}, {"关", "开"}}},
    // LG_RTSA_DENSITY
    {},
    // LG_RTSA_SPECTROGRAM
    {},
    // LG_RTSA_TOP
    {{{"输入阻抗: "}, {}},
     {{"衰减: "}, {}},
     {{"预放: "}, {}},
     {{"修正: "}, {}},
     {{"触发: "}, {}},
     {{"频率参考: "}, {"内部", "外部"}},
     {{"平均类型: "}, {"电压", "功率", "对数功率"}},
     {{"平均|保持: "}, {}},
     {{""}, {}}},
    // LG_RTSA_MEAS_SET_DENSITY
    density_ch,
    // LG_RTSA_MEAS_SET_SPECTROGRAM
    spectrogram_ch,
};
// Entry 9 of the Chinese pack. A lost text shows up when Chinese is selected: with only four math
// functions in the trace unit, the log would read L[0] M[9] U[4] I[5] sub name size[4 != 5]. The
// selection stays in force, and a lookup of the fifth function would then find nothing, so
// lg_sub_name_disp would show "---" in its place.
const lg_module_t& lg_mod_rtsa_ch = lg_mod_rtsa_ch_kept.table;

// The last two units are the shared Chinese ones, so editing density_ch or spectrogram_ch changes
// the panels of both languages. German texts of their own would need units with the same 9 and 8
// items and the same sub-text counts put in their place. In the marker attribute unit, items 0 and
// 1 carry the same name: the first chooses among four scales, the second between manual and
// automatic. A caller can tell them apart by number only, so their order must not change. The
// three empty units stay for the same reason as in the English table.
const lg_kept_t<lg_module_t> lg_mod_rtsa_ger_kept = {
    // LG_RTSA_FREQ
    {{{"Mittenfrequenz"}, {}},
     {{"Spanne"}, {}},
     {{"Startfrequenz"}, {}},
     {{"Stoppfrequenz"}, {}},
     {{"Frequenz-Offset"}, {}},
     {{"Volle Spanne"}, {}},
     {{"Letzte Spanne"}, {}},
     {{"CF Schritt"}, {"Manuell", "Auto"}},
     {{"Achse X"}, {}}},
    // LG_RTSA_AMP
    {{{"Ref Stufe"}, {}},
     {{"Dämpfung"}, {"Manuell", "Auto"}},
     {{"Vorverstärker"}, {"Aus", "An"}},
     {{"Skala/Div"}, {}},
     {{"Skala"}, {"Log", "Linear"}},
     {{"Y Achseneinheit"}, {"dBm", "dBmV", "dBμV", "V", "W"}},
     {{"Ref Stufe Offset"}, {}},
     {{"Impedanz"}, {"50Ω", "75Ω"}},
     {{"Kalibriersignal"}, {"Aus", "An"}}},
    // LG_RTSA_BW
    {{{"RBW"}, {"RBW 1", "RBW 2", "RBW 3", "RBW 4", "RBW 5", "RBW 6"}},
     {{"AUTO RBW"}, {"Manuell", "Auto"}},
     {{"RBW Filter Typ"}, {"Gauss", "Flattop", "Blackman Harris", "Rect", "Hann", "Kaiser"}}},
    // LG_RTSA_SW
    {{{"Sweep Zeit"}, {"Manuell", "Auto"}},
     {{"Sweep"}, {"Single", "Fortsetzen"}},
     {{"Single"}, {}},
     {{"Trigger Typ"}, {"Free Run", "Extern", "Power(Time)", "FMT"}},
     {{"Trigger Stufe"}, {}},
     {{"Trigger Flanke"}, {"Rising", "Falling"}},
     {{"Auslöseverzögerung"}, {}},
     {{"掩模设置"}, {}}},
    // LG_RTSA_TRACE
    {{{"Spur wählen"}, {"Spur"}},
     {{"Spur Typ"}, {"Leeren/Schreiben", "Durchschnitt", "Max Halten", "Min Halten"}},
     {{"Detektor"}, {"Probe", "Spitze", "Negativ", "有效值平均"}},
     {{"Update"}, {"Aus", "An"}},
     {{"Anzeige"}, {"Aus", "An"}},
     {{"Math Funktion"}, {"Aus", "Energie(A-B)", "Energie(A+B)", "Log(A-B+Offset)", "Log(A+Offset)"}},
     {{"Operand A"}, {"Spur"}},
     {{"Operand B"}, {"Spur"}},
     {{"Offset"}, {}}},
    // LG_RTSA_MRK
    {{{"Markierung Auswählen"}, {"Markierung"}},
     {{"Markierung Modus"}, {"Schlieẞen", "Normal", "Delta Δ", "Fest"}},
     {{"Markierungsspur"}, {"Spur"}},
     {{"Markerfrequenz", "Markierungszeitraum", "Markierungszeit", "Markierung Umgekehrte Zeit", "MarkierungΔFrequenz",
       "MarkierungΔZeitrum", "MarkierungΔZeit", "MarkierungΔInvZeit"},
      {}},
     {{"Marker Amplitude"}, {}},
     {{"Relativ zu"}, {"Markierung"}},
     {{"Markierung ->"}, {"-> CF", "-> CF Schritt", "-> Start", "-> Stopp", "-> Ref Lvl"}},
     {{"Eigenschaften"}, {}},
     {{"Funktion"}, {}},
     {{"Alle Markierung Aus"}, {}},
     {{"Markierung Tabelle"}, {"Aus", "An"}}},
    // LG_RTSA_PK
    {{{"Markerfrequenz", "Markierungszeitraum", "Markierungszeit", "Markierung Umgekehrte Zeit", "MarkierungΔFrequenz",
       "MarkierungΔZeitrum", "MarkierungΔZeit", "MarkierungΔInvZeit"},
      {}},
     {{"Markierung ->"}, {"-> CF", "-> CF Schritt", "-> Start", "-> Stopp", "-> Ref Lvl"}},
     {{},
      {"Spitze Suchen", "Nächste Spitze", "Nächste Spitze Links", "Nächste Spitze Rechts", "Min Spitze",
       "Spitze-Spitze Suchen"}},
     {{"Spitzensuche Fortsetzen"}, {"Aus", "An"}},
     {{"Spitze Tabelle"}, {"Aus", "An"}},
     {{"Suchkriterium"}, {}}},
    // LG_RTSA_TG
    {},
    // LG_RTSA_MEAS
    {{{}, {"Normal", "Density", "Spectrogram", "Density Spectrogram", "PvT", "PvT-Normal", "PvT Normal Spectrogram"}}},
    // LG_RTSA_MEAS_SET
    {{{"Spur Typ"}, {}},
     {{"Anzeigezeile"}, {"Aus", "An"}},
     {{"Grenzen"}, {}},
     {{"Density"}, {}},
     {{"Spectrogram"}, {}},
     {{"Voreingestellt Messen"}, {}}},
    // LG_RTSA_MRK_ATTR
    {{{"X Achsen Skala"}, {"Frequenz", "Zeitrum", "Zeit", "Umgekehrte Zeit"}},
     {{"X Achsen Skala"}, {"Manuell", "Auto"}},
     {{"Linien"}, {"Aus", "An"}}},
    // LG_RTSA_MRK_FUNC
    {{{"Band Funktion"}, {"Aus", "Markierung Rausch", "Band Energie", "Band Dichte"}},
     {{"Bandbreite"}, {}},
     {{"Band Links"}, {}},
     {{"Band Rechts"}, {}},
     {{"N dB"}, {"Aus", "An"}}},
    // LG_RTSA_DENSITY
    {},
    // LG_RTSA_SPECTROGRAM
    {},
    // LG_RTSA_TOP
    {{{"Impedanz: "}, {}},
     {{"Dämpfung: "}, {}},
     {{"Preamp: "}, {}},
     {{"Korrektur: "}, {}},
     {{"Trig: "}, {}},
     {{"Freq Ref: "}, {"In", "Ext"}},
     {{"Avg Typ: "}, {"Spannung", "Energie", "Log-Enrg"}},
     {{"Avg|Halten: "}, {}},
     {{""}, {}}},
    // LG_RTSA_MEAS_SET_DENSITY
    density_ch,
    // LG_RTSA_MEAS_SET_SPECTROGRAM
    spectrogram_ch,
};
// Switching to German does not touch items already fetched: a pointer into the English table stays
// valid and still reads English. A window gets the German text by asking again with the same
// numbers. Unit 8, item 0, sub-text 5 is "PvT Normal" in English and "PvT-Normal" here, which
// works only while both tables keep the same positions.
const lg_module_t& lg_mod_rtsa_ger = lg_mod_rtsa_ger_kept.table;

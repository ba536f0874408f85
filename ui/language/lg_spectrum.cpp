/*
 * Supplies the captions and option texts of the spectrum analyser screens in English, Chinese and
 * German. A table is a list of units, a unit a list of items, and an item a pair of text lists,
 * names first and sub-names second, so a text is reached by pack, unit, item and position. The
 * marker labels and marker-to items are built first, because the tables further down take their
 * texts from them at start-up. Each finished table is then offered to the rest of the program
 * through a const reference. Nothing ties the three tables together at compile time, so a change
 * of shape in one has to be repeated by hand in the other two.
 */
#include "ui/language/lg_spectrum.h"

// Windows take units and items by position, and a language change hands every control the item of the same
// position in the new pack, so all three tables have one shape. The menu items refuse other shapes: a
// switch needs a name and exactly two sub-names (the false state first: "Off" before "On", "Man" before
// "Auto"), a list or grid at least one sub-name, and a list read by a stored value has one sub-name per value.
// Item LG_SA_SW 4 has three names (the list's title, then the manual and the automatic switch texts);
// LG_SA_MRK 3 and LG_SA_PK 0 hold the marker X labels for the four X scales, normal marker then delta marker;
// LG_SA_PK 2 and LG_SA_MEAS 0 are grids without a caption and have no name. A list with one sub-name gives
// the stem of a numbered list ("Trace 1".."Trace 6"). The ninth top-bar cell has one empty name.
//
// Saved measurement files take the measurement, averaging, trace-type, detector and trace-math texts from
// the English table whatever the screen language: those English texts are part of the file format.
//
// The texts are the screens' own, oddities included (the German capital sharp s of "Schlieẞen" beside the
// "ß" of "Gauß", "Ampere" for the generator amplitude, "C/N Radio:"): keep them byte for byte.

namespace {

// The marker X labels and the marker-to actions serve the marker page and the peak page alike.
const std::vector<std::string> mrk_x_en = {"Marker Frequency", "Marker Period", "Marker Time", "Marker InvTime",
                                           "MarkerΔFrequency", "MarkerΔPeriod", "MarkerΔTime", "MarkerΔInvTime"};
// Sub-name k labels marker-to action k, counted from 0: position 1 is "-> CF Step" and position 4
// is "-> Ref Lvl". The same object fills item 6 of LG_SA_MRK and item 1 of LG_SA_PK, so an edit
// here shows on both pages, and an action wanted on one page alone needs an item of its own. Each
// text list takes a single pair of braces: a second pair around two literals would ask for one
// std::string built from two pointers, not for two texts.
const lg_item_t mrk_to_en = {{"Marker ->"}, {"-> CF", "-> CF Step", "-> Start", "-> Stop", "-> Ref Lvl"}};
// The normal label of X scale k sits at k and its delta label at k + 4, with the scales in the
// order of item 0 of LG_SA_MRK_ATTR. For the time scale, k = 2 gives "标记时间" and 2 + 4 = 6 gives
// "标记Δ时间". A fifth normal label put in at position 4 would push "标记Δ频率" to 5 and break that
// distance for every scale, so the normal and delta halves must grow together with the code that
// reads them.
const std::vector<std::string> mrk_x_ch = {"标记频率",  "标记周期",  "标记时间",  "反转时间",
                                           "标记Δ频率", "标记Δ周期", "标记Δ时间", "反转Δ时间"};
// The order has to match the English item, because the position and not the wording says which
// action is meant. If positions 2 and 3 were swapped in this list alone, it would still compile,
// but Chinese users would see "-> 截止频率" on the button that stands for the start frequency.
const lg_item_t mrk_to_ch = {{"标记 ->"},
                             {"-> 中心频率", "-> 中心频率步进", "-> 起始频率", "-> 截止频率", "-> 参考电平"}};
// The delta labels are written out because they can't be derived by putting a Δ into the normal
// ones: "Markerfrequenz" at 0 pairs with "MarkierungΔFrequenz" at 4, and "Markierung Umgekehrte
// Zeit" at 3 with "MarkierungΔInvZeit" at 7. When one half of a pair is reworded, the other has to
// be edited separately.
const std::vector<std::string> mrk_x_ger = {
    "Markerfrequenz",      "Markierungszeitraum", "Markierungszeit", "Markierung Umgekehrte Zeit",
    "MarkierungΔFrequenz", "MarkierungΔZeitrum",  "MarkierungΔZeit", "MarkierungΔInvZeit"};
// Texts that read the same as in English are still listed, since each one holds a position.
// Leaving out "-> Start" would move "-> Stopp" from 3 to 2 and "-> Ref Lvl" from 4 to 3, and the
// list would end one entry short.
const lg_item_t mrk_to_ger = {{"Markierung ->"}, {"-> CF", "-> CF Schritt", "-> Start", "-> Stopp", "-> Ref Lvl"}};

}  // namespace

// The LG_SA_ names inside the table are comments only, so a block moved out of its place still
// compiles and gives wrong texts. Captions are not unique and can't identify an item:
// LG_SA_MEAS_SET has "Avg Type" at 1 and 6, "Integ BW" at 7 and 13, "Noise BW" at 12 and 18, and
// "Offset Freq" at 14 and 19. The result units follow the order of the LG_SA_MEAS grid: sub-name
// k, for k from 1 to 8, has its unit at 11 + k, so "ACP" at 5 belongs to LG_SA_ACP at 16.
const lg_kept_t<lg_module_t> lg_mod_sa_en_kept = {
    // LG_SA_FREQ
    {{{"Center Frequency"}, {}},
     {{"Span"}, {}},
     {{"Start Freq"}, {}},
     {{"Stop Freq"}, {}},
     {{"Freq Offset"}, {}},
     {{"Span Ctrl"}, {"Full Span", "Zero Span", "Zoom Out", "Zoom In"}},
     {{"Last Span"}, {}},
     {{"CF Step"}, {"Man", "Auto"}},
     {{"Auto Tune"}, {}}},
    // LG_SA_AMP
    {{{"Ref Level"}, {}},
     {{"Attenuation"}, {"Man", "Auto"}},
     {{"Preamplifier"}, {"Off", "On"}},
     {{"Scale/Div"}, {}},
     {{"Scale"}, {"Log", "Line"}},
     {{"Y Axis Unit"}, {"dBm", "dBmV", "dBμV", "V", "W"}},
     {{"Ref Level Offset"}, {}},
     {{"Impedance"}, {"50Ω", "75Ω"}},
     {{"Correction"}, {}},
     {{"CalSig"}, {"Off", "On"}}},
    // LG_SA_BW
    {{{"RBW"}, {"Man", "Auto"}},
     {{"VBW"}, {"Man", "Auto"}},
     {{"VBW:3dB RBW"}, {}},
     {{"RBW Filter Type"}, {"Gauss", "Flattop"}}},
    // LG_SA_SW
    {{{"Sweep Time"}, {"Man", "Auto"}},
     {{"Sweep Type Rule"}, {"Normal", "Accuracy"}},
     {{"Sweep"}, {"Single", "Cont"}},
     {{"Single"}, {}},
     {{"Sweep Mode", "Man", "Auto"}, {"Swept", "FFT"}},
     {{"Points"}, {}},
     {{"Demod"}, {"Off", "FM", "AM"}},
     {{"Demod Time"}, {}},
     {{"Volume"}, {}},
     {{"Trigger Type"}, {"Free Run", "External", "Video"}},
     {{"Trigger Level"}, {}},
     {{"Trigger Edge"}, {"Rising", "Falling"}},
     {{"Trigger Delay"}, {}}},
    // LG_SA_TRACE
    {{{"Select Trace"}, {"Trace"}},
     {{"Trace Type"}, {"Clear/Write", "Average", "Max Hold", "Min Hold"}},
     {{"Detector"}, {"Sample", "Peak", "Negative", "Normal", "Average"}},
     {{"Update"}, {"Off", "On"}},
     {{"Display"}, {"Off", "On"}},
     {{"Math Function"}, {"Off", "Power(A-B)", "Power(A+B)", "Log(A-B+Offset)", "Log(A+Offset)"}},
     {{"Operand A"}, {"Trace"}},
     {{"Operand B"}, {"Trace"}},
     {{"Offset"}, {}}},
    // LG_SA_MRK
    {{{"Select Marker"}, {"Marker"}},
     {{"Marker Mode"}, {"Close", "Normal", "Delta Δ", "Fixed"}},
     {{"Marker Trace"}, {"Trace"}},
     {mrk_x_en, {}},
     {{"Marker Amplitude"}, {}},
     {{"Relative To"}, {"Marker"}},
     mrk_to_en,
     {{"Properties"}, {}},
     {{"Function"}, {}},
     {{"All Markers Off"}, {}},
     {{"Marker Table"}, {"Off", "On"}}},
    // LG_SA_PK
    {{mrk_x_en, {}},
     mrk_to_en,
     {{}, {"PK Search", "Next PK", "Next PK Left", "Next PK Right", "Min Pk", "Pk-Pk Search"}},
     {{"Continue Peak Search"}, {"Off", "On"}},
     {{"Peak Table"}, {"Off", "On"}},
     {{"Search Criteria"}, {}}},
    // LG_SA_TG
    {{{"TG"}, {"Off", "On"}}, {{"Ampt"}, {}}, {{"Offset"}, {}}, {{"Normalize"}, {}}},
    // LG_SA_MEAS
    {{{},
      {"Swept SA", "Channel Power", "T-power", "Occupied BW", "TOI", "ACP", "Spectrum Monitor", "CNR", "Harmonics"}}},
    // LG_SA_MEAS_SET
    {{{"Avg|Hold Number"}, {}},
     {{"Avg Type"}, {"Voltage", "Power", "Log-Pwr"}},
     {{"Display Line"}, {"Off", "On"}},
     {{"Limits"}, {}},
     {{"Avg|Hold Num"}, {"Off", "On"}},
     {{"Avg Mode"}, {"Exponential", "Repeat"}},
     {{"Avg Type"}, {"Voltage", "Power", "Log-Pwr"}},
     {{"Integ BW"}, {}},
     {{"Start Time"}, {}},
     {{"Stop Time"}, {}},
     {{"% of OBW Power"}, {}},
     {{"x dB"}, {}},
     {{"Noise BW"}, {}},
     {{"Integ BW"}, {}},
     {{"Offset Freq"}, {}},
     {{"Offset Side"}, {"Both", "Neg", "Pos"}},
     {{"Display Trace"}, {}},
     {{"Carrier BW"}, {}},
     {{"Noise BW"}, {}},
     {{"Offset Freq"}, {}},
     {{"Fundamental"}, {}},
     {{"Harmonics"}, {}},
     {{"Dwell Time"}, {}},
     {{"Meas Preset"}, {}}},
    // LG_SA_MRK_ATTR
    {{{"X Axis Scale"}, {"Frequency", "Period", "Time", "Inverse Time"}},
     {{"X Axis Scale"}, {"Man", "Auto"}},
     {{"Lines"}, {"Off", "On"}}},
    // LG_SA_MRK_FUNC
    {{{"Band Function"}, {"Off", "Marker Noise", "Band Power", "Band Density"}},
     {{"Band Span"}, {}},
     {{"Band Left"}, {}},
     {{"Band Right"}, {}},
     {{"N dB"}, {"Off", "On"}},
     {{"Counter"}, {"Off", "On"}},
     {{"Counter Gate"}, {"Man", "Auto"}}},
    // LG_SA_CHPWR
    {{{"Channel power"}, {"Total Channel Power:", "Total Power Spectral Density:"}}},
    // LG_SA_TPWR
    {{{"T-Power"}, {"Total Power:"}}},
    // LG_SA_OBW
    {{{"Occupied Bandwidth"},
      {"Occupied Bandwidth:", "Transmit Freq Error:", "X dB Bandwidth:", "Total Power:", "% of OBW Power:", "x dB:"}}},
    // LG_SA_TOI
    {{{"TOI"},
      {"Frequency", "Amplitude", "Amplitude(Δ)", "TOI", "Lower 3rd:", "Lower Tone:", "Upper Tone:", "Upper 3rd:"}}},
    // LG_SA_ACP
    {{{"Adjacent Channel Power"}, {"Total Car Pwr:", "Lower:", "Upper:"}}},
    // LG_SA_MON
    {{{"Spectrum Monitor"}, {}}},
    // LG_SA_CNR
    {{{"Carrier Noise Ratio"}, {"Carrier Power:", "Noise Power:", "C/N Radio:"}}},
    // LG_SA_HAR
    {{{"Harmonics"}, {"Frequency", "Amplitude"}}},
    // LG_SA_TOP
    {{{"Impedance: "}, {}},
     {{"Atten: "}, {}},
     {{"Preamp: "}, {}},
     {{"Correction: "}, {}},
     {{"Trig: "}, {}},
     {{"Freq Ref: "}, {"In", "Ext"}},
     {{"Avg Type: "}, {"Voltage", "Power", "Log-Pwr"}},
     {{"Avg|Hold: "}, {}},
     {{""}, {}}},
};
// Binds to the table inside the holder, so readers share one set of texts. The strings and vectors
// are built during program start-up, and C++ fixes no order between the start-up code of different
// source files. A global object elsewhere must therefore not read texts through this name in its
// own constructor; reading them once main has begun avoids the question.
const lg_module_t& lg_mod_sa_en = lg_mod_sa_en_kept.table;

// Items 0 and 4 of LG_SA_MEAS_SET carry the same caption here, "平均|保持次数", where the English table
// tells them apart as "Avg|Hold Number" and "Avg|Hold Num". Only their sub-names differ: item 0
// has none and item 4 is an off/on switch, so swapping them would give a switch no texts. In
// LG_SA_TOI the sub-names from position 3 on stay in English and still hold their places, which
// keeps the list at eight entries like the other two.
const lg_kept_t<lg_module_t> lg_mod_sa_ch_kept = {
    // LG_SA_FREQ
    {{{"中心频率"}, {}},
     {{"扫宽"}, {}},
     {{"起始频率"}, {}},
     {{"截止频率"}, {}},
     {{"频率偏移"}, {}},
     {{"扫宽控制"}, {"全扫宽", "零扫宽", "缩小", "放大"}},
     {{"上次扫宽"}, {}},
     {{"中心频率步进"}, {"手动", "自动"}},
     {{"自动调谐"}, {}}},
    // LG_SA_AMP
    {{{"参考电平"}, {}},
     {{"输入衰减"}, {"手动", "自动"}},
     {{"前置放大器"}, {"关", "开"}},
     {{"刻度"}, {}},
     {{"显示刻度"}, {"对数", "线性"}},
     {{"Y轴单位"}, {"dBm", "dBmV", "dBμV", "V", "W"}},
     {{"参考电平偏移"}, {}},
     {{"阻抗"}, {"50Ω", "75Ω"}},
     {{"修正"}, {}},
     {{"校准信号"}, {"关", "开"}}},
    // LG_SA_BW
    {{{"分辨率带宽RBW"}, {"手动", "自动"}},
     {{"视频带宽VBW"}, {"手动", "自动"}},
     {{"VBW:3dB RBW"}, {}},
     {{"RBW滤波器类型"}, {"高斯窗", "平顶窗"}}},
    // LG_SA_SW
    {{{"扫描时间"}, {"手动", "自动"}},
     {{"扫描时间规则"}, {"普通", "精确"}},
     {{"扫描/测量"}, {"单次", "连续"}},
     {{"单次"}, {}},
     {{"扫描模式", "手动", "自动"}, {"扫频", "FFT"}},
     {{"点数"}, {}},
     {{"解调"}, {"关闭", "FM", "AM"}},
     {{"解调时间"}, {}},
     {{"音量"}, {}},
     {{"触发类型"}, {"自由触发", "外部触发", "视频触发"}},
     {{"触发电平"}, {}},
     {{"触发边沿"}, {"上升沿", "下降沿"}},
     {{"触发延时"}, {}}},
    // LG_SA_TRACE
    {{{"选择迹线"}, {"迹线"}},
     {{"迹线类型"}, {"刷新", "迹线平均", "最大保持", "最小保持"}},
     {{"检波器"}, {"采样", "峰值", "负峰值", "常态检波", "平均"}},
     {{"更新"}, {"关", "开"}},
     {{"显示"}, {"关", "开"}},
     {{"迹线运算"}, {"关", "功率差(A-B)", "功率和(A+B)", "对数差(A-B+偏移)", "A+偏移"}},
     {{"操作数 A"}, {"迹线"}},
     {{"操作数 B"}, {"迹线"}},
     {{"偏移"}, {}}},
    // LG_SA_MRK
    {{{"选择标记"}, {"标记"}},
     {{"标记模式"}, {"关", "正常", "差值 Δ", "固定"}},
     {{"标记迹线"}, {"迹线"}},
     {mrk_x_ch, {}},
     {{"标记幅度"}, {}},
     {{"相对于"}, {"标记"}},
     mrk_to_ch,
     {{"属性"}, {}},
     {{"标记功能"}, {}},
     {{"全部关闭"}, {}},
     {{"标记列表"}, {"关", "开"}}},
    // LG_SA_PK
    {{mrk_x_ch, {}},
     mrk_to_ch,
     {{}, {"峰值搜索", "下一峰值", "左侧下一峰值", "右侧下一峰值", "最低峰值", "峰峰值搜索"}},
     {{"连续峰值搜索"}, {"关", "开"}},
     {{"峰值表"}, {"关", "开"}},
     {{"搜索 标准"}, {}}},
    // LG_SA_TG
    {{{"跟踪源"}, {"关", "开"}}, {{"幅度"}, {}}, {{"偏移"}, {}}, {{"归一化"}, {}}},
    // LG_SA_MEAS
    {{{}, {"频谱扫描", "通道功率", "时域功率", "占用带宽", "三阶交调", "相邻信道功率", "频谱监测", "载噪比", "谐波"}}},
    // LG_SA_MEAS_SET
    {{{"平均|保持次数"}, {}},
     {{"平均类型"}, {"电压", "功率", "对数功率"}},
     {{"显示线"}, {"关", "开"}},
     {{"限值"}, {}},
     {{"平均|保持次数"}, {"关", "开"}},
     {{"平均模式"}, {"指数", "重复"}},
     {{"平均类型"}, {"电压", "功率", "对数功率"}},
     {{"积分带宽"}, {}},
     {{"开始时间"}, {}},
     {{"结束时间"}, {}},
     {{"% OBW 功率"}, {}},
     {{"x dB"}, {}},
     {{"噪声带宽"}, {}},
     {{"积分带宽"}, {}},
     {{"偏移频率"}, {}},
     {{"偏移侧"}, {"两边", "负", "正"}},
     {{"显示迹线"}, {}},
     {{"载波带宽"}, {}},
     {{"噪声带宽"}, {}},
     {{"偏移频率"}, {}},
     {{"基础谐波"}, {}},
     {{"谐波"}, {}},
     {{"驻留时间"}, {}},
     {{"测量预置"}, {}}},
    // LG_SA_MRK_ATTR
    {{{"X轴刻度"}, {"频率", "周期", "时间", "反转时间"}}, {{"X轴刻度"}, {"手动", "自动"}}, {{"标记线"}, {"关", "开"}}},
    // LG_SA_MRK_FUNC
    {{{"标记功能"}, {"关闭", "标记噪声", "带内功率", "带内密度"}},
     {{"带内宽度"}, {}},
     {{"带内左侧"}, {}},
     {{"带内右侧"}, {}},
     {{"N dB点"}, {"关", "开"}},
     {{"频率计"}, {"关", "开"}},
     {{"频率计门限"}, {"手动", "自动"}}},
    // LG_SA_CHPWR
    {{{"通道功率"}, {"总功率:", "总功率谱密度:"}}},
    // LG_SA_TPWR
    {{{"时域功率"}, {"总功率:"}}},
    // LG_SA_OBW
    {{{"占用带宽"}, {"占用带宽:", "发射频率误差:", "X dB带宽:", "总功率:", "% OBW 功率:", "x dB:"}}},
    // LG_SA_TOI
    {{{"三阶交调"}, {"频率", "幅度", "幅度(Δ)", "TOI", "Lower 3rd:", "Lower Tone:", "Upper Tone:", "Upper 3rd:"}}},
    // LG_SA_ACP
    {{{"相邻信道功率"}, {"载波功率:", "较低:", "较高:"}}},
    // LG_SA_MON
    {{{"频谱监测"}, {}}},
    // LG_SA_CNR
    {{{"载噪比"}, {"载波功率:", "噪声功率:", "载噪比:"}}},
    // LG_SA_HAR
    {{{"谐波"}, {"频率", "幅度"}}},
    // LG_SA_TOP
    {{{"输入阻抗: "}, {}},
     {{"衰减: "}, {}},
     {{"预放: "}, {}},
     {{"修正: "}, {}},
     {{"触发: "}, {}},
     {{"频率参考: "}, {"内部", "外部"}},
     {{"平均类型: "}, {"电压", "功率", "对数功率"}},
     {{"平均|保持: "}, {}},
     {{""}, {}}},
};
// A reference can't be made to name another table later, so a language change means choosing among
// the three references, for instance through a pointer, and never assigning to this one. The const
// keeps a reader from altering texts that other controls use as well.
const lg_module_t& lg_mod_sa_ch = lg_mod_sa_ch_kept.table;

// The average types appear in three items that must stay in step: items 1 and 6 of LG_SA_MEAS_SET
// and item 6 of LG_SA_TOP. The wording differs, "Stromspannung" against "Spannung" and
// "Log-Energie" against "Log-Enrg", but the positions agree, so a fourth type needs a new last
// sub-name in all three, in every language. Top-bar names end in a blank after the colon, which is
// part of the text. Lengths in bytes exceed lengths in characters: in UTF-8 "Schlieẞen" has 9
// characters but takes 11 bytes, which matters wherever a text is cut or copied into a fixed
// buffer.
const lg_kept_t<lg_module_t> lg_mod_sa_ger_kept = {
    // LG_SA_FREQ
    {{{"Mittenfrequenz"}, {}},
     {{"Spanne"}, {}},
     {{"Startfrequenz"}, {}},
     {{"Stoppfrequenz"}, {}},
     {{"Frequenz-Offset"}, {}},
     {{"Spanne Ctrl"}, {"Volle Spanne", "Nullspanne", "Rauszommen", "Hineinzommen"}},
     {{"Letzte Spanne"}, {}},
     {{"CF Schritt"}, {"Manuell", "Auto"}},
     {{"Auto Abstimmung"}, {}}},
    // LG_SA_AMP
    {{{"Ref Stufe"}, {}},
     {{"Dämpfung"}, {"Manuell", "Auto"}},
     {{"Vorverstärker"}, {"Aus", "An"}},
     {{"Skala/Div"}, {}},
     {{"Skala"}, {"Log", "Linear"}},
     {{"Y Achseneinheit"}, {"dBm", "dBmV", "dBμV", "V", "W"}},
     {{"Ref Stufe Offset"}, {}},
     {{"Impedanz"}, {"50Ω", "75Ω"}},
     {{"Korrektur"}, {}},
     {{"Kalibriersignal"}, {"Aus", "An"}}},
    // LG_SA_BW
    {{{"RBW"}, {"Manuell", "Auto"}},
     {{"VBW"}, {"Manuell", "Auto"}},
     {{"VBW:3dB RBW"}, {}},
     {{"RBW Filter Typ"}, {"Gauß", "Flach"}}},
    // LG_SA_SW
    {{{"Sweep Zeit"}, {"Manuell", "Auto"}},
     {{"Sweep Typ Regel"}, {"Normal", "Genauigkeit"}},
     {{"Sweep"}, {"Single", "Fortsetzen"}},
     {{"Single"}, {}},
     {{"Sweep Modus", "Manuell", "Auto"}, {"Sweep", "FFT"}},
     {{"Punkte"}, {}},
     {{"Demod"}, {"Aus", "FM", "AM"}},
     {{"Demod Zeit"}, {}},
     {{"Volumen"}, {}},
     {{"Trigger Typ"}, {"Free Run", "Extern", "Video"}},
     {{"Trigger Stufe"}, {}},
     {{"Trigger Flanke"}, {"Rising", "Falling"}},
     {{"Auslöseverzögerung"}, {}}},
    // LG_SA_TRACE
    {{{"Spur wählen"}, {"Spur"}},
     {{"Spur Typ"}, {"Leeren/Schreiben", "Durchschnitt", "Max Halten", "Min Halten"}},
     {{"Detektor"}, {"Probe", "Spitze", "Negativ", "Normal", "Durchschnitt"}},
     {{"Update"}, {"Aus", "An"}},
     {{"Anzeige"}, {"Aus", "An"}},
     {{"Math Funktion"}, {"Aus", "Energie(A-B)", "Energie(A+B)", "Log(A-B+Offset)", "Log(A+Offset)"}},
     {{"Operand A"}, {"Spur"}},
     {{"Operand B"}, {"Spur"}},
     {{"Offset"}, {}}},
    // LG_SA_MRK
    {{{"Markierung Auswählen"}, {"Markierung"}},
     {{"Markierung Modus"}, {"Schlieẞen", "Normal", "Delta Δ", "Fest"}},
     {{"Markierungsspur"}, {"Spur"}},
     {mrk_x_ger, {}},
     {{"Marker Amplitude"}, {}},
     {{"Relativ zu"}, {"Markierung"}},
     mrk_to_ger,
     {{"Eigenschaften"}, {}},
     {{"Funktion"}, {}},
     {{"Alle Markierung Aus"}, {}},
     {{"Markierung Tabelle"}, {"Aus", "An"}}},
    // LG_SA_PK
    {{mrk_x_ger, {}},
     mrk_to_ger,
     {{},
      {"Spitze Suchen", "Nächste Spitze", "Nächste Spitze Links", "Nächste Spitze Rechts", "Min Spitze",
       "Spitze-Spitze Suchen"}},
     {{"Spitzensuche Fortsetzen"}, {"Aus", "An"}},
     {{"Spitze Tabelle"}, {"Aus", "An"}},
     {{"Suchkriterium"}, {}}},
    // LG_SA_TG
    {{{"TG"}, {"Aus", "An"}}, {{"Ampere"}, {}}, {{"Offset"}, {}}, {{"Normalisieren"}, {}}},
    // LG_SA_MEAS
    {{{},
      {"Gefegt SA", "Kanalleistung", "T-Leistung", "Besetzt BW", "TOI", "ACP", "Spektrum Monitor", "CNR",
       "Harmonische"}}},
    // LG_SA_MEAS_SET
    {{{"Durchschn.|Nummer Halten"}, {}},
     {{"Durchschn. Typ"}, {"Stromspannung", "Energie", "Log-Energie"}},
     {{"Anzeigezeile"}, {"Aus", "An"}},
     {{"Grenzen"}, {}},
     {{"Durchschn.|Nummer Halten"}, {"Aus", "An"}},
     {{"Durchschn. Modus"}, {"Exponentiell", "Wiederholen"}},
     {{"Durchschn. Typ"}, {"Stromspannung", "Energie", "Log-Energie"}},
     {{"Integ BW"}, {}},
     {{"Start Zeit"}, {}},
     {{"Stopp Zeit"}, {}},
     {{"% of OBW Energie"}, {}},
     {{"x dB"}, {}},
     {{"Rauschen BW"}, {}},
     {{"Integ BW"}, {}},
     {{"Offset Frequenz"}, {}},
     {{"Offset Side"}, {"Both", "Neg", "Pos"}},
     {{"Spuren anzeigen"}, {}},
     {{"Carrier BW"}, {}},
     {{"Noise BW"}, {}},
     {{"Offset Frequenz"}, {}},
     {{"Grundlegend"}, {}},
     {{"Harmonics"}, {}},
     {{"Verweilzeit"}, {}},
     {{"Voreingestellt Messen"}, {}}},
    // LG_SA_MRK_ATTR
    {{{"X Achsen Skala"}, {"Frequenz", "Zeitrum", "Zeit", "Umgekehrte Zeit"}},
     {{"X Achsen Skala"}, {"Manuell", "Auto"}},
     {{"Linien"}, {"Aus", "An"}}},
    // LG_SA_MRK_FUNC
    {{{"Band Funktion"}, {"Aus", "Markierung Rausch", "Band Energie", "Band Dichte"}},
     {{"Bandbreite"}, {}},
     {{"Band Links"}, {}},
     {{"Band Rechts"}, {}},
     {{"N dB"}, {"Aus", "An"}},
     {{"Zähler"}, {"Aus", "An"}},
     {{"Zähler Gate"}, {"Manuell", "Auto"}}},
    // LG_SA_CHPWR
    {{{"Kanalleistung"}, {"Gesamtkanalleistung:", "Totale Energie Spektrale Dichte:"}}},
    // LG_SA_TPWR
    {{{"T-Energie"}, {"Totale Energie:"}}},
    // LG_SA_OBW
    {{{"Belegte Bandbreite"},
      {"Belegte Bandbreite:", "Übertragungsfrequenzfehler:", "X dB Bandbreite:", "Totale Energie:", "% of OBW Energie:",
       "x dB:"}}},
    // LG_SA_TOI
    {{{"TOI"},
      {"Frequenz", "Amplitude", "Amplitude(Δ)", "TOI", "Lower 3rd:", "Lower Tone:", "Upper Tone:", "Upper 3rd:"}}},
    // LG_SA_ACP
    {{{"Nachbarkanalleistung"}, {"Totale Car Pwr:", "Niedriger:", "Oberer:"}}},
    // LG_SA_MON
    {{{"Spektrum Monitor"}, {}}},
    // LG_SA_CNR
    {{{"Trägerrauschverhältis"}, {"Trägerleistung:", "Rauschleistung:", "C/N Radio:"}}},
    // LG_SA_HAR
    {{{"Harmonics"}, {"Frequenz", "Amplitude"}}},
    // LG_SA_TOP
    {{{"Impedanz: "}, {}},
     {{"Dämpfung: "}, {}},
     {{"Preamp: "}, {}},
     {{"Korrektur: "}, {}},
     {{"Trig: "}, {}},
     {{"Freq Ref: "}, {"In", "Ext"}},
     {{"Avg Typ: "}, {"Spannung", "Energie", "Log-Enrg"}},
     {{"Avg|Halten: "}, {}},
     {{""}, {}}},
};
// A new item does least harm at the end of its unit, where the existing positions stay as they
// are. Put in at position 2 of a nine-item unit such as LG_SA_FREQ, it would move items 2 to 8 to
// 3 to 9, and code using the old numbers would show a neighbour's caption. The compiler can't
// catch a table that was forgotten, because the number of entries is not part of the type.
const lg_module_t& lg_mod_sa_ger = lg_mod_sa_ger_kept.table;

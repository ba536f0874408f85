#include "ui/language/lg_ad.h"

// Windows take units and items by position, and a language change hands every control the item of the same
// position in the new pack, so all three tables have one shape. Switches have exactly two sub-names, the
// false state first; lists and grids list their options by stored value. Items LG_AD_MRK 3 and LG_AD_PEAK 0
// hold the marker position labels (frequency, time, delta frequency, delta time); the grids and the result
// texts have no name. LG_AD_BW 2 is shown as a value button, so its two sub-names never appear. The result
// rows of LG_AD_RESULT 3 to 6 (5, 6, 6 and 4 of them) are what the result window expects of each kind.
//
// The texts are the screens' own, oddities included (English words in the German and Chinese tables, German
// "Schließen" here against "Schlieẞen" in the SA table): keep them byte for byte.

namespace {

// The marker position labels serve the marker page and the peak page alike.
const std::vector<std::string> mrk_x_en = {"Marker Frequency", "Marker Time", "MarkerΔFrequency", "MarkerΔTime"};
const std::vector<std::string> mrk_x_ch = {"标记频率", "标记时间", "标记Δ频率", "标记Δ时间"};
const std::vector<std::string> mrk_x_ger = {"Markerfrequenz", "Markierungszeit", "MarkierungΔFrequenz",
                                            "MarkierungΔZeit"};

}  // namespace

const lg_kept_t<lg_module_t> lg_mod_ad_en_kept = {
    // LG_AD_FREQ
    {{{"Center Frequency"}, {}},
     {{"Span"}, {}},
     {{"AF Start Freq"}, {}},
     {{"AF Stop Freq"}, {}},
     {{"CF Step"}, {"Man", "Auto"}}},
    // LG_AD_AMP
    {{{"Ref Value"}, {}},
     {{"Scale/Div"}, {}},
     {{"Ref Value"}, {}},
     {{"Scale/Div"}, {}},
     {{"Ref Value"}, {}},
     {{"Scale/Div"}, {}},
     {{"Scale Type"}, {"Log", "Line"}},
     {{"Attenuation"}, {"Man", "Auto"}},
     {{"Preamplifier"}, {"Off", "On"}},
     {{"Impedance"}, {"50Ω", "75Ω"}}},
    // LG_AD_BW
    {{{"RF Res BW"}, {"Man", "Auto"}}, {{"AF Res BW"}, {"Man", "Auto"}}, {{"Channel BW"}, {"Off", "On"}}},
    // LG_AD_SW
    {{{"Demod Wfm Sweep Time"}, {}},
     {{"Demod Time"}, {"Man", "Auto"}},
     {{"Sweep"}, {"Single", "Cont"}},
     {{"Single"}, {}}},
    // LG_AD_MRK
    {{{"Select Marker"}, {"Marker"}},
     {{"Marker Mode"}, {"Close", "Normal", "Delta Δ", "Fixed"}},
     {{"Marker Trace"}, {"RF Spectrum", "Demod", "Demod Avg", "Demod Max", "Demod Min", "AF Spectrum"}},
     {mrk_x_en, {}},
     {{"Marker Amplitude"}, {}},
     {{"Relative To"}, {"Marker"}},
     {{"All Markers Off"}, {}},
     {{"Marker Table"}, {"Off", "On"}}},
    // LG_AD_PEAK
    {{mrk_x_en, {}}, {{}, {"PK Search", "Next PK", "Next PK Left", "Next PK Right", "Min Pk", "Pk-Pk Search"}}},
    // LG_AD_MEAS
    {{{}, {"AM", "FM", "ΦM", "FM Stereo/RDS"}}},
    // LG_AD_MEAS_SET
    {{{"Avg|Hold Num"}, {"Off", "On"}},
     {{"Audio"}, {"Off", "On"}},
     {{"Volume"}, {}},
     {{"Lowpass Filter"}, {"Off", "300 Hz", "3 kHz", "15 kHz", "30 kHz", "80 kHz", "100 kHz", "300 kHz"}},
     {{"Highpass Filter"}, {"Off", "20 Hz", "50 Hz", "300 Hz", "400 Hz"}},
     {{"Bandpass Filter"},
      {"Off", "A-Weighted", "C-Weighted", "CCIR-1k Weighted", "CCIR-2k Weighted", "CCIR Unweighted", "CCITT",
       "C-Message"}},
     {{"Meas Preset"}, {}},
     {{"Meas Restart"}, {}}},
    // LG_AD_RESULT
    {{{}, {"AM Mod Depth", "FM Deviation", "Fai M radians", "Deviation"}},
     {{}, {"Current", "Average", "Max Hold"}},
     {{}, {"Peak+", "Peak-", "(Pk-Pk)/2", "RMS"}},
     {{}, {"Carrier Power", "Modulation Rate", "SINAD", "Distortion/Total Vrms", "THD"}},
     {{}, {"Carrier Power", "Carrier Freq Err", "Modulation Rate", "SINAD", "Distortion/Total Vrms", "THD"}},
     {{}, {"Carrier Power", "Carrier Freq Err", "Modulation Rate", "SINAD", "Distortion/Total Vrms", "THD"}},
     {{}, {"Carrier Power", "Carrier Freq Err", "SINAD", "Distortion/Total Vrms"}}},
    // LG_AD_TOP
    {{{"Center Freq: "}, {}},
     {{"Trig: "}, {"Free Run", "Extern", "Video"}},
     {{"Atten: "}, {}},
     {{"Channel BW: "}, {}},
     {{"Demod Time: "}, {}},
     {{"Avg|Hold: "}, {}},
     {{"LPF: "}, {}},
     {{"HPF: "}, {}},
     {{"BPF: "}, {}}},
};
const lg_module_t& lg_mod_ad_en = lg_mod_ad_en_kept.table;

const lg_kept_t<lg_module_t> lg_mod_ad_ch_kept = {
    // LG_AD_FREQ
    {{{"中心频率"}, {}},
     {{"扫宽"}, {}},
     {{"AF 起始频率"}, {}},
     {{"AF 截止频率"}, {}},
     {{"中心频率步进"}, {"手动", "自动"}}},
    // LG_AD_AMP
    {{{"参考值"}, {}},
     {{"刻度"}, {}},
     {{"参考值"}, {}},
     {{"刻度"}, {}},
     {{"参考值"}, {}},
     {{"刻度"}, {}},
     {{"刻度类型"}, {"对数", "线性"}},
     {{"输入衰减"}, {"手动", "自动"}},
     {{"前置放大器"}, {"关", "开"}},
     {{"阻抗"}, {"50Ω", "75Ω"}}},
    // LG_AD_BW
    {{{"RF分辨率带宽"}, {"手动", "自动"}}, {{"AF分辨率带宽"}, {"手动", "自动"}}, {{"解调带宽"}, {"关", "开"}}},
    // LG_AD_SW
    {{{"解调窗口扫描时间"}, {}}, {{"解调时间"}, {"手动", "自动"}}, {{"扫描/测量"}, {"单次", "连续"}}, {{"单次"}, {}}},
    // LG_AD_MRK
    {{{"选择标记"}, {"标记"}},
     {{"标记模式"}, {"关", "正常", "差值 Δ", "固定"}},
     {{"标记迹线"}, {"RF", "解调", "解调平均", "解调最大保持", "解调最小保持", "AF"}},
     {mrk_x_ch, {}},
     {{"标记幅度"}, {}},
     {{"相对于"}, {"标记"}},
     {{"全部关闭"}, {}},
     {{"标记列表"}, {"关", "开"}}},
    // LG_AD_PEAK
    {{mrk_x_ch, {}}, {{}, {"峰值搜索", "下一峰值", "左侧下一峰值", "右侧下一峰值", "最低峰值", "峰峰值搜索"}}},
    // LG_AD_MEAS
    {{{}, {"调幅", "调频", "ΦM", "FM Stereo/RDS"}}},
    // LG_AD_MEAS_SET
    {{{"平均|保持次数"}, {"关", "开"}},
     {{"音频播放"}, {"关", "开"}},
     {{"音量"}, {}},
     {{"低通滤波器"}, {"关", "300 Hz", "3 kHz", "15 kHz", "30 kHz", "80 kHz", "100 kHz", "300 kHz"}},
     {{"高通滤波器"}, {"关", "20 Hz", "50 Hz", "300 Hz", "400 Hz"}},
     {{"带通滤波器"}, {"关", "A计权", "C计权", "CCIR-1k计权", "CCIR-2k计权", "CCIR无计权", "CCITT", "C-Message"}},
     {{"测量预置"}, {}},
     {{"测量重启"}, {}}},
    // LG_AD_RESULT
    {{{}, {"AM调制深度", "FM频偏", "Fai M radians", "Deviation"}},
     {{}, {"当前", "平均", "最大保持"}},
     {{}, {"正峰", "负峰", "(Pk-Pk)/2", "均方根"}},
     {{}, {"载波功率", "调制频率", "信纳比", "调制失真", "总谐波失真"}},
     {{}, {"载波功率", "载波频率偏移", "调制频率", "信纳比", "调制失真", "总谐波失真"}},
     {{}, {"载波功率", "载波频率偏移", "调制频率", "信纳比", "调制失真", "总谐波失真"}},
     {{}, {"载波功率", "载波频率偏移", "信纳比", "调制失真"}}},
    // LG_AD_TOP
    {{{"中心频率: "}, {}},
     {{"触发: "}, {"自由触发", "外部触发", "视频触发"}},
     {{"衰减: "}, {}},
     {{"解调带宽: "}, {}},
     {{"解调时间: "}, {}},
     {{"平均|保持: "}, {}},
     {{"低通滤波器: "}, {}},
     {{"高通滤波器: "}, {}},
     {{"带通滤波器: "}, {}}},
};
const lg_module_t& lg_mod_ad_ch = lg_mod_ad_ch_kept.table;

const lg_kept_t<lg_module_t> lg_mod_ad_ger_kept = {
    // LG_AD_FREQ
    {{{"Mittenfrequenz"}, {}},
     {{"Spanne"}, {}},
     {{"AF Startfrequenz"}, {}},
     {{"AF Stoppfrequenz"}, {}},
     {{"CF Schritt"}, {"Manuell", "Auto"}}},
    // LG_AD_AMP
    {{{"Ref Wert"}, {}},
     {{"Skala/Div"}, {}},
     {{"Ref Wert"}, {}},
     {{"Skala/Div"}, {}},
     {{"Ref Wert"}, {}},
     {{"Skala/Div"}, {}},
     {{"Skala Typ"}, {"Log", "Linear"}},
     {{"Dämpfung"}, {"Manuell", "Auto"}},
     {{"Vorverstärker"}, {"Aus", "An"}},
     {{"Impedanz"}, {"50Ω", "75Ω"}}},
    // LG_AD_BW
    {{{"RF Res Bandbreite"}, {"Manuell", "Auto"}},
     {{"AF Res Bandbreite"}, {"Manuell", "Auto"}},
     {{"Kanal Bandbreite"}, {"Aus", "An"}}},
    // LG_AD_SW
    {{{"Demodierte Wfm Sweep Zeit"}, {}},
     {{"Demod-Zeit"}, {"Manuell", "Auto"}},
     {{"Sweep"}, {"Single", "Fortsetzen"}},
     {{"Single"}, {}}},
    // LG_AD_MRK
    {{{"Markierung Auswählen"}, {"Markierung"}},
     {{"Markierung Modus"}, {"Schließen", "Normal", "Delta Δ", "Fest"}},
     {{"Markierungsspur"}, {"RF Spektrum", "Demod", "Demod Durchschnitt", "Demod Max", "Demod Min", "AF Spektrum"}},
     {mrk_x_ger, {}},
     {{"Marker Amplitude"}, {}},
     {{"Relativ Zu"}, {"Markierung"}},
     {{"Alle Markierungen Aus"}, {}},
     {{"Markierungstabelle"}, {"Aus", "An"}}},
    // LG_AD_PEAK
    {{mrk_x_ger, {}},
     {{},
      {"Spitze Suchen", "Nächste Spitze", "Nächste Spitze Links", "Nächste Spitze Rechts", "Min Spitze",
       "Spitze-Spitze Suche"}}},
    // LG_AD_MEAS
    {{{}, {"AM", "FM", "ΦM", "FM Stereo/RDS"}}},
    // LG_AD_MEAS_SET
    {{{"Durchschnitt|Nummer Halten"}, {"Aus", "An"}},
     {{"Audio"}, {"Aus", "An"}},
     {{"Volumen"}, {}},
     {{"Tiefpassfilter"}, {"Aus", "300 Hz", "3 kHz", "15 kHz", "30 kHz", "80 kHz", "100 kHz", "300 kHz"}},
     {{"Hochpassfilter"}, {"Aus", "20 Hz", "50 Hz", "300 Hz", "400 Hz"}},
     {{"Bandpass Filter"},
      {"Aus", "A-Gewichtet", "C-Gewichtet", "CCIR-1k Gewichtet", "CCIR-2k Gewichtet", "CCIR Ungewichtet", "CCITT",
       "C-Message"}},
     {{"Voreingestellt Messen"}, {}},
     {{"Messen erneut."}, {}}},
    // LG_AD_RESULT
    {{{}, {"AM Mod Tiefe", "FM Abweichung", "Fai M radians", "Abweichung"}},
     {{}, {"Strom", "Durchschnitt", "Max Halten"}},
     {{}, {"Spitze+", "Spitze-", "(Spitze-Spitze)/2", "RMS"}},
     {{}, {"Trägerleistung", "Modulationsrate", "SINAD", "Verzerrung/Total Vrms", "THD"}},
     {{}, {"Trägerleistung", "Träger Freq Err", "Modulationsrate", "SINAD", "Verzerrung/Total Vrms", "THD"}},
     {{}, {"Trägerleistung", "Träger Freq Err", "Modulationsrate", "SINAD", "Verzerrung/Total Vrms", "THD"}},
     {{}, {"Trägerleistung", "Träger Freq Err", "SINAD", "Verzerrung/Total Vrms"}}},
    // LG_AD_TOP
    {{{"Mittenfrequenz: "}, {}},
     {{"Trig: "}, {"Free Run", "Extern", "Video"}},
     {{"Dämpfung: "}, {}},
     {{"Kanal BW: "}, {}},
     {{"Demod Zeit: "}, {}},
     {{"Avg|Halten: "}, {}},
     {{"LPF: "}, {}},
     {{"HPF: "}, {}},
     {{"BPF: "}, {}}},
};
const lg_module_t& lg_mod_ad_ger = lg_mod_ad_ger_kept.table;

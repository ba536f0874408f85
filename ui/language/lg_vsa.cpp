#include "ui/language/lg_vsa.h"

// Group heads: names 1 to 4 of LG_VSA_TRACE item 1 take 2, 4, 4 and 1 of its sub-texts, names 1 to 3 of
// LG_VSA_MEAS item 0 take 4, 4 and 1. The top bar is three columns of three cells, cell (c, r) labelled by
// item 3c + r.

const lg_kept_t<lg_module_t> lg_mod_vsa_en_kept = {
    // LG_VSA_FREQ
    {{{"Center Frequency"}, {}},
     {{"Span"}, {}},
     {{"Start Freq"}, {}},
     {{"Stop Freq"}, {}},
     {{"CF Step"}, {"Man", "Auto"}},
     {{"Demodulation"}, {}}},
    // LG_VSA_AMP
    {{{"Ref Value"}, {}}, {{"Scale/Div"}, {}}},
    // LG_VSA_BW
    {{{"FFT window"}, {"Hanning", "Flattop"}}},
    // LG_VSA_SW
    {{{"Sweep"}, {"Single", "Cont"}}, {{"Single"}, {}}},
    // LG_VSA_TRACE
    {{{"Select Trace"}, {"Trace"}},
     {{"Data", "Pre-Demod", "Demod", "Demod Error", "Table"},
      {"Time", "Spectrum", "Meas Time", "Meas Spectrum", "Ref Time", "Ref Spectrum", "Error Vector Time",
       "Error Vector Spectrum", "IQ Mag Error", "IQ Phase Error", "Sym/Errs Table"}},
     {{"Format"}, {"Log mag", "Linear Mag", "Real(I)", "Imaginary(Q)", "I-Q", "Constellation", "Eye-I", "Eye-Q"}}},
    // LG_VSA_MRK
    {{{"Select Marker"}, {"Marker"}},
     {{"Marker Mode"}, {"Close", "Normal", "Delta Δ", "Fixed"}},
     {{"Marker Trace"}, {"Trace"}},
     {{"Marker X"}, {}},
     {{"Marker Amplitude"}, {}},
     {{"Relative To"}, {"Marker"}},
     {{"All Markers Off"}, {}},
     {{"Marker Table"}, {"Off", "On"}}},
    // LG_VSA_PK
    {{{"Marker X"}, {}},
     {{}, {"PK Search", "Next PK", "Next PK Left", "Next PK Right", "Min Pk", "Pk-Pk Search"}}},
    // LG_VSA_MEAS
    {{{"Modulation Format", "FSK", "PSK", "QAM"},
      {"FSK 2", "FSK 4", "FSK 8", "FSK 16", "PSK 2", "PSK 4", "PSK 8", "PSK 16", "QAM 16"}}},
    // LG_VSA_MEAS_SET
    {{{"Avg|Hold Num"}, {"Off", "On"}},
     {{"Symbol Rate"}, {}},
     {{"Meas Interval"}, {}},
     {{"Points/Symbol"}, {}},
     {{"Meas Filter"}, {"No Filter", "Root Raised Cosine", "Gaussian"}},
     {{"Ref Filter"}, {"Raised Cosine", "Root Raised Cosine", "Gaussian"}},
     {{"Alpha/BT"}, {}},
     {{"Meas Preset"}, {}}},
    // LG_VSA_TOP
    {{{"Center Freq: "}, {}},
     {{"Span: "}, {}},
     {{" "}, {}},
     {{"Symbols: "}, {}},
     {{"Symbol Rate: "}, {}},
     {{" "}, {}},
     {{" "}, {}},
     {{" "}, {}},
     {{" "}, {}}},
};
const lg_module_t& lg_mod_vsa_en = lg_mod_vsa_en_kept.table;

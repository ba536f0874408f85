// Swept-analyzer command tables for markers, peak search, limit lines, settings, corrections, traces and
// display: see scpi_sa_lists.h.
#include "communication/scpi_sa_lists.h"

#include "communication/scpi_row.h"
#include "communication/scpi_sa_handlers.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_bw.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_tg.h"
#include "parameter/base/parm_trace.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_peak.h"
#include "parameter/sa/parm_sa_sw.h"


using namespace scpi_row;

namespace {

// Binds SCPI command patterns to the functions that set and answer them, one array per command
// group, each closed by end(). Typed rows name a setter, a getter, a value type and, where needed,
// a unit or choice list; custom rows hand the parser context to a handler instead, and row() mixes
// the two. For numbered headers the validators in the *_header_cb lists turn the number into a
// 0-based index and select that marker, trace, limit line or correction table. The choice lists
// count from 0 as well, so "3" in one_to_ten yields 2.
const scpi_choice_def_t one_to_ten[] = {{"1", 0}, {"2", 1}, {"3", 2}, {"4", 3},  {"5", 4},     {"6", 5},
                                        {"7", 6}, {"8", 7}, {"9", 8}, {"10", 9}, {nullptr, 0}};
// The capitals form the short name, so "POS" and "POSITION" both yield 1. The numbers are what
// set_type receives and get_type has to return; renumbering one side alone breaks the pair.
const scpi_choice_def_t marker_modes[] = {{"OFF", 0}, {"POSition", 1}, {"DELTa", 2}, {"FIXed", 3}, {nullptr, 0}};
const scpi_choice_def_t readout_kinds[] = {
    {"FREQuency", 0}, {"PERiod", 1}, {"TIME", 2}, {"ITIMe", 3}, {nullptr, 0}};
const scpi_choice_def_t marker_functions[] = {
    {"OFF", 0}, {"NOISe", 1}, {"BPOWer", 2}, {"BDENsity", 3}, {nullptr, 0}};
const scpi_choice_def_t limit_types[] = {{"UPPer", 0}, {"LOWer", 1}, {nullptr, 0}};
// The parameter of LLINe#:COPY names a line in words, so one_to_ten would not match it. LLINE4
// yields 3, the same 0-based count getLimit makes of the header LLINe4. Written wholly in
// capitals, the names have no shorter form.
const scpi_choice_def_t limit_lines[] = {{"LLINE1", 0}, {"LLINE2", 1}, {"LLINE3", 2}, {"LLINE4", 3},
                                         {"LLINE5", 4}, {"LLINE6", 5}, {nullptr, 0}};
const scpi_choice_def_t filter_shapes[] = {{"GAUSsian", 0}, {"FLATtop", 1}, {nullptr, 0}};
const scpi_choice_def_t sweep_rules[] = {{"NORMal", 0}, {"ACCuracy", 1}, {nullptr, 0}};
// There is no automatic choice in this list: that is a BOOL row of its own, SWEep:TYPE:AUTO in
// sweep_sa_list.
const scpi_choice_def_t sweep_types[] = {{"SWEep", 0}, {"FFT", 1}, {nullptr, 0}};
// OFF is one of the choices, so a single row both switches demodulation off (0) and picks FM (1)
// or AM (2); sweep_demod_cmd needs no separate state command.
const scpi_choice_def_t demod_types[] = {{"OFF", 0}, {"FM", 1}, {"AM", 2}, {nullptr, 0}};
const scpi_choice_def_t y_spacings[] = {{"LOGarithmic", 0}, {"LINear", 1}, {nullptr, 0}};

// Travels with the TUNE row of freq_sa_list, because SCPI_Key receives nothing but the context and
// the command itself carries no key number.
constexpr int32_t TUNE_KEY = 143;  // the front panel's auto-tune key

}  // namespace

// The detector, averaging and trace-type names are shared with the measurement tables.
extern const scpi_choice_def_t detector_kinds[] = {
    {"SAMPle", 0}, {"POSitive", 1}, {"NEGative", 2}, {"NORMal", 3}, {"AVERage", 4}, {nullptr, 0}};
// A const at namespace scope is file-local by default. With extern and an initializer the array is
// still defined here, but other files can link to it.
extern const scpi_choice_def_t average_kinds[] = {{"VOLTage", 0}, {"POWEr", 1}, {"LOG", 2}, {nullptr, 0}};
// The short forms are MAXH and MINH, so a bare "MAX" or "MIN" matches neither hold type.
extern const scpi_choice_def_t trace_kinds[] = {
    {"WRITe", 0}, {"AVERage", 1}, {"MAXHold", 2}, {"MINHold", 3}, {nullptr, 0}};

// ---- markers, peak search and limit lines (CALCulate) --------------------------------------------------

kra_cmd_t mkr_cmd_list[] = {
    typed(":CALCulate:MARKer:SELect", parm_marker::set_mkr, parm_marker::get_mkr, CHOICE, NO_UNIT, one_to_ten),
    typed(":CALCulate:MARKer#:MODE", settled<parm_marker::set_type>, parm_marker::get_type, CHOICE, NO_UNIT,
          marker_modes, mkr_header_cb),
    custom(":CALCulate:MARKer#:X", SCPI_SetMkrXValue, SCPI_GetMkrXValue, mkr_header_cb),
    row(":CALCulate:MARKer#:Y", parm_marker::set_mkr_ampt, nullptr, nullptr, SCPI_GetSAMkrYValue, DOUBLE, DBM,
        nullptr, mkr_header_cb, 0, false),
    row(":CALCulate:MARKer#:REFerence", nullptr, parm_marker::get_ref, SCPI_SetMkrRef, nullptr, CHOICE, NO_UNIT,
        one_to_ten, mkr_header_cb, 0, false),
    end(),
};

// The two directions take different routes: SCPI_SetMkrTrace reads the parameter from the context,
// while the query uses the plain getter. Being a table of its own, the row can be left out where
// the trace is named differently, as in the AD form handled by SCPI_SetADMkrTrace.
kra_cmd_t mkr_trace_cmd[] = {
    row(":CALCulate:MARKer#:TRACe", nullptr, parm_marker::get_trace, SCPI_SetMkrTrace, nullptr, CHOICE, NO_UNIT,
        one_to_ten, mkr_header_cb, 0, false),
    end(),
};

// Through mkr_header_cb both rows depend on getMarker: MARKer3 becomes index 2 and is made the
// current marker, which it remains afterwards. Number 0, or one above the marker count, is refused
// with -108.
kra_cmd_t mkr_readout_cmd_list[] = {
    typed(":CALCulate:MARKer#:X:READout", parm_sa_marker::set_xscale, parm_sa_marker::get_xscale, CHOICE, NO_UNIT,
          readout_kinds, mkr_header_cb),
    typed(":CALCulate:MARKer#:X:READout:AUTO", parm_sa_marker::set_autoXscale, parm_sa_marker::get_autoXscale, BOOL,
          NO_UNIT, nullptr, mkr_header_cb),
    end(),
};

// The searches are wrapped in settled(), which runs the setter and then sa_markers_settle().
// Without it, a MARKer1:X query sent right after MARKer1:MAXimum could still answer the old place.
// CPSearch has its own wrapper, since switching it on moves the marker too. The PEAK rows carry no
// marker number, so they pass no validator and leave the current marker as it was.
kra_cmd_t peak_sa_cmd_list[] = {
    typed(":CALCulate:MARKer#:MAXimum[:MAX]", settled<parm_peak::set_pkSearch>, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:MARKer#:MAXimum:NEXT", settled<parm_peak::set_pkNext>, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:MARKer#:MAXimum:LEFT", settled<parm_peak::set_pkLeft>, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:MARKer#:MAXimum:RIGHt", settled<parm_peak::set_pkRight>, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:MARKer#:MINimum", settled<parm_peak::set_pkMin>, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:MARKer#:PTPeak", settled<parm_peak::set_pkPeak>, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:MARKer#:CPSearch[:STATe]", sa_pk_conti_settled, parm_peak::get_pkConti, BOOL, NO_UNIT,
          nullptr, mkr_header_cb),
    typed(":CALCulate:MARKer:PEAK:TABLe[:STATe]", parm_sa_peak::set_pkTabState, parm_sa_peak::get_pkTabState, BOOL),
    typed(":CALCulate:MARKer:PEAK:THReshold", parm_peak::set_pkThreshold, parm_peak::get_pkThres, DOUBLE, DBM),
    typed(":CALCulate:MARKer:PEAK:THReshold:STATe", parm_peak::set_autoPkThres, parm_peak::get_autoPkThres, BOOL),
    typed(":CALCulate:MARKer:PEAK:EXCursion:STATe", parm_peak::set_autoPkExcur, parm_peak::get_autoPkExcur, BOOL),
    typed(":CALCulate:MARKer:PEAK:EXCursion", parm_peak::set_pkExcursion, parm_peak::get_pkExcur, DOUBLE, DB),
    typed(":CALCulate:MARKer:PEAK:THReshold:LINE[:STATe]", parm_peak::set_pkMargLine, parm_peak::get_pkMargLine,
          BOOL),
    end(),
};

// A node in square brackets may be left out, so LINes ON and LINes:STATe ON reach the same setter.
kra_cmd_t mkr_line_cmd[] = {
    typed(":CALCulate:MARKer#:LINes[:STATe]", parm_marker::set_lineEn, parm_marker::get_lineEn, BOOL, NO_UNIT, nullptr,
          mkr_header_cb),
    end(),
};

// BANDwidth and BWIDth are two spellings of one setting and must keep the same setter, getter and
// unit, or they would drift apart. AOFF and TABLe have no number in the header, so they do not go
// through getMarker and select nothing.
kra_cmd_t mkr_sa_cmd_list[] = {
    typed(":CALCulate:MARKer#:FUNCtion", parm_sa_marker::set_func, parm_sa_marker::get_func, CHOICE, NO_UNIT,
          marker_functions, mkr_header_cb),
    custom(":CALCulate:MARKer#:FUNCtion:BAND:SPAN", SCPI_SetMkrFuncSpan, SCPI_GetMkrFuncSpan, mkr_header_cb),
    custom(":CALCulate:MARKer#:FUNCtion:BAND:LEFT", SCPI_SetMkrFuncL, SCPI_GetMkrFuncL, mkr_header_cb),
    custom(":CALCulate:MARKer#:FUNCtion:BAND:RIGHt", SCPI_SetMkrFuncR, SCPI_GetMkrFuncR, mkr_header_cb),
    typed(":CALCulate:MARKer#:BANDwidth:NDB", parm_sa_marker::set_mkrNdb, parm_sa_marker::get_ndb, DOUBLE, DB, nullptr,
          mkr_header_cb),
    typed(":CALCulate:MARKer#:BWIDth:NDB", parm_sa_marker::set_mkrNdb, parm_sa_marker::get_ndb, DOUBLE, DB, nullptr,
          mkr_header_cb),
    typed(":CALCulate:MARKer:AOFF", parm_marker::set_closeAll, nullptr, NONE),
    typed(":CALCulate:MARKer:TABLe[:STATe]", parm_marker::set_tableEn, parm_marker::get_tableEn, BOOL),
    end(),
};

// These headers have no marker number, hence no validator, and none of the rows changes which
// marker is current. The null set handler makes FCOunt:X a query only. The gate time is given in
// seconds, with its automatic setting under a longer header of its own.
kra_cmd_t mkr_counter_list[] = {
    typed(":CALCulate:MARKer:FCOunt[:STATe]", parm_sa_marker::set_countSw, parm_sa_marker::get_countSw, BOOL),
    typed(":CALCulate:MARKer:FCOunt:GATetime:AUTO", parm_sa_marker::set_countGateAuto,
          parm_sa_marker::get_countGateAuto, BOOL),
    typed(":CALCulate:MARKer:FCOunt:GATetime", parm_sa_marker::set_countGate, parm_sa_marker::get_countGate, DOUBLE,
          SEC),
    custom(":CALCulate:MARKer:FCOunt:X", nullptr, SCPI_GetMkrCntRes),
    end(),
};

// Each row is an action: NONE means it takes no value, and the null getter leaves it without a
// query form. The number still counts, because getMarker makes that marker current, so
// MARKer2:CENTer selects index 1 whichever marker was current before.
kra_cmd_t mkr_to_list[] = {
    typed(":CALCulate:MARKer#[:SET]:CENTer", parm_sa_marker::set_mkrCenter, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:MARKer#[:SET]:STEP", parm_sa_marker::set_mkrStep, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:MARKer#[:SET]:STARt", parm_sa_marker::set_mkrStart, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:MARKer#[:SET]:STOP", parm_sa_marker::set_mkrStop, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:MARKer#[:SET]:RLEVel", parm_sa_marker::set_mkrRef, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    end(),
};

// With STATe optional, a bare BANDwidth or BWIDth is the on/off switch, while the dB value is set
// by the longer NDB headers in mkr_sa_cmd_list. RESult has no set handler and can only be queried.
// Both spellings need each row, so a change belongs in both.
kra_cmd_t ndb_sw_list[] = {
    typed(":CALCulate:MARKer#:BANDwidth[:STATe]", parm_sa_marker::set_ndbSw, parm_sa_marker::get_ndbSw, BOOL, NO_UNIT,
          nullptr, mkr_header_cb),
    typed(":CALCulate:MARKer#:BWIDth[:STATe]", parm_sa_marker::set_ndbSw, parm_sa_marker::get_ndbSw, BOOL, NO_UNIT,
          nullptr, mkr_header_cb),
    custom(":CALCulate:MARKer#:BANDwidth:RESult", nullptr, SCPI_GetMkrNDBRes, mkr_header_cb),
    custom(":CALCulate:MARKer#:BWIDth:RESult", nullptr, SCPI_GetMkrNDBRes, mkr_header_cb),
    end(),
};

// DATA, BUILd and OFFSet:UPDate pass no validator because their handlers call getLimit themselves;
// adding limit_header_cb would check and select the line twice. The DATA query selects its line as
// well, not only the set form. COPY uses two numbers: LLINe2:COPY LLINE4 selects index 1 through
// the header and gives 3 as the parameter. OFFSet:X is in Hz and OFFSet:Y in dB; UPDate then calls
// the apply callback of the point table if one is open, otherwise limit_apply_ofs() with the
// line's index.
kra_cmd_t limit_cmd_list[] = {
    typed(":CALCulate:LLINe:SELect", parm_meas::set_limit, parm_meas::get_limit, CHOICE, NO_UNIT, one_to_ten),
    typed(":CALCulate:LLINe#:DISPlay", parm_meas::set_limitEn, parm_meas::get_limitEn, BOOL, NO_UNIT, nullptr,
          limit_header_cb),
    typed(":CALCulate:LLINe#:TRACe", parm_meas::set_limitTrace, parm_meas::get_limitTrace, CHOICE, NO_UNIT, one_to_ten,
          limit_header_cb),
    typed(":CALCulate:LLINe#:MARGin:STATe", parm_meas::set_limitMarEn, parm_meas::get_limitMarEn, BOOL, NO_UNIT,
          nullptr, limit_header_cb),
    typed(":CALCulate:LLINe#:MARGin", parm_meas::set_limit_mar, parm_meas::get_limitMar, DOUBLE, DB, nullptr,
          limit_header_cb),
    typed(":CALCulate:LLINe#:TYPE", parm_meas::set_limitType, parm_meas::get_limitType, CHOICE, NO_UNIT, limit_types,
          limit_header_cb),
    custom(":CALCulate:LLINe#:DATA", SCPI_SetLimitData, SCPI_GetLimitData),
    typed(":CALCulate:LLINe:TEST", parm_meas::set_limitTest, parm_meas::get_limitTest, BOOL),
    typed(":CALCulate:LLINe#:COPY", parm_meas::set_limitCopy, nullptr, CHOICE, NO_UNIT, limit_lines, limit_header_cb),
    custom(":CALCulate:LLINe#:BUILd", SCPI_buildFromTrace, nullptr),
    typed(":CALCulate:LLINe:ALL:DELete", parm_meas::set_limitDelAll, nullptr, NONE),
    typed(":CALCulate:LLINe#:OFFSet:X", parm_meas::set_limit_x_ofs, parm_meas::get_limitXOfs, DOUBLE, HZ, nullptr,
          limit_header_cb),
    typed(":CALCulate:LLINe#:OFFSet:Y", parm_meas::set_limit_y_ofs, parm_meas::get_limitYOfs, DOUBLE, DB, nullptr,
          limit_header_cb),
    custom(":CALCulate:LLINe#:OFFSet:UPDate", SCPI_updateLimitOfs, nullptr),
    typed(":CALCulate:LLINe#:DELete", parm_meas::set_limitDel, nullptr, NONE, NO_UNIT, nullptr, limit_header_cb),
    end(),
};

// Its pattern has no marker number, so it carries no validator.
kra_cmd_t calcu_trace_math_cmd[] = {
    custom(":CALCulate:MATH", SCPI_TraceMathOpt, nullptr),
    end(),
};

// The switch belongs to parm_tg although its header sits under CALCulate; the matching reference
// level is the NRLevel row of tg_ref_cmd.
kra_cmd_t tg_nomalize_cmd[] = {
    typed(":CALCulate:NTData[:STATe]", parm_tg::set_normalizeEn, parm_tg::get_normalizeEn, BOOL),
    end(),
};

// ---- frequency, amplitude, bandwidth, sweep, corrections, detectors, averaging (SENSe, INPut) ----------

kra_cmd_t ampt_comm_list[] = {
    typed("[:SENSe]:POWer[:RF]:ATTenuation:AUTO", parm_ampt::set_autoAtt, parm_ampt::get_autoAtt, BOOL),
    typed("[:SENSe]:POWer[:RF]:ATTenuation", parm_ampt::set_ampt_att, parm_ampt::get_att, INT, DB),
    typed("[:SENSe]:POWer[:RF]:GAIN:STATe", parm_ampt::set_preAmp, parm_ampt::get_preAmp, BOOL),
    typed(":INPut:IMPedance", parm_ampt::set_load, parm_ampt::get_load, INT),
    typed("[:SENSe]:CORRection:IMPedance[:INPut][:MAGNitude]", parm_ampt::set_load, parm_ampt::get_load, INT),
    end(),
};

// Patterns can mark a node as optional but cannot list alternatives, so each spelling needs its
// own row. As RESolution is the optional node, a bare BANDwidth means the resolution bandwidth;
// the rows in bw_sa_comm_list have to spell out VIDeo.
kra_cmd_t bw_comm_list[] = {
    typed("[:SENSe]:BANDwidth[:RESolution]", parm_bw::set_rbw, parm_bw::get_rbw, DOUBLE, HZ),
    typed("[:SENSe]:BWIDth[:RESolution]", parm_bw::set_rbw, parm_bw::get_rbw, DOUBLE, HZ),
    typed("[:SENSe]:BANDwidth[:RESolution]:AUTO", parm_bw::set_autoRbw, parm_bw::get_autoRbw, BOOL),
    typed("[:SENSe]:BWIDth[:RESolution]:AUTO", parm_bw::set_autoRbw, parm_bw::get_autoRbw, BOOL),
    end(),
};

kra_cmd_t calibrator_sw_cmd[] = {
    typed("[:SENSe]:FEED:AREFerence", parm_ampt::set_calibrator, parm_ampt::get_calibrator, BOOL),
    end(),
};

// Holds the sweep time alone, in seconds, so it can be offered without the rules, sweep type and
// point count of sweep_sa_list.
kra_cmd_t sweep_sa_comm_list[] = {
    typed("[:SENSe]:SWEep:TIME:AUTO", parm_sweep::set_autoSwt, parm_sweep::get_autoSwt, BOOL),
    typed("[:SENSe]:SWEep:TIME", parm_sweep::set_swt, parm_sweep::get_swt, DOUBLE, SEC),
    end(),
};

// Start and stop stand apart from centre, offset, step and span, which have tables of their own,
// so a mode can offer some of them without the rest. All of these values are in Hz.
kra_cmd_t freq_comm_list[] = {
    typed("[:SENSe]:FREQuency:STARt", parm_freq::set_start, parm_freq::get_start, DOUBLE, HZ),
    typed("[:SENSe]:FREQuency:STOP", parm_freq::set_stop, parm_freq::get_stop, DOUBLE, HZ),
    end(),
};

kra_cmd_t freq_center_cmd[] = {
    typed("[:SENSe]:FREQuency:CENTer", parm_freq::set_center, parm_freq::get_center, DOUBLE, HZ),
    end(),
};

kra_cmd_t freq_ofs_cmd[] = {
    typed("[:SENSe]:FREQuency:OFFSet", parm_freq::set_offset, parm_freq::get_offset, DOUBLE, HZ),
    end(),
};

// STEP lies below the CENTer node that freq_center_cmd answers. The two do not collide, since a
// header has to match its pattern to the end.
kra_cmd_t freq_step_list[] = {
    typed("[:SENSe]:FREQuency:CENTer:STEP[:INCRement]", parm_freq::set_step, parm_freq::get_step, DOUBLE, HZ),
    typed("[:SENSe]:FREQuency:CENTer:STEP:AUTO", parm_freq::set_autoStep, parm_freq::get_autoStep, BOOL),
    end(),
};

// RATio passes no unit because it is a plain number between two bandwidths, unlike the VIDeo rows
// in Hz. As with the resolution rows, every setting appears under both spellings with the same
// functions.
kra_cmd_t bw_sa_comm_list[] = {
    typed("[:SENSe]:BANDwidth:VIDeo", parm_bw::set_vbw, parm_bw::get_vbw, DOUBLE, HZ),
    typed("[:SENSe]:BWIDth:VIDeo", parm_bw::set_vbw, parm_bw::get_vbw, DOUBLE, HZ),
    typed("[:SENSe]:BANDwidth:VIDeo:AUTO", parm_bw::set_autoVbw, parm_bw::get_autoVbw, BOOL),
    typed("[:SENSe]:BWIDth:VIDeo:AUTO", parm_bw::set_autoVbw, parm_bw::get_autoVbw, BOOL),
    typed("[:SENSe]:BANDwidth:VIDeo:RATio", parm_bw::set_RVratio, parm_bw::get_RVratio, DOUBLE),
    typed("[:SENSe]:BWIDth:VIDeo:RATio", parm_bw::set_RVratio, parm_bw::get_RVratio, DOUBLE),
    typed("[:SENSe]:BANDwidth:SHAPe", parm_bw::set_bwFilter, parm_bw::get_bwFilter, CHOICE, NO_UNIT, filter_shapes),
    typed("[:SENSe]:BWIDth:SHAPe", parm_bw::set_bwFilter, parm_bw::get_bwFilter, CHOICE, NO_UNIT, filter_shapes),
    end(),
};

// RULes sits below TIME:AUTO but is a CHOICE between NORMal (0) and ACCuracy (1); the BOOL that
// switches the automatic time is in sweep_sa_comm_list. POINts is a count, hence INT and no unit.
kra_cmd_t sweep_sa_list[] = {
    typed("[:SENSe]:SWEep:TIME:AUTO:RULes", parm_sweep::set_swtRule, parm_sweep::get_swtRule, CHOICE, NO_UNIT,
          sweep_rules),
    typed("[:SENSe]:SWEep:TYPE:AUTO", parm_sweep::set_autoMode, parm_sweep::get_autoMode, BOOL),
    typed("[:SENSe]:SWEep:TYPE", parm_sweep::set_mode, parm_sweep::get_mode, CHOICE, NO_UNIT, sweep_types),
    typed("[:SENSe]:SWEep:POINts", parm_sweep::set_sw_pts, parm_sweep::get_swtPoints, INT),
    end(),
};

kra_cmd_t freq_span_cmd[] = {
    typed("[:SENSe]:FREQuency:SPAN", parm_freq::set_span, parm_freq::get_span, DOUBLE, HZ),
    end(),
};

// One-shot actions with neither parameter nor query. The TUNE row has no setter on parm_freq: it
// goes to SCPI_Key, the handler of the front-panel keys, with TUNE_KEY as the last argument. The
// null just before the key is the validator slot, which must stay in place or the key would land
// in it.
kra_cmd_t freq_sa_list[] = {
    typed("[:SENSe]:FREQuency:SPAN:FULL", parm_freq::set_fullSpan, nullptr, NONE),
    typed("[:SENSe]:FREQuency:SPAN:ZERO", parm_freq::set_zeroSpan, nullptr, NONE),
    typed("[:SENSe]:FREQuency:ZOOM:IN", parm_freq::set_zoomIn, nullptr, NONE),
    typed("[:SENSe]:FREQuency:ZOOM:OUT", parm_freq::set_zoomOut, nullptr, NONE),
    typed("[:SENSe]:FREQuency:SPAN:PREVious", parm_freq::set_lastSpan, nullptr, NONE),
    custom("[:SENSe]:FREQuency:TUNE:IMMediate", SCPI_Key, nullptr, nullptr, TUNE_KEY),
    end(),
};

// CSET#:DATA passes no validator because SCPI_SetCorrData and SCPI_GetCorrData call getCorr
// themselves; CSET3 becomes index 2. Its list is made of frequency and amplitude pairs:
// 1e6,-1,2e6,-2 stores two points, and a lone frequency at the end is dropped. The numbered STATe
// and DELete rows rely on corr_header_cb, while the ALL rows have no number to check.
kra_cmd_t corr_cmd_list[] = {
    typed("[:SENSe]:CORRection:SELect", parm_ampt::set_corr, parm_ampt::get_corr, CHOICE, NO_UNIT, one_to_ten),
    typed("[:SENSe]:CORRection:CSET#[:STATe]", parm_ampt::set_corrEn, parm_ampt::get_corrEn, BOOL, NO_UNIT, nullptr,
          corr_header_cb),
    typed("[:SENSe]:CORRection:CSET:ALL[:STATe]", parm_ampt::set_corrEnAll, nullptr, NONE),
    custom("[:SENSe]:CORRection:CSET#:DATA", SCPI_SetCorrData, SCPI_GetCorrData),
    typed("[:SENSe]:CORRection:CSET#:DELete", parm_ampt::set_corrDel, nullptr, NONE, NO_UNIT, nullptr,
          corr_header_cb),
    typed("[:SENSe]:CORRection:CSET:ALL:DELete", parm_ampt::set_corrDelAll, nullptr, NONE),
    end(),
};

// The number stands on the last node here, and getTrace keeps it as the remote trace index:
// DETector:TRACe2 NEGative selects index 1 and passes 2.
kra_cmd_t trace_det_cmd[] = {
    typed("[:SENSe]:DETector:TRACe#", parm_trace::set_detType, parm_trace::get_detType, CHOICE, NO_UNIT,
          detector_kinds, trace_header_cb),
    end(),
};

kra_cmd_t sweep_demod_cmd[] = {
    typed("[:SENSe]:DEMod", parm_sa_sw::set_demod, parm_sa_sw::get_demod, CHOICE, NO_UNIT, demod_types),
    end(),
};

// AVERage occurs in three places that are easy to mix up: here it leads to the count and the kind
// of averaging on parm_meas, in trace_kinds it is a trace type (1), and in detector_kinds a
// detector (4).
kra_cmd_t meas_set_list[] = {
    typed("[:SENSe]:AVERage:COUNt", parm_meas::set_avg_num, parm_meas::get_avg_num, INT),
    typed("[:SENSe]:AVERage:TYPE", parm_meas::set_avgType, parm_meas::get_avgType, CHOICE, NO_UNIT, average_kinds),
    end(),
};

// ---- traces (TRACe) -----------------------------------------------------------------------------------

kra_cmd_t trace_sel_cmd[] = {
    typed(":TRACe:SELect", parm_trace::set_trace, parm_trace::get_trace, CHOICE, NO_UNIT, one_to_ten),
    end(),
};

// Two numbers meet in this row: TRACe2:TYPE MAXHold selects trace index 1 through getTrace and
// hands 2 to set_traceType.
kra_cmd_t trace_type_cmd[] = {
    typed(":TRACe#:TYPE", parm_trace::set_traceType, parm_trace::get_traceType, CHOICE, NO_UNIT, trace_kinds,
          trace_header_cb),
    end(),
};

// Updating and showing a trace are two separate flags with their own setters, so each has to be
// sent on its own. STATe is optional for DISPlay but required for UPDate.
kra_cmd_t trace_update_list[] = {
    typed(":TRACe#:UPDate:STATe", parm_trace::set_active, parm_trace::get_active, BOOL, NO_UNIT, nullptr,
          trace_header_cb),
    typed(":TRACe#:DISPlay[:STATe]", parm_trace::set_display, parm_trace::get_display, BOOL, NO_UNIT, nullptr,
          trace_header_cb),
    end(),
};

// With no validator in the row, the header's number is left to the two handlers. The data format
// in both directions is the process-wide sa_data_format, not a property of the trace.
kra_cmd_t trace_data_cmd[] = {
    custom(":TRACe#:DATA", SCPI_SetTraceData, SCPI_GetTraceData),
    end(),
};

// A second header for the switch that peak_sa_cmd_list offers as MARKer:PEAK:TABLe. Both use the
// same setter and getter, so a query through one sees what the other set. In this form STATe
// cannot be left out.
kra_cmd_t peak_tab_en_cmd[] = {
    typed(":TRACe:MATH:PEAK:TABLe:STATe", parm_sa_peak::set_pkTabState, parm_sa_peak::get_pkTabState, BOOL),
    end(),
};

// ---- display scale and display line (DISPlay) ---------------------------------------------------------

kra_cmd_t disp_ampt_sa_list[] = {
    typed(":DISPlay:WINDow:TRACe:Y[:SCALe]:RLEVel", parm_ampt::set_ampt_ref, parm_ampt::get_ref, DOUBLE, DBM),
    typed(":DISPlay:WINDow:TRACe:Y[:SCALe]:PDIVision", parm_ampt::set_ampt_YScale, parm_ampt::get_YScale, DOUBLE, DB),
    typed(":DISPlay:WINDow:TRACe:Y[:SCALe]:RLEVel:OFFSet", parm_ampt::set_ampt_refOffset, parm_ampt::get_refOffset,
          DOUBLE, DB),
    end(),
};

// LOGarithmic reaches set_YBar as 0 and LINear as 1. Since SCALe is optional, Y:SPACing and
// Y:SCALe:SPACing are the same command.
kra_cmd_t disp_y_type_cmd[] = {
    typed(":DISPlay:WINDow:TRACe:Y[:SCALe]:SPACing", parm_ampt::set_YBar, parm_ampt::get_YBar, CHOICE, NO_UNIT,
          y_spacings),
    end(),
};

// Unlike the reference level and spacing rows, these have no optional SCALe node, so Y:SCALe:DLINe
// matches nothing. The level in dBm and the on/off state go through separate setters.
kra_cmd_t disp_dline_sa_list[] = {
    typed(":DISPlay:WINDow:TRACe:Y:DLINe", parm_meas::set_DisplayLine, parm_meas::get_dispLine, DOUBLE, DBM),
    typed(":DISPlay:WINDow:TRACe:Y:DLINe:STATe", parm_meas::set_dispLineSw, parm_meas::get_dispLineSw, BOOL),
    end(),
};

// The value is in dB, a relative level, where RLEVel in disp_ampt_sa_list is an absolute one in
// dBm. It is stored in parm_tg, apart from the amplitude settings.
kra_cmd_t tg_ref_cmd[] = {
    typed(":DISPlay:WINDow:TRACe:Y[:SCALe]:NRLevel", parm_tg::set_ref_value, parm_tg::get_ref_value, DOUBLE, DB),
    end(),
};

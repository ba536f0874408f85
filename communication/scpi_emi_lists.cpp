// The EMI receiver's command tables: see scpi_emi_lists.h. Rows on the accessors the EMI classes keep
// themselves go through emi_rows (parm_emi_twins.h), which hands them only a live object of their class.
#include "communication/scpi_emi_lists.h"

#include "communication/parm_emi_twins.h"
#include "communication/scpi_emi_handlers.h"
#include "communication/scpi_row.h"
#include "communication/scpi_sa_handlers.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_trace.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_meter.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/emi/parm_emi_trace.h"

using namespace scpi_row;
using emi_rows::get;
using emi_rows::set;

namespace {

// The client counts from 1, the parameter classes from 0: ":TRACe:SELect 3" hands 2 to set_trace,
// and a getter must return the same zero-based index. Markers, traces and the LDELta limit share
// this table, so a change to it reaches all of them. The null name ends the list, not the 0 beside
// it, which is also the value of "1".
const scpi_choice_def_t one_to_ten[] = {{"1", 0}, {"2", 1}, {"3", 2}, {"4", 3},  {"5", 4},     {"6", 5},
                                        {"7", 6}, {"8", 7}, {"9", 8}, {"10", 9}, {nullptr, 0}};
// The numbers go to parm_marker::set_type and come back from get_type, so they must match the
// marker types used there. The same holds for each choice table below: reordering names is
// harmless, renumbering them is not. Capitals mark the short form, so POS and POSition both give
// 1.
const scpi_choice_def_t marker_modes[] = {{"OFF", 0}, {"POSition", 1}, {"DELTa", 2}, {"FIXed", 3}, {nullptr, 0}};
// Shared by three settings: the detector of a trace, of a meter and of the final measurement. All
// three must keep the same numbering, with QPEak as 1 in each.
const scpi_choice_def_t emi_detectors[] = {{"POSitive", 0}, {"QPEak", 1},    {"CAVerage", 2},
                                           {"AVERage", 3},  {"NEGative", 4}, {nullptr, 0}};
// After FREQuency the values run in two groups of three: DAMPlitude n is n and DLDelta n is n + 3,
// so DLDelta2 gives 5. A further detector would shift the second group and with it the values
// set_sort_type understands.
const scpi_choice_def_t sort_types[] = {{"FREQuency", 0}, {"DAMPlitude1", 1}, {"DAMPlitude2", 2}, {"DAMPlitude3", 3},
                                        {"DLDelta1", 4},  {"DLDelta2", 5},    {"DLDelta3", 6},    {nullptr, 0}};
// Used together with sort_types but set by a command of its own, so type and order can be changed
// independently.
const scpi_choice_def_t sort_orders[] = {{"ASCending", 0}, {"DESCending", 1}, {nullptr, 0}};
// NONE is a value to be set like the other one; it is not a missing parameter.
const scpi_choice_def_t standards[] = {{"NONE", 0}, {"CISPr", 1}, {nullptr, 0}};
// Values for set_scan_type. REMeasure appears here as a sequence, while the kind of remeasurement
// is a separate setting with its own table, remeasure_kinds.
const scpi_choice_def_t sequences[] = {{"SCAN", 0},     {"SEARch", 1},    {"SSAMeasure", 2}, {"SASearch", 3},
                                       {"SAMeasure", 4}, {"REMeasure", 5}, {nullptr, 0}};
// Goes to set_meas_type of parm_emi_signal, not to set_scan_type, although both commands begin
// with SEQuence.
const scpi_choice_def_t remeasure_kinds[] = {{"CURRent", 0}, {"ALL", 1}, {"MARKed", 2}, {nullptr, 0}};
// This picks the kind of hold only; the hold time in seconds is set through PHOLd:ADJustable.
const scpi_choice_def_t hold_kinds[] = {{"ADJustable", 0}, {"INFinite", 1}, {nullptr, 0}};
// Goes to sel_search_condi. The peak and subrange counts of the search are separate INT settings
// in sense_sig_cmd_list.
const scpi_choice_def_t search_modes[] = {{"PONLy", 0}, {"PLIMits", 1}, {"SLIMits", 2}, {nullptr, 0}};
// The values do not simply follow the letters: CISCD takes 4, between CISD and CISE, so CISE is 5.
// Code that works out a band from its letter would be one off for the last entry.
const scpi_choice_def_t cispr_bands[] = {{"CISA", 0}, {"CISB", 1},  {"CISC", 2},
                                         {"CISD", 3}, {"CISCD", 4}, {"CISE", 5}, {nullptr, 0}};
// The trace types offered in this mode, for TRACe#:TYPE; the numbers are those of
// parm_trace::set_traceType, which is not an EMI class.
const scpi_choice_def_t trace_kinds_emi[] = {{"WRITe", 0}, {"AVERage", 1}, {"MAXHold", 2}, {"MINHold", 3}, {nullptr, 0}};
// Zero stands for the logarithmic axis, so the value must not be read as a flag for logarithmic
// being on.
const scpi_choice_def_t x_spacings[] = {{"LOGarithmic", 0}, {"LINear", 1}, {nullptr, 0}};

using M = parm_emi_measure;

}  // namespace

// ---- CALCulate ------------------------------------------------------------------------------------------

kra_cmd_t cal_mkr_emi_list[] = {
    typed(":CALCulate:FSCan:MARKer:SELect", parm_marker::set_mkr, parm_marker::get_mkr, CHOICE, NO_UNIT, one_to_ten),
    row(":CALCulate:FSCan:MARKer#:TRACe", nullptr, parm_marker::get_trace, SCPI_SetMkrTrace, nullptr, CHOICE, NO_UNIT,
        one_to_ten, mkr_header_cb, 0, false),
    typed(":CALCulate:FSCan:MARKer#:MODE", settled<parm_marker::set_type>, parm_marker::get_type, CHOICE, NO_UNIT,
          marker_modes, mkr_header_cb),
    row(":CALCulate:FSCan:MARKer#:REFerence", nullptr, parm_marker::get_ref, SCPI_SetMkrRef, nullptr, CHOICE,
        NO_UNIT, one_to_ten, mkr_header_cb, 0, false),
    custom(":CALCulate:MARKer#:X", SCPI_SetMkrXValue, SCPI_GetMkrXValue, mkr_header_cb),
    row(":CALCulate:MARKer#:Y", parm_marker::set_mkr_ampt, nullptr, nullptr, SCPI_GetMkrYValue, DOUBLE, DBM, nullptr,
        mkr_header_cb, 0, false),
    typed(":CALCulate:FSCan:MARKer#[:SET]:SLISt", parm_emi_marker::marker_to_list, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:FSCan:MAMarker[:SET]:SLISt", parm_emi_marker::markerMeas_to_list, nullptr, NONE),
    typed(":CALCulate:FSCan:MARKer#[:SET]:METer", parm_emi_marker::meter_to_marker, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:FSCan:MARKer#:TO:METer", parm_emi_marker::marker_to_meter, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:FSCan:SLISt:REPLace:METer", set<parm_emi_marker, parm_emi_marker::meter_replace_sig>, nullptr,
          INT),
    typed(":CALCulate:FSCan:SLISt:APPend:METer", parm_emi_marker::meter_to_list, nullptr, NONE),
    typed(":CALCulate:FSCan:MARKer:AOFF", parm_marker::set_closeAll, nullptr, NONE),
    delayed(":CALCulate:FSCan:MARker:FUNCtion:MAMarker", SCPI_MarkerMeas),
    end(),
};

// A search asked for remotely is done before the client's next query is answered.
kra_cmd_t cal_peak_emi_list[] = {
    typed(":CALCulate:FSCan:MARKer#:MAXimum[:MAX]", settled<parm_peak::set_pkSearch>, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:FSCan:MARKer#:MAXimum:NEXT", settled<parm_peak::set_pkNext>, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:FSCan:MARKer#:MAXimum:LEFT", settled<parm_peak::set_pkLeft>, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:FSCan:MARKer#:MAXimum:RIGHt", settled<parm_peak::set_pkRight>, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:FSCan:MARKer#:MINimum", settled<parm_peak::set_pkMin>, nullptr, NONE, NO_UNIT, nullptr,
          mkr_header_cb),
    typed(":CALCulate:FSCan:MARKer:PEAK:THReshold", parm_peak::set_pkThreshold, parm_peak::get_pkThres, DOUBLE, DBM),
    typed(":CALCulate:FSCan:MARKer:PEAK:THReshold:LINE[:STATe]", parm_peak::set_pkMargLine, parm_peak::get_pkMargLine,
          BOOL),
    typed(":CALCulate:FSCan:MARKer:PEAK:THReshold:STATe", parm_peak::set_autoPkThres, parm_peak::get_autoPkThres,
          BOOL),
    typed(":CALCulate:FSCan:MARKer:PEAK:EXCursion", parm_peak::set_pkExcursion, parm_peak::get_pkExcur, DOUBLE, DB),
    typed(":CALCulate:FSCan:MARKer:PEAK:EXCursion:STATe", parm_peak::set_autoPkExcur, parm_peak::get_autoPkExcur,
          BOOL),
    end(),
};

// The accessors are declared in parm_emi_signal, but the rows name M as the class of the object,
// so set and get look for a live parm_emi_measure before they call them. The table must therefore
// be added with the measurement object. Rows with NONE take no parameter and act on the whole list
// or on the marked signals; those with INT take the signal as their parameter, not as a suffix in
// the header. Only the sort type and order can be queried.
kra_cmd_t cal_sig_cmd_list[] = {
    typed(":CALCulate:FSCan:SLISt:DELete:SIGNal", set<M, parm_emi_signal::del_sig>, nullptr, INT),
    typed(":CALCulate:FSCan:SLISt:DELete:ALL", set<M, parm_emi_signal::del_all>, nullptr, NONE),
    typed(":CALCulate:FSCan:SLISt:DELete:MARKed", set<M, parm_emi_signal::del_marked>, nullptr, NONE),
    typed(":CALCulate:FSCan:SLISt:MARK:ALL", set<M, parm_emi_signal::mark_all>, nullptr, NONE),
    typed(":CALCulate:FSCan:SLISt:MARK:CLEar:ALL", set<M, parm_emi_signal::mark_clear_all>, nullptr, NONE),
    typed(":CALCulate:FSCan:SLISt:MARK:CLEar:SIGNal", set<M, parm_emi_signal::mark_clear>, nullptr, INT),
    typed(":CALCulate:FSCan:SLISt:MARK:SIGNal", set<M, parm_emi_signal::mark_sig>, nullptr, INT),
    typed(":CALCulate:FSCan:SLISt:SET:METer", set<M, parm_emi_signal::set_sig_to_meter>, nullptr, INT),
    typed(":CALCulate:FSCan:SLISt:SORT:TYPE", set<M, parm_emi_signal::set_sort_type>,
          get<M, parm_emi_signal::get_sort_type>, CHOICE, NO_UNIT, sort_types),
    typed(":CALCulate:FSCan:SLISt:SORT:ORDer", set<M, parm_emi_signal::set_sort_order>,
          get<M, parm_emi_signal::get_sort_order>, CHOICE, NO_UNIT, sort_orders),
    typed(":CALCulate:FSCan:SLISt:ZOOM", set<M, parm_emi_signal::sig_zoom>, nullptr, INT),
    typed(":CALCulate:FSCan:SLISt:ZOOM:OUT", set<M, parm_emi_signal::sig_zoomout>, nullptr, INT),
    end(),
};

// Where the header has METer#, meter_header_cb deals with the number, so one row serves each
// meter. The coupling and the two POWer rows have no number and no callback. Limits are levels in
// dBm, while their STATe switches the check separately, so a limit can be set without being
// enabled. The POWer rows are queries answered by handlers of their own, since they return text a
// typed getter does not supply.
kra_cmd_t cal_meter_cmd_list[] = {
    typed(":CALCulate:METer#:LIMit[:DATA]", set<M, parm_emi_meter::set_limit_power>,
          get<M, parm_emi_meter::get_limit_power>, DOUBLE, DBM, nullptr, meter_header_cb),
    typed(":CALCulate:METer#:LIMit:FAIL", nullptr, nullptr, NONE, NO_UNIT, nullptr, meter_header_cb),
    typed(":CALCulate:METer#:LIMit:STATe", set<M, parm_emi_meter::ena_limit>, get<M, parm_emi_meter::get_limit_state>,
          BOOL, NO_UNIT, nullptr, meter_header_cb),
    typed(":CALCulate:FSCan:MARKer:COUPle:METer", set<M, parm_emi_meter::couple_to_marker>,
          get<M, parm_emi_meter::get_coup_marker_state>, BOOL),
    custom(":CALCulate:METer:POWer[:CURRent]", nullptr, SCPI_GetCurMeter),
    custom(":CALCulate:METer:POWer:MAX", nullptr, SCPI_GetMaxMeter),
    end(),
};

// ---- SENSe ----------------------------------------------------------------------------------------------

// In this mode the centre frequency is the meter's; the scan's span centre is MIDSpan.
kra_cmd_t sense_freq_emi_list[] = {
    typed("[:SENSe]:FREQuency:CENTer", set<parm_emi_freq, parm_emi_freq::set_meter_freq>,
          get<parm_emi_freq, parm_emi_freq::get_meter_freq>, DOUBLE, HZ),
    typed("[:SENSe]:FREQuency:MIDSpan", parm_freq::set_center, parm_freq::get_center, DOUBLE, HZ),
    typed("[:SENSe]:FREQuency:STARt:AUTO", set<parm_emi_freq, parm_emi_freq::set_auto_start>,
          get<parm_emi_freq, parm_emi_freq::get_auto_start>, BOOL),
    typed("[:SENSe]:FREQuency:STOP:AUTO", set<parm_emi_freq, parm_emi_freq::set_auto_stop>,
          get<parm_emi_freq, parm_emi_freq::get_auto_stop>, BOOL),
    end(),
};

// These accessors are named directly, without set and get of emi_rows, so the object given when
// the table is added has to be a parm_emi_trace. The trace number comes from the header through
// trace_header_cb in both rows. Choosing a detector and leaving the choice to AUTO are two
// separate settings of the same trace.
kra_cmd_t sense_trace_emi_list[] = {
    typed("[:SENSe]:FSCan:DETector:TRACe#", parm_emi_trace::set_det_type, parm_emi_trace::get_det_type, CHOICE,
          NO_UNIT, emi_detectors, trace_header_cb),
    typed("[:SENSe]:DETector:TRACe#:AUTO", parm_emi_trace::ena_det_auto, parm_emi_trace::get_det_auto_state, BOOL,
          NO_UNIT, nullptr, trace_header_cb),
    end(),
};

// SELect is optional in the header, so the short and the long form reach the same setter. The
// accessors belong to parm_emi_measure itself and are named directly.
kra_cmd_t emi_standard_cmd[] = {
    typed("[:SENSe]:EMC:STANdard[:SELect]", parm_emi_measure::set_emi_standard, parm_emi_measure::get_emi_standard,
          CHOICE, NO_UNIT, standards),
    end(),
};

// One row in a table of its own, on the accessors of parm_emi_measure; the REMeasure row below
// looks like its neighbour but uses those of parm_emi_signal. Setting the sequence stores a
// choice; starting a scan is left to the INITiate commands.
kra_cmd_t scan_type_cmd[] = {
    typed("[:SENSe]:FSCan:SEQuence", parm_emi_measure::set_scan_type, parm_emi_measure::get_scan_type, CHOICE,
          NO_UNIT, sequences),
    end(),
};

// The pattern extends the SEQuence header above by one more keyword, so the two are different
// commands: SEQuence REMeasure passes a parameter, while SEQuence:REMeasure ALL sets the kind,
// here 1.
kra_cmd_t meas_type_cmd[] = {
    typed("[:SENSe]:FSCan:SEQuence:REMeasure", set<M, parm_emi_signal::set_meas_type>,
          get<M, parm_emi_signal::get_meas_type>, CHOICE, NO_UNIT, remeasure_kinds),
    end(),
};

// The detector is chosen per meter, hence METer# and the header callback, but dwell time and peak
// hold have no number and so apply to the meters together. RESet is an action and has no query.
// COUPle:METer ties the meters to the signal list; the coupling to the marker is set in
// cal_meter_cmd_list.
kra_cmd_t sense_meter_cmd_list[] = {
    typed("[:SENSe]:METer:DETector:DWELl", set<M, parm_emi_meter::set_dwell_time>, get<M, parm_emi_meter::get_dwell>,
          DOUBLE, SEC),
    typed("[:SENSe]:METer#:DETector", set<M, parm_emi_meter::sel_detctor>, get<M, parm_emi_meter::get_detctor>,
          CHOICE, NO_UNIT, emi_detectors, meter_header_cb),
    typed("[:SENSe]:METer:PHOLd:TYPE", set<M, parm_emi_meter::set_pk_hold_type>,
          get<M, parm_emi_meter::get_pk_hold_type>, CHOICE, NO_UNIT, hold_kinds),
    typed("[:SENSe]:METer:PHOLd:ADJustable", set<M, parm_emi_meter::set_pk_hold_time>,
          get<M, parm_emi_meter::get_pk_hold_time>, DOUBLE, SEC),
    typed("[:SENSe]:METer:PHOLd:RESet", set<M, parm_emi_meter::reset_peak_hold>, nullptr, NONE),
    typed("[:SENSe]:FScan:SLISt:COUPle:METer", set<M, parm_emi_meter::couple_to_siglist>,
          get<M, parm_emi_meter::get_coup_slist_state>, BOOL),
    end(),
};

// Settings for the search; none of them starts one. Both counts are plain integers without a unit,
// and no range is given here, so any limits have to come from the setters in parm_emi_signal.
kra_cmd_t sense_sig_cmd_list[] = {
    typed("[:SENSe]:FSCan:SEARch:MODE", set<M, parm_emi_signal::sel_search_condi>,
          get<M, parm_emi_signal::get_search_condi>, CHOICE, NO_UNIT, search_modes),
    typed("[:SENSe]:FSCan:SEARch:PEAK:COUNt", set<M, parm_emi_signal::set_peak_num>,
          get<M, parm_emi_signal::get_peak_num>, INT),
    typed("[:SENSe]:FSCan:SEARch:SUBRange:COUNt", set<M, parm_emi_signal::set_subrange_num>,
          get<M, parm_emi_signal::get_subrange_num>, INT),
    end(),
};

// Each row carries the number of a scan range in its header, and scan_header_cb handles it, also
// for RANGe#:PREset, so SCAN2 and RANGe2 mean the same range. Bandwidth, time and attenuation each
// have a value row and an AUTO row that must stay on the same pair of parameters. Attenuation and
// points are INT, the other values DOUBLE. PREset takes a band from cispr_bands and cannot be
// queried, as it names a preset to apply and not a stored value.
kra_cmd_t senes_scan_cmd_list[] = {
    typed("[:SENSe]:FSCan:SCAN#:STATe", set<M, parm_emi_scan::ena_scan_range>, get<M, parm_emi_scan::get_rangeEn_state>,
          BOOL, NO_UNIT, nullptr, scan_header_cb),
    typed("[:SENSe]:FSCan:SCAN#:STARt", set<M, parm_emi_scan::set_start_freq>, get<M, parm_emi_scan::get_start_freq>,
          DOUBLE, HZ, nullptr, scan_header_cb),
    typed("[:SENSe]:FSCan:SCAN#:STOP", set<M, parm_emi_scan::set_stop_freq>, get<M, parm_emi_scan::get_stop_freq>,
          DOUBLE, HZ, nullptr, scan_header_cb),
    typed("[:SENSe]:FSCan:SCAN#:BANDwidth[:RESolution]", set<M, parm_emi_scan::set_rbw>, get<M, parm_emi_scan::get_rbw>,
          DOUBLE, HZ, nullptr, scan_header_cb),
    typed("[:SENSe]:FSCan:SCAN#:BANDwidth[:RESolution]:AUTO", set<M, parm_emi_scan::auto_rbw>,
          get<M, parm_emi_scan::get_rbwAuto_state>, BOOL, NO_UNIT, nullptr, scan_header_cb),
    typed("[:SENSe]:FSCan:SCAN#:TIME", set<M, parm_emi_scan::set_swt>, get<M, parm_emi_scan::get_swt>, DOUBLE, SEC,
          nullptr, scan_header_cb),
    typed("[:SENSe]:FSCan:SCAN#:TIME:AUTO", set<M, parm_emi_scan::auto_swt>, get<M, parm_emi_scan::get_swtAuto_state>,
          BOOL, NO_UNIT, nullptr, scan_header_cb),
    typed("[:SENSe]:FSCan:SCAN#:INPut:ATTenuation", set<M, parm_emi_scan::set_att>, get<M, parm_emi_scan::get_att>,
          INT, DB, nullptr, scan_header_cb),
    typed("[:SENSe]:FSCan:SCAN#:INPut:ATTenuation:AUTO", set<M, parm_emi_scan::auto_att>,
          get<M, parm_emi_scan::get_attAuto_state>, BOOL, NO_UNIT, nullptr, scan_header_cb),
    typed("[:SENSe]:FSCan:SCAN#:POINT", set<M, parm_emi_scan::set_pts>, get<M, parm_emi_scan::get_pts>, INT, NO_UNIT,
          nullptr, scan_header_cb),
    typed("[:SENSe]:FSCan:SCAN#:POWer:GAIN[:STATe]", set<M, parm_emi_scan::ena_preampt>,
          get<M, parm_emi_scan::get_preampt_state>, BOOL, NO_UNIT, nullptr, scan_header_cb),
    typed("[:SENSe]:FSCan:RANGe#:PREset", set<M, parm_emi_scan::range_preset>, nullptr, CHOICE, NO_UNIT, cispr_bands,
          scan_header_cb),
    end(),
};

// The number after DETector is a detector of the final measurement, handled by remeas_header_cb.
// Unlike the meters, each of these detectors has a dwell time of its own. LDELta takes no level in
// dB but one of the names from one_to_ten: "LDELta 1" hands 0 to set_limit.
kra_cmd_t measdet_emi_list[] = {
    typed("[:SENSe]:FSCan:FINal:DETector#", set<M, parm_emi_re_meas::set_det_type>,
          get<M, parm_emi_re_meas::get_det_type>, CHOICE, NO_UNIT, emi_detectors, remeas_header_cb),
    typed("[:SENSe]:FSCan:FINal:DETector#:DWELl", set<M, parm_emi_re_meas::set_dwell_time>,
          get<M, parm_emi_re_meas::get_dwell>, DOUBLE, SEC, nullptr, remeas_header_cb),
    typed("[:SENSe]:FSCan:FINal:DETector#:LDELta", set<M, parm_emi_re_meas::set_limit>,
          get<M, parm_emi_re_meas::get_limit>, CHOICE, NO_UNIT, one_to_ten, remeas_header_cb),
    end(),
};

// ---- TRACe, DISPlay ---------------------------------------------------------------------------------------

kra_cmd_t trace_emi_list[] = {
    typed(":TRACe:SELect", parm_trace::set_trace, parm_trace::get_trace, CHOICE, NO_UNIT, one_to_ten),
    typed(":TRACe#:TYPE", parm_trace::set_traceType, parm_trace::get_traceType, CHOICE, NO_UNIT, trace_kinds_emi,
          trace_header_cb),
    typed(":TRACe#:UPDate:STATe", parm_trace::set_active, parm_trace::get_active, BOOL, NO_UNIT, nullptr,
          trace_header_cb),
    typed(":TRACe#:DISPlay[:STATe]", parm_trace::set_display, parm_trace::get_display, BOOL, NO_UNIT, nullptr,
          trace_header_cb),
    end(),
};

// The rows use the base class parm_ampt, so they need no set or get of emi_rows. Units differ on
// purpose: the reference level is an absolute level in dBm, the scale per division and the offset
// are differences in dB. RLEVel calls the same set_ampt_ref as the calibration command REF:LEVEL.
kra_cmd_t disp_ampt_emi_list[] = {
    typed(":DISPlay:FSCan:VIEW:WINDow:TRACe:Y[:SCALe]:PDIVision", parm_ampt::set_ampt_YScale, parm_ampt::get_YScale,
          DOUBLE, DB),
    typed(":DISPlay:FSCan:VIEW:WINDow:TRACe:Y[:SCALe]:RLEVel", parm_ampt::set_ampt_ref, parm_ampt::get_ref, DOUBLE,
          DBM),
    typed(":DISPlay:FSCan:VIEW:WINDow:TRACe:Y[:SCALe]:RLEVel:OFFSet", parm_ampt::set_ampt_refOffset,
          parm_ampt::get_refOffset, DOUBLE, DB),
    end(),
};

// Alone in its table because it works on parm_emi_freq, while the other display rows belong to
// amplitude, marker and meter objects; a table is added with one object for all its rows.
kra_cmd_t emi_x_type_cmd[] = {
    typed(":DISPlay:VIEW:WINDow:TRACe:X:SPACing", parm_emi_freq::set_XScale, parm_emi_freq::get_XScale, CHOICE,
          NO_UNIT, x_spacings),
    end(),
};

// Shows or hides the window of the marker measurement; the measurement itself is started by
// FUNCtion:MAMarker in cal_mkr_emi_list.
kra_cmd_t mkr_meas_win_cmd[] = {
    typed(":DISPlay:FSCan:WINDow:MAMarker[:STATe]", parm_emi_marker::show_meas_wnd, parm_emi_marker::get_meas_wnd_state,
          BOOL),
    end(),
};

// Switches one meter's display, picked by the number in the header. It goes through M like the
// other meter rows, so it is added with the measurement object and not with a display one.
kra_cmd_t meter_state_cmd[] = {
    typed(":DISPlay:METer#[:STATe]", set<M, parm_emi_meter::ena_meter>, get<M, parm_emi_meter::get_meter_state>, BOOL,
          NO_UNIT, nullptr, meter_header_cb),
    end(),
};

// ---- CONFigure, INITiate, FETCh ----------------------------------------------------------------------------

kra_cmd_t conf_emi_cmd_list[] = {
    typed(":CONFigure:COUPle", set<M, parm_emi_measure::auto_couple>, nullptr, NONE),
    typed(":CONFigure:MEASure:DEFAult", parm_emi_measure::measure_preset, nullptr, NONE),
    end(),
};

// The scan (INITiate2) and the meter (INITiate1) run on their own.
kra_cmd_t sweep_emi_list[] = {
    typed(":INITiate2:CONTinuous", parm_sweep::set_continue, nullptr, BOOL),
    typed(":INITiate:IMMediate", set<parm_emi_sweep, parm_emi_sweep::scan_start>, nullptr, NONE),
    typed(":INITiate:RESTart", set<parm_emi_sweep, parm_emi_sweep::scan_start>, nullptr, NONE),
    typed(":INITiate:STOP", parm_emi_sweep::scan_stop, nullptr, NONE),
    typed(":INITiate:PAUSe", parm_emi_sweep::scan_pause, nullptr, NONE),
    typed(":INITiate:RESume", parm_emi_sweep::scan_resume, nullptr, NONE),
    typed(":INITiate:FSCan:CLEar:IMMediate", set<parm_emi_sweep, parm_emi_sweep::clear_start>, nullptr, NONE),
    typed(":INITiate1:CONTinuous", parm_emi_sweep::meter_cont, nullptr, BOOL),
    end(),
};

// Both rows are queries with handlers of their own, because they return whole lists of values and
// not a single parameter. EMI# has a number in its pattern but no header callback, so reading it
// is left to SCPI_GetTraceData.
kra_cmd_t fetch_emi_list[] = {
    custom(":FETCh:FSCan", nullptr, SCPI_FScan),
    custom(":FETCh:EMI#", nullptr, SCPI_GetTraceData),
    end(),
};

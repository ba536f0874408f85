// The analog demodulation command tables: see scpi_ad_lists.h. The AM and FM tables differ in the node
// after the root (and where a row says so), so each pair is written once over that node.
#include "communication/scpi_ad_lists.h"

#include "communication/scpi_ad_handlers.h"
#include "communication/scpi_row.h"
#include "communication/scpi_sa_handlers.h"
#include "parameter/ad/parm_ad_ampt.h"
#include "parameter/ad/parm_ad_bw.h"
#include "parameter/ad/parm_ad_freq.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/ad/parm_ad_sw.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"

using namespace scpi_row;

namespace {

// Maps the analog demodulation commands to the setters, getters and handlers that serve them. A
// table row joins a header pattern to its accessors, value kind, unit and, for choices, a list of
// names with their numbers. The AM and FM tables bind the same accessors for most settings, so a
// value set through one node is read back through the other. The row macros already finish with
// end(), while tables written out by hand must add it themselves. Choice lists likewise need their
// null entry last. This first list turns a spoken 1 to 10 into an index of 0 to 9.
const scpi_choice_def_t one_to_ten[] = {{"1", 0}, {"2", 1}, {"3", 2}, {"4", 3},  {"5", 4},     {"6", 5},
                                        {"7", 6}, {"8", 7}, {"9", 8}, {"10", 9}, {nullptr, 0}};
// These numbers go to parm_marker::set_type and come back from get_type, so they must stay equal
// to the marker types used there; DELTa, for example, travels as 2.
const scpi_choice_def_t marker_modes[] = {{"OFF", 0}, {"POSition", 1}, {"DELTa", 2}, {"FIXed", 3}, {nullptr, 0}};
// One list serves both directions: SCPI_SetADMkrTrace handles the setting and get_trace supplies
// the number that is turned back into a name. Reordering the names without their numbers is
// harmless; changing a number is not.
const scpi_choice_def_t ad_trace[] = {{"RFSPectrum", 0}, {"DEMod", 1},     {"DAVerage", 2}, {"DMAXimum", 3},
                                      {"DMINimum", 4},   {"AFSPectrum", 5}, {nullptr, 0}};
// Upper-case letters and digits form the short name, so an entry such as LPF15K has no shorter
// spelling and must be sent whole.
const scpi_choice_def_t low_passes[] = {{"OFF", 0},    {"LPF300", 1}, {"LPF3K", 2},   {"LPF15K", 3},
                                        {"LPF30K", 4}, {"LPF80K", 5}, {"LPF100K", 6}, {"LPF300K", 7},
                                        {nullptr, 0}};
// The numbers count positions within this list only: 3 means HPF300 here but LPF15K in the
// low-pass list, so the lists cannot be exchanged between rows.
const scpi_choice_def_t high_passes[] = {{"OFF", 0},    {"HPF20", 1}, {"HPF50", 2}, {"HPF300", 3},
                                         {"HPF400", 4}, {nullptr, 0}};
// The lower-case k makes the last letter optional: both CCIR1 and CCIR1K select 3. The same
// applies to CCIR2k, and AWE is the short form of AWEighting.
const scpi_choice_def_t band_passes[] = {{"OFF", 0},    {"AWEighting", 1}, {"CWEighting", 2},  {"CCIR1k", 3},
                                         {"CCIR2k", 4}, {"CUNWeighting", 5}, {nullptr, 0}};
// Used only by the audio spectrum's SPACing row, where LOG sends 0 and LIN sends 1.
const scpi_choice_def_t y_spacings[] = {{"LOGarithmic", 0}, {"LINear", 1}, {nullptr, 0}};
// Used only to answer the :CONFigure query: a measurement type of 1 is reported as FM. Selecting
// goes through separate commands, not through this list.
const scpi_choice_def_t ad_measures[] = {{"AM", 0}, {"FM", 1}, {nullptr, 0}};

}  // namespace

// ---- markers and peak search (CALCulate) ---------------------------------------------------------------

#define AD_MARKER_ROWS(node)                                                                                    \
  typed(":CALCulate:" node ":MARKer:SELect", parm_marker::set_mkr, parm_marker::get_mkr, CHOICE, NO_UNIT,      \
        one_to_ten),                                                                                            \
      typed(":CALCulate:" node ":MARKer#:MODE", settled<parm_marker::set_type>, parm_marker::get_type, CHOICE,  \
            NO_UNIT, marker_modes, mkr_header_cb),                                                              \
      custom(":CALCulate:" node ":MARKer#:X", SCPI_SetMkrXValue, SCPI_GetMkrXValue, mkr_header_cb),             \
      custom(":CALCulate:" node ":MARKer#:Y", SCPI_SetADMkrYValue, SCPI_GetMkrYValue, mkr_header_cb),           \
      row(":CALCulate:" node ":MARKer#:REFerence", nullptr, parm_marker::get_ref, SCPI_SetMkrRef, nullptr,      \
          CHOICE, NO_UNIT, one_to_ten, mkr_header_cb, 0, false),                                                \
      row(":CALCulate:" node ":MARKer#:TRACe", nullptr, parm_marker::get_trace, SCPI_SetADMkrTrace, nullptr,    \
          CHOICE, NO_UNIT, ad_trace, mkr_header_cb, 0, false),                                                  \
      typed(":CALCulate:" node ":MARKer:AOFF", parm_marker::set_closeAll, nullptr, NONE),                       \
      typed(":CALCulate:" node ":MARKer:TABLe[:STATe]", parm_marker::set_tableEn, parm_marker::get_tableEn, BOOL), \
      end()

// A search asked for remotely is done before the client's next query is answered.
#define AD_PEAK_ROWS(node)                                                                                      \
  typed(":CALCulate:" node ":MARKer#:MAXimum", settled<parm_peak::set_pkSearch>, nullptr, NONE, NO_UNIT,        \
        nullptr, mkr_header_cb),                                                                                \
      typed(":CALCulate:" node ":MARKer#:MAXimum:NEXT", settled<parm_peak::set_pkNext>, nullptr, NONE, NO_UNIT, \
            nullptr, mkr_header_cb),                                                                            \
      typed(":CALCulate:" node ":MARKer#:MAXimum:LEFT", settled<parm_peak::set_pkLeft>, nullptr, NONE, NO_UNIT, \
            nullptr, mkr_header_cb),                                                                            \
      typed(":CALCulate:" node ":MARKer#:MAXimum:RIGHt", settled<parm_peak::set_pkRight>, nullptr, NONE,        \
            NO_UNIT, nullptr, mkr_header_cb),                                                                   \
      typed(":CALCulate:" node ":MARKer#:MINimum", settled<parm_peak::set_pkMin>, nullptr, NONE, NO_UNIT,       \
            nullptr, mkr_header_cb),                                                                            \
      typed(":CALCulate:" node ":MARKer#:PTPeak", settled<parm_peak::set_pkPeak>, nullptr, NONE, NO_UNIT,       \
            nullptr, mkr_header_cb),                                                                            \
      end()

// The rows with # in the header carry mkr_header_cb, which deals with the marker number; SELect,
// AOFF and TABLe have no number and no callback. MARKer:SELect 3 therefore sends 2 through
// one_to_ten. X uses the same handlers as other modes' markers may, while setting Y and TRACe goes
// to handlers specific to AD. REFerence and TRACe mix a handler for setting with a plain getter
// for the query.
kra_cmd_t marker_am_list[] = {AD_MARKER_ROWS("AM")};
// Searches take no value and have no getter, so they exist as commands only. Each one is wrapped
// in settled and carries the marker callback, since the search has to act on the marker named in
// the header. A new search row needs both.
kra_cmd_t peak_am_list[] = {AD_PEAK_ROWS("AM")};
kra_cmd_t marker_fm_list[] = {AD_MARKER_ROWS("FM")};
kra_cmd_t peak_fm_list[] = {AD_PEAK_ROWS("FM")};

// ---- settings (SENSe) ------------------------------------------------------------------------------------

#define AD_FREQ_ROWS(node)                                                                                      \
  typed("[:SENSe]:" node ":AFSPectrum:FREQuency:STARt", parm_ad_freq::set_af_start, parm_ad_freq::get_af_start, \
        DOUBLE, HZ),                                                                                            \
      typed("[:SENSe]:" node ":AFSPectrum:FREQuency:STOP", parm_ad_freq::set_af_stop, parm_ad_freq::get_af_stop, \
            DOUBLE, HZ),                                                                                        \
      typed("[:SENSe]:" node ":FREQuency:SPAN", parm_freq::set_span, parm_freq::get_span, DOUBLE, HZ), end()

// Because [:RESolution] is optional, BANDwidth:AUTO and BANDwidth:RESolution:AUTO reach the same
// switch. The RF and the audio resolution bandwidth each have a value and an AUTO row bound to
// different accessors, so switching one to automatic does not address the other. The channel
// bandwidth has no AUTO row.
#define AD_BW_ROWS(node)                                                                                         \
  typed("[:SENSe]:" node ":BANDwidth[:RESolution]", parm_ad_bw::set_rf_rbw, parm_ad_bw::get_rf_rbw, DOUBLE, HZ), \
      typed("[:SENSe]:" node ":BANDwidth[:RESolution]:AUTO", parm_ad_bw::set_rf_rbw_auto,                        \
            parm_ad_bw::get_rf_rbw_auto, BOOL),                                                                  \
      typed("[:SENSe]:" node ":AFSPectrum:BANDwidth", parm_ad_bw::set_af_rbw, parm_ad_bw::get_af_rbw, DOUBLE, HZ), \
      typed("[:SENSe]:" node ":AFSPectrum:BANDwidth:AUTO", parm_ad_bw::set_af_rbw_auto,                          \
            parm_ad_bw::get_af_rbw_auto, BOOL),                                                                  \
      typed("[:SENSe]:" node ":BANDwidth:CHANnel", parm_ad_bw::set_ch_bw, parm_ad_bw::get_ch_bw, DOUBLE, HZ), end()

// Averaging goes to the base measurement class, the three filters to the AD one. Each filter has a
// list of its own in which OFF is 0, and the row must use the list that fits its setter, since the
// compiler cannot tell the lists apart.
#define AD_MEASSET_ROWS(node)                                                                                   \
  typed("[:SENSe]:" node ":AVERage[:STATe]", parm_meas::ena_avg, parm_meas::get_avg_state, BOOL),              \
      typed("[:SENSe]:" node ":AVERage:COUNt", parm_meas::set_avg_num, parm_meas::get_avg_num, INT),            \
      typed("[:SENSe]:" node ":LPFilter", parm_ad_meas::set_lp_filter, parm_ad_meas::get_lp_filter, CHOICE,     \
            NO_UNIT, low_passes),                                                                               \
      typed("[:SENSe]:" node ":HPFilter", parm_ad_meas::set_hp_filter, parm_ad_meas::get_hp_filter, CHOICE,     \
            NO_UNIT, high_passes),                                                                              \
      typed("[:SENSe]:" node ":BPFilter", parm_ad_meas::set_bp_filter, parm_ad_meas::get_bp_filter, CHOICE,     \
            NO_UNIT, band_passes),                                                                              \
      end()

// The span is bound to the base frequency class, while the audio start and stop belong to
// parm_ad_freq. All three are doubles in Hz, so they share one macro.
kra_cmd_t freq_am_list[] = {AD_FREQ_ROWS("AM")};
kra_cmd_t freq_fm_list[] = {AD_FREQ_ROWS("FM")};
kra_cmd_t bw_am_list[] = {AD_BW_ROWS("AM")};
kra_cmd_t bw_fm_list[] = {AD_BW_ROWS("FM")};
kra_cmd_t measset_am_list[] = {AD_MEASSET_ROWS("AM")};
kra_cmd_t measset_fm_list[] = {AD_MEASSET_ROWS("FM")};

// The automatic switch and the demodulation time are separate settings with separate accessors, so
// a client addresses each by its own header.
kra_cmd_t sweep_am_list[] = {
    typed("[:SENSe]:AM:DWSWeep:TIME", parm_ad_sw::set_dw_swt, parm_ad_sw::get_dw_swt, DOUBLE, SEC),
    typed("[:SENSe]:AM:DEMod:TIME", parm_ad_sw::set_dem_time, parm_ad_sw::get_dem_time, DOUBLE, SEC),
    typed("[:SENSe]:AM:DEMod:TIME:AUTO", parm_ad_sw::set_dem_state, parm_ad_sw::get_dem_state, BOOL),
    end(),
};
// The AUTO row stands before the TIME row here, the reverse of the AM table. Headers are matched
// whole, so neither row can take the other's command.
kra_cmd_t sweep_fm_list[] = {
    typed("[:SENSe]:FM:DWSWeep:TIME", parm_ad_sw::set_dw_swt, parm_ad_sw::get_dw_swt, DOUBLE, SEC),
    typed("[:SENSe]:FM:DEMod:TIME:AUTO", parm_ad_sw::set_dem_state, parm_ad_sw::get_dem_state, BOOL),
    typed("[:SENSe]:FM:DEMod:TIME", parm_ad_sw::set_dem_time, parm_ad_sw::get_dem_time, DOUBLE, SEC),
    end(),
};

// The header has no AM or FM node, so one table is enough for both demodulators.
kra_cmd_t ena_audio_cmd[] = {
    typed("[:SENSe]:SPEaker[:STATe]", parm_ad_meas::ena_audio, parm_ad_meas::get_audio_state, BOOL),
    end(),
};

// ---- display scales of the RF spectrum (WINDow, WINDow1), the waveform (2) and the audio spectrum (3) ---

// The waveform reference and scale: a modulation depth in AM (no unit), a deviation in FM (Hz).
#define AD_AMPT_ROWS(node, dw_unit)                                                                             \
  typed(":DISPlay:" node ":WINDow:TRACe:Y[:SCALe]:RLEVel", parm_ampt::set_ampt_ref, parm_ampt::get_ref, DOUBLE, \
        DBM),                                                                                                   \
      typed(":DISPlay:" node ":WINDow1:TRACe:Y[:SCALe]:RLEVel", parm_ampt::set_ampt_ref, parm_ampt::get_ref,    \
            DOUBLE, DBM),                                                                                       \
      typed(":DISPlay:" node ":WINDow2:TRACe:Y[:SCALe]:RLEVel", parm_ad_ampt::set_dw_ref,                       \
            parm_ad_ampt::get_dw_ref, DOUBLE, dw_unit),                                                         \
      typed(":DISPlay:" node ":WINDow3:TRACe:Y[:SCALe]:RLEVel", parm_ad_ampt::set_af_ref,                       \
            parm_ad_ampt::get_af_ref, DOUBLE, dw_unit),                                                         \
      typed(":DISPlay:" node ":WINDow:TRACe:Y[:SCALe]:PDIVision", parm_ampt::set_ampt_YScale,                   \
            parm_ampt::get_YScale, DOUBLE, DB),                                                                 \
      typed(":DISPlay:" node ":WINDow1:TRACe:Y[:SCALe]:PDIVision", parm_ampt::set_ampt_YScale,                  \
            parm_ampt::get_YScale, DOUBLE, DB),                                                                 \
      typed(":DISPlay:" node ":WINDow2:TRACe:Y[:SCALe]:PDIVision", parm_ad_ampt::set_dw_yscale,                 \
            parm_ad_ampt::get_dw_yscale, DOUBLE, dw_unit),                                                      \
      typed(":DISPlay:" node ":WINDow3:TRACe:Y[:SCALe]:PDIVision", parm_ad_ampt::set_af_yscale,                 \
            parm_ad_ampt::get_af_yscale, DOUBLE, DB),                                                           \
      typed(":DISPlay:" node ":WINDow3:TRACe:Y[:SCALe]:SPACing", parm_ad_ampt::set_af_ytype,                    \
            parm_ad_ampt::get_af_ytype, CHOICE, NO_UNIT, y_spacings),                                           \
      end()

// The second argument is the unit of the waveform reference, the waveform scale and the audio
// reference; the audio scale per division is in dB for both modes. WINDow and WINDow1 are written
// as separate rows with the same accessors, so a change to one must be repeated in the other or
// the two spellings will behave differently.
kra_cmd_t ampt_am_list[] = {AD_AMPT_ROWS("AM", NO_UNIT)};
kra_cmd_t ampt_fm_list[] = {AD_AMPT_ROWS("FM", HZ)};

// ---- measurement selection, restart and results ------------------------------------------------------

kra_cmd_t conf_ad_cmd_list[] = {
    typed(":CONFigure", nullptr, parm_ad_meas::get_meas_type, CHOICE, NO_UNIT, ad_measures),
    typed(":CONFigure:AM", parm_ad_meas::sel_am_default, nullptr, NONE),
    typed(":CONFigure:AM:NDEFault", parm_ad_meas::sel_am, nullptr, NONE),
    typed(":CONFigure:FM", parm_ad_meas::sel_fm_default, nullptr, NONE),
    typed(":CONFigure:FM:NDEFault", parm_ad_meas::sel_fm, nullptr, NONE),
    end(),
};

// Both spellings call the same restart function, and since IMMediate is optional, a bare :INITiate
// restarts as well.
kra_cmd_t meas_restart_list[] = {
    typed(":INITiate[:IMMediate]", parm_ad_meas::meas_restart, nullptr, NONE),
    typed(":INITiate:RESTart", parm_ad_meas::meas_restart, nullptr, NONE),
    end(),
};

// With no setter bound, only the query form has a handler. The # lets one row cover all suffixes,
// which leaves the choice of result to the handler.
kra_cmd_t fetch_am_cmd[] = {custom(":FETCh:AM#", nullptr, SCPI_AMTrace), end()};
kra_cmd_t fetch_fm_cmd[] = {custom(":FETCh:FM#", nullptr, SCPI_FMTrace), end()};
// Bound with delayed, not custom, because the answer has to wait for a new measurement, whereas
// the FETCh rows can answer at once.
kra_cmd_t read_am_cmd[] = {delayed(":READ:AM#", SCPI_AMTraceRe), end()};
kra_cmd_t read_fm_cmd[] = {delayed(":READ:FM#", SCPI_FMTraceRe), end()};

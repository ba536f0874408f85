// Swept-analyzer command tables of the eight measurements: their settings, the selection of a
// measurement (CONFigure) and the results (FETCh at once, READ after the next measurement). See
// scpi_sa_lists.h.
#include "communication/scpi_row.h"
#include "communication/scpi_sa_handlers.h"
#include "communication/scpi_sa_lists.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_trace.h"


using namespace scpi_row;

namespace {

// The tag, not the keyword, is the value a TCONtrol row works with: EXPonential is 0 and REPeat is
// 1. The closing entry also carries tag 0, so the end of the list is known by its null name alone,
// and new modes must go in before it.
const scpi_choice_def_t average_modes[] = {{"EXPonential", 0}, {"REPeat", 1}, {nullptr, 0}};
// Used by the OFFSet SIDE row alone. The tags are stored meanings, BOTH 0, NEGative 1 and POSitive
// 2, so reordering the entries is harmless but renumbering them changes which side a keyword
// selects.
const scpi_choice_def_t acp_sides[] = {{"BOTH", 0}, {"NEGative", 1}, {"POSitive", 2}, {nullptr, 0}};

}  // namespace

// The four averaging rows of one measurement: the setters act on the open measurement, the getters read
// the named one.
#define SA_MEAS_AVERAGE_ROWS(root, name)                                                                        \
  typed("[:SENSe]:" root ":AVERage[:STATe]", parm_sa_meas::set_avgSw, parm_sa_meas::get_##name##_avgSw, BOOL), \
      typed("[:SENSe]:" root ":AVERage:COUNt", parm_sa_meas::set_avgNum, parm_sa_meas::get_##name##_avgNum, INT), \
      typed("[:SENSe]:" root ":AVERage:TCONtrol", parm_sa_meas::set_avgMode, parm_sa_meas::get_##name##_avgMode,   \
            CHOICE, NO_UNIT, average_modes),                                                                    \
      typed("[:SENSe]:" root ":AVERage:TYPE", parm_sa_meas::set_avg_type, parm_sa_meas::get_##name##_avgType,     \
            CHOICE, NO_UNIT, average_kinds)

// ---- measurement settings -----------------------------------------------------------------------------

kra_cmd_t trace_det_meas_cmd[] = {
    typed("[:SENSe]:DETector[:FUNCtion]", parm_sa_trace::sel_amk_det, parm_sa_trace::get_amk_det, CHOICE, NO_UNIT,
          detector_kinds),
    end(),
};

// The header carries no trace number, and both functions belong to parm_sa_trace rather than to
// parm_sa_meas, which serves the measurement settings below.
kra_cmd_t amk_meas_trace_type_cmd[] = {
    typed(":TRACe:TYPE", parm_sa_trace::sel_amk_traceType, parm_sa_trace::get_amk_traceType, CHOICE, NO_UNIT,
          trace_kinds),
    end(),
};

// The macro's second argument is pasted into the getter names, so chpwr yields get_chpwr_avgSw,
// get_chpwr_avgNum and so on; it must match existing getters or the table does not compile. The
// first argument only builds the header text.
kra_cmd_t meas_set_chpwr_list[] = {
    SA_MEAS_AVERAGE_ROWS("CHPower", chpwr),
    typed("[:SENSe]:CHPower:BANDwidth:INTegration", parm_sa_meas::set_chpwr_integ_BW, parm_sa_meas::get_chpwr_integ_bw,
          DOUBLE, HZ),
    end(),
};

// Both limits are times in seconds. Each is set by its own command, so moving the window passes
// through a state with one new and one old limit.
kra_cmd_t meas_set_tpwr_list[] = {
    SA_MEAS_AVERAGE_ROWS("TPOWer", tpwr),
    typed("[:SENSe]:TPOWer:LLIMit", parm_sa_meas::set_tpwr_start, parm_sa_meas::get_tpwr_startL, DOUBLE, SEC),
    typed("[:SENSe]:TPOWer:RLIMit", parm_sa_meas::set_tpwr_stop, parm_sa_meas::get_tpwr_stopL, DOUBLE, SEC),
    end(),
};

// XDB here is the level in dB at which the width is taken. The XDB row of obw_fetch_list answers
// the measured bandwidth instead, although the keyword is the same.
kra_cmd_t meas_set_obw_list[] = {
    SA_MEAS_AVERAGE_ROWS("OBWidth", obw),
    typed("[:SENSe]:OBWidth:PERCent", parm_sa_meas::set_obw_pct, parm_sa_meas::get_obw_pct, DOUBLE),
    typed("[:SENSe]:OBWidth:XDB", parm_sa_meas::set_obw_xdb, parm_sa_meas::get_obw_xdb, DOUBLE, DB),
    end(),
};

// Third-order intercept has no settings of its own here beyond the shared averaging rows.
kra_cmd_t meas_set_toi_list[] = {
    SA_MEAS_AVERAGE_ROWS("TOI", toi),
    end(),
};

// BANDwidth and BWIDth are separate keywords, not the long and short form of one, so each spelling
// needs its own row, and both rows of a pair must keep the same setter and getter. Two different
// bandwidths are involved: the plain INTegration rows reach the noise bandwidth functions, the
// CARRier:LIST rows the integration bandwidth ones.
kra_cmd_t meas_set_acp_list[] = {
    SA_MEAS_AVERAGE_ROWS("ACPower", acp),
    typed("[:SENSe]:ACPower:BANDwidth:INTegration", parm_sa_meas::set_acp_noise_bw, parm_sa_meas::get_acp_noiseBW,
          DOUBLE, HZ),
    typed("[:SENSe]:ACPower:BWIDth:INTegration", parm_sa_meas::set_acp_noise_bw, parm_sa_meas::get_acp_noiseBW,
          DOUBLE, HZ),
    typed("[:SENSe]:ACPower:CARRier:LIST:BANDwidth[:INTegration]", parm_sa_meas::set_acp_integ_bw,
          parm_sa_meas::get_acp_integBW, DOUBLE, HZ),
    typed("[:SENSe]:ACPower:CARRier:LIST:BWIDth[:INTegration]", parm_sa_meas::set_acp_integ_bw,
          parm_sa_meas::get_acp_integBW, DOUBLE, HZ),
    typed("[:SENSe]:ACPower:OFFSet:LIST[:FREQuency]", parm_sa_meas::set_acp_ofs_freq, parm_sa_meas::get_acp_ofsFreq,
          DOUBLE, HZ),
    typed("[:SENSe]:ACPower:OFFSet[:OUTer]:LIST:SIDE", parm_sa_meas::set_acp_ofs_side, parm_sa_meas::get_acp_ofsSide,
          CHOICE, NO_UNIT, acp_sides),
    end(),
};

// The trace is passed as a plain INT in both directions, not as a choice keyword.
kra_cmd_t meas_set_spec_list[] = {
    SA_MEAS_AVERAGE_ROWS("SPECtrogram", spec),
    typed("[:SENSe]:SPECtrogram:TRACe", parm_sa_meas::set_mon_trace, parm_sa_meas::get_spec_trace, INT),
    end(),
};

// INTegration is the carrier's bandwidth and NOISe that of the noise channel; together with the
// offset between them all three are in hertz.
kra_cmd_t meas_set_cnr_list[] = {
    SA_MEAS_AVERAGE_ROWS("CNRatio", cnr),
    typed("[:SENSe]:CNRatio:BANDwidth:INTegration", parm_sa_meas::set_cnr_carr_bw, parm_sa_meas::get_cnr_carrBW,
          DOUBLE, HZ),
    typed("[:SENSe]:CNRatio:BANDwidth:NOISe", parm_sa_meas::set_cnr_noise_bw, parm_sa_meas::get_cnr_noiBW, DOUBLE,
          HZ),
    typed("[:SENSe]:CNRatio:OFFSet", parm_sa_meas::set_cnr_ofs_freq, parm_sa_meas::get_cnr_ofsFreq, DOUBLE, HZ),
    end(),
};

// The harmonic frequency results are computed from the fundamental held in the settings, not from
// the measured record: with 100 MHz there, :FETCh:HARMonics:FREQuency3 answers 300 MHz. Those
// results cover ten harmonics whatever NUMBer says.
kra_cmd_t meas_set_harmon_list[] = {
    SA_MEAS_AVERAGE_ROWS("HARMonics", harmo),
    typed("[:SENSe]:HARMonics:FREQuency:FUNDamental", parm_sa_meas::set_harmo_fund, parm_sa_meas::get_harmo_fun,
          DOUBLE, HZ),
    typed("[:SENSe]:HARMonics:NUMBer", parm_sa_meas::set_harmo_times, parm_sa_meas::get_harmo_times, INT),
    typed("[:SENSe]:HARMonics:SWEeptime", parm_sa_meas::set_harmo_swt, parm_sa_meas::get_harmo_swt, DOUBLE, SEC),
    end(),
};

#undef SA_MEAS_AVERAGE_ROWS

// ---- measurement selection (CONFigure) ----------------------------------------------------------------

kra_cmd_t conf_default_list[] = {
    typed(":CONFigure:SANalyzer", parm_sa_meas::set_sa, nullptr, NONE),
    typed(":CONFigure:CHPower", parm_sa_meas::sel_chpwr_default, nullptr, NONE),
    typed(":CONFigure:TPOWer", parm_sa_meas::sel_tpwr_default, nullptr, NONE),
    typed(":CONFigure:OBWidth", parm_sa_meas::sel_obw_default, nullptr, NONE),
    typed(":CONFigure:TOI", parm_sa_meas::sel_toi_default, nullptr, NONE),
    typed(":CONFigure:ACPower", parm_sa_meas::sel_acp_default, nullptr, NONE),
    typed(":CONFigure:SPECtrogram", parm_sa_meas::sel_spec_default, nullptr, NONE),
    typed(":CONFigure:CNRatio", parm_sa_meas::sel_cnr_default, nullptr, NONE),
    typed(":CONFigure:HARMonics", parm_sa_meas::sel_harmo_default, nullptr, NONE),
    end(),
};

// These rows call the plain sel_ functions where conf_default_list calls the _default ones.
// SANalyzer is the exception: set_sa serves both tables.
kra_cmd_t conf_nodefault_list[] = {
    typed(":CONFigure:SANalyzer:NDEFault", parm_sa_meas::set_sa, nullptr, NONE),
    typed(":CONFigure:CHPower:NDEFault", parm_sa_meas::sel_chpwr, nullptr, NONE),
    typed(":CONFigure:TPOWer:NDEFault", parm_sa_meas::sel_tpwr, nullptr, NONE),
    typed(":CONFigure:OBWidth:NDEFault", parm_sa_meas::sel_obw, nullptr, NONE),
    typed(":CONFigure:TOI:NDEFault", parm_sa_meas::sel_toi, nullptr, NONE),
    typed(":CONFigure:ACPower:NDEFault", parm_sa_meas::sel_acp, nullptr, NONE),
    typed(":CONFigure:SPECtrogram:NDEFault", parm_sa_meas::sel_spec, nullptr, NONE),
    typed(":CONFigure:CNRatio:NDEFault", parm_sa_meas::sel_cnr, nullptr, NONE),
    typed(":CONFigure:HARMonics:NDEFault", parm_sa_meas::sel_harmo, nullptr, NONE),
    end(),
};

// Nine complete one-row tables, each with its own end(), so that one can be used without the
// others. The headers and their order repeat conf_nodefault_list, with SANalyzer at index 0, TOI
// at 4 and HARMonics at 8, but every row calls set_amk_preset. The same header therefore acts
// differently depending on which table is in use, and a further measurement needs the bound 9
// raised.
kra_cmd_t conf_preset_rows[9][2] = {
    {typed(":CONFigure:SANalyzer:NDEFault", parm_sa_meas::set_amk_preset, nullptr, NONE), end()},
    {typed(":CONFigure:CHPower:NDEFault", parm_sa_meas::set_amk_preset, nullptr, NONE), end()},
    {typed(":CONFigure:TPOWer:NDEFault", parm_sa_meas::set_amk_preset, nullptr, NONE), end()},
    {typed(":CONFigure:OBWidth:NDEFault", parm_sa_meas::set_amk_preset, nullptr, NONE), end()},
    {typed(":CONFigure:TOI:NDEFault", parm_sa_meas::set_amk_preset, nullptr, NONE), end()},
    {typed(":CONFigure:ACPower:NDEFault", parm_sa_meas::set_amk_preset, nullptr, NONE), end()},
    {typed(":CONFigure:SPECtrogram:NDEFault", parm_sa_meas::set_amk_preset, nullptr, NONE), end()},
    {typed(":CONFigure:CNRatio:NDEFault", parm_sa_meas::set_amk_preset, nullptr, NONE), end()},
    {typed(":CONFigure:HARMonics:NDEFault", parm_sa_meas::set_amk_preset, nullptr, NONE), end()},
};

// ---- results (FETCh, READ) ----------------------------------------------------------------------------

kra_cmd_t ptable_fetch_cmd[] = {
    custom(":FETCh:PTABle", nullptr, SCPI_GetPTable),
    end(),
};

// The null stands where a typed row has its setter. The bare header answers channel power and then
// density, joined by a comma; the two longer headers answer one of them each.
kra_cmd_t chpwr_fetch_list[] = {
    custom(":FETCh:CHPower", nullptr, SCPI_CHPWRRes),
    custom(":FETCh:CHPower:CHPower", nullptr, SCPI_CHPWRChpower),
    custom(":FETCh:CHPower:DENSity", nullptr, SCPI_CHPWRDensity),
    end(),
};

kra_cmd_t tpwr_fetch_cmd[] = {
    custom(":FETCh:TPower", nullptr, SCPI_TPWRRes),
    end(),
};

// The bare header answers four values in this order: bandwidth, frequency error, x dB bandwidth,
// total power. The longer headers pick out one each.
kra_cmd_t obw_fetch_list[] = {
    custom(":FETCh:OBWidth", nullptr, SCPI_OBWRes),
    custom(":FETCh:OBWidth:OBWidth", nullptr, SCPI_OBWObwidth),
    custom(":FETCh:OBWidth:FERRor", nullptr, SCPI_OBWFerror),
    custom(":FETCh:OBWidth:XDB", nullptr, SCPI_OBWXdBWidth),
    custom(":FETCh:OBWidth:APOWr", nullptr, SCPI_OBWAllPower),
    end(),
};

// Each row answers a group, not a single number. TRD gives frequency, level, relative level and
// intercept; TONE gives frequency and level; IPT gives the delta followed by the intercept.
kra_cmd_t toi_fetch_list[] = {
    custom(":FETCh:TOI:LOW:TRD", nullptr, SCPI_TOILow3rd),
    custom(":FETCh:TOI:UP:TRD", nullptr, SCPI_TOIUp3rd),
    custom(":FETCh:TOI:LOW:TONE", nullptr, SCPI_TOILowTone),
    custom(":FETCh:TOI:UP:TONE", nullptr, SCPI_TOIUpTone),
    custom(":FETCh:TOI:IPT", nullptr, SCPI_TOIIp3),
    end(),
};

// The bare header answers five values: main power, lower power and relative level, then upper
// power and relative level. LOWer is thus values two and three of that list, UPPer four and five.
kra_cmd_t acp_fetch_list[] = {
    custom(":FETCh:ACPower", nullptr, SCPI_ACPResult),
    custom(":FETCh:ACPower:MAIN", nullptr, SCPI_ACPMain),
    custom(":FETCh:ACPower:LOWer", nullptr, SCPI_ACPLower),
    custom(":FETCh:ACPower:UPPer", nullptr, SCPI_ACPUpper),
    end(),
};

// The bare header answers carrier power, noise power and ratio; the doubled CNRatio:CNRatio
// answers the ratio alone.
kra_cmd_t cnr_fetch_list[] = {
    custom(":FETCh:CNRatio", nullptr, SCPI_CNRResult),
    custom(":FETCh:CNRatio:CARRier", nullptr, SCPI_CNRCarrier),
    custom(":FETCh:CNRatio:NOISe", nullptr, SCPI_CNRNoise),
    custom(":FETCh:CNRatio:CNRatio", nullptr, SCPI_CNRCNRatio),
    end(),
};

// The # takes the harmonic's number, which the handlers clamp to 1 to 10: AMPLitude12 answers
// harmonic 10. Harmonic 1 is the fundamental's own level, the others are relative to it. With no
// result available, the numbered rows raise a missing parameter error, the ALL and DISTortion rows
// an execution error.
kra_cmd_t harmon_fetch_list[] = {
    custom(":FETCh:HARMonics:AMPLitude:ALL", nullptr, SCPI_HarmonAmptAll),
    custom(":FETCh:HARMonics:AMPLitude#", nullptr, SCPI_HarmonAmpt),
    custom(":FETCh:HARMonics:FREQuency:ALL", nullptr, SCPI_HarmonFreqAll),
    custom(":FETCh:HARMonics:FREQuency#", nullptr, SCPI_HarmonFreq),
    custom(":FETCh:HARMonics:DISTortion", nullptr, SCPI_HarmonDistort),
    end(),
};

// A _Reset handler only queues the matching FETCh handler and returns OK at once. The answer
// therefore has the same format, and a missing result is reported when the queued task runs, not
// when the command is accepted.
kra_cmd_t chpwr_read_list[] = {
    delayed(":READ:CHPower", SCPI_CHPWRRes_Reset),
    delayed(":READ:CHPower:CHPower", SCPI_CHPWRChpower_Reset),
    delayed(":READ:CHPower:DENSity", SCPI_CHPWRDensity_Reset),
    end(),
};

kra_cmd_t tpwr_read_cmd[] = {
    delayed(":READ:TPower", SCPI_TPWRRes_Reset),
    end(),
};

kra_cmd_t obw_read_list[] = {
    delayed(":READ:OBWidth", SCPI_OBWRes_Reset),
    delayed(":READ:OBWidth:OBWidth", SCPI_OBWObwidth_Reset),
    delayed(":READ:OBWidth:FERRor", SCPI_OBWFerror_Reset),
    delayed(":READ:OBWidth:XDB", SCPI_OBWXdBWidth_Reset),
    delayed(":READ:OBWidth:APOWr", SCPI_OBWAllPower_Reset),
    end(),
};

// Keep these rows in step with toi_fetch_list: each _Reset function is a wrapper bound to one
// fetch handler, so a new result needs the handler, its wrapper and a row in both tables.
kra_cmd_t toi_read_list[] = {
    delayed(":READ:TOI:LOW:TRD", SCPI_TOILow3rd_Reset),
    delayed(":READ:TOI:UP:TRD", SCPI_TOIUp3rd_Reset),
    delayed(":READ:TOI:LOW:TONE", SCPI_TOILowTone_Reset),
    delayed(":READ:TOI:UP:TONE", SCPI_TOIUpTone_Reset),
    delayed(":READ:TOI:IPT", SCPI_TOIIp3_Reset),
    end(),
};

kra_cmd_t acp_read_list[] = {
    delayed(":READ:ACPower", SCPI_ACPResult_Reset),
    delayed(":READ:ACPower:MAIN", SCPI_ACPMain_Reset),
    delayed(":READ:ACPower:LOWer", SCPI_ACPLower_Reset),
    delayed(":READ:ACPower:UPPer", SCPI_ACPUpper_Reset),
    end(),
};

kra_cmd_t cnr_read_list[] = {
    delayed(":READ:CNRatio", SCPI_CNRResult_Reset),
    delayed(":READ:CNRatio:CARRier", SCPI_CNRCarrier_Reset),
    delayed(":READ:CNRatio:NOISe", SCPI_CNRNoise_Reset),
    delayed(":READ:CNRatio:CNRatio", SCPI_CNRCNRatio_Reset),
    end(),
};

// The numbered rows read their suffix while queuing and store it with the task, so AMPLitude2
// followed by AMPLitude3 in one message still answers 2 and then 3. An unreadable suffix is stored
// as 0 and raises its error only when the task runs.
kra_cmd_t harmon_read_list[] = {
    delayed(":READ:HARMonics:AMPLitude:ALL", SCPI_HarmonAmptAll_Reset),
    delayed(":READ:HARMonics:AMPLitude#", SCPI_HarmonAmpt_Reset),
    delayed(":READ:HARMonics:FREQuency:ALL", SCPI_HarmonFreqAll_Reset),
    delayed(":READ:HARMonics:FREQuency#", SCPI_HarmonFreq_Reset),
    delayed(":READ:HARMonics:DISTortion", SCPI_HarmonDistort_Reset),
    end(),
};

// The default values of each mode record. Members the modes' own classes own are handed to their default
// routines; the rest is set here field by field.
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_modes.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_trace.h"
#include "parameter/vsa/param_vsa_marker.h"
#include "parameter/vsa/param_vsa_meas.h"
#include "parameter/vsa/param_vsa_trace.h"

namespace {

// Writes the start values of the five mode records, frequencies in Hz, into the record the caller
// passes. Each routine gets the mode's layout from its record through rec() and overwrites it in
// place, and three helpers carry the frequency, bandwidth and trigger values that several modes
// share. The direct stores run no listener; parameter_init_mode() builds the mode's objects on the
// record separately.
constexpr double MHz = 1e6;

// With automatic stepping on, step is only a starting value: the SA, AD and RTSA builds call
// updateFreqStepAuto() on their frequency object.
void freq_default(parm_freq_t& f, double start, double stop, double step, bool xbar) {
  f.start = start;
  f.stop = stop;
  f.AutofreqStep = true;
  f.freqStep = step;
  f.foffset = 0;
  f.XBar = xbar;
}

// Equal bandwidths of 3 MHz go with the ratio of 1.0, so these three values have to be changed
// together.
void bw_default(parm_bw_t& b) {
  b.rbw = 3 * MHz;
  b.vbw = 3 * MHz;
  b.AutoRBW = true;
  b.AutoVBW = true;
  b.rvBWRatio = 1.0;
  b.filter = false;
}

void trig_default(parm_trigger_t& t) {
  t.trigType = TRIG_TYPE_FREE;
  t.FallEdge = false;
  t.trigLevel = 0;
}

}  // namespace

// The device limit must be known before this runs, because the stop lies 10 MHz below it: a limit
// of 3 GHz gives a range of 10 MHz to 2.99 GHz.
void parm_system::parameter_default_sa(param_SA_t* record) {
  // The leading :: is needed because the local rec is already in scope in its own initialiser and
  // would hide the function of that name.
  sa_record_t* rec = &::rec(*record);
  // Before the generator is switched off below: its range bounds the default stop.
  freq_default(rec->freq.base, 10 * MHz, get_max_freq() - 10 * MHz, 1 * MHz, true);
  parm_sa_ampt::default_variable(&rec->ampt);
  parm_sa_trace::variable_default(&rec->trace);
  parm_sa_marker::default_variable(&rec->marker);
  bw_default(rec->bw.base);
  parm_sw_t& sw = rec->sw.base;
  sw.mode_auto = true;
  sw.mode_type = SW_TYPE_DET;
  sw.AutoSWTTime = true;
  sw.man_swt = 0.001;
  sw.swtRules = false;
  sw.points = 1001;
  rec->sw.demod.type = 0;
  rec->sw.demod.time = 0.1;
  trig_default(rec->trig);
  parm_peak::default_variable(&rec->peak.base);
  parm_sa_meas::variable_default(&rec->meas);
  parm_tg_t& tg = rec->tg;
  tg.sw = false;
  tg.power = -30;
  tg.offset = 0;
  tg.sw_normalize = false;
  tg.ref_value = 10;
}

void parm_system::parameter_default_emi(param_EMI_t* record) {
  emi_record_t* rec = &::rec(*record);
  parm_emi_freq_t& f = rec->freq;
  f.base.start = 30 * MHz;
  f.base.XBar = false;
  f.isAutoStart = true;
  f.base.stop = 1000 * MHz;
  f.isAutoStop = true;
  // The middle of the default range: (30 + 1000) / 2 = 515 MHz.
  f.meterFreq = 515 * MHz;
  f.base.AutofreqStep = true;
  f.base.freqStep = 0;
  f.base.foffset = 0;
  f.base.lastspan = 0;
  parm_emi_ampt::default_variable(&rec->ampt);
  parm_emi_trace::variable_default(&rec->trace);
  parm_marker::default_variable(&rec->marker.base, rec->marker.mrk, EMI_MARKER_NUM);
  rec->marker.isMkWindow = false;
  parm_peak::default_variable(&rec->peak);
  rec->bw.rbw = 120e3;
  rec->bw.AutoRBW = true;
  rec->bw.filter = false;
  parm_sw_t& sw = rec->sweep;
  sw.AutoSWTTime = false;
  sw.points = 0;
  sw.man_swt = 0.001;
  sw.swtRules = false;
  sw.mode_auto = false;
  // Matches parameter_init_emi(), which forces meter mode at each build, so another value here
  // would not survive it.
  sw.mode_type = SW_EMI_METER;
  rec->trigger.trigType = TRIG_TYPE_FREE;
  rec->trigger.FallEdge = false;
  parm_emi_measure::variable_default(&rec->meas);
  // Set after variable_default() so that nothing written there can override it.
  rec->meas.emi.isDefault = true;
}

void parm_system::parameter_default_ad(param_AD_t* record) {
  ad_record_t* rec = &::rec(*record);
  // A 200 kHz span centred on 64 MHz.
  freq_default(rec->freq.base, 63.9 * MHz, 64.1 * MHz, 1 * MHz, true);
  rec->freq.af.start = 0;
  rec->freq.af.stop = 20e3;
  parm_ad_ampt::default_variable(&rec->ampt);
  parm_ad_bw::variable_default(&rec->bw);
  parm_ad_sw_t& sw = rec->sw;
  sw.base.mode_auto = true;
  sw.base.mode_type = SW_TYPE_DET;
  sw.base.AutoSWTTime = false;
  sw.base.man_swt = 0.002;
  sw.base.swtRules = false;
  sw.base.points = 1001;
  sw.dem_state = true;
  sw.dem_time = 0.072;
  sw.wfm_time = 0.002;
  parm_ad_trace::variable_default(&rec->trace);
  parm_ad_marker::default_variable(&rec->marker);
  parm_peak::default_variable(&rec->peak.base);
  parm_ad_meas::variable_default(&rec->meas);
}

void parm_system::parameter_default_vsa(param_VSA_t* record) {
  vsa_record_t* rec = &::rec(*record);
  // Centred on 64 MHz like the AD default, but 2 MHz wide. No amplitude, bandwidth or trigger
  // values follow, as the VSA build creates no such objects.
  freq_default(rec->freq, 63 * MHz, 65 * MHz, 1 * MHz, true);
  param_vsa_trace::variable_default(&rec->trace);
  param_vsa_marker::default_variable(&rec->mrk);
  param_vsa_meas::variable_default(&rec->meas);
}

void parm_system::parameter_default_rtsa(param_RTSA_t* record) {
  rtsa_record_t* rec = &::rec(*record);
  parm_rtsa_freq_t& f = rec->freq;
  freq_default(f.base, 10 * MHz, 20 * MHz, 1 * MHz, true);
  f.pvt_ref_pos = 0;
  // Only a starting value while the automatic scale is on: parameter_init_rtsa() runs
  // sync_Auto_PVT_x_scale() with the actual sweep time.
  f.pvt_x_scale = 0.025;
  f.pvt_x_auto_scale = true;
  parm_rtsa_ampt::default_variable(&rec->ampt);
  parm_sa_trace_t& tr = rec->trace.base;
  tr.base.trace_idx = 0;
  tr.base.trace_num = TRACE_MAX;
  for (uint8_t t = 0; t < TRACE_MAX; ++t) {
    tr.trace[t].update = false;
    tr.trace[t].display = false;
    tr.trace[t].type = TRACE_TYPE_CLEAR;
    tr.trace[t].det = TRACE_DET_POSI;
    // The operands are the next two traces, wrapping at the end, so no trace is its own operand:
    // with six traces, index 4 gets 5 and 0, and index 5 gets 0 and 1.
    tr.sa[t].operand1 = static_cast<uint8_t>((t + 1) % TRACE_MAX);
    tr.sa[t].operand2 = static_cast<uint8_t>((t + 2) % TRACE_MAX);
    tr.sa[t].func = 0;
    tr.sa[t].offset = 0;
  }
  // Has to follow the loop, which switches every trace off.
  tr.trace[0].update = true;
  tr.trace[0].display = true;
  // The power-versus-time chart's one trace is refreshed and drawn like trace 1; left off, the PvT views
  // would show an empty chart until the user found the switches.
  rec->trace.pvt_trace.update = true;
  rec->trace.pvt_trace.display = true;
  rec->trace.pvt_trace.type = TRACE_TYPE_CLEAR;
  rec->trace.pvt_trace.det = TRACE_DET_POSI;
  parm_rtsa_marker::default_variable(&rec->marker);
  bw_default(rec->bw.base);
  rec->sw.base.AutoSWTTime = true;
  rec->sw.base.man_swt = 0.032;
  rec->sw.base.points = 900;
  trig_default(rec->trig.base);
  parm_peak::default_variable(&rec->peak);
  parm_rtsa_meas::default_variable(&rec->meas, 0, 6, 6);
}

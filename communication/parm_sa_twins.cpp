// The SCPI accessor twins of the SA parameter classes: the fixed shapes the command rows bind (object and
// value in, an integer or the value out). A setter twin refuses a value that is not a number with -22,
// answers -1 without an object and writes under the parameter model's lock, as every remote setter does;
// a getter twin answers the member its setter sets, 0 without an object.
#include "communication/parm_twin_util.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_peak.h"
#include "parameter/sa/parm_sa_sw.h"
#include "parameter/sa/parm_sa_trace.h"

namespace {

// Bridges the command rows, which know only an untyped object and a double, to the member setters
// and stored fields of the SA parameter classes. Setters go through twin::set, which takes the
// model lock, checks the object, refuses NaN and only then runs the lambda, so a dead object with
// a NaN answers -1, not -22. Getters go through twin::get, which reads under the same lock and
// widens the field to double. Members must be touched inside the lambda, because the lock is
// released when it returns. Some setters, as through meas_set, pass on the member's result; others
// answer 0 whatever the member did.
int meas_set(void* obj, double v, int (parm_sa_meas::*set)(double, std::string*)) {
  return twin::set<parm_sa_meas>(obj, v, [v, set](parm_sa_meas& m) { return (m.*set)(v, nullptr); });
}

// Here v carries no setting: twin::set tests it for NaN and the lambda does not capture it. The
// measurement comes from idx, which each wrapper below fixes.
int meas_select(void* obj, double v, uint8_t idx, bool preset) {
  return twin::set<parm_sa_meas>(obj, v, [idx, preset](parm_sa_meas& m) {
    m.measure_select(idx);
    // The preset follows the selection because measure_preset takes no index: it has only the
    // object's state to tell it which measurement is meant. Both steps run under one lock, so no
    // other holder of the model lock sees the new measurement before its preset.
    if (preset) m.measure_preset();
    return 0;
  });
}

// The reference points into the object's own settings, so it may be used only while the model lock
// is held, which means inside a twin lambda, and must not be kept.
const parm_meas_sa_amk_t& amk_of(parm_sa_meas& m) { return m.meas_sa_str->amk; }

// Reads one averaging field of the measurement named by meas, not of whichever one is selected.
// The field is a template parameter because the averaging members may differ in type; twin::get
// turns each into a double. Going through sa_meas_head lets one function serve every measurement
// in the getter list below.
template <typename T>
double avg_get(void* obj, uint8_t meas, T parm_meas_avg_t::*field) {
  return twin::get<parm_sa_meas>(obj, [meas, field](parm_sa_meas& m) {
    return sa_meas_head(&m.meas_sa_str->amk, meas).avg->*field;
  });
}

}  // namespace

// ---- measurement selection and averaging --------------------------------------------------------------

int parm_sa_meas::set_sa(void* obj, double v) { return meas_select(obj, v, MEASURE_SWEPT_SA, false); }
// The _default forms select and then preset, so settings made earlier for that measurement do not
// have to survive the command.
int parm_sa_meas::sel_chpwr_default(void* obj, double v) { return meas_select(obj, v, MEASURE_CHPWR, true); }
int parm_sa_meas::sel_tpwr_default(void* obj, double v) { return meas_select(obj, v, MEASURE_TPWR, true); }
int parm_sa_meas::sel_obw_default(void* obj, double v) { return meas_select(obj, v, MEASURE_OBW, true); }
int parm_sa_meas::sel_toi_default(void* obj, double v) { return meas_select(obj, v, MEASURE_TOI, true); }
int parm_sa_meas::sel_acp_default(void* obj, double v) { return meas_select(obj, v, MEASURE_ACP, true); }
int parm_sa_meas::sel_spec_default(void* obj, double v) { return meas_select(obj, v, MEASURE_SPEC_MNT, true); }
int parm_sa_meas::sel_cnr_default(void* obj, double v) { return meas_select(obj, v, MEASURE_CNR, true); }
int parm_sa_meas::sel_harmo_default(void* obj, double v) { return meas_select(obj, v, MEASURE_HARMONICS, true); }
// The plain forms pass false and so skip the measure_preset call; otherwise they take the same
// path as the _default forms.
int parm_sa_meas::sel_chpwr(void* obj, double v) { return meas_select(obj, v, MEASURE_CHPWR, false); }
int parm_sa_meas::sel_tpwr(void* obj, double v) { return meas_select(obj, v, MEASURE_TPWR, false); }
int parm_sa_meas::sel_obw(void* obj, double v) { return meas_select(obj, v, MEASURE_OBW, false); }
int parm_sa_meas::sel_toi(void* obj, double v) { return meas_select(obj, v, MEASURE_TOI, false); }
int parm_sa_meas::sel_acp(void* obj, double v) { return meas_select(obj, v, MEASURE_ACP, false); }
int parm_sa_meas::sel_spec(void* obj, double v) { return meas_select(obj, v, MEASURE_SPEC_MNT, false); }
int parm_sa_meas::sel_cnr(void* obj, double v) { return meas_select(obj, v, MEASURE_CNR, false); }
int parm_sa_meas::sel_harmo(void* obj, double v) { return meas_select(obj, v, MEASURE_HARMONICS, false); }

int parm_sa_meas::set_amk_preset(void* obj, double v) {
  // Presets without selecting, so the measurement in force stays the one to which the call
  // applies.
  return twin::set<parm_sa_meas>(obj, v, [](parm_sa_meas& m) {
    m.measure_preset();
    return 0;
  });
}

int parm_sa_meas::set_avgSw(void* obj, double v) {
  return twin::set<parm_sa_meas>(obj, v, [obj, v](parm_sa_meas&) {
    // set_avg_sw is called without an object and takes the untyped pointer, so obj is captured and
    // m is left unnamed. twin::set has already checked obj by then. Any value but zero switches
    // on, so 0.5 and -1 both count as on.
    set_avg_sw(obj, v != 0);
    return 0;
  });
}

int parm_sa_meas::set_avgMode(void* obj, double v) {
  // The mode is handed over as a two-way flag: 0 gives false, and both 1 and 2 give true.
  return twin::set<parm_sa_meas>(obj, v, [obj, v](parm_sa_meas&) {
    set_avg_mode(obj, v != 0);
    return 0;
  });
}

int parm_sa_meas::set_avg_type(void* obj, double v) {
  return twin::set<parm_sa_meas>(obj, v, [v](parm_sa_meas& m) {
    // The fraction is dropped and the low 32 bits are kept, so 2.9 gives 2 and 4294967297 gives 1.
    // Going through 64 bits keeps the full unsigned 32-bit range reachable.
    m.set_avgType(static_cast<uint32_t>(parm_clamp::to_int<int64_t>(v)));
    return 0;
  });
}

int parm_sa_meas::set_avgNum(void* obj, double v) {
  // The cast picks the overload that takes a double and a string pointer. Unlike the three
  // averaging twins above, this one lets the caller see the member's result.
  return meas_set(obj, v, static_cast<int (parm_sa_meas::*)(double, std::string*)>(&parm_sa_meas::set_avg_num));
}

// ---- measurement settings -----------------------------------------------------------------------------

#define SA_MEAS_SET_TWIN(name, member)                                                                  \
  int parm_sa_meas::name(void* obj, double v) {                                                       \
    return meas_set(obj, v, static_cast<int (parm_sa_meas::*)(double, std::string*)>(&parm_sa_meas::member)); \
  }

// Most twins share their name with the member they call: the static one takes (void*, double), the
// member (double, std::string*). The cast in the macro tells them apart, and without it the
// overloaded name could not be resolved. The last row differs, set_harmo_swt calling
// set_harmo_dwell. A new row needs a member with exactly that signature.
SA_MEAS_SET_TWIN(set_chpwr_integ_BW, set_chpwr_integ_BW)
SA_MEAS_SET_TWIN(set_tpwr_start, set_tpwr_start)
SA_MEAS_SET_TWIN(set_tpwr_stop, set_tpwr_stop)
SA_MEAS_SET_TWIN(set_obw_pct, set_obw_pct)
SA_MEAS_SET_TWIN(set_obw_xdb, set_obw_xdb)
SA_MEAS_SET_TWIN(set_acp_noise_bw, set_acp_noise_bw)
SA_MEAS_SET_TWIN(set_acp_integ_bw, set_acp_integ_bw)
SA_MEAS_SET_TWIN(set_acp_ofs_freq, set_acp_ofs_freq)
SA_MEAS_SET_TWIN(set_cnr_carr_bw, set_cnr_carr_bw)
SA_MEAS_SET_TWIN(set_cnr_noise_bw, set_cnr_noise_bw)
SA_MEAS_SET_TWIN(set_cnr_ofs_freq, set_cnr_ofs_freq)
SA_MEAS_SET_TWIN(set_harmo_fund, set_harmo_fund)
SA_MEAS_SET_TWIN(set_harmo_times, set_harmo_times)
SA_MEAS_SET_TWIN(set_harmo_swt, set_harmo_dwell)

#undef SA_MEAS_SET_TWIN

int parm_sa_meas::set_acp_ofs_side(void* obj, double v) {
  return twin::set<parm_sa_meas>(obj, v, [v](parm_sa_meas& m) {
    // Brought into int's range first, then cut to 8 bits, so 257 reaches the member as 1.
    // twin::index8 goes through 64 bits instead, so the two need not agree for values beyond int's
    // range.
    return m.set_acp_ofs_side(static_cast<uint8_t>(parm_clamp::to_int<int>(v)));
  });
}

// The monitor trace as shown (1-based); the answer does not report a clamp.
int parm_sa_meas::set_mon_trace(void* obj, double v) {
  return twin::set<parm_sa_meas>(obj, v, [v](parm_sa_meas& m) {
    (void)m.set_mon_trace(v, nullptr);
    return 0;
  });
}

double parm_sa_meas::get_spec_trace(void* obj) {
  // The trace is stored counting from 0 and answered counting from 1, so a stored 2 reads as 3.
  // The addition sits inside the reader, so a missing object still answers 0 and not 1.
  return twin::get<parm_sa_meas>(obj, [](parm_sa_meas& m) { return amk_of(m).spemon.dis_trace + 1; });
}

// ---- getters ------------------------------------------------------------------------------------------

#define SA_MEAS_AVG_GETTERS(prefix, meas)                                                                   \
  double parm_sa_meas::get_##prefix##_avgSw(void* obj) { return avg_get(obj, meas, &parm_meas_avg_t::enable); } \
  double parm_sa_meas::get_##prefix##_avgNum(void* obj) { return avg_get(obj, meas, &parm_meas_avg_t::times); } \
  double parm_sa_meas::get_##prefix##_avgMode(void* obj) { return avg_get(obj, meas, &parm_meas_avg_t::mode); } \
  double parm_sa_meas::get_##prefix##_avgType(void* obj) { return avg_get(obj, meas, &parm_meas_avg_t::type); }

// Each row defines four getters: this one makes get_chpwr_avgSw, get_chpwr_avgNum,
// get_chpwr_avgMode and get_chpwr_avgType. The second argument must belong to the same measurement
// as the prefix, since nothing else ties the two together.
SA_MEAS_AVG_GETTERS(chpwr, MEASURE_CHPWR)
SA_MEAS_AVG_GETTERS(tpwr, MEASURE_TPWR)
SA_MEAS_AVG_GETTERS(obw, MEASURE_OBW)
SA_MEAS_AVG_GETTERS(toi, MEASURE_TOI)
SA_MEAS_AVG_GETTERS(acp, MEASURE_ACP)
SA_MEAS_AVG_GETTERS(spec, MEASURE_SPEC_MNT)
SA_MEAS_AVG_GETTERS(cnr, MEASURE_CNR)
SA_MEAS_AVG_GETTERS(harmo, MEASURE_HARMONICS)

#undef SA_MEAS_AVG_GETTERS

#define SA_MEAS_GETTER(name, field) \
  double parm_sa_meas::name(void* obj) { \
    return twin::get<parm_sa_meas>(obj, [](parm_sa_meas& m) { return amk_of(m).field; }); \
  }

SA_MEAS_GETTER(get_chpwr_integ_bw, chpwr.integ_bw)
SA_MEAS_GETTER(get_tpwr_startL, tpwr.start)
SA_MEAS_GETTER(get_tpwr_stopL, tpwr.stop)
SA_MEAS_GETTER(get_obw_pct, obw.pct)
SA_MEAS_GETTER(get_obw_xdb, obw.xdb)
SA_MEAS_GETTER(get_acp_noiseBW, acp.noise_bw)
SA_MEAS_GETTER(get_acp_integBW, acp.integ_bw)
SA_MEAS_GETTER(get_acp_ofsFreq, acp.ofs_freq)
SA_MEAS_GETTER(get_acp_ofsSide, acp.ofs_side)
SA_MEAS_GETTER(get_cnr_carrBW, cnr.car_bw)
SA_MEAS_GETTER(get_cnr_noiBW, cnr.noise_bw)
SA_MEAS_GETTER(get_cnr_ofsFreq, cnr.ofs_freq)
SA_MEAS_GETTER(get_harmo_fun, harmo.fund)
SA_MEAS_GETTER(get_harmo_times, harmo.times)
SA_MEAS_GETTER(get_harmo_swt, harmo.dwell_time)

#undef SA_MEAS_GETTER

// ---- peak table, listen demodulation, measurement traces ----------------------------------------------

int parm_sa_peak::set_pkTabState(void* obj, double v) {
  // The result of set_pkTable is dropped on purpose by the void cast, so the row sees 0 once the
  // object and value are accepted.
  return twin::set<parm_sa_peak>(obj, v, [v](parm_sa_peak& p) {
    (void)p.set_pkTable(v != 0);
    return 0;
  });
}

double parm_sa_peak::get_pkTabState(void* obj) {
  return twin::get<parm_sa_peak>(obj, [](parm_sa_peak& p) { return p.peak->pkTable; });
}

int parm_sa_sw::set_demod(void* obj, double v) {
  return twin::set<parm_sa_sw>(obj, v, [v](parm_sa_sw& s) {
    // Same narrowing as for the ACP offset side: int first, then 8 bits.
    s.set_dem_type(static_cast<uint8_t>(parm_clamp::to_int<int>(v)));
    return 0;
  });
}

double parm_sa_sw::get_demod(void* obj) {
  return twin::get<parm_sa_sw>(obj, [](parm_sa_sw& s) { return s.sa_sw->demod.type; });
}

int parm_sa_trace::sel_amk_det(void* obj, double v) {
  return twin::set<parm_sa_trace>(obj, v, [v](parm_sa_trace& t) {
    // The index keeps only its low 8 bits, so a check on the original, wider number cannot be made
    // inside det_select.
    t.det_select(twin::index8(v), -1);
    return 0;
  });
}

int parm_sa_trace::sel_amk_traceType(void* obj, double v) {
  return twin::set<parm_sa_trace>(obj, v, [v](parm_sa_trace& t) {
    t.type_select(twin::index8(v), -1);
    return 0;
  });
}

double parm_sa_trace::get_amk_det(void* obj) {
  // Answers for the trace that is current when the query runs, so changing the current trace
  // between setting and asking changes the answer.
  return twin::get<parm_sa_trace>(obj, [](parm_sa_trace& t) { return t.trace_cur->det; });
}

double parm_sa_trace::get_amk_traceType(void* obj) {
  return twin::get<parm_sa_trace>(obj, [](parm_sa_trace& t) { return t.trace_cur->type; });
}

// ---- markers ------------------------------------------------------------------------------------------

namespace {

// Common body of the marker-to commands: mkto alone decides the target, and v is only tested for
// NaN by twin::set.
int marker_to(void* obj, double v, uint8_t mkto) {
  return twin::set<parm_sa_marker>(obj, v, [mkto](parm_sa_marker& m) {
    m.set_mrk_to(mkto);
    return 0;
  });
}

// Reads a field of the current marker, whichever that is at the time. A caller that means a
// particular marker must make it current first. The template lets switches, types and the N dB
// value share this one path to double.
template <typename T>
double cur_attr(void* obj, T mrk_sa_attr_t::*field) {
  return twin::get<parm_sa_marker>(obj, [field](parm_sa_marker& m) { return m.mrk_cur_sa->*field; });
}

}  // namespace

int parm_sa_marker::set_mkrCenter(void* obj, double v) { return marker_to(obj, v, MARKER_TO_CENTER); }
int parm_sa_marker::set_mkrStep(void* obj, double v) { return marker_to(obj, v, MARKER_TO_CENTER_STEP); }
int parm_sa_marker::set_mkrStart(void* obj, double v) { return marker_to(obj, v, MARKER_TO_START); }
int parm_sa_marker::set_mkrStop(void* obj, double v) { return marker_to(obj, v, MARKER_TO_STOP); }
int parm_sa_marker::set_mkrRef(void* obj, double v) { return marker_to(obj, v, MARKER_TO_REF); }

int parm_sa_marker::set_func(void* obj, double v) {
  return twin::set<parm_sa_marker>(obj, v, [v](parm_sa_marker& m) {
    // The function number is cut to 8 bits here, so 256 arrives as 0.
    m.set_function(twin::index8(v), -1);
    return 0;
  });
}

int parm_sa_marker::set_ndbSw(void* obj, double v) {
  return twin::set<parm_sa_marker>(obj, v, [v](parm_sa_marker& m) {
    (void)m.set_ndb_sw(v != 0, -1);
    return 0;
  });
}

int parm_sa_marker::set_countSw(void* obj, double v) {
  return twin::set<parm_sa_marker>(obj, v, [v](parm_sa_marker& m) {
    (void)m.set_count_sw(v != 0, false);
    return 0;
  });
}

int parm_sa_marker::set_countGateAuto(void* obj, double v) {
  return twin::set<parm_sa_marker>(obj, v, [v](parm_sa_marker& m) {
    (void)m.set_count_autogate_sw(v != 0, false);
    return 0;
  });
}

int parm_sa_marker::set_xscale(void* obj, double v) {
  return twin::set<parm_sa_marker>(obj, v, [v](parm_sa_marker& m) {
    m.set_scale_type(static_cast<uint8_t>(parm_clamp::to_int<int>(v)));
    return 0;
  });
}

int parm_sa_marker::set_autoXscale(void* obj, double v) {
  return twin::set<parm_sa_marker>(obj, v, [v](parm_sa_marker& m) {
    (void)m.set_scale_auto(v != 0);
    return 0;
  });
}

int parm_sa_marker::set_mkrNdb(void* obj, double v) {
  // Here the member's own result goes back to the row, so a refusal or other code it returns is
  // not hidden, unlike in the switch twins above. The null argument means no string is handed over
  // for it to use.
  return twin::set<parm_sa_marker>(obj, v, [v](parm_sa_marker& m) { return m.set_ndb(v, nullptr); });
}

int parm_sa_marker::set_countGate(void* obj, double v) {
  return twin::set<parm_sa_marker>(obj, v, [v](parm_sa_marker& m) { return m.set_count_gate(v, nullptr); });
}

double parm_sa_marker::get_xscale(void* obj) { return cur_attr(obj, &mrk_sa_attr_t::scl_type); }
double parm_sa_marker::get_autoXscale(void* obj) { return cur_attr(obj, &mrk_sa_attr_t::scl_auto); }
double parm_sa_marker::get_func(void* obj) { return cur_attr(obj, &mrk_sa_attr_t::func_type); }
double parm_sa_marker::get_ndbSw(void* obj) { return cur_attr(obj, &mrk_sa_attr_t::ndb_sw); }
double parm_sa_marker::get_ndb(void* obj) { return cur_attr(obj, &mrk_sa_attr_t::NdB); }

// The counter settings are read from mrk_str_sa, not through mrk_cur_sa, so cur_attr cannot serve
// them. The same holds for the gate time and its automatic switch below.
double parm_sa_marker::get_countSw(void* obj) {
  return twin::get<parm_sa_marker>(obj, [](parm_sa_marker& m) { return m.mrk_str_sa->count_sw; });
}

double parm_sa_marker::get_countGate(void* obj) {
  return twin::get<parm_sa_marker>(obj, [](parm_sa_marker& m) { return m.mrk_str_sa->count_gate; });
}

double parm_sa_marker::get_countGateAuto(void* obj) {
  return twin::get<parm_sa_marker>(obj, [](parm_sa_marker& m) { return m.mrk_str_sa->auto_gate; });
}

// The SA measurement object: construction, selection and set-up, presets, averaging, defaults, bounds.
#include "parameter/sa/parm_sa_meas.h"

#include <cmath>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_tg.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/sa/parm_sa_trace.h"

namespace {

// Runs the SA measurements on a settings record handed to the constructor, which bounds the record
// before anything is derived from it. A selection goes from measure_select through select_setup,
// which pushes span and sweep settings into the shared frequency and sweep objects, and on to
// select_closes_others. A preset refills the selected measurement's settings through the default
// functions and then, where that measurement needs it, sets the span again. The averaging setters
// share avg_attr, a pointer into the record at the selected measurement's block, so it has to be
// picked again whenever meas_opt changes.
constexpr double MHz = 1e6;
constexpr uint16_t AVG_TIMES_MAX = 999;
constexpr uint16_t AVG_TIMES_SELECT = 100;  // what an empty count becomes when its measurement is selected
constexpr uint16_t HARMO_TIMES_MIN = 2, HARMO_TIMES_MAX = 10;
// Serves both as the floor of the two ACP bandwidths and as the smallest span allowed during OBW
// and TOI.
constexpr double BW_MIN = 100;  // Hz

const char k_limit_name[] = "limit_sa";

}  // namespace

// The check comes before variables_init because that call picks the averaging block by meas_opt
// and formats the stored values as text.
parm_sa_meas::parm_sa_meas(parm_sa_meas_t* rec) : parm_meas(&rec->base), meas_sa_str(rec) {
  pInstance = this;
  variable_check(rec);
  variables_init();
}

parm_sa_meas::~parm_sa_meas() = default;

// The limit loop is bounded by the stored line count and by the array size, so a count larger than
// the array cannot index past its end.
void parm_sa_meas::variables_init() {
  avg_attr = avg_attr_select(this);
  limit_save_name = k_limit_name;
  for (uint8_t l = 0; l < meas_str->limit_num && l < LIMIT_LINE_MAX; l++)
    (void)pt_file_load(&limit_pt_ll[l], limit_save_name, l);  // a missing file leaves the line empty
  update_str();
}

// Refreshes the texts of all the measurements, not just the selected one, so a later selection
// finds them ready.
void parm_sa_meas::update_str() {
  parm_meas::update_str();
  const parm_meas_sa_amk_t& a = amk();
  str_chp_interg_bw = freq_to_str(a.chpwr.integ_bw, -1, 8);
  str_tp_start = time_to_str(a.tpwr.start, 3);
  str_tp_stop = time_to_str(a.tpwr.stop, 3);
  str_obw_pct = pct_to_str(a.obw.pct, -1, 7);
  str_obw_xdb = log_to_str(a.obw.xdb, "dB", 2);
  str_acp_noise = freq_to_str(a.acp.noise_bw, -1, 8);
  str_acp_integ = freq_to_str(a.acp.integ_bw, -1, 8);
  str_acp_offset = freq_to_str(a.acp.ofs_freq, -1, 8);
  // The stored trace index counts from 0 and the text from 1, so 0 shows as "1". Widening to 64
  // bits before adding keeps the largest 32-bit index from overflowing.
  str_mon_trace = std::to_string(static_cast<int64_t>(a.spemon.dis_trace) + 1);
  str_cnr_carr = freq_to_str(a.cnr.car_bw, -1, 8);
  str_cnr_noise = freq_to_str(a.cnr.noise_bw, -1, 8);
  str_cnr_offset = freq_to_str(a.cnr.ofs_freq, -1, 8);
  str_har_fund = freq_to_str(a.harmo.fund, -1, 8);
  str_har_times = std::to_string(a.harmo.times);
  str_har_dwell = time_to_str(a.harmo.dwell_time, 3);
  if (avg_attr) str_avg_num = std::to_string(avg_attr->times);
}

// ---- selection ----------------------------------------------------------------------------------------

void parm_sa_meas::measure_select(uint8_t idx) {
  if (idx == meas_str->meas_opt) return;
  parm_freq* freq = parm_freq::getInstance();
  // Done on leaving time power, whose set-up put the span at zero, and before select_setup asks
  // for a new span.
  if (meas_str->meas_opt == MEASURE_TPWR && freq) (void)parm_freq::set_lastSpan(freq);
  // The cast yields null when there is no trace object or it is of another type; the trace reset
  // is then skipped.
  if (auto* tr = dynamic_cast<parm_sa_trace*>(parm_trace::getInstance())) {
    tr->trace_math_func(TRACE_MATH_OFF, 0);
    tr->set_active(true, 0);
    tr->set_display(true, 0);
  }
  update_fpga();
  // Lifts the minimum span left by the previous measurement, which would otherwise carry over to
  // one that sets none, such as time power with its zero span.
  if (freq) freq->set_span_limit_min(0);
  // An unknown number leaves here, after the common steps but before meas_opt and avg_attr change,
  // so both still agree.
  if (idx > MEASURE_MAX) return;
  // Runs while meas_opt still holds the previous measurement; code called from the set-up must not
  // take it for the new one.
  select_setup(idx);

  meas_str->meas_opt = idx;
  // Must follow the change of meas_opt, which decides the block. The result is not null, because
  // the common block stands in where a measurement has none.
  avg_attr = avg_attr_select(this);
  if (avg_attr->times == 0) avg_attr->times = AVG_TIMES_SELECT;
  str_avg_num = std::to_string(avg_attr->times);
  if (idx != MEASURE_SWEPT_SA) select_closes_others();
  update_fpga();
}

// The span and sweep a measurement needs.
void parm_sa_meas::select_setup(uint8_t idx) {
  parm_freq* freq = parm_freq::getInstance();
  parm_sweep* sw = parm_sweep::getInstance();
  const parm_meas_sa_amk_t& a = amk();
  // Time power and harmonics return from their cases because they fix the sweep themselves; the
  // others break and reach the automatic sweep time at the end.
  switch (idx) {
    case MEASURE_CHPWR: (void)update_span_by_chpwr(a.chpwr.integ_bw); break;
    case MEASURE_TPWR:
      if (freq) (void)freq->set_span(0);
      // The sweep lasts exactly until the window's stop, so the whole integration window lies
      // inside it.
      if (sw) (void)parm_sweep::set_swt(sw, a.tpwr.stop, nullptr);
      return;
    case MEASURE_OBW:
    case MEASURE_TOI:
      if (freq) {
        (void)freq->set_span(idx == MEASURE_OBW ? 3 * MHz : 20 * MHz);
        freq->set_span_limit_min(BW_MIN);
      }
      break;
    case MEASURE_ACP: span_to(set_acp_update_span(a.acp.noise_bw, a.acp.integ_bw, a.acp.ofs_freq)); break;
    case MEASURE_CNR: span_to(set_cnr_update_span(a.cnr.car_bw, a.cnr.noise_bw, a.cnr.ofs_freq)); break;
    case MEASURE_HARMONICS:
      if (sw) {
        sw->set_mode_auto(0);
        sw->set_mode_type(SW_TYPE_DET);
        (void)sw->set_sw_pts(1001);
      }
      return;
    default: break;  // spectrum monitor: automatic sweep time only; swept SA: nothing
  }
  if (sw && idx != MEASURE_SWEPT_SA) sw->set_AutoSWT(true);
}

// A measurement of its own owns the screen and the input: limits, markers, the peak table, the trigger
// and the tracking generator go off.
void parm_sa_meas::select_closes_others() {
  limit_close_all();
  if (parm_marker* m = parm_marker::getInstance()) {
    m->set_mkTable(false);
    m->set_close_all();
  }
  if (parm_peak* p = parm_peak::getInstance()) (void)p->set_pkTable(false);
  if (parm_trigger* t = parm_trigger::getInstance()) t->set_trig_type(0);
  // Written straight into the generator's record, so it relies on the update_fpga call that
  // measure_select makes afterwards.
  if (parm_tg* g = parm_tg::getInstance()) g->tg->sw = false;
}

void parm_sa_meas::span_to(double hz) {
  parm_freq* freq = parm_freq::getInstance();
  // The test also drops the -1 that the ACP and CNR span rules return when the channels do not
  // fit.
  if (freq && hz > 0) (void)freq->set_span(hz);
}

// ---- presets ------------------------------------------------------------------------------------------

void parm_sa_meas::measure_preset() {
  switch (meas_str->meas_opt) {
    case MEASURE_CHPWR: preset_CH_PWR(); break;
    case MEASURE_TPWR: preset_T_PWR(); break;
    case MEASURE_OBW: preset_OBW(); break;
    case MEASURE_TOI: preset_TOI(); break;
    case MEASURE_ACP: preset_ACP(); break;
    case MEASURE_SPEC_MNT: preset_MONITOR(); break;
    case MEASURE_CNR: preset_CNR(); break;
    case MEASURE_HARMONICS: preset_HARMONIC(); break;
    default:
      preset_SA();
      update_fpga();
      return;
  }
  // The TOI and spectrum monitor presets do not call update_str, so this line is what brings their
  // average count text up to date.
  if (avg_attr) str_avg_num = std::to_string(avg_attr->times);
  update_fpga();
}

// Resets the common record alone; the settings of the eight measurements stay. The base update_str
// is named explicitly because their texts have not changed.
void parm_sa_meas::preset_SA() {
  parm_meas::variable_default(meas_str, MEASURE_SWEPT_SA, LIMIT_LINE_MAX, TRACE_MAX);
  parm_meas::update_str();
}

void parm_sa_meas::preset_CH_PWR() {
  default_ch_pwr(&amk().chpwr);
  update_str();
  (void)update_span_by_chpwr(2 * MHz);
}

// The 0.01 s sweep equals the default stop time, so the two values have to change together.
void parm_sa_meas::preset_T_PWR() {
  default_time_pwr(&amk().tpwr);
  update_str();
  if (parm_freq* f = parm_freq::getInstance()) (void)f->set_span(0);
  if (parm_sweep* s = parm_sweep::getInstance()) (void)s->set_swt(0.01);
}

void parm_sa_meas::preset_OBW() {
  default_obw(&amk().obw);
  update_str();
  span_to(3 * MHz);
}

void parm_sa_meas::preset_TOI() {
  default_toi(&amk().toi);
  span_to(20 * MHz);
}

void parm_sa_meas::preset_ACP() {
  const parm_meas_acp_t& a = *default_acp(&amk().acp);
  update_str();
  span_to(set_acp_update_span(a.noise_bw, a.integ_bw, a.ofs_freq));
}

void parm_sa_meas::preset_MONITOR() {
  (void)set_mon_trace(1);
  default_spec_mon(&amk().spemon);
}

void parm_sa_meas::preset_CNR() {
  const parm_meas_cnr_t& c = *default_cnr(&amk().cnr);
  update_str();
  span_to(set_cnr_update_span(c.car_bw, c.noise_bw, c.ofs_freq));
}

// Touches neither span nor sweep, unlike most of the other presets; those were set when harmonics
// was selected.
void parm_sa_meas::preset_HARMONIC() {
  default_har(&amk().harmo);
  update_str();
}

// ---- averaging ----------------------------------------------------------------------------------------

parm_meas_avg_t* parm_sa_meas::avg_attr_select(void* obj) {
  auto* m = static_cast<parm_sa_meas*>(obj);
  if (!m) return nullptr;
  parm_sa_meas_t* r = m->meas_sa_str;
  parm_meas_avg_t* avg = sa_meas_head(&r->amk, r->base.meas_opt).avg;
  return avg ? avg : &r->base.avg;
}

parm_trace_obj* parm_sa_meas::trace_attr_select(parm_sa_meas_t* rec) {
  return rec ? sa_meas_head(&rec->amk, rec->base.meas_opt).trace : nullptr;
}

void parm_sa_meas::set_avgType(uint32_t type) {
  if (!avg_attr) return;
  // Bounded before narrowing: a type of 256 cast directly would wrap to 0, while here it becomes
  // AVG_TYPE_MAX.
  avg_attr->type = static_cast<uint8_t>(type > AVG_TYPE_MAX ? uint32_t{AVG_TYPE_MAX} : type);
  update_fpga();
}

void parm_sa_meas::set_avg_sw(void* obj, bool on) {
  auto* m = static_cast<parm_sa_meas*>(obj);
  if (!m || !m->avg_attr) return;
  m->avg_attr->enable = on;
  update_fpga();
}

void parm_sa_meas::set_avg_mode(void* obj, bool mode) {
  auto* m = static_cast<parm_sa_meas*>(obj);
  if (!m || !m->avg_attr) return;
  m->avg_attr->mode = mode;
  // With averaging off the mode is just stored, and no hardware update is made for it.
  if (m->avg_attr->enable) update_fpga();
}

int parm_sa_meas::set_avg_num(double count, std::string* out) {
  if (std::isnan(count)) return parm_clamp::NOT_A_NUMBER;
  if (!avg_attr) return -22;
  int ret = 0;
  // Held in double first: an infinite count has no integer.
  const double n = parm_clamp::bound(std::round(count), 1, AVG_TIMES_MAX, ret);
  // The bounded value fits the integer: 0.4 rounds to 0 and is raised to 1, and 1500 is lowered to
  // 999.
  avg_attr->times = static_cast<uint16_t>(n);
  avg_attr->enable = true;
  // Formatted before the report, which hands this text to the caller.
  str_avg_num = std::to_string(avg_attr->times);
  update_fpga();
  parm_clamp::report(ret, out, str_avg_num);
  return ret;
}

int parm_sa_meas::set_avg_num(void* obj, double count, std::string* out) {
  return obj ? static_cast<parm_sa_meas*>(obj)->set_avg_num(count, out) : -1;
}

int parm_sa_meas::set_avg_num_dirkey(void* obj, uint32_t key) {
  auto* m = static_cast<parm_sa_meas*>(obj);
  if (!m || !m->avg_attr) return -22;
  // Goes through the normal setter, so a key step is bounded too and also switches averaging on.
  return m->set_avg_num(avgnum_dirkey_rule(m->avg_attr->times, key));
}

// The pointer belongs to the block selected now; fetch it again after another measurement is
// selected.
bool* parm_sa_meas::get_avg_enable() { return avg_attr ? &avg_attr->enable : nullptr; }

// ---- defaults and bounds ------------------------------------------------------------------------------

void parm_sa_meas::default_amk_meas_avg(parm_meas_avg_t* avg) { *avg = parm_meas_avg_t{10, true, AVG_VOLTAFE, false}; }

void parm_sa_meas::default_amk_meas_trace(parm_trace_obj* trace) {
  *trace = parm_trace_obj{true, true, TRACE_TYPE_AVG, TRACE_DET_AVG};
}

// Every measurement record begins with its averaging block and its trace.
template <typename R>
static R* default_head(R* r) {
  // Relies on the record type having members named avg and trace. Returning the record lets
  // callers set their first own field in the same statement.
  parm_sa_meas::default_amk_meas_avg(&r->avg);
  parm_sa_meas::default_amk_meas_trace(&r->trace);
  return r;
}

parm_meas_chpwr_t* parm_sa_meas::default_ch_pwr(parm_meas_chpwr_t* r) {
  default_head(r)->integ_bw = 2 * MHz;
  return r;
}

parm_meas_tpwr_t* parm_sa_meas::default_time_pwr(parm_meas_tpwr_t* r) {
  default_head(r)->start = 0;
  r->stop = 0.01f;
  return r;
}

parm_meas_obw_t* parm_sa_meas::default_obw(parm_meas_obw_t* r) {
  default_head(r)->pct = 0.99;
  r->xdb = -26;
  return r;
}

parm_meas_toi_t* parm_sa_meas::default_toi(parm_meas_toi_t* r) { return default_head(r); }

parm_meas_acp_t* parm_sa_meas::default_acp(parm_meas_acp_t* r) {
  default_head(r)->noise_bw = 2 * MHz;
  r->integ_bw = 2 * MHz;
  r->ofs_freq = 3 * MHz;
  r->ofs_side = 0;
  return r;
}

parm_meas_spemon_t* parm_sa_meas::default_spec_mon(parm_meas_spemon_t* r) {
  default_head(r)->dis_trace = 0;
  return r;
}

parm_meas_cnr_t* parm_sa_meas::default_cnr(parm_meas_cnr_t* r) {
  default_head(r)->car_bw = 2 * MHz;
  r->noise_bw = 2 * MHz;
  r->ofs_freq = 2 * MHz;
  return r;
}

parm_meas_har_t* parm_sa_meas::default_har(parm_meas_har_t* r) {
  // Replaces the averaging detector that default_head has just set, so it has to come after it.
  default_head(r)->trace.det = TRACE_DET_SAM;
  r->fund_at = false;
  // Half the maximum leaves room for exactly the default count of 2: with a 3 GHz maximum, the
  // fundamental is 1.5 GHz and its second harmonic 3 GHz.
  r->fund = parm_freq::max_freq() / 2;
  r->dwell_time = 0.1;
  r->times = HARMO_TIMES_MIN;
  return r;
}

// Works on the record alone; an object already using it keeps its old texts and avg_attr until
// they are refreshed.
void parm_sa_meas::variable_default(parm_sa_meas_t* rec) {
  parm_meas::variable_default(&rec->base, MEASURE_SWEPT_SA, LIMIT_LINE_MAX, TRACE_MAX);
  parm_meas_sa_amk_t& a = rec->amk;
  default_ch_pwr(&a.chpwr);
  default_time_pwr(&a.tpwr);
  default_obw(&a.obw);
  default_toi(&a.toi);
  default_acp(&a.acp);
  default_spec_mon(&a.spemon);
  default_cnr(&a.cnr);
  default_har(&a.harmo);
}

void parm_sa_meas::variable_check(parm_sa_meas_t* rec) {
  // An unknown stored selection falls back to the swept spectrum, since meas_opt later chooses the
  // averaging block.
  if (rec->base.meas_opt > MEASURE_MAX) rec->base.meas_opt = MEASURE_SWEPT_SA;
  parm_meas::variable_check(&rec->base);
  parm_meas_sa_amk_t& a = rec->amk;
  // Starting at 1 skips the swept spectrum, for which sa_meas_head gives null pointers; numbers 1
  // to 8 each have a block.
  for (uint8_t m = MEASURE_CHPWR; m <= MEASURE_MAX; m++) parm_meas::variable_check(sa_meas_head(&a, m).avg);
  for (uint8_t m = MEASURE_CHPWR; m <= MEASURE_MAX; m++) {
    parm_trace_obj* t = sa_meas_head(&a, m).trace;
    parm_trace::variable_check(t);
    // A measurement's trace is shown even if it was stored as hidden.
    t->display = true;
  }
  // Comes after the trace loop so that the sample detector holds whatever detector was stored.
  a.harmo.trace.det = TRACE_DET_SAM;
  const double F = parm_freq::max_freq();
  if (a.acp.integ_bw < BW_MIN) a.acp.integ_bw = BW_MIN;
  if (a.acp.integ_bw > F) a.acp.integ_bw = F;
  if (a.acp.noise_bw > F) a.acp.noise_bw = F;
  if (a.acp.noise_bw < BW_MIN) a.acp.noise_bw = BW_MIN;
  a.spemon.dis_trace = 0;
  // The setter's range: the engine builds one sub-frame and the window one row per harmonic.
  if (a.harmo.times < HARMO_TIMES_MIN) a.harmo.times = HARMO_TIMES_MIN;
  // A stored count of 40 becomes 10, and 0 or 1 becomes 2.
  if (a.harmo.times > HARMO_TIMES_MAX) a.harmo.times = HARMO_TIMES_MAX;
}

/*
 * Keeps the settings of the three EMI receiver meters in the mode's record and applies changes
 * from the keypad, remote commands and other parameters. Setters bound the input, store it in the
 * record and refresh cached text; those that affect the measurement also call update_fpga() or
 * restart the peak hold timer. Two positions are held apart: cur follows the meter selected on
 * screen, meterIdx the one addressed remotely. Listener functions adjust dwell time and detectors
 * when the resolution bandwidth or the CISPR switch changes. The constructor repairs the record
 * before anything indexes it, and loading repairs it again.
 */
#include "parameter/emi/parm_emi_meter.h"

#include <cerrno>
#include <cmath>
#include <string>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/save_format.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/emi/parm_emi_twin.h"

parm_emi_meter* parm_emi_meter::pInstance = nullptr;
// Static, so the value outlives a meter object; the constructor and sel_ph_type() set it to
// infinite when the interval timer is not in use.
std::atomic<uint8_t> parm_emi_meter::m_max_update_flag{EMI_MAX_UPDATE_NONE};

namespace {

constexpr float dwell_min = 0.01f, dwell_max = 100;       // s
constexpr float ph_min = 0.5f, ph_max = 100;              // s
constexpr float limit_min = -627.6f, limit_max = 457.6f;  // dBm

// The two detectors tied to the CISPR standard: choosing one switches the standard on, and
// switching it off replaces them.
bool cispr_det(uint8_t kind) { return kind == TRACE_DET_EMI_QP || kind == TRACE_DET_EMI_EAVG; }

// Bounds a value from a record. NaN needs its own test because both comparisons are false for it
// and it would pass through unchanged; it becomes lo.
float held(float v, float lo, float hi) {
  if (std::isnan(v) || v < lo) return lo;
  return v > hi ? hi : v;
}

}  // namespace

// The record is checked first because init() picks cur by its index and formats its values. The
// timer is started with phTime just for the adjustable hold, so phTime must already be in range;
// for an infinite hold the timer stays idle and the flag is set instead.
parm_emi_meter::parm_emi_meter(emi_record_t* rec)
    : m_meter_t(&rec->meas.emi.meter), m_emiParm(rec), m_mkr_t(&rec->marker) {
  check_variable(m_meter_t);
  pInstance = this;
  init();
  timer = std::make_unique<mtd_timer>(true, timer_timeout_trig, this);
  if (m_meter_t->phTimeType == EMI_METER_PK_ADJUST)
    (void)timer->start(m_meter_t->phTime);
  else
    m_max_update_flag = EMI_MAX_UPDATE_INFINITE;
}

parm_emi_meter::~parm_emi_meter() {
  // Must come first: the callback uses this object through its data pointer, so it has to be
  // finished before members go away.
  timer.reset();  // stops it and waits for a callback still running
  if (pInstance == this) pInstance = nullptr;
}

// Binds the pointers, cur and the remote index to the record again, so it can be repeated after
// the record's contents changed. An index outside the array falls back to meter 0 for cur and
// meterIdx without changing the record. The hold timer is not touched.
void parm_emi_meter::init() {
  m_meter_t = &m_emiParm->meas.emi.meter;
  m_mkr_t = &m_emiParm->marker;
  cur = &m_meter_t->data[m_meter_t->curIndex < EMI_METER_NUM ? m_meter_t->curIndex : 0];
  meterIdx = m_meter_t->curIndex < EMI_METER_NUM ? m_meter_t->curIndex : 0;
  (void)check_dwell();
  update_str();
}

void parm_emi_meter::update_str() {
  m_dwell = time_to_str(m_meter_t->dwell, 3);
  m_phTime = time_to_str(m_meter_t->phTime, 3);
  // cur is null until init() has run. The text belongs to the current meter, so it must be rebuilt
  // whenever cur or its limit changes.
  if (cur) m_limit = parm_ampt::power_to_string(cur->limit, -1);
}

// With curIndex 1, idx 2 gives data[2], while 1, -1 and 5 all give cur. The result is not null
// once init() has set cur.
meter_data_t* parm_emi_meter::meter_at(int8_t idx) {
  if (idx >= 0 && idx < EMI_METER_NUM && idx != m_meter_t->curIndex) return &m_meter_t->data[idx];
  return cur;
}

// ---- setters -----------------------------------------------------------------------------------------

void parm_emi_meter::sel_meter(uint8_t index) {
  // An index past the end selects the last meter, so 7 becomes 2. The remote index meterIdx does
  // not follow this selection.
  m_meter_t->curIndex = index > 2 ? 2 : index;
  cur = &m_meter_t->data[m_meter_t->curIndex];
  m_limit = parm_ampt::power_to_string(cur->limit, -1);
}

// Kinds above TRACE_DET_EMI_NEGA are ignored. Choosing a detector also shows the meter, through
// ena_meter(), which checks the dwell time for the new detector.
void parm_emi_meter::sel_det_type(uint8_t kind, int8_t idx) {
  if (kind > TRACE_DET_EMI_NEGA) return;
  meter_at(idx)->detType = kind;
  // set_Standard() runs the standard listeners at once, among them possibly sync_with_standard(),
  // which writes peak, QP and EAVG to meters 0, 1 and 2. Choosing EAVG on meter 0 would then end
  // as peak, hence the second store below.
  if (cispr_det(kind) && !m_emiParm->meas.emi.isCISPR) parm_emi_measure::set_Standard(true);
  // The standard's listener may have rewritten the detectors; the choice made here stays.
  meter_at(idx)->detType = kind;
  (void)ena_meter(true, idx);
  update_fpga();
}

// Stores the dwell time shared by all three meters. NaN is refused before anything changes; other
// values are bounded to 0.01 .. 100 s, so 250 is stored as 100. The sweep time is updated
// afterwards because it must see the stored value.
int parm_emi_meter::set_dwell_time(double sec, std::string* out) {
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  const double v = parm_clamp::bound(sec, dwell_min, dwell_max, ret);
  m_meter_t->dwell = static_cast<float>(v);
  (void)check_dwell();
  if (std::fabs(m_meter_t->dwell - sec) >= 1e-7) ret = parm_clamp::CLAMPED;
  m_dwell = time_to_str(m_meter_t->dwell, 3);
  if (parm_emi_sweep* w = parm_emi_sweep::getInstance()) w->update_swt();
  update_fpga();
  parm_clamp::report(ret, out, m_dwell);
  return ret;
}

float parm_emi_meter::check_dwell() {
  // The bandwidth is floating point, so it is matched to 200 with a tolerance instead of for
  // equality.
  bool slow = std::fabs(m_emiParm->bw.rbw - 200) < 1e-7;
  // A QP or EAVG detector counts just while its meter is shown; on a hidden meter it puts no
  // demand on the dwell time.
  for (const meter_data_t& d : m_meter_t->data) slow = slow || (d.meterState && cispr_det(d.detType));
  if (slow && m_meter_t->dwell < dwell_min) m_meter_t->dwell = dwell_min;
  m_dwell = time_to_str(m_meter_t->dwell, 3);
  return m_meter_t->dwell;
}

// An unknown type returns before the store, so phTimeType keeps one of the two known values. The
// adjustable hold starts the timer with the stored interval; the infinite hold stops it before
// raising the flag, so no further interval restarts the maxima.
void parm_emi_meter::sel_ph_type(uint8_t type) {
  if (type == EMI_METER_PK_ADJUST) {
    (void)timer->start(m_meter_t->phTime);
  } else if (type == EMI_METER_PK_INFINITE) {
    timer->stop();
    m_max_update_flag = EMI_MAX_UPDATE_INFINITE;
  } else {
    return;
  }
  m_meter_t->phTimeType = type;
  update_fpga();
}

int parm_emi_meter::set_pk_hold_time(double sec, std::string* out) {
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  m_meter_t->phTime = static_cast<float>(parm_clamp::bound(sec, ph_min, ph_max, ret));
  // Restarting makes a new interval count at once. With an infinite hold the value is just stored,
  // and sel_ph_type() uses it when the adjustable hold is chosen.
  if (m_meter_t->phTimeType == EMI_METER_PK_ADJUST) (void)timer->start(m_meter_t->phTime);
  m_phTime = time_to_str(m_meter_t->phTime, 3);
  parm_clamp::report(ret, out, m_phTime);
  return ret;
}

int parm_emi_meter::set_limit(double dbm, int8_t idx, std::string* out) {
  if (std::isnan(dbm)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  meter_at(idx)->limit = static_cast<float>(parm_clamp::bound(dbm, limit_min, limit_max, ret));
  // The cached text stays that of the current meter, even when idx addresses another one; the
  // caller's text below is built from the addressed meter.
  m_limit = parm_ampt::power_to_string(cur->limit, -1);
  parm_clamp::report(ret, out, parm_ampt::power_to_string(meter_at(idx)->limit, -1));
  return ret;
}

bool parm_emi_meter::ena_meter(bool on, int8_t idx) {
  // Showing a meter can bring a QP or EAVG detector into play, so the dwell time is checked after
  // the state is stored and before the hardware update.
  meter_at(idx)->meterState = on;
  (void)check_dwell();
  update_fpga();
  return on;
}

bool parm_emi_meter::ena_limit(bool on, int8_t idx) {
  meter_at(idx)->limitState = on;
  return on;
}

// Coupling to the signal and to the marker exclude each other, but both may be off. Each function
// switches the other off with false, which skips the block below, so the two calls do not recurse.
// Switching on also moves the meter frequency at once, provided selected_freq() delivers one.
bool parm_emi_meter::couple_to_sig(bool on) {
  m_meter_t->isCoupleSig = on;
  if (on) {
    (void)couple_to_mkr(false);
    parm_emi_signal* sig = parm_emi_signal::getInstance();
    parm_emi_freq* f = parm_emi_freq::getInstance();
    double hz = 0;
    if (sig && f && sig->selected_freq(hz)) (void)f->set_meter_freq(hz);
  }
  return on;
}

bool parm_emi_meter::couple_to_mkr(bool on) {
  m_meter_t->isCoupleMarker = on;
  if (on) {
    (void)couple_to_sig(false);
    const parm_marker_t& head = m_mkr_t->base;
    // A marker index out of range falls back to marker 0. A marker of type 0 leaves the meter
    // frequency alone, though the coupling stays on.
    const MkSetData_t& mk = m_mkr_t->mrk[head.curMarker < EMI_MARKER_NUM ? head.curMarker : 0];
    parm_emi_freq* f = parm_emi_freq::getInstance();
    if (f && mk.type != 0) (void)f->set_meter_freq(mk.x_arg);
  }
  return on;
}

void parm_emi_meter::close_all() {
  // Writes the flags directly, so neither the dwell check nor update_fpga() runs here as it does
  // in ena_meter().
  for (meter_data_t& d : m_meter_t->data) d.meterState = false;
}

// Holds no maxima itself: it sends the message that makes the engine restart them. The interval
// timer and the remote command both end here.
void parm_emi_meter::reset_peak_hold() { mtd_msg_simple(MSG_METER_MAX_UPDATE, static_cast<uint8_t>(0)); }

// Timer callback; data is the meter object handed over in the constructor.
void parm_emi_meter::timer_timeout_trig(void* data) {
  if (auto* m = static_cast<parm_emi_meter*>(data)) m->reset_peak_hold();
}

// ---- listeners ---------------------------------------------------------------------------------------

int parm_emi_meter::sync_dwell_with_rbw(void* obj, double rbw) {
  auto* m = static_cast<parm_emi_meter*>(obj);
  // Goes through set_dwell_time() rather than writing the field, so that the text, the sweep time
  // and the hardware follow.
  if (m && std::fabs(rbw - 200) < 1e-7 && m->m_meter_t->dwell < dwell_min) (void)m->set_dwell_time(dwell_min);
  return 0;
}

// Standard off turns QP and EAVG into peak and keeps other detectors, so peak, QP, EAVG becomes
// three times peak. Standard on overwrites all three with the fixed set, whatever was chosen
// before. Just the record changes; no hardware update is made here.
int parm_emi_meter::sync_with_standard(void* obj, double cispr) {
  auto* m = static_cast<parm_emi_meter*>(obj);
  if (!m) return 0;
  meter_data_t* d = m->m_meter_t->data;
  if (cispr == 0) {
    for (uint8_t i = 0; i < EMI_METER_NUM; i++)
      if (cispr_det(d[i].detType)) d[i].detType = TRACE_DET_EMI_POSI;
  } else {
    d[0].detType = TRACE_DET_EMI_POSI;
    d[1].detType = TRACE_DET_EMI_QP;
    d[2].detType = TRACE_DET_EMI_EAVG;
  }
  return 0;
}

// ---- keys and keypad ---------------------------------------------------------------------------------

int parm_emi_meter::OnKey_dwell(void* obj, uint32_t key) {
  auto* m = static_cast<parm_emi_meter*>(obj);
  if (!m) return -1;
  return m->set_dwell_time(parm_sweep::swt_step_rule(m->m_meter_t->dwell, key));
}

int parm_emi_meter::OnKey_phTime(void* obj, uint32_t key) {
  auto* m = static_cast<parm_emi_meter*>(obj);
  if (!m) return -1;
  return m->set_pk_hold_time(parm_sweep::swt_step_rule(m->m_meter_t->phTime, key));
}

// Up and down move by 10 dB, right and left by 1 dB; another key stores the same limit again. The
// setter does the bounding: 455 dBm plus 10 gives 465 and is stored as 457.6 with the clamped
// status.
int parm_emi_meter::OnKey_limit(void* obj, uint32_t key) {
  auto* m = static_cast<parm_emi_meter*>(obj);
  if (!m) return -1;
  double step = 0;
  switch (key) {
    case PARM_KEY_UP:
      step = 10;
      break;
    case PARM_KEY_DOWN:
      step = -10;
      break;
    case PARM_KEY_RIGHT:
      step = 1;
      break;
    case PARM_KEY_LEFT:
      step = -1;
      break;
    default:
      break;
  }
  return m->set_limit(m->cur->limit + step, -1);
}

// Here obj is the meter itself, not the measure object the remote accessors take, and it also
// becomes the current instance.
int parm_emi_meter::setDwellTime(void* obj, double sec, std::string* out) {
  if (!obj) return -1;
  pInstance = static_cast<parm_emi_meter*>(obj);
  return pInstance->set_dwell_time(sec, out);
}

int parm_emi_meter::setPeakHoldTime(void* obj, double sec, std::string* out) {
  if (!obj) return -1;
  pInstance = static_cast<parm_emi_meter*>(obj);
  return pInstance->set_pk_hold_time(sec, out);
}

int parm_emi_meter::setLimit(void* obj, double dbm, std::string* out) {
  if (!obj) return -1;
  pInstance = static_cast<parm_emi_meter*>(obj);
  return pInstance->set_limit(dbm, -1, out);
}

// ---- remote accessors --------------------------------------------------------------------------------

int parm_emi_meter::set_scpi_meter_index(uint8_t idx) {
  if (idx < EMI_METER_NUM) {
    meterIdx = idx;
    return 0;
  }
  meterIdx = m_meter_t->curIndex < EMI_METER_NUM ? m_meter_t->curIndex : 0;
  return -1;
}

namespace {

// Expects obj to point to a parm_emi_measure, since the cast from void cannot check it. A null obj
// and a measure object without a meter both give null.
parm_emi_meter* meter_of(void* obj) {
  auto* m = static_cast<parm_emi_measure*>(obj);
  return m ? m->m_meter : nullptr;
}

}  // namespace

int parm_emi_meter::ena_meter(void* obj, double on) {
  return emi_twin::set(meter_of(obj), on, [&](parm_emi_meter& m) {
    // Passes on the new state as 1 or 0, where the dwell and limit setters pass on their status.
    return m.ena_meter(on != 0, static_cast<int8_t>(m.meterIdx)) ? 1 : 0;
  });
}
int parm_emi_meter::sel_detctor(void* obj, double kind) {
  return emi_twin::set(meter_of(obj), kind, [&](parm_emi_meter& m) {
    m.sel_det_type(emi_twin::index8(kind), static_cast<int8_t>(m.meterIdx));
    return 0;
  });
}
int parm_emi_meter::set_dwell_time(void* obj, double sec) {
  return emi_twin::set(meter_of(obj), sec, [&](parm_emi_meter& m) { return m.set_dwell_time(sec); });
}
int parm_emi_meter::set_pk_hold_type(void* obj, double type) {
  return emi_twin::set(meter_of(obj), type, [&](parm_emi_meter& m) {
    m.sel_ph_type(emi_twin::index8(type));
    return 0;
  });
}
int parm_emi_meter::set_pk_hold_time(void* obj, double sec) {
  return emi_twin::set(meter_of(obj), sec, [&](parm_emi_meter& m) { return m.set_pk_hold_time(sec); });
}
// The command's value is not used; 0 is handed on in its place.
int parm_emi_meter::reset_peak_hold(void* obj, double) {
  return emi_twin::set(meter_of(obj), 0, [&](parm_emi_meter& m) {
    m.reset_peak_hold();
    return 0;
  });
}
int parm_emi_meter::couple_to_siglist(void* obj, double on) {
  // The comma expression drops the returned state, so 0 results for on and for off alike.
  return emi_twin::set(meter_of(obj), on, [&](parm_emi_meter& m) { return (void)m.couple_to_sig(on != 0), 0; });
}
int parm_emi_meter::set_limit_power(void* obj, double dbm) {
  return emi_twin::set(meter_of(obj), dbm,
                       [&](parm_emi_meter& m) { return m.set_limit(dbm, static_cast<int8_t>(m.meterIdx)); });
}
int parm_emi_meter::ena_limit(void* obj, double on) {
  return emi_twin::set(meter_of(obj), on, [&](parm_emi_meter& m) {
    return m.ena_limit(on != 0, static_cast<int8_t>(m.meterIdx)) ? 1 : 0;
  });
}
int parm_emi_meter::couple_to_marker(void* obj, double on) {
  return emi_twin::set(meter_of(obj), on, [&](parm_emi_meter& m) { return (void)m.couple_to_mkr(on != 0), 0; });
}

// Per-meter getters read data[meterIdx] directly, so the answer can concern another meter than the
// one selected on screen.
double parm_emi_meter::get_meter_state(void* obj) {
  return emi_twin::get(meter_of(obj), [](parm_emi_meter& m) { return m.m_meter_t->data[m.meterIdx].meterState; });
}
double parm_emi_meter::get_detctor(void* obj) {
  return emi_twin::get(meter_of(obj), [](parm_emi_meter& m) { return m.m_meter_t->data[m.meterIdx].detType; });
}
double parm_emi_meter::get_dwell(void* obj) {
  return emi_twin::get(meter_of(obj), [](parm_emi_meter& m) { return m.m_meter_t->dwell; });
}
double parm_emi_meter::get_pk_hold_type(void* obj) {
  return emi_twin::get(meter_of(obj), [](parm_emi_meter& m) { return m.m_meter_t->phTimeType; });
}
double parm_emi_meter::get_pk_hold_time(void* obj) {
  return emi_twin::get(meter_of(obj), [](parm_emi_meter& m) { return m.m_meter_t->phTime; });
}
double parm_emi_meter::get_coup_slist_state(void* obj) {
  return emi_twin::get(meter_of(obj), [](parm_emi_meter& m) { return m.m_meter_t->isCoupleSig; });
}
double parm_emi_meter::get_limit_power(void* obj) {
  return emi_twin::get(meter_of(obj), [](parm_emi_meter& m) { return m.m_meter_t->data[m.meterIdx].limit; });
}
double parm_emi_meter::get_limit_state(void* obj) {
  return emi_twin::get(meter_of(obj), [](parm_emi_meter& m) { return m.m_meter_t->data[m.meterIdx].limitState; });
}
double parm_emi_meter::get_coup_marker_state(void* obj) {
  return emi_twin::get(meter_of(obj), [](parm_emi_meter& m) { return m.m_meter_t->isCoupleMarker; });
}

// ---- records -----------------------------------------------------------------------------------------

void parm_emi_meter::variable_default(parm_emi_meter_t* rec) {
  if (!rec) return;
  const uint8_t kinds[EMI_METER_NUM] = {TRACE_DET_EMI_POSI, TRACE_DET_EMI_QP, TRACE_DET_EMI_EAVG};
  for (uint8_t i = 0; i < EMI_METER_NUM; i++) {
    rec->data[i].detType = kinds[i];
    rec->data[i].limit = 0;
    rec->data[i].limitState = false;
    rec->data[i].meterState = i == 0;
  }
  rec->curIndex = 0;
  rec->dwell = 0.01f;
  rec->phTime = 2;
  rec->phTimeType = EMI_METER_PK_INFINITE;
  rec->isCoupleSig = true;
  rec->isCoupleMarker = false;
}

// Makes a record usable as it stands: a bad index becomes 0, a detector past the range the last
// kind, an unknown hold type infinite. A dwell of 0.005 becomes 0.01, and NaN becomes the lower
// bound.
void parm_emi_meter::check_variable(parm_emi_meter_t* rec) {
  if (!rec) return;
  if (rec->curIndex > 2) rec->curIndex = 0;
  for (meter_data_t& d : rec->data) {
    if (d.detType > TRACE_DET_EMI_NEGA) d.detType = TRACE_DET_EMI_NEGA;
    d.limit = held(d.limit, limit_min, limit_max);
  }
  rec->dwell = held(rec->dwell, dwell_min, dwell_max);
  if (rec->phTimeType != EMI_METER_PK_ADJUST) rec->phTimeType = EMI_METER_PK_INFINITE;
  rec->phTime = held(rec->phTime, ph_min, ph_max);
}

namespace {

// meter_key(1, "det") gives "meter[1]_det:". The closing colon keeps the "limit" key from being
// the beginning of the "limit_ena" key. Saving and loading must build the same keys.
std::string meter_key(uint8_t n, const char* what) { return "meter[" + std::to_string(n) + "]_" + what + ":"; }

}  // namespace

// Stops at the first failed write, leaving the entries before it in the file.
int parm_emi_meter::save_state(FILE* fp, const parm_emi_meter_t* rec) {
  using save_ops::save_key_var;
  if (save_key_var(fp, "meter_idx:", rec->curIndex)) return -5;
  for (uint8_t n = 0; n < EMI_METER_NUM; n++) {
    const meter_data_t& d = rec->data[n];
    if (save_key_var(fp, meter_key(n, "ena"), d.meterState) || save_key_var(fp, meter_key(n, "det"), d.detType) ||
        save_key_var(fp, meter_key(n, "limit"), d.limit) || save_key_var(fp, meter_key(n, "limit_ena"), d.limitState))
      return -5;
  }
  if (save_key_var(fp, "meter_dwell:", rec->dwell) || save_key_var(fp, "meter_peak_hold:", rec->phTimeType) ||
      save_key_var(fp, "meter_peak_hold_time:", rec->phTime) ||
      save_key_var(fp, "meter_couple_to_signal:", rec->isCoupleSig) ||
      save_key_var(fp, "meter_couple_to_marker:", rec->isCoupleMarker))
    return -5;
  return 0;
}

// Reads straight into rec. After -5 the fields found so far keep their new values and
// check_variable() has not run, so the caller must not use such a record as it is.
int parm_emi_meter::load_state(const char* buff, size_t size, parm_emi_meter_t* rec) {
  using save_ops::load_key_varx;
  if (load_key_varx(buff, size, "meter_idx:", rec->curIndex)) return -5;
  for (uint8_t n = 0; n < EMI_METER_NUM; n++) {
    meter_data_t& d = rec->data[n];
    if (load_key_varx(buff, size, meter_key(n, "ena"), d.meterState) ||
        load_key_varx(buff, size, meter_key(n, "det"), d.detType) ||
        load_key_varx(buff, size, meter_key(n, "limit"), d.limit) ||
        load_key_varx(buff, size, meter_key(n, "limit_ena"), d.limitState))
      return -5;
  }
  if (load_key_varx(buff, size, "meter_dwell:", rec->dwell) ||
      load_key_varx(buff, size, "meter_peak_hold:", rec->phTimeType) ||
      load_key_varx(buff, size, "meter_peak_hold_time:", rec->phTime) ||
      load_key_varx(buff, size, "meter_couple_to_signal:", rec->isCoupleSig) ||
      load_key_varx(buff, size, "meter_couple_to_marker:", rec->isCoupleMarker))
    return -5;
  check_variable(rec);
  return 0;
}

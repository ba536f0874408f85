/*
 * Owns the EMI measurement settings and the four objects that work on parts of them: scan, meter,
 * signal list and final measurement. All of them share the one record passed to the constructor.
 * Changes made here are passed on by calling those objects or by raising their update counters.
 * Limit lines are loaded from files and interpolated over a linear or logarithmic frequency axis.
 * The rest resets, saves and restores the record, handing each part to the class that owns it.
 */
#include "parameter/emi/parm_emi_measure.h"

#include <cmath>

#include "parameter/base/save_format.h"
#include "parameter/emi/parm_emi_bw.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_meter.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_trace.h"
#include "parameter/emi/parm_emi_twin.h"

parm_emi_measure* parm_emi_measure::m_pInstance = nullptr;

parm_emi_measure::parm_emi_measure(emi_record_t* rec) : parm_meas(&rec->meas.base), m_meas_t(&rec->meas), p_emi(rec) {
  // The record is checked before the four objects are built on it, and they exist before
  // variables_init, whose update_str passes through them.
  variable_check(m_meas_t);
  m_scan = new parm_emi_scan(rec);
  m_meter = new parm_emi_meter(rec);
  m_signal = new parm_emi_signal(rec);
  m_meas = new parm_emi_re_meas(rec);
  variables_init();
  m_pInstance = this;
}

parm_emi_measure::~parm_emi_measure() {
  delete m_scan;
  delete m_meter;
  delete m_signal;
  delete m_meas;
  // Cleared only if it still names this object, so a newer instance is not lost.
  if (m_pInstance == this) m_pInstance = nullptr;
}

void parm_emi_measure::variables_init() {
  // The cast holds only while base is the first member of parm_meas_emi_t, since meas_str points
  // to that base part.
  m_meas_t = reinterpret_cast<parm_meas_emi_t*>(meas_str);
  limit_save_name = "limit_emi";
  for (uint8_t n = 0; n < meas_str->limit_num && n < LIMIT_LINE_MAX; n++) {
    // Cleared before loading, so points of an earlier line do not survive when the file is
    // missing.
    pt_ll_clear(&limit_pt_ll[n]);
    (void)pt_file_load(&limit_pt_ll[n], limit_save_name, n);  // a missing file leaves the line empty
    // The EMI scan has three traces, so 2 is the highest index a limit line may refer to.
    if (meas_str->limits[n].trace > 2) meas_str->limits[n].trace = 2;
  }
  update_str();
}

void parm_emi_measure::update_str() {
  parm_meas::update_str();
  if (m_scan) m_scan->update_str();
  if (m_meter) m_meter->update_str();
  if (m_signal) {
    m_signal->update_str();
    m_signal->set_update(1);
  }
  if (m_meas) {
    m_meas->update_str();
    m_meas->m_update_mrk++;
  }
}

void parm_emi_measure::set_avgType(uint32_t type) {
  // Compared at full width before narrowing: 256 cut to eight bits first would pass as 0.
  meas_str->avg.type = static_cast<uint8_t>(type > AVG_LOG_PWR ? uint32_t(AVG_LOG_PWR) : type);
  update_fpga();
}

// Uses the axis chosen in the record, where limit_check_as takes it from its caller.
double parm_emi_measure::get_limit_ampt(const sa_pt_t* curr, const sa_pt_t* prev, double f, double dx) {
  return limit_ampt(m_meas_t->emi.limitFreqType, curr, prev, f, dx);
}

limit_rst_t parm_emi_measure::limit_check_as(bool linear, const mtd_ll_t* pts, double f, float level,
                                             const parm_limit_t& line, float* diff) {
  // The lambda captures nothing and gets the axis choice through its first argument. That pointer
  // leads to the local parameter linear, so it must not be kept beyond the call.
  const limit_amp_fn amp = [](const void* o, const sa_pt_t* b, const sa_pt_t* a, double x, double ofs) {
    return limit_ampt(*static_cast<const bool*>(o), b, a, x, ofs);
  };
  return limit_check_on(pts, f, level, line.x_ofs, line.y_ofs, line.type, line.margin_ena, line.margin_db, diff, amp,
                        &linear);
}

double parm_emi_measure::limit_ampt(bool linear, const sa_pt_t* curr, const sa_pt_t* prev, double f, double dx) {
  // With prev at 100 Hz and 40, curr at 200 Hz and 50 and no offset, 150 Hz gives 45. The offset
  // dx moves both points alike, so it drops out of the slope. The two points must differ in
  // frequency.
  if (linear)
    return prev->amp + (curr->amp - prev->amp) / (curr->freq - prev->freq) * (f - (prev->freq + dx));
  // The logarithm of zero is not finite, so a frequency within 1e-7 of zero counts as 1 Hz, whose
  // logarithm is 0.
  auto at_least_1 = [](double v) { return std::fabs(v) < 1e-7 ? 1.0 : v; };
  const double P = at_least_1(prev->freq + dx), C = at_least_1(curr->freq + dx), F = at_least_1(f);
  // With prev at 10 Hz and 40 and curr at 1000 Hz and 50, 100 Hz lies halfway in decades and gives
  // 45.
  return prev->amp + (std::log10(F) - std::log10(P)) * (curr->amp - prev->amp) / (std::log10(C) - std::log10(P));
}

bool parm_emi_measure::set_Standard(bool on) {
  parm_emi_measure* m = m_pInstance;
  if (!m) return on;
  // Stored before the sync callbacks run, so a callback that reads the record finds the new value.
  m->m_meas_t->emi.isCISPR = on;
  parm_sync_exec(m->sync_std_vec, on ? 1.0 : 0.0);
  return on;
}

void parm_emi_measure::selSweepType(uint32_t v) { m_meas_t->emi.sequence = static_cast<uint8_t>(v > 5 ? 5 : v); }

// Each object that does not exist is skipped, so the remaining settings still go to automatic.
void parm_emi_measure::ena_auto_all() {
  if (parm_emi_freq* f = parm_emi_freq::getInstance()) {
    f->auto_start(true);
    f->auto_stop(true);
  }
  if (parm_emi_bw* b = parm_emi_bw::getInstance()) (void)b->set_AutoRBW(1);
  if (parm_emi_trace* t = parm_emi_trace::getInstance()) (void)t->ena_det_auto(true, -1);
  (void)set_avg_auto(true);
  if (m_scan) {
    (void)m_scan->set_rbw_auto(true, -1);
    (void)m_scan->set_swt_auto(true, -1);
    (void)m_scan->set_att_auto(true, -1);
  }
}

void parm_emi_measure::meas_reset() {
  // The defaults come first, because the init calls and variables_init below work from the record.
  variable_default(m_meas_t);
  // Defaulted, with no scan since: the scan chart is empty until a scan is started, as after a mode
  // preset, and the engine drops the scan before it.
  m_meas_t->emi.isDefault = true;
  if (m_scan) m_scan->init();
  if (m_meter) m_meter->init();
  if (m_meas) m_meas->m_update++;
  if (parm_emi_marker* mk = parm_emi_marker::getInstance()) {
    // The marker measurement lives in the marker object and its own file, outside this record, so
    // the defaults above do not reach it.
    mk->meas_clear();
    if (m_meas) m_meas->m_update_mrk++;
  }
  // Last, so that the limit lines are reloaded and the texts rebuilt from the defaulted record.
  variables_init();
}

// ---- remote accessors --------------------------------------------------------------------------------

int parm_emi_measure::set_standard(void* obj, double on) {
  // The object handed in is not used for the change itself: set_Standard is static and acts on the
  // current instance.
  return emi_twin::set(static_cast<parm_emi_measure*>(obj), on, [&](parm_emi_measure&) {
    (void)set_Standard(on != 0);
    return 0;
  });
}
int parm_emi_measure::set_sequence(void* obj, double v) {
  return emi_twin::set(static_cast<parm_emi_measure*>(obj), v, [&](parm_emi_measure& m) {
    m.selSweepType(emi_twin::index8(v));
    return 0;
  });
}
// The value sent is ignored; the command acts as a plain trigger, as does meas_preset.
int parm_emi_measure::auto_couple(void* obj, double) {
  return emi_twin::set(static_cast<parm_emi_measure*>(obj), 0, [](parm_emi_measure& m) {
    m.ena_auto_all();
    return 0;
  });
}
int parm_emi_measure::meas_preset(void* obj, double) {
  return emi_twin::set(static_cast<parm_emi_measure*>(obj), 0, [](parm_emi_measure& m) {
    m.meas_reset();
    return 0;
  });
}
double parm_emi_measure::get_standard(void* obj) {
  return emi_twin::get(static_cast<parm_emi_measure*>(obj),
                       [](parm_emi_measure& m) { return m.m_meas_t->emi.isCISPR; });
}
double parm_emi_measure::get_sequence(void* obj) {
  return emi_twin::get(static_cast<parm_emi_measure*>(obj),
                       [](parm_emi_measure& m) { return m.m_meas_t->emi.sequence; });
}

// ---- records -----------------------------------------------------------------------------------------

void parm_emi_measure::variable_default(parm_meas_emi_t* rec) {
  if (!rec) return;
  parm_meas::variable_default(&rec->base, 0, LIMIT_LINE_MAX, EMI_TRACE_NUM);
  parm_emi_meas_set_t& e = rec->emi;
  e.isCISPR = true;
  e.measType = EMI_MEAS_FREQ_SCAN;
  e.sequence = EMI_SCAN_ONLY;
  e.limitFreqType = false;
  parm_emi_meter::variable_default(&e.meter);
  parm_emi_signal::variable_default(&e.signal);
  parm_emi_re_meas::variable_default(&e.measDet);
  parm_emi_scan::variable_default(&e.scan);
}

void parm_emi_measure::variable_check(parm_meas_emi_t* rec) {
  // Same upper bound as in selSweepType, applied here to values that come from a record.
  if (rec && rec->emi.sequence > 5) rec->emi.sequence = 5;
}

int parm_emi_measure::save_state(FILE* fp, const parm_meas_emi_t* rec) {
  // The chain stops at the first part that fails, so after -5 the file holds only the parts before
  // it.
  if (parm_meas::save_state(fp, &rec->base) || save_ops::save_key_var(fp, "emi_standard:", rec->emi.isCISPR) ||
      parm_meas::save_state_avg(fp, &rec->base.avg, "EMI") ||
      save_ops::save_key_var(fp, "meas_sequence:", rec->emi.sequence) ||
      parm_emi_meter::save_state(fp, &rec->emi.meter) || parm_emi_signal::save_state(fp, &rec->emi.signal) ||
      parm_emi_scan::save_state(fp, &rec->emi.scan) || parm_emi_re_meas::save_state(fp, &rec->emi.measDet))
    return -5;
  return 0;
}

int parm_emi_measure::load_state(const char* buff, size_t size, parm_meas_emi_t* rec) {
  if (parm_meas::load_state(buff, size, &rec->base) ||
      save_ops::load_key_varx(buff, size, "emi_standard:", rec->emi.isCISPR) ||
      parm_meas::load_state_avg(buff, size, &rec->base.avg, "EMI") ||
      save_ops::load_key_varx(buff, size, "meas_sequence:", rec->emi.sequence) ||
      parm_emi_meter::load_state(buff, size, &rec->emi.meter) ||
      parm_emi_signal::load_state(buff, size, &rec->emi.signal) ||
      parm_emi_scan::load_state(buff, size, rec, &rec->emi.scan) ||
      parm_emi_re_meas::load_state(buff, size, &rec->emi.measDet))
    return -5;
  // Reached only when all parts have loaded; after -5 rec may hold a mix of old and new values.
  variable_check(rec);
  return 0;
}

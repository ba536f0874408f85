#include "parameter/emi/parm_emi_sweep.h"

#include <algorithm>
#include <mutex>

#include "parameter/base/meas_ticket.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/parm_system/parm_model_lock.h"

parm_emi_sweep* parm_emi_sweep::pInstance = nullptr;

parm_emi_sweep::parm_emi_sweep(emi_record_t* rec, parm_emi_measure* meas)
    : parm_sweep(&rec->sweep), emi_param(rec), m_pMeas(meas) {
  sw->mode_type = SW_EMI_METER;
  sweep_continue = true;
  pInstance = this;
}

parm_emi_sweep::~parm_emi_sweep() {
  if (pInstance == this) pInstance = nullptr;
}

bool parm_emi_sweep::pos_overflow(int32_t pos) {
  parm_emi_scan* scan = m_pMeas ? m_pMeas->m_scan : parm_emi_scan::getInstance();
  if (!scan) return true;
  return pos > static_cast<int64_t>(scan->sw_info().all_pts);
}

void parm_emi_sweep::set_mode_type(uint8_t mode) { run_mode(mode, mode == SW_EMI_SCAN && !sweep_continue); }

void parm_emi_sweep::run_mode(uint8_t mode, bool awaited) {
  sw->mode_type = mode;
  if (mode == SW_EMI_MARKER)
    if (parm_emi_marker* m = parm_emi_marker::getInstance()) m->meas_asked();
  reset_mtd();
  if (mode == SW_EMI_METER)
    meas_ticket::send(awaited, &parm_base::mtd_msg_meter_run, meter_sw_cont ? MEAS::CONTINUE : MEAS::SINGLE);
  else
    meas_ticket::send(awaited, &parm_base::mtd_msg_state_run, sweep_continue ? MEAS::CONTINUE : MEAS::SINGLE);
  update_swt();
}

void parm_emi_sweep::update_swt() {
  const parm_emi_meas_set_t& e = emi_param->meas.emi;
  double sec = 0;
  switch (sw->mode_type) {
    case SW_EMI_METER:
      sec = e.meter.dwell;
      break;
    case SW_EMI_MARKER:
      // The measurement at the marker takes its detectors together for the longest of their dwell times.
      for (const emi_det_t& d : e.measDet.det) sec = std::max(sec, static_cast<double>(d.dwell));
      break;
    default:
      if (parm_emi_scan* scan = m_pMeas && m_pMeas->m_scan ? m_pMeas->m_scan : parm_emi_scan::getInstance())
        sec = scan->sw_info().sw_times;
      break;
  }
  fact_swt = sec;
}

bool parm_emi_sweep::set_continue(int n) {
  parm_emi_meas_set_t& e = emi_param->meas.emi;
  if (e.isDefault && e.sequence == EMI_SEARCH_ONLY) return sweep_continue;
  e.isDefault = false;
  if (n < 0) n = sweep_continue ? 0 : 1;
  sweep_continue = n != 0;
  const bool resume = isScan && !isResume;
  isScan = true;
  isResume = true;
  set_mode_type(SW_EMI_SCAN);
  if (resume) mtd_msg_state_run(MEAS::RESUME);
  return sweep_continue;
}

bool parm_emi_sweep::sw_start(bool start) {
  if (start) {
    isScan = true;
    isResume = true;
    const uint8_t seq = emi_param->meas.emi.sequence;
    if (seq == EMI_SCAN_ONLY || seq == EMI_SCAN_SEARCH_MEAS || seq == EMI_SCAN_SEARCH)
      emi_param->meas.emi.isDefault = false;
    set_mode_type(SW_EMI_SCAN);
  } else {
    set_scan_stop();
  }
  return start;
}

bool parm_emi_sweep::sw_pause(bool resume) {
  mtd_msg_state_run(resume ? MEAS::RESUME : MEAS::PAUSE);
  isResume = resume;
  return resume;
}

bool parm_emi_sweep::meter_continue(int cont) {
  if (cont < 0) cont = meter_sw_cont ? 0 : 1;
  meter_sw_cont = cont != 0;
  isScan = false;
  isResume = false;
  // A single meter measurement asked for: the operation-complete query waits for it.
  run_mode(SW_EMI_METER, !meter_sw_cont);
  return meter_sw_cont;
}

void parm_emi_sweep::set_scan_stop() {
  isScan = false;
  isResume = false;
  // The meter takes over from a scan or measurement that ended or was stopped: nothing is awaited of it.
  run_mode(SW_EMI_METER, false);
}

int parm_emi_sweep::scan_start(void* obj, double) {
  auto* s = static_cast<parm_emi_sweep*>(obj);
  if (!s) return -1;
  // The engine takes its messages in the order they were sent, held ones included: the resume goes ahead
  // of the start without a pause between them (the rows call this under the model's lock, which nothing
  // waits while holding).
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  if (!s->isResume) (void)s->sw_pause(true);
  return s->sw_start(true) ? 1 : 0;
}

int parm_emi_sweep::clear_start(void* obj, double value) {
  auto* s = static_cast<parm_emi_sweep*>(obj);
  if (!s) return -1;
  if (s->m_pMeas && s->m_pMeas->m_signal) s->m_pMeas->m_signal->sel_del_type(DEL_ALL);
  return scan_start(obj, value);
}

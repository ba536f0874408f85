/*
 * Keeps detector choices for the EMI traces in the shared EMI record and fills in peak-table
 * frequencies from the scan ranges. A detector choice, remote or automatic, goes through
 * det_select, which stores the kind, activates and displays the trace, may turn on the CISPR
 * standard and then calls update_fpga. Activation also syncs the scan with the detectors. The
 * record functions default, repair, save and load the same fields, and the peak class reads the
 * layout of the current scan object.
 */
#include "parameter/emi/parm_emi_trace.h"

#include <cmath>
#include <string>

#include "parameter/base/save_format.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_twin.h"

parm_emi_trace* parm_emi_trace::m_pInstance = nullptr;

namespace {

bool cispr_det(uint8_t kind) { return kind == TRACE_DET_EMI_QP || kind == TRACE_DET_EMI_EAVG; }

}  // namespace

parm_emi_trace::parm_emi_trace(emi_record_t* rec, parm_emi_scan* scan)
    : parm_trace(&rec->trace.base, rec->trace.trace, EMI_TRACE_NUM), m_trace_t(&rec->trace), m_pScan(scan) {
  // Must run before the next line: it holds trace_idx to at most 2, so indexing trace_list with it
  // stays inside the three traces.
  variable_check(m_trace_t);
  trace_cur = &trace_list[trace->trace_idx];
  update_str();
  m_pInstance = this;
}

parm_emi_trace::~parm_emi_trace() {
  // A newer object may already have taken the pointer, so only the registered one clears it.
  if (m_pInstance == this) m_pInstance = nullptr;
}

uint8_t parm_emi_trace::index_of(int8_t idx) const {
  return (idx >= 0 && idx < trace->trace_num && idx != trace->trace_idx) ? static_cast<uint8_t>(idx) : trace->trace_idx;
}

void parm_emi_trace::det_select(uint8_t det, int8_t idx) {
  const uint8_t i = index_of(idx);
  // Stored before set_active, so the scan sync triggered there runs with the new detector in
  // place.
  trace_list[i].det = static_cast<det_type_t>(det);
  (void)set_active(true, static_cast<int8_t>(i));
  (void)set_display(true, static_cast<int8_t>(i));
  if (cispr_det(det) && m_pScan && !m_pScan->table_owner_cispr()) (void)parm_emi_measure::set_Standard(true);
  // A direct choice ends automatic mode. ena_det_auto relies on this order and sets the flag again
  // after its call.
  m_trace_t->autoDet[i] = false;
  update_fpga();
}

bool parm_emi_trace::set_active(bool on, int8_t idx) {
  const bool r = parm_trace::set_active(on, idx);
  if (m_pScan) {
    (void)parm_emi_scan::sync_with_dector(m_pScan, on);
    parm_emi_scan::m_update++;
  }
  return r;
}

bool parm_emi_trace::ena_det_auto(bool on, int8_t idx) {
  const uint8_t i = index_of(idx);
  // Switching off only clears the flag; the trace keeps the detector it had.
  m_trace_t->autoDet[i] = on;
  if (on) {
    det_select(TRACE_DET_EMI_POSI, static_cast<int8_t>(i));
    m_trace_t->autoDet[i] = true;
  }
  return m_trace_t->autoDet[i];
}

int parm_emi_trace::sync_with_standard(void* obj, double cispr) {
  auto* t = static_cast<parm_emi_trace*>(obj);
  // Only a value of exactly 0 acts: traces on quasi-peak or EMI average then fall back to positive
  // peak, and other kinds stay.
  if (!t || cispr != 0) return 0;
  for (parm_trace_obj& o : t->m_trace_t->trace)
    if (cispr_det(o.det)) o.det = TRACE_DET_EMI_POSI;
  return 0;
}

bool parm_emi_trace::det_qp_eavg_ena(const parm_trace_emi_t* rec) {
  if (!rec) return false;
  for (const parm_trace_obj& o : rec->trace)
    if (o.update && cispr_det(o.det)) return true;
  return false;
}

det_state_t parm_emi_trace::det_state_active(const parm_trace_emi_t* rec) {
  det_state_t s;
  if (!rec) return s;
  for (const parm_trace_obj& o : rec->trace)
    if (o.update) set_det_ene(s, get_det_type_EMI(o.det));
  return s;
}

det_state_t parm_emi_trace::det_state(const parm_trace_emi_t* rec) {
  det_state_t s;
  if (!rec) return s;
  // Unlike det_state_active, this counts the detectors of inactive traces too.
  for (const parm_trace_obj& o : rec->trace) set_det_ene(s, get_det_type_EMI(o.det));
  return s;
}

// ---- remote accessors --------------------------------------------------------------------------------

int parm_emi_trace::set_det(void* obj, double det) {
  return emi_twin::set(static_cast<parm_emi_trace*>(obj), det, [&](parm_emi_trace& t) {
    // The value is clamped and truncated before the range test: -3 selects detector 0, 2.7 selects
    // 2, while 300 becomes 255 and is refused with -1.
    const uint8_t d = emi_twin::index8(det);
    if (d > TRACE_DET_EMI_NEGA) return -1;
    t.det_select(d, static_cast<int8_t>(t.traceIdx));
    return 0;
  });
}
int parm_emi_trace::set_det_auto(void* obj, double on) {
  return emi_twin::set(static_cast<parm_emi_trace*>(obj), on, [&](parm_emi_trace& t) {
    return t.ena_det_auto(on != 0, static_cast<int8_t>(t.traceIdx)) ? 1 : 0;
  });
}
double parm_emi_trace::get_det(void* obj) {
  return emi_twin::get(static_cast<parm_emi_trace*>(obj), [](parm_emi_trace& t) {
    // An address beyond the last trace reads trace 0 instead of running past the array.
    return t.m_trace_t->trace[t.traceIdx < EMI_TRACE_NUM ? t.traceIdx : 0].det;
  });
}
double parm_emi_trace::get_det_auto(void* obj) {
  return emi_twin::get(static_cast<parm_emi_trace*>(obj), [](parm_emi_trace& t) {
    return t.m_trace_t->autoDet[t.traceIdx < EMI_TRACE_NUM ? t.traceIdx : 0];
  });
}

// ---- records -----------------------------------------------------------------------------------------

void parm_emi_trace::variable_default(parm_trace_emi_t* rec) {
  if (!rec) return;
  parm_trace::variable_default(&rec->base, rec->trace, EMI_TRACE_NUM);
  rec->isLoadTrace = false;
  for (uint8_t i = 0; i < EMI_TRACE_NUM; i++) {
    rec->autoDet[i] = true;
    rec->trace[i].det = TRACE_DET_EMI_POSI;
  }
}

void parm_emi_trace::variable_check(parm_trace_emi_t* rec) {
  if (!rec) return;
  rec->base.trace_num = EMI_TRACE_NUM;
  if (rec->base.trace_idx > 2) rec->base.trace_idx = 2;
  for (parm_trace_obj& o : rec->trace)
    if (o.det > TRACE_DET_EMI_NEGA) o.det = TRACE_DET_EMI_POSI;
}

namespace {

std::string auto_key(uint8_t n) { return "trace[" + std::to_string(n) + "]_det_auto:"; }

}  // namespace

int parm_emi_trace::save_state(FILE* fp, const parm_trace_emi_t* rec) {
  if (parm_trace::save_state(fp, &rec->base, rec->trace)) return -5;
  for (uint8_t n = 0; n < EMI_TRACE_NUM; n++)
    if (save_ops::save_key_var(fp, auto_key(n), rec->autoDet[n])) return -5;
  return 0;
}

int parm_emi_trace::load_state(const char* buff, size_t size, parm_trace_emi_t* rec) {
  if (parm_trace::load_state(buff, size, &rec->base, rec->trace, EMI_TRACE_NUM)) return -5;
  for (uint8_t n = 0; n < EMI_TRACE_NUM; n++)
    if (save_ops::load_key_varx(buff, size, auto_key(n), rec->autoDet[n])) return -5;
  // Reached only when every key was found; a -5 return skips this repair of out-of-range values.
  variable_check(rec);
  return 0;
}

// ---- peak --------------------------------------------------------------------------------------------

parm_emi_peak::parm_emi_peak(parm_peak_t* rec) : parm_peak(rec), m_peak_t(rec) {}

parm_emi_peak::~parm_emi_peak() = default;

void parm_emi_peak::cal_peak(mtd_peak_t* table) {
  if (!table) return;
  for (mtd_peak_point& p : table->table) cal_freq(&p);
  cal_freq(&table->max);
  cal_freq(&table->min);
  // With the automatic settings on, the threshold and excursion in force follow the values this
  // table carries.
  if (m_peak_t->pkAutoThreashold) (void)set_pkSeachThreshold(table->pkThreshold);
  if (m_peak_t->pkAutoExcursion) (void)set_pkSeachExcursion(table->pkExcurion);
}

void parm_emi_peak::cal_freq(mtd_peak_point* pt) {
  parm_emi_scan* scan = parm_emi_scan::getInstance();
  if (!pt || pt->pt_id < 0 || !scan || !std::isfinite(pt->power)) return;
  const emi_sw_info_t& info = scan->sw_info();
  // Point indices run on across the ranges, and o is the index of the current range's first point.
  // With ranges of 100 and 200 points, pt_id 150 misses the first range, then gives k = 50 in the
  // second: start plus 50.5 two-hundredths of its span. A range without points can't match, so the
  // division never sees zero, and an index past the last range leaves the frequency unchanged.
  int64_t o = 0;
  for (uint8_t r = 0; r < info.count; r++) {
    const int64_t k = pt->pt_id - o;
    if (k >= 0 && k < info.points[r]) {
      pt->frequency = info.start[r] + (k + 0.5) * (info.stop[r] - info.start[r]) / info.points[r];
      return;
    }
    o += info.points[r];
  }
}

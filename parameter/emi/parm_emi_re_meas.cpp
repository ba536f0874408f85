/*
 * Keeps the three detectors of the final and marker measurements: kind, dwell time and limit line
 * for each. Setters bound the input and write the record; changing a kind or line also raises two
 * counters that ask the displays to redraw, while a dwell change updates the sweep time. m_cur
 * follows the detector selected on screen and detIdx the one addressed remotely. The record has to
 * be checked before use, as the constructor and load_state() do, because its index selects into
 * the array.
 */
#include "parameter/emi/parm_emi_re_meas.h"

#include <cmath>
#include <string>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_trace.h"
#include "parameter/base/save_format.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_twin.h"
#include "parameter/emi/parm_emi_sweep.h"

parm_emi_re_meas* parm_emi_re_meas::pInstance = nullptr;

namespace {

// Kept as double while the record holds float. 0.001 rounds to a float slightly above it, so a
// stored minimum does not test as too small.
constexpr double dwell_min = 0.001, dwell_max = 60;  // s

bool cispr_det(uint8_t kind) { return kind == TRACE_DET_EMI_QP || kind == TRACE_DET_EMI_EAVG; }

}  // namespace

// The instance pointer is set last, when the pointers and the text are ready.
parm_emi_re_meas::parm_emi_re_meas(emi_record_t* rec)
    : m_cur(nullptr), m_meas_det_t(&rec->meas.emi.measDet), m_emiParm(rec) {
  check_variable(m_meas_det_t);
  if (m_meas_det_t->curIndex > 2) m_meas_det_t->curIndex = 0;
  m_cur = &m_meas_det_t->det[m_meas_det_t->curIndex];
  detIdx = m_meas_det_t->curIndex;
  update_str();
  pInstance = this;
}

parm_emi_re_meas::~parm_emi_re_meas() {
  if (pInstance == this) pInstance = nullptr;
}

void parm_emi_re_meas::update_str() {
  // Derives m_cur from the record again, so calling this after the record's contents changed is
  // enough to follow a new index. The remote index is not changed.
  m_cur = &m_meas_det_t->det[m_meas_det_t->curIndex < EMI_DET_NUM ? m_meas_det_t->curIndex : 0];
  m_detDwell = time_to_str(m_cur->dwell, 3);
}

// With curIndex 0, idx 2 gives det[2], while 0, -1 and 3 give m_cur.
emi_det_t* parm_emi_re_meas::det_at(int8_t idx) {
  if (idx >= 0 && idx < EMI_DET_NUM && idx != m_meas_det_t->curIndex) return &m_meas_det_t->det[idx];
  return m_cur;
}

// An index above 2 is ignored, not bounded. Storing the dwell time again through the setter
// refreshes the text and the sweep time; m_cur must be set first, since -1 addresses it.
void parm_emi_re_meas::sel_det(uint8_t index) {
  if (index > 2) return;
  m_meas_det_t->curIndex = index;
  m_cur = &m_meas_det_t->det[index];
  (void)set_det_dwell(m_cur->dwell, -1);
}

void parm_emi_re_meas::sel_det_type(uint8_t kind, int8_t idx) {
  if (kind > TRACE_DET_EMI_NEGA) kind = TRACE_DET_EMI_NEGA;
  // The standard goes on before the kind is stored, so the choice made here is written after any
  // listener has run.
  if (cispr_det(kind) && !m_emiParm->meas.emi.isCISPR) parm_emi_measure::set_Standard(true);
  det_at(idx)->detType = kind;
  m_update++;
  m_update_mrk++;
}

void parm_emi_re_meas::sel_limit(uint8_t line, int8_t idx) {
  // Limit lines count from 0 to 5, so 7 is stored as 5.
  det_at(idx)->limit = line > 5 ? 5 : line;
  m_update++;
  m_update_mrk++;
}

// The caller's text must show the addressed detector, but m_detDwell belongs to the current one.
// With detector 0 current, idx 2 and 75 s, det[2] gets 60, the caller receives the text for 60 s,
// and m_detDwell is then put back to detector 0.
int parm_emi_re_meas::set_det_dwell(double sec, int8_t idx, std::string* out) {
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  emi_det_t* d = det_at(idx);
  d->dwell = static_cast<float>(parm_clamp::bound(sec, dwell_min, dwell_max, ret));
  m_detDwell = time_to_str(d->dwell, 3);
  parm_clamp::report(ret, out, m_detDwell);
  if (d != m_cur) m_detDwell = time_to_str(m_cur->dwell, 3);
  if (parm_emi_sweep* w = parm_emi_sweep::getInstance()) w->update_swt();
  return ret;
}

// Here obj is the detector object itself, and it becomes the current instance.
int parm_emi_re_meas::setReMeasDetDwell(void* obj, double sec, std::string* out) {
  if (!obj) return -1;
  pInstance = static_cast<parm_emi_re_meas*>(obj);
  return pInstance->set_det_dwell(sec, -1, out);
}

int parm_emi_re_meas::OnKey_dwell(void* obj, uint32_t key) {
  auto* r = static_cast<parm_emi_re_meas*>(obj);
  if (!r) return -1;
  double step = 0;
  switch (key) {
    case PARM_KEY_UP:
      step = 1;
      break;
    case PARM_KEY_DOWN:
      step = -1;
      break;
    case PARM_KEY_RIGHT:
      step = 0.001;
      break;
    case PARM_KEY_LEFT:
      step = -0.001;
      break;
    default:
      break;
  }
  // Up and down step by 1 s, right and left by 1 ms. From 0.2 s, down gives -0.8, which is raised
  // to 0.001 here, so the setter receives a value in range. The upper end is left to the setter:
  // 60 plus 1 is clamped there.
  double v = r->m_cur->dwell + step;
  if (v < dwell_min) v = dwell_min;
  return r->set_det_dwell(v, -1);
}

// Acts just when the standard goes off, replacing QP and EAVG by peak. Switching it on leaves the
// detectors as chosen, unlike the meters, which then get a fixed set.
int parm_emi_re_meas::sync_with_standard(void* obj, double cispr) {
  auto* r = static_cast<parm_emi_re_meas*>(obj);
  if (!r || cispr != 0) return 0;
  for (emi_det_t& d : r->m_meas_det_t->det)
    if (cispr_det(d.detType)) {
      d.detType = TRACE_DET_EMI_POSI;
      r->m_update++;
      r->m_update_mrk++;
    }
  return 0;
}

// ---- remote accessors --------------------------------------------------------------------------------

int parm_emi_re_meas::set_scpi_det_index(uint8_t idx) {
  if (idx > 2) return -1;
  detIdx = idx;
  return 0;
}

namespace {

// The obj pointer must be the measure object; a null one gives null.
parm_emi_re_meas* dets_of(void* obj) {
  auto* m = static_cast<parm_emi_measure*>(obj);
  return m ? m->m_meas : nullptr;
}

}  // namespace

int parm_emi_re_meas::set_det_type(void* obj, double kind) {
  return emi_twin::set(dets_of(obj), kind, [&](parm_emi_re_meas& r) {
    r.sel_det_type(emi_twin::index8(kind), static_cast<int8_t>(r.detIdx));
    return 0;
  });
}
int parm_emi_re_meas::set_dwell_time(void* obj, double sec) {
  // Passes on the setter's status, whereas the kind and limit commands pass on 0.
  return emi_twin::set(dets_of(obj), sec,
                       [&](parm_emi_re_meas& r) { return r.set_det_dwell(sec, static_cast<int8_t>(r.detIdx)); });
}
int parm_emi_re_meas::set_limit(void* obj, double line) {
  return emi_twin::set(dets_of(obj), line, [&](parm_emi_re_meas& r) {
    r.sel_limit(emi_twin::index8(line), static_cast<int8_t>(r.detIdx));
    return 0;
  });
}
double parm_emi_re_meas::get_det_type(void* obj) {
  return emi_twin::get(dets_of(obj), [](parm_emi_re_meas& r) { return r.m_meas_det_t->det[r.detIdx].detType; });
}
double parm_emi_re_meas::get_dwell(void* obj) {
  return emi_twin::get(dets_of(obj), [](parm_emi_re_meas& r) { return r.m_meas_det_t->det[r.detIdx].dwell; });
}
double parm_emi_re_meas::get_limit(void* obj) {
  return emi_twin::get(dets_of(obj), [](parm_emi_re_meas& r) { return r.m_meas_det_t->det[r.detIdx].limit; });
}

// ---- records -----------------------------------------------------------------------------------------

void parm_emi_re_meas::variable_default(parm_emi_meas_det_t* rec) {
  if (!rec) return;
  const uint8_t kinds[EMI_DET_NUM] = {TRACE_DET_EMI_POSI, TRACE_DET_EMI_QP, TRACE_DET_EMI_EAVG};
  // Peak gets 0.2 s, QP and EAVG 1 s each, in the order of kinds above.
  const float dwell[EMI_DET_NUM] = {0.2f, 1, 1};
  for (uint8_t i = 0; i < EMI_DET_NUM; i++) {
    rec->det[i].detType = kinds[i];
    rec->det[i].dwell = dwell[i];
    rec->det[i].limit = 0;
  }
  rec->curIndex = 0;
}

void parm_emi_re_meas::check_variable(parm_emi_meas_det_t* rec) {
  if (!rec) return;
  if (rec->curIndex > 2) rec->curIndex = 0;
  for (emi_det_t& d : rec->det) {
    // NaN is tested by name because it would fail both range comparisons and stay in the record.
    if (std::isnan(d.dwell) || d.dwell < dwell_min) d.dwell = static_cast<float>(dwell_min);
    if (d.dwell > dwell_max) d.dwell = static_cast<float>(dwell_max);
    if (d.detType > TRACE_DET_EMI_NEGA) d.detType = TRACE_DET_EMI_NEGA;
    if (d.limit > 5) d.limit = 5;
  }
}

namespace {

// det_key(0, "dwell") gives "meas_det[0]_dwell:"; saving and loading share it so that the keys
// match.
std::string det_key(uint8_t n, const char* what) { return "meas_det[" + std::to_string(n) + "]_" + what + ":"; }

}  // namespace

int parm_emi_re_meas::save_state(FILE* fp, const parm_emi_meas_det_t* rec) {
  using save_ops::save_key_var;
  if (save_key_var(fp, "meas_det_idx:", rec->curIndex)) return -5;
  for (uint8_t n = 0; n < EMI_DET_NUM; n++)
    if (save_key_var(fp, det_key(n, "dwell"), rec->det[n].dwell) ||
        save_key_var(fp, det_key(n, "type"), rec->det[n].detType) ||
        save_key_var(fp, det_key(n, "limit"), rec->det[n].limit))
      return -5;
  return 0;
}

int parm_emi_re_meas::load_state(const char* buff, size_t size, parm_emi_meas_det_t* rec) {
  using save_ops::load_key_varx;
  if (load_key_varx(buff, size, "meas_det_idx:", rec->curIndex)) return -5;
  for (uint8_t n = 0; n < EMI_DET_NUM; n++)
    if (load_key_varx(buff, size, det_key(n, "dwell"), rec->det[n].dwell) ||
        load_key_varx(buff, size, det_key(n, "type"), rec->det[n].detType) ||
        load_key_varx(buff, size, det_key(n, "limit"), rec->det[n].limit))
      return -5;
  // Runs after all keys were found. On an earlier -5 the record is left partly replaced and
  // unchecked.
  check_variable(rec);
  return 0;
}

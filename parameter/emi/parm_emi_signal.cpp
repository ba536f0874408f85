#include "parameter/emi/parm_emi_signal.h"

#include "parameter/base/save_format.h"

parm_emi_signal* parm_emi_signal::pInstance = nullptr;

parm_emi_signal::parm_emi_signal(emi_record_t* rec) : m_emiParm(rec), m_sig_t(&rec->meas.emi.signal) {
  variable_check(m_sig_t);
  pInstance = this;
}

parm_emi_signal::~parm_emi_signal() {
  if (pInstance == this) pInstance = nullptr;
}

uint32_t parm_emi_signal::count() const {
  std::lock_guard<std::mutex> g(m_lock);
  return static_cast<uint32_t>(m_list.size());
}

void parm_emi_signal::sel_del_type(uint8_t type) {
  m_sig_t->delType = type > DEL_UNMARKED ? DEL_UNMARKED : type;
  std::lock_guard<std::mutex> g(m_lock);
  if (type == DEL_ALL) m_list.clear();
}

bool parm_emi_signal::selected_freq(double& hz) const {
  std::lock_guard<std::mutex> g(m_lock);
  if (m_list.empty()) return false;
  const uint32_t i = m_sig_t->curIndex < m_list.size() ? m_sig_t->curIndex : 0;
  hz = m_list[i].freq;
  return true;
}

void parm_emi_signal::variable_default(parm_emi_signal_t* rec) {
  if (!rec) return;
  rec->curIndex = 0;
  rec->desSig = 0;
  rec->sortType = SORT_FREQ;
  rec->sortOrder = ASCENT;
  rec->search.criteria = SEARCH_PEAK;
  rec->search.peakNum = 25;
  rec->search.rangeNum = 25;
  rec->markType = MARK_SIG;
  rec->delType = DEL_SIG;
  rec->measType = EMI_CUR_SIG;
}

void parm_emi_signal::variable_check(parm_emi_signal_t* rec) {
  if (!rec) return;
  if (rec->curIndex > 1000) rec->curIndex = 0;
  if (rec->measType > 2) rec->measType = 2;
  if (rec->sortType > 6) rec->sortType = 6;
  if (rec->sortOrder > 1) rec->sortOrder = 1;
  if (rec->search.criteria > 2) rec->search.criteria = 2;
  if (rec->search.peakNum == 0) rec->search.peakNum = 1;
  if (rec->search.peakNum > 50) rec->search.peakNum = 50;
  if (rec->search.rangeNum == 0) rec->search.rangeNum = 1;
  if (rec->search.rangeNum > 50) rec->search.rangeNum = 50;
}

int parm_emi_signal::save_state(FILE* fp, const parm_emi_signal_t* rec) {
  using save_ops::save_key_var;
  if (save_key_var(fp, "signal_idx:", rec->curIndex) || save_key_var(fp, "signal_meas_type:", rec->measType) ||
      save_key_var(fp, "signal_sort_type:", rec->sortType) || save_key_var(fp, "signal_sort_order:", rec->sortOrder) ||
      save_key_var(fp, "signal_search_type:", rec->search.criteria) ||
      save_key_var(fp, "signal_search_peak:", rec->search.peakNum) ||
      save_key_var(fp, "signal_search_range:", rec->search.rangeNum))
    return -5;
  return 0;
}

int parm_emi_signal::load_state(const char* buff, size_t size, parm_emi_signal_t* rec) {
  using save_ops::load_key_varx;
  if (load_key_varx(buff, size, "signal_idx:", rec->curIndex) ||
      load_key_varx(buff, size, "signal_meas_type:", rec->measType) ||
      load_key_varx(buff, size, "signal_sort_type:", rec->sortType) ||
      load_key_varx(buff, size, "signal_sort_order:", rec->sortOrder) ||
      load_key_varx(buff, size, "signal_search_type:", rec->search.criteria) ||
      load_key_varx(buff, size, "signal_search_peak:", rec->search.peakNum) ||
      load_key_varx(buff, size, "signal_search_range:", rec->search.rangeNum))
    return -5;
  variable_check(rec);
  return 0;
}

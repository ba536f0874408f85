// parm_emi_signal: the EMI signal list and its settings record (selection, sort, search, mark, delete
// and measure type).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "parameter/base/parm_base.h"
#include "parameter/mode_records/mode_layout.h"

constexpr uint32_t EMI_SIG_MAX = 1001;  // entries the list holds

class parm_emi_signal : public parm_base {
 public:
  explicit parm_emi_signal(emi_record_t* rec);
  virtual ~parm_emi_signal();
  parm_emi_signal(const parm_emi_signal&) = delete;
  parm_emi_signal& operator=(const parm_emi_signal&) = delete;

  static parm_emi_signal* getInstance() { return pInstance; }

  uint32_t count() const;
  // Deletes by delType: DEL_ALL empties the list.
  void sel_del_type(uint8_t type);
  // The frequency of the selected entry; false for an empty list.
  bool selected_freq(double& hz) const;

  static void variable_default(parm_emi_signal_t* rec);
  static void variable_check(parm_emi_signal_t* rec);
  // Keys "signal_idx:" .. "signal_search_range:". 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_emi_signal_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_emi_signal_t* rec);

  emi_record_t* m_emiParm;
  parm_emi_signal_t* m_sig_t;

 private:
  struct entry_t {
    double freq;
  };
  mutable std::mutex m_lock;
  std::vector<entry_t> m_list;
  static parm_emi_signal* pInstance;
};

// The SA mode's frequency axis: the common frequency object over the SA frequency record.
#pragma once

#include <cstddef>
#include <cstdio>

#include "parameter/base/parm_freq.h"
#include "parameter/mode_records/mode_layout.h"

class parm_sa_freq : public parm_freq {
 public:
  explicit parm_sa_freq(parm_sa_freq_t* rec);
  ~parm_sa_freq() override = default;

  static void check_variable(parm_sa_freq_t* rec);
  // The common frequency keys. 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_sa_freq_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_sa_freq_t* rec);
};

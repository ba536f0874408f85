// The SA mode's resolution and video bandwidths: the common bandwidth object over the SA record.
#pragma once

#include <cstddef>
#include <cstdio>

#include "parameter/base/parm_bw.h"
#include "parameter/mode_records/mode_layout.h"

class parm_sa_bw : public parm_bw {
 public:
  explicit parm_sa_bw(parm_sa_bw_t* rec);
  ~parm_sa_bw() override = default;

  static void check_variable(parm_sa_bw_t* rec);
  // The common bandwidth keys. 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_sa_bw_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_sa_bw_t* rec);
};

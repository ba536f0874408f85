// The SA mode's amplitude settings: the common amplitude object over the SA record. The RTSA amplitude
// record begins with the same settings and takes its defaults from here.
#pragma once

#include <cstddef>
#include <cstdio>

#include "parameter/base/parm_ampt.h"
#include "parameter/mode_records/mode_layout.h"

class parm_sa_ampt : public parm_ampt {
 public:
  explicit parm_sa_ampt(parm_sa_ampt_t* rec);
  ~parm_sa_ampt() override = default;

  // The common bounds, then at most ten correction tables and a selected table of at most 9 (the
  // common bounds have already turned an index above 9 into 0).
  static void check_variable(parm_sa_ampt_t* rec);
  static void default_variable(parm_sa_ampt_t* rec);
  // The common amplitude keys. 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_sa_ampt_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_sa_ampt_t* rec);

  parm_sa_ampt_t* sa_ampt_str;
};

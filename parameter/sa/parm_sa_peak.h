// The SA mode's peak search: the common object over the SA record; the peak table takes the place of
// the marker table and of any SA measurement.
#pragma once

#include <cstddef>
#include <cstdio>

#include "parameter/base/parm_peak.h"
#include "parameter/mode_records/mode_layout.h"

class parm_sa_peak : public parm_peak {
 public:
  explicit parm_sa_peak(parm_sa_peak_t* rec);
  ~parm_sa_peak() override = default;

  // Showing the peak table hides the marker table and selects the plain swept spectrum.
  bool set_pkTable(bool on) override;

  static void check_variable(parm_sa_peak_t* rec);
  // The common peak keys. 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_sa_peak_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_sa_peak_t* rec);

  // SCPI twins (defined with the command tables).
  static int set_pkTabState(void* obj, double value);
  static double get_pkTabState(void* obj);
};

// parm_rtsa_sw: the acquisition time of the real-time mode (900 power-versus-time points per
// acquisition). Every new time is announced to the sweep-time listeners, among them the PvT time axis.
#pragma once

#include <string>

#include "parameter/base/parm_sweep.h"
#include "parameter/mode_records/mode_layout.h"

class parm_rtsa_sw : public parm_sweep {
 public:
  explicit parm_rtsa_sw(parm_rtsa_sw_t* p);
  ~parm_rtsa_sw() override;

  void update_str() override;

  // 59.7966 us .. 39.9999 s: 0, -169 when clamped (out then receives the text), -22 for a value that is
  // not a number (nothing changes, no listener runs).
  int set_sw_time(double sec, std::string* out = nullptr);
  // Keypad and knob twins: the automatic time goes off first.
  static int set_sw_time(void* obj, double sec, std::string* out);
  static int set_sw_time_dirkey(void* obj, uint32_t key);

  // The stored time within its bounds.
  static void check_variable(parm_rtsa_sw_t* p);

  const std::string& get_acquire_time_str() const { return acquire_time_str; }
  bool* get_auto_acquire() { return &psw->base.AutoSWTTime; }

  // The RTSA sweep object last built, null when none.
  static parm_rtsa_sw* getInstance() { return pInstance; }

  parm_rtsa_sw_t* psw;

 private:
  std::string acquire_time_str;
  static parm_rtsa_sw* pInstance;
};

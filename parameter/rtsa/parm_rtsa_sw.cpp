/*
 * Keeps the real-time acquisition time within its bounds and passes each accepted time on. The
 * entry paths meet in the member set_sw_time, which stores the bounded time in the record and in
 * fact_swt, runs the listeners, then refreshes the texts and the hardware. The static forms first
 * switch the automatic time off.
 */
#include "parameter/rtsa/parm_rtsa_sw.h"

#include <cmath>

#include "parameter/base/parm_freq_clamp.h"

parm_rtsa_sw* parm_rtsa_sw::pInstance = nullptr;

namespace {

constexpr uint32_t acquire_points = 900;
constexpr double time_min = 5.97966e-5, time_max = 39.9999;  // s

}  // namespace

parm_rtsa_sw::parm_rtsa_sw(parm_rtsa_sw_t* p) : parm_sweep(&p->base), psw(p) {
  pInstance = this;
  psw->base.points = acquire_points;
  check_variable(psw);
  // Taken after the check: a stored time of 0 would put every time-axis reading at a division by zero.
  fact_swt = psw->base.man_swt;
  update_str();
}

parm_rtsa_sw::~parm_rtsa_sw() {
  // An older object destroyed after its successor was built must not clear the successor's
  // pointer.
  if (pInstance == this) pInstance = nullptr;
}

void parm_rtsa_sw::update_str() {
  parm_sweep::update_str();
  acquire_time_str = time_to_str(fact_swt, 3);
}

void parm_rtsa_sw::check_variable(parm_rtsa_sw_t* p) {
  int ignored = 0;
  p->base.man_swt = parm_clamp::bound(p->base.man_swt, time_min, time_max, ignored);
}

int parm_rtsa_sw::set_sw_time(double sec, std::string* out) {
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  const double t = parm_clamp::bound(sec, time_min, time_max, ret);
  psw->base.man_swt = t;
  fact_swt = t;
  parm_sync_exec(swt_sync_vec, t);
  update_str();
  update_fpga();
  parm_clamp::report(ret, out, acquire_time_str);
  return ret;
}

int parm_rtsa_sw::set_sw_time(void* obj, double sec, std::string* out) {
  auto* s = static_cast<parm_rtsa_sw*>(obj);
  if (!s) return -1;
  // Tested before the flag is touched, so a rejected entry leaves the automatic time as it was.
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  s->psw->base.AutoSWTTime = false;
  return s->set_sw_time(sec, out);
}

int parm_rtsa_sw::set_sw_time_dirkey(void* obj, uint32_t key) {
  auto* s = static_cast<parm_rtsa_sw*>(obj);
  if (!s) return -1;
  s->psw->base.AutoSWTTime = false;
  return s->set_sw_time(swt_step_rule(s->fact_swt, key));
}

/*
 * Maintains the time axis of the PvT chart, ten divisions wide, from a stored reference, scale and
 * reference position. The start and stop times are derived values: each axis change recomputes
 * them and then rebuilds the texts. While automatic scaling is on, the scale follows the sweep
 * time; setting a reference or scale by hand or key turns it off.
 */
#include "parameter/rtsa/parm_rtsa_freq.h"

#include <cmath>

#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_sweep.h"

// The object built last, through which the static getters at the end find the axis.
parm_rtsa_freq* parm_rtsa_freq::prtInstance = nullptr;

namespace {

constexpr double span_min = 100, span_max = 10e6;  // Hz
constexpr double divisions = 10;

parm_rtsa_freq* obj_of(void* obj) { return static_cast<parm_rtsa_freq*>(obj); }

}  // namespace

parm_rtsa_freq::parm_rtsa_freq(parm_rtsa_freq_t* p) : parm_freq(&p->base), pdata(p) {
  prtInstance = this;
  variables_init();
  set_span_limit_min(span_min);
  set_span_limit_max(span_max);
}

parm_rtsa_freq::~parm_rtsa_freq() {
  // If a successor was built before this object goes, the pointer already belongs to the successor
  // and must stay.
  if (prtInstance == this) prtInstance = nullptr;
}

void parm_rtsa_freq::variables_init() {
  parm_freq::variables_init();
  // Needed here because the start and stop are not stored in the settings and would otherwise be
  // unset until the first axis change.
  get_PVT_start_stop(pvt_start, pvt_stop);
}

void parm_rtsa_freq::update_str() {
  parm_freq::update_str();
  PVT_start_str = time_to_str(pvt_start, 3);
  PVT_stop_str = time_to_str(pvt_stop, 3);
  x_ref_scale_str = time_to_str(pdata->pvt_x_scale, 3);
  x_ref_str = time_to_str(pdata->pvt_x_ref, 3);
}

// With 0.01 s per division the span is 0.1 s: a centred reference of 0.05 s gives 0 to 0.1 s, and
// a right-hand one of 0.1 s gives the same window.
void parm_rtsa_freq::get_PVT_start_stop(double& start, double& stop) const {
  const double span = divisions * pdata->pvt_x_scale;
  switch (pdata->pvt_ref_pos) {
    case PVT_REF_CENTER: start = pdata->pvt_x_ref - span / 2; break;
    case PVT_REF_RIGHT: start = pdata->pvt_x_ref - span; break;
    default: start = pdata->pvt_x_ref; break;
  }
  stop = start + span;
}

void parm_rtsa_freq::axis_changed() {
  // Must precede update_str, which prints these two members.
  get_PVT_start_stop(pvt_start, pvt_stop);
  update_str();
}

int parm_rtsa_freq::set_PVT_x_axis_ref(double sec, std::string* out) {
  (void)out;
  // NaN is the only value refused; there is no clamp, so out is never written.
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  pdata->pvt_x_ref = sec;
  pdata->pvt_x_auto_scale = false;
  axis_changed();
  update_fpga();
  return 0;
}

int parm_rtsa_freq::set_PVT_x_axis_scale(double sec, std::string* out) {
  (void)out;
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  pdata->pvt_x_scale = sec;
  pdata->pvt_x_auto_scale = false;
  axis_changed();
  update_fpga();
  return 0;
}

bool parm_rtsa_freq::set_PVT_x_axis_Auto_Scale_Ref(bool on) {
  pdata->pvt_x_auto_scale = on;
  // The scale is fitted at once instead of waiting for the next sweep time change. The flag has to
  // be set first, as the sync does nothing without it.
  if (on) sync_Auto_PVT_x_scale(this, parm_sweep::get_swt());
  return on;
}

uint8_t parm_rtsa_freq::set_PVT_x_ref_pos(uint8_t pos) {
  if (pos > PVT_REF_RIGHT) pos = PVT_REF_RIGHT;
  pdata->pvt_ref_pos = pos;
  // In automatic mode the reference moves with the position, five divisions per step: at 0.01 s
  // per division, position 2 gives 0.1 s.
  if (pdata->pvt_x_auto_scale) pdata->pvt_x_ref = pos * divisions / 2 * pdata->pvt_x_scale;
  axis_changed();
  return pos;
}

int parm_rtsa_freq::sync_Auto_PVT_x_scale(void* obj, double swt) {
  auto* f = obj_of(obj);
  if (!f || std::isnan(swt) || !f->pdata->pvt_x_auto_scale) return 0;
  f->pdata->pvt_x_scale = swt / divisions;
  f->axis_changed();
  return 0;
}

int parm_rtsa_freq::set_PVT_x_axis_ref(void* obj, double sec, std::string* out) {
  return obj ? obj_of(obj)->set_PVT_x_axis_ref(sec, out) : -1;
}

int parm_rtsa_freq::set_PVT_x_axis_scale(void* obj, double sec, std::string* out) {
  auto* f = obj_of(obj);
  if (!f) return -1;
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  f->pdata->pvt_x_auto_scale = false;
  return f->set_PVT_x_axis_scale(sec, out);
}

int parm_rtsa_freq::set_x_axis_ref_dirkey(void* obj, uint32_t key) {
  auto* f = obj_of(obj);
  if (!f) return -1;
  const double ref = f->pdata->pvt_x_ref;
  // One two-hundredth of the window: 0.0005 s at 0.01 s per division. Keys other than up, down and
  // right step back by this amount.
  const double fine = f->pdata->pvt_x_scale * divisions / 200;
  double v = ref;
  switch (key) {
    case PARM_KEY_UP: v = var_step_rule(2, true, ref); break;
    case PARM_KEY_DOWN: v = var_step_rule(2, false, ref); break;
    case PARM_KEY_RIGHT: v = ref + fine; break;
    default: v = ref - fine; break;
  }
  return f->set_PVT_x_axis_ref(v);
}

int parm_rtsa_freq::set_x_axis_scale_dirkey(void* obj, uint32_t key) {
  auto* f = obj_of(obj);
  // The scale steps by the same rule as the sweep time.
  return f ? f->set_PVT_x_axis_scale(parm_sweep::swt_step_rule(f->pdata->pvt_x_scale, key)) : -1;
}

// Returns the value kept since the last axis change, or 0 while no object exists.
double parm_rtsa_freq::get_PVT_start() { return prtInstance ? prtInstance->pvt_start : 0; }
double parm_rtsa_freq::get_PVT_stop() { return prtInstance ? prtInstance->pvt_stop : 0; }

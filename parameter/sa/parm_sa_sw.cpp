/*
 * Keeps the listen demodulation of the swept analyzer on top of the common sweep object. The
 * settings live in the record that sa_sw points to, and the time text is rebuilt whenever the time
 * is set. Knob and keypad entries both end in the member set_dem_time, which bounds the value.
 * Construction and loading instead go through check_variable, which replaces unusable values by
 * defaults.
 */
#include "parameter/sa/parm_sa_sw.h"

#include <cmath>

#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/save_format.h"

namespace {

constexpr double DEM_TIME_MIN = 0.005, DEM_TIME_MAX = 5;  // s
constexpr double DEM_TIME_CHECK = 0.01;                     // what an unusable stored time becomes
constexpr double DEM_TIME_EPS = 1e-10;

}  // namespace

parm_sa_sw::parm_sa_sw(parm_sa_sw_t* rec) : parm_sweep(&rec->base), sa_sw(rec) {
  // Checked before the text is built, so the text shows the repaired time.
  check_variable(rec);
  str_dem_time = time_to_str(sa_sw->demod.time, 3);
}

void parm_sa_sw::set_dem_type(uint8_t type) {
  sa_sw->demod.type = type;
  set_mode_type(SW_TYPE_DET);
  update_fpga();
}

int parm_sa_sw::set_dem_time(double sec, std::string* out) {
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  if (sec < DEM_TIME_MIN) {
    // Rounding noise from a step down, such as 0.00499999999999, is taken as 5 ms and not
    // reported.
    if (DEM_TIME_MIN - sec > DEM_TIME_EPS) ret = parm_clamp::CLAMPED;
    sec = DEM_TIME_MIN;
  } else if (sec > DEM_TIME_MAX) {
    sec = DEM_TIME_MAX;
    ret = parm_clamp::CLAMPED;
  }
  sa_sw->demod.time = sec;
  str_dem_time = time_to_str(sec, 3);
  parm_clamp::report(ret, out, str_dem_time);
  update_fpga();
  return ret;
}

int parm_sa_sw::set_dem_time(void* obj, double sec, std::string* out) {
  return obj ? static_cast<parm_sa_sw*>(obj)->set_dem_time(sec, out) : -1;
}

int parm_sa_sw::set_dem_time_dirkey(void* obj, uint32_t key) {
  auto* s = static_cast<parm_sa_sw*>(obj);
  if (!s) return -1;
  double t = s->sa_sw->demod.time;
  if (key == PARM_KEY_UP || key == PARM_KEY_RIGHT)
    t = var_step_rule(2, true, t);
  else if (key == PARM_KEY_DOWN || key == PARM_KEY_LEFT)
    t = var_step_rule(2, false, t);
  return s->set_dem_time(t);
}

void parm_sa_sw::check_variable(parm_sa_sw_t* rec) {
  parm_sweep::check_variable(&rec->base);
  if (rec->demod.type > SW_DEMODE_AM) rec->demod.type = SW_DEMODE_OFF;
  // The setter's own range: a time it accepted survives every rebuild and state load.
  if (!(rec->demod.time >= DEM_TIME_MIN && rec->demod.time <= DEM_TIME_MAX)) rec->demod.time = DEM_TIME_CHECK;
}

int parm_sa_sw::save_state(FILE* fp, const parm_sa_sw_t* rec) {
  if (parm_sweep::save_state(fp, &rec->base) != 0) return -5;
  return save_ops::save_key_var(fp, "sw_sa_demod:", rec->demod.type) == 0 ? 0 : -5;
}

int parm_sa_sw::load_state(const char* buff, size_t size, parm_sa_sw_t* rec) {
  if (parm_sweep::load_state(buff, size, &rec->base) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "sw_sa_demod:", rec->demod.type) != 0) return -5;
  // The time is not read from the file, so the record keeps the one it held, subject to this
  // check.
  check_variable(rec);
  return 0;
}

/*
 * Keeps the AD waveform time and demodulation time within their limits, along with their texts,
 * and calls update_fpga() after each change made through a setter. The member setters do the work;
 * the static twins cast the object pointer, settle the automatic flag and forward to them. While
 * that flag is set, a new waveform time also rewrites the demodulation time. The constructor and
 * load_state() both pass the record through check_variable(), so the setters start from values in
 * range.
 */
#include "parameter/ad/parm_ad_sw.h"

#include <cmath>

#include "parameter/ad/parm_ad_rules.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/save_format.h"

parm_ad_sw* parm_ad_sw::instance = nullptr;

namespace {

constexpr double time_min = 1e-6, time_max = 1;  // s
// A waveform time of 2 ms gives 36 * 0.002 = 0.072 s.
constexpr double dem_per_wfm = 36;               // automatic demodulation time per waveform time
constexpr double dem_time_reset = 0.1, wfm_time_reset = 0.002;
constexpr uint32_t ad_points = 1001;
constexpr uint8_t step_rule = 2;  // 1, 1.5, 2, 3, 5, 7.5 per decade

std::string time_text(double sec) { return parm_base::time_to_str(sec, 3); }

// 17 and 19 take the next larger value of the series, 18 and 20 the next smaller.
double series_step(double v, uint32_t key) {
  return parm_base::var_step_rule(step_rule, key == PARM_KEY_UP || key == PARM_KEY_RIGHT, v);
}

}  // namespace

parm_ad_sw::parm_ad_sw(parm_ad_sw_t* sw) : parm_sweep(&sw->base), sw_ad(sw) {
  // Repairs the record before the texts are made from it, so they show the values that will be
  // used.
  check_variable(sw_ad);
  instance = this;
  sw_ad->base.points = ad_points;
  str_dem_time = time_text(sw_ad->dem_time);
  str_wfm_time = time_text(sw_ad->wfm_time);
  update_str();
}

parm_ad_sw::~parm_ad_sw() {
  // A newer object may have registered itself already; its pointer must survive the end of this
  // one.
  if (instance == this) instance = nullptr;
}

double parm_ad_sw::get_wfm_time() { return instance ? instance->sw_ad->wfm_time : 0; }

int parm_ad_sw::set_wfm_time(double t, std::string* out) {
  if (std::isnan(t)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  sw_ad->wfm_time = parm_clamp::bound(t, time_min, time_max, ret);
  str_wfm_time = time_text(sw_ad->wfm_time);
  parm_clamp::report(ret, out, str_wfm_time);
  // Beyond 1/36 s the coupled time stays at its 1 s bound; that clamp is not the caller's.
  if (sw_ad->dem_state) (void)set_dem_time(dem_per_wfm * sw_ad->wfm_time);
  update_fpga();
  return ret;
}

int parm_ad_sw::set_dem_time(double t, std::string* out) {
  if (std::isnan(t)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  sw_ad->dem_time = parm_clamp::bound(t, time_min, time_max, ret);
  str_dem_time = time_text(sw_ad->dem_time);
  parm_clamp::report(ret, out, str_dem_time);
  update_fpga();
  return ret;
}

// Switching off keeps the last demodulation time as the manual value, while switching on
// overwrites it from the waveform time. The argument is returned as given, so 5 comes back as 5
// although the record holds true.
uint8_t parm_ad_sw::set_dem_state(uint8_t state) {
  sw_ad->dem_state = state != 0;
  if (sw_ad->dem_state) (void)set_dem_time(dem_per_wfm * sw_ad->wfm_time);
  str_dem_time = time_text(sw_ad->dem_time);
  update_fpga();
  return state;
}

// ---- keypad and knob -----------------------------------------------------------------------------------

int parm_ad_sw::set_wfm_time(void* p, double t, std::string* out) {
  return p ? static_cast<parm_ad_sw*>(p)->set_wfm_time(t, out) : -1;
}

int parm_ad_sw::set_dem_time(void* p, double t, std::string* out) {
  auto* s = static_cast<parm_ad_sw*>(p);
  if (!s) return -1;
  if (std::isnan(t)) return parm_clamp::NOT_A_NUMBER;
  // Cleared only after the NaN test, so a refused value leaves the coupling as it was. Left on,
  // the next waveform time change would overwrite the time entered here.
  s->sw_ad->dem_state = false;
  return s->set_dem_time(t, out);
}

int parm_ad_sw::set_wfm_time_dirkey(void* p, uint32_t key) {
  auto* s = static_cast<parm_ad_sw*>(p);
  return s ? s->set_wfm_time(series_step(s->sw_ad->wfm_time, key)) : -1;
}

int parm_ad_sw::set_dem_time_dirkey(void* p, uint32_t key) {
  auto* s = static_cast<parm_ad_sw*>(p);
  if (!s) return -1;
  s->sw_ad->dem_state = false;
  return s->set_dem_time(series_step(s->sw_ad->dem_time, key));
}

// ---- record ------------------------------------------------------------------------------------------

void parm_ad_sw::check_variable(parm_ad_sw_t* rec) {
  if (!rec) return;
  parm_sweep::check_variable(&rec->base);
  ad_rules::bool_fix(rec->dem_state);
  // A stored time out of range, NaN included, falls back to its reset value instead of the nearer
  // bound: 5 s becomes 0.1 s, not 1 s.
  if (!ad_rules::within(rec->dem_time, time_min, time_max)) rec->dem_time = dem_time_reset;
  if (!ad_rules::within(rec->wfm_time, time_min, time_max)) rec->wfm_time = wfm_time_reset;
}

int parm_ad_sw::save_state(FILE* fp, const parm_ad_sw_t* rec) {
  if (!rec) return -22;
  if (parm_sweep::save_state(fp, &rec->base) != 0) return -5;
  if (save_ops::save_key_var(fp, "demod_time_auto:", rec->dem_state) != 0) return -5;
  if (save_ops::save_key_var(fp, "demod_time:", rec->dem_time) != 0) return -5;
  if (save_ops::save_key_var(fp, "demod_wave_time:", rec->wfm_time) != 0) return -5;
  return 0;
}

// The keys are read directly into rec, so after -5 it may hold a mixture of new and old values.
int parm_ad_sw::load_state(const char* buff, size_t size, parm_ad_sw_t* rec) {
  if (!buff || !rec) return -22;
  if (parm_sweep::load_state(buff, size, &rec->base) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "demod_time_auto:", rec->dem_state) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "demod_time:", rec->dem_time) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "demod_wave_time:", rec->wfm_time) != 0) return -5;
  check_variable(rec);
  return 0;
}

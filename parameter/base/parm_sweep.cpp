/*
 * Applies sweep settings to a record the caller owns, which must outlive the object. A setter
 * bounds its value, stores it through sw, asks for a hardware update and rebuilds the display
 * text. The time in force, fact_swt, is kept apart from the manual time in the record: a manual
 * change sets both, an engine report sets fact_swt alone. The static getters read the newest
 * object through pInstance and fall back to fixed values when there is none. The void* forms serve
 * as callbacks that cast obj and forward to the members.
 */
#include "parameter/base/parm_sweep.h"

#include <cmath>

#include "parameter/base/parm_bw.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/meas_ticket.h"
#include "parameter/base/save_format.h"

parm_sweep* parm_sweep::pInstance = nullptr;
void (*parm_sweep::marker_refresh)() = nullptr;

namespace {

constexpr double swt_max = 4000;
constexpr double swt_min_zero_span = 1e-6;
constexpr double swt_min = 1e-3;
// Applies at the lower bound: 1e-3 minus 5e-11 is raised to 1e-3 with result 0, while 0.9e-3 is
// raised and reported as clamped.
constexpr double swt_bound_eps = 1e-10;  // a value missing the bound by rounding is taken silently
constexpr uint32_t pts_min = 11;


}  // namespace

parm_sweep::parm_sweep(parm_sw_t* rec) : sw(rec) {
  sweep_continue = true;
  // The objects of a mode change, a preset or a state load sweep continuously: a single sweep asked of
  // the objects they replace is never published, and nothing waits for it any more.
  meas_ticket::objects_built();
  pInstance = this;
  fact_swt = sw->man_swt;
  check_variable(sw);
  update_str();
  parm_sync_clear(swt_sync_vec);
}

parm_sweep::~parm_sweep() {
  // A replacement may be built before the old object is destroyed. pInstance then already names
  // the new one, and the old one must not clear it.
  if (pInstance != this) return;
  pInstance = nullptr;
  meas_ticket::objects_gone();
}

parm_sweep* parm_sweep::getInstance() { return pInstance; }

void parm_sweep::set_marker_refresh(void (*refresh)()) { marker_refresh = refresh; }

uint32_t parm_sweep::max_pts() { return dev_status.max_pts; }

void parm_sweep::update_str() {
  str_swt = time_to_str(fact_swt, 3);
  str_points = doub_to_str(sw->points, 0);
}

// ---- setters ---------------------------------------------------------------------------------------

int parm_sweep::set_swt(double sec, std::string* out) {
  // Tested first because NaN compares false with both bounds and would otherwise be stored.
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  // The lower bound depends on the span: 1e-5 s is kept in zero span but becomes 1e-3 s, reported
  // as clamped, in any other span.
  const double lo = parm_freq::is_zero_span() ? swt_min_zero_span : swt_min;
  int ret = 0;
  if (sec < lo) {
    if (lo - sec > swt_bound_eps) ret = parm_clamp::CLAMPED;
    sec = lo;
  } else if (sec > swt_max) {
    sec = swt_max;
    ret = parm_clamp::CLAMPED;
  }
  sw->man_swt = sec;
  fact_swt = sec;
  // Listeners run after the record and fact_swt are stored, so one that reads the sweep time back
  // sees the new value.
  parm_sync_exec(swt_sync_vec, sec);
  update_str();
  update_fpga();
  if (marker_refresh) marker_refresh();
  parm_clamp::report(ret, out, str_swt);
  return ret;
}

// Switching on keeps the old fact_swt until the engine reports a new one. Switching off carries
// the last reported time over: with a manual time of 1 s and 0.2 s in force, 0.2 s becomes the
// manual time.
bool parm_sweep::set_AutoSWT(bool on) {
  sw->AutoSWTTime = on;
  if (on) {
    reset_sw_time();
  } else {
    // The time in force becomes the manual time.
    sw->man_swt = fact_swt;
    update_fpga();
  }
  return on;
}

bool parm_sweep::set_swtRule(bool rule) {
  sw->swtRules = rule;
  update_fpga();
  return sw->swtRules;
}

void parm_sweep::set_single() {
  sweep_continue = false;
  meas_ticket::send_single();
}

// Static, so it also works without an object, when the reset is all that happens. The reset comes
// before the new single request, which is sent only while sweeping is not continuous.
void parm_sweep::restart_measurement() {
  reset_mtd();
  parm_sweep* sw = getInstance();
  if (sw && !sw->sweep_continue) sw->set_single();
}

bool parm_sweep::set_continue(int n) {
  if (n < 0) n = sweep_continue ? 0 : 1;
  sweep_continue = n != 0;
  // The flag is settled before this call because both the first argument and the message are
  // derived from it.
  meas_ticket::send(!sweep_continue, &parm_base::mtd_msg_state_run, sweep_continue ? MEAS::CONTINUE : MEAS::SINGLE);
  return sweep_continue;
}

// Leaves mode_type as it was. The bandwidth object may not exist, so it is tested before use.
void parm_sweep::set_mode_auto(uint8_t on) {
  sw->mode_auto = on != 0;
  parm_bw* bw = parm_bw::getInstance();
  if (bw) bw->set_AutoRBW(-1);
  update_fpga();
}

// Naming a type by hand ends the automatic choice; set_mode_auto brings it back.
void parm_sweep::set_mode_type(uint8_t type) {
  sw->mode_auto = false;
  sw->mode_type = type;
  parm_bw* bw = parm_bw::getInstance();
  if (bw) bw->set_AutoRBW(-1);
  update_fpga();
}

int parm_sweep::set_sw_pts(int pts, std::string* out) {
  int ret = 0;
  const uint32_t top = max_pts();
  uint32_t v;
  // The sign is tested before the cast: -5 as unsigned is 4294967291 and would give the maximum
  // instead of the minimum. With the test, -5 falls to the next branch and gives 11.
  if (pts > 0 && static_cast<uint32_t>(pts) > top) {
    v = top;
    ret = parm_clamp::CLAMPED;
  } else if (pts <= 10) {
    v = pts_min;
    ret = parm_clamp::CLAMPED;
  } else {
    v = static_cast<uint32_t>(pts);
  }
  sw->points = v;
  update_fpga();
  update_str();
  parm_clamp::report(ret, out, str_points);
  return ret;
}

// Both sides are widened so that a negative index stays negative; compared as unsigned, -1 would
// count as beyond the trace. With 1001 points, 1000 is inside and 1001 is not.
bool parm_sweep::pos_overflow(int32_t idx) { return static_cast<int64_t>(idx) >= static_cast<int64_t>(sw->points); }

// Sends no hardware update, since that would make the engine compute and report again. The manual
// time in the record is untouched.
void parm_sweep::set_fact_sw_time(double sec) {
  fact_swt = sec;
  str_swt = time_to_str(fact_swt, 3);
}

void parm_sweep::reset_sw_time() {
  // The engine computes the automatic time after the hardware update and reports it.
  if (sw->AutoSWTTime && !parm_freq::is_zero_span()) update_fpga();
}

// ---- getters ---------------------------------------------------------------------------------------

double parm_sweep::get_swt() { return pInstance ? pInstance->fact_swt : 0; }
// The fallback of 10 lies below the minimum of 11 that the setter and the record check enforce.
uint32_t parm_sweep::get_pts() { return pInstance ? pInstance->sw->points : 10; }
uint8_t parm_sweep::get_sw_mode() { return pInstance ? pInstance->sw->mode_type : 0; }
bool parm_sweep::get_auto_swt_status() { return pInstance && pInstance->sw->AutoSWTTime; }
std::string parm_sweep::get_swt_str() { return pInstance ? pInstance->str_swt : std::string(); }
std::string parm_sweep::get_swtPoints_str() { return pInstance ? pInstance->str_points : std::string(); }

// ---- twins and rules -------------------------------------------------------------------------------

int parm_sweep::sync_sw_with_span(void* obj, double span) {
  auto* s = static_cast<parm_sweep*>(obj);
  if (!s || std::isnan(span)) return 0;
  if (span < 0) {
    s->set_AutoSWT(false);
    s->set_mode_type(SW_TYPE_DET);
  } else if (span > parm_freq::max_freq() + 1) {
    s->set_AutoSWT(true);
    s->set_mode_auto(1);
  }
  return 0;
}

int parm_sweep::set_swt(void* obj, double sec, std::string* out) {
  auto* s = static_cast<parm_sweep*>(obj);
  if (!s) return -1;
  // Must precede the next line: the member setter also rejects NaN, but by then the automatic time
  // would already be off.
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  s->sw->AutoSWTTime = false;
  return s->set_swt(sec, out);
}

int parm_sweep::set_sw_pts(void* obj, double pts, std::string* out) {
  auto* s = static_cast<parm_sweep*>(obj);
  if (!s) return -1;
  // Converting NaN to an integer is undefined, so it is turned away before to_int.
  if (std::isnan(pts)) return parm_clamp::NOT_A_NUMBER;
  return s->set_sw_pts(parm_clamp::to_int<int>(pts), out);
}

// Steps from the time in force, not the stored manual time, so the first key press after automatic
// operation continues from the time shown. set_swt bounds the result.
int parm_sweep::set_sw_time_dirkey(void* obj, uint32_t key) {
  auto* s = static_cast<parm_sweep*>(obj);
  if (!s) return -1;
  s->sw->AutoSWTTime = false;
  return s->set_swt(swt_step_rule(s->fact_swt, key));
}

double parm_sweep::swt_step_rule(double sec, uint32_t key) {
  switch (key) {
    case PARM_KEY_UP: return var_step_rule(2, true, sec);
    case PARM_KEY_DOWN: return var_step_rule(2, false, sec);
    case PARM_KEY_RIGHT: return sec + parm_clamp::time_decade_tenth(sec);
    // The left key has no case of its own and lands here, as does any unlisted key.
    default: return sec - parm_clamp::time_decade_tenth(sec);
  }
}

// Up and down move by a tenth of the sweep, right and left by the spacing of two points. For 1 s
// and 1001 points that is 0.1 s and 0.001 s. The result is not bounded here.
double parm_sweep::swt_dirkey_rule(double sec, uint32_t key) {
  const double t = get_swt();
  const uint32_t pts = get_pts();
  const double point = pts > 1 ? t / (pts - 1) : t;
  switch (key) {
    case PARM_KEY_UP: return sec + t / 10;
    case PARM_KEY_DOWN: return sec - t / 10;
    case PARM_KEY_RIGHT: return sec + point;
    case PARM_KEY_LEFT: return sec - point;
    default: return sec;
  }
}

// ---- record check and state keys -------------------------------------------------------------------

void parm_sweep::check_variable(parm_sw_t* rec) {
  if (!rec) return;
  if (rec->mode_type > SW_TYPE_FFT) rec->mode_type = SW_TYPE_DET;
  if (rec->points > max_pts()) rec->points = max_pts();
  if (rec->points <= 10) rec->points = pts_min;
  if (rec->man_swt > swt_max) rec->man_swt = swt_max;
  if (rec->man_swt < swt_min_zero_span) rec->man_swt = swt_min_zero_span;
}

// A key that cannot be written ends the state file there; the caller learns of it (-5).
int parm_sweep::save_state(FILE* fp, const parm_sw_t* rec) {
  if (!rec) return -22;
  if (save_ops::save_key_var(fp, "sw_auto_time:", rec->AutoSWTTime) != 0) return -5;
  if (save_ops::save_key_var(fp, "sw_rule:", rec->swtRules) != 0) return -5;
  if (save_ops::save_key_var(fp, "sw_mode:", rec->mode_type) != 0) return -5;
  if (save_ops::save_key_var(fp, "sw_points:", rec->points) != 0) return -5;
  if (save_ops::save_key_var(fp, "sw_time:", rec->man_swt) != 0) return -5;
  return 0;
}

// Values go straight into rec, so after -5 the keys found earlier are already stored and the range
// check has not run. mode_auto has no key and keeps its value.
int parm_sweep::load_state(const char* buff, size_t size, parm_sw_t* rec) {
  if (!buff || !rec) return -22;
  if (save_ops::load_key_varx(buff, size, "sw_auto_time:", rec->AutoSWTTime) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "sw_rule:", rec->swtRules) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "sw_mode:", rec->mode_type) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "sw_points:", rec->points) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "sw_time:", rec->man_swt) != 0) return -5;
  check_variable(rec);
  return 0;
}

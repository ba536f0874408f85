/*
 * Applies trigger type, edge, level and delay to a record supplied by the caller, then calls
 * update_fpga and, for level and delay, rebuilds the texts. The keypad, knob and chart entry
 * points take an untyped object pointer, work out a new level or delay and pass it to the member
 * setters, which do the limiting. check_variable repairs a record both on construction and after a
 * complete load.
 */
#include "parameter/base/parm_trigger.h"

#include <cmath>
#include <limits>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/save_format.h"

parm_trigger* parm_trigger::pInstance = nullptr;

namespace {

constexpr double level_min = -627.6, level_max = 457.6;
constexpr double delay_max = 0.5;
constexpr double delay_min_on = 1e-6;  // the shortest delay other than none
constexpr double delay_zero = 1e-12;

const char* const trig_names[TRIG_TYPE_NUM] = {"Free", "extern", "video", "mask"};


}  // namespace

parm_trigger::parm_trigger(parm_trigger_t* rec) : trigger(rec) {
  pInstance = this;
  // The record is checked before update_str, so the texts show the corrected values.
  check_variable(trigger);
  update_str();
}

parm_trigger::~parm_trigger() {
  if (pInstance == this) pInstance = nullptr;
}

parm_trigger* parm_trigger::getInstance() { return pInstance; }

void parm_trigger::update_str() {
  str_level = parm_ampt::power_to_string(trigger->trigLevel, -1);
  str_delay = time_to_str(trigger->delay, 3);
}

void parm_trigger::set_trig_type(uint32_t type) {
  trigger->trigType = type <= TRIG_TYPE_FMT ? static_cast<uint8_t>(type) : static_cast<uint8_t>(TRIG_TYPE_FREE);
  update_fpga();
}

bool parm_trigger::set_trig_edge(bool fall) {
  trigger->FallEdge = fall;
  update_fpga();
  return fall;
}

int parm_trigger::set_trig_level(double dbm, std::string* out) {
  if (std::isnan(dbm)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  trigger->trigLevel = static_cast<amp_t>(parm_clamp::bound(dbm, level_min, level_max, ret));
  update_fpga();
  update_str();
  // report is given str_level, so update_str must come first or the caller would receive the text
  // of the previous level.
  parm_clamp::report(ret, out, str_level);
  return ret;
}

int parm_trigger::set_trig_delay(double sec, std::string* out) {
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  double v = parm_clamp::bound(sec, 0, delay_max, ret);
  // Zero means no delay and is left alone. Anything between it and 1e-6 s is raised, so 5e-7 is
  // stored as 1e-6 and reported as clamped.
  if (v > 0 && v < delay_min_on) {
    v = delay_min_on;
    ret = parm_clamp::CLAMPED;
  }
  trigger->delay = static_cast<float>(v);
  update_fpga();
  update_str();
  parm_clamp::report(ret, out, str_delay);
  return ret;
}

// ---- twins -----------------------------------------------------------------------------------------

int parm_trigger::set_trig_level(void* obj, double dbm, std::string* out) {
  return obj ? static_cast<parm_trigger*>(obj)->set_trig_level(dbm, out) : -1;
}

int parm_trigger::set_trig_delay(void* obj, double sec, std::string* out) {
  return obj ? static_cast<parm_trigger*>(obj)->set_trig_delay(sec, out) : -1;
}

int parm_trigger::set_trig_level_dirkey(void* obj, uint32_t key) {
  auto* t = static_cast<parm_trigger*>(obj);
  return t ? t->set_trig_level(parm_ampt::dbm_dirkey_rule(t->trigger->trigLevel, key)) : -1;
}

int parm_trigger::set_trig_delay_dirkey(void* obj, uint32_t key) {
  auto* t = static_cast<parm_trigger*>(obj);
  return t ? t->set_trig_delay(trig_delay_step_rule(t->trigger->delay, key)) : -1;
}

double parm_trigger::trig_delay_step_rule(double d, uint32_t key) {
  const bool zero = std::fabs(d) < delay_zero;
  // A stored 1e-6 comes back from float as about 9.99999997e-7 and so counts as below. That lets
  // the downward keys go from the shortest delay to zero; a smaller positive delay would be raised
  // to 1e-6 again by set_trig_delay.
  const bool below = d < delay_min_on;
  switch (key) {
    // Zero has no decade to take a step from, so the upward keys start at the shortest delay.
    case PARM_KEY_UP: return zero ? delay_min_on : var_step_rule(1, true, d);
    case PARM_KEY_RIGHT: return zero ? delay_min_on : d + parm_clamp::time_decade_tenth(d);
    case PARM_KEY_LEFT: return below ? 0 : d - parm_clamp::time_decade_tenth(d);
    default: return below ? 0 : var_step_rule(1, false, d);
  }
}

int parm_trigger::set_trig_level_vec(void* obj, double amount, bool logarithmic) {
  auto* t = obj ? static_cast<parm_trigger*>(obj) : pInstance;
  if (!t) return -1;
  const double level = t->trigger->trigLevel;
  double v;
  if (logarithmic) {
    v = level + amount;
  } else {
    // The drag is added as a voltage and converted back through power: with a 50 ohm load, 1 V is
    // 1 / 50 = 0.02 W, 10 * log10(0.02) = -16.99, and + 30 gives 13.01 dBm. Exactly 0 V has no
    // logarithm; -infinity is not NaN, so set_trig_level goes on to bound it.
    const double volt = parm_ampt::dBmToV_f(level) + amount;
    v = volt == 0 ? -std::numeric_limits<double>::infinity() : 10 * std::log10(volt * volt / parm_ampt::loadZ()) + 30;
  }
  return set_trig_level(t, v, nullptr);
}

// The remainder keeps the index inside the table: 5 % 4 = 1 gives "extern".
const char* parm_trigger::get_trig_type_str(uint8_t type) { return trig_names[type % TRIG_TYPE_NUM]; }

// ---- record check and state keys -------------------------------------------------------------------

void parm_trigger::check_variable(parm_trigger_t* rec) {
  if (!rec) return;
  if (rec->trigType > TRIG_TYPE_FMT) rec->trigType = TRIG_TYPE_FREE;
  if (rec->trigLevel > level_max) rec->trigLevel = static_cast<amp_t>(level_max);
  if (rec->trigLevel < level_min) rec->trigLevel = static_cast<amp_t>(level_min);
  if (rec->delay > delay_max) rec->delay = static_cast<float>(delay_max);
  if (rec->delay < 0) rec->delay = 0;
}

int parm_trigger::save_state(FILE* fp, const parm_trigger_t* rec) {
  if (!rec) return -22;
  if (save_ops::save_key_var(fp, "trig_type:", rec->trigType) != 0) return -5;
  if (save_ops::save_key_var(fp, "trig_edge:", rec->FallEdge) != 0) return -5;
  if (save_ops::save_key_var(fp, "trig_level:", rec->trigLevel) != 0) return -5;
  // Six decimals: the three of a float line would turn every delay below 0.5 ms into 0 or 1 ms.
  if (save_ops::save_key_var(fp, "trig_delay:", static_cast<double>(rec->delay)) != 0) return -5;
  return 0;
}

int parm_trigger::load_state(const char* buff, size_t size, parm_trigger_t* rec) {
  if (!buff || !rec) return -22;
  if (save_ops::load_key_varx(buff, size, "trig_type:", rec->trigType) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "trig_edge:", rec->FallEdge) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "trig_level:", rec->trigLevel) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "trig_delay:", rec->delay) != 0) return -5;
  // Reached only when all four keys were read; after -5 the record may hold a mix of new and old
  // values.
  check_variable(rec);
  return 0;
}

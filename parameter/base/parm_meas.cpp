// The measurement selection, averaging, the display line, and the measurement record's state keys,
// defaults and bounds.
#include "parameter/base/parm_meas.h"

#include <cmath>
#include <cstring>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_meas_keys.h"
#include "parameter/base/save_format.h"

// Points to the object built last, which registers itself in the constructor. It is null before
// that and again once that object is destroyed, so users of getInstance have to check it.
parm_meas* parm_meas::pInstance = nullptr;

namespace {

// Entry through set_DisplayLine and the check of a stored record share these bounds, so a level
// accepted by one is not moved by the other.
constexpr double LEVEL_MIN = -627.6, LEVEL_MAX = 457.6;  // dBm
constexpr uint16_t AVG_TIMES_MAX = 999;

// A stored bool may hold any byte; look at it as a byte so that normalising it is defined.
void bool_normalise(bool* b) {
  unsigned char v;
  std::memcpy(&v, b, 1);
  v = v ? 1 : 0;
  std::memcpy(b, &v, 1);
}

template <typename T>
void clamp_to(T& v, T lo, T hi) {
  if (v > hi) v = hi;
  if (v < lo) v = lo;
}

}  // namespace

// The record is used in place and must not be null, since update_str reads it unconditionally. The
// order matters: variable_check bounds the record before texts are formed from it, and has_ampt is
// already set when power_text needs it. The lists are initialised here because the destructor
// clears them.
parm_meas::parm_meas(parm_meas_t* rec, bool mode_has_ampt) : meas_str(rec), has_ampt(mode_has_ampt) {
  for (limit_rst_t& r : limit_trace_rst) r = LIMIT_OFF;
  pInstance = this;
  variable_check(meas_str);
  for (mtd_ll_t& ll : limit_pt_ll) mtd_ll_init(&ll, sizeof(sa_pt_t));
  variables_init();
  update_str();
}

parm_meas::~parm_meas() {
  // A newer object may have registered itself in the meantime; clearing the pointer without this
  // test would cut that one off.
  if (pInstance == this) pInstance = nullptr;
  for (mtd_ll_t& ll : limit_pt_ll) pt_ll_clear(&ll);
}

parm_meas* parm_meas::getInstance() { return pInstance; }

std::string parm_meas::power_text(double dbm) const {
  // A mode with amplitude settings formats the level through power_to_string; a mode without them
  // gets the plain dBm text.
  return has_ampt ? parm_ampt::power_to_string(dbm, -1) : parm_ampt::dbm_to_string(dbm);
}

// Rebuilds the texts from the record, so it has to follow any direct change to the record, as in
// measure_preset. The setters for the average count and the display line refresh just their own
// text.
void parm_meas::update_str() {
  str_avg_num = std::to_string(meas_str->avg.times);
  str_display = power_text(meas_str->display_dbm);
  const parm_limit_t& l = meas_str->limits[line_at(-1)];
  str_limit_mar = log_to_str(l.margin_db, "dB", 2);
  str_limit_y_ofs = log_to_str(l.y_ofs, "dB", 2);
  str_limit_x_ofs = freq_to_str(l.x_ofs, 4, 8);
}

// ---- measurement and averaging ----------------------------------------------------------------------

void parm_meas::measure_select(uint8_t meas) {
  // The number is stored without a range check, so the caller must pass a valid measurement.
  meas_str->meas_opt = meas;
  update_fpga();
}

void parm_meas::measure_preset() {
  // Resets just the average count and the display line; whether averaging is on, and the limit
  // lines, stay as they are.
  meas_str->avg.times = 100;
  meas_str->display_dbm = 0;
  meas_str->displayLine = false;
  update_str();
  update_fpga();
}

void parm_meas::measure_select(void* obj, uint8_t meas) {
  if (obj) static_cast<parm_meas*>(obj)->measure_select(meas);
}

void parm_meas::measure_preset(void* obj) {
  if (obj) static_cast<parm_meas*>(obj)->measure_preset();
}

void parm_meas::set_avgType(uint32_t type) { (void)type; }

bool parm_meas::set_avg_auto(bool on) {
  meas_str->avg_auto = on;
  update_fpga();
  return on;
}

bool parm_meas::set_avg_enable(bool on) {
  meas_str->avg.enable = on;
  update_fpga();
  return on;
}

int parm_meas::set_avg_num(double count, std::string* out) {
  // This test comes first because rounding and bounding cannot turn such a value into a count; the
  // record and the text stay unchanged.
  if (std::isnan(count)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // Rounding comes before bounding, so the cast below gets a whole number from 1 to 999: 0.4
  // rounds to 0 and becomes 1, and 1200 becomes 999. A bounded value is still stored and sent on,
  // with ret telling the caller about it.
  count = parm_clamp::bound(std::round(count), 1, AVG_TIMES_MAX, ret);
  meas_str->avg.times = static_cast<uint16_t>(count);
  str_avg_num = std::to_string(meas_str->avg.times);
  update_fpga();
  // The text has to be renewed before this call, which passes it on as the value now in force.
  parm_clamp::report(ret, out, str_avg_num);
  return ret;
}

int parm_meas::set_avg_num(void* obj, double count, std::string* out) {
  return obj ? static_cast<parm_meas*>(obj)->set_avg_num(count, out) : -1;
}

// Works out the wanted count without applying the limits. From 1 a step down gives 0, and from 999
// a step up gives 1000; set_avg_num then brings these back to 1 and 999.
int parm_meas::avgnum_dirkey_rule(int32_t count, uint32_t key) {
  if (key == PARM_KEY_UP || key == PARM_KEY_RIGHT) return count + 1;
  if ((key == PARM_KEY_DOWN || key == PARM_KEY_LEFT) && count > 0) return count - 1;
  return count;
}

int parm_meas::set_avg_num_dirkey(void* obj, uint32_t key) {
  auto* m = static_cast<parm_meas*>(obj);
  return m ? m->set_avg_num(avgnum_dirkey_rule(m->meas_str->avg.times, key)) : -1;
}

// ---- display line -----------------------------------------------------------------------------------

// Switching the line on brings it into the visible ten divisions below the reference level.
bool parm_meas::set_DisplayLineSW(bool on) {
  meas_str->displayLine = on;
  const parm_ampt* a = parm_ampt::getInstance();
  // With a reference of 0 dBm and 10 dB per division the window runs from 0 down to -100 dBm, so a
  // line stored at -120 moves to -100. Switching off, or having no amplitude object, leaves the
  // level alone.
  if (on && a) {
    const float top = static_cast<float>(a->ampt->y_attr.ref);
    const float bottom = static_cast<float>(a->ampt->y_attr.ref - 10 * a->ampt->y_attr.div);
    if (meas_str->display_dbm > top) meas_str->display_dbm = top;
    if (meas_str->display_dbm < bottom) meas_str->display_dbm = bottom;
  }
  str_display = power_text(meas_str->display_dbm);
  return on;
}

int parm_meas::set_DisplayLine(double dbm, std::string* out) {
  if (std::isnan(dbm)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  dbm = parm_clamp::bound(dbm, LEVEL_MIN, LEVEL_MAX, ret);
  // Entering a level also switches the line on. Unlike set_DisplayLineSW, this does not pull the
  // level into the visible window, so a line may lie off the screen.
  meas_str->displayLine = true;
  // The text is formed from the stored float and not from the entered double, so it shows the
  // level that is really kept.
  meas_str->display_dbm = static_cast<float>(dbm);
  str_display = power_text(meas_str->display_dbm);
  parm_clamp::report(ret, out, str_display);
  return ret;
}

int parm_meas::set_DisplayLine(void* obj, double dbm, std::string* out) {
  return obj ? static_cast<parm_meas*>(obj)->set_DisplayLine(dbm, out) : -1;
}

int parm_meas::OnKey_DisplayLine(void* obj, uint32_t key) {
  auto* m = static_cast<parm_meas*>(obj);
  // The key rule gives the next level, and the normal entry then bounds it, switches the line on
  // and renews the text.
  return m ? m->set_DisplayLine(parm_ampt::dbm_dirkey_rule(m->meas_str->display_dbm, key)) : -1;
}

int parm_meas::set_displayline_vec(void* obj, double amount, bool log) {
  // A null object falls back to the current instance here, whereas the other entries that take an
  // object do nothing without one.
  auto* m = obj ? static_cast<parm_meas*>(obj) : pInstance;
  if (!m) return -1;
  if (std::isnan(amount)) return parm_clamp::NOT_A_NUMBER;
  const float level = m->meas_str->display_dbm;
  // A logarithmic amount is a step in dB: from -20 dBm, an amount of 5 gives -15 dBm.
  if (log) return m->set_DisplayLine(level + amount);
  // A linear amount is a voltage, so it has to be added in volts and converted back. An amount
  // equal to the line's present voltage doubles it and raises the line by about 6.02 dB. If the
  // conversion gives something that is not a number, set_DisplayLine refuses it.
  const float v = static_cast<float>(parm_ampt::dBmToV_f(level) + amount);
  float dbm = 0;
  parm_ampt::cal_vrms_to_dBm(&v, &dbm, 1);
  return m->set_DisplayLine(dbm);
}

int parm_meas::sync_ampt_with_ofs(void* obj, double change) {
  auto* m = static_cast<parm_meas*>(obj);
  if (!m) return 0;
  // The level moves directly because set_DisplayLine would also switch the line on, and an offset
  // change must not make a hidden line appear. The caller passes the change in the offset, not its
  // new value.
  m->meas_str->display_dbm = static_cast<float>(m->meas_str->display_dbm + change);
  m->str_display = m->power_text(m->meas_str->display_dbm);
  return 0;
}

// ---- state keys, defaults, bounds -------------------------------------------------------------------

int parm_meas::save_state_avg(FILE* fp, const parm_meas_avg_t* avg, const char* name) {
  if (!avg || !name) return -22;
  // The name becomes part of each key, "SA" giving "meas[SA]_avg_times:", so loading must use the
  // same name as saving.
  if (save_ops::save_key_var(fp, parm_keys::make("meas[%s]_avg_times:", name), avg->times) != 0) return -5;
  if (save_ops::save_key_var(fp, parm_keys::make("meas[%s]_avg_ena:", name), avg->enable) != 0) return -5;
  if (save_ops::save_key_var(fp, parm_keys::make("meas[%s]_avg_type:", name), avg->type) != 0) return -5;
  if (save_ops::save_key_var(fp, parm_keys::make("meas[%s]_avg_mode:", name), avg->mode) != 0) return -5;
  return 0;
}

int parm_meas::load_state_avg(const char* buff, size_t size, parm_meas_avg_t* avg, const char* name) {
  if (!buff || !avg || !name) return -22;
  if (save_ops::load_key_varx(buff, size, parm_keys::make("meas[%s]_avg_times:", name), avg->times) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, parm_keys::make("meas[%s]_avg_ena:", name), avg->enable) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, parm_keys::make("meas[%s]_avg_type:", name), avg->type) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, parm_keys::make("meas[%s]_avg_mode:", name), avg->mode) != 0) return -5;
  return 0;
}

int parm_meas::save_state(FILE* fp, const parm_meas_t* rec) {
  if (!rec) return -22;
  if (save_ops::save_key_var(fp, "meas_option:", rec->meas_opt) != 0) return -5;
  if (save_ops::save_key_var(fp, "meas_avg_auto:", rec->avg_auto) != 0) return -5;
  // Averaging keys go through the shared helper under the name "SA"; load_state uses the same one.
  if (save_state_avg(fp, &rec->avg, "SA") != 0) return -5;
  if (save_ops::save_key_var(fp, "meas_display_line:", rec->displayLine) != 0) return -5;
  if (save_ops::save_key_var(fp, "meas_display_ampt:", rec->display_dbm) != 0) return -5;
  if (save_ops::save_key_var(fp, "meas_limit_idx:", rec->limit_idx) != 0) return -5;
  if (save_ops::save_key_var(fp, "meas_limit_num:", rec->limit_num) != 0) return -5;
  if (save_ops::save_key_var(fp, "meas_limit_test:", rec->limit_test) != 0) return -5;
  // The record is const and may hold too large a count, so the loop is bounded instead of the
  // record. This keeps it inside the limits array.
  const int n = rec->limit_num < LIMIT_LINE_MAX ? rec->limit_num : LIMIT_LINE_MAX;
  for (int i = 0; i < n; i++) {
    const parm_limit_t& l = rec->limits[i];
    if (save_ops::save_key_var(fp, parm_keys::make("meas_limit[%d]_ena:", i), l.ena) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("meas_limit[%d]_trace:", i), l.trace) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("meas_limit[%d]_type:", i), l.type) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("meas_limit[%d]_mar_ena:", i), l.margin_ena) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("meas_limit[%d]_margin:", i), l.margin_db) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("meas_limit[%d]_x_ofs:", i), l.x_ofs) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("meas_limit[%d]_y_ofs:", i), l.y_ofs) != 0) return -5;
  }
  return 0;
}

int parm_meas::load_state(const char* buff, size_t size, parm_meas_t* rec) {
  if (!buff || !rec) return -22;
  if (save_ops::load_key_varx(buff, size, "meas_option:", rec->meas_opt) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "meas_avg_auto:", rec->avg_auto) != 0) return -5;
  // The helper's error code is folded into -5, and whatever was read before a failure stays in the
  // record.
  if (load_state_avg(buff, size, &rec->avg, "SA") != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "meas_display_line:", rec->displayLine) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "meas_display_ampt:", rec->display_dbm) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "meas_limit_idx:", rec->limit_idx) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "meas_limit_num:", rec->limit_num) != 0) return -5;
  // The record holds six lines, whatever count the file claims.
  if (rec->limit_num > LIMIT_LINE_MAX) rec->limit_num = LIMIT_LINE_MAX;
  if (save_ops::load_key_varx(buff, size, "meas_limit_test:", rec->limit_test) != 0) return -5;
  for (int i = 0; i < rec->limit_num; i++) {
    parm_limit_t& l = rec->limits[i];
    if (save_ops::load_key_varx(buff, size, parm_keys::make("meas_limit[%d]_ena:", i), l.ena) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("meas_limit[%d]_trace:", i), l.trace) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("meas_limit[%d]_type:", i), l.type) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("meas_limit[%d]_mar_ena:", i), l.margin_ena) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("meas_limit[%d]_margin:", i), l.margin_db) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("meas_limit[%d]_x_ofs:", i), l.x_ofs) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("meas_limit[%d]_y_ofs:", i), l.y_ofs) != 0) return -5;
  }
  // Bounds are applied once the last key is in, so a complete load leaves the same ranges as the
  // constructor does.
  variable_check(rec);
  return 0;
}

void parm_meas::variable_default(parm_meas_t* rec, uint8_t meas, uint8_t limit_num, uint8_t trace_num) {
  if (!rec) return;
  rec->meas_opt = meas;
  rec->avg_auto = false;
  rec->avg = parm_meas_avg_t{100, false, 0, false};
  rec->displayLine = false;
  rec->display_dbm = 0;
  rec->limit_idx = 0;
  rec->limit_num = limit_num < LIMIT_LINE_MAX ? limit_num : LIMIT_LINE_MAX;
  rec->limit_test = false;
  for (uint8_t i = 0; i < rec->limit_num; i++)
    rec->limits[i] = parm_limit_t{false, static_cast<uint8_t>(trace_num ? i % trace_num : 0), false, false, 0, 0, 0};
}

void parm_meas::variable_check(parm_meas_t* rec) {
  if (!rec) return;
  if (rec->avg.type > AVG_TYPE_MAX) rec->avg.type = AVG_TYPE_MAX;
  if (rec->avg.times == 0 || rec->avg.times > AVG_TIMES_MAX) rec->avg.times = AVG_TIMES_MAX;
  if (rec->limit_num > LIMIT_LINE_MAX) rec->limit_num = LIMIT_LINE_MAX;
  if (rec->limit_idx > LIMIT_LINE_MAX - 1) rec->limit_idx = LIMIT_LINE_MAX - 1;
  clamp_to<float>(rec->display_dbm, static_cast<float>(LEVEL_MIN), static_cast<float>(LEVEL_MAX));
  // Goes through the whole array and not just limit_num lines, because limit_idx may select any of
  // them. A trace out of range falls back to the line's own index, and a margin of 55 dB becomes
  // 40.
  for (uint8_t i = 0; i < LIMIT_LINE_MAX; i++) {
    parm_limit_t& l = rec->limits[i];
    if (l.trace > TRACE_MAX - 1) l.trace = i;
    clamp_to<float>(l.margin_db, -40, 40);
    clamp_to<double>(l.x_ofs, -1e11, 1e11);
    clamp_to<float>(l.y_ofs, -200, 200);
  }
}

void parm_meas::variable_check(parm_meas_avg_t* avg) {
  if (!avg) return;
  // This overload checks an averaging block on its own. It differs from the record's check: the
  // two flags are normalised, and a count of 0 becomes 1 and not 999.
  bool_normalise(&avg->enable);
  bool_normalise(&avg->mode);
  if (avg->times == 0) avg->times = 1;
  if (avg->times > AVG_TIMES_MAX) avg->times = AVG_TIMES_MAX;
  if (avg->type > AVG_TYPE_MAX) avg->type = AVG_VOLTAFE;
}

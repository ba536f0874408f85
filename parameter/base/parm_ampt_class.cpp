// The amplitude settings: setters, limits, texts, unit conversions and correction tables.
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "method/diag.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/save_format.h"
#include "parameter/parm_system/parm_model_lock.h"

namespace {

constexpr double att_max = 51;
constexpr double ofs_lim = 327.6;
constexpr double div_min = 0.1, div_max = 20;
constexpr double ref_span = 100;  // the lowest reference level lies this far below the offset
constexpr double ref_auto_max = 30;
constexpr double preamp_gain = 20;
constexpr double low_band_hz = 10e6;  // up to here manual attenuation allows 10 dB less
// The widest range over all offsets: 327.6 + 30 at the top and -327.6 - 100 at the bottom. It must
// be widened if one of those limits grows.
constexpr double stored_ref_max = 357.6, stored_ref_min = -427.6;
constexpr uint8_t unit_num = 5;

// The enum value of ampt_unit_t is the index, so both must keep the same order. A unit beyond the
// table gives an empty name.
const char* unit_name(uint8_t unit) {
  static const char* const names[unit_num] = {"dBm", "dBmV", "dBμV", "V", "W"};
  return unit < unit_num ? names[unit] : "";
}

// A stored bool may hold any byte; look at it as a byte so that normalising it is defined.
uint8_t byte_of(const bool* b) {
  uint8_t v;
  std::memcpy(&v, b, 1);
  return v;
}
void set_bool(bool* b, bool v) {
  const uint8_t x = v ? 1 : 0;
  std::memcpy(b, &x, 1);
}

// 30 dBm gives 10^3 / 1000 = 1 W, and 0 dBm gives 1 mW.
double watts(double dbm) { return std::pow(10.0, dbm / 10) / 1000; }

}  // namespace

// ---- life ------------------------------------------------------------------------------------------

parm_ampt::parm_ampt(parm_ampt_t* record) : ampt(record) {
  // Registered before update_str(), because power_to_string() looks up the current unit through
  // the active object and would return "InsErr" without one.
  pInstance = this;
  parm_sync_clear(ofs_sync_vec);
  // Must come before variables_init(): corr_num bounds the loop over corr_pt_ll there, and a
  // stored value above 10 would run past the array.
  check_variable(ampt);
  for (mtd_ll_t& ll : corr_pt_ll) mtd_ll_init(&ll, sizeof(sa_pt_t));
  variables_init();
  update_str();
}

parm_ampt::~parm_ampt() {
  parm_ampt* self = this;
  // Clears the pointer only while it still names this object. If a successor was built first, the
  // exchange fails and the successor stays active.
  pInstance.compare_exchange_strong(self, nullptr);
  std::lock_guard<std::mutex> lock(corr_mutex);
  for (mtd_ll_t& ll : corr_pt_ll) pt_ll_clear(&ll);
}

// When the constructor calls this, parm_ampt's own version runs even for a derived class, as
// virtual calls in a constructor do not reach the derived override.
void parm_ampt::variables_init() {
  corr_save_name = "corr_sa";
  {
    std::lock_guard<std::mutex> lock(corr_mutex);
    for (uint8_t i = 0; i < ampt->corr_num; i++) {
      pt_ll_clear(&corr_pt_ll[i]);
      (void)pt_file_load(&corr_pt_ll[i], corr_save_name, i);  // a missing file leaves the table empty
    }
  }
  // The switches come from the record, so the summary flag has to be rebuilt from them once at
  // start.
  corr_update_ena();
}

void parm_ampt::update_str() {
  ref = power_to_string(ampt->y_attr.ref, -1);
  YScale = log_to_str(ampt->y_attr.div, "dB", 2);
  str_att = log_to_str(ampt->att, "dB", 2);
  str_ofs = log_to_str(ampt->ofs, "dB", 2);
}

// ---- limits ----------------------------------------------------------------------------------------

float parm_ampt::get_ref_max(bool preamp, bool auto_att, uint8_t att, float ofs, uint64_t stop_hz) {
  // Manual example with offset 0: 10 dB attenuation allows 0 dBm when the stop frequency is above
  // 10 MHz and -10 dBm at or below it. The cap of 30 comes before the preamplifier's 20 dB are
  // taken off, so with the preamplifier on the result never exceeds 10 dBm plus the offset.
  float m;
  if (auto_att)
    m = ref_auto_max;
  else
    m = static_cast<float>(att) - (static_cast<double>(stop_hz) > low_band_hz ? 10.0f : 20.0f);
  if (m > ref_auto_max) m = ref_auto_max;
  if (preamp) m -= preamp_gain;
  return m + ofs;
}

void parm_ampt::get_ref_range(float& min, float& max) const {
  min = ampt->ofs - static_cast<float>(ref_span);
  const double stop = parm_freq::get_stop();
  // A stop frequency of zero or less is taken as 0 Hz, which selects the stricter low-band limit
  // in manual mode.
  const uint64_t stop_hz = stop > 0 ? parm_clamp::to_int<uint64_t>(stop) : 0;
  max = get_ref_max(ampt->preAmp, ampt->AutoATT, ampt->att, ampt->ofs, stop_hz);
  if (max < min) max = min;
}

float parm_ampt::get_att_auto(float ref, float ofs, bool preamp) {
  // Works on the level without the offset. A reference of 5.3 dBm gives 15.3, rounded up to 16 dB;
  // with the preamplifier it is 35.3, so 36 dB. A reference of -20 dBm gives -10 and is raised to
  // 0. Rounding up cannot pass the limit, since 51 is whole.
  float a = ref - ofs + 10;
  if (preamp) a += preamp_gain;
  if (a > att_max) a = att_max;
  if (a < 0) a = 0;
  return std::ceil(a);
}

// ---- setters ---------------------------------------------------------------------------------------

int parm_ampt::set_ref(double dbm, std::string* out) {
  if (std::isnan(dbm)) return parm_clamp::NOT_A_NUMBER;
  float lo = 0, hi = 0;
  get_ref_range(lo, hi);
  int ret = 0;
  // In manual mode the upper limit depends on the present attenuation, so the reference is fitted
  // to the attenuation; in automatic mode the attenuation then follows the stored reference.
  ampt->y_attr.ref = parm_clamp::bound(dbm, lo, hi, ret);
  if (ampt->AutoATT) {
    ampt->att = static_cast<uint8_t>(get_att_auto(static_cast<float>(ampt->y_attr.ref), ampt->ofs, ampt->preAmp));
    update_fpga();
  }
  update_str();
  // Reported after update_str(), so that the caller receives the text of the value stored and not
  // of the one before.
  parm_clamp::report(ret, out, ref);
  return ret;
}

int parm_ampt::set_att(double db, std::string* out) {
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // Bounding before the cast keeps the value within 0 .. 51, and fractions go up: 10.2 is stored
  // as 11.
  ampt->att = static_cast<uint8_t>(std::ceil(parm_clamp::bound(db, 0, att_max, ret)));
  // Fits the reference to the new limit: above 10 MHz with offset 0 and no preamplifier, going to
  // 10 dB lowers a reference of 15 dBm to 0. With AutoATT still on, this call would replace the
  // attenuation just set, so manual entry has to clear the flag first.
  set_ref(ampt->y_attr.ref);
  update_fpga();
  update_str();
  parm_clamp::report(ret, out, str_att);
  return ret;
}

int parm_ampt::set_attAuto(bool on) {
  // Switching off leaves the last automatic attenuation in place as the manual value.
  ampt->AutoATT = on;
  if (on) {
    ampt->att = static_cast<uint8_t>(get_att_auto(static_cast<float>(ampt->y_attr.ref), ampt->ofs, ampt->preAmp));
    update_fpga();
  }
  update_str();
  return 0;
}

bool parm_ampt::set_preAmp(bool on) {
  ampt->preAmp = on;
  if (ampt->AutoATT) {
    int att = ampt->att + (on ? 20 : -20);
    if (att > att_max) att = static_cast<int>(att_max);
    if (att < 0) att = 0;
    ampt->att = static_cast<uint8_t>(att);
  }
  // Applies the limit that the preamplifier moved by 20 dB, and in automatic mode computes the
  // attenuation afresh from the result. Example with offset 0: at 20 dBm, switching on lowers the
  // limit to 10, so the reference becomes 10 dBm and the attenuation 10 + 10 + 20 = 40 dB.
  set_ref(ampt->y_attr.ref);
  update_fpga();
  return on;
}

void parm_ampt::sel_unit(uint8_t unit) {
  // The two scale types keep separate units, so returning to a scale brings back the unit last
  // chosen for it.
  ampt->unit[ampt->scl_type ? 1 : 0] = unit;
  update_str();
  event_add(PARM_EVENT_REFRESH_STR);
}

void parm_ampt::set_load(bool ohm75) {
  // The reference level itself stays the same in dBm; its text in V, dBmV or dBμV changes with the
  // impedance, hence the new strings.
  ampt->load = ohm75;
  update_fpga();
  update_str();
}

int parm_ampt::set_YScale(double db, std::string* out) {
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  double v = parm_clamp::bound(db, div_min, div_max, ret);
  // From 1 dB upwards the fraction is dropped, 7.9 becoming 7; below that the value is rounded to
  // a tenth, 0.26 becoming 0.3. div_dirkey() relies on this.
  v = v >= 1 ? std::trunc(v) : std::round(v * 10) / 10;
  ampt->y_attr.div = v;
  update_fpga();
  update_str();
  parm_clamp::report(ret, out, YScale);
  return ret;
}

bool parm_ampt::set_YBar(bool linear) {
  // This also selects the other entry of unit[], so every text in the current unit has to be made
  // again.
  ampt->scl_type = linear;
  set_ref(ampt->y_attr.ref);
  update_str();
  event_add(PARM_EVENT_REFRESH_STR);
  return linear;
}

int parm_ampt::set_offset(double db, std::string* out) {
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  const double v = parm_clamp::bound(db, -ofs_lim, ofs_lim, ret);
  // Taken after clamping, so the listeners get the change really applied: from 0, a request for
  // 400 dB passes on 327.6.
  const double change = v - ampt->ofs;
  ampt->ofs = static_cast<amp_t>(ampt->ofs + change);
  // The listeners run after the new offset is stored and before the texts are rebuilt, so
  // update_str() sees whatever they changed.
  parm_sync_exec(ofs_sync_vec, change);
  update_fpga();
  update_str();
  parm_clamp::report(ret, out, str_ofs);
  return ret;
}

void parm_ampt::set_inter_100M(bool on) {
  ampt->inter_100M = on;
  reset_mtd();
}

int parm_ampt::sync_ampt_with_ofs(void* obj, double change) {
  auto* a = static_cast<parm_ampt*>(obj);
  if (!a || std::isnan(change)) return 0;
  // Not clamped through set_ref(): both limits move by the same offset change, so the reference
  // keeps its distance from them. The difference between reference and offset stays too, and with
  // it the automatic attenuation.
  a->ampt->y_attr.ref += change;
  a->ref = power_to_string(a->ampt->y_attr.ref, -1);
  return 0;
}

// ---- twins -----------------------------------------------------------------------------------------

int parm_ampt::set_ref(void* obj, double dbm, std::string* out) {
  return obj ? static_cast<parm_ampt*>(obj)->set_ref(dbm, out) : -1;
}

int parm_ampt::set_YScale(void* obj, double db, std::string* out) {
  return obj ? static_cast<parm_ampt*>(obj)->set_YScale(db, out) : -1;
}

int parm_ampt::set_att(void* obj, double db, std::string* out) {
  auto* a = static_cast<parm_ampt*>(obj);
  if (!a) return -1;
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  // Cleared after the NaN test, so a refused entry does not end automatic attenuation.
  a->ampt->AutoATT = false;
  return a->set_att(db, out);
}

int parm_ampt::set_offset(void* obj, double db, std::string* out) {
  return obj ? static_cast<parm_ampt*>(obj)->set_offset(db, out) : -1;
}

int parm_ampt::set_ref_dirkey(void* obj, uint32_t key) {
  auto* a = static_cast<parm_ampt*>(obj);
  return a ? a->set_ref(dbm_dirkey_rule(a->ampt->y_attr.ref, key)) : -1;
}

int parm_ampt::set_att_dirkey(void* obj, uint32_t key) {
  auto* a = static_cast<parm_ampt*>(obj);
  if (!a) return -1;
  a->ampt->AutoATT = false;
  // Held as a double so that a step down from 0 gives -1, which set_att() clamps to 0; in the
  // stored uint8_t it would wrap to 255.
  double att = a->ampt->att;
  if (key == PARM_KEY_UP || key == PARM_KEY_RIGHT) att += 1;
  if (key == PARM_KEY_DOWN || key == PARM_KEY_LEFT) att -= 1;
  return a->set_att(att);
}

int parm_ampt::set_div_dirkey(void* obj, uint32_t key) {
  auto* a = static_cast<parm_ampt*>(obj);
  return a ? a->set_YScale(div_dirkey(a->ampt->y_attr.div, key)) : -1;
}

int parm_ampt::set_ofs_dirkey(void* obj, uint32_t key) {
  auto* a = static_cast<parm_ampt*>(obj);
  return a ? a->set_offset(dbm_dirkey_rule(a->ampt->ofs, key)) : -1;
}

double parm_ampt::dbm_dirkey_rule(double dbm, uint32_t key) {
  const parm_ampt* a = getInstance();
  // False without an active object too, which keeps the null pointer from being read below and
  // gives steps of 1 and 0.1.
  const bool log_scale = a && !a->ampt->scl_type;
  const double coarse = log_scale ? a->ampt->y_attr.div : 1;
  double fine = log_scale ? a->ampt->y_attr.div / 10 : 0.1;
  // At 0.5 dB per division a tenth would be 0.05, so the step is raised to 0.1.
  if (fine < 0.1) fine = 0.1;
  switch (key) {
    case PARM_KEY_UP: return dbm + coarse;
    case PARM_KEY_DOWN: return dbm - coarse;
    case PARM_KEY_RIGHT: return dbm + fine;
    case PARM_KEY_LEFT: return dbm - fine;
    default: return dbm;
  }
}

double parm_ampt::div_dirkey(double div, uint32_t key) {
  switch (key) {
    case PARM_KEY_UP: return var_step_rule(1, true, div);
    case PARM_KEY_DOWN: return var_step_rule(1, false, div);
    // Works together with the truncation in set_YScale(): 0.8 goes to 0.9, then 0.9 goes to 1.9,
    // which is stored as 1. Rounding to a tenth first keeps a value such as 0.8000001 from taking
    // the large step.
    case PARM_KEY_RIGHT: return div + (std::round(div * 10) / 10 > 0.8 ? 1 : 0.1);
    // Going down, 2 leads to 1 and 1 to 0.9, since exactly 1 takes the small step. From 0.1 the
    // result is about 0, which set_YScale() brings back to 0.1.
    case PARM_KEY_LEFT: return div - (div > 1.0 ? 1 : 0.1);
    default: return div;
  }
}

// ---- correction tables -----------------------------------------------------------------------------

void parm_ampt::corr_update_ena() {
  // Sums up the switches in one atomic flag that the measurement thread can read without the
  // record. It has to be called after a switch changes. Only the switches count, so an empty table
  // that is on still sets it.
  bool any = false;
  for (uint8_t i = 0; i < ampt->corr_num && i < AMPT_CORR_MAX; i++) any = any || ampt->corr[i].ena;
  correction_ena = any;
}

void parm_ampt::corr_select(uint8_t idx) {
  if (idx < ampt->corr_num) ampt->corr_idx = idx;
}

bool parm_ampt::corr_set_ena(bool on, int8_t idx) {
  // The signed index lets a caller pass -1 for the selected table, as corr_set_data() does.
  const uint8_t i = (idx >= 0 && idx < ampt->corr_num) ? static_cast<uint8_t>(idx) : ampt->corr_idx;
  ampt->corr[i].ena = on;
  corr_update_ena();
  update_fpga();
  return on;
}

void parm_ampt::corr_close_all() {
  for (uint8_t i = 0; i < ampt->corr_num; i++) ampt->corr[i].ena = false;
  // All tables in use were just switched off, so the flag is known without another scan.
  correction_ena = false;
  update_fpga();
}

// An emptied table keeps its switch; its point file goes.
void parm_ampt::corr_clear_and_save(uint8_t idx) {
  // Takes corr_mutex itself, and a std::mutex cannot be locked twice by one thread, so callers
  // must not hold it.
  std::lock_guard<std::mutex> lock(corr_mutex);
  pt_ll_clear(&corr_pt_ll[idx]);
  pt_file_post(&corr_pt_ll[idx], corr_save_name, idx);
}

int parm_ampt::corr_del(void* obj, uint8_t idx) {
  auto* a = static_cast<parm_ampt*>(obj);
  if (!a) return -1;
  // An index beyond the tables deletes the selected table instead of failing.
  if (idx >= a->ampt->corr_num) idx = a->ampt->corr_idx;
  a->corr_clear_and_save(idx);
  update_fpga();
  return 0;
}

int parm_ampt::corr_del_all(void* obj) {
  auto* a = static_cast<parm_ampt*>(obj);
  if (!a) return -1;
  // Runs over all ten tables rather than corr_num, so points of a table outside the present count
  // go as well.
  for (uint8_t i = 0; i < AMPT_CORR_MAX; i++) a->corr_clear_and_save(i);
  update_fpga();
  return 0;
}

int parm_ampt::corr_set_data(void* obj, uint8_t idx, const sa_pt_t* pts, uint32_t count) {
  auto* a = static_cast<parm_ampt*>(obj);
  if (!a || !pts) return 0;
  // Falls back on the table remote commands address, whereas corr_del() falls back on the one
  // selected in the record.
  if (idx >= a->ampt->corr_num) idx = a->corrIdx;
  if (!a->ampt->corr[idx].ena) {
    // Selecting comes first because the -1 below means the selected table. A table already on is
    // refilled without moving the selection.
    a->corr_select(idx);
    a->corr_set_ena(true, -1);
  }
  {
    // Emptied and refilled in one step: the file is replaced once, by the new table, and a card that
    // fails that write keeps the old one rather than none.
    std::lock_guard<std::mutex> lock(a->corr_mutex);
    mtd_ll_t* ll = &a->corr_pt_ll[idx];
    pt_ll_clear(ll);
    // Points past PT_LL_MAX are dropped without an error.
    for (uint32_t i = 0; i < count && i < PT_LL_MAX; i++) pt_ll_add_tail(ll, pts[i]);
    pt_file_post(ll, a->corr_save_name, idx);
  }
  update_fpga();
  return 0;
}

int parm_ampt::set_scpi_corridx(uint8_t idx) {
  if (idx < ampt->corr_num) {
    corrIdx = idx;
    return 0;
  }
  // After a bad index, later remote commands address the table selected in the record, and -1
  // tells the caller that its index was not taken.
  corrIdx = ampt->corr_idx;
  return -1;
}

double parm_ampt::get_corrEn(void* obj) {
  const auto* a = static_cast<const parm_ampt*>(obj);
  return a && a->corrIdx < AMPT_CORR_MAX && a->ampt->corr[a->corrIdx].ena ? 1 : 0;
}

bool parm_ampt::correction_is_ena() {
  const parm_ampt* a = getInstance();
  return a && a->correction_ena;
}

// Needs points in ascending frequency, and the caller holds corr_mutex if the list can change
// meanwhile. Outside the points the end values hold, and a single point applies everywhere. With 2
// dB at 1 GHz and 4 dB at 2 GHz, 1.5 GHz gives 3 dB and 3 GHz gives 4 dB.
float parm_ampt::correction_calculate(const mtd_ll_t* list, double freq) {
  if (!list) return 0;
  auto* first = static_cast<const sa_pt_t*>(mtd_ll_get_head(list));
  if (!first) return 0;
  auto* last = static_cast<const sa_pt_t*>(mtd_ll_get_tail(list));
  if (first == last || freq <= first->freq) return first->amp;
  if (freq >= last->freq) return last->amp;
  const sa_pt_t* p = first;
  while (p != last) {
    auto* n = static_cast<const sa_pt_t*>(mtd_ll_get_next(list, p));
    if (freq == p->freq) return p->amp;
    if (freq == n->freq) return n->amp;
    // Both comparisons are strict, so the two frequencies differ and the division below cannot be
    // by zero, even where the list repeats a frequency.
    if (p->freq < freq && freq < n->freq)
      return static_cast<float>(p->amp + (n->amp - p->amp) / (n->freq - p->freq) * (freq - p->freq));
    p = n;
  }
  return last->amp;
}

// ---- conversions and texts -------------------------------------------------------------------------

double parm_ampt::dBmTodBmV_f() {
  if (!getInstance()) return 0;
  // Both are 10 * log10(ohm) + 30: for 50 ohm 16.99 + 30, for 75 ohm 18.75 + 30.
  return loadZ() == 75.0 ? 48.750612633917 : 46.98970004336019;
}

uint8_t parm_ampt::get_unit_type() {
  // Read on the GUI thread (every power text) while a remote setter may change the unit.
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  const parm_ampt* a = getInstance();
  return a ? a->ampt->unit[a->ampt->scl_type ? 1 : 0] : 0;
}

float parm_ampt::get_offset() {
  const parm_ampt* a = getInstance();
  return a ? a->ampt->ofs : 0;
}

void parm_ampt::cal_dBm_to_vrms(const float* in, float* out, uint32_t count) {
  if (!in || !out) return;
  for (uint32_t i = 0; i < count; i++) out[i] = dBmToV_f(in[i]);
}

void parm_ampt::cal_vrms_to_dBm(const float* in, float* out, uint32_t count) {
  if (!in || !out) return;
  const double z = loadZ();
  for (uint32_t i = 0; i < count; i++) {
    const double v = in[i];
    // The inverse of dbm_to_volts(): v * v / z is the power in watts, and 30 turns dB over a watt
    // into dBm. Zero volts has no logarithm and is given as minus infinity, which the text
    // functions show as dashes.
    out[i] = v == 0 ? -std::numeric_limits<float>::infinity() : static_cast<float>(10 * std::log10(v * v / z) + 30);
  }
}

std::string parm_ampt::dbm_to_string(double dbm) {
  return std::isfinite(dbm) ? log_to_str(dbm, "dBm", 2) : std::string("--- ") + unit_name(AMPT_UNIT_DBM);
}

std::string parm_ampt::power_to_string(double dbm, int8_t unit) {
  // 0 is also AMPT_UNIT_DBM, so passing it does not force dBm while another unit is active;
  // dbm_to_string() is there for that.
  if (unit <= 0) {
    if (!getInstance()) {
      LOG_ERR("get ampt class instance a err\r\n");
      return "InsErr";
    }
    unit = static_cast<int8_t>(get_unit_type());
  }
  if (!std::isfinite(dbm)) return std::string("--- ") + unit_name(static_cast<uint8_t>(unit));
  switch (unit) {
    case AMPT_UNIT_W: return watt_to_str(watts(dbm), 3, 3);
    case AMPT_UNIT_V: return vol_to_str(dBmToV_f(static_cast<float>(dbm)), 3, 5);
    case AMPT_UNIT_DBM: return log_to_str(dbm, "dBm", 2);
    case AMPT_UNIT_DBMV: return log_to_str(dbm + dBmTodBmV_f(), "dBmV", 2);
    // A millivolt is 1000 microvolts, which is 60 dB: at 50 ohm, 0 dBm is 46.99 dBmV or 106.99
    // dBμV.
    case AMPT_UNIT_DBUV: return log_to_str(dbm + dBmTodBmV_f() + 60, "dBμV", 2);
    default: LOG_ERR("unit arg err: %d\r\n", unit); return "err";
  }
}

std::string parm_ampt::pwr_delta_to_string(double a, double b, int8_t unit) {
  // Only a negative unit means the current one here, so 0 does ask for dBm, unlike in
  // power_to_string().
  if (unit < 0) {
    if (!getInstance()) {
      LOG_ERR("get ampt class instance a err\r\n");
      return "InsErr";
    }
    unit = static_cast<int8_t>(get_unit_type());
  }
  switch (unit) {
    // Linear units need each level converted before subtracting: 10 dBm against 0 dBm is 10 mW - 1
    // mW = 9 mW.
    case AMPT_UNIT_W: return watt_to_str(watts(a) - watts(b), 3, 3);
    case AMPT_UNIT_V:
      return vol_to_str(static_cast<double>(dBmToV_f(static_cast<float>(a))) - dBmToV_f(static_cast<float>(b)), 3, 5);
    case AMPT_UNIT_DBM:
    case AMPT_UNIT_DBMV:
    // In the logarithmic units the conversion addend is the same for both levels and cancels, so
    // the difference is plain dB.
    case AMPT_UNIT_DBUV: return log_to_str(a - b, "dB", 2);
    default:
      std::printf("there is a err!!!pwr_delta_to_string unit:%d\n", unit);
      return "err";
  }
}

// ---- record ----------------------------------------------------------------------------------------

void parm_ampt::check_variable(parm_ampt_t* rec) {
  if (!rec) return;
  // The flags are rewritten through their bytes, since reading a bool that holds something other
  // than 0 or 1 is undefined.
  set_bool(&rec->preAmp, byte_of(&rec->preAmp) != 0);
  set_bool(&rec->AutoATT, byte_of(&rec->AutoATT) != 0);
  set_bool(&rec->scl_type, byte_of(&rec->scl_type) != 0);
  set_bool(&rec->load, byte_of(&rec->load) != 0);
  // Stricter than the flags above: only a stored 1 counts as on, so a byte of 2 switches the
  // signal off.
  set_bool(&rec->inter_100M, byte_of(&rec->inter_100M) == 1);
  if (rec->unit[0] > 4) rec->unit[0] = AMPT_UNIT_DBM;
  if (rec->unit[1] > 4) rec->unit[1] = AMPT_UNIT_W;
  if (rec->att > att_max) rec->att = static_cast<uint8_t>(att_max);
  if (rec->corr_num > AMPT_CORR_MAX) rec->corr_num = AMPT_CORR_MAX;
  if (rec->corr_idx > AMPT_CORR_MAX - 1) rec->corr_idx = 0;
  // An impossible reference is replaced by 0 dBm, whereas the scale and the offset below go to
  // their nearest limit.
  if (rec->y_attr.ref > stored_ref_max || rec->y_attr.ref < stored_ref_min) rec->y_attr.ref = 0;
  if (rec->y_attr.div > div_max) rec->y_attr.div = div_max;
  if (rec->y_attr.div < div_min) rec->y_attr.div = div_min;
  if (rec->ofs > ofs_lim) rec->ofs = static_cast<amp_t>(ofs_lim);
  if (rec->ofs < -ofs_lim) rec->ofs = static_cast<amp_t>(-ofs_lim);
}

void parm_ampt::default_variable(parm_ampt_t* rec) {
  if (!rec) return;
  // Leaves all that is not set below at zero: logarithmic scale, 50 ohm, preamplifier and
  // calibration signal off, no offset, all correction tables off.
  std::memset(rec, 0, sizeof(*rec));
  rec->unit[0] = AMPT_UNIT_DBM;
  rec->unit[1] = AMPT_UNIT_V;
  // Agrees with the automatic rule for the defaults below: reference 0, offset 0, no preamplifier
  // give 0 + 10 = 10 dB.
  rec->att = 10;
  rec->corr_num = AMPT_CORR_MAX;
  rec->corr_idx = 0;
  rec->AutoATT = true;
  rec->y_attr = amp_ref_t{0, 10};
}

// The correction tables' count, selection and switches have no key here, so a saved state does not
// carry them and load_state() leaves them as rec holds them. The key names must match those in
// load_state().
int parm_ampt::save_state(FILE* fp, const parm_ampt_t* rec) {
  if (!rec) return -22;
  if (save_ops::save_key_var(fp, "ampt_unit_log:", rec->unit[0]) != 0) return -5;
  if (save_ops::save_key_var(fp, "ampt_unit_line:", rec->unit[1]) != 0) return -5;
  if (save_ops::save_key_var(fp, "ampt_att:", rec->att) != 0) return -5;
  if (save_ops::save_key_var(fp, "ampt_preamp:", rec->preAmp) != 0) return -5;
  if (save_ops::save_key_var(fp, "ampt_auto_att:", rec->AutoATT) != 0) return -5;
  if (save_ops::save_key_var(fp, "ampt_offset:", rec->ofs) != 0) return -5;
  if (save_ops::save_key_var(fp, "ampt_load:", rec->load) != 0) return -5;
  if (save_ops::save_key_var(fp, "ampt_scale_type:", rec->scl_type) != 0) return -5;
  if (save_ops::save_key_var(fp, "ampt_ref:", rec->y_attr.ref) != 0) return -5;
  if (save_ops::save_key_var(fp, "ampt_scale:", rec->y_attr.div) != 0) return -5;
  if (save_ops::save_key_var(fp, "ampt_cal_sig:", rec->inter_100M) != 0) return -5;
  return 0;
}

int parm_ampt::load_state(const char* buff, size_t size, parm_ampt_t* rec) {
  if (!buff || !rec) return -22;
  if (save_ops::load_key_varx(buff, size, "ampt_unit_log:", rec->unit[0]) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "ampt_unit_line:", rec->unit[1]) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "ampt_att:", rec->att) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "ampt_preamp:", rec->preAmp) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "ampt_auto_att:", rec->AutoATT) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "ampt_offset:", rec->ofs) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "ampt_load:", rec->load) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "ampt_scale_type:", rec->scl_type) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "ampt_ref:", rec->y_attr.ref) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "ampt_scale:", rec->y_attr.div) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "ampt_cal_sig:", rec->inter_100M) != 0) return -5;
  // Runs once all keys are in, so values from an edited or damaged text meet the same limits as a
  // stored record.
  check_variable(rec);
  return 0;
}

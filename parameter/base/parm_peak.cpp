// The peak-search settings and the searches that move the current marker over the peak table.
#include "parameter/base/parm_peak.h"

#include <cmath>

#include "method/diag.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_trace.h"
#include "parameter/base/save_format.h"
#include "parameter/parm_system/parm_model_lock.h"

// Keeps the threshold and excursion of the peak search, each as a value in force and a stored
// manual value, and moves the current marker over the peak table of a result. A search takes two
// steps: set_pkSeach readies the marker and leaves the kind in peakSearch, and set_pkMarker later
// takes that kind and places the marker. On a new table cal_peak belongs before set_pkMarker,
// because left and right searches compare the point indices it writes. Setter, keypad, knob and
// drag entries meet in store_level, while saving, loading and bounding work on the bare record.
parm_peak* parm_peak::pInstance = nullptr;

namespace {

// Both the setters and check_variable clamp to these limits, so a changed limit reaches live
// entries and loaded records alike.
constexpr double THRESHOLD_MIN = -627.6, THRESHOLD_MAX = 457.6;  // dBm
constexpr double EXCURSION_MIN = 0, EXCURSION_MAX = 100;         // dB

// parm_trace keeps its per-trace attributes to itself; the search only needs to read which traces are
// shown and active.
struct trace_list_reader : parm_trace {
  // Naming the member through the derived class satisfies the protected-access rule, yet the
  // resulting pointer belongs to parm_trace and so applies to a plain parm_trace object. No
  // trace_list_reader is ever created.
  static const parm_trace_obj* list(const parm_trace* t) { return t->*(&trace_list_reader::trace_list); }
};

// The level of a voltage at the input impedance, as the linear chart scale drags it.
double volts_to_dbm(double v) {
  const float in = static_cast<float>(v);
  float out = 0;
  parm_ampt::cal_vrms_to_dBm(&in, &out, 1);
  return out;
}

}  // namespace

// The record belongs to the caller, must not be null and has to outlive this object, which writes
// its settings straight into it. The bounds check comes before the values in force are copied, so
// both start within the limits. The object constructed last becomes the active instance.
parm_peak::parm_peak(parm_peak_t* rec, bool mode_has_ampt) : peak(rec), has_ampt(mode_has_ampt) {
  pInstance = this;
  check_variable(peak);
  using_threshold = peak->pkThreshold;
  using_excursion = peak->pkExcursion;
  update_str();
}

parm_peak::~parm_peak() {
  // If a newer object has registered itself before this one is destroyed, its registration stays.
  if (pInstance == this) pInstance = nullptr;
}

parm_peak* parm_peak::getInstance() { return pInstance; }

std::string parm_peak::power_text(double dbm) const {
  return has_ampt ? parm_ampt::power_to_string(dbm, -1) : parm_ampt::dbm_to_string(dbm);
}

void parm_peak::update_str() {
  // The texts show the values in force, which differ from the stored manual ones while the
  // automatic switch is on.
  str_threshold = power_text(using_threshold);
  str_excursion = log_to_str(using_excursion, "dB", 2);
}

// ---- switches -----------------------------------------------------------------------------------------

bool parm_peak::set_pkContinue(bool on) {
  peak->pkConti = on;
  parm_marker* m = parm_marker::getInstance();
  // take_search ends continuous search when it meets a closed marker, so a closed one becomes
  // normal here. A fixed marker is left alone, and continuous search then ends at the next
  // set_pkMarker.
  if (m && m->get_mrk_num() && m->mrk_cur->type == MARKER_TYPE_CLOSE) m->set_type(MARKER_TYPE_NORMAL, -1);
  return on;
}

bool parm_peak::set_pkTable(bool on) { return peak->pkTable = on; }

bool parm_peak::set_pkThresholdDis(bool on) { return peak->pkThresholdDis = on; }

// Switching the automatic value off keeps the value in force as the manual one.
bool parm_peak::set_AutoThreashold(bool on) {
  // Switching on changes no level at once: the value in force stays until cal_peak brings the one
  // the next table was searched with.
  peak->pkAutoThreashold = on;
  if (!on) peak->pkThreshold = using_threshold;
  return on;
}

bool parm_peak::set_AutoExcursion(bool on) {
  peak->pkAutoExcursion = on;
  if (!on) peak->pkExcursion = using_excursion;
  return on;
}

// ---- threshold and excursion ----------------------------------------------------------------------------

// Stores a level of the search: the value in force always, the stored manual value only while the
// automatic switch is off.
int parm_peak::store_level(double v, const search_level& l, std::string* out) {
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  l.in_force = static_cast<float>(parm_clamp::bound(v, l.lo, l.hi, ret));
  if (!l.automatic) l.stored = l.in_force;
  // The text must be rebuilt before the report, since l.text refers to the string that update_str
  // rewrites.
  update_str();
  parm_clamp::report(ret, out, l.text);
  return ret;
}

int parm_peak::set_pkSeachThreshold(double dbm, std::string* out) {
  return store_level(dbm, {using_threshold, peak->pkThreshold, peak->pkAutoThreashold, THRESHOLD_MIN, THRESHOLD_MAX,
                           str_threshold},
                     out);
}

int parm_peak::set_pkSeachExcursion(double db, std::string* out) {
  return store_level(db, {using_excursion, peak->pkExcursion, peak->pkAutoExcursion, EXCURSION_MIN, EXCURSION_MAX,
                          str_excursion},
                     out);
}

// A keypad entry is a manual value: the automatic switch goes off (plain store) unless the entry is refused.
int parm_peak::keypad_twin(void* obj, double v, bool parm_peak_t::*automatic,
                           int (parm_peak::*set)(double, std::string*), std::string* out) {
  auto* p = static_cast<parm_peak*>(obj);
  if (!p) return -1;
  // Testing here as well as in store_level keeps a refused entry from switching the automatic
  // value off.
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  // The switch must go off before the setter runs, because the setter copies it into search_level
  // and store_level writes the manual value only when that copy is false.
  p->peak->*automatic = false;
  return (p->*set)(v, out);
}

int parm_peak::set_pkSeachThreshold(void* obj, double dbm, std::string* out) {
  return keypad_twin(obj, dbm, &parm_peak_t::pkAutoThreashold, &parm_peak::set_pkSeachThreshold, out);
}

int parm_peak::set_pkSeachExcursion(void* obj, double db, std::string* out) {
  return keypad_twin(obj, db, &parm_peak_t::pkAutoExcursion, &parm_peak::set_pkSeachExcursion, out);
}

int parm_peak::OnKey_threshold(void* obj, uint32_t key) {
  auto* p = static_cast<parm_peak*>(obj);
  // The step starts from the value in force, so turning the knob during automatic operation
  // continues from the automatic level and makes the result manual.
  return p ? set_pkSeachThreshold(p, parm_ampt::dbm_dirkey_rule(p->using_threshold, key), nullptr) : -1;
}

int parm_peak::OnKey_excursion(void* obj, uint32_t key) {
  auto* p = static_cast<parm_peak*>(obj);
  return p ? set_pkSeachExcursion(p, parm_ampt::dbm_dirkey_rule(p->using_excursion, key), nullptr) : -1;
}

int parm_peak::set_threshold_vec(void* obj, double amount, bool log) {
  auto* p = obj ? static_cast<parm_peak*>(obj) : pInstance;
  if (!p) return -1;
  if (std::isnan(amount)) return parm_clamp::NOT_A_NUMBER;
  // Going through set_AutoThreashold copies the value in force into pkThreshold, which is read
  // next. The drag therefore starts at the automatic level and not at an older manual one.
  if (p->peak->pkAutoThreashold) p->set_AutoThreashold(false);
  const double t = p->peak->pkThreshold;
  const double level = log ? t + amount : volts_to_dbm(parm_ampt::dBmToV_f(static_cast<float>(t)) + amount);
  return set_pkSeachThreshold(p, level, nullptr);
}

int parm_peak::set_excursion_vec(void* obj, double amount, bool log) {
  auto* p = obj ? static_cast<parm_peak*>(obj) : pInstance;
  if (!p) return -1;
  if (std::isnan(amount)) return parm_clamp::NOT_A_NUMBER;
  if (p->peak->pkAutoExcursion) p->set_AutoExcursion(false);
  const double e = p->peak->pkExcursion;
  double next = e + amount;
  if (!log) {
    // The excursion is dragged as the level threshold + excursion on the linear scale.
    const double t = p->using_threshold;
    // With a threshold of -80 dBm and an excursion of 6 dB, the level being dragged is -74 dBm. If
    // adding the voltage brings it to -70 dBm, the new excursion is -70 + 80 = 10 dB.
    next = volts_to_dbm(parm_ampt::dBmToV_f(static_cast<float>(t + e)) + amount) - t;
  }
  return set_pkSeachExcursion(p, next, nullptr);
}

int parm_peak::sync_ampt_with_ofs(void* obj, double change) {
  auto* p = static_cast<parm_peak*>(obj);
  if (!p) return 0;
  // Only the value in force and its text move; the stored manual threshold stays. The excursion
  // needs no change because it is a difference of levels.
  p->using_threshold = static_cast<float>(p->using_threshold + change);
  p->str_threshold = p->power_text(p->using_threshold);
  return 0;
}

// ---- searches -------------------------------------------------------------------------------------------

// A marker on a hidden trace would find nothing: move it to the first trace that is shown and active.
void parm_peak::follow_shown_trace() {
  parm_marker* m = parm_marker::getInstance();
  const parm_trace* t = parm_trace::getInstance();
  if (!m || !t) return;
  const parm_trace_obj* list = trace_list_reader::list(t);
  const uint8_t n = t->get_trace_num();
  const uint8_t tr = m->mrk_cur->ref_tr;
  // A shown trace keeps the marker even when it is not being updated; activity counts only when
  // choosing a replacement. Without a suitable replacement the marker stays on its trace.
  if (tr < n && list[tr].display) return;
  for (uint8_t i = 0; i < n; i++) {
    if (list[i].display && list[i].update) {
      m->set_ref_tr(i, -1);
      return;
    }
  }
}

// Nothing is searched here; the marker is only prepared. Without markers the kind is still
// recorded, and set_pkMarker then answers -22.
void parm_peak::set_pkSeach(uint8_t kind) {
  parm_marker* m = parm_marker::getInstance();
  if (m && m->get_mrk_num()) {
    follow_shown_trace();
    if (kind == PEAK_PEAK_SEARCH) {
      // The reference goes off first so that the delta switch fixes it at the current place.
      m->mrk_list[m->mrk_cur->ref_mk % m->get_mrk_num()].type = MARKER_TYPE_CLOSE;
      m->set_type(MARKER_TYPE_DELTA, -1);
    } else if (m->mrk_cur->type == MARKER_TYPE_CLOSE) {
      m->set_type(MARKER_TYPE_NORMAL, -1);
    }
  }
  // There is a single slot, so a second request before the next result replaces the first.
  peakSearch = kind;
}

void parm_peak::cal_peak(mtd_peak_t* table) {
  if (!table) return;
  // Limits that share the same whole number count as zero span, where positions come from time
  // instead of frequency.
  const bool zero = std::trunc(table->stop) == std::trunc(table->start);
  const double span = zero ? table->time : table->stop - table->start;
  // The pts points enclose pts - 1 steps. A 1 MHz span with 1001 points gives 1000 Hz per step, so
  // a peak 250 kHz above the start gets index 250. With fewer than two points the step is 0 and
  // the indices stay as they came.
  const double point = table->pts > 1 ? span / static_cast<double>(table->pts - 1) : 0;
  auto index = [&](mtd_peak_point& e) {
    if (point == 0 || !std::isfinite(point)) return;
    // Entry frequencies include the offset while start does not, so the offset is added to start
    // before subtracting.
    const double v = zero ? e.time / point : (e.frequency - (table->start + table->f_ofs)) / point;
    e.pt_id = parm_clamp::to_int<int32_t>(std::trunc(v));
  };
  for (mtd_peak_point& e : table->table) {
    // Filled entries come first, so the first empty one ends the table.
    if (e.pt_id < 0) break;
    index(e);
  }
  if (table->min.pt_id >= 0) index(table->min);
  if (table->max.pt_id >= 0) index(table->max);
  // The switch is on here, so this changes the value in force and leaves the manual value for
  // later.
  if (peak->pkAutoThreashold) (void)set_pkSeachThreshold(table->pkThreshold);
  if (peak->pkAutoExcursion) (void)set_pkSeachExcursion(table->pkExcurion);
}

namespace {

double x_of(const parm_marker* m, const mtd_peak_point& e) {
  return m->run_cur->x_type == MEAS_X_TIME ? e.time : e.frequency;
}

}  // namespace

int parm_peak::peak_to_peak(const mtd_peak_t* table) {
  parm_marker* m = parm_marker::getInstance();
  // The modulo keeps the index inside the marker list and needs at least one marker, which
  // set_pkMarker has checked.
  const uint8_t ref = static_cast<uint8_t>(m->mrk_cur->ref_mk % m->get_mrk_num());
  if (m->mrk_list[ref].type != MARKER_TYPE_FIX) {
    m->set_type(MARKER_TYPE_FIX, static_cast<int8_t>(ref));
    LOG_INF("Set RefMarker<%hhu> To Fix\r\n", ref);
  }
  (void)m->set_x_real(x_of(m, table->max), static_cast<int8_t>(ref));
  m->set_y_inv(static_cast<int8_t>(ref));
  m->mrk_cur->y_val = table->min.power;
  (void)m->set_x_real(x_of(m, table->min), -1);
  return 0;
}

int parm_peak::find_entry(uint8_t kind, int32_t from, uint32_t pts, const mtd_peak_t* table) {
  const mtd_peak_point* t = table->table;
  int a = -1;
  if (kind == PEAK_NEXT) {
    // The table is sorted strongest first, so the following entry is the next lower peak wherever
    // it lies on the trace.
    a = from + 1;
    if (a >= static_cast<int>(MTD_PEAK_NUM) || t[a].pt_id < 0) a = -1;
  } else if (kind == PEAK_LEFT) {
    const int32_t p = t[from].pt_id;
    // Picks the largest index below p. With entries at points 500, 300, 100 and 700, a left search
    // from entry 0 returns entry 1, at point 300.
    for (int j = MTD_PEAK_NUM - 1; j >= 0; j--)
      if (t[j].pt_id >= 0 && t[j].pt_id < p && (a < 0 || t[j].pt_id > t[a].pt_id)) a = j;
  } else {
    const int32_t p = t[from].pt_id;
    // Widening before the subtraction makes pts = 0 give -1 instead of wrapping round. The last
    // trace point itself is not accepted as a right neighbour.
    const int64_t last = static_cast<int64_t>(pts) - 1;
    for (int j = 0; j < static_cast<int>(MTD_PEAK_NUM); j++)
      if (t[j].pt_id > p && t[j].pt_id < last && (a < 0 || t[j].pt_id < t[a].pt_id)) a = j;
  }
  return a;
}

int parm_peak::move_to_entry(uint8_t kind, uint32_t pts, const mtd_peak_t* table) {
  const mtd_peak_point* t = table->table;
  const int a = find_entry(kind, mrk_idx, pts, table);
  // mrk_idx and the marker stay as they are, so a later search continues from the same entry.
  if (a < 0) return -22;
  mrk_idx = a;
  if (t[a].pt_id >= 0) {
    parm_marker* m = parm_marker::getInstance();
    (void)m->set_x_real(x_of(m, t[a]), -1);
    m->set_y_inv(-1);
  }
  return 0;
}

int parm_peak::take_search(const MkSetData_t* cur, uint8_t& kind) {
  if (peak->pkConti) {
    if (!cur || cur->type == MARKER_TYPE_CLOSE || cur->type == MARKER_TYPE_FIX) {
      // A request pending at this moment remains in peakSearch for the next call.
      peak->pkConti = false;
      return 0;
    }
    peakSearch = PEAK_SEARCH;
  }
  if (peakSearch == PEAK_NONE) return 1;
  // mrk_idx starts at -1, so a first next search counts from entry 0 and goes to entry 1. This
  // also keeps find_entry inside the table.
  if (mrk_idx < 0 || mrk_idx >= static_cast<int32_t>(MTD_PEAK_NUM)) mrk_idx = 0;
  kind = peakSearch;
  // The request is consumed before it runs, so a failed search is not repeated on the next result.
  peakSearch = PEAK_NONE;
  return cur ? -1 : -22;
}

bool parm_peak::lacks_extreme(uint8_t kind, const mtd_peak_t& table) {
  // Next, left and right move between table entries and find none in an empty table by themselves.
  if (kind == PEAK_NEXT || kind == PEAK_LEFT || kind == PEAK_RIGHT) return false;
  const bool needs_min = kind == PEAK_MIN_SEARCH || kind == PEAK_PEAK_SEARCH;
  // A minimum search needs only the lowest point, peak-to-peak needs both, and a plain peak search
  // needs only the highest.
  const bool needs_max = kind != PEAK_MIN_SEARCH;
  return (needs_max && table.max.pt_id < 0) || (needs_min && table.min.pt_id < 0);
}

int parm_peak::set_pkMarker(uint32_t pts, mtd_peak_t* table) {
  parm_marker* m = parm_marker::getInstance();
  const bool usable = m && m->get_mrk_num();
  uint8_t kind = PEAK_NONE;
  // Read before take_search, which clears peakSearch and so hides whether the kind came from a
  // request or from continuous search.
  const bool requested = peakSearch != PEAK_NONE;
  const int taken = take_search(usable ? m->mrk_cur : nullptr, kind);
  if (taken != -1) return taken;
  if (!table) return -22;
  // An empty table's entries stand at 0 Hz: the marker stays where it is rather than leaving the range.
  // Continuous search waits quietly for a measured trace; a request is told there is no peak.
  if (lacks_extreme(kind, *table)) return requested ? -22 : 1;

  switch (kind) {
    case PEAK_MIN_SEARCH:
      m->set_y_inv(-1);
      (void)m->set_x_real(x_of(m, table->min), -1);
      return 0;
    case PEAK_PEAK_SEARCH:
      return peak_to_peak(table);
    case PEAK_NEXT:
    case PEAK_LEFT:
    case PEAK_RIGHT:
      return move_to_entry(kind, pts, table);
    default:
      (void)m->set_x_real(x_of(m, table->max), -1);
      m->set_y_inv(-1);
      // The highest point corresponds to the strongest entry, so a following next search goes to
      // entry 1.
      mrk_idx = 0;
      return 0;
  }
}

int parm_peak::request(void* obj, uint8_t kind) {
  if (!obj) return -1;
  // Held over the whole of set_pkSeach, so other holders of this lock see the marker change and
  // the pending kind together.
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  static_cast<parm_peak*>(obj)->set_pkSeach(kind);
  return 0;
}

int parm_peak::set_pkSearch(void* obj, double) { return request(obj, PEAK_SEARCH); }
int parm_peak::set_pkNext(void* obj, double) { return request(obj, PEAK_NEXT); }
int parm_peak::set_pkLeft(void* obj, double) { return request(obj, PEAK_LEFT); }
int parm_peak::set_pkRight(void* obj, double) { return request(obj, PEAK_RIGHT); }
int parm_peak::set_pkMin(void* obj, double) { return request(obj, PEAK_MIN_SEARCH); }
int parm_peak::set_pkPeak(void* obj, double) { return request(obj, PEAK_PEAK_SEARCH); }

// ---- state keys, defaults, bounds -------------------------------------------------------------------------

int parm_peak::save_state(FILE* fp, const parm_peak_t* rec) {
  if (!rec) return -22;
  if (save_ops::save_key_var(fp, "peak_continue:", rec->pkConti) != 0) return -5;
  if (save_ops::save_key_var(fp, "peak_table:", rec->pkTable) != 0) return -5;
  if (save_ops::save_key_var(fp, "peak_threshold_show:", rec->pkThresholdDis) != 0) return -5;
  if (save_ops::save_key_var(fp, "peak_threshold_auto:", rec->pkAutoThreashold) != 0) return -5;
  if (save_ops::save_key_var(fp, "peak_excursion_auto:", rec->pkAutoExcursion) != 0) return -5;
  if (save_ops::save_key_var(fp, "peak_threshold:", rec->pkThreshold) != 0) return -5;
  if (save_ops::save_key_var(fp, "peak_excursion:", rec->pkExcursion) != 0) return -5;
  return 0;
}

// Every key is required, so adding one makes states saved without it return -5. Only the record is
// filled; the values in force and the texts of a live object are not touched.
int parm_peak::load_state(const char* buff, size_t size, parm_peak_t* rec) {
  if (!buff || !rec) return -22;
  if (save_ops::load_key_varx(buff, size, "peak_continue:", rec->pkConti) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "peak_table:", rec->pkTable) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "peak_threshold_show:", rec->pkThresholdDis) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "peak_threshold_auto:", rec->pkAutoThreashold) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "peak_excursion_auto:", rec->pkAutoExcursion) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "peak_threshold:", rec->pkThreshold) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "peak_excursion:", rec->pkExcursion) != 0) return -5;
  check_variable(rec);
  return 0;
}

void parm_peak::default_variable(parm_peak_t* rec) {
  // The values follow the field order of parm_peak_t: three display and continuous switches off,
  // both automatic switches on, -140 dBm and 50 dB. Reordering the fields means reordering them
  // here.
  if (rec) *rec = parm_peak_t{false, false, false, true, true, -140, 50};
}

void parm_peak::check_variable(parm_peak_t* rec) {
  if (!rec) return;
  if (rec->pkThreshold > THRESHOLD_MAX) rec->pkThreshold = static_cast<float>(THRESHOLD_MAX);
  if (rec->pkThreshold < THRESHOLD_MIN) rec->pkThreshold = static_cast<float>(THRESHOLD_MIN);
  if (rec->pkExcursion > EXCURSION_MAX) rec->pkExcursion = static_cast<float>(EXCURSION_MAX);
  if (rec->pkExcursion < EXCURSION_MIN) rec->pkExcursion = static_cast<float>(EXCURSION_MIN);
}

// The common markers: type changes, references, positions and amplitudes.
#include "parameter/base/parm_marker.h"

#include <cmath>
#include <limits>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_sweep.h"

parm_marker* parm_marker::pInstance = nullptr;

namespace {

// As a marker's stored y_val, infinity means that no amplitude is fixed, and level_shown then uses
// the measured value.
constexpr double INF = std::numeric_limits<double>::infinity();

// Amplitude bounds per y kind: logarithmic magnitude in dBm, the other kinds in their own unit; the
// number kinds hold no fixed amplitude.
void y_bounds(uint8_t kind, double& lo, double& hi) {
  if (kind == AMP_MAG_LOG) {
    lo = -627.6;
    hi = 457.6;
  } else if (kind >= AMP_NUM_LOG) {
    // Equal bounds make the clamp in set_y_real turn any finite non-zero entry into 0 and report
    // it as clamped.
    lo = hi = 0;
  } else {
    lo = -1e11;
    hi = 1e11;
  }
}

// Indexed by the marker type, so the order has to follow the MARKER_TYPE values; type_name shows
// "Off" for a type outside the table.
const char* const type_names[MARKER_TYPE_NUM] = {"Off", "Normal", "Delta", "Fixed"};

}  // namespace

parm_marker::parm_marker(parm_marker_t* rec, MkSetData_t* list, uint8_t count) : marker(rec), mrk_list(list) {
  pInstance = this;
  // The count has to be stored first, because mod_idx on the next lines divides by it.
  marker->mrk_num = count > MARKER_MAX ? MARKER_MAX : count;
  mrk_cur = &mrk_list[mod_idx(marker->curMarker)];
  run_cur = &run_list[mod_idx(marker->curMarker)];
  // The marker texts are rebuilt whenever the sweep object reports a changed time; the hook is
  // static and finds its object through pInstance.
  parm_sweep::set_marker_refresh(sweep_time_changed);
  variables_init();
}

parm_marker::~parm_marker() {
  // An object that has been replaced by a newer one must leave the instance and the hook alone, as
  // both now serve the newer one.
  if (pInstance == this) {
    pInstance = nullptr;
    parm_sweep::set_marker_refresh(nullptr);
  }
}

parm_marker* parm_marker::getInstance() { return pInstance; }

double parm_marker::sweep_time() { return parm_sweep::get_swt(); }
uint32_t parm_marker::sweep_points() { return parm_sweep::get_pts(); }

void parm_marker::sweep_time_changed() {
  if (pInstance) pInstance->update_str();
}

uint8_t parm_marker::mod_idx(unsigned idx) const {
  // Indices wrap round: 9 with 6 markers gives 3. Without markers the result is 0, which avoids a
  // division by zero but does not mean that marker 0 exists.
  return marker->mrk_num ? static_cast<uint8_t>(idx % marker->mrk_num) : 0;
}

// The strict counterpart of mod_idx: a negative index means the current marker, but one beyond the
// count is refused with -1 instead of wrapping. The position and amplitude setters use it.
int parm_marker::real_idx(int8_t idx) const {
  if (idx < 0) return mod_idx(marker->curMarker);
  return idx < marker->mrk_num ? idx : -1;
}

void parm_marker::variables_init() {
  for (uint8_t i = 0; i < marker->mrk_num; i++) {
    // Each run entry points back to its own record entry. Copying a whole run entry overwrites
    // this link, so the code that does so sets it again.
    run_list[i].param = &mrk_list[i];
    run_list[i].y_val = INF;
    run_list[i].y_str = "---";
    run_list[i].y_type = AMP_MAG_LOG;
    run_list[i].x_type = MEAS_X_FREQ;
  }
  run_cur = &run_list[mod_idx(marker->curMarker)];
}

double parm_marker::level_shown(uint8_t idx) const {
  const uint8_t i = mod_idx(idx);
  const float fixed = mrk_list[i].y_val;
  // A fixed marker shows its own amplitude once it has a finite one; until then, and for the other
  // types, the last measured level is shown.
  return mrk_list[i].type == MARKER_TYPE_FIX && std::isfinite(fixed) ? fixed : run_list[i].y_val;
}

void parm_marker::update_str() {
  const uint8_t cur = mod_idx(marker->curMarker);
  str_y = y_arg_to_str(cur, level_shown(cur));
  str_x = x_arg_to_str(cur);
}

const char* parm_marker::type_name(uint8_t type) { return type_names[type < MARKER_TYPE_NUM ? type : 0]; }

std::string parm_marker::get_mrk_type(uint8_t idx) const { return type_name(mrk_list[mod_idx(idx)].type); }

// ---- selection, types and references -----------------------------------------------------------------

void parm_marker::set_cur(uint8_t idx) {
  idx = marker->mrk_num ? mod_idx(idx) : idx;
  if (idx >= MARKER_MAX) return;  // no markers at all: nothing to point at
  marker->curMarker = idx;
  mrk_cur = &mrk_list[idx];
  run_cur = &run_list[idx];
  // The hook runs after the index and both pointers have moved, so it sees the new marker.
  set_cur_extra(idx);
  update_str();
}

// Turns ref into a frozen copy of idx, used when a delta marker needs a reference that is still
// off.
void parm_marker::fix_copy(uint8_t ref, uint8_t idx) {
  const uint8_t keep_ref = mrk_list[ref].ref_mk;
  mrk_list[ref] = mrk_list[idx];
  mrk_list[ref].type = MARKER_TYPE_FIX;
  mrk_list[ref].ref_mk = keep_ref;
  // With no amplitude of its own, the reference shows the measured level that comes over with the
  // run entry on the next line.
  mrk_list[ref].y_val = static_cast<float>(INF);
  run_list[ref] = run_list[idx];
  // The copied entry still points to idx's record and has to be linked to ref's again.
  run_list[ref].param = &mrk_list[ref];
}

void parm_marker::set_type(uint8_t type, int8_t idx) {
  if (!marker->mrk_num) return;
  const uint8_t i = idx < 0 ? mod_idx(marker->curMarker) : mod_idx(static_cast<uint8_t>(idx));
  const uint8_t old = mrk_list[i].type;
  // The new type is stored before the reference and the axis ranges are looked up, so those calls
  // work with it.
  mrk_list[i].type = type;
  const uint8_t r = ref_of(i);
  double lo = 0, hi = 0;
  get_meas_x(&lo, &hi, nullptr, &run_list[i].x_type, i);
  get_meas_y(nullptr, nullptr, nullptr, &run_list[i].y_type, i);

  // A marker that was off has no useful position and starts in the middle: 1.5 GHz on an axis from
  // 1 to 2 GHz. This comes before the switch so that a reference made there copies the new
  // position. A marker that leaves delta closes its fixed reference.
  if (old == MARKER_TYPE_CLOSE)
    set_x_real((lo + hi) / 2, static_cast<int8_t>(i));
  else if (old == MARKER_TYPE_DELTA && type != MARKER_TYPE_DELTA && mrk_list[r].type == MARKER_TYPE_FIX)
    mrk_list[r].type = MARKER_TYPE_CLOSE;

  switch (type) {
    case MARKER_TYPE_NORMAL:
      break;
    case MARKER_TYPE_DELTA:
      // A reference that is already on is used as it stands, at its own position.
      if (mrk_list[r].type == MARKER_TYPE_CLOSE) fix_copy(r, i);
      break;
    case MARKER_TYPE_FIX:
      // Discards any older entered amplitude, so the fixed marker holds the level last measured.
      set_y_inv(static_cast<int8_t>(i));
      break;
    default:
      // When a fixed marker is switched off, the delta markers measured against it lose their
      // reference and become normal.
      if (old == MARKER_TYPE_FIX) {
        for (uint8_t k = 0; k < marker->mrk_num; k++)
          if (mrk_list[k].type == MARKER_TYPE_DELTA && mrk_list[k].ref_mk == i) mrk_list[k].type = MARKER_TYPE_NORMAL;
      }
      break;
  }
  set_type_extra(old, type, i);
  update_str();
}

void parm_marker::set_ref_tr(uint8_t tr, int8_t idx) {
  if (!marker->mrk_num) return;
  const uint8_t i = idx < 0 ? mod_idx(marker->curMarker) : mod_idx(static_cast<uint8_t>(idx));
  uint8_t y_kind = 0;
  get_meas_y(nullptr, nullptr, nullptr, &y_kind, i);

  // A marker that was off is switched on in the middle of the new trace.
  double p = 0.5;
  if (mrk_list[i].type != MARKER_TYPE_CLOSE) {
    double lo = 0, hi = 0;
    get_meas_x(&lo, &hi, nullptr, nullptr, i);
    // The relative place has to be taken before ref_tr changes, because the new trace may cover
    // another range. At 1.2 GHz on an axis from 1 to 2 GHz it is 0.2; an axis of zero width gives
    // 0.
    p = hi != lo ? (mrk_list[i].x_arg - lo) / (hi - lo) : 0;
  } else {
    mrk_list[i].type = MARKER_TYPE_NORMAL;
  }

  mrk_list[i].ref_tr = tr;
  double lo = 0, hi = 0;
  uint32_t n = 0;
  get_meas_x(&lo, &hi, &n, &run_list[i].x_type, i);
  get_meas_y(nullptr, nullptr, nullptr, &run_list[i].y_type, i);
  // Keep the relative place, on a point of the new trace.
  const double x = n > 1 ? lo + (hi - lo) / (n - 1) * std::floor(n * p) : lo;
  set_x_real(x, static_cast<int8_t>(i));
  // An amplitude entered in the unit of the old trace means nothing in another unit, so it is
  // dropped.
  if (run_list[i].y_type != y_kind) set_y_inv(static_cast<int8_t>(i));
  set_ref_tr_extra(tr, i);
}

void parm_marker::set_ref_mk(uint8_t ref) {
  // A reference the record does not hold would be read and written beyond it.
  if (ref >= marker->mrk_num) return;
  const uint8_t cur = mod_idx(marker->curMarker);
  const uint8_t old_ref = ref_of(cur);
  // The previous reference is closed if it was a fixed one; a normal marker that served as
  // reference stays on.
  if (mrk_list[old_ref].type == MARKER_TYPE_FIX) mrk_list[old_ref].type = MARKER_TYPE_CLOSE;
  mrk_list[cur].ref_mk = ref;
  // Here the reference takes position, level and run entry of the current marker and keeps its
  // other settings, while fix_copy replaces them. The level is stored as a fixed amplitude.
  if (mrk_list[ref].type == MARKER_TYPE_CLOSE) {
    mrk_list[ref].type = MARKER_TYPE_FIX;
    mrk_list[ref].x_arg = mrk_list[cur].x_arg;
    mrk_list[ref].y_val = static_cast<float>(run_list[cur].y_val);
    run_list[ref] = run_list[cur];
    run_list[ref].param = &mrk_list[ref];
  }
  mrk_list[cur].type = MARKER_TYPE_DELTA;
  str_x = x_arg_to_str(cur);
}

void parm_marker::set_close_all() {
  // The types are written directly: with every marker off there are no references left to look
  // after, so the steps of set_type are not needed.
  for (uint8_t i = 0; i < marker->mrk_num; i++) mrk_list[i].type = MARKER_TYPE_CLOSE;
  mtd_msg_marker_counter(false, 0, 0);
  set_close_all_extra();
}

bool parm_marker::set_mkTable(bool on) { return marker->table = on; }

bool parm_marker::set_lines_ena(bool on) { return mrk_cur->lines_ena = on; }

// ---- positions and amplitudes -----------------------------------------------------------------------

int parm_marker::set_x_val(double x, std::string* out) {
  if (!std::isfinite(x)) return -22;
  const int ret = set_x_process(&x);
  // set_x_process may change the value through the pointer, so it is tested again before it is
  // stored.
  if (!std::isfinite(x)) return -22;
  const uint8_t cur = mod_idx(marker->curMarker);
  // For a delta marker the entry is a distance from the reference, while x_arg stays absolute: 5
  // MHz against a reference at 1 GHz stores 1.005 GHz.
  if (mrk_list[cur].type == MARKER_TYPE_DELTA) x += mrk_list[ref_of(cur)].x_arg;
  if (set_x_real(x, -1) != 0) return -22;
  if (ret == -169 && out) *out = str_x;
  return ret;
}

int parm_marker::set_y_val(double y, std::string* out) {
  if (!std::isfinite(y)) return -22;
  const uint8_t cur = mod_idx(marker->curMarker);
  // Relative entry as for x: -10 against a reference at -20 stores -30, and the clamp applies to
  // that sum.
  if (mrk_list[cur].type == MARKER_TYPE_DELTA) y += mrk_list[ref_of(cur)].y_val;
  const int ret = set_y_real(y, -1);
  if (ret == -169 && out) *out = str_y;
  return ret;
}

int parm_marker::set_x_real(double x, int8_t idx) {
  const int i = real_idx(idx);
  if (!std::isfinite(x) || i < 0) return -22;
  mrk_list[i].x_arg = x;
  // Called once x_arg holds the new position, and before the text is built.
  set_x_extra(x, static_cast<uint8_t>(i));
  if (i == mod_idx(marker->curMarker)) str_x = x_arg_to_str(static_cast<uint8_t>(i));
  return 0;
}

int parm_marker::set_y_real(double y, int8_t idx) {
  const int i = real_idx(idx);
  // Infinity is let through, unlike in set_y_val, because it stands for an amplitude that is not
  // fixed; it also skips the clamp below.
  if (std::isnan(y) || i < 0) return -22;
  uint8_t kind = 0;
  get_meas_y(nullptr, nullptr, nullptr, &kind, static_cast<uint8_t>(i));
  run_list[i].y_type = kind;
  double lo = 0, hi = 0;
  y_bounds(kind % AMP_TYPE_NUM, lo, hi);
  int ret = 0;
  if (std::isfinite(y)) {
    if (y > hi) {
      y = hi;
      ret = -169;
    } else if (y < lo) {
      y = lo;
      ret = -169;
    }
  }
  // Removes rounding residue around zero, and a negative zero with it.
  if (std::fabs(y) < 1e-9) y = 0;
  mrk_list[i].y_val = static_cast<float>(y);
  if (i == mod_idx(marker->curMarker)) str_y = y_arg_to_str(static_cast<uint8_t>(i), mrk_list[i].y_val);
  return ret;
}

void parm_marker::set_y_inv(int8_t idx) {
  if (!marker->mrk_num) return;
  const uint8_t i = idx < 0 ? mod_idx(marker->curMarker) : mod_idx(static_cast<uint8_t>(idx));
  mrk_list[i].y_val = static_cast<float>(INF);
  if (i == mod_idx(marker->curMarker)) str_y = y_arg_to_str(i, level_shown(i));
}

// ---- knob steps -------------------------------------------------------------------------------------

double parm_marker::set_x_dirkey_rule(double x, uint8_t idx, uint32_t key) {
  double lo = 0, hi = 0;
  uint32_t n = 0;
  get_meas_x(&lo, &hi, &n, nullptr, idx);
  const double point = n > 1 ? (hi - lo) / (n - 1) : 0;
  // The coarse keys move by about a tenth of the points: 1001 points over 1 GHz give 1 MHz per
  // point and round(100.1) = 100 points, so 100 MHz; the fine keys move by one point. With one
  // point or none the step is 0.
  const double step = (key == PARM_KEY_UP || key == PARM_KEY_DOWN) ? point * std::round(n / 10.0) : point;
  return (key == PARM_KEY_DOWN || key == PARM_KEY_LEFT) ? x - step : x + step;
}

double parm_marker::set_y_dirkey_rule(double y, uint8_t idx, uint32_t key) {
  double div = 0;
  get_meas_y(nullptr, nullptr, &div, nullptr, idx);
  // Coarse is one display division, fine a tenth of it: 10 dB and 1 dB at 10 dB per division.
  const double step = (key == PARM_KEY_UP || key == PARM_KEY_DOWN) ? div : div / 10;
  return (key == PARM_KEY_DOWN || key == PARM_KEY_LEFT) ? y - step : y + step;
}

int parm_marker::set_x_val(void* obj, double x, std::string* out) {
  return obj ? static_cast<parm_marker*>(obj)->set_x_val(x, out) : -1;
}

int parm_marker::set_y_val(void* obj, double y, std::string* out) {
  return obj ? static_cast<parm_marker*>(obj)->set_y_val(y, out) : -1;
}

int parm_marker::set_x_arg_dirkey(void* obj, uint32_t key) {
  auto* m = static_cast<parm_marker*>(obj);
  if (!m || !m->marker->mrk_num) return -1;
  const uint8_t cur = m->mod_idx(m->marker->curMarker);
  // Steps the absolute position and stores it through set_x_real, since set_x_val would add the
  // reference of a delta marker a second time.
  return m->set_x_real(m->set_x_dirkey_rule(m->mrk_list[cur].x_arg, cur, key), -1);
}

int parm_marker::set_y_arg_dirkey(void* obj, uint32_t key) {
  auto* m = static_cast<parm_marker*>(obj);
  if (!m || !m->marker->mrk_num) return -1;
  const uint8_t cur = m->mod_idx(m->marker->curMarker);
  const float y = m->mrk_list[cur].y_val;
  if (!std::isfinite(y)) return 0;  // the amplitude is not fixed: nothing to step
  return m->set_y_real(m->set_y_dirkey_rule(y, cur, key), -1);
}

int parm_marker::sync_mrk_with_ofs(void* obj, double value) {
  (void)value;
  // The stored positions do not change here; the texts alone are rebuilt.
  if (obj) static_cast<parm_marker*>(obj)->update_str();
  return 0;
}

double parm_marker::freq_corr_by_span(double freq, double span) {
  // The unit is a thousandth of the span's decade, at least 1 Hz. A span of 1 MHz gives e = 3 and
  // a unit of 1 kHz, so 1234567 Hz becomes 1235000 Hz.
  double e = std::floor(std::log10(span)) - 3;
  // The negated test also catches the NaN that the logarithm of a negative span yields, which e <=
  // 0 would let through.
  if (!(e > 0)) e = 0;  // also a span of 0 or below
  const double unit = std::pow(10.0, e);
  return std::round(freq / unit) * unit;
}

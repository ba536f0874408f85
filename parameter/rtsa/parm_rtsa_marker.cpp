/*
 * Keeps the PvT markers in two arrays that share one index: ppvt_mrk_list, the settings inside the
 * caller's record, and pvt_run_list, the read-outs taken from the latest result. The setters
 * change the settings; cal_pvt_marker then reads the trace at the time of each open marker, fixes
 * levels that are still open and stores the read-outs on which delta texts and set_pvt_ref_mk
 * depend. Type and reference changes open and close fixed references along with their deltas. The
 * SA markers stay with the base class, whose check, defaults, initialisation and texts run before
 * the PvT part.
 */
#include "parameter/rtsa/parm_rtsa_marker.h"

#include <cmath>
#include <limits>

#include "measure/mtd_result.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/rtsa/parm_rtsa_freq.h"

parm_rtsa_marker* parm_rtsa_marker::prtInstance = nullptr;

namespace {

constexpr double level_min = -627.6, level_max = 457.6;  // dBm
constexpr double level_zero = 1e-9;                      // a smaller magnitude is stored as 0
// Stands for a level not fixed yet; cal_pvt_marker looks for it and puts the trace level in its
// place.
constexpr float no_level = std::numeric_limits<float>::infinity();
constexpr uint8_t pvt_traces = 6;

// The pointer must have been made from a parm_rtsa_marker pointer, because a cast from void* makes
// no base class adjustment.
parm_rtsa_marker* obj_of(void* obj) { return static_cast<parm_rtsa_marker*>(obj); }

}  // namespace

// The object works in the caller's record through pointers, so p must not be null and the record
// must outlive the object.
parm_rtsa_marker::parm_rtsa_marker(parm_rtsa_marker_t* p)
    : parm_sa_marker(&p->samk), ppvt_marker(&p->pvt_base), ppvt_mrk_list(p->pvt_mrk), pdata(p) {
  prtInstance = this;
  check_variable(pdata);
  variables_init();
  update_str();
}

parm_rtsa_marker::~parm_rtsa_marker() {
  // If a newer object has registered itself in the meantime, its registration stays.
  if (prtInstance == this) prtInstance = nullptr;
}

uint8_t parm_rtsa_marker::get_pvt_num() const {
  const uint8_t n = ppvt_marker->mrk_num;
  // The result lies in 1 .. MARKER_MAX, so the modulo in pvt_pick and pvt_ref cannot divide by
  // zero or leave the arrays.
  return n > 0 && n <= MARKER_MAX ? n : MARKER_MAX;
}

uint8_t parm_rtsa_marker::pvt_pick(int8_t idx) const {
  const uint8_t n = get_pvt_num();
  // With ten markers, index 12 gives 2, and -1 with a stored current marker of 13 gives 3.
  return idx < 0 ? static_cast<uint8_t>(ppvt_marker->curMarker % n) : static_cast<uint8_t>(idx % n);
}

// Must follow each change of curMarker: the knob handlers read the old value through ppvt_mrk_cur
// but store by index, so a stale pointer would step from another marker's value.
void parm_rtsa_marker::bind_cur() {
  const uint8_t cur = pvt_pick(-1);
  ppvt_mrk_cur = &ppvt_mrk_list[cur];
  ppvt_run_cur = &pvt_run_list[cur];
}

void parm_rtsa_marker::check_variable(parm_rtsa_marker_t* p) {
  parm_sa_marker::check_variable(&p->samk);
  parm_marker::check_variable(&p->pvt_base, p->pvt_mrk, MARKER_MAX, pvt_traces);
}

void parm_rtsa_marker::default_variable(parm_rtsa_marker_t* p) {
  parm_sa_marker::default_variable(&p->samk);
  parm_marker::default_variable(&p->pvt_base, p->pvt_mrk, MARKER_MAX);
}

void parm_rtsa_marker::variables_init() {
  parm_sa_marker::variables_init();
  for (uint8_t i = 0; i < MARKER_MAX; i++) {
    run_marker& r = pvt_run_list[i];
    r = run_marker();
    r.param = &ppvt_mrk_list[i];
    r.y_val = std::numeric_limits<double>::infinity();
    r.y_str = "---";
    r.x_type = MEAS_X_TIME;
  }
  bind_cur();
}

void parm_rtsa_marker::update_str() {
  parm_sa_marker::update_str();
  const uint8_t cur = pvt_pick(-1);
  str_pvt_y_arg = pvt_y_arg_to_str(cur, pvt_run_list[cur].y_val);
  str_pvt_x_arg = pvt_x_arg_to_str(cur);
}

void parm_rtsa_marker::set_pvt_cur(uint8_t sel) {
  ppvt_marker->curMarker = static_cast<uint8_t>(sel % get_pvt_num());
  bind_cur();
  update_str();
}

void parm_rtsa_marker::pvt_fix_copy(uint8_t ref, uint8_t idx, float level) {
  MkSetData_t& r = ppvt_mrk_list[ref];
  const MkSetData_t& m = ppvt_mrk_list[idx];
  r.type = MARKER_TYPE_FIX;
  r.x_arg = m.x_arg;
  r.ref_tr = m.ref_tr;
  r.lines_ena = m.lines_ena;
  r.y_val = level;
  pvt_run_list[ref] = pvt_run_list[idx];
  // The copy above also brought idx's param pointer; it has to point back at ref's own settings.
  pvt_run_list[ref].param = &r;
}

// The order matters: a closed marker gets its time before the reference is handled. Opened as a
// delta on an axis of 0 .. 10 ms, it goes to 5 ms, and a closed reference is then fixed at 5 ms
// too.
void parm_rtsa_marker::set_pvt_type(uint8_t type, int8_t idx) {
  if (type >= MARKER_TYPE_NUM) return;
  const uint8_t i = pvt_pick(idx);
  const uint8_t old = ppvt_mrk_list[i].type;
  ppvt_mrk_list[i].type = type;
  const uint8_t r = pvt_ref(i);
  pvt_run_list[i].x_type = MEAS_X_TIME;
  pvt_run_list[i].y_type = AMP_MAG_LOG;

  if (old == MARKER_TYPE_CLOSE) {
    (void)set_pvt_x_real((parm_rtsa_freq::get_PVT_start() + parm_rtsa_freq::get_PVT_stop()) / 2,
                         static_cast<int8_t>(i));
  } else if (old == MARKER_TYPE_DELTA && type != MARKER_TYPE_DELTA && ppvt_mrk_list[r].type == MARKER_TYPE_FIX) {
    ppvt_mrk_list[r].type = MARKER_TYPE_CLOSE;
  }

  switch (type) {
    case MARKER_TYPE_DELTA:
      // The reference starts without a level and takes one from the next result. A marker that
      // refers to itself is left alone, or it would turn from delta into fixed.
      if (r != i && ppvt_mrk_list[r].type == MARKER_TYPE_CLOSE) pvt_fix_copy(r, i, no_level);
      break;
    case MARKER_TYPE_FIX: set_pvt_y_inv(static_cast<int8_t>(i)); break;
    case MARKER_TYPE_CLOSE:
      if (old == MARKER_TYPE_FIX) {
        // Deltas measured against the marker just closed lose their reference, so they go on as
        // normal markers.
        for (uint8_t j = 0; j < get_pvt_num(); j++)
          if (ppvt_mrk_list[j].type == MARKER_TYPE_DELTA && pvt_ref(j) == i) ppvt_mrk_list[j].type = MARKER_TYPE_NORMAL;
      }
      break;
    default: break;
  }
  update_str();
}

void parm_rtsa_marker::set_pvt_ref_mk(uint8_t ref) {
  const uint8_t cur = pvt_pick(-1);
  // The old reference is looked up before ref_mk changes. If ref names the same fixed marker, it
  // is closed here and fixed again at the current marker's present time and last level read.
  const uint8_t old = pvt_ref(cur);
  if (ppvt_mrk_list[old].type == MARKER_TYPE_FIX) ppvt_mrk_list[old].type = MARKER_TYPE_CLOSE;
  ppvt_mrk_list[cur].ref_mk = ref;
  const uint8_t r = pvt_ref(cur);
  if (r != cur && ppvt_mrk_list[r].type == MARKER_TYPE_CLOSE)
    pvt_fix_copy(r, cur, static_cast<float>(pvt_run_list[cur].y_val));
  ppvt_mrk_list[cur].type = MARKER_TYPE_DELTA;
  str_pvt_x_arg = pvt_x_arg_to_str(cur);
}

void parm_rtsa_marker::set_pvt_close_all() {
  for (uint8_t i = 0; i < MARKER_MAX; i++) ppvt_mrk_list[i].type = MARKER_TYPE_CLOSE;
}

int parm_rtsa_marker::set_pvt_x_real(double sec, int8_t idx) {
  if (!std::isfinite(sec)) return parm_clamp::NOT_A_NUMBER;
  ppvt_mrk_list[pvt_pick(idx)].x_arg = sec;
  str_pvt_x_arg = pvt_x_arg_to_str(pvt_pick(-1));
  return 0;
}

int parm_rtsa_marker::set_pvt_y_real(double dbm, int8_t idx) {
  if (std::isnan(dbm)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  double v = dbm;
  // Only finite levels are clamped, so that +infinity can still be stored as the mark of an open
  // level.
  if (std::isfinite(v)) {
    v = parm_clamp::bound(v, level_min, level_max, ret);
    if (std::fabs(v) < level_zero) v = 0;
  }
  ppvt_mrk_list[pvt_pick(idx)].y_val = static_cast<float>(v);
  const uint8_t cur = pvt_pick(-1);
  str_pvt_y_arg = pvt_y_arg_to_str(cur, pvt_run_list[cur].y_val);
  return ret;
}

void parm_rtsa_marker::set_pvt_y_inv(int8_t idx) {
  ppvt_mrk_list[pvt_pick(idx)].y_val = no_level;
  const uint8_t cur = pvt_pick(-1);
  str_pvt_y_arg = pvt_y_arg_to_str(cur, pvt_run_list[cur].y_val);
}

int parm_rtsa_marker::set_pvt_x_val(double sec, std::string* out) {
  if (!std::isfinite(sec)) return parm_clamp::NOT_A_NUMBER;
  const uint8_t cur = pvt_pick(-1);
  // A delta entry counts from the reference: 1 ms with the reference at 2 ms stores 3 ms.
  if (ppvt_mrk_list[cur].type == MARKER_TYPE_DELTA) sec += ppvt_mrk_list[pvt_ref(cur)].x_arg;
  (void)set_pvt_x_real(sec, -1);
  if (out) *out = str_pvt_x_arg;
  return 0;
}

int parm_rtsa_marker::set_pvt_y_val(double dbm, std::string* out) {
  if (!std::isfinite(dbm)) return parm_clamp::NOT_A_NUMBER;
  const uint8_t cur = pvt_pick(-1);
  if (ppvt_mrk_list[cur].type == MARKER_TYPE_DELTA) dbm += ppvt_mrk_list[pvt_ref(cur)].y_val;
  const int ret = set_pvt_y_real(dbm, -1);
  if (out) *out = str_pvt_y_arg;
  return ret;
}

std::string parm_rtsa_marker::pvt_x_arg_to_str(uint8_t idx) {
  idx = static_cast<uint8_t>(idx % get_pvt_num());
  double t = ppvt_mrk_list[idx].x_arg;
  if (ppvt_mrk_list[idx].type == MARKER_TYPE_DELTA) t -= ppvt_mrk_list[pvt_ref(idx)].x_arg;
  // Making the text also stores the reciprocal of the time shown, the matching frequency: 2 ms
  // gives 500 Hz.
  pvt_run_list[idx].x_val_dis = 1 / t;
  return time_to_str(t, 3);
}

std::string parm_rtsa_marker::pvt_y_arg_to_str(uint8_t idx, double y) {
  idx = static_cast<uint8_t>(idx % get_pvt_num());
  run_marker& run = pvt_run_list[idx];
  if (ppvt_mrk_list[idx].type == MARKER_TYPE_DELTA) {
    // Uses the reference's read-out, not its stored level, so that read-out must be up to date
    // first.
    const double ref_level = pvt_run_list[pvt_ref(idx)].y_val;
    run.y_val_dis = y - ref_level;
    return parm_ampt::pwr_delta_to_string(y, ref_level, -1);
  }
  run.y_val_dis = y;
  return parm_ampt::power_to_string(y, -1);
}

void parm_rtsa_marker::cal_pvt_marker(const mtd_rtsa_result_t* r) {
  if (!r) return;
  const int64_t n = RT_POINTS;
  const double T = parm_sweep::get_swt();
  const uint8_t num = get_pvt_num();
  for (uint8_t i = 0; i < num; i++) {
    MkSetData_t& m = ppvt_mrk_list[i];
    if (m.type == MARKER_TYPE_CLOSE) continue;
    run_marker& run = pvt_run_list[i];
    run.x_val = m.x_arg;
    run.x_str = pvt_x_arg_to_str(i);
    run.x_str_pre = run.x_str;
    // Without an acquisition time every marker reads the first point.
    const double at = T > 0 ? m.x_arg * double(n - 1) / T : 0;
    // The first point is time 0 and the last is T: with 900 points and T = 0.899 s, a marker at
    // 0.1 s reads point 100.
    const int64_t idx = std::llround(at);
    // Outside the acquisition the position is -1 or n, while the level below comes from the
    // nearest end point.
    run.x_pos = m.x_arg < 0 ? -1 : m.x_arg > T ? int32_t(n) : int32_t(idx);
    run.y_val = r->meas.pvt.data[idx < 0 ? 0 : idx >= n ? n - 1 : idx];
    if (m.type == MARKER_TYPE_FIX) {
      // Runs once per release: afterwards the stored level is finite and later results no longer
      // move it.
      if (std::isinf(m.y_val) && m.y_val > 0) (void)set_pvt_y_real(run.y_val, static_cast<int8_t>(i));
      run.y_val = m.y_val;
    }
  }
  // A second pass, because a delta's reference may have a higher index and gets its new level only
  // by the end of the first.
  for (uint8_t i = 0; i < num; i++)
    if (ppvt_mrk_list[i].type != MARKER_TYPE_CLOSE) pvt_run_list[i].y_str = pvt_y_arg_to_str(i, pvt_run_list[i].y_val);
  // The current marker may be closed, and then both loops have skipped it.
  const uint8_t cur = pvt_pick(-1);
  str_pvt_x_arg = pvt_x_arg_to_str(cur);
  str_pvt_y_arg = pvt_y_arg_to_str(cur, pvt_run_list[cur].y_val);
}

int parm_rtsa_marker::set_pvt_x_arg_dirkey(void* obj, uint32_t key) {
  auto* m = obj_of(obj);
  if (!m) return -1;
  const uint32_t pts = parm_sweep::get_pts();
  // Left and right move by one sweep point, up and down by about a tenth of the points: 901 points
  // over 90 ms give 0.1 ms and 9 ms.
  double step = (parm_rtsa_freq::get_PVT_stop() - parm_rtsa_freq::get_PVT_start()) / (pts > 1 ? pts - 1 : 1);
  if (key == PARM_KEY_UP || key == PARM_KEY_DOWN) step *= std::round(pts / 10.0);
  if (key == PARM_KEY_DOWN || key == PARM_KEY_LEFT) step = -step;
  return m->set_pvt_x_real(m->ppvt_mrk_cur->x_arg + step, -1);
}

int parm_rtsa_marker::set_pvt_y_arg_dirkey(void* obj, uint32_t key) {
  auto* m = obj_of(obj);
  if (!m) return -1;
  const double level = m->ppvt_mrk_cur->y_val;
  // A level still waiting for a result cannot be stepped; it stays open.
  if (!std::isfinite(level)) return 0;
  return m->set_pvt_y_real(m->set_y_dirkey_rule(level, m->pvt_pick(-1), key), -1);
}

int parm_rtsa_marker::set_pvt_x_val(void* obj, double sec, std::string* out) {
  return obj ? obj_of(obj)->set_pvt_x_val(sec, out) : -1;
}

int parm_rtsa_marker::set_pvt_y_val(void* obj, double dbm, std::string* out) {
  return obj ? obj_of(obj)->set_pvt_y_val(dbm, out) : -1;
}

// The markers read off a measurement result, their texts, and the marker record's state keys, defaults
// and bounds.
#include <cmath>
#include <limits>

#include "measure/mtd_result.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas_keys.h"
#include "parameter/base/save_format.h"

namespace {

// The nearest point index to v, held to lo .. hi (a value that is not a number reads as lo).
int32_t nearest_point(double v, int32_t lo, int32_t hi) {
  // The negated comparison also catches a value that is not a number, because comparing one gives
  // false; written as v < lo, the test would let it through to lround. With both ends handled
  // first, the cast stays inside int32_t.
  if (!(v >= lo)) return lo;
  if (v >= hi) return hi;
  return static_cast<int32_t>(std::lround(v));
}

}  // namespace

// ---- ranges -----------------------------------------------------------------------------------------

void parm_marker::get_meas_x(double* min, double* max, uint32_t* pts, uint8_t* x_type, uint8_t idx) {
  (void)idx;
  // Zero span turns the axis into time from 0 to the sweep time. These are the settings in force
  // now, whereas get_result_x takes its frequency range from the result.
  const bool zero = parm_freq::is_zero_span();
  if (min) *min = zero ? 0 : parm_freq::get_start();
  if (max) *max = zero ? sweep_time() : parm_freq::get_stop();
  if (pts) *pts = sweep_points();
  if (x_type) *x_type = zero ? MEAS_X_TIME : MEAS_X_FREQ;
}

void parm_marker::get_meas_y(double* min, double* max, double* div, uint8_t* y_type, uint8_t idx) {
  (void)idx;
  const parm_ampt* a = parm_ampt::getInstance();
  if (min) *min = 0;
  if (max) *max = 0;
  // Without an amplitude object the division reads 0, so a caller that divides by it has to check
  // first.
  if (div) *div = a ? a->ampt->y_attr.div : 0;
  if (y_type) *y_type = AMP_MAG_LOG;
}

// The x_type in run_list selects the axis, so it has to be filled in beforehand, as read_marker
// does through get_meas_x. Taking start and stop from the result keeps a marker on the right
// sample even when the frequency settings have changed since that sweep.
const float* parm_marker::get_result_x(const mtd_result_t* rst, double* min, double* max, uint32_t* pts,
                                       uint8_t idx) {
  double a = 0, b = 0;
  uint32_t n = 0;
  const uint8_t i = mod_idx(idx);
  const uint8_t tr = mrk_list[i].ref_tr;
  // A trace number outside the result gives no data instead of an index past the trace array.
  const float* data = rst && tr < MTD_TRACE_NUM ? rst->trace[tr].buff : nullptr;
  if (data) {
    // A count beyond the trace buffer would read past it.
    n = rst->info.set.sweep.points > MTD_TRACE_PTS_MAX ? MTD_TRACE_PTS_MAX : rst->info.set.sweep.points;
    if (run_list[i].x_type == MEAS_X_FREQ) {
      a = rst->info.set.freq.start;
      b = rst->info.set.freq.stop;
    } else if (run_list[i].x_type == MEAS_X_TIME) {
      b = sweep_time();
    } else {
      // Zero points make the function return null, so a mode with another x kind gets readings
      // only by overriding it.
      n = 0;
    }
  }
  if (min) *min = a;
  if (max) *max = b;
  if (pts) *pts = n;
  return n ? data : nullptr;
}

// ---- read-out ---------------------------------------------------------------------------------------

void parm_marker::read_marker(mtd_result_t* rst, uint8_t i) {
  run_marker& run = run_list[i];
  double a = 0, b = 0;
  uint32_t n = 0;
  // The x kind first, so that the text below is formed for the axis in force.
  get_meas_x(&a, &b, &n, &run.x_type, i);
  const double x = mrk_list[i].x_arg;
  run.x_val = x;
  run.x_str = x_arg_to_str(i);
  run.x_str_pre = run.x_str;

  // The cap keeps the cast defined. Inside the sweep x_pos stays below last, which marks a
  // position to the right: 1001 points from 0 to 1 s put x = 0.25 s on point 250. A sweep of zero
  // width gives point 0 instead of a division by zero.
  const int32_t last = static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n);
  if (x > b)
    run.x_pos = last;
  else if (x < a)
    run.x_pos = -1;
  else
    run.x_pos = b > a ? nearest_point((x - a) * (n - 1.0) / (b - a), 0, last) : 0;

  int32_t p = -1;
  double ra = 0, rb = 0;
  uint32_t rn = 0;
  const float* data = get_result_x(rst, &ra, &rb, &rn, i);
  if (data && rn) {
    const int32_t top = static_cast<int32_t>(rn - 1);
    // Unlike x_pos, p is held to samples that exist, so a marker outside the result's range reads
    // the nearest end sample. With 100 to 200 MHz in 1001 samples, x = 150.04 MHz gives 500.4 and
    // reads sample 500. Without data p stays -1 and y_val keeps its last reading.
    p = rb != ra ? nearest_point((x - ra) * top / (rb - ra), 0, top) : 0;
    run.y_val = data[p];
  }
  if (mrk_list[i].type == MARKER_TYPE_FIX) {
    // Infinity marks a fixed marker that holds no level yet, so the reading is handed to
    // set_y_real. From then on the read-out follows the stored level and not the trace.
    if (std::isinf(mrk_list[i].y_val)) (void)set_y_real(run.y_val, static_cast<int8_t>(i));
    run.y_val = mrk_list[i].y_val;
  }
  cal_extra(rst, i, p);
}

int parm_marker::cal_marker(mtd_result_t* rst) {
  for (uint8_t i = 0; i < marker->mrk_num; i++)
    if (mrk_list[i].type != MARKER_TYPE_CLOSE) read_marker(rst, i);
  // The texts need a pass of their own: a delta marker subtracts its reference's y_val, and a
  // reference with a higher index is read later in the first pass. In a single loop, marker 0
  // relative to marker 1 would mix this result with the previous one.
  for (uint8_t i = 0; i < marker->mrk_num; i++)
    if (mrk_list[i].type != MARKER_TYPE_CLOSE) run_list[i].y_str = y_arg_to_str(i, run_list[i].y_val);
  return 0;
}

// ---- texts ------------------------------------------------------------------------------------------

std::string parm_marker::x_arg_to_str(uint8_t idx) {
  if (!ref_vaild_check(idx)) return "---";
  const uint8_t i = mod_idx(idx);
  double x = mrk_list[i].x_arg;
  // Only the shown x becomes relative; x_arg stays absolute. A marker at 105 MHz with its
  // reference at 100 MHz shows 5 MHz, and one left of its reference shows a negative value.
  if (mrk_list[i].type == MARKER_TYPE_DELTA) x -= mrk_list[ref_of(i)].x_arg;
  run_list[i].x_val_dis = x;
  switch (run_list[i].x_type) {
    case MEAS_X_FREQ: return freq_to_str(x, -1, 8);
    case MEAS_X_TIME: return time_to_str(x, 3);
    default: return doub_to_str(x, 0);
  }
}

std::string parm_marker::y_arg_to_str(uint8_t idx, double y) {
  if (!ref_vaild_check(idx)) return "---";
  const uint8_t i = mod_idx(idx);
  if (mrk_list[i].type == MARKER_TYPE_DELTA) {
    const double r = run_list[ref_of(i)].y_val;
    run_list[i].y_val_dis = y - r;
    return parm_ampt::pwr_delta_to_string(y, r, -1);
  }
  run_list[i].y_val_dis = y;
  return parm_ampt::power_to_string(y, -1);
}

bool parm_marker::ref_vaild_check(uint8_t idx) {
  (void)idx;
  // An override that returns false makes both text methods give "---" and leave x_val_dis and
  // y_val_dis as they were.
  return true;
}

uint8_t parm_marker::get_scl_type(uint8_t idx) {
  return run_list[mod_idx(idx)].x_type == MEAS_X_TIME ? MRK_SCL_TIME : MRK_SCL_FREQ;
}

uint8_t parm_marker::get_func_type(uint8_t idx) {
  (void)idx;
  return 0;
}

// ---- state keys, defaults, bounds -------------------------------------------------------------------

int parm_marker::save_state(FILE* fp, const parm_marker_t* rec, const MkSetData_t* list) {
  if (!rec || !list) return -22;
  if (save_ops::save_key_var(fp, "marker_cur_idx:", rec->curMarker) != 0) return -5;
  if (save_ops::save_key_var(fp, "marker_num:", rec->mrk_num) != 0) return -5;
  if (save_ops::save_key_var(fp, "marker_table:", rec->table) != 0) return -5;
  // The list must hold at least mrk_num entries. The count is written ahead of them because
  // load_state needs it to know which marker keys to ask for.
  for (int i = 0; i < rec->mrk_num; i++) {
    const MkSetData_t& m = list[i];
    if (save_ops::save_key_var(fp, parm_keys::make("marker[%d]_type:", i), m.type) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("marker[%d]_ref:", i), m.ref_mk) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("marker[%d]_trace:", i), m.ref_tr) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("marker[%d]_line:", i), m.lines_ena) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("marker[%d]_x:", i), m.x_arg) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("marker[%d]_y:", i), m.y_val) != 0) return -5;
  }
  return 0;
}

int parm_marker::load_state(const char* buff, size_t size, parm_marker_t* rec, MkSetData_t* list, uint8_t cap) {
  if (!buff || !rec || !list) return -22;
  if (save_ops::load_key_varx(buff, size, "marker_cur_idx:", rec->curMarker) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "marker_num:", rec->mrk_num) != 0) return -5;
  // The record holds cap markers, whatever count the file claims.
  if (rec->mrk_num > cap) rec->mrk_num = cap;
  if (save_ops::load_key_varx(buff, size, "marker_table:", rec->table) != 0) return -5;
  for (int i = 0; i < rec->mrk_num; i++) {
    MkSetData_t& m = list[i];
    if (save_ops::load_key_varx(buff, size, parm_keys::make("marker[%d]_type:", i), m.type) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("marker[%d]_ref:", i), m.ref_mk) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("marker[%d]_trace:", i), m.ref_tr) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("marker[%d]_line:", i), m.lines_ena) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("marker[%d]_x:", i), m.x_arg) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("marker[%d]_y:", i), m.y_val) != 0) return -5;
  }
  return 0;
}

void parm_marker::default_variable(parm_marker_t* rec, MkSetData_t* list, uint8_t count) {
  if (!rec) return;
  rec->curMarker = 0;
  rec->mrk_num = count;
  rec->table = false;
  if (!list) return;
  // Each marker refers to the next one and the last to the first: with ten markers, 0 refers to 1
  // and 9 to 0. A count of 0 skips the loop, so the modulo never divides by zero.
  for (uint8_t i = 0; i < count; i++)
    list[i] = MkSetData_t{MARKER_TYPE_CLOSE, static_cast<uint8_t>((i + 1) % count), 0, false, 0, 0};
}

void parm_marker::check_variable(parm_marker_t* rec, MkSetData_t* list, uint8_t mrk_count, uint8_t trace_count) {
  if (!rec) return;
  rec->mrk_num = mrk_count;
  if (rec->curMarker >= mrk_count) rec->curMarker = 0;
  if (!list) return;
  for (uint8_t i = 0; i < mrk_count; i++) {
    MkSetData_t& m = list[i];
    if (m.type > MARKER_TYPE_FIX) m.type = MARKER_TYPE_CLOSE;
    // A bad reference becomes the next marker, as in default_variable, and a bad trace becomes the
    // last one: with four traces, 7 turns into 3.
    if (m.ref_mk >= mrk_count) m.ref_mk = static_cast<uint8_t>(i + 1 < mrk_count ? i + 1 : 0);
    if (m.ref_tr >= trace_count) m.ref_tr = trace_count ? static_cast<uint8_t>(trace_count - 1) : 0;
  }
}

/*
 * Answers the common marker code's questions about ranges, units and texts by going from a marker
 * to its window, and from there to the trace object for kinds and formats and to the measurement
 * object for the x axis. Marker settings live in mrk_list, the values last shown in run_list. A
 * delta text reads the reference marker's y_val from run_list, so that must be up to date first.
 */
#include "parameter/vsa/param_vsa_marker.h"

#include <cmath>
#include <cstddef>

#include "measure/mtd_vsa.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/vsa/param_vsa_meas.h"
#include "parameter/vsa/param_vsa_trace.h"

// A VSA result is handed to the markers as its leading common part.
static_assert(offsetof(mtd_vsa_result_t, data) == 0, "the common result leads the VSA result");

param_vsa_marker::param_vsa_marker(param_vsa_marker_t* rec, param_vsa_trace* tr, param_vsa_meas* meas)
    : parm_marker(&rec->base, rec->mrk, VSA_MARKER_NUM), vsa_mrk(rec), trace_cls(tr), meas_cls(meas) {
  check_variable(&rec->base, rec->mrk, VSA_MARKER_NUM, VSA_WINDOW_NUM);
  variables_init();
  // Runs last, so marker types held in the record do not survive: every marker starts closed.
  for (MkSetData_t& m : rec->mrk) m.type = MARKER_TYPE_CLOSE;
}

param_vsa_marker::~param_vsa_marker() = default;

uint8_t param_vsa_marker::window_of(uint8_t mrk) const {
  const uint8_t tr = mrk_list[mod_idx(mrk)].ref_tr;
  // Falls back to window 0, which keeps the result a valid index for the per-window arrays used
  // below.
  return tr < VSA_WINDOW_NUM ? tr : 0;
}

// ---- ranges -----------------------------------------------------------------------------------------

void param_vsa_marker::get_meas_x(double* min, double* max, uint32_t* num, uint8_t* type, uint8_t mrk) {
  meas_cls->get_x_param(trace_cls->window_obj(window_of(mrk)).data, min, max, num, nullptr);
  if (type) *type = 0;
}

void param_vsa_marker::get_meas_y(double* min, double* max, double* div, uint8_t* type, uint8_t mrk) {
  const uint8_t w = window_of(mrk);
  if (min) *min = 0;
  if (max) *max = 0;
  if (div) *div = trace_cls->y_ref[w].div;
  if (type) *type = trace_cls->y_type[w];
}

const float* param_vsa_marker::get_result_x(const mtd_result_t* r, double* min, double* max, uint32_t* num,
                                            uint8_t mrk) {
  uint32_t n = 0;
  // Done before the null test, so the range and point count are filled in even without a result.
  get_meas_x(min, max, &n, nullptr, mrk);
  if (num) *num = n;
  if (!r) return nullptr;
  // The cast is valid because the common part sits at offset 0, as asserted above.
  return reinterpret_cast<const mtd_vsa_result_t*>(r)->vsa.data_ptr[window_of(mrk)];
}

int param_vsa_marker::set_x_process(double& x, uint8_t mrk) {
  if (std::isnan(x)) return parm_clamp::NOT_A_NUMBER;
  double lo = 0, hi = 0;
  uint32_t n = 0;
  get_meas_x(&lo, &hi, &n, nullptr, mrk);
  int ret = 0;
  // Clamping comes before snapping, so the rounded position cannot leave the range.
  x = parm_clamp::bound(x, lo, hi, ret);
  // n points span n - 1 steps. On a symbol axis of 0 to 15 with 61 points the step is 0.25, so 3.3
  // becomes 3.25. The symbol table has no points and skips this, which avoids a division by zero.
  if (n > 1 && hi > lo) {
    const double step = (hi - lo) / (n - 1);
    x = lo + std::round((x - lo) / step) * step;
  }
  return ret;
}

int param_vsa_marker::set_x_process(double* x) { return set_x_process(*x, mod_idx(marker->curMarker)); }

// ---- texts ------------------------------------------------------------------------------------------

bool param_vsa_marker::ref_vaild_check(uint8_t mrk) {
  const uint8_t i = mod_idx(mrk);
  if (mrk_list[i].type != MARKER_TYPE_DELTA) return true;
  const uint8_t w = window_of(i), rw = window_of(ref_of(i));
  // A difference between unlike axes or units has no meaning, so both kinds must match; the text
  // functions show dashes otherwise and leave run_list untouched.
  return trace_cls->x_type[w] == trace_cls->x_type[rw] && trace_cls->y_type[w] == trace_cls->y_type[rw];
}

std::string param_vsa_marker::x_arg_to_str(uint8_t mrk) {
  if (!ref_vaild_check(mrk)) return "---";
  const uint8_t i = mod_idx(mrk);
  run_list[i].x_val_dis = mrk_list[i].x_arg;
  return param_vsa_trace::x_str(trace_cls->x_type[window_of(i)], mrk_list[i].x_arg);
}

std::string param_vsa_marker::y_arg_to_str(uint8_t mrk, double y) {
  if (!ref_vaild_check(mrk)) return "---";
  const uint8_t i = mod_idx(mrk);
  const vsa_trace_obj& o = trace_cls->window_obj(window_of(i));
  std::string text;
  // get_y_str takes a value and a difference, each with its own output; the one not wanted gets a
  // null pointer.
  if (mrk_list[i].type == MARKER_TYPE_DELTA) {
    const double diff = y - run_list[ref_of(i)].y_val;
    run_list[i].y_val_dis = diff;
    param_vsa_trace::get_y_str(o.data, o.fmt, 0, nullptr, diff, &text);
  } else {
    run_list[i].y_val_dis = y;
    param_vsa_trace::get_y_str(o.data, o.fmt, y, &text, 0, nullptr);
  }
  return text;
}

// ---- closing, defaults ------------------------------------------------------------------------------

void param_vsa_marker::set_close(uint8_t trace) {
  // Changes the type alone, so a closed marker keeps its position and its window.
  for (uint8_t i = 0; i < marker->mrk_num; ++i)
    if (mrk_list[i].ref_tr == trace) mrk_list[i].type = MARKER_TYPE_CLOSE;
}

void param_vsa_marker::default_variable(param_vsa_marker_t* rec) {
  if (rec) parm_marker::default_variable(&rec->base, rec->mrk, VSA_MARKER_NUM);
}

// The marker commands of the swept-analyzer lists that need more than a typed row: reference marker and
// trace, position, level, marker-function band, N dB bandwidth and frequency counter. The row's validator
// has made the header's marker the current one.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "communication/scpi_sa_common.h"
#include "communication/scpi_sa_handlers.h"
#include "measure/mtd_result.h"
#include "method/await_until.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_trace.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/sa/parm_sa_marker.h"
#include "ui/base/remote_search.h"

using sa_remote::object;
using sa_remote::record;

namespace {

constexpr double kNotANumber = 9.91e37;

const scpi_choice_def_t num_choice[] = {{"1", 0}, {"2", 1}, {"3", 2}, {"4", 3}, {"5", 4}, {"6", 5},
                                        {"7", 6}, {"8", 7}, {"9", 8}, {"10", 9}, {nullptr, 0}};

const scpi_choice_def_t ad_trace[] = {{"RFSPectrum", 0}, {"DEMod", 1},     {"DAVerage", 2},   {"DMAXimum", 3},
                                      {"DMINimum", 4},   {"AFSPectrum", 5}, {nullptr, 0}};

// The mode's marker objects. The GUI thread deletes and replaces them under the model lock on a mode
// change: they are fetched under that lock and used only while it is held.
parm_marker* any_marker() { return object(&parm_system::marker); }
parm_sa_marker* sa_marker() { return dynamic_cast<parm_sa_marker*>(object(&parm_system::marker)); }

// Switches an unused current marker on: on the selected trace, as a normal marker, read off the last
// result of the open window when it is the window of the marker's mode (another mode's record has
// another layout). Takes the window's guard before the model lock, as every thread does.
void make_usable(parm_marker* m, parm_trace* t) {
  std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  if (m->mrk_cur->type != MARKER_TYPE_CLOSE) return;
  m->set_ref_tr(t->get_trace_idx(), -1);
  m->set_type(MARKER_TYPE_NORMAL, -1);
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  if (w && w->mtd_rst_data && w->wnd_mode_type == sa_remote::open_mode()) m->cal_marker(w->mtd_rst_data);
}

// A position-like number of the current marker: no unit, Hz on the frequency axis or seconds on the time
// axis. 0 with the value, or the error to record. Infinities are clamped by the setter's range.
int read_x(scpi_t* context, parm_marker* m, double* value) {
  scpi_number_parameter_t num{};
  if (!SCPI_ParamNumber(context, nullptr, &num, false)) return SCPI_ERROR_MISSING_PARAMETER;
  uint8_t x_type = MEAS_X_FREQ;
  if (m) {
    // The marker's read-out is rewritten by the GUI thread's marker reading, under the model lock.
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    x_type = m->run_cur->x_type;
  }
  const bool fits = num.unit == SCPI_UNIT_NONE || (num.unit == SCPI_UNIT_HERTZ && x_type == MEAS_X_FREQ) ||
                    (num.unit == SCPI_UNIT_SECONDS && x_type == MEAS_X_TIME);
  if (!fits || std::isnan(num.value)) return SCPI_ERROR_ILLEGAL_PARAMETER_VALUE;
  *value = std::isinf(num.value) ? std::copysign(DBL_MAX, num.value) : num.value;
  return 0;
}

// Runs a setter of the current marker (fetch()) on a position-like number; a refused value records -224.
template <class Fetch, class Set>
scpi_result_t set_x_like(scpi_t* context, Fetch fetch, Set set) {
  int rc;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    auto* m = fetch();
    double v = 0;
    if (int err = read_x(context, m, &v)) {
      record(context, err);
      return SCPI_RES_ERR;
    }
    if (!m) return SCPI_RES_OK;
    rc = set(*m, v);
  }
  if (rc == -22) {
    record(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  return SCPI_RES_OK;
}

// A level or position as text: a value without a reading (an infinity or not a number) goes out as 9.91e37
// with its sign, which every client parses.
double answerable(double v) { return std::isfinite(v) ? v : std::copysign(kNotANumber, v); }

// Answers a value read off the current marker (fetch()) under the model lock; without a marker object
// fails.
template <class Fetch, class Read>
scpi_result_t answer(scpi_t* context, Fetch fetch, Read read, bool record_missing) {
  double v;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    auto* m = fetch();
    if (!m || !m->run_cur) {
      if (record_missing) record(context, SCPI_ERROR_EXECUTION_ERROR);
      return SCPI_RES_ERR;
    }
    v = read(*m);
  }
  SCPI_ResultScientific(context, answerable(v));
  return SCPI_RES_OK;
}

}  // namespace

// ---- marker moves completed before the next command ----

// A search asked for while the window's trace is not a whole sweep of the settings in force (they just
// changed) is left to the GUI pass that brings the first such sweep, and waited for here (bounded by the
// sweep time; past it the search reads what is there), so the position and level answered next come
// from one trace.
void sa_markers_settle() {
  int bound_ms = 0;
  {
    std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    if (!w || w->wnd_mode_type != sa_remote::open_mode()) return;
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    parm_peak* pk = object(&parm_system::peak);
    const bool searching = pk && pk->peakSearch != PEAK_NONE;
    if (w->wnd_mode_type != SA || !searching || !w->mtd_rst_data ||
        remote_search::result_current(*w->mtd_rst_data)) {
      w->run_pending_search();
      return;
    }
    const double sweep_s = parm_sweep::get_swt();
    bound_ms = 2000 + static_cast<int>(3000 * (sweep_s > 0 && sweep_s < 10 ? sweep_s : 10));
    remote_search::wait_whole(true);
  }
  if (misc::await_until([] { return !remote_search::waits_whole(); }, bound_ms)) return;
  remote_search::wait_whole(false);
  std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d,no whole sweep for the search: it reads the trace as it is\r\n",
               __func__, __LINE__);
  std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  if (w && w->wnd_mode_type == sa_remote::open_mode()) w->run_pending_search();
}

int sa_pk_conti_settled(void* obj, double on) {
  const int ret = parm_peak::set_pkConti(obj, on);
  if (ret == 0 && on != 0) (void)parm_peak::set_pkSearch(obj, 0);
  sa_markers_settle();
  return ret;
}

// ---- reference and trace ----

namespace {

// A choice from "1" to "10" applied to the current marker once it is usable: a choice that cannot be read
// or that refused() names records -224 (the refusal then answers refused_result); without a marker or
// trace object nothing happens.
template <class Refused, class Act>
scpi_result_t marker_choice(scpi_t* context, scpi_result_t refused_result, Refused refused, Act act,
                            const scpi_choice_def_t* choices = num_choice) {
  int32_t choice = 0;
  if (!SCPI_ParamChoice(context, choices, &choice, true)) {
    record(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  {
    // The objects are used under the locks they are replaced under, the window's guard first.
    std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    parm_marker* m = any_marker();
    parm_trace* t = object(&parm_system::trace);
    if (!m || !t) return SCPI_RES_OK;
    if (refused(*m, *t, choice)) {
      record(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
      return refused_result;
    }
    make_usable(m, t);
    act(*m, static_cast<uint8_t>(choice));
  }
  sa_markers_settle();
  return SCPI_RES_OK;
}

}  // namespace

scpi_result_t SCPI_SetMkrRef(scpi_t* context) {
  // A marker cannot be its own reference.
  return marker_choice(
      context, SCPI_RES_ERR,
      [](parm_marker& m, parm_trace&, int32_t ref) { return ref >= m.get_mrk_num() || ref == m.get_cur_mrk(); },
      [](parm_marker& m, uint8_t ref) { m.set_ref_mk(ref); });
}

scpi_result_t SCPI_SetMkrTrace(scpi_t* context) {
  return marker_choice(
      context, SCPI_RES_OK, [](parm_marker&, parm_trace& t, int32_t trace) { return trace >= t.get_trace_num(); },
      [](parm_marker& m, uint8_t trace) { m.set_ref_tr(trace, -1); });
}

scpi_result_t SCPI_SetADMkrTrace(scpi_t* context) {
  return marker_choice(
      context, SCPI_RES_OK, [](parm_marker&, parm_trace& t, int32_t trace) { return trace >= t.get_trace_num(); },
      [](parm_marker& m, uint8_t trace) { m.set_ref_tr(trace, -1); }, ad_trace);
}

// ---- position and level ----

scpi_result_t SCPI_SetMkrXValue(scpi_t* context) {
  const scpi_result_t ret = set_x_like(context, any_marker, [](parm_marker& m, double v) { return m.set_x_val(v); });
  if (ret == SCPI_RES_OK) sa_markers_settle();
  return ret;
}

scpi_result_t SCPI_GetMkrXValue(scpi_t* context) {
  return answer(context, any_marker, [](parm_marker& m) { return m.run_cur->x_val_dis; }, false);
}

scpi_result_t SCPI_GetSAMkrYValue(scpi_t* context) {
  return answer(context, any_marker, [](parm_marker& m) {
    const auto* sa = dynamic_cast<const parm_sa_marker*>(&m);
    return sa && sa->mrk_cur_sa && sa->mrk_cur_sa->func_type != MARKER_FUN_CLOSE ? m.run_cur->func_val
                                                                                  : m.run_cur->y_val_dis;
  }, true);
}

scpi_result_t SCPI_GetMkrYValue(scpi_t* context) {
  return answer(context, any_marker, [](parm_marker& m) { return m.run_cur->y_val_dis; }, true);
}

// A level by its unit and the kind of trace the marker is on: a plain number as it reads; Hz on the FM
// audio spectrum in dBHz, on the FM waveform as it is; dBm on the RF spectrum.
scpi_result_t SCPI_SetADMkrYValue(scpi_t* context) {
  scpi_number_parameter_t num{};
  if (!SCPI_ParamNumber(context, nullptr, &num, false)) {
    record(context, SCPI_ERROR_MISSING_PARAMETER);
    return SCPI_RES_ERR;
  }
  int rc = 0;
  bool fits = true;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    parm_marker* m = any_marker();
    if (!m || !m->run_cur) return SCPI_RES_OK;
    const uint8_t y = m->run_cur->y_type;
    double v = num.value;
    if (num.unit == SCPI_UNIT_HERTZ && y == AMP_FREQ_LOG) {
      // A deviation of 0 or below has no level in dBHz.
      if (!(v > 0)) fits = false;
      else v = 20 * std::log10(v);
    } else {
      fits = num.unit == SCPI_UNIT_NONE || (num.unit == SCPI_UNIT_HERTZ && y == AMP_FREQ_LIN) ||
             (num.unit == SCPI_UNIT_VDBM && y == AMP_MAG_LOG);
    }
    if (std::isnan(v)) fits = false;
    if (fits) rc = m->set_y_val(std::isinf(v) ? std::copysign(DBL_MAX, v) : v);
  }
  if (!fits || rc == -22) {
    record(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
    return SCPI_RES_ERR;
  }
  sa_markers_settle();
  return SCPI_RES_OK;
}

// ---- marker-function band ----

scpi_result_t SCPI_SetMkrFuncSpan(scpi_t* context) {
  return set_x_like(context, sa_marker, [](parm_sa_marker& m, double v) { return m.set_band_span(v, nullptr, -1); });
}

scpi_result_t SCPI_SetMkrFuncL(scpi_t* context) {
  return set_x_like(context, sa_marker, [](parm_sa_marker& m, double v) { return m.set_band_left(v, nullptr, -1); });
}

scpi_result_t SCPI_SetMkrFuncR(scpi_t* context) {
  return set_x_like(context, sa_marker, [](parm_sa_marker& m, double v) { return m.set_band_right(v, nullptr, -1); });
}

scpi_result_t SCPI_GetMkrFuncSpan(scpi_t* context) {
  return answer(context, sa_marker,
                [](parm_sa_marker& m) { return m.mrk_cur_sa ? m.mrk_cur_sa->band_span : 0.0; }, false);
}

scpi_result_t SCPI_GetMkrFuncL(scpi_t* context) {
  return answer(context, sa_marker, [](parm_sa_marker& m) { return m.run_cur->band_left; }, false);
}

scpi_result_t SCPI_GetMkrFuncR(scpi_t* context) {
  return answer(context, sa_marker, [](parm_sa_marker& m) { return m.run_cur->band_right; }, true);
}

// ---- results ----

scpi_result_t SCPI_GetMkrNDBRes(scpi_t* context) {
  return answer(context, any_marker, [](parm_marker& m) { return m.run_cur->ndb_bw; }, true);
}

scpi_result_t SCPI_GetMkrCntRes(scpi_t* context) {
  bool on;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    parm_sa_marker* sa = sa_marker();
    if (!parm_system::getInstance() || !sa || !sa->mrk_str_sa) {
      record(context, SCPI_ERROR_EXECUTION_ERROR);
      return SCPI_RES_ERR;
    }
    on = sa->mrk_str_sa->count_sw;
  }
  double counted = kNotANumber;
  bool open = sa_remote::with_sa_result(sizeof(mtd_spec_result_t), [&](wnd_mode*, mtd_result_t* r) {
    if (on) counted = reinterpret_cast<const mtd_spec_result_t*>(r)->counter.counter;
  });
  if (!open) return SCPI_RES_OK;
  if (!std::isfinite(counted)) counted = kNotANumber;
  char text[48];
  int n = std::snprintf(text, sizeof text, "%-18.12e", counted);
  if (n > 0) SCPI_ResultCharacters(context, text, static_cast<size_t>(n) < sizeof text ? n : sizeof text - 1);
  return SCPI_RES_OK;
}

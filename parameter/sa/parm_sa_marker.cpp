// The SA markers: construction, the hooks of the common marker class, the marker functions, N dB and
// counter settings, band entries, marker-to, the zero-span switch, defaults, bounds and state keys.
#include "parameter/sa/parm_sa_marker.h"

#include <cmath>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_meas_keys.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/save_format.h"

// Indexed by the stored scale type, so the order must follow the scale constants; the function
// names below depend on their constants in the same way.
const char* const maker_scl_str[MRK_SCL_NUM] = {"Frequency", "Period", "Time", "Inv Time"};
const char* const maker_fun_str[MARKER_FUN_NUM] = {"Off", "Noise", "Power", "Dencity"};

namespace {

constexpr double NDB_MIN = -140, NDB_MAX = -0.01;        // dB
constexpr double GATE_MIN = 1e-6, GATE_MAX = 0.5;        // s
constexpr double GATE_AUTO = 0.1;                        // s
constexpr float NDB_DEFAULT = -3.01f;                    // dB
constexpr uint8_t TRACE_COUNT = TRACE_MAX;               // traces a marker may read
constexpr size_t RECORD_SIZE = sizeof(parm_sa_marker_t);  // what message 12 carries

double max_freq() { return parm_freq::max_freq(); }

}  // namespace

parm_sa_marker::parm_sa_marker(parm_sa_marker_t* rec)
    : parm_marker(&rec->base, rec->mrk, MARKER_MAX), mrk_str_sa(rec), mrk_list_sa(rec->sa), mrk_cur_sa(rec->sa) {
  // The bounds come first because the next two steps work from the record: variables_init sets the
  // current marker's pointer and the band edges, and update_str makes its texts from them.
  check_variable(rec);
  variables_init();
  update_str();
}

// Turns a marker argument into a list index: a negative value means the current marker, and other
// values pass through mod_idx.
uint8_t parm_sa_marker::pick(int8_t idx) const {
  return idx < 0 ? mod_idx(marker->curMarker) : mod_idx(static_cast<uint8_t>(idx));
}

void parm_sa_marker::variables_init() {
  parm_marker::variables_init();
  mrk_list_sa = mrk_str_sa->sa;
  mrk_cur_sa = &mrk_list_sa[mod_idx(marker->curMarker)];
  // The run-time state is not stored but rebuilt from the record. The axis type follows the span
  // now in force, and so does the scale of a marker in automatic scale; a scale chosen by hand
  // stays.
  const bool zero = parm_freq::is_zero_span();
  for (uint8_t i = 0; i < marker->mrk_num; i++) {
    if (mrk_list_sa[i].scl_auto) mrk_list_sa[i].scl_type = zero ? MRK_SCL_TIME : MRK_SCL_FREQ;
    run_list[i].x_type = zero ? MEAS_X_TIME : MEAS_X_FREQ;
    run_list[i].ndb_pos[0] = run_list[i].ndb_pos[1] = 0;
    run_list[i].x_pos = 0;
    band_edges(i);
  }
}

void parm_sa_marker::update_str() {
  parm_marker::update_str();
  band_texts();
  str_ndb = log_to_str(mrk_cur_sa->NdB, "dB", 2);
  str_count_gate = time_to_str(mrk_str_sa->count_gate, 3);
}

uint8_t parm_sa_marker::get_scl_type(uint8_t idx) { return mrk_list_sa[mod_idx(idx)].scl_type; }

uint8_t parm_sa_marker::get_func_type(uint8_t idx) { return mrk_list_sa[mod_idx(idx)].func_type; }

std::string parm_sa_marker::get_mrk_scale(uint8_t idx) const {
  const uint8_t s = mrk_list_sa[mod_idx(idx)].scl_type;
  // A type beyond the table shows the first name instead of reading past the end.
  return maker_scl_str[s < MRK_SCL_NUM ? s : 0];
}

std::string parm_sa_marker::get_mrk_func(uint8_t idx) const {
  const uint8_t f = mrk_list_sa[mod_idx(idx)].func_type;
  return maker_fun_str[f < MARKER_FUN_NUM ? f : 0];
}

freq_t parm_sa_marker::get_freq(uint8_t cur_mrk) {
  const uint8_t i = mod_idx(cur_mrk);
  // On the time axis x_arg is a time, so the frequency of such a marker is the centre frequency.
  return run_list[i].x_type == MEAS_X_TIME ? parm_freq::get_center() : mrk_list[i].x_arg;
}

// The edges are derived values and must be worked out again after each change of position or span.
// A marker at 100 MHz with a span of 10 MHz gets 95 MHz and 105 MHz.
void parm_sa_marker::band_edges(uint8_t idx) {
  const double x = mrk_list[idx].x_arg, half = mrk_list_sa[idx].band_span / 2;
  run_list[idx].band_left = x - half;
  run_list[idx].band_right = x + half;
}

void parm_sa_marker::band_texts() {
  band_to_str(mod_idx(marker->curMarker), &str_band_span, &str_band_left, &str_band_right);
}

// ---- messages to the engine ---------------------------------------------------------------------------

void parm_sa_marker::send_counter(uint8_t idx) { mtd_msg_marker_counter(mrk_str_sa->count_sw, idx, get_freq(idx)); }

// The SA part of the record: the RTSA record begins with it, and the SA engine takes exactly this size.
void parm_sa_marker::send_record() { mtd_msg_marker(mrk_str_sa, RECORD_SIZE); }

// ---- hooks of the common markers ----------------------------------------------------------------------

void parm_sa_marker::set_cur_extra(uint8_t idx) {
  // The pointer moves first, because the texts and the N dB and scale setters go through it. A
  // running counter then follows to the newly selected marker.
  mrk_cur_sa = &mrk_list_sa[idx];
  if (mrk_str_sa->count_sw) send_counter(idx);
  send_record();
}

void parm_sa_marker::set_type_extra(uint8_t old_type, uint8_t new_type, uint8_t idx) {
  if (new_type == MARKER_TYPE_NORMAL || new_type == MARKER_TYPE_DELTA) {
    // An opened marker starts without a band, which lets set_function give it a default one. A
    // change between normal and delta keeps the band it has.
    if (old_type == MARKER_TYPE_CLOSE) {
      mrk_list_sa[idx].band_span = 0;
      band_edges(idx);
    }
    return;
  }
  (void)set_ndb_sw(false, static_cast<int8_t>(idx));
  // Any other type ends N dB and the function. Both calls pass the "off" value, which skips their
  // own set_type calls, so this hook is not entered again from here.
  set_function(MARKER_FUN_CLOSE, static_cast<int8_t>(idx));
}

void parm_sa_marker::set_ref_tr_extra(uint8_t tr, uint8_t idx) {
  (void)tr, (void)idx;
  send_record();
}

void parm_sa_marker::set_close_all_extra() {
  // Clears the measurement switches in the record directly; the band spans and N dB levels stay
  // for later use.
  for (uint8_t i = 0; i < marker->mrk_num; i++) {
    mrk_list_sa[i].ndb_sw = false;
    mrk_list_sa[i].func_type = MARKER_FUN_CLOSE;
  }
  mrk_str_sa->count_sw = false;
}

// The edges are computed from x_arg, not from the x passed in, so the position must be stored
// before this hook runs. The counter message and the texts concern the current marker alone.
void parm_sa_marker::set_x_extra(double x, uint8_t idx) {
  const bool cur = idx == mod_idx(marker->curMarker);
  if (cur && mrk_str_sa->count_sw) mtd_msg_marker_counter(true, idx, x);
  band_edges(idx);
  if (cur) band_texts();
}

// ---- functions, N dB, counter -------------------------------------------------------------------------

void parm_sa_marker::set_function(uint8_t func, int8_t idx) {
  // A marker function and N dB exclude each other: choosing a function here switches N dB off, and
  // set_ndb_sw closes the function when it switches N dB on.
  const uint8_t i = pick(idx);
  mrk_sa_attr_t& a = mrk_list_sa[i];
  if (func != MARKER_FUN_CLOSE) {
    // A closed marker is opened before the band test below, because the type hook sets the band of
    // an opening marker to 0.
    if (mrk_list[i].type == MARKER_TYPE_CLOSE) set_type(MARKER_TYPE_NORMAL, static_cast<int8_t>(i));
    a.ndb_sw = false;
    // A new function gets a band of a twentieth of the axis.
    if (a.func_type == MARKER_FUN_CLOSE && a.band_span == 0) {
      // An axis from 1 GHz to 3 GHz gives a band of 2 GHz / 20 = 100 MHz. A band that already has
      // a width is kept.
      double lo = 0, hi = 0;
      get_meas_x(&lo, &hi, nullptr, nullptr, i);
      (void)set_band_span_real((hi - lo) / 20, static_cast<int8_t>(i));
    }
  }
  // Stored last, as the band test needs the previous function to tell a new one from a change.
  a.func_type = func;
}

bool parm_sa_marker::set_ndb_sw(bool on, int8_t idx) {
  const uint8_t i = pick(idx);
  mrk_list_sa[i].ndb_sw = on;
  if (on) {
    // This leaves the ndb_sw just set alone, since set_function clears it for a real function and
    // not for MARKER_FUN_CLOSE.
    set_function(MARKER_FUN_CLOSE, static_cast<int8_t>(i));
    set_type(MARKER_TYPE_NORMAL, static_cast<int8_t>(i));
  }
  return on;
}

int parm_sa_marker::set_ndb(double db, std::string* out) {
  if (std::isnan(db)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  mrk_cur_sa->NdB = static_cast<amp_t>(parm_clamp::bound(db, NDB_MIN, NDB_MAX, ret));
  // Entering a level also starts the measurement if it was off. An entry of 3 is stored as -0.01
  // and returned as clamped.
  if (!mrk_cur_sa->ndb_sw) (void)set_ndb_sw(true, -1);
  str_ndb = log_to_str(mrk_cur_sa->NdB, "dB", 2);
  parm_clamp::report(ret, out, str_ndb);
  return ret;
}

bool parm_sa_marker::set_count_sw(bool on, bool force) {
  // An unchanged state sends no message unless force asks for it.
  if (!force && on == mrk_str_sa->count_sw) return on;
  mrk_str_sa->count_sw = on;
  const uint8_t cur = mod_idx(marker->curMarker);
  // send_counter reads the switch from the record, so the new state has to be stored before this
  // call.
  send_counter(cur);
  if (on) {
    set_function(MARKER_FUN_CLOSE, -1);
    set_type(MARKER_TYPE_NORMAL, -1);
  }
  return on;
}

bool parm_sa_marker::set_count_autogate_sw(bool on, bool force) {
  (void)force;
  mrk_str_sa->auto_gate = on;
  // Switching on sets the gate to 0.1 s and updates the hardware. Switching off keeps the gate in
  // force, so there is nothing to update.
  if (on) {
    mrk_str_sa->count_gate = GATE_AUTO;
    update_str();
    update_fpga();
  }
  return on;
}

int parm_sa_marker::set_count_gate(double sec, std::string* out) {
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  mrk_str_sa->count_gate = parm_clamp::bound(sec, GATE_MIN, GATE_MAX, ret);
  // With the flag left on, the next check_variable would put the gate back to 0.1 s and lose the
  // entry.
  mrk_str_sa->auto_gate = false;
  update_fpga();
  str_count_gate = time_to_str(mrk_str_sa->count_gate, 3);
  parm_clamp::report(ret, out, str_count_gate);
  return ret;
}

void parm_sa_marker::set_counter_meas(uint8_t counter_mk, double counter) {
  // A result for another marker is dropped, so the text stays with the current one.
  if (counter_mk != mod_idx(marker->curMarker)) return;
  // Negative or not a number: nothing counted.
  counter_str = !(counter >= 0) ? "----------" : freq_to_str_by_preci(counter + parm_freq::get_offset(), -3);
}

// ---- band ---------------------------------------------------------------------------------------------

// Not limited with -169: a span beyond twice the maximum frequency has nothing more to show.
int parm_sa_marker::set_band_span_real(double span, int8_t idx) {
  if (std::isnan(span)) return parm_clamp::NOT_A_NUMBER;
  const uint8_t i = pick(idx);
  const double top = 2 * max_freq();
  // A negative span becomes 0, which puts both edges on the marker.
  mrk_list_sa[i].band_span = span < 0 ? 0 : span > top ? top : span;
  band_edges(i);
  if (i == mod_idx(marker->curMarker)) band_texts();
  return 0;
}

// The moving edge goes to v, the other edge stays: the marker sits halfway between them.
int parm_sa_marker::set_band_edge_real(double v, int8_t idx, bool left) {
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  const uint8_t i = pick(idx);
  // With edges at 90 and 110, moving the left one to 70 keeps 110 fixed: the marker goes to 110 +
  // (70 - 110) / 2 = 90 and the span becomes 40, giving 70 and 110.
  const double fixed = left ? run_list[i].band_right : run_list[i].band_left;
  // An edge cannot pass the other one; it stops there and the band closes to zero width.
  if (left ? v > fixed : v < fixed) v = fixed;
  int ret = 0;
  const double x = parm_clamp::bound(fixed + (v - fixed) / 2, 0, max_freq(), ret);
  // The span is taken from the bounded position, so the fixed edge holds even when the marker was
  // limited. It is stored before the move because the position hook rebuilds the edges from it.
  mrk_list_sa[i].band_span = std::fabs(fixed - x) * 2;
  (void)set_x_real(x, static_cast<int8_t>(i));
  return ret;
}

int parm_sa_marker::set_band_left_real(double v, int8_t idx) { return set_band_edge_real(v, idx, true); }

int parm_sa_marker::set_band_right_real(double v, int8_t idx) { return set_band_edge_real(v, idx, false); }

int parm_sa_marker::set_band_edge(double v, std::string* out, int8_t idx, bool left) {
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  const uint8_t i = pick(idx);
  // set_x_process works on v in place, and the edge is set from what it leaves there. Either step
  // may clamp, so the result below joins both codes.
  const int entry = set_x_process(&v, i);
  const int edge = set_band_edge_real(v, static_cast<int8_t>(i), left);
  if (edge == parm_clamp::NOT_A_NUMBER) return edge;
  const int ret = entry == parm_clamp::CLAMPED || edge == parm_clamp::CLAMPED ? parm_clamp::CLAMPED : 0;
  parm_clamp::report(ret, out, left ? str_band_left : str_band_right);
  return ret;
}

int parm_sa_marker::set_band_left(double v, std::string* out, int8_t idx) { return set_band_edge(v, out, idx, true); }

int parm_sa_marker::set_band_right(double v, std::string* out, int8_t idx) {
  return set_band_edge(v, out, idx, false);
}

// ---- marker to, scales, zero span ---------------------------------------------------------------------

void parm_sa_marker::set_mrk_to(uint8_t mkto) {
  const uint8_t cur = mod_idx(marker->curMarker);
  const MkSetData_t& m = mrk_list[cur];
  if (m.type == MARKER_TYPE_CLOSE) return;
  if (mkto == MARKER_TO_REF) {
    // Only a level the marker has read can become the reference.
    parm_ampt* a = parm_ampt::getInstance();
    if (a && std::isfinite(run_list[cur].y_val)) (void)a->set_ref(run_list[cur].y_val);
    return;
  }
  parm_freq* f = parm_freq::getInstance();
  // In zero span the marker position is a time and cannot serve as a frequency.
  if (!f || parm_freq::is_zero_span()) return;
  // Centre, start and stop are given the position with the frequency offset added. The step is
  // given the position or distance without it.
  const double x = m.x_arg, shown = x + parm_freq::get_offset();
  switch (mkto) {
    case MARKER_TO_CENTER: (void)f->set_center(shown); break;
    // A delta marker at 110 MHz with its reference at 100 MHz gives a step of 10 MHz; another type
    // gives its whole position.
    case MARKER_TO_CENTER_STEP:
      (void)f->set_step(m.type == MARKER_TYPE_DELTA ? x - mrk_list[ref_of(cur)].x_arg : x);
      break;
    case MARKER_TO_START: (void)f->set_start(shown); break;
    case MARKER_TO_STOP: (void)f->set_stop(shown); break;
    default: break;
  }
}

void parm_sa_marker::set_scale_type(uint8_t type) {
  mrk_cur_sa->scl_type = type < MRK_SCL_NUM ? type : uint8_t{MRK_SCL_FREQ};
  // A scale chosen by hand ends the automatic one, so a later change of axis does not replace it.
  mrk_cur_sa->scl_auto = false;
  str_x = x_arg_to_str(mod_idx(marker->curMarker));
  update_str();
}

bool parm_sa_marker::set_scale_auto(bool on) {
  mrk_cur_sa->scl_auto = on;
  // Switching the automatic scale off keeps the present scale.
  if (on) {
    mrk_cur_sa->scl_type = parm_freq::is_zero_span() ? MRK_SCL_TIME : MRK_SCL_FREQ;
    str_x = x_arg_to_str(mod_idx(marker->curMarker));
  }
  return on;
}

void parm_sa_marker::sync_mrk_x_type(bool zero_span) {
  const double swt = parm_sweep::get_swt();
  const double start = parm_freq::get_start();
  // Entering: the span before zero span; leaving: the span now in force.
  const double span = zero_span ? parm_freq::get_lastspan() : parm_freq::get_span();
  const double F = max_freq();
  // Positions and bands are converted in place, so this must run once per change of axis; a second
  // run in the same direction would treat times as frequencies or the reverse.
  for (uint8_t i = 0; i < marker->mrk_num; i++) {
    mrk_sa_attr_t& a = mrk_list_sa[i];
    double& x = mrk_list[i].x_arg;
    if (zero_span) {
      if (a.scl_auto) a.scl_type = MRK_SCL_TIME;
      // The relative place on the axis is kept: with start 1 GHz, span 2 GHz and a 40 ms sweep,
      // 1.5 GHz becomes 0.25 * 40 ms = 10 ms. Leaving with the same values turns 10 ms back into
      // 1.5 GHz.
      x = (x - start) / span * swt;
      a.ndb_sw = false;
      // A band is a distance, so it is scaled without the start: 500 MHz of a 2 GHz span becomes
      // 10 ms of 40 ms.
      a.band_span = a.band_span / span * swt;
    } else {
      if (a.scl_auto) a.scl_type = MRK_SCL_FREQ;
      x = x / swt * span + start;
      if (x > F) x = F;
      a.band_span = a.band_span / swt * span;
    }
    run_list[i].x_type = zero_span ? MEAS_X_TIME : MEAS_X_FREQ;
    // Last in the loop, because the edges need both the converted position and the converted band.
    band_edges(i);
  }
  update_str();
}

int parm_sa_marker::sync_mrk_with_span(void* obj, double span) {
  auto* m = static_cast<parm_sa_marker*>(obj);
  // The span value itself tells what happened: negative means zero span is entered, and more than
  // 1 Hz above the maximum frequency means it is left. A span in between leaves the markers alone,
  // as does a value that is not a number.
  if (!m || std::isnan(span)) return 0;
  if (span < 0)
    m->sync_mrk_x_type(true);
  else if (span > max_freq() + 1)
    m->sync_mrk_x_type(false);
  return 0;
}

// ---- keypad and knob twins ----------------------------------------------------------------------------

namespace {

// Shared by the static forms: it turns the untyped pointer back into the marker object, and a null
// pointer gives -1 without running the action.
template <typename F>
int on_marker(void* obj, F act) {
  return obj ? act(*static_cast<parm_sa_marker*>(obj)) : -1;
}

}  // namespace

int parm_sa_marker::set_ndb(void* obj, double db, std::string* out) {
  return on_marker(obj, [db, out](parm_sa_marker& m) { return m.set_ndb(db, out); });
}

int parm_sa_marker::set_count_gate(void* obj, double sec, std::string* out) {
  return on_marker(obj, [sec, out](parm_sa_marker& m) { return m.set_count_gate(sec, out); });
}

int parm_sa_marker::set_band_span(void* obj, double v, std::string* out) {
  return on_marker(obj, [v, out](parm_sa_marker& m) { return m.set_band_span(v, out, -1); });
}

int parm_sa_marker::set_band_left(void* obj, double v, std::string* out) {
  return on_marker(obj, [v, out](parm_sa_marker& m) { return m.set_band_left(v, out, -1); });
}

int parm_sa_marker::set_band_right(void* obj, double v, std::string* out) {
  return on_marker(obj, [v, out](parm_sa_marker& m) { return m.set_band_right(v, out, -1); });
}

int parm_sa_marker::set_ndb_dirkey(void* obj, uint32_t key) {
  return on_marker(obj, [key](parm_sa_marker& m) {
    double step = 0;
    switch (key) {
      case PARM_KEY_UP: step = 1; break;
      case PARM_KEY_DOWN: step = -1; break;
      case PARM_KEY_RIGHT: step = 0.1; break;
      case PARM_KEY_LEFT: step = -0.1; break;
      // Another key returns before set_ndb, which would otherwise switch N dB on.
      default: return 0;
    }
    // Up from -3.01 gives -2.01, and up from -0.5 would give 0.5 and is held at -0.01.
    return m.set_ndb(m.mrk_cur_sa->NdB + step);
  });
}

int parm_sa_marker::set_band_span_dirkey(void* obj, uint32_t key) {
  return on_marker(obj, [key](parm_sa_marker& m) {
    const uint8_t cur = m.mod_idx(m.marker->curMarker);
    // The width is stepped by the rule used for marker positions, then bounded like any other
    // span.
    return m.set_band_span_real(m.set_x_dirkey_rule(m.mrk_cur_sa->band_span, cur, key), -1);
  });
}

int parm_sa_marker::set_band_left_dirkey(void* obj, uint32_t key) {
  return on_marker(obj, [key](parm_sa_marker& m) {
    const uint8_t cur = m.mod_idx(m.marker->curMarker);
    // The step starts from the computed edge, already in axis units, so it goes to the real setter
    // and bypasses set_x_process.
    return m.set_band_left_real(m.set_x_dirkey_rule(m.run_list[cur].band_left, cur, key), -1);
  });
}

int parm_sa_marker::set_band_right_dirkey(void* obj, uint32_t key) {
  return on_marker(obj, [key](parm_sa_marker& m) {
    const uint8_t cur = m.mod_idx(m.marker->curMarker);
    return m.set_band_right_real(m.set_x_dirkey_rule(m.run_list[cur].band_right, cur, key), -1);
  });
}

int parm_sa_marker::set_count_gate_dirkey(void* obj, uint32_t key) {
  return on_marker(obj, [key](parm_sa_marker& m) {
    // The gate borrows the step rule of the sweep time. Going through set_count_gate also ends the
    // automatic gate.
    return m.set_count_gate(parm_sweep::swt_step_rule(m.mrk_str_sa->count_gate, key));
  });
}

// ---- record -------------------------------------------------------------------------------------------

void parm_sa_marker::default_variable(parm_sa_marker_t* rec) {
  parm_marker::default_variable(&rec->base, rec->mrk, MARKER_MAX);
  // The values follow the member order of mrk_sa_attr_t: no band, -3.01 dB, N dB off, frequency
  // scale, automatic scale on, no function. A change of that order must be repeated here.
  for (mrk_sa_attr_t& a : rec->sa) a = mrk_sa_attr_t{0, NDB_DEFAULT, false, MRK_SCL_FREQ, true, MARKER_FUN_CLOSE};
  rec->count_sw = false;
  rec->auto_gate = true;
  rec->count_gate = GATE_AUTO;
}

void parm_sa_marker::check_variable(parm_sa_marker_t* rec) {
  parm_marker::check_variable(&rec->base, rec->mrk, MARKER_MAX, TRACE_COUNT);
  const double top = 2 * max_freq();
  for (mrk_sa_attr_t& a : rec->sa) {
    // An unknown function becomes the last one, whereas an unknown scale below falls back to
    // frequency.
    if (a.func_type > MARKER_FUN_DEN) a.func_type = MARKER_FUN_DEN;
    // Only a negative span is unusable: a band below 1 s on the time axis is a real band.
    if (a.band_span < 0) a.band_span = 0;
    // The same upper limit as in set_band_span_real, so a band accepted there passes unchanged
    // while the maximum frequency stays the same.
    if (a.band_span > top) a.band_span = top;
    if (a.NdB < NDB_MIN) a.NdB = static_cast<amp_t>(NDB_MIN);
    if (a.NdB > NDB_MAX) a.NdB = static_cast<amp_t>(NDB_MAX);
    if (a.scl_type > MRK_SCL_INVTM) a.scl_type = MRK_SCL_FREQ;
  }
  // While the gate is automatic, the stored time has no say and is replaced.
  if (rec->auto_gate) rec->count_gate = GATE_AUTO;
  if (rec->count_gate < GATE_MIN) rec->count_gate = GATE_MIN;
  if (rec->count_gate > GATE_MAX) rec->count_gate = GATE_MAX;
}

int parm_sa_marker::save_state(FILE* fp, const parm_sa_marker_t* rec) {
  if (parm_marker::save_state(fp, &rec->base, rec->mrk) != 0) return -5;
  // The record has room for MARKER_MAX markers, so a larger stored count must not lead the loop
  // past it.
  const int n = rec->base.mrk_num < MARKER_MAX ? rec->base.mrk_num : MARKER_MAX;
  for (int i = 0; i < n; i++) {
    const mrk_sa_attr_t& a = rec->sa[i];
    // Keys carry the marker index from 0. They must match those in load_state letter for letter,
    // since a key not found there ends the load with -5.
    if (save_ops::save_key_var(fp, parm_keys::make("marker[%d]_func:", i), a.func_type) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("marker[%d]_x_scale:", i), a.scl_type) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("marker[%d]_auto_xcale:", i), a.scl_auto) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("marker[%d]_sa_band_span:", i), a.band_span) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("marker[%d]_sa_ndb_ena:", i), a.ndb_sw) != 0) return -5;
    if (save_ops::save_key_var(fp, parm_keys::make("marker[%d]_sa_ndb:", i), a.NdB) != 0) return -5;
  }
  if (save_ops::save_key_var(fp, "marker_sa_cnt_ena:", rec->count_sw) != 0) return -5;
  if (save_ops::save_key_var(fp, "marker_sa_cnt_auto_gate:", rec->auto_gate) != 0) return -5;
  if (save_ops::save_key_var(fp, "marker_sa_cnt_gate:", rec->count_gate) != 0) return -5;
  return 0;
}

int parm_sa_marker::load_state(const char* buff, size_t size, parm_sa_marker_t* rec) {
  // The common loader holds the count to the ten markers the record has room for.
  if (parm_marker::load_state(buff, size, &rec->base, rec->mrk, MARKER_MAX) != 0) return -5;
  for (int i = 0; i < rec->base.mrk_num; i++) {
    mrk_sa_attr_t& a = rec->sa[i];
    // Values go straight into the record, so after a -5 the fields read before the missing key may
    // already have changed and have not been checked.
    if (save_ops::load_key_varx(buff, size, parm_keys::make("marker[%d]_func:", i), a.func_type) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("marker[%d]_x_scale:", i), a.scl_type) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("marker[%d]_auto_xcale:", i), a.scl_auto) != 0)
      return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("marker[%d]_sa_band_span:", i), a.band_span) != 0)
      return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("marker[%d]_sa_ndb_ena:", i), a.ndb_sw) != 0) return -5;
    if (save_ops::load_key_varx(buff, size, parm_keys::make("marker[%d]_sa_ndb:", i), a.NdB) != 0) return -5;
  }
  if (save_ops::load_key_varx(buff, size, "marker_sa_cnt_ena:", rec->count_sw) != 0) return -5;
  // Files from before the auto gate: the gate follows automatically.
  if (save_ops::load_key_varx(buff, size, "marker_sa_cnt_auto_gate:", rec->auto_gate) != 0) rec->auto_gate = true;
  // The gate key is required even when the automatic gate is on. For a file without the auto-gate
  // key, the check below then replaces the loaded time with 0.1 s.
  if (save_ops::load_key_varx(buff, size, "marker_sa_cnt_gate:", rec->count_gate) != 0) return -5;
  // Runs after all keys, because the gate check depends on the final auto_gate.
  check_variable(rec);
  return 0;
}

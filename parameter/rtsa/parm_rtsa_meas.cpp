/*
 * Holds the density and spectrogram settings in the caller's record and keeps a display text for
 * each number. A typical setter refuses NaN, clamps the value, stores it, rebuilds the texts with
 * update_str and only then reports, because the report hands out the text of the stored value.
 * Persistence changes also go to the hardware and a line selection goes out as a message. Knob
 * handlers work out a new value and pass it to the matching setter, so the limits are applied
 * there. The static entries take an untyped object pointer, return -1 when it is null and
 * otherwise forward to the member. Loaded records go through separate check functions with similar
 * bounds.
 */
#include "parameter/rtsa/parm_rtsa_meas.h"

#include <cmath>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/sync_msg.h"

namespace {

constexpr double persist_min = 0.032, persist_max = 10;  // s
constexpr double hue_high_min = 0.1, hue_max = 100;      // %
constexpr double hue_gap = 0.1;                          // % between the lowest and the highest hue
constexpr double nonlinear_max = 100;
constexpr double ref_hue_max = 359.9;  // degrees
constexpr uint8_t hue_pos_min = 10, hue_pos_max = 100;
constexpr uint8_t hue_pos_gap = 10;  // % between the bottom and the reference position

// The knob on a density hue: 5 % coarse, 1 % fine, 0.1 % fine at or below 1 %.
double hue_step(double v, uint32_t key) {
  // The fine step depends on the value before the step: right from 1 gives 1.1, but right from 1.1
  // gives 2.1. A key other than up, down or right counts as left.
  const double fine = v <= 1 ? 0.1 : 1;
  switch (key) {
    case PARM_KEY_UP: return v + 5;
    case PARM_KEY_DOWN: return v - 5;
    case PARM_KEY_RIGHT: return v + fine;
    default: return v - fine;
  }
}

// The knob on a hue position: up and left lower it, down and right raise it, within a byte.
uint8_t hue_pos_step(uint8_t v, uint32_t key) {
  // Stopping at 0 and 255 keeps the byte from wrapping round, which would throw the position to
  // the other end; the setters then apply the narrower limits.
  switch (key) {
    case PARM_KEY_UP:
    case PARM_KEY_LEFT: return v > 0 ? v - 1 : 0;
    case PARM_KEY_DOWN:
    case PARM_KEY_RIGHT: return v < 255 ? v + 1 : 255;
    default: return v;
  }
}

parm_rtsa_meas* obj_of(void* obj) { return static_cast<parm_rtsa_meas*>(obj); }

}  // namespace

// Settings are read and written in place, so p must not be null and the record must outlive the
// object. The record is brought within bounds here, while the view texts stay empty until
// update_str runs.
parm_rtsa_meas::parm_rtsa_meas(parm_rtsa_meas_t* p) : parm_meas(&p->base), pdata(p) {
  limit_save_name = "limit_rtsa";
  variable_check(pdata);
  variables_init();
}

parm_rtsa_meas::~parm_rtsa_meas() = default;

void parm_rtsa_meas::update_str() {
  parm_meas::update_str();
  const parm_meas_density_t& d = pdata->density;
  const parm_meas_spectrogram_t& s = pdata->spectrogram;
  str_density_persist = time_to_str(d.persist, 3);
  str_density_hue_nonlinear = doub_to_str(d.hue_nonlinear, 1);
  str_density_high_hue = doub_to_str(d.high_hue, 1);
  str_density_low_hue = doub_to_str(d.low_hue, 1);
  str_spectrogram_ref_hue = doub_to_str(s.ref_hue, 1);
  // The index counts from 0 and the display from 1; widening first keeps the addition from
  // wrapping. Shown as time, the number is multiplied by the acquisition time: index 2 at 50 ms
  // reads 150 ms. That text follows a new acquisition time only when update_str runs again.
  const uint64_t number = uint64_t(s.trace_idx) + 1;
  str_spectrogram_trace = s.trace_unit_number ? std::to_string(number)
                                              : time_to_str(double(number) * parm_sweep::get_swt(), 3);
  str_spectrogram_ref_hue_pos = std::to_string(s.ref_hue_pos);
  str_spectrogram_bottom_hue_pos = std::to_string(s.bottom_hue_pos);
}

// ---- density ---------------------------------------------------------------------------------------------

int parm_rtsa_meas::set_density_persistence(double sec, std::string* out) {
  if (std::isnan(sec)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  pdata->density.persist = static_cast<float>(parm_clamp::bound(sec, persist_min, persist_max, ret));
  // Must come before the report, which would otherwise hand out the text of the previous value.
  update_str();
  update_fpga();
  parm_clamp::report(ret, out, str_density_persist);
  return ret;
}

bool parm_rtsa_meas::set_density_persist_inf(bool on) {
  // The finite persistence time is kept, so switching this off brings it back into use.
  pdata->density.persist_inf = on;
  update_fpga();
  return on;
}

void parm_rtsa_meas::set_density_hue_palettes_select(uint8_t palette) {
  pdata->density.palettes = palette < RTSA_PALETTE_NUM ? palette : RTSA_PALETTE_NUM - 1;
}

bool parm_rtsa_meas::set_density_hue_truncate(bool on) {
  pdata->density.hue_truncate = on;
  return on;
}

int parm_rtsa_meas::set_density_high_hue(float pct, std::string* out) {
  if (std::isnan(pct)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // The lowest hue is then set again to its own value, so that it is checked against the new upper
  // end: lowering the highest hue to 20 with the lowest at 30 moves the lowest to 19.9. That
  // correction is not reported; the result code concerns the highest hue alone.
  pdata->density.high_hue = static_cast<float>(parm_clamp::bound(pct, hue_high_min, hue_max, ret));
  (void)set_density_low_hue(pdata->density.low_hue, nullptr);
  update_str();
  parm_clamp::report(ret, out, str_density_high_hue);
  return ret;
}

int parm_rtsa_meas::set_density_low_hue(float pct, std::string* out) {
  if (std::isnan(pct)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  double v = pct;
  const double high = pdata->density.high_hue;
  // An entry above the highest hue does not stop at it but lands 0.1 below: 60 with the highest
  // hue at 50 stores 49.9.
  if (v > high) {
    v = high - hue_gap;
    ret = parm_clamp::CLAMPED;
  }
  if (v < 0) {
    v = 0;
    ret = parm_clamp::CLAMPED;
  }
  pdata->density.low_hue = static_cast<float>(v);
  update_str();
  parm_clamp::report(ret, out, str_density_low_hue);
  return ret;
}

int parm_rtsa_meas::set_density_hue_nonlinear(float v, std::string* out) {
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  pdata->density.hue_nonlinear = static_cast<float>(parm_clamp::bound(v, -nonlinear_max, nonlinear_max, ret));
  update_str();
  parm_clamp::report(ret, out, str_density_hue_nonlinear);
  return ret;
}

int parm_rtsa_meas::set_density_persistence_dirkey(uint32_t key) {
  // Steps in the same way as the sweep time; the setter then holds the result within the
  // persistence limits.
  return set_density_persistence(parm_sweep::swt_step_rule(pdata->density.persist, key));
}

int parm_rtsa_meas::set_density_highest_hue_dirkey(uint32_t key) {
  return set_density_high_hue(static_cast<float>(hue_step(pdata->density.high_hue, key)));
}

int parm_rtsa_meas::set_density_lowest_hue_dirkey(uint32_t key) {
  return set_density_low_hue(static_cast<float>(hue_step(pdata->density.low_hue, key)));
}

// ---- spectrogram -----------------------------------------------------------------------------------------

int parm_rtsa_meas::set_spectrogram_trace(uint32_t n, std::string* out) {
  int ret = 0;
  uint32_t idx = 0;
  // Number 1 selects index 0 and 8192 selects index 8191. Zero is caught first, since n - 1 would
  // wrap to a huge index.
  if (n == 0) {
    ret = parm_clamp::CLAMPED;
  } else if (n > RTSA_SPECTRO_LINES) {
    idx = RTSA_SPECTRO_LINES - 1;
    ret = parm_clamp::CLAMPED;
  } else {
    idx = n - 1;
  }
  pdata->spectrogram.trace_idx = idx;
  // Sent on each call, even when the index has not changed, so selecting the same line again
  // repeats the message.
  mtd_spectrogram_trace(idx);
  update_str();
  parm_clamp::report(ret, out, str_spectrogram_trace);
  return ret;
}

void parm_rtsa_meas::mtd_spectrogram_trace(uint32_t idx) {
  // Leaves the record alone; set_spectrogram_trace is the call that both stores and sends.
  msg_send_value(SYNC_MSG_RTSA_SPECTRO, &idx, sizeof(idx), __func__);
}

bool parm_rtsa_meas::set_spectrogram_trace_unit(bool by_number) {
  // Changes only how the selected line is written, by number or by time; the selection stays and
  // nothing is sent.
  pdata->spectrogram.trace_unit_number = by_number;
  update_str();
  return by_number;
}

bool parm_rtsa_meas::set_spectrogram_couple_mk(bool on) {
  pdata->spectrogram.couple_mk_trace = on;
  return on;
}

int parm_rtsa_meas::set_spectrogram_ref_hue(float deg, std::string* out) {
  if (std::isnan(deg)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // The hue is an angle but does not wrap round: 360 is stored as 359.9 and reported as clamped.
  pdata->spectrogram.ref_hue = static_cast<float>(parm_clamp::bound(deg, 0, ref_hue_max, ret));
  update_str();
  parm_clamp::report(ret, out, str_spectrogram_ref_hue);
  return ret;
}

int parm_rtsa_meas::set_spectrogram_ref_hue_pos(uint8_t pct, std::string* out) {
  int ret = 0;
  pdata->spectrogram.ref_hue_pos = static_cast<uint8_t>(parm_clamp::bound(pct, hue_pos_min, hue_pos_max, ret));
  update_str();
  parm_clamp::report(ret, out, str_spectrogram_ref_hue_pos);
  return ret;
}

int parm_rtsa_meas::set_spectrogram_bottom_hue_pos(uint8_t pct, std::string* out) {
  int ret = 0;
  // Signed arithmetic, so that the reference minus the gap cannot wrap in a byte. With the
  // reference at 60, an entry of 55 becomes 50; with the reference at 10, only 0 is left.
  const int ref = pdata->spectrogram.ref_hue_pos;
  int v = pct;
  if (v > ref - hue_pos_gap) {
    v = ref > hue_pos_gap ? ref - hue_pos_gap : 0;
    ret = parm_clamp::CLAMPED;
  }
  pdata->spectrogram.bottom_hue_pos = static_cast<uint8_t>(v);
  update_str();
  parm_clamp::report(ret, out, str_spectrogram_bottom_hue_pos);
  return ret;
}

int parm_rtsa_meas::set_spectrogram_trace_idx_dirkey(uint32_t key) {
  uint32_t n = pdata->spectrogram.trace_idx + 1;
  switch (key) {
    case PARM_KEY_UP:
    case PARM_KEY_LEFT:
      if (n > 0) n--;
      break;
    case PARM_KEY_DOWN:
    case PARM_KEY_RIGHT: n++; break;
    default: break;
  }
  return set_spectrogram_trace(n);
}

int parm_rtsa_meas::set_spectrogram_ref_hue_dirkey(uint32_t key) {
  // One degree per step without wrapping: up at 0 asks for -1 and stays at 0 with the clamped
  // code.
  double v = pdata->spectrogram.ref_hue;
  switch (key) {
    case PARM_KEY_UP:
    case PARM_KEY_LEFT: v -= 1; break;
    case PARM_KEY_DOWN:
    case PARM_KEY_RIGHT: v += 1; break;
    default: break;
  }
  return set_spectrogram_ref_hue(static_cast<float>(v));
}

int parm_rtsa_meas::set_spectrogram_ref_hue_pos_dirkey(uint32_t key) {
  // At 10, a step up asks for 9; the setter stores 10 again and returns the clamped code.
  return set_spectrogram_ref_hue_pos(hue_pos_step(pdata->spectrogram.ref_hue_pos, key));
}

int parm_rtsa_meas::set_spectrogram_bottom_hue_pos_dirkey(uint32_t key) {
  // The upper end moves with the reference: at a reference of 100, a step down from 90 asks for 91
  // and stays at 90.
  return set_spectrogram_bottom_hue_pos(hue_pos_step(pdata->spectrogram.bottom_hue_pos, key));
}

// ---- twins -----------------------------------------------------------------------------------------------

int parm_rtsa_meas::set_density_hue_nonlinear(void* obj, double v, std::string* out) {
  // NaN survives the narrowing to float, so the member can still refuse it and no test is needed
  // here.
  return obj ? obj_of(obj)->set_density_hue_nonlinear(static_cast<float>(v), out) : -1;
}

int parm_rtsa_meas::set_density_low_hue(void* obj, double v, std::string* out) {
  return obj ? obj_of(obj)->set_density_low_hue(static_cast<float>(v), out) : -1;
}

int parm_rtsa_meas::set_density_high_hue(void* obj, double v, std::string* out) {
  return obj ? obj_of(obj)->set_density_high_hue(static_cast<float>(v), out) : -1;
}

int parm_rtsa_meas::set_density_persistence(void* obj, double v, std::string* out) {
  return obj ? obj_of(obj)->set_density_persistence(v, out) : -1;
}

int parm_rtsa_meas::set_spectrogram_trace(void* obj, double v, std::string* out) {
  if (!obj) return -1;
  // Tested before the conversion, because an integer cannot carry NaN on to the member. After it,
  // 2.9 counts as line number 2.
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  return obj_of(obj)->set_spectrogram_trace(parm_clamp::to_int<uint32_t>(v), out);
}

int parm_rtsa_meas::set_spectrogram_ref_hue(void* obj, double v, std::string* out) {
  return obj ? obj_of(obj)->set_spectrogram_ref_hue(static_cast<float>(v), out) : -1;
}

int parm_rtsa_meas::set_spectrogram_ref_hue_pos(void* obj, double v, std::string* out) {
  if (!obj) return -1;
  // The member takes a byte and has no NaN test of its own, so the refusal has to happen here.
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  return obj_of(obj)->set_spectrogram_ref_hue_pos(parm_clamp::to_int<uint8_t>(v), out);
}

int parm_rtsa_meas::set_spectrogram_bottom_hue_pos(void* obj, double v, std::string* out) {
  if (!obj) return -1;
  if (std::isnan(v)) return parm_clamp::NOT_A_NUMBER;
  return obj_of(obj)->set_spectrogram_bottom_hue_pos(parm_clamp::to_int<uint8_t>(v), out);
}

int parm_rtsa_meas::OnKey_density_persistence_dirkey(void* obj, uint32_t key) {
  return obj ? obj_of(obj)->set_density_persistence_dirkey(key) : -1;
}

int parm_rtsa_meas::OnKey_density_highest_hue_dirkey(void* obj, uint32_t key) {
  return obj ? obj_of(obj)->set_density_highest_hue_dirkey(key) : -1;
}

int parm_rtsa_meas::OnKey_density_lowest_hue_dirkey(void* obj, uint32_t key) {
  return obj ? obj_of(obj)->set_density_lowest_hue_dirkey(key) : -1;
}

int parm_rtsa_meas::OnKey_density_curve_nonlinearity_dirkey(void* obj, uint32_t key) {
  return obj ? obj_of(obj)->set_density_curve_nonlinearity_dirkey(key) : -1;
}

int parm_rtsa_meas::OnKey_spectrogram_trace_idx(void* obj, uint32_t key) {
  return obj ? obj_of(obj)->set_spectrogram_trace_idx_dirkey(key) : -1;
}

int parm_rtsa_meas::OnKey_spectrogram_ref_hue(void* obj, uint32_t key) {
  return obj ? obj_of(obj)->set_spectrogram_ref_hue_dirkey(key) : -1;
}

int parm_rtsa_meas::OnKey_spectrogram_ref_hue_pos(void* obj, uint32_t key) {
  return obj ? obj_of(obj)->set_spectrogram_ref_hue_pos_dirkey(key) : -1;
}

int parm_rtsa_meas::OnKey_spectrogram_bottom_hue_pos(void* obj, uint32_t key) {
  return obj ? obj_of(obj)->set_spectrogram_bottom_hue_pos_dirkey(key) : -1;
}

// ---- record ----------------------------------------------------------------------------------------------

void parm_rtsa_meas::variable_check(parm_rtsa_meas_t* rec) {
  if (!rec) return;
  parm_meas::variable_check(&rec->base);
  density_check_variable(&rec->density);
  spectrogram_check_variable(&rec->spectrogram);
}

void parm_rtsa_meas::density_check_variable(parm_meas_density_t* d) {
  int ignored = 0;
  // The highest hue is settled first because the lowest is measured against it.
  d->high_hue = static_cast<float>(parm_clamp::bound(d->high_hue, hue_high_min, hue_max, ignored));
  if (d->low_hue > d->high_hue) d->low_hue = static_cast<float>(d->high_hue - hue_gap);
  // Comes last, so that a negative result of the subtraction above is caught as well as a negative
  // stored value.
  if (d->low_hue < 0) d->low_hue = 0;
  d->persist = static_cast<float>(parm_clamp::bound(d->persist, persist_min, persist_max, ignored));
  if (d->palettes >= RTSA_PALETTE_NUM) d->palettes = RTSA_PALETTE_NUM - 1;
  d->hue_nonlinear = static_cast<float>(parm_clamp::bound(d->hue_nonlinear, -nonlinear_max, nonlinear_max, ignored));
}

void parm_rtsa_meas::spectrogram_check_variable(parm_meas_spectrogram_t* s) {
  int ignored = 0;
  s->ref_hue = static_cast<float>(parm_clamp::bound(s->ref_hue, 0, ref_hue_max, ignored));
  // The reference has to be within 10 .. 100 before the bottom position is derived from it; below
  // 10 the subtraction further down would wrap in the byte. A stored reference of 40 with the
  // bottom at 70 gives a bottom of 30.
  if (s->ref_hue_pos > hue_pos_max) s->ref_hue_pos = hue_pos_max;
  if (s->ref_hue_pos < hue_pos_min) s->ref_hue_pos = hue_pos_min;
  if (s->bottom_hue_pos > s->ref_hue_pos) s->bottom_hue_pos = s->ref_hue_pos - hue_pos_gap;
  // An index past the stored lines falls back to the first line, whereas the setter takes a number
  // that is too large to the last one.
  if (s->trace_idx >= RTSA_SPECTRO_LINES) s->trace_idx = 0;
}

// Unlike variable_check this has no null test, so rec must point to a record. An object already
// working on it keeps its old texts until its update_str runs.
void parm_rtsa_meas::default_variable(parm_rtsa_meas_t* rec, uint8_t meas_opt, uint8_t limit_num, uint8_t trace_num) {
  parm_meas_density_t& d = rec->density;
  // The shortest persistence allowed; with the full density range and nothing hidden below, the
  // view starts unrestricted.
  d.persist = static_cast<float>(persist_min);
  d.persist_inf = false;
  d.hue_truncate = false;
  d.palettes = 0;
  d.high_hue = static_cast<float>(hue_max);
  d.low_hue = 0;
  d.hue_nonlinear = 75;
  parm_meas_spectrogram_t& s = rec->spectrogram;
  s.trace_unit_number = false;
  s.couple_mk_trace = false;
  s.ref_hue = 100;
  // Reference at the top and bottom at 0 spread the hues over the whole amplitude range.
  s.ref_hue_pos = hue_pos_max;
  s.bottom_hue_pos = 0;
  parm_meas::variable_default(&rec->base, meas_opt, limit_num, trace_num);
}

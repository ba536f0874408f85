/*
 * Holds the frequency window in two forms: start and stop in the caller's record, center and span
 * in the object. set_center and set_span work on the second form and finish through
 * updateStartEnd, while set_start and set_stop write the first and finish through
 * updateCenterSpan. Both of these push to the hardware and notify the span listeners, and
 * update_str then rebuilds the texts. Stored frequencies exclude the offset, which is subtracted
 * from typed values and added for display. Key and keypad handlers are static wrappers around the
 * same setters.
 */
#include "parameter/base/parm_freq.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "parameter/base/parm_bw.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_tg.h"
#include "parameter/base/save_format.h"
#include "parameter/parm_system/parm_model_lock.h"

parm_freq* parm_freq::pInstance = nullptr;
double parm_freq::span_limit_max = 0;

namespace {

// Differences below this count as no change, so floating-point noise triggers neither a new last
// span nor a new step text.
constexpr double same_eps = 1e-7;
constexpr double offset_max = 1e11;
constexpr double min_span = 100;
// Half of min_span: a centre this far from either end still leaves room for the smallest span.
constexpr double center_edge = 50;

// Frequencies are compared by their whole hertz, so a span of 0.9 Hz counts as zero span.
int64_t whole(double v) { return parm_clamp::to_int<int64_t>(std::trunc(v)); }

double pow10i(int64_t n) { return std::pow(10.0, static_cast<double>(n)); }

std::string short_text(double hz) { return parm_base::freq_to_str(hz, 4, 8); }
std::string full_text(double hz) { return parm_base::freq_to_str(hz, -1, 8); }

parm_freq* obj_or_null(void* obj) { return static_cast<parm_freq*>(obj); }

// The largest span while no object has set it yet.
double span_max_now() { return parm_freq::span_limit_max > 0 ? parm_freq::span_limit_max : parm_freq::max_freq(); }

}  // namespace

// The listener lists are cleared here, so listeners have to be registered after construction. The
// record is not copied and must outlive the object. It is checked before variables_init, which
// derives center and span from it.
parm_freq::parm_freq(parm_freq_t* rec) : freq(rec) {
  parm_sync_clear(span_sync_vec);
  parm_sync_clear(ofs_sync_vec);
  pInstance = this;
  check_variable(freq);
  variables_init();
}

parm_freq::~parm_freq() {
  if (pInstance == this) pInstance = nullptr;
}

parm_freq* parm_freq::getInstance() { return pInstance; }

// The upper end depends on the tg switch and is worked out on each call, so the limits in the
// setters follow the switch without being told.
double parm_freq::max_freq() {
  const parm_tg* tg = parm_tg::getInstance();
  const bool tg_on = tg && tg->tg && tg->tg->sw;
  return tg_on ? std::round(dev_status.plat.TG_freq_max) : rf_max_freq();
}

double parm_freq::rf_max_freq() { return std::round(dev_status.plat.RF_freq_max); }

void parm_freq::variables_init() {
  center = (freq->start + freq->stop) / 2;
  span = freq->stop - freq->start;
  // A value of zero or below means no lower limit; the setters test for > 0.
  span_limit_min = -1;
  span_limit_max = max_freq();
  update_str();
  update_fpga();
}

void parm_freq::update_str() {
  // The offset shifts positions but not widths, so it is added to start, stop and center and left
  // out of the span, step and last span.
  const double ofs = freq->foffset;
  shortStart = short_text(freq->start + ofs);
  shortStop = short_text(freq->stop + ofs);
  shortSpan = short_text(span);
  shortCenter = short_text(center + ofs);
  shortFOffset = short_text(ofs);
  str_center = full_text(center + ofs);
  str_start = full_text(freq->start + ofs);
  str_stop = full_text(freq->stop + ofs);
  str_span = full_text(span);
  str_offset = full_text(ofs);
  str_step = full_text(freq->freqStep);
  str_lastspan = full_text(freq->lastspan);
  parm_sync_exec(ofs_sync_vec, 0);
}

// Call this before span is overwritten; set_span then compares it with the new span to detect
// entering or leaving zero span.
void parm_freq::take_lastspan(double old_span) {
  if (std::fabs(freq->lastspan - old_span) >= same_eps) freq->lastspan = old_span;
}

// ---- centre, span, start, stop ---------------------------------------------------------------------

int parm_freq::set_center(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  const double F = max_freq();
  // Zero span may sit anywhere from 0 to the top, while a real span needs 50 Hz of room on both
  // sides.
  double c_max = span < min_span ? F : F - center_edge;
  double c_min = span < min_span ? 0 : center_edge;
  if (span_limit_min > 0) {
    // With a minimum span set, the centre must keep half of it free at each end, because the span
    // cannot shrink below that.
    if (F < span_limit_min / 2 + c_max) c_max = F - span_limit_min / 2;
    if (c_min - span_limit_min / 2 < 0) c_min = span_limit_min / 2;
  }
  int ret = 0;
  const double c = parm_clamp::bound(hz - freq->foffset, c_min, c_max, ret);

  if (span >= min_span) {
    double s = span;
    // The centre wins and the span gives way. With F = 1 GHz, a 100 MHz span and a new centre of
    // 980 MHz, the span becomes 40 MHz and ends exactly at F. Only a limited centre shows in the
    // return value, not the smaller span.
    if (c + s / 2 > F) s = 2 * (F - c);
    if (c - s / 2 < 0) s = 2 * c;
    if (std::fabs(s - span) >= same_eps) {
      take_lastspan(span);
      span = s;
      updateFreqStepAuto();
    }
  }
  center = c;
  updateStartEnd();
  update_str();
  parm_clamp::report(ret, out, str_center);
  return ret;
}

int parm_freq::set_span(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  const double F = max_freq();
  int ret = 0;
  double s = hz;
  double c = center;
  if (s > 0) {
    // The upper bound is never allowed below min_span, so the two bounds cannot cross.
    s = parm_clamp::bound(s, min_span, span_limit_max > min_span ? span_limit_max : min_span, ret);
    // Here the span wins and the centre moves. With F = 1 GHz, centre 900 MHz and a 400 MHz span,
    // the centre goes to 800 MHz.
    if (c + s / 2 > F)
      c = F - s / 2;
    else if (c - s / 2 < 0)
      c = s / 2;
  } else {
    // Zero and negative input both mean zero span and are not reported as clamped.
    s = 0;
  }
  // Applied last, so the minimum beats the maximum and also turns a request for zero span into the
  // minimum.
  if (span_limit_min > 0 && s < span_limit_min) {
    s = span_limit_min;
    ret = parm_clamp::CLAMPED;
  }
  take_lastspan(span);
  center = c;
  span = s;
  // Entering zero span is signalled once the new span is stored, but before the step update, which
  // takes the RBW in zero span, and before updateStartEnd sends the plain span. The bandwidth
  // listener has then already left its automatic modes.
  if (whole(s) == 0 && whole(freq->lastspan) != 0) parm_sync_exec(span_sync_vec, -1);
  updateFreqStepAuto();
  updateStartEnd();
  // Leaving zero span is signalled after start and stop are valid again. F + 2 lies above every
  // real span and above the threshold of F + 1 that sync_bw_with_span tests.
  if (whole(freq->lastspan) == 0 && whole(s) != 0) parm_sync_exec(span_sync_vec, F + 2);
  update_str();
  parm_clamp::report(ret, out, str_span);
  return ret;
}

int parm_freq::set_start(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  const double F = max_freq();
  const double hi = span < min_span ? F : F - min_span;
  // Keeps the distance to stop within the largest span.
  double lo = freq->stop - span_max_now();
  if (lo < 0) lo = 0;
  int ret = 0;
  const double v = parm_clamp::bound(hz - freq->foffset, lo, hi, ret);

  double stop = freq->stop;
  // In zero span both ends move together, so the mode is kept.
  if (std::fabs(span) < same_eps) {
    stop = v;
  } else {
    if (stop > F) stop = F;
    if (stop < min_span) stop = min_span;
    // Stop is pushed ahead to keep 100 Hz: start 500 MHz with stop at 300 MHz moves stop to
    // 500.0001 MHz.
    if (stop < v + min_span) stop = v + min_span;
  }
  // Only a change of the whole-hertz part is written, so a fraction typed in does not move the value.
  if (whole(v) != whole(freq->start)) freq->start = std::round(v);
  if (whole(stop) != whole(freq->stop)) freq->stop = std::round(stop);
  updateCenterSpan();
  update_str();
  parm_clamp::report(ret, out, str_start);
  return ret;
}

int parm_freq::set_stop(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  const double F = max_freq();
  double hi = freq->start + span_max_now();
  if (hi > F) hi = F;
  const double lo = span < min_span ? 0 : min_span;
  int ret = 0;
  const double v = parm_clamp::bound(hz - freq->foffset, lo, hi, ret);

  double start = freq->start;
  if (std::fabs(span) < same_eps) {
    start = v;
  } else {
    if (start > F - min_span) start = F - min_span;
    if (start < 0) start = 0;
    // The mirror of set_start: stop 200 MHz with start at 300 MHz pulls start down to 199.9999
    // MHz.
    if (start > v - min_span) start = v - min_span;
  }
  freq->start = std::round(start);
  freq->stop = std::round(v);
  updateCenterSpan();
  update_str();
  parm_clamp::report(ret, out, str_stop);
  return ret;
}

void parm_freq::updateCenterSpan() {
  center = (freq->start + freq->stop) / 2;
  const double s = freq->stop - freq->start;
  // Must run while span still holds the old width.
  take_lastspan(span);
  if (std::fabs(s - span) >= same_eps) span = s;
  update_fpga();
  updateFreqStepAuto();
  // This path sends only the plain width; the signals for entering and leaving zero span come from
  // set_span alone.
  parm_sync_exec(span_sync_vec, s);
}

void parm_freq::updateStartEnd() {
  double start = center - span / 2;
  // Rounding in the subtraction could leave a tiny negative start.
  if (start < 0) start = 0;
  freq->start = start;
  freq->stop = center + span / 2;
  update_fpga();
  parm_sync_exec(span_sync_vec, freq->stop - freq->start);
}

// ---- offset, step, limits, zoom --------------------------------------------------------------------

int parm_freq::set_offset(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  // The record's start and stop stay put: the offset changes how they are shown and how typed
  // values are read.
  freq->foffset = parm_clamp::bound(hz, -offset_max, offset_max, ret);
  update_fpga();
  update_str();
  parm_sync_exec(ofs_sync_vec, 0);
  parm_clamp::report(ret, out, str_offset);
  return ret;
}

// The step only moves the centre on the knob: no hardware update.
int parm_freq::set_step(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  freq->freqStep = parm_clamp::bound(hz, 1, max_freq(), ret);
  str_step = full_text(freq->freqStep);
  // A step set by hand ends the automatic step, otherwise the next span change would overwrite it.
  freq->AutofreqStep = false;
  parm_clamp::report(ret, out, str_step);
  return ret;
}

bool parm_freq::set_AutoStepSW(bool on) {
  freq->AutofreqStep = on;
  if (on) updateFreqStepAuto();
  return on;
}

// Called after span or RBW changes. A 1 GHz span gives a 100 MHz step; below 100 Hz the RBW serves
// as the step, and without a bandwidth object the old step stays.
void parm_freq::updateFreqStepAuto() {
  if (!freq->AutofreqStep) return;
  double step;
  if (span >= min_span) {
    step = span / 10;
  } else {
    const parm_bw* bw = parm_bw::getInstance();
    if (!bw) return;
    step = bw->bw->rbw;
  }
  if (std::fabs(step - freq->freqStep) >= same_eps) {
    freq->freqStep = step;
    str_step = full_text(step);
  }
}

// Stored before set_span is called, since set_span applies the limit itself. A value of zero or
// below removes it.
void parm_freq::set_span_limit_min(double hz) {
  if (std::isnan(hz)) return;
  span_limit_min = hz;
  if (span < hz) set_span(hz);
}

void parm_freq::set_span_limit_max(double hz) {
  if (std::isnan(hz)) return;
  span_limit_max = hz;
  if (span > hz) set_span(hz);
}

// The ratio multiplies the span: 2 doubles it, 0.5 halves it down to 100 Hz at the least. Zero
// span has no width to scale, so the sweep time is scaled instead.
void parm_freq::set_zoom(double ratio) {
  if (span < 1) {
    parm_sweep* sw = parm_sweep::getInstance();
    if (sw) sw->set_swt(parm_sweep::get_swt() * ratio);
    return;
  }
  double s = std::trunc(span * ratio);
  if (s < min_span) s = min_span;
  set_span(s);
}

double parm_freq::get_fine_step(double hz) {
  const uint32_t pts = parm_sweep::get_pts();
  // The spacing between neighbouring sweep points: 1 MHz over 1001 points is 1 kHz. With one point
  // or none the whole span is used, which avoids a division by zero.
  return pts > 1 ? span / (pts - 1) : span;
}

// ---- keypad twins ----------------------------------------------------------------------------------

int parm_freq::set_center(void* obj, double hz, std::string* out) {
  // A null object gives -1; the pointer must have been a parm_freq* before it became void*.
  return obj ? obj_or_null(obj)->set_center(hz, out) : -1;
}
int parm_freq::set_start(void* obj, double hz, std::string* out) {
  return obj ? obj_or_null(obj)->set_start(hz, out) : -1;
}
int parm_freq::set_stop(void* obj, double hz, std::string* out) {
  return obj ? obj_or_null(obj)->set_stop(hz, out) : -1;
}
int parm_freq::set_span(void* obj, double hz, std::string* out) {
  return obj ? obj_or_null(obj)->set_span(hz, out) : -1;
}
int parm_freq::set_offset(void* obj, double hz, std::string* out) {
  return obj ? obj_or_null(obj)->set_offset(hz, out) : -1;
}
int parm_freq::set_step(void* obj, double hz, std::string* out) {
  return obj ? obj_or_null(obj)->set_step(hz, out) : -1;
}

int parm_freq::set_fullSpan(void* obj) {
  auto* f = obj_or_null(obj);
  if (!f) return -1;
  const double F = max_freq();
  // set_center expects a displayed value and subtracts the offset, so the offset is added first.
  // With F = 1 GHz the window becomes 10 MHz .. 990 MHz.
  f->set_center(F / 2 + f->freq->foffset);
  return f->set_span(F - 20e6);
}

int parm_freq::set_zeroSpan(void* obj) { return obj ? obj_or_null(obj)->set_span(0) : -1; }

int parm_freq::set_lastSpan(void* obj) {
  auto* f = obj_or_null(obj);
  // set_span saves the present span as the last one, so repeated calls switch back and forth: 10
  // MHz, 0, 10 MHz.
  return f ? f->set_span(f->freq->lastspan) : -1;
}

int parm_freq::set_zoomIn(void* obj) {
  if (!obj) return -1;
  obj_or_null(obj)->set_zoom(2);
  return 0;
}

int parm_freq::set_zoomOut(void* obj) {
  if (!obj) return -1;
  obj_or_null(obj)->set_zoom(0.5);
  return 0;
}

// ---- knob and arrow keys ---------------------------------------------------------------------------

// 0.5 % of the span, or in zero span a hundredth of the RBW; at least 1 Hz. 0 without a bandwidth
// object in zero span (the value then stays).
double parm_freq::fine_step() const {
  double step;
  if (span >= min_span) {
    step = span * 0.005;
  } else {
    const parm_bw* bw = parm_bw::getInstance();
    if (!bw) return 0;
    step = bw->bw->rbw / 100;
  }
  return step < 1 ? 1 : step;
}

double parm_freq::OnKey_freqCommon(double hz, uint32_t key) const {
  switch (key) {
    case PARM_KEY_UP: return hz + freq->freqStep;
    case PARM_KEY_DOWN: return hz - freq->freqStep;
    case PARM_KEY_RIGHT: return hz + fine_step();
    case PARM_KEY_LEFT: return hz - fine_step();
    default: return hz;
  }
}

int parm_freq::OnKey_center(void* obj, uint32_t key) {
  auto* f = obj_or_null(obj);
  if (!f) return -1;
  // The step is applied to the displayed frequency, offset included, because set_center takes the
  // offset off again. Start and stop work the same way.
  return f->set_center(f->OnKey_freqCommon(f->center + f->freq->foffset, key));
}

int parm_freq::OnKey_start(void* obj, uint32_t key) {
  auto* f = obj_or_null(obj);
  if (!f) return -1;
  return f->set_start(f->OnKey_freqCommon(f->freq->start + f->freq->foffset, key));
}

int parm_freq::OnKey_stop(void* obj, uint32_t key) {
  auto* f = obj_or_null(obj);
  if (!f) return -1;
  return f->set_stop(f->OnKey_freqCommon(f->freq->stop + f->freq->foffset, key));
}

int parm_freq::OnKey_offset(void* obj, uint32_t key) {
  auto* f = obj_or_null(obj);
  if (!f) return -1;
  return f->set_offset(f->OnKey_freqCommon(f->freq->foffset, key));
}

int parm_freq::OnKey_span(void* obj, uint32_t key) {
  auto* f = obj_or_null(obj);
  if (!f) return -1;
  double s = f->span;
  int64_t x = 0, n = 0;
  singleInteger(whole(s), x, n);
  switch (key) {
    case PARM_KEY_UP:
    case PARM_KEY_DOWN: s = get_1_2_5_span(s, key == PARM_KEY_UP); break;
    case PARM_KEY_RIGHT:
    case PARM_KEY_LEFT: {
      // The fine step is a hundredth of the leading decade: at 2 MHz, n is 6 and the step is 10
      // kHz. From zero span RIGHT asks for 1 Hz, which set_span raises to 100 Hz.
      double d = pow10i(n) / 100;
      if (d < 1) d = 1;
      s += key == PARM_KEY_RIGHT ? d : -d;
      break;
    }
    default: break;
  }
  return f->set_span(s);
}

int parm_freq::OnKey_step(void* obj, uint32_t key) {
  auto* f = obj_or_null(obj);
  if (!f) return -1;
  const double F = max_freq();
  double step = f->freq->freqStep;
  if (key == PARM_KEY_UP || key == PARM_KEY_DOWN) {
    if (whole(step) == 0) {
      // Zero has no leading digit to step from, so the first press moves to 1 or -1.
      step = key == PARM_KEY_UP ? 1 : -1;
    } else {
      int64_t x = 0, n = 0;
      singleInteger(whole(step), x, n);
      const bool neg = x < 0;
      // A negative step keeps its sign and steps its magnitude the other way.
      const bool up = (key == PARM_KEY_UP) != neg;
      if (neg) x = -x;
      double m;
      // The magnitude runs through 1, 5, 10: 30 kHz goes up to 50 kHz, and 50 kHz goes down to 10
      // kHz.
      if (up)
        m = x <= 0 ? 1 : (x <= 4 ? 5 : 10);
      else
        m = x <= 1 ? 0.5 : (x <= 5 ? 1 : 5);
      step = (neg ? -m : m) * pow10i(n);
    }
  } else if (key == PARM_KEY_RIGHT || key == PARM_KEY_LEFT) {
    double d;
    if (f->span >= min_span) {
      d = f->span * 0.005;
    } else {
      const parm_bw* bw = parm_bw::getInstance();
      // In zero span the change is 5 % of the RBW. Without a bandwidth object it is 0 and the step
      // keeps its value, which is why the 1 Hz minimum below applies only to d > 0.
      d = bw ? bw->bw->rbw * 0.05 : 0;
    }
    if (d > 0 && d < 1) d = 1;
    step += key == PARM_KEY_RIGHT ? d : -d;
  }
  if (step > F) step = F;
  if (step < -F) step = -F;
  return f->set_step(step);
}

// Only the leading digit decides: 3 MHz goes up to 5 MHz or down to 2 MHz, and 1.5 MHz counts as 1
// and goes up to 2 MHz.
double parm_freq::get_1_2_5_span(double hz, bool up) {
  int64_t x = 0, n = 0;
  singleInteger(whole(hz), x, n);
  double m;
  if (up)
    m = x <= 0 ? 1 : (x == 1 ? 2 : (x <= 4 ? 5 : 10));
  else
    m = x <= 1 ? 0.5 : (x == 2 ? 1 : (x <= 5 ? 2 : 5));
  return m * pow10i(n);
}

double parm_freq::freq_dirkey_span_rule(double hz, uint32_t key) {
  parm_freq* f = pInstance;
  if (!f) return hz;
  switch (key) {
    case PARM_KEY_UP: return hz + f->span / 10;
    case PARM_KEY_DOWN: return hz - f->span / 10;
    case PARM_KEY_RIGHT: return hz + f->get_fine_step(hz);
    case PARM_KEY_LEFT: return hz - f->get_fine_step(hz);
    default: return hz;
  }
}

// Differs from freq_dirkey_span_rule in the coarse keys, which use the stored step rather than a
// tenth of the span. Without an instance the value comes back unchanged.
double parm_freq::freq_dirkey_step_rule(double hz, uint32_t key) {
  parm_freq* f = pInstance;
  if (!f) return hz;
  const uint32_t pts = parm_sweep::get_pts();
  const double fine = pts > 1 ? f->span / (pts - 1) : f->span;
  switch (key) {
    case PARM_KEY_UP: return hz + f->freq->freqStep;
    case PARM_KEY_DOWN: return hz - f->freq->freqStep;
    case PARM_KEY_RIGHT: return hz + fine;
    case PARM_KEY_LEFT: return hz - fine;
    default: return hz;
  }
}

// Splits a value into its leading digit x, which carries the sign, and its power of ten n; lower
// digits are dropped. 2990 gives 2 and 3, -45 gives -4 and 1, 0 gives 0 and 0.
void parm_freq::singleInteger(int64_t value, int64_t& x, int64_t& n) {
  n = 0;
  // Work on the negative magnitude so that the most negative value has one too.
  int64_t v = value > 0 ? -value : value;
  while (v <= -10) {
    v /= 10;
    n++;
  }
  x = value > 0 ? -v : v;
}

int64_t parm_freq::ceilSingleInteger(int64_t value) {
  int64_t x = 0, n = 0;
  singleInteger(value, x, n);
  // Built in integers because a double cannot hold every 64-bit value exactly.
  int64_t p = 1;
  for (int64_t i = 0; i < n; i++) p *= 10;
  // A value that is already one digit followed by zeros is kept: 2000 stays, 2300 becomes 3000 and
  // -2300 becomes -2000.
  if (x * p == value) return value;
  // Up toward plus infinity: a positive value takes the next digit, a negative one drops the rest.
  if (value > 0 && x + 1 > std::numeric_limits<int64_t>::max() / p) return std::numeric_limits<int64_t>::max();
  return value > 0 ? (x + 1) * p : x * p;
}

// Rounds toward minus infinity: 2300 becomes 2000 and -2300 becomes -3000. Where the next digit
// down would overflow, the smallest 64-bit value is returned.
int64_t parm_freq::floorSingleInteger(int64_t value) {
  int64_t x = 0, n = 0;
  singleInteger(value, x, n);
  int64_t p = 1;
  for (int64_t i = 0; i < n; i++) p *= 10;
  if (x * p == value) return value;
  if (value < 0 && x - 1 < std::numeric_limits<int64_t>::min() / p) return std::numeric_limits<int64_t>::min();
  return value > 0 ? x * p : (x - 1) * p;
}

// ---- getters ---------------------------------------------------------------------------------------

double parm_freq::get_start() { return pInstance ? pInstance->freq->start : 0; }
// Positions come back without the offset, while the matching text getters include it. Without an
// instance the result is 0.
double parm_freq::get_stop() { return pInstance ? pInstance->freq->stop : 0; }
double parm_freq::get_center() { return pInstance ? pInstance->center : 0; }
double parm_freq::get_span() { return pInstance ? pInstance->span : 0; }
double parm_freq::get_lastspan() { return pInstance ? pInstance->freq->lastspan : 0; }
double parm_freq::get_offset() { return pInstance ? pInstance->freq->foffset : 0; }
double parm_freq::get_step() { return pInstance ? pInstance->freq->freqStep : 0; }
bool parm_freq::is_zero_span() {
  // Read on the GUI thread while a remote setter may change the span.
  std::lock_guard<parm_model_mutex> model(parm_model_lock());
  // Uses the same whole-hertz test as set_span, so both agree on what zero span is. The lock
  // covers the instance pointer as well as the span.
  return pInstance && whole(pInstance->span) == 0;
}
std::string parm_freq::get_start_str() { return pInstance ? pInstance->str_start : std::string(); }
std::string parm_freq::get_stop_str() { return pInstance ? pInstance->str_stop : std::string(); }
std::string parm_freq::get_center_str() { return pInstance ? pInstance->str_center : std::string(); }
std::string parm_freq::get_span_str() { return pInstance ? pInstance->str_span : std::string(); }
std::string parm_freq::get_step_str() { return pInstance ? pInstance->str_step : std::string(); }
std::string parm_freq::get_offset_str() { return pInstance ? pInstance->str_offset : std::string(); }

// ---- record check and state keys -------------------------------------------------------------------

void parm_freq::check_variable(parm_freq_t* rec) {
  if (!rec) return;
  const double F = max_freq();
  rec->start = std::round(rec->start);
  rec->stop = std::round(rec->stop);
  rec->foffset = std::round(rec->foffset);
  rec->freqStep = std::round(rec->freqStep);
  // Compared after rounding: 100.2 and 100.4 both become 100 and count as zero span, where start
  // may reach F itself.
  const double start_max = rec->start == rec->stop ? F : F - min_span;
  if (rec->start > start_max) rec->start = start_max;
  if (rec->start < 0) rec->start = 0;
  // A start above stop collapses to zero span at stop.
  if (rec->start > rec->stop) rec->start = rec->stop;
  if (rec->foffset > offset_max) rec->foffset = offset_max;
  if (rec->foffset < -offset_max) rec->foffset = -offset_max;
  const double last_max = span_max_now();
  if (rec->lastspan > last_max) rec->lastspan = last_max;
  // A last span is either 0 or at least 100 Hz: 60 becomes 100, 0.5 becomes 0.
  if (rec->lastspan < min_span) rec->lastspan = rec->lastspan > 1 ? min_span : 0;
  // An automatic step is derived again from the span or RBW, so only a manual one is limited here.
  if (!rec->AutofreqStep) {
    if (rec->freqStep > offset_max) rec->freqStep = offset_max;
    if (rec->freqStep < -offset_max) rec->freqStep = -offset_max;
  }
}

int parm_freq::save_state(FILE* fp, const parm_freq_t* rec) {
  if (!rec) return -22;
  if (save_ops::save_key_var(fp, "freq_auto_step:", rec->AutofreqStep) != 0) return -5;
  if (save_ops::save_key_var(fp, "freq_x_scale:", rec->XBar) != 0) return -5;
  if (save_ops::save_key_var(fp, "freq_start:", rec->start) != 0) return -5;
  if (save_ops::save_key_var(fp, "freq_stop:", rec->stop) != 0) return -5;
  if (save_ops::save_key_var(fp, "freq_offset:", rec->foffset) != 0) return -5;
  if (save_ops::save_key_var(fp, "freq_last_span:", rec->lastspan) != 0) return -5;
  if (save_ops::save_key_var(fp, "freq_step:", rec->freqStep) != 0) return -5;
  return 0;
}

// Fills the record only; center and span of a live object follow once variables_init runs. On -5
// the earlier fields are already replaced and unchecked.
int parm_freq::load_state(const char* buff, size_t size, parm_freq_t* rec) {
  if (!buff || !rec) return -22;
  if (save_ops::load_key_varx(buff, size, "freq_auto_step:", rec->AutofreqStep) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "freq_x_scale:", rec->XBar) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "freq_start:", rec->start) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "freq_stop:", rec->stop) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "freq_offset:", rec->foffset) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "freq_last_span:", rec->lastspan) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "freq_step:", rec->freqStep) != 0) return -5;
  check_variable(rec);
  return 0;
}

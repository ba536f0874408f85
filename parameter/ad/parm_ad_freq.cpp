/*
 * Keeps the AF start and stop edges of one record in range and at least the minimum gap apart, on
 * top of the common RF axis. Both setters clamp and round the edge they are given, push the other
 * edge away when the gap gets too small, rebuild the texts, then hand the new span to the
 * listeners and call update_fpga. The keypad twins work out a target from the stored edge and go
 * through the same setters. Values loaded from text are repaired by check_variable, which the
 * constructor also runs before it builds the AF texts.
 */
#include "parameter/ad/parm_ad_freq.h"

#include <cmath>

#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/save_format.h"

parm_ad_freq* parm_ad_freq::instance = nullptr;

namespace {

constexpr double af_gap = 100;  // the narrowest AF span, Hz
constexpr double af_stop_max = 100e6;
// 100e6 - 100 = 99 999 900 Hz: the highest start still leaves room for the gap, so set_af_start
// can push the stop up without passing af_stop_max.
constexpr double af_start_max = af_stop_max - af_gap;
constexpr double af_start_reset = 0, af_stop_reset = 20e3;
constexpr double rf_span_min = 100;
constexpr uint8_t step_rule = 2;  // 1, 1.5, 2, 3, 5, 7.5 per decade

std::string full_text(double hz) { return parm_base::freq_to_str(hz, -1, 8); }
std::string short_text(double hz) { return parm_base::freq_to_str(hz, 4, 8); }

}  // namespace

parm_ad_freq::parm_ad_freq(parm_ad_freq_t* freq) : parm_freq(&freq->base), freq_ad(freq) {
  // The object built last is the one get_instance returns; parm_ad_marker reads the AF range
  // through it.
  instance = this;
  parm_sync_clear(af_span_sync_vec);
  check_variable(freq_ad);
  set_span_limit_min(rf_span_min);
  set_span_limit_max(dev_status.plat.IFBW_max);
  update_str();
}

parm_ad_freq::~parm_ad_freq() {
  // A newer object may hold the slot by now, so only the current holder clears it.
  if (instance == this) instance = nullptr;
}

parm_ad_freq* parm_ad_freq::get_instance() { return instance; }

void parm_ad_freq::af_start_str() {
  // The offset enters the text only, the record stays without it: a start of 1000 Hz with an
  // offset of 500 reads as 1500 Hz.
  const double f = freq_ad->af.start + freq_ad->base.foffset;
  str_af_start = full_text(f);
  str_af_start_short = short_text(f);
}

void parm_ad_freq::af_stop_str() {
  const double f = freq_ad->af.stop + freq_ad->base.foffset;
  str_af_stop = full_text(f);
  str_af_stop_short = short_text(f);
}

void parm_ad_freq::update_str() {
  parm_freq::update_str();
  af_start_str();
  af_stop_str();
}

void parm_ad_freq::af_changed() {
  // Listeners get the width, not the edges (0 and 20 kHz give 20000), and run before update_fpga,
  // so whatever they couple to the span is settled by then.
  parm_sync_exec(af_span_sync_vec, freq_ad->af.stop - freq_ad->af.start);
  update_fpga();
}

int parm_ad_freq::set_af_start(double f, std::string* out) {
  // NaN compares false with everything, so it is turned away before the clamp and the record stays
  // untouched.
  if (std::isnan(f)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  freq_ad->af.start = std::round(parm_clamp::bound(f, 0, af_start_max, ret));
  af_start_str();
  // With the stop at 20000, a start of 19950 leaves only 50 Hz, so the stop moves to 20050.
  if (freq_ad->af.stop - freq_ad->af.start < af_gap) {
    freq_ad->af.stop = freq_ad->af.start + af_gap;
    af_stop_str();
  }
  parm_clamp::report(ret, out, str_af_start);
  af_changed();
  return ret;
}

int parm_ad_freq::set_af_stop(double f, std::string* out) {
  if (std::isnan(f)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  freq_ad->af.stop = std::round(parm_clamp::bound(f, af_gap, af_stop_max, ret));
  af_stop_str();
  // With the start at 1000, a stop of 500 moves the start to 400. The stop is never below af_gap,
  // so the start cannot become negative.
  if (freq_ad->af.stop - freq_ad->af.start < af_gap) {
    freq_ad->af.start = freq_ad->af.stop - af_gap;
    af_start_str();
  }
  parm_clamp::report(ret, out, str_af_stop);
  af_changed();
  return ret;
}

// ---- keypad and knob ---------------------------------------------------------------------------------

namespace {

// Only works out the target; the setter clamps it. An unknown key gives hz back, so the setter
// still runs and the listeners are called with an unchanged span.
double af_step(parm_ad_freq* f, double hz, uint32_t key) {
  switch (key) {
    case PARM_KEY_UP: return parm_base::var_step_rule(step_rule, true, hz);
    case PARM_KEY_DOWN: return parm_base::var_step_rule(step_rule, false, hz);
    case PARM_KEY_RIGHT: return hz + f->get_fine_step(hz);
    case PARM_KEY_LEFT: return hz - f->get_fine_step(hz);
    default: return hz;
  }
}

}  // namespace

int parm_ad_freq::set_af_start(void* p, double f, std::string* out) {
  return p ? static_cast<parm_ad_freq*>(p)->set_af_start(f, out) : -1;
}

int parm_ad_freq::set_af_stop(void* p, double f, std::string* out) {
  return p ? static_cast<parm_ad_freq*>(p)->set_af_stop(f, out) : -1;
}

int parm_ad_freq::set_af_start_dirkey(void* p, uint32_t key) {
  auto* f = static_cast<parm_ad_freq*>(p);
  return f ? f->set_af_start(af_step(f, f->freq_ad->af.start, key)) : -1;
}

int parm_ad_freq::set_af_stop_dirkey(void* p, uint32_t key) {
  auto* f = static_cast<parm_ad_freq*>(p);
  return f ? f->set_af_stop(af_step(f, f->freq_ad->af.stop, key)) : -1;
}

// ---- record ------------------------------------------------------------------------------------------

void parm_ad_freq::check_variable(parm_ad_freq_t* rec) {
  if (!rec) return;
  parm_freq::check_variable(&rec->base);
  double& start = rec->af.start;
  double& stop = rec->af.stop;
  // The tests are negated so that NaN, which fails every comparison, is replaced as well.
  if (!(start >= 0)) start = 0;
  if (!(stop <= af_stop_max)) stop = af_stop_max;
  // Both edges are reset together here, unlike in the setters: 0 and 50 become 0 and 20 kHz. This
  // also catches a start above the stop.
  if (!(stop - start >= af_gap)) {
    start = af_start_reset;
    stop = af_stop_reset;
  }
  // The gap is a whole number, so rounding cannot narrow it below 100: 0.5 and 100.5 become 1 and
  // 101.
  start = std::round(start);
  stop = std::round(stop);
}

int parm_ad_freq::save_state(FILE* fp, const parm_ad_freq_t* rec) {
  if (!rec) return -22;
  if (parm_freq::save_state(fp, &rec->base) != 0) return -5;
  if (save_ops::save_key_var(fp, "AF_start:", rec->af.start) != 0) return -5;
  if (save_ops::save_key_var(fp, "AF_stop:", rec->af.stop) != 0) return -5;
  return 0;
}

int parm_ad_freq::load_state(const char* buff, size_t size, parm_ad_freq_t* rec) {
  if (!buff || !rec) return -22;
  if (parm_freq::load_state(buff, size, &rec->base) != 0) return -5;
  // Values go straight into the record, so a missing AF_stop key leaves the new start beside the
  // old stop, unchecked.
  if (save_ops::load_key_varx(buff, size, "AF_start:", rec->af.start) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "AF_stop:", rec->af.stop) != 0) return -5;
  check_variable(rec);
  return 0;
}

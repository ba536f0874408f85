/*
 * Changes a bandwidth record owned by the caller and keeps the hardware and the display texts in
 * step with it. The value setters limit and snap the input, store it, then call update_fpga and
 * update_str, and report last because the report uses the fresh text. set_rbw has the widest
 * effect: it may switch the sweep type, carries the VBW along and refreshes the automatic
 * frequency step. The static twins turn an object pointer into calls of these setters, and
 * sync_bw_with_span drives the automatic modes when the span changes.
 */
#include "parameter/base/parm_bw.h"

#include <cmath>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_freq_clamp.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/save_format.h"

parm_bw* parm_bw::pInstance = nullptr;

namespace {

constexpr double bw_min = 1;
constexpr double bw_max = 3e6;
// The ratio limits are the extremes that VBW / RBW can reach when both lie within 1 Hz .. 3 MHz.
constexpr double ratio_min = 1.0 / 3e6;
constexpr double ratio_max = 3e6;
constexpr double fft_rbw_max = 10e3;  // the widest RBW served by FFT sweeps
constexpr double swept_rbw_min = 1e3;

// Must stay in ascending order, because get_best_rbw keeps the last entry that passes its test.
const double rbwg[] = {1, 3, 10, 30, 100, 300, 1e3, 3e3, 10e3, 30e3, 100e3, 300e3, 1e6, 3e6};
const double bw_lis_3x1x[] = {1, 3};

// First decimal digit d and exponent n of the value: 1 stays 1, 2..5 become 3, 6..9 become 10.
double series_1_3_10(double v) {
  int64_t d = 0, n = 0;
  // The small addend keeps a value just below a digit from losing it: 2.9999999 still reads as 3.
  // The digit is cut, not rounded: 2500 gives d = 2, n = 3 and becomes 3000, while 5.9 becomes 3.
  parm_base::doub_to_pow(v + 5e-7, d, n);
  const double m = d <= 1 ? 1 : (d <= 5 ? 3 : 10);
  return m * std::pow(10.0, static_cast<double>(n));
}

std::string bw_text(double hz) { return parm_base::freq_to_str(hz, 4, 8); }

}  // namespace

// Keeps the pointer, not a copy, so the record must be non-null and outlive the object. The newest
// object becomes the shared instance.
parm_bw::parm_bw(parm_bw_t* rec) : bw(rec) {
  pInstance = this;
  update_str();
}

parm_bw::~parm_bw() {
  // An older object destroyed after a newer one was made must not clear the newer one's
  // registration.
  if (pInstance == this) pInstance = nullptr;
}

parm_bw* parm_bw::getInstance() { return pInstance; }

void parm_bw::update_str() {
  str_rbw = bw_text(bw->rbw);
  str_rbw_short = str_rbw;
  str_vbw = bw_text(bw->vbw);
  str_vbw_short = str_vbw;
  str_rv_ratio = doub_to_str(bw->rvBWRatio, 7);
}

// ---- setters ---------------------------------------------------------------------------------------

int parm_bw::set_rbw(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  double v = bw_match_rule(hz);
  parm_sweep* sweep = parm_sweep::getInstance();
  uint8_t type = SW_TYPE_DET;
  if (sweep) {
    // Only an automatic sweep mode lets the RBW pick the type: 10 kHz selects FFT, 30 kHz the
    // swept type. A fixed type stays and limits the RBW instead.
    if (sweep->sw->mode_auto) {
      const uint8_t want = v <= fft_rbw_max ? SW_TYPE_FFT : SW_TYPE_DET;
      if (sweep->sw->mode_type != want) sweep->sw->mode_type = want;
    }
    type = sweep->sw->mode_type;
    // An FFT sweep needs the automatic sweep time here, so a manual time is given up.
    if (type == SW_TYPE_FFT && !sweep->sw->AutoSWTTime) sweep->set_AutoSWT(true);
  }
  int ret = 0;
  // The lower limit depends on the type settled above: with SW_TYPE_DET, or without a sweep
  // object, 300 Hz is raised to 1 kHz and reported as clamped.
  v = parm_clamp::bound(v, type == SW_TYPE_FFT ? bw_min : swept_rbw_min, bw_max, ret);
  bw->rbw = v;
  if (bw->AutoVBW) set_vbw(bw->rvBWRatio * v);
  parm_freq* f = parm_freq::getInstance();
  // In zero span the automatic frequency step equals the RBW, so this has to follow the store of
  // bw->rbw.
  if (f) f->updateFreqStepAuto();
  update_fpga();
  update_str();
  parm_clamp::report(ret, out, str_rbw);
  return ret;
}

int parm_bw::set_vbw(double hz, std::string* out) {
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  double v = parm_clamp::bound(hz, bw_min, bw_max, ret);
  // A clamped value is 1 Hz or 3 MHz, both already in the series, so only values inside the range
  // are snapped.
  if (ret == 0) v = bw_match_rule(v);
  bw->vbw = v;
  update_fpga();
  update_str();
  parm_clamp::report(ret, out, str_vbw);
  return ret;
}

int parm_bw::set_RVratio(double ratio, std::string* out) {
  if (std::isnan(ratio)) return parm_clamp::NOT_A_NUMBER;
  int ret = 0;
  double v = parm_clamp::bound(ratio, ratio_min, ratio_max, ret);
  // A clamped ratio keeps the exact limit, since 1 / 3e6 is not a member of the series.
  if (ret == 0) v = RVratio_match_rule(v);
  bw->rvBWRatio = v;
  if (bw->AutoVBW) set_vbw(v * bw->rbw);
  update_fpga();
  update_str();
  parm_clamp::report(ret, out, str_rv_ratio);
  return ret;
}

int parm_bw::set_AutoRBW(int n) {
  if (n >= 0) bw->AutoRBW = n != 0;
  if (bw->AutoRBW) {
    const parm_freq* f = parm_freq::getInstance();
    // In zero span there is no span to choose from, so the RBW stays as it is.
    if (f && std::trunc(f->span) > 0) set_rbw(get_best_rbw(f->span));
  } else {
    // Storing the same RBW again still runs the sweep type choice, the limit and the VBW coupling
    // of set_rbw.
    set_rbw(bw->rbw);
  }
  return bw->AutoRBW;
}

bool parm_bw::set_AutoVBW(bool on) {
  bw->AutoVBW = on;
  if (on) set_vbw(bw->rbw * bw->rvBWRatio);
  return on;
}

bool parm_bw::set_bwFilter(bool on) {
  bw->filter = on;
  update_fpga();
  return on;
}

// ---- twins -----------------------------------------------------------------------------------------

int parm_bw::set_rbw(void* obj, double hz, std::string* out) {
  auto* b = static_cast<parm_bw*>(obj);
  if (!b) return -1;
  // Checked before the switch is touched, so a rejected value leaves the automatic mode on.
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  b->bw->AutoRBW = false;
  return b->set_rbw(hz, out);
}

int parm_bw::set_vbw(void* obj, double hz, std::string* out) {
  auto* b = static_cast<parm_bw*>(obj);
  if (!b) return -1;
  if (std::isnan(hz)) return parm_clamp::NOT_A_NUMBER;
  b->bw->AutoVBW = false;
  return b->set_vbw(hz, out);
}

int parm_bw::set_RVratio(void* obj, double ratio, std::string* out) {
  auto* b = static_cast<parm_bw*>(obj);
  return b ? b->set_RVratio(ratio, out) : -1;
}

int parm_bw::set_rbw_dirkey(void* obj, uint32_t key) {
  auto* b = static_cast<parm_bw*>(obj);
  if (!b) return -1;
  const double v = bw_step_rule(b->bw->rbw, key);
  b->bw->AutoRBW = false;
  return b->set_rbw(v);
}

int parm_bw::set_vbw_dirkey(void* obj, uint32_t key) {
  auto* b = static_cast<parm_bw*>(obj);
  if (!b) return -1;
  const double v = bw_step_rule(b->bw->vbw, key);
  b->bw->AutoVBW = false;
  return b->set_vbw(v);
}

int parm_bw::set_RVratio_dirkey(void* obj, uint32_t key) {
  auto* b = static_cast<parm_bw*>(obj);
  return b ? b->set_RVratio(bw_step_rule(b->bw->rvBWRatio, key)) : -1;
}

int parm_bw::sync_bw_with_span(void* obj, double span) {
  auto* b = static_cast<parm_bw*>(obj);
  if (!b || std::isnan(span)) return 0;
  if (span < 0) {
    b->set_AutoRBW(0);
    b->set_AutoVBW(false);
  } else if (span > parm_freq::max_freq() + 1) {
    // The VBW switch goes on first, so that the RBW chosen next carries the VBW with it. The
    // argument only tells the kind of event: set_AutoRBW reads parm_freq's own span, which must be
    // stored before listeners run.
    b->set_AutoVBW(true);
    b->set_AutoRBW(1);
  } else {
    b->set_AutoRBW(-1);
  }
  return 0;
}

// ---- rules -----------------------------------------------------------------------------------------

double parm_bw::get_best_rbw(double span) {
  if (span <= 100) return rbwg[0];
  if (span >= 300e6) return bw_max;
  double best = rbwg[0];
  // Takes the widest entry not above a hundredth of the span: 50 MHz allows 500 kHz and gives 300
  // kHz.
  for (double r : rbwg)
    if (r <= span / 100) best = r;
  return best;
}

double parm_bw::get_best_rbw(double start, double stop) { return get_best_rbw(stop - start); }

double parm_bw::bw_match_rule(double hz) {
  // Outside the range the series is not needed, and its split has no digit for these values.
  if (!(hz >= bw_min)) return bw_min;
  if (hz >= bw_max) return bw_max;
  const double v = series_1_3_10(hz);
  return v > bw_max ? bw_max : (v < bw_min ? bw_min : v);
}

double parm_bw::RVratio_match_rule(double ratio) {
  // Zero, negative and non-finite ratios have no digit in the series and pass through unchanged.
  if (!std::isfinite(ratio) || ratio <= 0) return ratio;
  return series_1_3_10(ratio);
}

double parm_bw::bw_step_rule(double value, uint32_t key) {
  switch (key) {
    case PARM_KEY_UP:
    case PARM_KEY_DOWN: return var_step_rule(0, key == PARM_KEY_UP, value + 5e-9);
    case PARM_KEY_RIGHT:
    case PARM_KEY_LEFT: {
      double m = 0;
      int64_t p = 0;
      doub_to_pow(value, m, p);
      if (!std::isfinite(m) || m <= 0) return value;
      const double pos = var_find_pos(m, bw_lis_3x1x, 2);
      // The rounding direction makes a value between two entries move to its neighbour: position
      // 0.5 goes to index 1 on RIGHT and to 0 on LEFT.
      int64_t idx = key == PARM_KEY_RIGHT ? static_cast<int64_t>(std::floor(pos + 1))
                                          : static_cast<int64_t>(std::ceil(pos - 1));
      // An index off either end of the list carries into the next decade: from 1 kHz, index -1
      // gives 300 Hz; from 3 kHz, index 2 gives 10 kHz.
      if (idx < 0) {
        p--;
        idx = 1;
      } else if (idx >= 2) {
        p++;
        idx = 0;
      }
      return bw_lis_3x1x[idx] * std::pow(10.0, static_cast<double>(p));
    }
    default: return value;
  }
}

// ---- record check and state keys -------------------------------------------------------------------

void parm_bw::check_variable(parm_bw_t* rec) {
  if (!rec) return;
  rec->rvBWRatio = RVratio_match_rule(rec->rvBWRatio);
  rec->rbw = bw_match_rule(rec->rbw);
  rec->vbw = bw_match_rule(rec->vbw);
}

int parm_bw::save_state(FILE* fp, const parm_bw_t* rec) {
  if (!rec) return -22;
  if (save_ops::save_key_var(fp, "bw_auto_rbw:", rec->AutoRBW) != 0) return -5;
  if (save_ops::save_key_var(fp, "bw_auto_vbw:", rec->AutoVBW) != 0) return -5;
  if (save_ops::save_key_var(fp, "bw_filter:", rec->filter) != 0) return -5;
  if (save_ops::save_key_var(fp, "bw_ratio:", rec->rvBWRatio) != 0) return -5;
  if (save_ops::save_key_var(fp, "bw_rbw:", rec->rbw) != 0) return -5;
  if (save_ops::save_key_var(fp, "bw_vbw:", rec->vbw) != 0) return -5;
  return 0;
}

// Fields are loaded straight into the record, so on -5 the keys before the failing one are already
// stored and the final check has not run.
int parm_bw::load_state(const char* buff, size_t size, parm_bw_t* rec) {
  if (!buff || !rec) return -22;
  if (save_ops::load_key_varx(buff, size, "bw_auto_rbw:", rec->AutoRBW) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "bw_auto_vbw:", rec->AutoVBW) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "bw_filter:", rec->filter) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "bw_ratio:", rec->rvBWRatio) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "bw_rbw:", rec->rbw) != 0) return -5;
  if (save_ops::load_key_varx(buff, size, "bw_vbw:", rec->vbw) != 0) return -5;
  check_variable(rec);
  return 0;
}

/*
 * Decides, sweep by sweep, where a search for the strongest signal looks next. In each round
 * autotune_begin derives the RBW and noise estimate, the caller's sweep fills a peak table, and
 * autotune_judge moves the range or lowers the attenuation. The state lives in autotune_t, which
 * autotune_init must set up first. A signal is centred, zoomed in on twice, then centred twice
 * more to end the search.
 */
#include "measure/mtd_autotune.h"

#include <algorithm>
#include <cmath>

#include "parameter/base/parm_bw.h"
#include "parameter/base/parm_freq.h"

namespace {

void full_range(autotune_t& a) {
  a.start = AUTOTUNE_FREQ_MIN;
  a.stop = a.fmax;
  a.sigspan = a.lastspan = a.stop - a.start;
  a.auto_OK_count = 0;
}

// The candidate of this sweep: the strongest peak at first, afterwards the strongest one still near the
// tracked signal.
const mtd_peak_point* candidate(const autotune_t& a, const mtd_peak_t& t) {
  if (a.auto_OK_count == 0) return t.table[0].pt_id >= 0 ? &t.table[0] : nullptr;
  for (const auto& e : t.table) {
    if (e.pt_id <= 0) break;
    if (std::fabs(e.frequency - a.sigfreq) <= 0.02 * a.lastspan) return &e;
  }
  return nullptr;
}

// Moves the range onto f at the current span, kept inside the instrument's range.
void recentre(autotune_t& a, double f) {
  a.lastspan = a.sigspan;
  a.sigfreq = a.mid = f;
  a.start = f - a.sigspan / 2;
  a.stop = f + a.sigspan / 2;
  if (a.start < AUTOTUNE_FREQ_MIN) {
    a.start = AUTOTUNE_FREQ_MIN;
    // Mirrors the distance to the lower limit so that f stays centred: f = 20 MHz with a 100 MHz
    // span gives 5 to 35 MHz. The 10 % floor keeps the range from collapsing when f lies near the
    // limit.
    a.stop = std::max(f + (f - AUTOTUNE_FREQ_MIN), AUTOTUNE_FREQ_MIN + 0.1 * a.sigspan);
  }
  if (a.stop > a.fmax) {
    a.stop = a.fmax;
    a.start = std::min(a.mid - (a.fmax - a.mid), a.stop - 0.1 * a.lastspan);
  }
  a.mid = a.start + (a.stop - a.start) / 2;
  a.sigspan = a.stop - a.start;
}

// One zoom step around a centred signal.
void zoom(autotune_t& a, double f) {
  a.lastspan = a.sigspan;
  a.mid = a.sigfreq = f;
  a.sigspan = parm_freq::get_1_2_5_span(2 * std::min(f - a.start, a.stop - f), false);
  a.auto_OK_count += 1;
  a.start = f - a.sigspan / 2;
  a.stop = f + a.sigspan / 2;
}

// Less attenuation after a fruitless iteration; at 0 dB only a limited number of further tries.
void att_step(autotune_t& a) {
  if (a.att != 0) {
    // Steps through 40, 30, 20, 10 and 0 dB. Resetting count gives each step its own
    // AUTOTUNE_ITER_MAX iterations.
    a.att = a.att > 10 ? uint8_t(a.att - 10) : 0;
    a.count = 0;
    a.repeat = 0;
  } else if (++a.repeat >= AUTOTUNE_REPEAT_MAX) {
    a.done = true;
  }
}

}  // namespace

void autotune_init(autotune_t& a, double fmax) {
  a = autotune_t{};
  a.fmax = fmax;
  full_range(a);
  a.mid = a.start + a.sigspan / 2;
}

bool autotune_begin(autotune_t& a) {
  if (a.done || a.count >= AUTOTUNE_ITER_MAX || !(a.stop > a.start)) return false;
  a.rbw = std::max(parm_bw::get_best_rbw(a.stop - a.start), AUTOTUNE_RBW_MIN);
  // A peak must exceed this by 10 dB: at 40 dB attenuation the estimate is -20 dBm, so it needs
  // more than -10 dBm.
  a.DANL = double(a.att) - 60;
  return true;
}

bool autotune_judge(autotune_t& a, const mtd_peak_t& table) {
  a.count += 1;
  const mtd_peak_point* c = candidate(a, table);
  const bool good = c != nullptr && c->pt_id > 0 && c->pk_excurion > 15 && c->power > a.DANL + 10;
  if (good && a.auto_OK_count < 2) {
    a.repeat = 0;
    if (std::fabs(c->frequency - a.mid) > 0.02 * a.sigspan)
      recentre(a, c->frequency);
    else
      zoom(a, c->frequency);
    return a.done;
  }
  if (good) {
    // Two zooms are done: a peak standing out by 50 dB, or any good one at 0 dB, only shifts the
    // range. Otherwise the range stays and the attenuation drops.
    if (a.att == 0 || c->pk_excurion >= 50) {
      double d = c->frequency - a.mid;
      a.start += d;
      a.stop += d;
      a.mid = a.start + (a.stop - a.start) / 2;
      a.center_count += 1;
      if (a.center_count >= 2) a.done = true;
      return a.done;
    }
  } else if (a.att != 0) {
    // With attenuation left, the search restarts over the whole range at the next lower step.
    full_range(a);
  }
  att_step(a);
  return a.done;
}

void autotune_config(const autotune_t& a, fpga_cfg_t& cfg) {
  cfg.init();
  param_set_t& s = cfg.set;
  s.freq.offset = 0;
  s.ampt.amp = false;
  s.ampt.ofs = 0;
  s.BW.filter = false;
  s.sweep.swt_auto = true;
  s.sweep.sw_time = 0.1;
  s.sweep.swt_rule = false;
  s.sweep.points = AUTOTUNE_POINTS;
  s.det.state.NOR = 1;
  cfg.data_fmt = FPGA::SW_SA;
  s.freq.start = a.start;
  s.freq.stop = a.stop;
  s.ampt.att = a.att;
  s.BW.rbw = s.BW.vbw = a.rbw;
  s.sweep.sw_type = a.rbw <= 10e3 ? 1 : 0;
}

parm_peak_t autotune_peak_settings() {
  parm_peak_t p{};
  p.pkAutoThreashold = true;
  p.pkAutoExcursion = true;
  p.pkThreshold = -150;  // replaced by the automatic values
  p.pkExcursion = 10;
  return p;
}

bool autotune_run(autotune_t& a, double fmax, const autotune_sweep_t& sweep, mtd_peak_t* last) {
  autotune_init(a, fmax);
  mtd_peak_t table{};
  for (auto& e : table.table) e.pt_id = -1;
  while (autotune_begin(a)) {
    mtd_peak_t t{};
    if (!sweep || !sweep(a, &t)) break;
    // Only a completed sweep reaches table, so after a failed one the caller gets the table before
    // it.
    table = t;
    if (autotune_judge(a, table)) break;
  }
  if (last != nullptr) *last = table;
  return autotune_found(a);
}

// Auto-tune of the swept analyzer: sweeps the whole frequency range, finds the strongest signal and zooms
// in on it in 1-2-5 steps, lowering the input attenuation while nothing stands out of the noise.
//
// The search decisions are kept apart from the sweeping: the engine sweeps the range autotune_begin
// gives and hands the sweep's peak table to autotune_judge, until one of them says the search is over.
#pragma once

#include <cstdint>
#include <functional>

#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_peak_table.h"
#include "physics/fpga_cfg.h"

constexpr double AUTOTUNE_FREQ_MIN = 5e6;       // Hz, lowest searched frequency
constexpr uint8_t AUTOTUNE_ATT_START = 40;      // dB
constexpr uint32_t AUTOTUNE_ITER_MAX = 30;      // iterations at one attenuation
constexpr uint32_t AUTOTUNE_REPEAT_MAX = 12;    // fruitless iterations at 0 dB attenuation
constexpr uint64_t AUTOTUNE_TIMEOUT_MS = 5000;  // the whole search
constexpr uint32_t AUTOTUNE_POINTS = 1001;
constexpr double AUTOTUNE_RBW_MIN = 1000;       // Hz
constexpr float AUTOTUNE_REF_MARGIN = 10;       // dB between the signal and the reference level

struct autotune_t {
  double start = 0, stop = 0;  // current search range
  uint8_t att = AUTOTUNE_ATT_START;
  double rbw = 0;
  double sigfreq = 0;  // frequency of the tracked signal
  double sigspan = 0;  // current span
  double mid = 0;      // current centre
  double lastspan = 0;
  uint32_t auto_OK_count = 0;  // zoom steps done
  uint32_t center_count = 0;   // final centring steps done
  uint32_t repeat = 0;         // fruitless iterations at 0 dB
  uint32_t count = 0;          // iterations since the last attenuation change
  double DANL = 0;             // noise-floor estimate of the iteration, dBm
  double fmax = 0;             // the instrument's highest frequency
  bool done = false;
};

// The start: the whole range from 5 MHz to fmax at 40 dB attenuation.
void autotune_init(autotune_t& a, double fmax);
// Prepares the next iteration (RBW from the span, noise estimate from the attenuation). False when the
// search is over.
bool autotune_begin(autotune_t& a);
// Judges the peak table of the iteration's sweep (strongest entry first) and moves range and attenuation.
// True when the search is over.
bool autotune_judge(autotune_t& a, const mtd_peak_t& table);
// A signal was found and zoomed in on.
inline bool autotune_found(const autotune_t& a) { return a.auto_OK_count != 0; }

// ---- running the search on an engine -----------------------------------------------------------------

// The sweep of the current iteration: defaults, no frequency or amplitude offset, no preamplifier,
// automatic sweep time, 1001 points, the normal detector, swept data, a's range and attenuation, RBW = VBW
// = a.rbw and the detector sweep for RBWs up to 10 kHz.
void autotune_config(const autotune_t& a, fpga_cfg_t& cfg);
// Peak search of auto-tune: automatic threshold and excursion.
parm_peak_t autotune_peak_settings();

// One sweep of a's range at a's attenuation on the instrument, with the peak table of trace 0 (searched
// with autotune_peak_settings) in *table. False when the stream did not complete in time: the search
// ends at once.
using autotune_sweep_t = std::function<bool(const autotune_t& a, mtd_peak_t* table)>;
// The whole search from the start up to fmax. *last receives the peak table of the last sweep. True when a
// signal was found; its reference level is then autotune_ref_level(*last).
bool autotune_run(autotune_t& a, double fmax, const autotune_sweep_t& sweep, mtd_peak_t* last);
inline double autotune_ref_level(const mtd_peak_t& last) { return double(last.table[0].power) + AUTOTUNE_REF_MARGIN; }

// Scenes and VSA records of the engine tests on the simulated instrument, shared with the window tests
// that show the same carriers.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/mode_records/param_vsa.h"

namespace {

inline param_VSA_t vsa_record(double centre, uint32_t nsym) {
  param_VSA_t r{};
  vsa_record_t& v = rec(r);
  v.freq.start = centre - 0.5e6;
  v.freq.stop = centre + 0.5e6;
  v.sw.points = 1001;
  mod_fmt* m = vsa_mod(v);
  m->window = 1;
  m->type = 2;
  m->order = 16;
  m->sps = 4;
  m->nsym = nsym;
  m->rb = 64000;
  m->fil_meas = 1;
  m->fil_ref = 0;
  m->alpha_bt = 0.22;
  return r;
}

// A digitally modulated carrier at 64 ksym/s (scaled by 1 + rate_err). With a phase, its symbol clock
// is tied to the capture start: at 4 samples per symbol the capture window of nsym symbols is 24 nsym
// samples at 1.28 MHz and ceil(24 nsym / 5) at the 256 kHz demodulation rate, whose first decided
// symbol is a sixth of that (rounded down); the carrier's symbols fall `offset` demodulation samples
// after that instant. Without (NaN) they run on the simulator's own time line.
inline std::string digital_scene(const char* kind, int order, double level, double freq, double noise, uint32_t nsym,
                          double offset, double rate_err = 0.0) {
  const double rb = 64e3;
  const uint32_t grid = ((24 * nsym + 4) / 5) / 6;
  char phase[64] = "";
  if (std::isfinite(offset)) std::snprintf(phase, sizeof phase, R"(, "symbol_phase": %.17g)", (grid + offset) / (4 * rb));
  char scene[512];
  std::snprintf(scene, sizeof scene,
                R"({"noise_dbm_hz": %.17g, "signals": [{"type": "%s", "freq": %.17g, "level": %.17g,
                    "symbol_rate": %.17g, "order": %d, "rolloff": 0.22%s}]})",
                noise, kind, freq, level, rb * (1 + rate_err), order, phase);
  return scene;
}

// A digitally modulated carrier on the simulator's own time line (its symbol clock and carrier phase
// anything at the capture start), at any symbol rate and roll-off.
inline std::string running_scene(const char* kind, int order, double level, double freq, double noise, double rate,
                                 double rolloff) {
  char scene[512];
  std::snprintf(scene, sizeof scene,
                R"({"noise_dbm_hz": %.17g, "signals": [{"type": "%s", "freq": %.17g, "level": %.17g,
                    "symbol_rate": %.17g, "order": %d, "rolloff": %.17g}]})",
                noise, kind, freq, level, rate, order, rolloff);
  return scene;
}

inline param_VSA_t format_record(uint8_t type, uint8_t order, uint32_t nsym) {
  param_VSA_t r = vsa_record(1e6, nsym);
  mod_fmt* m = vsa_mod(rec(r));
  m->type = type;
  m->order = order;
  return r;
}

// The same at a symbol rate and roll-off of its own, centred on centre.
inline param_VSA_t format_record(uint8_t type, uint8_t order, uint32_t nsym, double rate, double rolloff,
                                 double centre = 1e6) {
  param_VSA_t r = format_record(type, order, nsym);
  vsa_record_t& v = rec(r);
  v.freq.start = centre - 0.5e6;
  v.freq.stop = centre + 0.5e6;
  mod_fmt* m = vsa_mod(v);
  m->rb = rate;
  m->alpha_bt = rolloff;
  return r;
}

}  // namespace

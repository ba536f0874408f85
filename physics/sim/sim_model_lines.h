// Inner parts of the signal model: the scene turned into spectral lines and noise-like bands for one
// sweep, the levels the RBW filter passes at a swept point, the I/Q waveform, and the model's random
// numbers. Used by sim_model.cpp and its tests only.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "physics/sim/sim_model.h"
#include "physics/sim/sim_model_cispr.h"

// Small fast generator (xoshiro256**, seeded through splitmix64): the model needs many numbers per
// point and no cryptographic quality.
class sim_rng_t {
 public:
  explicit sim_rng_t(uint64_t seed);
  uint64_t next();
  double uniform() { return double(next() >> 11) * 0x1.0p-53; }              // [0, 1)
  double uniform_open() { return (double(next() >> 11) + 0.5) * 0x1.0p-53; }  // (0, 1)
  double gauss();                                                            // mean 0, variance 1

 private:
  uint64_t s_[4];
  bool have_spare_ = false;
  double spare_ = 0;
};

// A spectral line: a carrier of fixed frequency. Amplitude a in volts RMS at the input.
struct sim_line_t {
  double f = 0;
  double a = 0;
  double am_depth = 0;  // zero span only: envelope modulation of the carrier
  double am_freq = 0;
  double period = 0;    // pulsed when > 0
  double width = 0;
};

// A noise-like band: a digitally modulated carrier with a raised-cosine power spectrum.
struct sim_band_t {
  double f = 0;
  double p2 = 0;  // power, V^2 RMS
  double rs = 1;  // symbol rate
  double alpha = 0.35;
};

// A pulsed carrier of an EMI sweep, seen through the RBW filter's time response.
struct sim_pulse_t {
  double f = 0;
  double a = 0;  // volts RMS while on
  double period = 0;
  double width = 0;
  double reach = 0;  // Hz either side beyond which it is not seen
  sim_pulse_resp_t resp;
};

struct sim_lines_t {
  std::vector<sim_line_t> lines;  // by frequency
  std::vector<sim_band_t> bands;
  std::vector<sim_pulse_t> pulses;  // EMI sweeps only (otherwise pulses are lines)
  double noise_v2_hz = 0;  // noise density, V^2 per Hz
  double k = 0;            // Gaussian RBW filter: amplitude response exp(-k df^2)
  double nbw = 0;          // the filter's noise bandwidth, Hz
  double sigma_t = 0;      // standard deviation of the filter's impulse response, s
  bool zero_span = false;
  bool emi = false;        // SW_EMI frame: quasi-peak and CISPR average wanted
  sim_qp_times_t qp;       // the quasi-peak band's time constants
  double noise_qp = 0;     // settled quasi-peak of the noise per sigma
};

// Squared amplitudes (V^2) the detectors of one point see from the lines, and the noise-like power.
struct sim_level_t {
  double sam2 = 0;    // at the point's frequency and time
  double pos2 = 0;    // the largest over the bucket
  double neg2 = 0;    // the smallest over the bucket
  double avg2 = 0;    // square of the mean amplitude over the bucket
  double pow2 = 0;    // mean power over the bucket
  double noise2 = 0;  // noise and noise-like carriers in the RBW
  double qp2 = 0;     // EMI: squares of the settled quasi-peaks of lines and pulses
  double cav2 = 0;    // EMI: squares of the settled CISPR averages of lines and pulses
};

// Volts RMS of a level in dBm into `load` ohms.
double sim_dbm_to_v(double dbm, double load);

sim_lines_t sim_lines_make(const sim_sweep_t& sw, const sim_scene_t& scene);
// f: point frequency; half: half the bucket width (Hz); t: time of the point; tp: time per point.
sim_level_t sim_lines_at(const sim_lines_t& L, const sim_sweep_t& sw, double f, double half, double t, double tp);

// The mean power (mW at the input) in [sw.start, sw.stop] over [t, t + tp]: the carriers in the span with
// their envelopes (an AM carrier's at its instant, a pulse train's on-time share) and the noise of the span.
double sim_span_power(const sim_sweep_t& sw, const sim_scene_t& scene, double t, double tp);

// Adds the scene's waveform around sw.iq_centre, sampled at sw.iq_rate from time t0, into x[0..n).
void sim_iq_add(const sim_sweep_t& sw, const sim_scene_t& scene, double t0, sim_rng_t& rng,
                std::complex<double>* x, size_t n);

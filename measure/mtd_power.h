// Band power and noise of a trace, locating a band or a time window in a trace, and moving a trace onto
// another frequency range. Free functions: they touch only what they are given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "measure/mtd_result.h"
#include "method/math/mat.h"

// The frequency axis of a spectrum array.
struct spectrum_des {
  double start = 0;  // Hz, first point
  double stop = 0;   // Hz, last point
  double rbw = 0;    // Hz
  double res = 0;    // Hz between points
  size_t len = 0;
  bool log = true;  // values in dBm (true) or watts

  spectrum_des() = default;
  // A swept trace's axis (dBm values).
  explicit spectrum_des(const param_set_t& set);
  // The spectrum of an n-point FFT at sample rate fs (values in watts).
  spectrum_des(double fs, size_t n);
};

// Power of the band [f1, f2]: the mean point power scaled by the band-to-RBW ratio. The band's width in
// whole Hz, or -22 (both outputs NaN) when the band lies outside the spectrum or the span is below 10 Hz.
int64_t cal_freq_bw_power(spectrum_des s, double f1, double f2, const float* v, double* power, double* density);
int64_t cal_freq_domain_power(mtd_info_t info, double centre, double width, const float* v, double* power,
                              double* density);
// Points of a time window (centre, length in seconds; a length of 0 becomes one point) and its first
// index, or -22.
int32_t cal_time_idx_in_trace(const param_set_t& set, double centre, double& length, int32_t& first);
// The same for a frequency band.
int32_t cal_bw_idx_in_trace(const param_set_t& set, double centre, double& width, int32_t& first);
// Mean power of a time window; the RBW as an integer, or -22.
int64_t cal_time_domain_power(mtd_info_t info, double centre, double length, const float* v, double* power,
                              double* density);
// Noise density in dBm/Hz, or NaN.
double cal_freq_domain_noise(mtd_info_t info, double start, double stop, const float* v);
double cal_time_domain_noise(mtd_info_t info, double centre, double length, const float* v);
// Moves n source values over [s1, s2] onto [d1, d2] at the source's resolution, filling what the source
// does not cover. Points written, or 0 when the destination cannot hold them.
uint32_t spectrum_sub(const float* src, double s1, double s2, uint32_t n, double d1, double d2, float* dst,
                      uint32_t cap, float fill);
// Copies the part [d1, d2] of a complex spectrum over [s1, s2]. Points copied.
uint32_t spectrum_cut(const cf32_t* src, uint32_t n, double s1, double s2, cf32_t* dst, uint32_t cap, double d1,
                      double d2);

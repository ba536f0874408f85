// The analog demodulation engine. For now it offers only its two demodulators, which the swept
// analyzer's listen mode shares.
#pragma once

#include <cstdint>

class mtd_ad {
 public:
  // Envelope of I/Q as the modulation signal: (a - m) / m with a = |I + jQ| and m the mean envelope.
  // A block without signal (mean 0) gives silence. Returns n.
  static uint32_t am_demodlutor(const float* i, const float* q, float* out, uint32_t n);
  // Instantaneous frequency in Hz from the phase step between neighbouring samples at sample rate fs; the
  // last output repeats the one before. A sample of zero magnitude gives 0 Hz. Returns n.
  static uint32_t fm_demodlutor(const float* i, const float* q, float* out, uint32_t n, int32_t fs);
};

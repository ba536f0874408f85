// Stream blocks of digital demodulation: coarse frequency compensation, carrier phase tracking and
// symbol timing. Each block is built with its settings, keeps its loop state between calls and
// processes one block of complex baseband samples per step. A block belongs to one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "method/math/mat.h"

class comm_object {
 public:
  comm_object() = default;
  virtual ~comm_object() = default;
  comm_object(const comm_object&) = delete;
  comm_object& operator=(const comm_object&) = delete;

  virtual void reset() {}
  // Processes n samples of x into y (y may be x); returns a count.
  virtual int step(const cf32_t* x, uint32_t n, cf32_t* y) {
    (void)x;
    (void)n;
    (void)y;
    return 0;
  }

  // y[i] = x[i] e^(j theta), theta = (cnt + i) freq / fs 2 pi + (phase mod 360) / 360 2 pi.
  static void freq_phase_offseter(const cf32_t* x, uint32_t x_n, double fs, double freq, double phase, cf32_t* y,
                                  uint32_t cnt);
  // Proportional and integrator gains of a second-order loop.
  static void calculate_loop_filter_gain(float damping, float BnTs, float Kp, float K0, float* integ_gain,
                                         float* prop_gain);

  bool inited = false;
};

class comm_frequency_compensator : public comm_object {
 public:
  comm_frequency_compensator(double fs, double res, const std::string& modulation);
  void reset() override;
  int step(const cf32_t* x, uint32_t n, cf32_t* y) override;
  // Frequency offset of x in Hz from the spectrum of x raised to the modulation's power.
  float fft_based(const cf32_t* x, uint32_t n);
  // Refines the coarse estimate (Hz) on all n samples of x: est_freq_offset becomes the frequency
  // where the raised line peaks, est_phase the carrier phase at x[0] that puts the points where the
  // carrier loop locks (up to the constellation's symmetry).
  void fine_estimate(const cf32_t* x, uint32_t n, float coarse);

  float est_freq_offset = 0.0f;
  double est_phase = 0.0;  // rad at the first sample of the last step; removed with the frequency
  // Whether step refines its coarse estimate and removes the phase as well. The coarse estimate alone
  // leaves up to half a bin of the raised spectrum (fft_res / order: 7.8 Hz for QAM at 40 Hz
  // resolution) and an arbitrary phase, which a carrier loop behind it pulls in only over a transient
  // of thousands of samples. Each step then stands alone: its phase starts anew from its own samples.
  bool fine = false;
  double raised_phase = 0.0;  // phase of the raised points where the loop locks (from the table)
  // When above 0, only the raised spectrum within +-raised_search_hz is searched: a shaped carrier's
  // raised samples also hold lines at every multiple of its symbol rate from the carrier's own, so
  // beyond half the symbol rate a line there can outweigh it.
  double raised_search_hz = 0.0;
  double sample_rate = 0.0;
  float prev_offset = 0.0f;
  int modulation_order = 0;
  int fft_raise_order = 0;
  uint32_t fft_len = 0;
  double fft_res = 0.0;
  std::vector<cf32_t> fft_in, fft_out;
  std::vector<float> fft_mag;
};

class comm_carrier_synchronizer : public comm_object {
 public:
  comm_carrier_synchronizer(uint32_t sps, float damping, float bandwidth, const std::string& modulation);
  void reset() override;
  int step(const cf32_t* x, uint32_t n, cf32_t* y) override;

  std::vector<float> phaseCorrection;
  std::string modulation;
  cf32_t pPreviousSample{0.0f, 0.0f};
  float pPhase = 0.0f;
  uint8_t PED = 0;  // 1 QAM/QPSK, 2 PAM/BPSK, 3 8PSK, 4 OQPSK, 0 unknown
  float loop_pProportionalGain = 0.0f, loop_pIntegratorGain = 0.0f;
  float loop_pLoopFilterState = 0.0f, loop_pIntegFilterState = 0.0f, dds_pDDSPreviousInput = 0.0f;
};

class comm_symbol_synchronizer : public comm_object {
 public:
  // ted: 0 zero-crossing, 1 Gardner, 2 early-late, other Mueller-Muller.
  comm_symbol_synchronizer(int ted, uint32_t sps, float damping, float bandwidth, float ted_gain);
  void reset() override;
  int step(const cf32_t* x, uint32_t n, cf32_t* y) override;
  // The Farrow interpolant between v[2] (mu 0) and v[1] (mu 1) of four successive samples, newest
  // first (v[0] the newest), through the coefficient rows c.
  static cf32_t farrow(const float (&c)[3][4], const cf32_t (&v)[4], float mu);

  uint32_t pInputFrameLen = 0, pMaxOutputFrameLen = 0;
  uint32_t sps = 0;
  float inter_filter_coeff[3][4] = {{0, 0, 1, 0}, {-0.5f, 1.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f, 0.5f}};
  cf32_t inter_filter_state[3] = {};
  int ted_kind = 3;
  std::vector<cf32_t> TED_buffer;
  float loop_ProportionalGain = 0.0f, loop_IntegratorGain = 0.0f, loop_filter_state = 0.0f,
        loop_previous_input = 0.0f;
  uint32_t strobe_num = 0;
  bool strobe_state = false;
  std::vector<uint8_t> strobe_history;
  float pMu = 0.0f;
  float pNCOCounter = 0.0f;
  std::vector<float> pTimingError;
  std::vector<cf32_t> pSymbolHolder;

 private:
  float timing_error(const cf32_t& x) const;
};

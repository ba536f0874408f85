// One pass of the analog demodulation engine without the hardware: I/Q samples in, RF spectrum, channel
// filter, AM or FM demodulation, audio filter and weighting, audio spectrum, the six display traces, the
// modulation metrics and the audio for the loudspeaker out. The engine feeds it the FPGA's captures; tests
// and benchmarks feed it synthetic I/Q.
#pragma once

#include <cstdint>
#include <vector>

#include "measure/mtd_ad.h"
#include "method/math/mat.h"
#include "method/math/window.h"

struct fpga_frame_t;
struct trace_frame_t;

constexpr uint32_t AD_CH_FIL_TAPS = 201;
constexpr uint32_t AD_AF_FIL_TAPS = 33;
constexpr double AD_AUDIO_RATE = 44100;  // Hz, the loudspeaker

// Everything a pass depends on besides the samples.
struct ad_dsp_cfg_t {
  double sample_rate = 0;    // Hz
  uint32_t sample_size = 0;  // samples of one capture
  double rbw = 0;            // RF RBW, Hz
  double af_rbw = 0;         // audio RBW, Hz
  double ch_bw = 0;          // channel bandwidth, Hz
  double span = 0;           // displayed RF span, Hz
  double af_start = 0, af_stop = 0;  // displayed audio range, Hz
  double wfm_time = 0;       // displayed waveform, s
  double dem_time = 0;       // audio per pass, s
  uint8_t lp_fil = 0, hp_fil = 0, bp_fil = 0;
};

class mtd_ad_dsp {
 public:
  mtd_ad_dsp() = default;
  ~mtd_ad_dsp();
  mtd_ad_dsp(const mtd_ad_dsp&) = delete;
  mtd_ad_dsp& operator=(const mtd_ad_dsp&) = delete;

  // The capture time the settings need: the longest of the two spectra's window times, the waveform and
  // the audio time.
  static double acq_time(double rbw, double af_rbw, double wfm_time, double dem_time);
  // Sizes, windows and filters for the configuration. 0, or -22 for a rate or size that cannot be used
  // (the previous configuration is kept).
  int setup(const ad_dsp_cfg_t& c);
  const ad_dsp_cfg_t& cfg() const { return c; }

  // Loads n samples scaled by gain (at most sample_size; the rest is zero).
  void load_iq(const float* i, const float* q, uint32_t n, float gain);
  // Loads the I/Q records of an FPGA frame, amplitude corrected by corr_db.
  void load_iq(const fpga_frame_t& f, double corr_db);

  // Spectra, demodulation (type 0 AM, 1 FM), traces of tf and metrics into r. The demodulated count, 0
  // when the capture is shorter than the channel filter.
  uint32_t process(uint8_t type, trace_frame_t* tf, dem_result_t* r);
  // The first dem_time of the demodulated signal to the audio output at 44.1 kHz: FM scaled so half the
  // channel bandwidth is full scale. What the audio queue reports, or -22 before a pass.
  int32_t audio_out(uint8_t type);
  // Audio samples of the last audio_out (for tests).
  const std::vector<float>& audio() const { return pcm; }

  void dem_filter(float* s, uint32_t n);
  void arithmetic_trace(trace_frame_t* tf, uint32_t n, dem_result_t* r);
  void arithmetic_am(trace_frame_t* tf, dem_result_t* r);
  void arithmetic_fm(trace_frame_t* tf, dem_result_t* r);
  // Audio metrics of the last audio spectrum; false when it holds no tone.
  bool arithmetic_modulation(mode_metrics* m) const;
  // Half-width of the audio window's main lobe in bins of the audio spectrum.
  double af_lobe() const;

  // Sizes and buffers, public for tests and the engine's record.
  double sample_rate = 0;
  uint32_t sample_size = 0;
  uint32_t dw_dat_size = 0, dm_dat_size = 0;
  uint32_t rf_fft_num = 0, af_fft_num = 0;
  uint32_t rf_act_num = 0, af_act_num = 0;
  uint32_t dem_num = 0;  // demodulated samples of the last pass
  std::vector<float> rf_fft_buf, af_fft_buf, dem_buf, rf_wnd_buf, af_wnd_buf, i_dat, q_dat;
  // The audio spectrum the metrics read: af_fft_buf without the demodulated signal's mean (an FM
  // carrier's offset, what is left of the AM carrier), whose window skirts are neither tone nor noise.
  std::vector<float> af_met_buf;
  wnd_attr_t<float> af_wnd_attr{}, rf_wnd_attr{};
  float ch_fil_coeff[AD_CH_FIL_TAPS] = {};
  float af_fil_coeff[AD_AF_FIL_TAPS] = {};
  bool af_fil_ena = false;
  float* af_bpf_coeff = nullptr;
  uint32_t af_bpf_n = 0;
  uint8_t af_bpf_type = 0;

 private:
  ad_dsp_cfg_t c;
  std::vector<float> scratch, pcm;
  std::vector<float> cbuf;  // complex FFT work area, interleaved
  std::vector<cf32_t> af_wnd_dft;  // the audio window's spectrum, bins 0 .. af_fft_num/2 - 1
  double af_wnd_sum = 0;
  std::vector<float> held[MTD_TRACE_NUM];  // trace state in linear units (watts, index, Hz)
  // The channel-filtered signal over the whole demodulated capture, as Hann-weighted means (rms volts):
  // the weighting keeps a modulation tone out of them however many of its periods the capture holds, so
  // they do not follow the modulation from capture to capture as one spectrum window's power does.
  struct carrier_stats_t {
    double env = 0;   // mean envelope: the AM carrier's amplitude
    double pow = 0;   // mean power
    double pow2 = 0;  // mean squared power
  } carrier{};
  void carrier_measure(uint32_t n);
  // Whether the channel holds a carrier: an envelope as steady as a carrier's (FM: constant; AM: a tone
  // in the audio, or a steady envelope), not the Rayleigh envelope of noise alone.
  bool carrier_present(uint8_t type, bool tone) const;
  void rf_spectrum();
  void af_spectrum(uint32_t n);
  void reduce(const float* src, uint32_t m, size_t avail, float* dst, uint8_t opt);
};

// The VSA demodulation chain: from scaled IQ samples to the capture traces, the measured, reference
// and error traces of the demodulated symbols, the symbol decisions and the error figures. The VSA
// engine derives from it and feeds it one capture per pass; tests and benchmarks drive it directly
// with synthetic IQ. Each capture stands alone: the carrier's frequency and phase are found anew in
// every pass, on all samples ahead of the carrier loop (so that the loop starts locked instead of
// pulling in over the capture) and again at the symbol instants after the measurement filter,
// so a capture of any carrier phase reads against the constellation as drawn; its symbol timing is
// found after the measurement filter too, so the symbols are taken where the carrier's own clock puts
// them, not on a grid counted from the capture start.
#pragma once

#include <cmath>
#include <cstddef>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "measure/vsa_demod_comm.h"
#include "method/math/mat.h"
#include "method/math/window.h"
#include "parameter/mode_records/param_vsa.h"

constexpr uint32_t k_vsa_trace_max = 131072;

struct vsa_err_t {
  float rms;
  float max;
  uint32_t idx;
};

// The VSA part of the published result.
struct vsa_data_t {
  struct {
    cf32_t time_trace[k_vsa_trace_max];
    cf32_t freq_trace[k_vsa_trace_max];
    uint32_t time_size, freq_size;
  } cap;
  struct {
    cf32_t meas_time[k_vsa_trace_max], meas_freq[k_vsa_trace_max];
    cf32_t ref_time[k_vsa_trace_max], ref_freq[k_vsa_trace_max];
    cf32_t evm_time[k_vsa_trace_max], evm_freq[k_vsa_trace_max];
    cf32_t mag_time[k_vsa_trace_max], pha_time[k_vsa_trace_max];
    uint32_t symbol[k_vsa_trace_max];
    uint32_t size_time, size_freq;
  } dem;
  struct {
    vsa_err_t EVM, Emag, Epha;
  } numberic;
  float* data_ptr[4];
};
static_assert(sizeof(vsa_data_t) == 11010136, "size of the VSA result");

// A result no demodulation has filled yet: its figures are NaN, which the readers show as not measured
// (a 0.000 % EVM would read as a perfect signal). Its decided symbols count only beside figures.
inline void mark_unmeasured(vsa_data_t* d) {
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  for (vsa_err_t* e : {&d->numberic.EVM, &d->numberic.Emag, &d->numberic.Epha}) *e = vsa_err_t{NaN, NaN, 0};
}
inline bool demodulated(const vsa_data_t& d) { return !std::isnan(d.numberic.EVM.rms); }

class vsa_demod_chain {
 public:
  vsa_demod_chain();
  virtual ~vsa_demod_chain();
  vsa_demod_chain(const vsa_demod_chain&) = delete;
  vsa_demod_chain& operator=(const vsa_demod_chain&) = delete;

  // Rebuilds sizes, ratios, windows, buffers, constellation, filters and blocks for the settings m
  // (kept by pointer: the caller's copy) and a capture of in_n samples at in_fs.
  void chain_setup(const mod_fmt* m, double in_fs, size_t in_n);
  // One pass over n scaled I and Q samples at the set-up rate; the result goes to vsa_tmp.
  // Logs the stage times when log_ticks is set.
  void chain_run(const float* i, const float* q, size_t n, bool log_ticks);

  // Stages of one pass.
  uint32_t block_capture(const float* i, const float* q, uint32_t n);
  void block_sync(cf32_t* s, uint32_t n);
  void block_measure(cf32_t* s, uint32_t n);
  // Removes the carrier's remaining frequency and phase, estimated at the nsym symbol instants from
  // o on, from all n samples; adds the frequency found to carrier_freq_offset and returns it (rad per
  // symbol).
  double block_carrier(cf32_t* s, uint32_t n, uint32_t o);
  // Symbol timing of n matched-filtered samples whose symbol grid starts at sample o: estimates where
  // the carrier's symbol instants lie against the grid (offset and symbol-clock error, from the
  // symbol-rate line of the squared envelope, or of the squared instantaneous frequency for a
  // constant-envelope FSK carrier) and moves all samples so that the instants fall on the grid. With
  // fewer than k_timing_min_symbols symbols delivered the grid stays and timing_fixed_grid is set.
  void block_timing(cf32_t* s, uint32_t n, uint32_t o);
  void block_reference(const uint32_t* symbols, uint32_t nsym, uint32_t sps);
  void block_error(const cf32_t* r, const cf32_t* z, uint32_t N, uint32_t sps);

  static void block_data_deal(const float* i, const float* q, uint32_t n, int fft_len, const float* w, float acf,
                              cf32_t* time_out, cf32_t* freq_out);
  static void block_data_deal(const cf32_t* s, uint32_t n, int fft_len, const float* w, float acf, cf32_t* time_out,
                              cf32_t* freq_out);
  // Scale of the symbols: the magnitude that the constellation's outer ring (peak 1) has in y, found
  // by fitting all magnitudes to the rings of the constellation.
  static float block_normalize(const cf32_t* y, uint32_t N, const cf32_t* cons, uint32_t order);
  static uint32_t baseband_filter(cf32_t* s, uint32_t n, const float* f, uint32_t m, cf32_t* d = nullptr);
  // One resampling stage by u/d of n I and Q samples into oi and oq, through the low-pass taps first
  // when there are any; the output count (ceil(n u / d)).
  static uint32_t resample_stage(const float* i, const float* q, uint32_t n, const std::vector<float>& taps, int u,
                                 int d, float* oi, float* oq);
  // Spectrum of t windowed samples centred in L points (L <= 0: next power of two), zero frequency
  // at L/2, scaled by acf/t. L below t is raised to the automatic length.
  static void block_fft(const cf32_t* x, uint32_t t, cf32_t* X, const float* w, float acf, int L);
  static void block_fft(const std::vector<cf32_t>& x, std::vector<cf32_t>& X, const std::vector<float>& w,
                        float acf, int L);

  // Working state.
  const mod_fmt* mod_attr = nullptr;
  vsa_demod_size_t vsa_size{};
  double fpga_sample_rate = 0.0;
  size_t fpga_sample_size = 0;
  std::vector<float> resample_cap_i, resample_cap_q;
  int resample_cap_u = 1, resample_cap_d = 1, resample_cap_n = 0;
  std::vector<float> resample_dem_i, resample_dem_q;
  int resample_dem_u = 1, resample_dem_d = 1, resample_dem_n = 0;
  std::vector<float> cap_aa_b, dem_aa_b;  // low-pass ahead of each rate reduction
  std::vector<float> sync_dem_i, sync_dem_q;
  std::vector<float> cap_wnd_coe, dmd_wnd_coe;
  wnd_attr_t<float> cap_wnd_attr{}, dmd_wnd_attr{};
  cf32_t const_map[256] = {};
  float const_nor_factor = 1.0f;
  uint32_t meas_fil_n = 0;
  std::vector<float> meas_fil_b;
  uint32_t ref_fil_n = 0;
  std::vector<float> ref_fil_b;
  std::unique_ptr<comm_object> recovery_freq, recovery_phase;
  float nor_vol = 1.0f;
  float carrier_freq_offset = 0.0f;
  // Timing found by the last pass: the symbol instants lay timing_offset symbols (-0.5 .. 0.5) after
  // the grid at its first symbol, and the carrier's symbol rate was (1 + symbol_clock_error) times the
  // set rate (0 when the capture is too short to tell).
  float timing_offset = 0.0f;
  float symbol_clock_error = 0.0f;
  bool timing_fixed_grid = false;
  static constexpr uint32_t k_timing_min_symbols = 8;
  // Captures of fewer symbols are also measured without the coarse frequency correction.
  static constexpr uint32_t k_short_capture_symbols = 64;
  // The synchronisation found by the last pass as one line of text: carrier offset, symbol timing and
  // symbol-clock error, or that the fixed grid was kept.
  std::string sync_text() const;
  uint32_t dmd_window_n = 0;  // demodulation-rate samples of the analysed window
  // Symbols a capture of nsym symbols holds ahead of its analysed window. The window leads in with a
  // fifth of its symbols; the measurement filter reaches half its span back, so over a
  // short window the first symbols were filtered against zeros before the capture's start, up to 2 %
  // off their points (half the EVM of a clean 16-symbol capture). Short windows are captured with the
  // rest of that reach ahead of them; the capture traces start where the window does.
  static uint32_t lead_symbols(uint32_t nsym);
  // Symbols the measurement and reference filters span. The root-raised-cosine measurement filter's
  // tails, cut at 8 symbols either side, leave a floor of their own on a clean carrier whose pulse is
  // not cut: at a roll-off of 0.22, 0.22 % EVM for 16-QAM and 0.30 % for QPSK (of the outer point); at
  // 0.5 the tails are short and the floor falls to 0.05 %.
  static constexpr int k_filter_span = 16;
  static constexpr double k_filter_half_span = k_filter_span / 2.0;
  uint32_t lead_cap_n = 0, lead_dmd_n = 0;  // that lead in capture-rate and demodulation-rate samples
  vsa_data_t vsa_tmp;

 private:
  struct carrier_t {
    double freq;   // rad per symbol
    double phase;  // rad at the first symbol
    double gain = 1.0;  // the symbols' scale against the constellation's
  };
  struct timing_t {
    double offset;  // symbol instants after the grid at its first symbol, symbols
    double drift;   // symbols the instants move per symbol
  };
  // The timing the symbol-rate line of the first `have` symbols gives; by_frequency tells whether the
  // instantaneous frequency (constant-envelope FSK) rather than the envelope carried it.
  timing_t timing_line_estimate(const cf32_t* s, uint32_t n, uint32_t o, uint32_t have, bool* by_frequency);
  // y[k] = x at the sample where timing t puts grid sample k (Farrow interpolation).
  void timing_apply(const cf32_t* x, uint32_t n, uint32_t o, const timing_t& t, cf32_t* y) const;
  // Refines t by the decisions on y (overwritten by a scaled, carrier-corrected copy); false once the
  // step is negligible or nothing can be decided.
  bool timing_refine(cf32_t* y, uint32_t n, uint32_t o, uint32_t have, timing_t* t);
  // Scales y (the rms of its symbols to the constellation's) and removes its carrier for the decisions;
  // the symbols' squared distance to their decisions, or -1 when nothing can be decided.
  double timing_prepare(cf32_t* y, uint32_t n, uint32_t o, uint32_t have);
  // That distance with x moved by timing t into y (infinity when nothing can be decided).
  double timing_misfit(const cf32_t* x, cf32_t* y, uint32_t n, uint32_t o, uint32_t have, const timing_t& t);
  int timing_kind_ = -1;  // this pass: -1 not yet decided, 0 by the envelope, 1 by the frequency
  bool timing_search_ = false;  // block_timing of a short capture searches across the symbol
  double last_carrier_misfit_ = 0.0;  // squared distance of the symbols to their decisions, last carrier stage
  double last_carrier_gain_ = 1.0;    // scale the last carrier stage took out
  // What block_measure leaves, kept while a short capture is measured the other way.
  struct measured_t {
    std::vector<cf32_t> time, freq;
    std::vector<uint32_t> symbol;
    float nor_vol, carrier_freq_offset, timing_offset, symbol_clock_error;
    bool timing_fixed_grid;
    double misfit;
  };
  measured_t keep_measured() const;
  // The samples and findings of one way of measuring, kept while block_measure tries another.
  struct measured_pass_t {
    std::vector<cf32_t> samples;
    float nor_vol, carrier_freq_offset, timing_offset, symbol_clock_error;
    bool timing_fixed_grid;
    double misfit;
  };
  measured_pass_t keep_pass(const cf32_t* s, uint32_t n) const;
  void restore_pass(const measured_pass_t& m, cf32_t* s);
  void restore_measured(const measured_t& m);
  // Measurement filter, scale and carrier of n samples whose first symbol is sample o; the carrier
  // frequency found (rad per symbol).
  double measure_pass(cf32_t* s, uint32_t n, uint32_t o);
  // Index of the constellation point nearest to v (first on ties).
  uint32_t nearest_point(std::complex<double> v) const;
};

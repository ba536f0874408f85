// The analog demodulation engine: each pass takes one I/Q capture, demodulates AM or FM and publishes
// the six traces (RF spectrum, four waveform traces, audio spectrum) with the modulation metrics; with
// audio on, the demodulated signal goes to the loudspeaker at 44.1 kHz. The pass itself is mtd_ad_dsp.
// Its AM and FM demodulators are shared with the swept analyzer's listen mode.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include "measure/mtd_meas.h"
#include "measure/mtd_result.h"
#include "parameter/mode_records/param_ad.h"

struct trace_frame_t;
struct param_AD_t;
class mtd_ad_dsp;

constexpr uint32_t AD_TRACE_PTS = 1001;  // points of every demodulation trace

// Metrics of one demodulation kind.
struct _mode_metrics {
  // Per row: maximum, minimum, (|max| + |min|) / 2 and rms; row 0 from the live or averaged waveform,
  // row 1 from the two hold traces while averaging.
  double peak[2][4];
  double carr_pwr;  // dBm
  double mod_freq;  // Hz
  double SINAD;     // dB
  double SNR;       // dB
  double DIS;       // ratio
  double THD;       // ratio
};
using mode_metrics = _mode_metrics;

struct dem_result_t {
  mode_metrics am;
  mode_metrics fm;
  double fm_carr_err;  // Hz, mean frequency deviation
  uint8_t type;        // 0 AM, 1 FM
  uint64_t rf_size, af_size, dw_size;
  double af_start, af_stop;  // Hz, audio spectrum range
  double dw_time;            // s, waveform time
};

static_assert(sizeof(mode_metrics) == 112 && offsetof(mode_metrics, carr_pwr) == 64, "mode_metrics layout");
static_assert(offsetof(dem_result_t, fm) == 112 && offsetof(dem_result_t, fm_carr_err) == 224 &&
                  offsetof(dem_result_t, type) == 232 && offsetof(dem_result_t, rf_size) == 240 &&
                  offsetof(dem_result_t, af_start) == 264 && sizeof(dem_result_t) == 288,
              "dem_result_t layout");

struct mtd_ad_result_t {
  mtd_result_t data;
  dem_result_t demod;
};

static_assert(offsetof(mtd_ad_result_t, demod) % 8 == 0, "demodulation metrics aligned");

// The figures of both demodulators not measured (NaN); the sizes and ranges of the traces stay.
inline void mark_unmeasured(dem_result_t* r) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  for (mode_metrics* m : {&r->am, &r->fm}) {
    for (auto& row : m->peak) std::fill(std::begin(row), std::end(row), NaN);
    m->carr_pwr = m->mod_freq = m->SINAD = m->SNR = m->DIS = m->THD = NaN;
  }
  r->fm_carr_err = NaN;
}

inline void mark_unmeasured(mtd_ad_result_t* r) {
  mark_unmeasured(&r->data);
  mark_unmeasured(&r->demod);
}

class mtd_ad : public mtd_meas {
 public:
  // The engine on the live AD record of the system object (a default record without one).
  explicit mtd_ad(parm_system* parm);
  // The engine on a given record, device and calibration object (the simulated instrument).
  mtd_ad(const param_AD_t& rec, fpga_dev* dev, CCalFile* cal);
  ~mtd_ad() override;

  void thread_handler() override;
  void iq_capture() override;
  void fpga_parm_update() override;
  bool save_result() override;
  void save_param() override;
  // Message 14 sets debug_save_flag; every message returns 0.
  int msg_deal_mode(sync_msg_t* msg) override;
  void reset_result();
  // One pass over a complete capture; the base frame counting's result.
  bool analog_demod(fpga_frame_t* f, trace_frame_t* tf);

  const ad_engine_view_t& ad() const { return view; }
  const mtd_ad_dsp& dsp_state() const { return *dsp; }

  // Envelope of I/Q as the modulation signal: (a - m) / m with a = |I + jQ| and m the mean envelope.
  // A block without signal (mean 0) gives silence. Returns n.
  static uint32_t am_demodlutor(const float* i, const float* q, float* out, uint32_t n);
  // Instantaneous frequency in Hz from the phase step between neighbouring samples at sample rate fs; the
  // last output repeats the one before. A sample of zero magnitude gives 0 Hz. Returns n.
  static uint32_t fm_demodlutor(const float* i, const float* q, float* out, uint32_t n, int32_t fs);

  // Peak rows of the four waveform traces w (live, average, max hold, min hold) of n points: row 0 from
  // w[1] while averaging, else from w[0]; row 1, only while averaging, from w[2] and w[3] together.
  static void arithmetic_pk(const float* const w[4], uint32_t n, bool avg, double rows[2][4]);
  // Modulation frequency, SINAD, SNR, distortion and THD from the audio magnitude spectrum A of FFT
  // length L (bins 0 .. L/2 meaningful) at sample rate fs, within half the channel bandwidth ch_bw. lobe is
  // the half-width in bins of the audio window's main lobe: the tone's band spans it (and at least the
  // bins above a quarter of the peak's power); harmonics and noise are what lies outside. Powers are summed
  // throughout. False, with the metrics NaN, when there are no usable bins or no tone stands 20 dB above
  // the median bin outside its band (noise alone). carr_pwr is left alone.
  static bool arithmetic_modulation(const float* A, uint32_t L, double fs, double ch_bw, double lobe,
                                    mode_metrics* m);

  // Trace updates from n demodulated values: cmp 0 overwrite, 1 keep the larger, 2 keep the smaller.
  // n, or -22 for n 0, n above the trace length or a null array.
  static int32_t trace_update_from_dmd_cmp(uint32_t t, float* trace, const float* data, uint32_t n, uint8_t cmp);
  // Moving average of trace t over the frame's averaging number, with the frame's pool and sums.
  static int32_t trace_update_from_dmd_avg(uint32_t t, float* trace, const float* data, uint32_t n,
                                           trace_frame_t* tf);
  // "name=[v0,v1,...];\r\n\r\n" with 6 significant digits; also to standard error when print is set.
  static std::string print_data(const char* name, const float* v, uint32_t n, bool print);

 protected:
  uint8_t debug_save_flag = 0;
  param_AD_t* pad = nullptr;  // the engine's own copy of the AD record
  mtd_ad_result_t ad_result;  // published; the base result pointer points here
  dem_result_t dem_result{};  // metrics under construction
  uint8_t* meas_type = nullptr;  // the copy's measurement selector: 0 AM, 1 FM
  double pwr_corr_db = 0;        // amplitude correction from the calibration data, dB
  ad_engine_view_t view{};
  mtd_ad_dsp* dsp = nullptr;

 private:
  void construct(const param_AD_t& rec);
};

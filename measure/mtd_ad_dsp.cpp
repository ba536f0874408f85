/*
 * Runs the signal path of one analog demodulation pass on buffers sized by setup. A pass loads
 * I/Q, then process takes the RF spectrum, filters the channel in place, demodulates, filters the
 * audio, takes its spectrum, updates the six traces and derives the metrics from them. Because the
 * filters overwrite the I/Q and demodulation buffers, each pass needs a fresh load_iq. The held
 * traces stay in linear units between passes, while the frame receives display units. audio_out
 * comes last, since it plays what process left in dem_buf.
 */
#include "measure/mtd_ad_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "hardware/dev_snd.h"
#include "measure/mtd_meas.h"
#include "measure/mtd_power.h"
#include "measure/trace_frame.h"
#include "method/math/mat.h"
#include "physics/fpga_data.h"

namespace {

// Also the number of samples lost while the channel filter settles, hence its use in the length
// checks and in process.
constexpr uint32_t CH_ORDER = AD_CH_FIL_TAPS - 1;

// Audio filter edges (Hz) by setting; 0 is none.
constexpr double LP_EDGE[] = {0, 300, 3000, 15000, 30000, 80000, 100000, 300000};
constexpr double HP_EDGE[] = {0, 20, 50, 300, 400};
// Weighting curve types by setting.
constexpr uint8_t BPF_TYPE[] = {0, 0, 2, 3, 4, 5, 6, 7};

// Window samples for a resolution bandwidth: at least 4, at most the capture.
uint32_t window_len(double fs, float bw3db, double rbw, uint32_t cap) {
  // A window of m samples is bw3db bins of fs / m wide, so m follows from the wanted bandwidth: 1
  // MHz, 1.9 bins and 10 kHz give 190 samples. A bandwidth of 0 takes the whole capture.
  double m = rbw > 0 ? std::ceil(fs * bw3db / rbw) : double(cap);
  if (m <= 3) m = 4;
  return uint32_t(std::min(m, double(cap)));
}

// Rounds up to a power of two with a floor of 256: 190 samples use 256 points and 300 use 512. The
// callers fill the difference with zeros.
uint32_t fft_len(uint32_t act) {
  uint32_t n = 1u << mat::nextpow2(act);
  return std::max<uint32_t>(n, 256);
}

}  // namespace

mtd_ad_dsp::~mtd_ad_dsp() { std::free(af_bpf_coeff); }

// The longest need wins: the waveform, the audio, or a window long enough for either bandwidth.
// With a window 1.9 bins wide, 1 kHz needs 1.9 ms. A bandwidth of 0 asks for nothing.
double mtd_ad_dsp::acq_time(double rbw, double af_rbw, double wfm_time, double dem_time) {
  const float b = mat::window::get_attr<float>(mat::window::BLACKMAN_HARRIS).BW3dB;
  double t = std::max(wfm_time, dem_time);
  if (rbw > 0) t = std::max(t, b / rbw);
  if (af_rbw > 0) t = std::max(t, b / af_rbw);
  return t;
}

int mtd_ad_dsp::setup(const ad_dsp_cfg_t& cfg) {
  // Rejects before any member changes, so a failed call leaves the earlier configuration usable.
  // The minimum length leaves at least two demodulated samples, which keeps the bounds of the
  // waveform clamp below in order.
  if (!(cfg.sample_rate > 0) || cfg.sample_size <= CH_ORDER + 1 || cfg.sample_size > FPGA_FRAME_MAX_RECORDS * 4)
    return -22;
  c = cfg;
  sample_rate = cfg.sample_rate;
  sample_size = cfg.sample_size;
  const double fs = sample_rate;
  // Only the samples after the channel filter's settling carry a demodulated signal.
  const uint32_t dem_max = sample_size - CH_ORDER;

  rf_wnd_attr = mat::window::get_attr<float>(mat::window::BLACKMAN_HARRIS);
  af_wnd_attr = rf_wnd_attr;
  rf_act_num = window_len(fs, rf_wnd_attr.BW3dB, cfg.rbw, sample_size);
  af_act_num = window_len(fs, af_wnd_attr.BW3dB, cfg.af_rbw, dem_max);
  rf_fft_num = fft_len(rf_act_num);
  af_fft_num = fft_len(af_act_num);
  // One sample short of the demodulated block, so the search for a zero crossing in
  // arithmetic_trace has at least one start to test.
  dw_dat_size = uint32_t(std::clamp(std::round(fs * cfg.wfm_time), 1.0, double(dem_max - 1)));
  dm_dat_size = uint32_t(std::clamp(std::round(fs * cfg.dem_time), 0.0, double(dem_max)));

  i_dat.assign(sample_size, 0.0f);
  q_dat.assign(sample_size, 0.0f);
  dem_buf.assign(sample_size, 0.0f);
  rf_fft_buf.assign(rf_fft_num, 0.0f);
  af_fft_buf.assign(af_fft_num, 0.0f);
  af_met_buf.assign(af_fft_num, 0.0f);
  rf_wnd_buf.assign(rf_act_num, 0.0f);
  af_wnd_buf.assign(af_act_num, 0.0f);
  // Two floats per complex bin, sized for the longer transform because both spectra share this
  // buffer in turn.
  cbuf.assign(2 * size_t(std::max(rf_fft_num, af_fft_num)), 0.0f);
  scratch.assign(std::max({sample_size, rf_fft_num, af_fft_num}), 0.0f);
  // A new setup discards held and averaged values, and clearing dem_num makes audio_out refuse
  // until process has run again.
  for (auto& h : held) h.assign(AD_TRACE_PTS, 0.0f);
  dem_num = 0;

  // The lengths above needed the attributes first; now the samples are generated and the
  // attributes replaced by those returned for the actual length.
  rf_wnd_attr = mat::window::blackman_harris<float>(rf_wnd_buf.data(), rf_act_num, 1.0f);
  af_wnd_attr = mat::window::blackman_harris<float>(af_wnd_buf.data(), af_act_num, 1.0f);
  {
    // Transform of the zero-padded audio window, kept so that af_spectrum can subtract the mean's
    // leakage. Its length and padding must match those of the audio FFT.
    std::vector<float> w(af_fft_num, 0.0f);
    std::copy(af_wnd_buf.begin(), af_wnd_buf.end(), w.begin());
    std::vector<cf32_t> W(af_fft_num);
    mat::fft(w.data(), af_fft_num, W.data());
    af_wnd_dft.assign(W.begin(), W.begin() + af_fft_num / 2);
    af_wnd_sum = 0;
    for (float v : af_wnd_buf) af_wnd_sum += v;
  }

  // The edge is a fraction of the Nyquist frequency. I/Q is centred on the carrier, so only half
  // the channel width counts: 200 kHz at 1 MHz gives 0.2.
  const float wn = float(std::min(2 * (float(cfg.ch_bw) / 2) / fs, 1.0));
  mat::fil::fir1(CH_ORDER, &wn, 0, mat::window::FLATTOP, ch_fil_coeff);

  // An edge at or above the Nyquist frequency filters nothing, so it is left out.
  auto edge = [fs](double hz) { return hz > 0 && 2 * hz / fs < 1 ? float(2 * hz / fs) : 0.0f; };
  const float lp = cfg.lp_fil < std::size(LP_EDGE) ? edge(LP_EDGE[cfg.lp_fil]) : 0.0f;
  const float hp = cfg.hp_fil < std::size(HP_EDGE) ? edge(HP_EDGE[cfg.hp_fil]) : 0.0f;
  const float band[2] = {lp, hp};
  af_fil_ena = true;
  if (lp > 0 && hp > 0) mat::fil::fir1(AD_AF_FIL_TAPS - 1, band, 2, mat::window::FLATTOP, af_fil_coeff);
  else if (lp > 0) mat::fil::fir1(AD_AF_FIL_TAPS - 1, &lp, 0, mat::window::FLATTOP, af_fil_coeff);
  else if (hp > 0) mat::fil::fir1(AD_AF_FIL_TAPS - 1, &hp, 1, mat::window::FLATTOP, af_fil_coeff);
  else af_fil_ena = false;

  // Setup may run repeatedly, so the previous curve is released first. Clearing the pointer keeps
  // dem_filter and the destructor from using it if no new curve follows.
  std::free(af_bpf_coeff);
  af_bpf_coeff = nullptr;
  af_bpf_n = 0;
  if (cfg.bp_fil != 0 && cfg.bp_fil < std::size(BPF_TYPE)) {
    af_bpf_type = BPF_TYPE[cfg.bp_fil];
    af_bpf_coeff = math_weight_curve(sample_size, int(fs), af_bpf_type, &af_bpf_n);
    if (af_bpf_coeff == nullptr) af_bpf_n = 0;
  }
  return 0;
}

void mtd_ad_dsp::load_iq(const float* i, const float* q, uint32_t n, float gain) {
  // Zeroed first, so a block shorter than sample_size, or a null one, leaves silence instead of
  // the filtered remains of the last pass.
  std::fill(i_dat.begin(), i_dat.end(), 0.0f);
  std::fill(q_dat.begin(), q_dat.end(), 0.0f);
  if (i == nullptr || q == nullptr) return;
  n = std::min(n, sample_size);
  for (uint32_t k = 0; k < n; ++k) {
    i_dat[k] = i[k] * gain;
    q_dat[k] = q[k] * gain;
  }
}

void mtd_ad_dsp::load_iq(const fpga_frame_t& f, double corr_db) {
  std::fill(i_dat.begin(), i_dat.end(), 0.0f);
  std::fill(q_dat.begin(), q_dat.end(), 0.0f);
  if (f.stream.data == nullptr) return;
  // The correction is in dB of amplitude, so 20 dB multiplies the samples by 10.
  const float g = float(std::pow(10.0, corr_db / 20));
  // Whole records only, and no more than the smaller of the two counts in the stream.
  const uint32_t records = std::min(f.stream.pt_num / FPGA_IQ_SAMPLES_PER_RECORD, f.stream.cap_num);
  for (uint32_t r = 0; r < records; ++r)
    for (uint32_t k = 0; k < FPGA_IQ_SAMPLES_PER_RECORD; ++k) {
      const uint32_t s = r * FPGA_IQ_SAMPLES_PER_RECORD + k;
      if (s >= sample_size) return;
      i_dat[s] = f.stream.data[r].iq.real[k] * g;
      q_dat[s] = f.stream.data[r].iq.imag[k] * g;
    }
}

void mtd_ad_dsp::rf_spectrum() {
  auto* x = reinterpret_cast<cf32_t*>(cbuf.data());
  std::fill(cbuf.begin(), cbuf.begin() + 2 * size_t(rf_fft_num), 0.0f);
  for (uint32_t k = 0; k < rf_act_num; ++k) {
    x[k].re = i_dat[k] * rf_wnd_buf[k];
    x[k].im = q_dat[k] * rf_wnd_buf[k];
  }
  mat::fft(x, rf_fft_num, x);
  const float scale = rf_wnd_attr.acf / float(rf_act_num);
  for (uint32_t k = 0; k < rf_fft_num; ++k) {
    const float v = std::hypot(x[k].re, x[k].im) * scale;  // rms volts
    // Power into 50 ohm: 0.2236 V rms gives 0.001 W, later shown as 0 dBm.
    rf_fft_buf[k] = v * v / 50;
  }
  // Moves the negative frequencies to the front, as arithmetic_trace reads this buffer as running
  // from -fs/2 to fs/2.
  mat::fftshift(rf_fft_buf.data(), rf_fft_num);
}

void mtd_ad_dsp::af_spectrum(uint32_t n) {
  float* x = scratch.data();
  std::fill(x, x + af_fft_num, 0.0f);
  const uint32_t m = std::min(af_act_num, n);
  double mean = 0;
  for (uint32_t k = 0; k < m; ++k) {
    x[k] = dem_buf[k] * af_wnd_buf[k];
    mean += x[k];
  }
  // Dividing by the window's sum gives the weighted mean, for FM the carrier's frequency offset.
  mean = af_wnd_sum > 0 ? mean / af_wnd_sum : 0;
  auto* X = reinterpret_cast<cf32_t*>(cbuf.data());
  mat::fft(x, af_fft_num, X);
  std::fill(af_fft_buf.begin(), af_fft_buf.end(), 0.0f);
  std::fill(af_met_buf.begin(), af_met_buf.end(), 0.0f);
  // Half the length, because a real signal splits its amplitude between positive and negative
  // frequencies and only the positive half is kept.
  const float scale = af_wnd_attr.acf / float(af_act_num / 2);
  for (uint32_t k = 0; k < af_fft_num / 2; ++k) {
    // Two results: this one keeps the mean and feeds the audio trace, while af_met_buf has it
    // removed so that its leakage into the low bins is not mistaken for a tone.
    af_fft_buf[k] = std::hypot(X[k].re, X[k].im) * scale;
    // The windowed mean spreads over the window's own spectrum: taken off bin by bin.
    const double re = X[k].re - mean * af_wnd_dft[k].re, im = X[k].im - mean * af_wnd_dft[k].im;
    af_met_buf[k] = float(std::hypot(re, im)) * scale;
  }
}

void mtd_ad_dsp::dem_filter(float* s, uint32_t n) {
  if (s == nullptr || n == 0) return;
  if (af_fil_ena) math_filter_fir_handle(s, n, af_fil_coeff, AD_AF_FIL_TAPS);
  if (c.bp_fil != 0 && af_bpf_coeff != nullptr) math_weight_fil(s, s, n, af_bpf_coeff, af_bpf_n);
}

uint32_t mtd_ad_dsp::process(uint8_t type, trace_frame_t* tf, dem_result_t* r) {
  if (tf == nullptr || r == nullptr || sample_size <= CH_ORDER + 1) return 0;
  // Must precede the channel filter, which rewrites i_dat and q_dat in place; the RF trace shows
  // the unfiltered capture.
  rf_spectrum();
  math_filter_fir_handle(i_dat.data(), sample_size, ch_fil_coeff, AD_CH_FIL_TAPS);
  math_filter_fir_handle(q_dat.data(), sample_size, ch_fil_coeff, AD_CH_FIL_TAPS);
  const uint32_t n = sample_size - CH_ORDER;
  carrier_measure(n);
  if (type == 0) mtd_ad::am_demodlutor(i_dat.data(), q_dat.data(), dem_buf.data(), n);
  else mtd_ad::fm_demodlutor(i_dat.data(), q_dat.data(), dem_buf.data(), n, int32_t(sample_rate));
  r->type = type == 0 ? 0 : 1;
  dem_filter(dem_buf.data(), n);
  af_spectrum(n);
  arithmetic_trace(tf, n, r);

  // Audio beyond the channel filter carries nothing.
  const double span = c.af_stop - c.af_start;
  // Trace point of the channel edge: with a 10 kHz channel and an audio range of 0 to 20 kHz, 5/20
  // of 1001 rounds to 250, and points from there on are blanked. Only the display buffer changes,
  // not the held state.
  const double cut = span > 0 ? std::round((c.ch_bw / 2 - c.af_start) / span * AD_TRACE_PTS) : AD_TRACE_PTS;
  const auto first = uint32_t(std::clamp(cut, 0.0, double(AD_TRACE_PTS)));
  std::fill(tf->trace[5].buff + first, tf->trace[5].buff + AD_TRACE_PTS, -INFINITY);

  if (r->type == 0) arithmetic_am(tf, r);
  else arithmetic_fm(tf, r);
  dem_num = n;
  return n;
}

// Brings m values to AD_TRACE_PTS points, by extraction, copy or insertion depending on m. avail
// is what remains readable from src, and dst must have room for a full trace.
void mtd_ad_dsp::reduce(const float* src, uint32_t m, size_t avail, float* dst, uint8_t opt) {
  if (m > AD_TRACE_PTS) {
    (void)math_data_extract(src, m, dst, AD_TRACE_PTS, opt);
  } else if (m == AD_TRACE_PTS || m == 0) {
    // A whole trace is copied, but never more than the source holds (short captures): the rest is 0.
    const size_t k = std::min<size_t>(AD_TRACE_PTS, avail);
    std::memcpy(dst, src, sizeof(float) * k);
    std::fill(dst + k, dst + AD_TRACE_PTS, 0.0f);
  } else {
    std::memcpy(dst, src, sizeof(float) * m);
    mtd_meas::trace_insert_update(dst, 0, m, AD_TRACE_PTS, m);
  }
}

void mtd_ad_dsp::arithmetic_trace(trace_frame_t* tf, uint32_t n, dem_result_t* r) {
  // The waveform starts at the first rising zero crossing that leaves a whole display time behind it.
  uint32_t s = 0;
  // The bound keeps a full display time after the start: with n 1000 and dw_dat_size 400, k ends
  // at 599. Without a crossing the waveform starts at sample 0.
  for (uint32_t k = 0; k + dw_dat_size < n; ++k)
    if (dem_buf[k] <= 0 && dem_buf[k + 1] > 0) {
      s = k;
      break;
    }
  reduce(dem_buf.data() + s, std::min(dw_dat_size, n - s), dem_buf.size() - s, tf->amp_watt[1], 0);

  const uint32_t cap = uint32_t(scratch.size());
  const double fs = sample_rate;
  std::fill(scratch.begin(), scratch.end(), 0.0f);
  uint32_t m = spectrum_sub(rf_fft_buf.data(), -fs / 2, fs / 2, rf_fft_num, -c.span / 2, c.span / 2,
                            scratch.data(), cap, 0.0f);
  reduce(scratch.data(), m, scratch.size(), tf->amp_watt[0], 3);
  std::fill(scratch.begin(), scratch.end(), 0.0f);
  m = spectrum_sub(af_fft_buf.data(), 0, fs / 2, af_fft_num / 2, c.af_start, c.af_stop, scratch.data(), cap, 0.0f);
  reduce(scratch.data(), m, scratch.size(), tf->amp_watt[5], 3);

  // While the hold count is 0, maximum and minimum traces are overwritten, so a hold starts from
  // current data instead of old extremes.
  const bool holding = tf->info.avg_hold_cnt > 0;
  for (uint32_t t = 0; t < MTD_TRACE_NUM; ++t) {
    const parm_trace_obj& a = tf->trace[t].attr;
    // A trace not being updated keeps both its held values and its displayed points.
    if (!a.update) continue;
    const float* src = tf->amp_watt[t == 0 ? 0 : t == 5 ? 5 : 1];
    float* h = held[t].data();
    if (a.type == TRACE_TYPE_AVG) {
      mtd_ad::trace_update_from_dmd_avg(t, h, src, AD_TRACE_PTS, tf);
    } else {
      uint8_t cmp = 0;
      if (holding && a.type == TRACE_TYPE_MAX) cmp = 1;
      if (holding && a.type == TRACE_TYPE_MIN) cmp = 2;
      mtd_ad::trace_update_from_dmd_cmp(t, h, src, AD_TRACE_PTS, cmp);
    }
    // The display units; the state stays linear so holds and averages compare like with like.
    float* out = tf->trace[t].buff;
    for (uint32_t k = 0; k < AD_TRACE_PTS; ++k) {
      // Trace 0 goes from watts to dBm. Trace 5 becomes dB, for AM relative to 1 %, hence the 40:
      // a depth of 0.5 is 50 % and shows 34 dB. The waveforms stay linear.
      const float v = h[k];
      if (t == 0) out[k] = v > 0 ? 10 * std::log10(v) + 30 : -INFINITY;
      else if (t == 5) out[k] = 20 * std::log10(v) + (r->type == 0 ? 40 : 0);
      else out[k] = v;
    }
  }
  r->dw_size = r->rf_size = r->af_size = AD_TRACE_PTS;
}

void mtd_ad_dsp::carrier_measure(uint32_t n) {
  carrier = {};
  if (n == 0) return;
  // Hann weights 0.5 - 0.5 cos(2 pi k / n), the cosine by a rotating phasor.
  const double step = 2 * M_PI / n, cs = std::cos(step), sn = std::sin(step);
  double rc = 1, rs = 0;
  double w_sum = 0, env = 0, pow = 0, pow2 = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const double w = 0.5 - 0.5 * rc;
    const double p = double(i_dat[k]) * i_dat[k] + double(q_dat[k]) * q_dat[k];
    w_sum += w;
    env += w * std::sqrt(p);
    pow += w * p;
    pow2 += w * p * p;
    // Both products need the old cosine, so the new one waits in rc1 until rs is updated.
    const double rc1 = rc * cs - rs * sn;
    rs = rs * cs + rc * sn;
    rc = rc1;
  }
  // A single sample has Hann weight 0, so the sum is 0 and the statistics stay zero, which
  // carrier_present reads as no carrier.
  if (!(w_sum > 0)) return;
  carrier.env = env / w_sum;
  carrier.pow = pow / w_sum;
  carrier.pow2 = pow2 / w_sum;
}

bool mtd_ad_dsp::carrier_present(uint8_t type, bool tone) const {
  const carrier_stats_t& k = carrier;
  if (!(k.pow > 0) || !(k.env > 0)) return false;
  // Noise alone: its power's mean square is twice its squared mean (a constant envelope's: once), and its
  // power exceeds its squared mean envelope by 4 / pi - 1 = 0.27 of the latter (a steady carrier's: by
  // half the noise-to-carrier ratio). The limits, 0.5 and 0.1, pass a carrier from about 7 dB above the
  // noise in the channel.
  if (type != 0) return k.pow2 / (k.pow * k.pow) - 1 < 0.5;
  // Sine modulation of depth d raises this ratio by d * d / 2, so 50 % gives 0.125 and would fail
  // on its own. A detected tone therefore suffices for AM.
  return tone || (k.pow - k.env * k.env) / (k.env * k.env) < 0.1;
}

double mtd_ad_dsp::af_lobe() const {
  // A cosine-sum window's main lobe reaches about twice its noise bandwidth to either side (Blackman-
  // Harris: 4 bins, noise bandwidth 2.01), in bins of its own length; the FFT pads it to af_fft_num.
  if (af_act_num == 0) return 0;
  // Padding stretches the lobe: a 600-sample window in a 1024-point FFT, with a noise bandwidth of
  // 2 bins, reaches about 6.8 bins.
  return 2.0 * af_wnd_attr.ENBW * double(af_fft_num) / double(af_act_num);
}

bool mtd_ad_dsp::arithmetic_modulation(mode_metrics* m) const {
  return mtd_ad::arithmetic_modulation(af_met_buf.data(), af_fft_num, sample_rate, c.ch_bw, af_lobe(), m);
}

namespace {
// Reads the displayed waveform traces 1 to 4, so arithmetic_trace must have run in this pass.
void peak_rows(const trace_frame_t* tf, mode_metrics* m) {
  const float* w[4] = {tf->trace[1].buff, tf->trace[2].buff, tf->trace[3].buff, tf->trace[4].buff};
  mtd_ad::arithmetic_pk(w, AD_TRACE_PTS, tf->info.avg_hold_active, m->peak);
}

double watts_to_dbm(double w) { return w > 0 ? 10 * std::log10(w) + 30 : -INFINITY; }

// No carrier: nothing the pass computed describes a signal.
void no_carrier(mode_metrics* m) {
  for (auto& row : m->peak)
    for (double& v : row) v = NAN;
  m->carr_pwr = m->mod_freq = m->SINAD = m->SNR = m->DIS = m->THD = NAN;
}
}  // namespace

// The carrier test comes last because it needs the tone result and, when it fails, wipes the peaks
// and figures just written.
void mtd_ad_dsp::arithmetic_am(trace_frame_t* tf, dem_result_t* r) {
  peak_rows(tf, &r->am);
  const bool tone = arithmetic_modulation(&r->am);
  // The carrier is the envelope's mean, whatever the depth and shape of the modulation (the spectrum
  // line at the carrier, into the same 50 ohm as the RF spectrum).
  r->am.carr_pwr = watts_to_dbm(carrier.env * carrier.env / 50);
  if (!carrier_present(0, tone)) no_carrier(&r->am);
}

void mtd_ad_dsp::arithmetic_fm(trace_frame_t* tf, dem_result_t* r) {
  peak_rows(tf, &r->fm);
  const bool tone = arithmetic_modulation(&r->fm);
  // A constant envelope: the carrier's power is the channel's.
  r->fm.carr_pwr = watts_to_dbm(carrier.pow / 50);
  // The mean of the displayed trace 1, in Hz, is the carrier's offset from the tuned frequency. It
  // depends on dw_size and the buffer that arithmetic_trace set.
  long double sum = 0;
  const uint64_t n = std::min<uint64_t>(r->dw_size, AD_TRACE_PTS);
  for (uint64_t k = 0; k < n; ++k) sum += tf->trace[1].buff[k];
  r->fm_carr_err = n ? double(sum / n) : NAN;
  if (!carrier_present(1, tone)) {
    no_carrier(&r->fm);
    r->fm_carr_err = NAN;
  }
}

int32_t mtd_ad_dsp::audio_out(uint8_t type) {
  if (dem_num == 0) return -22;
  const uint32_t n = std::min(dm_dat_size, dem_num);
  // Works on a copy, so scaling and rate conversion leave the demodulated signal intact.
  pcm.assign(dem_buf.begin(), dem_buf.begin() + n);
  // FM samples are in Hz and are scaled so that half the channel width is full scale: 50 kHz in a
  // 200 kHz channel gives 0.5. AM is already a ratio.
  if (type != 0 && c.ch_bw > 0) {
    const float full = float(c.ch_bw / 2);
    for (float& v : pcm) v /= full;
  }
  const uint32_t m = pcm_rate_transform(pcm.data(), n, double(int64_t(sample_rate)), pcm.data(), AD_AUDIO_RATE);
  pcm.resize(m);
  return m ? pcm_audio_add(pcm.data(), m) : 0;
}

#include "measure/vsa_demod.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <complex>
#include <limits>

#include "method/diag.h"
#include "method/ipc.h"
#include "parameter/vsa/param_vsa_calc.h"

namespace {

// Stage timing: whole pass, scale and resampling, capture, synchronisation, measurement, reference, error.
struct tick_row_t {
  uint64_t start, end, elapsed;
};
enum { TK_ALL, TK_RESAM, TK_CAP, TK_SYNC, TK_MEAS, TK_REF, TK_ERR, TK_NUM };
thread_local tick_row_t dmd_tick[TK_NUM];

void tick_start(int r) { dmd_tick[r].start = tick_get_ms(); }
void tick_end(int r) {
  dmd_tick[r].end = tick_get_ms();
  dmd_tick[r].elapsed = dmd_tick[r].end - dmd_tick[r].start;
}

constexpr double k_two_pi = 6.283185307179586;
constexpr double k_pi = k_two_pi / 2;

uint32_t pow2_at_least(uint32_t t) { return 1u << mat::nextpow2<uint32_t>(t < 1 ? 1 : t); }

// Low-pass taps ahead of a stage that resamples by u/d (none when it does not reduce the rate): the
// resampler picks samples without filtering, so whatever lies between the output's and the input's
// Nyquist frequency would fold onto the carrier. The edge sits at 0.8 of the output's Nyquist frequency,
// far above the widest carrier the settings allow (0.61 symbol rates at 4 samples per symbol).
std::vector<float> anti_alias_taps(int u, int d) {
  if (u <= 0 || d <= u) return {};
  const float wn = 0.8f * static_cast<float>(u) / static_cast<float>(d);
  const size_t order = 16 * static_cast<size_t>((d + u - 1) / u);
  std::vector<float> taps(order + 1);
  mat::fil::fir1(order, &wn, 0, mat::window::HAMMING, taps.data());
  return taps;
}

// A carrier further off than this after the coarse correction (rad per symbol: a thousandth of the
// symbol rate) is filtered again once moved.
constexpr double k_refilter_rad = k_two_pi * 1e-3;
// Measurement passes at most: the first and the refilterings after it.
constexpr int k_measure_passes = 4;

// Turns n samples back by a carrier of freq rad per symbol and phase rad at sample o.
void turn_back(cf32_t* s, uint32_t n, uint32_t o, uint32_t sps, double freq, double phase) {
  for (uint32_t k = 0; k < n; ++k) {
    const double t = (static_cast<double>(k) - o) / sps;
    const std::complex<double> v = std::complex<double>(s[k].re, s[k].im) * std::polar(1.0, -(phase + freq * t));
    s[k] = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
  }
}

// First symbol instant of a window of w demodulation-rate samples: the window spans 1.2 times the
// symbols and leads in with 0.2 of that span.
uint32_t first_symbol(uint32_t w) { return static_cast<uint32_t>(w / 1.2 * 0.2); }

// Power that folds the format's points onto one phase: a carrier rotation shows M times larger in
// the M-th power of the symbols, whatever symbols were sent.
uint32_t fold_power(uint8_t type, uint8_t order) {
  if (type == 0) return 2;  // levels on the real axis
  if (type == 1) return order;
  return 4;  // the square constellation
}

// z^m with the magnitude brought to |z|^2, so that outer points weigh more and large powers stay finite.
std::complex<double> folded(cf32_t v, uint32_t m) {
  const double r = std::hypot(double(v.re), double(v.im));
  if (!(r > 0.0)) return 0.0;
  return std::polar(r * r, m * std::atan2(double(v.im), double(v.re)));
}

// The power that turns the format's symbols into a tone at a multiple of the carrier offset: raising
// 8-PSK to the 4th power, as for QAM, leaves no tone and gives an arbitrary estimate. 16-PSK would need
// the 16th power, which the shaped samples between symbol instants drown, so it gets no coarse
// estimate (an unknown name builds a compensator that passes the signal through); the symbol-rate
// carrier stage after the measurement filter finds its offset.
const char* comp_name(uint8_t type, uint8_t order) {
  if (type == 0) return "PAM";
  if (type == 1) {
    switch (order) {
      case 2: return "BPSK";
      case 8: return "8PSK";
      case 16: return "none";
      default: return "QPSK";
    }
  }
  return "QAM";
}

// Symbols whose squared distance to their decisions stays below this on average (a hundredth of the
// outer point's magnitude rms) fit well enough that no search for a better timing or carrier follows:
// a clean carrier reads a third of that, and only a wrong timing, carrier or scale reads more.
constexpr double k_fit_good = 1e-4;

// Below this many symbols the timing search tries k_timing_starts starting points across the symbol,
// when the timing the line and the decisions found does not fit well.
constexpr uint32_t k_timing_search_symbols = 64;
constexpr uint32_t k_timing_starts = 8;

// Peaks of the folded symbols' spectrum that the carrier stage tries: several over a short capture,
// whose strongest peak is often the data's; over a long one the carrier's line stands far above the
// rest and each candidate costs a pass of decisions over every symbol.
size_t carrier_candidates(uint32_t nsym) { return nsym <= 64 ? 6 : nsym <= 512 ? 4 : 2; }

// Below this many symbols each carrier candidate starts from k_phase_starts phases across the turn
// that folds the constellation onto itself (a quarter turn for the square constellations): 11 degrees
// apart for them, within the 13 degrees that keep the corner points of 16-QAM on their decisions.
constexpr uint32_t k_phase_search_symbols = 64;
constexpr uint32_t k_phase_starts = 8;
// Of those starts, the ones refined.
constexpr size_t k_refined_starts = 4;

// Symbols per segment of the symbol-clock estimate, and the segments it needs: the timing line's phase
// is followed from segment to segment, so a segment must be long enough for a steady phase and the
// drift across one must stay well below half a symbol.
constexpr uint32_t k_clock_segment = 64;
constexpr uint32_t k_clock_segments_min = 4;

// A carrier whose squared envelope varies less than this (standard deviation over mean) carries its
// symbol clock in its frequency only: a frequency-shift carrier of constant amplitude.
constexpr double k_constant_envelope = 0.25;

// The symbol-rate line of g over whole symbols [from, to) of a grid of sps samples per symbol starting
// at sample o; g[k] is taken at sample k + at.
std::complex<double> timing_line(const std::vector<double>& g, uint32_t o, uint32_t sps, uint32_t from, uint32_t to,
                                 double at) {
  std::complex<double> x = 0.0;
  const std::complex<double> w = std::polar(1.0, -k_two_pi / sps);
  std::complex<double> r = std::polar(1.0, -k_two_pi * at / sps);  // e^{-j 2 pi (k + at - o) / sps}
  for (uint32_t k = o + from * sps; k < o + to * sps && k < g.size(); ++k) {
    x += g[k] * r;
    r *= w;
  }
  return x;
}

// Band-limited interpolation for the timing stage: a Blackman-windowed sinc of 16 taps, tabulated at
// 1024 fractions of a sample, each row scaled to unit sum so that a constant passes unchanged. At 4
// samples per symbol a shaped carrier reaches 0.15 of the sample rate, where a cubic interpolator
// halfway between samples already loses 1.7 % of the amplitude; the error it leaves grew with the
// fraction and read up to 0.2 % EVM. The windowed sinc stays within 0.03 % of the signal there at
// every fraction, and the table's step (a 4096th of a symbol) lies far below what the timing stage
// resolves.
constexpr int k_interp_taps = 16;
constexpr int k_interp_phases = 1024;

const std::vector<float>& interp_table() {
  static const std::vector<float> table = [] {
    std::vector<float> t((k_interp_phases + 1) * k_interp_taps);
    const double half = k_interp_taps / 2.0;
    for (int p = 0; p <= k_interp_phases; ++p) {
      const double mu = double(p) / k_interp_phases;
      double h[k_interp_taps], sum = 0.0;
      for (int j = 0; j < k_interp_taps; ++j) {
        const double d = (j - (k_interp_taps / 2 - 1)) - mu;  // taps at samples -7 .. 8 from the base
        const double x = k_pi * d;
        const double sinc = std::fabs(d) < 1e-12 ? 1.0 : std::sin(x) / x;
        const double w = 0.42 + 0.5 * std::cos(k_pi * d / half) + 0.08 * std::cos(k_two_pi * d / half);
        h[j] = sinc * w;
        sum += h[j];
      }
      for (int j = 0; j < k_interp_taps; ++j) t[size_t(p) * k_interp_taps + j] = static_cast<float>(h[j] / sum);
    }
    return t;
  }();
  return table;
}

// x at the fractional sample position pos; samples outside x count as zero.
cf32_t interp_at(const cf32_t* x, uint32_t n, double pos) {
  const double base = std::floor(pos);
  const int64_t first = static_cast<int64_t>(base) - (k_interp_taps / 2 - 1);
  const int p = static_cast<int>(std::lround((pos - base) * k_interp_phases));
  const float* h = &interp_table()[size_t(p) * k_interp_taps];
  double re = 0.0, im = 0.0;
  if (first >= 0 && first + k_interp_taps <= static_cast<int64_t>(n)) {
    const cf32_t* v = x + first;
    for (int j = 0; j < k_interp_taps; ++j) re += double(h[j]) * v[j].re, im += double(h[j]) * v[j].im;
  } else {
    for (int j = 0; j < k_interp_taps; ++j) {
      const int64_t k = first + j;
      if (k < 0 || k >= static_cast<int64_t>(n)) continue;
      re += double(h[j]) * x[k].re, im += double(h[j]) * x[k].im;
    }
  }
  return {static_cast<float>(re), static_cast<float>(im)};
}

}  // namespace

vsa_demod_chain::vsa_demod_chain() {
  std::memset(&vsa_tmp, 0, sizeof(vsa_tmp));
  mark_unmeasured(&vsa_tmp);
}

vsa_demod_chain::~vsa_demod_chain() = default;

void vsa_demod_chain::chain_setup(const mod_fmt* m, double in_fs, size_t in_n) {
  mod_attr = m;
  const mat::window::type_t wt = param_vsa_meas_calc::wnd_type_conver(m->window);
  vsa_size = param_vsa_meas_calc::cal_vsa_size(m->rb, m->nsym, m->sps, wt);
  fpga_sample_rate = in_fs;
  fpga_sample_size = in_n;

  // Windows for the capture and the demodulated spectra; the generators' factors replace the table's.
  cap_wnd_coe.assign(k_vsa_trace_max, 0.0f);
  dmd_wnd_coe.assign(k_vsa_trace_max, 0.0f);
  const mat::window::func_f32_t gen = mat::window::get_func(wt);
  cap_wnd_attr = mat::window::get_attr<float>(wt);
  dmd_wnd_attr = cap_wnd_attr;
  cap_wnd_attr = gen(cap_wnd_coe.data(), std::min(vsa_size.cap_fft_act, k_vsa_trace_max), 1.0f);
  dmd_wnd_attr = gen(dmd_wnd_coe.data(), std::min(vsa_size.dmd_fft_act, k_vsa_trace_max), 1.0f);

  mat::rat(vsa_size.cap_fs / fpga_sample_rate, resample_cap_u, resample_cap_d);
  mat::rat(vsa_size.dmd_fs / vsa_size.cap_fs, resample_dem_u, resample_dem_d);
  cap_aa_b = anti_alias_taps(resample_cap_u, resample_cap_d);
  dem_aa_b = anti_alias_taps(resample_dem_u, resample_dem_d);
  const uint32_t lead = lead_symbols(m->nsym);
  lead_cap_n = static_cast<uint32_t>(std::lround(lead * vsa_size.cap_fs / m->rb));
  lead_dmd_n = lead * vsa_size.sps;
  const size_t cap_room = std::max<size_t>(in_n * resample_cap_u + 1, size_t(vsa_size.cap_time_size) + lead_cap_n);
  // The first stage delivers ceil(in_n u / d) samples, the second needs u' times its input.
  const size_t cap_out = in_n * resample_cap_u / std::max(resample_cap_d, 1) + 1;
  const size_t dem_room = (std::max<size_t>(cap_out, vsa_size.cap_time_size) + 1) * resample_dem_u + 1;
  resample_cap_i.assign(cap_room, 0.0f);
  resample_cap_q.assign(cap_room, 0.0f);
  resample_dem_i.assign(dem_room, 0.0f);
  resample_dem_q.assign(dem_room, 0.0f);
  sync_dem_i.assign(dem_room, 0.0f);
  sync_dem_q.assign(dem_room, 0.0f);
  resample_cap_n = resample_dem_n = 0;
  // The demodulation-rate samples of the 1.2-span window: what both resampling stages make of it.
  dmd_window_n = static_cast<uint32_t>(
      (static_cast<uint64_t>(vsa_size.cap_time_size) * resample_dem_u + resample_dem_d - 1) / std::max(resample_dem_d, 1));

  std::fill(std::begin(const_map), std::end(const_map), cf32_t{});
  const_nor_factor = param_vsa_meas_calc::comm_digital_const(m->type, m->order, const_map, 'M');

  const int taps = k_filter_span * m->sps + 1;
  meas_fil_b.clear();
  meas_fil_n = 0;
  if (m->fil_meas == 1) {
    meas_fil_b.assign(taps, 0.0f);
    meas_fil_n = mat::fil::rcosdesign(static_cast<float>(m->alpha_bt), k_filter_span, m->sps, 'R', meas_fil_b.data());
  }
  ref_fil_b.clear();
  ref_fil_n = 0;
  if (m->fil_ref == 0 || m->fil_ref == 1) {
    ref_fil_b.assign(taps, 0.0f);
    ref_fil_n = mat::fil::rcosdesign(static_cast<float>(m->alpha_bt), k_filter_span, m->sps, m->fil_ref == 0 ? 'N' : 'R',
                                     ref_fil_b.data());
  }
  auto comp = std::make_unique<comm_frequency_compensator>(vsa_size.dmd_fs, 40.0, comp_name(m->type, m->order));
  comp->raised_search_hz = m->rb / 2;
  // The coarse estimate's step (7.8 Hz for QAM) and an arbitrary carrier phase left the loop behind it
  // pulling in for most of a long capture, a bent phase that the straight-line fit after the
  // measurement filter cannot take out: 1.5 % EVM on a clean 2048-symbol capture, up to 6 % between
  // the steps. Refined and phase-aligned, the loop starts locked.
  comp->fine = true;
  recovery_freq = std::move(comp);
  // The loop's detector runs on every sample, the transitions between symbols included, and at a
  // loop bandwidth of 0.001 their pattern walked the phase by a degree or so across a capture: 0.7 to
  // 1.4 % EVM on clean 16-QAM at 2048 symbols, and where the coarse estimate of a short capture
  // missed, a bend that no straight line takes out. A tenth of that bandwidth leaves a clean carrier
  // at the filters' floor. Its detector is the format's: the square constellations' detector drags
  // 8-PSK and the points on the real axis towards the diagonals (4 to 6 % EVM on clean 8-PSK at 2048
  // symbols), and the detectors of the other formats leave the signal as it is.
  recovery_phase =
      std::make_unique<comm_carrier_synchronizer>(vsa_size.sps, 0.4f, 0.0001f, comp_name(m->type, m->order));
  vsa_tmp.cap.time_size = vsa_size.cap_time_size;
  vsa_tmp.cap.freq_size = vsa_size.cap_fft_len;
  vsa_tmp.dem.size_time = vsa_size.dmd_time_size;
  vsa_tmp.dem.size_freq = vsa_size.dmd_fft_len;
}

void vsa_demod_chain::chain_run(const float* i, const float* q, size_t n, bool log_ticks) {
  if (!mod_attr || !i || !q) return;
  n = std::min(n, fpga_sample_size);
  tick_start(TK_ALL);
  timing_kind_ = -1;
  tick_start(TK_RESAM);
  resample_cap_n = static_cast<int>(resample_stage(i, q, static_cast<uint32_t>(n), cap_aa_b, resample_cap_u,
                                                   resample_cap_d, resample_cap_i.data(), resample_cap_q.data()));
  // A short capture reads as zeros past its end.
  std::fill(resample_cap_i.begin() + resample_cap_n, resample_cap_i.end(), 0.0f);
  std::fill(resample_cap_q.begin() + resample_cap_n, resample_cap_q.end(), 0.0f);
  // The capture traces keep the whole capture band; only the next stage's input is limited.
  resample_dem_n = static_cast<int>(resample_stage(resample_cap_i.data(), resample_cap_q.data(),
                                                   static_cast<uint32_t>(resample_cap_n), dem_aa_b, resample_dem_u,
                                                   resample_dem_d, resample_dem_i.data(), resample_dem_q.data()));
  // The window the settings ask for must lie inside; a short capture reads as zeros past its end.
  const uint32_t len = std::max<uint32_t>(resample_dem_n, lead_dmd_n + first_symbol(dmd_window_n) + vsa_size.dmd_time_size);
  std::vector<cf32_t> s(len, cf32_t{});
  mat::complex(resample_dem_i.data(), resample_dem_q.data(), resample_dem_n, s.data());
  tick_end(TK_RESAM);

  tick_start(TK_CAP);
  block_capture(resample_cap_i.data() + lead_cap_n, resample_cap_q.data() + lead_cap_n, vsa_size.cap_time_size);
  tick_end(TK_CAP);
  // A short capture holds too few symbols for the coarse estimate's raised line to stand above what
  // the data leave beside it: over 16 symbols of 16-QAM it lands kilohertz off as often as on the
  // carrier, and the carrier stage after the measurement filter cannot always pull that back. Such a
  // capture is measured a second time as it came, without the coarse correction, and the reading
  // whose symbols fit their decisions better is kept.
  const bool two_ways = vsa_size.nsym < k_short_capture_symbols;
  std::vector<cf32_t> as_came;
  if (two_ways) as_came = s;
  tick_start(TK_SYNC);
  block_sync(s.data(), resample_dem_n);
  tick_end(TK_SYNC);
  tick_start(TK_MEAS);
  block_measure(s.data(), len);
  if (two_ways && last_carrier_misfit_ > k_fit_good * vsa_size.nsym) {
    const measured_t first = keep_measured();
    carrier_freq_offset = 0.0f;
    block_measure(as_came.data(), len);
    if (!(last_carrier_misfit_ < first.misfit)) restore_measured(first);
  }
  tick_end(TK_MEAS);
  tick_start(TK_REF);
  block_reference(vsa_tmp.dem.symbol, vsa_size.nsym, mod_attr->sps);
  tick_end(TK_REF);
  tick_start(TK_ERR);
  block_error(vsa_tmp.dem.meas_time, vsa_tmp.dem.ref_time, vsa_size.dmd_time_size, vsa_size.sps);
  tick_end(TK_ERR);
  tick_end(TK_ALL);
  if (log_ticks)
    LOG_INF("\n\t Demod: [%4lu], Resam[%4lu], Sync[%4lu],\n\t Meas:  [%4lu], Ref[%4lu], Err[%4lu]\r\n",
            static_cast<unsigned long>(dmd_tick[TK_ALL].elapsed), static_cast<unsigned long>(dmd_tick[TK_RESAM].elapsed),
            static_cast<unsigned long>(dmd_tick[TK_SYNC].elapsed), static_cast<unsigned long>(dmd_tick[TK_MEAS].elapsed),
            static_cast<unsigned long>(dmd_tick[TK_REF].elapsed), static_cast<unsigned long>(dmd_tick[TK_ERR].elapsed));
}

uint32_t vsa_demod_chain::lead_symbols(uint32_t nsym) {
  const double in_window = 0.2 * nsym;  // the window's own lead-in, symbols
  const double need = k_filter_half_span - in_window;
  return need > 0.0 ? static_cast<uint32_t>(std::ceil(need)) : 0u;
}

vsa_demod_chain::measured_t vsa_demod_chain::keep_measured() const {
  measured_t m;
  const uint32_t t = std::min(vsa_size.dmd_time_size, k_vsa_trace_max), f = std::min(vsa_size.dmd_fft_len, k_vsa_trace_max);
  m.time.assign(vsa_tmp.dem.meas_time, vsa_tmp.dem.meas_time + t);
  m.freq.assign(vsa_tmp.dem.meas_freq, vsa_tmp.dem.meas_freq + f);
  m.symbol.assign(vsa_tmp.dem.symbol, vsa_tmp.dem.symbol + std::min(vsa_size.nsym, k_vsa_trace_max));
  m.nor_vol = nor_vol;
  m.carrier_freq_offset = carrier_freq_offset;
  m.timing_offset = timing_offset;
  m.symbol_clock_error = symbol_clock_error;
  m.timing_fixed_grid = timing_fixed_grid;
  m.misfit = last_carrier_misfit_;
  return m;
}

void vsa_demod_chain::restore_measured(const measured_t& m) {
  std::copy(m.time.begin(), m.time.end(), vsa_tmp.dem.meas_time);
  std::copy(m.freq.begin(), m.freq.end(), vsa_tmp.dem.meas_freq);
  std::copy(m.symbol.begin(), m.symbol.end(), vsa_tmp.dem.symbol);
  nor_vol = m.nor_vol;
  carrier_freq_offset = m.carrier_freq_offset;
  timing_offset = m.timing_offset;
  symbol_clock_error = m.symbol_clock_error;
  timing_fixed_grid = m.timing_fixed_grid;
  last_carrier_misfit_ = m.misfit;
}

uint32_t vsa_demod_chain::block_capture(const float* i, const float* q, uint32_t n) {
  n = std::min(n, k_vsa_trace_max);
  block_data_deal(i, q, n, static_cast<int>(vsa_size.cap_fft_len), cap_wnd_coe.data(), cap_wnd_attr.acf,
                  vsa_tmp.cap.time_trace, vsa_tmp.cap.freq_trace);
  // Peak to rms amplitude.
  const uint32_t L = std::min(vsa_size.cap_fft_len, k_vsa_trace_max);
  for (uint32_t k = 0; k < L; ++k) {
    vsa_tmp.cap.freq_trace[k].re = static_cast<float>(vsa_tmp.cap.freq_trace[k].re * 0.7071067811865476);
    vsa_tmp.cap.freq_trace[k].im = static_cast<float>(vsa_tmp.cap.freq_trace[k].im * 0.7071067811865476);
  }
  return vsa_size.cap_freq_size;
}

void vsa_demod_chain::block_sync(cf32_t* s, uint32_t n) {
  // Every capture stands alone: the correction phase and loop state that the last capture left say
  // nothing of this one, and carried over they turn a clean capture by an arbitrary angle.
  if (recovery_freq) recovery_freq->reset();
  if (recovery_phase) recovery_phase->reset();
  if (recovery_freq) {
    recovery_freq->step(s, n, s);
    carrier_freq_offset = static_cast<comm_frequency_compensator*>(recovery_freq.get())->est_freq_offset;
  }
  if (recovery_phase) recovery_phase->step(s, n, s);
  for (uint32_t k = 0; k < n && k < sync_dem_i.size(); ++k) {
    sync_dem_i[k] = s[k].re;
    sync_dem_q[k] = s[k].im;
  }
}

void vsa_demod_chain::block_measure(cf32_t* s, uint32_t n) {
  const uint32_t nsym = vsa_size.nsym, sps = vsa_size.sps;
  const uint32_t o = lead_dmd_n + first_symbol(dmd_window_n);
  if (o + (nsym - 1) * static_cast<size_t>(sps) >= n) return;
  // The measurement filter is centred on the carrier only as well as the coarse estimate placed it. A
  // carrier that the symbol-rate stage finds well off centre (the coarse estimate of a short capture
  // can miss by kilohertz) had its band's edge cut by the filter, so it is moved and filtered again.
  // The stage's estimate on a cut band can itself fall short (a 16-symbol capture whose coarse estimate
  // missed by kilohertz was moved by a third of that first), so this repeats until the carrier stays
  // put.
  const std::vector<cf32_t> raw(s, s + n);
  const float coarse = carrier_freq_offset;
  // A frequency-shift carrier, decided on the real axis, has no carrier line that settles: its tones
  // read as an offset, a different one on every move, so it is moved once.
  const int passes = mod_attr->type == 0 ? 2 : k_measure_passes;
  // Measured from the carrier moved by `start` (rad per symbol) off the coarse estimate, in at most
  // `most` passes; the whole move found (rad per symbol).
  auto measure = [&](bool search, double start, int most) {
    timing_search_ = search;
    carrier_freq_offset = static_cast<float>(coarse + start / k_two_pi * mod_attr->rb);
    std::copy(raw.begin(), raw.end(), s);
    if (start != 0.0) turn_back(s, n, o, sps, start, 0.0);
    double moved = start, f = measure_pass(s, n, o);
    // With the search each pass costs many times more; the carrier it finds is moved once.
    const int limit = std::min(most, search ? std::min(passes, 2) : passes);
    for (int pass = 1; pass < limit && std::fabs(f) > k_refilter_rad; ++pass) {
      moved += f;
      std::copy(raw.begin(), raw.end(), s);
      turn_back(s, n, o, sps, moved, 0.0);
      f = measure_pass(s, n, o);
    }
    return moved + f;
  };
  const double found = measure(false, 0.0, passes);
  // The carrier stage reads the folded symbols, which tell the frequency only up to a whole turn of
  // the fold per symbol (a symbol rate over the fold power: 8 kHz for 8-PSK at 64 ksym/s). Where the
  // coarse estimate missed by more than half that (it did on a clean 8-PSK capture of 64 symbols,
  // whose raised samples between the symbol instants drown the raised line), the stage took the
  // neighbouring alias, and the measurement filter, moved there, cut the carrier's band: 13 % EVM on
  // a clean carrier. When the symbols fit poorly and the stage moved the carrier further than an eighth
  // of that from where the coarse estimate put it (on the carrier the estimate lands within hertz), the
  // two neighbours are measured too, a pass each, and the reading that fits best is kept. A carrier
  // that merely reads noisy stays where the coarse estimate put it and costs nothing more. A
  // frequency-shift carrier is left alone: its tones read as offsets.
  const double alias = k_two_pi / fold_power(mod_attr->type, static_cast<uint8_t>(mod_attr->order));
  if (mod_attr->type != 0 && !(last_carrier_misfit_ <= k_fit_good * nsym) && std::fabs(found) > alias / 8) {
    for (const double side : {-1.0, 1.0}) {
      const measured_pass_t kept = keep_pass(s, n);
      (void)measure(false, found + side * alias, 1);
      if (!(last_carrier_misfit_ < kept.misfit)) restore_pass(kept, s);
    }
  }
  // The timing search of a short capture (block_timing) runs only when its symbols fit poorly without:
  // it costs several times the rest of the pass. The moves of the carrier that the poor fit made are
  // dropped (a wrong timing moved a clean carrier by kilohertz), and the better of the two readings
  // is kept.
  if (nsym < k_timing_search_symbols && !(last_carrier_misfit_ <= k_fit_good * nsym)) {
    const measured_pass_t first = keep_pass(s, n);
    (void)measure(true, 0.0, passes);
    if (!(last_carrier_misfit_ < first.misfit)) restore_pass(first, s);
  }
  block_data_deal(s + o, vsa_size.dmd_time_size, static_cast<int>(vsa_size.dmd_fft_len), dmd_wnd_coe.data(),
                  dmd_wnd_attr.acf, vsa_tmp.dem.meas_time, vsa_tmp.dem.meas_freq);
  std::vector<cf32_t> sym(nsym);
  for (uint32_t i = 0; i < nsym; ++i) sym[i] = vsa_tmp.dem.meas_time[static_cast<size_t>(i) * sps];
  param_vsa_meas_calc::comm_symbol_demapping(sym.data(), nsym, mod_attr->order, const_map, vsa_tmp.dem.symbol);
}

vsa_demod_chain::measured_pass_t vsa_demod_chain::keep_pass(const cf32_t* s, uint32_t n) const {
  return {std::vector<cf32_t>(s, s + n), nor_vol, carrier_freq_offset, timing_offset, symbol_clock_error,
          timing_fixed_grid, last_carrier_misfit_};
}

void vsa_demod_chain::restore_pass(const measured_pass_t& m, cf32_t* s) {
  std::copy(m.samples.begin(), m.samples.end(), s);
  nor_vol = m.nor_vol, carrier_freq_offset = m.carrier_freq_offset, timing_offset = m.timing_offset;
  symbol_clock_error = m.symbol_clock_error, timing_fixed_grid = m.timing_fixed_grid;
  last_carrier_misfit_ = m.misfit;
}

double vsa_demod_chain::measure_pass(cf32_t* s, uint32_t n, uint32_t o) {
  const uint32_t nsym = vsa_size.nsym, sps = vsa_size.sps;
  baseband_filter(s, n, meas_fil_b.data(), meas_fil_n);
  block_timing(s, n, o);
  std::vector<cf32_t> sym(nsym);
  for (uint32_t i = 0; i < nsym; ++i) sym[i] = s[o + static_cast<size_t>(i) * sps];
  nor_vol = block_normalize(sym.data(), nsym, const_map, mod_attr->order);
  const float inv = nor_vol > 0.0f ? 1.0f / nor_vol : 0.0f;
  for (uint32_t k = 0; k < n; ++k) s[k] = {s[k].re * inv, s[k].im * inv};
  const double fr = block_carrier(s, n, o);
  nor_vol = static_cast<float>(nor_vol * last_carrier_gain_);
  return fr;
}

std::string vsa_demod_chain::sync_text() const {
  char t[160];
  if (timing_fixed_grid)
    std::snprintf(t, sizeof t, "carrier offset:%f Hz; timing: fixed grid, fewer than %u symbols",
                  double(carrier_freq_offset), k_timing_min_symbols);
  else
    std::snprintf(t, sizeof t, "carrier offset:%f Hz; timing offset:%f sym; symbol clock:%f ppm",
                  double(carrier_freq_offset), double(timing_offset), double(symbol_clock_error) * 1e6);
  return t;
}

void vsa_demod_chain::block_timing(cf32_t* s, uint32_t n, uint32_t o) {
  const uint32_t nsym = vsa_size.nsym, sps = vsa_size.sps;
  timing_offset = 0.0f;
  symbol_clock_error = 0.0f;
  // Only delivered samples tell where the symbols lie; a short capture is padded with zeros.
  const uint32_t real_n = std::min<uint32_t>(n, static_cast<uint32_t>(std::max(resample_dem_n, 0)));
  const uint32_t have = real_n > o && sps > 0 ? std::min<uint32_t>(nsym, (real_n - o) / sps) : 0;
  timing_fixed_grid = have < k_timing_min_symbols;
  if (timing_fixed_grid) return;

  bool by_frequency = false;
  timing_t t = timing_line_estimate(s, real_n, o, have, &by_frequency);
  const std::vector<cf32_t> x(s, s + n);
  // The line of a shaped carrier wanders by a few hundredths of a symbol with the data it carries;
  // the decisions then pull the instants onto the symbols. A frequency-shift carrier decided by its
  // real part has no decisions that say where its symbols lie, so its line stands alone.
  if (!by_frequency) {
    std::vector<cf32_t> y(n);
    auto settle = [&](timing_t u) {
      for (int pass = 0; pass < 3; ++pass) {
        timing_apply(x.data(), n, o, u, y.data());
        if (!timing_refine(y.data(), n, o, have, &u)) break;
      }
      return u;
    };
    t = settle(t);
    // Over a few symbols the line wanders with the data (16-QAM's envelope swings with its rings as
    // much as with its shaping), and decisions taken at wrong instants can hold a wrong timing in
    // place: the search starts again from points spread across the symbol and keeps the timing whose
    // symbols fit their decisions best. Bounded: a fixed number of starts, each settling in at most
    // three steps.
    double best = timing_search_ && have < k_timing_search_symbols ? timing_misfit(x.data(), y.data(), n, o, have, t) : 0.0;
    if (best > k_fit_good * have) {
      const timing_t line = t;
      for (uint32_t j = 1; j < k_timing_starts; ++j) {
        const timing_t u = settle({line.offset + double(j) / k_timing_starts, line.drift});
        const double e = timing_misfit(x.data(), y.data(), n, o, have, u);
        if (e < best) best = e, t = u;
      }
    }
    t.offset = std::remainder(t.offset, 1.0);
  }
  timing_apply(x.data(), n, o, t, s);
  timing_offset = static_cast<float>(t.offset);
  symbol_clock_error = static_cast<float>(1.0 / (1.0 + t.drift) - 1.0);
}

vsa_demod_chain::timing_t vsa_demod_chain::timing_line_estimate(const cf32_t* s, uint32_t n, uint32_t o,
                                                                uint32_t have, bool* by_frequency) {
  const uint32_t sps = vsa_size.sps;
  // The squared envelope peaks at the symbol instants of a shaped carrier; its line at the symbol rate
  // points at them, whatever the carrier's frequency and phase.
  std::vector<double> g(n);
  double mean = 0.0, sq = 0.0;
  for (uint32_t k = 0; k < n; ++k) {
    g[k] = double(s[k].re) * s[k].re + double(s[k].im) * s[k].im;
    if (k >= o && k < o + have * sps) mean += g[k], sq += g[k] * g[k];
  }
  double at = 0.0;
  const double cnt = double(have) * sps;
  mean /= cnt;
  const double var = std::max(0.0, sq / cnt - mean * mean);
  // Decided on the pass's first look: a carrier moved off centre and filtered again has its envelope
  // bent by the filter's edge.
  if (timing_kind_ < 0) timing_kind_ = mod_attr->type == 0 && mean > 0.0 && std::sqrt(var) < k_constant_envelope * mean;
  *by_frequency = timing_kind_ == 1;
  if (*by_frequency) {
    // A frequency-shift carrier of constant amplitude: the squared instantaneous frequency (between
    // samples k - 1 and k) peaks at the symbol instants instead.
    g[0] = 0.0;
    for (uint32_t k = n - 1; k > 0; --k) {
      const std::complex<double> a(s[k].re, s[k].im), b(s[k - 1].re, s[k - 1].im);
      const double f = std::arg(a * std::conj(b));
      g[k] = f * f;
    }
    at = -0.5;
  }

  // Offset and clock error: a straight line through the line's phase over segments, when there are
  // enough of them; otherwise the offset of the whole capture alone.
  double a0 = 0.0, slope = 0.0;  // line phase (rad) at the first symbol, and per symbol
  const uint32_t segs = have / k_clock_segment;
  if (segs >= k_clock_segments_min) {
    double sw = 0, st = 0, sp = 0, stt = 0, stp = 0, prev = 0;
    for (uint32_t j = 0; j < segs; ++j) {
      const std::complex<double> x = timing_line(g, o, sps, j * k_clock_segment, (j + 1) * k_clock_segment, at);
      double p = std::arg(x);
      if (j > 0) p = prev + std::remainder(p - prev, k_two_pi);
      prev = p;
      const double w = std::abs(x), t = (j + 0.5) * k_clock_segment - 0.5;
      sw += w, st += w * t, sp += w * p, stt += w * t * t, stp += w * t * p;
    }
    const double det = sw * stt - st * st;
    if (sw > 0.0 && std::fabs(det) > 0.0) {
      slope = (sw * stp - st * sp) / det;
      a0 = (sp - slope * st) / sw;
    }
  } else {
    a0 = std::arg(timing_line(g, o, sps, 0, have, at));
  }
  if (!std::isfinite(a0) || !std::isfinite(slope)) a0 = slope = 0.0;
  return {std::remainder(-a0 / k_two_pi, 1.0), -slope / k_two_pi};
}

void vsa_demod_chain::timing_apply(const cf32_t* x, uint32_t n, uint32_t o, const timing_t& t, cf32_t* y) const {
  const double sps = vsa_size.sps;
  for (uint32_t k = 0; k < n; ++k) {
    const double pos = k + t.offset * sps + t.drift * (double(k) - o);
    y[k] = interp_at(x, n, pos);
  }
}

double vsa_demod_chain::timing_prepare(cf32_t* y, uint32_t n, uint32_t o, uint32_t have) {
  const uint32_t sps = vsa_size.sps, M = mod_attr->order;
  if (M == 0 || o == 0 || o + (have - 1) * static_cast<size_t>(sps) + 1 >= n) return -1.0;
  // Scale and carrier for the decisions only: the symbols' rms against the constellation's, and the
  // carrier stage on this copy (its frequency is not reported).
  double cp = 0.0, yp = 0.0;
  for (uint32_t k = 0; k < M; ++k) cp += double(const_map[k].re) * const_map[k].re + double(const_map[k].im) * const_map[k].im;
  for (uint32_t i = 0; i < have; ++i) {
    const cf32_t v = y[o + static_cast<size_t>(i) * sps];
    yp += double(v.re) * v.re + double(v.im) * v.im;
  }
  if (!(cp > 0.0) || !(yp > 0.0)) return -1.0;
  const float g = static_cast<float>(std::sqrt(cp / M / (yp / have)));
  for (uint32_t k = 0; k < n; ++k) y[k] = {y[k].re * g, y[k].im * g};
  const float reported = carrier_freq_offset;
  (void)block_carrier(y, n, o);
  carrier_freq_offset = reported;
  return last_carrier_misfit_;
}

double vsa_demod_chain::timing_misfit(const cf32_t* x, cf32_t* y, uint32_t n, uint32_t o, uint32_t have,
                                      const timing_t& t) {
  timing_apply(x, n, o, t, y);
  const double e = timing_prepare(y, n, o, have);
  return e < 0.0 ? std::numeric_limits<double>::infinity() : e;
}

bool vsa_demod_chain::timing_refine(cf32_t* y, uint32_t n, uint32_t o, uint32_t have, timing_t* t) {
  const uint32_t sps = vsa_size.sps;
  if (timing_prepare(y, n, o, have) < 0.0) return false;

  // Least squares over the symbols: how far each must move (a + b i samples, along the slope of the
  // signal there) to meet its decision.
  double sw = 0, st = 0, stt = 0, sq = 0, stq = 0;
  for (uint32_t i = 0; i < have; ++i) {
    const size_t k = o + static_cast<size_t>(i) * sps;
    const std::complex<double> v(y[k].re, y[k].im);
    const std::complex<double> dv(0.5 * (double(y[k + 1].re) - y[k - 1].re), 0.5 * (double(y[k + 1].im) - y[k - 1].im));
    const cf32_t d = const_map[nearest_point(v)];
    const double w = std::norm(dv), q = std::real(std::conj(dv) * (std::complex<double>(d.re, d.im) - v));
    sw += w, st += w * i, stt += w * double(i) * i, sq += q, stq += q * i;
  }
  double a = 0.0, b = 0.0;
  const double det = sw * stt - st * st;
  if (have / k_clock_segment >= k_clock_segments_min && std::fabs(det) > 0.0) {
    b = (sw * stq - st * sq) / det;
    a = (sq - b * st) / sw;
  } else if (sw > 0.0) {
    a = sq / sw;
  }
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  // A step past half a symbol is no refinement: the decisions do not hold there.
  a = std::max(-0.5 * sps, std::min(0.5 * sps, a));
  t->offset += a / sps;
  t->drift += b / sps;
  return std::fabs(a) > 1e-3 * sps || std::fabs(b) * have > 1e-3 * sps;
}

double vsa_demod_chain::block_carrier(cf32_t* s, uint32_t n, uint32_t o) {
  const uint32_t nsym = vsa_size.nsym, sps = vsa_size.sps, M = mod_attr->order;
  if (nsym < 2 || sps == 0 || M == 0) return 0.0;
  std::vector<cf32_t> y(nsym);
  for (uint32_t i = 0; i < nsym; ++i) y[i] = s[o + static_cast<size_t>(i) * sps];

  // 1. Frequency and phase without decisions: the peak of the spectrum of the folded symbols. Only
  //    symbols on rings whose points all fold onto one phase take part (the corner and inner rings of
  //    16-QAM, every ring of PSK and FSK); the others would add data-dependent noise to the tone.
  const uint32_t m = fold_power(mod_attr->type, static_cast<uint8_t>(M));
  struct ring_t {
    double mag;
    std::complex<double> turn;  // unit phase the ring's points fold onto; 0 when they disagree
  };
  std::vector<ring_t> rings;
  for (uint32_t k = 0; k < M; ++k) {
    const std::complex<double> f = folded(const_map[k], m);
    const double mag = std::hypot(double(const_map[k].re), double(const_map[k].im));
    if (!(mag > 0.0)) continue;
    const std::complex<double> u = f / std::abs(f);
    auto r = std::find_if(rings.begin(), rings.end(), [&](const ring_t& x) { return std::fabs(x.mag - mag) < 1e-4; });
    if (r == rings.end())
      rings.push_back({mag, u});
    else if (std::abs(r->turn - u) > 1e-3)
      r->turn = 0.0;
  }
  // The symbols folded at scale g (the rings are told apart by magnitude, so the scale must be near).
  auto fold = [&](cf32_t v, double g) -> std::complex<double> {
    v = {static_cast<float>(v.re / g), static_cast<float>(v.im / g)};
    const double a = std::hypot(double(v.re), double(v.im));
    const ring_t* best = nullptr;
    for (const ring_t& r : rings)
      if (best == nullptr || std::fabs(r.mag - a) < std::fabs(best->mag - a)) best = &r;
    if (best == nullptr || best->turn == 0.0) return 0.0;
    return folded(v, m) * std::conj(best->turn);
  };
  // Candidates at scale g: the strongest peaks of the spectrum of the folded symbols, each with the
  // phase of its line; the first is the strongest. Over a few symbols the folded tone hardly rises
  // above what the data leave in the spectrum (16-QAM folds only its corner and inner points, half of
  // its symbols), so the strongest peak is often another; the decisions below tell the carrier's own
  // peak from the others.
  const uint32_t L = 1u << mat::nextpow2<uint32_t>(8 * nsym);
  auto candidates = [&](double g) {
    std::vector<carrier_t> cands;
    std::vector<cf32_t> z(L, cf32_t{}), Z(L);
    std::vector<std::complex<double>> f(nsym);
    for (uint32_t i = 0; i < nsym; ++i) {
      f[i] = fold(y[i], g);
      z[i] = {static_cast<float>(f[i].real()), static_cast<float>(f[i].imag())};
    }
    mat::fft(z.data(), L, Z.data());
    std::vector<float> a(L);
    for (uint32_t k = 0; k < L; ++k) a[k] = std::hypot(Z[k].re, Z[k].im);
    std::vector<uint32_t> peaks;
    for (uint32_t k = 0; k < L; ++k)
      if (a[k] > 0.0f && a[k] >= a[(k + L - 1) % L] && a[k] > a[(k + 1) % L]) peaks.push_back(k);
    const size_t keep = std::min<size_t>(peaks.size(), carrier_candidates(nsym));
    std::partial_sort(peaks.begin(), peaks.begin() + keep, peaks.end(),
                      [&](uint32_t x, uint32_t y) { return a[x] > a[y]; });
    for (size_t j = 0; j < keep; ++j) {
      const uint32_t peak = peaks[j];
      const double w = k_two_pi * (peak < L / 2 ? double(peak) : double(peak) - L) / L;  // folded rad/symbol
      std::complex<double> acc = 0.0;
      for (uint32_t i = 0; i < nsym; ++i) acc += f[i] * std::polar(1.0, -w * i);
      if (std::abs(acc) > 0.0) cands.push_back({w / m, std::arg(acc) / m, g});
    }
    return cands;
  };

  // 2. Refined on the decisions: a straight-line fit of the remaining phase, weighted by the points'
  //    power, and the scale; the candidate that fits the decisions best wins.
  // The symbols turned back by carrier c, one after the other (a rotation per symbol instead of a
  // sine and cosine each).
  struct turner_t {
    std::complex<double> r, w;
    turner_t(const carrier_t& c) : r(std::polar(1.0 / c.gain, -c.phase)), w(std::polar(1.0, -c.freq)) {}
    std::complex<double> next(const cf32_t& v) {
      const std::complex<double> t = std::complex<double>(v.re, v.im) * r;
      r *= w;
      return t;
    }
  };
  auto refine = [&](carrier_t c) {
    for (int pass = 0; pass < 3; ++pass) {
      double sw = 0, st = 0, sp = 0, stt = 0, stp = 0, sr = 0;
      turner_t tr(c);
      for (uint32_t i = 0; i < nsym; ++i) {
        const std::complex<double> v = tr.next(y[i]);
        const cf32_t d = const_map[nearest_point(v)];
        const std::complex<double> dc(d.re, d.im);
        const double wgt = std::norm(dc);
        if (wgt <= 0.0) continue;
        const double p = std::arg(v * std::conj(dc));
        sw += wgt;
        st += wgt * i;
        sp += wgt * p;
        stt += wgt * i * double(i);
        stp += wgt * i * p;
        sr += std::abs(v) * std::abs(dc);
      }
      const double det = sw * stt - st * st;
      if (!(sw > 0.0) || !(std::fabs(det) > 0.0)) break;
      const double b = (sw * stp - st * sp) / det, a = (sp - b * st) / sw;
      c.phase += a;
      c.freq += b;
      // The scale too: over a few symbols the rings' fit can take one ring for another.
      if (sr > 0.0) c.gain *= sr / sw;
    }
    return c;
  };
  auto misfit = [&](const carrier_t& c) {
    double e = 0;
    turner_t tr(c);
    for (uint32_t i = 0; i < nsym; ++i) {
      const std::complex<double> v = tr.next(y[i]);
      const cf32_t d = const_map[nearest_point(v)];
      e += std::norm(v - std::complex<double>(d.re, d.im));
    }
    return e;
  };
  // Two scales to start from over a few symbols: as given (the rings' fit) and the symbols' rms
  // against the constellation's, which a few symbols hold to a few per cent whatever their rings.
  // Over many the rings' fit does not miss.
  double cp = 0.0, yp = 0.0;
  for (uint32_t k = 0; k < M; ++k) cp += std::norm(std::complex<double>(const_map[k].re, const_map[k].im));
  for (uint32_t i = 0; i < nsym; ++i) yp += std::norm(std::complex<double>(y[i].re, y[i].im));
  std::vector<double> gains{1.0};
  if (nsym < k_phase_search_symbols && cp > 0.0 && yp > 0.0) gains.push_back(std::sqrt((yp / nsym) / (cp / M)));
  // Starts: no frequency at all (with the strongest peak's phase) and each candidate, at each scale.
  // Over a few symbols the folded line's phase is as unsure as its frequency (16-QAM folds only half
  // of its symbols) and decisions taken more than half the angle between neighbouring points off do
  // not pull back, so when no start fits well there each is also tried at phases spread across the
  // fold's turn, and the starts whose symbols already lie nearest their decisions are refined.
  carrier_t c{0.0, 0.0, 1.0};
  double best = std::numeric_limits<double>::infinity();
  auto search = [&](uint32_t spread) {
    std::vector<carrier_t> starts;
    for (const double g : gains) {
      std::vector<carrier_t> cands = candidates(g);
      cands.insert(cands.begin(), carrier_t{0.0, cands.empty() ? 0.0 : cands.front().phase, g});
      for (const carrier_t& k : cands)
        for (uint32_t j = 0; j < spread; ++j) starts.push_back({k.freq, k.phase + k_two_pi / m * j / spread, g});
    }
    if (spread > 1 && starts.size() > k_refined_starts) {
      std::vector<std::pair<double, size_t>> order(starts.size());
      for (size_t j = 0; j < starts.size(); ++j) order[j] = {misfit(starts[j]), j};
      std::partial_sort(order.begin(), order.begin() + k_refined_starts, order.end());
      std::vector<carrier_t> kept(k_refined_starts);
      for (size_t j = 0; j < k_refined_starts; ++j) kept[j] = starts[order[j].second];
      starts.swap(kept);
    }
    for (const carrier_t& k : starts) {
      const carrier_t r = refine(k);
      const double e = misfit(r);
      if (e < best) best = e, c = r;
    }
  };
  search(1);
  if (nsym < k_phase_search_symbols && !(best <= k_fit_good * nsym)) search(k_phase_starts);
  last_carrier_misfit_ = best;

  // 3. Every sample turned back, the symbol instants on the constellation's axes.
  turn_back(s, n, o, sps, c.freq, c.phase);
  if (c.gain > 0.0 && std::isfinite(c.gain) && c.gain != 1.0) {
    const float inv = static_cast<float>(1.0 / c.gain);
    for (uint32_t k = 0; k < n; ++k) s[k] = {s[k].re * inv, s[k].im * inv};
    last_carrier_gain_ = c.gain;
  } else {
    last_carrier_gain_ = 1.0;
  }
  carrier_freq_offset += static_cast<float>(c.freq / k_two_pi * mod_attr->rb);
  return c.freq;
}

uint32_t vsa_demod_chain::nearest_point(std::complex<double> v) const {
  const uint32_t M = mod_attr->order;
  uint32_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (uint32_t k = 0; k < M; ++k) {
    const double d = std::norm(v - std::complex<double>(const_map[k].re, const_map[k].im));
    if (d < best_d) {
      best_d = d;
      best = k;
    }
  }
  return best;
}

void vsa_demod_chain::block_reference(const uint32_t* symbols, uint32_t nsym, uint32_t sps) {
  const uint32_t c = nsym * sps;
  std::vector<cf32_t> pts(nsym);
  param_vsa_meas_calc::comm_symbol_mapping(symbols, nsym, mod_attr->order, const_map, pts.data());
  float gain = 1.0f;
  if (ref_fil_n > 0) {
    float peak = 0.0f;
    mat::max(ref_fil_b.data(), ref_fil_n, &peak);
    if (peak != 0.0f) gain = 1.0f / peak;
  }
  std::vector<cf32_t> a(c, cf32_t{});
  for (uint32_t i = 0; i < nsym; ++i) a[static_cast<size_t>(i) * sps] = {pts[i].re * gain, pts[i].im * gain};
  baseband_filter(a.data(), c, ref_fil_b.data(), ref_fil_n);
  block_data_deal(a.data(), vsa_size.dmd_time_size, static_cast<int>(vsa_size.dmd_fft_len), dmd_wnd_coe.data(),
                  dmd_wnd_attr.acf, vsa_tmp.dem.ref_time, vsa_tmp.dem.ref_freq);
}

void vsa_demod_chain::block_error(const cf32_t* r, const cf32_t* z, uint32_t N, uint32_t sps) {
  auto& d = vsa_tmp.dem;
  const float c = const_nor_factor;
  N = std::min(N, k_vsa_trace_max);
  if (N == 0 || sps == 0) return;
  // The phase error of each sample is its own, within half a turn. Unwrapped along the samples it
  // took a whole turn wherever a transition passed near zero on the other side of the reference
  // (the difference sweeps through a turn in a few samples there) and kept it for every later
  // symbol: 45 degrees rms on a clean QPSK capture.
  for (uint32_t n = 0; n < N; ++n) {
    d.evm_time[n] = {(r[n].re - z[n].re) / c, (r[n].im - z[n].im) / c};
    d.mag_time[n] = {(std::hypot(r[n].re, r[n].im) - std::hypot(z[n].re, z[n].im)) / c, 0.0f};
    double phi = std::remainder(std::atan2(double(r[n].im), double(r[n].re)) -
                                    std::atan2(double(z[n].im), double(z[n].re)),
                                k_two_pi);
    if (phi <= -k_two_pi / 2) phi += k_two_pi;  // (-180, 180]
    d.pha_time[n] = {static_cast<float>(phi / k_two_pi * 360.0), 0.0f};
  }
  block_fft(d.evm_time, N, d.evm_freq, dmd_wnd_coe.data(), dmd_wnd_attr.acf, 0);

  const uint32_t K = (N + sps - 1) / sps;
  auto figure = [&](auto square) {
    double sum = 0.0;
    float best = -std::numeric_limits<float>::infinity();
    uint32_t idx = 0;
    for (uint32_t i = 0; i < K; ++i) {
      const float v = square(static_cast<size_t>(i) * sps);
      sum += v;
      if (v > best) {
        best = v;
        idx = i;
      }
    }
    return vsa_err_t{static_cast<float>(std::sqrt(sum / K)), std::sqrt(best), idx};
  };
  auto sq = [](const cf32_t& v) {
    return static_cast<float>(static_cast<double>(v.re) * v.re + static_cast<double>(v.im) * v.im);
  };
  vsa_tmp.numberic.EVM = figure([&](size_t a) { return sq(d.evm_time[a]); });
  vsa_tmp.numberic.Emag = figure([&](size_t a) { return sq(d.mag_time[a]); });
  vsa_tmp.numberic.Epha = figure([&](size_t a) { return sq(d.pha_time[a]); });
}

void vsa_demod_chain::block_data_deal(const float* i, const float* q, uint32_t n, int fft_len, const float* w,
                                      float acf, cf32_t* time_out, cf32_t* freq_out) {
  n = std::min(n, k_vsa_trace_max);
  mat::complex(i, q, n, time_out);
  block_fft(time_out, n, freq_out, w, acf, fft_len);
}

void vsa_demod_chain::block_data_deal(const cf32_t* s, uint32_t n, int fft_len, const float* w, float acf,
                                      cf32_t* time_out, cf32_t* freq_out) {
  n = std::min(n, k_vsa_trace_max);
  std::copy(s, s + n, time_out);
  block_fft(time_out, n, freq_out, w, acf, fft_len);
}

float vsa_demod_chain::block_normalize(const cf32_t* y, uint32_t N, const cf32_t* cons, uint32_t order) {
  if (!y || N == 0) return 1.0f;
  // The distinct magnitudes of the constellation, ascending; without one the 16-point square's rings.
  std::vector<float> rings;
  for (uint32_t k = 0; cons && k < order; ++k) {
    const float m = std::hypot(cons[k].re, cons[k].im);
    if (m <= 0.0f) continue;
    bool known = false;
    for (float r : rings) known = known || std::fabs(r - m) < 1e-4f;
    if (!known) rings.push_back(m);
  }
  if (rings.empty()) rings = {0.33333331f, 0.74535596f, 1.0f};
  std::sort(rings.begin(), rings.end());
  const uint32_t R = static_cast<uint32_t>(rings.size());

  std::vector<float> a(N), e(N), dist(R);
  mat::abs(y, a.data(), N);
  std::sort(a.begin(), a.end());
  std::vector<float> score(N, std::numeric_limits<float>::infinity());
  for (uint32_t i = 0; i < N; ++i) {
    const float v = a[i] / rings[0];
    if (!(v > 0.0f)) continue;
    for (uint32_t k = 0; k < N; ++k) {
      for (uint32_t j = 0; j < R; ++j) dist[j] = std::fabs(rings[j] * v - a[k]);
      mat::min(dist.data(), R, &e[k]);
    }
    score[i] = mat::rms(e.data(), N) / v;
  }
  const uint32_t best = mat::min(score.data(), N);
  const float vol = a[best] / rings[0] * rings[R - 1];
  return vol > 0.0f ? vol : 1.0f;
}

uint32_t vsa_demod_chain::resample_stage(const float* i, const float* q, uint32_t n, const std::vector<float>& taps,
                                         int u, int d, float* oi, float* oq) {
  if (taps.empty() || n == 0) {
    const uint32_t c = mat::fil::resample(i, n, u, d, oi);
    mat::fil::resample(q, n, u, d, oq);
    return c;
  }
  const int64_t m = static_cast<int64_t>(taps.size()), h = (m - 1) / 2;
  if (u == 1) {
    // Only every d-th filtered sample is kept, so only those are computed (the filter centred as in
    // baseband_filter, the picks as the resampler makes them).
    const uint32_t c = (n + static_cast<uint32_t>(d) - 1) / static_cast<uint32_t>(d);
    for (uint32_t j = 0; j < c; ++j) {
      const int64_t k = static_cast<int64_t>(j) * d + h;  // index into the full convolution
      const int64_t t0 = std::max<int64_t>(0, k - (static_cast<int64_t>(n) - 1)), t1 = std::min<int64_t>(m - 1, k);
      float ai = 0.0f, aq = 0.0f;
      for (int64_t t = t0; t <= t1; ++t) {
        ai += taps[static_cast<size_t>(t)] * i[k - t];
        aq += taps[static_cast<size_t>(t)] * q[k - t];
      }
      oi[j] = ai;
      oq[j] = aq;
    }
    return c;
  }
  std::vector<cf32_t> x(n);
  mat::complex(i, q, n, x.data());
  baseband_filter(x.data(), n, taps.data(), static_cast<uint32_t>(m));
  // The resampler interpolates linearly onto a grid u times finer and keeps every d-th point: with a
  // symbol rate that does not divide the input rate u runs to hundreds (5.12 MHz to 2.468 MHz is
  // 617/1280), and the fine grid of a 2048-symbol capture to 63 million points, 6 s a pass. Only the
  // kept points are interpolated here, at j d / u input samples, as the resampler places them.
  const uint32_t c = static_cast<uint32_t>((static_cast<uint64_t>(n) * u + d - 1) / d);
  for (uint32_t j = 0; j < c; ++j) {
    const uint64_t at = static_cast<uint64_t>(j) * d;
    uint64_t k = at / u;
    double r = double(at % u) / u;
    if (n == 1) {
      oi[j] = x[0].re, oq[j] = x[0].im;
      continue;
    }
    if (k >= n - 1) {  // at or past the last point: its segment goes on
      r += double(k - (n - 2));
      k = n - 2;
    }
    const cf32_t a = x[k], b = x[k + 1];
    oi[j] = static_cast<float>(a.re + r * (double(b.re) - a.re));
    oq[j] = static_cast<float>(a.im + r * (double(b.im) - a.im));
  }
  return c;
}

uint32_t vsa_demod_chain::baseband_filter(cf32_t* s, uint32_t n, const float* f, uint32_t m, cf32_t* d) {
  if (m == 0 || !f || !s || n == 0) return 0;
  std::vector<cf32_t> full(static_cast<size_t>(n) + m - 1);
  mat::conv(s, n, f, m, full.data(), static_cast<uint32_t>(full.size()));
  std::copy(full.begin() + (m - 1) / 2, full.begin() + (m - 1) / 2 + n, d ? d : s);
  return m;
}

void vsa_demod_chain::block_fft(const cf32_t* x, uint32_t t, cf32_t* X, const float* w, float acf, int L) {
  if (!x || !X || !w || t == 0) return;
  uint32_t len = L <= 0 ? pow2_at_least(t) : static_cast<uint32_t>(L);
  if (len < t) len = pow2_at_least(t);
  if (len > k_vsa_trace_max) return;
  std::vector<cf32_t> buf(len, cf32_t{});
  const uint32_t off = (len - t) / 2;
  for (uint32_t i = 0; i < t; ++i) buf[off + i] = {x[i].re * w[i], x[i].im * w[i]};
  mat::fftshift(buf.data(), len);
  mat::fft(buf.data(), len, X);
  mat::fftshift(X, len);
  const float inv_t = 1.0f / static_cast<float>(t);
  const double g = static_cast<double>(acf) * inv_t;
  for (uint32_t k = 0; k < len; ++k) X[k] = {static_cast<float>(X[k].re * g), static_cast<float>(X[k].im * g)};
}

void vsa_demod_chain::block_fft(const std::vector<cf32_t>& x, std::vector<cf32_t>& X, const std::vector<float>& w,
                                float acf, int L) {
  const uint32_t t = static_cast<uint32_t>(std::min(x.size(), w.size()));
  if (t == 0) return;
  uint32_t len = L <= 0 ? pow2_at_least(t) : static_cast<uint32_t>(L);
  if (len < t) len = pow2_at_least(t);
  X.assign(len, cf32_t{});
  block_fft(x.data(), t, X.data(), w.data(), acf, static_cast<int>(len));
}

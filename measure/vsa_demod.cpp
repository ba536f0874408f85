#include "measure/vsa_demod.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

uint32_t pow2_at_least(uint32_t t) { return 1u << mat::nextpow2<uint32_t>(t < 1 ? 1 : t); }

// Samples a pass works on: at least the delivered ones, and enough that the window the settings ask
// for (a 0.2 span lead-in, then the demodulated points) lies inside; the missing part reads as zeros.
uint32_t demod_len(uint32_t n, uint32_t dmd_time_size) {
  uint32_t len = std::max(n, dmd_time_size);
  while (static_cast<uint32_t>(len / 1.2 * 0.2) + dmd_time_size > len) ++len;
  return len;
}

// The power that turns the format's symbols into a tone at a multiple of the carrier offset: raising
// 8-PSK to the 4th power, as for QAM, leaves no tone and gives an arbitrary estimate. 16-PSK would need
// the 16th power, which the shaped samples between symbol instants drown, so it gets no coarse
// estimate (an unknown name builds a compensator that passes the signal through); its carrier loop
// follows the phase alone.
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

}  // namespace

vsa_demod_chain::vsa_demod_chain() { std::memset(&vsa_tmp, 0, sizeof(vsa_tmp)); }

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
  const size_t cap_room = std::max<size_t>(in_n * resample_cap_u + 1, vsa_size.cap_time_size);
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

  std::fill(std::begin(const_map), std::end(const_map), cf32_t{});
  const_nor_factor = param_vsa_meas_calc::comm_digital_const(m->type, m->order, const_map, 'M');

  const int taps = 16 * m->sps + 1;
  meas_fil_b.clear();
  meas_fil_n = 0;
  if (m->fil_meas == 1) {
    meas_fil_b.assign(taps, 0.0f);
    meas_fil_n = mat::fil::rcosdesign(static_cast<float>(m->alpha_bt), 16, m->sps, 'R', meas_fil_b.data());
  }
  ref_fil_b.clear();
  ref_fil_n = 0;
  if (m->fil_ref == 0 || m->fil_ref == 1) {
    ref_fil_b.assign(taps, 0.0f);
    ref_fil_n = mat::fil::rcosdesign(static_cast<float>(m->alpha_bt), 16, m->sps, m->fil_ref == 0 ? 'N' : 'R',
                                     ref_fil_b.data());
  }
  recovery_freq = std::make_unique<comm_frequency_compensator>(vsa_size.dmd_fs, 40.0, comp_name(m->type, m->order));
  recovery_phase = std::make_unique<comm_carrier_synchronizer>(vsa_size.sps, 0.4f, 0.001f, "QAM");
  vsa_tmp.cap.time_size = vsa_size.cap_time_size;
  vsa_tmp.cap.freq_size = vsa_size.cap_fft_len;
  vsa_tmp.dem.size_time = vsa_size.dmd_time_size;
  vsa_tmp.dem.size_freq = vsa_size.dmd_fft_len;
}

void vsa_demod_chain::chain_run(const float* i, const float* q, size_t n, bool log_ticks) {
  if (!mod_attr || !i || !q) return;
  n = std::min(n, fpga_sample_size);
  tick_start(TK_ALL);
  tick_start(TK_RESAM);
  resample_cap_n = static_cast<int>(mat::fil::resample(i, n, resample_cap_u, resample_cap_d, resample_cap_i.data()));
  mat::fil::resample(q, n, resample_cap_u, resample_cap_d, resample_cap_q.data());
  // A short capture reads as zeros past its end.
  std::fill(resample_cap_i.begin() + resample_cap_n, resample_cap_i.end(), 0.0f);
  std::fill(resample_cap_q.begin() + resample_cap_n, resample_cap_q.end(), 0.0f);
  resample_dem_n = static_cast<int>(mat::fil::resample(resample_cap_i.data(), resample_cap_n, resample_dem_u,
                                                       resample_dem_d, resample_dem_i.data()));
  mat::fil::resample(resample_cap_q.data(), resample_cap_n, resample_dem_u, resample_dem_d, resample_dem_q.data());
  const uint32_t len = demod_len(resample_dem_n, vsa_size.dmd_time_size);
  std::vector<cf32_t> s(len, cf32_t{});
  mat::complex(resample_dem_i.data(), resample_dem_q.data(), resample_dem_n, s.data());
  tick_end(TK_RESAM);

  tick_start(TK_CAP);
  block_capture(resample_cap_i.data(), resample_cap_q.data(), vsa_size.cap_time_size);
  tick_end(TK_CAP);
  tick_start(TK_SYNC);
  block_sync(s.data(), resample_dem_n);
  tick_end(TK_SYNC);
  tick_start(TK_MEAS);
  block_measure(s.data(), len);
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
  baseband_filter(s, n, meas_fil_b.data(), meas_fil_n);
  const uint32_t o = static_cast<uint32_t>(n / 1.2 * 0.2);
  std::vector<cf32_t> sym(nsym);
  for (uint32_t i = 0; i < nsym; ++i) sym[i] = s[o + static_cast<size_t>(i) * sps];
  nor_vol = block_normalize(sym.data(), nsym, const_map, mod_attr->order);
  const float inv = nor_vol > 0.0f ? 1.0f / nor_vol : 0.0f;
  for (uint32_t k = 0; k < n; ++k) s[k] = {s[k].re * inv, s[k].im * inv};
  block_data_deal(s + o, vsa_size.dmd_time_size, static_cast<int>(vsa_size.dmd_fft_len), dmd_wnd_coe.data(),
                  dmd_wnd_attr.acf, vsa_tmp.dem.meas_time, vsa_tmp.dem.meas_freq);
  for (uint32_t i = 0; i < nsym; ++i) sym[i] = vsa_tmp.dem.meas_time[static_cast<size_t>(i) * sps];
  param_vsa_meas_calc::comm_symbol_demapping(sym.data(), nsym, mod_attr->order, const_map, vsa_tmp.dem.symbol);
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
  std::vector<float> phi(N), uw(N);
  for (uint32_t n = 0; n < N; ++n) {
    d.evm_time[n] = {(r[n].re - z[n].re) / c, (r[n].im - z[n].im) / c};
    d.mag_time[n] = {(std::hypot(r[n].re, r[n].im) - std::hypot(z[n].re, z[n].im)) / c, 0.0f};
    phi[n] = std::atan2(r[n].im, r[n].re) - std::atan2(z[n].im, z[n].re);
  }
  mat::unwrap(phi.data(), uw.data(), N);
  for (uint32_t n = 0; n < N; ++n) d.pha_time[n] = {uw[n] / 6.2831855f * 360.0f, 0.0f};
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

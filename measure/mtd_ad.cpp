/*
 * Stateless arithmetic for analog demodulation: it turns I/Q blocks into AM or FM waveforms,
 * reduces them to peak rows and tone metrics, and folds new data into stored traces. The functions
 * work on arrays the caller owns and sizes. Only the averaging update touches longer-lived state,
 * namely the frame's row pool, counters and sums. mtd_ad_dsp calls them in sequence: demodulate,
 * update traces, then measure.
 */
#include "measure/mtd_ad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "measure/trace_frame.h"
#include "parameter/base/parm_base.h"

uint32_t mtd_ad::am_demodlutor(const float* i, const float* q, float* out, uint32_t n) {
  if (i == nullptr || q == nullptr || out == nullptr || n == 0) return 0;
  long double sum = 0;
  for (uint32_t k = 0; k < n; ++k) {
    out[k] = std::sqrt(i[k] * i[k] + q[k] * q[k]);
    sum += out[k];
  }
  const float m = float(sum / n);
  // Written as a negation so that a NaN mean also ends in silence. Otherwise the envelope becomes
  // depth: with a mean of 1, envelopes of 1.5 and 0.5 give +0.5 and -0.5.
  if (!(m > 0)) {
    std::fill(out, out + n, 0.0f);
    return n;
  }
  for (uint32_t k = 0; k < n; ++k) out[k] = (out[k] - m) / m;
  return n;
}

uint32_t mtd_ad::fm_demodlutor(const float* i, const float* q, float* out, uint32_t n, int32_t fs) {
  if (i == nullptr || q == nullptr || out == nullptr || n == 0) return 0;
  // A single sample has no neighbour to step from, and the closing copy from out[n - 2] would read
  // before the array.
  if (n == 1) {
    out[0] = 0;
    return n;
  }
  const double scale = double(fs) * 0.15915494309189535;  // fs / 2pi: radians per sample to Hz
  for (uint32_t k = 1; k < n; ++k) {
    double mag = double(q[k]) * q[k] + double(i[k]) * i[k];
    // This is the imaginary part of x[k] times the conjugate of x[k - 1]. Divided by the power it
    // gives, at constant envelope, the sine of the phase step, which is close to the step while
    // that is small: 0.1 rad at 1 MHz gives about 15.9 kHz.
    double step = double(q[k]) * i[k - 1] - double(q[k - 1]) * i[k];
    out[k - 1] = mag > 0 ? float(step / mag * scale) : 0.0f;
  }
  out[n - 1] = out[n - 2];
  return n;
}

void mtd_ad::arithmetic_pk(const float* const w[4], uint32_t n, bool avg, double rows[2][4]) {
  auto row = [n](const float* const* src, uint32_t parts, double* out) {
    double mx = -INFINITY, mn = INFINITY;
    long double sq = 0;
    for (uint32_t p = 0; p < parts; ++p)
      for (uint32_t k = 0; k < n; ++k) {
        mx = std::max(mx, double(src[p][k]));
        mn = std::min(mn, double(src[p][k]));
        sq += (long double)src[p][k] * src[p][k];
      }
    out[0] = mx;
    out[1] = mn;
    out[2] = (std::fabs(mx) + std::fabs(mn)) / 2;
    out[3] = double(std::sqrt(sq / (long double)(n * parts)));
  };
  // Both rows stay as the caller left them on this exit; without averaging, row 1 does too.
  if (w == nullptr || n == 0) return;
  const float* live[1] = {avg ? w[1] : w[0]};
  row(live, 1, rows[0]);
  if (avg) row(w + 2, 2, rows[1]);
}

bool mtd_ad::arithmetic_modulation(const float* A, uint32_t L, double fs, double ch_bw, double lobe,
                                   mode_metrics* m) {
  if (m == nullptr) return false;
  // Set before the argument checks, so each early return below leaves NaN rather than figures from
  // a previous pass.
  m->mod_freq = m->SINAD = m->SNR = m->DIS = m->THD = NAN;
  if (A == nullptr || L < 4 || !(fs > 0)) return false;
  const double r = fs / L;
  // K is the channel edge in bins, capped at L/2. With fs 48000, L 1024 and ch_bw 10000 a bin is
  // 46.875 Hz wide and K is 106, so the search runs over bins 1 to 105 and leaves out DC.
  const uint32_t K = uint32_t(std::floor(std::min(std::max(ch_bw, 0.0) / 2 / r, double(L / 2))));
  if (K < 2) return false;
  // A tone lies up to half a bin off its peak bin: its main lobe reaches half bins either side of it.
  const uint32_t half = lobe > 0 && lobe < K ? uint32_t(std::ceil(lobe + 0.5)) : 0;

  // The tone: the first strict maximum over bins 1 .. K-1.
  uint32_t ip = 1;
  double p = A[1];
  for (uint32_t i = 1; i < K; ++i)
    if (A[i] > p) {
      p = A[i];
      ip = i;
    }
  if (!(p > 0)) return false;

  // The tone's band: its window's main lobe, and at least the bins above a quarter of the peak's power.
  const double edge = p * p / 4;
  uint32_t hi = ip, lo = ip;
  for (uint32_t i = ip; i < K; ++i)
    if (double(A[i]) * A[i] < edge) {
      hi = i;
      break;
    }
  for (uint32_t i = ip; i >= 1; --i)
    if (double(A[i]) * A[i] < edge) {
      lo = i;
      break;
    }
  // The test on ip keeps the unsigned subtraction from wrapping, and 1 keeps DC out. With a lobe
  // of 4, half is 5, so a peak at bin 20 claims at least bins 15 to 25.
  lo = std::max<uint32_t>(1, std::min(lo, ip > half ? ip - half : 1));
  hi = std::min(std::max(hi, ip + half), K - 1);

  long double pt = 0, ps = 0;
  std::vector<double> rest;
  rest.reserve(K);
  for (uint32_t i = 1; i < K; ++i) {
    const double v = double(A[i]) * A[i];
    pt += v;
    if (i >= lo && i <= hi) ps += v;
    else rest.push_back(v);
  }
  // A tone must stand out of the noise: noise alone (no carrier, or a modulation the channel filter took
  // away) has no bin 20 dB above its median.
  if (!rest.empty()) {
    auto mid = rest.begin() + rest.size() / 2;
    std::nth_element(rest.begin(), mid, rest.end());
    if (!(p * p >= 100 * *mid)) return false;
  }

  long double ph = 0;
  for (uint64_t h = 2;; ++h) {
    const uint64_t j = h * ip;
    if (j > K || !std::isfinite(A[j])) break;
    double v = A[j];
    // The peak bin is rounded, so a harmonic can land beside h * ip; the largest of three bins is
    // taken. A tone at bin 20 looks at 39 to 41, then 59 to 61.
    if (j > 1 && j + 1 < K) v = std::max({double(A[j - 1]), v, double(A[j + 1])});
    ph += (long double)v * v;
  }

  m->mod_freq = ip * r;
  const double resid = std::max(double(pt - ps), 0.0);
  // Residual is what lies outside the tone's band, harmonics included: 1 % of the total power
  // gives DIS 0.1 and SINAD 20 dB. SNR below also takes the harmonics off.
  m->DIS = pt > 0 ? std::sqrt(resid / double(pt)) : NAN;
  m->SINAD = 20 * std::log10(1 / m->DIS);
  const double noise = double(pt - ph - ps);
  m->SNR = noise > 0 ? 10 * std::log10(double(ps) / noise) : INFINITY;
  m->THD = std::sqrt(double(ph)) / std::sqrt(double(ph) + p * p);
  return true;
}

int32_t mtd_ad::trace_update_from_dmd_cmp(uint32_t t, float* trace, const float* data, uint32_t n, uint8_t cmp) {
  if (n == 0 || n > MTD_TRACE_PTS_MAX || trace == nullptr || data == nullptr || t >= MTD_TRACE_NUM) return -22;
  // A NaN in data fails both comparisons, so it cannot replace a held value; in overwrite mode it
  // is stored.
  for (uint32_t k = 0; k < n; ++k)
    if (cmp == 0 || (cmp == 1 && data[k] > trace[k]) || (cmp == 2 && data[k] < trace[k])) trace[k] = data[k];
  return int32_t(n);
}

int32_t mtd_ad::trace_update_from_dmd_avg(uint32_t t, float* trace, const float* data, uint32_t n,
                                          trace_frame_t* tf) {
  if (n == 0 || n > MTD_TRACE_PTS_MAX || trace == nullptr || data == nullptr || tf == nullptr ||
      t >= MTD_TRACE_NUM || !tf->avg_pool.valid())
    return -22;
  const uint32_t N = std::max<uint32_t>(1, std::min(tf->info.avg_hold_num, MTD_AVG_NUM_MAX));
  // The count stops at N + 1. With N = 3, passes one to three fill rows 0, 1 and 2; each later
  // pass rotates the pool first and then writes row 2.
  if (tf->avg_cnt[t] <= N) tf->avg_cnt[t] += 1;
  if (tf->avg_cnt[t] == 1) tf->avg_pool.restart(t);
  if (tf->avg_cnt[t] > N) tf->avg_pool.rotate(t, N);
  const uint32_t k = std::min(N, tf->avg_cnt[t]);
  std::memcpy(tf->avg_pool.row(t, k - 1, N), data, sizeof(float) * n);
  double* s = tf->avg_sum[t];
  // The sum is rebuilt from the stored rows on each pass, so rounding errors do not build up as in
  // a running add-and-subtract.
  std::fill(s, s + n, 0.0);
  for (uint32_t j = 0; j < k; ++j) {
    const amp_t* row = tf->avg_pool.row(t, j, N);
    for (uint32_t i = 0; i < n; ++i) s[i] += row[i];
  }
  for (uint32_t i = 0; i < n; ++i) {
    s[i] /= k;
    trace[i] = float(s[i]);
  }
  return int32_t(n);
}

std::string mtd_ad::print_data(const char* name, const float* v, uint32_t n, bool print) {
  std::string s = std::string(name ? name : "") + "=[";
  // A null array prints as an empty list.
  for (uint32_t k = 0; v != nullptr && k < n; ++k) {
    if (k) s += ",";
    s += parm_base::doub_to_str(v[k], 6);
  }
  s += "];\r\n\r\n";
  if (print) std::fputs(s.c_str(), stderr);
  return s;
}

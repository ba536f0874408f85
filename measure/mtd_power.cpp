/*
 * Turns trace samples into band power, window power and noise density, and fits spectra onto other
 * frequency ranges. The frequency calls build a spectrum_des from the settings and meet in
 * cal_freq_bw_power; the time calls meet in cal_time_domain_power, which gets its points from
 * cal_time_idx_in_trace. Means are taken over linear power and turned back into dBm at the end.
 * Bad input comes back as -22, NaN or 0 points. corr_data_update alone reads shared state, and
 * does so under two locks.
 */
#include "measure/mtd_power.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "measure/mtd_meas.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_point.h"
#include "parameter/parm_system/parm_model_lock.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Lets callers pass null for an output they don't need, as the two noise functions do for the
// power.
void set_out(double* p, double v) {
  if (p != nullptr) *p = v;
}

}  // namespace

spectrum_des::spectrum_des(const param_set_t& set)
    : start(set.freq.start), stop(set.freq.stop), rbw(set.BW.rbw), len(set.sweep.points), log(true) {
  // Points include both ends, so 1001 points over 1 MHz lie 1 kHz apart; a single point gets 0
  // instead of a division by zero.
  res = len > 1 ? (stop - start) / double(len - 1) : 0;
}

// The last bin lies one bin below fs / 2: fs = 1000 and n = 1000 give -500 to 499 Hz in 1 Hz
// steps. n must not be 0.
spectrum_des::spectrum_des(double fs, size_t n)
    : start(-fs / 2), stop(fs / 2 - fs / double(n)), rbw(fs / double(n)), res(fs / double(n)), len(n), log(false) {}

int64_t cal_freq_bw_power(spectrum_des s, double f1, double f2, const float* v, double* power, double* density) {
  // Set before the checks, so that each early return leaves NaN in both outputs.
  set_out(power, NaN);
  set_out(density, NaN);
  double start = std::round(s.start), stop = std::round(s.stop);
  double span = stop - start;
  // The negated comparisons also reject NaN, which would pass the plain opposite tests.
  if (v == nullptr || s.len < 2 || !(span >= 10) || !(f2 >= f1) || !(f1 >= start) || !(f2 <= stop)) return -22;
  double c = span / double(s.len - 1);
  double i = std::floor(std::round(f1 - start) / c);
  double e = std::floor(std::round(f2 - start) / c);
  if (!(e >= i) || !(e < double(s.len)) || i < 0) return -22;
  auto first = size_t(i), last = size_t(e);
  double n = double(last - first + 1);
  // Both end points count: 101 points over 1000 Hz are 10 Hz apart, so a band from 200 to 300 Hz
  // above the start takes points 20 to 30 and yields 110 Hz, not 100.
  auto w = int64_t(n * c);
  double sum = 0;
  for (size_t k = first; k <= last; ++k) sum += s.log ? std::pow(10.0, v[k] / 10.0) : double(v[k]);
  // Watts become milliwatts, so both kinds of input end in dBm.
  if (!s.log) sum *= 1000;
  // Mean power times width over RBW: a flat -50 dBm across 110 Hz at a 10 Hz RBW gives about -39.6
  // dBm.
  double p = float(10 * std::log10(double(w) * sum / n / s.rbw));
  set_out(power, p);
  set_out(density, p - 10 * std::log10(double(w)));
  return w;
}

int64_t cal_freq_domain_power(mtd_info_t info, double centre, double width, const float* v, double* power,
                              double* density) {
  // Edges are rounded to whole Hz just as the axis ends are, so a band touching a fractional sweep
  // edge still passes the range test.
  return cal_freq_bw_power(spectrum_des(info.set), std::round(centre - width / 2), std::round(centre + width / 2),
                           v, power, density);
}

int32_t cal_time_idx_in_trace(const param_set_t& set, double centre, double& length, int32_t& first) {
  double T = set.sweep.sw_time;
  uint32_t N = set.sweep.points;
  // A window that ends at the sweep's end must be taken even when one of the times went through a float
  // on its way here (0.1f lies 1.5e-9 above 0.1): the end tests allow for float precision.
  const double slack = std::max(1e-9, T * 1e-7);
  if (T <= 0 || N < 2 || centre - length / 2 < 0 || centre + length / 2 - T > slack || length - T > slack)
    return -22;
  double step = T / double(N - 1);
  // Written back through the reference, so the caller sees the length really used.
  if (length == 0) length = step;
  int64_t mid = std::clamp<int64_t>(std::llround(centre / step), 0, int64_t(N) - 1);
  auto count = int64_t(std::ceil(length / step));
  // With 1 ms steps, a 10 ms window centred on 0.5 s has mid 500 and count 10, hence points 495 to
  // 504.
  first = int32_t(std::max<int64_t>(mid - count / 2, 0));
  return first + count <= int64_t(N) ? int32_t(count) : -22;
}

int32_t cal_bw_idx_in_trace(const param_set_t& set, double centre, double& width, int32_t& first) {
  double start = set.freq.start, stop = set.freq.stop;
  uint32_t N = set.sweep.points;
  double span = stop - start;
  // Keeps the step above zero in zero span; a width of 0 at that frequency then gives index 0 and
  // one point.
  if (span <= 0) span = 1;
  if (N < 2 || centre - width / 2 < start || centre + width / 2 > stop || width > span) return -22;
  double step = span / double(N - 1);
  if (width == 0) width = step;
  int64_t mid = std::clamp<int64_t>(std::llround((centre - start) / step), 0, int64_t(N) - 1);
  auto count = int64_t(std::ceil(width / step));
  first = int32_t(std::max<int64_t>(mid - count / 2, 0));
  return first + count <= int64_t(N) ? int32_t(count) : -22;
}

int64_t cal_time_domain_power(mtd_info_t info, double centre, double length, const float* v, double* power,
                              double* density) {
  set_out(power, NaN);
  set_out(density, NaN);
  int32_t first = 0;
  int32_t n = cal_time_idx_in_trace(info.set, centre, length, first);
  if (n <= 0 || v == nullptr) return -22;
  double sum = 0;
  for (int32_t k = first; k < first + n; ++k) sum += std::pow(10.0, v[k] / 10.0);
  double p = float(10 * std::log10(sum / n));
  set_out(power, p);
  // The samples are already powers within one RBW, so only the RBW is divided out.
  set_out(density, p - 10 * std::log10(info.set.BW.rbw));
  return int64_t(info.set.BW.rbw);
}

double cal_freq_domain_noise(mtd_info_t info, double start, double stop, const float* v) {
  double density = NaN;
  if (cal_freq_bw_power(spectrum_des(info.set), start, stop, v, nullptr, &density) < 0) return NaN;
  return density;
}

double cal_time_domain_noise(mtd_info_t info, double centre, double length, const float* v) {
  double density = NaN;
  if (cal_time_domain_power(info, centre, length, v, nullptr, &density) < 0) return NaN;
  return density;
}

uint32_t spectrum_sub(const float* src, double s1, double s2, uint32_t n, double d1, double d2, float* dst,
                      uint32_t cap, float fill) {
  if (src == nullptr || dst == nullptr || n == 0) return 0;
  // Here n values fill n equal bins, unlike the n - 1 intervals in spectrum_cut.
  double b = (s2 - s1) / n;
  if (!(b > 0)) return 0;
  double k = std::trunc(std::round(d2 - d1) / b);
  if (!(k <= cap) || k < 0) return 0;
  int64_t lead = 0, tail = 0, from = 0, copied = 0;
  if (s1 < d2 && s2 > d1) {
    int64_t i = std::llround((d1 - s1) / b), j = std::llround((d2 - s1) / b);
    from = std::max<int64_t>(i, 0);
    lead = i < 0 ? -i : 0;
    tail = j >= int64_t(n) ? int64_t((d2 - s2) / b) : 0;
    // Ten 10 Hz bins over 0 to 100 Hz moved onto -20 to 120 Hz give i = -2 and j = 12: two fills,
    // ten copies, two fills.
    copied = std::max<int64_t>(std::min<int64_t>(j, int64_t(n) - 1) - from + 1, 0);
  } else {
    lead = int64_t(k);
  }
  // Rounding may ask for a point more than the count checked above: never write past the destination.
  uint32_t w = 0;
  for (int64_t q = 0; q < lead && w < cap; ++q) dst[w++] = fill;
  for (int64_t q = 0; q < copied && w < cap; ++q) dst[w++] = src[from + q];
  for (int64_t q = 0; q < tail && w < cap; ++q) dst[w++] = fill;
  return w;
}

uint32_t spectrum_cut(const cf32_t* src, uint32_t n, double s1, double s2, cf32_t* dst, uint32_t cap, double d1,
                      double d2) {
  if (src == nullptr || dst == nullptr || n < 2) return 0;
  double step = (s2 - s1) / double(n - 1);
  if (!(step > 0)) return 0;
  double cnt = std::trunc(std::round(d2 - d1) / step) + 1;
  auto first = int64_t((d1 - s1) / step);
  if (!(cnt > 0) || first < 0 || first >= int64_t(n)) return 0;
  // A short destination or source end shortens the copy, where spectrum_sub refuses a count above
  // cap.
  auto count = uint32_t(std::min<double>({cnt, double(cap), double(int64_t(n) - first)}));
  std::copy(src + first, src + first + count, dst);
  return count;
}

int mtd_meas::corr_data_update(double start, double stop, uint32_t n, amp_t* table, const parm_corr_t* corr,
                               uint8_t corr_num) {
  if (table == nullptr) return 0;
  const uint8_t num = corr != nullptr ? std::min(corr_num, AMPT_CORR_MAX) : 0;
  pt_ll_copy pts[AMPT_CORR_MAX];
  {
    // The points stay with the amplitude object: the screen's points table edits them under the model's
    // lock, files and remote data under the list lock. The enabled ones are copied under both.
    std::lock_guard model(parm_model_lock());
    parm_ampt* a = parm_ampt::getInstance();
    if (a == nullptr) return 0;
    std::lock_guard<std::mutex> g(a->corr_mutex);
    for (uint8_t j = 0; j < num; ++j)
      if (corr[j].ena) pts[j].take(&a->corr_pt_ll[j]);
  }
  n = std::min(n, MTD_TRACE_PTS_MAX);
  std::fill(table, table + n, 0.0f);
  for (uint8_t j = 0; j < num; ++j) {
    if (!corr[j].ena) continue;
    for (uint32_t k = 0; k < n; ++k)
      table[k] += parm_ampt::correction_calculate(&pts[j].ll, start + (stop - start) / n * k);
  }
  return num;
}

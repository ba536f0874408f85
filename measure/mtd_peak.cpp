// Peak search: the highest and lowest point of a dBm trace and a table of the strongest peaks that stand
// out from their surroundings by an excursion and reach a threshold, skipping the local oscillator's
// feed-through at 0 Hz.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "measure/mtd_meas.h"
#include "method/math/scan.h"
#include "parameter/base/parm_marker.h"

namespace {

constexpr float THRESHOLD_MIN = -627.6f;
constexpr float THRESHOLD_MAX = 457.6f;
constexpr float EXCURSION_MAX = 100.0f;
constexpr float FEED_JITTER = 2.0f;

mtd_peak_point empty_point() { return mtd_peak_point{}; }

// Index of the first maximum of d[a..b] (a NaN d[a] is never beaten).
int32_t first_max(const float* d, int32_t a, int32_t b) {
  if (b <= a) return a;
  return a + int32_t(mat::scan::first_max(d + a, size_t(b - a) + 1));
}

// The larger of d[i] and up to `len` points towards `toward` (not beyond it).
float look_back(const float* d, int32_t i, int32_t toward, int32_t len) {
  float v = d[i];
  int32_t step = toward > i ? 1 : -1;
  for (int32_t k = 1; k <= len; ++k) {
    int32_t j = i + step * k;
    if ((step > 0 && j > toward) || (step < 0 && j < toward)) break;
    v = std::max(v, d[j]);
  }
  return v;
}

}  // namespace

int mtd_meas::peak_table_insert(const float* d, int32_t idx, float excursion, mtd_peak_t* table) {
  mtd_peak_point carried = empty_point();
  carried.pt_id = idx;
  carried.pk_excurion = excursion;
  for (auto& place : table->table) {
    if (place.pt_id < 0 || d[place.pt_id] < d[carried.pt_id]) {
      std::swap(place, carried);
      if (carried.pt_id < 0) break;
    }
  }
  return 0;
}

int32_t mtd_meas::peak_skip_zero_bw(const float* d, int32_t s, int32_t e, float jitter) {
  int32_t R = s;
  while (R < e) {
    bool go = R - s > 1 ? d[R + 1] < look_back(d, R, s, 3) + jitter : d[R + 1] <= d[s];
    if (!go) break;
    ++R;
  }
  return R;
}

void mtd_meas::peak_cal_part(const float* d, mtd_peak_t* result, int32_t a, int32_t b, uint32_t n, float jitter) {
  // Segments wait on a stack instead of recursing: a long staircase of peaks would nest once per peak.
  std::vector<std::pair<int32_t, int32_t>> todo;
  todo.emplace_back(a, b);
  const float thr = result->pkThreshold;
  const float need = result->pkExcurion;
  while (!todo.empty()) {
    auto [lo, hi] = todo.back();
    todo.pop_back();
    if (lo >= hi || lo < 0 || hi < 0 || uint32_t(hi) >= n) continue;
    int32_t p = first_max(d, lo, hi);
    int32_t L = p;
    while (L > lo) {
      bool go = p - L > 1 ? d[L - 1] < look_back(d, L, p, 2) + jitter : d[L - 1] <= d[p];
      if (!go) break;
      --L;
    }
    int32_t R = p;
    while (R < hi) {
      bool go = R - p > 1 ? d[R + 1] < look_back(d, R, p, 2) + jitter : d[R + 1] <= d[p];
      if (!go) break;
      ++R;
    }
    float left = d[L] < thr ? thr : d[L];
    float right = d[R] < thr ? thr : d[R];
    float exc = d[p] - std::min(left, right);
    if (d[p] >= thr && exc >= need) {
      peak_table_insert(d, p, exc, result);
      // Left part first, as a recursion would.
      todo.emplace_back(R, hi);
      todo.emplace_back(lo, L);
    }
  }
}

void mtd_meas::peak_cal_table(const float* d, int32_t start, mtd_peak_t* result, uint32_t n, float jitter) {
  result->pkThreshold = std::clamp(result->pkThreshold, THRESHOLD_MIN, THRESHOLD_MAX);
  result->pkExcurion = std::clamp(result->pkExcurion, 1.0f, EXCURSION_MAX);
  for (auto& e : result->table) e = empty_point();
  if (n == 0) return;
  peak_cal_part(d, result, start, int32_t(n) - 1, n, jitter);
}

// The feed-through of the local oscillator at 0 Hz is not a signal: the search starts behind its valley,
// at the latest at the upper edge of its region.
int32_t mtd_meas::feed_through_end(const float* d, uint32_t n, const param_set_t& set, double fstep,
                                   double zero_bw) {
  double z = zero_bw < 0 ? set.BW.rbw * 4.45 / 2 : zero_bw;
  int64_t m = 0;
  if (z - set.freq.start > 0 && fstep > 0)
    m = std::min<int64_t>(int64_t(std::ceil((z - set.freq.start) / fstep + 1)), int64_t(n) - 1);
  int32_t feed = first_max(d, 0, int32_t(m));
  return std::min<int32_t>(peak_skip_zero_bw(d, feed, int32_t(n) - 1, FEED_JITTER), int32_t(m));
}

void mtd_meas::peak_calculate(const peak_cal_dsc_t* dsc, mtd_peak_t* result, parm_peak_t s) {
  if (dsc == nullptr || dsc->data == nullptr || result == nullptr) return;
  mtd_info_t info;
  if (dsc->x_type == 0) {
    info.set.freq.start = dsc->range[0];
    info.set.freq.stop = dsc->range[1];
    info.set.BW.rbw = dsc->freq_rbw;
  } else {
    info.set.freq.start = info.set.freq.stop = 0;
    info.set.sweep.sw_time = dsc->range[1];
  }
  info.set.sweep.points = dsc->size;
  info.set.freq.offset = dsc->freq_ofs;
  info.set.sweep.sw_type = 0;
  info.set.ampt.amp = false;
  peak_calculate(dsc->data, dsc->size, result, info, s, dsc->freq_zero);
}

void mtd_meas::peak_calculate(const float* d, uint32_t n, mtd_peak_t* result, const mtd_info_t& info, parm_peak_t s,
                              double zero_bw) {
  if (result == nullptr) return;
  const param_set_t& set = info.set;
  result->start = set.freq.start;
  result->stop = set.freq.stop;
  result->f_ofs = set.freq.offset;
  result->time = set.sweep.sw_time;
  result->pts = set.sweep.points;
  double pts = set.sweep.points;
  double fstep = pts > 1 ? (set.freq.stop - set.freq.start) / (pts - 1) : 0;
  double tstep = pts > 1 ? set.sweep.sw_time / (pts - 1) : 0;
  bool time_domain = std::trunc(set.freq.start) == std::trunc(set.freq.stop);
  for (auto& e : result->table) e.pt_id = -1;
  if (n == 0 || d == nullptr) return;

  int32_t first = time_domain ? 0 : feed_through_end(d, n, set, fstep, zero_bw);

  // The first lowest finite point (-1 when none is finite) and the first highest point.
  const int32_t hi = first_max(d, first, int32_t(n) - 1);
  int32_t lo = -1;
  const size_t rest = n - uint32_t(first);
  const float low = mat::scan::finite_min(d + first, rest);
  if (std::isfinite(low)) lo = first + int32_t(mat::scan::first_equal(d + first, rest, low));
  float vmin = lo >= 0 ? d[lo] : d[hi];

  float thr = s.pkAutoThreashold ? float(10 * std::log10(set.BW.rbw) - 160 + (set.ampt.amp ? 0 : 25)) : s.pkThreshold;
  float exc = s.pkExcursion;
  if (s.pkAutoExcursion) {
    float e = std::max((d[hi] - vmin) / 10, 1.0f);
    // The auto value moves only on a real change, so that it does not flicker from sweep to sweep.
    exc = std::clamp(result->pkExcurion, 0.0f, EXCURSION_MAX);
    if (std::fabs(exc - e) > 0.5f) exc = e;
  }
  result->pkExcurion = std::clamp(exc, 0.0f, EXCURSION_MAX);
  result->pkThreshold = std::clamp(thr, THRESHOLD_MIN, THRESHOLD_MAX);

  float jitter = set.sweep.sw_type == 1 ? 0.01f : 2.0f;
  peak_cal_table(d, first, result, n, jitter);

  auto fill = [&](mtd_peak_point& e, int32_t i) {
    e.pt_id = i;
    e.power = d[i];
    e.frequency = i * fstep + set.freq.start;
    e.time = i * tstep;
  };
  fill(result->min, lo >= 0 ? lo : hi);
  fill(result->max, hi);

  table_cleanup(d, n, result, set, fstep, tstep);
}

void mtd_meas::table_cleanup(const float* d, uint32_t n, mtd_peak_t* result, const param_set_t& set, double fstep,
                             double tstep) {
  double pts = set.sweep.points;
  double span = set.freq.stop - set.freq.start;
  for (auto& e : result->table) {
    if (e.pt_id < 0) continue;
    if (double(e.pt_id) >= pts || uint32_t(e.pt_id) >= n) {
      e.pt_id = -1;
      continue;
    }
    e.power = d[e.pt_id];
    if (e.power < result->pkThreshold) {
      e = empty_point();
      continue;
    }
    e.frequency = parm_marker::freq_corr_by_span(e.pt_id * fstep + set.freq.start, span);
    e.time = e.pt_id * tstep;
  }
}

// Per-sweep amplitude correction: the channel table of the nearest attenuation laid over the sweep's
// frequency grid, the temperature compensation scaled by the distance from the calibration temperature,
// and the IF gain setting chosen from the largest correction.
#include <algorithm>
#include <cmath>

#include "hardware/cal_file.h"
#include "hardware/cal_num.h"
#include "hardware/dev_platform.h"
#include "method/diag.h"

using cal_num::hz;
using point_t = CCalFile::freqCal_t;

namespace {

constexpr int64_t kSweptBelowHz = 100000000;  // below this stop frequency FFT sweeps are corrected per point
constexpr int64_t kIfGainStartHz = 10000000;
constexpr int32_t kIfGainMax = 20;
constexpr int32_t kIfGainMin = -4;

// The sweep grid: n points from start to stop.
struct grid_t {
  double start;
  double step;
  double at(uint32_t i) const { return start + i * step; }
};

grid_t make_grid(int64_t start, int64_t stop, uint32_t n) {
  const double s = static_cast<double>(start);
  return grid_t{s, n < 2 ? 0.0 : (static_cast<double>(stop) - s) / (n - 1)};
}

// Value at frequency x from the two calibration points around it; no interpolation across a band
// boundary.
double point_value(const point_t& A, const point_t& B, double x) {
  if (A.parti == B.parti) {
    if (hz(A.freq) == hz(B.freq)) return A.diff;
    return A.diff - (A.freq - x) * (static_cast<double>(A.diff) - B.diff) / (A.freq - B.freq);
  }
  return hz(x) <= hz(A.freq) ? A.diff : B.diff;
}

// Sum of the band steps P[s+1 .. c] that exist.
double band_sum(const std::vector<float>& P, int32_t s, int32_t c) {
  double o = 0.0;
  for (int64_t j = static_cast<int64_t>(s) + 1; j <= c; ++j) {
    if (j >= 0 && j < static_cast<int64_t>(P.size())) o += P[static_cast<size_t>(j)];
  }
  return o;
}

// FFT segments of width bw: every point of a segment gets the value of the segment's centre.
// value_at(m) gives that value; `add` adds it to the outputs instead of storing it.
template <class ValueAt>
void fill_segments(int64_t start, int64_t stop, uint32_t n, double bw, float* out, bool add,
                   ValueAt value_at) {
  const grid_t g = make_grid(start, stop, n);
  double m = bw >= static_cast<double>(stop) - static_cast<double>(start)
                 ? static_cast<double>(static_cast<int64_t>((static_cast<__int128>(start) + stop) / 2))
                 : static_cast<double>(start) + bw / 2;
  uint32_t i = 0;
  while (i < n) {
    double e = m + bw / 2;
    if (hz(g.at(i)) > hz(e)) {
      // Skip segments that hold no point at once; a narrow segment width must not cost a loop per
      // segment over a wide span.
      const double k = std::floor((g.at(i) - e) / bw);
      if (k >= 1.0) {
        m += k * bw;
        e = m + bw / 2;
      }
    }
    if (hz(g.at(i)) <= hz(e)) {
      const float v = value_at(m);
      while (i < n && hz(g.at(i)) <= hz(e)) {
        out[i] = add ? out[i] + v : v;
        ++i;
      }
    }
    m += bw;
  }
}

}  // namespace

void CCalFile::refresh_cal_data_fix_freq(const std::vector<freqCal_t>& T, int64_t freq, freqCal_t& A,
                                         freqCal_t& B) {
  const size_t L = T.size();
  if (L == 0) return;
  const double x = static_cast<double>(freq);
  if (L == 1 || x <= T[0].freq) {
    A = B = T[0];
    return;
  }
  for (size_t k = 0; k + 1 < L; ++k) {
    if (x <= T[k + 1].freq) {
      A = T[k];
      B = T[k + 1];
      return;
    }
  }
  A = B = T[L - 1];
}

void CCalFile::refresh_cal_data_part(const std::vector<freqCal_t>& T, int64_t start, int64_t stop, uint32_t n,
                                     float* out, const std::vector<float>& P) {
  const size_t L = T.size();
  if (L == 0 || n == 0 || !out) return;
  const grid_t g = make_grid(start, stop, n);
  const double stop_d = static_cast<double>(stop);
  uint32_t i = 0;

  const double limit = L == 1 ? stop_d : T[0].freq;
  for (; i < n && g.at(i) <= limit; ++i) out[i] = T[0].diff;

  bool based = false;
  int32_t s = 0, c = 0;
  double o = 0.0;
  size_t k = 0;
  for (; k + 1 < L && i < n; ++k) {
    const point_t& A = T[k];
    const point_t& B = T[k + 1];
    if (A.freq >= stop_d) break;
    const double e = std::min(B.freq, stop_d);
    for (; i < n && g.at(i) <= e; ++i) {
      const double f = g.at(i);
      if (!based) {
        based = true;
        s = c = B.parti;
      }
      if (A.parti == B.parti) {
        if (c != B.parti) {
          c = B.parti;
          o = band_sum(P, s, c);
        }
        out[i] = static_cast<float>(point_value(A, B, f) + o);
      } else if (hz(f) <= hz(A.freq)) {
        out[i] = static_cast<float>(A.diff + o);
      } else {
        c = B.parti;
        o = band_sum(P, s, c);
        out[i] = static_cast<float>(B.diff + o);
      }
    }
  }
  if (k >= L) k = L - 1;
  for (; i < n && g.at(i) <= stop_d; ++i) out[i] = T[k].diff;
  // A last point beyond stop only through rounding takes its neighbour's value.
  for (; i < n; ++i) out[i] = i > 0 ? out[i - 1] : T[0].diff;
}

void CCalFile::temp_compensate_part(const std::vector<freqCal_t>& T, double ratio, int64_t start,
                                    int64_t stop, uint32_t n, float* out) {
  const size_t L = T.size();
  if (L == 0 || n == 0 || !out) return;
  const grid_t g = make_grid(start, stop, n);
  const double stop_d = static_cast<double>(stop);
  uint32_t i = 0;
  float last = 0.0f;
  auto add = [&](float v) {
    last = static_cast<float>(v * ratio);
    out[i] += last;
  };

  const double limit = L == 1 ? stop_d : T[0].freq;
  for (; i < n && g.at(i) <= limit; ++i) add(T[0].diff);

  size_t k = 0;
  for (; k + 1 < L && i < n; ++k) {
    const point_t& A = T[k];
    const point_t& B = T[k + 1];
    if (stop_d <= A.freq) break;
    const double df = A.freq - B.freq;
    const double slope = df != 0.0 ? (static_cast<double>(A.diff) - B.diff) / df : 0.0;
    const double e = std::min(B.freq, stop_d);
    for (; i < n && g.at(i) <= e; ++i) {
      const float value = static_cast<float>(A.diff - (A.freq - g.at(i)) * slope);
      if (start == stop) {
        for (; i < n; ++i) add(value);
        return;
      }
      add(value);
    }
  }
  if (k >= L) k = L - 1;
  for (; i < n && g.at(i) <= stop_d; ++i) add(T[k].diff);
  for (; i < n; ++i) out[i] += last;
}

void CCalFile::refresh_cal_data_with_compensate(int64_t start, int64_t stop, uint32_t n, uint8_t att,
                                                bool preAmp, float* out, double bw) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  double t = 0.0;
  // A board temperature that cannot be read gives no compensation.
  if (!out || n == 0 || dev::temperature_get(nullptr, &t) != 0) return;
  const calDataT_t& S = calData.temp > t ? lowTComp : higtTComp;
  const double dist = std::fabs(t - calData.temp);
  double ratio = 0.0;
  if (dist > 0.0) ratio = S.temp != 0.0f ? std::min(dist / std::fabs(S.temp), 1.0) : 1.0;

  const int idx = find_cal_data_index(S.data, att, preAmp);
  if (idx < 0) return;
  const std::vector<freqCal_t>& T = S.data[static_cast<size_t>(idx)].freCal;
  if (bw < 0.0) {
    temp_compensate_part(T, ratio, start, stop, n, out);
  } else if (bw >= 0.0 && start < stop) {
    // A segment narrower than a hertz would never move on: such a width is corrected per point.
    if (bw < 1.0) {
      temp_compensate_part(T, ratio, start, stop, n, out);
      return;
    }
    fill_segments(start, stop, n, bw, out, true, [&](double m) {
      float v = 0.0f;
      const int64_t c = cal_num::to_i64(std::round(m));
      temp_compensate_part(T, ratio, c, c, 1, &v);
      return v;
    });
  }
}

int32_t CCalFile::refresh_cal_data(int64_t start, int64_t stop, uint32_t points, uint8_t att, bool preAmp,
                                   float* pout, uint32_t out_max_len, double if_bw) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  const std::vector<float> P = get_all_parts_offset(att, preAmp);
  if (!pout) return 0;
  const uint32_t n = std::min(points, out_max_len);
  if (n == 0) return 0;
  if (calData.data.empty() || caltype.load() != CAL_NONE) {
    std::fill(pout, pout + n, 0.0f);
    return 0;
  }

  double bw = if_bw;
  const int idx = find_cal_data_index(calData.data, att, preAmp);
  if (idx < 0) {
    LOG_WAR("find cal data faild\r\n");
    std::fill(pout, pout + n, 0.0f);
  } else {
    const std::vector<freqCal_t>& T = calData.data[static_cast<size_t>(idx)].freCal;
    bw = stop < kSweptBelowHz ? -1.0 : if_bw;
    if (start == stop) {
      freqCal_t A = T[0], B = T[0];
      refresh_cal_data_fix_freq(T, start, A, B);
      std::fill(pout, pout + n, static_cast<float>(point_value(A, B, static_cast<double>(start))));
    } else if (std::trunc(bw) > 100.0) {
      fill_segments(start, stop, n, bw, pout, false, [&](double m) {
        freqCal_t A = T[0], B = T[0];
        refresh_cal_data_fix_freq(T, cal_num::to_i64(m), A, B);
        return static_cast<float>(point_value(A, B, m));
      });
    } else {
      refresh_cal_data_part(T, start, stop, n, pout, P);
    }
  }
  refresh_cal_data_with_compensate(start, stop, n, att, preAmp, pout, bw);

  uint32_t m = 0;
  for (uint32_t i = 1; i < n; ++i) {
    if (pout[i] > pout[m]) m = i;
  }
  const float r = pout[m] + (start < kIfGainStartHz ? 0.0f : -10.0f);
  float gain = std::ceil(10.0f - r) - 3.0f;
  if (!(gain <= static_cast<float>(kIfGainMax))) gain = static_cast<float>(kIfGainMax);
  if (gain < static_cast<float>(kIfGainMin)) gain = static_cast<float>(kIfGainMin);
  return static_cast<int32_t>(gain);
}

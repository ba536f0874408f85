/*
 * Computes one selected measurement from the dBm values of trace 0 once a sweep is complete.
 * cal_amk picks the routine by measurement number and hands it the trace together with the
 * settings snapshot that belongs to it. The band routines pass a centre and a width to the shared
 * power integrators, while occupied bandwidth, intercept and harmonics also walk the points
 * themselves. Powers are summed in watts and reported in dBm. The result record stays with the
 * caller, so a routine that returns early can leave the values of an earlier sweep standing.
 */
#include "measure/mtd_sa_meas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "measure/mtd_meas.h"
#include "measure/mtd_power.h"
#include "method/diag.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double NEG_INF = -std::numeric_limits<double>::infinity();

// Powers can be added only in watts: 30 dBm gives 1 W, and minus infinity gives exactly 0.
double watt(float dbm) { return std::pow(10.0, double(dbm) / 10.0) / 1000.0; }

// The test also sends NaN to minus infinity, since no comparison with NaN is true.
double dbm(double w) { return w > 0 ? 10 * std::log10(w) + 30 : NEG_INF; }

uint32_t points(const mtd_info_t& info) { return std::min(info.set.sweep.points, MTD_TRACE_PTS_MAX); }

double centre_of(const mtd_info_t& info) {
  return info.set.freq.start + (info.set.freq.stop - info.set.freq.start) / 2;
}

double band_power(const mtd_info_t& info, double centre, double width, const float* v) {
  // A band for which the integrator writes no power stays NaN, and NaN carries through the
  // differences taken from it.
  double p = NaN;
  (void)cal_freq_domain_power(info, centre, width, v, &p, nullptr);
  return p;
}

}  // namespace

void cal_chpwr(rst_meas_chpwr_t& r, const mtd_info_t& info, const float* v, const parm_meas_chpwr_t& s) {
  (void)cal_freq_domain_power(info, centre_of(info), s.integ_bw, v, &r.pch, &r.psd);
}

void cal_tpower(rst_meas_tpwr_t& r, const mtd_info_t& info, const float* v, const parm_meas_tpwr_t& s) {
  // The integrator wants a centre and a width: 2 ms to 6 ms becomes centre 4 ms, width 4 ms.
  double start = s.start, stop = s.stop;
  (void)cal_time_domain_power(info, start + (stop - start) / 2, stop - start, v, &r.pwr, nullptr);
}

// Finds the band holding the share s.pct of the total power by summing inwards from both ends
// until each side has collected half of the remainder, then measures the width at s.xdb around the
// middle of that band.
void cal_obw(rst_meas_obw_t& r, const mtd_info_t& info, const float* v, const parm_meas_obw_t& s) {
  const uint32_t N = points(info);
  const double start = info.set.freq.start, span = info.set.freq.stop - start, centre = centre_of(info);
  double P = NaN;
  // N < 2 is tested first because the spacing below divides by N - 1.
  if (v == nullptr || N < 2 || cal_freq_domain_power(info, centre, span, v, &P, nullptr) < 0 || !(info.set.BW.rbw > 0)) {
    LOG_ERR("Cacullate power err\r\n");
    return;
  }
  const double W = std::pow(10.0, P / 10) / 1000;
  // With pct = 0.99 and W = 1 mW, 0.005 mW is cut off at each end.
  const double excluded = (1 - s.pct) * W / 2;
  // Each point holds the power within one RBW, so it is scaled to its own slice of the span: 1 MHz
  // over 1001 points is 1 kHz spacing, and an RBW of 10 kHz gives k = 0.1. Without it the sums
  // could not be compared with W.
  const double k = (span / double(N - 1)) / info.set.BW.rbw;

  // The edges start at the ends of the trace, so a sum that never reaches its share leaves the
  // full span.
  uint32_t l = 0, r_idx = N - 1;
  double sum = 0;
  for (uint32_t i = 0; i < N; ++i) {
    sum += watt(v[i]) * k;
    if (sum >= excluded) {
      l = i;
      break;
    }
  }
  sum = 0;
  // The decrement inside the test lets the unsigned index run from N - 1 down to 0 without
  // wrapping.
  for (uint32_t i = N; i-- > 0;) {
    sum += watt(v[i]) * k;
    if (sum >= excluded) {
      r_idx = i;
      break;
    }
  }
  if (r_idx < l || r_idx >= N) {
    LOG_ERR("OBW pt err:%u-%u (%u)\r\n", l, r_idx, N);
    return;
  }
  const uint32_t m = l + (r_idx - l) / 2;
  r.bandwidth = double(r_idx - l) * span / double(N);
  // Positive when the middle of the occupied band lies above the centre of the sweep.
  r.freq_err = (double(m) * span / double(N - 1) + start) - centre;
  r.total_pwr = dbm(W);
  r.pt_idx[0] = l;
  r.pt_idx[1] = r_idx;

  // xdb is added, so -26 puts the threshold 26 dB below the level at the middle point m. The walk
  // starts from m, not from the highest point.
  const float x = v[m] + s.xdb;
  uint32_t left = m, right = m;
  while (left > 0 && v[left] > x) --left;
  while (right + 2 < N && v[right] > x) ++right;
  double bw = (double(right) - double(left)) * span / double(N - 1);
  r.xdb_bw = bw > 0 ? bw : 0;
}

// The first pass takes the highest turning point, the second the highest one of another level. For
// -80, -20, -80, -30, -80 the result is a = 1, b = 3.
void cal_find_peaks(const float* v, uint32_t& a, uint32_t& b, uint32_t n) {
  if (v == nullptr || n < 3) return;
  auto sign = [&](uint32_t k) {
    float d = v[k + 1] - v[k];
    // Steps below 1e-6 dB count as flat, so rounding noise makes no peaks.
    return d < -1e-6f ? -1 : (d >= 1e-6f ? 1 : 0);
  };
  // Candidates: points where the slope turns downwards.
  double best = -100000;
  int64_t first = -1;
  for (uint32_t k = 1; k + 1 < n; ++k) {
    if (sign(k) < sign(k - 1) && v[k] > best + 1e-6) {
      best = v[k];
      first = k;
    }
  }
  if (first < 0) return;
  a = uint32_t(first);
  double second = -100000;
  for (uint32_t k = 1; k + 1 < n; ++k) {
    if (sign(k) < sign(k - 1) && std::fabs(double(v[k]) - best) >= 1e-6 && v[k] >= second + 1e-6) {
      second = v[k];
      b = k;
    }
  }
}

// Takes the two strongest peaks as the tones, reads the trace at the two third-order product
// frequencies and derives an intercept from each.
void cal_toi(rst_meas_toi_t& r, const mtd_info_t& info, const float* v) {
  const uint32_t N = points(info);
  const double start = info.set.freq.start, span = info.set.freq.stop - start;
  if (v == nullptr || N < 3 || !(span > 0)) {
    r = rst_meas_toi_t{};
    return;
  }
  // Both automatic switches are on, so the search takes its threshold from the RBW (10*log10(RBW) - 160,
  // 25 dB higher without the preamplifier) and its excursion from a tenth of the trace's range (at least
  // 1 dB). The fixed threshold and excursion are never read; they only keep the record defined.
  parm_peak_t ps{};
  ps.pkAutoThreashold = true;
  ps.pkAutoExcursion = true;
  ps.pkThreshold = -150;
  ps.pkExcursion = 10;
  mtd_peak_t table{};
  mtd_meas::peak_calculate(v, N, &table, info, ps, -1);

  // Both loops search the whole table, so the choice does not depend on its order. Entries with
  // pt_id 0 or less are passed over.
  int t1 = -1, t2 = -1;
  for (int i = 0; i < int(MTD_PEAK_NUM); ++i) {
    const auto& e = table.table[i];
    if (e.pt_id <= 0) continue;
    if (t1 < 0 || e.power > table.table[t1].power) t1 = i;
  }
  for (int i = 0; i < int(MTD_PEAK_NUM); ++i) {
    const auto& e = table.table[i];
    if (i == t1 || e.pt_id <= 0) continue;
    if (t2 < 0 || e.power > table.table[t2].power) t2 = i;
  }
  uint32_t a = 0, b = 0;
  if (t1 >= 0 && t2 >= 0) {
    // a and b start at 0, which the check below reads as "not found".
    a = uint32_t(table.table[t1].pt_id);
    b = uint32_t(table.table[t2].pt_id);
  } else {
    cal_find_peaks(v, a, b, N);
  }
  if (a == 0 || b == 0 || a == b || a >= N || b >= N) {
    r = rst_meas_toi_t{};
    return;
  }
  if (a > b) std::swap(a, b);
  const double A = v[a], B = v[b];
  r.lower_tone_freq = double(a) * span / double(N) + start;
  r.upper_tone_freq = double(b) * span / double(N) + start;
  r.lower_tone_ampt = A;
  r.upper_tone_ampt = B;
  // Tones at 100 and 101 MHz have their products at 99 and 102 MHz.
  r.lower_3rd_freq = 2 * r.lower_tone_freq - r.upper_tone_freq;
  r.upper_3rd_freq = 2 * r.upper_tone_freq - r.lower_tone_freq;
  // A product frequency is a whole number of points from the start; the tolerance keeps the rounding of
  // the frequency arithmetic from moving it one point down.
  auto level_at = [&](double f, double& out) {
    double i = std::floor((f - start) * double(N) / span + 1e-6);
    if (i > 0 && i < double(N)) out = v[size_t(i)];
  };
  level_at(r.lower_3rd_freq, r.lower_3rd_ampt);
  level_at(r.upper_3rd_freq, r.upper_3rd_ampt);
  const double L3 = r.lower_3rd_ampt, U3 = r.upper_3rd_ampt;
  // With both tones at -10 dBm and a product at -70 dBm, the intercept is -5 - 10 + 35 = 20 dBm
  // and the product lies at -70 + 10 = -60 dBc.
  r.lower_3rd_toi = B / 2 + A - L3 / 2;
  r.upper_3rd_toi = A / 2 + B - U3 / 2;
  r.lower_3rd_dbc = L3 - (2 * A + B) / 3;
  r.upper_3rd_dbc = U3 - (2 * B + A) / 3;
  // The stronger product, relative to the tones, decides the reported intercept.
  if (r.lower_3rd_dbc > r.upper_3rd_dbc) {
    r.toi = r.lower_3rd_toi;
    r.delta = r.lower_3rd_dbc;
  } else {
    r.toi = r.upper_3rd_toi;
    r.delta = r.upper_3rd_dbc;
  }
}

void cal_acp(rst_meas_acp_t& r, const mtd_info_t& info, const float* v, const parm_meas_acp_t& s) {
  const double c = centre_of(info);
  r.main_pwr = band_power(info, c, s.noise_bw, v);
  // Side 0 measures both neighbours, 1 only the lower and 2 only the upper. The side left out
  // becomes NaN, so no old value remains.
  if (s.ofs_side == 0 || s.ofs_side == 1) {
    r.lower_pwr = band_power(info, c - s.ofs_freq, s.integ_bw, v);
    r.lower_dbc = r.lower_pwr - r.main_pwr;
  } else {
    r.lower_pwr = r.lower_dbc = NaN;
  }
  if (s.ofs_side == 0 || s.ofs_side == 2) {
    r.upper_pwr = band_power(info, c + s.ofs_freq, s.integ_bw, v);
    r.upper_dbc = r.upper_pwr - r.main_pwr;
  } else {
    r.upper_pwr = r.upper_dbc = NaN;
  }
}

void cal_cnr(rst_meas_cnr_t& r, const mtd_info_t& info, const float* v, const parm_meas_cnr_t& s) {
  const double c = centre_of(info);
  r.car_pwr = band_power(info, c, s.car_bw, v);
  // The offset is signed, so a negative one puts the noise band below the carrier.
  r.noise_pwr = band_power(info, c + s.ofs_freq, s.noise_bw, v);
  r.ratio = r.car_pwr - r.noise_pwr;
}

void reset_monitor_result(rst_meas_spemon_t* r) {
  if (r == nullptr) return;
  std::fill(&r->trace[0][0], &r->trace[0][0] + size_t(SPEMON_TRACE_NUM) * MTD_TRACE_PTS_MAX,
            -std::numeric_limits<amp_t>::infinity());
  r->run_ms = 0;
}

void cal_spe_mon(rst_meas_spemon_t& r, const mtd_trace_t& t0, const timeval& acq, const timeval& now) {
  if (!t0.attr.update) return;
  // The rows overlap, hence memmove, and the shift must come before row 0 is overwritten.
  std::memmove(&r.trace[1][0], &r.trace[0][0], sizeof(r.trace[0]) * (SPEMON_TRACE_NUM - 1));
  std::memcpy(&r.trace[0][0], t0.buff, sizeof(r.trace[0]));
  // From 10.900 s to 12.100 s this is 2000 - 800 = 1200 ms. A clock set back gives a negative
  // value, which is not added.
  int64_t ms = (int64_t(now.tv_sec) - int64_t(acq.tv_sec)) * 1000 +
               (int64_t(now.tv_usec) - int64_t(acq.tv_usec)) / 1000;
  if (ms > 0) r.run_ms += uint64_t(ms);
}

void cal_harmonics(rst_meas_harmo_t& r, const float* v, const uint32_t* pts, uint32_t num) {
  if (v == nullptr || pts == nullptr || num == 0) return;
  num = std::min(num, HARMO_NUM_MAX);
  double P[HARMO_NUM_MAX] = {};
  double L[HARMO_NUM_MAX] = {};
  size_t offset = 0;
  for (uint32_t k = 0; k < num; ++k) {
    // A sub-frame is cut to the space left in the trace. The inner minimum keeps the unsigned
    // subtraction from wrapping.
    size_t n = std::min<size_t>(pts[k], MTD_TRACE_PTS_MAX - std::min<size_t>(offset, MTD_TRACE_PTS_MAX));
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += watt(v[offset + i]);
    P[k] = n > 0 ? sum / double(n) : 0;
    L[k] = dbm(P[k]);
    offset += n;
  }
  double q = 0;
  for (uint32_t k = 1; k < num; ++k) q += P[k];
  q /= P[0];
  // q is a power ratio, its root the amplitude ratio: q = 0.0001 gives 1 % and -40 dB.
  r.thd_per = 100 * std::sqrt(q);
  r.thd_dbc = 20 * std::log10(std::sqrt(q));
  r.ampt = L[0];
  // Slot 0 holds the second harmonic; slots past num - 2 keep their values.
  for (uint32_t k = 1; k < num; ++k) r.ampt_dbc[k - 1] = L[k] - L[0];
}

void cal_amk(amk_result_t* r, const trace_frame_t& frame, uint8_t opt, const parm_meas_sa_amk_t& s,
             const timeval& acq, const timeval& now) {
  // An unfinished sweep leaves the record untouched.
  if (r == nullptr || !frame.frameComplete) return;
  const mtd_info_t& info = frame.info;
  const float* v = frame.trace[0].buff;
  switch (opt) {
    case SA_MEAS_CHPWR:
      cal_chpwr(r->chpwr, info, v, s.chpwr);
      break;
    case SA_MEAS_TPWR:
      cal_tpower(r->tpwr, info, v, s.tpwr);
      break;
    case SA_MEAS_OBW:
      cal_obw(r->obw, info, v, s.obw);
      break;
    case SA_MEAS_TOI:
      cal_toi(r->toi, info, v);
      break;
    case SA_MEAS_ACP:
      cal_acp(r->acp, info, v, s.acp);
      break;
    case SA_MEAS_SPEMON:
      cal_spe_mon(r->spemon, frame.trace[0], acq, now);
      break;
    case SA_MEAS_CNR:
      cal_cnr(r->cnr, info, v, s.cnr);
      break;
    case SA_MEAS_HARMO:
      // The count is held to the sub-frames present, the harmonics asked for and the array size.
      cal_harmonics(r->harmo, v, frame.fpga_frame_pts,
                    std::min<uint32_t>({frame.fpga_frame_num, s.harmo.times, HARMO_NUM_MAX}));
      break;
    default:
      break;
  }
}

// The SA markers read off one result: the x text at the trace's resolution, the N dB bandwidth and the
// marker functions over a band (noise, band power, band density). Runs on the GUI thread on the mode
// window's copy of the result.
#include <cfloat>
#include <cmath>
#include <limits>

#include "measure/mtd_power.h"
#include "measure/mtd_result.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/sa/parm_sa_marker.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double watt(float dbm) { return std::pow(10.0, dbm / 10.0) / 1000; }

// The points of a result's traces that carry values.
uint32_t result_points(const mtd_result_t* rst) {
  const uint32_t n = rst->info.set.sweep.points;
  return n > MTD_TRACE_PTS_MAX ? MTD_TRACE_PTS_MAX : n;
}

}  // namespace

void parm_sa_marker::cal_extra(mtd_result_t* rst, uint8_t idx, int32_t pt) {
  if (!rst) return;
  // The x text at the resolution of the trace's point spacing, 1 mHz at the finest.
  const double span = rst->info.set.freq.stop - rst->info.set.freq.start;
  const uint32_t n = result_points(rst);
  int8_t preci = 0;
  if (n > 1) {
    const double step = span / (n - 1);
    if (step > 0 && std::round(span) != 0) {
      const double p = std::floor(std::log10(step));
      preci = static_cast<int8_t>(p < -3 ? -3 : p > 100 ? 100 : p);
    }
  }
  run_list[idx].x_str_pre = sa_x_arg_to_str(idx, preci, ' ');
  if (pt < 0) return;

  cal_marker_fun_NdB(idx, rst, run_list[idx], static_cast<uint32_t>(pt));
  switch (mrk_list_sa[idx].func_type) {
    case MARKER_FUN_NOISE: cal_markerNoise(rst, run_list, idx); break;
    case MARKER_FUN_PWR: cal_markerPower(rst, run_list, idx); break;
    case MARKER_FUN_DEN: cal_markerDensity(rst, run_list, idx); break;
    default: break;
  }
}

void parm_sa_marker::cal_marker_fun_NdB(uint8_t idx, const mtd_result_t* rst, run_marker& run, uint32_t pos) {
  const mrk_sa_attr_t& a = mrk_list_sa[idx];
  if (!a.ndb_sw) return;
  const uint8_t tr = mrk_list[idx].ref_tr;
  const uint32_t n = result_points(rst);
  const float* v = tr < MTD_TRACE_NUM ? rst->trace[tr].buff : nullptr;

  bool found = v && pos < n && a.NdB < 0 && run.x_type != MEAS_X_TIME && std::isfinite(v[pos]);
  int64_t l = pos, r = pos;
  float level = 0;
  if (found) {
    level = v[pos] + a.NdB;
    while (l >= 0 && v[l] > level) --l;
    while (r < n && v[r] > level) ++r;
    found = l >= 0 && r < n;
  }
  if (!found) {
    run.ndb_bw = NaN;
    run.ndb_str = "---";
    run.ndb_pos[0] = run.ndb_pos[1] = pos;
    return;
  }
  run.ndb_pos[0] = static_cast<uint32_t>(l);
  run.ndb_pos[1] = static_cast<uint32_t>(r);
  // Each edge between the last point above the level and the first at or below it, in linear power.
  const double M = watt(level);
  const double left = l + (M - watt(v[l])) / (watt(v[l + 1]) - watt(v[l]));
  const double right = (r - 1) + (watt(v[r - 1]) - M) / (watt(v[r - 1]) - watt(v[r]));
  double bw = (right - left) * (rst->info.set.freq.stop - rst->info.set.freq.start) / (n - 1);
  if (std::isfinite(bw) && (std::fabs(bw) >= 1 || std::fabs(bw) < DBL_MIN)) bw = std::round(bw);
  run.ndb_bw = bw;
  run.ndb_str = log_to_str(a.NdB, "dB", 2) + "\n" + freq_to_str(bw, -1, 8);
}

// ---- functions over the band --------------------------------------------------------------------------

int64_t parm_sa_marker::band_power(const mtd_result_t* rst, uint8_t idx, double& power) {
  power = NaN;
  const uint8_t tr = mrk_list[idx].ref_tr;
  if (tr >= MTD_TRACE_NUM) return -22;
  const double x = mrk_list[idx].x_arg, width = mrk_list_sa[idx].band_span;
  const float* v = rst->trace[tr].buff;
  switch (run_list[idx].x_type) {
    case MEAS_X_FREQ: return cal_freq_domain_power(rst->info, x, width, v, &power, nullptr);
    case MEAS_X_TIME: return cal_time_domain_power(rst->info, x, width, v, &power, nullptr);
    default: return -22;
  }
}

void parm_sa_marker::cal_markerPower(const mtd_result_t* rst, run_marker* runs, uint8_t idx) {
  double p;
  const int64_t width = band_power(rst, idx, p);
  run_marker& run = runs[idx];
  if (mrk_list[idx].type == MARKER_TYPE_DELTA) {
    if (width > 0) p -= runs[ref_of(idx)].y_val;
    run.func_val = p;
    run.func_str = log_to_str(p, "dB", 2);
    return;
  }
  run.func_val = p;
  run.func_str = parm_ampt::power_to_string(p, -1);
}

// The noise marker and the band density are one value: the band's power per hertz.
void parm_sa_marker::cal_markerNoise(const mtd_result_t* rst, run_marker* runs, uint8_t idx) {
  double p;
  const int64_t width = band_power(rst, idx, p);
  const bool delta = mrk_list[idx].type == MARKER_TYPE_DELTA;
  double d = NaN;
  if (width > 0) {
    if (delta) p -= runs[ref_of(idx)].y_val;
    d = p - 10 * std::log10(static_cast<double>(width));
  }
  run_marker& run = runs[idx];
  run.func_val = d;
  run.func_str = delta ? log_to_str(d, "dB/Hz", 2) : parm_ampt::power_to_string(d, -1) + "/Hz";
}

void parm_sa_marker::cal_markerDensity(const mtd_result_t* rst, run_marker* runs, uint8_t idx) {
  cal_markerNoise(rst, runs, idx);
}

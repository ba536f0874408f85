// Synthetic swept results for the marker tests: tones seen through a Gaussian RBW filter whose noise
// bandwidth equals the RBW, on a flat floor. A tone of P dBm then reads P dBm at its frequency and its
// power integrated over the band equals P.
#pragma once

#include <cmath>
#include <vector>

#include "tests/parameter/base/test_parm_marker_result.h"

namespace sa_test {

struct tone_t {
  double freq;  // Hz
  double dbm;
};

// Standard deviation (in Hz) of the Gaussian power response whose noise bandwidth is rbw.
inline double gauss_sigma(double rbw) { return rbw / std::sqrt(2 * M_PI); }

// The analytic width of that response at `db` (negative) below its peak.
inline double gauss_width(double rbw, double db) {
  return 2 * gauss_sigma(rbw) * std::sqrt(2 * std::log(std::pow(10.0, -db / 10)));
}

// How far linear interpolation between points `step` apart may place that edge: the interpolation's
// value error h^2 |g''| / 8 over the slope |g'| of the response g there.
inline double gauss_edge_error(double rbw, double db, double step) {
  const double s = gauss_sigma(rbw), x = gauss_width(rbw, db) / 2;
  const double g = std::pow(10.0, db / 10);
  const double slope = x / (s * s) * g, curve = std::fabs(x * x / (s * s * s * s) - 1 / (s * s)) * g;
  return step * step / 8 * curve / slope;
}

// The level in dBm at point n of pts over start .. stop: the tones through the filter plus the floor
// (dBm per point).
parm_test::level_fn tones(const std::vector<tone_t>& list, double rbw, double floor_dbm, uint32_t pts, double start,
                          double stop);

// The settings snapshot fields the band-power routines read.
void result_set_rbw(mtd_result_t* r, double rbw);
void result_set_sweep_time(mtd_result_t* r, double sec);

}  // namespace sa_test

/*
 * Builds the level function of a synthetic sweep by adding the floor and the tones in milliwatts
 * before converting to dBm, and sets single fields of a result's settings.
 */
#include "tests/parameter/sa/sa_marker_levels.h"

#include "measure/mtd_result.h"

parm_test::level_fn sa_test::tones(const std::vector<tone_t>& list, double rbw, double floor_dbm, uint32_t pts,
                                   double start, double stop) {
  const double sigma = gauss_sigma(rbw);
  // Captured by value, since the function returned outlives the arguments.
  return [=](uint32_t, uint32_t n) {
    // A single point would divide by zero, so it sits at start.
    const double f = pts > 1 ? start + (stop - start) * n / (pts - 1) : start;
    double mw = std::pow(10.0, floor_dbm / 10);
    for (const tone_t& t : list) {
      const double d = (f - t.freq) / sigma;
      mw += std::pow(10.0, t.dbm / 10) * std::exp(-d * d / 2);
    }
    return static_cast<float>(10 * std::log10(mw));
  };
}

void sa_test::result_set_rbw(mtd_result_t* r, double rbw) { r->info.set.BW.rbw = rbw; }

void sa_test::result_set_sweep_time(mtd_result_t* r, double sec) { r->info.set.sweep.sw_time = sec; }

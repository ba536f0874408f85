#include "physics/sim/sim_model_rt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "physics/fpga_cfg.h"
#include "physics/sim/sim_model_lines.h"

namespace {

// A level as the line format holds it: 1/128 dB in 16 bits.
int16_t line_value(double dbm) {
  const double v = std::round(std::max(-255.0, std::min(255.0, dbm)) * 128.0);
  return int16_t(v);
}

// dBm of a detector value in converter counts.
double counts_dbm(double c, double scale, double load) {
  const double v = c / scale;
  return v > 0 ? 10.0 * std::log10(v * v / load) + 30.0 : -255.0;
}

double detector_counts(const fpga_sa_data_t& r, uint8_t det) {
  switch (det) {
    case TRACE_DET_POSI:
      return r.pos;
    case TRACE_DET_NEGA:
      return r.neg;
    case TRACE_DET_NORMAL:
      return r.normal;
    case TRACE_DET_AVG:
      return r.num() ? double(r.avl()) / r.num() : 0.0;
    default:
      return r.sample;
  }
}

}  // namespace

bool sim_model_rt(const sim_rt_t& rt, const sim_scene_t& scene, double t0, uint64_t seed, int16_t* line,
                  density_fpga_t* density, int16_t* pvt) {
  sim_sweep_t sw = rt.sw;
  sw.fmt = FPGA::SW_SA;
  sw.records = RT_POINTS;
  sw.avg_type = fpga_avg::AVG_VOLTAFE;
  sw.sweep_time = rt.acq_time;
  const double scale = sim_model_scale(sw);
  std::vector<fpga_data_t> rec(RT_POINTS);
  bool over = sim_model_sweep(sw, scene, t0, seed, rec.data());
  for (uint32_t i = 0; i < RT_POINTS; ++i)
    line[i] = line_value(counts_dbm(detector_counts(rec[i].sa, rt.det), scale, sw.load) + rt.ofs);

  // Density: each spectrum's sample values hit one row per column; the rows span ten divisions below
  // the reference level, row 0 at the reference level (the top of the plot) as the FPGA orders them.
  std::memset(density, 0, sizeof *density);
  density->fft_num = SIM_RT_SPECTRA;
  const double height = 10 * rt.div > 0 ? 10 * rt.div : 100;
  sim_sweep_t one = sw;
  one.sweep_time = rt.acq_time / SIM_RT_SPECTRA;
  for (uint32_t s = 0; s < SIM_RT_SPECTRA; ++s) {
    over |= sim_model_sweep(one, scene, t0 + one.sweep_time * s, seed + 1 + s, rec.data());
    for (uint32_t i = 0; i < RT_POINTS; ++i) {
      const double dbm = counts_dbm(rec[i].sa.sample, scale, sw.load) + rt.ofs;
      const double row = std::floor((rt.ref - dbm) / height * (RT_DENSITY_HEIGHT - 1) + 0.5);
      if (row < 0 || row > RT_DENSITY_HEIGHT - 1) continue;
      uint16_t& cell = density->density_buf[uint32_t(row) * RT_POINTS + i];
      if (cell < 0xFFFF) ++cell;
    }
  }
  // Power versus time: the power in the span through the acquisition, one record per point's share of it.
  const double tp = rt.acq_time / RT_POINTS;
  for (uint32_t i = 0; i < RT_POINTS; ++i) {
    const double p = sim_span_power(sw, scene, t0 + tp * i, tp);
    pvt[i] = line_value(p > 0 ? 10.0 * std::log10(p) + rt.ofs : -255.0);
  }
  return over;
}

// Real-time results of the signal model: spectrum lines, density bitmaps and power-versus-time records in
// the form the FPGA writes them into the ring (physics/fpga_kra3x_rt.h).
#pragma once

#include <cstdint>

#include "physics/fpga_kra3x_rt.h"
#include "physics/sim/sim_model.h"

// The real-time set-up as programmed.
struct sim_rt_t {
  sim_sweep_t sw;          // start, stop, RBW and front end; records are RT_POINTS
  double ofs = 0;          // dB reference offset added to every level
  double ref = -10;        // dBm reference level (top of the density image)
  double div = 10;         // dB per division (the image spans ten)
  double acq_time = 0.01;  // s per result
  uint8_t det = 0;         // detector of the lines: TRACE_DET_SAM, _POSI, _NEGA, _NORMAL, _AVG
};

// Spectra accumulated into one simulated density bitmap.
constexpr uint32_t SIM_RT_SPECTRA = 16;

// One result: line[RT_POINTS] (1/128 dB), the density bitmap and the power-versus-time record
// pvt[RT_POINTS] (1/128 dB, the power in the span through the acquisition). Returns true on overload.
bool sim_model_rt(const sim_rt_t& rt, const sim_scene_t& scene, double t0, uint64_t seed, int16_t* line,
                  density_fpga_t* density, int16_t* pvt);

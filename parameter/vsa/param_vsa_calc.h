// Pure routines of the VSA measurement parameters that the engine and the charts share, so that both
// compute identical sizes and constellations. The VSA measurement parameter class derives from this.
#pragma once

#include <cstdint>

#include "method/math/mat.h"
#include "method/math/window.h"
#include "parameter/mode_records/param_vsa.h"

struct param_vsa_meas_calc {
  // Largest constellation the reference buffers hold.
  static constexpr uint32_t k_const_max = 256;

  // Capture and demodulation sizes for symbol rate rb, nsym symbols, sps points per symbol, window w.
  static vsa_demod_size_t cal_vsa_size(double rb, uint32_t nsym, uint32_t sps, mat::window::type_t w);
  // 0 gives Hann, any other value flat top.
  static mat::window::type_t wnd_type_conver(uint8_t w);
  // Fills the M points of the format (type 0 FSK, 1 PSK, else QAM) into cons and normalises them by
  // nor ('M' peak, 'R' rms, other: none). Returns the peak (M), the rms (R) or 1. M outside the
  // format's orders writes nothing and returns 0.
  static float comm_digital_const(uint8_t type, uint32_t M, cf32_t* cons, char nor);
  // y[i] = cons[sym[i]]; an index not below M gives cons[0]. Returns num.
  static uint32_t comm_symbol_mapping(const uint32_t* sym, uint32_t num, uint32_t M, const cf32_t* cons, cf32_t* y);
  // Index of the nearest reference point (lowest on ties) for each received point. Returns num.
  static uint32_t comm_symbol_demapping(const cf32_t* y, uint32_t num, uint32_t M, const cf32_t* cons, uint32_t* sym);
};

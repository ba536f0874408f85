// mtd_meas: the measurement-engine base.
//
// So far it holds what the acquisition hardware needs of it: the one FPGA device of the process and the
// conversion of a level to the converter's scale, which uses the engine's correction arrays. The engine
// thread, its message loop and the result hand-over join it with the engines.
#pragma once

#include <cstdint>

#include "physics/fpga_data.h"
#include "physics/fpga_dev.h"

class mtd_meas {
 public:
  // The one FPGA device, built on the first call (the hardware device over the board's register window
  // and stream device, or over the simulated instrument in the host build). Later calls return it.
  static fpga_dev* get_fpga_dev();

  // The converter-scale value (volts) of a level in dBm with the given attenuation, preamplifier,
  // reference offset and RBW compensation (dB), after the device's IF gain correction and the first
  // values of the engine's correction arrays.
  static float cal_ADC_from_power(float level, uint8_t att, bool preamp, double ofs, double rbw_comp);

  // The engine's per-point amplitude correction array; may be null.
  static float* get_calData() { return calData; }

  // Per-point user corrections of the running engine (dB) and the pointer get_calData returns; written
  // by the engine thread before it programs a sweep.
  static float corr_data[FPGA_FRAME_MAX_RECORDS];
  static float* calData;
};

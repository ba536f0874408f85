// fpga_simulate: an FPGA device that makes up its data without hardware: noise-like swept points, a
// -10 dBm I/Q tone and synthetic real-time lines and density bitmaps.
//
// The program builds it only if the hardware device could not be built, which does not happen (the
// hardware device exists or the program has ended); the host build runs the hardware device over the
// simulated instrument instead. Its RF front end is the plain rf_dev, so every tuning does nothing.
#pragma once

#include <cstdint>

#include "physics/fpga_dev.h"

class fpga_simulate : public fpga_dev {
 public:
  fpga_simulate();
  ~fpga_simulate() override;

  // Synthetic points of the stored configuration; the number added (0 while a slow sweep waits).
  size_t stream_read(fpga_frame_t* frame) override;
  // One synthetic spectrogram line and a density bitmap of 100 synthetic spectra; always true.
  bool get_RTSA_data(fpga_rtsa_frame_t* frame) override;

  // Adds the points due now to the frame: I/Q samples of a -10 dBm tone, or swept points between -100
  // and -81 dBm. fs: the I/Q sample rate. Returns the points added, or -1 while a sweep slower than a
  // point per millisecond waits for its next point.
  static int data_simulator(const fpga_cfg_t* cfg, fpga_frame_t* frame, double fs);
  // Shapes a peak into the detector values: a Blackman shape of max(3, points x width / span) points
  // around freq, scaled by the level's voltage, limited to the points first .. last. Returns 0.
  static int peak_simulator(const fpga_cfg_t* cfg, fpga_frame_t* frame, double freq, double width, float level,
                            uint32_t first, uint32_t last);
};

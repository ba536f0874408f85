// The real-time RBW preview of an FPGA device, for the RTSA bandwidth texts: the RBW in Hz the device
// derives for a span (start and stop in Hz), an RBW choice and a window; 0 without a device.
#pragma once

#include <cstdint>

class fpga_dev;

double parm_rt_rbw_preview(fpga_dev* dev, double start, double stop, uint8_t rbw_idx, uint8_t wnd);

// Previews of an FPGA device. The real-time RBW preview, for the RTSA bandwidth texts: the RBW in Hz the
// device derives for a span (start and stop in Hz), an RBW choice and a window; 0 without a device.
#pragma once

#include <cstdint>

class fpga_dev;
struct emi_swt_query_t;

double parm_rt_rbw_preview(fpga_dev* dev, double start, double stop, uint8_t rbw_idx, uint8_t wnd);

// The shortest scan time in seconds the device needs for an EMI scan range; 0 without a device.
double parm_emi_min_swt(fpga_dev* dev, const emi_swt_query_t& q);

// The trace-math functions of the SA traces: each trace may be computed from two others (A and B) and an
// offset in dB, per point in dBm. Kept apart from the trace object's header: the engines that apply the
// math read it beside the FPGA headers.
#pragma once

#include <cstdint>

enum trace_math_t : uint8_t {
  TRACE_MATH_OFF = 0,         // the trace is built from the acquisition
  TRACE_MATH_POWER_DIFF = 1,  // A - B in watts, back to dBm; no offset
  TRACE_MATH_POWER_SUM = 2,   // A + B in watts, back to dBm; no offset
  TRACE_MATH_LOG_DIFF = 3,    // offset + A - B
  TRACE_MATH_LOG_OFS = 4,     // offset + A
  TRACE_MATH_NUM = 5,         // the number of functions
};

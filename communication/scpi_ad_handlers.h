// The command handlers of the analog demodulation tables: the trace and demodulation-figure queries
// (FETCh answers from the newest result, READ after the next measurement) and their text builders.
#pragma once

#include <cstdint>
#include <string>

#include "communication/SCPI/scpi.h"

scpi_result_t SCPI_AMTrace(scpi_t* context);
scpi_result_t SCPI_FMTrace(scpi_t* context);
scpi_result_t SCPI_AMTraceRe(scpi_t* context);
scpi_result_t SCPI_FMTraceRe(scpi_t* context);

// The answer to suffix n (0 .. 6) of the open AD window's result: the 15 figures of the AM or FM
// demodulator as plain text for 1, else a definite-length block of 1001 x,y pairs; every blank removed.
// Empty without an AD window or for a suffix outside 0 .. 6.
std::string get_ad_trace_data(int n, bool fm);
// x0,y0,x1,y1,... for i below count: x = i * step + first, y = values[i] (10000 without values), each
// "%-13.6e".
std::string generator_ad_trace(const float* values, double first, double step, uint32_t count);

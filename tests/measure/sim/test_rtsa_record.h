// RTSA mode records for the engine tests.
#pragma once

#include <cstdint>

#include "parameter/mode_records/mode_records.h"

struct rtsa_test_opts {
  double start = 995e6, stop = 1005e6;  // Hz
  uint8_t view = 3;                     // density and spectrogram
  double ref = -10, div = 10;           // dBm, dB per division
  double acq_time = 0.01;               // s
  float persist = 0.032;                // s
  bool persist_inf = false;
  uint32_t sg_trace_idx = 0;
  uint16_t avg_times = 10;
  int8_t type[6] = {0, -1, -1, -1, -1, -1};  // per trace: -1 off, else the trace type
  bool pvt = true;
};

param_RTSA_t rtsa_test_record(const rtsa_test_opts& o);

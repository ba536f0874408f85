// SA mode records for the engine tests, built where the record's typed view can be seen (it cannot sit
// beside the engine's FPGA headers).
#pragma once

#include <cstdint>

#include "parameter/mode_records/mode_records.h"

struct sa_test_opts {
  double start = 999e6, stop = 1001e6;  // Hz
  uint32_t points = 1001;
  double rbw = 10e3;
  bool auto_swt = true;
  double swt = 0.01;  // s, the manual sweep time
  uint8_t sw_type = 0;  // swept (0) or FFT (1)
  uint8_t trace_num = 6;
  // Per trace: -1 off, else the trace type; and its detector.
  int8_t type[6] = {0, -1, -1, -1, -1, -1};
  uint8_t det[6] = {1, 1, 1, 1, 1, 1};
  uint16_t avg_times = 4;
  uint8_t trig_type = 0;
  float trig_level = 0;
  uint8_t meas = 0;
  uint16_t harmo_times = 2;
  double harmo_fund = 100e6;
  bool count_sw = false;
  double marker_x = 0;
};

param_SA_t sa_test_record(const sa_test_opts& o);
// The marker record's bytes of r (344 of them) with the counter switch set.
void sa_test_marker(const param_SA_t& r, uint8_t* out, bool count_sw, double x);

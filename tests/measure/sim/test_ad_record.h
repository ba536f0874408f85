// AD mode records for the engine tests.
#pragma once

#include <cstdint>

#include "parameter/mode_records/mode_records.h"

struct ad_test_opts {
  uint8_t meas;  // 0 AM, 1 FM
  bool avg;      // averaging of the traces
  bool audio;
  double centre;
  double rbw = 100;  // RF resolution bandwidth, Hz
};

param_AD_t ad_test_record(const ad_test_opts& o);

// The EMI record set to scan one range only, with a fixed scan time, for tests that need a short scan of
// their own.
#pragma once

#include <cstdint>

#include "parameter/emi/parm_emi_rec.h"

inline void one_scan_range(parm_emi_scan_t& scan, double start, double stop, uint32_t points, double seconds) {
  for (auto& r : scan.range) r.rangeEnable = false;
  scan_range_data_t& r = scan.range[0];
  r.rangeEnable = true;
  r.startFreq = start;
  r.stopFreq = stop;
  r.scanPoints = points;
  r.scanTimesMode = false;
  r.scanTimes = seconds;
}

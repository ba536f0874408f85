// parm_rtsa_peak: the peak search of the real-time mode: the common search on the spectrum markers, or,
// while the power-versus-time chart has the focus, on the PvT markers over the peak table of the PvT
// trace (point indices and times of up to 20 peaks, the minimum and the maximum).
#pragma once

#include <cstdint>

#include "parameter/base/parm_peak.h"

class parm_rtsa_peak : public parm_peak {
 public:
  explicit parm_rtsa_peak(parm_peak_t* rec);
  ~parm_rtsa_peak() override;

  // Prepares a search on the PvT markers (peakseach_t): peak-to-peak makes the current marker a delta to
  // a fresh reference; any other search opens a closed current marker.
  void set_pvt_pkSeach(uint8_t kind);
  // Executes the pending search on the PvT markers (pvt) or on the spectrum markers: 0 done, 1 nothing
  // pending, -22 no such peak.
  int set_rtsa_pkMarker(uint32_t points, mtd_peak_t* res, bool pvt);
  int set_pvt_pkMarker(uint32_t points, const mtd_peak_t* res);
};

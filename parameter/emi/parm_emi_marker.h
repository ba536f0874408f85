// parm_emi_marker: the markers of the EMI mode over its six marker records, and the knob steps the EMI
// frequency keys share with the markers.
#pragma once

#include <cstdint>

#include "parameter/base/parm_marker.h"
#include "parameter/mode_records/mode_layout.h"

class parm_emi_marker : public parm_marker {
 public:
  explicit parm_emi_marker(emi_record_t* rec);
  ~parm_emi_marker() override;

  static parm_emi_marker* getInstance() { return m_pInstance; }

  // The steps at frequency f (Hz): step_pts the point spacing of the first enabled range holding f, or a
  // 200th of the display window outside every range; step_span a tenth of the window, at least the point
  // spacing. Both 0 without the frequency or the scan object.
  static void cal_step(double f, double* step_pts, double* step_span);

  // Forgets the marker measurement.
  void meas_clear() {}

  parm_emi_marker_t* m_mkr_t;

 private:
  static parm_emi_marker* m_pInstance;
};

#include "parameter/emi/parm_emi_marker.h"

#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_scan.h"

parm_emi_marker* parm_emi_marker::m_pInstance = nullptr;

parm_emi_marker::parm_emi_marker(emi_record_t* rec)
    : parm_marker(&rec->marker.base, rec->marker.mrk, EMI_MARKER_NUM), m_mkr_t(&rec->marker) {
  m_pInstance = this;
}

parm_emi_marker::~parm_emi_marker() {
  if (m_pInstance == this) m_pInstance = nullptr;
}

void parm_emi_marker::cal_step(double f, double* step_pts, double* step_span) {
  double pts = 0, wide = 0;
  parm_emi_freq* freq = parm_emi_freq::getInstance();
  parm_emi_scan* scan = parm_emi_scan::getInstance();
  if (freq && scan) {
    const emi_sw_info_t& info = scan->sw_info();
    wide = (freq->freq->stop - freq->freq->start) / 10;
    int hit = -1;
    for (uint8_t i = 0; i < info.count; i++)
      if (info.start[i] <= f && f <= info.stop[i]) {
        hit = i;
        break;
      }
    // Ranges hold at least 11 points, so the spacing is finite.
    if (hit >= 0 && info.points[hit] > 1) {
      pts = (info.stop[hit] - info.start[hit]) / (info.points[hit] - 1);
      if (pts > wide) wide = pts;
    } else {
      pts = (freq->freq->stop - freq->freq->start) / 200;
    }
  }
  if (step_pts) *step_pts = pts;
  if (step_span) *step_span = wide;
}

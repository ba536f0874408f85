// parm_emi_trace: the three EMI traces with the five EMI detectors, the automatic detector (always peak),
// the CISPR standard switched on by a quasi-peak or EMI-average choice, and the detector set the active
// traces need. parm_emi_peak: the peak table of an EMI result with its points' frequencies across the
// scan ranges.
//
// Trace argument idx: 0 .. 2 other than the selected trace addresses that trace, anything else the
// selected one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_trace.h"
#include "parameter/mode_records/mode_layout.h"

class parm_emi_scan;

class parm_emi_trace : public parm_trace {
 public:
  parm_emi_trace(emi_record_t* rec, parm_emi_scan* scan);
  ~parm_emi_trace() override;

  static parm_emi_trace* getInstance() { return m_pInstance; }

  void det_select(uint8_t det, int8_t idx) override;
  bool set_active(bool on, int8_t idx) override;
  bool ena_det_auto(bool on, int8_t idx);

  static int sync_with_standard(void* obj, double cispr);
  // An active trace uses quasi-peak or EMI average.
  static bool det_qp_eavg_ena(const parm_trace_emi_t* rec);
  static det_state_t det_state_active(const parm_trace_emi_t* rec);
  static det_state_t det_state(const parm_trace_emi_t* rec);

  // ---- remote accessors (obj: this object; the trace remote commands address) ------------------------
  static int set_det(void* obj, double det);
  static int set_det_auto(void* obj, double on);
  static double get_det(void* obj);
  static double get_det_auto(void* obj);
  // The command-row twins (communication/parm_emi_twins.cpp): detector and automatic detector of the
  // trace remote commands address.
  static int set_det_type(void* obj, double det);
  static int ena_det_auto(void* obj, double on);
  static double get_det_type(void* obj);
  static double get_det_auto_state(void* obj);

  static void variable_default(parm_trace_emi_t* rec);
  static void variable_check(parm_trace_emi_t* rec);
  // The common trace keys, then "trace[n]_det_auto:" for n = 0 .. 2.
  [[nodiscard]] static int save_state(FILE* fp, const parm_trace_emi_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_trace_emi_t* rec);

  parm_trace_emi_t* m_trace_t;
  parm_emi_scan* m_pScan;

 private:
  uint8_t index_of(int8_t idx) const;
  static parm_emi_trace* m_pInstance;
};

class parm_emi_peak : public parm_peak {
 public:
  explicit parm_emi_peak(parm_peak_t* rec);
  ~parm_emi_peak() override;

  void cal_peak(mtd_peak_t* table) override;
  // The centre of the point's cell in the scan range that holds it; a point with a negative index or a
  // power that is not finite keeps its frequency.
  static void cal_freq(mtd_peak_point* pt);

  parm_peak_t* m_peak_t;
};

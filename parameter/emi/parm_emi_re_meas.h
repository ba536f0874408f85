// parm_emi_re_meas: the three detectors of the final measurement and the marker measurement, each with
// its dwell time and the limit line its level is compared with.
//
// Detector argument idx: 0 .. 2 other than the current detector addresses that detector, anything else
// (-1 from the keypad) the current one. Dwell in seconds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_base.h"
#include "parameter/mode_records/mode_layout.h"

class parm_emi_re_meas : public parm_base {
 public:
  explicit parm_emi_re_meas(emi_record_t* rec);
  virtual ~parm_emi_re_meas();
  parm_emi_re_meas(const parm_emi_re_meas&) = delete;
  parm_emi_re_meas& operator=(const parm_emi_re_meas&) = delete;

  static parm_emi_re_meas* getInstance() { return pInstance; }

  void update_str() override;
  void sel_det(uint8_t index);
  void sel_det_type(uint8_t kind, int8_t idx);
  void sel_limit(uint8_t line, int8_t idx);
  // 0.001 .. 60 s; 0, -169 (clamped) or -22 (not a number).
  int set_det_dwell(double sec, int8_t idx, std::string* out = nullptr);
  const std::string& get_dwell_str() const { return m_detDwell; }
  const parm_emi_meas_det_t* dets() const { return m_meas_det_t; }

  static int setReMeasDetDwell(void* obj, double sec, std::string* out);
  static int OnKey_dwell(void* obj, uint32_t key);
  static int sync_with_standard(void* obj, double cispr);

  // ---- remote accessors: obj is the EMI measure object; they act on detIdx ---------------------------
  int set_scpi_det_index(uint8_t idx);
  static int set_det_type(void* obj, double kind);
  static int set_dwell_time(void* obj, double sec);
  static int set_limit(void* obj, double line);
  static double get_det_type(void* obj);
  static double get_dwell(void* obj);
  static double get_limit(void* obj);

  static void variable_default(parm_emi_meas_det_t* rec);
  static void check_variable(parm_emi_meas_det_t* rec);
  // Keys "meas_det_idx:", then per detector "meas_det[n]_dwell:", "_type:", "_limit:".
  [[nodiscard]] static int save_state(FILE* fp, const parm_emi_meas_det_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_emi_meas_det_t* rec);

  std::atomic<uint8_t> m_update{0};      // the signal table redraws while not 0 and clears it
  std::atomic<uint8_t> m_update_mrk{0};  // the same for the marker-measure window
  emi_det_t* m_cur;
  parm_emi_meas_det_t* m_meas_det_t;
  emi_record_t* m_emiParm;

 private:
  emi_det_t* det_at(int8_t idx);
  std::string m_detDwell;
  uint8_t detIdx = 0;
  static parm_emi_re_meas* pInstance;
};

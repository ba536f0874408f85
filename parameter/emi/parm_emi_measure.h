// parm_emi_measure: the EMI measure setup. The mode's common measurement object (averaging, six limit
// lines "limit_emi") plus the CISPR standard switch with the objects that follow it, the scan sequence,
// the averaging type, the frequency interpolation of the limit lines, Auto Couple and Meas Preset. It
// builds and owns the scan table, the meters, the signal list and the final-measurement detectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "parameter/base/parm_meas.h"
#include "parameter/mode_records/mode_layout.h"

class parm_emi_scan;
class parm_emi_meter;
class parm_emi_signal;
class parm_emi_re_meas;

class parm_emi_measure : public parm_meas {
 public:
  explicit parm_emi_measure(emi_record_t* rec);
  ~parm_emi_measure() override;

  static parm_emi_measure* getInstance() { return m_pInstance; }

  void variables_init() override;
  void update_str() override;
  void set_avgType(uint32_t type) override;
  double get_limit_ampt(const sa_pt_t* curr, const sa_pt_t* prev, double f, double dx) override;
  // get_limit_ampt with the interpolation given: linear or logarithmic in frequency.
  static double limit_ampt(bool linear, const sa_pt_t* curr, const sa_pt_t* prev, double f, double dx);
  // limit_check of one line's settings over any copy of its points, interpolated as linear says.
  static limit_rst_t limit_check_as(bool linear, const mtd_ll_t* pts, double f, float level, const parm_limit_t& line,
                                    float* diff);

  // Stores the switch and runs every standard listener, also when nothing changed. Nothing without an
  // instance.
  static bool set_Standard(bool on);
  void selSweepType(uint32_t v);
  void set_limitFreqType(bool linear) { m_meas_t->emi.limitFreqType = linear; }
  void ena_auto_all();
  void meas_reset();

  // ---- remote accessors (obj: this object) -----------------------------------------------------------
  static int set_standard(void* obj, double on);
  static int set_sequence(void* obj, double v);
  static int auto_couple(void* obj, double value);
  static int meas_preset(void* obj, double value);
  static double get_standard(void* obj);
  static double get_sequence(void* obj);
  // The command-row twins (communication/parm_emi_twins.cpp): the standard and the scan sequence, and
  // the measurement preset (meas_reset).
  static int set_emi_standard(void* obj, double on);
  static double get_emi_standard(void* obj);
  static int set_scan_type(void* obj, double v);
  static double get_scan_type(void* obj);
  using parm_meas::measure_preset;
  static int measure_preset(void* obj, double value);

  static void variable_default(parm_meas_emi_t* rec);
  static void variable_check(parm_meas_emi_t* rec);
  [[nodiscard]] static int save_state(FILE* fp, const parm_meas_emi_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_meas_emi_t* rec);

  parm_emi_scan* m_scan = nullptr;
  parm_emi_meter* m_meter = nullptr;
  parm_emi_signal* m_signal = nullptr;
  parm_emi_re_meas* m_meas = nullptr;
  parm_meas_emi_t* m_meas_t;
  sync_vec_t sync_std_vec;  // the standard listeners, called with 1 for CISPR on, 0 for off
  emi_record_t* p_emi;

 private:
  static parm_emi_measure* m_pInstance;
};

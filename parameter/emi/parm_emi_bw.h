// parm_emi_bw: the meter and marker RBW of the EMI receiver, with the CISPR bandwidths (200 Hz, 9 kHz,
// 120 kHz, 1 MHz) while the CISPR standard is on and the 1-3-10 series within 1 kHz .. 3 MHz without it,
// the automatic choice from the meter frequency, and the RBW kept for each standard across a switch.
//
// Bandwidths in Hz. Setters return 0, -169 when the value was clamped or rounded (the output text, when
// given, then receives the text of the value stored) or -22 for a value that is not a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_bw.h"
#include "parameter/mode_records/mode_layout.h"

class parm_emi_bw : public parm_bw {
 public:
  explicit parm_emi_bw(emi_record_t* rec);
  ~parm_emi_bw() override;

  static parm_emi_bw* getInstance() { return m_pInstance; }

  void update_str() override;
  // An RBW equal to the one held (within 1e-7 Hz) changes nothing, the automatic switch included.
  int set_rbw(double hz, std::string* out = nullptr) override;
  // 1 with CISPR on first applies the best CISPR RBW of the meter frequency; v >= 0 stores the switch;
  // a negative v only reads it.
  int set_AutoRBW(int v) override;
  void updateAutoRBW() { (void)set_AutoRBW(1); }
  const std::string& get_meter_rbw_str() const { return m_rbw; }

  static int set_meter_rbw(void* obj, double hz, std::string* out);
  static int set_rbw_dirkey(void* obj, uint32_t key);

  static int sync_with_standard(void* obj, double cispr);
  static int sync_rbw_with_meter(void* obj, double hz);

  // v <= 4.6 kHz: 200 Hz, <= 64.5 kHz: 9 kHz, <= 560 kHz: 120 kHz, <= 1 MHz: 1 MHz, above: 0.
  static double bw_match_rule_cispr(double hz);
  // The CISPR band of a frequency: below 150 kHz 200 Hz, below 30 MHz 9 kHz, below 1 GHz 120 kHz, else 1 MHz.
  static double get_best_rbw_cispr(double hz);
  static double get_best_rbw_cispr(double start, double stop) { return get_best_rbw_cispr((start + stop) / 2); }
  static double bw_step_rule(double hz, uint32_t key);

  static void check_variable(parm_bw_t* bw, bool cispr);
  // Keys "bw_auto_rbw:", "bw_rbw:". 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_bw_t* bw);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_bw_t* bw, bool cispr);

  // ---- remote accessors (obj: this object) -----------------------------------------------------------
  static int set_rbw(void* obj, double hz);
  static int set_autoRbw(void* obj, double on);
  static double get_rbw(void* obj);
  static double get_autoRbw(void* obj);

  emi_record_t* m_parmEmi;
  sync_vec_t meter_rbw_sync_vec;             // called with the new RBW
  double rbw_bk_standard[2] = {3e6, 120e3};  // [0] without a standard, [1] CISPR

 private:
  bool cispr() const { return m_parmEmi->meas.emi.isCISPR; }
  std::string m_rbw;
  static parm_emi_bw* m_pInstance;
};

// The AD amplitude: the common settings of the RF spectrum view, and the vertical scales of the
// demodulated-waveform view and the audio spectrum view, one pair each per measurement type, with the
// audio scale type (logarithmic or linear). The measurement type byte of the AD measurement record picks
// the pair in force. The scales only change the display: no hardware update follows them.
//
// Units by type. AM: waveform in modulation ratio (1 = 100 %), audio reference in dBam (0 dBam = a ratio
// of 0.01). FM: waveform in Hz of deviation, audio reference in dBHz (0 dBHz = 1 Hz). The audio reference
// is stored in dB whatever the scale type. Setters return 0, -169 when the value was clamped (the output
// text, when given, then receives the text of the value stored) or -22 for a value that is not a number
// (nothing changes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_ampt.h"
#include "parameter/mode_records/mode_layout.h"

class parm_ad_ampt : public parm_ampt {
 public:
  // meas_opt: the measurement type byte of the AD measurement record.
  parm_ad_ampt(parm_ad_ampt_t* ampt, uint8_t* meas_opt);
  ~parm_ad_ampt() override;

  // The common texts, then the scale texts of the current type ("---" for the types without scales).
  void update_str() override;

  int set_dw_ref(double v, std::string* out = nullptr);
  int set_dw_div(double v, std::string* out = nullptr);
  int set_af_ref(double v, std::string* out = nullptr);  // dB
  int set_af_div(double v, std::string* out = nullptr);  // dB, to 0.1 dB
  int set_af_unit(bool unit);                             // 0 logarithmic, 1 linear; 0

  static parm_ad_ampt* get_instance();
  // The measurement type whose pair is in force; a type byte beyond the four types reads as AM.
  uint8_t cur_type() const;
  // An audio level in dB as its linear value and back: AM dBam <-> modulation ratio (0 dBam = 0.01), FM
  // dBHz <-> Hz. Other types are returned unchanged.
  static double af_db_to_lin(uint8_t type, double db);
  static double af_lin_to_db(uint8_t type, double lin);

  // Keypad and knob twins.
  static int set_dw_ref(void* p, double v, std::string* out);
  static int set_dw_div(void* p, double v, std::string* out);
  static int set_af_ref(void* p, double v, std::string* out);
  static int set_af_div(void* p, double v, std::string* out);
  // A division up (17) or down (18), a tenth of it up (19) or down (20), of the pair in force.
  static double dw_ampt_dirkey_rule(double v, uint32_t key);
  static double af_ampt_dirkey_rule(double v, uint32_t key);
  static int set_dw_ref_dirkey(void* p, uint32_t key);
  static int set_dw_div_dirkey(void* p, uint32_t key);
  static int set_af_ref_dirkey(void* p, uint32_t key);
  static int set_af_div_dirkey(void* p, uint32_t key);

  const std::string* get_dw_ref_str() const { return &str_dw_ref; }
  const std::string* get_dw_ref_str_s() const { return &str_dw_ref_s; }
  const std::string* get_dw_div_str() const { return &str_dw_div; }
  const std::string* get_dw_div_str_s() const { return &str_dw_div_s; }
  const std::string* get_af_ref_str() const { return &str_af_ref; }
  const std::string* get_af_ref_str_s() const { return &str_af_ref_s; }
  const std::string* get_af_div_str() const { return &str_af_div; }

  // ---- remote-control twins (defined with the command tables) ----------------------------------------
  // A null object gives -1; a value that is not a number -22. The audio reference is given and answered
  // in the current display unit: with the linear scale a modulation ratio (AM) or Hz (FM), of which 0 or
  // below is refused with -22.
  static int set_af_ref(void* p, double v);
  static double get_af_ref(void* p);  // -1 for a null object
  static int set_dw_ref(void* p, double v);
  static int set_dw_yscale(void* p, double v);
  static int set_af_yscale(void* p, double v);
  static int set_af_ytype(void* p, double v);
  static double get_dw_ref(void* p);
  static double get_dw_yscale(void* p);
  static double get_af_yscale(void* p);
  static double get_af_ytype(void* p);

  // ---- record ----------------------------------------------------------------------------------------
  static void check_variable(parm_ad_ampt_t* rec);
  static void default_variable(parm_ad_ampt_t* rec);
  // The common keys, then the AM and FM scales ("AM_DW_ref:" .. "FM_AF_unit:"). 0, or -5 at the first key
  // not written / not found (no check then).
  [[nodiscard]] static int save_state(FILE* fp, const parm_ad_ampt_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_ad_ampt_t* rec);

  parm_ad_ampt_t* ampt_ad;
  uint8_t* meas_opt;
  sync_vec_t af_type_sync_vec;  // called with the new audio scale type, 0.0 or 1.0
  std::string str_dw_ref, str_dw_ref_s, str_dw_div, str_dw_div_s, str_af_ref, str_af_ref_s, str_af_div;

 private:
  enum scale_t : uint8_t { DW_REF, DW_DIV, AF_REF, AF_DIV };
  int set_scale(scale_t q, double v, std::string* out);
  double& scale(scale_t q) const;

  static parm_ad_ampt* instance;
};

// The AD bandwidths: the channel filter in front of the demodulator, the RBW of the RF spectrum (the
// common rbw) and the RBW of the audio spectrum, each RBW coupled to its span (span / 106) while
// automatic. All three are rounded to two significant digits (ad_rbw_rule).
//
// Bandwidths in Hz. Setters return 0, -169 when the value was clamped (the output text, when given, then
// receives the text of the value stored) or -22 for a value that is not a number (nothing changes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_bw.h"
#include "parameter/mode_records/mode_layout.h"

class parm_ad_bw : public parm_bw {
 public:
  // freq: the AD frequency record whose RF span the RF RBW follows.
  parm_ad_bw(parm_ad_bw_t* bw, parm_ad_freq_t* freq);
  ~parm_ad_bw() override;

  // The RF RBW, AF RBW and channel bandwidth texts (the common VBW and ratio texts stay).
  void update_str() override;
  // n >= 0 sets the RF coupling; while it is on the RF RBW follows the RF span. Returns the coupling.
  int set_AutoRBW(int n) override;

  int set_ch_bw(double f, std::string* out = nullptr);   // 400 Hz .. 25 MHz
  int set_rf_rbw(double f, std::string* out = nullptr);  // 20 Hz .. 1 MHz; the coupling stays
  int set_af_rbw(double f, std::string* out = nullptr);  // 20 Hz .. 1 MHz; the coupling stays
  // n >= 0 sets the AF coupling; while it is on the AF RBW follows the AF span. 0.
  int set_af_state(int n);

  // Keypad and knob twins; the RBW ones switch their coupling off first.
  static int set_ch_bw(void* p, double f, std::string* out);
  static int set_rf_rbw(void* p, double f, std::string* out);
  static int set_af_rbw(void* p, double f, std::string* out);
  static int set_ch_bw_dirkey(void* p, uint32_t key);
  static int set_rf_rbw_dirkey(void* p, uint32_t key);
  static int set_af_rbw_dirkey(void* p, uint32_t key);
  // Couplings: RF span in whole Hz, AF span in Hz. 0.
  static int sync_rf_bw_with_span(void* p, unsigned long span);
  static int sync_af_bw_with_span(void* p, double span);
  // Two significant digits; below 100 Hz a multiple of 5. Halves round away from zero.
  static unsigned long ad_rbw_rule(unsigned long f);

  const std::string* get_chbw_str() const { return &str_ch_bw; }
  const std::string* get_chbw_str_short() const { return &str_ch_bw_short; }
  const std::string* get_afbw_str() const { return &str_af_bw; }
  const std::string* get_afbw_str_short() const { return &str_af_bw_short; }

  // ---- remote-control twins (defined with the command tables) ----------------------------------------
  // A null object gives -1; a value that is not a number -22.
  static int set_ch_bw(void* p, double f);
  static int set_rf_rbw(void* p, double f);
  static int set_af_rbw(void* p, double f);
  static int set_af_rbw_auto(void* p, double v);
  static int set_rf_rbw_auto(void* p, double v);
  static double get_ch_bw(void* p);
  static double get_rf_rbw(void* p);
  static double get_rf_rbw_auto(void* p);
  static double get_af_rbw(void* p);
  static double get_af_rbw_auto(void* p);

  // ---- record ----------------------------------------------------------------------------------------
  static void variable_check(parm_ad_bw_t* rec);
  static void variable_default(parm_ad_bw_t* rec);
  // The common keys, then "AD_CH_BW:", "AD_AF_RBW:", "AD_AF_RBW_AUTO:". 0, or -5 at the first key not
  // written / not found (no check then).
  [[nodiscard]] static int save_state(FILE* fp, const parm_ad_bw_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_ad_bw_t* rec);

  parm_ad_bw_t* bw_ad;
  parm_ad_freq_t* ad_freq;
  std::string str_ch_bw, str_ch_bw_short, str_af_bw, str_af_bw_short;

 private:
  // Stores f in field by the AD rule within lo .. hi; text is the field's full text, rebuilt first.
  int set_bw(double f, double lo, double hi, double& field, const std::string& text, std::string* out);
};

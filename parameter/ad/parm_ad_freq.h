// The AD frequencies: the common RF axis of the spectrum view (its span held within 100 Hz and the
// widest IF bandwidth) and the range of the audio spectrum view, AF start and AF stop, kept at least
// 100 Hz apart. AF span changes are announced through af_span_sync_vec.
//
// Frequencies in whole Hz. Setters return 0, -169 when the value was clamped (the output text, when
// given, then receives the text of the value stored) or -22 for a value that is not a number (nothing
// changes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_freq.h"
#include "parameter/mode_records/mode_layout.h"

class parm_ad_freq : public parm_freq {
 public:
  explicit parm_ad_freq(parm_ad_freq_t* freq);
  ~parm_ad_freq() override;

  // The common texts, then the AF texts (which show the RF frequency offset added).
  void update_str() override;

  int set_af_start(double f, std::string* out = nullptr);  // 0 .. 99 999 900 Hz
  int set_af_stop(double f, std::string* out = nullptr);   // 100 .. 100 000 000 Hz

  static parm_ad_freq* get_instance();

  // Keypad and knob twins: 17/18 step through 1, 1.5, 2, 3, 5, 7.5 per decade, 19/20 by the RF fine step.
  static int set_af_start(void* p, double f, std::string* out);
  static int set_af_stop(void* p, double f, std::string* out);
  static int set_af_start_dirkey(void* p, uint32_t key);
  static int set_af_stop_dirkey(void* p, uint32_t key);

  const std::string* get_af_start_str() const { return &str_af_start; }
  const std::string* get_af_stop_str() const { return &str_af_stop; }
  const std::string* get_af_start_shortstr() const { return &str_af_start_short; }
  const std::string* get_af_stop_shortstr() const { return &str_af_stop_short; }

  // ---- remote-control twins (defined with the command tables) ----------------------------------------
  // A null object gives -1; a value that is not a number -22.
  static int set_af_start(void* p, double f);
  static int set_af_stop(void* p, double f);
  static double get_af_start(void* p);
  static double get_af_stop(void* p);

  // ---- record ----------------------------------------------------------------------------------------
  static void check_variable(parm_ad_freq_t* rec);
  // The common keys, then "AF_start:", "AF_stop:". 0, or -5 at the first key not written / not found
  // (no check then).
  [[nodiscard]] static int save_state(FILE* fp, const parm_ad_freq_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_ad_freq_t* rec);

  parm_ad_freq_t* freq_ad;
  sync_vec_t af_span_sync_vec;  // called with the new AF span (stop - start)
  std::string str_af_start, str_af_start_short, str_af_stop, str_af_stop_short;

 private:
  void af_start_str();
  void af_stop_str();
  void af_changed();

  static parm_ad_freq* instance;
};

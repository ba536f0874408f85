// The AD sweep: the time span of the demodulated-waveform view and the demodulation (acquisition) time,
// which follows 36 times the waveform time while automatic. Every build uses 1001 points.
//
// Times in seconds, 1 us .. 1 s. Setters return 0, -169 when the value was clamped (the output text, when
// given, then receives the text of the value stored) or -22 for a value that is not a number (nothing
// changes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_sweep.h"
#include "parameter/mode_records/mode_layout.h"

class parm_ad_sw : public parm_sweep {
 public:
  explicit parm_ad_sw(parm_ad_sw_t* sw);
  ~parm_ad_sw() override;

  int set_wfm_time(double t, std::string* out = nullptr);
  // Leaves the automatic flag as it is.
  int set_dem_time(double t, std::string* out = nullptr);
  // Non-zero: automatic, the demodulation time recoupled at once. Returns state.
  uint8_t set_dem_state(uint8_t state);

  // Keypad and knob twins. The demodulation-time ones switch the automatic coupling off first.
  static int set_wfm_time(void* p, double t, std::string* out);
  static int set_dem_time(void* p, double t, std::string* out);
  static int set_wfm_time_dirkey(void* p, uint32_t key);
  static int set_dem_time_dirkey(void* p, uint32_t key);

  const std::string* get_dem_time_str() const { return &str_dem_time; }
  const std::string* get_wfm_time_str() const { return &str_wfm_time; }
  // The waveform time of the AD sweep object; 0 outside the AD mode.
  static double get_wfm_time();

  // ---- remote-control twins (defined with the command tables) ----------------------------------------
  // A null object gives -1; a value that is not a number -22.
  static int set_dem_time(void* p, double t);  // switches the automatic coupling off first
  static int set_dw_swt(void* p, double t);
  static int set_dem_state(void* p, double v);
  static double get_dw_swt(void* p);
  static double get_dem_time(void* p);
  static double get_dem_state(void* p);

  // ---- record ----------------------------------------------------------------------------------------
  static void check_variable(parm_ad_sw_t* rec);
  // The common keys, then "demod_time_auto:", "demod_time:", "demod_wave_time:". 0, or -5 at the first
  // key not written / not found (no check then).
  [[nodiscard]] static int save_state(FILE* fp, const parm_ad_sw_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_ad_sw_t* rec);

  parm_ad_sw_t* sw_ad;
  std::string str_dem_time, str_wfm_time;

 private:
  static parm_ad_sw* instance;
};

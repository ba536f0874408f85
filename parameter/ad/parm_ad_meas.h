// The AD measurement: AM or FM demodulation, the averaging of the traces (the common object's), the
// loudspeaker switch and the three audio filters. A weighting filter excludes the low-pass and high-pass
// filters; those two may be combined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "parameter/base/parm_meas.h"
#include "parameter/mode_records/mode_layout.h"

// Measurement types (meas_opt). Phase modulation and FM stereo are valid record values that neither the
// window nor the command tables offer; they have no scales of their own.
enum ad_meas_t : uint8_t {
  AD_MEAS_AM = 0,
  AD_MEAS_FM = 1,
  AD_MEAS_FAI_M = 2,
  AD_MEAS_RDS = 3,
  AD_MEAS_NUM = 4,
};

// The type a measurement type byte selects. The amplitude and marker objects are built before the
// measurement record is checked, so a stored byte beyond the four types is read as AM rather than index
// past the per-type scales.
inline uint8_t ad_meas_type(const uint8_t* meas_opt) {
  return meas_opt && *meas_opt < AD_MEAS_NUM ? *meas_opt : static_cast<uint8_t>(AD_MEAS_AM);
}

// Audio low-pass cut-off.
enum ad_lpf_t : uint8_t {
  AD_LPF_OFF = 0,
  AD_LPF_300 = 1,
  AD_LPF_3K = 2,
  AD_LPF_15K = 3,
  AD_LPF_30K = 4,
  AD_LPF_80K = 5,
  AD_LPF_100K = 6,
  AD_LPF_300K = 7,
  AD_LPF_NUM = 8,
};

// Audio high-pass cut-off.
enum ad_hpf_t : uint8_t {
  AD_HPF_OFF = 0,
  AD_HPF_20 = 1,
  AD_HPF_50 = 2,
  AD_HPF_300 = 3,
  AD_HPF_400 = 4,
  AD_HPF_NUM = 5,
};

// Audio weighting. CCITT and C-message are declared but lie beyond the valid six.
enum ad_bpf_t : uint8_t {
  AD_BPF_OFF = 0,
  AD_BPF_A_W = 1,
  AD_BPF_C_W = 2,
  AD_BPF_CCIR_1K_W = 3,
  AD_BPF_CCIR_2K_W = 4,
  AD_BPF_CCIR_UN_W = 5,
  AD_BPF_NUM = 6,
  AD_BPF_CCIT = 6,
  AD_BPF_C_MSG = 7,
};

class parm_ad_meas : public parm_meas {
 public:
  explicit parm_ad_meas(parm_ad_meas_t* meas);
  ~parm_ad_meas() override;

  void variables_init() override;
  // Averaging on with 10 averages, audio and every filter off; the type stays.
  void measure_preset() override;

  void set_audio_enable(bool ena);
  // The filters store the index as given; the record check resets indexes beyond the lists.
  void set_lp_filter(uint8_t fil);
  void set_hp_filter(uint8_t fil);
  void set_bp_filter(uint8_t fil);

  // ---- remote-control twins (defined with the command tables) ----------------------------------------
  // A null object gives -1; a value that is not a number -22 (the selections ignore their value).
  static int sel_am(void* p, double v);
  static int sel_fm(void* p, double v);
  // The type, then the preset.
  static int sel_am_default(void* p, double v);
  static int sel_fm_default(void* p, double v);
  static int meas_restart(void* p, double v);
  static int ena_audio(void* p, double v);
  static int set_lp_filter(void* p, double v);
  static int set_hp_filter(void* p, double v);
  static int set_bp_filter(void* p, double v);
  static double get_meas_type(void* p);
  static double get_audio_state(void* p);
  static double get_lp_filter(void* p);
  static double get_hp_filter(void* p);
  static double get_bp_filter(void* p);

  // ---- record ----------------------------------------------------------------------------------------
  static void variable_check(parm_ad_meas_t* rec);
  // No limit lines, six traces; averaging on with 10 averages, audio and filters off.
  static void variable_default(parm_ad_meas_t* rec);
  // The common keys, then "meas_audio_play:", "meas_lowpass_fil:", "meas_highpass_fil:",
  // "meas_bandpass_fil:". 0, or -5 at the first key not written / not found (no check then).
  [[nodiscard]] static int save_state(FILE* fp, const parm_ad_meas_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_ad_meas_t* rec);

  parm_ad_meas_t* meas_ad;
};

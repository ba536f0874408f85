// The VSA measurement object: the demodulation set-up (modulation format, symbol rate, symbols analysed,
// points per symbol, filters, FFT window) and the capture and demodulation sizes derived from it, which
// give the mode window its axes and texts and pin the span of the active frequency object.
//
// Rates in symbols/s. Numeric setters return 0, -169 when the value was clamped (the output text, when
// given, then receives the text of the value stored) or -22 for a value that is not a number (nothing
// changes); choice indices are held to their range silently.
#pragma once

#include <cstdint>
#include <string>

#include "parameter/base/parm_meas.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/mode_records/param_vsa.h"
#include "parameter/vsa/param_vsa_calc.h"

constexpr uint8_t VSA_MOD_FMT_NUM = 9;  // modulation formats: FSK 2..16, PSK 2..16, QAM 16

class param_vsa_meas : public parm_meas, public param_vsa_meas_calc {
 public:
  explicit param_vsa_meas(param_vsa_meas_t* rec);
  ~param_vsa_meas() override;

  void variables_init() override;

  // 0 Hann, 1 flat top; above 1 becomes 1.
  void set_fft_wnd(uint8_t w);
  // Format index 0 .. 8 sets type and order; any index is stored as the selection, which the next record
  // check turns into 0 when it is above 8. Sizes and texts stay.
  void set_mod_fotmat(uint8_t fmt);
  // 0 none, 1 root raised cosine, 2 gaussian; above 2 becomes 1.
  void set_meas_filter(uint8_t f);
  // 0 raised cosine, 1 root raised cosine, 2 gaussian; above 2 becomes 0.
  void set_ref_filter(uint8_t f);
  // 100 .. 25.6e6 / sps.
  int set_rb(double rate, std::string* out = nullptr);
  // 10 .. 2048, the integer part stored.
  int set_syms(double n, std::string* out = nullptr);
  // 4 .. 20 (-169 outside), otherwise the nearest of 4, 8, 16, 20; lowers the symbol rate when
  // sps x rate would exceed 25.6e6.
  int set_sps(double p, std::string* out = nullptr);
  // Rounded to two decimals, then 0.05 .. 100; the sizes stay.
  int set_alpha_bt(double v, std::string* out = nullptr);

  // Sizes of the settings with the centre frequency on the demodulation range, their texts, and the span
  // of the active frequency object pinned to the capture bandwidth.
  void vsa_size_handle();
  // x axis of a VSA data kind (0 .. 10): its range, point count and whether it is a time axis; each
  // output only when its pointer is not null.
  void get_x_param(uint8_t kind, double* min, double* max, uint32_t* size, uint8_t* is_time) const;

  // Keypad twins.
  static int set_rb(void* obj, double rate, std::string* out);
  static int set_syms(void* obj, double n, std::string* out);
  static int set_sps(void* obj, double p, std::string* out);
  static int set_alpha_bt(void* obj, double v, std::string* out);

  static void variable_check(param_vsa_meas_t* rec);
  static void variable_default(param_vsa_meas_t* rec);

  static const double pts_opts[4];

  param_vsa_meas_t* meas_vsa;
  mod_fmt* mod_attr = nullptr;
  vsa_demod_size_t vsa_size{};
  std::string str_sym_rate, str_sym_num, str_sym_sps;
  std::string str_cap_time_range[2], str_dmd_time_range[2], str_dmd_freq_range[2];
  std::string str_dmd_freq_center, str_dmd_freq_span;
  std::string str_cap_freq_time_len, str_dmd_freq_time_len;
  std::string str_cap_rbw, str_dmd_rbw, str_symbol_rate, str_alpha_bt;

 private:
  // After a setter of the sizes stored its value: sizes, the output text of a clamped value, hardware
  // update; returns ret.
  int size_changed(int ret, std::string* out, const std::string& text);
};

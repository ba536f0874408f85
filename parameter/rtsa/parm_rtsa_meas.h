// parm_rtsa_meas: the measurement object of the real-time mode. Over the common measurement settings
// (view layout, averaging, display line, limit lines) it keeps the settings of the two real-time views:
//
// - density (persistence): persistence time or infinite persistence, palette, the density range in
//   percent mapped onto the palette, the palette's curve nonlinearity and whether densities outside the
//   range are hidden;
// - spectrogram: the selected stored line (shown by number or by time), the marker coupling, the
//   reference hue and the reference and bottom hue positions (percent of the amplitude range).
//
// The engine takes the persistence with the mode record and the selected spectrogram line by a message
// of its own; the mode window reads the rest. Setters return 0, -169 when the value was clamped (the
// output text, when given, then receives the text of the value stored) or -22 for a value that is not a
// number (nothing changes).
#pragma once

#include <cstdint>
#include <string>

#include "parameter/base/parm_meas.h"
#include "parameter/mode_records/mode_layout.h"

constexpr uint32_t RTSA_SPECTRO_LINES = 8192;  // stored spectrogram lines
constexpr uint8_t RTSA_PALETTE_NUM = 5;        // cool, warm, radar, fire, frost

class parm_rtsa_meas : public parm_meas {
 public:
  explicit parm_rtsa_meas(parm_rtsa_meas_t* p);
  ~parm_rtsa_meas() override;

  void variables_init() override {}
  void update_str() override;

  // ---- density ---------------------------------------------------------------------------------------
  int set_density_persistence(double sec, std::string* out = nullptr);  // 0.032 .. 10 s
  bool set_density_persist_inf(bool on);
  void set_density_hue_palettes_select(uint8_t palette);  // above 4: 4
  bool set_density_hue_truncate(bool on);
  // %, 0.1 .. 100; the lowest hue then stays at least 0.1 below it.
  int set_density_high_hue(float pct, std::string* out = nullptr);
  // %, 0 .. highest hue - 0.1.
  int set_density_low_hue(float pct, std::string* out = nullptr);
  int set_density_hue_nonlinear(float v, std::string* out = nullptr);  // -100 .. 100
  void set_density_hue_auto_adjust() {}
  int set_density_persistence_dirkey(uint32_t key);
  int set_density_highest_hue_dirkey(uint32_t key);
  int set_density_lowest_hue_dirkey(uint32_t key);
  int set_density_curve_nonlinearity_dirkey(uint32_t key) { return (void)key, 0; }

  // ---- spectrogram -----------------------------------------------------------------------------------
  // n is the line's number from 1: 1 .. 8192 select line n - 1, 0 and larger numbers clamp. The line goes
  // to the engine.
  int set_spectrogram_trace(uint32_t n, std::string* out = nullptr);
  // Sends the selected line (from 0) to the engine.
  void mtd_spectrogram_trace(uint32_t idx);
  bool set_spectrogram_trace_unit(bool by_number);
  bool set_spectrogram_couple_mk(bool on);
  int set_spectrogram_ref_hue(float deg, std::string* out = nullptr);  // 0 .. 359.9 degrees
  // %, 10 .. 100; the bottom position is left as it is.
  int set_spectrogram_ref_hue_pos(uint8_t pct, std::string* out = nullptr);
  // %, at most the reference position - 10.
  int set_spectrogram_bottom_hue_pos(uint8_t pct, std::string* out = nullptr);
  // Asks the mode window to fit both hue positions to the next spectrogram data.
  void set_spectrogram_hue_auto_adjust() { spectrogram_adjust = true; }
  // The knob on the line number, the hue and the positions steps the opposite way to the other
  // controls: up and left lower the value.
  int set_spectrogram_trace_idx_dirkey(uint32_t key);
  int set_spectrogram_ref_hue_dirkey(uint32_t key);
  int set_spectrogram_ref_hue_pos_dirkey(uint32_t key);
  int set_spectrogram_bottom_hue_pos_dirkey(uint32_t key);

  // ---- keypad and knob twins -------------------------------------------------------------------------
  static int set_density_hue_nonlinear(void* obj, double v, std::string* out);
  static int set_density_low_hue(void* obj, double v, std::string* out);
  static int set_density_high_hue(void* obj, double v, std::string* out);
  static int set_density_persistence(void* obj, double v, std::string* out);
  // The line number and the positions are truncated to whole numbers (out-of-range values clamp).
  static int set_spectrogram_trace(void* obj, double v, std::string* out);
  static int set_spectrogram_ref_hue(void* obj, double v, std::string* out);
  static int set_spectrogram_ref_hue_pos(void* obj, double v, std::string* out);
  static int set_spectrogram_bottom_hue_pos(void* obj, double v, std::string* out);
  static int OnKey_density_persistence_dirkey(void* obj, uint32_t key);
  static int OnKey_density_highest_hue_dirkey(void* obj, uint32_t key);
  static int OnKey_density_lowest_hue_dirkey(void* obj, uint32_t key);
  static int OnKey_density_curve_nonlinearity_dirkey(void* obj, uint32_t key);
  static int OnKey_spectrogram_trace_idx(void* obj, uint32_t key);
  static int OnKey_spectrogram_ref_hue(void* obj, uint32_t key);
  static int OnKey_spectrogram_ref_hue_pos(void* obj, uint32_t key);
  static int OnKey_spectrogram_bottom_hue_pos(void* obj, uint32_t key);

  const std::string& get_density_persist_str() const { return str_density_persist; }
  const std::string& get_density_high_hue_str() const { return str_density_high_hue; }
  const std::string& get_density_low_hue_str() const { return str_density_low_hue; }
  const std::string& get_density_color_nonlinear_str() const { return str_density_hue_nonlinear; }
  const std::string& get_spectrogram_trace_str() const { return str_spectrogram_trace; }
  const std::string& get_spectrogram_ref_hue_str() const { return str_spectrogram_ref_hue; }
  const std::string& get_spectrogram_ref_hue_pos_str() const { return str_spectrogram_ref_hue_pos; }
  const std::string& get_spectrogram_bottom_hue_pos_str() const { return str_spectrogram_bottom_hue_pos; }

  // ---- record ----------------------------------------------------------------------------------------
  // The common check, then the density and spectrogram bounds; nothing for a null record.
  static void variable_check(parm_rtsa_meas_t* rec);
  static void density_check_variable(parm_meas_density_t* d);
  static void spectrogram_check_variable(parm_meas_spectrogram_t* s);
  // Density and spectrogram defaults (the selected line stays), then the common defaults.
  static void default_variable(parm_rtsa_meas_t* rec, uint8_t meas_opt, uint8_t limit_num, uint8_t trace_num);

  parm_rtsa_meas_t* pdata;
  // Raised by the menu or a remote command, consumed by the mode window on the next spectrogram data.
  bool spectrogram_adjust = false;

 private:
  std::string str_density_persist, str_density_high_hue, str_density_low_hue, str_density_hue_nonlinear;
  std::string str_spectrogram_trace, str_spectrogram_ref_hue, str_spectrogram_ref_hue_pos,
      str_spectrogram_bottom_hue_pos;
};

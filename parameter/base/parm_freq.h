// The frequency axis of the active mode: start and stop (stored), centre and span (derived), the
// frequency offset, the centre-frequency step with its automatic rule, the span before the last change
// and the span limits that measurements impose. Span changes are announced to the sweep, bandwidth and
// marker objects through span_sync_vec, offset changes through ofs_sync_vec.
//
// All frequencies in Hz. Setters return 0, -169 when the value was clamped (the output text, when given,
// then receives the text of the value stored) or -22 for a value that is not a number (nothing changes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_base.h"

// Key codes of the graphics library that the knob and arrow-key twins take.
enum parm_key_e : uint32_t {
  PARM_KEY_UP = 17,     // coarse step up
  PARM_KEY_DOWN = 18,   // coarse step down
  PARM_KEY_RIGHT = 19,  // fine step up
  PARM_KEY_LEFT = 20,   // fine step down
};

struct parm_freq_t {
  bool AutofreqStep;  // centre-frequency step follows the span
  bool XBar;          // logarithmic frequency axis (EMI receiver)
  freq_t start;       // without offset
  freq_t stop;        // without offset
  freq_t foffset;     // added to every displayed and entered frequency
  freq_t lastspan;    // the span before the last span change, 0 = none
  freq_t freqStep;    // centre-frequency step
};
static_assert(sizeof(parm_freq_t) == 48, "stored record");
static_assert(offsetof(parm_freq_t, XBar) == 1 && offsetof(parm_freq_t, start) == 8 &&
                  offsetof(parm_freq_t, stop) == 16 && offsetof(parm_freq_t, foffset) == 24 &&
                  offsetof(parm_freq_t, lastspan) == 32 && offsetof(parm_freq_t, freqStep) == 40,
              "stored record");

class parm_freq : public parm_base {
 public:
  explicit parm_freq(parm_freq_t* rec);
  virtual ~parm_freq();
  parm_freq(const parm_freq&) = delete;
  parm_freq& operator=(const parm_freq&) = delete;

  void variables_init() override;
  void update_str() override;

  // Values including the offset for centre, start and stop.
  virtual int set_center(double hz, std::string* out = nullptr);
  virtual int set_span(double hz, std::string* out = nullptr);
  virtual int set_start(double hz, std::string* out = nullptr);
  virtual int set_stop(double hz, std::string* out = nullptr);
  virtual void updateCenterSpan();
  virtual void updateStartEnd();
  virtual double get_fine_step(double hz);

  int set_offset(double hz, std::string* out = nullptr);
  int set_step(double hz, std::string* out = nullptr);
  bool set_AutoStepSW(bool on);
  void set_span_limit_min(double hz);  // -1: no lower limit
  void set_span_limit_max(double hz);
  void updateFreqStepAuto();
  // Zero span: the sweep time times ratio; otherwise the span times ratio (whole Hz, at least 100).
  void set_zoom(double ratio);

  // The highest settable frequency, whole Hz: the tracking generator's maximum while the active
  // generator object has its output on, otherwise the RF maximum of the fitted hardware.
  static double max_freq();
  // The RF maximum of the fitted hardware, whole Hz: identity, set before any engine runs, and read by
  // them (the generator's switch is a setting, which an engine never reads).
  static double rf_max_freq();

  static parm_freq* getInstance();

  // Keypad twins.
  static int set_center(void* obj, double hz, std::string* out);
  static int set_start(void* obj, double hz, std::string* out);
  static int set_stop(void* obj, double hz, std::string* out);
  static int set_span(void* obj, double hz, std::string* out);
  static int set_offset(void* obj, double hz, std::string* out);
  static int set_step(void* obj, double hz, std::string* out);
  // Knob and arrow keys (17/19 raise, 18/20 lower).
  static int OnKey_center(void* obj, uint32_t key);
  static int OnKey_start(void* obj, uint32_t key);
  static int OnKey_stop(void* obj, uint32_t key);
  static int OnKey_offset(void* obj, uint32_t key);
  static int OnKey_span(void* obj, uint32_t key);
  static int OnKey_step(void* obj, uint32_t key);

  static int set_fullSpan(void* obj);
  static int set_zeroSpan(void* obj);
  static int set_lastSpan(void* obj);
  static int set_zoomIn(void* obj);
  static int set_zoomOut(void* obj);

  // ---- SCPI twins (defined with the command tables) ------------------------------------------------
  // Centre, start and stop answer the displayed value (the offset included). The span actions ignore
  // the value.
  static int set_center(void* obj, double hz);
  static int set_start(void* obj, double hz);
  static int set_stop(void* obj, double hz);
  static int set_span(void* obj, double hz);
  static int set_offset(void* obj, double hz);
  static int set_step(void* obj, double hz);
  static int set_autoStep(void* obj, double on);
  static int set_fullSpan(void* obj, double value);
  static int set_zeroSpan(void* obj, double value);
  static int set_lastSpan(void* obj, double value);
  static int set_zoomIn(void* obj, double value);
  static int set_zoomOut(void* obj, double value);
  static double get_center(void* obj);
  static double get_start(void* obj);
  static double get_stop(void* obj);
  static double get_span(void* obj);
  static double get_offset(void* obj);
  static double get_step(void* obj);
  static double get_autoStep(void* obj);

  // Values of the active object without offset; 0 without one.
  static double get_start();
  static double get_stop();
  static double get_center();
  static double get_span();
  static double get_lastspan();
  static double get_offset();
  static double get_step();
  static bool is_zero_span();
  // Full texts of the active object; empty without one.
  static std::string get_start_str();
  static std::string get_stop_str();
  static std::string get_center_str();
  static std::string get_span_str();
  static std::string get_step_str();
  static std::string get_offset_str();

  static double get_1_2_5_span(double hz, bool up);
  static double freq_dirkey_span_rule(double hz, uint32_t key);
  static double freq_dirkey_step_rule(double hz, uint32_t key);
  // x: the first decimal digit with the value's sign; n: the number of further digits (4500: 4, 3).
  static void singleInteger(int64_t value, int64_t& x, int64_t& n);
  static int64_t ceilSingleInteger(int64_t value);
  static int64_t floorSingleInteger(int64_t value);

  static void check_variable(parm_freq_t* rec);
  // Keys "freq_auto_step:" .. "freq_step:". 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_freq_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_freq_t* rec);

  static double span_limit_max;  // the largest span; set to the highest frequency at construction

  parm_freq_t* freq;
  sync_vec_t span_sync_vec;  // called with the new span, -1 entering and F + 2 leaving zero span
  sync_vec_t ofs_sync_vec;   // called with 0 when the offset or the texts change
  double center = 0;         // without offset
  double span = 0;
  double span_limit_min = -1;

  std::string shortStart, shortStop, shortSpan, shortCenter, shortFOffset;
  std::string str_center, str_start, str_stop, str_span, str_offset, str_step, str_lastspan;

 protected:
  static parm_freq* pInstance;

 private:
  double fine_step() const;
  double OnKey_freqCommon(double hz, uint32_t key) const;
  void take_lastspan(double old_span);
};

// parm_emi_freq: the EMI frequency settings. Start, stop, centre and span only choose which part of the
// scan the scan chart shows and the signal search covers (never a hardware update); automatic start and
// stop follow the enabled scan ranges. The meter frequency is the receiver frequency of the meter and
// marker run modes. The visible window is also given as point offsets into the concatenated scan of the
// enabled ranges.
//
// Frequencies in Hz. Setters return 0, -169 when the value was clamped (the output text, when given,
// then receives the text of the value stored) or -22 for a value that is not a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_freq.h"
#include "parameter/mode_records/mode_layout.h"

class parm_emi_scan;

// The visible scan window.
struct sw_span_info_t {
  double sw_start = 0, sw_stop = 0;     // Hz
  int32_t start_ofs = 0, stop_ofs = 0;  // point indices into the scan of all enabled ranges
};

class parm_emi_freq : public parm_freq {
 public:
  parm_emi_freq(emi_record_t* rec, parm_emi_scan* scan);
  ~parm_emi_freq() override;

  static parm_emi_freq* getInstance() { return m_pInstance; }

  void update_str() override;
  int set_center(double hz, std::string* out = nullptr) override;
  int set_span(double hz, std::string* out = nullptr) override;
  int set_start(double hz, std::string* out = nullptr) override;
  int set_stop(double hz, std::string* out = nullptr) override;
  void updateCenterSpan() override;
  void updateStartEnd() override;
  double get_fine_step(double hz) override;

  void auto_start(bool on);
  void auto_stop(bool on);
  void sel_scale_type(bool linear) { m_freq_t->base.XBar = linear; }
  int set_meter_freq(double hz, std::string* out = nullptr);
  const std::string& get_meter_freq() const { return m_meter_freq; }
  void update_sw_info();
  // The visible window start .. stop (Hz) over the scan of the enabled ranges in info.
  static sw_span_info_t sw_span_of(double start, double stop, const emi_sw_info_t& info);

  static int set_meter_freq(void* obj, double hz, std::string* out);
  static int OnKey_meter_freq(void* obj, uint32_t key);

  // ---- remote accessors (obj: this object) -----------------------------------------------------------
  static int set_meter_freq(void* obj, double hz);
  static int set_auto_start(void* obj, double on);
  static int set_auto_stop(void* obj, double on);
  static int set_scale_type(void* obj, double linear);
  static double get_meter_freq(void* obj);
  static double get_auto_start(void* obj);
  static double get_auto_stop(void* obj);
  static double get_scale_type(void* obj);
  // The command-row twins of the X scale (communication/parm_emi_twins.cpp).
  static int set_XScale(void* obj, double linear);
  static double get_XScale(void* obj);

  static void check_variable(parm_emi_freq_t* rec);
  // The common frequency keys, then "freq_meter:", "freq_start auto:", "freq_stop auto:".
  [[nodiscard]] static int save_state(FILE* fp, const parm_emi_freq_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_emi_freq_t* rec);

  parm_emi_freq_t* m_freq_t;
  parm_sw_t* m_sw_t;
  sw_span_info_t m_sw_span;
  sync_vec_t meter_freq_sync_vec;  // called with the new meter frequency
  parm_emi_scan* m_pScan;

 private:
  std::string m_meter_freq;
  static parm_emi_freq* m_pInstance;
};

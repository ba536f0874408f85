// The SA mode's markers: the common markers over the SA marker record, and per marker an x scale
// (frequency, period, time, inverse time) with an automatic choice, a marker function over a band
// (noise, band power, band density), the N dB bandwidth, and for the current marker the frequency
// counter with its gate time. Markers move between the frequency axis and the time axis (zero span)
// with the span, and the instrument's centre, step, start, stop or reference level can be set from the
// current marker.
//
// The RTSA marker object derives from this class and uses it on the first 344 bytes of its record.
// x values: Hz without the frequency offset on the frequency axis, seconds from the sweep start on the
// time axis; a band span is in the same unit. Index arguments: -1 (any negative value) means the current
// marker, others are taken modulo the marker count. Setters return 0, -169 when the value was limited
// (the output text, when given, then receives the text of the value stored) or -22 for a value that is
// not a number (nothing changes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_marker.h"
#include "parameter/mode_records/mode_layout.h"

constexpr uint8_t MRK_SCL_NUM = 4;  // the x scales

enum : uint8_t {
  MARKER_FUN_CLOSE = 0,
  MARKER_FUN_NOISE = 1,
  MARKER_FUN_PWR = 2,  // band power
  MARKER_FUN_DEN = 3,  // band density
  MARKER_FUN_NUM = 4,
};

enum : uint8_t {
  MARKER_TO_CENTER = 0,
  MARKER_TO_CENTER_STEP = 1,
  MARKER_TO_START = 2,
  MARKER_TO_STOP = 3,
  MARKER_TO_REF = 4,
};

// The names of the x scales and of the marker functions, as the marker table file writes them.
extern const char* const maker_scl_str[MRK_SCL_NUM];
extern const char* const maker_fun_str[MARKER_FUN_NUM];

class parm_sa_marker : public parm_marker {
 public:
  explicit parm_sa_marker(parm_sa_marker_t* rec);
  ~parm_sa_marker() override = default;

  void variables_init() override;
  void update_str() override;
  uint8_t get_scl_type(uint8_t idx) override;
  uint8_t get_func_type(uint8_t idx) override;
  std::string x_arg_to_str(uint8_t idx) override;

  // The x text of a marker in its scale; also stores the number shown in x_val_dis. preci: the decimal
  // exponent of the resolution in Hz for the grouped form; separator 0 asks for the plain form.
  std::string sa_x_arg_to_str(uint8_t mk_idx, int8_t preci, char separator);
  // The texts of a marker's band span and edges in its scale; each output only when given.
  void band_to_str(uint32_t mk_idx, std::string* span, std::string* left, std::string* right);
  std::string get_mrk_scale(uint8_t idx) const;  // a stored value beyond the table names entry 0
  std::string get_mrk_func(uint8_t idx) const;
  // The frequency the counter counts at: the centre in zero span, else the marker's x.
  freq_t get_freq(uint8_t cur_mrk);

  void set_mrk_to(uint8_t mkto);
  void set_scale_type(uint8_t type);
  bool set_scale_auto(bool on);
  bool set_ndb_sw(bool on, int8_t idx);
  int set_ndb(double db, std::string* out = nullptr);  // -140 .. -0.01 dB; switches N dB on
  void set_function(uint8_t func, int8_t idx);
  // Without force, a value equal to the stored one does nothing.
  bool set_count_sw(bool on, bool force);
  bool set_count_autogate_sw(bool on, bool force);
  int set_count_gate(double sec, std::string* out = nullptr);  // 1 us .. 0.5 s; the auto gate goes off
  // Band entries in the marker's scale, and in stored units.
  int set_band_span(double v, std::string* out, int8_t idx);
  int set_band_left(double v, std::string* out, int8_t idx);
  int set_band_right(double v, std::string* out, int8_t idx);
  int set_band_span_real(double span, int8_t idx);
  int set_band_left_real(double v, int8_t idx);
  int set_band_right_real(double v, int8_t idx);
  // A counter reading of a result, for the current marker only; a negative reading has no text.
  void set_counter_meas(uint8_t counter_mk, double counter);
  // Moves every marker onto the time axis (entering zero span) or back onto the frequency axis.
  void sync_mrk_x_type(bool zero_span);
  // Span listener: a negative value enters zero span, one above the maximum frequency + 1 Hz leaves it.
  static int sync_mrk_with_span(void* obj, double span);

  // Axis conversions over the active frequency and sweep objects: time on the sweep to frequency and
  // back, a duration to a span and back.
  static double time_to_freq(double t);
  static double dura_to_span(double d);
  static double freq_to_time(double f);
  static double span_to_dura(double s);

  const std::string& get_ndb_str() const { return str_ndb; }
  const std::string& get_band_span_str() const { return str_band_span; }
  const std::string& get_band_left_str() const { return str_band_left; }
  const std::string& get_band_right_str() const { return str_band_right; }
  const std::string& get_count_gate_str() const { return str_count_gate; }
  const std::string& get_counter_str() const { return counter_str; }

  // Keypad and knob twins on the current marker.
  static int set_ndb(void* obj, double db, std::string* out);
  static int set_count_gate(void* obj, double sec, std::string* out);
  static int set_band_span(void* obj, double v, std::string* out);
  static int set_band_left(void* obj, double v, std::string* out);
  static int set_band_right(void* obj, double v, std::string* out);
  static int set_ndb_dirkey(void* obj, uint32_t key);
  static int set_band_span_dirkey(void* obj, uint32_t key);
  static int set_band_left_dirkey(void* obj, uint32_t key);
  static int set_band_right_dirkey(void* obj, uint32_t key);
  static int set_count_gate_dirkey(void* obj, uint32_t key);

  // SCPI twins (defined with the command tables).
  static int set_mkrCenter(void* obj, double value);
  static int set_mkrStep(void* obj, double value);
  static int set_mkrStart(void* obj, double value);
  static int set_mkrStop(void* obj, double value);
  static int set_mkrRef(void* obj, double value);
  static int set_func(void* obj, double value);
  static int set_ndbSw(void* obj, double value);
  static int set_countSw(void* obj, double value);
  static int set_countGateAuto(void* obj, double value);
  static int set_xscale(void* obj, double value);
  static int set_autoXscale(void* obj, double value);
  static int set_mkrNdb(void* obj, double value);
  static int set_countGate(void* obj, double value);
  static double get_xscale(void* obj);
  static double get_autoXscale(void* obj);
  static double get_func(void* obj);
  static double get_ndbSw(void* obj);
  static double get_ndb(void* obj);
  static double get_countSw(void* obj);
  static double get_countGate(void* obj);
  static double get_countGateAuto(void* obj);

  static void default_variable(parm_sa_marker_t* rec);
  static void check_variable(parm_sa_marker_t* rec);
  // The common marker keys, then per marker "marker[i]_func:", "marker[i]_x_scale:",
  // "marker[i]_auto_xcale:", "marker[i]_sa_band_span:", "marker[i]_sa_ndb_ena:", "marker[i]_sa_ndb:", then
  // "marker_sa_cnt_ena:", "marker_sa_cnt_auto_gate:", "marker_sa_cnt_gate:". A stored count above 10 loads
  // ten markers; a missing auto-gate line reads as on. 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_sa_marker_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_sa_marker_t* rec);

  parm_sa_marker_t* mrk_str_sa;
  mrk_sa_attr_t* mrk_list_sa;
  mrk_sa_attr_t* mrk_cur_sa;
  std::string counter_str;

 protected:
  void set_cur_extra(uint8_t idx) override;
  void set_type_extra(uint8_t old_type, uint8_t new_type, uint8_t idx) override;
  void set_ref_tr_extra(uint8_t tr, uint8_t idx) override;
  void set_close_all_extra() override;
  int set_x_process(double* x) override;  // for the current marker
  void set_x_extra(double x, uint8_t idx) override;
  void cal_extra(mtd_result_t* rst, uint8_t idx, int32_t pt) override;

  // An entered x of marker idx in its scale, converted in place to the stored unit.
  int set_x_process(double* x, uint8_t idx);

 private:
  // The marker an index names: the current one for a negative index, else modulo the count.
  uint8_t pick(int8_t idx) const;
  void band_edges(uint8_t idx);
  void band_texts();
  void send_counter(uint8_t idx);
  void send_record();
  // An edge entry: fixed is the other edge, toward_left tells which edge moves.
  int set_band_edge_real(double v, int8_t idx, bool left);
  int set_band_edge(double v, std::string* out, int8_t idx, bool left);

  // Per result (on the mode window's copy of it).
  void cal_marker_fun_NdB(uint8_t idx, const mtd_result_t* rst, run_marker& run, uint32_t pos);
  void cal_markerNoise(const mtd_result_t* rst, run_marker* runs, uint8_t idx);
  void cal_markerPower(const mtd_result_t* rst, run_marker* runs, uint8_t idx);
  void cal_markerDensity(const mtd_result_t* rst, run_marker* runs, uint8_t idx);
  // The power of the marker's band (dBm, NaN when it cannot be had) and the width it was integrated
  // over (Hz; 0 or below when the band does not fit).
  int64_t band_power(const mtd_result_t* rst, uint8_t idx, double& power);

  std::string str_band_span, str_band_left, str_band_right;
  std::string str_ndb;
  std::string str_count_gate;
};

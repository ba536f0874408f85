// The SA mode's measurement object: which of the eight SA measurements (channel power, time-domain
// power, OBW, TOI, ACP, spectrum monitor, CNR, harmonics) runs, the set-up each one needs from the
// frequency, sweep, trace, marker, peak, trigger and generator objects, each measurement's averaging and
// settings with their presets, and their display texts. The settings live in the SA measurement record;
// the engine takes them with the mode record after every hardware update.
//
// Frequencies and bandwidths in Hz, times in seconds. The maximum frequency is that of the moment of the
// call. Setters return 0, -169 when the value was clamped or could not be fitted (the output text, when
// given, then receives the text of the value kept) or -22 for a value that is not a number (nothing
// changes). Key forms take the codes 17 and 18 (coarse step up and down) and 19 and 20 (fine step);
// any other code keeps the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parameter/base/parm_meas.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/sa/parm_sa_meas_rec.h"

// The channel-power bandwidth one fine knob step up (right) or down: 10 MHz above 1 GHz, 10 kHz from
// 1 MHz, 1 kHz from 1 kHz, else 1 Hz.
double set_chp_integ_bw_dirkey_hor(unsigned char right, double v);

class parm_sa_meas : public parm_meas {
 public:
  explicit parm_sa_meas(parm_sa_meas_t* rec);
  ~parm_sa_meas() override;

  void variables_init() override;
  void update_str() override;
  // Sets the measurement up and selects it; re-selecting the selected one does nothing; a number above
  // 8 runs only the common steps and keeps the selection.
  void measure_select(uint8_t idx) override;
  // The defaults of the selected measurement (for the plain swept spectrum: of the common record).
  void measure_preset() override;
  // Of the selected averaging block; above 2 becomes 2.
  void set_avgType(uint32_t type) override;

  // ---- averaging of the selected measurement -------------------------------------------------------
  // The averaging block of the measurement selected in the object's record (the common one for the
  // plain swept spectrum).
  static parm_meas_avg_t* avg_attr_select(void* obj);
  // The trace of the selected measurement; null for the plain swept spectrum.
  static parm_trace_obj* trace_attr_select(parm_sa_meas_t* rec);
  static void set_avg_sw(void* obj, bool on);
  static void set_avg_mode(void* obj, bool mode);
  // Rounded; 1 .. 999; also switches averaging on. -22 without a selected block.
  int set_avg_num(double count, std::string* out = nullptr);
  static int set_avg_num(void* obj, double count, std::string* out);
  static int set_avg_num_dirkey(void* obj, uint32_t key);
  bool* get_avg_enable();

  // ---- measurement settings ------------------------------------------------------------------------
  int set_chpwr_integ_BW(double hz, std::string* out = nullptr);  // the span keeps its ratio to it
  int set_tpwr_start(double sec, std::string* out = nullptr);     // 0 .. the stop
  int set_tpwr_stop(double sec, std::string* out = nullptr);      // the start .. the sweep time
  int set_obw_pct(double fraction, std::string* out = nullptr);   // 0.1 .. 0.9999
  int set_obw_xdb(double db, std::string* out = nullptr);         // -100 .. -0.1
  int set_acp_noise_bw(double hz, std::string* out = nullptr);    // main channel
  int set_acp_integ_bw(double hz, std::string* out = nullptr);    // adjacent channels; may move the offset
  int set_acp_ofs_freq(double hz, std::string* out = nullptr);
  int set_acp_ofs_side(uint8_t side);                              // 0 both, 1 lower, 2 upper
  int set_mon_trace(double number, std::string* out = nullptr);   // 1 .. 300 as shown; no hardware update
  int set_cnr_carr_bw(double hz, std::string* out = nullptr);     // may move the noise band and offset
  int set_cnr_noise_bw(double hz, std::string* out = nullptr);    // may move the carrier band and offset
  int set_cnr_ofs_freq(double hz, std::string* out = nullptr);
  int set_harmo_fund(double hz, std::string* out = nullptr);      // may lower the count
  int set_harmo_times(double count, std::string* out = nullptr);  // 2 .. min(10, maximum / fundamental)
  int set_harmo_dwell(double sec, std::string* out = nullptr);    // 1 ms .. 100 s

  // Span 1.5 times the bandwidth (the bandwidth when that is beyond the maximum), minimum span the
  // bandwidth; returns the span set.
  double update_span_by_chpwr(double bw);
  // The span the channels need as the minimum span, raising the span to it; -1 (nothing changed) when
  // they do not fit below the maximum frequency.
  double set_acp_update_span(double noise_bw, double integ_bw, double ofs_freq);
  double set_cnr_update_span(double car_bw, double noise_bw, double ofs_freq);
  // Sweep-time listener: keeps the time-power window inside the sweep; -22 unless time power is
  // selected.
  static int sync_tpwr_param(void* obj, double sweep_time);

  // ---- key rules and key forms ---------------------------------------------------------------------
  static double set_tpwr_time_rule(double sec, uint32_t key);
  static double set_acp_parm_rule(double hz, uint32_t key);
  static double set_cnr_parm_rule(double hz, uint32_t key);
  static int set_chp_integ_bw_dirkey(void* obj, uint32_t key);
  static int set_tpwr_start_dirkey(void* obj, uint32_t key);
  static int set_tpwr_stop_dirkey(void* obj, uint32_t key);
  static int set_obw_pct_dirkey(void* obj, uint32_t key);
  static int set_obw_xdb_dirkey(void* obj, uint32_t key);
  static int set_acp_noise_dirkey(void* obj, uint32_t key);
  static int set_acp_integ_dirkey(void* obj, uint32_t key);
  static int set_acp_ofs_dirkey(void* obj, uint32_t key);
  static int set_mon_trace_dirkey(void* obj, uint32_t key);
  static int set_cnr_carr_dirkey(void* obj, uint32_t key);
  static int set_cnr_noise_dirkey(void* obj, uint32_t key);
  static int set_cnr_ofs_dirkey(void* obj, uint32_t key);
  static int set_harmo_fund_dirkey(void* obj, uint32_t key);
  static int set_harmo_times_dirkey(void* obj, uint32_t key);
  static int set_harmo_dwell_dirkey(void* obj, uint32_t key);

  // ---- keypad twins and texts ----------------------------------------------------------------------
  static int set_chpwr_integ_BW(void* obj, double v, std::string* out);
  static int set_tpwr_start(void* obj, double v, std::string* out);
  static int set_tpwr_stop(void* obj, double v, std::string* out);
  static int set_obw_pct(void* obj, double v, std::string* out);
  static int set_obw_xdb(void* obj, double v, std::string* out);
  static int set_acp_noise_bw(void* obj, double v, std::string* out);
  static int set_acp_integ_bw(void* obj, double v, std::string* out);
  static int set_acp_ofs_freq(void* obj, double v, std::string* out);
  static int set_mon_trace(void* obj, double v, std::string* out);
  static int set_cnr_carr_bw(void* obj, double v, std::string* out);
  static int set_cnr_noise_bw(void* obj, double v, std::string* out);
  static int set_cnr_ofs_freq(void* obj, double v, std::string* out);
  static int set_harmo_fund(void* obj, double v, std::string* out);
  static int set_harmo_times(void* obj, double v, std::string* out);
  static int set_harmo_dwell(void* obj, double v, std::string* out);
  const std::string& get_chp_integ_str() const { return str_chp_interg_bw; }
  const std::string& get_tp_start_str() const { return str_tp_start; }
  const std::string& get_tp_stop_str() const { return str_tp_stop; }
  const std::string& get_obw_pct_str() const { return str_obw_pct; }
  const std::string& get_obw_xdb_str() const { return str_obw_xdb; }
  const std::string& get_acp_noise_str() const { return str_acp_noise; }
  const std::string& get_acp_integ_str() const { return str_acp_integ; }
  const std::string& get_acp_offset_str() const { return str_acp_offset; }
  const std::string& get_mon_trace_str() const { return str_mon_trace; }
  const std::string& get_cnr_carr_str() const { return str_cnr_carr; }
  const std::string& get_cnr_integ_str() const { return str_cnr_noise; }
  const std::string& get_cnr_offset_str() const { return str_cnr_offset; }
  const std::string& get_harmo_fund_str() const { return str_har_fund; }
  const std::string& get_harmo_times_str() const { return str_har_times; }
  const std::string& get_harmo_dwell_str() const { return str_har_dwell; }

  // ---- defaults, bounds, state keys ----------------------------------------------------------------
  static void default_amk_meas_avg(parm_meas_avg_t* avg);
  static void default_amk_meas_trace(parm_trace_obj* trace);
  static parm_meas_chpwr_t* default_ch_pwr(parm_meas_chpwr_t* r);
  static parm_meas_tpwr_t* default_time_pwr(parm_meas_tpwr_t* r);
  static parm_meas_obw_t* default_obw(parm_meas_obw_t* r);
  static parm_meas_toi_t* default_toi(parm_meas_toi_t* r);
  static parm_meas_acp_t* default_acp(parm_meas_acp_t* r);
  static parm_meas_spemon_t* default_spec_mon(parm_meas_spemon_t* r);
  static parm_meas_cnr_t* default_cnr(parm_meas_cnr_t* r);
  static parm_meas_har_t* default_har(parm_meas_har_t* r);
  static void variable_default(parm_sa_meas_t* rec);
  static void variable_check(parm_sa_meas_t* rec);
  // The common measurement keys, then those of the eight measurements ("meas_chpwr_bw:" ..
  // "meas[HAR]_avg_mode:"). A missing "meas_mornitor_trace:" reads as trace 0. 0, or -5 at the first key
  // not written / not found (what was read stays, unchecked).
  [[nodiscard]] static int save_state(FILE* fp, const parm_sa_meas_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_sa_meas_t* rec);

  // ---- SCPI twins (defined with the command tables) ------------------------------------------------
  static int set_sa(void* obj, double value);
  static int sel_chpwr_default(void* obj, double value);
  static int sel_tpwr_default(void* obj, double value);
  static int sel_obw_default(void* obj, double value);
  static int sel_toi_default(void* obj, double value);
  static int sel_acp_default(void* obj, double value);
  static int sel_spec_default(void* obj, double value);
  static int sel_cnr_default(void* obj, double value);
  static int sel_harmo_default(void* obj, double value);
  static int sel_chpwr(void* obj, double value);
  static int sel_tpwr(void* obj, double value);
  static int sel_obw(void* obj, double value);
  static int sel_toi(void* obj, double value);
  static int sel_acp(void* obj, double value);
  static int sel_spec(void* obj, double value);
  static int sel_cnr(void* obj, double value);
  static int sel_harmo(void* obj, double value);
  static int set_amk_preset(void* obj, double value);
  static int set_avgSw(void* obj, double value);
  static int set_avgMode(void* obj, double value);
  static int set_avg_type(void* obj, double value);
  static int set_avgNum(void* obj, double value);
  static int set_chpwr_integ_BW(void* obj, double value);
  static int set_tpwr_start(void* obj, double value);
  static int set_tpwr_stop(void* obj, double value);
  static int set_obw_pct(void* obj, double value);
  static int set_obw_xdb(void* obj, double value);
  static int set_acp_noise_bw(void* obj, double value);
  static int set_acp_integ_bw(void* obj, double value);
  static int set_acp_ofs_freq(void* obj, double value);
  static int set_acp_ofs_side(void* obj, double value);
  static int set_mon_trace(void* obj, double value);
  static int set_cnr_carr_bw(void* obj, double value);
  static int set_cnr_noise_bw(void* obj, double value);
  static int set_cnr_ofs_freq(void* obj, double value);
  static int set_harmo_fund(void* obj, double value);
  static int set_harmo_times(void* obj, double value);
  static int set_harmo_swt(void* obj, double value);
  static double get_spec_trace(void* obj);
  static double get_chpwr_avgSw(void* obj);
  static double get_chpwr_avgNum(void* obj);
  static double get_chpwr_avgMode(void* obj);
  static double get_chpwr_avgType(void* obj);
  static double get_chpwr_integ_bw(void* obj);
  static double get_tpwr_avgSw(void* obj);
  static double get_tpwr_avgNum(void* obj);
  static double get_tpwr_avgMode(void* obj);
  static double get_tpwr_avgType(void* obj);
  static double get_tpwr_startL(void* obj);
  static double get_tpwr_stopL(void* obj);
  static double get_obw_avgSw(void* obj);
  static double get_obw_avgNum(void* obj);
  static double get_obw_avgMode(void* obj);
  static double get_obw_avgType(void* obj);
  static double get_obw_pct(void* obj);
  static double get_obw_xdb(void* obj);
  static double get_toi_avgSw(void* obj);
  static double get_toi_avgNum(void* obj);
  static double get_toi_avgMode(void* obj);
  static double get_toi_avgType(void* obj);
  static double get_acp_avgSw(void* obj);
  static double get_acp_avgNum(void* obj);
  static double get_acp_avgMode(void* obj);
  static double get_acp_avgType(void* obj);
  static double get_acp_noiseBW(void* obj);
  static double get_acp_integBW(void* obj);
  static double get_acp_ofsFreq(void* obj);
  static double get_acp_ofsSide(void* obj);
  static double get_spec_avgSw(void* obj);
  static double get_spec_avgNum(void* obj);
  static double get_spec_avgMode(void* obj);
  static double get_spec_avgType(void* obj);
  static double get_cnr_avgSw(void* obj);
  static double get_cnr_avgNum(void* obj);
  static double get_cnr_avgMode(void* obj);
  static double get_cnr_avgType(void* obj);
  static double get_cnr_carrBW(void* obj);
  static double get_cnr_noiBW(void* obj);
  static double get_cnr_ofsFreq(void* obj);
  static double get_harmo_avgSw(void* obj);
  static double get_harmo_avgNum(void* obj);
  static double get_harmo_avgMode(void* obj);
  static double get_harmo_avgType(void* obj);
  static double get_harmo_fun(void* obj);
  static double get_harmo_times(void* obj);
  static double get_harmo_swt(void* obj);

  parm_meas_avg_t* avg_attr = nullptr;
  parm_sa_meas_t* meas_sa_str;

 private:
  parm_meas_sa_amk_t& amk() { return meas_sa_str->amk; }
  void select_setup(uint8_t idx);
  void select_closes_others();
  void preset_SA();
  void preset_CH_PWR();
  void preset_T_PWR();
  void preset_OBW();
  void preset_TOI();
  void preset_ACP();
  void preset_MONITOR();
  void preset_CNR();
  void preset_HARMONIC();
  // Sets the span that a fitted ACP or CNR rule gives; a rule that did not fit changes nothing.
  static void span_to(double hz);

  std::string str_chp_interg_bw;
  std::string str_tp_start, str_tp_stop;
  std::string str_obw_pct, str_obw_xdb;
  std::string str_acp_noise, str_acp_integ, str_acp_offset;
  std::string str_mon_trace;
  std::string str_cnr_carr, str_cnr_noise, str_cnr_offset;
  std::string str_har_fund, str_har_times, str_har_dwell;
};

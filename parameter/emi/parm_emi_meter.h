// parm_emi_meter: the three receiver meters of the EMI meter mode (detector, limit, shown), their common
// dwell time, the peak hold with its interval timer, and the coupling of the meter frequency to the
// selected signal or the current marker.
//
// Meter argument idx: 0 .. 2 other than the current meter addresses that meter, anything else (-1 from
// the keypad) the current one. Times in seconds, limits in dBm. Setters return 0, -169 when the value was
// clamped (the output text, when given, then receives the text of the value stored) or -22 for a value
// that is not a number.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "method/mtd_timer.h"
#include "parameter/base/parm_base.h"
#include "parameter/mode_records/mode_layout.h"

constexpr long MSG_METER_MAX_UPDATE = 23;  // to the engine: the meter maxima restart from the current levels

class parm_emi_meter : public parm_base {
 public:
  explicit parm_emi_meter(emi_record_t* rec);
  virtual ~parm_emi_meter();
  parm_emi_meter(const parm_emi_meter&) = delete;
  parm_emi_meter& operator=(const parm_emi_meter&) = delete;

  static parm_emi_meter* getInstance() { return pInstance; }

  void update_str() override;
  void init();

  void sel_meter(uint8_t index);
  void sel_det_type(uint8_t kind, int8_t idx);
  int set_dwell_time(double sec, std::string* out = nullptr);
  float check_dwell();
  void sel_ph_type(uint8_t type);
  int set_pk_hold_time(double sec, std::string* out = nullptr);
  int set_limit(double dbm, int8_t idx, std::string* out = nullptr);
  bool ena_meter(bool on, int8_t idx);
  bool ena_limit(bool on, int8_t idx);
  bool couple_to_sig(bool on);
  bool couple_to_mkr(bool on);
  void close_all();
  void reset_peak_hold();
  static void timer_timeout_trig(void* data);

  const std::string& get_dwell_str() const { return m_dwell; }
  const std::string& get_phTime_str() const { return m_phTime; }
  const std::string& get_limit_str() const { return m_limit; }
  bool timer_running() const { return timer && timer->timer_fd.load() != nullptr; }

  static int sync_dwell_with_rbw(void* obj, double rbw);
  static int sync_with_standard(void* obj, double cispr);

  static int OnKey_dwell(void* obj, uint32_t key);
  static int OnKey_phTime(void* obj, uint32_t key);
  static int OnKey_limit(void* obj, uint32_t key);
  static int setDwellTime(void* obj, double sec, std::string* out);
  static int setPeakHoldTime(void* obj, double sec, std::string* out);
  static int setLimit(void* obj, double dbm, std::string* out);

  // ---- remote accessors: obj is the EMI measure object; per-meter ones act on meterIdx --------------
  int set_scpi_meter_index(uint8_t idx);
  static int ena_meter(void* obj, double on);
  static int sel_detctor(void* obj, double kind);
  static int set_dwell_time(void* obj, double sec);
  static int set_pk_hold_type(void* obj, double type);
  static int set_pk_hold_time(void* obj, double sec);
  static int reset_peak_hold(void* obj, double value);
  static int couple_to_siglist(void* obj, double on);
  static int set_limit_power(void* obj, double dbm);
  static int ena_limit(void* obj, double on);
  static int couple_to_marker(void* obj, double on);
  static double get_meter_state(void* obj);
  static double get_detctor(void* obj);
  static double get_dwell(void* obj);
  static double get_pk_hold_type(void* obj);
  static double get_pk_hold_time(void* obj);
  static double get_coup_slist_state(void* obj);
  static double get_limit_power(void* obj);
  static double get_limit_state(void* obj);
  static double get_coup_marker_state(void* obj);

  static void variable_default(parm_emi_meter_t* rec);
  static void check_variable(parm_emi_meter_t* rec);
  // Keys "meter_idx:" .. "meter_couple_to_marker:". 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_emi_meter_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_emi_meter_t* rec);

  static std::atomic<uint8_t> m_max_update_flag;  // emi_max_update_t

  meter_data_t* cur = nullptr;
  parm_emi_meter_t* m_meter_t;
  emi_record_t* m_emiParm;
  parm_emi_marker_t* m_mkr_t;

 private:
  meter_data_t* meter_at(int8_t idx);
  std::string m_dwell, m_phTime, m_limit;
  std::unique_ptr<mtd_timer> timer;
  uint8_t meterIdx = 0;
  static parm_emi_meter* pInstance;
};

// parm_emi_scan: the EMI scan table, up to ten frequency ranges each with its own RBW, scan time, points,
// attenuation and preamplifier. Keeps the enabled ranges ordered and within the instrument's limits,
// derives automatic RBW, points, scan time and attenuation, applies the CISPR band presets, and builds
// the enabled ranges in scan order (emi_sw_info_t) for the frequency axis, the sweep-time display and
// the engine.
//
// Range argument idx: 0 .. 9 other than the current range addresses that range, anything else (the
// keypad passes -1) the current range. Frequencies in Hz, times in seconds. Setters return 0, -169 when
// the value was clamped or rounded (the output text, when given, then receives the text of the value
// stored) or -22 for a value that is not a number (nothing changes).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "parameter/base/parm_base.h"
#include "parameter/base/parm_trace.h"
#include "parameter/mode_records/mode_layout.h"

// What the minimum scan time of one range depends on.
struct emi_swt_query_t {
  bool cispr;
  det_state_t det;  // detectors of the active traces
  double start, stop, rbw;
  uint32_t points;
};
// The shortest scan time in seconds the acquisition needs for a range (the device's preview). The program
// sets it to the FPGA device; tests set a stand-in.
using emi_min_swt_source_t = std::function<double(const emi_swt_query_t&)>;

class parm_emi_scan : public parm_base {
 public:
  explicit parm_emi_scan(emi_record_t* rec);
  virtual ~parm_emi_scan();
  parm_emi_scan(const parm_emi_scan&) = delete;
  parm_emi_scan& operator=(const parm_emi_scan&) = delete;

  static parm_emi_scan* getInstance() { return m_pInstance; }

  void update_str() override;
  void init();

  void sel_cur_range(uint8_t index);
  bool ena_scan_range(bool on, int8_t idx);
  void sel_prerange(uint8_t preset, int8_t idx);
  void setPreRangeData(uint8_t preset, int8_t idx);
  int set_start_freq(double hz, int8_t idx, std::string* out = nullptr);
  int set_stop_freq(double hz, int8_t idx, std::string* out = nullptr);
  bool set_rbw_auto(bool on, int8_t idx);
  int set_rbw(double hz, int8_t idx, std::string* out = nullptr);
  bool set_att_auto(bool on, int8_t idx);
  int set_att(double db, int8_t idx, std::string* out = nullptr);
  bool en_preamp(bool on, int8_t idx);
  bool set_swt_auto(bool on, int8_t idx);
  int set_swt(double sec, int8_t idx, std::string* out = nullptr);
  int set_points(double pts, int8_t idx, std::string* out = nullptr);
  void updateAutoRBW(int8_t idx);
  uint32_t cal_auto_pts(const scan_range_data_t* range) const;

  void refreshScanInfo();
  void updateScanPara();
  void check_span(int idx);

  const emi_sw_info_t& sw_info() const { return m_sw_info; }
  uint8_t cur_index() const { return m_scan_t->curIndex; }
  const scan_range_data_t& range(uint8_t i) const { return m_scan_t->range[i < EMI_RANGE_NUM ? i : 0]; }
  const parm_emi_scan_t* table() const { return m_scan_t; }
  // The CISPR switch of the measure setup this table belongs to.
  bool table_owner_cispr() const { return m_meas_t->emi.isCISPR; }

  const std::string& getStartFreq() const { return m_startFreq; }
  const std::string& getStopFreq() const { return m_stopFreq; }
  const std::string& getRbw() const { return m_rbw; }
  const std::string& getScanTime() const { return m_scanTimes; }
  const std::string& getScanPoints() const { return m_scanPoints; }
  const std::string& getAttenuation() const { return m_att; }
  void update_swt_str(double sec);

  // ---- knob and arrow keys (current range) ----------------------------------------------------------
  static int OnKey_startFreq(void* obj, uint32_t key);
  static int OnKey_stopFreq(void* obj, uint32_t key);
  static int set_rbw_dirkey(void* obj, uint32_t key);
  static int OnKey_scanTime(void* obj, uint32_t key);
  static int set_att_dirkey(void* obj, uint32_t key);
  // ---- keypad adaptors (current range; -1 for a null object) ----------------------------------------
  static int setStartFreq(void* obj, double hz, std::string* out);
  static int setStopFreq(void* obj, double hz, std::string* out);
  static int setRbw(void* obj, double hz, std::string* out);
  static int setAttenuation(void* obj, double db, std::string* out);
  static int setScanTime(void* obj, double sec, std::string* out);
  static int setScanPoints(void* obj, double pts, std::string* out);

  // ---- listeners -------------------------------------------------------------------------------------
  static int sync_with_standard(void* obj, double cispr);
  static int sync_with_dector(void* obj, double value);

  // ---- remote accessors: obj is the EMI measure object; they act on range rangeIdx ------------------
  int set_scpi_range_index(uint8_t idx);
  uint8_t remote_index() const { return rangeIdx < EMI_RANGE_NUM ? rangeIdx : 0; }
  static int ena_scan_range(void* obj, double on);
  static int set_start_freq(void* obj, double hz);
  static int set_stop_freq(void* obj, double hz);
  static int set_rbw(void* obj, double hz);
  static int auto_rbw(void* obj, double on);
  static int set_swt(void* obj, double sec);
  static int auto_swt(void* obj, double on);
  static int set_att(void* obj, double db);
  static int auto_att(void* obj, double on);
  static int set_pts(void* obj, double pts);
  static int ena_preampt(void* obj, double on);
  static int range_preset(void* obj, double preset);
  static double get_rangeEn_state(void* obj);
  static double get_start_freq(void* obj);
  static double get_stop_freq(void* obj);
  static double get_rbw(void* obj);
  static double get_rbwAuto_state(void* obj);
  static double get_swt(void* obj);
  static double get_swtAuto_state(void* obj);
  static double get_att(void* obj);
  static double get_attAuto_state(void* obj);
  static double get_pts(void* obj);
  static double get_preampt_state(void* obj);

  // ---- records and files -----------------------------------------------------------------------------
  static void variable_default(parm_emi_scan_t* scan);
  static void variable_check(parm_emi_scan_t* scan, bool cispr);
  // Keys "scan_range_idx:" .. "scan_range_preset:". 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_emi_scan_t* scan);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_meas_emi_t* meas, parm_emi_scan_t* scan);
  // A "Scan Table" file, appended to path. 0, or -22 for a null object or a file that cannot be opened.
  // The table is copied under the model's lock and written without it.
  [[nodiscard]] static int save_scan_table(const char* path, void* obj);
  // The file's text; called under the model's lock.
  std::string scan_table_text() const;
  // Appends a file's text to path on the calling thread (the save task's), as save_scan_table.
  [[nodiscard]] static int write_scan_table(const std::string& path, std::string text);
  // The first table of a Scan Table file: 0, -22 (null object, no file), -9 (no column header) or -1 (a
  // row without its ten fields; the rows before it stay applied).
  [[nodiscard]] static int load_scan_table(const char* path, void* obj);

  static double get_sw_en_start() { return m_enStart.load(); }
  static double get_sw_en_stop() { return m_enStop.load(); }
  static double get_min_swt(bool cispr, const parm_trace_emi_t* trace, double start, double stop, double rbw,
                            uint32_t points);
  static void set_min_swt_source(emi_min_swt_source_t source);
  static bool has_min_swt_source();

  static std::atomic<uint32_t> m_update;  // every change of the table; the scan-table view redraws on it

 private:
  scan_range_data_t* range_at(int8_t idx);
  int8_t index_of(int8_t idx) const;
  void adjust_pts();
  void adjust_freq();
  void adjust_swt();
  void changed();  // scan info, m_update
  void row_done(int8_t idx, bool auto_rbw);
  bool cispr() const { return m_meas_t->emi.isCISPR; }

  emi_record_t* m_emi_parm;
  parm_meas_emi_t* m_meas_t;
  parm_emi_scan_t* m_scan_t;
  emi_sw_info_t m_sw_info{};
  double rbw_bk_standard[EMI_RANGE_NUM][2] = {};
  scan_range_data_t* cur_range = nullptr;
  std::string m_startFreq, m_stopFreq, m_rbw, m_scanTimes, m_scanPoints, m_att;
  uint8_t rangeIdx = 0;

  static parm_emi_scan* m_pInstance;
  static std::atomic<double> m_enStart, m_enStop;
};

// parm_emi_signal: the EMI signal list of at most 1001 entries, its settings record, the signal search
// over a scan result, the final-measurement bookkeeping, and its files: the app-data copy "sigtab.csv",
// Signal Table files and the settings' state keys.
//
// The list is changed by the GUI thread (menus, results, the signals the engine's search found, which it
// hands over as messages) and the SCPI thread (commands); the engine only reads it. One list lock guards
// it, taken by every operation, always last: an operation first takes the parameter model's lock (a
// selection may tune a signal-coupled meter, which writes the record), then the list lock; nothing takes
// the model's lock while it holds the list lock. Readers on other threads use the locked accessors or a
// snapshot. "sigtab.csv" is written from a copy once the changing thread has let go of both locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "parameter/base/parm_base.h"
#include "parameter/base/parm_limit.h"
#include "parameter/base/sync_msg.h"
#include "parameter/mode_records/mode_layout.h"

struct mtd_emi_result;

constexpr uint32_t EMI_SIG_MAX = 1001;  // entries the list holds

struct emi_point_attr_t {
  uint32_t traceNum;  // trace 0 .. 2 the signal was found on
  double freq;        // Hz
  double rbw;         // Hz, of the scan range holding the frequency
  float ampt;         // dBm, the level the search found
  uint8_t att;        // dB, of that range
  uint8_t sort;       // the sort type the list was last sorted by
  bool preamp;
  bool isMarked;
  bool isMeas;  // its final measurement is done
};

// One signal: its attributes and the levels of final detectors 0 .. 2, each in the field of the kind
// that detector uses.
struct signal_data_t {
  emi_point_attr_t attr;
  emi_point_t data[EMI_DET_NUM];
};

struct sig_info_t {
  double freq;
  float max;
  int32_t peak_idx;
  int32_t trace_idx;
};

// What one search step reads besides the scan result: an EMI record and the points of its limit lines,
// both copies the caller owns (null lines: no measure setup; a found signal then carries no levels).
struct emi_search_in {
  const emi_record_t* rec = nullptr;
  const mtd_ll_t* lines[LIMIT_LINE_MAX] = {};
};

// A signal one search step found, to be entered into the list.
struct emi_found_sig_t {
  double freq;     // Hz
  float ampt;      // dBm
  uint32_t trace;  // 0 .. 2
  emi_point_t pts[EMI_DET_NUM];
};

class parm_emi_signal : public parm_base {
 public:
  explicit parm_emi_signal(emi_record_t* rec);
  virtual ~parm_emi_signal();
  parm_emi_signal(const parm_emi_signal&) = delete;
  parm_emi_signal& operator=(const parm_emi_signal&) = delete;

  static parm_emi_signal* getInstance() { return pInstance; }

  void update_str() override;
  void init();

  // ---- locked readers ----------------------------------------------------------------------------------
  uint32_t count() const;
  // The frequency of the selected entry; false for an empty list.
  bool selected_freq(double& hz) const;
  // A copy of entry i; false when i is not in the list.
  bool entry(uint32_t i, signal_data_t& out) const;
  // A copy of the list, taken under the lock.
  std::vector<signal_data_t> snapshot() const;
  uint32_t cur_index() const;
  // How many zoom steps the selected entry's view is in (0: the base span).
  int32_t cur_zoom_level() const;

  // ---- selection and navigation -----------------------------------------------------------------------
  int sel_cur_signal(uint32_t v, std::string* out = nullptr);
  void navigate();
  int move_to_sig(uint32_t n, std::string* out = nullptr);
  void sig_to_meter(int32_t idx);

  // ---- marks and deletes ------------------------------------------------------------------------------
  void sel_mark_type(uint8_t type);
  void markSingleSig(uint32_t idx, bool on);
  void markAllSig();
  void clearMarked();
  void sel_del_type(uint8_t type, int8_t idx = -1);
  void delSingleSig(uint32_t idx);
  void delAllSig();
  void delMarkedSig(bool marked);

  // ---- zoom, sort, measure type -----------------------------------------------------------------------
  void sig_zoom(int32_t idx);
  void sig_zoomout(int32_t idx);
  void sel_sort_type(uint8_t type);
  void set_sort_order(uint8_t order);
  void sortSigs();
  void sel_meas_type(uint8_t type);

  // ---- search and final measurement -------------------------------------------------------------------
  // One search step on a copy of a scan result, which it flattens where it found a signal: whether it
  // found one (then in out). It reads its arguments only: the engine runs it on its own copies.
  static bool find_sig(const emi_search_in& in, mtd_emi_result* rst, emi_found_sig_t* out);
  // Enters a found signal: added, the list sorted, the entry selected and "sigtab.csv" written. Its index
  // after sorting, or -1 when the list refused it.
  int take_found(const emi_found_sig_t& f);
  // The hand-over of a found signal from the engine to the GUI thread: the message, with its number in seq.
  static sync_msg_t found_msg(const emi_found_sig_t& f, uint32_t* seq);
  // On the GUI thread: enters the signal of a hand-over message and answers it (found_index).
  void take_found_msg(const sync_msg_t& msg);
  // The index the list gave the signal of hand-over seq: -1 when it refused it, -2 until it was taken.
  static int found_index(uint32_t seq);
  int addSig(double freq, float ampt, const emi_point_t* pts, uint32_t trace);
  void replaceSigFreq(double freq, int32_t idx);
  // Stores a final-measurement result; a result whose signal is no longer at its index is dropped.
  void measureSig(const mtd_emi_result* rst);
  void discard_sig_data(int8_t base_col, int8_t delta_col);
  void sel_search_type(uint8_t criteria);
  int set_pk_num(int n, std::string* out = nullptr);
  int set_subrange_Num(int n, std::string* out = nullptr);

  // ---- update flag ------------------------------------------------------------------------------------
  void set_update(uint32_t v);
  uint32_t get_update() const;

  // ---- files ------------------------------------------------------------------------------------------
  // "sigtab.csv" from a copy of the list, posted to the disk writer (parm_store::post): the newest list
  // wins and the file is replaced whole. load_data reads it as the posts left it.
  void save_data();
  int load_data();
  [[nodiscard]] static int save_sig_table(const char* path, void* obj);
  // A Signal Table file's text; called under the model's lock.
  std::string sig_table_text() const;
  // Appends a file's text to path on the calling thread (the save task's), as save_sig_table.
  [[nodiscard]] static int write_sig_table(const std::string& path, std::string text);
  [[nodiscard]] static int load_sig_table(const char* path, void* obj);
  static std::string data_path();

  // ---- remote and keypad accessors (remote: obj is the EMI measure object) ---------------------------
  static int del_sig(void* obj, double n);
  static int del_all(void* obj, double value);
  static int del_marked(void* obj, double value);
  static int mark_all(void* obj, double value);
  static int mark_clear_all(void* obj, double value);
  static int mark_clear(void* obj, double n);
  static int mark_sig(void* obj, double n);
  static int set_sig_to_meter(void* obj, double n);
  static int set_sort_type(void* obj, double type);
  static int set_sort_order(void* obj, double order);
  static int sig_zoom(void* obj, double n);
  static int sig_zoomout(void* obj, double n);
  static int set_meas_type(void* obj, double type);
  static int sel_search_condi(void* obj, double criteria);
  static int set_peak_num(void* obj, double n);
  static int set_subrange_num(void* obj, double n);
  static double get_sort_type(void* obj);
  static double get_sort_order(void* obj);
  static double get_meas_type(void* obj);
  static double get_search_condi(void* obj);
  static double get_peak_num(void* obj);
  static double get_subrange_num(void* obj);
  static int moveToSignal(void* obj, double n, std::string* out);
  static int setPeakNum(void* obj, double n, std::string* out);
  static int setSubrangeNum(void* obj, double n, std::string* out);
  static int OnKey_peakNum(void* obj, uint32_t key);
  static int OnKey_subrangeNum(void* obj, uint32_t key);

  // ---- settings record --------------------------------------------------------------------------------
  static void variable_default(parm_emi_signal_t* rec);
  static void variable_check(parm_emi_signal_t* rec);
  // Keys "signal_idx:" .. "signal_search_range:". 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_emi_signal_t* rec);
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_emi_signal_t* rec);

  const std::string& get_des_sig_str() const { return m_des_sig_str; }
  const std::string& get_peak_num_str() const { return m_peakNum; }
  const std::string& get_subrange_num_str() const { return m_subrangeNum; }

  emi_record_t* m_emiParm;
  parm_emi_signal_t* m_sig_t;

 private:
  struct list_t {
    signal_data_t pts[EMI_SIG_MAX];
    uint32_t count;
  };

  std::recursive_mutex& list_lock() const { return m_lock; }
  void select_locked(uint32_t v);
  void changed() { set_update(1); }
  void clearSignal(uint32_t i);
  static void clearPointData(emi_point_t* pts);
  uint32_t range_of(double f) const;
  void fill_range(signal_data_t& e, double f) const;
  static bool searchPeak(const emi_search_in& in, mtd_emi_result* rst, bool with_limits, emi_found_sig_t* out);
  static bool searchSubrange(const emi_search_in& in, mtd_emi_result* rst, emi_found_sig_t* out);
  static sig_info_t calSigInfo(const emi_search_in& in, mtd_emi_result* rst, int32_t S, int32_t E, double* mean,
                               bool* valid, bool with_limits);
  static void initSigPoint(const emi_search_in& in, emi_point_t* p, uint32_t trace, double f, float a, bool valid);
  void measSigCommon(const mtd_emi_result* rst, uint32_t s);
  std::string table_text(bool sigtab) const;
  std::string header_line() const;
  int read_rows(FILE* fp, bool sigtab);
  int read_detectors(FILE* fp);

  mutable std::recursive_mutex m_lock;
  std::mutex mutex_update;
  std::unique_ptr<list_t> m_sig_data;
  uint32_t m_update = 0;
  std::vector<int32_t> m_zoomFlag;
  double zoom_base_start = 0, zoom_base_stop = 0;
  std::string m_des_sig_str, m_peakNum, m_subrangeNum;
  static parm_emi_signal* pInstance;
};

// The common markers of a mode: up to ten markers, one of them current, each off, normal, delta (relative
// to a reference marker) or fixed (holding the amplitude it had when it was fixed); the read-out of each
// marker from every measurement result; and the texts the charts and tables show.
//
// Mode classes derive from parm_marker and hook into the setters through the protected operations and
// the overridable range and text operations.
//
// x positions are absolute: Hz, or seconds in zero span, or a point number. Setters return 0, -169 for a
// clamped amplitude, -22 for a value that is not a number (or, for x and user entries, not finite) and for
// a marker index the record does not hold; nothing changes then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "parameter/base/parm_base.h"

struct mtd_result_t;

enum marker_type_t : uint8_t {
  MARKER_TYPE_CLOSE = 0,  // off
  MARKER_TYPE_NORMAL = 1,
  MARKER_TYPE_DELTA = 2,
  MARKER_TYPE_FIX = 3,
  MARKER_TYPE_NUM = 4,
};

// x kinds of a marker's axis.
enum meas_x_t : uint8_t {
  MEAS_X_FREQ = 0,
  MEAS_X_TIME = 1,
  MEAS_X_NUM = 2,  // any other
};

// y kinds of a marker's amplitude.
enum amp_y_t : uint8_t {
  AMP_MAG_LOG = 0,
  AMP_MAG_LIN = 1,
  AMP_VOL_LOG = 2,
  AMP_VOL_LIN = 3,
  AMP_PCT_LOG = 4,
  AMP_PCT_LIN = 5,
  AMP_FREQ_LOG = 6,
  AMP_FREQ_LIN = 7,
  AMP_DEG_LOG = 8,
  AMP_DEG_LIN = 9,
  AMP_NUM_LOG = 10,
  AMP_NUM_LIN = 11,
  AMP_TYPE_NUM = 12,
};

// Scale kinds of a marker's x axis.
enum mrk_scl_t : uint8_t {
  MRK_SCL_FREQ = 0,
  MRK_SCL_PERIOD = 1,
  MRK_SCL_TIME = 2,
  MRK_SCL_INVTM = 3,
};

constexpr uint8_t MARKER_MAX = 10;  // the most markers any mode has

// Head of every mode marker record, followed there by the mode's MkSetData_t.
struct parm_marker_t {
  uint8_t curMarker;  // below mrk_num
  uint8_t mrk_num;
  bool table;  // marker table shown
};
static_assert(sizeof(parm_marker_t) == 3, "stored record");

// One marker's stored settings.
struct MkSetData_t {
  uint8_t type;    // marker_type_t
  uint8_t ref_mk;  // reference marker of a delta marker
  uint8_t ref_tr;  // trace the marker reads
  bool lines_ena;  // marker lines shown
  float y_val;     // amplitude of a fixed marker; +infinity: not fixed yet
  double x_arg;    // absolute x position
};
static_assert(sizeof(MkSetData_t) == 16 && offsetof(MkSetData_t, y_val) == 4 && offsetof(MkSetData_t, x_arg) == 8,
              "stored record");

// One marker's read-out, not stored.
struct run_marker {
  MkSetData_t* param = nullptr;
  uint8_t x_type = MEAS_X_FREQ;  // meas_x_t
  int32_t x_pos = 0;             // point in the current sweep; -1 left of it, the point count right of it
  double x_val = 0;              // x used by the last read-out
  double x_val_dis = 0;          // x shown (relative to the reference for a delta marker)
  std::string x_str, x_str_pre;
  uint8_t y_type = AMP_MAG_LOG;  // amp_y_t
  double y_val = 0;              // amplitude read; +infinity before the first read-out
  double y_val_dis = 0;          // amplitude shown (difference to the reference for a delta marker)
  std::string y_str;
  // The n-dB bandwidth and the band function's figure are not a number until a result measured them.
  uint32_t ndb_pos[2] = {0, 0};  // n-dB bandwidth points (mode classes)
  double ndb_bw = std::numeric_limits<double>::quiet_NaN();
  std::string ndb_str;
  double band_left = 0, band_right = 0;  // band function edges (mode classes)
  double func_val = std::numeric_limits<double>::quiet_NaN();
  std::string func_str;
};

class parm_marker : public parm_base {
 public:
  // list: the mode's markers; count: how many the record holds (at most ten are used).
  parm_marker(parm_marker_t* rec, MkSetData_t* list, uint8_t count);
  virtual ~parm_marker();
  parm_marker(const parm_marker&) = delete;
  parm_marker& operator=(const parm_marker&) = delete;

  void variables_init() override;
  void update_str() override;

  // idx < 0: the current marker.
  virtual void set_ref_tr(uint8_t tr, int8_t idx);
  // Reads every marker off a result; 0.
  virtual int cal_marker(mtd_result_t* rst);
  virtual uint8_t get_scl_type(uint8_t idx);
  virtual uint8_t get_func_type(uint8_t idx);
  virtual std::string x_arg_to_str(uint8_t idx);
  virtual std::string y_arg_to_str(uint8_t idx, double y);
  virtual bool ref_vaild_check(uint8_t idx);
  // The x range a marker moves in now; each output only when its pointer is not null.
  virtual void get_meas_x(double* min, double* max, uint32_t* pts, uint8_t* x_type, uint8_t idx);
  virtual void get_meas_y(double* min, double* max, double* div, uint8_t* y_type, uint8_t idx);
  // The samples of the marker's trace in a result and their x range; null (and 0 points) when there are
  // none.
  virtual const float* get_result_x(const mtd_result_t* rst, double* min, double* max, uint32_t* pts, uint8_t idx);

  static parm_marker* getInstance();
  uint8_t get_cur_mrk() const { return marker->curMarker; }
  uint8_t get_mrk_num() const { return marker->mrk_num; }
  bool get_table() const { return marker->table; }
  bool* get_table_p() { return &marker->table; }
  const std::string& get_x_str() const { return str_x; }
  const std::string& get_y_str() const { return str_y; }
  std::string get_mrk_type(uint8_t idx) const;
  static const char* type_name(uint8_t type);

  void set_cur(uint8_t idx);
  void set_type(uint8_t type, int8_t idx);
  void set_ref_mk(uint8_t ref);
  void set_close_all();
  bool set_mkTable(bool on);
  bool set_lines_ena(bool on);
  int set_x_val(double x, std::string* out = nullptr);
  int set_y_val(double y, std::string* out = nullptr);
  int set_x_real(double x, int8_t idx);
  int set_y_real(double y, int8_t idx);
  void set_y_inv(int8_t idx);
  double set_x_dirkey_rule(double x, uint8_t idx, uint32_t key);
  double set_y_dirkey_rule(double y, uint8_t idx, uint32_t key);

  // Keypad and knob twins on the current marker.
  static int set_x_val(void* obj, double x, std::string* out);
  static int set_y_val(void* obj, double y, std::string* out);
  static int set_x_arg_dirkey(void* obj, uint32_t key);
  static int set_y_arg_dirkey(void* obj, uint32_t key);
  // Frequency-offset listener: the texts follow.
  static int sync_mrk_with_ofs(void* obj, double value);

  // A frequency rounded to the display resolution of a span: to 10^max(0, floor(log10(span)) - 3) Hz.
  static double freq_corr_by_span(double freq, double span);

  // ---- SCPI twins (defined with the command tables), on the current marker -------------------------
  static int set_mkr(void* obj, double idx);
  static int set_type(void* obj, double type);
  static int set_mkr_ampt(void* obj, double y);
  static int set_lineEn(void* obj, double on);
  static int set_tableEn(void* obj, double on);
  static int set_closeAll(void* obj, double value);
  static double get_mkr(void* obj);
  static double get_type(void* obj);
  static double get_trace(void* obj);
  static double get_ref(void* obj);
  static double get_lineEn(void* obj);
  static double get_tableEn(void* obj);

  // Keys "marker_cur_idx:", "marker_num:", "marker_table:", then per marker "marker[i]_type:",
  // "marker[i]_ref:", "marker[i]_trace:", "marker[i]_line:", "marker[i]_x:", "marker[i]_y:".
  // 0, or -5 at the first key not written.
  [[nodiscard]] static int save_state(FILE* fp, const parm_marker_t* rec, const MkSetData_t* list);
  // Reads the same keys. cap: how many markers the record holds; a stored count above it loads cap
  // markers and stores cap as mrk_num. 0, or -5 at the first missing key (what was read stays). No bounds.
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_marker_t* rec, MkSetData_t* list,
                                      uint8_t cap);
  static void default_variable(parm_marker_t* rec, MkSetData_t* list, uint8_t count);
  static void check_variable(parm_marker_t* rec, MkSetData_t* list, uint8_t mrk_count, uint8_t trace_count);

  parm_marker_t* marker;
  MkSetData_t* mrk_list;
  MkSetData_t* mrk_cur;
  run_marker* run_cur;
  run_marker run_list[MARKER_MAX];

 protected:
  // Hooks for the mode classes; nothing in this class.
  virtual void set_cur_extra(uint8_t idx) { (void)idx; }
  virtual void set_type_extra(uint8_t old_type, uint8_t new_type, uint8_t idx) {
    (void)old_type, (void)new_type, (void)idx;
  }
  virtual void set_ref_tr_extra(uint8_t tr, uint8_t idx) { (void)tr, (void)idx; }
  virtual void set_close_all_extra() {}
  // May change the entered x; its result is the entry's result.
  virtual int set_x_process(double* x) {
    (void)x;
    return 0;
  }
  virtual void set_x_extra(double x, uint8_t idx) { (void)x, (void)idx; }
  // pt: the point the marker read, -1 when the result had none.
  virtual void cal_extra(mtd_result_t* rst, uint8_t idx, int32_t pt) { (void)rst, (void)idx, (void)pt; }

  // idx modulo the marker count (0 without markers).
  uint8_t mod_idx(unsigned idx) const;
  // The level marker idx shows: the held level of a fixed marker, else the level it read last (+infinity
  // before its first reading). The stored amplitude of a marker that is not fixed is no level.
  double level_shown(uint8_t idx) const;
  // An index that addresses a marker unchanged: negative means the current one; -1 when the record
  // holds no such marker.
  int real_idx(int8_t idx) const;
  uint8_t ref_of(uint8_t idx) const { return mod_idx(mrk_list[idx].ref_mk); }
  // Makes marker ref a fixed copy of marker idx (settings and read-out), keeping ref's own reference.
  void fix_copy(uint8_t ref, uint8_t idx);

  std::string str_x, str_y;
  static parm_marker* pInstance;

 private:
  void read_marker(mtd_result_t* rst, uint8_t idx);
  static void sweep_time_changed();
  // The sweep object's time and points, kept out of the read-out's unit: its sweep-type names clash with
  // those of the result records there.
  static double sweep_time();
  static uint32_t sweep_points();
};

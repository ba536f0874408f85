// The common measurement settings of a mode: the selected measurement, averaging, the display line and
// the six limit lines with their pass/fail test.
//
// Levels in dBm, differences in dB, frequencies in Hz. Setters return 0, -169 when the value was clamped
// (the output text, when given, then receives the text of the value stored) or -22 for a value that is
// not a number (nothing changes).
//
// Limit-line indices: a negative index, or one at or above limit_num, addresses the selected line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "method/mtd_ll.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_limit.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_trace.h"

struct mtd_result_t;

enum avg_type_t : uint8_t {
  AVG_VOLTAFE = 0,  // voltage
  AVG_POWER = 1,
  AVG_LOG_PWR = 2,
  AVG_TYPE_MAX = 2,
};

enum avg_mode_t : uint8_t {
  AVG_EXPONNENTIAL = 0,
  AVG_REPEAT = 1,
};

struct parm_meas_avg_t {
  uint16_t times;  // averaging count, 1 .. 999
  bool enable;
  uint8_t type;  // avg_type_t
  bool mode;     // avg_mode_t
};
static_assert(sizeof(parm_meas_avg_t) == 6 && offsetof(parm_meas_avg_t, enable) == 2 &&
                  offsetof(parm_meas_avg_t, type) == 3 && offsetof(parm_meas_avg_t, mode) == 4,
              "stored record");

// Head of every mode measurement record.
struct parm_meas_t {
  uint8_t meas_opt;  // selected measurement; its values belong to the mode
  bool avg_auto;
  parm_meas_avg_t avg;
  bool displayLine;
  uint8_t limit_idx;  // selected limit line, 0 .. 5
  uint8_t limit_num;  // limit lines of the mode, at most 6
  bool limit_test;
  amp_t display_dbm;  // display line level
  parm_limit_t limits[LIMIT_LINE_MAX];
};
static_assert(sizeof(parm_meas_t) == 160 && offsetof(parm_meas_t, avg) == 2 &&
                  offsetof(parm_meas_t, displayLine) == 8 && offsetof(parm_meas_t, display_dbm) == 12 &&
                  offsetof(parm_meas_t, limits) == 16,
              "stored record");

class parm_meas : public parm_base {
 public:
  // mode_has_ampt: false for a mode without an amplitude object (VSA), whose power texts are then in dBm;
  // with it, a missing amplitude object is a fault and is logged.
  explicit parm_meas(parm_meas_t* rec, bool mode_has_ampt = true);
  virtual ~parm_meas();
  parm_meas(const parm_meas&) = delete;
  parm_meas& operator=(const parm_meas&) = delete;

  void update_str() override;
  virtual void measure_select(uint8_t meas);
  virtual void measure_preset();
  virtual void set_avgType(uint32_t type);
  // The line's level at f between an earlier point a and a later point b, x offset dx applied.
  virtual double get_limit_ampt(const sa_pt_t* b, const sa_pt_t* a, double f, double dx);

  static parm_meas* getInstance();
  const std::string& get_avg_num_str() const { return str_avg_num; }
  const std::string& get_display_str() const { return str_display; }
  const std::string& get_limit_mar_str() const { return str_limit_mar; }
  const std::string& get_limit_x_ofs_str() const { return str_limit_x_ofs; }
  const std::string& get_limit_y_ofs_str() const { return str_limit_y_ofs; }
  const std::string& get_limit_save_name() const { return limit_save_name; }

  // ---- measurement, averaging, display line ----------------------------------------------------------
  static void measure_select(void* obj, uint8_t meas);
  static void measure_preset(void* obj);
  bool set_avg_auto(bool on);
  bool set_avg_enable(bool on);
  int set_avg_num(double count, std::string* out = nullptr);
  static int set_avg_num(void* obj, double count, std::string* out);
  static int avgnum_dirkey_rule(int32_t count, uint32_t key);
  static int set_avg_num_dirkey(void* obj, uint32_t key);
  bool set_DisplayLineSW(bool on);
  int set_DisplayLine(double dbm, std::string* out = nullptr);
  static int set_DisplayLine(void* obj, double dbm, std::string* out);
  static int OnKey_DisplayLine(void* obj, uint32_t key);
  // Chart dragging by amount (dB, or volts on a linear scale); a null object means the active one.
  static int set_displayline_vec(void* obj, double amount, bool log);
  // Amplitude-offset listener: the display line follows the change (dB); the limit lines do not.
  static int sync_ampt_with_ofs(void* obj, double change);

  // ---- limit lines -----------------------------------------------------------------------------------
  uint8_t get_limit_num() const { return meas_str->limit_num; }
  void limit_close_all();
  bool limit_set_test(bool on);
  void limit_select(uint32_t idx);
  void limit_trace_select(uint32_t trace, int8_t idx);
  bool limit_set_ena(bool on, int8_t idx);
  bool limit_set_type(bool lower, int8_t idx);
  bool limit_set_marena(bool on, int8_t idx);
  int limit_set_mar(double db, std::string* out, int8_t idx);
  int limit_set_x_ofs(double hz, std::string* out, int8_t idx);
  int limit_set_y_ofs(double db, std::string* out, int8_t idx);
  static int limit_set_mar(void* obj, double db, std::string* out);
  static int limit_set_x_ofs(void* obj, double hz, std::string* out);
  static int limit_set_y_ofs(void* obj, double db, std::string* out);
  static int limit_set_mar_dirkey(void* obj, uint32_t key);
  static int limit_set_x_ofs_dirkey(void* obj, uint32_t key);
  static int limit_set_y_ofs_dirkey(void* obj, uint32_t key);
  // Folds the line's offsets into its points and stores them.
  void limit_apply_ofs(int8_t idx);
  // Copies the points of line src (0 .. limit_num - 1) over those of line dst.
  void limit_copy_from(int8_t src, int8_t dst);
  void limit_del_all();
  // The line SCPI addresses: 0, or -1 (then the selected one) for an index at or above limit_num.
  int set_scpi_limit_index(uint8_t idx);
  static int set_limitDel(void* obj, double value);
  // Replaces the points of a line with at most 100 points, in the order given.
  static void set_limit_data(void* obj, uint8_t line, const sa_pt_t* pts, uint8_t count);
  static mtd_ll_t* get_limit_data(void* obj, uint8_t line);

  // ---- SCPI twins (defined with the command tables) ------------------------------------------------
  static int set_avg_num(void* obj, double count);
  static int set_avgType(void* obj, double type);
  static int ena_avg(void* obj, double on);
  static int set_dispLineSw(void* obj, double on);
  static int set_DisplayLine(void* obj, double dbm);
  static int set_limit(void* obj, double idx);
  static int set_limitTest(void* obj, double on);
  // The line remote commands address (limit_idx_scpi).
  static int set_limitEn(void* obj, double on);
  static int set_limitTrace(void* obj, double trace);
  static int set_limitMarEn(void* obj, double on);
  static int set_limit_mar(void* obj, double db);
  static int set_limitType(void* obj, double lower);
  static int set_limitCopy(void* obj, double from);
  static int set_limit_x_ofs(void* obj, double hz);
  static int set_limit_y_ofs(void* obj, double db);
  static int set_limitDelAll(void* obj, double value);
  static double get_avg_num(void* obj);
  static double get_avgType(void* obj);
  static double get_avg_state(void* obj);
  static double get_dispLineSw(void* obj);
  static double get_dispLine(void* obj);
  static double get_limit(void* obj);
  static double get_limitTest(void* obj);
  static double get_limitEn(void* obj);
  static double get_limitTrace(void* obj);
  static double get_limitMar(void* obj);
  static double get_limitMarEn(void* obj);
  static double get_limitType(void* obj);
  static double get_limitXOfs(void* obj);
  static double get_limitYOfs(void* obj);

  // The limit test of one result against every line that is on and whose trace is shown. traces: the
  // mode's trace attributes; lines on a trace the active trace object does not have, or on a trace with no
  // measured point yet, are not tested.
  static void limit_mtd_data(parm_meas* meas, const mtd_result_t* rst, const parm_trace_obj* traces);
  // One level against one line (points in ascending frequency).
  limit_rst_t limit_check(const mtd_ll_t* pts, double f, float level, double dx, float dy, bool lower,
                          bool margin_on, float margin, float* diff);
  // The line's level at f between an earlier point a and a later point b, as owner interpolates it.
  using limit_amp_fn = double (*)(const void* owner, const sa_pt_t* b, const sa_pt_t* a, double f, double dx);
  // limit_check over any line's points (a copy taken where the line is guarded), interpolated by amp.
  static limit_rst_t limit_check_on(const mtd_ll_t* pts, double f, float level, double dx, float dy, bool lower,
                                    bool margin_on, float margin, float* diff, limit_amp_fn amp, const void* owner);
  static limit_rst_t limit_compare(bool lower, float level, float limit, bool margin_on, float margin, float* diff);

  // ---- record ----------------------------------------------------------------------------------------
  // Keys "meas_option:" .. and per limit line "meas_limit[i]_ena:" .. "meas_limit[i]_y_ofs:".
  // 0, or -5 at the first key not written / not found.
  [[nodiscard]] static int save_state(FILE* fp, const parm_meas_t* rec);
  // A stored limit count above 6 loads 6 lines and stores 6.
  [[nodiscard]] static int load_state(const char* buff, size_t size, parm_meas_t* rec);
  // Keys "meas[<name>]_avg_times:", "_avg_ena:", "_avg_type:", "_avg_mode:".
  [[nodiscard]] static int save_state_avg(FILE* fp, const parm_meas_avg_t* avg, const char* name);
  [[nodiscard]] static int load_state_avg(const char* buff, size_t size, parm_meas_avg_t* avg, const char* name);
  static void variable_default(parm_meas_t* rec, uint8_t meas, uint8_t limit_num, uint8_t trace_num);
  static void variable_check(parm_meas_t* rec);
  static void variable_check(parm_meas_avg_t* avg);

  parm_meas_t* meas_str;
  mtd_ll_t limit_pt_ll[LIMIT_LINE_MAX];
  limit_rst_t limit_trace_rst[TRACE_MAX];
  limit_rst_t limit_test_rst = LIMIT_OFF;
  uint8_t limit_idx_scpi = 0;

 protected:
  // The line an index addresses (0 .. 5).
  uint8_t line_at(int8_t idx) const;
  void limit_save(uint8_t line);

  // A power in the amplitude unit of the mode, or in dBm in a mode without an amplitude object.
  std::string power_text(double dbm) const;

  std::string str_avg_num, str_display, str_limit_mar, str_limit_x_ofs, str_limit_y_ofs;
  std::string limit_save_name;  // point-list name of the limit lines; set by the mode class
  static parm_meas* pInstance;

 private:
  const bool has_ampt;  // the mode has an amplitude object
};

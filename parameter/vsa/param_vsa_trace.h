// The four trace windows of the VSA mode: which data kind each shows in which display format, and the
// Y reference and scale remembered for every data kind and format.
//
// Window indices below 0 mean the current window. Y setters return 0, -169 when the value was clamped to
// the range of the window's kind and format (the output text, when given, then receives the text of the
// value stored) or -22 for a value that is not a number (nothing changes). Y values change only the
// display: no hardware update.
#pragma once

#include <cstdint>
#include <string>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_trace.h"
#include "parameter/mode_records/mode_layout.h"

constexpr uint8_t VSA_WINDOW_NUM = 4;  // trace windows of the VSA mode

// x axis kinds of a VSA window.
enum vsa_x_kind_t : uint8_t {
  VSA_X_FREQ = 0,
  VSA_X_TIME = 1,
  VSA_X_SYMBOL = 2,
};

// Y unit kinds of a VSA window; the mode window picks its keypad from them.
enum vsa_y_kind_t : uint8_t {
  VSA_Y_DBM = 0,
  VSA_Y_DBVPK = 2,
  VSA_Y_VOLT = 3,
  VSA_Y_PERCENT = 5,
  VSA_Y_DEGREE = 9,
  VSA_Y_DB = 10,
  VSA_Y_NUMBER = 11,
};

// Axis kinds and Y ranges of one data kind in one format.
struct vsa_trace_attr {
  uint8_t x_type;  // vsa_x_kind_t
  uint8_t y_type;  // vsa_y_kind_t
  struct {
    double dft, max, min;
  } ref, div;
};

class param_vsa_trace : public parm_trace {
 public:
  explicit param_vsa_trace(param_vsa_trace_t* rec);
  ~param_vsa_trace() override;

  void variables_init() override;
  // An index of trace_num or more is ignored.
  void trace_select(uint8_t idx) override;

  // The current window's data kind (0 .. 10) and format (0 .. 7); larger values are ignored.
  void data_select(uint8_t d);
  void format_select(uint8_t f);
  // Axis kinds, Y reference and scale and their texts of a window from its data kind and format.
  void y_attr_init(int idx);
  void y_str_init(int idx);

  int set_y_ref(double v, std::string* out = nullptr, int idx = -1);
  int set_y_div(double v, std::string* out = nullptr, int idx = -1);
  const std::string& get_str_y_ref(int idx) const { return str_y_ref[window(idx)]; }
  const std::string& get_str_y_div(int idx) const { return str_y_div[window(idx)]; }

  // What a window shows; idx below 0 or beyond the windows: the current one.
  const vsa_trace_obj& window_obj(int idx) const { return tr_list_vsa[window(idx)]; }
  uint8_t window(int idx) const;

  // Keypad twins on the current window.
  static int set_ref(void* obj, double v, std::string* out);
  static int set_div(void* obj, double v, std::string* out);
  // Knob and arrow keys on the current window: 17/18 a division up or down, 19/20 a tenth of one.
  static int set_ref_dirkey(void* obj, uint32_t key);
  // 17/18 the next 1-2-5 value; 19 below 1 adds 0.1, with tenths rounds up to the next whole value, whole
  // adds 1; 20 at most 1 subtracts 0.1, with tenths rounds down, whole subtracts 1.
  static int set_div_dirkey(void* obj, uint32_t key);
  static double div_dirkey_rule(double div, uint32_t key);

  // Texts of a reference (mag) and a scale (div) in the unit of a data kind and format; either output may
  // be null.
  static void get_y_str(uint8_t data, uint8_t fmt, double mag, std::string* out_mag, double div,
                        std::string* out_div);
  // Text of an x value: kind 0 a frequency, 1 a time, 2 symbols; any other kind an empty text.
  static void get_x_str(uint8_t kind, double x, std::string* out);
  static std::string x_str(uint8_t kind, double x);

  static void variable_check(param_vsa_trace_t* rec);
  static void variable_default(param_vsa_trace_t* rec);

  static const vsa_trace_attr trace_ref_dft[VSA_DATA_NUM][VSA_FMT_NUM];

  param_vsa_trace_t* tr_str_vsa;
  vsa_trace_obj* tr_list_vsa = nullptr;
  vsa_trace_obj* tr_cur_vsa = nullptr;
  amp_ref_t y_ref[VSA_WINDOW_NUM] = {};
  uint8_t y_type[VSA_WINDOW_NUM] = {};
  uint8_t x_type[VSA_WINDOW_NUM] = {};
  std::string str_y_ref[VSA_WINDOW_NUM], str_y_div[VSA_WINDOW_NUM];

 private:
  // Stores a Y value of a window clamped to the range lim, in its slot of the window and of the record.
  int set_y_value(double v, std::string* out, int idx, bool is_div);
};

// The pop-up numeric keypad through which a setting's value is typed.
//
// A title, an entry line that shows the current value as a grey hint, fifteen keys and up to four unit
// keys of the value's unit kind. ENTER or a unit key converts the number with the unit into the setter's
// base unit (hertz, seconds, dBm, volts, watts, dB, a fraction or a plain number) and calls the setter; a
// clamped value (-169) is reported in a pop-up message. The text form hands the typed text to a text
// setter unchanged.
//
// At most one keypad exists; it lives on the top layer, owns itself (it deletes itself when it closes),
// can be dragged by its frame, opens where the last one was left, and closes when a touch is released
// outside it. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"
#include "ui/base/window.h"

// Number setter in keypad form: stores the value (clamped), returns 0, -169 when it clamped (text gets the
// text of the value set) or another negative code.
typedef int (*set_dlb_cb_t)(void* data, double value, std::string* text);
// Text setter.
typedef int (*set_str_cb_t)(void* data, std::string text);
// Refresh callback run after a value was applied.
typedef void (*ui_ref_cb_t)(void* data);

// One unit key: the text shown and the factor to the base unit.
struct _unit_attr_t {
  std::string str;
  double ratio;
  bool operator==(const std::string& s) const { return str == s; }
};

class dialog_keypad : public window {
  friend struct dialog_keypad_probe;

 public:
  enum kp_unt_tp_t : unsigned {
    KEYPAD_UNIT_dBm = 0,
    KEYPAD_UNIT_dBmV = 1,
    KEYPAD_UNIT_dBuV = 2,
    KEYPAD_UNIT_V = 3,
    KEYPAD_UNIT_W = 4,
    KEYPAD_UNIT_VOL = 5,
    KEYPAD_UNIT_WATT = 6,
    KEYPAD_UNIT_FREQ = 7,
    KEYPAD_UNIT_FREQ_LOG = 8,
    KEYPAD_UNIT_TIME = 9,
    KEYPAD_UNIT_UTIME = 10,
    KEYPAD_UNIT_dB = 11,
    KEYPAD_UNIT_IP = 12,
    KEYPAD_UNIT_PCT = 13,
    KEYPAD_UNIT_PCT_LOG = 14,
    KEYPAD_UNIT_NUM = 15,
    KEYPAD_UNIT_NONE = 255,
  };

  // Number keypad for object p (a menu item's value button). place: the current value text (the hint,
  // and its unit word is the default unit). align 0 opens it where the last keypad was left; any other
  // alignment places it at p, kept on the screen.
  dialog_keypad(lv_obj_t* p, std::string title, std::string place, kp_unt_tp_t unit, set_dlb_cb_t set_func,
                void* set_data, ta_insert_cb_t rule, lv_align_t align);
  // Text keypad (no units): ENTER hands the typed text to set_func.
  dialog_keypad(lv_obj_t* p, std::string title, std::string place, set_str_cb_t set_func, void* set_data,
                ta_insert_cb_t rule, lv_align_t align);
  ~dialog_keypad() override;

  void build() override;

  // The open keypad's entry becomes the one character c, or the text.
  static void text_line_add(char c);
  static void set_text(const char* text);
  // The setter (and the unit conversion before it) runs under the parameter model's lock, as every action
  // of the screen on settings does (parm_model_dispatch): for a keypad that writes settings. Off by default.
  void set_model_dispatch() { model_dispatch_ = true; }
  // Sets the open keypad's refresh callback.
  static void add_ui_callback(ui_ref_cb_t cb, void* p);
  // Closes the open keypad; with reset_focuse its opener gets the key focus back.
  static void keypad_close(bool reset_focuse);
  static void keypad_hidden();
  static double str_to_double(std::string text);

  // The open keypad, null when none.
  static dialog_keypad* instance;
  // Where the next keypad opens (initially 530, 100).
  static lv_point_t pad_pos;

  static const std::vector<_unit_attr_t> unit_dbm_tab, unit_dbmv_tab, unit_dbuv_tab, unit_vol_tab, unit_watt_tab,
      unit_freq_tab, unit_freq_log_tab, unit_time_tab, unit_mtime_tab, unit_db_tab, unit_pct_tab,
      unit_pct_log_tab, unit_num_tab, unit_null_tab;

 protected:
  void constructor(lv_obj_t* p, std::string title, std::string place, ta_insert_cb_t rule, lv_align_t align);
  void unit_srt_init(kp_unt_tp_t unit);
  void keypad_enter(std::string text, const char* unit);
  double power_arg_handle(double value, const char* unit);
  double freq_log_arg_handle(double value, const char* unit);
  double pct_log_arg_handle(double value, const char* unit);
  double normal_arg_handle(double value, const char* unit);

  static void pad_drag_event_handler(lv_event_t* e);
  static void btn_close_event_handler(lv_event_t* e);
  static void btn_num_event_handler(lv_event_t* e);
  static void edit_event_handler(lv_event_t* e);
  static void toplayer_release_event(lv_event_t* e);

  std::string wnd_title;
  std::string edit_back;
  kp_unt_tp_t unit_type = KEYPAD_UNIT_NONE;
  set_dlb_cb_t set_dbl_cb = nullptr;
  set_str_cb_t set_str_cb = nullptr;
  ta_insert_cb_t insert_rule = nullptr;
  void* set_func_usrdt = nullptr;
  ui_ref_cb_t ui_ref_cb = nullptr;
  void* ui_ref_usrdt = nullptr;
  lv_obj_t* call_obj = nullptr;
  lv_obj_t* text_line = nullptr;
  const std::vector<_unit_attr_t>* unit_arrays = nullptr;
  std::string default_unit;

 private:
  bool model_dispatch_ = false;
  void place_at(lv_obj_t* p, lv_align_t align);
};

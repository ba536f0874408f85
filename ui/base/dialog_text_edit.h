// One line of text (a file or folder name) typed with an on-screen keyboard; OK hands the text to the
// caller. The keyboard shows when the text area is touched, never for the front-panel keys.
//
// One text dialog exists at a time: a new one deletes the open one without calling its OK callback. GUI
// thread only.
#pragma once

#include <string>

#include "lvgl.h"
#include "ui/base/window.h"

class dialog_text_edit : public window {
  friend struct dialog_text_probe;

 public:
  typedef void (*enter_exec_cb_t)(void* data, std::string text);

  // back_str: the greyed placeholder of the empty text area; char_cb: the character rule.
  dialog_text_edit(std::string title, std::string back_str, ta_insert_cb_t char_cb, enter_exec_cb_t enter_cb,
                   void* data);
  ~dialog_text_edit() override;

  void build() override;
  // Replaces the text (the old name when renaming).
  void set_text(const char* text);

  static dialog_text_edit* get_instance() { return instance; }

  static void text_edit_event(lv_event_t* e);
  static void close_btn_clicked_event(lv_event_t* e);
  static void clear_btn_clicked_event(lv_event_t* e);
  static void enter_btn_clicked_event(lv_event_t* e);

 protected:
  static dialog_text_edit* instance;

  std::string wnd_title;
  std::string back_str;
  ta_insert_cb_t char_rule_cb = nullptr;
  enter_exec_cb_t enter_cb = nullptr;
  void* enter_cb_data = nullptr;
  lv_obj_t* text_edit = nullptr;
  lv_obj_t* keyboard = nullptr;
};

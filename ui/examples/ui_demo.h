// The demo screens of the window framework: one menu item of every kind that can be built, the keypad
// open on a frequency item, and each dialog. Built on the active screen and the top layer of a display
// that window::init (or a test display with window::init_ui) set up.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/base/menu_item.h"

struct ui_demo_t {
  lv_obj_t* columns[2] = {nullptr, nullptr};
  std::vector<menu_item*> items;  // in kind order, LABEL first
  menu_item* freq = nullptr;      // the STR_BTN item the keypad opens on
  // The values the items show.
  std::string label_text = "-20.00 dBm";
  std::string freq_text = "1.000000 GHz";
  std::string span_text = "10.000 MHz";
  bool att_auto = true;
  bool ref_on = false;
  bool filter_on = true;
  uint8_t det = 1;
  uint8_t trace = 2;
  uint8_t avg_type = 1;
  uint8_t mode = 5;
};

// Two columns of items on scr, one item of each buildable kind.
void ui_demo_items(lv_obj_t* scr, ui_demo_t* d);
// Gives the frequency item the focus and opens its keypad (where the last keypad was left).
void ui_demo_keypad(ui_demo_t* d);
// Deletes the items and their columns (and an open keypad).
void ui_demo_free(ui_demo_t* d);

void ui_demo_confirm();
// A file chooser on a folder.
void ui_demo_chooser(const std::string& folder);
// The image viewer on a picture file.
void ui_demo_viewer(const std::string& file);
// A progress dialog at the percentage: the bar form, or the spinner.
void ui_demo_progress(std::atomic<int>* pct, bool spinner);
void ui_demo_text();
// Deletes every open dialog and the keypad.
void ui_demo_close_dialogs();

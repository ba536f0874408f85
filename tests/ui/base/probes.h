// Read access to the framework's internals for the tests (the classes name these as friends).
#pragma once

#include <string>

#include "ui/base/dialog_keypad.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/base/dialog_text_edit.h"
#include "ui/base/menu_item.h"

struct menu_item_probe {
  static lv_obj_t* btn(menu_item* m) { return m->btn; }
  static lv_obj_t* btn_bool(menu_item* m) { return m->btn_bool; }
  static lv_obj_t* matrix(menu_item* m) { return m->btn_matrix; }
  static lv_obj_t* list(menu_item* m) { return m->item_list; }
  static lv_obj_t* label_name(menu_item* m) { return m->label_name; }
  static lv_obj_t* label_value(menu_item* m) { return m->label_value; }
  static const char* map(menu_item* m, int i) { return m->btn_map[i]; }
  static const std::vector<std::string>& options(menu_item* m) { return m->options_str; }
  static menu_item::item_clk_cb_t clicked(menu_item* m) { return m->item_clicked_exec; }
};

struct dialog_keypad_probe {
  static dialog_keypad::kp_unt_tp_t unit(dialog_keypad* k) { return k->unit_type; }
  static const std::vector<_unit_attr_t>* units(dialog_keypad* k) { return k->unit_arrays; }
  static const std::string& default_unit(dialog_keypad* k) { return k->default_unit; }
  static lv_obj_t* text_line(dialog_keypad* k) { return k->text_line; }
  static lv_obj_t* call_obj(dialog_keypad* k) { return k->call_obj; }
};

struct dialog_progress_probe {
  static lv_obj_t* bar(dialog_progress_bar* d) { return d->pct_bar; }
  static lv_obj_t* label(dialog_progress_bar* d) { return d->pct_label; }
};

struct dialog_text_probe {
  static lv_obj_t* text(dialog_text_edit* d) { return d->text_edit; }
  static lv_obj_t* keyboard(dialog_text_edit* d) { return d->keyboard; }
};

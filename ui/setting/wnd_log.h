// The log window: the process log newest first (level icon, running number, text, date and time) and one
// soft key that empties the log. The list is a snapshot taken when the window opens. GUI thread only.
#pragma once

#include "lvgl.h"
#include "method/logger.h"
#include "ui/base/wnd_base.h"
#include "ui/language/lg_def.h"

class wnd_log : public wnd_base {
 public:
  explicit wnd_log(wnd_base* parent);

  void language_init() override;
  void main_panel_build() override;
  void menu_panel_build() override;

  // Fills cont with one row per log entry, newest first, numbered from 1.
  static void log_item_update(lv_obj_t* cont);
  static void log_traverse(void* cont, Logger::log_t* log, int index);
  static lv_obj_t* log_item_create(lv_obj_t* cont);
  static void log_item_set(lv_obj_t* row, const Logger::log_t* log, int index);
  static void btn_clear_clicked_cb(menu_item* item, void* data);

  lv_obj_t* log_item_cont = nullptr;
  const lg_unit_t* page_items_name = nullptr;
  const lg_unit_t* menu_items_name = nullptr;
};

// The bar above the SA chart: the mode's title with the measurement (or the listen demodulation) on its
// second line, the run button, three columns of three settings that open pop-up panels, and the trace
// table (number, type and detector letter of each of the six traces) with its own pop-up.
//
// GUI thread only. Built at construction, refreshed by the window's 100 ms refresh.
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "parameter/base/parm_trace.h"
#include "ui/base/wnd_trace_top.h"

class wnd_spectrum;
class menu_item;
struct param_SA_t;

class wnd_sa_top : public wnd_trace_top {
 public:
  // trace: not used; the bar reads the traces through the window.
  explicit wnd_sa_top(wnd_spectrum* wnd, void* trace = nullptr);

  void refresh() override;
  std::string title_str_set() override;
  void param_table_set(std::string (*rows)[ROW_NUM], uint32_t cols) override;

  void trace_table_refresh();

  static void item_param1_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_param2_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_param3_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_trace_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_trace_sel_sync(menu_item* item, void* data);

 private:
  wnd_spectrum* wnd_sa = nullptr;
  mtd_result_t* mtd_rst = nullptr;
  param_SA_t* psa = nullptr;
  // The listen demodulation the title shows, so that a change of it alone renews the title.
  uint8_t demod_shown = 0;
};

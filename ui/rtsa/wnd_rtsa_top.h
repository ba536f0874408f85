// The bar above the RTSA views: the mode's title with the view on its second line, the run button, three
// columns of three settings that open pop-up panels, and the trace table (number, type and detector
// letter of each of the six traces) with its own pop-up, shown while a spectrum-type view has the focus.
//
// GUI thread only. Built at construction, refreshed by the window's 100 ms refresh.
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"
#include "measure/mtd_result.h"
#include "parameter/base/parm_trace.h"
#include "ui/base/wnd_trace_top.h"

class wnd_rtsa;
class menu_item;
struct param_RTSA_t;

class wnd_rtsa_top : public wnd_trace_top {
 public:
  // trace: not used; the bar reads the traces through the window.
  explicit wnd_rtsa_top(wnd_rtsa* wnd, void* trace = nullptr);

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
  wnd_rtsa* pwnd_rtsa = nullptr;
  mtd_rtsa_result_t* mtd_rst = nullptr;
  param_RTSA_t* prtsa = nullptr;
};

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
#include "ui/base/wnd_mode_top.h"

class wnd_rtsa;
class menu_item;
struct param_RTSA_t;

class wnd_rtsa_top : public wnd_mode_top {
 public:
  static constexpr uint8_t TRACES = 6;

  // trace: not used; the bar reads the traces through the window.
  explicit wnd_rtsa_top(wnd_rtsa* wnd, void* trace = nullptr);
  ~wnd_rtsa_top() override;

  void build() override;
  void refresh() override;
  std::string title_str_set() override;
  void param_table_set(std::string (*rows)[ROW_NUM], uint32_t cols) override;

  void trace_table_build();
  void trace_table_refresh();
  void trace_refr_selcet(uint8_t idx);
  void trace_refr_type(uint8_t idx, uint8_t type);
  void trace_refr_det(uint8_t idx, uint8_t det, bool math);
  void trace_refr_update(uint8_t idx, bool update);
  void trace_refr_display(uint8_t idx, bool display);

  static void item_param1_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_param2_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_param3_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_trace_opened_cb(menu_item* item, void* data, lv_obj_t* box);
  static void item_trace_sel_sync(menu_item* item, void* data);
  static void item_corr_sel_sync(menu_item* item, void* data);

  // For the tests and the result windows' neighbours: the table's labels and the title.
  lv_obj_t* get_title_lab() const { return title_lab; }
  lv_obj_t* get_param_lab(uint32_t col, uint32_t row) const { return param_labs[col][row]; }
  menu_item* get_param_item(uint32_t col) const { return col < COL_MAX ? param_item[col] : nullptr; }
  menu_item* get_trace_item() const { return trace_item; }
  lv_obj_t* get_lab_idx(uint8_t i) const { return i < TRACES ? lab_idx[i] : nullptr; }
  lv_obj_t* get_lab_typ(uint8_t i) const { return i < TRACES ? lab_typ[i] : nullptr; }
  lv_obj_t* get_lab_det(uint8_t i) const { return i < TRACES ? lab_det[i] : nullptr; }

 private:
  wnd_rtsa* pwnd_rtsa = nullptr;
  mtd_rtsa_result_t* mtd_rst = nullptr;
  param_RTSA_t* prtsa = nullptr;
  menu_item* trace_item = nullptr;
  lv_obj_t* lab_idx[TRACES] = {};
  lv_obj_t* lab_typ[TRACES] = {};
  lv_obj_t* lab_det[TRACES] = {};
};

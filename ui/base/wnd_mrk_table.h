// The marker table under a chart: one row per active marker (number, type or function, trace, scale, X and
// Y or function value) in two half-tables side by side. The row texts are rebuilt every second refresh and
// the halves written on alternate refreshes, so one refresh never writes all sixty cells.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"
#include "ui/base/window.h"
#include "ui/language/lg_def.h"

class parm_marker;

class wnd_markertab : public window {
  friend struct wnd_markertab_probe;

 public:
  static constexpr int COLS = 6;       // cells of a row in one half
  static constexpr int ROWS_MAX = 10;  // table rows (markers)

  // The table under parent for the marker object mrk: built, labelled and refreshed once.
  wnd_markertab(lv_obj_t* parent, parm_marker* mrk);
  ~wnd_markertab() override;

  void build() override;
  void refresh() override;
  void language_transform() override;

  static void item_set_text(lv_obj_t** labs, const std::string* strs);

 protected:
  lv_style_t label_style;
  lv_coord_t grid_col_dsc[13] = {};
  lv_coord_t grid_row_dsc[7] = {};
  // Rows 0 and 1: the header cells of the left and right half; rows 2..11: table rows 0..9.
  lv_obj_t* labs[12][COLS] = {};
  lv_obj_t* title = nullptr;
  parm_marker* mrk_cls = nullptr;
  uint8_t mrk_num = 0;
  uint8_t mrk_row = 0;
  const lg_unit_t* dis_str = nullptr;

  // Shared by every table (one is open at a time): the row texts, the active rows, the pass counter.
  static std::string row_str[ROWS_MAX][COLS];
  static uint8_t active_num;
  static uint8_t pass_cnt;

 private:
  void rows_rebuild();
};

// The peak table under a chart: up to 20 peaks (number, frequency or, in zero span, time, and power) in
// four column groups of five rows under a title. The row texts are rebuilt every fifth refresh and one
// group of four rows is written per refresh, so a refresh never writes all sixty cells; the texts and the
// cycle are shared by every table (one is open at a time), so a new table continues where the last one
// stopped. The SA and RTSA windows open it on their peak record.
//
// GUI thread only. The record belongs to the mode's peak object and outlives the window; a remote search
// rewrites it under wnd_mode::mode_lock() and the model's lock, so the table reads it under them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lvgl.h"
#include "parameter/base/parm_peak_table.h"
#include "ui/base/window.h"

class wnd_peaktab : public window {
 public:
  static constexpr int ROWS = int(MTD_PEAK_NUM);

  // The table under parent for the peak record data (an mtd_peak_t*): built, titled and refreshed once.
  wnd_peaktab(lv_obj_t* parent, void* data);
  ~wnd_peaktab() override;

  void build() override;
  void refresh() override;
  void language_transform() override;

  static void item_set_text(lv_obj_t** labs, std::array<std::string, 3> strs);

  // The cell of peak k (0..19), column c (0 number, 1 frequency or time, 2 power); the heading cells of
  // group g are heading(g, c).
  lv_obj_t* cell(int k, int c) const { return labels[4 + k][c]; }
  lv_obj_t* heading(int g, int c) const { return labels[g][c]; }

  // Shared by every table: the row texts, the refresh counter, the peaks found at the last rebuild.
  static std::array<std::array<std::string, 3>, MTD_PEAK_NUM>& pk_str();
  static uint8_t exe_cnt;
  static uint8_t pk_num;

 protected:
  mtd_peak_t* pmtdpeak = nullptr;
  lv_style_t label_style;
  lv_obj_t* labels[24][3] = {};
  lv_coord_t grid_col_dsc[13] = {};
  lv_coord_t grid_row_dsc[7] = {};

 private:
  void rows_rebuild(const mtd_peak_t* peaks, bool zero_span);
};

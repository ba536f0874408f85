// The 64-pixel bar at the top of a mode window's main panel: a two-line title (mode and measurement), the
// run-mode button that shows and toggles single or continuous sweep, and up to three columns of three
// parameter lines, whose values the mode's derived bar supplies.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "lvgl.h"
#include "ui/base/menu_item.h"
#include "ui/base/window.h"
#include "ui/language/lg_def.h"

class wnd_mode;

class wnd_mode_top : public window {
  friend struct wnd_mode_top_probe;

 public:
  static constexpr uint32_t COL_MAX = 3;
  static constexpr uint32_t ROW_NUM = 3;

  // cols: parameter columns (above 3 gives 3); init non-zero: built, made opaque and refreshed at once.
  wnd_mode_top(wnd_mode* mode_wnd, int cols, int init);
  ~wnd_mode_top() override;

  void build() override;
  void refresh() override;
  void language_transform() override;
  void language_init() override;
  // The title: the stored mode's name, a line feed, the measurement's name.
  virtual std::string title_str_set();
  // Fills rows[c][r] with the value of column c, row r; a value starting with '#' is shown with a leading
  // "#" before its title (set by hand, not coupled). The base leaves them empty.
  virtual void param_table_set(std::string (*rows)[ROW_NUM], uint32_t cols) { (void)rows, (void)cols; }

  void param_table_build();
  // Lays out a column box of three label lines (content-high, not growing) to fill a bar of bar_h pixels.
  static void three_lines(lv_obj_t* box, lv_coord_t bar_h);
  // Shows the title text in a font that lets all of its lines fit the bar.
  void show_title(const std::string& text);
  void param_table_refresh();
  static void cont_clicked_cb(lv_event_t* e);

 protected:
  const lg_unit_t* lg_top_unit = nullptr;
  uint32_t lg_mod_idx = 0;
  uint32_t lg_top_idx = 0;
  uint32_t lg_meas_idx = 0;
  lv_obj_t* title_lab = nullptr;
  lv_obj_t* cont_icon = nullptr;
  bool cont_state = false;
  uint8_t meas_opt = 255;
  uint32_t param_col_num = 0;
  menu_item* param_item[COL_MAX] = {};
  lv_obj_t* param_labs[COL_MAX][ROW_NUM] = {};
};

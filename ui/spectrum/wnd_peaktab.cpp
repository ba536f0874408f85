/*
 * Turns a peak record into text and feeds it to a grid of labels in slices, spreading one update
 * over five refreshes. refresh copies the record under the locks, rows_rebuild formats the copy at
 * the start of a cycle, and the refreshes up to the next rebuild take their rows from those texts.
 * The constructor runs build first, because the title and cell texts go into objects that build
 * creates.
 */
#include "ui/spectrum/wnd_peaktab.h"

#include <cmath>
#include <mutex>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_base.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/base/wnd_mode.h"
#include "ui/language/lg_pack.h"
#include "ui/language/lg_spectrum.h"

uint8_t wnd_peaktab::exe_cnt = 0;
uint8_t wnd_peaktab::pk_num = 0;

std::array<std::array<std::string, 3>, MTD_PEAK_NUM>& wnd_peaktab::pk_str() {
  static std::array<std::array<std::string, 3>, MTD_PEAK_NUM> rows = [] {
    std::array<std::array<std::string, 3>, MTD_PEAK_NUM> r;
    for (auto& row : r) row = {" ", " ", " "};
    return r;
  }();
  return rows;
}

wnd_peaktab::wnd_peaktab(lv_obj_t* parent, void* data) : window(parent), pmtdpeak(static_cast<mtd_peak_t*>(data)) {
  lv_style_init(&label_style);
  build();
  language_transform();
  refresh();
}

// close comes first because the labels refer to label_style by address; LVGL does not copy a
// style, so it must outlast its users.
wnd_peaktab::~wnd_peaktab() {
  close();
  lv_style_reset(&label_style);
}

void wnd_peaktab::build() {
  lv_obj_t* o = get_wnd();
  if (!o) return;
  lv_style_set_text_font(&label_style, &ft_weimihei_unicode_16);
  lv_style_set_text_align(&label_style, LV_TEXT_ALIGN_CENTER);
  lv_style_set_border_color(&label_style, window::color_border);
  lv_style_set_border_width(&label_style, 1);
  lv_style_set_border_side(&label_style, LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_LEFT);

  lv_obj_set_size(o, lv_pct(100), 200);
  lv_obj_set_style_border_width(o, 1, 0);
  lv_obj_set_style_border_side(o, LV_BORDER_SIDE_TOP, 0);

  lv_obj_t* title = lv_label_create(o);
  lv_obj_align(title, LV_ALIGN_TOP_LEFT, 0, 4);
  lv_obj_set_size(title, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_text_align(title, LV_TEXT_ALIGN_LEFT, 0);
  lv_obj_set_style_text_font(title, window::font_second, 0);

  // With four groups of 2 + 10 + 8 shares, a number column gets 2 of 80 parts, or 2.5 percent of
  // the width. Both descriptor arrays are members because LVGL keeps only their addresses.
  const lv_coord_t group[3] = {LV_GRID_FR(2), LV_GRID_FR(10), LV_GRID_FR(8)};
  for (int i = 0; i < 12; i++) grid_col_dsc[i] = group[i % 3];
  grid_col_dsc[12] = LV_GRID_TEMPLATE_LAST;
  for (int i = 0; i < 6; i++) grid_row_dsc[i] = LV_GRID_CONTENT;
  grid_row_dsc[6] = LV_GRID_TEMPLATE_LAST;

  lv_obj_t* table = lv_obj_create(o);
  lv_obj_align_to(table, title, LV_ALIGN_OUT_BOTTOM_LEFT, 0, 10);
  lv_obj_set_size(table, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_pad_all(table, 0, 0);
  lv_obj_set_style_pad_gap(table, 0, 0);
  lv_obj_set_style_border_width(table, 0, 0);
  lv_obj_set_grid_dsc_array(table, grid_col_dsc, grid_row_dsc);

  auto make = [&](int col, int row) {
    lv_obj_t* l = lv_label_create(table);
    lv_label_set_text(l, "");
    lv_obj_add_style(l, &label_style, 0);
    lv_obj_set_grid_cell(l, LV_GRID_ALIGN_STRETCH, uint8_t(col), 1, LV_GRID_ALIGN_STRETCH, uint8_t(row), 1);
    return l;
  };
  for (int g = 0; g < 4; g++)
    for (int c = 0; c < 3; c++) labels[g][c] = make(3 * g + c, 0);
  // Peaks run down a group before the next one starts: k = 7 lands in grid columns 3 to 5, grid
  // row 3. Grid row 0 holds the headings, hence the + 1.
  for (int k = 0; k < ROWS; k++)
    for (int c = 0; c < 3; c++) labels[4 + k][c] = make(3 * (k / 5) + c, k % 5 + 1);

  // The cells draw their top and left edges; the right and bottom edges of the table are closed here.
  const lv_border_side_t tlr = LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT;
  lv_obj_set_style_border_side(labels[3][2], tlr, 0);
  for (int k = 15; k < 20; k++) lv_obj_set_style_border_side(labels[4 + k][2], tlr, 0);
  for (int k = 4; k < 20; k += 5)
    for (int c = 0; c < 3; c++)
      lv_obj_set_style_border_side(labels[4 + k][c], LV_BORDER_SIDE_BOTTOM | LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_LEFT,
                                   0);
  // Peak 19 lies on both edges. A local style setting replaces the previous one, so the full
  // border must come after both loops.
  lv_obj_set_style_border_side(labels[4 + 19][2], LV_BORDER_SIDE_FULL, 0);
}

void wnd_peaktab::language_transform() {
  lv_obj_t* o = get_wnd();
  // The title is looked up as child 0 of the window, so build must create it before any other
  // child.
  lv_obj_t* title = o ? lv_obj_get_child(o, 0) : nullptr;
  const lg_item_t* it = lg_get_item(LG_MOD_SA, LG_SA_PK, 4);
  if (title && it && !it->name.empty()) lv_label_set_text(title, it->name[0].c_str());
}

void wnd_peaktab::item_set_text(lv_obj_t** labs, std::array<std::string, 3> strs) {
  for (int i = 0; i < 3; i++)
    if (labs[i]) lv_label_set_text(labs[i], strs[i].c_str());
}

void wnd_peaktab::rows_rebuild(const mtd_peak_t* peaks, bool zero_span) {
  auto& rows = pk_str();
  int p = 0;
  // The first entry with a negative pt_id ends the list; a null record gives zero peaks and blank
  // rows.
  for (; peaks && p < ROWS && peaks->table[p].pt_id >= 0; p++) {
    const mtd_peak_point& e = peaks->table[p];
    rows[p][0] = std::to_string(p + 1);
    rows[p][1] = zero_span ? parm_base::time_to_str(e.time, 3) : parm_base::freq_to_str(e.frequency, 4, 8);
    rows[p][2] = parm_ampt::power_to_string(e.power, -1);
  }
  pk_num = uint8_t(p);
  for (; p < ROWS; p++) rows[p] = {" ", " ", " "};
  // The calling refresh then writes rows 0 to 3 and increments to 1, so the counter stays within 0
  // to 5.
  exe_cnt = 0;
}

void wnd_peaktab::refresh() {
  lv_obj_t* o = get_wnd();
  if (!o || is_hidden() || lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) return;
  // A remote peak search rewrites the record on the dispatch thread under both locks: the table shows a
  // copy taken under them, in the order the result readers take them.
  mtd_peak_t shown;
  if (pmtdpeak) {
    std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
    parm_model_dispatch model;
    shown = *pmtdpeak;
  }
  const mtd_peak_t* peaks = pmtdpeak ? &shown : nullptr;
  // Two frequencies within the same whole hertz: the searched data had no span.
  const bool zero = peaks && std::trunc(peaks->min.frequency) == std::trunc(peaks->max.frequency);
  if (exe_cnt % 5 == 0) rows_rebuild(peaks, zero);
  auto& rows = pk_str();
  // Counter 1 gives r = 4 and rows 4 to 7. With 6 peaks, r + 4 = 8 is past the last one, so rows 8
  // to 19 are blanked in that call too; with 3 peaks this happens at counter 0.
  const int r = 4 * (exe_cnt % 5);
  for (int k = r; k < r + 4 && k < ROWS; k++) item_set_text(labels[4 + k], rows[k]);
  // Rows left blank by the rebuild are cleared in the same refresh, so vanished peaks go at once.
  if (r + 4 >= pk_num)
    for (int k = r + 4; k < ROWS; k++) item_set_text(labels[4 + k], rows[k]);
  for (int g = 0; g < 4; g++) item_set_text(labels[g], {"#", zero ? "Time" : "Frequency", "power"});
  exe_cnt++;
}

/*
 * Lays out marker rows as an LVGL grid of labels and keeps their texts current. The constructor
 * takes the row count from the marker object, then calls build(), language_transform() and
 * refresh() in that order, because the later two write into labels that build() creates. On even
 * passes refresh() has rows_rebuild() gather the active markers into the static row_str under the
 * model lock; each pass then copies part of row_str into the labels.
 */
#include "ui/base/wnd_mrk_table.h"

#include "parameter/base/parm_marker.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/language/lg_pack.h"

std::string wnd_markertab::row_str[ROWS_MAX][COLS];
uint8_t wnd_markertab::active_num = 0;
uint8_t wnd_markertab::pass_cnt = 0;

namespace {

const char* const type_txt[4] = {"Close", "N", "\xCE\x94", "F"};
const char* const func_txt[4] = {"Close", "BN", "BP", "BD"};
const char* const scale_txt[4] = {"f", "1/f", "t", "1/t"};

}  // namespace

wnd_markertab::wnd_markertab(lv_obj_t* parent, parm_marker* mrk) : window(parent), mrk_cls(mrk) {
  mrk_num = mrk ? mrk->get_mrk_num() : 0;
  if (mrk_num > ROWS_MAX) mrk_num = ROWS_MAX;
  // Rounded up, so 9 and 10 markers both give 5. A null mrk leaves this 0: the headings are still
  // built, but refresh() returns early.
  mrk_row = static_cast<uint8_t>((mrk_num + 1) / 2);
  lv_style_init(&label_style);
  build();
  language_transform();
  refresh();
}

wnd_markertab::~wnd_markertab() {
  close();
  // LVGL keeps a pointer to an added style, not a copy, so the reset has to wait until after
  // close().
  lv_style_reset(&label_style);
}

void wnd_markertab::build() {
  lv_obj_t* o = get_wnd();
  if (!o) return;
  lv_style_set_text_font(&label_style, &lv_font_montserrat_16);
  lv_style_set_text_align(&label_style, LV_TEXT_ALIGN_CENTER);
  lv_style_set_pad_all(&label_style, 0);
  lv_style_set_pad_gap(&label_style, 0);
  lv_style_set_text_line_space(&label_style, 0);
  lv_style_set_text_letter_space(&label_style, 0);
  lv_style_set_border_color(&label_style, window::color_border);
  lv_style_set_border_width(&label_style, 1);
  lv_style_set_border_side(&label_style, LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_LEFT);

  // Each half is 24 pixels plus 18 fractions. In a grid 768 wide, 720 pixels remain for 36
  // fractions, so a narrow column gets 40 and a wide one 120. LVGL keeps pointers to the
  // descriptor arrays, which is why they are members.
  const lv_coord_t half[COLS] = {24, LV_GRID_FR(2), LV_GRID_FR(2), LV_GRID_FR(2), LV_GRID_FR(6), LV_GRID_FR(6)};
  for (int i = 0; i < 12; i++) grid_col_dsc[i] = half[i % COLS];
  grid_col_dsc[12] = LV_GRID_TEMPLATE_LAST;
  for (int i = 0; i < 6; i++) grid_row_dsc[i] = LV_GRID_CONTENT;
  grid_row_dsc[6] = LV_GRID_TEMPLATE_LAST;

  lv_obj_set_size(o, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_pad_all(o, 10, 0);
  lv_obj_set_style_border_width(o, 1, 0);
  lv_obj_set_style_border_side(o, LV_BORDER_SIDE_TOP, 0);

  title = lv_label_create(o);
  lv_obj_align(title, LV_ALIGN_TOP_LEFT, 0, 4);
  lv_obj_set_width(title, lv_pct(100));
  lv_obj_set_style_text_align(title, LV_TEXT_ALIGN_LEFT, 0);
  lv_obj_set_style_text_font(title, window::font_second, 0);

  lv_obj_t* grid = lv_obj_create(o);
  lv_obj_set_size(grid, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_align_to(grid, title, LV_ALIGN_OUT_BOTTOM_LEFT, 0, 10);
  lv_obj_set_style_bg_opa(grid, LV_OPA_TRANSP, 0);
  lv_obj_set_style_pad_all(grid, 0, 0);
  lv_obj_set_style_pad_gap(grid, 0, 0);
  lv_obj_set_style_border_width(grid, 0, 0);
  lv_obj_set_grid_dsc_array(grid, grid_col_dsc, grid_row_dsc);

  auto cell = [&](int col, int row) {
    lv_obj_t* l = lv_label_create(grid);
    lv_label_set_long_mode(l, LV_LABEL_LONG_CLIP);
    lv_label_set_text(l, "");
    lv_obj_add_style(l, &label_style, 0);
    lv_obj_set_grid_cell(l, LV_GRID_ALIGN_STRETCH, static_cast<uint8_t>(col), 1, LV_GRID_ALIGN_STRETCH,
                         static_cast<uint8_t>(row), 1);
    return l;
  };
  for (int h = 0; h < 2; h++)
    for (int c = 0; c < COLS; c++) {
      labs[h][c] = cell(h * COLS + c, 0);
      if (c >= 1 && c <= 3) lv_obj_set_style_text_font(labs[h][c], window::font_third, 0);
    }
  // With an odd count the left half is the shorter one. For 9 markers half_n is 4: row 3 lands in
  // grid row 4 on the left, row 8 in grid row 8 - 4 + 1 = 5 on the right.
  const int half_n = mrk_num / 2;
  for (int i = 0; i < mrk_num; i++) {
    const bool left = i < half_n;
    const int grid_row = left ? i + 1 : i - half_n + 1;
    for (int c = 0; c < COLS; c++) labs[2 + i][c] = cell((left ? 0 : COLS) + c, grid_row);
  }
  // The outer edges: the right side of the right half, the bottom of each half's last row.
  lv_obj_set_style_border_side(labs[1][COLS - 1], LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT, 0);
  for (int i = half_n; i < mrk_num; i++)
    lv_obj_set_style_border_side(labs[2 + i][COLS - 1], LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT,
                                 0);
  for (int last : {half_n - 1, mrk_num - 1}) {
    if (last < 0) continue;
    for (int c = 0; c < COLS; c++) {
      // This loop overwrites the sides set above for the right half's last row, so the corner cell
      // asks for all four or it would lose its right edge.
      const bool corner = last == mrk_num - 1 && c == COLS - 1;
      lv_obj_set_style_border_side(labs[2 + last][c],
                                   corner ? LV_BORDER_SIDE_FULL
                                          : LV_BORDER_SIDE_TOP | LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_BOTTOM,
                                   0);
    }
  }
}

void wnd_markertab::language_transform() {
  dis_str = lg_get_unit(LG_MOD_GEN, LG_GEN_MRK_TABLE);
  if (!dis_str || dis_str->empty()) return;
  const lg_item_t& it = (*dis_str)[0];
  if (title && !it.name.empty()) lv_label_set_text(title, it.name[0].c_str());
  for (int h = 0; h < 2; h++)
    for (int c = 0; c < COLS; c++)
      if (labs[h][c] && size_t(c) < it.sub_name.size()) lv_label_set_text(labs[h][c], it.sub_name[c].c_str());
}

void wnd_markertab::item_set_text(lv_obj_t** l, const std::string* s) {
  for (int c = 0; c < COLS; c++)
    if (l[c]) lv_label_set_text(l[c], s[c].c_str());
}

void wnd_markertab::rows_rebuild() {
  // The texts are copied under the lock that a remote marker move writes them under.
  parm_model_dispatch model;
  // n falls behind i when closed markers are skipped, which packs the active rows at the top.
  // Column 0 keeps the marker's own number: with only markers 1 and 4 open, rows 0 and 1 read 1
  // and 4.
  uint8_t n = 0;
  for (uint8_t i = 0; i < mrk_num && mrk_cls; i++) {
    const MkSetData_t& m = mrk_cls->mrk_list[i];
    if (m.type == MARKER_TYPE_CLOSE) continue;
    const run_marker& r = mrk_cls->run_list[i];
    std::string* row = row_str[n++];
    row[0] = std::to_string(i + 1);
    const uint8_t fn = mrk_cls->get_func_type(i);
    if (fn != 0)
      row[1] = std::string(m.type == MARKER_TYPE_DELTA ? type_txt[2] : "") + func_txt[fn & 3];
    else
      row[1] = type_txt[m.type & 3];
    row[2] = std::to_string(m.ref_tr + 1);
    row[3] = scale_txt[mrk_cls->get_scl_type(i) & 3];
    row[4] = r.x_str;
    row[5] = fn != 0 ? r.func_str : r.y_str;
  }
  active_num = n;
  for (uint8_t k = n; k < mrk_num; k++)
    for (std::string& s : row_str[k]) s.clear();
  pass_cnt = 0;
}

void wnd_markertab::refresh() {
  if (!get_wnd() || is_hidden() || mrk_row == 0) return;
  if (pass_cnt % 2 == 0) rows_rebuild();
  // With 10 markers pass 0 starts at row 0 and pass 1 at row 5; at 2 the next rebuild sets the
  // counter back to 0.
  const int first = (pass_cnt % mrk_row) * mrk_row;
  for (int i = first; i < first + mrk_row && i < mrk_num; i++) item_set_text(labs[2 + i], row_str[i]);
  // Once the active rows are covered, the empty rest is written in the same pass. With 3 of 10
  // active, 5 >= 3 holds and rows 5 to 9 are blanked without waiting for the next pass.
  if (first + mrk_row >= active_num)
    for (int i = first + mrk_row; i < mrk_num; i++) item_set_text(labs[2 + i], row_str[i]);
  pass_cnt++;
}

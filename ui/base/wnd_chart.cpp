// The chart window: attributes, layout, label matrices and the Y range with its tick texts.
#include "ui/base/wnd_chart.h"

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_peak.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "lvgl_additions/lv_btnbox.h"
#include "ui/base/menu_item.h"

// The defaults are in place before build() creates a widget, so setters can be called between the
// two. A caller that wants the background image sets wave_bg_sw in that gap, since this call
// resets it to false.
wndow_chart::wndow_chart(lv_obj_t* parent) : window(parent) { init_chart_attr(); }

// Runs before the base class destructor, while the root object is still there to be cleaned.
wndow_chart::~wndow_chart() { wnd_clean(); }

// The scale has two layers: var holds the window's own values, and ptr says where readers look for
// them. At first ptr leads into var; the pointer setters redirect it to variables elsewhere, and
// the value setters lead it back. Since these addresses lie inside this object, a copy of XY_attr
// still refers to this window's var.
void wndow_chart::init_chart_attr() {
  XY_attr = chart_attr_t{};
  XY_attr.x_type = CHART_X_NUM;
  XY_attr.ref_pos = REF_POS_TOP;
  XY_attr.ref_type = REF_NUM_LNR;
  XY_attr.var.x_range[0] = 0;
  XY_attr.var.x_range[1] = 100;
  XY_attr.var.x_cnt = 101;
  XY_attr.var.x_scl = true;
  // With the reference at the top, 0 and a division of 10 put the eleven ticks at 0, -10 and so on
  // down to -100.
  XY_attr.var.y_ref = 0;
  XY_attr.var.y_div = 10;
  XY_attr.var.y_scl = true;
  XY_attr.var.tick_unit = 0;
  XY_attr.ptr.x_min = &XY_attr.var.x_range[0];
  XY_attr.ptr.x_max = &XY_attr.var.x_range[1];
  XY_attr.ptr.x_cnt = &XY_attr.var.x_cnt;
  XY_attr.ptr.x_scl = &XY_attr.var.x_scl;
  XY_attr.ptr.y_ref = &XY_attr.var.y_ref;
  XY_attr.ptr.y_div = &XY_attr.var.y_div;
  XY_attr.ptr.y_scl = &XY_attr.var.y_scl;
  XY_attr.ptr.tick_unit = &XY_attr.var.tick_unit;
  // Must agree with the ref_type set above; set_y_type() changes the two together later.
  y_range_cal_func = y_range_cal_NUM_LNR;
  trace_num = 0;
  init_trace();
  mrk_num = 0;
  hdiv_cnt = vdiv_cnt = 11;
  chart_ges_flag = GES_CTRL_NONE;
  chart_touching = false;
  chart_gesture_cb = nullptr;
  chart_gesture_dat = nullptr;
  wave_bg_sw = false;
  // The matrices are passed as flat arrays, column after column, so entry [c][r] has index c * 2 +
  // r. Their label pointers stay null until top_build() and bot_build() fill them in.
  lab_matrix_init(&top_labs[0][0], 2);
  lab_matrix_init(&bot_labs[0][0], 3);
  // Each init call fills its descriptor with LVGL's defaults, so it has to come before the fields
  // that differ from them are set.
  lv_draw_line_dsc_init(&line_dsc_w_1px);
  line_dsc_w_1px.width = 1;
  lv_draw_rect_dsc_init(&rect_dsc_bg_blk);
  rect_dsc_bg_blk.bg_color = window::color_black;
  rect_dsc_bg_blk.radius = 0;
  lv_draw_label_dsc_init(&lab_dsc_ft_pri);
  lab_dsc_ft_pri.font = &ft_weimihei_unicode_20;
  lv_draw_label_dsc_init(&lab_dsc_ft_trd);
  lab_dsc_ft_trd.font = &ft_weimihei_unicode_16;
}

// ---- layout ------------------------------------------------------------------------------------------------

namespace {

// A container without border, padding, gap or scrolling, so that its children use its full area.
// The tick cells depend on this to line up with the grid.
lv_obj_t* plain_cont(lv_obj_t* parent) {
  lv_obj_t* o = lv_obj_create(parent);
  lv_obj_clear_flag(o, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_style_border_width(o, 0, 0);
  lv_obj_set_style_pad_all(o, 0, 0);
  lv_obj_set_style_pad_gap(o, 0, 0);
  return o;
}

// A function-local static, so the address given to the menu items stays valid after bot_build()
// returns.
const lg_item_t& empty_title() {
  static const lg_item_t t{{""}, {}};
  return t;
}

}  // namespace

// Lays out the root as a grid of two columns and four rows: title, top labels, then ticks beside
// the waveform, then bottom labels. The text rows take the height of their content and the
// waveform row takes the rest. A width of 1 or more is set as given; with 0 or less the root grows
// into the free space of its parent's flex layout.
void wndow_chart::build(int w) {
  lv_obj_t* root = get_wnd();
  if (!root) return;
  lv_obj_clear_flag(root, LV_OBJ_FLAG_SCROLLABLE);
  if (w >= 1) {
    lv_obj_set_width(root, w);
  } else {
    lv_obj_set_flex_grow(root, 1);
  }
  lv_obj_set_height(root, lv_pct(100));
  lv_obj_set_style_border_width(root, 0, 0);
  lv_obj_set_style_pad_all(root, 2, 0);
  lv_obj_set_style_pad_gap(root, 0, 0);
  // LVGL keeps the pointers to the track arrays instead of copying them, so they must outlive this
  // call and are static.
  static const lv_coord_t cols[] = {LV_GRID_CONTENT, LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};
  static const lv_coord_t rows[] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_FR(1), LV_GRID_CONTENT,
                                    LV_GRID_TEMPLATE_LAST};
  lv_obj_set_grid_dsc_array(root, cols, rows);

  wnd_title = lv_label_create(root);
  lv_obj_set_style_text_font(wnd_title, window::font_second, 0);
  lv_label_set_text(wnd_title, "");
  // LVGL leaves hidden objects out of the layout, so the title row takes no height until
  // set_title() gets a text.
  lv_obj_add_flag(wnd_title, LV_OBJ_FLAG_HIDDEN);
  lv_obj_set_grid_cell(wnd_title, LV_GRID_ALIGN_STRETCH, 0, 2, LV_GRID_ALIGN_STRETCH, 0, 1);

  top_build();
  // The image is created before the wave panel. LVGL draws later siblings on top, so the image
  // lies behind the curves.
  if (wave_bg_sw) {
    wave_bg = lv_img_create(root);
    lv_obj_set_size(wave_bg, lv_pct(100), lv_pct(100));
  } else {
    wave_bg = nullptr;
  }
  chart_build();
  lv_obj_set_grid_cell(wave_bg ? wave_bg : wave_panel, LV_GRID_ALIGN_STRETCH, 1, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  tick_build();
  bot_build();
  // These calls come after the three builders because the builders set the containers used here.
  window::lv_obj_child_recursion(bot_cont, window::lv_obj_set_bg_transform);
  window::lv_obj_child_recursion(tick_cont, window::lv_obj_set_bg_transform);
  window::lv_obj_child_recursion(top_cont, window::lv_obj_set_bg_transform);
  // Both lines are created with wave_panel, so chart_build() must have run before.
  excursion_line_obj = line_obj_create(wave_panel, parm_peak::set_excursion_vec);
  threshold_line_obj = line_obj_create(wave_panel, parm_peak::set_threshold_vec);
  // Computes positions and sizes at once instead of at the next screen refresh, so that they can
  // be read as soon as build() returns.
  lv_obj_update_layout(root);
  set_ges_flag(GES_CTRL_NONE);
}

// The row holds two text columns and the marker readout. The readout takes its content's width,
// and the columns share the remainder 4 to 5: of 900 free pixels they get 400 and 500.
void wndow_chart::top_build() {
  top_cont = plain_cont(get_wnd());
  lv_obj_set_grid_cell(top_cont, LV_GRID_ALIGN_STRETCH, 0, 2, LV_GRID_ALIGN_STRETCH, 1, 1);
  lv_obj_set_size(top_cont, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_flex_flow(top_cont, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(top_cont, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  for (int c = 0; c < 2; c++) {
    lv_obj_t* col = plain_cont(top_cont);
    lv_obj_set_height(col, LV_SIZE_CONTENT);
    lv_obj_set_style_border_width(col, 1, 0);
    lv_obj_set_flex_flow(col, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_flex_grow(col, c == 0 ? 4 : 5);
    if (c == 0) {
      // Both columns have a border width of 1, but this one shows no side. The second column draws
      // the separator on its left and the one on its right.
      lv_obj_set_style_border_side(col, LV_BORDER_SIDE_NONE, 0);
      lv_obj_set_flex_align(col, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START);
    } else {
      lv_obj_set_style_border_side(col, LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT, 0);
      lv_obj_set_flex_align(col, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    }
    for (int r = 0; r < 2; r++) {
      lv_obj_t* l = lv_label_create(col);
      lv_obj_set_style_text_font(l, &ft_weimihei_unicode_18, 0);
      lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
      lv_label_set_text(l, "");
      // Storing the label makes the entry active: lab_matrix_ref() passes over entries whose lab
      // is null.
      top_labs[c][r].lab = l;
    }
  }
  top_mrk = plain_cont(top_cont);
  lv_obj_set_size(top_mrk, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  // The array must stay alive like the one in build(). The first track holds no label; the other
  // two are the fixed columns of the readout.
  static const lv_coord_t cols[] = {LV_GRID_FR(1), 76, 220, LV_GRID_TEMPLATE_LAST};
  static const lv_coord_t rows[] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_TEMPLATE_LAST};
  lv_obj_set_grid_dsc_array(top_mrk, cols, rows);
  for (int i = 0; i < 4; i++) {
    lv_obj_t* l = lv_label_create(top_mrk);
    lv_obj_set_style_text_letter_space(l, 0, 0);
    lv_obj_set_style_pad_all(l, 0, 0);
    lv_obj_set_style_text_font(l, window::font_primary, 0);
    lv_obj_set_style_text_color(l, window::color_green, 0);
    lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_RIGHT, 0);
    lv_label_set_text(l, "");
    // Labels 0 and 1 fill the first row in columns 1 and 2, and labels 2 and 3 the second: for i =
    // 3, 3 % 2 + 1 gives column 2 and 3 / 2 gives row 1.
    lv_obj_set_grid_cell(l, LV_GRID_ALIGN_STRETCH, (uint8_t)(i % 2 + 1), 1, LV_GRID_ALIGN_CENTER, (uint8_t)(i / 2), 1);
    top_mrk_labs[i] = l;
  }
}

// The panel is a plain object; the chart is painted by the draw callback. Its background is
// transparent, so what lies behind it stays visible.
void wndow_chart::chart_build() {
  wave_panel = plain_cont(get_wnd());
  lv_obj_set_height(wave_panel, lv_pct(100));
  lv_obj_set_style_max_width(wave_panel, 1000, 0);
  lv_obj_set_flex_grow(wave_panel, 1);
  lv_obj_set_style_outline_width(wave_panel, 0, 0);
  lv_obj_set_style_bg_opa(wave_panel, LV_OPA_TRANSP, 0);
  lv_obj_set_style_size(wave_panel, 0, LV_PART_INDICATOR);
  lv_obj_set_style_line_width(wave_panel, 1, LV_PART_ITEMS);
  // This event comes after the panel's own background and before its children, so the callback's
  // drawing lies between the two. The window is passed as user data because the callback is given
  // no object of its own.
  lv_obj_add_event_cb(wave_panel, chart_draw_event_cb, LV_EVENT_DRAW_MAIN_END, this);
  lv_obj_add_event_cb(wave_panel, chart_gesture_event_cb, LV_EVENT_GESTURE, this);
}

void wndow_chart::tick_build() {
  tick_cont = plain_cont(get_wnd());
  lv_obj_set_grid_cell(tick_cont, LV_GRID_ALIGN_SPACE_AROUND, 0, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  lv_obj_set_size(tick_cont, LV_SIZE_CONTENT, lv_pct(100));
  lv_obj_set_flex_flow(tick_cont, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(tick_cont, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  // The growth shares add up to 1 + 9 * 2 + 1 = 20, so a full cell is a tenth of the height. At
  // 400 pixels the first cell ends at 20 and the second spans 20 to 60; its middle, 40, is the
  // first grid line below the top.
  for (int i = 0; i < TICK_NUM; i++) {
    lv_obj_t* cell = plain_cont(tick_cont);
    lv_obj_set_width(cell, LV_SIZE_CONTENT);
    // Each label sits on its grid line: the first and last cells are half a division.
    lv_obj_set_flex_grow(cell, (i == 0 || i == TICK_NUM - 1) ? 1 : 2);
    // On a short chart the first half-division is lower than the unit's line: the unit may reach into
    // the next cell, whose label sits in its middle.
    if (i == 0) lv_obj_add_flag(cell, LV_OBJ_FLAG_OVERFLOW_VISIBLE);
    lv_obj_t* l = lv_label_create(cell);
    lv_obj_set_width(l, LV_SIZE_CONTENT);
    lv_obj_set_style_text_font(l, &ft_weimihei_unicode_16, 0);
    lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_RIGHT, 0);
    lv_obj_set_style_text_line_space(l, 0, 0);
    lv_obj_set_style_text_color(l, window::color_lv_grey, 0);
    lv_label_set_text(l, "");
    // The last label rests on the bottom edge and the inner ones sit in the middle of their cells.
    // The first keeps the default place at the top left.
    if (i == TICK_NUM - 1) {
      lv_obj_align(l, LV_ALIGN_BOTTOM_LEFT, 0, 0);
    } else if (i > 0) {
      lv_obj_align(l, LV_ALIGN_LEFT_MID, 0, 0);
    }
    tick_labs[i] = l;
  }
}

// Creates three menu items and uses the value button of each as a column with two labels. The
// items are owned through bot_item and deleted in bot_clean().
void wndow_chart::bot_build() {
  bot_cont = plain_cont(get_wnd());
  lv_obj_set_grid_cell(bot_cont, LV_GRID_ALIGN_STRETCH, 0, 2, LV_GRID_ALIGN_STRETCH, 3, 1);
  lv_obj_set_size(bot_cont, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_flex_flow(bot_cont, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(bot_cont, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  static const lv_align_t pop[3] = {LV_ALIGN_OUT_TOP_LEFT, LV_ALIGN_OUT_TOP_MID, LV_ALIGN_OUT_TOP_RIGHT};
  static const lv_text_align_t txt[3] = {LV_TEXT_ALIGN_LEFT, LV_TEXT_ALIGN_CENTER, LV_TEXT_ALIGN_RIGHT};
  for (int c = 0; c < 3; c++) {
    // The cast gives the null pointer a type and so selects the constructor overload that takes a
    // callback.
    auto* item = new menu_item(bot_cont, &empty_title(), static_cast<menu_item::item_opn_cb_t>(nullptr), nullptr);
    item->set_clickable(false);
    bot_item[c] = item;
    lv_obj_t* box = item->get_str_btn_obj();
    // Without a button the column gets no labels. Its entries in bot_labs keep a null lab, and a
    // refresh skips them.
    if (!box) continue;
    lv_btnbox_set_align(box, pop[c]);
    lv_btnbox_set_symbol(box, nullptr);
    lv_obj_set_flex_grow(box, 1);
    lv_obj_set_height(box, LV_SIZE_CONTENT);
    lv_obj_set_style_pad_ver(box, 4, 0);
    lv_obj_set_style_pad_hor(box, 0, 0);
    lv_obj_set_style_pad_gap(box, 0, 0);
    lv_obj_set_style_border_width(box, 0, 0);
    lv_obj_clear_flag(box, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_clear_flag(box, LV_OBJ_FLAG_CHECKABLE);
    lv_obj_set_flex_flow(box, LV_FLEX_FLOW_COLUMN);
    lv_obj_set_flex_align(box, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    for (int r = 0; r < 2; r++) {
      lv_obj_t* l = lv_label_create(box);
      // The label spans the whole column; at content width the left, centre or right alignment set
      // below would have no room to show.
      lv_obj_set_width(l, lv_pct(100));
      // The font is set on each label: a shared style would keep the font of the first start-up
      // after the fonts are loaded again.
      lv_obj_set_style_text_font(l, window::font_second, 0);
      lv_obj_set_style_text_align(l, txt[c], 0);
      lv_obj_set_style_text_letter_space(l, 0, 0);
      lv_obj_set_style_text_line_space(l, 0, 0);
      lv_label_set_text(l, "");
      bot_labs[c][r].lab = l;
    }
  }
}

// The menu items are deleted first, before lv_obj_clean() removes the widgets under the root. The
// root itself stays. The label, tick and marker pointers are then nulled because the refresh
// methods and setters use a null pointer as the sign that a widget does not exist.
void wndow_chart::wnd_clean() {
  bot_clean();
  lv_obj_t* root = get_wnd();
  if (root) lv_obj_clean(root);
  wnd_title = tick_cont = wave_panel = wave_bg = top_cont = top_mrk = nullptr;
  for (auto& l : tick_labs) l = nullptr;
  for (auto& l : top_mrk_labs) l = nullptr;
  for (auto& m : mrk_objs) m = nullptr;
  mrk_num = 0;
  threshold_line_obj = excursion_line_obj = nullptr;
  for (auto& col : top_labs)
    for (auto& c : col) c.lab = nullptr;
  for (auto& col : bot_labs)
    for (auto& c : col) c.lab = nullptr;
}

// Empties the row but keeps the container. Just the lab pointers are reset: titles and value
// bindings survive, and a later top_refresh() skips the entries.
void wndow_chart::top_clean() {
  if (top_cont) lv_obj_clean(top_cont);
  for (auto& col : top_labs)
    for (auto& c : col) c.lab = nullptr;
  top_mrk = nullptr;
  for (auto& l : top_mrk_labs) l = nullptr;
}

void wndow_chart::bot_clean() {
  for (auto& it : bot_item) {
    // Deleting a null pointer does nothing and the slots are nulled afterwards, so a repeated
    // call, such as the one from wnd_clean(), does no harm to items already gone.
    delete it;
    it = nullptr;
  }
  for (auto& col : bot_labs)
    for (auto& c : col) c.lab = nullptr;
}

// ---- setters ---------------------------------------------------------------------------------------------

void wndow_chart::set_x_range(double* min, double* max) {
  // The pointer setters bind the scale to variables owned by the caller, which must stay valid
  // while they are bound. A null for either end goes back to the window's own value for that end.
  XY_attr.ptr.x_min = min ? min : &XY_attr.var.x_range[0];
  XY_attr.ptr.x_max = max ? max : &XY_attr.var.x_range[1];
}
void wndow_chart::set_x_cnt(uint32_t* cnt) { XY_attr.ptr.x_cnt = cnt ? cnt : &XY_attr.var.x_cnt; }
// The pointer is stored as given, without the fallback to the window's own value that set_x_cnt()
// has.
void wndow_chart::set_x_scale(bool* scl) { XY_attr.ptr.x_scl = scl; }
void wndow_chart::set_y_ref(double* ref) { XY_attr.ptr.y_ref = ref ? ref : &XY_attr.var.y_ref; }
// Both pointers must be valid: the tick routines read through them without a test, and no fallback
// is applied here.
void wndow_chart::set_y_ref(double* ref, double* div) {
  XY_attr.ptr.y_ref = ref;
  XY_attr.ptr.y_div = div;
}
// The address must be valid because y_range_cal_MAG_LOG() reads it. The same holds for the tick
// unit below, which the logarithmic percent and frequency routines read too.
void wndow_chart::set_y_scale(bool* scl) { XY_attr.ptr.y_scl = scl; }
void wndow_chart::set_tick_unit(uint8_t* unit) { XY_attr.ptr.tick_unit = unit; }

void wndow_chart::set_x_range(double min, double max) {
  XY_attr.var.x_range[0] = min;
  XY_attr.var.x_range[1] = max;
  // The nulls select the pointer overload, which leads both ends back to the values just stored.
  set_x_range(nullptr, nullptr);
}
// A value setter stores its own copy and ends an earlier binding: changes to the variable bound
// before are no longer followed.
void wndow_chart::set_x_cnt(uint32_t cnt) {
  XY_attr.var.x_cnt = cnt;
  XY_attr.ptr.x_cnt = &XY_attr.var.x_cnt;
}
void wndow_chart::set_x_scale(bool scl) {
  XY_attr.var.x_scl = scl;
  XY_attr.ptr.x_scl = &XY_attr.var.x_scl;
}
void wndow_chart::set_y_ref(double ref) {
  XY_attr.var.y_ref = ref;
  XY_attr.ptr.y_ref = &XY_attr.var.y_ref;
}
// Sets reference and division together. The overload with one value rebinds the reference alone
// and leaves the division bound as it was.
void wndow_chart::set_y_ref(double ref, double div) {
  XY_attr.var.y_ref = ref;
  XY_attr.var.y_div = div;
  XY_attr.ptr.y_ref = &XY_attr.var.y_ref;
  XY_attr.ptr.y_div = &XY_attr.var.y_div;
}
void wndow_chart::set_y_scale(bool scl) {
  XY_attr.var.y_scl = scl;
  XY_attr.ptr.y_scl = &XY_attr.var.y_scl;
}
void wndow_chart::set_tick_unit(uint8_t unit) {
  XY_attr.var.tick_unit = unit;
  XY_attr.ptr.tick_unit = &XY_attr.var.tick_unit;
}

// The type is the index into the table, so the order of the entries must follow the type numbers.
// Type 1 selects y_range_cal_MAG_LOG. Type 0, or a number of 10 and above, is stored in ref_type
// but keeps the previous routine. The tick texts follow at the next tick_refresh().
void wndow_chart::set_y_type(uint8_t type) {
  static const y_range_cal_t funcs[] = {nullptr,
                                        y_range_cal_MAG_LOG,
                                        y_range_cal_PCT_LINEAR,
                                        y_range_cal_PCT_LOG,
                                        y_range_cal_FREQ_LINEAR,
                                        y_range_cal_FREQ_LOG,
                                        y_range_cal_VOL_LNR,
                                        y_range_cal_VOL_LOG,
                                        y_range_cal_NUM_LNR,
                                        y_range_cal_NUM_LOG};
  XY_attr.ref_type = type;
  if (type < sizeof(funcs) / sizeof(funcs[0]) && funcs[type]) y_range_cal_func = funcs[type];
}

// Holds until the next tick_refresh() whose routine accepts the scale: that routine writes its
// result into the same y_range.
void wndow_chart::set_y_range(double min, float max) {
  XY_attr.var.y_range[0] = min;
  XY_attr.var.y_range[1] = max;
}

void wndow_chart::set_div_num(uint16_t hor, uint16_t ver) {
  hdiv_cnt = hor;
  vdiv_cnt = ver;
}

void wndow_chart::set_title(const std::string& title) {
  if (!wnd_title) return;
  lv_label_set_text(wnd_title, title.c_str());
  if (title.empty()) {
    lv_obj_add_flag(wnd_title, LV_OBJ_FLAG_HIDDEN);
  } else {
    lv_obj_clear_flag(wnd_title, LV_OBJ_FLAG_HIDDEN);
  }
  // Showing or hiding the title changes the height left for the waveform, so the layout is
  // computed at once.
  if (get_wnd()) lv_obj_update_layout(get_wnd());
}

void wndow_chart::set_border_width(uint32_t w) {
  if (get_wnd()) lv_obj_set_style_border_width(get_wnd(), (lv_coord_t)w, 0);
}

void wndow_chart::set_tick_font(const lv_font_t* font) {
  for (lv_obj_t* l : tick_labs)
    if (l) lv_obj_set_style_text_font(l, font, 0);
}

void wndow_chart::set_bot_font(const lv_font_t* font) {
  for (auto& col : bot_labs)
    for (auto& c : col)
      if (c.lab) lv_obj_set_style_text_font(c.lab, font, 0);
  if (bot_cont) lv_obj_update_layout(bot_cont);
}

void wndow_chart::set_tick_ForeAft_show(bool show) {
  // The labels are hidden, not their cells. The cells keep their share of the height, and the
  // inner labels stay on their grid lines.
  for (lv_obj_t* l : {tick_labs[0], tick_labs[TICK_NUM - 1]}) {
    if (!l) continue;
    if (show) {
      lv_obj_clear_flag(l, LV_OBJ_FLAG_HIDDEN);
    } else {
      lv_obj_add_flag(l, LV_OBJ_FLAG_HIDDEN);
    }
  }
}

// The title is copied, while value and sta are kept as pointers and read again at each refresh, so
// both must outlive the binding. Null is allowed for either. The label on screen changes at the
// next refresh.
void wndow_chart::set_lab(lab_attr_t* lab, const std::string& title, std::string* value, bool* sta) {
  lab->title = title;
  lab->value = value;
  lab->sta = sta;
}

// ---- refresh ----------------------------------------------------------------------------------------------

void wndow_chart::refresh() {
  if (top_cont) top_refresh();
  if (bot_cont) {
    for (menu_item* it : bot_item)
      if (it) it->refresh();
    bot_refresh();
  }
  // The ticks come before the redraw because tick_refresh() also computes the Y range.
  tick_refresh();
  redraw();
}

void wndow_chart::set_series_data(mtd_result_t* rst) {
  (void)rst;
  // The result is not used here; the call just asks for a new drawing.
  redraw();
}

void wndow_chart::tick_refresh() {
  // The copy duplicates the pointers, not what they lead to, so the routine still reads the live
  // values and needs the lock below.
  chart_attr_t copy = XY_attr;
  if (y_range_cal_func) {
    // The scale's pointers lead to the reference level, division and unit, which remote setters write
    // under the model lock.
    parm_model_dispatch model;
    y_range_cal_func(copy, XY_attr.var.y_range, tick_strs);
  }
  // Tested after the calculation, so y_range and tick_strs are brought up to date even without a
  // tick column. The lock is released by now, and the labels are set without it.
  if (!tick_cont) return;
  for (int i = 0; i < TICK_NUM; i++)
    if (tick_labs[i]) lv_label_set_text(tick_labs[i], tick_strs[i].c_str());
}

void wndow_chart::top_refresh() {
  lab_matrix_ref(&top_labs[0][0], 2);
  mrk_refresh();
}

void wndow_chart::bot_refresh() { lab_matrix_ref(&bot_labs[0][0], 3); }

void wndow_chart::redraw() {
  // Marks the area as dirty; LVGL draws it at its next refresh, so several calls before that cost
  // one drawing.
  if (wave_panel) lv_obj_invalidate(wave_panel);
}

void wndow_chart::points_changed() { points_stamp++; }

void wndow_chart::lab_matrix_init(lab_attr_t* labs, int cols) {
  for (int i = 0; i < cols * 2; i++) labs[i] = lab_attr_t{};
}

// Joins title and value: "RBW" and "1 MHz" give "RBW: 1 MHz", and if one is empty the other stands
// without the colon. A state flag that is false puts "#" in front; a null flag counts as no mark.
// It reads through the bound pointers, so the caller must hold the model lock, as lab_matrix_ref()
// does.
std::string wndow_chart::lab_text(const lab_attr_t& l) {
  const std::string value = l.value ? *l.value : std::string();
  std::string text;
  if (!l.title.empty() && !value.empty()) {
    text = l.title + ": " + value;
  } else {
    text = l.title + value;
  }
  if (l.sta && !*l.sta) text = "#" + text;
  return text;
}

void wndow_chart::lab_matrix_ref(lab_attr_t* labs, int cols) {
  // The values are parameter texts and flags that remote setters rewrite under the model lock: the texts
  // are made under it, the labels set after it.
  std::vector<std::string> texts(static_cast<size_t>(cols * 2));
  {
    parm_model_dispatch model;
    for (int i = 0; i < cols * 2; i++)
      if (labs[i].lab) texts[static_cast<size_t>(i)] = lab_text(labs[i]);
  }
  for (int i = 0; i < cols * 2; i++)
    if (labs[i].lab) lv_label_set_text(labs[i].lab, texts[static_cast<size_t>(i)].c_str());
}

// ---- Y range -------------------------------------------------------------------------------------------

bool wndow_chart::y_range_cal_liner(double ref, double div, uint8_t pos, double* range, double* val, int n) {
  // The negated comparison also rejects a NaN division. On a false return neither range nor val
  // has been written.
  if (!(div > 0) || !std::isfinite(ref) || !std::isfinite(div) || n < 2) return false;
  if (pos == REF_POS_TOP) {
    for (int i = 0; i < n; i++) val[i] = ref - i * div;
  } else if (pos == REF_POS_CTR) {
    // A centred reference needs a middle tick, which an even count does not have.
    if (n % 2 == 0) return false;
    const int m = n / 2;
    for (int i = 0; i <= m; i++) {
      // For n = 11, a reference of 0 and a division of 10, m is 5: val[5] is 0, val[0] is 50 and
      // val[10] is -50.
      val[m + i] = ref - i * div;
      val[m - i] = ref + i * div;
    }
  } else {
    // The reference is the bottom tick. With the same numbers val[0] is 100 and val[10] is 0.
    for (int i = 0; i < n; i++) val[i] = (n - 1 - i) * div + ref;
  }
  // The values run from top to bottom in all three cases, so the last one is the minimum and the
  // first the maximum.
  range[0] = val[n - 1];
  range[1] = val[0];
  return true;
}

namespace {

// The shared scheme of the linear routines: eleven values, each formatted by fmt.
template <typename F>
void liner_ticks(const chart_attr_t& a, double* range, std::string* ticks, F fmt) {
  double val[wndow_chart::TICK_NUM];
  double r[2];
  // A rejected scale returns before range and ticks are touched, so the chart keeps its last valid
  // axis.
  if (!wndow_chart::y_range_cal_liner(*a.ptr.y_ref, *a.ptr.y_div, a.ref_pos, r, val, wndow_chart::TICK_NUM)) return;
  range[0] = r[0];
  range[1] = r[1];
  for (int i = 0; i < wndow_chart::TICK_NUM; i++) ticks[i] = fmt(val[i]);
}

enum : int { ORD_n = 5, ORD_u = 6, ORD_NRM = 8, ORD_K = 9, ORD_G = 11, ORD_P = 13 };

std::string fmt(double v, int max, int min, const char* unit) {
  return parm_base::f_to_str(v, max, min, unit, 2, true, false);
}

}  // namespace

// The reference is in dBm whatever unit is displayed; the unit changes the texts, not the range.
// The range is in volts on the linear scale and in dBm on the logarithmic one.
void wndow_chart::y_range_cal_MAG_LOG(chart_attr_t a, double* range, std::string* ticks) {
  static const char* const units[] = {"dBm", "dBmV", "dB\xCE\xBCV", "Vol", "Watt"};
  const double ref = *a.ptr.y_ref;
  const double div = *a.ptr.y_div;
  const uint8_t unit = *a.ptr.tick_unit;
  const bool lin = *a.ptr.y_scl;
  // The linear scale divides the reference voltage into ten parts and does not use div, so div is
  // checked for the logarithmic scale alone.
  if (!std::isfinite(ref) || (!lin && !(div > 0 && std::isfinite(div)))) return;
  std::string t[TICK_NUM];
  // The top tick shows the unit's name instead of a value. A unit of 5 or more leaves the texts
  // empty, but the range is still set.
  t[0] = unit < 5 ? units[unit] : "";
  const double Z = parm_ampt::loadZ();
  double bottom, top;
  if (lin) {
    const double V = parm_ampt::dBmToV_f((float)ref);
    bottom = 0;
    top = V;
    // Ends at 9, so the bottom tick, which stands for zero volts, stays without text.
    for (int i = 1; i <= 9; i++) {
      const double v = (10 - i) * V / 10;
      // Power from voltage: v * v / Z is in watts, and the 30 turns decibels over a watt into dBm.
      // With 0.9 V across 50 ohms, 0.0162 W gives about 12.1 dBm.
      const double p = v == 0 ? -INFINITY : 10 * std::log10(v * v / Z) + 30;
      switch (unit) {
        case 0: t[i] = parm_base::log_to_str(p, "", 1); break;
        case 1: t[i] = parm_base::log_to_str(p + parm_ampt::dBmTodBmV_f(), "", 1); break;
        // A millivolt is 1000 microvolts, and 20 * log10(1000) is the 60 added here.
        case 2: t[i] = parm_base::log_to_str(p + parm_ampt::dBmTodBmV_f() + 60, "", 1); break;
        case 3: t[i] = parm_base::vol_to_str(v, 2, 4); break;
        case 4: t[i] = parm_base::watt_to_str(v * v / Z, 2, 3); break;
        default: break;
      }
    }
  } else {
    // Ten divisions lie below the reference: 0 dBm with 10 dB each gives a bottom of -100 dBm.
    bottom = ref - 10 * div;
    top = ref;
    for (int i = 1; i <= 10; i++) {
      const double l = ref - i * div;
      switch (unit) {
        case 0: t[i] = parm_base::log_to_str(l, "", 1); break;
        case 1: t[i] = parm_base::log_to_str(l + parm_ampt::dBmTodBmV_f(), "", 1); break;
        case 2: t[i] = parm_base::log_to_str(l + parm_ampt::dBmTodBmV_f() + 60, "", 1); break;
        case 3: t[i] = parm_base::vol_to_str(parm_ampt::dBmToV_f((float)l), 1, 0); break;
        // dBm to watts: -30 dBm is 0.001 mW, and the division by 1000 makes it 0.000001 W.
        case 4: t[i] = parm_base::watt_to_str(std::pow(10.0, l / 10) / 1000, 1, 0); break;
        default: break;
      }
    }
  }
  range[0] = (float)bottom;
  range[1] = (float)top;
  for (int i = 0; i < TICK_NUM; i++) ticks[i] = t[i];
}

void wndow_chart::y_range_cal_PCT_LINEAR(chart_attr_t a, double* range, std::string* ticks) {
  // The scale holds ratios, and the factor makes percent of them: 0.25 is shown as 25.
  liner_ticks(a, range, ticks, [](double v) { return fmt(v * 100, ORD_K, ORD_n, "%"); });
}

void wndow_chart::y_range_cal_PCT_LOG(chart_attr_t a, double* range, std::string* ticks) {
  const bool lin_unit = *a.ptr.tick_unit == 1;
  liner_ticks(a, range, ticks, [lin_unit](double v) {
    // The scale stays logarithmic and just the text changes with the unit. A value of 40 gives
    // 10^(2 - 2) * 100 = 100 percent, and 20 gives 10 percent.
    return lin_unit ? fmt(std::pow(10.0, v / 20 - 2) * 100, ORD_K, ORD_n, "%") : fmt(v, ORD_NRM, ORD_NRM, "dBam");
  });
}

void wndow_chart::y_range_cal_FREQ_LINEAR(chart_attr_t a, double* range, std::string* ticks) {
  liner_ticks(a, range, ticks, [](double v) { return fmt(v, ORD_G, ORD_n, "hz"); });
}

void wndow_chart::y_range_cal_FREQ_LOG(chart_attr_t a, double* range, std::string* ticks) {
  const bool lin_unit = *a.ptr.tick_unit == 1;
  liner_ticks(a, range, ticks, [lin_unit](double v) {
    // Undoes a 20 * log10 scale for the text: 60 becomes 10^3 = 1000. The range keeps the
    // logarithmic value.
    return lin_unit ? fmt(std::pow(10.0, v / 20), ORD_G, ORD_n, "hz") : fmt(v, ORD_NRM, ORD_NRM, "dBHz");
  });
}

void wndow_chart::y_range_cal_VOL_LNR(chart_attr_t a, double* range, std::string* ticks) {
  liner_ticks(a, range, ticks, [](double v) { return fmt(v, ORD_P, ORD_n, "V"); });
}

void wndow_chart::y_range_cal_VOL_LOG(chart_attr_t a, double* range, std::string* ticks) {
  // No conversion takes place: reference and division must already be logarithmic values. The same
  // holds for y_range_cal_NUM_LOG() below.
  liner_ticks(a, range, ticks, [](double v) { return fmt(v, ORD_NRM, ORD_NRM, "dBVpk"); });
}

void wndow_chart::y_range_cal_NUM_LNR(chart_attr_t a, double* range, std::string* ticks) {
  // The routine a new chart starts with; its numbers carry no unit.
  liner_ticks(a, range, ticks, [](double v) { return fmt(v, ORD_G, ORD_u, ""); });
}

void wndow_chart::y_range_cal_NUM_LOG(chart_attr_t a, double* range, std::string* ticks) {
  liner_ticks(a, range, ticks, [](double v) { return fmt(v, ORD_NRM, ORD_NRM, "dB"); });
}

// menu_item: construction, layout, texts, values, option lists, refresh and enabling.
#include "ui/base/menu_item.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "lvgl_additions/lv_btnbox.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "lvgl_additions/lv_widgets_add.h"
#include "method/diag.h"
#include "method/misc.h"
#include "parameter/parm_system/parm_model_lock.h"

namespace {

constexpr size_t MAP_ENTRY = 256;  // bytes of one button-matrix map entry
// Height in pixels that matrix_build allows for one full row of options.
constexpr lv_coord_t MT_ROW_H = 66;

// LVGL keeps the pointer to a grid description and does not copy it, so these arrays must outlive
// the items that use them. The columns share the width 1 to 2 between the switch and the value
// button.
const lv_coord_t comb_cols[] = {LV_GRID_FR(1), LV_GRID_FR(2), LV_GRID_TEMPLATE_LAST};
// The first row is as high as the value button's content. The second has no height of its own; the
// switch spans both rows.
const lv_coord_t comb_rows[] = {LV_GRID_CONTENT, 0, LV_GRID_TEMPLATE_LAST};

// A flex column or row with space-evenly main alignment and centred cross and track alignment.
void flex(lv_obj_t* o, lv_flex_flow_t flow) {
  lv_obj_set_flex_flow(o, flow);
  lv_obj_set_flex_align(o, LV_FLEX_ALIGN_SPACE_EVENLY, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
}

lv_obj_t* text_label(lv_obj_t* p, const lv_font_t* font, const char* text) {
  lv_obj_t* l = lv_label_create(p);
  lv_obj_set_width(l, lv_pct(100));
  lv_obj_set_style_text_font(l, font, 0);
  lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
  // The label makes its own copy of the text, so callers may pass the c_str() of a temporary
  // string.
  lv_label_set_text(l, text);
  return l;
}

// An option matrix in the item font, or in the theme's next smaller one when a word of an option would
// not fit its button (a long word would break inside itself).
void matrix_font_fit(lv_obj_t* m) {
  auto* b = reinterpret_cast<lv_btnmatrix_t*>(m);
  // Without a map or without button areas there is nothing to measure yet.
  if (!b->map_p || !b->button_areas) return;
  const lv_coord_t pad =
      lv_obj_get_style_pad_left(m, LV_PART_ITEMS) + lv_obj_get_style_pad_right(m, LV_PART_ITEMS);
  const lv_font_t* font = window::font_second;
  uint16_t id = 0;
  // The map ends at an empty string. A "\n" entry starts a new row and has no button, so id
  // advances just for real options and stays in step with button_areas.
  for (const char** p = b->map_p; p[0][0] != 0 && id < b->btn_cnt; p++) {
    if (std::strcmp(p[0], "\n") == 0) continue;
    const lv_coord_t w = lv_area_get_width(&b->button_areas[id++]) - pad;
    if (w <= 0) return;  // not laid out yet
    // One word that is too wide moves the whole matrix to the smaller font, so the options keep a
    // common size.
    if (!window::words_fit(p[0], font, w)) font = window::font_third;
  }
  // The style is written just when the font differs, because a style change asks for a new layout
  // and this function itself runs from size events.
  if (font && lv_obj_get_style_text_font(m, LV_PART_MAIN) != font) lv_obj_set_style_text_font(m, font, 0);
}

void matrix_size_changed_cb(lv_event_t* e) { matrix_font_fit(lv_event_get_target(e)); }

// A drop-down in the item font, or in the theme's next smaller ones when a word of its title or of an
// option would not fit beside its symbol.
void list_font_fit(lv_obj_t* o) {
  auto* d = reinterpret_cast<lv_dropdown_t*>(o);
  lv_area_t c;
  lv_obj_get_content_coords(o, &c);
  // The width left for text is the content width less the symbol and the gap beside it. For
  // example, 200 px of content with a 20 px symbol and a 10 px gap leave 170 px for the longest
  // word.
  lv_coord_t w = lv_area_get_width(&c);
  if (w <= 0) return;  // not laid out yet
  if (d->symbol) {
    lv_coord_t sym = 0;
    // A symbol can be a font character, measured as text in the indicator's font, or an image,
    // whose width comes from its header. If the header can't be read the symbol counts as 0 px and
    // the gap is still taken off.
    if (lv_img_src_get_type(d->symbol) == LV_IMG_SRC_SYMBOL) {
      lv_point_t s;
      lv_txt_get_size(&s, static_cast<const char*>(d->symbol), lv_obj_get_style_text_font(o, LV_PART_INDICATOR), 0, 0,
                      LV_COORD_MAX, LV_TEXT_FLAG_NONE);
      sym = s.x;
    } else {
      lv_img_header_t h;
      if (lv_img_decoder_get_info(d->symbol, &h) == LV_RES_OK) sym = lv_coord_t(h.w);
    }
    w -= sym + lv_obj_get_style_pad_column(o, LV_PART_MAIN);
  }
  // A drop-down with a fixed text shows that text in place of title and selection, so the fixed
  // text alone is measured. Otherwise the title and the options are joined by line breaks and
  // measured together.
  std::string words = d->text ? d->text : std::string(d->title ? d->title : "") + "\n" + (d->options ? d->options : "");
  const lv_font_t* f = window::font_fitting(words.c_str(), w, {window::font_primary, window::font_second, window::font_third});
  if (f && lv_obj_get_style_text_font(o, LV_PART_MAIN) != f) lv_obj_set_style_text_font(o, f, 0);
}

void list_size_changed_cb(lv_event_t* e) { list_font_fit(lv_event_get_target(e)); }

}  // namespace

// ---- construction ----------------------------------------------------------------------------------

menu_item::menu_item(TYPE kind, const lg_item_t* title, void* data) : type(kind), dis_string(title), user_data(data) {}

// With no title or no name the constructor returns before building, and the item has no widgets.
// The other constructors that return early leave the same state, so methods test their widget
// pointers or built() before use.
menu_item::menu_item(lv_obj_t* p, const lg_item_t* title, std::string* str) : menu_item(LABEL, title, nullptr) {
  parm_str = str;
  if (!title || title->name.empty()) return;
  label_build(p);
}

// The string pointer chooses the kind: with it the button gets a second line for the value,
// without it the name stands alone. STR_BTN therefore implies a non-null parm_str here, which
// btn_build relies on.
menu_item::menu_item(lv_obj_t* p, const lg_item_t* title, item_clk_cb_t clicked, void* data, std::string* str)
    : menu_item(str ? STR_BTN : SIM_BTN, title, data) {
  parm_str = str;
  if (!title || title->name.empty()) return;
  btn_build(p, clicked);
}

// Needs exactly two sub names, the off text at index 0 and the on text at index 1, because the
// state is used directly as the button index. Another shape leaves the item unbuilt.
menu_item::menu_item(lv_obj_t* p, const lg_item_t* title, item_ckd_cb_t ckd_func, void* data, bool* state)
    : menu_item(CKD_BTN, title, data) {
  parm_bool = state;
  if (!title || title->name.empty() || title->sub_name.size() != 2) return;
  ckd_build(p, ckd_func);
}

menu_item::menu_item(lv_obj_t* p, const lg_item_t* title, item_ckd_cb_t ckd_func, item_clk_cb_t clicked, void* data,
                     bool* state, std::string* str)
    : menu_item(COMB_BTN, title, data) {
  parm_bool = state;
  parm_str = str;
  if (!title || title->name.empty() || title->sub_name.size() != 2) {
    // The texts are the program's own tables: a wrong shape is a fault of this program.
    LOG_ERR("str argument error\r\n");
    std::abort();
  }
  comb_btn_build(p, ckd_func, clicked);
}

// Takes three names, which are the list title, the switch's off text and its on text. The two sub
// names are the options of the list.
menu_item::menu_item(lv_obj_t* p, const lg_item_t* title, item_ckd_cb_t ckd_func, item_sel_cb_t sel_func, void* data,
                     bool* state, uint8_t* select)
    : menu_item(COMB_LIST_SEL, title, data) {
  parm_bool = state;
  parm_uint = select;
  if (!title || title->name.size() != 3 || title->sub_name.size() != 2) {
    LOG_ERR("str argument error\r\n");
    std::abort();
  }
  comb_list_build(p, ckd_func, sel_func);
}

// cols and select together choose one of four kinds. With cols above 0 the options form a button
// matrix, else a drop-down; with select the choice is kept as a value, without it the options act
// as commands. So cols 3 with a select pointer gives MT_OPTS, and cols 0 without one gives LIST.
menu_item::menu_item(lv_obj_t* p, const lg_item_t* title, item_sel_cb_t sel_func, void* data, uint8_t* select,
                     uint8_t cols, uint8_t opt, std::vector<uint8_t> opts)
    : menu_item(cols > 0 ? (select ? MT_OPTS : MT_BTNS) : (select ? LIST_OPTS : LIST), title, data) {
  parm_uint = select;
  if (!title || title->sub_name.empty()) {
    LOG_INF("string struct format err\r\n");
    return;
  }
  opt_repeat_num = opt;
  // Has to run before either build function, since both take their texts from options_str.
  options_build();
  if (cols > 0) matrix_build(p, cols);
  else list_build(p);
  // The value map must be in place before set_value, which looks up the parameter value in it to
  // find the option to select.
  if (!opts.empty()) set_options(opts);
  if (select) set_value(*select);
  if (sel_func) {
    item_selected_exec = sel_func;
    lv_obj_t* w = cols > 0 ? btn_matrix : item_list;
    lv_obj_set_user_data(w, this);
    lv_obj_add_event_cb(w, item_sel_changed_event_cb, LV_EVENT_VALUE_CHANGED, this);
  }
}

menu_item::menu_item(lv_obj_t* p, const lg_item_t* title, item_sel_cb_t sel_func, void* data, uint8_t* select,
                     uint8_t list_n, const uint8_t* list_map)
    : menu_item(MULTI_LIST_SEL, title, data) {
  parm_uint = select;
  if (!title) return;
  // The count is capped before the copy below, so at most MAP_MAX bytes are read from list_map and
  // written to the member array.
  multi_lists_num = list_n < MAP_MAX ? list_n : MAP_MAX;
  if (list_map) std::memcpy(multi_lists_map, list_map, multi_lists_num);
  item_selected_exec = sel_func;
  multi_list_build(p);
}

menu_item::menu_item(lv_obj_t* p, const lg_item_t* title, item_opn_cb_t opn_func, void* data)
    : menu_item(WIDGET, title, data) {
  widget_build(p);
  if (opn_func) set_function(opn_func, data);
}

menu_item::~menu_item() {
  // focused_item is shared by the items, so it must not go on pointing to this one after its
  // deletion.
  if (focused_item == this) focused_item = nullptr;
  // Deleting the button box closes an open pop-up; that must not call back into this half-destroyed item.
  if (btn && (type == WIDGET || type == MULTI_LIST_SEL)) {
    lv_obj_remove_event_cb(btn, item_menu_btn_open_event);
    lv_obj_remove_event_cb(btn, item_multi_list_open_event);
  }
  // The item owns its children. A position may hold null, and deleting null does nothing.
  for (menu_item* c : child_items) delete c;
  child_items.clear();
  // The entries come from calloc in map_set, hence free and not delete.
  for (char*& m : btn_map) {
    std::free(m);
    m = nullptr;
  }
}

// ---- layouts -------------------------------------------------------------------------------------------

void menu_item::label_build(lv_obj_t* p) {
  lv_obj_t* o = lv_obj_create(p);
  add_wnd(o);
  lv_obj_set_size(o, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_pad_ver(o, 6, 0);
  lv_obj_set_style_pad_gap(o, 4, 0);
  lv_obj_set_style_border_width(o, 1, 0);
  lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
  flex(o, LV_FLEX_FLOW_COLUMN);
  // dis_name_idx selects which of the item's names is shown; set_name_str_idx changes it later.
  label_name = text_label(o, font_primary, name_at(dis_name_idx).c_str());
  // Without a bound string the line shows the word "value" until set_value gives it a text.
  label_value = text_label(o, font_second, parm_str ? parm_str->c_str() : "value");
}

void menu_item::btn_build(lv_obj_t* p, item_clk_cb_t clicked) {
  btn = lv_btn_create(p);
  add_wnd(btn);
  lv_obj_set_size(btn, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_pad_ver(btn, type == SIM_BTN ? 16 : 10, 0);
  lv_obj_set_style_pad_gap(btn, 8, 0);
  flex(btn, LV_FLEX_FLOW_COLUMN);
  label_name = text_label(btn, font_primary, name_at(dis_name_idx).c_str());
  if (type == STR_BTN) label_value = text_label(btn, font_second, parm_str->c_str());
  // Without a callback the button is shown but has no handlers and no user data.
  if (!clicked) return;
  item_clicked_exec = clicked;
  lv_obj_set_user_data(btn, this);
  // A button with a value line also handles key events and has a style for the key-focus state. A
  // simple button reacts to clicks alone.
  if (type == STR_BTN) {
    lv_obj_add_style(btn, &style_focus_key, LV_STATE_FOCUS_KEY);
    lv_obj_add_event_cb(btn, item_str_btn_clicked_event, LV_EVENT_CLICKED, this);
    lv_obj_add_event_cb(btn, item_get_stdkey_event_cb, LV_EVENT_KEY, this);
  } else {
    lv_obj_add_event_cb(btn, item_simple_btn_clicked_event, LV_EVENT_CLICKED, this);
  }
}

// Builds the two-button matrix that serves as the picture of a switch. The caller must have filled
// btn_map first, including the closing empty entry, because the map is handed to LVGL here. Size
// and position are left to the caller.
lv_obj_t* menu_item::toggle_create(lv_obj_t* parent) {
  btn_matrix = lv_btnmatrix_create(parent);
  // Disabled, the matrix never takes a press: the enclosing button gets it.
  lv_obj_add_state(btn_matrix, LV_STATE_DISABLED);
  lv_obj_set_style_text_font(btn_matrix, font_second, 0);
  lv_obj_set_style_border_width(btn_matrix, 0, 0);
  lv_obj_set_style_pad_all(btn_matrix, 0, 0);
  lv_obj_set_style_pad_gap(btn_matrix, 0, 0);
  lv_obj_set_style_text_letter_space(btn_matrix, 0, LV_PART_ITEMS);
  lv_obj_set_style_text_line_space(btn_matrix, 0, LV_PART_ITEMS);
  lv_obj_set_style_text_align(btn_matrix, LV_TEXT_ALIGN_CENTER, LV_PART_ITEMS);
  lv_obj_set_style_bg_opa(btn_matrix, LV_OPA_TRANSP, 0);
  // LVGL keeps the pointers of the map and does not copy the texts. That is why they live in
  // btn_map and not in temporary strings.
  lv_btnmatrix_set_map(btn_matrix, map());
  lv_btnmatrix_set_btn_ctrl_all(btn_matrix, LV_BTNMATRIX_CTRL_CHECKABLE | LV_BTNMATRIX_CTRL_NO_REPEAT |
                                                LV_BTNMATRIX_CTRL_CLICK_TRIG);
  // Checking one button now clears the other, so set_value needs to mark just the new state.
  lv_btnmatrix_set_one_checked(btn_matrix, true);
  return btn_matrix;
}

void menu_item::ckd_build(lv_obj_t* p, item_ckd_cb_t ckd_func) {
  btn_bool = lv_btn_create(p);
  add_wnd(btn_bool);
  lv_obj_set_size(btn_bool, lv_pct(100), LV_SIZE_CONTENT);
  flex(btn_bool, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_style_pad_top(btn_bool, 10, 0);
  label_name = text_label(btn_bool, font_primary, name_at(0).c_str());
  // The map reads off, on, end: one row, where button 0 is off and button 1 is on.
  map_set(0, sub_at(0).c_str());
  map_set(1, sub_at(1).c_str());
  map_set(2, "");
  lv_obj_set_size(toggle_create(btn_bool), lv_pct(100), 30);
  // The bool argument picks the set_value overload for the switch and not the one for options.
  set_value(parm_bool ? *parm_bool : false);
  if (!ckd_func) return;
  item_checked_exec = ckd_func;
  lv_obj_set_user_data(btn_bool, this);
  lv_obj_add_event_cb(btn_bool, item_ckd_btn_clicked_event, LV_EVENT_CLICKED, this);
}

void menu_item::comb_btn_build(lv_obj_t* p, item_ckd_cb_t ckd_func, item_clk_cb_t clicked) {
  lv_obj_t* o = lv_obj_create(p);
  add_wnd(o);
  lv_obj_set_size(o, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_border_width(o, 1, 0);
  lv_obj_set_style_pad_column(o, 4, 0);
  lv_obj_set_style_pad_row(o, 0, 0);
  lv_obj_set_style_pad_all(o, 0, 0);
  lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
  // The switch takes the left column and the button with name and value the right one. They are
  // separate buttons, so a press on the switch changes the state and a press on the right part
  // goes to the clicked callback.
  lv_obj_set_grid_dsc_array(o, comb_cols, comb_rows);

  btn_bool = lv_btn_create(o);
  lv_obj_set_grid_cell(btn_bool, LV_GRID_ALIGN_STRETCH, 0, 1, LV_GRID_ALIGN_STRETCH, 0, 2);
  lv_obj_set_style_pad_all(btn_bool, 0, 0);
  map_set(0, sub_at(0).c_str());
  // The line break puts on below off. It takes a map entry but no button number, so off is still
  // button 0 and on button 1.
  map_set(1, "\n");
  map_set(2, sub_at(1).c_str());
  map_set(3, "");
  lv_obj_t* m = toggle_create(btn_bool);
  lv_obj_set_size(m, lv_pct(100), lv_pct(100));
  lv_obj_center(m);

  btn = lv_btn_create(o);
  lv_obj_set_grid_cell(btn, LV_GRID_ALIGN_STRETCH, 1, 1, LV_GRID_ALIGN_CENTER, 0, 1);
  lv_obj_set_height(btn, LV_SIZE_CONTENT);
  flex(btn, LV_FLEX_FLOW_COLUMN);
  label_name = text_label(btn, font_primary, name_at(0).c_str());
  label_value = text_label(btn, font_second, parm_str ? parm_str->c_str() : "value");
  set_value(parm_bool ? *parm_bool : false);
  // Both callbacks are needed: if one is missing, neither part gets a handler and the item just
  // displays its values.
  if (!ckd_func || !clicked) return;
  item_checked_exec = ckd_func;
  item_clicked_exec = clicked;
  lv_obj_add_style(btn, &style_focus_key, LV_STATE_FOCUS_KEY);
  lv_obj_set_user_data(btn_bool, this);
  lv_obj_set_user_data(btn, this);
  lv_obj_add_event_cb(btn_bool, item_ckd_btn_clicked_event, LV_EVENT_CLICKED, this);
  lv_obj_add_event_cb(btn, item_str_btn_clicked_event, LV_EVENT_CLICKED, this);
  lv_obj_add_event_cb(btn, item_get_stdkey_event_cb, LV_EVENT_KEY, this);
}

void menu_item::comb_list_build(lv_obj_t* p, item_ckd_cb_t ckd_func, item_sel_cb_t sel_func) {
  lv_obj_t* o = lv_obj_create(p);
  add_wnd(o);
  lv_obj_set_size(o, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_border_width(o, 1, 0);
  lv_obj_set_style_pad_gap(o, 4, 0);
  lv_obj_set_style_pad_all(o, 1, 0);
  lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
  flex(o, LV_FLEX_FLOW_ROW);

  btn_bool = lv_btn_create(o);
  lv_obj_set_height(btn_bool, 60);
  lv_obj_set_flex_grow(btn_bool, 1);
  lv_obj_set_style_pad_all(btn_bool, 0, 0);
  // Here the switch texts are names 1 and 2, since name 0 is the list title and the sub names are
  // the options.
  map_set(0, name_at(1).c_str());
  map_set(1, "\n");
  map_set(2, name_at(2).c_str());
  map_set(3, "");
  lv_obj_t* m = toggle_create(btn_bool);
  lv_obj_set_size(m, lv_pct(100), lv_pct(100));
  lv_obj_center(m);

  item_list = lv_dropdown_create(o);
  // At least as high as the switch; a title and value that wrap into more lines make it higher.
  lv_obj_set_height(item_list, LV_SIZE_CONTENT);
  lv_obj_set_style_min_height(item_list, 60, 0);
  lv_obj_set_flex_grow(item_list, 2);
  // The title ends in a line break so that the selected option appears below it. It is held in a
  // member because a temporary string would be gone after the call.
  mt_list_title = name_at(0) + "\n";
  lv_dropdown_set_title(item_list, mt_list_title.c_str());
  lv_dropdown_set_symbol(item_list, img_dsc_arrow);
  lv_obj_set_style_pad_ver(item_list, 4, 0);
  lv_obj_set_style_pad_hor(item_list, 2, 0);
  lv_obj_set_style_text_font(item_list, font_primary, 0);
  lv_obj_set_style_text_align(item_list, LV_TEXT_ALIGN_CENTER, 0);
  lv_obj_set_style_text_line_space(item_list, 5, 0);
  // The drop-down copies its options, so the merged temporary string is enough here.
  lv_dropdown_set_options(item_list, misc::string_merge(dis_string->sub_name, "\n").c_str());
  lv_dropdown_set_selected_highlight(item_list, true);
  // LVGL sends READY to a drop-down when its list opens.
  lv_obj_add_event_cb(item_list, dropdown_event_cb, LV_EVENT_READY, this);
  if (ckd_func && sel_func) {
    item_checked_exec = ckd_func;
    item_selected_exec = sel_func;
    lv_obj_set_user_data(btn_bool, this);
    lv_obj_set_user_data(item_list, this);
    lv_obj_add_event_cb(btn_bool, item_ckd_btn_clicked_event, LV_EVENT_CLICKED, this);
    lv_obj_add_event_cb(item_list, item_sel_changed_event_cb, LV_EVENT_VALUE_CHANGED, this);
  }
  // Two overloads set the two parts: the bool one moves the switch and the uint8_t one selects in
  // the list.
  set_value(parm_bool ? *parm_bool : false);
  if (parm_uint) set_value(*parm_uint);
}

// cols must be above 0, which the constructor checks, since it is used as a divisor. Five options
// A to E in 2 columns give A, B, break, C, D, break, E, break. That is k = 8, and entry 7, the
// last break, becomes the end of the map.
void menu_item::matrix_build(lv_obj_t* p, uint8_t cols) {
  // cols options per row, a "\n" after each row; the last one becomes the map's end. The map holds the
  // options plus one entry per row; what would not fit is left out.
  int k = 0;
  const size_t n = options_str.size();
  for (size_t i = 0; i < n && k < MAP_MAX - 1; i++) {
    map_set(k++, options_str[i].c_str());
    if (((i + 1) % cols == 0 || i + 1 == n) && k < MAP_MAX) map_set(k++, "\n");
  }
  // With no options k is 0 and entry 0 becomes the end mark, so LVGL still gets a terminated map.
  map_set(k > 0 ? k - 1 : 0, "");
  btn_matrix = lv_btnmatrix_create(p);
  add_wnd(btn_matrix);
  // Multiplying before dividing keeps the fraction until the end: 6 options in 3 columns give 6 *
  // 66 / 3 = 132 px, which is two rows of 66.
  lv_obj_set_size(btn_matrix, lv_pct(100), (lv_coord_t)(n * MT_ROW_H / cols));
  lv_obj_set_style_text_font(btn_matrix, font_second, 0);
  lv_obj_set_style_border_width(btn_matrix, 1, 0);
  lv_obj_set_style_pad_all(btn_matrix, 4, 0);
  lv_obj_set_style_pad_gap(btn_matrix, 4, 0);
  lv_obj_set_style_text_letter_space(btn_matrix, 0, LV_PART_ITEMS);
  lv_obj_set_style_text_line_space(btn_matrix, 0, LV_PART_ITEMS);
  lv_obj_set_style_text_align(btn_matrix, LV_TEXT_ALIGN_CENTER, LV_PART_ITEMS);
  lv_obj_set_style_bg_opa(btn_matrix, LV_OPA_TRANSP, 0);
  lv_btnmatrix_set_map(btn_matrix, map());
  // The width is a percentage of the parent, so button widths are known after layout. The font is
  // therefore chosen when the size changes and not here.
  lv_obj_add_event_cb(btn_matrix, matrix_size_changed_cb, LV_EVENT_SIZE_CHANGED, nullptr);
  // Options keep one button checked as the current value, while plain command buttons have no
  // lasting state.
  if (type == MT_OPTS) {
    lv_btnmatrix_set_btn_ctrl_all(btn_matrix, LV_BTNMATRIX_CTRL_CHECKABLE | LV_BTNMATRIX_CTRL_NO_REPEAT |
                                                  LV_BTNMATRIX_CTRL_CLICK_TRIG);
    lv_btnmatrix_set_one_checked(btn_matrix, true);
  } else {
    lv_btnmatrix_set_btn_ctrl_all(btn_matrix, LV_BTNMATRIX_CTRL_NO_REPEAT | LV_BTNMATRIX_CTRL_CLICK_TRIG);
  }
}

void menu_item::list_build(lv_obj_t* p) {
  item_list = lv_dropdown_create(p);
  add_wnd(item_list);
  lv_obj_set_width(item_list, lv_pct(100));
  lv_obj_set_style_pad_hor(item_list, 2, 0);
  lv_obj_set_style_text_font(item_list, font_primary, 0);
  lv_obj_set_style_text_align(item_list, LV_TEXT_ALIGN_CENTER, 0);
  lv_obj_set_style_text_line_space(item_list, 2, 0);
  lv_dropdown_set_symbol(item_list, img_dsc_arrow);
  lv_dropdown_set_options(item_list, misc::string_merge(options_str, "\n").c_str());
  // A value list shows its title above the selected option and highlights that option. A command
  // list shows a fixed text instead and highlights nothing, as no choice is kept.
  if (type == LIST_OPTS) {
    lv_obj_set_style_pad_ver(item_list, 4, 0);
    mt_list_title = name_at(0) + "\n";
    lv_dropdown_set_title(item_list, mt_list_title.c_str());
    lv_dropdown_set_selected_highlight(item_list, true);
  } else {
    lv_obj_set_style_pad_ver(item_list, 16, 0);
    // lv_dropdown_set_text stores the pointer and not a copy, so the text has to stay in a member
    // for as long as the list shows it.
    mt_list_title = name_at(0);
    lv_dropdown_set_text(item_list, mt_list_title.c_str());
    lv_dropdown_set_selected_highlight(item_list, false);
  }
  lv_obj_add_event_cb(item_list, dropdown_event_cb, LV_EVENT_READY, this);
  lv_obj_add_event_cb(item_list, list_size_changed_cb, LV_EVENT_SIZE_CHANGED, nullptr);
}

// Common frame of the two kinds that open a pop-up, WIDGET and MULTI_LIST_SEL. They differ in
// padding and in the texts and handlers that their own build functions add.
void menu_item::box_btn_build(lv_obj_t* p, lv_coord_t pad_ver, lv_coord_t pad_hor) {
  btn = lv_btnbox_create(p);
  add_wnd(btn);
  lv_obj_set_size(btn, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_style_pad_ver(btn, pad_ver, 0);
  lv_obj_set_style_pad_hor(btn, pad_hor, 0);
  lv_obj_set_style_text_font(btn, &lv_font_montserrat_20, LV_PART_INDICATOR);
  lv_obj_set_style_text_font(btn, font_primary, 0);
  lv_obj_set_style_text_align(btn, LV_TEXT_ALIGN_CENTER, 0);
  lv_btnbox_set_symbol(btn, LV_SYMBOL_LEFT);
}

void menu_item::multi_list_build(lv_obj_t* p) {
  box_btn_build(p, 4, 2);
  lv_btnbox_set_title(btn, dis_string->name.empty() ? "Untitled" : dis_string->name[0].c_str());
  // The cast keeps the expression a uint8_t. With a plain 0 it would be an int, and the call would
  // be ambiguous between the bool and uint8_t overloads.
  set_value(parm_uint ? *parm_uint : (uint8_t)0);
  lv_obj_set_user_data(btn, this);
  // The handler is registered for all event codes and has to pick out those it needs.
  lv_obj_add_event_cb(btn, item_multi_list_open_event, LV_EVENT_ALL, this);
}

void menu_item::widget_build(lv_obj_t* p) {
  box_btn_build(p, 16, 6);
  bool named = dis_string && !dis_string->name.empty();
  // Passes the name in the text item itself and not the result of name_at(), because the box keeps
  // the pointer and a temporary string would be gone.
  lv_btnbox_set_text(btn, named ? dis_string->name[0].c_str() : "Untitled");
}

// ---- helpers -------------------------------------------------------------------------------------------

std::string menu_item::name_at(size_t i) const {
  return dis_string && i < dis_string->name.size() ? dis_string->name[i] : std::string();
}

// Like name_at, gives an empty string for a missing text item or an index past the end, so callers
// can build texts without checking first.
std::string menu_item::sub_at(size_t i) const {
  return dis_string && i < dis_string->sub_name.size() ? dis_string->sub_name[i] : std::string();
}

// Fills one map entry. The buffer is allocated on first use and then reused at the same address,
// so a text can be replaced in place while LVGL holds the map. Indexes outside 0 to MAP_MAX - 1
// are ignored, and an entry that can't be allocated stays null.
void menu_item::map_set(int i, const char* text) {
  if (i < 0 || i >= MAP_MAX) return;
  if (!btn_map[i]) btn_map[i] = static_cast<char*>(std::calloc(1, MAP_ENTRY));
  if (!btn_map[i]) return;
  std::memset(btn_map[i], 0, MAP_ENTRY);
  // Longer texts are cut to 255 bytes plus the terminating zero.
  std::snprintf(btn_map[i], MAP_ENTRY, "%s", text);
}

// Derives the option texts from the sub names and opt_repeat_num. One sub name "CH" with a count
// of 4 gives "CH 1" to "CH 4"; five sub names with a count of 3 give the first three; a count of 0
// gives them as they are. dis_string must not be null.
void menu_item::options_build() {
  options_str.clear();
  const std::vector<std::string>& sub = dis_string->sub_name;
  const size_t n = opt_repeat_num;
  if (sub.size() == 1 && n != 0) {
    for (size_t k = 1; k <= n; k++) options_str.push_back(sub[0] + " " + std::to_string(k));
  } else if (n != 0 && n < sub.size()) {
    options_str.assign(sub.begin(), sub.begin() + (long)n);
  } else {
    options_str = sub;
  }
}

void menu_item::sync() {
  // Called by the handlers and refresh(), under the model's lock of their dispatch.
  if (val_chd_sync_cb) val_chd_sync_cb(this, user_data);
}

// ---- texts and values ------------------------------------------------------------------------------------

void menu_item::set_string(const lg_item_t* lg) {
  // Swaps the texts of a built item for those of another text item of the same shape. The pointer
  // is kept, so the new item must outlive this one or be replaced in turn.
  if (!built() || !lg) return;
  // Equal counts keep option numbers, value map and map positions valid, so the widgets need new
  // texts but no rebuilding. On a mismatch the old texts stay and a log line names both items.
  if (lg->name.size() != dis_string->name.size() || lg->sub_name.size() != dis_string->sub_name.size()) {
    auto first = [](const lg_item_t* t) {
      if (!t->name.empty()) return t->name[0];
      return t->sub_name.empty() ? std::string() : t->sub_name[0];
    };
    LOG_INF("Item name not match: \"%s\" --- \"%s\"\r\n", first(dis_string).c_str(), first(lg).c_str());
    return;
  }
  dis_string = lg;
  switch (type) {
    case LABEL:
    case SIM_BTN:
    case STR_BTN:
      // An index past the end falls back to the first name.
      if (dis_name_idx >= lg->name.size()) dis_name_idx = 0;
      lv_label_set_text(label_name, name_at(dis_name_idx).c_str());
      break;
    case CKD_BTN:
      lv_label_set_text(label_name, name_at(0).c_str());
      map_set(0, sub_at(0).c_str());
      map_set(1, sub_at(1).c_str());
      // The entries were rewritten in place; setting the map again makes the matrix lay out and
      // draw the new texts.
      lv_btnmatrix_set_map(btn_matrix, map());
      break;
    case COMB_BTN:
      // Child 0 of the right button is the name label, which comb_btn_build created before the
      // value label.
      lv_label_set_text(lv_obj_get_child(btn, 0), name_at(0).c_str());
      map_set(0, sub_at(0).c_str());
      // Entry 1 is the line break between off and on, so the on text belongs in entry 2.
      map_set(2, sub_at(1).c_str());
      lv_btnmatrix_set_map(btn_matrix, map());
      break;
    case MT_BTNS:
    case MT_OPTS: {
      options_build();
      int k = 0;
      // Walks the existing map and replaces just the options, so the row breaks stay where
      // matrix_build put them. With A, B, break, C in the map, the new texts W, X and Y go to
      // entries 0, 1 and 3. Meeting the end of the map before the options run out is logged and
      // stops the copying.
      for (const std::string& o : options_str) {
        while (k < MAP_MAX && btn_map[k] && std::strcmp(btn_map[k], "\n") == 0) k++;
        if (k >= MAP_MAX || !btn_map[k] || btn_map[k][0] == 0) {
          LOG_ERR("ERR, %d, %p\r\n", k, (void*)this);
          break;
        }
        map_set(k++, o.c_str());
      }
      lv_btnmatrix_set_map(btn_matrix, map());
      // New texts need not change the widget's size, so the size event can't be relied on to
      // choose the font again.
      matrix_font_fit(btn_matrix);
      break;
    }
    case LIST:
      options_build();
      mt_list_title = name_at(0);
      // The assignment above may have moved the string's buffer, so the drop-down must be given
      // the pointer again.
      lv_dropdown_set_text(item_list, mt_list_title.c_str());
      lv_dropdown_set_options(item_list, misc::string_merge(options_str, "\n").c_str());
      list_font_fit(item_list);
      break;
    case LIST_OPTS:
      options_build();
      mt_list_title = name_at(0) + "\n";
      lv_dropdown_set_title(item_list, mt_list_title.c_str());
      lv_dropdown_set_options(item_list, misc::string_merge(options_str, "\n").c_str());
      list_font_fit(item_list);
      break;
    case COMB_LIST_SEL:
      mt_list_title = name_at(0) + "\n";
      lv_dropdown_set_title(item_list, mt_list_title.c_str());
      lv_dropdown_set_options(item_list, misc::string_merge(lg->sub_name, "\n").c_str());
      map_set(0, name_at(1).c_str());
      map_set(2, name_at(2).c_str());
      lv_btnmatrix_set_map(btn_matrix, map());
      break;
    case WIDGET:
      if (!lg->name.empty()) lv_btnbox_set_text(btn, lg->name[0].c_str());
      break;
    default: break;
  }
}

void menu_item::set_name_str_idx(uint8_t idx) {
  // An index out of range, or a missing text item, selects name 0.
  dis_name_idx = dis_string && idx < dis_string->name.size() ? idx : 0;
  if (label_name) lv_label_set_text(label_name, name_at(dis_name_idx).c_str());
}

void menu_item::set_value(bool state) {
  if (!btn_matrix || (type != CKD_BTN && type != COMB_BTN && type != COMB_LIST_SEL)) return;
  // The selected button is what get_widget_val_bool reads back, and the checked mark below is what
  // the user sees. Both must be set, or refresh() would compare against a state other than the
  // visible one.
  lv_btnmatrix_set_selected_btn(btn_matrix, state ? 1 : 0);
  lv_btnmatrix_set_btn_ctrl(btn_matrix, state ? 1 : 0, LV_BTNMATRIX_CTRL_CHECKED);
}

// Takes a parameter value, not a position: val_to_obj turns it into the option index. With options
// mapped to 3, 5 and 9, the value 5 selects option 1.
void menu_item::set_value(uint8_t v) {
  switch (type) {
    case LIST_OPTS:
    case COMB_LIST_SEL:
      if (item_list) lv_dropdown_set_selected(item_list, val_to_obj(v));
      break;
    case MT_OPTS:
      if (!btn_matrix) break;
      lv_btnmatrix_set_selected_btn(btn_matrix, val_to_obj(v));
      lv_btnmatrix_set_btn_ctrl(btn_matrix, val_to_obj(v), LV_BTNMATRIX_CTRL_CHECKED);
      break;
    case MULTI_LIST_SEL: {
      // The box keeps the text's pointer: the text item's own string.
      uint8_t k = val_to_obj(v);
      // An index with no matching sub name clears the text.
      if (btn) lv_btnbox_set_text(btn, k < dis_string->sub_name.size() ? dis_string->sub_name[k].c_str() : "");
      break;
    }
    default: break;
  }
}

void menu_item::set_value(const char* text) {
  if (label_value && text && (type == LABEL || type == STR_BTN || type == COMB_BTN)) lv_label_set_text(label_value, text);
}

// Binds the item to another variable and shows its value at once. Null removes the binding and
// leaves the shown state alone. For a WIDGET the pointer is not used, and the call closes an open
// pop-up.
void menu_item::set_value_p(bool* state) {
  if (type == CKD_BTN || type == COMB_BTN) {
    parm_bool = state;
    if (state) set_value(*state);
  } else if (type == WIDGET) {
    if (btn && ((lv_btnbox_t*)btn)->box) lv_btnbox_close_box(btn);
  } else {
    LOG_INF("item type abnormal!\r\n");
  }
}

// Rebinds the number of an option item in the same way; other types are logged and keep their
// binding.
void menu_item::set_value_p(uint8_t* select) {
  if (type == MT_OPTS || type == LIST_OPTS || type == MULTI_LIST_SEL) {
    parm_uint = select;
    if (select) set_value(*select);
  } else {
    LOG_INF("item type abnormal!\r\n");
  }
}

void menu_item::set_value_p(std::string* str) {
  if (type == STR_BTN || type == COMB_BTN) {
    parm_str = str;
    if (str) set_value(str->c_str());
  } else {
    LOG_INF("item type abnormal!\r\n");
  }
}

// The bound values are the parameters' own fields, which remote setters write under the model's lock.
bool menu_item::get_value_bool() const {
  parm_model_dispatch model;
  return parm_bool ? *parm_bool : false;
}

uint8_t menu_item::get_value_uint() const {
  parm_model_dispatch model;
  return parm_uint ? *parm_uint : 0;
}

std::string menu_item::get_value_str() const {
  // The returned string is copied before this object is destroyed at the end of the function, so a
  // remote setter can't rewrite the text during the copy.
  parm_model_dispatch model;
  return parm_str ? *parm_str : std::string();
}

// Gives the first name even when set_name_str_idx has chosen another one for display. Types
// outside the three button kinds return "untitled".
std::string menu_item::get_title_str() const {
  if ((type == SIM_BTN || type == STR_BTN || type == COMB_BTN) && dis_string && !dis_string->name.empty())
    return dis_string->name[0];
  return "untitled";
}

// Reads the state shown by the widget and not the bound variable; refresh() compares the two to
// find a change.
bool menu_item::get_widget_val_bool() const {
  if (!btn_matrix || (type != CKD_BTN && type != COMB_BTN && type != COMB_LIST_SEL)) return false;
  return lv_btnmatrix_get_cur_btn(btn_matrix) != 0;
}

// The matrix and drop-down cases return the option's position, which obj_to_val must translate
// before it is compared with a parameter.
uint8_t menu_item::get_widget_val_uint() const {
  switch (type) {
    case MT_BTNS:
    case MT_OPTS: return btn_matrix ? (uint8_t)lv_btnmatrix_get_cur_btn(btn_matrix) : 0;
    case LIST_OPTS:
    case COMB_LIST_SEL: return item_list ? (uint8_t)lv_dropdown_get_sel_ori(item_list) : 0;
    // This type has no widget that holds a selection, so the bound value itself is returned.
    case MULTI_LIST_SEL: return get_value_uint();
    default: return 0;
  }
}

const char* menu_item::get_widget_val_str() const {
  if (!label_value || (type != LABEL && type != STR_BTN && type != COMB_BTN)) return nullptr;
  // The text belongs to the label and is valid until the label's text changes or the label is
  // deleted; callers who keep it must copy it.
  return lv_label_get_text(label_value);
}

// ---- option values ---------------------------------------------------------------------------------------

void menu_item::set_options(const std::vector<uint8_t>& options) {
  if (type != LIST_OPTS && type != MT_OPTS && type != COMB_LIST_SEL) {
    LOG_INF("Invalid Operation, Item Type<%d>\r\n", (int)type);
    return;
  }
  const size_t shown = type == COMB_LIST_SEL ? (dis_string ? dis_string->sub_name.size() : 0) : options_str.size();
  if (options.size() != shown) LOG_INF("Invalid Arguments, <%d> != <%d>\r\n", (int)shown, (int)options.size());
  std::set<uint8_t> seen;
  for (uint8_t v : options)
    if (!seen.insert(v).second) {
      LOG_INF("Invalid Arguments, <%d> Repeated\r\n", (int)v);
      return;
    }
  // Keys are uint8_t, so the limit of 256 stops the index from wrapping round and overwriting the
  // first entries.
  for (size_t i = 0; i < options.size() && i < 256; i++) options_map[(uint8_t)i] = options[i];
}

// An index without an entry stands for itself, so items without a map use the position as the
// value.
uint8_t menu_item::obj_to_val(uint8_t idx) const {
  auto it = options_map.find(idx);
  return it == options_map.end() ? idx : it->second;
}

uint8_t menu_item::val_to_obj(uint8_t v) const {
  // Searches by value, the reverse of the map's key order. set_options rejects duplicates within a
  // list, so one match is enough. A value that isn't in the map is returned unchanged.
  for (const auto& kv : options_map)
    if (kv.second == v) return kv.first;
  return v;
}

// ---- refresh ---------------------------------------------------------------------------------------------

void menu_item::refresh() {
  // Brings the widgets into line with the bound variables and calls sync() for each one that
  // differed. The lock is held for the whole run, including the child items, whose own refresh()
  // takes it again, so it has to allow nesting on one thread.
  if (!built()) return;
  // Remote setters rewrite parameter texts and values on the dispatch thread under the model's lock, and
  // the owner's sync callback, which runs on a change, writes parameters as the handlers' callbacks do.
  parm_model_dispatch model;
  std::string value;
  uint8_t uint_value = 0;
  bool bool_value = false;
  if (parm_str && label_value) value = *parm_str;
  if (parm_uint) uint_value = *parm_uint;
  if (parm_bool) bool_value = *parm_bool;
  if (parm_str && label_value) {
    const char* shown = lv_label_get_text(label_value);
    // Comparing first avoids a redraw and a sync callback when nothing has changed.
    if (!shown || value != shown) {
      set_value(value.c_str());
      sync();
    }
  }
  // The widget's position is turned into a parameter value before the comparison. With options
  // mapped to 3, 5 and 9, a shown position of 1 matches a bound value of 5 and nothing is done.
  if (parm_uint && uint_value != obj_to_val(get_widget_val_uint())) {
    set_value(uint_value);
    sync();
  }
  if (parm_bool && bool_value != get_widget_val_bool()) {
    set_value(bool_value);
    sync();
  }
  // A pop-up may leave a position empty (the limit pop-up's eighth).
  if (type == WIDGET)
    for (menu_item* c : child_items)
      if (c) c->refresh();
}

// ---- enabling and hiding -----------------------------------------------------------------------------------

void menu_item::toggle_enable(bool ena) {
  window::lv_obj_state_set(btn_bool, LV_STATE_DISABLED, !ena);
  if (!btn_matrix) return;
  // The matrix itself is always disabled (its button takes the presses): this marks the switched-off look.
  window::lv_obj_state_set(btn_matrix, LV_THEME_KRA_SWITCH_OFF, !ena);
  // Marks the two matrix buttons as well, so the off and on texts follow the state of the switch
  // around them.
  if (ena) lv_btnmatrix_clear_btn_ctrl_all(btn_matrix, LV_BTNMATRIX_CTRL_DISABLED);
  else lv_btnmatrix_set_btn_ctrl_all(btn_matrix, LV_BTNMATRIX_CTRL_DISABLED);
}

void menu_item::set_enable(bool ena) {
  // An item about to be disabled gives up the focus first.
  if (!ena) set_focus(false);
  switch (type) {
    case SIM_BTN:
    case STR_BTN:
    case WIDGET:
    case MULTI_LIST:
    case MULTI_LIST_SEL: window::lv_obj_state_set(btn, LV_STATE_DISABLED, !ena); break;
    case CKD_BTN: toggle_enable(ena); break;
    case COMB_BTN:
    case COMB_LIST_SEL:
      // Part 0 is the switch and part 1 the value button or list. The two-argument form must keep
      // its own cases for these types: its default branch calls this function, and the two would
      // otherwise call each other without end.
      set_enable(ena, 0);
      set_enable(ena, 1);
      break;
    case MT_BTNS:
    case MT_OPTS:
      if (!btn_matrix) break;
      if (ena) lv_btnmatrix_clear_btn_ctrl_all(btn_matrix, LV_BTNMATRIX_CTRL_DISABLED);
      else lv_btnmatrix_set_btn_ctrl_all(btn_matrix, LV_BTNMATRIX_CTRL_DISABLED);
      break;
    case LIST:
    case LIST_OPTS:
      if (!item_list) break;
      // Both the closed drop-down and the options inside it are switched, so the two forms of this
      // function meet in the option flags.
      window::lv_obj_state_set(item_list, LV_STATE_DISABLED, !ena);
      if (ena) lv_dropdown_clear_option_ctrl_all(item_list, LV_DROPDOWN_CTRL_DISABLED);
      else lv_dropdown_set_option_ctrl_all(item_list, LV_DROPDOWN_CTRL_DISABLED);
      break;
    default: break;
  }
}

// For matrices and lists idx is the position of a single option; for the combined types 0 means
// the switch and other numbers the second part. Types without parts ignore idx and are switched as
// a whole.
void menu_item::set_enable(bool ena, uint8_t idx) {
  if (!ena) set_focus(false);
  switch (type) {
    case MT_BTNS:
    case MT_OPTS:
      if (!btn_matrix) break;
      if (ena) lv_btnmatrix_clear_btn_ctrl(btn_matrix, idx, LV_BTNMATRIX_CTRL_DISABLED);
      else lv_btnmatrix_set_btn_ctrl(btn_matrix, idx, LV_BTNMATRIX_CTRL_DISABLED);
      break;
    case LIST:
    case LIST_OPTS:
      if (!item_list) break;
      if (ena) lv_dropdown_clear_option_ctrl(item_list, idx, LV_DROPDOWN_CTRL_DISABLED);
      else lv_dropdown_set_option_ctrl(item_list, idx, LV_DROPDOWN_CTRL_DISABLED);
      break;
    case COMB_BTN:
      if (idx == 0) toggle_enable(ena);
      else window::lv_obj_state_set(btn, LV_STATE_DISABLED, !ena);
      break;
    case COMB_LIST_SEL:
      if (idx == 0) toggle_enable(ena);
      else window::lv_obj_state_set(item_list, LV_STATE_DISABLED, !ena);
      break;
    default: set_enable(ena); break;
  }
}

// For callers that know the parameter value and not the position: with options mapped to 3, 5 and
// 9, opt 9 switches option 2.
void menu_item::set_enable_val(bool ena, uint8_t opt) { set_enable(ena, val_to_obj(opt)); }

void menu_item::set_hidden(bool hidden) {
  // A hidden item must not keep the focus, so it is released before the widget disappears.
  if (hidden) set_focus(false);
  // The qualified name calls the base class version; without it the function would call itself.
  window::set_hidden(hidden);
}

void menu_item::set_clickable(bool clickable) {
  // Changes whether presses are taken but not the disabled state, so the button looks the same,
  // unlike after set_enable(false).
  if (!btn || (type != SIM_BTN && type != STR_BTN && type != COMB_BTN && type != WIDGET)) return;
  if (clickable) lv_obj_add_flag(btn, LV_OBJ_FLAG_CLICKABLE);
  else lv_obj_clear_flag(btn, LV_OBJ_FLAG_CLICKABLE);
}

void menu_item::set_symbol(const char* symbol) {
  if (type != SIM_BTN || !btn) return;
  // Layout 0 switches the flex layout off while the image is added and placed; the flex() call at
  // the end switches it on again as a row.
  lv_obj_set_layout(btn, 0);
  lv_obj_t* img = lv_img_create(btn);
  // A null or empty symbol falls back to the list symbol. An image object is created on every
  // call, so the function is meant to be called once per item.
  lv_img_set_src(img, symbol && symbol[0] ? symbol : LV_SYMBOL_LIST);
  lv_obj_align(img, LV_ALIGN_RIGHT_MID, 0, 0);
  lv_obj_center(label_name);
  lv_obj_set_width(btn, lv_pct(100));
  lv_obj_set_style_pad_gap(btn, 8, 0);
  lv_obj_set_style_pad_all(btn, 15, 0);
  flex(btn, LV_FLEX_FLOW_ROW);
}

// Gives the button that carries the key-focus style, or null for types that have none.
lv_obj_t* menu_item::get_focus_btn_obj() const { return type == STR_BTN || type == COMB_BTN ? btn : nullptr; }

// Covers more types than get_focus_btn_obj, as it also returns the button of simple and pop-up
// items. Callers must expect null for the rest and for items that were not built.
lv_obj_t* menu_item::get_str_btn_obj() const {
  return type == SIM_BTN || type == STR_BTN || type == COMB_BTN || type == WIDGET ? btn : nullptr;
}

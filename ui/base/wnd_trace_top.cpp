// The top bar with the trace table.
#include "ui/base/wnd_trace_top.h"

#include <string>

#include "lvgl_additions/lv_btnbox.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/language/lg_general.h"
#include "ui/language/lg_pack.h"
#include "ui/base/wnd_mode.h"

namespace {

// trace_refr_type indexes this by the type number; the last entry stands for a number above 3.
const char* const trace_type_strs[] = {"W", "A", "M", "m", "?"};
// Entries 0 to 4 follow the detector number. Entry 5 is reached only through the math flag and
// entry 6 only for a number above 4, so the order here must match trace_refr_det.
const char* const trace_det_strs[] = {"S", "P", "p", "N", "A", "f", "?"};
const char* const row_title[] = {"Trace: ", "Type: ", "Det: "};

// LVGL keeps the pointers to these arrays instead of copying them, so they must outlive each box
// that uses them. Column 0 holds the row titles, columns 1 to 6 the traces.
lv_coord_t grid_col_dsc[] = {60, 18, 18, 18, 18, 18, 18, LV_GRID_TEMPLATE_LAST};
lv_coord_t grid_row_dsc[] = {18, 18, 18, LV_GRID_TEMPLATE_LAST};

parm_system* sys() { return window::parm_sys.load(); }

// The items of the correction sub-menu.
constexpr size_t CORR_SEL_ITEM = 0;
constexpr size_t CORR_ENA_ITEM = 1;
constexpr size_t CORR_CLOSE_ITEM = 2;

// A label missing from the language pack becomes a blank one, so callers can pass the result on
// without a null test. The blank is static because its address leaves the function.
const lg_item_t* corr_label(size_t k) {
  static const lg_item_t none{{""}, {}};
  const lg_item_t* i = lg_get_item(LG_MOD_GEN, LG_GEN_MENU_CORR, k);
  return i ? i : &none;
}

// The vector is emptied after the deletes; otherwise it would keep dangling pointers, and the next
// fill would append behind them.
void popup_clear(menu_item* item) {
  for (menu_item* c : item->child_items) delete c;
  item->child_items.clear();
}

}  // namespace

wnd_trace_top::wnd_trace_top(wnd_mode* mode_wnd, menu_item::item_opn_cb_t trace_opened, void* data)
    : wnd_mode_top(mode_wnd, 3, 0), trace_wnd(mode_wnd), trace_opened_cb(trace_opened), trace_data(data) {}

wnd_trace_top::~wnd_trace_top() {
  delete trace_item;
  trace_item = nullptr;
}

// White stands in when there is no mode window or it has fewer colours than the table has columns.
lv_color_t wnd_trace_top::trace_color(uint8_t i) const {
  return trace_wnd && i < trace_wnd->trace_s.size() ? trace_wnd->trace_s[i].color : lv_color_white();
}

// The base bar is built first, because trace_table_build returns without a table while get_wnd()
// is null. The background pass follows the table so that it also finds the table's objects, and
// the bar's own opacity is set last so that the pass cannot undo it.
void wnd_trace_top::build() {
  wnd_mode_top::build();
  trace_table_build();
  if (get_wnd()) {
    window::lv_obj_child_recursion(get_wnd(), &window::lv_obj_set_bg_transform);
    lv_obj_set_style_bg_opa(get_wnd(), LV_OPA_COVER, 0);
  }
}

// ---- trace table ---------------------------------------------------------------------------------------

void wnd_trace_top::trace_table_build() {
  // Labels keep a pointer to this style, so it is static and shared by all bars. It is initialised
  // once: a second lv_style_init would wipe a style that live labels still use.
  static lv_style_t lab_style;
  static bool style_ready = false;
  if (!style_ready) {
    lv_style_init(&lab_style);
    lv_style_set_text_font(&lab_style, &ft_weimihei_unicode_18);
    lv_style_set_text_align(&lab_style, LV_TEXT_ALIGN_CENTER);
    lv_style_set_pad_all(&lab_style, 0);
    lv_style_set_pad_gap(&lab_style, 0);
    lv_style_set_text_line_space(&lab_style, 0);
    lv_style_set_text_letter_space(&lab_style, 0);
    style_ready = true;
  }
  static const lg_item_t trace_item_name{{""}, {}};
  if (!get_wnd() || !trace_wnd) return;
  trace_item = new menu_item(get_wnd(), &trace_item_name, trace_opened_cb, trace_data);
  lv_obj_t* box = trace_item->get_wnd();
  lv_btnbox_set_align(box, lv_align_t(13));
  lv_btnbox_set_symbol(box, nullptr);
  lv_btnbox_set_text(box, "");
  lv_obj_set_width(box, LV_SIZE_CONTENT);
  lv_obj_set_height(box, lv_pct(100));
  // The general paddings come before the specific ones: pad_all also clears top and bottom, and
  // pad_gap also clears the column gap, so the reverse order would lose the 4 and the 5 set below.
  lv_obj_set_style_pad_all(box, 0, 0);
  lv_obj_set_style_pad_ver(box, 4, 0);
  lv_obj_set_style_pad_gap(box, 0, 0);
  lv_obj_set_style_pad_column(box, 5, 0);
  lv_obj_set_style_bg_color(box, lv_obj_get_style_bg_color(get_wnd(), LV_PART_MAIN), 0);
  lv_obj_set_style_bg_opa(box, LV_OPA_TRANSP, 0);
  lv_obj_set_style_border_width(box, 1, 0);
  lv_obj_set_style_border_side(box, LV_BORDER_SIDE_LEFT, 0);
  lv_obj_clear_flag(box, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_clear_flag(box, LV_OBJ_FLAG_CHECKABLE);
  for (int i = 1; i <= TRACES; i++) grid_col_dsc[i] = 18;
  lv_obj_set_grid_dsc_array(box, grid_col_dsc, grid_row_dsc);
  for (uint8_t r = 0; r < 3; r++) {
    lv_obj_t* l = lv_label_create(box);
    // A line of text is taller than its 18-pixel row: centred at its own height, so no descender is cut.
    lv_obj_set_grid_cell(l, LV_GRID_ALIGN_STRETCH, 0, 1, LV_GRID_ALIGN_CENTER, r, 1);
    lv_obj_set_style_text_font(l, window::font_second, 0);
    lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_RIGHT, 0);
    lv_label_set_text(l, row_title[r]);
  }
  // Trace i sits in grid column i + 1, since column 0 has the titles, and is numbered from one: i
  // = 0 shows "1" in column 1.
  for (uint8_t i = 0; i < TRACES; i++) {
    const lv_color_t col = trace_color(i);
    lv_obj_t* n = lv_label_create(box);
    lv_obj_add_style(n, &lab_style, 0);
    // Only the colour is fixed here. Whether the box shows is decided by the background opacity
    // that trace_refr_selcet sets.
    lv_obj_set_style_bg_color(n, col, 0);
    lv_label_set_text(n, std::to_string(i + 1).c_str());
    lv_obj_set_grid_cell(n, LV_GRID_ALIGN_STRETCH, i + 1, 1, LV_GRID_ALIGN_STRETCH, 0, 1);
    lab_idx[i] = n;
    lv_obj_t* t = lv_label_create(box);
    lv_obj_add_style(t, &lab_style, 0);
    lv_label_set_text(t, "");
    lv_obj_set_grid_cell(t, LV_GRID_ALIGN_STRETCH, i + 1, 1, LV_GRID_ALIGN_CENTER, 1, 1);
    lab_typ[i] = t;
    lv_obj_t* d = lv_label_create(box);
    lv_obj_add_style(d, &lab_style, 0);
    lv_label_set_text(d, "");
    lv_obj_set_grid_cell(d, LV_GRID_ALIGN_STRETCH, i + 1, 1, LV_GRID_ALIGN_CENTER, 2, 1);
    lab_det[i] = d;
  }
}

// Both arrays are read for all TRACES entries without a check, so the caller must supply six of
// each.
void wnd_trace_top::trace_table_show(uint8_t sel, const parm_trace_obj* traces, const bool* math) {
  trace_refr_selcet(sel);
  for (uint8_t i = 0; i < TRACES; i++) {
    const parm_trace_obj& t = traces[i];
    trace_refr_type(i, uint8_t(t.type));
    trace_refr_det(i, uint8_t(t.det), math[i]);
    trace_refr_update(i, t.update);
    trace_refr_display(i, t.display);
  }
}

// All six numbers are repainted, so the previous selection needs no record of its own. An idx of 6
// or more leaves every number unhighlighted.
void wnd_trace_top::trace_refr_selcet(uint8_t idx) {
  if (!trace_item || !trace_item->get_wnd() || !trace_wnd) return;
  const lv_color_t text = lv_obj_get_style_text_color(trace_item->get_wnd(), LV_PART_MAIN);
  for (uint8_t i = 0; i < TRACES; i++) {
    if (!lab_idx[i]) continue;
    const lv_color_t col = trace_color(i);
    // Each number stays readable: on the box in its trace's colour, and in that colour on the table.
    if (i == idx) {
      lv_obj_set_style_text_color(lab_idx[i], lv_theme_kra_readable(text, col, LV_THEME_KRA_TEXT_CONTRAST), 0);
      lv_obj_set_style_bg_opa(lab_idx[i], LV_OPA_COVER, 0);
    } else {
      lv_obj_set_style_bg_opa(lab_idx[i], LV_OPA_TRANSP, 0);
      lv_obj_set_style_text_color(
          lab_idx[i], lv_theme_kra_readable(col, window::fill_behind(lab_idx[i]), LV_THEME_KRA_TEXT_CONTRAST), 0);
    }
  }
}

void wnd_trace_top::trace_refr_type(uint8_t idx, uint8_t type) {
  if (idx >= TRACES || !lab_typ[idx]) return;
  lv_label_set_text(lab_typ[idx], trace_type_strs[type > 3 ? 4 : type]);
}

// The math flag wins over the detector number: a math trace shows "f" whatever det holds. Without
// it, det 5 gives "?", not "f".
void wnd_trace_top::trace_refr_det(uint8_t idx, uint8_t det, bool math) {
  if (idx >= TRACES || !lab_det[idx]) return;
  lv_label_set_text(lab_det[idx], trace_det_strs[math ? 5 : (det > 4 ? 6 : det)]);
}

void wnd_trace_top::trace_refr_update(uint8_t idx, bool update) {
  if (idx >= TRACES || !lab_typ[idx] || !trace_item || !trace_item->get_wnd()) return;
  // A frozen trace's type is dimmed to the border grey, as far as it still reads.
  const lv_color_t c = update ? lv_obj_get_style_text_color(trace_item->get_wnd(), LV_PART_MAIN)
                              : lv_theme_kra_readable(window::color_border, window::fill_behind(lab_typ[idx]),
                                                      LV_THEME_KRA_TEXT_CONTRAST);
  lv_obj_set_style_text_color(lab_typ[idx], c, 0);
}

// Only the type letter is struck through. Decoration and colour are separate properties, so a
// trace can be both frozen and hidden.
void wnd_trace_top::trace_refr_display(uint8_t idx, bool display) {
  if (idx >= TRACES || !lab_typ[idx]) return;
  lv_obj_set_style_text_decor(lab_typ[idx], display ? LV_TEXT_DECOR_NONE : LV_TEXT_DECOR_STRIKETHROUGH, 0);
}

// ---- pop-up panels ---------------------------------------------------------------------------------------

void wnd_trace_top::ampt_popup_fill(menu_item* item, void* data, lv_obj_t* box, const lg_item_t* load,
                                    const lg_item_t* att, const lg_item_t* pre) {
  if (!item) return;
  parm_system* s = sys();
  // A null box asks for the pop-up to be emptied, and a missing parameter object is handled the
  // same way.
  if (!box || !s || !s->ampt) {
    popup_clear(item);
    return;
  }
  parm_ampt* a = s->ampt;
  parm_ampt_t* r = a->ampt;
  // The items are appended, so the list must be empty on entry; c[1] below is the attenuation item
  // only then.
  auto& c = item->child_items;
  c.push_back(new menu_item(box, load, &wnd_mode::item_ampt_load_checked_cb, data, &r->load));
  // Items show the parameter object's own text, which the object rewrites in place.
  c.push_back(new menu_item(box, att, &wnd_mode::item_ampt_attsw_checked_cb, &wnd_mode::item_ampt_att_clicked_cb, data,
                            &r->AutoATT, const_cast<std::string*>(&a->get_att_str())));
  c.push_back(new menu_item(box, pre, &wnd_mode::item_ampt_pre_checked_cb, data, &r->preAmp));
  c[1]->add_key_event(&parm_dirkey<&parm_ampt::set_att_dirkey>, a);
  for (menu_item* x : c) x->parent_item = item;
}

void wnd_trace_top::corr_trig_popup_fill(menu_item* item, void* data, lv_obj_t* box, const lg_item_t* trig_type) {
  if (!item) return;
  parm_system* s = sys();
  // Same protocol as ampt_popup_fill, but the trigger object must exist as well, because the last
  // item is given the address of its type.
  if (!box || !s || !s->ampt || !s->trigger) {
    popup_clear(item);
    return;
  }
  parm_ampt_t* r = s->ampt->ampt;
  auto& c = item->child_items;
  c.push_back(new menu_item(box, corr_label(CORR_SEL_ITEM), &wnd_mode::item_ampt_corr_selected_cb, data, &r->corr_idx,
                            0, r->corr_num, {}));
  // The switch is given the address of one set's flag. An index outside the table falls back to
  // set 0, so the address stays inside the array.
  c.push_back(new menu_item(box, corr_label(CORR_ENA_ITEM), &wnd_mode::item_ampt_corr_ena_checked_cb, data,
                            &r->corr[r->corr_idx < AMPT_CORR_MAX ? r->corr_idx : 0].ena));
  c.push_back(new menu_item(box, corr_label(CORR_CLOSE_ITEM), &wnd_mode::item_ampt_corr_close_clicked_cb, data,
                            nullptr));
  c.push_back(new menu_item(box, trig_type, &wnd_mode::item_trig_type_selected_cb, data,
                            &s->trigger->trigger->trigType, 0, 0, {}));
  // The parent must be set for the sync callback to work: it reaches the switch through
  // parent_item and position 1 in the child list, so the push order above matters too.
  for (menu_item* x : c) x->parent_item = item;
  c[0]->set_sync_cb(&item_corr_sel_sync);
}

// The switch was given the flag of the set selected when the pop-up was filled. After a change of
// corr_idx from 0 to 2 it would still act on corr[0].ena; this moves it to corr[2].ena.
void wnd_trace_top::item_corr_sel_sync(menu_item* item, void*) {
  menu_item* p = item ? item->parent_item : nullptr;
  parm_system* s = sys();
  // The size test covers a child list that has been cleared or does not yet reach the switch.
  if (!p || p->child_items.size() < 2 || !p->child_items[1] || !s || !s->ampt) return;
  parm_ampt_t* r = s->ampt->ampt;
  p->child_items[1]->set_value_p(&r->corr[r->corr_idx < AMPT_CORR_MAX ? r->corr_idx : 0].ena);
}


/*
 * Ties the life of graphics objects and child windows to a C++ owner, switches the language, and
 * supplies helpers that style and measure widgets. The objects sit in `wnd`: the constructor or
 * add_wnd fills it, set_hidden and the inset functions work on it, and close empties it. The
 * static members start with usable or null values, and the graphics start-up then replaces the
 * fonts, icons, language and focus style. Text fitting tries the candidate fonts in turn, with
 * words_fit as the test for font_fitting.
 */
#include "ui/base/window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "lvgl_additions/lv_theme_kra.h"
#include "lvgl_additions/lv_widgets_add.h"
#include "method/diag.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_store.h"
#include "platform/platform.h"
#include "ui/language/lg_pack.h"

std::atomic<parm_system*> window::parm_sys{nullptr};
std::atomic<lg_type_t> window::lg{LG_ENGLISH};
// Compiled-in fonts serve until set_font replaces them. It skips null arguments, so a font that
// could not be made leaves the earlier pointer in place.
const lv_font_t* window::font_primary = &lv_font_montserrat_20;
const lv_font_t* window::font_second = &lv_font_montserrat_18;
const lv_font_t* window::font_third = &lv_font_montserrat_16;
const lv_font_t* window::font_large = &lv_font_montserrat_32;
lv_color_t window::color_red = lv_color_hex(0xff0000);
lv_color_t window::color_green = lv_color_hex(0x00ff00);
lv_color_t window::color_blue = lv_color_hex(0x0000ff);
lv_color_t window::color_white = lv_color_hex(0xffffff);
lv_color_t window::color_black = lv_color_hex(0x000000);
lv_color_t window::color_yellow = lv_color_hex(0xffff00);
lv_color_t window::color_orange = lv_color_hex(0xffa500);
lv_color_t window::color_magenta = lv_color_hex(0xff00ff);
lv_color_t window::color_border = lv_color_hex(0x2f3237);
lv_color_t window::color_menu_bg = lv_color_hex(0x1c3140);
lv_color_t window::color_item_bg = lv_palette_darken(LV_PALETTE_GREY, 4);
lv_color_t window::color_lv_blue = lv_palette_darken(LV_PALETTE_BLUE, 1);
lv_color_t window::color_lv_grey = lv_palette_darken(LV_PALETTE_GREY, 1);
const void* window::img_dsc_arrow = nullptr;
const void* window::img_dsc_single[2] = {nullptr, nullptr};
const void* window::img_dsc_log_lvl[3] = {nullptr, nullptr, nullptr};
lv_style_t window::style_focus_key;
int window::wnd_cnt = 0;

// ---- instance operations ---------------------------------------------------------------------------

window::window(lv_obj_t* parent) {
  // Without a parent the list stays empty, and get_wnd returns null until add_wnd registers a
  // root.
  if (parent) add_wnd(lv_obj_create(parent));
  wnd_cnt++;
}

window::~window() {
  // Children go first, while the objects they may have been built under still exist. The list
  // holds plain pointers, so a listed child must not be deleted elsewhere or added twice.
  for (window* w : child_list) delete w;
  child_list.clear();
  close();
  wnd_cnt--;
}

void window::add_wnd(lv_obj_t* obj) { wnd.push_back(obj); }

void window::add_child_wnd(window* w) { child_list.push_back(w); }

lv_obj_t* window::get_wnd() const { return wnd.empty() ? nullptr : wnd.front(); }

lv_obj_t* window::get_wnd(uint32_t idx) const { return idx < wnd.size() ? wnd[idx] : nullptr; }

void window::set_hidden(bool hidden) {
  // The flag is kept even with no objects registered. An object added later does not take it over
  // and stays visible until the next call.
  hidden_flag = hidden;
  for (lv_obj_t* o : wnd) {
    if (hidden) lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
    else lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
  }
}

void window::close() {
  // A window may register an object together with one of its ancestors; deleting the ancestor takes the
  // object along, so each one is looked up before it is deleted.
  for (lv_obj_t* o : wnd)
    if (lv_obj_is_valid(o)) lv_obj_del(o);
  // Emptying the list lets the destructor call close again after an explicit close without
  // touching the old pointers.
  wnd.clear();
}

// ---- language -------------------------------------------------------------------------------------

std::string window::web_language_file() { return plat::path("/home/root/resource/web/static/language.json"); }

void window::set_lg(lg_type_t language) {
  lg.store(language, std::memory_order_release);
  lg_select(language);
  // The web front end reads this file whenever a page loads: it is replaced whole by the disk writer, so
  // the screen never waits for the card, and a card that refuses it keeps the old file (the failure is
  // logged).
  parm_store::post(web_language_file(), lg_web_config_text(language));
}

void window::add_lg_msg(uint32_t msg, uint32_t sub) {
  const lg_item_t& item = lg_get_msg_item(msg);
  if (sub >= item.sub_name.size()) {
    LOG_ERR("sub index err\r\n");
    return;
  }
  const char* title = item.name.empty() ? nullptr : item.name[0].c_str();
  (void)sys_msg_add(title, item.sub_name[sub].c_str());
}

// ---- widget utilities --------------------------------------------------------------------------------

void window::dropdown_redraw_event_cb(lv_event_t* e) {
  if (lv_event_get_code(e) != LV_EVENT_READY) return;
  lv_obj_t* dd = lv_event_get_target(e);
  // The opened list is an object of its own, so styles set on the drop-down do not reach it.
  lv_obj_t* list = lv_dropdown_get_list(dd);
  if (!list) return;
  lv_obj_set_style_text_font(list, font_primary, 0);
  lv_obj_set_style_text_line_space(list, 30, 0);
  lv_obj_set_style_pad_ver(list, 10, 0);
  lv_obj_set_style_border_width(list, 2, 0);
  // The drop-down draws a separator between options in its ticks part's line style.
  lv_obj_set_style_line_width(list, 2, LV_PART_TICKS);
  lv_obj_set_style_line_color(list, lv_obj_get_style_border_color(list, LV_PART_MAIN), LV_PART_TICKS);
}

void window::textarea_insert_event(lv_event_t* e) {
  lv_obj_t* ta = lv_event_get_target(e);
  const char* insert = static_cast<const char*>(lv_event_get_param(e));
  auto rule = reinterpret_cast<ta_insert_cb_t>(lv_event_get_user_data(e));
  // LVGL announces a deletion through the same event, with character 127 as the text; it passes
  // without asking the rule.
  if (!insert || !rule || insert[0] == 127) return;
  static char replace[64];
  std::memset(replace, 0, sizeof(replace));
  const char* txt = lv_textarea_get_text(ta);
  std::string cur = txt ? txt : "";
  int code = rule(cur.c_str(), insert, replace);
  if (code == TA_RULE_ACCEPT) return;
  // A rule that fills all 64 bytes still yields a terminated text, of 63 bytes.
  replace[sizeof(replace) - 1] = 0;
  std::string out;
  if (code == TA_RULE_REPLACE) out = replace;
  else if (code == TA_RULE_REFUSE) out = cur;
  else if (code == TA_RULE_APPEND) out = cur + replace;
  // The limit counts bytes: 500 present plus 20 appended make 520, cut to 511.
  if (out.size() > 511) out.resize(511);
  // An empty replacement makes the text area drop the pending insertion; otherwise the typed text
  // would be added to the result written below.
  lv_textarea_set_insert_replace(ta, "");
  // Writing the label directly bypasses lv_textarea_set_text, which may insert character by
  // character and so raise this event again.
  lv_label_set_text(lv_textarea_get_label(ta), out.c_str());
  lv_textarea_set_cursor_pos(ta, LV_TEXTAREA_CURSOR_LAST);
}

lv_obj_t* window::lv_line_obj_create(lv_obj_t* p, lv_coord_t w, lv_coord_t h) {
  lv_obj_t* o = lv_obj_create(p);
  lv_obj_set_size(o, w, h);
  lv_obj_set_style_pad_all(o, 0, 0);
  lv_obj_set_style_pad_gap(o, 0, 0);
  lv_obj_set_style_border_width(o, 0, 0);
  // The object's background is the visible line. Its border has zero width, but the theme's border
  // colour can still be read from it.
  lv_obj_set_style_bg_color(o, lv_obj_get_style_border_color(o, LV_PART_MAIN), 0);
  return o;
}

void window::lv_obj_child_recursion(lv_obj_t* obj, void (*func)(lv_obj_t*)) {
  if (!obj) return;
  // Children are found by index, so func must not delete or reorder them: if it deleted child 0 of
  // three, index 1 would then name the former third child.
  for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); i++) lv_obj_child_recursion(lv_obj_get_child(obj, i), func);
  if (func) func(obj);
}

void window::lv_obj_clear_clickable(lv_obj_t* obj) { lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE); }

void window::lv_obj_set_bg_transform(lv_obj_t* obj) { lv_obj_set_style_bg_opa(obj, LV_OPA_TRANSP, 0); }

// The type check lets this be passed to lv_obj_child_recursion over a tree of mixed widgets.
void window::lv_obj_dropdown_close(lv_obj_t* obj) {
  if (lv_obj_check_type(obj, &lv_dropdown_class)) lv_dropdown_close(obj);
}

void window::lv_obj_state_set(lv_obj_t* obj, lv_state_t state, bool on) {
  if (!obj) return;
  if (on) lv_obj_add_state(obj, state);
  else lv_obj_clear_state(obj, state);
}

lv_coord_t window::inset_left() const {
  lv_obj_t* root = get_wnd();
  return root ? lv_obj_get_style_border_width(root, LV_PART_MAIN) + lv_obj_get_style_pad_left(root, LV_PART_MAIN) : 0;
}

lv_coord_t window::inset_right() const {
  lv_obj_t* root = get_wnd();
  return root ? lv_obj_get_style_border_width(root, LV_PART_MAIN) + lv_obj_get_style_pad_right(root, LV_PART_MAIN) : 0;
}

void window::set_inset_right(lv_coord_t right) {
  lv_obj_t* root = get_wnd();
  if (!root) return;
  // With a border of 2, a right of 10 gives a padding of 8 and inset_right then returns 10; a
  // right of 1 gives padding 0 and an inset of 2.
  lv_obj_set_style_pad_right(root, std::max<lv_coord_t>(right - lv_obj_get_style_border_width(root, LV_PART_MAIN), 0), 0);
}

lv_color_t window::fill_behind(lv_obj_t* o) {
  // A partly transparent background is passed over, not blended with what lies behind it.
  for (; o; o = lv_obj_get_parent(o))
    if (lv_obj_get_style_bg_opa(o, LV_PART_MAIN) >= LV_OPA_MAX) return lv_obj_get_style_bg_color(o, LV_PART_MAIN);
  return lv_color_black();
}

bool window::words_fit(const char* text, const lv_font_t* font, lv_coord_t width) {
  if (!text || !font) return true;
  uint32_t i = 0, start = 0;
  for (;;) {
    const uint32_t at = i;
    const uint32_t c = text[i] ? _lv_txt_encoded_next(text, &i) : 0;
    const bool blank = c == 0 || c == ' ' || c == '\n' || c == '\r';
    const bool mark = c == '-' || c == ',' || c == '.' || c == '/' || c == '|';
    if (blank || mark) {
      // A blank is left out of the measured part, while a mark stays on the line it ends and
      // counts. "10.5 MHz" is measured as "10.", "5" and "MHz".
      const uint32_t end = blank ? at : i;
      // Consecutive blanks give an empty part, which is skipped. Offsets are in bytes and the
      // letter spacing is taken as 0.
      if (end > start && lv_txt_get_width(text + start, end - start, font, 0, LV_TEXT_FLAG_NONE) > width) return false;
      if (c == 0) return true;
      start = i;
    }
  }
}

const lv_font_t* window::font_fitting(const char* text, lv_coord_t width,
                                      std::initializer_list<const lv_font_t*> fonts) {
  const lv_font_t* f = nullptr;
  for (const lv_font_t* c : fonts) {
    if (!c) continue;
    // Remembering the candidate before the test makes the last non-null font the fallback; the
    // result is null only when the list offers none.
    f = c;
    if (words_fit(text, c, width)) break;
  }
  return f;
}

void window::selected_look(lv_obj_t* o) {
  lv_obj_set_style_bg_color(o, lv_theme_kra_readable(color_lv_blue, color_white, LV_THEME_KRA_TEXT_CONTRAST),
                            LV_STATE_CHECKED);
  // This must stay the same white that the background above was adjusted against, or the contrast
  // no longer holds.
  lv_obj_set_style_text_color(o, color_white, LV_STATE_CHECKED);
}

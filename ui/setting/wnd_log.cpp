/*
 * Shows the system log as a list of rows, with a title bar, a floating close button and a menu
 * entry that clears the log. The constructor fetches the label units first, since both panel
 * builders read them, and the list is filled while the main panel is built. Each log entry passes
 * from the Logger walk through log_traverse(), which creates a row and then fills it. Creating and
 * filling agree on the order of a row's children, so the two must change together.
 */
#include "ui/setting/wnd_log.h"

#include <ctime>

#include "ui/language/lg_pack.h"
#include "ui/wnd_desktop/wnd_desktop.h"

namespace {

// Gives null for a missing unit or an index past its end, so a short language pack doesn't lead to
// an out-of-range read.
const lg_item_t* unit_item(const lg_unit_t* u, size_t i) { return u && i < u->size() ? &(*u)[i] : nullptr; }

}  // namespace

wnd_log::wnd_log(wnd_base* parent) : wnd_base(parent) {
  language_init();
  main_panel_build();
  menu_panel_build();
}

void wnd_log::language_init() {
  page_items_name = lg_get_unit(LG_MOD_LOG, LG_LOG_PAGE);
  menu_items_name = lg_get_unit(LG_MOD_LOG, LG_LOG_MENU);
}

void wnd_log::main_panel_build() {
  lv_obj_set_style_pad_hor(main_panel, 16, 0);
  lv_obj_set_style_pad_ver(main_panel, 8, 0);
  lv_obj_set_style_pad_gap(main_panel, 8, 0);

  lv_obj_t* bar = lv_obj_create(main_panel);
  lv_obj_set_size(bar, lv_pct(100), 48);
  lv_obj_set_style_border_width(bar, 0, 0);
  lv_obj_clear_flag(bar, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_t* title = lv_label_create(bar);
  lv_obj_set_size(title, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_align(title, LV_ALIGN_LEFT_MID, 0, 0);
  lv_obj_set_style_text_font(title, window::font_primary, 0);
  lv_obj_set_style_text_align(title, LV_TEXT_ALIGN_LEFT, 0);
  const lg_item_t* t = unit_item(page_items_name, 0);
  lv_label_set_text(title, t && !t->name.empty() ? t->name[0].c_str() : "");

  // The list grows into the height the 48 px title bar leaves free and stacks its rows in a
  // column.
  log_item_cont = lv_obj_create(main_panel);
  lv_obj_set_width(log_item_cont, lv_pct(100));
  lv_obj_set_flex_grow(log_item_cont, 1);
  lv_obj_set_flex_flow(log_item_cont, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(log_item_cont, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_style_border_width(log_item_cont, 1, 0);
  lv_obj_set_style_border_side(log_item_cont, LV_BORDER_SIDE_FULL, 0);
  log_item_update(log_item_cont);

  lv_obj_t* close = lv_btn_create(main_panel);
  lv_obj_set_size(close, 48, 48);
  // These flags keep the button out of the panel's layout and stop it from scrolling with the
  // content. Being created last, it is also drawn above the bar and the list.
  lv_obj_add_flag(close, static_cast<lv_obj_flag_t>(LV_OBJ_FLAG_FLOATING | LV_OBJ_FLAG_IGNORE_LAYOUT));
  // Alignment is relative to the area inside the padding, so the padding is taken back out. With
  // 16 px on the right and 8 px on top the offsets are -4 and 2, which puts the button 20 px from
  // the right and 10 px from the top of the padded box.
  lv_obj_align(close, LV_ALIGN_TOP_RIGHT, lv_obj_get_style_pad_right(main_panel, 0) - 20,
               10 - lv_obj_get_style_pad_top(main_panel, 0));
  lv_obj_set_style_bg_img_src(close, LV_SYMBOL_CLOSE, 0);
  lv_obj_set_style_text_font(close, &lv_font_montserrat_24, 0);
  lv_obj_add_event_cb(close, &wnd_desktop::wnd_misc_close_clicked_event, LV_EVENT_CLICKED, nullptr);
  lv_obj_update_layout(main_panel);
}

void wnd_log::menu_panel_build() {
  // The cast gives the null argument a type, so that overload resolution picks the constructor
  // taking a string pointer.
  menu_item_list.push_back(new menu_item(menu_panel, unit_item(menu_items_name, 0), &wnd_log::btn_clear_clicked_cb,
                                         this, static_cast<std::string*>(nullptr)));
}

// Clears the stored log first and then the rows on screen. lv_obj_clean() deletes only the
// children, so the container stays usable for new rows.
void wnd_log::btn_clear_clicked_cb(menu_item*, void* data) {
  auto* self = static_cast<wnd_log*>(data);
  Logger::sys_clean();
  if (self && self->log_item_cont) lv_obj_clean(self->log_item_cont);
}

void wnd_log::log_item_update(lv_obj_t* cont) {
  // The walk holds the log's lock, so the rows are one consistent snapshot.
  Logger::sys_traverse(
      false, [](void* d, Logger::log_t* log, int pos) { log_traverse(d, log, pos); }, cont);
}

void wnd_log::log_traverse(void* cont, Logger::log_t* log, int index) {
  auto* c = static_cast<lv_obj_t*>(cont);
  log_item_set(log_item_create(c), log, index);
}

// Builds an empty row whose child order log_item_set() depends on: 0 icon box with the image as
// its first child, 1 number, 2 text, 3 date.
lv_obj_t* wnd_log::log_item_create(lv_obj_t* cont) {
  lv_obj_t* row = lv_obj_create(cont);
  lv_obj_set_size(row, lv_pct(100), 48);
  lv_obj_set_style_border_width(row, 1, 0);
  lv_obj_set_style_border_side(row, LV_BORDER_SIDE_BOTTOM, 0);
  lv_obj_set_style_pad_ver(row, 0, 0);
  lv_obj_set_style_pad_column(row, 6, 0);
  lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(row, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_clear_flag(row, LV_OBJ_FLAG_SCROLLABLE);

  lv_obj_t* box = lv_obj_create(row);
  lv_obj_set_size(box, 48, LV_SIZE_CONTENT);
  lv_obj_set_style_pad_all(box, 0, 0);
  lv_obj_set_style_border_width(box, 0, 0);
  lv_obj_t* img = lv_img_create(box);
  lv_obj_set_size(img, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_center(img);
  // LVGL's full size is 256, so 192 draws the icon at 75 percent.
  lv_img_set_zoom(img, 192);
  lv_obj_set_style_text_font(img, &lv_font_montserrat_32, 0);
  lv_obj_set_style_text_align(img, LV_TEXT_ALIGN_CENTER, 0);

  lv_obj_t* num = lv_label_create(row);
  lv_obj_set_size(num, 48, LV_SIZE_CONTENT);
  lv_obj_set_style_text_font(num, window::font_second, 0);
  lv_obj_set_style_text_align(num, LV_TEXT_ALIGN_CENTER, 0);
  lv_obj_set_style_border_width(num, 1, 0);
  lv_obj_set_style_border_side(num, static_cast<lv_border_side_t>(LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT), 0);
  lv_obj_set_style_border_color(num, window::color_border, 0);

  lv_obj_t* text = lv_label_create(row);
  lv_obj_set_flex_grow(text, 1);
  lv_obj_set_style_text_font(text, window::font_second, 0);
  // The height cap matches the row, and text that doesn't fit ends in dots instead of stretching
  // the row.
  lv_obj_set_style_max_height(text, 48, 0);
  lv_label_set_long_mode(text, LV_LABEL_LONG_DOT);

  lv_obj_t* date = lv_label_create(row);
  lv_obj_set_width(date, 100);
  lv_obj_set_style_text_font(date, window::font_third, 0);
  lv_obj_set_style_text_align(date, LV_TEXT_ALIGN_CENTER, 0);
  lv_obj_set_style_border_width(date, 1, 0);
  lv_obj_set_style_border_side(date, LV_BORDER_SIDE_LEFT, 0);
  lv_obj_set_style_border_color(date, window::color_border, 0);
  return row;
}

void wnd_log::log_item_set(lv_obj_t* row, const Logger::log_t* log, int index) {
  // Children 0 to 3 are accessed below, so a row with fewer is skipped.
  if (!row || !log || lv_obj_get_child_cnt(row) < 4) return;
  lv_label_set_text(lv_obj_get_child(row, 1), std::to_string(index).c_str());
  // The level indexes both the colour and the icon table; a level above Err leaves the icon unset
  // but still gets its number, text and time.
  if (log->level <= Logger::Err) {
    const lv_color_t colours[3] = {window::color_green, window::color_orange, window::color_red};
    lv_obj_t* img = lv_obj_get_child(lv_obj_get_child(row, 0), 0);
    lv_img_set_src(img, window::img_dsc_log_lvl[log->level]);
    lv_obj_set_style_text_color(img, colours[log->level], 0);
  }
  lv_label_set_text(lv_obj_get_child(row, 2), log->cont ? log->cont : "");
  char buf[40] = {};
  struct tm t {};
  time_t when = log->time;
  // The time is shown in the local zone, date above clock time. With a four-digit year that is 10
  // + 1 + 8 characters plus the terminator, 20 bytes of the 40 available. The label is written
  // only if both conversions succeed.
  if (localtime_r(&when, &t) && strftime(buf, sizeof buf, "%F\n%T", &t) > 0)
    lv_label_set_text(lv_obj_get_child(row, 3), buf);
}

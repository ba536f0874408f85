// The mode window's soft-key pages: the page drop-down, the page columns, the default pages and the Mode
// page.
#include <mutex>
#include <string>

#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/wnd_mode.h"
#include "ui/language/lg_pack.h"

namespace {

// Page names when the text tables have none.
const char* const fallback_page_names[MENU_PAGE_NUM] = {"Freq",  "Ampt",    "BW",        "Sweep", "Trace", "Marker",
                                                        "Peak",  "Measure", "MeasSetup", "Mode",  "TG"};

// The label word of each default page (not translated: the pages are placeholders).
const char* const default_page_words[MENU_PAGE_NUM] = {"freq", "ampt", "bw",        "sw",   "trace", "marker",
                                                       "peak", "meas", "meassetup", "mode", "TG"};

// Items of the default pages: one label each, alive as long as the program.
const lg_item_t* default_page_item(uint8_t page) {
  // The static is initialised once, on the first call, and the vector is filled before it is
  // stored. Nothing adds to it afterwards, so the element addresses handed to the menu items do
  // not move.
  static const std::vector<lg_item_t> items = [] {
    std::vector<lg_item_t> v;
    for (const char* w : default_page_words) v.push_back(lg_item_t{{w}, {}});
    return v;
  }();
  // There is no range check here: page must be below MENU_PAGE_NUM.
  return &items[page];
}

}  // namespace

// ---- page geometry ---------------------------------------------------------------------------------------

int wnd_mode::page_of_position(int pos) const {
  // The drop-down lists valid pages only, so its positions and the page numbers drift apart after
  // an invalid page. With page 1 invalid, position 0 is page 0 and position 1 is page 2, because
  // page 1 is passed over without being counted.
  int n = 0;
  for (int p = 0; p < MENU_PAGE_NUM; p++) {
    if (menu_pages[p].invalid) continue;
    if (n == pos) return p;
    n++;
  }
  // A position that matches no valid page, negative ones included, gives MENU_PAGE_NUM, which
  // menu_page_set rejects.
  return MENU_PAGE_NUM;
}

// Inverse of page_of_position for a valid page: with page 1 invalid, page 2 gives position 1. An
// invalid idx gives the position of the next valid page instead, so test validity before calling.
int wnd_mode::position_of_page(uint8_t idx) const {
  int n = 0;
  for (int p = 0; p < idx && p < MENU_PAGE_NUM; p++)
    if (!menu_pages[p].invalid) n++;
  return n;
}

// ---- building ----------------------------------------------------------------------------------------------

void wnd_mode::menu_panel_build() {
  if (!menu_panel) return;
  lv_obj_t* dd = lv_dropdown_create(menu_panel);
  lv_obj_set_width(dd, lv_pct(96));
  lv_obj_set_height(dd, lv_pct(8));
  lv_obj_set_style_text_font(dd, window::font_primary, 0);
  lv_obj_set_style_border_width(dd, 1, 0);
  lv_obj_set_style_max_height(dd, 800, 0);
  // LVGL counts angles in tenths of a degree, so 900 is a quarter turn. The checked state is the
  // one with the list open; giving it the same angle keeps the arrow from turning then.
  lv_obj_set_style_transform_angle(dd, 900, LV_PART_INDICATOR);
  lv_obj_set_style_transform_angle(dd, 900, LV_PART_INDICATOR | LV_STATE_CHECKED);
  lv_dropdown_set_symbol(dd, window::img_dsc_arrow);
  lv_dropdown_set_dir(dd, LV_DIR_LEFT);
  lv_dropdown_set_selected_highlight(dd, true);

  // The tests run from the pointer to the first entry, since entry 0 may be read only when the
  // table exists and is not empty.
  const bool have_names = menu_page_str && !menu_page_str->empty() && !(*menu_page_str)[0].sub_name.empty();
  std::string opts;
  for (uint8_t p = 0; p < MENU_PAGE_NUM; p++) {
    if (menu_pages[p].invalid) continue;
    const auto* names = have_names ? &(*menu_page_str)[0].sub_name : nullptr;
    // Names are looked up by page number, not by list position, so an invalid page does not shift
    // the names after it. A name table that is too short falls back page by page.
    opts += names && p < names->size() ? (*names)[p] : std::string(fallback_page_names[p]);
    opts += "\n";
  }
  // LVGL separates options by newlines. A trailing one would add an empty entry, whose position
  // belongs to no page.
  if (!opts.empty()) opts.pop_back();
  // LVGL copies the option text, so the local string may go out of scope.
  lv_dropdown_set_options(dd, opts.c_str());
  lv_obj_add_event_cb(dd, &wnd_mode::menu_dropdown_refresh_event, LV_EVENT_ALL, this);
  menu_page_drop = dd;

  for (uint8_t p = 0; p < MENU_PAGE_NUM; p++) {
    mune_page_t* page = &menu_pages[p];
    if (page->invalid) continue;
    switch (p) {
      case MENU_PAGE_FREQ: menu_panel_freq_build(menu_panel, page); break;
      case MENU_PAGE_AMPT: menu_panel_ampt_build(menu_panel, page); break;
      case MENU_PAGE_BW: menu_panel_bw_build(menu_panel, page); break;
      case MENU_PAGE_SWEEP: menu_panel_sweep_build(menu_panel, page); break;
      case MENU_PAGE_TRACE: menu_panel_trace_build(menu_panel, page); break;
      case MENU_PAGE_MARKER: menu_panel_marker_build(menu_panel, page); break;
      case MENU_PAGE_PEAK: menu_panel_peak_build(menu_panel, page); break;
      case MENU_PAGE_MEAS: menu_panel_meas_build(menu_panel, page); break;
      case MENU_PAGE_MEASSETUP: menu_panel_meassetup_build(menu_panel, page); break;
      case MENU_PAGE_MODE: menu_panel_mode_build(menu_panel, page); break;
      // TG has no case of its own and arrives here, as would any page number added without a case.
      default: menu_panel_tg_build(menu_panel, page); break;
    }
  }
}

// Makes the empty, scrolling column a page puts its items in. It starts hidden and is revealed by
// menu_page_set, so building several pages in a row shows none of them.
lv_obj_t* wnd_mode::menu_panel_base_build(lv_obj_t* parent) {
  lv_obj_t* o = lv_obj_create(parent);
  lv_obj_set_width(o, lv_pct(100));
  lv_obj_set_flex_grow(o, 1);
  lv_obj_set_style_pad_top(o, 4, 0);
  lv_obj_set_style_pad_gap(o, 4, 0);
  lv_obj_set_style_bg_color(o, window::color_menu_bg, 0);
  lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
  lv_obj_set_style_border_width(o, 0, 0);
  // LVGL prefers a style made for the exact state, so a theme's scrolled style could win over the
  // plain scrollbar setting. Both states are therefore set alike.
  for (lv_style_selector_t sel : {lv_style_selector_t(LV_PART_SCROLLBAR),
                                  lv_style_selector_t(LV_PART_SCROLLBAR | LV_STATE_SCROLLED)}) {
    lv_obj_set_style_width(o, 2, sel);
    lv_obj_set_style_bg_opa(o, LV_OPA_COVER, sel);
    lv_obj_set_style_bg_color(o, lv_color_hex(0x00B9CC), sel);
    lv_obj_set_style_pad_right(o, 0, sel);
  }
  lv_obj_set_flex_flow(o, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(o, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
  lv_obj_add_flag(o, LV_OBJ_FLAG_SCROLL_ONE);
  return o;
}

namespace {

// The panel has to be made first, as the label item is created inside it. The item has no
// callback, so it is a label only.
lv_obj_t* default_page(wnd_mode* w, lv_obj_t* parent, mune_page_t* page, uint8_t idx) {
  page->panel = w->menu_panel_base_build(parent);
  page->items.clear();
  page->items.push_back(new menu_item(page->panel, default_page_item(idx), nullptr));
  return page->panel;
}

}  // namespace

// The last argument of these builders indexes default_page_words and must follow its order. Number
// 9 is absent because the Mode page has a real builder below.
lv_obj_t* wnd_mode::menu_panel_freq_build(lv_obj_t* p, mune_page_t* pg) { return default_page(this, p, pg, 0); }
lv_obj_t* wnd_mode::menu_panel_ampt_build(lv_obj_t* p, mune_page_t* pg) { return default_page(this, p, pg, 1); }
lv_obj_t* wnd_mode::menu_panel_bw_build(lv_obj_t* p, mune_page_t* pg) { return default_page(this, p, pg, 2); }
lv_obj_t* wnd_mode::menu_panel_sweep_build(lv_obj_t* p, mune_page_t* pg) { return default_page(this, p, pg, 3); }
lv_obj_t* wnd_mode::menu_panel_trace_build(lv_obj_t* p, mune_page_t* pg) { return default_page(this, p, pg, 4); }
lv_obj_t* wnd_mode::menu_panel_marker_build(lv_obj_t* p, mune_page_t* pg) { return default_page(this, p, pg, 5); }
lv_obj_t* wnd_mode::menu_panel_peak_build(lv_obj_t* p, mune_page_t* pg) { return default_page(this, p, pg, 6); }
lv_obj_t* wnd_mode::menu_panel_meas_build(lv_obj_t* p, mune_page_t* pg) { return default_page(this, p, pg, 7); }
lv_obj_t* wnd_mode::menu_panel_meassetup_build(lv_obj_t* p, mune_page_t* pg) { return default_page(this, p, pg, 8); }
lv_obj_t* wnd_mode::menu_panel_tg_build(lv_obj_t* p, mune_page_t* pg) { return default_page(this, p, pg, 10); }

lv_obj_t* wnd_mode::menu_panel_mode_build(lv_obj_t* parent, mune_page_t* page) {
  page->panel = menu_panel_base_build(parent);
  page->items.clear();
  // Static because the menu item is given its address, which must outlast this call.
  static const lg_item_t no_text{{""}, {}};
  const lg_unit_t* names = page->items_name;
  // Entry 0 of the page's texts labels the mode selection and entry 1 the preset. If either is
  // absent, its item is still created, with an empty label.
  const lg_item_t* sel_name = names && names->size() > 0 ? &(*names)[0] : &no_text;
  const lg_item_t* preset_name = names && names->size() > 1 ? &(*names)[1] : &no_text;
  parm_system* sys = window::parm_sys.load();
  // The item gets the address of the mode inside the settings rather than a copy. The byte pointer
  // covers the whole value only while the mode type is one byte wide.
  uint8_t* mode = sys && sys->app_parm ? reinterpret_cast<uint8_t*>(&sys->app_parm->mode) : nullptr;
  page->items.push_back(
      new menu_item(page->panel, sel_name, &wnd_mode::item_mode_selected_cb, this, mode, 1, MODE::NUM, mode_opt));
  page->items.push_back(
      new menu_item(page->panel, preset_name, &wnd_mode::item_mode_preset_clicked_cb, this, nullptr));
  return page->panel;
}

// ---- showing pages ----------------------------------------------------------------------------------------

void wnd_mode::menu_page_set(uint8_t idx) {
  // The range test stands before the array access. A rejected page leaves the panels, the
  // selection and menu_page_last as they were.
  if (!menu_panel || !menu_page_drop || idx >= MENU_PAGE_NUM || menu_pages[idx].invalid) return;
  for (uint8_t p = 0; p < MENU_PAGE_NUM; p++) {
    mune_page_t& pg = menu_pages[p];
    // Invalid pages are skipped when the panel is built and may have no column.
    if (!pg.panel) continue;
    if (p == idx) {
      lv_obj_clear_flag(pg.panel, LV_OBJ_FLAG_HIDDEN);
      // Items are refreshed just as their page is shown; the other pages' items wait until their
      // own turn.
      for (menu_item* it : pg.items)
        if (it) it->refresh();
    } else {
      lv_obj_add_flag(pg.panel, LV_OBJ_FLAG_HIDDEN);
    }
  }
  // Keeps the drop-down in step when the page is set from code. LVGL sends no value-changed event
  // for this call, so the handler below does not run again.
  lv_dropdown_set_selected(menu_page_drop, static_cast<uint16_t>(position_of_page(idx)));
  {
    // The modes' page hooks move markers and start peak searches, on parameters that remote commands use
    // under the model's lock.
    parm_model_dispatch model;
    // The hook receives the new page and the one being left, so menu_page_last may be updated only
    // after it.
    menu_page_changed_cb(idx, static_cast<uint8_t>(menu_page_last));
  }
  menu_page_last = idx;
  // Focus goes to the first item that accepts it. If none does, the item still holding focus gives
  // it up and the drop-down takes it, which leaves keys and encoder a target.
  for (menu_item* it : menu_pages[idx].items)
    if (it && it->set_focus(true)) return;
  if (menu_item* f = menu_item::get_focused()) f->set_focus(false);
  lv_group_focus_obj(menu_page_drop);
}

// Gives -1 before the panel is built and MENU_PAGE_NUM when no page is valid, so callers must
// check both ends before using the result as an index.
int wnd_mode::menu_page_get() {
  if (!menu_panel || !menu_page_drop) return -1;
  return page_of_position(lv_dropdown_get_selected(menu_page_drop));
}

void wnd_mode::menu_dropdown_refresh_event(lv_event_t* e) {
  auto* w = static_cast<wnd_mode*>(lv_event_get_user_data(e));
  lv_obj_t* dd = lv_event_get_target(e);
  const lv_event_code_t code = lv_event_get_code(e);
  // LVGL sends this event when the list opens. Styling it at that point picks up the current font
  // and the drop-down's current background colour each time.
  if (code == LV_EVENT_READY) {
    lv_obj_t* list = lv_dropdown_get_list(dd);
    if (!list) return;
    lv_obj_set_style_text_font(list, window::font_primary, 0);
    lv_obj_set_style_text_line_space(list, 40, 0);
    lv_obj_set_style_min_width(list, 200, 0);
    lv_obj_set_style_text_align(list, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_set_style_bg_color(list, lv_obj_get_style_bg_color(dd, LV_PART_MAIN), 0);
    lv_obj_set_style_pad_ver(list, 20, 0);
    lv_obj_set_height(list, LV_SIZE_CONTENT);
    lv_obj_set_style_border_width(list, 8, 0);
    lv_obj_set_style_border_color(list, window::color_menu_bg, 0);
    lv_obj_set_style_line_width(list, 4, LV_PART_TICKS);
    lv_obj_set_style_line_color(list, window::color_menu_bg, LV_PART_TICKS);
  } else if (code == LV_EVENT_VALUE_CHANGED && w) {
    // Consumed here: no later handler and no parent sees the page change.
    e->deleted = 1;
    // The selected entry is a position among valid pages and must be converted: with page 1
    // invalid, entry 3 is page 4. With no valid page the result is MENU_PAGE_NUM, and
    // menu_page_set does nothing.
    const int page = w->page_of_position(lv_dropdown_get_selected(dd));
    w->menu_page_set(static_cast<uint8_t>(page));
    lv_indev_reset_pointer();
    // Null for both arguments resets all input devices, whatever object they act on, so the press
    // that chose the entry does not carry on into the page just shown.
    lv_indev_reset(nullptr, nullptr);
  }
}

// The settings window: frame, pages, Information, general settings, I/O rows and the refresh timer.
#include "ui/setting/wnd_system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "hardware/dev_disk.h"
#include "hardware/dev_platform.h"
#include "hardware/dev_snd.h"
#include "method/diag.h"
#include "method/fs.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/save_format.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/platform.h"
#include "ui/base/dialog_text_edit.h"
#include "ui/language/lg_pack.h"
#include "ui/wnd_desktop/wnd_desktop.h"

// Static, so it outlives the window: a reopened window, or one rebuilt by a language change,
// returns to the page last shown. It counts from 0, the same as the tab index that
// main_panel_build and btn_menu_clicked_cb pass to the tab view.
uint8_t wnd_system::current_page = 0;

namespace {

// Two label/value pairs at 2:3 with a 40 px gap between them: columns 0 and 1 on the left, 3 and 4
// on the right.
const lv_coord_t INFO_COLS[] = {LV_GRID_FR(2), LV_GRID_FR(3), 40, LV_GRID_FR(2), LV_GRID_FR(3), LV_GRID_TEMPLATE_LAST};
// Row 0 is the heading. Five more rows are needed because the right-hand pair holds five of the
// nine entries.
const lv_coord_t INFO_ROWS[] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_CONTENT,      LV_GRID_CONTENT,
                                LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_TEMPLATE_LAST};
// Labels and controls share the width evenly: the longest labels ("Shutdown Confirmation",
// "Hintergrundbeleuchtung", in the second font) and the longest choice ("中文简体(zh-CN)") fit on one line.
const lv_coord_t SET_COLS[] = {LV_GRID_FR(1), LV_GRID_FR(1), 60, 40,
                               LV_GRID_FR(1), LV_GRID_FR(1), 60, LV_GRID_TEMPLATE_LAST};
// The heading plus six control rows of fixed height. The 13 items of the general section end in
// row 6, so another pair of settings needs another row here.
const lv_coord_t SET_ROWS[] = {LV_GRID_CONTENT, 48, 48, 48, 48, 48, 48, LV_GRID_TEMPLATE_LAST};

// Valid only for events registered with the window as user data, as dropdown, checkbox and slider
// do.
wnd_system* self_of(lv_event_t* e) { return static_cast<wnd_system*>(lv_event_get_user_data(e)); }

void check_text(lv_obj_t* ck, const std::string& text) { lv_checkbox_set_text(ck, text.c_str()); }

bool checked(lv_obj_t* o) { return lv_obj_has_state(o, LV_STATE_CHECKED); }
void set_checked(lv_obj_t* o, bool on) {
  if (on)
    lv_obj_add_state(o, LV_STATE_CHECKED);
  else
    lv_obj_clear_state(o, LV_STATE_CHECKED);
}

}  // namespace

// parm_set points into the live settings block, not at a copy, and stays null without the system
// object or its parameters; the code below then skips the stored settings. The order matters: both
// styles must be initialised before main_panel_build, which resets them first, and the texts must
// be loaded before either panel reads them.
wnd_system::wnd_system(wnd_base* parent) : wnd_base(parent) {
  parm_system* sys = window::parm_sys.load();
  parm_set = sys && sys->app_parm ? &sys->app_parm->sys : nullptr;
  lv_style_init(&table_style);
  lv_style_init(&label_style);
  language_init();
  main_panel_build();
  menu_panel_build();
  refr_timer = lv_timer_create(&wnd_system::refr_timer_loop_func, 1000, this);
  // Makes the first refresh due at once. Without it the time, web and preset labels, which are
  // created empty, would stay blank for the first second.
  lv_timer_ready(refr_timer);
}

// The timers go first, because the refresh callback carries a pointer to this window. The date
// dialog also holds this window as its callback data, so an open dialog must not outlive it.
wnd_system::~wnd_system() {
  if (refr_timer) lv_timer_del(refr_timer);
  if (audio_timer) lv_timer_del(audio_timer);
  delete dialog_text_edit::get_instance();
  delete dialog_confirm::get_instance();
  // The objects that use the styles go before the styles (the base deletes the emptied panels).
  if (main_panel) lv_obj_clean(main_panel);
  lv_style_reset(&table_style);
  lv_style_reset(&label_style);
}

// Looks up the texts of the current language; it touches no widget, so the caller has to rebuild
// or update what is on screen. Units 1 to 4 belong to the four pages in tab order.
void wnd_system::language_init() {
  info_items_name = lg_get_unit(LG_MOD_SET, 1);
  set_items_name = lg_get_unit(LG_MOD_SET, 2);
  reset_items_name = lg_get_unit(LG_MOD_SET, 3);
  cal_items_name = lg_get_unit(LG_MOD_SET, 4);
  menu_items_name = lg_item_t{};
  const lg_item_t* title = lg_get_item(LG_MOD_SET, 0, 0);
  if (title) menu_items_name.name = title->name;
  // The fourth menu entry exists in debug mode only, matching the test around page_debug_build.
  const size_t pages = parm_base::dev_status.debug.load() ? 4 : 3;
  for (size_t u = 1; u <= pages; u++) {
    const lg_item_t* it = lg_get_item(LG_MOD_SET, u, 0);
    // A missing title still adds an empty entry. Skipping it would shift the later entries, and
    // the menu value would then select the wrong tab.
    menu_items_name.sub_name.push_back(it && !it->name.empty() ? it->name[0] : "");
  }
}

// Rebuilds the main panel in the new language but keeps the menu panel, whose item only gets new
// strings. The audio timer is stopped before the widgets are deleted. After lv_obj_clean the
// widget pointers of the old pages are stale until main_panel_build assigns new ones, so nothing
// may use them in between.
void wnd_system::language_transform() {
  language_init();
  if (page_item) page_item->set_string(&menu_items_name);
  if (audio_timer) {
    lv_timer_del(audio_timer);
    audio_timer = nullptr;
  }
  label_temp = nullptr;
  lv_obj_clean(main_panel);
  main_panel_build();
  // The rebuilt time, web and preset labels are empty again, so the next refresh is brought
  // forward.
  if (refr_timer) lv_timer_ready(refr_timer);
}

// Stops the periodic device and file queries while the window is disabled. The controls keep their
// last values until the timer runs again.
void wnd_system::set_enable(bool ena) {
  if (!refr_timer) return;
  if (ena)
    lv_timer_resume(refr_timer);
  else
    lv_timer_pause(refr_timer);
}

// The index is the item's place in the language unit: 1 heads the general section, 2 to 12 label
// its rows and 20 to 22 belong to the I/O section. A missing unit, item or name gives an empty
// string, so callers need no checks.
std::string wnd_system::set_item_name(size_t i) const {
  return set_items_name && i < set_items_name->size() && !(*set_items_name)[i].name.empty()
             ? (*set_items_name)[i].name[0]
             : "";
}

// For a check box, k is its state: set_item_sub(7, true) reads text 1 of item 7 and false reads
// text 0. For item 2, k is the language number.
std::string wnd_system::set_item_sub(size_t i, size_t k) const {
  return set_items_name && i < set_items_name->size() && k < (*set_items_name)[i].sub_name.size()
             ? (*set_items_name)[i].sub_name[k]
             : "";
}

// Runs once from the constructor and again after each language change, and expects main_panel to
// be empty. The pages take their texts from the pointers set by language_init.
void wnd_system::main_panel_build() {
  lv_obj_set_style_pad_all(main_panel, 4, 0);
  lv_obj_set_style_pad_gap(main_panel, 4, 0);
  const lg_item_t* t = lg_get_item(LG_MOD_SET, 0, 0);
  lv_obj_t* bar = wnd_desktop::misc_title_bar(main_panel, t && !t->name.empty() ? t->name[0].c_str() : "");
  wnd_desktop::misc_close_btn(bar);

  tabview = lv_tabview_create(main_panel, LV_DIR_RIGHT, 120);
  // The tab view's own buttons are shrunk to nothing, since pages are switched through the menu
  // panel. That is also why the tab names below need no translation.
  lv_obj_set_size(lv_tabview_get_tab_btns(tabview), 0, 0);
  lv_obj_set_width(tabview, lv_pct(100));
  lv_obj_set_flex_grow(tabview, 1);
  const char* names[] = {"Information", "Setting", "Restore", "Calibration"};
  // Pages are stored from index 1, matching the language unit numbers, while the tab view counts
  // from 0: tab_pages[1] is tab 0. The fourth tab is always created, but filled only in debug
  // mode.
  for (int i = 0; i < 4; i++) tab_pages[i + 1] = lv_tabview_add_tab(tabview, names[i]);

  // Reset before init frees the properties set by an earlier build; init alone would forget that
  // memory. On a rebuild the old objects using the style are already deleted at this point.
  lv_style_reset(&table_style);
  lv_style_init(&table_style);
  lv_style_set_flex_flow(&table_style, LV_FLEX_FLOW_ROW_WRAP);
  lv_style_set_flex_main_place(&table_style, LV_FLEX_ALIGN_SPACE_EVENLY);
  lv_style_set_pad_left(&table_style, 10);
  lv_style_set_pad_right(&table_style, 10);
  lv_style_set_pad_top(&table_style, 4);
  lv_style_set_pad_bottom(&table_style, 4);
  lv_style_set_pad_column(&table_style, 0);
  lv_style_set_pad_row(&table_style, 4);
  lv_style_set_border_width(&table_style, 1);
  lv_style_reset(&label_style);
  lv_style_init(&label_style);
  lv_style_set_text_font(&label_style, window::font_primary);
  lv_style_set_text_align(&label_style, LV_TEXT_ALIGN_LEFT);
  lv_style_set_pad_top(&label_style, 4);
  lv_style_set_pad_bottom(&label_style, 4);

  label_temp = nullptr;
  page_info_build(tab_pages[1]);
  page_setup_build(tab_pages[2]);
  page_default_build(tab_pages[3]);
  if (parm_base::dev_status.debug.load()) page_debug_build(tab_pages[4]);
  // A swipe would otherwise change the page without updating current_page and the menu.
  lv_obj_clear_flag(lv_tabview_get_content(tabview), LV_OBJ_FLAG_SCROLLABLE);
  // The tab view shows a page by scrolling its content by whole page widths, so the layout has to
  // be computed before the page is selected.
  lv_obj_update_layout(main_panel);
  lv_tabview_set_act(tabview, current_page, LV_ANIM_OFF);
}

// The menu item receives the addresses of menu_items_name and current_page. language_init
// therefore refills the same member object instead of replacing it with another one.
void wnd_system::menu_panel_build() {
  page_item =
      new menu_item(menu_panel, &menu_items_name, &wnd_system::btn_menu_clicked_cb, this, &current_page, 1, 0, {});
  menu_item_list.push_back(page_item);
}

// The value is the zero-based menu entry and selects the tab of the same index, so both lists must
// keep the same order.
void wnd_system::btn_menu_clicked_cb(menu_item*, void* data, uint8_t value) {
  auto* self = static_cast<wnd_system*>(data);
  current_page = value;
  lv_tabview_set_act(self->tabview, value, LV_ANIM_OFF);
}

// ---- page parts ------------------------------------------------------------------------------------------

lv_obj_t* wnd_system::section(lv_obj_t* page, const lv_coord_t* col, const lv_coord_t* row, const std::string& head) {
  // The heading is created first and so is child 0 of the section; page_info_base_build relies on
  // that to change its span.
  lv_obj_t* sec = lv_obj_create(page);
  lv_obj_set_size(sec, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_add_style(sec, &table_style, 0);
  lv_obj_set_layout(sec, LV_LAYOUT_GRID);
  // LVGL keeps the two array pointers and does not copy the tracks, so col and row must live as
  // long as the section. The callers pass namespace-scope constants.
  lv_obj_set_grid_dsc_array(sec, col, row);
  lv_obj_t* h = lv_label_create(sec);
  lv_obj_set_width(h, lv_pct(100));
  lv_obj_add_style(h, &label_style, 0);
  lv_obj_set_style_bg_opa(h, LV_OPA_COVER, 0);
  lv_obj_set_style_bg_color(h, window::color_item_bg, 0);
  lv_obj_set_style_text_color(h, lv_color_hex(0xCCCCCC), 0);
  lv_label_set_text(h, head.c_str());
  // Spans the seven columns of SET_COLS. The information grid has only five, so its builder sets
  // the cell again.
  lv_obj_set_grid_cell(h, LV_GRID_ALIGN_STRETCH, 0, 7, LV_GRID_ALIGN_CENTER, 0, 1);
  return sec;
}

lv_obj_t* wnd_system::grid_label(lv_obj_t* sec, const std::string& text, uint8_t col, uint8_t row) {
  lv_obj_t* l = lv_label_create(sec);
  lv_obj_add_style(l, &label_style, 0);
  // Wrapped at its cell's width (a label sized by its text would run into the next column).
  lv_obj_set_width(l, lv_pct(100));
  // A local style property wins over an added style, so this replaces the primary font that
  // label_style carries.
  lv_obj_set_style_text_font(l, window::font_second, 0);
  lv_label_set_long_mode(l, LV_LABEL_LONG_WRAP);
  lv_label_set_text(l, text.c_str());
  lv_obj_set_grid_cell(l, LV_GRID_ALIGN_STRETCH, col, 1, LV_GRID_ALIGN_CENTER, row, 1);
  return l;
}

lv_obj_t* wnd_system::dropdown(lv_obj_t* sec, const char* options, uint8_t col, uint8_t row, lv_event_cb_t cb) {
  lv_obj_t* d = lv_dropdown_create(sec);
  lv_obj_set_style_text_font(d, window::font_primary, 0);
  lv_obj_set_style_text_align(d, LV_TEXT_ALIGN_LEFT, 0);
  lv_obj_set_style_border_width(d, 1, 0);
  lv_dropdown_set_symbol(d, window::img_dsc_arrow);
  lv_dropdown_set_selected_highlight(d, true);
  // LVGL copies the option text here, so a caller may pass the buffer of a local string, as the
  // language list does.
  lv_dropdown_set_options(d, options);
  lv_obj_add_event_cb(d, &window::dropdown_redraw_event_cb, LV_EVENT_READY, nullptr);
  // This event comes from the user's choice. Setting the selection from code does not send it, so
  // refresh_all can update the list without running the handler.
  lv_obj_add_event_cb(d, cb, LV_EVENT_VALUE_CHANGED, this);
  lv_obj_set_grid_cell(d, LV_GRID_ALIGN_STRETCH, col, 1, LV_GRID_ALIGN_STRETCH, row, 1);
  return d;
}

lv_obj_t* wnd_system::checkbox(lv_obj_t* sec, uint8_t col, uint8_t row, lv_event_cb_t cb) {
  lv_obj_t* c = lv_checkbox_create(sec);
  lv_obj_add_style(c, &label_style, 0);
  lv_obj_set_style_pad_all(c, 6, LV_PART_INDICATOR);
  if (cb) lv_obj_add_event_cb(c, cb, LV_EVENT_VALUE_CHANGED, this);
  lv_obj_set_grid_cell(c, LV_GRID_ALIGN_STRETCH, col, 1, LV_GRID_ALIGN_CENTER, row, 1);
  return c;
}

// Creates a 0 to 100 percent slider and hands its value label back through label. The label is
// always placed in column 6, so the slider belongs in column 5 of the same grid.
lv_obj_t* wnd_system::slider(lv_obj_t* sec, uint8_t col, uint8_t row, lv_event_cb_t cb, lv_obj_t** label) {
  lv_obj_t* s = lv_slider_create(sec);
  lv_slider_set_range(s, 0, 100);
  lv_obj_set_ext_click_area(s, 10);
  lv_obj_set_style_pad_all(s, 8, LV_PART_KNOB);
  // Must follow the call that pads all sides, which would overwrite it. The knob ends up 8 px
  // wider on each side but 2 px smaller at top and bottom.
  lv_obj_set_style_pad_ver(s, -2, LV_PART_KNOB);
  lv_obj_add_event_cb(s, cb, LV_EVENT_VALUE_CHANGED, this);
  lv_obj_set_grid_cell(s, LV_GRID_ALIGN_STRETCH, col, 1, LV_GRID_ALIGN_CENTER, row, 1);
  *label = lv_label_create(sec);
  lv_obj_add_style(*label, &label_style, 0);
  lv_obj_set_grid_cell(*label, LV_GRID_ALIGN_END, 6, 1, LV_GRID_ALIGN_CENTER, row, 1);
  return s;
}

lv_obj_t* wnd_system::grid_btn(lv_obj_t* sec, uint8_t col, uint8_t row, lv_obj_t** label) {
  lv_obj_t* b = lv_btn_create(sec);
  lv_obj_set_grid_cell(b, LV_GRID_ALIGN_STRETCH, col, 1, LV_GRID_ALIGN_STRETCH, row, 1);
  *label = lv_label_create(b);
  lv_obj_set_width(*label, lv_pct(100));
  lv_obj_add_style(*label, &label_style, 0);
  lv_obj_align(*label, LV_ALIGN_LEFT_MID, 0, 0);
  // A new LVGL label carries a default text; it is emptied here because refresh_all supplies the
  // real one.
  lv_label_set_text(*label, "");
  return b;
}

// ---- Information -------------------------------------------------------------------------------------------

void wnd_system::page_info_build(lv_obj_t* page) { page_info_base_build(page); }

// Shows values as they are when the page is built. The timer does not touch this page, so later
// changes to them appear only after a rebuild.
void wnd_system::page_info_base_build(lv_obj_t* page) {
  lv_obj_set_flex_flow(page, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_style_pad_ver(page, 10, 0);
  const lg_item_t* it = info_items_name && info_items_name->size() > 1 ? &(*info_items_name)[1] : nullptr;
  lv_obj_t* sec = section(page, INFO_COLS, INFO_ROWS, it && !it->name.empty() ? it->name[0] : "");
  // Child 0 is the heading made by section; its span is cut from seven columns to the five that
  // this grid has.
  lv_obj_set_grid_cell(lv_obj_get_child(sec, 0), LV_GRID_ALIGN_STRETCH, 0, 5, LV_GRID_ALIGN_CENTER, 0, 1);
  const dev_state_t& st = parm_base::dev_status;
  const std::string values[9] = {"Spectrum Analyzer", parm_base::model(), parm_base::SN(), "ORVELDYNE",  st.if_sw_ver,
                                 st.if_hw_ver,        st.rf_hw_ver,       st.if_lgc_ver,   st.rf_lgc_ver};
  // The titles are matched to the values by position, so both must keep the same order. Entries 0
  // to 3 fill rows 1 to 4 on the left and entries 4 to 8 fill rows 1 to 5 on the right: i = 4
  // gives column 3, row 1, and i = 8 gives row 5.
  for (int i = 0; i < 9; i++) {
    const std::string title = it && size_t(i) < it->sub_name.size() ? it->sub_name[size_t(i)] : "";
    const uint8_t col = i < 4 ? 0 : 3;
    const uint8_t row = static_cast<uint8_t>(i < 4 ? i + 1 : i - 3);
    grid_label(sec, title, col, row);
    grid_label(sec, values[i], static_cast<uint8_t>(col + 1), row);
  }
}

// ---- Setting -----------------------------------------------------------------------------------------------

void wnd_system::page_setup_build(lv_obj_t* page) {
  lv_obj_set_flex_flow(page, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_style_pad_ver(page, 10, 0);
  lv_obj_set_style_pad_row(page, 8, 0);
  page_set_base_build(page, SET_COLS, SET_ROWS);
  page_set_net_build(page, SET_COLS, SET_ROWS);
  page_set_io_build(page, SET_COLS, SET_ROWS);
}

// Creates the controls with their handlers, then loads the current values. Brightness and volume
// are read from the devices, the other settings from the stored block.
void wnd_system::page_set_base_build(lv_obj_t* page, const lv_coord_t* col, const lv_coord_t* row) {
  lv_obj_t* sec = section(page, col, row, set_item_name(1));
  lv_obj_t* labels[13] = {};
  // Even items go to the left half and odd ones to the right, two per row: items 2 and 3 land in
  // row 1, item 7 in column 4 of row 3, item 12 in row 6. Each control below must use the cell
  // beside its label.
  for (uint8_t i = 2; i <= 12; i++)
    labels[i] = grid_label(sec, set_item_name(i), i % 2 == 0 ? 0 : 4, static_cast<uint8_t>((i - 2) / 2 + 1));
  hdmi_label = labels[7];

  std::string lg_opts;
  // The option's position is the language number given to set_language, so the three names have to
  // stay in that order.
  for (size_t k = 0; k < 3; k++) lg_opts += (k ? "\n" : "") + set_item_sub(2, k);
  list_lg = dropdown(sec, lg_opts.c_str(), 1, 1, &wnd_system::lg_list_changed_cb);
  lv_dropdown_set_selected(list_lg, window::get_lg());
  slider_bl = slider(sec, 5, 1, &wnd_system::bl_slider_changed_cb, &label_bl);
  list_clkfmt = dropdown(sec, "12-Hour\n24-Hour", 1, 2, &parm_event<&wnd_system::clkfmt_list_changed_cb>);
  slider_vol = slider(sec, 5, 2, &wnd_system::vol_slider_changed_cb, &label_vol);
  lv_obj_t* b = grid_btn(sec, 1, 3, &label_time);
  lv_obj_add_event_cb(b, &wnd_system::timeset_btn_clicked_cb, LV_EVENT_CLICKED, this);
  check_hdmi = checkbox(sec, 5, 3, &parm_event<&wnd_system::hdmi_check_changed_cb>);
  // The selected index itself is stored as pic_fmt. Reordering the options would change the
  // meaning of settings already saved; the same holds for power_on below.
  list_picfmt = dropdown(sec, "bmp\npng\njpeg", 1, 4, &parm_event<&wnd_system::picformat_list_changed_cb>);
  pic_invert = checkbox(sec, 5, 4, &parm_event<&wnd_system::pic_inv_check_changed_cb>);
  list_pwron = dropdown(sec, "Default\nLast\nUser Preset", 1, 5, &parm_event<&wnd_system::power_on_list_changed_cb>);
  power_off_check = checkbox(sec, 5, 5, &parm_event<&wnd_system::power_off_check_changed_cb>);
  b = grid_btn(sec, 1, 6, &label_preset);
  lv_label_set_long_mode(label_preset, LV_LABEL_LONG_WRAP);
  lv_obj_add_event_cb(b, &wnd_system::preset_btn_clicked_cb, LV_EVENT_CLICKED, this);

  int bl = 0;
  dev::backlight_get(bl);
  lv_slider_set_value(slider_bl, bl, LV_ANIM_ON);
  lv_label_set_text_fmt(label_bl, "%d %%", bl);
  int vol = 0;
  dev::snd::get_volume(vol);
  lv_slider_set_value(slider_vol, vol, LV_ANIM_OFF);
  lv_label_set_text_fmt(label_vol, "%d %%", vol);
  if (parm_set) {
    // One copy serves all six controls, so they show the settings of a single moment.
    const parm_sys_t s = sys_copy();
    lv_dropdown_set_selected(list_clkfmt, s.clock_fmt_24h ? 1 : 0);
    set_checked(check_hdmi, s.hdmi);
    lv_dropdown_set_selected(list_picfmt, s.pic_fmt);
    set_checked(pic_invert, s.pic_invert);
    lv_dropdown_set_selected(list_pwron, s.power_on);
    set_checked(power_off_check, s.power_off_confirm != 0);
  }
  // The texts follow the states set above, so this comes last. It also runs without a settings
  // block, when the boxes show the text for unchecked.
  check_text(check_hdmi, set_item_sub(7, checked(check_hdmi)));
  check_text(pic_invert, set_item_sub(9, checked(pic_invert)));
  check_text(power_off_check, set_item_sub(11, checked(power_off_check)));
  // This model has no HDMI output and one language.
  if (parm_base::model() == "KRA2615E") {
    // Hidden, not deleted: refresh_all still updates the check box through its pointer.
    lv_obj_add_flag(hdmi_label, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_flag(check_hdmi, LV_OBJ_FLAG_HIDDEN);
    lv_obj_add_state(list_lg, LV_STATE_DISABLED);
  }
}

// These two rows only display the web login. The buttons have no handler and are disabled;
// refresh_all fills in their texts.
void wnd_system::page_set_io_build(lv_obj_t* page, const lv_coord_t* col, const lv_coord_t* row) {
  lv_obj_t* sec = section(page, col, row, set_item_name(20));
  grid_label(sec, set_item_name(21), 0, 1);
  grid_label(sec, set_item_name(22), 4, 1);
  web_btns[0] = grid_btn(sec, 1, 1, &web_labs[0]);
  web_btns[1] = grid_btn(sec, 5, 1, &web_labs[1]);
  lv_obj_add_state(web_btns[0], LV_STATE_DISABLED);
  lv_obj_add_state(web_btns[1], LV_STATE_DISABLED);
}

// ---- general handlers --------------------------------------------------------------------------------------

void wnd_system::lg_list_changed_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  // The language change rebuilds this panel, the drop-down included: it runs after this handler.
  const uintptr_t lg = lv_dropdown_get_selected(self->list_lg);
  // The language number travels inside the pointer argument, so there is nothing to free. The
  // lambda does not use the window, which may be closed before the call runs.
  lv_async_call([](void* d) { wnd_desktop::set_language(static_cast<uint8_t>(reinterpret_cast<uintptr_t>(d))); },
                reinterpret_cast<void*>(lg));
}

void wnd_system::bl_slider_changed_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  const int v = lv_slider_get_value(self->slider_bl);
  lv_label_set_text_fmt(self->label_bl, "%d %%", v);
  // The slider range of 0 to 100 fits in uint8_t. The value goes straight to the device, and
  // refresh_all later reads it back from there.
  dev::backlight_set(static_cast<uint8_t>(v));
}

void wnd_system::vol_slider_changed_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  const int v = lv_slider_get_value(self->slider_vol);
  lv_label_set_text_fmt(self->label_vol, "%d %%", v);
  dev::snd::set_volume(v);
}

// The handlers that write the system block run in the model's dispatch (registered through parm_event).

void wnd_system::hdmi_check_changed_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  const bool on = checked(self->check_hdmi);
  check_text(self->check_hdmi, self->set_item_sub(7, on));
  // The setting is stored while the dispatch still holds the lock, before it is released for the
  // slow call below.
  if (self->parm_set) self->parm_set->hdmi = on;
  // Switching the output runs a program and waits for it.
  parm_model_unlocked unlocked;
  // With the lock released, parm_set must not be touched from here on; the call uses only the
  // local copy of the state.
  dev::hdmi_output_set(on);
}

void wnd_system::clkfmt_list_changed_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  if (self->parm_set) self->parm_set->clock_fmt_24h = lv_dropdown_get_selected(self->list_clkfmt) != 0;
  // The refresh asks the devices (some through programs): it takes the lock for its copy only.
  parm_model_unlocked unlocked;
  // Shows the time in the new format at once instead of at the next timer run.
  self->refresh_all();
}

void wnd_system::picformat_list_changed_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  if (self->parm_set) self->parm_set->pic_fmt = static_cast<uint8_t>(lv_dropdown_get_selected(self->list_picfmt));
}

void wnd_system::pic_inv_check_changed_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  const bool on = checked(self->pic_invert);
  check_text(self->pic_invert, self->set_item_sub(9, on));
  if (self->parm_set) self->parm_set->pic_invert = on;
}

void wnd_system::power_on_list_changed_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  if (self->parm_set) self->parm_set->power_on = static_cast<uint8_t>(lv_dropdown_get_selected(self->list_pwron));
}

void wnd_system::power_off_check_changed_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  const bool on = checked(self->power_off_check);
  check_text(self->power_off_check, self->set_item_sub(11, on));
  // Stored as a number, where any nonzero value counts as on when it is read back.
  if (self->parm_set) self->parm_set->power_off_confirm = on ? 1 : 0;
}

// ---- date dialog -------------------------------------------------------------------------------------------

void wnd_system::timeset_btn_clicked_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  auto* dlg = new dialog_confirm(self->set_item_name(6), nullptr, &wnd_system::timeset_dlg_enter, self);
  lv_obj_t* cont = dlg->get_cont();
  // Static because LVGL keeps pointers to the tracks, and the dialog stays open after this
  // function returns.
  static const lv_coord_t cols[] = {100, 80, 80, 80, 80, LV_GRID_TEMPLATE_LAST};
  static const lv_coord_t rows[] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_TEMPLATE_LAST};
  lv_obj_set_size(cont, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_layout(cont, LV_LAYOUT_GRID);
  lv_obj_set_grid_dsc_array(cont, cols, rows);
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  struct field_t {
    const char* name;
    int from, to, sel;
  };
  // sel is the position in the roller, not the value. For 15 March 2024, tm_year is 124 and gives
  // 24, tm_mon is already zero-based and gives 2, and the day gives 14.
  const field_t fields[5] = {{"Year", 2000, 2100, t.tm_year + 1900 - 2000},
                             {"Mon", 1, 12, t.tm_mon},
                             {"Day", 1, 31, t.tm_mday - 1},
                             {"Hour", 0, 23, t.tm_hour},
                             {"Min", 0, 59, t.tm_min}};
  for (uint8_t i = 0; i < 5; i++) {
    lv_obj_t* l = lv_label_create(cont);
    lv_obj_set_style_text_font(l, window::font_primary, 0);
    lv_label_set_text(l, fields[i].name);
    lv_obj_set_grid_cell(l, LV_GRID_ALIGN_CENTER, i, 1, LV_GRID_ALIGN_CENTER, 0, 1);
    std::string opts;
    // The newline goes before each value except the first, since a trailing one would add an empty
    // option.
    for (int v = fields[i].from; v <= fields[i].to; v++) opts += (v > fields[i].from ? "\n" : "") + std::to_string(v);
    // Each label is followed by its roller, so the roller of field i is child 2 * i + 1 of the
    // container. timeset_dlg_enter depends on this order.
    lv_obj_t* r = lv_roller_create(cont);
    lv_roller_set_options(r, opts.c_str(), LV_ROLLER_MODE_NORMAL);
    lv_obj_set_style_border_width(r, 1, 0);
    lv_obj_set_style_border_side(r, LV_BORDER_SIDE_TOP, 0);
    // A clock set before 2000 gives a negative year position, for example -30 for 1970; it is
    // raised to 0, which selects 2000.
    lv_roller_set_selected(r, static_cast<uint16_t>(fields[i].sel < 0 ? 0 : fields[i].sel), LV_ANIM_OFF);
    lv_obj_set_grid_cell(r, LV_GRID_ALIGN_STRETCH, i, 1, LV_GRID_ALIGN_STRETCH, 1, 1);
  }
}

int wnd_system::date_apply(int year, int month, int day, int hour, int minute) {
  // The dialog offers nothing finer than minutes, so the seconds start at 0.
  const int rc = dev::date_set(year, month, day, hour, minute, 0);
  if (rc != 0) {
    // An impossible date (31 February) leaves the clock; the user learns which date was refused.
    const lg_item_t& it = lg_get_msg_item(MSG_SET_CLIPPED);
    sys_msg_add_fmt(it.name.empty() ? "" : it.name[0].c_str(), "%04d-%02d-%02d %02d:%02d", year, month, day, hour,
                    minute);
  }
  return rc;
}

void wnd_system::timeset_dlg_enter(dialog_confirm* dlg, void*) {
  lv_obj_t* cont = dlg->get_cont();
  // Five fields make ten children, a label and a roller each. With fewer, the fixed child
  // positions below would not exist.
  if (lv_obj_get_child_cnt(cont) < 10) return;
  int v[5] = {};
  for (int i = 0; i < 5; i++) {
    char buf[16] = {};
    // Reads the chosen text, not its index, so the different starting values of the rollers need
    // no correction: the year arrives as 2024, not 24.
    lv_roller_get_selected_str(lv_obj_get_child(cont, 2 * i + 1), buf, sizeof buf);
    v[i] = std::atoi(buf);
  }
  // Setting the clock runs a program and waits for it: not under the model's lock of the dispatch.
  parm_model_unlocked unlocked;
  date_apply(v[0], v[1], v[2], v[3], v[4]);
}

// ---- preset chooser ----------------------------------------------------------------------------------------

void wnd_system::preset_btn_clicked_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  auto d = dev_disk::get_disk(0);
  if (!d) return;
  const std::string dir = plat::path("/run/media/mmcblk0p4") + "/" + parm_base::model() + "/state";
  // Created before the chooser opens on it, since the folder may not exist yet. refresh_all looks
  // for the chosen file in this same folder.
  fs::create_dir_force(dir.c_str());
  auto* chooser = new dialog_file_choice(self->set_item_name(12), &wnd_system::preset_file_choiced, self, *d, dir,
                                         FS_PART_DIR | FS_PART_STATE);
  chooser->set_disk_ena(false);
}

void wnd_system::preset_file_choiced(std::string path, void* data) {
  auto* self = static_cast<wnd_system*>(data);
  LOG_INF("Preset file \"%s\"\r\n", path.c_str());
  if (is_dir(path) || !self->parm_set) return;
  // Only the file name is kept. refresh_all joins it to the state folder of the current model
  // again.
  const std::string name = fs::get_file_name(path);
  // The field is cleared and at most its size minus one is copied, so the stored name always ends
  // with a zero byte and no part of an older, longer name remains.
  std::memset(self->parm_set->preset_file, 0, sizeof self->parm_set->preset_file);
  std::strncpy(self->parm_set->preset_file, name.c_str(), sizeof self->parm_set->preset_file - 1);
}

// ---- refresh -----------------------------------------------------------------------------------------------

std::string wnd_system::date_text(time_t t, bool h24) {
  char buf[40] = {};
  struct tm tm_now {};
  localtime_r(&t, &tm_now);
  // For seven minutes past three in the afternoon, the 24-hour form ends in 15:07 and the other in
  // 03:07 PM.
  strftime(buf, sizeof buf, h24 ? "%F %R" : "%F %I:%M %p", &tm_now);
  return buf;
}

// Reads the file anew on each call, so a changed login shows at the next refresh. A missing or
// unreadable file, a failed key lookup and an empty name all lead to "admin".
std::string wnd_system::web_user() {
  const std::string file = plat::path("/run/media/mmcblk0p1/app_data") + "/web_passwd.csv";
  if (!file_exist(file.c_str())) return "admin";
  FILE* fp = std::fopen(file.c_str(), "r");
  if (!fp) return "admin";
  std::string user;
  const int rc = save_ops::load_key_pair_str(fp, "user", user, true);
  std::fclose(fp);
  return rc == 0 && !user.empty() ? user : "admin";
}

void wnd_system::refr_timer_loop_func(lv_timer_t* t) { static_cast<wnd_system*>(t->user_data)->refresh_all(); }

// The result is for reading only: changes made to it never reach the stored block, which is
// written through parm_set.
parm_sys_t wnd_system::sys_copy() const {
  parm_system* sys = window::parm_sys.load();
  return parm_set && sys ? sys->sys_copy() : parm_sys_t{};
}

// Compares each control with its source and changes it only when they differ, which avoids
// needless redraws and restarted slider animations. Changes made here send no value-changed event,
// so showing a value does not write it back to the settings or devices.
void wnd_system::refresh_all() {
  // Without this control the setting page has not been built, and the other pointers used below
  // are null as well.
  if (!list_lg) return;
  if (lv_dropdown_get_selected(list_lg) != window::get_lg()) lv_dropdown_set_selected(list_lg, window::get_lg());
  int bl = 0;
  dev::backlight_get(bl);
  if (lv_slider_get_value(slider_bl) != bl) {
    lv_slider_set_value(slider_bl, bl, LV_ANIM_ON);
    lv_label_set_text_fmt(label_bl, "%d %%", bl);
  }
  // State and text change together; a box already in the right state is left alone.
  auto check_step = [this](lv_obj_t* ck, bool state, size_t item) {
    if (checked(ck) == state) return;
    set_checked(ck, state);
    check_text(ck, set_item_sub(item, state));
  };
  const parm_sys_t s = sys_copy();
  if (parm_set) {
    const uint16_t clk = s.clock_fmt_24h ? 1 : 0;
    if (lv_dropdown_get_selected(list_clkfmt) != clk) lv_dropdown_set_selected(list_clkfmt, clk);
  }
  int vol = 0;
  dev::snd::get_volume(vol);
  if (lv_slider_get_value(slider_vol) != vol) {
    lv_slider_set_value(slider_vol, vol, LV_ANIM_ON);
    lv_label_set_text_fmt(label_vol, "%d %%", vol);
  }
  if (parm_set) {
    check_step(check_hdmi, s.hdmi, 7);
    if (lv_dropdown_get_selected(list_picfmt) != s.pic_fmt) lv_dropdown_set_selected(list_picfmt, s.pic_fmt);
    if (lv_dropdown_get_selected(list_pwron) != s.power_on) lv_dropdown_set_selected(list_pwron, s.power_on);
    check_step(pic_invert, s.pic_invert, 9);
    check_step(power_off_check, s.power_off_confirm != 0, 11);
  }
  lv_label_set_text(label_time, date_text(time(nullptr), s.clock_fmt_24h).c_str());
  net_refresh();
  lv_label_set_text(web_labs[0], web_user().c_str());
  lv_label_set_text(web_labs[1], PASSWORD_MASK);
  // This text stays when there is no settings block, no stored name, or no such file in the state
  // folder.
  std::string preset = "No Set";
  // The length is bounded by the field size, so a name that fills the whole array without a zero
  // byte is not read past its end.
  const std::string name(s.preset_file, strnlen(s.preset_file, sizeof s.preset_file));
  if (parm_set && !name.empty()) {
    const std::string path = plat::path("/run/media/mmcblk0p4") + "/" + parm_base::model() + "/state/" + name;
    if (file_exist(path.c_str())) {
      preset = name;
    } else {
      LOG_WAR("preset file invalid('%s'), clear file name buff\r\n", path.c_str());
      // Unless it was chosen again meanwhile.
      parm_model_dispatch model;
      // The copy was taken earlier and the file check ran without the lock, so the live name is
      // compared again under it. If another preset was stored meanwhile, the names differ and the
      // new one is kept.
      if (std::strncmp(parm_set->preset_file, name.c_str(), sizeof parm_set->preset_file) == 0)
        std::memset(parm_set->preset_file, 0, sizeof parm_set->preset_file);
    }
  }
  lv_label_set_text(label_preset, preset.c_str());
  temp_refresh();
}

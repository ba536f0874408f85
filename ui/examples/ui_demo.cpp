/*
 * Builds the demo's menu items and dialogs with callbacks that do nothing. ui_demo_items fills two
 * columns and records every item in the ui_demo_t; the items get the addresses of that struct's
 * strings and flags, so it must outlive them. ui_demo_keypad needs the frequency item made there,
 * and ui_demo_free takes items and columns down again. The dialog functions keep no pointer to
 * what they create: ui_demo_close_dialogs finds the keypad and the confirm, progress and text
 * dialogs through their classes.
 */
#include "ui/examples/ui_demo.h"

#include "ui/base/dialog_confirm.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/base/dialog_text_edit.h"
#include "ui/base/wnd_base.h"

namespace {

// The items are given the addresses of these texts, which is why they sit at namespace scope and
// not inside ui_demo_items.
const lg_item_t t_label = {{"Ref Level"}, {}};
const lg_item_t t_sim = {{"Preset"}, {}};
const lg_item_t t_freq = {{"Center Freq"}, {}};
const lg_item_t t_ckd = {{"Filter"}, {"Off", "On"}};
const lg_item_t t_comb = {{"Atten"}, {"Auto", "Man"}};
const lg_item_t t_mt_btns = {{"Peak"}, {"Peak", "Next", "Left", "Right", "Min", "Center"}};
const lg_item_t t_mt_opts = {{"Detector"}, {"Pos", "Neg", "Sample", "Normal", "Avg", "RMS"}};
const lg_item_t t_list = {{"Marker"}, {"Marker"}};
const lg_item_t t_list_opts = {{"Trace"}, {"Trace"}};
const lg_item_t t_comb_list = {{"Average", "Off", "On"}, {"Log Pwr", "Voltage"}};
const lg_item_t t_widget = {{"More"}, {}};
const lg_item_t t_multi = {{"Mode", "Spectrum", "Signal"}, {"SA", "RTSA", "EMI", "AD", "VSA", "PSK", "QAM", "FSK"}};
// The two counts add up to the eight options of t_multi: 5 + 3 = 8.
const uint8_t multi_map[2] = {5, 3};

// The differing signatures matter although the bodies are empty: the callback's type takes part in
// choosing the menu_item constructor.
void noop_clk(menu_item*, void*) {}
void noop_ckd(menu_item*, void*, bool) {}
void noop_sel(menu_item*, void*, uint8_t) {}
void noop_opn(menu_item*, void*, lv_obj_t*) {}

int freq_set(void*, double, std::string*) { return 0; }

// Placed at x = 10 and x = 270, a column 250 wide ends at 260 and leaves a gap of 10 before the
// next.
lv_obj_t* column(lv_obj_t* scr, lv_coord_t x) {
  lv_obj_t* c = lv_obj_create(scr);
  lv_obj_set_size(c, 250, 780);
  lv_obj_set_pos(c, x, 10);
  lv_obj_set_style_bg_color(c, window::color_menu_bg, 0);
  lv_obj_set_style_pad_all(c, 4, 0);
  lv_obj_set_style_pad_gap(c, 6, 0);
  lv_obj_set_flex_flow(c, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(c, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_clear_flag(c, LV_OBJ_FLAG_SCROLLABLE);
  return c;
}

}  // namespace

void ui_demo_items(lv_obj_t* scr, ui_demo_t* d) {
  d->columns[0] = column(scr, 10);
  d->columns[1] = column(scr, 270);
  lv_obj_t* a = d->columns[0];
  lv_obj_t* b = d->columns[1];
  // Records the item for ui_demo_free and hands it back, so that the frequency item can also be
  // kept in d->freq.
  auto add = [d](menu_item* it) {
    d->items.push_back(it);
    return it;
  };
  add(new menu_item(a, &t_label, &d->label_text));
  add(new menu_item(a, &t_sim, noop_clk, nullptr, nullptr));
  d->freq = add(new menu_item(a, &t_freq, noop_clk, nullptr, &d->freq_text));
  add(new menu_item(a, &t_ckd, noop_ckd, nullptr, &d->filter_on));
  add(new menu_item(a, &t_comb, noop_ckd, noop_clk, nullptr, &d->att_auto, &d->span_text));
  add(new menu_item(a, &t_mt_btns, noop_sel, nullptr, nullptr, 3, 0, {}));
  add(new menu_item(b, &t_mt_opts, noop_sel, nullptr, &d->det, 3, 0, {}));
  add(new menu_item(b, &t_list, noop_sel, nullptr, nullptr, 0, 6, {}));
  add(new menu_item(b, &t_list_opts, noop_sel, nullptr, &d->trace, 0, 6, {}));
  add(new menu_item(b, &t_comb_list, noop_ckd, noop_sel, nullptr, &d->ref_on, &d->avg_type));
  add(new menu_item(b, &t_widget, noop_opn, nullptr));
  add(new menu_item(b, &t_multi, noop_sel, nullptr, &d->mode, 2, multi_map));
}

void ui_demo_keypad(ui_demo_t* d) {
  // d->freq is null before ui_demo_items and after ui_demo_free, so this may run only between the
  // two.
  d->freq->set_focus(true);
  wnd_base::item_call_keypad_freq(d->freq, freq_set, nullptr);
}

void ui_demo_free(ui_demo_t* d) {
  // The keypad was opened on one of the items, so it goes before they do. The items go before the
  // columns, because LVGL deletes the children along with a parent.
  dialog_keypad::keypad_close(false);
  for (menu_item* it : d->items) delete it;
  d->items.clear();
  d->freq = nullptr;
  // Taken by reference so that the slot itself becomes null; a second call then finds nothing left
  // to delete.
  for (lv_obj_t*& c : d->columns) {
    if (c) lv_obj_del(c);
    c = nullptr;
  }
}

void ui_demo_confirm() {
  auto* dlg = new dialog_confirm("Delete All Limits", nullptr, [](dialog_confirm*, void*) {}, nullptr,
                                 {"Keep", "Copy"}, {nullptr, nullptr});
  lv_obj_t* q = lv_label_create(dlg->get_cont());
  lv_obj_set_style_text_font(q, window::font_primary, 0);
  lv_label_set_text(q, "Delete every limit line?");
  lv_obj_center(q);
}

void ui_demo_chooser(const std::string& folder) {
  new dialog_file_choice("Choose a File", [](std::string, void*) {}, nullptr, _dev_disk_t{folder, "LocalDisk", "", 0, 0, 0},
                         folder, FS_PART_DIR | FS_PART_PNG);
}

void ui_demo_viewer(const std::string& file) {
  fs_node_t* rec = fs_node::new_node(file);
  dlg_img_viewer::viewer_open(rec, nullptr);
  // The record is needed just for the opening call and is freed by the function that made it.
  fs_node::delete_node(rec);
}

// The dialog receives the address of the counter, so the caller keeps pct alive until the dialog
// is closed.
void ui_demo_progress(std::atomic<int>* pct, bool spinner) {
  if (spinner) new dialog_progress_bar("Hardware Initialization", pct, nullptr, nullptr);
  else new dialog_progress_bar("Copying", "20 files to UDisk", pct, [] { return 0; }, nullptr, nullptr);
}

void ui_demo_text() { new dialog_text_edit("New Folder", "Folder Name", nullptr, nullptr, nullptr); }

void ui_demo_close_dialogs() {
  dialog_keypad::keypad_close(false);
  // Deleting a null pointer does nothing in C++, so no check is needed for a dialog that is not
  // open.
  delete dialog_confirm::get_instance();
  delete dialog_progress_bar::instance;
  delete dialog_text_edit::get_instance();
}

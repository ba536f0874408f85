/*
 * Puts up a dialog with an optional limit-line dropdown above a file list, and reports the choice
 * through a plain function pointer. open() allocates the object and keeps no pointer to it; the
 * constructor hands the object to the dialog as the data of both callbacks. load_enter reads the
 * choice back from the dialog's widgets, and load_close deletes the object. The object itself
 * keeps only the callback, so load_enter depends on the order in which the constructor creates the
 * rows.
 */
#include "ui/emi/wnd_emi_load.h"

#include "ui/filesystem/wnd_file_list.h"
#include "ui/language/lg_pack.h"

wnd_emi_load::wnd_emi_load(const lg_unit_t* unit, uint8_t n, _dev_disk_t disk, const std::string& folder, load_cb_t cb,
                           fs_filter_t filter)
    : window(nullptr), load_cb(cb) {
  const lg_item_t& title = lg_get_msg_item(MSG_LOAD_RST);
  // The chooser goes with its dialog, whichever way the dialog ends.
  auto* dlg = new dialog_confirm(title.name.empty() ? "" : title.name[0], &wnd_emi_load::load_close,
                                 &wnd_emi_load::load_enter, this);
  lv_obj_center(dlg->get_dialog());
  lv_obj_t* cont = dlg->get_cont();
  lv_obj_set_size(cont, 900, 500);
  lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(cont, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);

  if (unit && n > 0) {
    lv_obj_t* row = lv_obj_create(cont);
    lv_obj_set_size(row, lv_pct(100), 36);
    lv_obj_clear_flag(row, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_style_border_width(row, 0, 0);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(row, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    // Yields an empty caption when the unit has fewer items than asked for or the item has no
    // name, so a short language pack never leads to a read past its end.
    auto text = [unit](size_t i) {
      return i < unit->size() && !(*unit)[i].name.empty() ? (*unit)[i].name[0] : std::string();
    };
    lv_obj_t* l = lv_label_create(row);
    lv_obj_set_width(l, 156);
    lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
    // The label holds one line in its 36 px row: a longer caption takes a smaller font of the theme.
    const std::string caption = text(1);
    // Stays the choice when the caption fits in none of the three fonts.
    const lv_font_t* font = window::font_third;
    for (const lv_font_t* f : {window::font_primary, window::font_second, window::font_third}) {
      if (f && lv_txt_get_width(caption.c_str(), uint32_t(caption.size()), f, 0, LV_TEXT_FLAG_NONE) <= 156) {
        font = f;
        break;
      }
    }
    lv_obj_set_style_text_font(l, font, 0);
    lv_label_set_text(l, caption.c_str());
    lv_obj_t* d = lv_dropdown_create(row);
    lv_obj_set_width(d, 235);
    lv_dropdown_set_symbol(d, window::img_dsc_arrow);
    lv_obj_set_style_text_align(d, LV_TEXT_ALIGN_LEFT, 0);
    lv_obj_set_style_text_font(d, window::font_primary, 0);
    std::string opts;
    // With the stem "Limit" and n = 3 this gives "Limit1\nLimit2\nLimit3". The separator goes
    // before every entry but the first, since a trailing one would add an empty option. The
    // counter is wider than n, so n = 255 still ends the loop.
    for (unsigned i = 1; i <= n; i++) opts += (i > 1 ? "\n" : "") + text(0) + std::to_string(i);
    lv_dropdown_set_options(d, opts.c_str());
    lv_dropdown_set_selected(d, 0);
    lv_obj_add_event_cb(d, &window::dropdown_redraw_event_cb, LV_EVENT_READY, nullptr);
  }
  auto* list = new wnd_file_list(cont, &disk, folder, true, 0);
  list->set_filter(filter);
  list->set_disk_ena(false);
  lv_obj_set_flex_grow(list->get_wnd(), 1);
  lv_obj_move_foreground(list->get_wnd());
  dlg->add_child_wnd(list);
  // load_enter gets the list back from here; without it OK would do nothing.
  dlg->set_usr_data(list);
}

void wnd_emi_load::open(const lg_unit_t* unit, uint8_t n, const _dev_disk_t& disk, const std::string& folder,
                        load_cb_t cb, fs_filter_t filter) {
  new wnd_emi_load(unit, n, disk, folder, cb, filter);
}

void wnd_emi_load::load_close(dialog_confirm*, void* data) { delete static_cast<wnd_emi_load*>(data); }

void wnd_emi_load::load_enter(dialog_confirm* dlg, void* data) {
  auto* self = static_cast<wnd_emi_load*>(data);
  auto* list = dlg ? static_cast<wnd_file_list*>(dlg->get_usr_data()) : nullptr;
  if (!self || !list) return;
  fs_node_t* sel = list->get_selected();
  // A selected node without a path counts as no selection and gives the list's own path.
  const std::string path = sel && sel->path ? std::string(sel->path) : list->get_path();
  int idx = -1;
  lv_obj_t* cont = dlg->get_cont();
  // Selector row, file list and its function panel.
  if (lv_obj_get_child_cnt(cont) == 3) {
    // The selector row is created before the list, so it is child 0, and the dropdown follows the
    // label in it as child 1. The result counts from 0: choosing "Limit3" hands over 2. Another
    // child added to the content changes the count tested above, and idx would stay -1.
    lv_obj_t* d = lv_obj_get_child(lv_obj_get_child(cont, 0), 1);
    if (d && lv_obj_check_type(d, &lv_dropdown_class)) idx = lv_dropdown_get_selected(d);
  }
  if (self->load_cb) self->load_cb(path, idx);
}

/*
 * Shows one folder as an LVGL list under an optional path title; construction and each filter
 * change fill the rows through the same function.
 */
#include "ui/base/wnd_file_list_standin.h"

wnd_file_list::wnd_file_list(lv_obj_t* parent, _dev_disk_t* d, std::string p, bool title, list_prop_t prop)
    : window(parent), path(std::move(p)) {
  if (d) disk = *d;
  lv_obj_t* root = get_wnd();
  lv_obj_set_width(root, lv_pct(100));
  lv_obj_set_flex_flow(root, LV_FLEX_FLOW_COLUMN);
  if (title) {
    lv_obj_t* t = lv_label_create(root);
    lv_obj_set_style_text_font(t, font_primary, 0);
    lv_label_set_text(t, path.c_str());
  }
  list = lv_list_create(root);
  lv_obj_set_size(list, lv_pct(100), LV_SIZE_CONTENT);
  list_fill();
}

void wnd_file_list::list_fill() {
  // Without this, a second fill would append to the old rows.
  lv_obj_clean(list);
  fs::node folder(path, filter);
  // The button's label copies the text, so rows stay valid after the local folder is gone.
  for (const fs::node* n : folder.childs) lv_list_add_btn(list, n->isdir ? LV_SYMBOL_DIRECTORY : LV_SYMBOL_FILE, n->name.c_str());
}

void wnd_file_list::set_filter(fs_filter_t f) {
  // Stored first because list_fill reads the member.
  filter = f;
  list_fill();
}

void wnd_file_list::set_disk_ena(bool ena) { disk_ena = ena; }

fs_node_t* wnd_file_list::get_selected() { return nullptr; }

// The file manager window: layout, menu, and keeping the tree and the list in step.
#include "ui/filesystem/wnd_files.h"

#include "method/diag.h"
#include "method/fs.h"
#include "parameter/base/parm_base.h"
#include "ui/base/dialog_text_edit.h"
#include "ui/filesystem/wnd_file_list.h"
#include "ui/filesystem/wnd_save.h"
#include "ui/language/lg_pack.h"
#include "ui/wnd_desktop/wnd_desktop.h"

// Builds the file manager screen and keeps its two views in step. The list is the source of truth
// for the current disk and folder: a choice in the tree goes to the list as a path, and the list's
// callbacks re-root or refocus the tree. The construction order matters, since the builders read
// the language units, the tree takes its root from the finished list, and refresh indexes a
// complete menu. The two statics carry the last place shown from one window's destructor to the
// next one's constructor.
_dev_disk_t wnd_files::last_disk;
std::string wnd_files::last_path;

namespace {

// Null for a missing unit or an index past its end (index 3 of 3 items), so callers must test the
// result before using it.
const lg_item_t* unit_item(const lg_unit_t* u, size_t i) { return u && i < u->size() ? &(*u)[i] : nullptr; }

// LVGL keeps pointers to these arrays instead of copying them, so they must outlive the panel. The
// columns share the free width 3:7; the first two rows fit their content and the third takes the
// remaining height.
const lv_coord_t GRID_COLS[] = {LV_GRID_FR(3), LV_GRID_FR(7), LV_GRID_TEMPLATE_LAST};
const lv_coord_t GRID_ROWS[] = {LV_GRID_CONTENT, LV_GRID_CONTENT, LV_GRID_FR(1), LV_GRID_TEMPLATE_LAST};

// The filters of the drop-down's options: everything, folders, pictures (BMP, PNG and JPEG).
const fs_filter_t FILTERS[] = {0, FS_PART_DIR, FS_PART_PNG | FS_PART_BMP | FS_PART_JPG};

}  // namespace

wnd_files::wnd_files(wnd_base* parent, std::string disk, std::string path) : wnd_base(parent) {
  wnd_type = 1;
  // A negative index means the remembered disk is no longer listed, or that none was remembered
  // yet.
  if (dev_disk::is_valid(last_disk.path) < 0) {
    if (auto d = dev_disk::get_disk(0)) last_disk = *d;
  }
  if (last_path.empty()) last_path = last_disk.path + "/" + parm_base::model();
  // A disk that is not listed leaves last_disk as it was, but the folder still goes back to that
  // disk's root. The path argument counts only together with a disk, and only if it exists.
  if (!disk.empty()) {
    const int at = dev_disk::is_valid(disk);
    if (at >= 0) {
      if (auto d = dev_disk::get_disk(static_cast<size_t>(at))) last_disk = *d;
    }
    last_path = last_disk.path;
    if (!path.empty() && file_exist(path.c_str())) last_path = path;
  }
  language_init();
  main_panel_build();
  menu_panel_build();
  // Asked of the list rather than taken from last_disk, because the list may have replaced the
  // disk or fallen back to its root. The root is set before the focus, which is looked up among
  // the tree's rows.
  const _dev_disk_t d = file_list->get_disk();
  dir_tree->set_root(d.path, d.label);
  dir_tree->set_focus_path(file_list->get_path());
  add_child_wnd(dir_tree);
  add_child_wnd(file_list);
  refresh();
}

wnd_files::~wnd_files() {
  if (file_list) {
    last_disk = file_list->get_disk();
    last_path = file_list->get_path();
  }
  // Open dialogs may hold this window as callback data, so they must not outlive it. Deleting a
  // null instance does nothing.
  delete dialog_text_edit::get_instance();
  delete dialog_confirm::get_instance();
}

void wnd_files::language_init() {
  page_items_name = lg_get_unit(LG_MOD_FS, LG_FS_PAGE);
  menu_items_name = lg_get_unit(LG_MOD_FS, LG_FS_MENU);
}

void wnd_files::language_transform() {
  language_init();
  // The language unit is read by the same index as the menu, so its items must keep the order of
  // item_e.
  for (size_t i = 0; i < menu_item_list.size(); i++) menu_item_list[i]->set_string(unit_item(menu_items_name, i));
  const lg_item_t* t = unit_item(page_items_name, 0);
  if (title_label && t && !t->name.empty()) lv_label_set_text(title_label, t->name[0].c_str());
}

void wnd_files::main_panel_build() {
  lv_obj_set_style_pad_all(main_panel, 4, 0);
  lv_obj_set_style_pad_gap(main_panel, 4, 0);
  lv_obj_set_layout(main_panel, LV_LAYOUT_GRID);
  lv_obj_set_grid_dsc_array(main_panel, GRID_COLS, GRID_ROWS);

  const lg_item_t* t = unit_item(page_items_name, 0);
  lv_obj_t* bar =
      wnd_desktop::misc_title_bar(main_panel, t && !t->name.empty() ? t->name[0].c_str() : "", &title_label);
  lv_obj_set_grid_cell(bar, LV_GRID_ALIGN_STRETCH, 0, 2, LV_GRID_ALIGN_STRETCH, 0, 1);
  filter_list = lv_dropdown_create(bar);
  // Wide enough for the longest choice ("Picture Files") on one line beside the arrow.
  lv_obj_set_size(filter_list, 190, 48);
  lv_obj_set_style_pad_left(filter_list, 6, 0);
  lv_obj_set_style_pad_right(filter_list, 0, 0);
  lv_obj_set_style_text_align(filter_list, LV_TEXT_ALIGN_LEFT, 0);
  lv_obj_set_style_text_font(filter_list, window::font_primary, 0);
  lv_obj_add_event_cb(filter_list, &window::dropdown_redraw_event_cb, LV_EVENT_READY, nullptr);
  lv_dropdown_set_dir(filter_list, LV_DIR_BOTTOM);
  lv_dropdown_set_symbol(filter_list, window::img_dsc_arrow);
  lv_dropdown_set_selected_highlight(filter_list, true);
  // The order of the options must match FILTERS, which is indexed by the selected position.
  lv_dropdown_set_options(filter_list, "All Files\nDirectorys\nPicture Files");
  lv_dropdown_set_selected(filter_list, 0);
  lv_obj_add_event_cb(filter_list, &wnd_files::filter_list_changed_event, LV_EVENT_VALUE_CHANGED, this);
  wnd_desktop::misc_close_btn(bar);

  dir_tree = new wnd_dir_tree(main_panel, "", "", true);
  lv_obj_set_grid_cell(dir_tree->get_wnd(), LV_GRID_ALIGN_STRETCH, 0, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  dir_tree->set_cb(&wnd_files::dir_tree_path_change, this);

  // The tree already exists here, so the list callbacks registered below find both views.
  file_list = new wnd_file_list(main_panel, &last_disk, last_path, true, LIST_PROP_SIZE | LIST_PROP_DATE);
  lv_obj_set_grid_cell(file_list->get_wnd(), LV_GRID_ALIGN_STRETCH, 1, 1, LV_GRID_ALIGN_STRETCH, 2, 1);
  // The list's function panel gets a cell of its own, spanning both columns above the tree and the
  // list.
  lv_obj_set_grid_cell(file_list->get_func_obj(), LV_GRID_ALIGN_STRETCH, 0, 2, LV_GRID_ALIGN_STRETCH, 1, 1);
  file_list->set_path_changed_cb(&wnd_files::file_list_path_change, this);
  file_list->set_disk_changed_cb(&wnd_files::file_list_disk_change, this);
  for (uint32_t type : {FILE_TYPE_BMP, FILE_TYPE_PNG, FILE_TYPE_JPG})
    file_list->set_opened_cb(type, &dlg_img_viewer::viewer_open, this);
  for (uint32_t type :
       {FILE_TYPE_STATE, FILE_TYPE_TRACE, FILE_TYPE_LIMIT, FILE_TYPE_CORR, FILE_TYPE_SCAN, FILE_TYPE_SIG})
    file_list->set_opened_cb(type, &wnd_save::load_dialog_create, this);
  file_list->set_opened_cb(FILE_TYPE_UPG, &wnd_files::load_upgrade_file, this);
  file_list->set_path("");
}

// Items must be pushed in item_e order, because refresh finds them by that index.
void wnd_files::menu_panel_build() {
  auto item = [this](size_t i) { return unit_item(menu_items_name, i); };
  auto& m = menu_item_list;
  m.push_back(new menu_item(menu_panel, item(IT_VOLUME), &str_volume));
  m.push_back(new menu_item(menu_panel, item(IT_NEW), &wnd_files::new_btn_clicked_event, this,
                            static_cast<std::string*>(nullptr)));
  m.push_back(new menu_item(menu_panel, item(IT_MULTI), &wnd_files::multi_btn_checked_cb, this, &multi_choice));
  const std::pair<item_e, menu_item::item_clk_cb_t> btns[] = {
      {IT_PASTE, &wnd_files::paste_btn_clicked_event}, {IT_COPY, &wnd_files::copy_btn_clicked_event},
      {IT_MOVE, &wnd_files::move_btn_clicked_event},   {IT_DELETE, &wnd_files::delete_btn_clicked_event},
      {IT_LOAD, &wnd_files::load_btn_clicked_event},   {IT_RENAME, &wnd_files::rename_btn_clicked_event},
      {IT_EJECT, &wnd_files::eject_btn_clicked_event}};
  for (const auto& b : btns)
    m.push_back(new menu_item(menu_panel, item(b.first), b.second, this, static_cast<std::string*>(nullptr)));
}

void wnd_files::refresh() {
  // Does nothing until the list and the whole menu exist, as the indexing below relies on both.
  if (!file_list || menu_item_list.size() < IT_NUM) return;
  // Copied from the list before the items refresh, since the multiple-choice item was given the
  // address of this flag.
  multi_choice = file_list->get_check_show();
  for (menu_item* it : menu_item_list) it->refresh();
  const size_t sel = file_list->get_selected_num();
  auto show = [this](item_e i, bool on) { menu_item_list[i]->set_hidden(!on); };
  show(IT_PASTE, !clipboard_vec.empty());
  show(IT_COPY, sel > 0);
  show(IT_MOVE, sel > 0);
  show(IT_DELETE, sel > 0);
  // Loading acts on one focused entry, so it is hidden in multiple choice even with a single row
  // checked; renaming also accepts one checked row.
  show(IT_LOAD, sel == 1 && !multi_choice);
  show(IT_RENAME, sel == 1);
  show(IT_EJECT, dev_disk::is_udisk(file_list->get_disk()) != 0);

  uint64_t total = 0, used = 0;
  // On failure the previous volume text stays. With 2 of 8 units used the percentage is computed
  // as 25.0; a zero total, or more used than the total, gives "---" instead.
  if (dev_disk::get_disk_status(file_list->get_disk().path, &total, &used, nullptr) == 0) {
    std::string pct = "---";
    if (total != 0 && used <= total) pct = parm_base::doub_to_str(double(used) / double(total) * 100.0, 1);
    str_volume = fs::get_size(used) + "/" + fs::get_size(total) + "\n" + pct + "%";
  }
}

void wnd_files::filter_list_changed_event(lv_event_t* e) {
  auto* self = static_cast<wnd_files*>(lv_event_get_user_data(e));
  const uint16_t sel = lv_dropdown_get_selected(self->filter_list);
  self->file_list->set_filter(sel < 3 ? FILTERS[sel] : 0);
}

void wnd_files::file_list_path_change(void* data) {
  auto* self = static_cast<wnd_files*>(data);
  if (self->dir_tree && self->file_list) self->dir_tree->set_focus_path(self->file_list->get_path());
}

void wnd_files::file_list_disk_change(void* data) {
  auto* self = static_cast<wnd_files*>(data);
  // A pending delete confirmation reads the selection only when it is confirmed, so left open it
  // would act on entries of the new disk.
  delete dialog_confirm::get_instance();
  if (!self->dir_tree || !self->file_list) return;
  const _dev_disk_t d = self->file_list->get_disk();
  self->dir_tree->set_root(d.path, d.label);
  self->dir_tree->set_focus_path(self->file_list->get_path());
}

void wnd_files::dir_tree_path_change(void* data) {
  auto* self = static_cast<wnd_files*>(data);
  self->file_list->set_path(self->dir_tree->get_focus_path());
}

/*
 * Puts a file list into a confirmation dialog and reports the path picked. The constructor gives
 * the dialog the chooser as its callbacks' data and ties the list to it twice: as a child window,
 * and as the user data that choice_confirm reads. When the dialog ends, choice_close deletes the
 * chooser, so a chooser has to be created with new.
 */
#include "method/diag.h"
#include "ui/base/dialog_confirm.h"
#include "ui/filesystem/wnd_file_list.h"

dialog_file_choice::dialog_file_choice(std::string title, enter_cb_t enter, void* data, _dev_disk_t disk,
                                       std::string path, fs_filter_t filter)
    : enter_cb(enter), enter_data(data) {
  auto* dlg = new dialog_confirm(std::move(title), choice_close, choice_confirm, this);
  lv_obj_center(dlg->get_dialog());
  lv_obj_t* cont = dlg->get_cont();
  lv_obj_set_size(cont, 960, 600);
  lv_obj_refr_size(cont);
  lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(cont, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  file_list = new wnd_file_list(cont, &disk, std::move(path), true, 0);
  file_list->set_filter(filter);
  lv_obj_set_flex_grow(file_list->get_wnd(), 1);
  lv_obj_move_foreground(file_list->get_wnd());
  lv_obj_update_layout(cont);
  // The list goes with the dialog; OK finds it through the dialog.
  dlg->add_child_wnd(file_list);
  dlg->set_usr_data(file_list);
}

dialog_file_choice::~dialog_file_choice() { LOG_DBG("destructor\r\n"); }

void dialog_file_choice::set_disk_ena(bool ena) {
  if (file_list) file_list->set_disk_ena(ena);
}

void dialog_file_choice::choice_confirm(dialog_confirm* dlg, void* data) {
  auto* chooser = static_cast<dialog_file_choice*>(data);
  auto* list = static_cast<wnd_file_list*>(dlg->get_usr_data());
  if (!list || !chooser) return;
  fs_node_t* sel = list->get_selected();
  // The path is copied into a string of its own, so what the callback receives no longer depends
  // on the list's node.
  std::string path = sel && sel->path ? std::string(sel->path) : list->get_path();
  if (chooser->enter_cb) chooser->enter_cb(path, chooser->enter_data);
}

void dialog_file_choice::choice_close(dialog_confirm* dlg, void* data) { delete static_cast<dialog_file_choice*>(data); }

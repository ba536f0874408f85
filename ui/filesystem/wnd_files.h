// The file manager: a folder tree beside a file list, with new folder, multiple selection, copy and
// paste, move, delete, rename, eject, load by file type and the firmware upgrade. It remembers the disk
// and folder shown when it closed. The same unit offers the file-name character rule of the name dialogs
// and the clearing of the local data disks used by the restore page.
//
// GUI thread, except the copy, unmount, upgrade and clearing workers, which report only a percentage.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "hardware/dev_disk.h"
#include "lvgl.h"
#include "method/fs_tree.h"
#include "ui/base/dialog_confirm.h"
#include "ui/base/wnd_base.h"
#include "ui/filesystem/fs_hint.h"
#include "ui/language/lg_def.h"

class wnd_file_list;
class wnd_dir_tree;

class wnd_files : public wnd_base {
 public:
  // Menu items, in order.
  enum item_e {
    IT_VOLUME,
    IT_NEW,
    IT_MULTI,
    IT_PASTE,
    IT_COPY,
    IT_MOVE,
    IT_DELETE,
    IT_LOAD,
    IT_RENAME,
    IT_EJECT,
    IT_NUM
  };

  // disk: a mount path (empty: the disk shown last); path: a folder to show (empty: the one shown last).
  wnd_files(wnd_base* parent, std::string disk, std::string path);
  ~wnd_files() override;

  void refresh() override;
  void language_transform() override;
  void language_init() override;
  void main_panel_build() override;
  void menu_panel_build() override;

  // The name dialogs' character rule: refuses once the text holds 32 bytes, and any of / LF TAB BS
  // @ # $ % space ^ & * . : ; ( ) [ ] { }.
  static int filename_insert_rule(const char* txt, const char* insert, char* replace);
  // Empties the application data, the local user disk and the service-mode marker on the disk writer,
  // after what was posted to it before and before what is posted after, behind a progress dialog titled
  // title that runs complete(data) when done.
  static void clear_local_disk(std::string title, void (*complete)(void*), void* data);
  // The clearing's deletion, on the disk writer, and the rest of it, on a thread of its own.
  static void clear_local_disk_work();
  static void clear_local_disk_settle();
  static std::atomic<int> clear_pct;
  // Asks to confirm, then checks the package's ".md5" and starts the upgrade task.
  static void load_upgrade_file(fs_node_t* node, void* data);
  static void load_upgrade_file_exec(dialog_confirm* dlg, void* data);
  // The checks and the start of an upgrade (the confirmation's action); the task's percentage or null.
  static std::atomic<int>* upgrade_start(const std::string& file);

  static void new_btn_clicked_event(menu_item* item, void* data);
  static void multi_btn_checked_cb(menu_item* item, void* data, bool state);
  static void copy_btn_clicked_event(menu_item* item, void* data);
  static void paste_btn_clicked_event(menu_item* item, void* data);
  static void move_btn_clicked_event(menu_item* item, void* data);
  static void delete_btn_clicked_event(menu_item* item, void* data);
  static void rename_btn_clicked_event(menu_item* item, void* data);
  static void eject_btn_clicked_event(menu_item* item, void* data);
  static void load_btn_clicked_event(menu_item* item, void* data);
  static void new_folder_exec(void* data, std::string name);
  static void move_obj_exec(std::string path, void* data);
  static void delete_obj_exec(dialog_confirm* dlg, void* data);
  static void rename_obj_exec(void* data, std::string name);
  static void paste_complete_cb(void* data);
  static void file_list_path_change(void* data);
  static void file_list_disk_change(void* data);
  static void dir_tree_path_change(void* data);
  static void filter_list_changed_event(lv_event_t* e);

  // The soft keys in item_e order.
  const std::vector<menu_item*>& items() const { return menu_item_list; }
  // The move's copy task, for a chosen destination.
  void move_to(const std::string& dest);

  static _dev_disk_t last_disk;
  static std::string last_path;

  const lg_unit_t* page_items_name = nullptr;
  const lg_unit_t* menu_items_name = nullptr;
  std::string str_volume;
  bool multi_choice = false;
  wnd_file_list* file_list = nullptr;
  wnd_dir_tree* dir_tree = nullptr;
  lv_obj_t* title_label = nullptr;
  lv_obj_t* filter_list = nullptr;
  std::vector<std::string> clipboard_vec;
};

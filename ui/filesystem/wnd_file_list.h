// The file widgets every file screen is built from.
//
// wnd_file_list: the entries of one folder of one disk, with a disk selector, an address bar of folder
// buttons (deepest at the right), refresh, home and up buttons, optional size and date columns, single
// selection by focus (a second click on the focused row opens it) and multiple selection by check boxes,
// and an open callback per file type. A 100 ms timer notices a changed disk list and, on the third
// mismatching tick, rebuilds the selector (a vanished disk is replaced by disk 0).
//
// wnd_dir_tree: the folders of one disk as an indented tree whose rows expand and collapse on demand.
//
// Both live on the GUI thread. They read the disk list (changed by the main thread's hot-plug poll) only
// through dev_disk's queries and keep copies of its records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hardware/dev_disk.h"
#include "lvgl.h"
#include "method/fs_tree.h"
#include "ui/base/window.h"

typedef uint32_t list_prop_t;
constexpr list_prop_t LIST_PROP_SIZE = 0x1;
constexpr list_prop_t LIST_PROP_DATE = 0x2;

typedef void (*ui_event_cb)(void* data);
typedef void (*obj_event_cb)(fs_node_t* node, void* data);

class wnd_file_list : public window {
 public:
  static constexpr uint32_t OPEN_TYPES = 13;

  // disk: null or a disk not in the list shows disk 0's root; a path that does not exist shows the disk's
  // root. The title row is always built by the program's callers.
  wnd_file_list(lv_obj_t* parent, _dev_disk_t* disk, std::string path, bool title, list_prop_t prop);
  ~wnd_file_list() override;

  // A disk not in the list is replaced by disk 0. 0.
  int set_disk(_dev_disk_t disk, std::string path);
  // An empty path re-reads the folder shown; a missing path shows the disk root. 0, or -22 when the path
  // is not a folder (nothing changes).
  int set_path(std::string path);
  int go_parent_dir();
  int go_root_dir();
  void set_disk_ena(bool ena);
  void set_filter(fs_filter_t filter);
  void set_multi_choice(bool ena);
  void set_path_changed_cb(ui_event_cb cb, void* data);
  void set_disk_changed_cb(ui_event_cb cb, void* data);
  // Types above 12 are ignored.
  void set_opened_cb(uint32_t type, obj_event_cb cb, void* data);
  // Focuses the row whose path equals path exactly (none: the focus is cleared).
  lv_obj_t* set_selected(const std::string& path);
  fs_node_t* get_selected();
  // Full paths: the checked rows in multiple choice, else the focused row. The count.
  size_t get_selected(std::vector<std::string>& out);
  size_t get_selected_num();
  std::string get_path() const { return cur_path; }
  _dev_disk_t get_disk() const { return cur_disk; }
  bool get_check_show() const { return check_show; }
  lv_obj_t* get_func_obj() const { return func_panel; }

  // ---- parts, for the owner's layout and for tests ----
  lv_obj_t* get_list_obj() const { return lv_list; }
  lv_obj_t* get_addr_obj() const { return addr_btns; }
  lv_obj_t* get_disk_obj() const { return disk_list; }
  lv_obj_t* get_all_sel_obj() const { return all_sel; }
  // Rows that carry an entry, in list order.
  std::vector<lv_obj_t*> rows() const;
  // -1 when it reset the shown disk, else 0.
  int addr_disk_update();
  void addr_btns_update();

  static void timer_cb(lv_timer_t* t);
  static void row_clicked_event(lv_event_t* e);
  static void all_sel_event(lv_event_t* e);
  static void disk_changed_event(lv_event_t* e);
  static void btn_refresh_event(lv_event_t* e);
  static void btn_home_event(lv_event_t* e);
  static void btn_up_event(lv_event_t* e);
  static void addr_btn_event(lv_event_t* e);

 private:
  void func_panel_build(lv_obj_t* parent);
  void rows_rebuild();
  lv_obj_t* row_create();
  void row_fill(lv_obj_t* row, fs_node_t* node);
  void symbol_show(const char* symbol, const char* text);
  void focus_set(lv_obj_t* row);
  void addr_btns_free();

  lv_timer_t* timer = nullptr;
  uint8_t disk_cmp_cnt = 0;
  _dev_disk_t cur_disk;
  fs_node* cur_node = nullptr;
  std::string cur_path;
  list_prop_t list_obj_prop = 0;
  bool check_show = false;
  lv_obj_t* lv_list = nullptr;
  lv_obj_t* focus_obj = nullptr;
  lv_obj_t* all_sel = nullptr;
  lv_obj_t* func_panel = nullptr;
  lv_obj_t* disk_list = nullptr;
  lv_obj_t* addr_btns = nullptr;
  ui_event_cb path_change_cb = nullptr;
  void* path_change_data = nullptr;
  ui_event_cb disk_change_cb = nullptr;
  void* disk_change_data = nullptr;
  obj_event_cb opened_cb[OPEN_TYPES] = {};
  void* opened_cb_data[OPEN_TYPES] = {};
};

class wnd_dir_tree : public window {
 public:
  // Shows no rows until set_root or update.
  wnd_dir_tree(lv_obj_t* parent, std::string root, std::string root_idf, bool title);
  ~wnd_dir_tree() override;

  // Re-roots the model; 0 or -22 (root is stored either way), then update.
  int set_root(std::string path);
  int set_root(std::string path, std::string idf);
  // Highlights the row of the path, or of its deepest shown ancestor, and scrolls it into view.
  void set_focus_path(std::string path);
  // Re-reads the sub-folders of the path's row (or deepest shown ancestor) when it is expanded.
  void ref_node(std::string path);
  void update();
  void set_cb(ui_event_cb cb, void* data);
  std::string get_focus_path() const;

  lv_obj_t* get_list_obj() const { return lv_list; }
  lv_obj_t* get_focus_obj() const { return focus_obj; }
  // The row of the path or of its deepest shown ancestor; null when none.
  lv_obj_t* path_row(std::string path) const;

  static void name_clicked_event(lv_event_t* e);
  static void expand_clicked_event(lv_event_t* e);
  static void collapse_all_event(lv_event_t* e);

 private:
  lv_obj_t* row_create();
  void row_fill(lv_obj_t* row, fs_node_t* node);
  void highlight(lv_obj_t* row, bool scroll);

  fs_node* root_node = nullptr;
  fs_node_t* cur_node = nullptr;
  std::string root;
  std::string root_idf;
  std::string file_path;
  lv_obj_t* lv_list = nullptr;
  lv_obj_t* focus_obj = nullptr;
  ui_event_cb dir_choice_cb = nullptr;
  void* ui_event_data = nullptr;
};

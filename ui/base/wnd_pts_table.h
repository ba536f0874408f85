// The point-table editor: the side panel in which the user edits one point list of an owner (a limit
// line of parm_meas, an amplitude-correction table of parm_ampt or a frequency mask of the real-time
// trigger) as numbered rows, inserts and deletes rows, applies the owner's offsets and switches between
// the owner's lists. Every change is handed at once to the disk writer for the list's file
// (<app_data>/<name>_<n>.csv); a write that fails adds one "Save failed" entry to the process log and
// leaves the old file whole.
//
// GUI thread only, except item_apply_ofs_clicked_cb with no menu item, which the remote limit-offset
// command calls from the SCPI thread: the list is shifted under the parameter model's lock and the rows
// are rebuilt on the GUI thread's next refresh, under the same lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"
#include "method/mtd_ll.h"
#include "parameter/base/parm_point.h"
#include "ui/base/window.h"
#include "ui/language/lg_def.h"

class parm_ampt;
class parm_meas;
class parm_rtsa_trigger;
class menu_item;

enum pts_table_t : uint8_t { PTS_TAB_LIMIT = 0, PTS_TAB_CORR = 1, PTS_TAB_FMT = 2, PTS_TAB_UNKNOW = 3 };

// Menu slots (indices into the editor's items).
enum : uint8_t {
  PTS_TAB_SELLMT = 0,
  PTS_TAB_SELCOR = 1,
  PTS_TAB_SELFMT = 2,
  PTS_TAB_GO = 3,
  PTS_TAB_XOFS = 4,
  PTS_TAB_YOFS = 5,
  PTS_TAB_APPLY = 6,
  PTS_TAB_INSER = 7,
  PTS_TAB_DELROW = 8,
  PTS_TAB_DEL = 9,
  PTS_TAB_SLOTS = 10,
};

class wnd_pts_table : public window {
  friend struct pts_table_probe;

 public:
  static constexpr double FREQ_LIMIT = 1e11;
  static constexpr double AMPT_LIMIT = 1000;

  // Each binds one owner, records the editor as the open one and builds it in parent. An open editor is
  // not closed here: callers delete it first.
  wnd_pts_table(lv_obj_t* parent, parm_ampt* owner);
  wnd_pts_table(lv_obj_t* parent, parm_meas* owner);
  wnd_pts_table(lv_obj_t* parent, parm_rtsa_trigger* owner);
  // Saves the shown list, deletes the menu items and clears the open editor.
  ~wnd_pts_table() override;

  void build() override;
  void refresh() override;
  void language_transform() override;
  void language_init() override;

  static wnd_pts_table* get_instance() { return instance.load(std::memory_order_acquire); }
  pts_table_t get_type() const { return tab_type; }
  static bool is_corr_edit();
  static bool is_limit_edit();
  static bool is_FMT_edit();

  // Keypad setters: data is the editor (set_cur_row) or a row object.
  static int set_cur_row(void* data, double v, std::string* out);
  static int set_pt_freq(void* data, double v, std::string* out);
  static int set_pt_dbm(void* data, double v, std::string* out);
  static int set_pt_db(void* data, double v, std::string* out);
  static int set_freq_dirkey(void* row, uint32_t key);
  static int set_dbm_dirkey(void* row, uint32_t key);
  static int set_db_dirkey(void* row, uint32_t key);
  static int set_row_dirkey(void* editor, uint32_t key);

  // Menu callbacks (item, editor).
  static void item_data_selected_cb(menu_item* item, void* data, uint8_t idx);
  static void item_go_row_clicked_cb(menu_item* item, void* data);
  static void item_x_ofs_clicked_cb(menu_item* item, void* data);
  static void item_y_ofs_clicked_cb(menu_item* item, void* data);
  // item may be null: the remote limit-offset command (any thread) calls it so while an editor is open.
  static void item_apply_ofs_clicked_cb(menu_item* item, void* data);
  static void item_ins_row_clicked_cb(menu_item* item, void* data);
  static void item_del_row_clicked_cb(menu_item* item, void* data);
  static void item_del_all_clicked_cb(menu_item* item, void* data);

  static void btn_close_clicked_cb(lv_event_t* e);
  static void list_item_clicked(lv_event_t* e);
  static void list_item_key(lv_event_t* e);
  static void list_var_clicked(lv_event_t* e);
  static void list_var_key(lv_event_t* e);

  // The list shown, its index and its row count.
  mtd_ll_t* get_list() const { return pt_ll; }
  uint8_t get_list_idx() const { return pt_ll_idx; }
  uint32_t row_count() const;
  lv_obj_t* get_row(uint32_t idx) const;
  lv_obj_t* get_focus() const { return list_focus; }
  menu_item* get_item(uint8_t slot) const { return slot < item_vec.size() ? item_vec[slot] : nullptr; }

 private:
  void bind_common(lv_obj_t* parent);
  // The owner's selected list.
  uint8_t owner_idx() const;
  void menu_panel_build(lv_obj_t* p);
  lv_obj_t* list_item_create(lv_obj_t* list, sa_pt_t* pt);
  void list_item_set(lv_obj_t* row, uint32_t idx, const sa_pt_t* pt);
  void list_item_fill();
  void list_idx_update();
  void list_focus_set(lv_obj_t* row, bool scroll);
  // Saves the shown list under its index; a failed write is logged once.
  void save();
  void save_and_new(uint8_t idx);
  void corr_update() const;
  std::string ampt_text(const sa_pt_t* pt) const;
  static wnd_pts_table* editor_of(lv_obj_t* row);

  static std::atomic<wnd_pts_table*> instance;

  parm_ampt* ampt_cls = nullptr;
  parm_meas* meas_cls = nullptr;
  parm_rtsa_trigger* trig_cls = nullptr;
  mtd_ll_t* pt_ll = nullptr;
  mtd_ll_t* pt_ll_arr = nullptr;
  uint8_t pt_ll_idx = 0;
  uint8_t pt_ll_num = 0;
  pts_table_t tab_type = PTS_TAB_UNKNOW;
  uint32_t go_row_num = 0;
  std::string go_row_str = "0";
  std::string save_file;
  std::vector<menu_item*> item_vec;
  const lg_unit_t* items_name = nullptr;
  std::string title_name;
  lv_obj_t* title_obj = nullptr;
  lv_obj_t* list_cont = nullptr;
  lv_obj_t* list_focus = nullptr;
  std::atomic<bool> is_apply_ofs{false};
};

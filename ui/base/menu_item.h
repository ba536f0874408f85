// One entry of a soft-key menu, a pop-up sub-menu, a chart's parameter strip or a top bar.
//
// An item is of one kind (TYPE), shows the texts of one text item of the current language pack, may be
// bound to a value its owner keeps (a bool, a uint8_t selection or a display text) and reports what the
// user does through the owner's callbacks; it never touches a parameter object itself. The value
// variables must outlive the item; the owner's refresh() brings the widgets in line with them.
//
// Exactly one item at a time holds the key focus (the knob, arrow and digit keys act on it): an item with a
// value button (STR_BTN, COMB_BTN). A first tap on the value button gives it the focus, a second tap runs
// the clicked callback.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lvgl.h"
#include "ui/base/window.h"
#include "ui/language/lg_def.h"

class menu_item : public window {
  friend struct menu_item_probe;

 public:
  enum TYPE : int {
    LABEL = 0,
    SIM_BTN = 1,
    STR_BTN = 2,
    CKD_BTN = 3,
    COMB_BTN = 4,
    MT_BTNS = 5,
    MT_OPTS = 6,
    LIST = 7,
    LIST_OPTS = 8,
    COMB_LIST_SEL = 9,
    WIDGET = 10,
    MULTI_LIST = 11,  // never built
    MULTI_LIST_SEL = 12,
  };

  // The items of one menu page.
  class Container : public std::vector<menu_item*> {};

  typedef void (*item_clk_cb_t)(menu_item* item, void* data);
  typedef void (*item_ckd_cb_t)(menu_item* item, void* data, bool state);
  typedef void (*item_sel_cb_t)(menu_item* item, void* data, uint8_t value);
  // box: the opened pop-up, null when it closes.
  typedef void (*item_opn_cb_t)(menu_item* item, void* data, lv_obj_t* box);
  typedef void (*item_sync_cb_t)(menu_item* item, void* data);
  typedef void (*item_dir_key_cb_t)(void* data, uint32_t key);

  static constexpr int MAP_MAX = 40;  // button-matrix map entries, and multi-list drop-downs

  // LABEL: title and the bound text.
  menu_item(lv_obj_t* p, const lg_item_t* title, std::string* str);
  // STR_BTN with a bound text, else SIM_BTN.
  menu_item(lv_obj_t* p, const lg_item_t* title, item_clk_cb_t clicked, void* data, std::string* str);
  // CKD_BTN: a two-state toggle.
  menu_item(lv_obj_t* p, const lg_item_t* title, item_ckd_cb_t ckd_func, void* data, bool* state);
  // COMB_BTN: a toggle beside a value button.
  menu_item(lv_obj_t* p, const lg_item_t* title, item_ckd_cb_t ckd_func, item_clk_cb_t clicked, void* data,
            bool* state, std::string* str);
  // COMB_LIST_SEL: a toggle beside a drop-down; select is required.
  menu_item(lv_obj_t* p, const lg_item_t* title, item_ckd_cb_t ckd_func, item_sel_cb_t sel_func, void* data,
            bool* state, uint8_t* select);
  // cols > 0: a button matrix of cols columns (MT_OPTS with a selection, else MT_BTNS); cols = 0: a
  // drop-down (LIST_OPTS with a selection, else LIST). opt: how many options (0 all, see set_string);
  // opts: the value of each option, empty when each option's value is its position.
  menu_item(lv_obj_t* p, const lg_item_t* title, item_sel_cb_t sel_func, void* data, uint8_t* select, uint8_t cols,
            uint8_t opt, std::vector<uint8_t> opts);
  // MULTI_LIST_SEL: one value range split over list_n drop-downs of list_map[i] options each.
  menu_item(lv_obj_t* p, const lg_item_t* title, item_sel_cb_t sel_func, void* data, uint8_t* select, uint8_t list_n,
            const uint8_t* list_map);
  // WIDGET: a button box whose pop-up the opened callback fills.
  menu_item(lv_obj_t* p, const lg_item_t* title, item_opn_cb_t opn_func, void* data);
  ~menu_item() override;

  // ---- texts and values ------------------------------------------------------------------------------
  // Shows another text item of the same shape (language change).
  void set_string(const lg_item_t* lg);
  // Which name is the title; one beyond the names selects name 0.
  void set_name_str_idx(uint8_t idx);
  // Show a value without calling any callback.
  void set_value(bool state);
  void set_value(uint8_t v);
  void set_value(const char* text);
  // Rebind the value variable and show its value.
  void set_value_p(bool* state);
  void set_value_p(uint8_t* select);
  void set_value_p(std::string* str);
  bool get_value_bool() const;
  uint8_t get_value_uint() const;
  std::string get_value_str() const;
  // Name 0 for SIM_BTN, STR_BTN and COMB_BTN; "untitled" otherwise.
  std::string get_title_str() const;
  bool get_widget_val_bool() const;
  uint8_t get_widget_val_uint() const;
  const char* get_widget_val_str() const;
  // Option values: options[i] is the value of the option at widget index i.
  void set_options(const std::vector<uint8_t>& options);
  uint8_t obj_to_val(uint8_t idx) const;
  uint8_t val_to_obj(uint8_t v) const;
  void refresh() override;

  // ---- appearance and availability -----------------------------------------------------------------------
  void set_enable(bool ena);
  // One part: a matrix button or drop-down option, or (COMB_BTN, COMB_LIST_SEL) 0 the toggle, else the rest.
  void set_enable(bool ena, uint8_t idx);
  // The option whose value is opt.
  void set_enable_val(bool ena, uint8_t opt);
  void set_hidden(bool hidden) override;
  void set_clickable(bool clickable);
  // SIM_BTN: a row of the title and a symbol (LV_SYMBOL_LIST when empty).
  void set_symbol(const char* symbol);
  lv_obj_t* get_focus_btn_obj() const;
  lv_obj_t* get_str_btn_obj() const;
  TYPE get_type() const { return type; }

  // ---- focus, keys and events -------------------------------------------------------------------------
  // Gives or takes the key focus; true when it acted.
  bool set_focus(bool focused);
  static menu_item* get_focused() { return focused_item; }
  // Hands the group focus back to the focused item's value button: 0, or -22 while a text area or an
  // object that takes keys itself (LV_OBJ_FLAG_USER_4) holds it, or when no item can take it.
  static int send_key_to_focused(uint32_t k);
  void add_key_event(item_dir_key_cb_t func, void* data);
  void set_sync_cb(item_sync_cb_t func);
  void set_choice_cb(item_clk_cb_t func);
  // WIDGET built without an opened callback: sets it (func must not be null) and its data.
  void set_function(item_opn_cb_t func, void* d);
  // LIST and LIST_OPTS: opens the drop-down.
  void clicked_event_trig();

  static void item_simple_btn_clicked_event(lv_event_t* e);
  static void item_str_btn_clicked_event(lv_event_t* e);
  static void item_get_stdkey_event_cb(lv_event_t* e);
  static void item_ckd_btn_clicked_event(lv_event_t* e);
  static void item_sel_changed_event_cb(lv_event_t* e);
  static void dropdown_event_cb(lv_event_t* e);
  static void item_menu_btn_open_event(lv_event_t* e);
  static void item_multi_list_open_event(lv_event_t* e);
  static void item_multi_list_select_event(lv_event_t* e);

  // Items the owner of a WIDGET item builds in its pop-up; refreshed and deleted with it.
  std::vector<menu_item*> child_items;
  // Set by a pop-up's builder on its children.
  menu_item* parent_item = nullptr;

 protected:
  static menu_item* focused_item;

  TYPE type;
  uint32_t id = 0;
  const lg_item_t* dis_string = nullptr;
  void* user_data = nullptr;
  lv_obj_t* btn = nullptr;
  lv_obj_t* btn_bool = nullptr;
  lv_obj_t* btn_matrix = nullptr;
  lv_obj_t* label_name = nullptr;
  lv_obj_t* label_value = nullptr;
  lv_obj_t* item_list = nullptr;
  std::string* parm_str = nullptr;
  uint8_t* parm_uint = nullptr;
  bool* parm_bool = nullptr;
  std::string mt_list_title;
  char* btn_map[MAP_MAX] = {};
  uint8_t multi_lists_num = 0;
  uint8_t multi_lists_map[MAP_MAX] = {};
  uint32_t dis_name_idx = 0;
  uint32_t opt_repeat_num = 0;
  std::map<uint8_t, uint8_t> options_map;
  std::vector<std::string> options_str;
  item_clk_cb_t item_clicked_exec = nullptr;
  item_ckd_cb_t item_checked_exec = nullptr;
  item_sel_cb_t item_selected_exec = nullptr;
  item_opn_cb_t item_opened_exec = nullptr;
  item_sync_cb_t val_chd_sync_cb = nullptr;
  item_clk_cb_t item_choiced_exec = nullptr;
  item_dir_key_cb_t dir_key_exec = nullptr;
  void* dir_key_data = nullptr;

 private:
  explicit menu_item(TYPE kind, const lg_item_t* title, void* data);
  bool built() const { return get_wnd() != nullptr; }
  // Writes text into map entry i (allocated on first use).
  void map_set(int i, const char* text);
  const char** map() { return const_cast<const char**>(btn_map); }
  void options_build();
  void label_build(lv_obj_t* p);
  void btn_build(lv_obj_t* p, item_clk_cb_t clicked);
  void ckd_build(lv_obj_t* p, item_ckd_cb_t ckd_func);
  void comb_btn_build(lv_obj_t* p, item_ckd_cb_t ckd_func, item_clk_cb_t clicked);
  void comb_list_build(lv_obj_t* p, item_ckd_cb_t ckd_func, item_sel_cb_t sel_func);
  void matrix_build(lv_obj_t* p, uint8_t cols);
  void list_build(lv_obj_t* p);
  // The button box of WIDGET and MULTI_LIST_SEL items.
  void box_btn_build(lv_obj_t* p, lv_coord_t pad_ver, lv_coord_t pad_hor);
  void multi_list_build(lv_obj_t* p);
  void widget_build(lv_obj_t* p);
  lv_obj_t* toggle_create(lv_obj_t* parent);
  void toggle_enable(bool ena);
  void sync();
  void value_label_color(lv_color_t c);
  std::string name_at(size_t i) const;
  std::string sub_at(size_t i) const;
};

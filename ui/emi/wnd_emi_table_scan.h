// The EMI scan table editor: the ten scan ranges as rows of eight cells (range switch, start, stop, RBW,
// scan time, points, attenuation, preamplifier), shown in place of the charts while the scan-range
// sub-menu is open.
//
// The table only shows what the scan object stores: every entry goes through its setters, which clamp
// or refuse, and the cells are rewritten whenever the object's change counter moves. A value cell is
// selected by a first click and edited by the second (the column's keypad); a typed digit on a selected
// cell opens the keypad holding it.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lvgl.h"
#include "ui/base/menu_item.h"
#include "ui/base/window.h"

class parm_emi_scan;
class wnd_emi;

class wnd_emi_table_scan : public window {
 public:
  static constexpr uint8_t ROWS = 10;
  static constexpr uint8_t COLS = 8;  // range, six values, preamplifier

  // Built on obj (the mode window's main panel); parent is the owning window, told when the close button
  // is clicked (null: the button only hides the table).
  wnd_emi_table_scan(wnd_emi* parent, lv_obj_t* obj);
  ~wnd_emi_table_scan() override;

  void build() override;
  void language_transform() override;
  // Reloads every cell when the scan object reported a change since the last reload; relabels the title
  // and headers after a language change.
  void refresh() override;
  void load_table();

  // Cell col of range row; null outside the table.
  lv_obj_t* cell(uint8_t row, uint8_t col) const;
  // The check box of a range cell and the switch of a preamplifier cell.
  lv_obj_t* range_box(uint8_t row) const;
  lv_obj_t* preamp_switch(uint8_t row) const;
  // The label of a value cell (columns 1 to 6).
  lv_obj_t* value_label(uint8_t row, uint8_t col) const;

  // Cell texts.
  static std::string freq_text(double hz);
  static std::string time_text(double sec);

  static void checkbox_clicked_event_cb(lv_event_t* e);
  static void frame_clicked_event_cb(lv_event_t* e);
  static void table_item_clicked_event_cb(lv_event_t* e);
  static void item_get_stdkey_event_cb(lv_event_t* e);
  static void btn_close_clicked_cb(lv_event_t* e);

 private:
  void build_table(lv_obj_t* p);
  void build_gap(lv_obj_t* p);
  void build_head(lv_obj_t* p);
  lv_obj_t* build_head_item(lv_obj_t* p);
  void build_content(lv_obj_t* p);
  void build_content_row(lv_obj_t* p, uint8_t row);
  lv_obj_t* build_content_item(lv_obj_t* p);
  // Clears the selection mark of every cell.
  void unmark_all();
  // Row and column of a cell; false when obj is no cell of this table.
  bool locate(lv_obj_t* obj, uint8_t& row, uint8_t& col) const;
  static wnd_emi_table_scan* owner_of(lv_event_t* e);

  lv_obj_t* m_panel = nullptr;
  lv_obj_t* m_title = nullptr;
  lv_obj_t* m_head[7] = {};
  parm_emi_scan* m_scan = nullptr;
  std::vector<lv_obj_t*> m_items_sequence;
  menu_item::item_dir_key_cb_t key_cb_exec[6] = {};
  const char* m_on = "On";
  const char* m_off = "Off";
  const char* m_btn_map[3] = {"Off", "On", ""};
  wnd_emi* wnd_emi_p = nullptr;
  const lg_unit_t* shown_unit = nullptr;  // the text unit (of the language pack) the labels show
};

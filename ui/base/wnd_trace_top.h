// A mode's top bar with the trace table at its right end: the number, type and detector letter of each of
// the six traces, in the window's trace colours, on a menu item whose pop-up the mode supplies. The bar's
// parameter lines are laid out to fit three lines of the second font.
//
// GUI thread only. The derived bar builds it from its constructor and fills the table from its record.
#pragma once

#include <cstdint>

#include "lvgl.h"
#include "parameter/base/parm_trace.h"
#include "ui/base/menu_item.h"
#include "ui/base/wnd_mode_top.h"

class wnd_mode;

class wnd_trace_top : public wnd_mode_top {
 public:
  static constexpr uint8_t TRACES = 6;

  // trace_opened: the trace item's pop-up, called with data.
  wnd_trace_top(wnd_mode* mode_wnd, menu_item::item_opn_cb_t trace_opened, void* data);
  ~wnd_trace_top() override;

  void build() override;

  void trace_table_build();
  // Shows each row of traces (TRACES entries) with the selected one highlighted; math[i]: trace i is a
  // math trace, shown with its own detector letter.
  void trace_table_show(uint8_t sel, const parm_trace_obj* traces, const bool* math);
  void trace_refr_selcet(uint8_t idx);
  void trace_refr_type(uint8_t idx, uint8_t type);
  void trace_refr_det(uint8_t idx, uint8_t det, bool math);
  void trace_refr_update(uint8_t idx, bool update);
  void trace_refr_display(uint8_t idx, bool display);

  // The first pop-up: load, attenuation and preamplifier, titled with the mode's own labels.
  static void ampt_popup_fill(menu_item* item, void* data, lv_obj_t* box, const lg_item_t* load,
                              const lg_item_t* att, const lg_item_t* pre);
  // The second pop-up: the correction set, its switch, closing all sets, and the trigger type (trig_type:
  // the mode's label for it).
  static void corr_trig_popup_fill(menu_item* item, void* data, lv_obj_t* box, const lg_item_t* trig_type);
  // Points the correction switch of the second pop-up at the selected correction set.
  static void item_corr_sel_sync(menu_item* item, void* data);

  // For the tests and the result windows' neighbours: the table's labels and the title.
  lv_obj_t* get_title_lab() const { return title_lab; }
  lv_obj_t* get_param_lab(uint32_t col, uint32_t row) const { return param_labs[col][row]; }
  menu_item* get_param_item(uint32_t col) const { return col < COL_MAX ? param_item[col] : nullptr; }
  menu_item* get_trace_item() const { return trace_item; }
  lv_obj_t* get_lab_idx(uint8_t i) const { return i < TRACES ? lab_idx[i] : nullptr; }
  lv_obj_t* get_lab_typ(uint8_t i) const { return i < TRACES ? lab_typ[i] : nullptr; }
  lv_obj_t* get_lab_det(uint8_t i) const { return i < TRACES ? lab_det[i] : nullptr; }

 protected:
  menu_item* trace_item = nullptr;

 private:
  lv_color_t trace_color(uint8_t i) const;

  wnd_mode* trace_wnd = nullptr;
  menu_item::item_opn_cb_t trace_opened_cb = nullptr;
  void* trace_data = nullptr;
  lv_obj_t* lab_idx[TRACES] = {};
  lv_obj_t* lab_typ[TRACES] = {};
  lv_obj_t* lab_det[TRACES] = {};
};

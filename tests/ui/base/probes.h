// Read access to the framework's internals for the tests (the classes name these as friends). Each probe is
// defined here once: the class befriends a name of the global namespace, and two sources of one program that
// defined it each their own way would break the one-definition rule unseen.
#pragma once

#include <string>
#include <vector>

#include "parameter/base/parm_peak.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/base/dialog_text_edit.h"
#include "ui/base/menu_item.h"
#include "ui/base/wnd_chart.h"
#include "ui/base/wnd_mode_top.h"
#include "ui/base/wnd_mon.h"
#include "ui/base/wnd_mrk_table.h"

struct menu_item_probe {
  static lv_obj_t* btn(menu_item* m) { return m->btn; }
  static lv_obj_t* btn_bool(menu_item* m) { return m->btn_bool; }
  static lv_obj_t* matrix(menu_item* m) { return m->btn_matrix; }
  static lv_obj_t* list(menu_item* m) { return m->item_list; }
  static lv_obj_t* label_name(menu_item* m) { return m->label_name; }
  static lv_obj_t* label_value(menu_item* m) { return m->label_value; }
  static const char* map(menu_item* m, int i) { return m->btn_map[i]; }
  static const std::vector<std::string>& options(menu_item* m) { return m->options_str; }
  static menu_item::item_clk_cb_t clicked(menu_item* m) { return m->item_clicked_exec; }
};

struct dialog_keypad_probe {
  static dialog_keypad::kp_unt_tp_t unit(dialog_keypad* k) { return k->unit_type; }
  static const std::vector<_unit_attr_t>* units(dialog_keypad* k) { return k->unit_arrays; }
  static const std::string& default_unit(dialog_keypad* k) { return k->default_unit; }
  static lv_obj_t* text_line(dialog_keypad* k) { return k->text_line; }
  static lv_obj_t* call_obj(dialog_keypad* k) { return k->call_obj; }
};

struct dialog_progress_probe {
  static lv_obj_t* bar(dialog_progress_bar* d) { return d->pct_bar; }
  static lv_obj_t* label(dialog_progress_bar* d) { return d->pct_label; }
};

struct dialog_text_probe {
  static lv_obj_t* text(dialog_text_edit* d) { return d->text_edit; }
  static lv_obj_t* keyboard(dialog_text_edit* d) { return d->keyboard; }
};

struct chart_probe {
  // Gives an unbuilt chart a w x h wave panel at (x, y) on parent, with the chart's draw and gesture
  // hooks and its two level lines.
  static lv_obj_t* panel(wndow_chart* c, lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h) {
    lv_obj_t* o = lv_obj_create(parent);
    lv_obj_set_pos(o, x, y);
    lv_obj_set_size(o, w, h);
    lv_obj_set_style_pad_all(o, 0, 0);
    lv_obj_set_style_border_width(o, 0, 0);
    lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
    lv_obj_clear_flag(o, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_event_cb(o, wndow_chart::chart_draw_event_cb, LV_EVENT_DRAW_MAIN_END, c);
    lv_obj_add_event_cb(o, wndow_chart::chart_gesture_event_cb, LV_EVENT_GESTURE, c);
    c->wave_panel = o;
    c->excursion_line_obj = c->line_obj_create(o, parm_peak::set_excursion_vec);
    c->threshold_line_obj = c->line_obj_create(o, parm_peak::set_threshold_vec);
    c->set_ges_flag(GES_CTRL_NONE);
    lv_obj_update_layout(o);
    return o;
  }
  static lv_draw_line_dsc_t* line(wndow_chart* c) { return &c->line_dsc_w_1px; }
  static lv_draw_label_dsc_t* pri(wndow_chart* c) { return &c->lab_dsc_ft_pri; }
  static lv_obj_t* title(wndow_chart* c) { return c->wnd_title; }
  static lv_obj_t* tick(wndow_chart* c, int i) { return c->tick_labs[i]; }
  static lab_attr_t* bot(wndow_chart* c, int col, int row) { return &c->bot_labs[col][row]; }
  static lab_attr_t* top(wndow_chart* c, int col, int row) { return &c->top_labs[col][row]; }
  static const std::string& tick_str(wndow_chart* c, int i) { return c->tick_strs[i]; }
  // The protected gesture mask and bottom pop-up items.
  static uint16_t mask(wndow_chart* c) { return c->chart_ges_flag; }
  static menu_item* bottom_item(wndow_chart* c, int i) { return c->bot_item[i]; }
};

struct mon_probe {
  static const std::vector<lv_color32_t>& palette(wnd_mon* m) { return m->plt_buf; }
  // The palette as 32-bit words.
  static std::vector<uint32_t> palette_words(const wnd_mon* m) {
    std::vector<uint32_t> v;
    for (const lv_color32_t& c : m->plt_buf) v.push_back(c.full);
    return v;
  }
  static lv_obj_t* monitor(wnd_mon* m) { return m->monitor_obj; }
  static lv_obj_t* indicator(wnd_mon* m) { return m->indicator_obj; }
};

struct wnd_mode_top_probe {
  static menu_item* item(wnd_mode_top* t, int c) { return t->param_item[c]; }
  static lv_obj_t* lab(wnd_mode_top* t, int c, int r) { return t->param_labs[c][r]; }
  static lv_obj_t* title(wnd_mode_top* t) { return t->title_lab; }
  static lv_obj_t* icon(wnd_mode_top* t) { return t->cont_icon; }
};

struct wnd_markertab_probe {
  static lv_obj_t* cell(wnd_markertab* m, int row, int c) { return m->labs[2 + row][c]; }
  static uint8_t& pass() { return wnd_markertab::pass_cnt; }
};

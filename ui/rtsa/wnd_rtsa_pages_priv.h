// Helpers shared by the RTSA window's page sources: the window behind a callback's data, keypad adapters,
// general-unit labels, pop-up children and the syncs both page sources run.
#pragma once

#include "lvgl_additions/lv_btnbox.h"
#include "ui/language/lg_pack.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/spectrum/wnd_spectrum_priv.h"

namespace rtsa_pages {

inline wnd_rtsa* rt_wnd(void* data) { return static_cast<wnd_rtsa*>(data); }

// Label k of general text unit u; an item without text when the unit has none.
inline const lg_item_t* gen_label(size_t u, size_t k) { return sa_pages::label(LG_MOD_GEN, u, k); }
inline const lg_item_t* rt_label(size_t u, size_t k) { return sa_pages::label(LG_MOD_RTSA, u, k); }

// Appends c to the pop-up item's children; c knows its parent.
inline menu_item* child_add(menu_item* parent, menu_item* c) {
  c->parent_item = parent;
  parent->child_items.push_back(c);
  return c;
}

// Syncs of the marker and measurement pages (wnd_rtsa_pages_mrk.cpp), also run by menu_panel_sync and the
// chart focus.
void mkr_item_sync(menu_item* item, void* data);
void item_meas_sync_cb(menu_item* item, void* data);
// Item callbacks the top bar's pop-ups share with the pages.
void item_trace_rtsa_det_selected_cb(menu_item* item, void* data, uint8_t value);
void item_meas_avg_num_clicked_cb(menu_item* item, void* data);

}  // namespace rtsa_pages

// Keypad targets: the classes' static setter twins, through adapters that resolve the overloads.
#define RT_KP(cls, fn) [](void* o, double v, std::string* s) { return cls::fn(o, v, s); }

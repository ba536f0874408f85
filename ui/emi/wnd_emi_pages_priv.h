// Helpers shared by the EMI window's page sources: the window behind a callback's data, the EMI objects,
// labels by position, adapters between the parameter classes and the menu items, and the item positions
// of the pages and sub-menus.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/menu_item.h"
#include "ui/base/wnd_base.h"
#include "ui/base/window.h"
#include "ui/emi/wnd_emi.h"
#include "ui/language/lg_emi.h"
#include "ui/language/lg_pack.h"

namespace emi_pages {

inline parm_system* sys() { return window::parm_sys.load(); }
inline wnd_emi* emi_wnd(void* data) { return static_cast<wnd_emi*>(data); }
// Items show the parameter objects' own texts, which the objects rewrite in place.
inline std::string* bind(const std::string& s) { return const_cast<std::string*>(&s); }

template <class E>
uint8_t* byte_of(E& e) {
  static_assert(sizeof(E) == 1, "one byte");
  return reinterpret_cast<uint8_t*>(&e);
}

// Item k of EMI text unit u; an item without text when the unit has none.
inline const lg_item_t* emi_label(size_t u, size_t k) {
  static const lg_item_t none{{""}, {}};
  const lg_item_t* i = lg_get_item(LG_MOD_EMI, u, k);
  return i ? i : &none;
}
inline const lg_item_t* gen_label(size_t u, size_t k) {
  static const lg_item_t none{{""}, {}};
  const lg_item_t* i = lg_get_item(LG_MOD_GEN, u, k);
  return i ? i : &none;
}
inline const lg_item_t* page_label(const mune_page_t* page, size_t k) {
  static const lg_item_t none{{""}, {}};
  return page && page->items_name && k < page->items_name->size() ? &(*page->items_name)[k] : &none;
}

// Deletes the children of a pop-up item and empties its list.
inline void popup_clear(menu_item* item) {
  if (!item) return;
  for (menu_item* c : item->child_items) {
    if (c) c->parent_item = nullptr;
    delete c;
  }
  item->child_items.clear();
}
inline menu_item* child(menu_item* parent, size_t k) {
  return parent && k < parent->child_items.size() ? parent->child_items[k] : nullptr;
}
inline menu_item* child_add(menu_item* parent, menu_item* c) {
  c->parent_item = parent;
  parent->child_items.push_back(c);
  return c;
}

// Item positions of the nine pages.
enum : uint8_t { EF_METER = 0, EF_CENTER, EF_SPAN, EF_START, EF_STOP, EF_SCALE };
enum : uint8_t { EA_REF = 0, EA_ATT, EA_PRE, EA_UNIT, EA_LOAD, EA_DIV, EA_OFS, EA_CORR };
enum : uint8_t { EB_RBW = 0 };
enum : uint8_t {
  ES_SCAN = 0, ES_START, ES_PAUSE, ES_CLEAR, ES_METER, ES_METER_SINGLE, ES_TRIG_TYPE, ES_TRIG_LEVEL, ES_TRIG_EDGE,
  ES_TRIG_DELAY,
};
enum : uint8_t { ET_SELECT = 0, ET_TYPE, ET_DET, ET_DET_AUTO, ET_UPDATE, ET_DISPLAY };
enum : uint8_t {
  EM_SELECT = 0, EM_MODE, EM_TRACE, EM_FREQ, EM_AMPT, EM_RELA, EM_TO, EM_LINES, EM_CLOSE_ALL, EM_WINDOW, EM_MEAS,
};
enum : uint8_t {
  EP_FREQ = 0, EP_SEARCH, EP_NEXT, EP_LEFT, EP_RIGHT, EP_MIN, EP_THR_LINE, EP_THRESHOLD, EP_EXCURSION,
};
enum : uint8_t {
  EMS_STANDARD = 0, EMS_METER, EMS_AVG, EMS_LIMIT, EMS_SIGNAL, EMS_SCAN, EMS_SEQUENCE, EMS_DET, EMS_COUPLE, EMS_PRESET,
};
// Children of the sub-menus.
enum : uint8_t { EAVG_NUM = 0, EAVG_TYPE };
enum : uint8_t { ELIM_TYPE = 4, ELIM_FREQ = 11, ELIM_LOAD = 12, ELIM_ITEMS = 13 };
enum : uint8_t { EDET_SELECT = 0, EDET_DWELL, EDET_TYPE, EDET_LIMIT };
enum : uint8_t {
  EMET_SELECT = 0, EMET_STATE, EMET_DET, EMET_LIMIT, EMET_LIMIT_STATE, EMET_CLOSE_ALL, EMET_DWELL, EMET_PH_TYPE,
  EMET_PH_TIME, EMET_PH_RESET, EMET_COUPLE_SIG, EMET_COUPLE_MKR,
};
enum : uint8_t {
  ESC_RANGE = 0, ESC_STATE, ESC_START, ESC_STOP, ESC_RBW, ESC_TIME, ESC_POINTS, ESC_ATT, ESC_PREAMP, ESC_PRESET,
};
enum : uint8_t {
  ESIG_NAVIGATE = 0, ESIG_MOVE, ESIG_TO_METER, ESIG_MARK, ESIG_DELETE, ESIG_ZOOM_IN, ESIG_ZOOM_OUT, ESIG_MEAS_TYPE,
  ESIG_SORT, ESIG_SEARCH,
};
enum : uint8_t { ESORT_TYPE = 0, ESORT_ORDER };
enum : uint8_t { ESRCH_CRITERIA = 0, ESRCH_PEAKS, ESRCH_SUBRANGES };

// The syncs the pages and the sub-menus run on each other.
void item_sweep_scan_sync_cb(menu_item* item, void* data);
void item_trigtype_sync_cb(menu_item* item, void* data);
void item_meas_stand_sync_cb(menu_item* item, void* data);
void item_mkr_sel_sync_cb(menu_item* item, void* data);
void item_mkr_meas_sync_cb(menu_item* item, void* data);
void item_trace_sel_sync(menu_item* item, void* data);
// Options 1 (quasi-peak) and 2 (EMI average) of a detector list follow the CISPR switch.
void det_options_by_standard(menu_item* list);
bool cispr_on();

}  // namespace emi_pages

// Keypad targets: the classes' static setter twins, through adapters that resolve the overloads.
#define EMI_KP(cls, fn) [](void* o, double v, std::string* s) { return cls::fn(o, v, s); }

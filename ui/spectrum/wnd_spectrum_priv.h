// Helpers shared by the SA window's page sources: the system object, the window behind a callback's data,
// label lookup by position and the adapters between the parameter classes and the menu items.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/menu_item.h"
#include "ui/base/wnd_base.h"
#include "ui/base/window.h"
#include "ui/language/lg_pack.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace sa_pages {

inline parm_system* sys() { return window::parm_sys.load(); }
inline wnd_spectrum* sa_wnd(void* data) { return static_cast<wnd_spectrum*>(data); }
// Items show the parameter objects' own texts, which the objects rewrite in place.
inline std::string* bind(const std::string& s) { return const_cast<std::string*>(&s); }

// The byte behind a one-byte enumeration field of a stored record, for the list items.
template <class E>
uint8_t* byte_of(E& e) {
  static_assert(sizeof(E) == 1, "one byte");
  return reinterpret_cast<uint8_t*>(&e);
}

// Label k of a page's text unit; an item without text when the unit has none.
inline const lg_item_t* label(const mune_page_t* page, size_t k) {
  static const lg_item_t none{{""}, {}};
  return page && page->items_name && k < page->items_name->size() ? &(*page->items_name)[k] : &none;
}
inline const lg_item_t* label(uint32_t mod, size_t unit, size_t k) {
  static const lg_item_t none{{""}, {}};
  const lg_item_t* i = lg_get_item(mod, unit, k);
  return i ? i : &none;
}

// Deletes the children of a pop-up item and empties its list.
inline void popup_clear(menu_item* item) {
  for (menu_item* c : item->child_items) delete c;
  item->child_items.clear();
}

inline menu_item* child(menu_item* parent, size_t k) {
  return parent && k < parent->child_items.size() ? parent->child_items[k] : nullptr;
}

}  // namespace sa_pages

// Keypad targets: the classes' static setter twins, reached through one-line adapters that resolve the
// overloads.
#define SA_KP(cls, fn) [](void* o, double v, std::string* s) { return cls::fn(o, v, s); }

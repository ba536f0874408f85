// Language numbers and the text types of the language packs.
//
// A text item is a label list and a sub-text list; units, modules and packs are ordered lists of those.
// Windows address texts by position (module, unit, item, index), and the positions are the same in every
// language, so the three packs hold tables of one shape.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

typedef uint8_t lg_type_t;
enum : lg_type_t { LG_CHINESE = 0, LG_ENGLISH = 1, LG_GERMAN = 2, LG_TYPE_NUM = 3 };

// One UI text item. Strings are UTF-8; either list may be empty.
struct _lg_item_t {
  // Entry 0 is the label; further entries are alternative labels a window picks by index.
  std::vector<std::string> name;
  // The labels of a choice's values (entry k labels value k), the column headings of a table, or the
  // texts of a dialog or message.
  std::vector<std::string> sub_name;
};
typedef _lg_item_t lg_item_t;

// One page, menu, dialog, table or message set, indexed by item number.
typedef std::vector<lg_item_t> lg_unit_t;
// The texts of one module in one language, indexed by the module's unit enumerators.
typedef std::vector<lg_unit_t> lg_module_t;
// One language: a module table per module enumerator (ten of them in the program's packs).
typedef std::vector<const lg_module_t*> lg_packet_t;

// A table made at start-up and never destroyed: a thread still at work while the program ends (the disk
// writer telling the result of a write the card held, say) may look a text up after the program's other
// objects are gone. Each table is reached through a reference bound before anything runs, so a pack may
// take a table's address before the table is made.
template <class T>
union lg_kept_t {
  lg_kept_t(std::initializer_list<typename T::value_type> init) : table(init) {}
  ~lg_kept_t() {}
  T table;
};

/*
 * Builds the pair of panels a window places in its parent, fills them with default content, and
 * opens the numeric keypad for a menu item. The constructor creates the panels, the build methods
 * add content to them, and the destructor deletes the menu items collected in menu_item_list. A
 * window made without a parent has null panels, so the methods that use a panel later test it
 * first. The keypad methods differ in the unit kind they choose and meet in item_call_keypad(),
 * which creates the dialog and hands it item_str_set_rule() to judge typed characters.
 */
#include "ui/base/wnd_base.h"

#include <cstring>
#include <string>

namespace {

const lg_item_t default_btn1 = {{"BTN1"}, {}};
const lg_item_t default_btn2 = {{"BTN2"}, {}};

// The unit kind of a value text, from its last word.
kp_unt_tp_t keypad_unit_of(const std::string& value) {
  // The last space separates number and unit: "3.5 mV" gives "mV" and so the voltage kind, while
  // "12" has no unit word and gives NONE.
  const size_t sp = value.rfind(' ');
  if (sp == std::string::npos) return dialog_keypad::KEYPAD_UNIT_NONE;
  const std::string w = value.substr(sp + 1);
  auto any = [&w](std::initializer_list<const char*> l) {
    for (const char* s : l)
      if (w == s) return true;
    return false;
  };
  // dB and dBm are compared as whole words, because a search for "dB" would also match "dBm". The
  // percent sign and "Hz" are searched for inside the word, so kHz and MHz both give the frequency
  // kind.
  if (w == "dB") return dialog_keypad::KEYPAD_UNIT_dB;
  if (w == "dBm") return dialog_keypad::KEYPAD_UNIT_dBm;
  if (w.find('%') != std::string::npos) return dialog_keypad::KEYPAD_UNIT_PCT;
  if (any({"V", "mV", "\xCE\xBCV", "nV"})) return dialog_keypad::KEYPAD_UNIT_VOL;
  if (w.find("Hz") != std::string::npos) return dialog_keypad::KEYPAD_UNIT_FREQ;
  if (any({"s", "ms", "\xCE\xBCs", "ns", "ps"})) return dialog_keypad::KEYPAD_UNIT_TIME;
  return dialog_keypad::KEYPAD_UNIT_NONE;
}

}  // namespace

wnd_base::wnd_base(wnd_base* parent) : window(nullptr) {
  if (!parent) return;
  main_panel = lv_obj_create(parent->main_panel);
  lv_obj_set_flex_grow(main_panel, 1);
  lv_obj_set_width(main_panel, lv_pct(100));
  lv_obj_set_style_pad_gap(main_panel, 0, 0);
  lv_obj_set_style_pad_all(main_panel, 0, 0);
  lv_obj_set_style_border_width(main_panel, 0, 0);
  lv_obj_clear_flag(main_panel, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_flex_flow(main_panel, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(main_panel, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);

  menu_panel = lv_obj_create(parent->menu_panel);
  lv_obj_set_size(menu_panel, lv_pct(100), lv_pct(100));
  lv_obj_clear_flag(menu_panel, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_flex_flow(menu_panel, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(menu_panel, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_style_bg_color(menu_panel, color_menu_bg, 0);
  lv_obj_set_style_border_width(menu_panel, 0, 0);

  add_wnd(main_panel);
  add_wnd(menu_panel);
}

wnd_base::~wnd_base() {
  dialog_keypad::keypad_close(false);
  // The items are deleted here in the body, before the base class destructor runs.
  for (menu_item* it : menu_item_list) delete it;
  menu_item_list.clear();
}

void wnd_base::set_hidden(bool hid) {
  // The flag is stored even when there are no panels to hide.
  hidden_flag = hid;
  for (lv_obj_t* o : {main_panel, menu_panel}) {
    if (!o) continue;
    if (hid) lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
    else lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
  }
}

void wnd_base::menu_panel_show(bool ena) {
  // Changes the menu panel alone and leaves hidden_flag as it is, so a later set_hidden(false)
  // shows the panel again.
  if (!menu_panel) return;
  if (ena) lv_obj_clear_flag(menu_panel, LV_OBJ_FLAG_HIDDEN);
  else lv_obj_add_flag(menu_panel, LV_OBJ_FLAG_HIDDEN);
}

void wnd_base::main_panel_build() {
  if (!main_panel) return;
  lv_obj_t* l = lv_label_create(main_panel);
  lv_obj_set_size(l, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
  lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0);
  lv_label_set_text(l, "this is a main window");
  lv_obj_center(l);
}

void wnd_base::menu_panel_build() {
  if (!menu_panel) return;
  // The list owns these items until the destructor. The cast of the null pointer selects the
  // constructor overload that takes a string. A second call would append another pair.
  menu_item_list.push_back(new menu_item(menu_panel, &default_btn1, (std::string*)nullptr));
  menu_item_list.push_back(new menu_item(menu_panel, &default_btn2, (std::string*)nullptr));
}

// ---- numeric entry -----------------------------------------------------------------------------------

int wnd_base::item_str_set_rule(const char* txt, const char* insert, char* raplace) {
  // Null arguments count as empty text and as no character; the latter falls through to ACCEPT.
  const std::string t = txt ? txt : "";
  const char c = insert ? insert[0] : 0;
  if (c == '.') {
    if (t.find('.') != std::string::npos) return TA_RULE_REFUSE;
    if (!t.empty() && t != "-") return TA_RULE_ACCEPT;
    // Reached with an empty entry or a lone "-". APPEND keeps what is there, so "-" becomes "-0.".
    std::strcpy(raplace, "0.");
    return TA_RULE_APPEND;
  }
  if (c == '+') {
    // A plus has an effect just on a negative entry: "-12" is replaced by "12", whereas "12"
    // refuses it.
    if (t.empty() || t[0] != '-') return TA_RULE_REFUSE;
    std::strncpy(raplace, t.c_str() + 1, 63);
    return TA_RULE_REPLACE;
  }
  if (c == '-') {
    if (t.empty()) return TA_RULE_ACCEPT;
    // Toggles the sign of the whole entry, wherever the cursor is: "12" becomes "-12" and "-12"
    // becomes "12".
    std::string r = t[0] == '-' ? t.substr(1) : "-" + t;
    std::strncpy(raplace, r.c_str(), 63);
    return TA_RULE_REPLACE;
  }
  return TA_RULE_ACCEPT;
}

void wnd_base::item_call_keypad(menu_item* item, set_dlb_cb_t cb, void* data, uint32_t unit) {
  if (!item) return;
  lv_obj_t* b = item->get_str_btn_obj();
  if (!b) return;
  // The keypad owns itself from here on.
  auto* k = new dialog_keypad(b, item->get_title_str(), item->get_value_str(), (kp_unt_tp_t)unit, cb, data,
                              item_str_set_rule, LV_ALIGN_DEFAULT);
  k->set_model_dispatch();
}

void wnd_base::item_call_keypad_time(menu_item* item, set_dlb_cb_t cb, void* data) {
  item_call_keypad(item, cb, data, dialog_keypad::KEYPAD_UNIT_TIME);
}
void wnd_base::item_call_keypad_utime(menu_item* item, set_dlb_cb_t cb, void* data) {
  item_call_keypad(item, cb, data, dialog_keypad::KEYPAD_UNIT_UTIME);
}
void wnd_base::item_call_keypad_num(menu_item* item, set_dlb_cb_t cb, void* data) {
  item_call_keypad(item, cb, data, dialog_keypad::KEYPAD_UNIT_NONE);
}
void wnd_base::item_call_keypad_num_unit(menu_item* item, set_dlb_cb_t cb, void* data) {
  item_call_keypad(item, cb, data, dialog_keypad::KEYPAD_UNIT_NUM);
}
void wnd_base::item_call_keypad_voltage(menu_item* item, set_dlb_cb_t cb, void* data) {
  item_call_keypad(item, cb, data, dialog_keypad::KEYPAD_UNIT_VOL);
}
void wnd_base::item_call_keypad_pct(menu_item* item, set_dlb_cb_t cb, void* data) {
  item_call_keypad(item, cb, data, dialog_keypad::KEYPAD_UNIT_PCT);
}
void wnd_base::item_call_keypad_pct_log(menu_item* item, set_dlb_cb_t cb, void* data) {
  item_call_keypad(item, cb, data, dialog_keypad::KEYPAD_UNIT_PCT_LOG);
}
void wnd_base::item_call_keypad_freq(menu_item* item, set_dlb_cb_t cb, void* data) {
  item_call_keypad(item, cb, data, dialog_keypad::KEYPAD_UNIT_FREQ);
}
void wnd_base::item_call_keypad_freq_log(menu_item* item, set_dlb_cb_t cb, void* data) {
  item_call_keypad(item, cb, data, dialog_keypad::KEYPAD_UNIT_FREQ_LOG);
}
void wnd_base::item_call_keypad_power(menu_item* item, set_dlb_cb_t cb, void* data, uint32_t unit) {
  // The caller chooses the unit kind here, unlike in the wrappers with a fixed one.
  item_call_keypad(item, cb, data, unit);
}
void wnd_base::item_call_keypad_dB(menu_item* item, set_dlb_cb_t cb, void* data) {
  item_call_keypad(item, cb, data, dialog_keypad::KEYPAD_UNIT_dB);
}
void wnd_base::item_call_keypad_dBuv(menu_item* item, set_dlb_cb_t cb, void* data) {
  item_call_keypad(item, cb, data, dialog_keypad::KEYPAD_UNIT_dB);
}
void wnd_base::item_call_keypad_auto(menu_item* item, set_dlb_cb_t cb, void* data) {
  // Needed although item_call_keypad() tests the item too: get_value_str() is evaluated on it
  // before that call starts.
  if (!item) return;
  item_call_keypad(item, cb, data, keypad_unit_of(item->get_value_str()));
}

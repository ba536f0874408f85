// The panel window: a main panel in the desktop's measurement column and a menu panel in its soft-key
// column. The desktop, every mode window and every auxiliary window derive from it. It owns the menu items
// it creates, and offers the keypad family with which menu-item callbacks open the numeric keypad on an
// item's value button, with the character rule of numeric entry.
//
// GUI thread only. The parameters a menu item sets are also written and read by remote commands on the SCPI
// dispatch thread under the model's lock: the keypad's setter and the knob and arrow handlers below run
// under it too. They are parameter functions, which never take a window's lock (that lock comes first).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "lvgl.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/menu_item.h"
#include "ui/base/window.h"

typedef dialog_keypad::kp_unt_tp_t kp_unt_tp_t;

class wnd_base : public window {
 public:
  // With a parent: a main panel in the parent's main panel and a menu panel in its menu panel (main panel
  // first, so get_wnd() is the main panel). Without one (the desktop) nothing is created.
  explicit wnd_base(wnd_base* parent);
  // Closes an open keypad without restoring the focus, so that it never calls a setter of a deleted
  // window; then deletes the menu items and the panels.
  ~wnd_base() override;

  void set_hidden(bool hid) override;
  virtual void set_enable(bool ena) {}
  virtual void main_panel_build();
  virtual void menu_panel_build();

  void menu_panel_show(bool ena);
  lv_obj_t* get_main_panel() const { return main_panel; }

  // The character rule of numeric entry (see window::textarea_insert_event for the codes): a second
  // point is refused and a first one on an empty entry (or after a lone "-") becomes "0."; "-" toggles the
  // sign and "+" removes it.
  static int item_str_set_rule(const char* txt, const char* insert, char* raplace);

  // Open the keypad on the item's value button (nothing when it has none) with the item's title, its value
  // text as hint and default unit, and the unit kind of the name. The setter runs under the model's lock.
  static void item_call_keypad_time(menu_item* item, set_dlb_cb_t cb, void* data);
  static void item_call_keypad_utime(menu_item* item, set_dlb_cb_t cb, void* data);
  static void item_call_keypad_num(menu_item* item, set_dlb_cb_t cb, void* data);
  static void item_call_keypad_num_unit(menu_item* item, set_dlb_cb_t cb, void* data);
  static void item_call_keypad_voltage(menu_item* item, set_dlb_cb_t cb, void* data);
  static void item_call_keypad_pct(menu_item* item, set_dlb_cb_t cb, void* data);
  static void item_call_keypad_pct_log(menu_item* item, set_dlb_cb_t cb, void* data);
  static void item_call_keypad_freq(menu_item* item, set_dlb_cb_t cb, void* data);
  static void item_call_keypad_freq_log(menu_item* item, set_dlb_cb_t cb, void* data);
  static void item_call_keypad_power(menu_item* item, set_dlb_cb_t cb, void* data, uint32_t unit);
  static void item_call_keypad_dB(menu_item* item, set_dlb_cb_t cb, void* data);
  // The dB unit set, like item_call_keypad_dB.
  static void item_call_keypad_dBuv(menu_item* item, set_dlb_cb_t cb, void* data);
  // The unit kind from the last word of the item's value text.
  static void item_call_keypad_auto(menu_item* item, set_dlb_cb_t cb, void* data);
  static void item_call_keypad(menu_item* item, set_dlb_cb_t cb, void* data, uint32_t unit);

  // 4 for a plain panel window; the file manager sets 1, the save/recall window 3.
  uint8_t wnd_type = 4;

 protected:
  lv_obj_t* main_panel = nullptr;
  lv_obj_t* menu_panel = nullptr;
  std::vector<menu_item*> menu_item_list;
};

// A menu item's knob and arrow handler: the parameter function F in a dispatch of the model's lock; the
// item has no use for its result.
template <int (*F)(void*, uint32_t)>
void parm_dirkey(void* o, uint32_t k) {
  parm_model_dispatch model;
  (void)F(o, k);
}

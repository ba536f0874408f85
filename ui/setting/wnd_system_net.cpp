// The settings window's network rows: adapter and DHCP switches, address entry and the MAC address.
#include <arpa/inet.h>

#include <vector>

#include "hardware/dev_net.h"
#include "method/diag.h"
#include "method/misc.h"
#include "ui/base/dialog_keypad.h"
#include "ui/language/lg_pack.h"
#include "ui/setting/wnd_system.h"

namespace {

bool checked(lv_obj_t* o) { return lv_obj_has_state(o, LV_STATE_CHECKED); }
void set_checked(lv_obj_t* o, bool on) {
  if (on)
    lv_obj_add_state(o, LV_STATE_CHECKED);
  else
    lv_obj_clear_state(o, LV_STATE_CHECKED);
}
void set_enabled(lv_obj_t* o, bool on) {
  if (on)
    lv_obj_clear_state(o, LV_STATE_DISABLED);
  else
    lv_obj_add_state(o, LV_STATE_DISABLED);
}
// The callbacks here are static members, so the window has to travel as the event's user data; a
// registration that passes something else would make this cast wrong.
wnd_system* self_of(lv_event_t* e) { return static_cast<wnd_system*>(lv_event_get_user_data(e)); }

}  // namespace

void wnd_system::page_set_net_build(lv_obj_t* page, const lv_coord_t* col, const lv_coord_t* row) {
  lv_obj_t* sec = section(page, col, row, set_item_name(13));
  // Captions are language items 14 to 19, laid out in two halves from row 1 down: k = 0 goes to
  // column 0, row 1, k = 1 to column 4, row 1, and k = 5 to column 4, row 3.
  for (uint8_t k = 0; k < 6; k++)
    grid_label(sec, set_item_name(14 + k), k % 2 == 0 ? 0 : 4, static_cast<uint8_t>(k / 2 + 1));
  // Both flags start false, so a query that leaves its argument untouched shows as switched off.
  bool adapter = false, dhcp = false;
  dev_net::adapter_state(adapter, "");
  dev_net::dhcp_state(dhcp, "");
  check_adpt = checkbox(sec, 1, 1, &wnd_system::adpt_check_changed_cb);
  check_dhcp = checkbox(sec, 5, 1, &wnd_system::dhcp_check_changed_cb);
  // Each button lands one column right of its caption: k = 0 gives column 1, row 2 and k = 3 gives
  // column 5, row 3. Button k therefore belongs to item 16 + k, the pairing keypad_open relies on.
  for (uint8_t k = 0; k < 4; k++)
    net_btns[k] = grid_btn(sec, static_cast<uint8_t>(4 * (k % 2) + 1), static_cast<uint8_t>(k / 2 + 2), &net_labs[k]);
  lv_obj_add_event_cb(net_btns[0], &wnd_system::ifaddr_btn_clicked_cb, LV_EVENT_CLICKED, this);
  lv_obj_add_event_cb(net_btns[1], &wnd_system::netmask_btn_clicked_cb, LV_EVENT_CLICKED, this);
  lv_obj_add_event_cb(net_btns[2], &wnd_system::gateway_btn_clicked_cb, LV_EVENT_CLICKED, this);
  // The fourth button shows the hardware address, which is not editable. The loops that enable
  // buttons stop at index 2, so it stays disabled.
  lv_obj_add_state(net_btns[3], LV_STATE_DISABLED);
  // Setting the state directly sends no value-changed event in LVGL, so showing the current state
  // does not write it back to the device.
  set_checked(check_adpt, adapter);
  set_checked(check_dhcp, dhcp);
  lv_checkbox_set_text(check_adpt, set_item_sub(14, adapter).c_str());
  lv_checkbox_set_text(check_dhcp, set_item_sub(15, dhcp).c_str());
  net_states_apply(adapter, dhcp);
}

// The DHCP box follows the adapter; the address buttons need the adapter on and DHCP off.
void wnd_system::net_states_apply(bool adapter, bool dhcp) {
  set_enabled(check_dhcp, adapter);
  for (int k = 0; k < 3; k++) set_enabled(net_btns[k], adapter && !dhcp);
}

// The box already has its new state when this runs. DHCP is read from the device rather than from
// its box, the controls are enabled to match, and then the adapter is switched.
void wnd_system::adpt_check_changed_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  const bool on = checked(self->check_adpt);
  lv_checkbox_set_text(self->check_adpt, self->set_item_sub(14, on).c_str());
  bool dhcp = false;
  dev_net::dhcp_state(dhcp, "");
  self->net_states_apply(on, dhcp);
  dev_net::adapter_set(on, "");
  // After switching on, the gateway kept in the system settings is written again. This has to
  // follow adapter_set; if the address cannot be turned into text, the gateway is left alone.
  if (on && self->parm_set) {
    const struct in_addr gate = self->sys_copy().net_gate;
    char buf[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &gate, buf, sizeof buf)) dev_net::gateway_set(buf, "");
  }
}

void wnd_system::dhcp_check_changed_cb(lv_event_t* e) {
  wnd_system* self = self_of(e);
  const bool on = checked(self->check_dhcp);
  lv_checkbox_set_text(self->check_dhcp, self->set_item_sub(15, on).c_str());
  // The adapter need not be tested here: the DHCP box can be clicked only while the adapter is on,
  // because net_states_apply disables it otherwise.
  for (int k = 0; k < 3; k++) set_enabled(self->net_btns[k], !on);
  dev_net::dhcp_enable(on, "");
}

namespace {

// k picks the button and label (0 address, 1 netmask, 2 gateway) and item the matching title, 16
// to 18. A missing title becomes an empty one.
void keypad_open(wnd_system* self, int k, size_t item, set_str_cb_t set) {
  const lg_item_t* it = lg_get_item(LG_MOD_SET, 2, item);
  const std::string title = it && !it->name.empty() ? it->name[0] : "";
  // The text is copied because net_refresh may replace the label's own buffer while the keypad is
  // open.
  const std::string text = lv_label_get_text(self->net_labs[k]);
  new dialog_keypad(self->net_btns[k], title, text, set, self, &wnd_system::net_str_set_rule, LV_ALIGN_DEFAULT);
  dialog_keypad::set_text(text.c_str());
}

}  // namespace

void wnd_system::ifaddr_btn_clicked_cb(lv_event_t* e) {
  keypad_open(self_of(e), 0, 16, &wnd_system::ifaddr_dlg_set_cb);
}
void wnd_system::netmask_btn_clicked_cb(lv_event_t* e) {
  keypad_open(self_of(e), 1, 17, &wnd_system::netmask_dlg_set_cb);
}
void wnd_system::gateway_btn_clicked_cb(lv_event_t* e) {
  keypad_open(self_of(e), 2, 18, &wnd_system::gateway_dlg_set_cb);
}

// Code -22 is reported to the user as an invalid address, while other failures go to the log. The
// label is not touched here; the new address appears when net_refresh next reads the device.
int wnd_system::ifaddr_dlg_set_cb(void*, std::string text) {
  const int rc = dev_net::ifaddr_set(text, "");
  if (rc == -22)
    window::add_lg_msg(MSG_IP_INV, 0);
  else if (rc != 0)
    LOG_ERR("Set ip address faild(%d)\r\n", rc);
  return 0;
}

int wnd_system::netmask_dlg_set_cb(void*, std::string text) {
  const int rc = dev_net::netmask_set(text, "");
  if (rc == -22)
    window::add_lg_msg(MSG_NETMSK_INV, 0);
  else if (rc != 0)
    LOG_ERR("Set netmask faild(%d)\r\n", rc);
  return 0;
}

int wnd_system::gateway_dlg_set_cb(void*, std::string text) {
  const int rc = dev_net::gateway_set(text, "");
  if (rc == -22)
    window::add_lg_msg(MSG_GW_INV, 0);
  else if (rc != 0)
    LOG_ERR("Set gateway faild(%d)\r\n", rc);
  return 0;
}

// Judges one key against the text typed so far, so that a dotted IPv4 address can grow but not go
// out of range. The checks look at the last group, since the earlier ones passed when they were
// typed.
int wnd_system::net_str_set_rule(const char* txt, const char* insert, char*) {
  const std::string t = txt ? txt : "";
  const char c = insert ? insert[0] : 0;
  if (c == '+' || c == '-') return TA_RULE_REFUSE;
  const bool digit = c >= '0' && c <= '9';
  // Anything that is neither digit nor dot passes, including an empty or null insertion, for which
  // c is 0.
  if (!digit && c != '.') return TA_RULE_ACCEPT;
  // A third dot is allowed and a fourth refused: "1.2.3" holds two dots and may take another,
  // "1.2.3." may not.
  if (c == '.' && std::count(t.begin(), t.end(), '.') > 2) return TA_RULE_REFUSE;
  if (t.empty()) return c == '.' ? TA_RULE_REFUSE : TA_RULE_ACCEPT;
  // After a dot a new group begins, so a digit is fine and a second dot would leave an empty
  // group.
  if (t.back() == '.') return c == '.' ? TA_RULE_REFUSE : TA_RULE_ACCEPT;
  std::vector<std::string> groups;
  misc::string_split(t, groups, ".");
  const std::string last = groups.empty() ? t : groups.back();
  if (digit) {
    // A group that is just "0" takes no more digits, which rules out leading zeros such as "05".
    if (last == "0") return TA_RULE_REFUSE;
    if (last.size() >= 3) return TA_RULE_REFUSE;
    // With two digits present the third decides the range: "25" followed by "5" gives 255 and
    // passes, followed by "6" gives 256 and is refused.
    if (last.size() == 2 && std::stoi(last + c) > 255) return TA_RULE_REFUSE;
  }
  return TA_RULE_ACCEPT;
}

// Brings the rows in line with the device. A null check_adpt means the page has not been built, so
// there is nothing to update.
void wnd_system::net_refresh() {
  if (!check_adpt) return;
  bool adapter = false, dhcp = false;
  dev_net::adapter_state(adapter, "");
  dev_net::dhcp_state(dhcp, "");
  if (checked(check_adpt) != adapter) {
    set_checked(check_adpt, adapter);
    lv_checkbox_set_text(check_adpt, set_item_sub(14, adapter).c_str());
    // The DHCP box may still be out of date at this point; the next block corrects it if the
    // device disagrees.
    net_states_apply(adapter, checked(check_dhcp));
  }
  if (checked(check_dhcp) != dhcp) {
    set_checked(check_dhcp, dhcp);
    lv_checkbox_set_text(check_dhcp, set_item_sub(15, dhcp).c_str());
    for (int k = 0; k < 3; k++) set_enabled(net_btns[k], !dhcp);
  }
  // The addresses are read again on each call, which is how keypad entries and DHCP leases reach
  // the labels.
  lv_label_set_text(net_labs[0], dev_net::ifaddr_get("").c_str());
  lv_label_set_text(net_labs[1], dev_net::netmask_get("").c_str());
  lv_label_set_text(net_labs[2], dev_net::gateway_get("").c_str());
  lv_label_set_text(net_labs[3], dev_net::hwaddr_get("").c_str());
}

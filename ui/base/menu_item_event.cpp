// menu_item: key focus, key routing, taps, pop-ups and the order in which the owner's callbacks run.
#include <string>

#include "lvgl_additions/lv_btnbox.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "method/misc.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/menu_item.h"

// Two kinds of focus run side by side here: the LVGL group decides which object receives keys,
// while focused_item remembers the one menu item whose value button is active. set_focus() moves
// both together, and send_key_to_focused() brings only the group focus back after something else
// took it. The event handlers get their item from the event's user data, work out the new value
// and pass it to the owner's callback while holding the model dispatch. The toggle and selection
// handlers then call sync() and read the bound variable again, so the widget ends up showing what
// the owner stored.
menu_item* menu_item::focused_item = nullptr;

namespace {

// Text colour of a value label whose item does not hold the key focus.
const lv_color_t VALUE_GREY = lv_color_hex(0xCCCCCC);

// Reads the user data given when the callback was registered, not the object's own user data; it
// may be null, so handlers test the result.
menu_item* item_of(lv_event_t* e) { return static_cast<menu_item*>(lv_event_get_user_data(e)); }

// The sign and the decimal point count too, so a number such as -5 or .5 can be begun from the
// keys.
bool is_digit_key(uint32_t k) { return (k >= '0' && k <= '9') || k == '-' || k == '.'; }

// A range test works because LVGL numbers these keys consecutively: up 17, down 18, right 19, left
// 20.
bool is_dir_key(uint32_t k) { return k >= LV_KEY_UP && k <= LV_KEY_LEFT; }

// The pop-up of a WIDGET or MULTI_LIST_SEL item.
void box_style(lv_obj_t* box) {
  lv_obj_set_size(box, 250, LV_SIZE_CONTENT);
  lv_obj_set_flex_flow(box, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(box, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_style_bg_color(box, window::color_menu_bg, 0);
}

}  // namespace

// ---- focus ---------------------------------------------------------------------------------------------

void menu_item::value_label_color(lv_color_t c) {
  if (label_value) lv_obj_set_style_text_color(label_value, c, 0);
}

// Taking and giving up the focus have different conditions. A hidden or disabled item cannot take
// it but can still release it, and a release by an item that does not hold it returns false
// without disturbing the holder.
bool menu_item::set_focus(bool focused) {
  if (focused && is_hidden()) return false;
  if (!focused && focused_item != this) return false;
  lv_obj_t* fobj = get_focus_btn_obj();
  if (!fobj) return false;
  if (focused && lv_obj_has_state(fobj, LV_STATE_DISABLED)) return false;
  if (focused) {
    if (focused_item) {
      // The previous holder is greyed and forgotten before the group focus moves, because that
      // move sends focus events at once and their handlers must not see a stale holder.
      focused_item->value_label_color(VALUE_GREY);
      focused_item = nullptr;
    }
    lv_group_focus_obj(fobj);
    // After a touch LVGL sets only the plain focused state, so the key-focus look has to be added
    // by hand.
    lv_obj_add_state(fobj, LV_STATE_FOCUS_KEY);
    focused_item = this;
    // The accent blue, made readable on the button's fill where it is not.
    if (label_value)
      value_label_color(lv_theme_kra_readable(color_lv_blue, fill_behind(lv_obj_get_parent(label_value)),
                                              LV_THEME_KRA_TEXT_CONTRAST));
  } else {
    value_label_color(VALUE_GREY);
    focused_item = nullptr;
    // Only done while this button still has the group focus; an object that has taken it in the
    // meantime keeps it.
    if (fobj == lv_group_get_focused(lv_group_get_default())) lv_group_focus_obj(lv_scr_act());
  }
  lv_indev_reset_pointer();
  return true;
}

int menu_item::send_key_to_focused(uint32_t k) {
  lv_obj_t* holder = lv_group_get_focused(lv_group_get_default());
  if (holder && (lv_obj_check_type(holder, &lv_textarea_class) || lv_obj_has_flag(holder, LV_OBJ_FLAG_USER_4)))
    return -22;
  if (!focused_item || !focused_item->get_focus_btn_obj()) return -22;
  // Only the group focus moves; focused_item and the colour of its value stay as they were.
  lv_group_focus_obj(focused_item->get_focus_btn_obj());
  lv_indev_reset_pointer();
  return 0;
}

// ---- owner's callbacks ---------------------------------------------------------------------------------

void menu_item::add_key_event(item_dir_key_cb_t func, void* data) {
  // Incomplete pairs are ignored, so an earlier callback and its data stay in force.
  if (!func || !data) return;
  dir_key_exec = func;
  dir_key_data = data;
}

void menu_item::set_sync_cb(item_sync_cb_t func) {
  if (func) val_chd_sync_cb = func;
}

void menu_item::set_choice_cb(item_clk_cb_t func) {
  if (func) item_choiced_exec = func;
}

void menu_item::set_function(item_opn_cb_t func, void* d) {
  if (type != WIDGET || !btn || !func) return;
  // Read before item_opened_exec is overwritten. A later call only swaps the callback and data;
  // registering the handler again would run the owner's callback twice per pop-up.
  bool registered = item_opened_exec != nullptr;
  item_opened_exec = func;
  user_data = d;
  if (registered) return;
  lv_obj_set_user_data(btn, this);
  lv_obj_add_event_cb(btn, item_menu_btn_open_event, LV_EVENT_ALL, this);
}

void menu_item::clicked_event_trig() {
  if ((type == LIST || type == LIST_OPTS) && item_list) lv_dropdown_open(item_list);
}

// ---- event handlers --------------------------------------------------------------------------------------

// The owner's callbacks write the parameters, which remote setters write on the dispatch thread: each
// handler below runs them in a dispatch of the model's lock (see parm_model_lock.h), the knob and arrows
// excepted (parm_dirkey takes it around the parameter's own key function).

void menu_item::item_simple_btn_clicked_event(lv_event_t* e) {
  menu_item* it = item_of(e);
  parm_model_dispatch model;
  if (it && it->item_clicked_exec) it->item_clicked_exec(it, it->user_data);
}

void menu_item::item_str_btn_clicked_event(lv_event_t* e) {
  menu_item* it = item_of(e);
  if (!it) return;
  parm_model_dispatch model;
  // Runs on each tap, before the focus test, so the owner hears of the choice even when the tap
  // only moves the focus.
  if (it->item_choiced_exec) it->item_choiced_exec(it, it->user_data);
  if (focused_item != it) {
    it->set_focus(true);
    return;
  }
  if (it->item_clicked_exec) it->item_clicked_exec(it, it->user_data);
}

void menu_item::item_get_stdkey_event_cb(lv_event_t* e) {
  menu_item* it = item_of(e);
  lv_obj_t* target = lv_event_get_target(e);
  if (!it || lv_obj_has_state(target, LV_STATE_DISABLED) || lv_obj_has_flag(target, LV_OBJ_FLAG_HIDDEN)) return;
  lv_indev_t* indev = lv_indev_get_act();
  // Without an active input device the event was sent by code, and the key is taken from the event
  // itself.
  const uint32_t key = indev ? lv_indev_get_key(indev) : lv_event_get_key(e);
  if (is_dir_key(key)) {
    if (it->dir_key_exec) it->dir_key_exec(it->dir_key_data, key);
  } else if (is_digit_key(key)) {
    // A digit on the focused item opens its keypad (the clicked callback) with that digit typed.
    if (lv_event_send(target, LV_EVENT_CLICKED, it) != LV_RES_OK) return;
    // The click is sent synchronously, so its handlers have finished before the character is
    // added; if the click deleted the target, the function has already returned.
    dialog_keypad::text_line_add((char)key);
  }
}

void menu_item::item_ckd_btn_clicked_event(lv_event_t* e) {
  menu_item* it = item_of(e);
  if (!it) return;
  // The new state is the opposite of what the widget shows, not of the bound variable. If it shows
  // off, the owner is asked for true; should the owner leave the bound bool false, the last line
  // turns the toggle off again.
  const bool state = !it->get_widget_val_bool();
  it->set_value(state);
  parm_model_dispatch model;
  if (it->item_checked_exec) it->item_checked_exec(it, it->user_data, state);
  it->sync();
  // Shows what the owner stored, also when it refused the change.
  if (it->parm_bool) it->set_value(it->get_value_bool());
}

void menu_item::item_sel_changed_event_cb(lv_event_t* e) {
  menu_item* it = item_of(e);
  auto* idx = static_cast<uint32_t*>(lv_event_get_param(e));
  if (!it || !idx) return;
  const uint8_t v = it->obj_to_val((uint8_t)*idx);
  parm_model_dispatch model;
  // Choosing the value already stored calls nobody. The comparison is made inside the dispatch
  // because the bound variable may be written from another thread.
  if (it->parm_uint && it->get_value_uint() == v) return;
  if (!it->item_selected_exec) return;
  it->item_selected_exec(it, it->user_data, v);
  it->sync();
  if (it->parm_uint) it->set_value(it->get_value_uint());
}

void menu_item::dropdown_event_cb(lv_event_t* e) {
  window::dropdown_redraw_event_cb(e);
  lv_obj_t* list = lv_dropdown_get_list(lv_event_get_target(e));
  // The opened list is a separate object that does not inherit the drop-down's alignment, so it is
  // centred here.
  if (list) lv_obj_set_style_text_align(list, LV_TEXT_ALIGN_CENTER, 0);
}

void menu_item::item_menu_btn_open_event(lv_event_t* e) {
  menu_item* it = item_of(e);
  if (!it) return;
  const lv_event_code_t code = lv_event_get_code(e);
  // A pop-up's items are built from the parameters' texts and values, which remote setters rewrite on the
  // dispatch thread under the model's lock: built under it, as a mode window's pages are.
  if (code == LV_EVENT_READY) {
    auto* box = static_cast<lv_obj_t*>(lv_event_get_param(e));
    if (!box) return;
    // Styled before the owner fills it, so the callback can still override the size or layout.
    box_style(box);
    parm_model_dispatch model;
    if (it->item_opened_exec) it->item_opened_exec(it, it->user_data, box);
  } else if (code == LV_EVENT_CANCEL) {
    parm_model_dispatch model;
    if (it->item_opened_exec) it->item_opened_exec(it, it->user_data, nullptr);
  }
}

void menu_item::item_multi_list_open_event(lv_event_t* e) {
  menu_item* it = item_of(e);
  auto* box = static_cast<lv_obj_t*>(lv_event_get_param(e));
  if (!it || !box) return;
  const lv_event_code_t code = lv_event_get_code(e);
  if (code == LV_EVENT_CANCEL) {
    lv_obj_clean(box);
    return;
  }
  if (code != LV_EVENT_READY) return;
  box_style(box);
  // The options of all drop-downs lie in one flat list, and ofs carries on from one drop-down to
  // the next. With multi_lists_map {3, 2}, the first gets texts 0 to 2 and the second texts 3 and
  // 4; if the texts run out, the remaining ones get fewer or none.
  const std::vector<std::string>& sub = it->dis_string->sub_name;
  size_t ofs = 0;
  for (uint8_t i = 0; i < it->multi_lists_num; i++) {
    lv_obj_t* dd = lv_dropdown_create(box);
    lv_obj_set_size(dd, lv_pct(100), 60);
    lv_obj_set_style_pad_hor(dd, 2, 0);
    lv_obj_set_style_text_font(dd, font_primary, 0);
    lv_obj_set_style_text_align(dd, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_set_style_text_line_space(dd, 2, 0);
    lv_obj_set_user_data(dd, it);
    lv_obj_add_event_cb(dd, dropdown_event_cb, LV_EVENT_READY, it);
    lv_obj_add_event_cb(dd, item_multi_list_select_event, LV_EVENT_VALUE_CHANGED, it);
    // The drop-down keeps the text's pointer: the text item's own string.
    const size_t name = (size_t)i + 1;
    // Name 0 is skipped, so drop-down 0 shows name 1 and drop-down 1 shows name 2.
    lv_dropdown_set_text(dd, name < it->dis_string->name.size() ? it->dis_string->name[name].c_str() : "");
    lv_dropdown_set_symbol(dd, img_dsc_arrow);
    lv_dropdown_set_selected_highlight(dd, false);
    std::vector<std::string> opts;
    for (uint8_t k = 0; k < it->multi_lists_map[i] && ofs < sub.size(); k++) opts.push_back(sub[ofs++]);
    // LVGL copies the options, so the temporary merged string may go away after the call.
    lv_dropdown_set_options(dd, misc::string_merge(opts, "\n").c_str());
  }
}

void menu_item::item_multi_list_select_event(lv_event_t* e) {
  menu_item* it = item_of(e);
  auto* idx = static_cast<uint32_t*>(lv_event_get_param(e));
  lv_obj_t* dd = lv_event_get_target(e);
  lv_obj_t* box = lv_obj_get_parent(dd);
  if (!it || !idx || !box) return;
  uint32_t v = *idx;
  const uint32_t pos = lv_obj_get_index(dd);
  // Turns the position within one drop-down into a position in the whole range by adding the
  // option counts of those before it. With 3 and 2 options, entry 1 of the second becomes 1 + 3 =
  // 4. This relies on the box holding nothing but the drop-downs, in the order they were created.
  for (uint32_t k = 0; k < pos; k++) v += lv_dropdown_get_option_cnt(lv_obj_get_child(box, (int32_t)k));
  if (!it->item_selected_exec) return;
  parm_model_dispatch model;
  it->item_selected_exec(it, it->user_data, (uint8_t)(v % 256));
  it->sync();
  if (it->parm_uint) it->set_value(it->get_value_uint());
}

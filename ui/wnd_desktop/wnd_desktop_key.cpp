// Window switching and front-panel key dispatch.
#include <malloc.h>
#include <mutex>

#include "communication/scpi_server.h"
#include "hardware/dev_input_module.h"
#include "lvgl_additions/lv_btnbox.h"
#include "method/diag.h"
#include "parameter/base/meas_ticket.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "ui/base/dialog_confirm.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/dialog_text_edit.h"
#include "ui/base/menu_item.h"
#include "ui/base/wnd_mode.h"
#include "ui/ad/wnd_ad.h"
#include "ui/filesystem/wnd_files.h"
#include "ui/filesystem/wnd_save.h"
#include "ui/setting/wnd_log.h"
#include "ui/setting/wnd_system.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/spectrum/wnd_spectrum.h"
#include "ui/emi/wnd_emi.h"
#include "ui/vsa/wnd_vsa.h"
#include "ui/wnd_desktop/wnd_desktop.h"
#include "ui/wnd_help/wnd_help.h"


// ---- windows ------------------------------------------------------------------------------------------

void wnd_desktop::wnd_meas_open(MODE mode) {
  std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
  if (wnd_mode* old = mode_wnd.exchange(nullptr, std::memory_order_acq_rel)) delete old;
  // The old mode's objects were spread over the arenas of the threads that made them (its load and
  // engine threads, this one, the transports'); what they freed below a block still in use stays resident
  // until the allocator is told to give it back, and which arena the next mode's threads get decides
  // how much of it is reused. Given back here, each mode's size no longer depends on the modes before it.
  // The trim holds each arena's lock in turn, so it runs before the model is held for the new window.
  malloc_trim(0);
  parm_base::msg_queue_clear();
  // The clearing took any restart a deferred answer asked for (and the old engine may have taken one and
  // gone), and any start sent to the objects since they were built: the new engine gets them again.
  meas_ticket::send_again();
  scpi_server::restart_pending_tasks();
  wnd_mode* w = nullptr;
  {
    // The menus are built from the parameters' texts, which remote setters rewrite under the model lock.
    parm_model_dispatch model;
    if (mode == SA) w = new wnd_spectrum(this);
    else if (mode == RTSA) w = new wnd_rtsa(this);
    else if (mode == AD) w = new wnd_ad(this);
    else if (mode == VSA) w = new wnd_vsa(this);
    else if (mode == EMI) w = new wnd_emi(this);
    else w = new wnd_mode(this, mode);
  }
  mode_wnd.store(w, std::memory_order_release);
}

void wnd_desktop::wnd_meas_close() {
  std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
  if (wnd_mode* old = mode_wnd.exchange(nullptr, std::memory_order_acq_rel)) delete old;
}

void wnd_desktop::wnd_misc_close() {
  if (wnd_base* m = window_misc.exchange(nullptr, std::memory_order_acq_rel)) delete m;
  if (wnd_mode* w = get_mode_wnd()) w->set_hidden(false);
  for (int i = 1; i < 6; i++) {
    if (btn_func[i]) lv_obj_clear_state(btn_func[i], (lv_state_t)(LV_STATE_CHECKED | LV_STATE_FOCUS_KEY));
  }
  if (msg_panel) lv_obj_clear_state(msg_panel, LV_STATE_CHECKED);
  set_full_screen(false);
}

void wnd_desktop::misc_open(wnd_base* w, lv_obj_t* btn) {
  window_misc.store(w, std::memory_order_release);
  if (wnd_mode* m = get_mode_wnd()) m->set_hidden(true);
  if (btn) {
    lv_obj_add_state(btn, LV_STATE_CHECKED);
    lv_group_focus_obj(btn);
  }
}

void wnd_desktop::wnd_files_open(std::string disk, std::string path) {
  wnd_misc_close();
  misc_open(new wnd_files(this, std::move(disk), std::move(path)), btn_func[2]);
}

void wnd_desktop::wnd_system_open() {
  wnd_misc_close();
  misc_open(new wnd_system(this), btn_func[3]);
}

void wnd_desktop::wnd_help_open() {
  wnd_misc_close();
  misc_open(new wnd_help(this), btn_func[4]);
  set_full_screen(true);
}

void wnd_desktop::wnd_save_open() {
  wnd_misc_close();
  MODE mode = SA;
  parm_system* sys = window::parm_sys.load();
  if (get_mode_wnd() && sys && sys->app_parm) mode = sys->stored_mode();
  misc_open(new wnd_save(this, mode, "", ""), btn_func[5]);
}

void wnd_desktop::wnd_log_open() {
  wnd_misc_close();
  misc_open(new wnd_log(this), msg_panel);
}

wnd_base* wnd_desktop::get_misc_wnd() {
  wnd_desktop* d = instance;
  return d ? d->window_misc.load(std::memory_order_acquire) : nullptr;
}

void wnd_desktop::close_misc_wnd() {
  if (wnd_desktop* d = instance) d->wnd_misc_close();
}

void wnd_desktop::wnd_misc_close_clicked_event(lv_event_t* e) {
  (void)e;
  close_misc_wnd();
}

lv_obj_t* wnd_desktop::misc_title_bar(lv_obj_t* parent, const char* text, lv_obj_t** title) {
  lv_obj_t* bar = lv_obj_create(parent);
  lv_obj_set_size(bar, lv_pct(100), LV_SIZE_CONTENT);
  lv_obj_set_flex_flow(bar, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(bar, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_set_style_border_width(bar, 1, 0);
  lv_obj_set_style_border_side(bar, LV_BORDER_SIDE_BOTTOM, 0);
  lv_obj_clear_flag(bar, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_t* label = lv_label_create(bar);
  lv_obj_set_style_text_font(label, window::font_primary, 0);
  lv_label_set_text(label, text ? text : "");
  if (title) *title = label;
  lv_obj_t* spacer = lv_obj_create(bar);
  lv_obj_set_height(spacer, 48);
  lv_obj_set_flex_grow(spacer, 1);
  lv_obj_set_style_border_width(spacer, 0, 0);
  return bar;
}

lv_obj_t* wnd_desktop::misc_close_btn(lv_obj_t* bar) {
  lv_obj_t* close = lv_btn_create(bar);
  lv_obj_set_size(close, 48, 48);
  lv_obj_set_style_bg_img_src(close, LV_SYMBOL_CLOSE, 0);
  lv_obj_set_style_text_font(close, &lv_font_montserrat_24, 0);
  lv_obj_add_event_cb(close, &wnd_desktop::wnd_misc_close_clicked_event, LV_EVENT_CLICKED, nullptr);
  return close;
}

// ---- keys -----------------------------------------------------------------------------------------------

void wnd_desktop::desk_clear() {
  delete dialog_text_edit::get_instance();
  delete dialog_confirm::get_instance();
  dialog_keypad::keypad_close(false);
  power_off_cancel_clicked(nullptr);
  window::lv_obj_child_recursion(lv_scr_act(), &window::lv_obj_dropdown_close);
  lv_btnbox_close_all();
  lv_indev_reset_pointer();
  set_full_screen(false);
  lv_indev_reset(nullptr, nullptr);
}

void wnd_desktop::desk_key_clicked_event_cb(lv_event_t* e) {
  auto* d = static_cast<wnd_desktop*>(lv_event_get_user_data(e));
  if (d) d->key_deal(lv_event_get_key(e));
}

void wnd_desktop::key_deal(uint32_t key) {
  parm_system* sys = window::parm_sys.load(std::memory_order_acquire);
  wnd_mode* w = get_mode_wnd();
  bool sa = sys && sys->stored_mode() == SA;
  // Toggles a status-panel button as a click on it would.
  auto toggle = [](lv_obj_t* btn) {
    if (!btn) return;
    if (lv_obj_has_state(btn, LV_STATE_CHECKED))
      lv_obj_clear_state(btn, LV_STATE_CHECKED);
    else
      lv_obj_add_state(btn, LV_STATE_CHECKED);
    lv_event_send(btn, LV_EVENT_CLICKED, nullptr);
  };

  if ((key >= LV_KEY_UP && key <= LV_KEY_LEFT) || key == '-' || key == '.' || (key >= '0' && key <= '9')) {
    if (!window_misc.load()) menu_item::send_key_to_focused(key);
    return;
  }
  if (key == LV_KEY_ESC) {
    desk_clear();
    if (parm_base::dev_status.remote_lock && sys) sys->set_remoteLock(false);
    return;
  }
  if (key >= 128 && key <= 138) {
    desk_clear();
    wnd_misc_close();
    if ((w = get_mode_wnd())) w->menu_page_set(static_cast<uint8_t>(key - 128));
    return;
  }
  switch (key) {
    case 139:
      desk_clear();
      wnd_misc_close();
      if ((w = get_mode_wnd())) {
        w->menu_page_set(MENU_PAGE_SWEEP);
        // Only a page that has its ninth item: the generic window's page holds a label alone.
        mune_page_t* page = w->menu_page_get(MENU_PAGE_SWEEP);
        if (sa && page->items.size() > 9 && page->items[9]) page->items[9]->clicked_event_trig();
      }
      break;
    case 140:
      desk_clear();
      toggle(btn_func[3]);
      break;
    case 141:
      desk_clear();
      toggle(btn_func[2]);
      break;
    case 142:
      desk_clear();
      toggle(btn_func[5]);
      break;
    case 143:
      desk_clear();
      wnd_misc_close();
      if (sa && (w = get_mode_wnd())) w->auto_tune();
      break;
    case 144:
      desk_clear();
      parm_base::event_add(PARM_EVENT_MODE_PRESET);
      dev_input_module::reset_touch();
      break;
    case 145: {
      // Remote sweep commands read and write the sweep under the model's lock.
      parm_model_dispatch model;
      if (sys && sys->sw) sys->sw->set_continue(-1);
      break;
    }
    case 146:
      if (sys) sys->set_touchLock(-1);
      break;
    case 147:
      desk_clear();
      power_off_confirm();
      break;
    default:
      LOG_ERR("do none on key: %d\r\n", (int)key);
      break;
  }
}

void wnd_desktop::desk_key_longpressed_event_cb(lv_event_t* e) {
  const void* param = lv_event_get_param(e);
  if (!param) return;
  uint32_t key = *static_cast<const uint32_t*>(param);
  if (key != 142) return;
  // A long press takes a screenshot as the status bar's button does.
  btn_screenshot_clicked_event(e);
}

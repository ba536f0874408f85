// The status panel: function buttons, the message area, the status icons, the clock and the full-screen
// button, refreshed every 100 ms together with the live settings copied into the persistent block.
#include <arpa/inet.h>

#include <ctime>
#include <mutex>
#include <string>

#include "communication/scpi_adapter.h"
#include "hardware/dev_disk.h"
#include "hardware/dev_input.h"
#include "hardware/dev_net.h"
#include "hardware/dev_platform.h"
#include "hardware/dev_snd.h"
#include "method/diag.h"
#include "method/img_load.h"
#include "method/logger.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/platform.h"
#include "ui/base/wnd_mode.h"
#include "ui/language/lg_pack.h"
#include "ui/wnd_desktop/wnd_desktop.h"
#include "ui/wnd_desktop/wnd_desktop_priv.h"
#include "ui/wnd_help/wnd_help.h"

namespace {

// The result is an LVGL image source, typed const void* because callers keep either a built image
// or an LV_SYMBOL_ string in the same slot. Callers take null as a failed load and put
// LV_SYMBOL_CLOSE there instead.
const void* image_load(const char* file) {
  std::string path = plat::path(std::string("/home/root/resource/images/") + file);
  return lv_img_build_from_png(path.c_str(), nullptr);
}

// desk travels as the event's user data and is cast back in desk_of, so it has to be the
// wnd_desktop pointer itself and must outlive the button.
lv_obj_t* func_btn_create(lv_obj_t* parent, const void* img, lv_event_cb_t cb, void* desk) {
  lv_obj_t* b = lv_btn_create(parent);
  lv_obj_set_size(b, 64, 64);
  lv_obj_add_event_cb(b, cb, LV_EVENT_CLICKED, desk);
  lv_obj_set_style_bg_img_src(b, img, 0);
  // On the checked fill the grey icon reads too faintly: it turns white there.
  lv_obj_set_style_bg_img_recolor(b, lv_color_white(), LV_STATE_CHECKED);
  lv_obj_set_style_bg_img_recolor_opa(b, LV_OPA_COVER, LV_STATE_CHECKED);
  // The font matters when img is a symbol string: LVGL draws a symbol background with the object's
  // text font.
  lv_obj_set_style_text_font(b, &lv_font_montserrat_32, 0);
  lv_obj_add_flag(b, LV_OBJ_FLAG_CHECKABLE);
  return b;
}

wnd_desktop* desk_of(lv_event_t* e) { return static_cast<wnd_desktop*>(lv_event_get_user_data(e)); }
// LVGL flips the CHECKED state of a checkable object on release, before it sends CLICKED. A
// handler therefore sees the new state: checked means that this press switched the button on.
bool target_checked(lv_event_t* e) { return lv_obj_has_state(lv_event_get_target(e), LV_STATE_CHECKED); }

}  // namespace

std::function<time_t()> desk_clock_now = [] { return time(nullptr); };

// time_label is created after the function buttons, the message area and the icons.
// sta_panel_refresh tests that label before it touches the others, so the three calls must stay
// ahead of it.
void wnd_desktop::sta_panel_build(lv_obj_t* parent) {
  btns_panel_build(parent);
  msg_panel_build(parent);
  icon_panel_build(parent);

  lv_obj_t* box = lv_obj_create(parent);
  lv_obj_set_size(box, 100, 64);
  lv_obj_set_style_border_width(box, 1, 0);
  lv_obj_set_style_border_side(box, (lv_border_side_t)(LV_BORDER_SIDE_LEFT | LV_BORDER_SIDE_RIGHT), 0);
  lv_obj_set_style_bg_opa(box, LV_OPA_TRANSP, 0);
  lv_obj_clear_flag(box, LV_OBJ_FLAG_SCROLLABLE);
  time_label = lv_label_create(box);
  lv_obj_set_style_text_font(time_label, window::font_second, 0);
  lv_obj_set_style_text_align(time_label, LV_TEXT_ALIGN_CENTER, 0);
  lv_obj_center(time_label);
  // A new LVGL label reads "Text"; it is blanked until the first refresh writes the time.
  lv_label_set_text(time_label, "");

  const char* fs_files[2] = {"png_fullscreen_48x48.png", "png_fullscreen_exit_48x48.png"};
  for (int i = 0; i < 2; i++) {
    img_dsc_fullscreen[i] = image_load(fs_files[i]);
    if (!img_dsc_fullscreen[i]) {
      LOG_ERR("Load button image failed, use default, %d\r\n", i);
      // A symbol string is a valid image source too; the font set on the button below draws it.
      img_dsc_fullscreen[i] = LV_SYMBOL_CLOSE;
    }
  }
  btn_fullscreen = lv_btn_create(parent);
  lv_obj_set_size(btn_fullscreen, 64, 64);
  lv_obj_set_style_text_font(btn_fullscreen, &lv_font_montserrat_32, 0);
  lv_obj_add_event_cb(btn_fullscreen, &wnd_desktop::btn_fullscreen_clicked_event, LV_EVENT_CLICKED, this);
  // Needs the two images and the button from above: it picks the starting icon and brings the menu
  // column into line with it.
  set_full_screen(false);
}

// One index ties file, image, callback and button together. Slot 0 has an image but a null
// callback and gets no button here, so btn_func is filled from 1.
void wnd_desktop::btns_panel_build(lv_obj_t* parent) {
  const char* files[6] = {"png_multi_48x48.png",  "png_camera_48x48.png",   "png_folder_48x48.png",
                          "png_system_48x48.png", "png_question_48x48.png", "png_save_48x48.png"};
  lv_event_cb_t cbs[6] = {nullptr,
                          &wnd_desktop::btn_screenshot_clicked_event,
                          &wnd_desktop::btn_fs_clicked_event,
                          &wnd_desktop::btn_sys_clicked_event,
                          &wnd_desktop::btn_help_clicked_event,
                          &wnd_desktop::btn_save_clicked_event};
  for (int i = 0; i < 6; i++) {
    img_dsc_func[i] = image_load(files[i]);
    if (!img_dsc_func[i]) {
      LOG_ERR("Load button image failed, use default, %d\r\n", i);
      img_dsc_func[i] = LV_SYMBOL_CLOSE;
    }
  }
  for (int i = 1; i < 6; i++) btn_func[i] = func_btn_create(parent, img_dsc_func[i], cbs[i], this);
  // Taking a screenshot is an action, not a window that stays open.
  lv_obj_clear_flag(btn_func[1], LV_OBJ_FLAG_CHECKABLE);
}

// The whole message area acts as one checkable button for the log window. Icon and text sit in a
// row inside it; the row must stay child 0, because sta_panel_refresh finds it by that index.
void wnd_desktop::msg_panel_build(lv_obj_t* parent) {
  msg_panel = lv_obj_create(parent);
  lv_obj_set_height(msg_panel, 64);
  lv_obj_set_flex_grow(msg_panel, 1);
  lv_obj_set_style_pad_left(msg_panel, 6, 0);
  lv_obj_set_style_pad_column(msg_panel, 6, 0);
  lv_obj_set_style_border_width(msg_panel, 1, 0);
  lv_obj_set_style_border_side(msg_panel, LV_BORDER_SIDE_RIGHT, 0);
  lv_obj_set_style_bg_opa(msg_panel, LV_OPA_TRANSP, 0);
  lv_obj_set_flex_flow(msg_panel, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(msg_panel, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_add_flag(msg_panel, (lv_obj_flag_t)(LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_CHECKABLE));
  lv_obj_clear_state(msg_panel, LV_STATE_CHECKED);
  lv_obj_add_event_cb(msg_panel, &wnd_desktop::btn_log_clicked_event, LV_EVENT_CLICKED, this);

  lv_obj_t* row = lv_obj_create(msg_panel);
  lv_obj_set_size(row, LV_PCT(100), LV_PCT(100));
  lv_obj_set_style_bg_opa(row, LV_OPA_TRANSP, 0);
  lv_obj_set_style_border_width(row, 0, 0);
  lv_obj_set_style_pad_all(row, 0, 0);
  lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(row, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  // LVGL hands a press to the topmost clickable object. If the row or the icon box kept the flag,
  // a press on them would not reach msg_panel and the log window would not open.
  lv_obj_clear_flag(row, (lv_obj_flag_t)(LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE));

  lv_obj_t* icon_box = lv_obj_create(row);
  lv_obj_set_size(icon_box, 48, LV_SIZE_CONTENT);
  lv_obj_set_style_pad_all(icon_box, 0, 0);
  lv_obj_set_style_border_width(icon_box, 0, 0);
  lv_obj_set_style_bg_opa(icon_box, LV_OPA_TRANSP, 0);
  lv_obj_clear_flag(icon_box, LV_OBJ_FLAG_CLICKABLE);
  msg_img = lv_img_create(icon_box);
  lv_obj_center(msg_img);
  // LVGL counts zoom in steps of 1/256, so 224 draws the picture at 224 / 256 = 87.5 % of its
  // size.
  lv_img_set_zoom(msg_img, 224);
  lv_obj_set_style_text_font(msg_img, &lv_font_montserrat_32, 0);

  msg_lab = lv_label_create(row);
  lv_obj_set_flex_grow(msg_lab, 1);
  lv_obj_set_style_text_font(msg_lab, window::font_primary, 0);
  lv_label_set_long_mode(msg_lab, LV_LABEL_LONG_DOT);
  lv_label_set_text(msg_lab, " ");
}

// The slot order must match shown[] in sta_panel_refresh, which shows or hides the icons by index:
// slot 5 is the touch lock picture here and dev_status.touch_lock there. A new or moved icon has
// to change in both places.
void wnd_desktop::icon_panel_build(lv_obj_t* parent) {
  const char* files[8] = {"png_network_16x16.png", "png_usbdisk_16x16.png", nullptr, "png_mouse_16x16.png",
                          nullptr,                 "png_touchlock_16x16.png", nullptr, nullptr};
  const char* symbols[8] = {nullptr, nullptr, LV_SYMBOL_USB, nullptr, LV_SYMBOL_KEYBOARD, nullptr, LV_SYMBOL_GPS,
                            LV_SYMBOL_WARNING};
  for (int i = 0; i < 8; i++) {
    // A slot with a file name loads a PNG; the others take their symbol. The fallback below
    // therefore serves slots whose PNG did not load.
    img_dsc_logo[i] = files[i] ? image_load(files[i]) : symbols[i];
    if (!img_dsc_logo[i]) {
      LOG_ERR("Load logo image failed, use default, %d\r\n", i);
      img_dsc_logo[i] = LV_SYMBOL_CLOSE;
    }
  }
  lv_obj_t* box = lv_obj_create(parent);
  // The 2-pixel padding leaves 76 pixels inside. Four 16-pixel pictures with three gaps take 4 *
  // 16 + 3 * 2 = 70, a fifth would need 88 and wraps to the next row. Hidden icons take no room.
  lv_obj_set_size(box, 80, LV_PCT(100));
  lv_obj_set_style_pad_gap(box, 2, 0);
  lv_obj_set_style_pad_all(box, 2, 0);
  lv_obj_set_style_border_width(box, 0, 0);
  lv_obj_set_style_bg_opa(box, LV_OPA_TRANSP, 0);
  lv_obj_set_flex_flow(box, LV_FLEX_FLOW_ROW_WRAP);
  lv_obj_set_flex_align(box, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_clear_flag(box, LV_OBJ_FLAG_SCROLLABLE);
  for (int i = 0; i < 8; i++) {
    img_logo[i] = lv_img_create(box);
    lv_img_set_src(img_logo[i], img_dsc_logo[i]);
  }
  // Slot 7 holds a symbol, which is drawn as text, so the text colour is what turns it red.
  lv_obj_set_style_text_color(img_logo[7], lv_palette_main(LV_PALETTE_RED), 0);
}

namespace {

// The block's copy of the device settings follows the devices.
void sys_block_follow_devices(parm_sys_t& s) {
  // The devices are asked without the model's lock (the gateway through a program).
  int vol = 0, bl = 0;
  bool up = false, dhcp = false;
  // A return of 0 counts as success. After a failed query the field in the block keeps its old
  // value instead of taking the zero or false set above.
  const bool vol_ok = dev::snd::get_volume(vol) == 0;
  const bool bl_ok = dev::backlight_get(bl) == 0;
  const bool up_ok = dev_net::adapter_state(up, "") == 0;
  const bool dhcp_ok = dev_net::dhcp_state(dhcp, "") == 0;
  const in_addr_t ipv4 = inet_addr_or_zero(dev_net::ifaddr_get(""));
  const in_addr_t mask = inet_addr_or_zero(dev_net::netmask_get(""));
  const in_addr_t gate = inet_addr_or_zero(dev_net::gateway_get(""));
  // Remote commands and the state save write and copy the block under it.
  parm_model_dispatch model;
  if (vol_ok) s.snd_vol = static_cast<uint8_t>(vol);
  if (bl_ok) s.bl_lvl = static_cast<uint8_t>(bl);
  if (up_ok) s.net_adpt = up;
  if (dhcp_ok) s.net_dhcp = dhcp;
  // The addresses have no success flag: a text that cannot be parsed arrives here as 0 and
  // replaces the old address.
  s.net_ipv4.s_addr = ipv4;
  s.net_mask.s_addr = mask;
  s.net_gate.s_addr = gate;
}

}  // namespace

// Both locks are held until f returns. Other code that needs both must take them in this order, or
// two threads could each hold one and wait for the other.
void mode_window_settings_pass(wnd_mode* w, const std::function<void(wnd_mode*)>& f) {
  std::lock_guard mode(wnd_mode::mode_lock());
  parm_model_dispatch model;
  f(w);
}

void wnd_desktop::sta_panel_refresh() {
  parm_system* sys = window::parm_sys.load(std::memory_order_acquire);
  if (!sys || !time_label) return;

  char buf[40];
  time_t now = desk_clock_now();
  struct tm tmv;
  localtime_r(&now, &tmv);
  // At 14:05 the first line reads "14:05" or "02:05 PM", with the date below it. The longer form
  // takes 8 + 1 + 10 = 19 characters plus the terminator, well inside buf.
  strftime(buf, sizeof(buf), sys->sys_copy().clock_fmt_24h ? "%R\n%F" : "%I:%M %p\n%F", &tmv);
  lv_label_set_text(time_label, buf);

  bool shown[8] = {dev_net::wired_state(""),
                   dev_disk::get_udisk_num() != 0,
                   scpi_tmc_wire_state() != 0,
                   dev_input::get_mouse_num() != 0,
                   dev_input::get_keybd_num() != 0,
                   parm_base::dev_status.touch_lock.load(),
                   parm_base::dev_status.remote_lock.load(),
                   parm_base::dev_status.debug.load()};
  for (int i = 0; i < 8; i++) {
    if (shown[i])
      lv_obj_clear_flag(img_logo[i], LV_OBJ_FLAG_HIDDEN);
    else
      lv_obj_add_flag(img_logo[i], LV_OBJ_FLAG_HIDDEN);
  }

  // The text outlives a single refresh, but level starts afresh each time and alone decides
  // whether the text is shown.
  static std::string meas_cont;
  // Pointers rather than copies: the array is set up once, yet a later change of the window
  // colours still shows.
  static const lv_color_t* log_color[3] = {&window::color_green, &window::color_orange, &window::color_red};
  // -1 stands for nothing to report and hides the row below.
  int level = -1;
  // The first condition that holds wins, so a live fault hides the log entry. With LO_UNLOCK and
  // MEAS_UNCAL both set, the panel shows "Lo Unlock" at the Err level.
  if (parm_base::run_state.ADC_OVERLOAD) {
    meas_cont = lg_get_log_str(LOG_ADC_OVR);
    level = Logger::Err;
  } else if (parm_base::run_state.LO_UNLOCK) {
    meas_cont = "Lo Unlock";
    level = Logger::Err;
  } else if (parm_base::run_state.MEAS_UNCAL) {
    meas_cont = "Meas Uncal";
    level = Logger::War;
  } else if (Logger::sys_logger) {
    // The entry may be pushed out by another thread: copy it inside the log's walk.
    Logger::sys_traverse(false, [&](void*, Logger::log_t* e, int pos) {
      // One entry is taken from the walk, the one at position 1. If there is none, level stays -1.
      if (pos != 1) return;
      // Assigning a null char pointer to a std::string is undefined, so an entry without text
      // becomes an empty one.
      meas_cont = e->cont ? e->cont : "";
      // Levels above Err share its icon and colour, since level indexes both tables below.
      level = e->level > Logger::Err ? Logger::Err : e->level;
    }, nullptr);
  }
  // The row is hidden, not msg_panel: the panel keeps its place and can still be pressed to open
  // the log.
  lv_obj_t* row = lv_obj_get_child(msg_panel, 0);
  if (level < 0) {
    lv_obj_add_flag(row, LV_OBJ_FLAG_HIDDEN);
  } else {
    lv_obj_clear_flag(row, LV_OBJ_FLAG_HIDDEN);
    lv_img_set_src(msg_img, window::img_dsc_log_lvl[level]);
    // The recolour tints a bitmap source and the text colour a symbol source, so both are set.
    lv_obj_set_style_img_recolor(msg_img, *log_color[level], 0);
    lv_obj_set_style_img_recolor_opa(msg_img, LV_OPA_COVER, 0);
    lv_obj_set_style_text_color(msg_img, *log_color[level], 0);
    lv_obj_set_style_text_color(msg_lab, *log_color[level], 0);
    lv_label_set_text(msg_lab, meas_cont.c_str());
  }

  // This writes the live block, not a sys_copy.
  sys_block_follow_devices(sys->app_parm->sys);
}

// The panel comes first, outside the settings pass: it queries devices, and those waits would
// otherwise be spent holding the windows' and the model's locks.
void wnd_desktop::refresh() {
  sta_panel_refresh();
  if (wnd_base* m = window_misc.load()) m->refresh();
  if (wnd_mode* w = get_mode_wnd()) mode_window_settings_pass(w, [](wnd_mode* m) { m->refresh(); });
}

void wnd_desktop::set_full_screen(bool full) {
  // The help window has no soft keys of its own: its column would show placeholders. It keeps the whole
  // width for as long as it is open, whatever clears the screen or toggles full screen meanwhile.
  if (dynamic_cast<wnd_help*>(window_misc.load(std::memory_order_acquire))) full = true;
  full_screen = full;
  // Index 0 is the picture for entering full screen, 1 the one for leaving it. The flag, the icon
  // and the menu column all follow the value after the help window's override, so they agree.
  if (btn_fullscreen) lv_obj_set_style_bg_img_src(btn_fullscreen, img_dsc_fullscreen[full ? 1 : 0], 0);
  menu_panel_show(!full);
}

void wnd_desktop::btn_screenshot_clicked_event(lv_event_t* e) {
  (void)e;
  if (parm_system* sys = window::parm_sys.load()) {
    // Format and inversion come from one copy, so a change made meanwhile cannot mix old and new
    // values.
    const parm_sys_t s = sys->sys_copy();
    snapshot_save(s.pic_fmt, s.pic_invert, nullptr);
  }
}

// A press that checks the button opens the window and one that unchecks it closes the window; the
// system, help, save and log handlers work the same way.
void wnd_desktop::btn_fs_clicked_event(lv_event_t* e) {
  if (target_checked(e))
    desk_of(e)->wnd_files_open("", "");
  else
    desk_of(e)->wnd_misc_close();
}

void wnd_desktop::btn_sys_clicked_event(lv_event_t* e) {
  if (target_checked(e))
    desk_of(e)->wnd_system_open();
  else
    desk_of(e)->wnd_misc_close();
}

void wnd_desktop::btn_help_clicked_event(lv_event_t* e) {
  if (target_checked(e))
    desk_of(e)->wnd_help_open();
  else
    desk_of(e)->wnd_misc_close();
}

void wnd_desktop::btn_save_clicked_event(lv_event_t* e) {
  if (target_checked(e))
    desk_of(e)->wnd_save_open();
  else
    desk_of(e)->wnd_misc_close();
}

// The target is msg_panel itself, as the parts inside it do not take clicks.
void wnd_desktop::btn_log_clicked_event(lv_event_t* e) {
  if (target_checked(e))
    desk_of(e)->wnd_log_open();
  else
    desk_of(e)->wnd_misc_close();
}

// This button is not checkable; the state lives in full_screen. While the help window is open the
// flag is true, the press asks for false, and set_full_screen turns that back into true.
void wnd_desktop::btn_fullscreen_clicked_event(lv_event_t* e) {
  wnd_desktop* d = desk_of(e);
  d->set_full_screen(!d->full_screen);
}

// The message box, screenshots and power-off.
#include <arpa/inet.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "hardware/dev_disk.h"
#include "hardware/dev_snd.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "method/diag.h"
#include "method/disk_writer.h"
#include "method/fs.h"
#include "method/img_enc.h"
#include "method/logger.h"
#include "method/poweroff_mutex.h"
#include "method/sys_msg.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/platform.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/language/lg_pack.h"
#include "ui/wnd_desktop/wnd_desktop.h"
#include "ui/wnd_desktop/wnd_desktop_priv.h"

// Runs three jobs that start on the GUI thread. Queued system messages become one box at a time,
// closed by its timer or its button. A screenshot is rendered and copied here, then a detached
// worker encodes and writes it, with desk_snap_pct telling both sides who may touch the shared
// snap_attr. Power-off goes through a slide bar, unless the setting skips it, to a detached thread
// that waits for pending file work and then shuts the system down. The workers make no graphics
// calls.
lv_obj_t* wnd_desktop::msg_obj = nullptr;
// Null whenever the slide bar is not open; power_off_cancel_clicked relies on that.
lv_obj_t* wnd_desktop::power_off_wnd = nullptr;
// Both progress value and busy flag: 0 from just before the worker starts until it ends, 100 when
// a new screenshot may begin.
std::atomic<int> desk_snap_pct{100};

// The result is in network byte order. Malformed text gives 0, and so does the all-zero address,
// so a caller cannot tell the two apart.
uint32_t inet_addr_or_zero(const std::string& text) {
  struct in_addr a;
  return inet_pton(AF_INET, text.c_str(), &a) == 1 ? a.s_addr : 0;
}

namespace {

// What the GUI thread hands the screenshot worker. Filled before the worker starts; the GUI thread does
// not touch it again until desk_snap_pct is back at 100.
struct snap_attr_t {
  uint8_t format = 0;
  // Both pixel buffers are heap blocks that pass to the worker, which frees them; the GUI thread
  // frees them itself only when the worker could not be started.
  uint8_t* rgb_top = nullptr;
  uint8_t* rgb_bot = nullptr;
  uint32_t h_top = 0;
  uint32_t h_bot = 0;
  uint32_t width = 0;
  std::string path;
  std::string name;
};
// One instance is enough because snapshot_save refuses a second screenshot until the first is
// finished.
snap_attr_t snap_attr;

// Indexed by the picture format, so check that it is below 3 first.
const char* const snap_ext[3] = {".bmp", ".png", ".jpg"};

// Slide position from -50 (left end, cancel) to 50 (right end, power off); 0 means no slide. The
// pressing branch sets it and the draw branch reads it.
int bar_value = 0;

void theme_set(bool dark) {
  lv_disp_t* disp = lv_disp_get_default();
  lv_theme_t* th =
      lv_theme_kra_init(disp, lv_palette_darken(LV_PALETTE_BLUE, 1), lv_palette_main(LV_PALETTE_BLUE), dark);
  lv_disp_set_theme(disp, th);
}

// Renders at once instead of at the next refresh period, so the draw buffer already holds the new
// frame when this returns. Both layers above the screen are included, so open boxes and dialogs
// are redrawn too.
void redraw_all() {
  lv_obj_invalidate(lv_scr_act());
  lv_obj_invalidate(lv_layer_sys());
  lv_obj_invalidate(lv_layer_top());
  lv_refr_now(nullptr);
}

// Polls every 100 ms until whoever holds poweroff_mutex has finished, and never gives the mutex
// back, so work guarded by it cannot start during the shutdown.
void* power_off_thread(void*) {
  while (pthread_mutex_trylock(&misc::poweroff_mutex) != 0) usleep(100000);
  dev::snd::set_mute(false);
  dev::snd::set_volume(0);
  // The files handed to the disk writer go to the card first; a card that never answers holds the
  // power-off for a few seconds only, and what it did not take is told.
  if (!fs::disk_drain(std::chrono::seconds(5)))
    LOG_ERR("power-off: the card has not taken every file handed to it; the rest is lost\r\n");
  // Comes after the drain, so that files the disk writer has just put on the card are already
  // there.
  fs_sync_shell();
  plat::run({"/sbin/poweroff"});
  // The command may return before the system is down; the thread waits here, still holding the
  // mutex.
  for (;;) sleep(1);
  return nullptr;
}

}  // namespace

// ---- message box ---------------------------------------------------------------------------------------

void wnd_desktop::msg_task_handler() {
  // Each turn replaces the box of the turn before, so after several messages only the last one
  // built stays visible.
  while (msg_t* msg = sys_msg_get_latest()) {
    msgbox_build(msg->title ? msg->title : " ", msg->cont ? msg->cont : " ", 3000);
    sys_msg_del(msg);
    sys_msg_clean();
  }
}

// A dis_time of 0 keeps the box open until its button is pressed; otherwise it is the life of the
// box in ms. The timer is kept in the box's user data so that whatever closes the box first can
// also remove the timer.
void wnd_desktop::msgbox_build(std::string title, std::string str, uint32_t dis_time) {
  // Static because LVGL keeps the pointer to the button map and does not copy it.
  static const char* btns[] = {LV_SYMBOL_OK, ""};
  if (msg_obj) {
    // The timer goes before its box: firing later, it would close an object that no longer exists.
    if (auto* t = static_cast<lv_timer_t*>(lv_obj_get_user_data(msg_obj))) lv_timer_del(t);
    lv_msgbox_close(msg_obj);
    msg_obj = nullptr;
  }
  // The system layer lies above the top layer, so a message also shows over the power-off bar.
  lv_obj_t* box = lv_msgbox_create(lv_layer_sys(), title.c_str(), str.c_str(), btns, false);
  msg_obj = box;
  lv_obj_set_style_bg_opa(box, 178, 0);
  lv_obj_set_style_pad_gap(box, 10, 0);
  if (lv_obj_t* t = lv_msgbox_get_title(box)) lv_obj_set_style_text_font(t, window::font_primary, 0);
  if (lv_obj_t* t = lv_msgbox_get_text(box)) {
    lv_label_set_long_mode(t, LV_LABEL_LONG_WRAP);
    lv_obj_set_style_text_align(t, LV_TEXT_ALIGN_LEFT, 0);
    lv_obj_set_style_text_font(t, window::font_primary, 0);
  }
  if (lv_obj_t* b = lv_msgbox_get_btns(box)) lv_obj_set_height(b, 48);
  lv_obj_set_width(box, 420);
  lv_obj_set_style_border_width(box, 2, 0);
  lv_obj_set_style_border_color(box, window::color_lv_grey, 0);
  lv_obj_set_flex_align(box, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_START);
  lv_obj_align(box, LV_ALIGN_CENTER, 0, -50);
  // Stays null when there is no timeout, which tells the closing code that there is no timer to
  // delete.
  lv_obj_set_user_data(box, nullptr);
  if (dis_time != 0) {
    lv_timer_t* t = lv_timer_create(&wnd_desktop::msgbox_timer_timeout_event, dis_time, box);
    lv_obj_set_user_data(box, t);
  }
  lv_obj_add_event_cb(box, &wnd_desktop::msgbox_close_clicked_event, LV_EVENT_VALUE_CHANGED, nullptr);
}

void wnd_desktop::msgbox_timer_timeout_event(lv_timer_t* timer) {
  auto* box = static_cast<lv_obj_t*>(timer->user_data);
  // Cleared only if it still names this box, so that a newer box is not forgotten.
  if (box == msg_obj) msg_obj = nullptr;
  lv_msgbox_close(box);
  // LVGL timers repeat by default; deleting it here makes it fire once.
  lv_timer_del(timer);
}

void wnd_desktop::msgbox_close_clicked_event(lv_event_t* e) {
  // The event bubbles up from the button matrix, so the current target is the box and not the
  // button.
  lv_obj_t* box = lv_event_get_current_target(e);
  if (auto* t = static_cast<lv_timer_t*>(lv_obj_get_user_data(box))) lv_timer_del(t);
  lv_obj_set_user_data(box, nullptr);
  if (box == msg_obj) msg_obj = nullptr;
  lv_msgbox_close(box);
}

// ---- screenshots ----------------------------------------------------------------------------------------

int wnd_desktop::snapshot_save(uint8_t pic_fmt, uint8_t pic_inv, const char* name) {
  // The acquire pairs with the worker's last store: seeing 100 means the worker has finished with
  // snap_attr.
  if (desk_snap_pct.load(std::memory_order_acquire) <= 99) return -16;
  // Checked before any folder is made, because the name becomes part of the file path.
  if (name && fs::name_valid(name) != 0) {
    LOG_ERR("Screenshot name \"%s\" refused\r\n", name);
    return -22;
  }
  std::optional<_dev_disk_t> disk = dev_disk::get_udisk_writeable();
  if (!disk) disk = dev_disk::get_disk(0);
  if (!disk) {
    LOG_ERR("Create \"%s\" faild\r\n", "screenshot");
    return -1;
  }
  std::string folder = disk->path + "/" + parm_base::model() + "/screenshot";
  if (fs::create_dir_force(folder.c_str()) != 0) {
    LOG_ERR("Create \"%s\" faild\r\n", folder.c_str());
    return -1;
  }

  // One clock reading serves both the caption and the default file name, so the two agree.
  time_t now = desk_clock_now();
  struct tm tmv;
  localtime_r(&now, &tmv);
  char stamp[50];
  strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S", &tmv);
  uint8_t* top = window::top_rgb_get(stamp);
  // Zeroed, so the lower part has defined contents even if the draw buffer cannot be copied below.
  auto* bot = static_cast<uint8_t*>(std::calloc(1, SCR_W * SCR_H * 4));
  if (!top || !bot) {
    std::free(top);
    std::free(bot);
    Logger::sys_add(Logger::Err, lg_get_log_str(LOG_SNP_FAILD));
    return -12;
  }
  if (pic_inv) theme_set(false);
  redraw_all();
  lv_disp_t* disp = lv_disp_get_default();
  lv_disp_draw_buf_t* db = disp->driver->draw_buf;
  // The draw buffer's size counts pixels while the copy counts bytes, 4 per pixel. A buffer
  // smaller than the screen never holds a whole frame and is not copied.
  if (db && db->buf_act && db->size >= SCR_W * SCR_H) std::memcpy(bot, db->buf_act, SCR_W * SCR_H * 4);
  // Only after the copy does the dark theme return, and the second redraw removes the light frame
  // from the display.
  if (pic_inv) {
    theme_set(true);
    redraw_all();
  }

  // Uses hyphens where the caption has slashes and colons: a slash would split the path, and FAT
  // volumes reject colons.
  char file_name[40];
  strftime(file_name, sizeof(file_name), "%Y%m%d-%H-%M-%S", &tmv);
  snap_attr.format = pic_fmt;
  snap_attr.width = SCR_W;
  snap_attr.h_top = TOP_RGB_H;
  snap_attr.h_bot = SCR_H;
  snap_attr.rgb_top = top;
  snap_attr.rgb_bot = bot;
  snap_attr.name = name ? name : file_name;
  snap_attr.path = folder;
  // Set before the thread starts; set later, it could overwrite the worker's final 100 and block
  // every further screenshot.
  desk_snap_pct.store(0, std::memory_order_release);

  pthread_t t;
  int rc = pthread_create(&t, nullptr, &wnd_desktop::snapshot_save_thread, &snap_attr);
  // No worker took the buffers over, so they are freed here, and the busy mark is lifted so the
  // next attempt is accepted.
  if (rc != 0) {
    std::free(top);
    std::free(bot);
    snap_attr.rgb_top = snap_attr.rgb_bot = nullptr;
    desk_snap_pct.store(100, std::memory_order_release);
    return -rc;
  }
  pthread_detach(t);

  const lg_item_t& item = lg_get_msg_item(MSG_SNP_IN);
  std::string full = folder + "/" + snap_attr.name + (pic_fmt < 3 ? snap_ext[pic_fmt] : "");
  // Drops the disk's mount path for display: with the disk at /mnt/sd, /mnt/sd/M/screenshot/a.png
  // is shown as /M/screenshot/a.png.
  std::string rel = full.compare(0, disk->path.size(), disk->path) == 0 ? full.substr(disk->path.size()) : "";
  std::string title = item.name.empty() ? "" : item.name[0];
  std::string content = (item.sub_name.empty() ? "" : item.sub_name[0]) + ":\n" + disk->label + ": " + rel;
  new dialog_progress_bar(title, content, &desk_snap_pct, nullptr, nullptr);
  // Success means only that the worker is running; a later encoding or writing failure appears in
  // the system log.
  return 0;
}

void* wnd_desktop::snapshot_save_thread(void* d) {
  auto* a = static_cast<snap_attr_t*>(d);
  uint8_t* buf = nullptr;
  uint32_t size = 0;
  if (a->format <= 2) {
    std::string file = a->path + "/" + a->name + snap_ext[a->format];
    if (a->format == 1)
      buf = img_encode_png(32, a->width, a->h_top, a->h_bot, a->rgb_top, a->rgb_bot, &size);
    else if (a->format == 0)
      buf = img_encode_bmp(32, a->width, a->h_top, a->h_bot, a->rgb_top, a->rgb_bot, &size);
    else
      buf = img_encode_jpeg(32, a->width, a->h_top, a->h_bot, a->rgb_top, a->rgb_bot, &size, 100);
    // The raw frames are released before the slow disk write, which needs only the encoded
    // picture.
    std::free(a->rgb_top);
    std::free(a->rgb_bot);
    a->rgb_top = a->rgb_bot = nullptr;
    // A write that did not reach the disk is reported like an encoder failure.
    if (buf && save_to_file(file, buf, size) != (int64_t)size) {
      std::free(buf);
      buf = nullptr;
    }
  } else {
    // An unknown format encodes nothing, so buf stays null and the failure is logged below.
    std::free(a->rgb_top);
    std::free(a->rgb_bot);
    a->rgb_top = a->rgb_bot = nullptr;
  }
  if (buf)
    std::free(buf);
  else
    Logger::sys_add(Logger::Err, lg_get_log_str(LOG_SNP_FAILD));
  // Keeps the busy state for another second, during which a new screenshot still gets -16.
  sleep(1);
  // Must stay the last step: from here on the GUI thread may refill snap_attr.
  desk_snap_pct.store(100, std::memory_order_release);
  return nullptr;
}

// ---- power-off ---------------------------------------------------------------------------------------------

void wnd_desktop::power_off_confirm() {
  parm_system* sys = window::parm_sys.load(std::memory_order_acquire);
  if (!sys) return;
  // With confirmation turned off, power-off starts at once, without the bar.
  if (sys->sys_copy().power_off_confirm == 0) {
    power_off_exec();
    return;
  }
  static lv_obj_t* pwr_off_img[4];
  static lv_obj_t* pwr_off_lab[2];
  // A completed slide deletes the bar without resetting this value, so a new bar would otherwise
  // open already filled.
  bar_value = 0;
  // Overwrites the pointer, so an open bar must be removed first; key_deal does that through
  // desk_clear. The full-size object also keeps touches from reaching the windows below.
  power_off_wnd = lv_obj_create(lv_layer_top());
  lv_obj_remove_style_all(power_off_wnd);
  lv_obj_clear_flag(power_off_wnd, LV_OBJ_FLAG_IGNORE_LAYOUT);
  lv_obj_set_style_bg_color(power_off_wnd, window::color_black, 0);
  lv_obj_set_style_bg_opa(power_off_wnd, 153, 0);
  lv_obj_set_size(power_off_wnd, LV_PCT(100), LV_PCT(100));

  lv_obj_t* bar = lv_obj_create(power_off_wnd);
  lv_obj_set_size(bar, 1000, 100);
  lv_obj_set_style_bg_color(bar, window::color_lv_grey, 0);
  lv_obj_set_style_bg_opa(bar, 204, 0);
  // The grey text does not read on the grey bar; white does (on its cells too).
  lv_obj_set_style_text_color(bar, lv_color_white(), 0);
  lv_obj_set_style_pad_all(bar, 0, 0);
  lv_obj_center(bar);
  lv_obj_clear_flag(bar, LV_OBJ_FLAG_SCROLLABLE);

  const char* cell_sym[2] = {LV_SYMBOL_CLOSE, LV_SYMBOL_POWER};
  const lv_align_t cell_align[2] = {LV_ALIGN_LEFT_MID, LV_ALIGN_RIGHT_MID};
  for (int i = 0; i < 2; i++) {
    lv_obj_t* cell = lv_obj_create(bar);
    lv_obj_set_size(cell, 60, LV_PCT(100));
    lv_obj_align(cell, cell_align[i], 0, 0);
    lv_obj_set_style_bg_color(cell, window::color_lv_grey, 0);
    lv_obj_set_style_text_color(cell, lv_color_white(), 0);
    lv_obj_set_style_border_width(cell, 0, 0);
    // Touches on the end cells must reach the bar itself, whose handler follows the slide.
    lv_obj_clear_flag(cell, (lv_obj_flag_t)(LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE));
    pwr_off_img[i] = lv_label_create(cell);
    lv_obj_set_style_text_font(pwr_off_img[i], &lv_font_montserrat_32, 0);
    lv_label_set_text(pwr_off_img[i], cell_sym[i]);
    lv_obj_center(pwr_off_img[i]);
  }
  // Creation order matters: the cells are children 0 and 1, these arrows 2 and 3, the texts 4 and
  // 5. The bar's handler hides the hints by those indices.
  const char* arrow_sym[2] = {LV_SYMBOL_LEFT, LV_SYMBOL_RIGHT};
  for (int i = 0; i < 2; i++) {
    pwr_off_img[2 + i] = lv_label_create(bar);
    lv_obj_set_style_text_font(pwr_off_img[2 + i], &lv_font_montserrat_32, 0);
    lv_label_set_text(pwr_off_img[2 + i], arrow_sym[i]);
    lv_obj_align(pwr_off_img[2 + i], LV_ALIGN_CENTER, i == 0 ? -80 : 80, 0);
  }
  const lg_item_t* item = lg_get_item(LG_MOD_GEN, LG_GEN_MISC, 0);
  for (int i = 0; i < 2; i++) {
    pwr_off_lab[i] = lv_label_create(bar);
    lv_obj_set_width(pwr_off_lab[i], 200);
    lv_obj_set_style_text_font(pwr_off_lab[i], window::font_second, 0);
    lv_obj_set_style_text_align(pwr_off_lab[i], i == 0 ? LV_TEXT_ALIGN_RIGHT : LV_TEXT_ALIGN_LEFT, 0);
    lv_obj_align(pwr_off_lab[i], LV_ALIGN_CENTER, i == 0 ? -200 : 200, 0);
    lv_label_set_text(pwr_off_lab[i], item && item->sub_name.size() > (size_t)i ? item->sub_name[i].c_str() : "");
  }
  // All events are requested because one handler deals with pressing, release and drawing.
  lv_obj_add_event_cb(bar, &wnd_desktop::power_off_bar_clicked, LV_EVENT_ALL, nullptr);
}

// Ignores its event, so it can be called directly with null, and does nothing when no bar is open.
void wnd_desktop::power_off_cancel_clicked(lv_event_t* e) {
  (void)e;
  if (!power_off_wnd) return;
  lv_obj_del(power_off_wnd);
  power_off_wnd = nullptr;
}

void wnd_desktop::power_off_bar_clicked(lv_event_t* e) {
  lv_obj_t* bar = lv_event_get_current_target(e);
  lv_event_code_t code = lv_event_get_code(e);
  auto hints_show = [bar](bool show) {
    for (uint32_t i = 2; i < 6 && i < lv_obj_get_child_cnt(bar); i++) {
      if (show)
        lv_obj_clear_flag(lv_obj_get_child(bar, (int32_t)i), LV_OBJ_FLAG_HIDDEN);
      else
        lv_obj_add_flag(lv_obj_get_child(bar, (int32_t)i), LV_OBJ_FLAG_HIDDEN);
    }
  };
  if (code == LV_EVENT_RELEASED) {
    // Letting go before either threshold returns the bar to its resting look, and nothing is
    // triggered.
    bar_value = 0;
    lv_obj_invalidate(bar);
    hints_show(true);
  } else if (code == LV_EVENT_PRESSING) {
    lv_indev_t* indev = lv_event_get_indev(e);
    // Keys and encoders can press too, but they have no position to follow.
    if (!indev || lv_indev_get_type(indev) != LV_INDEV_TYPE_POINTER) return;
    lv_point_t p;
    lv_indev_get_point(indev, &p);
    lv_coord_t w = lv_obj_get_width(bar);
    lv_coord_t half = w / 2;
    if (half <= 0) return;
    // Scales the distance from the centre to 50 per half: on the 1000-pixel bar, a finger 300
    // pixels right of centre gives 300 * 50 / 500 = 30.
    bar_value = (p.x - (bar->coords.x1 + half)) * 50 / half;
    if (bar_value > 50) bar_value = 50;
    if (bar_value < -50) bar_value = -50;
    hints_show(bar_value == 0);
    lv_obj_invalidate(bar);
    // The threshold is reached at 47, which is 470 of the 500 pixels from the centre. The bar is
    // deleted in both branches, so nothing after them may use it.
    if (bar_value < -46) {
      power_off_cancel_clicked(nullptr);
    } else if (bar_value > 46) {
      power_off_cancel_clicked(nullptr);
      power_off_exec();
    }
  } else if (code == LV_EVENT_DRAW_POST_END) {
    if (bar_value == 0) return;
    const lv_area_t* clip = lv_event_get_clip_area(e);
    lv_coord_t w = lv_obj_get_width(bar);
    lv_coord_t cx = bar->coords.x1 + w / 2;
    // Turns the position back into pixels: 30 on a 1000-pixel bar gives 300, so the fill ends at
    // the finger.
    lv_coord_t len = (lv_coord_t)(std::abs(bar_value) * w / 100);
    lv_area_t a = {bar_value < 0 ? cx - len : cx, bar->coords.y1, bar_value < 0 ? cx : cx + len, bar->coords.y2};
    lv_draw_rect_dsc_t rd;
    lv_draw_rect_dsc_init(&rd);
    rd.radius = 0;
    rd.bg_color = window::color_lv_grey;
    rd.bg_opa = 204;
    lv_draw_rect(&a, clip, &rd);
    const char* sym = bar_value < 0 ? LV_SYMBOL_LEFT : LV_SYMBOL_RIGHT;
    lv_point_t sz;
    lv_txt_get_size(&sz, sym, &lv_font_montserrat_32, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    // The arrow is left out until the fill is wide enough to hold it with its 16-pixel margin.
    if (lv_area_get_width(&a) <= sz.x + 16) return;
    lv_draw_label_dsc_t ld;
    lv_draw_label_dsc_init(&ld);
    ld.font = &lv_font_montserrat_32;
    ld.color = bar_value < 0 ? window::color_green : window::color_red;
    lv_coord_t y1 = (a.y1 + a.y2) / 2 - sz.y / 2;
    // Keeps the arrow 16 pixels inside the moving end of the fill, so it travels with the finger.
    lv_coord_t x1 = bar_value < 0 ? a.x1 + 16 : a.x2 - 16 - sz.x;
    lv_area_t la = {x1, y1, x1 + sz.x, y1 + sz.y};
    lv_draw_label(&la, clip, &ld, sym, nullptr);
  }
}

int wnd_desktop::power_off_exec() {
  wnd_desktop* d = instance;
  if (d && d->timer_ref) lv_timer_pause(d->timer_ref);
  if (d) {
    if (wnd_base* m = d->window_misc.load()) m->set_enable(false);
  }
  parm_system* sys = window::parm_sys.load(std::memory_order_acquire);
  // Settings are written back before the thread exists that will shut the system down.
  if (sys) sys->stored_param_write(false);
  // Static because the dialog keeps using its address after this function returns. Nothing here
  // raises it, so the dialog shows 0 until the system goes down.
  static std::atomic<int> cpl_pct{0};
  const lg_item_t* item = lg_get_item(LG_MOD_GEN, LG_GEN_MISC, 0);
  new dialog_progress_bar(item && !item->name.empty() ? item->name[0] : "", &cpl_pct, nullptr, nullptr);
  pthread_t t;
  int rc = pthread_create(&t, nullptr, &power_off_thread, nullptr);
  if (rc != 0) {
    // Nobody would ever finish the dialog, which blocks the keypads: close it and resume the refresh.
    delete dialog_progress_bar::instance;
    if (d && d->timer_ref) lv_timer_resume(d->timer_ref);
    return -rc;
  }
  pthread_detach(t);
  return 0;
}

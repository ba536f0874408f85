// The desktop's construction, the start-up hand-shake with the HardInit thread, the splash screen, the
// screen skeleton and the GUI loop.
#include "ui/wnd_desktop/wnd_desktop.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/dev_input_module.h"
#include "measure/mtd_meas.h"
#include "method/diag.h"
#include "method/img_load.h"
#include "method/ipc.h"
#include "method/logger.h"
#include "method/misc.h"
#include "parameter/parm_system/parm_system.h"
#include "physics/fpga_dev.h"
#include "platform/platform.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/base/wnd_mode.h"
#include "ui/wnd_desktop/wnd_desktop_priv.h"

// Set by construct and cleared by the destructor; the HardInit thread reaches param_init through
// it.
wnd_desktop* wnd_desktop::instance = nullptr;
std::atomic<wnd_mode*> wnd_desktop::mode_wnd{nullptr};
std::atomic<bool> wnd_desktop::rebuilding{false};

bool wnd_desktop::lock_mode_unless_rebuilding() { return wnd_mode::mode_lock().lock_unless(mode_rebuilding); }
// Set to 0 before the HardInit thread starts and to 100 when it has finished, so the splash treats
// 0 as "still running". It has static storage because a detached thread writes to it through a
// pointer.
std::atomic<int> desk_hard_init_pct{0};

// A replaceable function that runs on the HardInit thread. It must not return null: the
// constructor waits for a non-null parm_sys, and the GUI thread dereferences it right after the
// splash.
std::function<parm_system*(int)> wnd_desktop::hardware_init_body = [](int init) -> parm_system* {
  // The device exists before the parameter model reads the instrument's identity from it.
  (void)mtd_meas::get_fpga_dev();
  return new parm_system(init);
};

namespace {

// Starts a detached thread; the creation result.
int start_detached(void* (*fn)(void*), void* arg) {
  pthread_t t;
  int rc = pthread_create(&t, nullptr, fn, arg);
  // pthread_create returns the error number itself and does not set errno; it is negated here, so
  // EAGAIN comes back as -EAGAIN and success as 0.
  if (rc != 0) return -rc;
  pthread_detach(t);
  return 0;
}

// A flex container without decoration.
lv_obj_t* plain_column(lv_obj_t* parent) {
  lv_obj_t* o = lv_obj_create(parent);
  lv_obj_set_style_pad_all(o, 0, 0);
  lv_obj_set_style_pad_gap(o, 0, 0);
  lv_obj_set_style_border_width(o, 0, 0);
  lv_obj_set_flex_flow(o, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(o, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  lv_obj_clear_flag(o, LV_OBJ_FLAG_SCROLLABLE);
  return o;
}

}  // namespace

void desk_log_traverse(void* d, const Logger::log_t* log, uint32_t idx) {
  (void)idx;
  std::string date, time;
  misc::time_fmt(&log->time, date, time);
  // A null tag or text becomes an empty string, because appending a null char pointer to a
  // std::string is undefined.
  std::string line = date + " " + time + "\t[" + (log->tag ? log->tag : "") + "] : " + (log->cont ? log->cont : "") +
                     "\n";
  lv_textarea_add_text(static_cast<lv_obj_t*>(d), line.c_str());
}

// A variable so that the thread's entry can be exchanged. A replacement still has to get parm_sys
// published, or the constructor that started it waits forever.
void* (*wnd_desktop::gui_thread_entry)(void*) = &wnd_desktop::thread_loop_func;

wnd_desktop::wnd_desktop(int init) : wnd_base(nullptr) {
  // Has to precede the thread, which uses instance and param_init as soon as it runs.
  construct(init);
  pthread_t t;
  int rc = pthread_create(&t, nullptr, gui_thread_entry, this);
  if (rc != 0) {
    std::fprintf(stderr, "krax: the GUI thread cannot start (error %d)\n", rc);
    std::exit(1);
  }
  while (!window::parm_sys.load(std::memory_order_acquire)) sleep(1);
}

// Only sets the members: no GUI thread is started and nothing waits for parm_sys.
wnd_desktop::wnd_desktop(int init, no_thread_t) : wnd_base(nullptr) { construct(init); }

void wnd_desktop::construct(int init) {
  param_init = init;
  full_screen = false;
  window_misc = nullptr;
  mode_wnd.store(nullptr, std::memory_order_release);
  instance = this;
}

namespace {
void picture_release(const void*& src) {
  // Only a variable source is a descriptor in memory that can be freed; a file path or symbol is
  // not. The reference is then cleared, so a second call does nothing.
  if (src && lv_img_src_get_type(src) == LV_IMG_SRC_VARIABLE) lv_img_free((lv_img_dsc_t*)src);
  src = nullptr;
}
}  // namespace

wnd_desktop::~wnd_desktop() {
  // The exchange empties the shared pointer before the object is deleted, so a later load finds
  // null and not a deleted window.
  if (wnd_base* m = window_misc.exchange(nullptr)) delete m;
  wnd_meas_close();
  power_off_cancel_clicked(nullptr);
  if (msg_obj) {
    // The box carries its timer as user data. The timer goes first, as it could otherwise fire for
    // a box that no longer exists.
    if (auto* t = static_cast<lv_timer_t*>(lv_obj_get_user_data(msg_obj))) lv_timer_del(t);
    lv_msgbox_close(msg_obj);
    msg_obj = nullptr;
  }
  if (timer_ref) lv_timer_del(timer_ref);
  lv_obj_t* scr = lv_scr_act();
  // The active screen belongs to the library and has to survive the desktop. It is taken off the
  // list, its two callbacks are removed by hand and its children are deleted; the remaining list
  // entries then name deleted objects, so the list is emptied too.
  if (!wnd.empty() && wnd.front() == scr) {
    wnd.erase(wnd.begin());
    lv_obj_remove_event_cb(scr, &wnd_desktop::desk_key_clicked_event_cb);
    lv_obj_remove_event_cb(scr, &wnd_desktop::desk_key_longpressed_event_cb);
    lv_obj_clean(scr);
    main_panel = menu_panel = nullptr;
    wnd.clear();
  }
  // Freed after the screen has been cleaned, since image widgets keep pointing at their
  // descriptors.
  for (const void*& p : img_dsc_func) picture_release(p);
  for (const void*& p : img_dsc_fullscreen) picture_release(p);
  for (const void*& p : img_dsc_logo) picture_release(p);
  if (instance == this) instance = nullptr;
}

void* wnd_desktop::thread_loop_func(void* d) {
  pthread_setname_np(pthread_self(), "wnd_desktop");
  pthread_detach(pthread_self());
  static_cast<wnd_desktop*>(d)->thread_loop_func();
  return nullptr;
}

void wnd_desktop::thread_loop_func() {
  LOG_INF("startup ui thread\r\n");
  // The library's timers and input reading run on the program's millisecond tick.
  lv_tick_set_source([]() -> uint32_t { return static_cast<uint32_t>(tick_get_ms()); });
  window::init();
  // Returns only once the percentage is no longer 0, and the HardInit thread stores parm_sys
  // before that, so the load below finds the pointer set.
  hardware_init();
  parm_system* sys = window::parm_sys.load(std::memory_order_acquire);
  dev_input_module::init();
  dev_input_module::enable_input(!parm_base::dev_status.remote_lock);
  dev_input_module::enable_touch(!parm_base::dev_status.touch_lock);
  // The language is set before the screen skeleton is built, so that widgets can take their texts
  // in it from the start.
  window::set_lg(static_cast<lg_type_t>(sys->app_parm->sys.language));
  wnd_distribution();
  timer_ref = lv_timer_create(&wnd_desktop::timer_loop_func, 100, this);
  parm_base::event_add(PARM_EVENT_MODE_CHANGE);
  for (;;) {
    // Read before the pass and handed to the wait below, so that a message sent during the pass
    // counts as new and is not slept through.
    const uint64_t sent = ipc_msg_sent_count();
    gui_pass();
    const uint32_t pause = idle_pause_ms();
    if (pause > k_pass_pause_ms) {
      ipc_msg_sent_wait(sent, static_cast<int>(pause));
    } else {
      usleep(k_pass_pause_ms * 1000);
    }
  }
}

namespace {
std::mutex posted_lock;
std::vector<std::function<void()>> posted;
}  // namespace

// The function is queued under the lock and runs at the start of a later gui_pass, on the thread
// that runs the pass. Whatever it captures must still be alive then.
void wnd_desktop::post(std::function<void()> f) {
  std::lock_guard<std::mutex> g(posted_lock);
  posted.push_back(std::move(f));
}

size_t wnd_desktop::posted_count() {
  std::lock_guard<std::mutex> g(posted_lock);
  return posted.size();
}

uint32_t wnd_desktop::idle_pause_ms() const {
  constexpr uint32_t k_idle_after_ms = 1000;
  constexpr uint32_t k_idle_pause_ms = 20;
  wnd_mode* w = get_mode_wnd();
  mtd_meas* e = w ? w->mtd_meas_p.load(std::memory_order_acquire) : nullptr;
  if (!e || e->get_run_state() <= MEAS::SINGLE) return k_pass_pause_ms;
  // The longer pause needs a full second without a result, without input and without a running
  // animation. With the last result 400 ms ago the short pause stays; after 1500 ms of complete
  // quiet the pause becomes 20 ms.
  if (tick_get_ms() - w->last_result_ms() < k_idle_after_ms) return k_pass_pause_ms;
  if (lv_disp_get_inactive_time(nullptr) < k_idle_after_ms || lv_anim_count_running() != 0) return k_pass_pause_ms;
  return k_idle_pause_ms;
}

void wnd_desktop::gui_pass() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> g(posted_lock);
    // The queue is swapped out under the lock and run after its release. A function that itself
    // calls post would otherwise block on the mutex; its addition now waits for the next pass.
    work.swap(posted);
  }
  for (auto& f : work) f();
  dev_input_module::task_handler();
  sys_event_deal();
  msg_task_handler();
  if (wnd_mode* w = get_mode_wnd()) {
    if (w->mtd_ctrl() == 0) w->get_mtd_data();
  }
  mtd_msg_deal(nullptr, 0);
  // Comes after the results have been fetched, so new data can be drawn in the same pass.
  lv_task_handler();
  // A copy asked for shows the settings in force, not those of the last 100 ms refresh (timer_loop_func),
  // and no progress box whose work has ended by then.
  window::sc_data_save([this] {
    refresh();
    dialog_progress_bar::poll_now();
  });
}

void* wnd_desktop::hardware_init_task(void* p) {
  pthread_setname_np(pthread_self(), "HardInit");
  auto* pct = static_cast<std::atomic<int>*>(p);
  int init = instance ? instance->param_init : 0;
  parm_system* sys = hardware_init_body(init);
  // The pointer first: the main thread waits for it, the splash for the percentage.
  window::parm_sys.store(sys, std::memory_order_release);
  pct->store(100, std::memory_order_release);
  return nullptr;
}

void wnd_desktop::hardware_init() {
  std::atomic<int>& cpl_pct = desk_hard_init_pct;
  // Must be reset before the thread starts; an old 100 would end the splash loop at once, before
  // parm_sys is set.
  cpl_pct.store(0);
  lv_obj_t* scr = lv_scr_act();
  lv_obj_set_size(scr, SCR_W, SCR_H);
  lv_obj_set_style_max_width(scr, SCR_W, 0);
  lv_obj_set_style_max_height(scr, SCR_H, 0);
  lv_obj_clear_flag(scr, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_flex_flow(scr, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_style_pad_all(scr, 10, 0);
  lv_obj_set_style_pad_row(scr, 20, 0);
  lv_obj_clean(scr);

  std::string logo_path = plat::path("/home/root/resource/images/png_orvel_logo.png");
  lv_img_dsc_t* logo = lv_img_build_from_png(logo_path.c_str(), nullptr);
  if (logo) {
    lv_obj_t* img = lv_img_create(scr);
    lv_img_set_src(img, logo);
  } else {
    LOG_ERR("Logo Image File Missing\r\n");
  }
  lv_obj_t* ta = lv_textarea_create(scr);
  lv_obj_set_size(ta, LV_PCT(100), LV_PCT(100));
  lv_obj_set_style_text_font(ta, &ft_weimihei_unicode_16, 0);
  lv_obj_set_style_border_width(ta, 0, 0);
  lv_textarea_set_text(ta, "");

  if (start_detached(&wnd_desktop::hardware_init_task, &cpl_pct) != 0) {
    std::fprintf(stderr, "krax: the HardInit thread cannot start\n");
    std::exit(1);
  }
  // A short grace period: an initialization that finishes within these 200 ms shows no progress
  // box at all.
  usleep(200000);
  if (cpl_pct.load(std::memory_order_acquire) == 0) {
    new dialog_progress_bar("Hardware Initialization", &cpl_pct, nullptr, nullptr);
    if (dialog_progress_bar::instance && dialog_progress_bar::instance->get_wnd())
      lv_obj_set_style_bg_opa(dialog_progress_bar::instance->get_wnd(), LV_OPA_10, 0);
  }
  bool log_seen = false;
  while (cpl_pct.load(std::memory_order_acquire) == 0) {
    if (Logger* log = fpga_dev::log.load(std::memory_order_acquire)) {
      log_seen = true;
      usleep(1000);
      log->traverse(true, [ta](void*, Logger::log_t* e, int pos) { desk_log_traverse(ta, e, (uint32_t)pos); }, nullptr);
      // Removes the lines just copied to the text area, which the next round would otherwise add
      // again.
      log->clean();
    }
    lv_task_handler();
    // A remote reader asking for the screen meanwhile gets the splash.
    window::sc_data_save();
    usleep(5000);
  }
  // One more round: the dialog polls the percentage and closes, the log's last lines are dropped.
  lv_task_handler();
  lv_obj_clean(scr);
  if (Logger* log = fpga_dev::log.load(std::memory_order_acquire); log_seen && log) log->clean();
  // Only after the screen has been cleaned, because the image widget used this descriptor.
  if (logo) lv_img_free(logo);
}

void wnd_desktop::wnd_distribution() {
  lv_obj_t* layers[2] = {lv_layer_sys(), lv_layer_top()};
  for (lv_obj_t* l : layers) {
    lv_obj_set_size(l, SCR_W, SCR_H);
    lv_obj_set_style_max_width(l, SCR_W, 0);
    lv_obj_set_style_max_height(l, SCR_H, 0);
    lv_obj_clear_flag(l, LV_OBJ_FLAG_SCROLLABLE);
  }
  lv_obj_t* scr = lv_scr_act();
  lv_coord_t hor = lv_disp_get_hor_res(nullptr), ver = lv_disp_get_ver_res(nullptr);
  lv_obj_set_size(scr, hor, ver);
  // The reversed row puts the first child, the menu panel, at the right edge with its border on
  // the left. The measurement column grows into the rest: a width of 1000 leaves it 750 beside the
  // menu's 250.
  lv_obj_set_flex_flow(scr, LV_FLEX_FLOW_ROW_REVERSE);
  lv_obj_set_flex_align(scr, LV_FLEX_ALIGN_END, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_START);
  lv_obj_set_style_pad_all(scr, 0, 0);
  lv_obj_set_style_pad_gap(scr, 0, 0);
  lv_obj_set_style_max_width(scr, hor, 0);
  lv_obj_set_style_max_height(scr, ver, 0);
  lv_obj_clear_flag(scr, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_add_flag(scr, LV_OBJ_FLAG_USER_3);

  menu_panel = plain_column(scr);
  lv_obj_set_style_border_side(menu_panel, LV_BORDER_SIDE_LEFT, 0);
  lv_obj_set_size(menu_panel, 250, LV_PCT(100));

  lv_obj_t* meas = plain_column(scr);
  lv_obj_set_height(meas, LV_PCT(100));
  lv_obj_set_flex_grow(meas, 1);
  lv_obj_add_flag(meas, LV_OBJ_FLAG_USER_3);

  main_panel = plain_column(meas);
  lv_obj_set_width(main_panel, LV_PCT(100));
  // Takes the height that the 70-pixel status bar leaves over.
  lv_obj_set_flex_grow(main_panel, 1);
  lv_obj_add_flag(main_panel, LV_OBJ_FLAG_USER_3);

  sta_panel = lv_obj_create(meas);
  lv_obj_set_style_pad_all(sta_panel, 0, 0);
  lv_obj_set_style_pad_hor(sta_panel, 6, 0);
  lv_obj_set_style_pad_gap(sta_panel, 6, 0);
  lv_obj_set_style_border_width(sta_panel, 1, 0);
  lv_obj_set_style_border_side(sta_panel, LV_BORDER_SIDE_TOP, 0);
  lv_obj_set_size(sta_panel, LV_PCT(100), 70);
  lv_obj_clear_flag(sta_panel, LV_OBJ_FLAG_SCROLLABLE);
  lv_obj_set_flex_flow(sta_panel, LV_FLEX_FLOW_ROW);
  lv_obj_set_flex_align(sta_panel, LV_FLEX_ALIGN_START, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
  sta_panel_build(sta_panel);

  // The screen has to be added first, since the destructor recognizes it as the front entry of the
  // list.
  add_wnd(scr);
  add_wnd(main_panel);
  add_wnd(menu_panel);
  lv_obj_add_event_cb(scr, &wnd_desktop::desk_key_clicked_event_cb, LV_EVENT_KEY, this);
  lv_obj_add_event_cb(scr, &wnd_desktop::desk_key_longpressed_event_cb, LV_EVENT_LONG_PRESSED, this);
}

void wnd_desktop::timer_loop_func(lv_timer_t* t) {
  auto* w = static_cast<window*>(t->user_data);
  if (w) w->refresh();
}

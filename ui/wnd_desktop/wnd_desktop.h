// The desktop: the one top-level window and the GUI thread that owns the graphics library.
//
// The constructor (main thread) starts the GUI thread "wnd_desktop" and returns once the "HardInit"
// thread has published the system-parameter object. The GUI thread shows the splash screen while
// HardInit works, builds the screen skeleton (menu column at the right, main panel, 70-pixel status
// panel), starts the 100 ms refresh timer and raises event 4 so that its first pass opens the stored
// mode's window; then it runs one pass every 5 ms: input hot-plug, parameter events and the block's
// write-back, the pop-up message, the mode window's settings and result, the engine-to-GUI queue, the
// library's task handler and the screen copy.
//
// The desktop also owns key dispatch, window switching (one mode window, at most one auxiliary window),
// the status panel, the message box, screenshots and power-off (wnd_desktop_*.cpp).
//
// Threads: everything here runs on the GUI thread except the constructor (main thread), get_mode_wnd and
// get_misc_wnd (any thread; the mode window only under wnd_mode::mode_lock()), set_language's argument
// check, and the workers (HardInit, screenshot, power-off), which never call the graphics library.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "lvgl.h"
#include "parameter/param_storager/parm_app.h"
#include "ui/base/wnd_base.h"

class parm_system;
class wnd_mode;

class wnd_desktop : public wnd_base {
 public:
  // param_init: the start-up option (1 with -e), handed to the system-parameter object. Starts the GUI
  // thread and returns once window::parm_sys is published. A thread that cannot be started is reported
  // and the process ends with status 1: nothing else would ever publish the object.
  explicit wnd_desktop(int param_init);
  // Tests: the desktop without its threads. The caller has initialised the graphics library and
  // published the system-parameter object; it calls wnd_distribution and drives gui_pass itself.
  struct no_thread_t {};
  wnd_desktop(int param_init, no_thread_t);
  // The program never deletes its desktop. Tests do: the windows it opened, its pictures and timers go,
  // and the screen is left empty.
  ~wnd_desktop() override;

  void refresh() override;

  // ---- start-up and the loop (GUI thread) --------------------------------------------------------------
  static void* thread_loop_func(void* d);
  void thread_loop_func();
  // The entry the constructor starts the GUI thread with (tests replace it).
  static void* (*gui_thread_entry)(void* d);
  // The splash screen until HardInit published the system-parameter object.
  static void hardware_init();
  static void* hardware_init_task(void* p);
  // What HardInit does: obtain the FPGA device and build the system-parameter object. Tests replace it.
  static std::function<parm_system*(int param_init)> hardware_init_body;
  void wnd_distribution();
  static void timer_loop_func(lv_timer_t* t);
  // One pass of the loop, without the sleep.
  void gui_pass();
  // Any thread: f runs on the GUI thread at the start of its next pass, in the order posted. For work only
  // the GUI thread may do on objects another thread found open (deleting a window).
  static void post(std::function<void()> f);
  // The posted work not yet run.
  static size_t posted_count();
  // The loop's pause after a pass, in ms: 5 while anything moves; 20 once the sweep is held, no new
  // result came for a second, nobody touched the panel for a second and nothing is animated. That wait
  // ends at once when any message is sent inside the program (a remote command, the engine).
  uint32_t idle_pause_ms() const;

  // ---- events and engine messages ------------------------------------------------------------------
  void sys_event_deal();
  int mtd_msg_deal(void* buff, size_t size);
  // 0, or -22 for a language above 2.
  static int set_language(uint8_t lg);

  // ---- status panel -----------------------------------------------------------------------------------
  void sta_panel_build(lv_obj_t* parent);
  void btns_panel_build(lv_obj_t* parent);
  void msg_panel_build(lv_obj_t* parent);
  void icon_panel_build(lv_obj_t* parent);
  void sta_panel_refresh();
  // Hides (true) or shows the soft-key column; it stays hidden while the help window is open.
  void set_full_screen(bool full);
  lv_obj_t* menu_panel_obj() const { return menu_panel; }
  static void btn_screenshot_clicked_event(lv_event_t* e);
  static void btn_fs_clicked_event(lv_event_t* e);
  static void btn_sys_clicked_event(lv_event_t* e);
  static void btn_help_clicked_event(lv_event_t* e);
  static void btn_save_clicked_event(lv_event_t* e);
  static void btn_log_clicked_event(lv_event_t* e);
  static void btn_fullscreen_clicked_event(lv_event_t* e);

  // ---- windows and keys ---------------------------------------------------------------------------
  void wnd_meas_open(MODE mode);
  void wnd_meas_close();
  void wnd_misc_close();
  void wnd_files_open(std::string disk, std::string path);
  void wnd_system_open();
  void wnd_help_open();
  void wnd_save_open();
  void wnd_log_open();
  // The open mode window or null. Any thread; use it only under wnd_mode::mode_lock().
  static wnd_mode* get_mode_wnd() { return mode_wnd.load(std::memory_order_acquire); }
  // Tests that run a mode window without a desktop publish it here.
  static void set_mode_wnd(wnd_mode* w) { mode_wnd.store(w, std::memory_order_release); }
  // True while the GUI thread closes and rebuilds the mode (its objects and window) for a structural
  // event, holding wnd_mode::mode_lock() for long stretches (the old engine joined, the new window built).
  static bool mode_rebuilding() { return rebuilding.load(std::memory_order_acquire); }
  // Takes wnd_mode::mode_lock() for another thread, waiting while it is held for short work; false (not
  // taken) once it is held for a rebuild: the window that answers is not there yet. The caller unlocks.
  static bool lock_mode_unless_rebuilding();
  // Written by the GUI thread around a rebuild (and by tests standing in for one).
  static std::atomic<bool> rebuilding;
  static wnd_base* get_misc_wnd();
  static void close_misc_wnd();
  static void wnd_misc_close_clicked_event(lv_event_t* e);
  // An auxiliary window's title row: a full-width bar with a bottom rule, its title label (returned through
  // title when asked) and a spacer that pushes what follows to the right. misc_close_btn adds the close
  // button at the bar's end.
  static lv_obj_t* misc_title_bar(lv_obj_t* parent, const char* text, lv_obj_t** title = nullptr);
  static lv_obj_t* misc_close_btn(lv_obj_t* bar);
  void desk_clear();
  static void desk_key_clicked_event_cb(lv_event_t* e);
  static void desk_key_longpressed_event_cb(lv_event_t* e);
  void key_deal(uint32_t key);

  // ---- message box, screenshots, power-off ----------------------------------------------------------
  void msg_task_handler();
  static void msgbox_build(std::string title, std::string str, uint32_t dis_time);
  static void msgbox_timer_timeout_event(lv_timer_t* timer);
  static void msgbox_close_clicked_event(lv_event_t* e);
  // pic_fmt 0 BMP, 1 PNG, 2 JPEG; pic_inv: render in the light theme; name: file name without extension
  // (null: the local time). 0, -16 while the previous one is being written, -1 without a disk or when
  // the folder cannot be made, -22 for a name that is not a plain file name, or the thread-creation error.
  static int snapshot_save(uint8_t pic_fmt, uint8_t pic_inv, const char* name);
  static void* snapshot_save_thread(void* d);
  static void power_off_confirm();
  static void power_off_cancel_clicked(lv_event_t* e);
  static void power_off_bar_clicked(lv_event_t* e);
  static int power_off_exec();

  static wnd_desktop* instance;
  static lv_obj_t* msg_obj;
  static lv_obj_t* power_off_wnd;

  // ---- fields ---------------------------------------------------------------------------------------
  int param_init = 0;
  lv_timer_t* timer_ref = nullptr;
  lv_obj_t* sta_panel = nullptr;
  lv_obj_t* time_label = nullptr;
  lv_obj_t* msg_panel = nullptr;
  lv_obj_t* msg_img = nullptr;
  lv_obj_t* msg_lab = nullptr;
  bool full_screen = false;
  const void* img_dsc_func[6] = {};
  const void* img_dsc_fullscreen[2] = {};
  lv_obj_t* btn_func[6] = {};
  lv_obj_t* btn_fullscreen = nullptr;
  const void* img_dsc_logo[8] = {};
  lv_obj_t* img_logo[8] = {};
  std::atomic<wnd_base*> window_misc{nullptr};

 private:
  static constexpr uint32_t k_pass_pause_ms = 5;
  void construct(int init);
  // Opens an auxiliary window after closing the open one: hides the mode window and checks the button.
  void misc_open(wnd_base* w, lv_obj_t* btn);
  // The open mode window (window_meas); written on the GUI thread under wnd_mode::mode_lock().
  static std::atomic<wnd_mode*> mode_wnd;
};

// The splash percentage: 0 while HardInit works, 100 once the system-parameter object is published.
extern std::atomic<int> desk_hard_init_pct;

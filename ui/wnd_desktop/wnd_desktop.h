// The desktop and its GUI thread.
// PLACEHOLDER until the GUI framework exists: the constructor starts the GUI thread "wnd_desktop", whose
// "HardInit" thread builds and publishes the system-parameter object; the GUI pass only consumes the
// pop-up message list. The desktop issue replaces it with the screen, input and mode windows.
#pragma once

#include <atomic>
#include <cstdint>

class parm_system;
class wnd_mode;

class wnd_desktop {
 public:
  // param_init: the start-up reset flag (1 with -e). Returns once the system-parameter object exists.
  explicit wnd_desktop(int param_init);

  static wnd_desktop* instance;
  // The system-parameter object as published to the window framework by the "HardInit" thread.
  static std::atomic<parm_system*> parm_sys;
  static std::atomic<wnd_mode*> mode_wnd;

  int param_init;

  // The open mode window, or null. Other threads use it only under wnd_mode::mode_lock(), and whoever
  // opens or deletes a mode window sets it under that lock.
  static wnd_mode* get_mode_wnd() { return mode_wnd.load(std::memory_order_acquire); }
  static void set_mode_wnd(wnd_mode* w) { mode_wnd.store(w, std::memory_order_release); }

 private:
  static void* gui_thread(void* self);
  static void* hardware_init_task(void* self);
  void gui_pass();
};

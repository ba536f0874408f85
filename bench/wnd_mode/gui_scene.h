// The window benchmarks' start: a mode's parameter objects over a temporary root, with the window framework
// on the host framebuffer and a private parameter queue; the display thread, the queue and the root go at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench/wnd_mode/sa_scene.h"
#include "lvgl_additions/lv_fbdev.h"
#include "method/ipc.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/fb_device.h"
#include "ui/base/window.h"

namespace bench_sa {

inline void gui_open(base_t& b, const char* root_pattern, MODE mode, int msg_key) {
  static std::string root;  // removed at exit
  b.dir = root_prepare(root_pattern, b.net, b.mixer);
  fbdev_set_device(plat::fb_host_default());
  window::init();
  b.sys = system_open(b.dir, b.io);
  if (mode != SA) {
    b.sys->mode_switch(mode);
    b.sys->parameter_init_mode();
    parm_base::event_clear(~0ull);
    parm_base::clear_update(true);
  }
  window::parm_sys = b.sys;
  parm_base::msg_fd[0] = ipc_msg_get(msg_key);
  root = b.dir;
  // The display's copy thread reads the host framebuffer, a static destroyed before the driver's thread
  // object: stop the thread first, then remove the private queue and the temporary root.
  std::atexit([] {
    fbdev_shutdown();
    (void)ipc_msg_del(parm_base::msg_fd[0]);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  });
}

}  // namespace bench_sa

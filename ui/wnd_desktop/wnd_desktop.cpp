// PLACEHOLDER desktop: see wnd_desktop.h.
#include "ui/wnd_desktop/wnd_desktop.h"

#include "communication/scpi_server.h"
#include "measure/mtd_meas.h"
#include "method/ipc.h"
#include "method/sys_msg.h"
#include "parameter/base/sync_msg.h"
#include "parameter/parm_system/parm_system.h"

#include <pthread.h>
#include <unistd.h>

wnd_desktop* wnd_desktop::instance = nullptr;
std::atomic<parm_system*> wnd_desktop::parm_sys{nullptr};
std::atomic<wnd_mode*> wnd_desktop::mode_wnd{nullptr};

namespace {
void start_detached(const char* name, void* (*fn)(void*), void* arg) {
  pthread_t t;
  if (pthread_create(&t, nullptr, fn, arg) != 0) return;
  pthread_setname_np(t, name);
  pthread_detach(t);
}
}  // namespace

wnd_desktop::wnd_desktop(int init) : param_init(init) {
  instance = this;
  start_detached("wnd_desktop", &wnd_desktop::gui_thread, this);
  while (!parm_sys.load()) sleep(1);
}

void* wnd_desktop::gui_thread(void* self) {
  auto* desk = static_cast<wnd_desktop*>(self);
  start_detached("HardInit", &wnd_desktop::hardware_init_task, desk);
  for (;;) {
    desk->gui_pass();
    usleep(5000);
  }
  return nullptr;
}

void* wnd_desktop::hardware_init_task(void* self) {
  auto* desk = static_cast<wnd_desktop*>(self);
  // The device exists before the parameter model reads the instrument's identity from it.
  (void)mtd_meas::get_fpga_dev();
  auto* sys = new parm_system(desk->param_init);
  parm_sys = sys;
  return nullptr;
}

void wnd_desktop::gui_pass() {
  // The parameter model and its queues are used only once "HardInit" has published them.
  parm_system* sys = parm_sys.load();
  // Settings changed since the last pass (by SCPI, for now) reach the store.
  if (sys != nullptr) sys->stored_param_write(false);
  // Each completed measurement that a remote query waited for answers the oldest deferred query; the
  // engine's other messages stay queued for their own readers.
  if (sys != nullptr && parm_base::msg_fd[1] >= 0) {
    sync_msg_t msg;
    while (ipc_msg_rcv(parm_base::msg_fd[1], &msg, sync_msg_t::TEXT_MAX, SYNC_MSG_RESTART_DONE, 2) >= 0)
      scpi_server::run_scpi_task();
  }
  // Only the newest pop-up message of a burst is ever shown; without a screen it is released unseen.
  if (msg_t* msg = sys_msg_get_latest()) {
    sys_msg_del(msg);
    sys_msg_clean();
  }
}

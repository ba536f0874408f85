#include "main/startup.h"

#include "communication/remote_services.h"
#include "hardware/dev_disk.h"
#include "hardware/dev_net.h"
#include "hardware/dev_snd.h"
#include "main/wiring.h"
#include "method/diag.h"
#include "method/disk_writer.h"
#include "method/fs.h"
#include "method/ipc.h"
#include "method/logger.h"
#include "method/misc.h"
#include "method/poweroff_mutex.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_base.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/platform.h"
#include "ui/wnd_desktop/wnd_desktop.h"

#include <getopt.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {
const char* const kDataDirs[] = {"/run/media/mmcblk0p4", "/run/media/mmcblk0p1/manufacturer",
                                 "/run/media/mmcblk0p1/app_data"};
const char* const kManufacturerDir = "/run/media/mmcblk0p1/manufacturer";
const char* const kResourceDir = "/home/root/resource";
}  // namespace

void depend_service_init() {
  const std::string server = fs::exe_path("/webserver");
  const std::string web = plat::path(kResourceDir) + "/web";
  if (!file_exist(server.c_str()) || !file_exist(web.c_str())) {
    LOG_WAR("webserver execable not exist\r\n");
    return;
  }
  misc::process_load(server, {"-p", web});
  start_frpc("", 1);
}

void environment_init() {
  depend_service_init();
  std::vector<std::string> dirs;
  for (const char* d : kDataDirs) dirs.push_back(plat::path(d));
  fs::dir_check_create(dirs);
  LOG_INF("Work Path: %s; Executable Path: %s\r\n", fs::cwd().c_str(), fs::exe_path().c_str());
}

int argument_parse(int argc, char** argv) {
  int reset = 0;
  // 0, not 1: glibc then also forgets the position inside the previous call's last argument, which may be
  // freed by now; with 1 a second call can go on parsing whatever reuses that memory.
  optind = 0;
  int opt;
  while ((opt = getopt(argc, argv, "e")) != -1) {
    if (opt == 'e') {
      LOG_INF("Startup arg -e: reset meas paramater\r\n");
      reset = 1;
    }
  }
  return reset;
}

// glibc raises its mapping threshold to the size of every mapped block freed (up to 32 MiB) and its trim
// threshold to twice that. Once the first multi-megabyte block went (the VSA engine's 12 MB result record),
// every smaller block came from the arena of the thread that asked for it, and each of the dozen threads'
// arenas kept what was freed in it: under a long mixed load (remote clients on every transport, mode
// changes, pictures) the resident size climbed for tens of minutes. A fixed threshold stops both from
// moving. 1 MiB keeps the per-pass blocks (a 40001-point trace is 160 KB) in the arenas, without a call to
// the system each time. (A sanitizer's allocator ignores the call.)
void memory_init() {
  constexpr int k_mmap_threshold = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, k_mmap_threshold);
}

void supervise_pass() {
  dev_disk::check_hotplug_inotify();
  parm_base::dev_status.debug = fs::exist(plat::path(kManufacturerDir) + "/debug.state") ? 1 : 0;
}

namespace {
// SIGINT and SIGTERM are taken by the supervision loop only: blocked here, before any thread exists (the
// wiring may start one), so every thread inherits the block.
sigset_t block_end_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

// Waits about one second between passes; an interrupt or termination request ends the program at
// once, after removing its message queues, which would otherwise outlive it in the kernel.
void supervise_wait(const sigset_t& end_signals) {
  struct timespec one_second = {1, 0};
  if (sigtimedwait(&end_signals, nullptr, &one_second) > 0) {
    // The files handed to the disk writer are written first, unless the card holds them too long.
    (void)fs::disk_drain(std::chrono::seconds(3));
    ipc_msg_del_all();
    std::fflush(nullptr);
    _exit(0);
  }
}
}  // namespace

void krax_main(int argc, char** argv) {
  memory_init();
  const sigset_t end_signals = block_end_signals();
  // A remote client that goes away while its answer is written (a VXI-11 link closed mid-read: the RPC
  // library writes with plain write()) must cost that client its connection, not end the instrument.
  signal(SIGPIPE, SIG_IGN);
  wire_devices();
  environment_init();
  pthread_mutex_init(&misc::poweroff_mutex, nullptr);
  sys_msg_init();
  Logger::sys_init();
  dev_disk::init();
  dev_net::init();
  dev::snd::set_mute(false);
  dev::snd::set_volume(0);
  pcm_init();
  int reset = argument_parse(argc, argv);

  // Objects of the whole run: created once, never deleted.
  new wnd_desktop(reset);
  parm_system* sys = parm_system::getInstance();
  // Commands sent the moment the ports open meet the objects and window the GUI thread builds first.
  if (sys) sys->startup_build_asked();
  new scpi_server(sys);
  new webService(sys);
  new TcpServer();

  for (;;) {
    supervise_pass();
    supervise_wait(end_signals);
  }
}

// The desktop test fixture: the mode-window fixture (SA system-parameter object, private engine queue)
// with a private engine-to-GUI queue and the desktop built on the test display without its threads. The
// test drives the GUI passes itself on the fixture's clock.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hardware/dev_disk.h"
#include "mode_fixture.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/ad/wnd_ad.h"
#include "ui/emi/wnd_emi.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/spectrum/wnd_spectrum.h"
#include "ui/vsa/wnd_vsa.h"
#include "ui/wnd_desktop/wnd_desktop.h"
#include "ui/wnd_desktop/wnd_desktop_priv.h"
#include "tests/wait_until.h"

namespace deskt {

class desk_t : public modet::mode_t {
 public:
  void SetUp() override {
    modet::mode_t::SetUp();
    saved_gui_fd = parm_base::msg_fd[1];
    parm_base::msg_fd[1] = ipc_msg_get(0x7e5d4002);
    sync_msg_t m;
    while (ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0) {
    }
    plat::set_runner([this](const std::vector<std::string>& argv, const plat::run_opts_t& opts) {
      std::lock_guard<std::mutex> g(cmd_lock);
      commands.push_back(plat::argv_text(argv));
      if (opts.out) opts.out->clear();
      return opts.wait ? 0 : 4242;
    });
    desk = new wnd_desktop(0, wnd_desktop::no_thread_t{});
    desk->wnd_distribution();
    desk->timer_ref = lv_timer_create(&wnd_desktop::timer_loop_func, 100, desk);
  }

  void TearDown() override {
    delete desk;
    desk = nullptr;
    wait_for([] { return desk_snap_pct.load() == 100; }, 5000);
    if (auto d = dev_disk::get_disk(0)) {
      std::error_code ec;
      std::filesystem::remove_all(d->path + "/" + parm_base::model(), ec);
    }
    parm_base::msg_fd[1] = saved_gui_fd;
    modet::mode_t::TearDown();
  }

  // n GUI passes, 5 ms of the clock before each.
  void passes(int n) {
    for (int i = 0; i < n; i++) {
      run(5);
      desk->gui_pass();
    }
  }
  // Waits (real time, with passes) until cond holds; false after timeout_ms (stretched by the suite's scale).
  template <typename F>
  bool wait_for(F cond, int timeout_ms) {
    return wait_until(cond, test_wait::deadline(std::chrono::milliseconds(timeout_ms)));
  }
  // The same until the steady clock reaches until.
  template <typename F>
  bool wait_until(F cond, std::chrono::steady_clock::time_point until) {
    while (!cond()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (desk) passes(1);
    }
    return true;
  }
  // Opens the stored mode's window through event 4 and waits until its engine is loaded (an engine on the
  // simulated instrument under the sanitizers on a loaded machine has taken over 10 s to build).
  void open_mode() {
    parm_base::event_add(PARM_EVENT_MODE_CHANGE);
    passes(1);
    ASSERT_NE(wnd_desktop::get_mode_wnd(), nullptr);
    ASSERT_TRUE(wait_for([] { return wnd_mode::load_pct.load() == 100; }, 30000));
    passes(20);
  }
  // Sends a message to the GUI queue as an engine would.
  void engine_send(int64_t type, const void* data, size_t size) {
    sync_msg_t m(type);
    m.size = size;
    if (size) std::memcpy(m.data, data, size);
    ASSERT_GE(ipc_msg_snd(parm_base::msg_fd[1], &m, m.text_len(), 0), 0);
  }
  std::vector<std::string> command_list() {
    std::lock_guard<std::mutex> g(cmd_lock);
    return commands;
  }
  // The screenshot folder of the local disk.
  static std::string shot_dir() {
    auto d = dev_disk::get_disk(0);
    return d ? d->path + "/" + parm_base::model() + "/screenshot" : "";
  }
  // The pictures taken; one being written has a hidden name of its own until it is whole.
  static std::vector<std::string> shots() {
    std::vector<std::string> v;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(shot_dir(), ec))
      if (e.path().filename().string()[0] != '.') v.push_back(e.path().string());
    return v;
  }
  bool text_shown(const std::string& text) {
    lv_obj_t* l = find_label(lv_layer_sys(), text);
    if (!l) l = find_label(lv_layer_top(), text);
    if (!l) l = find_label(lv_scr_act(), text);
    return l != nullptr;
  }

  wnd_desktop* desk = nullptr;
  ipc_msg_fd_t saved_gui_fd = -1;
  std::mutex cmd_lock;
  std::vector<std::string> commands;
};

// The desktop with a quiet engine in every mode: nothing is ever measured, so a mode's window stays as its
// entry or a preset left it for as long as the test looks at it.
class quiet_desk_t : public desk_t {
 public:
  void SetUp() override {
    desk_t::SetUp();
    saved[0] = wnd_spectrum::engine_make;
    saved[1] = wnd_rtsa::engine_make;
    saved[2] = wnd_vsa::engine_make;
    saved[3] = wnd_ad::engine_make;
    saved[4] = wnd_emi::engine_make;
    auto quiet = [](parm_system*) -> mtd_meas* { return new modet::script_engine(); };
    wnd_spectrum::engine_make = wnd_rtsa::engine_make = wnd_vsa::engine_make = wnd_ad::engine_make =
        wnd_emi::engine_make = quiet;
  }
  void TearDown() override {
    if (desk) desk->wnd_meas_close();
    wnd_spectrum::engine_make = saved[0];
    wnd_rtsa::engine_make = saved[1];
    wnd_vsa::engine_make = saved[2];
    wnd_ad::engine_make = saved[3];
    wnd_emi::engine_make = saved[4];
    desk_t::TearDown();
  }

  mtd_meas* (*saved[5])(parm_system*) = {};
};

}  // namespace deskt

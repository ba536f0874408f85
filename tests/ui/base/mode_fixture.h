// The mode-window test fixture: the GUI fixture of the framework with a system-parameter object in SA mode
// published as window::parm_sys, a private engine queue whose messages the test reads, a stand-in desktop
// (main and menu panels) to build mode windows in, and test mode windows with a result buffer.
#pragma once

#include <fcntl.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hardware/cal_file.h"
#include "hardware/dev_net.h"
#include "hardware/dev_net_port.h"
#include "hardware/dev_snd.h"
#include "hardware/dev_snd_mixer.h"
#include "measure/mtd_meas.h"
#include "method/ipc.h"
#include "method/logger.h"
#include "parameter/base/meas_ticket.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/sync_msg.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/param_storager/param_storager.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/platform.h"
#include "ui/language/lg_pack.h"
#include "ui/base/wnd_mode.h"
#include "ui/wnd_desktop/wnd_desktop.h"
#include "wnd_fixture.h"
#include "desk_standin.h"

namespace modet {

// An engine whose results and run state the test scripts.
class script_engine : public mtd_meas {
 public:
  script_engine() : mtd_meas(nullptr), next(new mtd_result_t()) {}
  int get_result_buff(void* dst, size_t size) override {
    std::lock_guard<std::mutex> l(lock);
    fetches++;
    if (!pending) return -11;
    pending = false;
    std::memcpy(dst, next.get(), size < sizeof(mtd_result_t) ? size : sizeof(mtd_result_t));
    return 0;
  }
  MEAS::STATE get_run_state() override { return state; }
  // Publishes next (with a new sweep number) for the following fetch, stamped as a real engine stamps it:
  // it has taken the start in force, and has ended its measurement when its state is STOP.
  void publish() {
    std::lock_guard<std::mutex> l(lock);
    next->info.uuid++;
    next->info.status.req_seq = meas_ticket::in_force().number();
    next->info.status.ended = state.load() == MEAS::STOP;
    pending = true;
  }
  // Changes the next result under the engine's lock.
  template <class F>
  void edit(F&& f) {
    std::lock_guard<std::mutex> l(lock);
    f(next.get());
  }

  std::mutex lock;
  std::unique_ptr<mtd_result_t> next;
  bool pending = false;
  int fetches = 0;
  std::atomic<MEAS::STATE> state{MEAS::CONTINUE};  // also read by the SCPI dispatch thread
};

// A mode window as a derived window builds one: its result buffer, the SA traces, texts, pages. No
// engine is loaded unless the test starts the load.
class test_mode_wnd : public wnd_mode {
 public:
  explicit test_mode_wnd(wnd_base* parent, size_t rst_size = sizeof(mtd_result_t)) : wnd_mode(parent) {
    mtd_rst_data = static_cast<mtd_result_t*>(std::calloc(1, rst_size));
    mtd_rst_size = rst_size;
    parm_system* sys = window::parm_sys.load();
    if (sys && sys->app_parm) {
      auto& t = rec(sys->app_parm->parm_SA).trace;
      trace_att_init(t.base.trace_num, t.trace);
    }
    language_init();
  }
  void set_mtd_data(mtd_result_t* r) override {
    handed++;
    wnd_mode::set_mtd_data(r);
  }
  int handed = 0;
};

class mode_t : public uit::wnd_t {
 public:
  void SetUp() override {
    uit::wnd_t::SetUp();
    std::filesystem::create_directories(plat::path("/run/media/mmcblk0p1/manufacturer"));
    std::filesystem::create_directories(plat::path("/run/media/mmcblk0p1/app_data"));
    std::ofstream(plat::path("/run/media/mmcblk0p1/manufacturer/config.ini")) << "DEV_NAME KRAX-SIM\n";
    plat::set_runner([](const std::vector<std::string>&, const plat::run_opts_t& opts) {
      if (opts.out) opts.out->clear();
      return opts.wait ? 0 : 4242;
    });
    dev_net::set_port(&net);
    dev_net::init();
    mixer_set_port(&mixer);
    FPGA::Attribute attr;
    attr.RF_freq_max = 3.6e9;
    attr.TG_freq_max = 3.6e9;
    parm_system::set_fpga_source([attr](parm_fpga_ident_t& id) {
      id.attr = attr;
      return true;
    });
    if (!Logger::sys_logger) Logger::sys_init();
    Logger::sys_clean();
    sys = new parm_system(0, new param_storager(dir + "/krax.param", O_RDWR | O_CREAT, io));
    lg_select(LG_ENGLISH);  // the object selected its stored language; the tests read English texts
    sys->mode_switch(SA);
    sys->parameter_init_mode();
    parm_base::event_clear(~0ull);
    parm_base::clear_update(true);
    parm_base::dev_status.remote_lock = false;
    parm_base::run_state.init();
    window::parm_sys = sys;
    saved_fd = parm_base::msg_fd[0];
    parm_base::msg_fd[0] = ipc_msg_get(0x7e5d4001);
    drain();
  }

  void TearDown() override {
    wnd_desktop::set_mode_wnd(nullptr);
    free(wnd_mode::load_trace.exchange(nullptr));
    drain();
    parm_base::msg_fd[0] = saved_fd;
    parm_base::clear_update(true);
    parm_base::dev_status.remote_lock = false;
    // The files the test's objects posted are written before their folder goes.
    EXPECT_TRUE(parm_store::drain());
    uit::wnd_t::TearDown();
    sys->parameter_deinit_mode();  // the objects store their files from the block as they go
    EXPECT_TRUE(parm_store::drain());
    std::free(sys->app_parm);
    delete sys->storager;
    delete sys->pCal;
    delete sys;
    parm_system::set_fpga_source(nullptr);
    mixer_set_port(nullptr);
    dev_net::set_port(nullptr);
    plat::set_runner(nullptr);
    Logger::sys_clean();
  }

  // After a mode window's construction: waits for its load thread in real time, however slow the machine,
  // then lets the progress dialog go.
  void await_load() {
    wnd_mode::load_mutex.wait();
    run(120);
  }

  // One message of the private engine queue: its type and first data byte, and a request's number (0 for
  // other messages).
  struct q_msg_t {
    int64_t type;
    uint8_t b0;
    uint32_t number = 0;
  };
  std::vector<q_msg_t> drain() {
    std::vector<q_msg_t> out;
    sync_msg_t m;
    while (ipc_msg_rcv(parm_base::msg_fd[0], &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0) {
      uint32_t number = 0;
      if (sync_msg_is_request(m.type)) std::memcpy(&number, m.data + SYNC_REQ_SEQ_OFS, sizeof(number));
      out.push_back({m.type, m.data[0], number});
    }
    return out;
  }
  // Takes the engine queue as an engine would: the number of the newest restart request in it, which the
  // engine's report of the restart's result names (0: none was asked).
  uint32_t restart_asked() {
    uint32_t number = 0;
    for (const q_msg_t& m : drain())
      if (m.type == SYNC_MSG_RESTART) number = m.number;
    return number;
  }
  // A remote client on a thread of its own: set(0), set(1), ... each under the model's lock as the dispatch
  // thread runs a setter, with the engine's part beside it (it takes the records the setters send, so that
  // no setter waits on a full queue). Both stop when the returned object goes.
  class remote_client_t {
   public:
    remote_client_t(mode_t& t, std::function<void(int)> set) {
      setter_ = std::thread([this, set] {
        for (int i = 0; on_; i++) {
          std::lock_guard<parm_model_mutex> model(parm_model_lock());
          set(i);
        }
      });
      // It drains until the setter has ended: a setter's last record may wait for room in the queue.
      engine_ = std::thread([this, &t] {
        while (draining_) (void)t.drain();
      });
    }
    ~remote_client_t() {
      on_ = false;
      setter_.join();
      draining_ = false;
      engine_.join();
    }

   private:
    std::atomic<bool> on_{true}, draining_{true};
    std::thread setter_, engine_;
  };
  std::unique_ptr<remote_client_t> remote_client(std::function<void(int)> set) {
    return std::make_unique<remote_client_t>(*this, std::move(set));
  }
  // The texts of the system log, oldest first.
  static std::vector<std::string> log_lines() {
    std::vector<std::string> v;
    Logger::sys_traverse(true, [&v](void*, Logger::log_t* e, int) { v.push_back(e->cont); }, nullptr);
    return v;
  }

  parm_system* sys = nullptr;
  ipc_msg_fd_t saved_fd = -1;
  dev_net_sim_port net;
  dev_snd_mixer_standin mixer;
  eeprom::store_io io;
};

}  // namespace modet

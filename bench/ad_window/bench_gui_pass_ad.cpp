// The desktop's GUI pass with the AD window open and its engine demodulating an AM carrier on the simulated
// instrument: the pass's median and 99th percentile while new results arrive (trace copies, three chart
// redraws, the result window's refresh every 100 ms) and with the measurement held (single sweep ended:
// the same buffer handed over on every pass).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/wnd_mode/sa_scene.h"
#include "hardware/dev_input_module.h"
#include "lvgl_additions/lv_fbdev.h"
#include "measure/mtd_ad.h"
#include "measure/mtd_meas.h"
#include "method/ipc.h"
#include "method/logger.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_sweep.h"
#include "physics/sim/sim_model_device.h"
#include "platform/fb_device.h"
#include "ui/ad/wnd_ad.h"
#include "ui/wnd_desktop/wnd_desktop.h"

namespace {

using clock_type = std::chrono::steady_clock;

fpga_dev* simulated_device() { return sim_model_device::create().release(); }

std::string temp_root;  // removed at exit

double thread_cpu_s() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The program's start-up on a temporary root, as far as the GUI thread takes it, without its threads: the
// desktop on the host framebuffer, the system object switched to AD, and the AD window opened by event 4
// on a 50 % AM carrier at the AD default centre.
struct scene_t : bench_sa::base_t {
  wnd_desktop* desk = nullptr;

  scene_t() {
    dir = bench_sa::root_prepare("/tmp/krax-bench-ad-XXXXXX", net, mixer);
    temp_root = dir;
    std::filesystem::copy(KRAX_ASSETS, plat::root(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    std::error_code ec;
    std::filesystem::create_directories(plat::path("/home/root/resource/fonts"), ec);
    std::filesystem::copy_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                               plat::path("/home/root/resource/fonts/weimihei.ttf"), ec);
    std::filesystem::create_directories(plat::path("/sim"), ec);
    std::ofstream(plat::path("/sim/scene.json"))
        << R"({"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 64e6, "level": -30, "mod_freq": 1e3,)"
           R"( "depth": 0.5}]})";
    sys_msg_init();
    if (!Logger::sys_logger) Logger::sys_init();
    lv_tick_set_source([]() -> uint32_t { return static_cast<uint32_t>(tick_get_ms()); });
    fbdev_set_device(plat::fb_host_default());
    window::init();
    mtd_meas::set_fpga_dev_factory(&simulated_device);
    (void)mtd_meas::get_fpga_dev();
    sys = bench_sa::system_open(dir, io);
    parm_base::msg_fd[0] = ipc_msg_get(0x7e5d4b21);
    parm_base::msg_fd[1] = ipc_msg_get(0x7e5d4b22);
    std::atexit([] {
      if (wnd_desktop::instance) wnd_desktop::instance->wnd_meas_close();
      fbdev_shutdown();
      (void)ipc_msg_del(parm_base::msg_fd[0]);
      (void)ipc_msg_del(parm_base::msg_fd[1]);
      std::error_code ec;
      std::filesystem::remove_all(temp_root, ec);
    });
    window::parm_sys = sys;
    dev_input_module::init();
    window::set_lg(static_cast<lg_type_t>(sys->app_parm->sys.language));
    desk = new wnd_desktop(0, wnd_desktop::no_thread_t{});
    desk->wnd_distribution();
    desk->timer_ref = lv_timer_create(&wnd_desktop::timer_loop_func, 100, desk);
    sys->mode_switch(AD);
  }

  mtd_ad_result_t* result() const {
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    return w && w->wnd_mode_type == AD ? reinterpret_cast<mtd_ad_result_t*>(w->mtd_rst_data) : nullptr;
  }

  // The loop's pass and sleep until the window holds a complete frame; false after 60 s.
  bool settle() {
    const auto until = clock_type::now() + std::chrono::seconds(60);
    while (clock_type::now() < until) {
      desk->gui_pass();
      usleep(5000);
      const mtd_ad_result_t* r = result();
      if (r && wnd_mode::load_pct.load() == 100 && r->data.info.set.ampt.load != 0 && !r->data.info.status.firstFrame)
        return true;
    }
    return false;
  }

  int64_t stamp() const {
    const mtd_ad_result_t* r = result();
    return r ? int64_t(r->data.info.status.time.tv_sec) * 1000000 + r->data.info.status.time.tv_usec : 0;
  }

  void run_for(int ms) {
    for (int i = 0; i < ms / 5; i++) {
      desk->gui_pass();
      usleep(5000);
    }
  }
};

scene_t& scene() {
  static scene_t* s = new scene_t;  // one for the process, like the program's desktop
  return *s;
}

// Arg: 0 the engine running (new results as they come), 1 held (single sweep ended: no new result). Each
// iteration is one pass (timed) followed by the loop's 5 ms sleep (not timed).
void BM_GuiPassAD(benchmark::State& state) {
  scene_t& s = scene();
  (void)parm_sweep::set_continue(s.sys->sw, 1);
  if (!s.settle()) {
    state.SkipWithError("no AD result within 60 s");
    return;
  }
  const bool held = state.range(0) == 1;
  if (held) {
    (void)parm_sweep::set_continue(s.sys->sw, 0);
    s.run_for(3000);
  }
  std::vector<double> pass_us, pass_cpu_us;
  pass_us.reserve(size_t(state.max_iterations));
  pass_cpu_us.reserve(size_t(state.max_iterations));
  int64_t last = s.stamp();
  uint64_t results = 0;
  const double cpu0 = thread_cpu_s();
  const auto wall0 = clock_type::now();
  for (auto _ : state) {
    const double c0 = thread_cpu_s();
    auto t0 = clock_type::now();
    s.desk->gui_pass();
    auto t1 = clock_type::now();
    pass_cpu_us.push_back((thread_cpu_s() - c0) * 1e6);
    const double sec = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(sec);
    pass_us.push_back(sec * 1e6);
    const int64_t now = s.stamp();
    if (now != last) results++;
    last = now;
    usleep(5000);
  }
  const double wall = std::chrono::duration<double>(clock_type::now() - wall0).count();
  const double cpu = thread_cpu_s() - cpu0;
  std::sort(pass_us.begin(), pass_us.end());
  std::sort(pass_cpu_us.begin(), pass_cpu_us.end());
  auto at = [](const std::vector<double>& v, double p) {
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
  };
  state.counters["p50_us"] = at(pass_us, 0.50);
  state.counters["p99_us"] = at(pass_us, 0.99);
  state.counters["p99_cpu_us"] = at(pass_cpu_us, 0.99);
  state.counters["max_us"] = pass_us.back();
  state.counters["over_5ms_pct"] =
      100.0 * double(pass_us.end() - std::upper_bound(pass_us.begin(), pass_us.end(), 5000.0)) / double(pass_us.size());
  state.counters["gui_cpu_pct"] = 100.0 * cpu / wall;
  state.counters["results_per_s"] = double(results) / wall;
}
BENCHMARK(BM_GuiPassAD)->Arg(0)->Arg(1)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// The desktop's GUI pass with the SA window open and its engine sweeping on the simulated instrument, so a
// new result arrives every sweep: the pass's median and 99th percentile, and the share of one CPU the GUI
// thread uses when it sleeps its 5 ms between passes as the program's loop does; and one redraw of the
// whole screen. Each on the default screen, on a busy one (six traces, four markers, the marker table), on
// the busy one with the sweep held, and with the busy screen hidden (what the pass costs without drawing).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/wnd_mode/sa_scene.h"
#include "hardware/dev_input_module.h"
#include "lvgl_additions/lv_fbdev.h"
#include "measure/mtd_meas.h"
#include "method/ipc.h"
#include "method/logger.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_trace.h"
#include "physics/sim/sim_model_device.h"
#include "platform/fb_device.h"
#include "ui/base/wnd_mode.h"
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

// The program's start-up on a temporary root, as far as the GUI thread takes it, without its threads:
// the desktop on the host framebuffer, the system object in SA mode, and the SA window opened by event 4.
struct scene_t : bench_sa::base_t {
  wnd_desktop* desk = nullptr;

  scene_t() {
    dir = bench_sa::root_prepare("/tmp/krax-bench-gui-XXXXXX", net, mixer);
    temp_root = dir;
    // The resource tree and the UI font, as scripts/run lays them out.
    std::filesystem::copy(KRAX_ASSETS, plat::root(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    std::error_code ec;
    std::filesystem::create_directories(plat::path("/home/root/resource/fonts"), ec);
    std::filesystem::copy_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                               plat::path("/home/root/resource/fonts/weimihei.ttf"), ec);
    sys_msg_init();
    if (!Logger::sys_logger) Logger::sys_init();
    lv_tick_set_source([]() -> uint32_t { return static_cast<uint32_t>(tick_get_ms()); });
    fbdev_set_device(plat::fb_host_default());
    window::init();
    mtd_meas::set_fpga_dev_factory(&simulated_device);
    (void)mtd_meas::get_fpga_dev();
    sys = bench_sa::system_open(dir, io);
    // Private queues, so that a krax running on this machine is not disturbed; removed at the end with the
    // temporary root.
    parm_base::msg_fd[0] = ipc_msg_get(0x7e5d4b11);
    parm_base::msg_fd[1] = ipc_msg_get(0x7e5d4b12);
    std::atexit([] {
      // The engine's and the display's threads end before the statics they use.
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
    parm_base::event_add(PARM_EVENT_MODE_CHANGE);
  }

  // The loop's pass and sleep until the open window holds a result of n points; false after 60 s.
  bool settle(uint32_t n) {
    const auto until = clock_type::now() + std::chrono::seconds(60);
    while (clock_type::now() < until) {
      desk->gui_pass();
      usleep(5000);
      wnd_mode* w = wnd_desktop::get_mode_wnd();
      if (w && wnd_mode::load_pct.load() == 100 && w->mtd_rst_data &&
          w->mtd_rst_data->info.set.sweep.points == n && w->mtd_rst_data->info.uuid != 0)
        return true;
    }
    return false;
  }

  uint64_t sweep() const {
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    return w && w->mtd_rst_data ? w->mtd_rst_data->info.uuid : 0;
  }

  // The loop's passes for ms milliseconds.
  void run_for(int ms) {
    for (int i = 0; i < ms / 5; i++) {
      desk->gui_pass();
      usleep(5000);
    }
  }

  // Screens: 0 the default one; 1 busy: six traces, four markers and the marker table; 2 busy with the
  // sweep held (single sweep, ended); 3 busy with everything on the screen hidden.
  void screen(int kind) {
    if (kind == shown_kind) return;
    const bool busy = kind != 0;
    for (int8_t i = 0; i < 6; i++) {
      (void)sys->trace->set_active(busy || i == 0, i);
      (void)sys->trace->set_display(busy || i == 0, i);
    }
    for (int8_t m = 0; m < 4; m++) {
      sys->marker->set_type(busy || m == 0 ? MARKER_TYPE_NORMAL : MARKER_TYPE_CLOSE, m);
      if (busy) (void)sys->marker->set_x_real(0.4e9 * (m + 1), m);
    }
    *sys->marker->get_table_p() = busy;
    (void)parm_sweep::set_continue(sys->sw, kind == 2 ? 0 : 1);
    lv_obj_t* scr = lv_scr_act();
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(scr); i++) {
      lv_obj_t* c = lv_obj_get_child(scr, int32_t(i));
      if (kind == 3) lv_obj_add_flag(c, LV_OBJ_FLAG_HIDDEN);
      else lv_obj_clear_flag(c, LV_OBJ_FLAG_HIDDEN);
    }
    // The window takes the settings, builds the table, and a held sweep ends.
    run_for(kind == 2 ? 3000 : 1000);
    shown_kind = kind;
  }
  int shown_kind = 0;
};

scene_t& scene() {
  static scene_t* s = new scene_t;  // one for the process, like the program's desktop
  return *s;
}

// Args: sweep points, screen (scene_t::screen). Each iteration is one pass (timed) followed by the loop's
// 5 ms sleep (not timed).
void BM_GuiPassSA(benchmark::State& state) {
  scene_t& s = scene();
  const auto n = uint32_t(state.range(0));
  s.screen(0);
  std::string out;
  (void)parm_sweep::set_sw_pts(s.sys->sw, double(n), &out);
  if (!s.settle(n)) {
    state.SkipWithError("no result of that size within 60 s");
    return;
  }
  s.screen(int(state.range(1)));
  std::vector<double> pass_us, pass_cpu_us;
  pass_us.reserve(size_t(state.max_iterations));
  pass_cpu_us.reserve(size_t(state.max_iterations));
  uint64_t last = s.sweep(), results = 0;
  const double cpu0 = thread_cpu_s();
  const auto wall0 = clock_type::now();
  for (auto _ : state) {
    const double c0 = thread_cpu_s();
    auto t0 = clock_type::now();
    s.desk->gui_pass();
    auto t1 = clock_type::now();
    pass_cpu_us.push_back((thread_cpu_s() - c0) * 1e6);
    double sec = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(sec);
    pass_us.push_back(sec * 1e6);
    uint64_t now = s.sweep();
    if (now != last) results++;
    last = now;
    usleep(5000);
  }
  const double wall = std::chrono::duration<double>(clock_type::now() - wall0).count();
  const double cpu = thread_cpu_s() - cpu0;
  std::sort(pass_us.begin(), pass_us.end());
  std::sort(pass_cpu_us.begin(), pass_cpu_us.end());
  auto at = [](const std::vector<double>& v, double p) { return v[std::min(v.size() - 1, size_t(p * double(v.size())))]; };
  auto pct = [&](double p) { return at(pass_us, p); };
  state.counters["p50_us"] = pct(0.50);
  state.counters["p99_us"] = pct(0.99);
  // The pass's own work, without the time the machine gave other threads while it ran.
  state.counters["p99_cpu_us"] = at(pass_cpu_us, 0.99);
  state.counters["max_us"] = pass_us.back();
  // Passes longer than the loop's own 5 ms period.
  state.counters["over_5ms_pct"] =
      100.0 * double(pass_us.end() - std::upper_bound(pass_us.begin(), pass_us.end(), 5000.0)) / double(pass_us.size());
  state.counters["gui_cpu_pct"] = 100.0 * cpu / wall;
  state.counters["results_per_s"] = double(results) / wall;
}
BENCHMARK(BM_GuiPassSA)
    ->ArgsProduct({{1001, 40001}, {0, 1, 2, 3}})
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Args: sweep points, screen (scene_t::screen). Each iteration redraws the whole screen at once (timed),
// then runs the loop's pass and sleep (not timed), so the results keep coming.
void BM_FullRedrawSA(benchmark::State& state) {
  scene_t& s = scene();
  const auto n = uint32_t(state.range(0));
  s.screen(0);
  std::string out;
  (void)parm_sweep::set_sw_pts(s.sys->sw, double(n), &out);
  if (!s.settle(n)) {
    state.SkipWithError("no result of that size within 60 s");
    return;
  }
  s.screen(int(state.range(1)));
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = clock_type::now();
    lv_obj_invalidate(lv_scr_act());
    lv_refr_now(nullptr);
    double sec = std::chrono::duration<double>(clock_type::now() - t0).count();
    state.SetIterationTime(sec);
    us.push_back(sec * 1e6);
    s.desk->gui_pass();
    usleep(5000);
  }
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["max_us"] = us.back();
}
BENCHMARK(BM_FullRedrawSA)
    ->ArgsProduct({{1001, 40001}, {0, 1, 3}})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

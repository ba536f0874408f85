// The SA window's hand-over (set_mtd_data) followed by one redraw of the screen on the host framebuffer,
// for six traces of 1001 and of 40001 points, with a new frame each time and over an unchanged buffer (what
// every 5 ms GUI pass does once a result is there).
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "hardware/dev_net.h"
#include "hardware/dev_net_port.h"
#include "hardware/dev_snd_mixer.h"
#include "lvgl_additions/lv_additions.h"
#include "lvgl_additions/lv_fbdev.h"
#include "method/ipc.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/param_storager/param_storager.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/sa/parm_sa_marker.h"
#include "platform/fb_device.h"
#include "platform/platform.h"
#include "bench/wnd_mode/sa_scene.h"
#include "ui/base/window.h"
#include "tests/ui/base/desk_standin.h"
#include "ui/spectrum/wnd_spe_mon.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace {

std::string temp_root;  // removed at exit

// The SA window in SA mode on a temporary root: four markers, continuous peak search, no engine (the
// benchmark writes the results into the window's buffer).
struct scene_t : bench_sa::base_t {
  std::unique_ptr<modet::desk_standin> desk;
  std::unique_ptr<wnd_spectrum> w;

  scene_t() {
    dir = bench_sa::root_prepare("/tmp/krax-bench-spec-XXXXXX", net, mixer);
    fbdev_set_device(plat::fb_host_default());
    window::init();
    sys = bench_sa::system_open(dir, io);
    window::parm_sys = sys;
    parm_base::msg_fd[0] = ipc_msg_get(0x7e5d4b02);
    temp_root = dir;
    // The display's copy thread reads the host framebuffer, a static that is destroyed before the driver's
    // thread object: stop the thread first (a joinable thread destroyed at exit ends the process with
    // std::terminate), then remove the private queue and the temporary root.
    std::atexit([] {
      fbdev_shutdown();
      (void)ipc_msg_del(parm_base::msg_fd[0]);
      std::error_code ec;
      std::filesystem::remove_all(temp_root, ec);
    });
    for (int8_t m = 0; m < 4; m++) {
      sys->marker->set_type(MARKER_TYPE_NORMAL, m);
      (void)sys->marker->set_x_real(0.5e9 * (m + 1), m);
    }
    sys->peak->set_pkContinue(true);
    auto& t = rec(sys->app_parm->parm_SA).trace;
    for (int i = 0; i < 6; i++) t.trace[i].display = true;
    wnd_spectrum::engine_make = [](parm_system*) -> mtd_meas* { return nullptr; };
    desk = std::make_unique<modet::desk_standin>();
    w = std::make_unique<wnd_spectrum>(desk.get());
    for (int i = 0; i < 100; i++) {
      lv_tick_inc(5);
      lv_timer_handler();
    }
  }

  mtd_spec_result_t* buf() { return reinterpret_cast<mtd_spec_result_t*>(w->mtd_rst_data); }

  // A complete sweep of n points over 0 .. 3.6 GHz, six traces of noise with two tones.
  void result(uint32_t n) {
    mtd_info_t& i = buf()->data.info;
    i.set.freq.start = 0;
    i.set.freq.stop = 3.6e9;
    i.set.ampt.load = 50;
    i.set.BW.rbw = 100e3;
    i.set.sweep.points = n;
    i.status.pt_idx = n;
    for (auto& tr : buf()->data.trace) {
      tr.attr.update = true;
      for (uint32_t k = 0; k < n; k++) tr.buff[k] = -90.0f + 3.0f * std::sin(float(k) * 0.37f);
      tr.buff[n / 3] = -20;
      tr.buff[2 * n / 3] = -35;
    }
    sys->sw->sw->points = n;
  }

  // The hand-over and, unless told otherwise, the redraw it asks for.
  void pass(bool draw = true) {
    w->set_mtd_data(w->mtd_rst_data);
    if (draw) lv_refr_now(nullptr);
  }
};

scene_t& scene() {
  static scene_t* s = new scene_t;  // one object for the process, like the program's
  return *s;
}

void BM_HandOverNewFrame(benchmark::State& state) {
  scene_t& s = scene();
  s.result(uint32_t(state.range(0)));
  long sec = 1;
  for (auto _ : state) {
    s.buf()->data.info.uuid++;
    s.buf()->data.info.status.time = timeval{sec++, 0};
    s.pass();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HandOverNewFrame)->Arg(1001)->Arg(40001)->Unit(benchmark::kMicrosecond);

void BM_HandOverUnchanged(benchmark::State& state) {
  scene_t& s = scene();
  s.result(uint32_t(state.range(0)));
  s.pass();
  for (auto _ : state) {
    s.pass();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HandOverUnchanged)->Arg(1001)->Arg(40001)->Unit(benchmark::kMicrosecond);

// The hand-over alone (a new frame each time), without drawing.
void BM_HandOverNoDraw(benchmark::State& state) {
  scene_t& s = scene();
  s.result(uint32_t(state.range(0)));
  long sec = 1000000;
  for (auto _ : state) {
    s.buf()->data.info.uuid++;
    s.buf()->data.info.status.time = timeval{sec++, 0};
    s.pass(false);
    benchmark::ClobberMemory();
  }
  lv_refr_now(nullptr);
}
BENCHMARK(BM_HandOverNoDraw)->Arg(1001)->Arg(40001)->Unit(benchmark::kMicrosecond);

// The spectrum monitor under the chart: one redraw of its waterfall (300 history rows of N points onto
// its pixel lines, then the copy to the screen), as every 100 ms refresh asks for.
void BM_WaterfallRedraw(benchmark::State& state) {
  scene_t& s = scene();
  const uint32_t n = uint32_t(state.range(0));
  s.result(n);
  rec(s.sys->app_parm->parm_SA).meas.base.meas_opt = MEASURE_SPEC_MNT;
  s.w->wnd_refresh();
  auto* mon = dynamic_cast<wnd_spe_mon*>(s.w->get_wnd_meas());
  if (!mon) {
    state.SkipWithError("no spectrum monitor");
    return;
  }
  lv_refr_now(nullptr);
  for (uint32_t row = 0; row < SPEMON_TRACE_NUM; row++)
    for (uint32_t k = 0; k < n; k++)
      s.buf()->meas.spemon.trace[row][k] = -90.0f + 3.0f * std::sin(float(k + row) * 0.37f) + (k == n / 2 ? 60 : 0);
  for (auto _ : state) {
    lv_obj_invalidate(mon->get_monitor());
    lv_refr_now(nullptr);
    benchmark::ClobberMemory();
  }
  state.counters["width"] = double(mon->get_res().x);
  rec(s.sys->app_parm->parm_SA).meas.base.meas_opt = MEASURE_SWEPT_SA;
  s.w->wnd_refresh();
}
BENCHMARK(BM_WaterfallRedraw)->Arg(1001)->Arg(40001)->Unit(benchmark::kMicrosecond);

// A trace file of N points written (to a new path each time) and read back into a staged trace.
void BM_TraceFileWrite(benchmark::State& state) {
  scene_t& s = scene();
  s.result(uint32_t(state.range(0)));
  const std::string path = temp_root + "/bench_trace.csv";
  for (auto _ : state) {
    std::filesystem::remove(path);
    if (s.w->save_measure_trace(path, 0) != 0) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_TraceFileWrite)->Arg(40001)->Unit(benchmark::kMillisecond);

void BM_TraceFileRead(benchmark::State& state) {
  scene_t& s = scene();
  s.result(uint32_t(state.range(0)));
  const std::string path = temp_root + "/bench_trace_read.csv";
  std::filesystem::remove(path);
  if (s.w->save_measure_trace(path, 0) != 0) state.SkipWithError("save failed");
  for (auto _ : state) {
    if (s.w->load_measure_trace(path, 0) != 0) state.SkipWithError("load failed");
  }
  std::free(s.sys->load_param.exchange(nullptr));
  std::free(wnd_mode::load_trace.exchange(nullptr));
  parm_base::event_clear(~0ull);
}
BENCHMARK(BM_TraceFileRead)->Arg(40001)->Unit(benchmark::kMillisecond);

}  // namespace

// The EMI window: one drawing pass of the scan chart with three traces of 40001 points over two ranges, on
// the linear and on the logarithmic axis (each followed by the screen refresh it asks for), and one
// hand-over of a result to the window (routing, markers, trace copies) without drawing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/wnd_mode/gui_scene.h"
#include "lvgl_additions/lv_additions.h"
#include "lvgl_additions/lv_fbdev.h"
#include "measure/mtd_meas.h"
#include "method/ipc.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/fb_device.h"
#include "tests/ui/base/desk_standin.h"
#include "ui/base/window.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_chart_sa.h"

namespace {

uint64_t lines = 0;     // trace lines drawn

void count_line(const lv_point_t* a, const lv_point_t* b, const lv_area_t* clip, const lv_draw_line_dsc_t* d) {
  lines++;
  lv_draw_line(a, b, clip, d);
}

// The EMI window on a temporary root with a result of two ranges (30 .. 230 MHz, 20001 points; 230 MHz ..
// 1 GHz, 20000 points) on all three traces. A quiet engine: the benchmark writes the result itself.
struct scene_t : bench_sa::base_t {
  std::unique_ptr<modet::desk_standin> desk;
  std::unique_ptr<wnd_emi> w;

  scene_t() {
    bench_sa::gui_open(*this, "/tmp/krax-bench-emiw-XXXXXX", EMI, 0x7e5d4b58);
    emi_record_t& e = rec(sys->app_parm->parm_EMI);
    e.meas.emi.isDefault = false;
    e.sweep.mode_type = SW_EMI_SCAN;
    for (auto& t : e.trace.trace) t.display = true;
    wnd_emi::engine_make = [](parm_system*) -> mtd_meas* { return new mtd_meas(nullptr); };
    desk = std::make_unique<modet::desk_standin>();
    w = std::make_unique<wnd_emi>(desk.get());
    wnd_mode::load_mutex.wait();
    for (int i = 0; i < 100; i++) {
      lv_tick_inc(5);
      lv_timer_handler();
    }
    mtd_emi_result* r = w->get_result();
    r->data.info.set.ampt.load = 50;
    r->sw_info.count = 2;
    r->sw_info.start[0] = 30e6, r->sw_info.stop[0] = 230e6, r->sw_info.points[0] = 20001;
    r->sw_info.start[1] = 230e6, r->sw_info.stop[1] = 1e9, r->sw_info.points[1] = 20000;
    r->sw_info.all_pts = 40001;
    r->data.info.set.sweep.points = 40001;
    for (int t = 0; t < 3; t++)
      for (uint32_t k = 0; k < MTD_TRACE_PTS_MAX; k++)
        r->data.trace[t].buff[k] = -60.0f + 10.0f * t + 25.0f * float(std::sin(0.013 * k) * std::cos(0.0007 * k));
    w->set_mtd_data(w->mtd_rst_data);
    wnd_emi_chart_sa::line_fn = &count_line;
  }

  void axis(bool linear) { rec(sys->app_parm->parm_EMI).freq.base.XBar = linear; }
  void draw() {
    lv_obj_invalidate(w->get_chart()->get_wave_panel());
    lv_refr_now(nullptr);
  }
};

scene_t& scene() {
  static scene_t* s = new scene_t;  // one object for the process, like the program's
  return *s;
}

void chart_pass(benchmark::State& state, bool linear) {
  scene_t& s = scene();
  s.axis(linear);
  lines = 0;
  for (auto _ : state) {
    s.draw();
    benchmark::ClobberMemory();
  }
  state.counters["lines_per_pass"] = double(lines) / double(state.iterations());
}

void BM_ScanChartPassLinear(benchmark::State& state) { chart_pass(state, true); }
BENCHMARK(BM_ScanChartPassLinear)->Unit(benchmark::kMicrosecond);

void BM_ScanChartPassLog(benchmark::State& state) { chart_pass(state, false); }
BENCHMARK(BM_ScanChartPassLog)->Unit(benchmark::kMicrosecond);

// The logarithmic axis drawn step by step, for comparison.
void BM_ScanChartPassLogStepwise(benchmark::State& state) {
  wnd_emi_chart_sa::log_stepwise = true;
  chart_pass(state, false);
  wnd_emi_chart_sa::log_stepwise = false;
}
BENCHMARK(BM_ScanChartPassLogStepwise)->Unit(benchmark::kMicrosecond);

// One result handed to the window: routing, markers and the three trace copies, no drawing.
void BM_HandOver(benchmark::State& state) {
  scene_t& s = scene();
  for (auto _ : state) {
    s.w->set_mtd_data(s.w->mtd_rst_data);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HandOver)->Unit(benchmark::kMicrosecond);

}  // namespace

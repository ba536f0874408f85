// The VSA window's hand-over (set_mtd_data: four conversions into the trace buffers, markers) followed by
// one redraw of the screen on the host framebuffer, at the largest demodulation settings, with a
// constellation and an eye diagram among the four windows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/wnd_mode/gui_scene.h"
#include "lvgl_additions/lv_additions.h"
#include "lvgl_additions/lv_fbdev.h"
#include "measure/mtd_vsa.h"
#include "method/ipc.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_system.h"
#include "parameter/vsa/param_vsa_meas.h"
#include "parameter/vsa/param_vsa_trace.h"
#include "platform/fb_device.h"
#include "tests/ui/base/desk_standin.h"
#include "ui/base/window.h"
#include "ui/vsa/wnd_vsa.h"

namespace {

// The VSA window on a temporary root, 2048 symbols at 20 points per symbol; windows: capture time in log
// magnitude, measured time as an eye diagram and as a constellation, capture spectrum. No engine: the
// benchmark writes the result into the window's buffer.
struct scene_t : bench_sa::base_t {
  std::unique_ptr<modet::desk_standin> desk;
  std::unique_ptr<wnd_vsa> w;
  uint32_t nsym = 0;

  scene_t() {
    bench_sa::gui_open(*this, "/tmp/krax-bench-vsaw-XXXXXX", VSA, 0x7e5d4b57);
    auto* meas = static_cast<param_vsa_meas*>(sys->meas);
    (void)meas->set_sps(20);
    (void)meas->set_syms(2048);
    auto* tr = static_cast<param_vsa_trace*>(sys->trace);
    const uint8_t kinds[4][2] = {{0, 0}, {2, 6}, {2, 5}, {1, 0}};
    for (uint8_t n = 0; n < 4; n++) {
      tr->trace_select(n);
      tr->data_select(kinds[n][0]);
      tr->format_select(kinds[n][1]);
    }
    tr->trace_select(0);
    wnd_vsa::engine_make = [](parm_system*) -> mtd_meas* { return nullptr; };
    desk = std::make_unique<modet::desk_standin>();
    w = std::make_unique<wnd_vsa>(desk.get());
    for (int i = 0; i < 100; i++) {
      lv_tick_inc(5);
      lv_timer_handler();
    }
    fill(meas->vsa_size);
  }

  // A QPSK-like measured signal and a noisy capture at the sizes of the settings.
  void fill(const vsa_demod_size_t& z) {
    mtd_vsa_result_t* r = w->get_result();
    r->data.info.set.ampt.load = 50;
    nsym = z.nsym;
    r->vsa.cap.time_size = std::min<uint32_t>(z.cap_time_size, k_vsa_trace_max);
    r->vsa.cap.freq_size = std::min<uint32_t>(z.cap_fft_len, k_vsa_trace_max);
    r->vsa.dem.size_time = std::min<uint32_t>(z.dmd_time_size, k_vsa_trace_max);
    r->vsa.dem.size_freq = std::min<uint32_t>(z.dmd_fft_len, k_vsa_trace_max);
    for (uint32_t k = 0; k < k_vsa_trace_max; k++) {
      const float a = 0.01f * std::sin(0.37f * k), b = 0.01f * std::cos(0.23f * k);
      r->vsa.cap.time_trace[k] = cf32_t{a, b};
      r->vsa.cap.freq_trace[k] = cf32_t{b, a};
      const uint32_t s = (k / 20) * 2654435761u >> 30;
      r->vsa.dem.meas_time[k] = cf32_t{(s & 1 ? 0.707f : -0.707f) + a, (s & 2 ? 0.707f : -0.707f) + b};
      r->vsa.dem.symbol[k] = s;
    }
  }

  // A new result (the engine numbers each one) unless again is set: the same result handed over again,
  // as a pass does after a setting changed.
  void pass(bool draw = true, bool again = false) {
    if (!again) w->get_result()->data.info.uuid++;
    w->set_mtd_data(w->mtd_rst_data);
    if (draw) lv_refr_now(nullptr);
  }
};

scene_t& scene() {
  static scene_t* s = new scene_t;  // one object for the process, like the program's
  return *s;
}

void counters(benchmark::State& state, uint32_t nsym) {
  state.counters["windows"] = benchmark::Counter(4.0 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["symbols"] = benchmark::Counter(double(nsym) * state.iterations(), benchmark::Counter::kIsRate);
}

// One GUI pass's work: the hand-over and the redraw it asks for.
void BM_HandOverAndRedraw(benchmark::State& state) {
  scene_t& s = scene();
  for (auto _ : state) {
    s.pass();
    benchmark::ClobberMemory();
  }
  counters(state, s.nsym);
}
BENCHMARK(BM_HandOverAndRedraw)->Unit(benchmark::kMicrosecond);

// The four conversions and the marker read-out alone.
void BM_HandOverNoDraw(benchmark::State& state) {
  scene_t& s = scene();
  for (auto _ : state) {
    s.pass(false);
    benchmark::ClobberMemory();
  }
  lv_refr_now(nullptr);
  counters(state, s.nsym);
}
BENCHMARK(BM_HandOverNoDraw)->Unit(benchmark::kMicrosecond);

// The same result handed over again (a setting changed, nothing new from the engine) and redrawn.
void BM_SameResultAgain(benchmark::State& state) {
  scene_t& s = scene();
  for (auto _ : state) {
    s.pass(true, true);
    benchmark::ClobberMemory();
  }
  counters(state, s.nsym);
}
BENCHMARK(BM_SameResultAgain)->Unit(benchmark::kMicrosecond);

}  // namespace

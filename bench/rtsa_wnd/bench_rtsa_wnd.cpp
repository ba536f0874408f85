// The RTSA window's hand-over (set_mtd_data) on the host framebuffer: the density pre-processing of a
// whole image with one render of it, one GUI pass with a new result, and one over an unchanged buffer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/wnd_mode/gui_scene.h"
#include "lvgl_additions/lv_fbdev.h"
#include "method/ipc.h"
#include "parameter/mode_records/mode_layout.h"
#include "platform/fb_device.h"
#include "tests/ui/base/desk_standin.h"
#include "ui/base/window.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/rtsa/wnd_rtsa_density.h"

namespace {

// The RTSA window in RTSA mode, density and spectrogram view, one marker with continuous peak search, no
// engine: the benchmark writes the results into the window's buffer.
struct scene_t : bench_sa::base_t {
  std::unique_ptr<modet::desk_standin> desk;
  std::unique_ptr<wnd_rtsa> w;
  std::vector<float> raw_data;
  std::vector<uint32_t> raw_count;

  scene_t() {
    bench_sa::gui_open(*this, "/tmp/krax-bench-rtsa-wnd-XXXXXX", RTSA, 0x7e5d4b07);
    rtsa_record_t& r = rec(sys->app_parm->parm_RTSA);
    r.meas.base.meas_opt = MEASURE_RTSA_DENSITY_SPECTROGRAM;
    sys->marker->set_type(MARKER_TYPE_NORMAL, 0);
    sys->peak->set_pkContinue(true);
    wnd_rtsa::engine_make = [](parm_system*) -> mtd_meas* { return nullptr; };
    desk = std::make_unique<modet::desk_standin>();
    w = std::make_unique<wnd_rtsa>(desk.get());
    for (int i = 0; i < 100; i++) {
      lv_tick_inc(5);
      lv_timer_handler();
    }
    w->refresh();
    lv_refr_now(nullptr);
    result();
  }

  mtd_rtsa_result_t* buf() { return reinterpret_cast<mtd_rtsa_result_t*>(w->mtd_rst_data); }

  // A frame over 995 .. 1005 MHz: six traces of noise with a tone, a density with a tone's column and
  // noise rows, every cell hit within the persistence, and a spectrogram ring of 1000 lines.
  void result() {
    mtd_info_t& i = buf()->data.info;
    i.set.freq.start = 995e6;
    i.set.freq.stop = 1005e6;
    i.set.ampt.load = 50;
    i.set.sweep.points = RT_POINTS;
    i.set.sweep.sw_time = 0.01;
    i.status.pt_idx = RT_POINTS;
    for (auto& tr : buf()->data.trace) {
      tr.attr.update = true;
      for (uint32_t k = 0; k < RT_POINTS; k++) tr.buff[k] = -90.0f + 3.0f * std::sin(float(k) * 0.37f);
      tr.buff[450] = -30;
    }
    density_t& d = buf()->meas.density;
    d.height = RT_DENSITY_HEIGHT;
    d.points = RT_POINTS;
    d.aftercountmax = 20;
    for (uint32_t k = 0; k < RT_DENSITY_CELLS; k++) {
      d.data[k] = float(k % 97) / 97.0f;
      d.aftercount[k] = 1 + k % 20;
    }
    raw_data.assign(d.data, d.data + RT_DENSITY_CELLS);
    raw_count.assign(d.aftercount, d.aftercount + RT_DENSITY_CELLS);
    spemon_buff_t& sg = buf()->meas.spectrogram;
    sg.total = 1000;
    sg.updateidx = 999;
    sg.max_power = -30;
    sg.min_power = -95;
  }
  // Makes the density raw again, as a new publication brings it.
  void density_raw() {
    density_t& d = buf()->meas.density;
    std::memcpy(d.data, raw_data.data(), sizeof d.data);
    std::memcpy(d.aftercount, raw_count.data(), sizeof d.aftercount);
    d.data_pre_deal = false;
  }
};

scene_t& scene() {
  static scene_t* s = new scene_t;  // one object for the process, like the program's
  return *s;
}

// density_pre_deal over all 90,000 cells and one render of the image into the plot's bitmap, in the
// measurement's layout given (1: the density view alone, 3: over the spectrogram).
void BM_DensityPreDealAndRender(benchmark::State& state) {
  scene_t& s = scene();
  wnd_rtsa_density* d = s.w->wnd_Density;
  rtsa_record_t& r = rec(s.sys->app_parm->parm_RTSA);
  r.meas.base.meas_opt = uint8_t(state.range(0));
  s.w->wnd_refresh();
  lv_refr_now(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    s.density_raw();
    state.ResumeTiming();
    wnd_rtsa::density_pre_deal(&s.buf()->meas.density, &r.meas.density);
    d->image_new();
    d->set_series_data(s.w->mtd_rst_data);
    benchmark::ClobberMemory();
  }
  state.counters["plot_w"] = double(d->pdpx_img ? d->pdpx_img->header.w : 0);
  state.counters["plot_h"] = double(d->pdpx_img ? d->pdpx_img->header.h : 0);
  r.meas.base.meas_opt = MEASURE_RTSA_DENSITY_SPECTROGRAM;
  s.w->wnd_refresh();
  lv_refr_now(nullptr);
}
BENCHMARK(BM_DensityPreDealAndRender)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

// A GUI pass with a new result (new stamp, raw density): peak search, trace copies, pre-processing,
// render, and the redraw it asks for.
void BM_GuiPassNewResult(benchmark::State& state) {
  scene_t& s = scene();
  long sec = 1;
  for (auto _ : state) {
    state.PauseTiming();
    s.density_raw();
    s.buf()->data.info.uuid++;
    s.buf()->data.info.status.time = timeval{sec++, 0};
    state.ResumeTiming();
    s.w->set_mtd_data(s.w->mtd_rst_data);
    lv_refr_now(nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GuiPassNewResult)->Unit(benchmark::kMicrosecond);

// The same buffer handed over again, as every 5 ms pass does once a result is there.
void BM_GuiPassUnchanged(benchmark::State& state) {
  scene_t& s = scene();
  s.w->set_mtd_data(s.w->mtd_rst_data);
  lv_refr_now(nullptr);
  for (auto _ : state) {
    s.w->set_mtd_data(s.w->mtd_rst_data);
    lv_refr_now(nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GuiPassUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

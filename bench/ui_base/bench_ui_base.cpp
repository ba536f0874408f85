// The screen copy for remote capture against one plain copy of the same bytes: what a GUI pass costs when
// no reader asked for a copy, and what a reader waits for one when the GUI thread passes without pause.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "lvgl_additions/lv_fbdev.h"
#include "ui/base/window.h"

namespace {

constexpr size_t FRAME = 1280u * 800u * 4u;

void BM_ScreenCopyPassUnasked(benchmark::State& state) {
  window::sc_data_init();
  std::memset(fbdev_get_fb(), 0x5a, FRAME);
  for (auto _ : state) {
    window::sc_data_save();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScreenCopyPassUnasked)->Unit(benchmark::kMicrosecond);

void BM_ScreenCopyRead(benchmark::State& state) {
  window::sc_data_init();
  // Something other than zero pages in the frame buffer.
  std::memset(fbdev_get_fb(), 0x5a, FRAME);
  std::atomic<bool> stop{false};
  std::thread gui([&stop] {
    while (!stop.load()) window::sc_data_save();
  });
  uint64_t sum = 0;
  for (auto _ : state) {
    if (window::sc_read(1000, [&sum](const uint8_t* bmp, uint32_t size) { sum += bmp[size - 1]; }) != 0) {
      state.SkipWithError("no copy");
      break;
    }
  }
  stop = true;
  gui.join();
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FRAME);
}
BENCHMARK(BM_ScreenCopyRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainCopy(benchmark::State& state) {
  std::vector<uint8_t> src(FRAME, 0x5a), dst(FRAME + 54);
  for (auto _ : state) {
    std::memcpy(dst.data() + 54, src.data(), FRAME);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FRAME);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

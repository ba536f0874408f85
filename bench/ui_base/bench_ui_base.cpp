// The live screen copy of one GUI pass against one plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "lvgl_additions/lv_fbdev.h"
#include "ui/base/window.h"

namespace {

constexpr size_t FRAME = 1280u * 800u * 4u;

void BM_ScreenCopy(benchmark::State& state) {
  window::sc_data_init();
  // Something other than zero pages in the frame buffer.
  std::memset(fbdev_get_fb(), 0x5a, FRAME);
  for (auto _ : state) {
    window::sc_data_save();
    benchmark::DoNotOptimize(window::sc_bmp);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FRAME);
}
BENCHMARK(BM_ScreenCopy)->Unit(benchmark::kMicrosecond);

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

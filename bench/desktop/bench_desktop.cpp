// The screenshot worker's encoding of one 1280 x 848 picture (48-row title strip over the 800-row
// screen) in each picture format, on a screen-like picture: flat areas, text-like detail and a trace.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "method/img_enc.h"

namespace {

constexpr uint32_t W = 1280, H_TOP = 48, H_BOT = 800;

std::vector<uint8_t> picture(uint32_t h, uint32_t seed) {
  std::vector<uint8_t> px((size_t)W * h * 4);
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < W; x++) {
      uint8_t* p = &px[((size_t)y * W + x) * 4];
      uint8_t v = (x / 8 + y / 16 + seed) % 5 == 0 ? 0xc0 : 0x10;  // menu cells and text strokes
      if ((x * 7 + y * 3 + seed) % 97 == 0) v = 0xff;
      if (y == 400 + (uint32_t)((x * 37) % 120)) v = 0xf0;  // a noisy trace
      p[0] = v;
      p[1] = (uint8_t)(v / 2);
      p[2] = (uint8_t)(v / 3);
      p[3] = 0xff;
    }
  }
  return px;
}

void BM_ScreenshotEncode(benchmark::State& state) {
  const int fmt = (int)state.range(0);
  std::vector<uint8_t> top = picture(H_TOP, 1), bot = picture(H_BOT, 2);
  size_t bytes = 0;
  for (auto _ : state) {
    uint32_t size = 0;
    uint8_t* out = nullptr;
    if (fmt == 0) out = img_encode_bmp(32, W, H_TOP, H_BOT, top.data(), bot.data(), &size);
    if (fmt == 1) out = img_encode_png(32, W, H_TOP, H_BOT, top.data(), bot.data(), &size);
    if (fmt == 2) out = img_encode_jpeg(32, W, H_TOP, H_BOT, top.data(), bot.data(), &size, 100);
    if (!out) {
      state.SkipWithError("encoder failed");
      break;
    }
    bytes = size;
    std::free(out);
  }
  state.counters["file_bytes"] = (double)bytes;
}
BENCHMARK(BM_ScreenshotEncode)->ArgName("fmt")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

// The remote screen answers on one screen-like 1280 x 800 frame: the LZO1X-1 frame of its 4,096,054-byte
// BMP copy (":DISPlay:ZBmp?") and the BMP, PNG and JPEG (quality 100) files of ":DISPlay:DATA?".
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "communication/scpi_system.h"
#include "method/img_enc.h"

namespace {

// Times the packing of one synthetic 32-bit picture for remote transfer. Both benchmarks take the
// same pixels: one encodes a BMP before its loop and times only the framing of it, the other times
// a complete encode in the chosen format. The encoders return heap buffers that the benchmarks
// release with std::free.
constexpr uint32_t W = 1280, H = 800;

// Flat areas, text-like detail and a noisy trace, as bench/desktop draws its screenshot picture.
std::vector<uint8_t> pixels() {
  std::vector<uint8_t> px((size_t)W * H * 4);
  for (uint32_t y = 0; y < H; y++) {
    for (uint32_t x = 0; x < W; x++) {
      uint8_t* p = &px[((size_t)y * W + x) * 4];
      // Later rules override earlier ones: cell, then dot, then trace. At y = 0, x = 24 gives 3 +
      // 0 + 2 = 5, hence 0xc0, while x = 8 gives 3, hence 0x10.
      uint8_t v = (x / 8 + y / 16 + 2) % 5 == 0 ? 0xc0 : 0x10;
      if ((x * 7 + y * 3 + 2) % 97 == 0) v = 0xff;
      // Lights one pixel per column within rows 400 to 519; x = 4 gives 148 % 120 = 28, so row
      // 428.
      if (y == 400 + (uint32_t)((x * 37) % 120)) v = 0xf0;
      p[0] = v;
      p[1] = (uint8_t)(v / 2);
      p[2] = (uint8_t)(v / 3);
      p[3] = 0xff;
    }
  }
  return px;
}

void BM_ZBmpFrame(benchmark::State& state) {
  std::vector<uint8_t> px = pixels();
  uint32_t size = 0;
  uint8_t* bmp = img_encode_bmp(32, W, H, 0, px.data(), nullptr, &size);
  if (!bmp || lzo_init() != LZO_E_OK) {
    state.SkipWithError("no picture");
    return;
  }
  // LZO1X can enlarge incompressible input by size / 16 + 64 + 3 bytes, so the 100 leaves 33 to
  // spare.
  std::vector<char> out(size + size / 16 + 100);
  long n = 0;
  for (auto _ : state) {
    n = scpi_zbmp_frame(bmp, size, out.data(), out.size());
    benchmark::DoNotOptimize(n);
  }
  state.counters["bmp_bytes"] = (double)size;
  state.counters["answer_bytes"] = (double)n;
  // The rate counts BMP bytes going in, not compressed bytes coming out.
  state.SetBytesProcessed((int64_t)state.iterations() * size);
  std::free(bmp);
}
BENCHMARK(BM_ZBmpFrame)->Unit(benchmark::kMillisecond);

void BM_DispDataEncode(benchmark::State& state) {
  const int fmt = (int)state.range(0);
  std::vector<uint8_t> px = pixels();
  size_t bytes = 0;
  for (auto _ : state) {
    uint32_t size = 0;
    uint8_t* out = nullptr;
    if (fmt == 0) out = img_encode_bmp(32, W, H, 0, px.data(), nullptr, &size);
    if (fmt == 1) out = img_encode_png(32, W, H, 0, px.data(), nullptr, &size);
    if (fmt == 2) out = img_encode_jpeg(32, W, H, 0, px.data(), nullptr, &size, 100);
    if (!out) {
      state.SkipWithError("encoder failed");
      break;
    }
    bytes = size;
    // Released inside the loop, so the timing includes the free and memory does not grow with the
    // iterations.
    std::free(out);
  }
  state.counters["file_bytes"] = (double)bytes;
}
BENCHMARK(BM_DispDataEncode)->ArgName("fmt")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

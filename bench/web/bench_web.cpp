// The web service's two costly requests as a server thread handles them: "pic" (a full-screen JPEG) and
// "scpi_cmd" (one query through the SCPI server). The websocket framing around them is not included.
#include <benchmark/benchmark.h>

#include "communication/scpi_server.h"
#include "communication/web/web_server.h"
#include "parameter/base/parm_base.h"
#include "ui/base/window.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

webServer& server() {
  static webServer* s = new webServer(nullptr, 0, false);
  return *s;
}

web_conn_t logged_in(size_t& bytes) {
  web_conn_t c;
  c.login = true;
  c.send = [&bytes](const std::string& d, bool) { return bytes += d.size(), std::string(); };
  return c;
}

// A screen with text-like detail: horizontal bands, fine vertical strokes and a gradient.
const std::vector<uint8_t>& screen() {
  static std::vector<uint8_t> fb = [] {
    std::vector<uint8_t> p(1280 * 800 * 4);
    for (uint32_t y = 0; y < 800; ++y)
      for (uint32_t x = 0; x < 1280; ++x) {
        uint8_t* px = &p[(y * 1280 + x) * 4];
        const bool stroke = (x % 9 < 2) && (y / 20) % 3 == 0;
        px[0] = stroke ? 255 : uint8_t(x / 5);
        px[1] = stroke ? 255 : uint8_t(y / 4);
        px[2] = uint8_t((x + y) / 8);
        px[3] = 255;
      }
    return p;
  }();
  return fb;
}

void BM_Pic(benchmark::State& state) {
  window::sc_data_init();
  window::sc_fb = screen().data();
  // The GUI thread's loop: a pass (here only the screen copy a reader asked for) every 5 ms.
  std::atomic<bool> stop{false};
  std::thread gui([&stop] {
    while (!stop.load()) {
      window::sc_data_save();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  size_t bytes = 0;
  web_conn_t c = logged_in(bytes);
  const std::string req = state.range(0) == 25 ? R"({"req_type":"pic","mobile":true})" : R"({"req_type":"pic","mobile":false})";
  for (auto _ : state) server().onMessage(c, req);
  stop = true;
  gui.join();
  if (bytes == 0) state.SkipWithError("no picture");
  state.counters["jpeg_bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_Pic)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScpiIdn(benchmark::State& state) {
  static bool started = [] {
    parm_base::dev_status.model = "KRX-BENCH";
    parm_base::dev_status.code_sn = "0";
    parm_base::msg_queue_init();
    new scpi_server(nullptr);
    return true;
  }();
  (void)started;
  size_t bytes = 0;
  web_conn_t c = logged_in(bytes);
  for (auto _ : state) server().onMessage(c, R"({"req_type":"scpi_cmd","cmd":"*IDN?"})");
  if (bytes == 0) state.SkipWithError("no reply");
}
BENCHMARK(BM_ScpiIdn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

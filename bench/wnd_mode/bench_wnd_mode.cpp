// One GUI pass of the mode window (mtd_ctrl, then get_mtd_data) on the SA objects: with a new 40001-point
// result (copy under the mode-window lock, limit test, peak search, peak marker, markers) and without one
// (the hand-over of the buffer it already holds).
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "hardware/dev_net.h"
#include "hardware/dev_net_port.h"
#include "hardware/dev_snd_mixer.h"
#include "measure/mtd_meas.h"
#include "method/ipc.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_point.h"
#include "parameter/param_storager/param_storager.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/platform.h"
#include "bench/wnd_mode/sa_scene.h"
#include "ui/base/wnd_mode.h"

namespace {

// Hands out the same 40001-point result whenever asked to publish.
class bench_engine : public mtd_meas {
 public:
  bench_engine() : mtd_meas(nullptr), rst(new mtd_result_t()) {
    mtd_info_t& i = rst->info;
    i.set.freq.start = 0;
    i.set.freq.stop = 3.6e9;
    i.set.ampt.load = 50;
    i.set.BW.rbw = 100e3;
    i.set.sweep.points = MTD_TRACE_PTS_MAX;
    i.status.pt_idx = MTD_TRACE_PTS_MAX;
    for (auto& t : rst->trace)
      for (uint32_t k = 0; k < MTD_TRACE_PTS_MAX; k++) t.buff[k] = -90.0f + 3.0f * std::sin(float(k) * 0.37f);
    rst->trace[0].buff[1111] = -20;
    rst->trace[0].buff[22222] = -35;
  }
  int get_result_buff(void* dst, size_t size) override {
    if (!pending) return -11;
    pending = false;
    std::memcpy(dst, rst.get(), size);
    return 0;
  }
  void publish() {
    rst->info.uuid++;
    pending = true;
  }
  std::unique_ptr<mtd_result_t> rst;
  bool pending = false;
};

// The system-parameter object in SA mode on a temporary root, with four markers, continuous peak search
// and a tested limit line.
struct scene_t : bench_sa::base_t {
  std::unique_ptr<wnd_mode> w;
  bench_engine* engine = nullptr;

  scene_t() {
    dir = bench_sa::root_prepare("/tmp/krax-bench-mode-XXXXXX", net, mixer);
    sys = bench_sa::system_open(dir, io);
    window::parm_sys = sys;
    parm_base::msg_fd[0] = ipc_msg_get(0x7e5d4b01);

    for (int8_t m = 0; m < 4; m++) {
      sys->marker->set_type(MARKER_TYPE_NORMAL, m);
      (void)sys->marker->set_x_real(0.5e9 * (m + 1), m);
    }
    sys->peak->set_pkContinue(true);
    parm_meas_t* r = sys->meas->meas_str;
    r->limits[0].ena = true;
    r->limits[0].trace = 0;
    r->limit_test = true;
    for (int k = 0; k < 50; k++) (void)pt_ll_add_tail(&sys->meas->limit_pt_ll[0], sa_pt_t{k * 72e6, -30.0f});

    w = std::make_unique<wnd_mode>(nullptr);
    w->mtd_rst_data = static_cast<mtd_result_t*>(std::calloc(1, sizeof(mtd_result_t)));
    w->mtd_rst_size = sizeof(mtd_result_t);
    w->trace_att_init(sys->trace->get_trace_num(), nullptr);
    engine = new bench_engine;
    w->mtd_meas_p = engine;
    engine->publish();
    w->get_mtd_data();
  }
  ~scene_t() {
    w.reset();
    window::parm_sys = nullptr;
    parm_system::set_fpga_source(nullptr);
    mixer_set_port(nullptr);
    dev_net::set_port(nullptr);
    plat::set_runner(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void pass() {
    if (w->mtd_ctrl() == 0) w->get_mtd_data();
  }
};

scene_t& scene() {
  static scene_t* s = new scene_t;  // one object for the process, like the program's
  return *s;
}

void BM_PassWithNewResult(benchmark::State& state) {
  scene_t& s = scene();
  for (auto _ : state) {
    s.engine->publish();
    s.pass();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PassWithNewResult)->Unit(benchmark::kMicrosecond);

void BM_PassWithoutNewResult(benchmark::State& state) {
  scene_t& s = scene();
  for (auto _ : state) {
    s.pass();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PassWithoutNewResult)->Unit(benchmark::kMicrosecond);

}  // namespace

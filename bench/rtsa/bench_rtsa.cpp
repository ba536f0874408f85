// The real-time engine on the simulated instrument: the cost of fetching one published result (a copy of
// about 31 MB; the engine publishes about twelve a second), and of one density step of 90000 cells.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "hardware/cal_file.h"
#include "measure/mtd_rtsa.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"
#include "tests/measure/sim/test_rtsa_record.h"

namespace {

struct rtsa_bench_env {
  std::filesystem::path dir;
  std::unique_ptr<sim_model_device> dev;
  std::unique_ptr<CCalFile> cal;

  rtsa_bench_env() {
    dir = std::filesystem::temp_directory_path() / ("bench_rtsa_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "target");
    plat::set_root((dir / "target").string());
    // The tree's resource files, wherever the program is started from.
    const std::filesystem::path assets = KRAX_ASSETS;
    std::filesystem::copy(assets / "run", plat::path("/run"), std::filesystem::copy_options::recursive);
    std::filesystem::copy(assets / "home", plat::path("/home"), std::filesystem::copy_options::recursive);
    const std::string scene = (dir / "scene.json").string();
    std::ofstream(scene) << R"({"noise_dbm_hz": -150, "signals": [{"type": "cw", "freq": 1e9, "level": -30},
        {"type": "pulse", "freq": 1002e6, "level": -30, "period": 10e-3, "width": 1e-3}]})";
    parm_base::msg_fd[0] = ipc_msg_get(SYNC_MSG_KEY_MTD);
    parm_base::msg_fd[1] = ipc_msg_get(SYNC_MSG_KEY_GUI);
    (void)mtd_meas::get_fpga_dev();
    dev = sim_model_device::create(scene, false, 48u << 20);
    cal = std::make_unique<CCalFile>(
        "SN", plat::path(std::string(CCalFile::manufacturer_dir) + "/calfile.cal").c_str(), dev.get());
  }
  ~rtsa_bench_env() {
    cal.reset();
    dev.reset();
    std::filesystem::remove_all(dir);
  }
};

// Each iteration is one fetch of a published result, as the mode window does: the lock and the copy of
// the whole record. Only the fetch that returns a new result is timed; the polling for it in between
// (the engine publishes about every 80 ms) is not.
void BM_RtsaResultFetch(benchmark::State& state) {
  static rtsa_bench_env e;
  rtsa_test_opts o;
  o.type[1] = TRACE_TYPE_AVG;
  auto engine = std::make_unique<mtd_rtsa>(rtsa_test_record(o), e.dev.get(), e.cal.get());
  auto r = std::make_unique<mtd_rtsa_result_t>();
  uint64_t results = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (;;) {
      const auto t0 = std::chrono::steady_clock::now();
      const int rc = engine->get_result_buff(r.get(), sizeof(*r));
      const auto t1 = std::chrono::steady_clock::now();
      if (rc == 0) {
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ++results;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  state.SetBytesProcessed(int64_t(results) * int64_t(sizeof(*r)));
  state.counters["results_per_wall_s"] = double(results) / wall;
  state.counters["lines"] = r->meas.spectrogram.total;
  engine.reset();
}
BENCHMARK(BM_RtsaResultFetch)->Iterations(36)->UseManualTime()->Unit(benchmark::kMillisecond);

// One histogram folded into the density image: a fifth of the cells hit.
void BM_RtsaDensityStep(benchmark::State& state) {
  std::unique_ptr<fpga_rtsa_frame_t> f(new fpga_rtsa_frame_t());
  f->density.height = RT_DENSITY_HEIGHT;
  f->density.points = RT_POINTS;
  f->density.aftercountmax = 20;
  for (uint32_t s = 0; s < RT_TMP_DENSITY_NUM; ++s) {
    f->tmp_density[s].fft_num = 16;
    for (uint32_t c = s % 5; c < RT_DENSITY_CELLS; c += 5) f->tmp_density[s].density_buf[c] = 3;
  }
  for (auto _ : state) {
    mtd_rtsa::density_step(f.get());
    benchmark::DoNotOptimize(f->density.data[0]);
  }
  state.counters["cells_per_s"] = benchmark::Counter(double(state.iterations()) * RT_DENSITY_CELLS,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RtsaDensityStep)->Unit(benchmark::kMicrosecond);

}  // namespace

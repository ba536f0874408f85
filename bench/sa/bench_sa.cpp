// The swept spectrum engine's whole loop on the simulated instrument: queue drain, stream reads, one
// clear-write trace, trigger, publication, re-arm; the signal model produces each sweep at once (no
// pacing). Counted: completed sweeps the engine published, the engine thread's CPU time per sweep and the
// process's (engine, model and the fetching thread together).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "hardware/cal_file.h"
#include "measure/mtd_spectrum.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"
#include "tests/measure/sim/test_sa_record.h"

namespace {

// CPU time (ns) of this process's thread with the given name, from the scheduler's statistics.
uint64_t thread_cpu_ns(const char* name) {
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(e.path() / "comm");
    std::string c;
    std::getline(comm, c);
    if (c != name) continue;
    std::ifstream st(e.path() / "schedstat");
    uint64_t ns = 0;
    st >> ns;
    return ns;
  }
  return 0;
}

uint64_t process_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

struct bench_env {
  std::filesystem::path dir;
  std::unique_ptr<sim_model_device> dev;
  std::unique_ptr<CCalFile> cal;

  bench_env() {
    dir = std::filesystem::temp_directory_path() / ("bench_sa_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "target");
    plat::set_root((dir / "target").string());
    // The tree's resource files, wherever the program is started from.
    const std::filesystem::path assets = KRAX_ASSETS;
    std::filesystem::copy(assets / "run", plat::path("/run"), std::filesystem::copy_options::recursive);
    std::filesystem::copy(assets / "home", plat::path("/home"), std::filesystem::copy_options::recursive);
    const std::string scene = (dir / "scene.json").string();
    std::ofstream(scene) << R"({"noise_dbm_hz": -150, "signals": [{"type": "cw", "freq": 600e6, "level": -30}]})";
    parm_base::msg_fd[0] = ipc_msg_get(SYNC_MSG_KEY_MTD);
    parm_base::msg_fd[1] = ipc_msg_get(SYNC_MSG_KEY_GUI);
    (void)mtd_meas::get_fpga_dev();
    dev = sim_model_device::create(scene, false, 48u << 20);
    cal = std::make_unique<CCalFile>(
        "SN", plat::path(std::string(CCalFile::manufacturer_dir) + "/calfile.cal").c_str(), dev.get());
  }
  ~bench_env() {
    cal.reset();
    dev.reset();
    std::filesystem::remove_all(dir);
  }
};

bench_env& env() {
  static bench_env e;
  return e;
}

void drain_gui() {
  sync_msg_t m;
  while (ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0) {
  }
}

void BM_SweptEngine(benchmark::State& state) {
  bench_env& e = env();
  sa_test_opts o;
  o.start = 100e6;
  o.stop = 1100e6;
  o.points = uint32_t(state.range(0));
  o.rbw = 1e6;  // what the automatic RBW picks for a 1 GHz span
  auto engine = std::make_unique<mtdSpectrum>(sa_test_record(o), e.dev.get(), e.cal.get());
  auto r = std::make_unique<mtd_spec_result_t>();
  uint64_t last = 0;
  auto next = [&] {
    for (;;) {
      if (engine->get_result_buff(r.get(), sizeof(*r)) == 0 &&
          r->data.info.status.pt_idx == r->data.info.set.sweep.points && r->data.info.uuid != last) {
        last = r->data.info.uuid;
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      drain_gui();
    }
  };
  next();
  const uint64_t sweeps0 = last;
  const uint64_t eng0 = thread_cpu_ns("measure_thread"), proc0 = process_cpu_ns();
  for (auto _ : state) next();
  const double sweeps = double(last - sweeps0);
  const uint64_t eng1 = thread_cpu_ns("measure_thread"), proc1 = process_cpu_ns();
  state.counters["sweeps_per_s"] = benchmark::Counter(sweeps, benchmark::Counter::kIsRate);
  state.counters["engine_cpu_ms_per_sweep"] = sweeps > 0 ? double(eng1 - eng0) / 1e6 / sweeps : 0;
  state.counters["process_cpu_ms_per_sweep"] = sweeps > 0 ? double(proc1 - proc0) / 1e6 / sweeps : 0;
  engine.reset();
  drain_gui();
}

BENCHMARK(BM_SweptEngine)->Arg(1001)->Arg(10001)->Arg(40001)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

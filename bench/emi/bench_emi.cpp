// The EMI signal list: one rewrite of "sigtab.csv" holding 1001 entries (it follows every final
// measurement, so measuring a full list writes it 1001 times), and one sort of 1001 entries by a
// detector level.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "parameter/base/parm_point.h"
#include "parameter/base/parm_store.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_signal.h"
#include "platform/platform.h"

namespace {

struct emi_bench_env {
  std::filesystem::path dir;
  std::unique_ptr<emi_record_t> rec;
  std::unique_ptr<parm_emi_signal> sig;

  emi_bench_env() {
    dir = std::filesystem::temp_directory_path() / ("bench_emi_" + std::to_string(::getpid()));
    plat::set_root((dir / "target").string());
    std::filesystem::create_directories(plat::path(PT_FILE_DIR));
    rec = std::make_unique<emi_record_t>();
    std::memset(rec.get(), 0, sizeof(emi_record_t));
    parm_emi_measure::variable_default(&rec->meas);
    sig = std::make_unique<parm_emi_signal>(rec.get());
    emi_point_t pts[EMI_DET_NUM];
    for (uint32_t i = 0; i < EMI_SIG_MAX; i++) {
      for (emi_point_t& p : pts) p.init();
      // Measured levels in a scrambled order, every seventh one unmeasured.
      pts[0].base.peak = i % 7 ? -30.f - static_cast<float>((i * 7919) % 1000) / 10 : pts[0].base.peak;
      pts[1].base.qp = -40.f - static_cast<float>(i % 50);
      (void)sig->addSig(30e6 + i * 1e5, -50, pts, 0);
    }
  }
  ~emi_bench_env() {
    sig.reset();
    (void)parm_store::drain();  // the list's last post is written before its folder goes
    std::filesystem::remove_all(dir);
  }
};

void BM_SigtabRewrite1001(benchmark::State& state) {
  emi_bench_env env;
  for (auto _ : state) {
    env.sig->save_data();  // posted to the disk writer, then waited for: one whole write
    (void)parm_store::drain();
    benchmark::ClobberMemory();
  }
  state.counters["entries"] = env.sig->count();
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(parm_emi_signal::data_path()));
}
BENCHMARK(BM_SigtabRewrite1001)->Unit(benchmark::kMillisecond);

void BM_SortByDetector1001(benchmark::State& state) {
  emi_bench_env env;
  uint8_t order = 0;
  for (auto _ : state) {
    // Alternating the order makes every pass a full reordering.
    env.sig->set_sort_order(order);
    env.sig->sel_sort_type(SORT_DET1);
    order ^= 1;
  }
  state.counters["entries"] = env.sig->count();
}
BENCHMARK(BM_SortByDetector1001)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

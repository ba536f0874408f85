// Per-sweep trace processing of a 40001-point frame beside a memcpy of the six traces it writes, the
// peak search on it, and the resident memory of an idle engine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "measure/mtd_meas.h"

namespace {

constexpr uint32_t PTS = 40001;
constexpr uint32_t TRACES = 6;

float get_sam(const sample_data_t& s) { return s.sa.sam; }
float get_pos(const sample_data_t& s) { return s.sa.pos; }
float get_neg(const sample_data_t& s) { return s.sa.neg; }

// A noise floor near -90 dBm with a few tones, in volts at 50 ohm.
std::vector<sample_data_t> stream_frame(unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(-90, 2);
  std::vector<sample_data_t> d(PTS);
  for (uint32_t i = 0; i < PTS; ++i) {
    float dbm = noise(rng);
    if (i % 5000 == 2500) dbm = -20 - float(i / 5000);
    float v = std::sqrt(std::pow(10.0f, dbm / 10) / 1000 * 50);
    d[i].sa.sam = v;
    d[i].sa.pos = v * 1.2f;
    d[i].sa.neg = v * 0.8f;
  }
  return d;
}

struct sweep_fixture {
  explicit sweep_fixture(uint32_t avg_num) {
    w = std::make_unique<trace_frame_t>();
    mtd_meas::trace_frame_reset(w.get(), true);
    w->info.set.sweep.points = PTS;
    w->info.avg_hold_num = avg_num;
    for (unsigned s = 0; s < 4; ++s) frames.push_back(stream_frame(s));
    f.stream.cap_num = PTS;
    f.stream.pt_num = PTS;
    f.stream.pt_idx = PTS;
  }

  // One sweep of six traces: clear write, two averages, max hold, min hold and a power difference; the
  // five stream traces from one read of the frame, as the SA engine makes it.
  void sweep(unsigned k) {
    f.stream.data = frames[k % frames.size()].data();
    trace_frame_t* t = w.get();
    t->info.status.pt_idx = 0;
    const trace_update_t jobs[] = {{0, get_sam, false, CMP_NONE},
                                   {1, get_sam, true, CMP_NONE},
                                   {2, get_pos, false, k ? CMP_GREATER : CMP_NONE},
                                   {3, get_neg, false, k ? CMP_SMALLER : CMP_NONE},
                                   {5, get_pos, true, CMP_NONE}};
    int32_t res[5];
    mtd_meas::traces_update_from_fpga(t, &f, PTS, jobs, 5, res);
    mtd_meas::trace_math_update(4, t, 2, 0, 0, PTS, TRACE_MATH_PDIFF, CMP_NONE);
  }

  // The same sweep with a read of the frame and a conversion per trace (the engine's earlier form).
  void sweep_per_trace(unsigned k) {
    f.stream.data = frames[k % frames.size()].data();
    trace_frame_t* t = w.get();
    t->info.status.pt_idx = 0;
    mtd_meas::trace_direct_update_from_fpga(0, 0, t, &f, PTS, get_sam, CMP_NONE);
    mtd_meas::trace_avg_update_from_fpga(1, 1, t, &f, PTS, get_sam);
    mtd_meas::trace_direct_update_from_fpga(2, 0, t, &f, PTS, get_pos, k ? CMP_GREATER : CMP_NONE);
    mtd_meas::trace_direct_update_from_fpga(3, 0, t, &f, PTS, get_neg, k ? CMP_SMALLER : CMP_NONE);
    mtd_meas::trace_avg_update_from_fpga(5, 1, t, &f, PTS, get_pos);
    for (uint32_t tr : {0u, 1u, 2u, 3u, 5u})
      mtd_meas::trace_amplitude_conver(t->info, t->amp_watt[tr], t->trace[tr].buff, 0, PTS);
    mtd_meas::trace_math_update(4, t, 2, 0, 0, PTS, TRACE_MATH_PDIFF, CMP_NONE);
  }

  std::vector<std::vector<sample_data_t>> frames;
  fpga_frame_t f;
  std::unique_ptr<trace_frame_t> w;
};

// Argument: sweeps per average. The window is filled before timing, so every timed sweep drops its
// oldest entry and sums the whole window.
template <bool PER_TRACE>
void sweep_bench(benchmark::State& state) {
  sweep_fixture fx(uint32_t(state.range(0)));
  unsigned k = 0;
  auto one = [&] { PER_TRACE ? fx.sweep_per_trace(k++) : fx.sweep(k++); };
  for (int i = 0; i <= state.range(0); ++i) one();
  for (auto _ : state) {
    one();
    benchmark::DoNotOptimize(fx.w->trace[4].buff[100]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * TRACES * PTS);  // trace points
}
void BM_SweepSixTraces(benchmark::State& state) { sweep_bench<false>(state); }
void BM_SweepSixTracesPerTrace(benchmark::State& state) { sweep_bench<true>(state); }
BENCHMARK(BM_SweepSixTraces)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepSixTracesPerTrace)->Arg(1)->Unit(benchmark::kMillisecond);

// The yardstick for the sweep: one memcpy of the six 40001-point traces the sweep writes.
void BM_CopySixTraces(benchmark::State& state) {
  sweep_fixture fx(1);
  fx.sweep(0);
  std::vector<float> out(size_t(TRACES) * PTS);
  for (auto _ : state) {
    for (uint32_t t = 0; t < TRACES; ++t) std::memcpy(&out[size_t(t) * PTS], fx.w->trace[t].buff, sizeof(float) * PTS);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * TRACES * PTS);
  state.SetBytesProcessed(int64_t(state.iterations()) * TRACES * PTS * int64_t(sizeof(float)));
}
BENCHMARK(BM_CopySixTraces)->Unit(benchmark::kMicrosecond);

void BM_PeakSearch(benchmark::State& state) {
  sweep_fixture fx(1);
  fx.sweep(0);
  mtd_info_t info;
  info.set.freq.start = 1e6;
  info.set.freq.stop = 3e9;
  info.set.sweep.points = PTS;
  info.set.BW.rbw = 1e5;
  parm_peak_t s{};
  s.pkAutoThreashold = true;
  s.pkAutoExcursion = true;
  mtd_peak_t r;
  for (auto _ : state) {
    mtd_meas::peak_calculate(fx.w->trace[0].buff, PTS, &r, info, s, -1);
    benchmark::DoNotOptimize(r.table[0].pt_id);
  }
}
BENCHMARK(BM_PeakSearch)->Unit(benchmark::kMicrosecond);

long resident_kib() {
  std::ifstream f("/proc/self/statm");
  long size = 0, res = 0;
  f >> size >> res;
  return res * (sysconf(_SC_PAGESIZE) / 1024);
}

// An engine that was built and not yet used: what it adds to the process's resident memory.
void BM_IdleEngineResident(benchmark::State& state) {
  struct idle : mtd_meas {
    idle() : mtd_meas(nullptr) {}
  };
  mtd_meas::get_fpga_dev();  // the device exists before any engine
  long before = 0, after = 0;
  size_t pool = 0;
  for (auto _ : state) {
    before = resident_kib();
    auto e = std::make_unique<idle>();
    after = resident_kib();
    pool = mtd_meas::get_calData() != nullptr ? 0 : 1;
    benchmark::DoNotOptimize(e.get());
  }
  state.counters["engine_KiB"] = double(after - before);
  state.counters["process_KiB"] = double(after);
  benchmark::DoNotOptimize(pool);
}
BENCHMARK(BM_IdleEngineResident)->Iterations(1);

}  // namespace

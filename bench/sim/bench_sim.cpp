// Producing the simulated instrument's data: one 40001-point swept frame and one 65536-sample I/Q
// capture, for the default scene (one tone over the noise floor) and for a busy scene.
#include <benchmark/benchmark.h>

#include <vector>

#include "physics/fpga_cfg.h"
#include "physics/sim/sim_model.h"

namespace {

sim_scene_t busy_scene() {
  sim_scene_t s = sim_scene_default();
  sim_signal_t am;
  am.kind = sim_sig_kind::am, am.freq = 400e6, am.level = -30;
  sim_signal_t fm;
  fm.kind = sim_sig_kind::fm, fm.freq = 98e6, fm.level = -40, fm.deviation = 75e3;
  sim_signal_t qam;
  qam.kind = sim_sig_kind::qam, qam.freq = 100.5e6, qam.level = -35, qam.order = 16, qam.symbol_rate = 1e6;
  sim_signal_t pulse;
  pulse.kind = sim_sig_kind::pulse, pulse.freq = 700e6, pulse.level = -10;
  s.signals.push_back(am);
  s.signals.push_back(fm);
  s.signals.push_back(qam);
  s.signals.push_back(pulse);
  return s;
}

void sweep(benchmark::State& state, const sim_scene_t& scene) {
  sim_sweep_t sw;
  sw.start = 9e3, sw.stop = 1e9, sw.records = FPGA_FRAME_MAX_RECORDS, sw.rbw = 30e3, sw.sweep_time = 0.5;
  std::vector<fpga_data_t> out(sw.records);
  uint64_t seed = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sim_model_sweep(sw, scene, 0.0, seed++, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * sw.records);
}

void iq(benchmark::State& state, const sim_scene_t& scene) {
  sim_sweep_t sw;
  sw.fmt = FPGA::IQ_PAIRS, sw.records = 65536 / 4, sw.iq_centre = 100e6, sw.iq_rate = 3.2e6;
  std::vector<fpga_data_t> out(sw.records);
  uint64_t seed = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sim_model_iq(sw, scene, 0.0, seed++, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 65536);
}

// One EMI frame of the default scan range (30 MHz to 1 GHz, 28589 points, 120 kHz CISPR) with the
// quasi-peak and CISPR-average detectors, on a scene of a tone and two pulsed carriers whose settled
// readings are worked out per frame.
void emi(benchmark::State& state) {
  sim_scene_t scene = sim_scene_default();
  sim_signal_t slow, fast;
  slow.kind = fast.kind = sim_sig_kind::pulse;
  slow.freq = 300e6, slow.level = -30, slow.period = 0.01, slow.width = 100e-6;
  fast.freq = 600e6, fast.level = 0, fast.period = 1e-3, fast.width = 50e-9;
  scene.signals.push_back(slow);
  scene.signals.push_back(fast);
  sim_sweep_t sw;
  sw.fmt = FPGA::SW_EMI, sw.cispr = true, sw.start = 30e6, sw.stop = 1e9, sw.records = 28589, sw.rbw = 120e3;
  sw.sweep_time = 3000;
  std::vector<fpga_data_t> out(sw.records);
  uint64_t seed = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sim_model_sweep(sw, scene, 0.0, seed++, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * sw.records);
}

void BM_sweep_40001_default(benchmark::State& s) { sweep(s, sim_scene_default()); }
void BM_sweep_40001_busy(benchmark::State& s) { sweep(s, busy_scene()); }
void BM_iq_65536_default(benchmark::State& s) { iq(s, sim_scene_default()); }
void BM_iq_65536_busy(benchmark::State& s) { iq(s, busy_scene()); }

BENCHMARK(BM_sweep_40001_default)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sweep_40001_busy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_iq_65536_default)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_iq_65536_busy)->Unit(benchmark::kMillisecond);
void BM_emi_28589_pulses(benchmark::State& s) { emi(s); }
BENCHMARK(BM_emi_28589_pulses)->Unit(benchmark::kMillisecond);

}  // namespace

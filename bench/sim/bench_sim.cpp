// Producing the simulated instrument's data: one 40001-point swept frame and one 65536-sample I/Q
// capture, for the default scene (one tone over the noise floor) and for a busy scene; one 28589-point EMI
// frame with its weighted detectors, for the default scene and a scene with pulses.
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

// An EMI scene: the default tone, a pulsed carrier (100 us at 100 Hz) and a broadband impulse train
// (50 ns at 100 Hz, seen over most of the scan).
sim_scene_t pulse_scene() {
  sim_scene_t s = sim_scene_default();
  sim_signal_t pulse;
  pulse.kind = sim_sig_kind::pulse, pulse.freq = 150e6, pulse.level = -30, pulse.period = 1e-2, pulse.width = 1e-4;
  sim_signal_t impulse = pulse;
  impulse.freq = 300e6, impulse.level = 0, impulse.width = 50e-9;
  s.signals.push_back(pulse);
  s.signals.push_back(impulse);
  return s;
}

// One CISPR scan frame of 30 MHz to 1 GHz at 120 kHz: 28589 points of 0.101 s (quasi-peak dwell), every
// EMI detector with the quasi-peak and the CISPR average.
void emi(benchmark::State& state, const sim_scene_t& scene) {
  sim_sweep_t sw;
  sw.fmt = FPGA::SW_EMI, sw.cispr = true, sw.start = 30e6, sw.stop = 1e9, sw.records = 28589, sw.rbw = 120e3;
  sw.sweep_time = 0.101 * sw.records;
  std::vector<fpga_data_t> out(sw.records);
  uint64_t seed = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sim_model_sweep(sw, scene, 0.0, seed++, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * sw.records);
}

void BM_sweep_40001_default(benchmark::State& s) { sweep(s, sim_scene_default()); }
void BM_emi_28589_default(benchmark::State& s) { emi(s, sim_scene_default()); }
void BM_emi_28589_pulses(benchmark::State& s) { emi(s, pulse_scene()); }
void BM_sweep_40001_busy(benchmark::State& s) { sweep(s, busy_scene()); }
void BM_iq_65536_default(benchmark::State& s) { iq(s, sim_scene_default()); }
void BM_iq_65536_busy(benchmark::State& s) { iq(s, busy_scene()); }

BENCHMARK(BM_sweep_40001_default)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sweep_40001_busy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_emi_28589_default)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_emi_28589_pulses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_iq_65536_default)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_iq_65536_busy)->Unit(benchmark::kMillisecond);

}  // namespace

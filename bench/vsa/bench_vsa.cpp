// Throughput of the whole VSA demodulation chain (resampling, capture spectrum, synchronisation,
// matched filter, normalisation, decisions, reference, error figures) for 16-QAM at 4 points per
// symbol, fed with shaped symbols at twice the capture rate, as the FPGA delivers more than it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "measure/mtd_vsa.h"
#include "measure/vsa_demod.h"
#include "parameter/vsa/param_vsa_calc.h"

namespace {

// Settings and a capture of shaped 16-QAM symbols at twice the capture rate for nsym symbols, on a
// carrier hz off the centre with a phase of 0.3 rad.
struct bench_capture {
  mod_fmt m{};
  double fs = 0;
  std::vector<float> i, q;

  explicit bench_capture(uint32_t nsym, double hz = 0.0, bool noise_only = false) {
    m.window = 1;
    m.type = 2;
    m.order = 16;
    m.sps = 4;
    m.nsym = nsym;
    m.rb = 64000;
    m.fil_meas = 1;
    m.fil_ref = 0;
    m.alpha_bt = 0.22;
    const vsa_demod_size_t z = param_vsa_meas_calc::cal_vsa_size(m.rb, m.nsym, m.sps, mat::window::FLATTOP);
    fs = 2 * z.cap_fs;
    const int per_sym = static_cast<int>(fs / m.rb);
    // The window the chain reads and half a measurement filter span after it, as the engine captures
    // them (the measurement filter sees past the last symbol).
    const size_t n = 2 * static_cast<size_t>(z.cap_time_size) +
                     static_cast<size_t>(vsa_demod_chain::k_filter_half_span + vsa_demod_chain::lead_symbols(nsym)) *
                         static_cast<size_t>(per_sym);
    cf32_t cons[16];
    param_vsa_meas_calc::comm_digital_const(2, 16, cons, 'M');
    // A transmitter's pulse of 64 symbols, long enough to leave no intersymbol interference of its own.
    std::vector<float> taps(64 * per_sym + 1);
    mat::fil::rcosdesign(0.22f, 64, per_sym, 'R', taps.data());
    i.assign(n, 0.0f);
    q.assign(n, 0.0f);
    std::mt19937 rng(1);
    // The symbols start a filter span before the capture, so that it holds a steady signal from its
    // first sample on, as a capture of a running carrier does.
    const int64_t lead = static_cast<int64_t>(taps.size()) - 1;
    for (int64_t at = -lead; at < static_cast<int64_t>(n); at += per_sym) {
      const cf32_t p = cons[rng() % 16];
      for (size_t k = 0; k < taps.size(); ++k) {
        const int64_t t = at + static_cast<int64_t>(k);
        if (t < 0) continue;
        if (t >= static_cast<int64_t>(n)) break;
        i[t] += p.re * taps[k];
        q[t] += p.im * taps[k];
      }
    }
    if (noise_only) {
      std::normal_distribution<float> g(0.0f, 0.5f);
      for (size_t t = 0; t < n; ++t) i[t] = g(rng), q[t] = g(rng);
      return;
    }
    for (size_t t = 0; t < n; ++t) {
      const double a = 2 * M_PI * hz * double(t) / fs + 0.3;
      const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
      const float re = i[t] * c - q[t] * s, im = i[t] * s + q[t] * c;
      i[t] = re;
      q[t] = im;
    }
  }
};

// range(1): the carrier offset in tenths of a hertz. The chain's EVM figure of the capture (rms, per
// cent of the outer point) is reported beside the time.
void BM_vsa_chain_qam16(benchmark::State& state) {
  bench_capture c(static_cast<uint32_t>(state.range(0)), state.range(1) / 10.0);
  auto chain = std::make_unique<vsa_demod_chain>();
  chain->chain_setup(&c.m, c.fs, c.i.size());
  for (auto _ : state) {
    chain->chain_run(c.i.data(), c.q.data(), c.i.size(), false);
    benchmark::DoNotOptimize(chain->vsa_tmp.numberic.EVM.rms);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * c.m.nsym);
  state.counters["evm_pct"] = 100.0 * chain->vsa_tmp.numberic.EVM.rms;
}
// On the coarse frequency estimate's 7.8 Hz grid (0 Hz) and between its steps (1003.9 Hz).
BENCHMARK(BM_vsa_chain_qam16)
    ->Args({16, 0})
    ->Args({256, 0})
    ->Args({2048, 0})
    ->Args({2048, 10039})
    ->Unit(benchmark::kMicrosecond);

// Noise alone: nothing fits, so a short capture runs every search the chain has (the timing from
// eight points across the symbol, the carrier from spread phases, the capture measured both with and
// without the coarse estimate) and a long one every carrier move: the chain's longest pass.
void BM_vsa_chain_noise(benchmark::State& state) {
  bench_capture c(static_cast<uint32_t>(state.range(0)), 0.0, true);
  auto chain = std::make_unique<vsa_demod_chain>();
  chain->chain_setup(&c.m, c.fs, c.i.size());
  for (auto _ : state) {
    chain->chain_run(c.i.data(), c.q.data(), c.i.size(), false);
    benchmark::DoNotOptimize(chain->vsa_tmp.numberic.EVM.rms);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * c.m.nsym);
}
BENCHMARK(BM_vsa_chain_noise)->Arg(16)->Arg(2048)->Unit(benchmark::kMicrosecond);

// The symbol-timing stage alone, on the matched-filtered demodulation-rate signal of one pass.
void BM_vsa_timing_stage(benchmark::State& state) {
  bench_capture c(static_cast<uint32_t>(state.range(0)));
  auto chain = std::make_unique<vsa_demod_chain>();
  chain->chain_setup(&c.m, c.fs, c.i.size());
  chain->chain_run(c.i.data(), c.q.data(), c.i.size(), false);
  const uint32_t n = static_cast<uint32_t>(chain->resample_dem_n);
  std::vector<cf32_t> filtered(n), s(n);
  mat::complex(chain->resample_dem_i.data(), chain->resample_dem_q.data(), n, filtered.data());
  vsa_demod_chain::baseband_filter(filtered.data(), n, chain->meas_fil_b.data(), chain->meas_fil_n);
  const uint32_t o = chain->lead_dmd_n + static_cast<uint32_t>(chain->dmd_window_n / 1.2 * 0.2);
  for (auto _ : state) {
    s = filtered;
    chain->block_timing(s.data(), n, o);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * c.m.nsym);
}
BENCHMARK(BM_vsa_timing_stage)->Arg(16)->Arg(256)->Arg(2048)->Unit(benchmark::kMicrosecond);

// One demodulation's trip to the window: the engine's publication (chain result into the published
// record) and the window's fetch (published record into the window's copy), range(1) 0 as whole
// records (the 11 MB memcpy each), 1 as only the used part of each array (mtd_vsa::copy_used).
void BM_vsa_publication(benchmark::State& state) {
  bench_capture c(static_cast<uint32_t>(state.range(0)));
  auto chain = std::make_unique<vsa_demod_chain>();
  chain->chain_setup(&c.m, c.fs, c.i.size());
  chain->chain_run(c.i.data(), c.q.data(), c.i.size(), false);
  auto published = std::make_unique<mtd_vsa_result_t>();
  auto window = std::make_unique<mtd_vsa_result_t>();
  const bool used = state.range(1) != 0;
  for (auto _ : state) {
    if (used) {
      mtd_vsa::copy_used(&published->vsa, chain->vsa_tmp);
      window->data.info = published->data.info;
      mtd_vsa::copy_used(&window->vsa, published->vsa);
    } else {
      std::memcpy(&published->vsa, &chain->vsa_tmp, sizeof(vsa_data_t));
      std::memcpy(window.get(), published.get(), sizeof(mtd_vsa_result_t));
    }
    benchmark::DoNotOptimize(window->vsa.dem.meas_time[1].re);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_vsa_publication)
    ->Args({16, 0})
    ->Args({16, 1})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Args({2048, 0})
    ->Args({2048, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

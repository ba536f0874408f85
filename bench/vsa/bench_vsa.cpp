// Throughput of the whole VSA demodulation chain (resampling, capture spectrum, synchronisation,
// matched filter, normalisation, decisions, reference, error figures) for 16-QAM at 4 points per
// symbol, fed with shaped symbols at twice the capture rate, as the FPGA delivers more than it.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "measure/vsa_demod.h"
#include "parameter/vsa/param_vsa_calc.h"

namespace {

// Settings and a capture of shaped 16-QAM symbols at twice the capture rate for nsym symbols.
struct bench_capture {
  mod_fmt m{};
  double fs = 0;
  std::vector<float> i, q;

  explicit bench_capture(uint32_t nsym) {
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
    const size_t n = 2 * static_cast<size_t>(z.cap_time_size);
    cf32_t cons[16];
    param_vsa_meas_calc::comm_digital_const(2, 16, cons, 'M');
    std::vector<float> taps(16 * per_sym + 1);
    mat::fil::rcosdesign(0.22f, 16, per_sym, 'R', taps.data());
    i.assign(n, 0.0f);
    q.assign(n, 0.0f);
    std::mt19937 rng(1);
    for (size_t at = 0; at < n; at += per_sym) {
      const cf32_t p = cons[rng() % 16];
      for (size_t k = 0; k < taps.size(); ++k) {
        const size_t t = at + k;
        if (t >= n) break;
        i[t] += p.re * taps[k];
        q[t] += p.im * taps[k];
      }
    }
  }
};

void BM_vsa_chain_qam16(benchmark::State& state) {
  bench_capture c(static_cast<uint32_t>(state.range(0)));
  auto chain = std::make_unique<vsa_demod_chain>();
  chain->chain_setup(&c.m, c.fs, c.i.size());
  for (auto _ : state) {
    chain->chain_run(c.i.data(), c.q.data(), c.i.size(), false);
    benchmark::DoNotOptimize(chain->vsa_tmp.numberic.EVM.rms);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * c.m.nsym);
}
BENCHMARK(BM_vsa_chain_qam16)->Arg(16)->Arg(256)->Arg(2048)->Unit(benchmark::kMicrosecond);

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
  const uint32_t o = static_cast<uint32_t>(chain->dmd_window_n / 1.2 * 0.2);
  for (auto _ : state) {
    s = filtered;
    chain->block_timing(s.data(), n, o);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * c.m.nsym);
}
BENCHMARK(BM_vsa_timing_stage)->Arg(16)->Arg(256)->Arg(2048)->Unit(benchmark::kMicrosecond);

}  // namespace

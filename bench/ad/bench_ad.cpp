// Speed of one analog demodulation pass on synthetic I/Q: seconds of signal processed per second of
// processing, with the audio output on (resampling to 44.1 kHz and queueing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "hardware/dev_snd.h"
#include "measure/mtd_ad_dsp.h"
#include "measure/mtd_meas.h"
#include "measure/trace_frame.h"

namespace {

// args: sample rate (Hz), 0 AM / 1 FM, audio on
void BM_AdPass(benchmark::State& st) {
  const double fs = double(st.range(0));
  const auto type = uint8_t(st.range(1));
  const bool audio = st.range(2) != 0;
  const double capture = 0.1;  // s per pass, the default demodulation time
  ad_dsp_cfg_t c;
  c.sample_rate = fs;
  c.sample_size = uint32_t(fs * capture);
  c.rbw = 1000;
  c.af_rbw = 50;
  c.ch_bw = std::min(fs / 2, 200000.0);
  c.span = fs;
  c.af_stop = 20000;
  c.wfm_time = 0.005;
  c.dem_time = capture;
  c.lp_fil = 3;  // 15 kHz
  auto dsp = std::make_unique<mtd_ad_dsp>();
  if (dsp->setup(c) != 0) {
    st.SkipWithError("setup");
    return;
  }
  auto tf = std::make_unique<trace_frame_t>();
  mtd_meas::trace_frame_reset(tf.get(), true);
  for (uint32_t t = 0; t < MTD_TRACE_NUM; ++t) tf->trace[t].attr.update = true;
  tf->trace[2].attr.type = TRACE_TYPE_AVG;
  tf->info.avg_hold_num = 10;
  std::vector<float> i(c.sample_size), q(c.sample_size);
  for (uint32_t k = 0; k < c.sample_size; ++k) {
    const double t = k / fs;
    const double ph = 5.0 * std::sin(2 * M_PI * 1000 * t);  // 5 kHz deviation at 1 kHz
    const double a = 0.1 * (1 + 0.5 * std::sin(2 * M_PI * 1000 * t));
    i[k] = float(type ? 0.1 * std::cos(ph) : a);
    q[k] = float(type ? 0.1 * std::sin(ph) : 0.0);
  }
  dem_result_t r{};
  for (auto _ : st) {
    dsp->load_iq(i.data(), q.data(), c.sample_size, 1.0f);
    benchmark::DoNotOptimize(dsp->process(type, tf.get(), &r));
    if (audio) {
      dsp->audio_out(type);
      pcm_sample_clear();  // nobody plays the queue here
    }
  }
  st.counters["signal_s_per_s"] =
      benchmark::Counter(capture * double(st.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AdPass)
    ->Args({256000, 1, 1})
    ->Args({256000, 0, 1})
    ->Args({1000000, 1, 1})
    ->Args({1000000, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The modulation metrics alone on an audio spectrum of FFT length L: the tone's band over its window's
// main lobe, the median of the other bins (is there a tone at all?) and the power sums. A 1 kHz tone whose
// peak bin stands 60 dB over every noise bin, at 256 kHz; the channel's half width 100 kHz.
// args: FFT length
void BM_AdModulation(benchmark::State& st) {
  const auto L = uint32_t(st.range(0));
  const double fs = 256000;
  const uint32_t act = L * 3 / 4;
  const double lobe = 2.0 * 2.01 * L / act;  // Blackman-Harris
  std::vector<float> A(L, 0.0f);
  uint32_t seed = 1;
  for (uint32_t k = 0; k < L / 2; ++k) {
    seed = seed * 1664525u + 1013904223u;
    A[k] = 1e-3f * float(seed >> 8) / float(1u << 24);
  }
  const double bin = 1000 / (fs / L);
  for (int d = -6; d <= 6; ++d) {
    const double x = (std::floor(bin) + d - bin) * act / L;  // window bins off the tone
    const auto k = uint32_t(std::floor(bin) + d);
    if (std::fabs(x) < 4) A[k] = float(std::exp(-x * x / 2));
  }
  mode_metrics m{};
  for (auto _ : st) benchmark::DoNotOptimize(mtd_ad::arithmetic_modulation(A.data(), L, fs, 200000, lobe, &m));
  st.counters["SINAD_dB"] = m.SINAD;
}

BENCHMARK(BM_AdModulation)->Arg(16384)->Arg(262144)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

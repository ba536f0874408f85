// The per-result marker pass of the SA mode: the common read-out of every marker that is on, then the x
// text at the trace's resolution, the N dB bandwidth and the band power of each, as the GUI thread runs
// it for every result the engine publishes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "parameter/mode_records/mode_layout.h"
#include "parameter/sa/parm_sa_ampt.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_sw.h"
#include "tests/parameter/sa/sa_marker_levels.h"

namespace {

constexpr uint32_t kPts = 40001;
constexpr double kStart = 1e9, kStop = 1.1e9;  // 2.5 kHz between points
constexpr double kRbw = 30e3;

// Ten markers, each on a tone, each with its N dB bandwidth and the power of a 1 MHz band: the most a
// result asks of the pass (the setters keep N dB and a function apart; the record may hold both).
void BM_MarkerPass(benchmark::State& state) {
  parm_base::dev_status.plat.RF_freq_max = 3.6e9;
  parm_base::dev_status.max_pts = kPts;
  auto record = std::make_unique<param_SA_t>();
  sa_record_t& r = rec(*record);
  r.freq.base = parm_freq_t{true, false, kStart, kStop, 0, 0, 1e6};
  parm_sa_ampt::default_variable(&r.ampt);
  r.sw.base = parm_sw_t{false, false, true, SW_TYPE_DET, kPts, 0.1};
  r.sw.demod.time = 0.1;
  parm_sa_marker::default_variable(&r.marker);

  parm_sa_freq freq(&r.freq);
  parm_sa_ampt ampt(&r.ampt);
  parm_sa_sw sweep(&r.sw);
  parm_sa_marker marker(&r.marker);

  std::vector<sa_test::tone_t> tones;
  for (int i = 0; i < MARKER_MAX; ++i) tones.push_back({kStart + (i + 0.5) * 10e6, -20.0 - i});
  parm_test::result_ptr result =
      parm_test::make_result(kPts, sa_test::tones(tones, kRbw, -100, kPts, kStart, kStop), kStart, kStop);
  sa_test::result_set_rbw(result.get(), kRbw);
  for (int i = 0; i < MARKER_MAX; ++i) {
    marker.set_type(MARKER_TYPE_NORMAL, static_cast<int8_t>(i));
    (void)marker.set_x_real(tones[i].freq, static_cast<int8_t>(i));
    (void)marker.set_band_span_real(1e6, static_cast<int8_t>(i));
    r.marker.sa[i].ndb_sw = true;
    r.marker.sa[i].func_type = MARKER_FUN_PWR;
  }

  for (auto _ : state) {
    marker.cal_marker(result.get());
    benchmark::DoNotOptimize(marker.run_list[MARKER_MAX - 1].func_val);
  }
  state.counters["ndb_bw_hz"] = marker.run_list[0].ndb_bw;
  state.counters["band_dbm"] = marker.run_list[0].func_val;
}
BENCHMARK(BM_MarkerPass)->Unit(benchmark::kMicrosecond);

}  // namespace

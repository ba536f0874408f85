// Remote control of the EMI receiver and the analog demodulation on the system object's real mode objects,
// with the SCPI server's lists of the open mode: the ":FETCh:FSCan?" block of a full signal list (1001
// signals), the AD blocks of 1001 x,y pairs and figures from an open AD window, and the centre-frequency
// query parsed with the lists of each mode (SA, EMI, AD) on the same server.
//
// Parsed: the dispatch thread's work for one message done on the benchmark thread (table selection and
// SCPI_Input on the server's context, the answer emptied from the response buffer afterwards), as
// bench/sa_remote does; the dispatch thread meanwhile waits for queue messages.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/wnd_mode/sa_scene.h"
#include "communication/scpi_ad_handlers.h"
#include "communication/scpi_adapter.h"
#include "communication/scpi_emi_handlers.h"
#include "communication/scpi_server.h"
#include "measure/mtd_ad.h"
#include "parameter/base/parm_store.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "tests/communication/sa_server_objects.h"
#include "ui/base/wnd_mode.h"
#include "ui/wnd_desktop/wnd_desktop.h"

namespace {

constexpr uint32_t kAdPoints = 1001;

struct instrument {
  parm_system* sys = nullptr;
  scpi_server* server = nullptr;
  MODE built = SA;
  std::unique_ptr<wnd_mode> ad_window;
};

// The system object on a temporary root (it opens in SA) and the one server on it; kept for the process,
// as the server's dispatch thread never ends.
instrument& inst() {
  static instrument* i = [] {
    auto* n = new instrument;
    static dev_net_sim_port net;
    static dev_snd_mixer_standin mixer;
    static eeprom::store_io io;
    static const std::string dir = bench_sa::root_prepare("/tmp/krax-bench-emiad-XXXXXX", net, mixer);
    std::atexit([] {
      // What the commands posted is written before the folder goes.
      (void)parm_store::drain();
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    n->sys = bench_sa::system_open(dir, io);
    sa_server_objects::drain_engine_queue();
    n->server = new scpi_server(n->sys);
    return n;
  }();
  return *i;
}

// The dispatch thread's work for one message; the length of its answer.
int parse(scpi_server* s, const std::string& text) {
  s->construct_cmd_list(text.c_str(), static_cast<long>(text.size()));
  SCPI_Input(&s->kra_context, text.data(), static_cast<int>(text.size()));
  const int len = scpi_msg_reponse_avail_len();
  scpi_msg_reponse_buf_clear();
  return len;
}

// The system object in mode (its objects rebuilt when it changes), no mode window open.
instrument& in_mode(MODE mode) {
  instrument& i = inst();
  if (i.built != mode) {
    wnd_desktop::set_mode_wnd(nullptr);
    i.ad_window.reset();
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    i.sys->mode_switch(mode);
    i.sys->parameter_init_mode();
    parm_base::event_clear(~0ull);
    parm_base::clear_update(true);
    i.built = mode;
  }
  return i;
}

// EMI with a full signal list: 1001 signals between 30 MHz and 1 GHz, each with three final detector
// levels and their margins (the answer's figures all differ, as a measured list's do).
instrument& emi_with_full_list() {
  instrument& i = in_mode(EMI);
  auto* m = dynamic_cast<parm_emi_measure*>(i.sys->meas);
  parm_emi_signal* sig = m ? m->m_signal : nullptr;
  if (!sig) std::abort();
  if (sig->count() != EMI_SIG_MAX) {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    sig->delAllSig();
    for (uint32_t k = 0; k < EMI_SIG_MAX; k++) {
      emi_point_t pts[EMI_DET_NUM];
      for (int d = 0; d < EMI_DET_NUM; d++) {
        const float base = -40.0f - 0.0137f * float(k) - 3.1f * float(d);
        pts[d].base = emi_point_data_t{base, base - 2.3f, base - 4.7f, base - 5.1f, base - 6.9f};
        pts[d].delta = emi_point_data_t{base + 7.7f, base + 5.4f, base + 3.0f, base + 2.6f, base + 0.8f};
      }
      if (sig->addSig(30e6 + 970.123e3 * k, pts[0].base.peak, pts, k % 3) < 0) std::abort();
    }
  }
  if (sig->count() != EMI_SIG_MAX) std::abort();
  return i;
}

// AD with the measurement selected by ":CONFigure" and an AD window holding a result whose traces and
// figures are all set.
instrument& ad_open(bool fm) {
  instrument& i = in_mode(AD);
  (void)parse(i.server, fm ? ":CONF:FM\n" : ":CONF:AM\n");
  if (!i.ad_window) {
    auto w = std::make_unique<wnd_mode>(nullptr);
    auto* r = static_cast<mtd_ad_result_t*>(std::calloc(1, sizeof(mtd_ad_result_t)));
    for (auto& t : r->data.trace)
      for (uint32_t k = 0; k < kAdPoints; k++) t.buff[k] = -60.0f + 17.3f * std::sin(float(k) * 0.071f);
    for (mode_metrics* mm : {&r->demod.am, &r->demod.fm}) {
      mm->carr_pwr = -20.25;
      mm->mod_freq = 1000.5;
      mm->SINAD = 40.1;
      mm->DIS = 1.01;
      mm->THD = 0.98;
      for (auto& row : mm->peak)
        for (double& p : row) p = 0.4321;
    }
    w->mtd_rst_data = &r->data;
    w->mtd_rst_size = sizeof(mtd_ad_result_t);
    w->wnd_mode_type = AD;
    i.ad_window = std::move(w);
    wnd_desktop::set_mode_wnd(i.ad_window.get());
  }
  return i;
}

void bytes_counter(benchmark::State& state, int len) {
  state.counters["answer bytes"] = len;
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(len) * static_cast<double>(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
}

// ---- the centre-frequency query with the lists of each mode ----------------------------------------

void BM_CentreQueryParsed(benchmark::State& state) {
  const MODE mode = static_cast<MODE>(state.range(0));
  instrument& i = mode == AD ? ad_open(false) : in_mode(mode);
  const std::string text = "FREQ:CENT?\n";
  if (parse(i.server, text) <= 0) state.SkipWithError("no answer");
  for (auto _ : state) benchmark::DoNotOptimize(parse(i.server, text));
  state.SetLabel(mode == SA ? "SA" : mode == EMI ? "EMI" : "AD (AM)");
  state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CentreQueryParsed)->Arg(SA)->Arg(EMI)->Arg(AD)->MinTime(1.0);

// ---- the EMI signal list block -------------------------------------------------------------------------

// The text of the block alone (the figures of the first n signals, blanks removed) from a copy of the
// list; two lengths show how the cost grows with the list.
void BM_FScanText(benchmark::State& state) {
  instrument& i = emi_with_full_list();
  auto* m = dynamic_cast<parm_emi_measure*>(i.sys->meas);
  std::vector<signal_data_t> signals = m->m_signal->snapshot();
  signals.resize(static_cast<size_t>(state.range(0)));
  emi_det_t dets[EMI_DET_NUM] = {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}};
  size_t len = 0;
  for (auto _ : state) {
    const std::string text = fscan_text(signals, dets);
    len = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  bytes_counter(state, static_cast<int>(len));
  // 1 count, then 9 per signal: index, trace, frequency, three levels, three margins.
  const double values = 1.0 + 9.0 * static_cast<double>(signals.size());
  state.counters["values"] = values;
}
BENCHMARK(BM_FScanText)->Arg(101)->Arg(EMI_SIG_MAX)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The copy of the full list the query takes under the model's and the list's locks: what the engine and
// the GUI thread may wait for while a client reads the list.
void BM_FScanSnapshot(benchmark::State& state) {
  instrument& i = emi_with_full_list();
  parm_emi_signal* sig = dynamic_cast<parm_emi_measure*>(i.sys->meas)->m_signal;
  for (auto _ : state) {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    const std::vector<signal_data_t> copy = sig->snapshot();
    benchmark::DoNotOptimize(copy.data());
  }
  state.counters["list bytes"] = static_cast<double>(EMI_SIG_MAX * sizeof(signal_data_t));
}
BENCHMARK(BM_FScanSnapshot)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The whole query: the copy of the list under its lock, the text, the block into the response buffer.
void BM_FScanQueryParsed(benchmark::State& state) {
  instrument& i = emi_with_full_list();
  const std::string text = ":FETCh:FSCan?\n";
  const int len = parse(i.server, text);
  if (len < 100000) state.SkipWithError("short answer");
  for (auto _ : state) benchmark::DoNotOptimize(parse(i.server, text));
  bytes_counter(state, len);
}
BENCHMARK(BM_FScanQueryParsed)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// ---- the AD blocks ------------------------------------------------------------------------------------

// The pairs alone: 1001 x,y pairs of values (RF spectrum) formatted, before the blanks are removed.
void BM_AdPairsText(benchmark::State& state) {
  std::vector<float> y(kAdPoints);
  for (uint32_t k = 0; k < kAdPoints; k++) y[k] = -60.0f + 17.3f * std::sin(float(k) * 0.071f);
  size_t len = 0;
  for (auto _ : state) {
    const std::string text = generator_ad_trace(y.data(), 99.5e6, 1e3, kAdPoints);
    len = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  bytes_counter(state, static_cast<int>(len));
}
BENCHMARK(BM_AdPairsText)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// ":FETCh:AM<n>?" / ":FETCh:FM<n>?" parsed, from the open AD window: 0 the RF spectrum, 1 the 15 figures,
// 3 a hold trace with averaging off (every y 10000), 6 the audio spectrum.
void BM_AdFetchParsed(benchmark::State& state) {
  const bool fm = state.range(0) != 0;
  const int n = static_cast<int>(state.range(1));
  instrument& i = ad_open(fm);
  const std::string text = std::string(fm ? ":FETCh:FM" : ":FETCh:AM") + std::to_string(n) + "?\n";
  const int len = parse(i.server, text);
  if (len <= 0) state.SkipWithError("no answer");
  for (auto _ : state) benchmark::DoNotOptimize(parse(i.server, text));
  state.SetLabel(text.substr(0, text.size() - 1));
  bytes_counter(state, len);
}
BENCHMARK(BM_AdFetchParsed)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 3})
    ->Args({1, 0})
    ->Args({1, 6})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

}  // namespace

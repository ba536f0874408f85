// The EMI engine: one trace-update pass over a 28589-point range with three traces, one publication of the
// result record (about 1 MB), a full 25-step signal search over a 40001-point result of three traces, and
// the scans per second of the default table on the simulated instrument, with a count of what the
// engine's thread allocates while it scans (a counting allocator replaces the global one here).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "hardware/cal_file.h"
#include "measure/mtd_emi.h"
#include "measure/trace_frame.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_store.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_signal.h"
#include "physics/sim/sim_model_device.h"
#include "platform/platform.h"

// ---- counting allocator ------------------------------------------------------------------------------

namespace {
std::atomic<bool> g_counting{false};
std::atomic<pthread_t> g_thread{};
std::atomic<uint64_t> g_allocs{0};

void* counted(size_t n) {
  if (g_counting.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), g_thread.load()))
    g_allocs.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(n ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// The engine with its working frame, stream frame and thread in reach.
class bench_engine : public mtd_emi {
 public:
  using mtd_emi::mtd_emi;
  fpga_frame_t& frame() { return fpga_frame; }
  trace_frame_t* work() { return trace_frame; }
  pthread_t thread() const { return data_hd_thread; }
};

// A record with one enabled range of `points` points from 30 MHz to 1 GHz at 120 kHz and three peak
// traces; run mode as given (the meter without meters idles).
param_EMI_t record(uint32_t points, uint8_t mode) {
  param_EMI_t p{};
  emi_record_t& r = rec(p);
  r.sweep.mode_type = mode;
  r.meas.emi.isCISPR = true;
  r.meas.emi.sequence = EMI_SCAN_ONLY;
  scan_range_data_t& s = r.meas.emi.scan.range[4];
  s.startFreq = 30e6;
  s.stopFreq = 1e9;
  s.rbw = 120e3;
  s.scanPoints = points;
  s.scanTimes = 2;
  s.att = 10;
  s.rangeEnable = true;
  r.trace.base.trace_num = EMI_TRACE_NUM;
  for (auto& t : r.trace.trace) {
    t.update = t.display = true;
    t.type = TRACE_TYPE_CLEAR;
    t.det = TRACE_DET_EMI_POSI;
  }
  r.freq.base.start = 30e6;
  r.freq.base.stop = 1e9;
  r.freq.isAutoStart = r.freq.isAutoStop = true;
  r.freq.meterFreq = 100e6;
  r.bw.rbw = 120e3;
  r.meas.emi.meter.dwell = 0.5f;
  r.meas.base.avg.times = 10;
  r.marker.base.mrk_num = 6;
  return p;
}

struct emi_env {
  std::filesystem::path dir;
  std::string scene;

  emi_env() {
    dir = std::filesystem::temp_directory_path() / ("bench_emi_engine_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "target");
    plat::set_root((dir / "target").string());
    // The tree's resource files, wherever the program is started from.
    const std::filesystem::path assets = KRAX_ASSETS;
    std::filesystem::copy(assets / "run", plat::path("/run"), std::filesystem::copy_options::recursive);
    std::filesystem::copy(assets / "home", plat::path("/home"), std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(plat::path(PT_FILE_DIR));
    scene = (dir / "scene.json").string();
    std::ofstream(scene) << R"({"noise_dbm_hz": -150, "reference": false, "signals": [
        {"type": "cw", "freq": 100e6, "level": -30}, {"type": "cw", "freq": 433e6, "level": -50},
        {"type": "pulse", "freq": 600e6, "level": -40, "period": 1e-3, "width": 1e-5}]})";
    parm_base::msg_fd[0] = ipc_msg_get(SYNC_MSG_KEY_MTD);
    parm_base::msg_fd[1] = ipc_msg_get(SYNC_MSG_KEY_GUI);
    parm_base::dev_status.plat.RF_freq_max = 3.6e9;
    parm_base::dev_status.max_pts = 40001;
    parm_emi_scan::set_min_swt_source([](const emi_swt_query_t&) { return 2.0; });
  }
  ~emi_env() {
    (void)parm_store::drain();  // the list's posts are written before their folder goes
    std::filesystem::remove_all(dir);
  }
  // Empties the queue to the GUI thread, which nobody reads here.
  static void drain() {
    sync_msg_t m;
    while (ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0) {
    }
  }
};

emi_env& env() {
  static emi_env e;
  return e;
}

// One engine without a device: its thread idles in meter mode without meters, so the benchmark owns the
// working frame.
std::unique_ptr<bench_engine> idle_engine(uint32_t points) {
  (void)env();
  return std::make_unique<bench_engine>(record(points, SW_EMI_METER), nullptr, nullptr);
}

void fill_frame(fpga_frame_t& f, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    sample_data_t& s = f.stream.data[i];
    const float v = 1e-6f * float(1 + (i * 7919u) % 1000);
    s.sa.sam = s.sa.pos = s.sa.neg = s.sa.avg = s.sa.nor = s.sa.emi_avg = s.sa.emi_qp = v;
  }
}

// ---- benchmarks ------------------------------------------------------------------------------------------

void BM_EmiTraceUpdate28589(benchmark::State& state) {
  constexpr uint32_t N = 28589;
  auto e = idle_engine(N);
  fpga_frame_t& f = e->frame();
  fill_frame(f, N);
  for (auto _ : state) {
    f.stream.pt_num = N;
    f.stream.pt_idx = N;
    f.stream.completed = true;
    f.status.insert = false;
    benchmark::DoNotOptimize(e->calculate_trace(&f, e->work(), N));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * N * 3);
  e.reset();
  emi_env::drain();
}
BENCHMARK(BM_EmiTraceUpdate28589)->Unit(benchmark::kMicrosecond);

void BM_EmiResultPublish(benchmark::State& state) {
  auto e = idle_engine(28589);
  for (auto _ : state) benchmark::DoNotOptimize(e->save_result());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(mtd_emi_result)));
  state.counters["record_bytes"] = double(sizeof(mtd_emi_result));
  e.reset();
  emi_env::drain();
}
BENCHMARK(BM_EmiResultPublish)->Unit(benchmark::kMicrosecond);

// 25 searches on a copy of a 40001-point result of three traces holding 40 signals; each search that
// finds one adds it to the list (which posts "sigtab.csv" to the disk writer, as the list does).
void BM_EmiSignalSearch25(benchmark::State& state) {
  (void)env();
  auto r = std::make_unique<emi_record_t>();
  std::memset(r.get(), 0, sizeof *r);
  param_EMI_t p = record(40001, SW_EMI_SCAN);
  std::memcpy(r.get(), p.bytes, sizeof *r);
  parm_emi_measure::variable_default(&r->meas);
  const param_EMI_t keep = p;
  auto meas = std::make_unique<parm_emi_measure>(r.get());
  auto freq = std::make_unique<parm_emi_freq>(r.get(), meas->m_scan);
  std::memcpy(r.get(), keep.bytes, sizeof *r);  // the bench's table and settings again
  r->meas.emi.isDefault = false;
  r->meas.emi.signal.search.peakNum = 25;
  r->meas.emi.signal.search.criteria = SEARCH_PEAK;
  meas->m_scan->refreshScanInfo();
  parm_emi_signal* sig = meas->m_signal;

  auto base = std::make_unique<mtd_emi_result>();
  base->sw_info = emi_sw_info_t{};
  base->sw_info.count = 1;
  base->sw_info.index[0] = 4;
  base->sw_info.points[0] = base->sw_info.all_pts = 40001;
  base->sw_info.start[0] = base->sw_info.min_start = 30e6;
  base->sw_info.stop[0] = base->sw_info.max_stop = 1e9;
  base->sw_info.rbw[0] = 120e3;
  base->data.info.set.sweep.points = 40001;
  for (uint32_t t = 0; t < 3; ++t) {
    float* b = base->data.trace[t].buff;
    for (uint32_t i = 0; i < 40001; ++i) b[i] = -100.0f + float((i * 7919u) % 100) / 50;
    for (uint32_t k = 0; k < 40; ++k) {
      const uint32_t c = 500 + k * 980 + t * 3;
      for (int d = -4; d <= 4; ++d) b[c + d] = -30.0f - float(k) / 2 - float(d * d);
    }
  }
  auto work = std::make_unique<mtd_emi_result>();
  emi_search_in in;
  in.rec = r.get();
  for (uint8_t i = 0; i < LIMIT_LINE_MAX; ++i) in.lines[i] = &meas->limit_pt_ll[i];
  uint32_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sig->delAllSig();
    *work = *base;
    state.ResumeTiming();
    // The engine's step and the GUI thread's entry of what it found.
    emi_found_sig_t f;
    for (int k = 0; k < 25; ++k) found += parm_emi_signal::find_sig(in, work.get(), &f) && sig->take_found(f) >= 0;
  }
  state.counters["found_per_search"] = double(found) / double(state.iterations());
  freq.reset();
  meas.reset();
}
BENCHMARK(BM_EmiSignalSearch25)->Unit(benchmark::kMillisecond);

// The engine scanning the default table (30 MHz to 1 GHz, 28589 points, three traces) continuously on the
// unpaced simulated instrument for 3 s: scans per second, and what its thread allocated after the first
// scan.
void BM_EmiScansPerSecond(benchmark::State& state) {
  emi_env& e = env();
  (void)mtd_meas::get_fpga_dev();
  auto dev = sim_model_device::create(e.scene, false, 48u << 20);
  auto cal = std::make_unique<CCalFile>(
      "SN", plat::path(std::string(CCalFile::manufacturer_dir) + "/calfile.cal").c_str(), dev.get());
  auto engine = std::make_unique<bench_engine>(record(28589, SW_EMI_SCAN), dev.get(), cal.get());
  auto r = std::make_unique<mtd_emi_result>();
  auto next_scan = [&](uint64_t after) {
    for (;;) {
      if (engine->get_result_buff(r.get(), sizeof *r) == 0 && r->data.info.uuid > after) return r->data.info.uuid;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  uint64_t u0 = next_scan(1);  // the first scan has sized the thread's buffers
  g_thread = engine->thread();
  g_allocs = 0;
  g_counting = true;
  double scans = 0, secs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    uint64_t u = u0;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3)) u = next_scan(u);
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    scans += double(u - u0);
    u0 = u;
  }
  g_counting = false;
  state.counters["scans_per_s"] = scans / secs;
  state.counters["engine_thread_allocs"] = double(g_allocs.load());
  engine.reset();
  cal.reset();
  dev.reset();
  emi_env::drain();
}
BENCHMARK(BM_EmiScansPerSecond)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

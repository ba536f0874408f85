// The model's producer thread: one frame per trigger, or a stream of real-time results.
#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "physics/fpga_cfg.h"
#include "physics/sim/sim_model_device.h"

namespace {

// How long the producer waits for a trigger before it looks at its state again.
constexpr std::chrono::milliseconds TRIG_POLL{20};
// Records generated and written at a time: I/Q captures may be far longer than a swept frame.
constexpr uint32_t CHUNK_RECORDS = 65536;
// Real-time results are produced at most this often (s), however short the acquisition time.
constexpr double RT_MIN_PERIOD = 0.02;

}  // namespace

void sim_model_dma::close() {
  {
    std::lock_guard<std::mutex> g(lock_);
    map_ = nullptr;
    size_ = 0;
  }
  ring_->close();
}

int sim_model_dma::init_buffer(uint32_t size, uint8_t** ring) {
  std::lock_guard<std::mutex> g(lock_);
  const int rc = ring_->init_buffer(size, ring);
  map_ = rc == 0 ? *ring : nullptr;
  size_ = rc == 0 ? size : 0;
  return rc;
}

int sim_model_dma::trig(uint32_t t) {
  const int rc = ring_->trig(t);
  std::lock_guard<std::mutex> g(listen_lock_);
  if (listener_) listener_();
  return rc;
}

void sim_model_dma::set_trig_listener(std::function<void()> f) {
  std::lock_guard<std::mutex> g(listen_lock_);
  listener_ = std::move(f);
}

bool sim_model_dma::write_at(uint32_t offset, const void* data, size_t bytes) {
  std::lock_guard<std::mutex> g(lock_);
  if (map_ == nullptr || offset > size_ || bytes > size_ - offset) return false;
  std::memcpy(map_ + offset, data, bytes);
  return true;
}

sim_model::sim_model(sim_reg_window* window, std::shared_ptr<sim_model_dma> dma, std::string scene_path,
                     bool pacing)
    : window_(window),
      dma_(std::move(dma)),
      scene_(std::move(scene_path)),
      pacing_(pacing),
      t_origin_(std::chrono::steady_clock::now()),
      density_(std::make_unique<density_fpga_t>()) {
  // Read here, not in the thread: a trigger given before a slow thread start would be taken as old and
  // never served, and its frame would never come.
  seen_trig_ = dma_->ring().trig_count();
  // A paced frame stops waiting once a later trigger makes it unwanted.
  dma_->set_trig_listener([this] {
    { std::lock_guard<std::mutex> g(lock_); }
    cv_.notify_all();
  });
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "sim_model");
    run();
  });
}

sim_model::~sim_model() {
  dma_->set_trig_listener(nullptr);
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void sim_model::program(const sim_sweep_t& sw, const sim_rt_t& rt) {
  {
    std::lock_guard<std::mutex> g(lock_);
    sw_ = sw;
    rt_ = rt;
    ++generation_;
    // A real-time set-up restarts the write index as it is programmed, not when the producer next comes
    // round: an engine that restarted its own line count with the set-up would otherwise take the old
    // index for new lines and, once the index restarts below it, read the whole ring round to it, lines
    // never written (0 dBm) included.
    if (sw.fmt == FPGA::RT) window_->set_status(rt_reg::WRITE_IDX, 0);
  }
  cv_.notify_all();
}

void sim_model::set_pace_max(double s) {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Held to a million seconds, which the clock's duration holds without overflow.
    pace_max_ = s > 0 ? std::min(s, 1e6) : 0.0;
  }
  cv_.notify_all();
}

double sim_model::pace_max() {
  std::lock_guard<std::mutex> g(lock_);
  return pace_max_;
}

double sim_model::now_s() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t_origin_).count();
}

bool sim_model::sleep_s(double s) {
  std::unique_lock<std::mutex> g(lock_);
  cv_.wait_for(g, std::chrono::duration<double>(std::max(s, 0.0)), [this] { return stop_; });
  return !stop_;
}

bool sim_model::pace_until(std::chrono::steady_clock::time_point until, uint64_t trig) {
  sim_dma_device& ring = dma_->ring();
  std::unique_lock<std::mutex> g(lock_);
  const auto unwanted = [&] { return stop_ || sw_.fmt == FPGA::RT || ring.trig_count() != trig; };
  // A timed wait: the trigger listener, program() and the destructor all notify the variable.
  cv_.wait_until(g, until, unwanted);
  return !unwanted();
}

void sim_model::run() {
  sim_dma_device& ring = dma_->ring();
  uint64_t seen = seen_trig_;
  for (;;) {
    sim_sweep_t sw;
    sim_rt_t rt;
    uint64_t gen;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (stop_) return;
      sw = sw_;
      rt = rt_;
      gen = generation_;
    }
    if (sw.fmt == FPGA::RT) {
      if (gen != rt_generation_) {
        // A new real-time set-up starts its lines afresh.
        rt_generation_ = gen;
        rt_next_ = 0;
        window_->set_status(rt_reg::WRITE_IDX, 0);
      }
      if (ring.streaming()) rt_result(rt);
      if (!sleep_s(std::max(rt.acq_time, RT_MIN_PERIOD))) return;
      continue;
    }
    const uint64_t now = ring.wait_trig(seen, TRIG_POLL);
    if (now == seen) continue;
    seen = now;
    {
      // The configuration was posted before the trigger that started this frame.
      std::lock_guard<std::mutex> g(lock_);
      if (stop_) return;
      sw = sw_;
    }
    if (sw.fmt != FPGA::RT) sweep_frame(now, sw);
  }
}

void sim_model::sweep_frame(uint64_t trig, const sim_sweep_t& sw) {
  const auto begun = std::chrono::steady_clock::now();
  const double t0 = now_s();
  // The frame is made at once and handed over one sweep time after its trigger (at most the cap), as
  // the hardware delivers it; a sweep time without a defined value is not waited for.
  double pace = sw.sweep_time > 0 ? sw.sweep_time : 0.0;
  pace = std::min(pace, pace_max());
  const auto due = begun + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(pace));
  const auto scene = scene_.get();
  bool over = false;
  frame_.resize(std::min(sw.records, CHUNK_RECORDS));
  for (uint32_t off = 0; off < sw.records; off += CHUNK_RECORDS) {
    sim_sweep_t part = sw;
    part.records = std::min(CHUNK_RECORDS, sw.records - off);
    if (sw.fmt == FPGA::IQ_PAIRS) {
      const double t = t0 + double(off) * FPGA_IQ_SAMPLES_PER_RECORD / sw.iq_rate;
      over |= sim_model_iq(part, *scene, t, seed_++, frame_.data());
    } else {
      over |= sim_model_sweep(part, *scene, t0, seed_++, frame_.data());
    }
    if (off == 0) made_trig_ = trig;
    if (off == 0 && pacing_ && !pace_until(due, trig)) return;
    const size_t bytes = size_t(part.records) * FPGA_RECORD_BYTES;
    // Nothing is taken once a later trigger restarted the ring: that frame is produced next.
    if (dma_->ring().write(trig, frame_.data(), bytes) != bytes) break;
  }
  window_->set_overload(over);
}

void sim_model::rt_result(const sim_rt_t& rt) {
  int16_t line[RT_POINTS], pvt[RT_POINTS];
  const bool over = sim_model_rt(rt, *scene_.get(), now_s(), seed_++, line, density_.get(), pvt);
  const uint32_t w = rt_next_;
  // The FPGA writes whole packets and puts a result's tail at the end of its last one.
  const uint32_t whole = RT_DET_BYTES / RT_PACKET_BYTES * RT_PACKET_BYTES;
  const uint32_t tail = RT_DET_BYTES - whole;
  auto put = [&](uint32_t slot, const int16_t* v) {
    const auto* b = reinterpret_cast<const uint8_t*>(v);
    (void)dma_->write_at(slot, b, whole);
    (void)dma_->write_at(slot + whole + (RT_PACKET_BYTES - tail), b + whole, tail);
  };
  (void)dma_->write_at(RT_DPX_OFFSET + (w % RT_DPX_NUM) * RT_DPX_SLOT, density_.get(), RT_DPX_BYTES);
  put(RT_DET_OFFSET + w * RT_DET_SLOT, line);
  put(RT_PVT_OFFSET + w * RT_PVT_SLOT, pvt);
  {
    // A set-up programmed meanwhile has restarted the index: this line of the old one is not published.
    std::lock_guard<std::mutex> g(lock_);
    if (generation_ != rt_generation_) return;
    window_->set_status(rt_reg::WRITE_IDX, w + 1);
  }
  rt_next_ = (w + 1) % RT_SPECTROGRAM_LINES;
  window_->set_overload(over);
}

/*
 * Generates synthetic measurement data in place of the hardware. stream_read passes the current
 * configuration to data_simulator, which writes either one IQ block or the next points of a sweep
 * and tracks progress in the frame's pt_idx. peak_simulator multiplies a bump onto points already
 * in the frame, so it belongs after them. get_RTSA_data adds a spectrogram line and a density
 * bitmap per call. Both generators hold sim_lock because the pacing count and noise seed are
 * shared by the whole process.
 */
#include "physics/fpga_simulate.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "parameter/base/parm_ampt.h"
#include "physics/fpga_kra3x_rt.h"
#include "physics/rf_dev.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// The simulator's pacing is process-wide, like the one device it serves.
std::mutex sim_lock;
uint32_t time_count = 0;     // calls waited for the next point of a slow sweep
uint32_t noise_counter = 0;  // reseeds the generator for each synthetic real-time value

// One synthetic real-time value at column i: a sine ripple around -50 dB with 0-20 dB of noise.
float rt_value(uint32_t i, double phase) {
  std::srand(noise_counter++);
  const double noise = 20.0 * double(std::rand()) / double(RAND_MAX);
  return float(10.0 * std::sin(2 * PI * i / 100.0 + phase) - 50.0 + noise);
}

}  // namespace

fpga_simulate::fpga_simulate() {
  std::srand(unsigned(std::time(nullptr)));
  prf = new rf_dev(0, nullptr, nullptr);
  attribute.RT_support = true;
}

fpga_simulate::~fpga_simulate() {
  delete prf;
  prf = nullptr;
}

// A sweep whose next point is not yet due (-1) reads as 0 records.
size_t fpga_simulate::stream_read(fpga_frame_t* frame) {
  (void)state_update();
  const int n = data_simulator(fpga, frame, double(fpga->IQ.ifbw));
  return n < 0 ? 0 : size_t(n);
}

int fpga_simulate::data_simulator(const fpga_cfg_t* c, fpga_frame_t* f, double fs) {
  if (c == nullptr || f == nullptr || f->stream.data == nullptr) return 0;
  std::lock_guard<std::mutex> g(sim_lock);
  f->status.insert = false;
  // The engine's frame holds FPGA_FRAME_MAX_RECORDS records: no more points than that are written.
  const uint32_t points = std::min(c->set.sweep.points, FPGA_FRAME_MAX_RECORDS);
  // An index at or past the end means the last sweep finished, so the timestamp marks the start of
  // the new one.
  if (f->stream.pt_idx >= points) {
    gettimeofday(&f->status.time, nullptr);
    f->stream.pt_idx = 0;
    time_count = 0;
  }

  // Points due per call, counting a call as 1 ms of sweep time. 1000 points in 0.1 s give 10 per
  // call; in 4 s they give 0.25, so three calls return -1 and the fourth writes one point.
  const double per_call = points / std::max(c->set.sweep.sw_time * 1000.0, 1.0);
  uint32_t count = uint32_t(per_call);
  if (per_call < 1) {
    ++time_count;
    if (time_count * per_call < 1) return -1;
    time_count = 0;
    count = 1;
  }

  if (c->data_fmt == FPGA::IQ_PAIRS) {
    const uint32_t n = std::min(f->stream.pt_num, FPGA_FRAME_MAX_RECORDS * FPGA_IQ_SAMPLES_PER_RECORD);
    const int r = std::rand() % 100;
    const float v = parm_ampt::dBmToV_f(-10.0f);
    for (uint32_t i = 0; i < n; ++i) {
      // A 100 kHz tone; r shifts the starting phase of the whole block, so successive blocks do
      // not join up.
      const double angle = 2 * PI * double(i + r) * 100000.0 / fs;
      const float noise = v * float(std::rand() % 10 - 5) / 1000.0f;
      sample_data_t& rec = f->stream.data[i / FPGA_IQ_SAMPLES_PER_RECORD];
      rec.iq.real[i % FPGA_IQ_SAMPLES_PER_RECORD] = v * float(std::cos(angle)) + noise;
      rec.iq.imag[i % FPGA_IQ_SAMPLES_PER_RECORD] = v * float(std::sin(angle)) + noise;
    }
    f->stream.completed = true;
    f->stream.pt_idx = n == 0 ? 0 : n - 1;
    return int(n);
  }

  if (points == 0) return 0;
  const uint32_t first = f->stream.pt_idx;
  const uint32_t last = std::min(first + count - 1, points - 1);
  for (uint32_t p = first; p <= last; ++p) {
    const float v = parm_ampt::dBmToV_f(float(std::rand() % 20 - 100));
    auto& s = f->stream.data[p].sa;
    s.sam = s.nor = s.avg = v;
    s.pos = v + 20;
    s.neg = v - 20;
  }
  // Completion leaves pt_idx equal to points, which makes the next call start a new sweep.
  f->stream.completed = last == points - 1;
  f->stream.pt_idx = last + 1;
  return int(last - first + 1);
}

int fpga_simulate::peak_simulator(const fpga_cfg_t* c, fpga_frame_t* f, double freq, double width, float level,
                                  uint32_t first, uint32_t last) {
  if (c == nullptr || f == nullptr || f->stream.data == nullptr) return 0;
  const uint32_t points = std::min(c->set.sweep.points, FPGA_FRAME_MAX_RECORDS);
  const double span = c->set.freq.stop - c->set.freq.start;
  if (points < 2 || !(span > 0)) return 0;
  // Bump width in points, from 3 up to the whole trace: 1001 points, 1 MHz in a 100 MHz span,
  // gives 10.
  const uint32_t n = uint32_t(std::max(3.0, std::min(points * width / span, double(points))));
  const double centre = (freq - c->set.freq.start) / span * (points - 1);
  const double v = parm_ampt::dBmToV_f(level);
  last = std::min(last, points - 1);
  for (uint32_t i = 0; i < n; ++i) {
    const double at = std::round(centre - n / 2.0 + i);
    // Also drops negative positions, which must not reach the unsigned index below.
    if (at < first || at > last) continue;
    // Blackman shape: about 0 at i = 0, and v at i = n/2.
    const double shape = (0.42 - 0.5 * std::cos(2 * PI * i / n) + 0.08 * std::cos(4 * PI * i / n)) * v;
    auto& s = f->stream.data[uint32_t(at)].sa;
    s.sam *= float(shape);
    s.pos *= float(shape);
    s.neg *= float(shape);
    s.avg *= float(shape);
    s.nor *= float(shape);
  }
  return 0;
}

bool fpga_simulate::get_RTSA_data(fpga_rtsa_frame_t* f) {
  if (f == nullptr) return false;
  std::lock_guard<std::mutex> g(sim_lock);
  spemon_buff_t& sg = f->spectrogram;
  const uint32_t line = (sg.updateidx + 1) % RT_SPECTROGRAM_LINES;
  // The ripple moves one column per line, as its period is 100 columns.
  const double phase = 2 * PI * line / 100.0;
  for (uint32_t i = 0; i < RT_POINTS; ++i) sg.trace[line].data[i] = rt_value(i, phase);
  sg.updateidx = line;
  sg.total = std::min(sg.total + 1, RT_SPECTROGRAM_LINES);

  const uint32_t height = std::min(std::max(f->density.height, 1u), RT_DENSITY_HEIGHT);
  density_fpga_t& d = f->tmp_density[0];
  std::fill(std::begin(d.density_buf), std::end(d.density_buf), uint16_t(0));
  d.fft_num = 100;
  for (int t = 0; t < 100; ++t) {
    for (uint32_t i = 0; i < RT_POINTS; ++i) {
      // One row per dB from -100 dB up: -50 dB falls in row 50. Clamping keeps the index inside
      // the bitmap.
      const double row = std::clamp(std::floor(rt_value(i, phase) + 100.0), 0.0, double(height - 1));
      uint16_t& hits = d.density_buf[uint32_t(row) * RT_POINTS + i];
      if (hits < 99) ++hits;
    }
  }
  return true;
}

/*
 * Turns a block of I/Q samples into queued audio. listen_filter_design computes the channel and
 * audio filters into arrays the caller owns, and listen_demod runs the samples through them around
 * the demodulator. Both must be given the same sample rate, or the filter edges shift. The working
 * buffers are shared by all calls and guarded by one lock.
 */
#include "measure/mtd_listen.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "hardware/dev_snd.h"
#include "measure/mtd_ad.h"
#include "method/math/mat.h"
#include "method/math/window.h"

int listen_filter_design(double fs, float* ch, float* af) {
  if (!(fs > 0) || ch == nullptr || af == nullptr) return -22;
  const size_t order = LISTEN_FIL_TAPS - 1;
  // Band edges are fractions of half the sample rate: 50 kHz at fs = 250 kHz is 0.4. The limit of
  // 1 holds when fs is too low for the edge.
  float wn[2] = {float(std::min(2 * LISTEN_CH_CUTOFF / fs, 1.0)), 0};
  mat::fil::fir1(order, wn, 0, mat::window::FLATTOP, ch);
  wn[0] = float(std::min(2 * LISTEN_AF_LOW / fs, 1.0));
  wn[1] = float(std::min(2 * LISTEN_AF_HIGH / fs, 1.0));
  mat::fil::fir1(order, wn, 2, mat::window::FLATTOP, af);
  return 0;
}

namespace {

// The block buffers: one listening engine runs at a time, on its measurement thread.
struct listen_buffers_t {
  std::mutex lock;
  std::vector<float> i = std::vector<float>(LISTEN_BUF_MAX);
  std::vector<float> q = std::vector<float>(LISTEN_BUF_MAX);
  std::vector<float> out = std::vector<float>(LISTEN_BUF_MAX);
};

listen_buffers_t& buffers() {
  static listen_buffers_t b;
  return b;
}

}  // namespace

int32_t listen_demod(const fpga_frame_t& frame, uint8_t type, double fs, uint32_t size, const float* ch,
                     const float* af) {
  if ((type != LISTEN_FM && type != LISTEN_AM) || !(fs > 0) || ch == nullptr || af == nullptr ||
      frame.stream.data == nullptr)
    return -22;
  // Never more samples than the buffers hold or the frame carries.
  const uint32_t records = std::min(frame.stream.pt_num / FPGA_IQ_SAMPLES_PER_RECORD, frame.stream.cap_num);
  const uint32_t n = std::min({size, LISTEN_BUF_MAX, records * FPGA_IQ_SAMPLES_PER_RECORD});
  if (n < 2) return -22;

  listen_buffers_t& b = buffers();
  // Held until the audio is queued, because the output buffer is read up to that call.
  std::lock_guard<std::mutex> g(b.lock);
  for (uint32_t r = 0; r * FPGA_IQ_SAMPLES_PER_RECORD < n; ++r) {
    const sample_data_t& d = frame.stream.data[r];
    for (uint32_t k = 0; k < FPGA_IQ_SAMPLES_PER_RECORD && r * FPGA_IQ_SAMPLES_PER_RECORD + k < n; ++k) {
      b.i[r * FPGA_IQ_SAMPLES_PER_RECORD + k] = d.iq.real[k];
      b.q[r * FPGA_IQ_SAMPLES_PER_RECORD + k] = d.iq.imag[k];
    }
  }
  math_filter_fir_handle(b.i.data(), n, ch, LISTEN_FIL_TAPS);
  math_filter_fir_handle(b.q.data(), n, ch, LISTEN_FIL_TAPS);
  if (type == LISTEN_AM) {
    mtd_ad::am_demodlutor(b.i.data(), b.q.data(), b.out.data(), n);
  } else {
    mtd_ad::fm_demodlutor(b.i.data(), b.q.data(), b.out.data(), n, int32_t(fs));
    // Scales hertz of deviation to audio level: 25 kHz becomes 0.5.
    for (uint32_t k = 0; k < n; ++k) b.out[k] /= float(LISTEN_FM_FULL_SCALE);
  }
  math_filter_fir_handle(b.out.data(), n, af, LISTEN_FIL_TAPS);
  uint32_t m = pcm_rate_transform(b.out.data(), n, fs, b.out.data(), LISTEN_AUDIO_RATE);
  int ret = pcm_audio_add(b.out.data(), m);
  // An error of the queue takes precedence over the sample count.
  return ret < 0 ? ret : int32_t(m);
}

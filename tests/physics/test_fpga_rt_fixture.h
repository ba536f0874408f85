// A hardware device over a memory register window and a plain in-memory ring, with the real-time frame
// an RTSA engine would own, so the real-time path can be driven with scripted registers and ring contents.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/fpga_kra3x.h"
#include "physics/fpga_kra3x_rt.h"
#include "physics/reg_window_ram.h"
#include "physics/sweep_plan.h"

// A ring the test writes into directly; the reader's protocol is not used by the real-time path.
class rt_ring_device final : public dma_device {
 public:
  static constexpr uint32_t PHYS = 0x60000000;
  ~rt_ring_device() override { std::free(ring_); }
  int open() override { return 3; }
  void close() override {}
  int init_buffer(uint32_t size, uint8_t** ring) override {
    std::free(ring_);
    ring_ = static_cast<uint8_t*>(std::calloc(size, 1));
    size_ = size;
    *ring = ring_;
    return ring_ != nullptr ? 0 : -12;
  }
  int read_start(uint32_t) override { return 0; }
  int read_stop() override { return 0; }
  int trig(uint32_t) override { return 0; }
  int get_read_info(read_info& info) override {
    info.status = READ_BUFFER_STATUS_PENDING;
    return 0;
  }
  int set_read_info(uint64_t) override { return 0; }
  int get_status(ioctl_dma_status& st) override {
    st.status = DMA_STATUS_IDLE;
    return 0;
  }
  uint32_t phys_start() override { return PHYS; }

  uint8_t* ring() { return ring_; }

 private:
  uint8_t* ring_ = nullptr;
  uint32_t size_ = 0;
};

struct rt_frame_free {
  void operator()(fpga_rtsa_frame_t* f) const { std::free(f); }
};
using rt_frame_ptr = std::unique_ptr<fpga_rtsa_frame_t, rt_frame_free>;

// The frame as the engine leaves it after its reset: both ring positions at the last line.
inline rt_frame_ptr make_rt_frame() {
  rt_frame_ptr f(static_cast<fpga_rtsa_frame_t*>(std::calloc(1, sizeof(fpga_rtsa_frame_t))));
  f->last_num = f->frame_indx = RT_SPECTROGRAM_LINES - 1;
  f->spectrogram.maxlen = RT_SPECTROGRAM_LINES;
  f->spectrogram.points = RT_POINTS;
  f->spectrogram.max_power = -INFINITY;
  f->spectrogram.min_power = INFINITY;
  return f;
}

struct rt_bench {
  reg_window_ram* regs = nullptr;
  std::shared_ptr<rt_ring_device> ring_dev = std::make_shared<rt_ring_device>();
  std::unique_ptr<fpga_kra3x> dev;

  rt_bench() {
    // The device measures the filter compensations into the process-wide planning tables at
    // construction; the memory window would leave them at 0 dB for every other test of this program.
    const auto det = copy_of(sa_det_rbw_table);
    const auto emi = copy_of(emi_cispr_rbw_table);
    const auto fft = copy_of(FFT_rbw_table);
    const auto span = copy_of(SA_FFT_BW_table);
    auto w = std::make_unique<reg_window_ram>();
    regs = w.get();
    dev = std::make_unique<fpga_kra3x>(std::move(w), ring_dev, RT_RING_BYTES);
    regs->clear_log();
    std::copy(det.begin(), det.end(), sa_det_rbw_table);
    std::copy(emi.begin(), emi.end(), emi_cispr_rbw_table);
    std::copy(fft.begin(), fft.end(), FFT_rbw_table);
    std::copy(span.begin(), span.end(), SA_FFT_BW_table);
  }

  template <class T, size_t N>
  static std::vector<T> copy_of(const T (&table)[N]) {
    return std::vector<T>(table, table + N);
  }

  uint8_t* ring() { return ring_dev->ring(); }

  // The FPGA's write index: newest line + 1.
  void set_write_index(uint32_t v) { regs->poke(rt_reg::WRITE_IDX, v); }

  // Spectrum line `idx` as the FPGA stores it: 1792 bytes in the first packets, the last 8 bytes at the
  // end of the 57th packet; the bytes between hold garbage.
  // A spectrum line (or with `region` RT_PVT_OFFSET, a power-versus-time record) as the FPGA packs it.
  void put_line(uint32_t idx, const std::vector<int16_t>& v, uint32_t region = RT_DET_OFFSET) {
    uint8_t* at = ring() + region + size_t(idx) * RT_DET_SLOT;
    std::memset(at, 0xA5, RT_DET_SLOT);
    std::memcpy(at, v.data(), 1792);
    std::memcpy(at + 1816, reinterpret_cast<const uint8_t*>(v.data()) + 1792, 8);
  }
  // A line whose every value is `v` (1/128 dB).
  void put_line(uint32_t idx, int16_t v) { put_line(idx, std::vector<int16_t>(RT_POINTS, v)); }
  void put_pvt(uint32_t idx, const std::vector<int16_t>& v) { put_line(idx, v, RT_PVT_OFFSET); }

  void put_bitmap(uint32_t slot, uint32_t fft_num, uint16_t fill) {
    auto* b = reinterpret_cast<density_fpga_t*>(ring() + RT_DPX_OFFSET + size_t(slot) * RT_DPX_SLOT);
    b->fft_num = fft_num;
    std::fill(std::begin(b->density_buf), std::end(b->density_buf), fill);
  }
};

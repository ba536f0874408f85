// The simulated stream-DMA ring. The read-info arithmetic is the driver's: unsigned 32-bit and wrapping,
// so a reader that releases more than it was given sees an overrun as it would on the board.
#include "physics/sim/sim_dma_device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// Keeps one linear ring shared by a producer that copies bytes in and a reader that polls for
// spans and releases them, with one mutex over all state. Data flows only after open, init_buffer
// and read_start; until then writes take nothing. Positions do not wrap at the ring's end, so a
// start, stop or trigger must reset them before a full ring accepts data again. The trigger count
// and the fail flag survive close and reopen.
int sim_dma_device::open() {
  std::lock_guard<std::mutex> lock(mu_);
  if (open_) return -EBUSY;
  open_ = true;
  running_ = false;
  in_ = out_ = 0;
  return 0;
}

void sim_dma_device::close() {
  std::lock_guard<std::mutex> lock(mu_);
  open_ = false;
  running_ = false;
  in_ = out_ = 0;
  ring_.reset();
  size_ = 0;
}

int sim_dma_device::init_buffer(uint32_t size, uint8_t** ring) {
  *ring = nullptr;
  std::lock_guard<std::mutex> lock(mu_);
  if (!open_) return -EBADF;
  if (size <= DMA_RING_RESERVE) return -EINVAL;
  // The old ring is freed before the new one is allocated, so pointers from an earlier call
  // dangle, and a failed allocation leaves the device with no ring.
  ring_.reset();
  size_ = 0;
  // calloc hands out untouched zero pages, so a full-size ring costs only what is written into it.
  ring_.reset(static_cast<uint8_t*>(std::calloc(size, 1)));
  if (!ring_) return -ENOMEM;
  size_ = size;
  in_ = out_ = 0;
  *ring = ring_.get();
  return 0;
}

int sim_dma_device::read_start(uint32_t /*trans_time*/) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!open_) return -EBADF;
  // A repeated start keeps the positions, so unread data are not dropped.
  if (running_) return 0;
  in_ = out_ = 0;
  running_ = true;
  return 0;
}

int sim_dma_device::read_stop() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!open_) return -EBADF;
  running_ = false;
  in_ = out_ = 0;
  return 0;
}

int sim_dma_device::trig(uint32_t /*trans_time*/) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!open_) return -EBADF;
    in_ = out_ = 0;
    ++trigs_;
  }
  // Notified after the lock is released, so a woken waiter does not block on it at once.
  trig_cv_.notify_all();
  return 0;
}

int sim_dma_device::get_read_info(read_info& info) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!open_) return -EBADF;
  // While stopped the call succeeds but leaves info as the caller passed it.
  if (!running_) return 0;
  // Over-release wraps: with in_ 100 and out_ 164, fill is 4294967232, which reads as an overrun.
  const uint32_t fill = in_ - out_;
  read_info r{};
  if (fail_)
    r.status = READ_BUFFER_STATUS_FAIL;
  else if (fill > size_ - DMA_RING_RESERVE)
    r.status = READ_BUFFER_STATUS_OVERRUN;
  else if (fill == 0)
    r.status = READ_BUFFER_STATUS_PENDING;
  else
    r.status = READ_BUFFER_STATUS_OK;
  r.blocks[0].offset = out_;
  // Once out_ passes size_ the first term wraps too, and size_ then caps the length.
  r.blocks[0].length = std::min({uint32_t(size_ - out_), fill, size_});
  info = r;
  return 0;
}

int sim_dma_device::set_read_info(uint64_t consumed) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!open_) return -EBADF;
  if (!running_) return -EIO;
  out_ += uint32_t(consumed);
  return 0;
}

int sim_dma_device::get_status(ioctl_dma_status& st) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!open_) return -EBADF;
  if (st.dir == DMA_S2MM)
    st.status = running_ ? DMA_STATUS_BUSY : DMA_STATUS_IDLE;
  else if (st.dir == DMA_MM2S)
    st.status = DMA_STATUS_IDLE;
  return 0;
}

uint32_t sim_dma_device::phys_start() {
  std::lock_guard<std::mutex> lock(mu_);
  return ring_ ? PHYS_START : 0;
}

size_t sim_dma_device::write(const void* data, size_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  return write_locked(data, bytes);
}

size_t sim_dma_device::write(uint64_t trig, const void* data, size_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  // Comparing and copying under one lock keeps a trigger from slipping in between.
  return trig == trigs_ ? write_locked(data, bytes) : 0;
}

size_t sim_dma_device::write_locked(const void* data, size_t bytes) {
  // The in_ test also keeps size_ - in_ below from wrapping.
  if (!open_ || !running_ || !ring_ || in_ >= size_) return 0;
  // With size_ 1000 and in_ 900, a write of 300 takes 100.
  const size_t n = std::min<size_t>(bytes, size_ - in_);
  std::memcpy(ring_.get() + in_, data, n);
  in_ += uint32_t(n);
  return n;
}

uint64_t sim_dma_device::trig_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return trigs_;
}

uint64_t sim_dma_device::wait_trig(uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  // A trigger that came before this call ends the wait at once, since the count is tested first.
  trig_cv_.wait_for(lock, timeout, [&] { return trigs_ != seen; });
  return trigs_;
}

bool sim_dma_device::streaming() const {
  std::lock_guard<std::mutex> lock(mu_);
  return running_;
}

void sim_dma_device::set_fail(bool fail) {
  std::lock_guard<std::mutex> lock(mu_);
  fail_ = fail;
}

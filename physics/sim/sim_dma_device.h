// The stream-DMA device of the simulated instrument: an in-process ring with the driver's protocol.
//
// The reader's side is the dma_device interface, with the driver's rules (positions from the ring's
// start after a start or a trigger, readable span and consume count, PENDING while nothing is readable,
// OVERRUN once the unread data leave less than the 2 MiB reserve free). The producer's side stands in
// for the FPGA's transfer engine: write() appends records at the write position while streaming, and
// the producer learns of each frame trigger through wait_trig().
//
// Every operation takes one lock; the reader converts spans out of the ring without it, which is safe
// because the producer only writes beyond the readable data, and back at the ring's start only after a
// trigger or a start, which the reader issues once it is done with the ring's contents.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "physics/dma_device.h"

class sim_dma_device final : public dma_device {
 public:
  // Physical start the simulated ring reports.
  static constexpr uint32_t PHYS_START = 0x70000000;

  sim_dma_device() = default;
  ~sim_dma_device() override = default;

  // ---- reader's side (the driver's protocol) ----
  int open() override;
  void close() override;
  int init_buffer(uint32_t size, uint8_t** ring) override;
  int read_start(uint32_t trans_time) override;
  int read_stop() override;
  int trig(uint32_t trans_time) override;
  int get_read_info(read_info& info) override;
  int set_read_info(uint64_t consumed) override;
  int get_status(ioctl_dma_status& st) override;
  uint32_t phys_start() override;

  // ---- producer's side (the FPGA) ----
  // Appends bytes at the write position while streaming. Returns the bytes taken: 0 while stopped or
  // without a ring, fewer than asked where the ring ends (the rest is lost, as the engine stops there).
  size_t write(const void* data, size_t bytes);
  // The same for a frame begun after trigger number `trig` (from wait_trig): nothing is written once a
  // later trigger has restarted the ring, so a frame written in pieces never spills into the next one.
  size_t write(uint64_t trig, const void* data, size_t bytes);
  // Frame triggers since the device was made.
  uint64_t trig_count() const;
  // Waits until the trigger count differs from `seen` or the time-out passes; returns the count.
  uint64_t wait_trig(uint64_t seen, std::chrono::milliseconds timeout);
  bool streaming() const;
  // Makes the read info report READ_BUFFER_STATUS_FAIL, a broken transfer.
  void set_fail(bool fail);

 private:
  size_t write_locked(const void* data, size_t bytes);

  struct ring_free {
    void operator()(void* p) const { std::free(p); }
  };

  mutable std::mutex mu_;
  std::condition_variable trig_cv_;
  bool open_ = false;
  bool running_ = false;
  bool fail_ = false;
  std::unique_ptr<uint8_t, ring_free> ring_;
  uint32_t size_ = 0;  // ring bytes
  uint32_t in_ = 0;    // write position, bytes from the ring's start
  uint32_t out_ = 0;   // bytes released by the reader since the last start, stop or trigger
  uint64_t trigs_ = 0;
};

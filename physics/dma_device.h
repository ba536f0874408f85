// The stream-DMA device: the ring of measured points that the FPGA fills and the program reads.
//
// The board form (dma_device_fifo_create) speaks to the fifodma driver through "/dev/dma_fft" with ioctl
// and mmap; the host form (physics/sim/sim_dma_device.h) is an in-process ring with the same protocol.
// Both keep the driver's rules:
//   - the ring is sized (init_buffer) and mapped once per open; closing frees it;
//   - read_start begins a transfer from the ring's start, trig starts the next frame at the ring's start;
//     both reset the write and read positions;
//   - get_read_info reports the readable span {offset, length} from the read position, and
//     set_read_info releases bytes that were read; the positions never wrap by themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Command numbers, enumerations and the records exchanged with the driver: the module includes the same
// header, so reader and driver agree byte for byte.
#include "drivers/fifodma/fifodma_ioctl.h"

// ---- the device interface -----------------------------------------------------------------------------

class dma_device {
 public:
  virtual ~dma_device() = default;

  // Opens the device (one opener at a time). A descriptor >= 0, or a negative errno (-EBUSY when open).
  [[nodiscard]] virtual int open() = 0;
  // Stops streaming, unmaps and frees the ring, closes.
  virtual void close() = 0;

  // Sizes the ring (bytes, above DMA_RING_RESERVE) and maps it: *ring receives its start. 0 or a negative
  // errno (-EINVAL for a size the driver refuses, -ENOMEM, or the mapping's error).
  [[nodiscard]] virtual int init_buffer(uint32_t size, uint8_t** ring) = 0;

  // Starts the device-to-memory transfer (no change while it runs); trans_time is passed to the engine.
  virtual int read_start(uint32_t trans_time) = 0;
  virtual int read_stop() = 0;
  // Starts the next frame at the ring's start; both positions return to 0.
  virtual int trig(uint32_t trans_time) = 0;

  // Fills info while streaming; leaves it untouched (and returns 0) while stopped.
  virtual int get_read_info(read_info& info) = 0;
  // Releases `consumed` bytes after the read position. -EIO (-5) while stopped.
  virtual int set_read_info(uint64_t consumed) = 0;

  // st.dir selects the direction; st.status receives IDLE or BUSY (another dir leaves it unchanged).
  virtual int get_status(ioctl_dma_status& st) = 0;
  // Low 32 bits of the ring's physical start, 0 while no ring exists.
  virtual uint32_t phys_start() = 0;
};

// The board's device behind the fifodma driver. devname is a target path ("/dev/dma_fft"), mapped through
// plat::path; nothing is opened until open(). Never opened by the host build.
std::shared_ptr<dma_device> dma_device_fifo_create(const std::string& devname);

// The FPGA's register window: 8 KiB of 32-bit registers shared by the device logic, the stream DMA and
// the RF front ends.
//
// The board form maps the window through /dev/mem; the memory forms (reg_window_ram.h, and the
// simulated instrument's sim_reg_window.h) keep the registers in memory with a write log, so everything
// above this seam runs without hardware.
#pragma once

#include <cstdint>
#include <memory>

class reg_window {
 public:
  // Size of the window in bytes; offsets run 0 .. size - 4.
  static constexpr uint32_t size = 8 * 1024;
  // Physical address the board maps the window from.
  static constexpr uint64_t phys_addr = 0x82000000ULL;

  virtual ~reg_window() = default;

  // offset: byte offset in the window, a multiple of 4 below size. An offset outside the window reads 0
  // and is not written.
  virtual uint32_t read(uint32_t offset) = 0;
  virtual void write(uint32_t offset, uint32_t value) = 0;

  // Waits that a programming sequence needs between register writes (chip settling, latch timing), in
  // microseconds. The board sleeps; the memory windows return at once.
  virtual void pause_us(uint32_t us);

  // True when offset names a register of the window.
  static constexpr bool valid(uint32_t offset) { return offset % 4 == 0 && offset < size; }

  // Programs an RF chip register area: the low `bytes` bytes of value (at most 8), least significant
  // first, one byte per 32-bit register at offset, offset + 4, ... Null base writes nothing.
  static void write_rf(reg_window* base, uint32_t offset, uint64_t value, uint32_t bytes);
};

// The board's window: opens /dev/mem and maps the window at phys_addr. Each write is followed by a
// 20 us pause and each read is preceded by a 1 ms pause, which the FPGA needs to settle. Returns null
// when the device cannot be opened or mapped (the caller decides what that means). Never called by the
// host build.
std::unique_ptr<reg_window> reg_window_mem_open();

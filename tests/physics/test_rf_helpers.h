// Shared helpers of the RF front-end tests: decoding what the boards wrote into the register window.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "physics/reg_window_ram.h"

namespace rf_test {

// One serial word of the HMC parts: 24-bit value in bits 1-24, address in bits 25-30, chip bit 0.
struct hmc_t {
  uint32_t cs;
  uint32_t addr;
  uint32_t value;
};

inline hmc_t hmc_decode(uint64_t w) {
  return {static_cast<uint32_t>(w & 1u), static_cast<uint32_t>((w >> 25) & 0x3Fu),
          static_cast<uint32_t>((w >> 1) & 0xFFFFFFu)};
}

// The value last written to register addr of the chip with select bit cs on a 4-byte serial port.
inline bool hmc_last(const reg_window_ram& win, uint32_t port, uint32_t cs, uint32_t addr, uint32_t& value) {
  bool found = false;
  for (uint64_t w : win.rf_words(port, 4)) {
    hmc_t h = hmc_decode(w);
    if (h.cs == cs && h.addr == addr) {
      value = h.value;
      found = true;
    }
  }
  return found;
}

// Frequency programmed into an HMC part from its integer (register 3) and fraction (register 4).
inline double hmc_freq(const reg_window_ram& win, uint32_t port, uint32_t cs, double fpd) {
  uint32_t i = 0, f = 0;
  hmc_last(win, port, cs, 3, i);
  hmc_last(win, port, cs, 4, f);
  return (i + f / 16777216.0) * fpd;
}

// The last value of an LMX register (8-bit address above a 16-bit value, 3-byte words).
inline bool lmx_last(const reg_window_ram& win, uint32_t port, uint32_t addr, uint32_t& value) {
  bool found = false;
  for (uint64_t w : win.rf_words(port, 3)) {
    if (((w >> 16) & 0xFFu) == addr) {
      value = static_cast<uint32_t>(w & 0xFFFFu);
      found = true;
    }
  }
  return found;
}

}  // namespace rf_test

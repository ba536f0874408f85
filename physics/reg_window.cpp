/*
 * Implements the register window's default wait, which sleeps out its full time even when signals
 * interrupt it, and the writer that spreads a chip word over byte-wide registers.
 */
#include "physics/reg_window.h"

#include <time.h>

void reg_window::pause_us(uint32_t us) {
  struct timespec ts;
  ts.tv_sec = us / 1000000u;
  ts.tv_nsec = static_cast<long>(us % 1000000u) * 1000L;
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void reg_window::write_rf(reg_window* base, uint32_t offset, uint64_t value, uint32_t bytes) {
  if (base == nullptr) return;
  if (bytes > 8) bytes = 8;
  // For two bytes, 0x1234 puts 0x34 at offset and 0x12 at offset + 4.
  for (uint32_t i = 0; i < bytes; ++i) {
    base->write(offset + 4 * i, static_cast<uint32_t>((value >> (8 * i)) & 0xFFu));
  }
}

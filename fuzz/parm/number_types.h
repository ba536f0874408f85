// The number types stored in state files, for the targets that read a key as each of them.
#pragma once

#include <cstdint>

// Calls f with a zero of every stored number type.
template <typename F>
void each_number_type(F&& f) {
  f(double{});
  f(float{});
  f(bool{});
  f(uint8_t{});
  f(int8_t{});
  f(uint16_t{});
  f(int16_t{});
  f(int32_t{});
  f(uint32_t{});
  f(int64_t{});
  f(uint64_t{});
}

// Run state of a measurement engine, as requested through the queue and kept by the engine.
// RESUME is only ever a request; an engine never stores it as its state.
#pragma once

#include <cstdint>

namespace MEAS {
enum STATE : uint8_t {
  CONTINUE = 1,
  SINGLE = 2,
  STOP = 3,
  PAUSE = 4,
  RESUME = 16,
};
}  // namespace MEAS

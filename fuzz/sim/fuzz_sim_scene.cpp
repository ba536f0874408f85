// The scene parser of the simulated instrument. Whatever the text, a refused scene leaves the previous
// one untouched and an accepted one stays within the limits the model relies on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "physics/sim/sim_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  sim_scene_t scene = sim_scene_default();
  const size_t before = scene.signals.size();
  std::string why;
  if (sim_scene_parse(text, &scene, &why) != 0) {
    if (scene.signals.size() != before || why.empty()) std::abort();
    return 0;
  }
  if (scene.signals.size() > 64 || std::isnan(scene.noise_dbm_hz)) std::abort();
  for (const sim_signal_t& s : scene.signals) {
    if (!std::isfinite(s.freq) || std::isnan(s.level)) std::abort();
  }
  return 0;
}

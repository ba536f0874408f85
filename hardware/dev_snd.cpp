// PLACEHOLDER for the audio output.
#include "hardware/dev_snd.h"

#include <atomic>

namespace {
std::atomic<int> g_volume{0};
std::atomic<bool> g_mute{false};
}  // namespace

namespace dev::snd {
int set_mute(bool mute) {
  g_mute = mute;
  return 0;
}
int set_volume(int volume) {
  if (volume < 0) volume = 0;
  if (volume > 100) volume %= 100;
  g_volume = volume;
  return 0;
}
}  // namespace dev::snd

int pcm_init() { return 0; }

// Audio output. PLACEHOLDER: the recorded volume and mute that start-up sets, without a sound card; the
// audio issue replaces it with the mixer, the playback queue and the "audio playback" thread.
#pragma once

namespace dev::snd {
int set_mute(bool mute);
int set_volume(int volume);
}  // namespace dev::snd

int pcm_init();

// Audio output: the playback queue and its "audio playback" thread, the tone generator, the mixer
// volume and output switches, and dev::snd, the volume (0..100 %) and mute front end that keeps the
// current values for display.
//
// Producers (measurement threads, the audio test) queue stereo 16-bit blocks of at most one second;
// the thread writes them in order to the playback device. The board plays on ALSA's "default" device
// and sets the sound card's mixer; the host build plays into ALSA's "null" device and its mixer is a
// stand-in that only holds the levels and switches (dev_snd_mixer.h), never the machine's mixer.
#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>
#include <functional>
#include <string>

// One stereo frame of signed 16-bit samples.
struct pcm_16_ch2_t {
  int16_t l;
  int16_t r;
};

constexpr uint32_t k_pcm_block_frames = 44100;  // one second at the playback rate
constexpr uint32_t k_pcm_queue_max = 11;        // blocks waiting at most

// One queued block: the number of frames used, then room for one second.
struct pcm_16_ch2_ll_t {
  uint32_t frame;
  pcm_16_ch2_t data[k_pcm_block_frames];
};

// The playback configuration: the requested values, replaced by what the device accepted.
struct pcm_cfg_t {
  unsigned rate = 44100;
  unsigned channels = 2;
  snd_pcm_format_t format = SND_PCM_FORMAT_S16_LE;
  snd_pcm_access_t access = SND_PCM_ACCESS_RW_INTERLEAVED;
  unsigned buffer_time = 50000;  // us
  unsigned period_time = 50000;  // us
  snd_pcm_uframes_t buffer_frame = 0;
  snd_pcm_uframes_t period_frame = 0;
  size_t frame_size = 0;  // bytes per frame
  unsigned resample = 1;
  int period_event = 0;
};

extern pcm_cfg_t pcm_cfg;

// Opens the playback device, prepares the queue and starts the "audio playback" thread (once per
// process; later calls do nothing). 0.
int pcm_init();

// Opens name for playback and applies cfg, writing the negotiated values back. Null on failure.
snd_pcm_t* pcm_config_complete(const char* name, pcm_cfg_t& cfg);

// Copies count frames into queue blocks of at most one second. 0, or -16 when 11 blocks were already
// waiting (the blocks added before that stay queued).
[[nodiscard]] int pcm_sample_add(const pcm_16_ch2_t* frames, uint32_t count);
// The oldest block, unlinked (release it with free()), or null.
pcm_16_ch2_ll_t* pcm_sample_get();
// Drops every queued block.
void pcm_sample_clear();
// While held, the playback thread leaves the queue alone (tests of the queue in a process that plays).
void pcm_playback_hold(bool hold);
// Mono samples already scaled to the 16-bit range go to both channels; the result of pcm_sample_add.
int pcm_audio_add(const float* samples, uint32_t count);
// Downsamples src (fs Hz) to des (rate Hz) by averaging the samples between outputs and scales to the
// 16-bit range (|v| > 1 saturates). src and des may be the same buffer. The number of outputs.
uint32_t pcm_rate_transform(const float* src, uint32_t count, double fs, float* des, double rate);

// A 440 Hz tone of us microseconds at 44100 Hz; frames receives its length. Release with free().
uint8_t* genarate_sound_time(uint32_t us, uint32_t* frames);
// A 440 Hz tone of frames frames in the configured format. Release with free().
uint8_t* genarate_sound_frame(uint32_t frames);

// Writes count frames to a device through write (an interleaved write: frames written or a negative
// ALSA error), continuing after short writes, retrying at once on -EAGAIN, and handing other errors to
// recover (0 = recovered). Used by the playback thread; tests give their own capture.
struct pcm_writer_t {
  std::function<long(const pcm_16_ch2_t* frames, unsigned long count)> write;
  std::function<int(int err)> recover;
};
void pcm_write_frames(const pcm_writer_t& out, const pcm_16_ch2_t* frames, uint32_t count);
// Underrun: prepare again; suspend: resume (or prepare). 0, or err when it is neither.
int pcm_play_err_handle(snd_pcm_t* handle, int err);

// Mixer. pct 0..100; limit: dB below the element's maximum at 100 %; per: percent per dB.
int mixer_set_vol(uint8_t pct);
int mixer_set_switch(uint8_t on);
int mixer_elem_set_vol(const char* name, uint8_t pct, int limit, int per);
int mixer_elem_set_switch(const char* name, int value);
// The level (hundredths of a dB) for pct in the element range [min, max]: min for 0, else
// 100 * (max / 100 + limit - (100 - pct) / per) with whole-number divisions.
long mixer_level(long min, long max, uint8_t pct, int limit, int per);

namespace dev::snd {
// Below 0 gives 0, above 100 gives v modulo 100. The mixer's result (0).
int set_volume(int volume);
int get_volume(int& volume);  // 0
std::string get_volume();     // "35 %" form; empty before the first set or get
int set_mute(bool mute);
int get_mute(bool& mute);  // 0
}  // namespace dev::snd

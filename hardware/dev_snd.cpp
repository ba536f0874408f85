/*
 * Sound output runs from producers through a bounded queue of sample blocks to one playback
 * thread, which writes them to an ALSA device. pcm_init opens and configures the device once and
 * starts the thread; the settings the device granted are left in the shared pcm_cfg, which the
 * tone generator reads for its format, channels and rate. A mutex guards the queue and its hold
 * flag, and is released before a block is written, so a slow device does not stop producers from
 * queueing. Volume and mute are separate: they go to the mixer, and the last accepted values are
 * kept under their own lock.
 */
#include "hardware/dev_snd.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "hardware/dev_snd_mixer.h"
#include "method/diag.h"
#include "method/mtd_ll.h"
#include "platform/platform.h"

// Holds the requested settings until pcm_start, then what the device granted; a tone made before
// that uses the requested ones.
pcm_cfg_t pcm_cfg;

namespace {

// The queue and its lock outlive static destruction: the playback thread runs until the process ends.
struct sample_queue_t {
  // Guards both the list and the hold flag, since the playback thread's wait condition reads the
  // two together.
  std::mutex mutex;
  // Signalled when a block is queued or playback is released: the playback thread sleeps on it instead of
  // looking at the queue every millisecond while nothing plays.
  std::condition_variable ready;
  mtd_ll_t sample_ll{sizeof(pcm_16_ch2_ll_t)};
  bool held = false;  // the playback thread takes nothing meanwhile
};
// The local static makes the first call create the queue, even when several threads arrive at
// once.
sample_queue_t& queue() {
  static sample_queue_t* q = new sample_queue_t;
  return *q;
}
pthread_t thread_fd;

// The oldest block, unlinked; the caller holds the queue's lock.
pcm_16_ch2_ll_t* take_head(sample_queue_t& q) {
  // Null when the list is empty. An unlinked block belongs to the caller, who releases it with
  // free().
  void* node = mtd_ll_get_head(&q.sample_ll);
  if (node) mtd_ll_remove(&q.sample_ll, node);
  return static_cast<pcm_16_ch2_ll_t*>(node);
}
std::once_flag g_init_once;

constexpr double k_tone_hz = 440.0;

// ---- device set-up -----------------------------------------------------------------------------------

// 0, or the failing step's ALSA error.
int set_hwparams(snd_pcm_t* h, snd_pcm_hw_params_t* p, pcm_cfg_t& cfg) {
  // Each call narrows the set of configurations still possible, so the order matters: access,
  // format, channels and rate are fixed before the buffer and period times are fitted to them.
  // Values in cfg are replaced by the granted ones along the way, even when a later step fails.
  int err;
  int dir = 0;
  if ((err = snd_pcm_hw_params_any(h, p)) < 0) {
    LOG_ERR("Broken configuration for playback: no configurations available: %s\r\n", snd_strerror(err));
    return err;
  }
  if ((err = snd_pcm_hw_params_set_rate_resample(h, p, cfg.resample)) < 0) {
    LOG_ERR("Resampling setup failed for playback: %s\r\n", snd_strerror(err));
    return err;
  }
  if ((err = snd_pcm_hw_params_set_access(h, p, cfg.access)) < 0) {
    LOG_ERR("Access type not available for playback: %s\r\n", snd_strerror(err));
    return err;
  }
  if ((err = snd_pcm_hw_params_set_format(h, p, cfg.format)) < 0) {
    LOG_ERR("Sample format not available for playback: %s\r\n", snd_strerror(err));
    return err;
  }
  if ((err = snd_pcm_hw_params_set_channels(h, p, cfg.channels)) < 0) {
    LOG_ERR("Channels count (%u) not available for playbacks: %s\r\n", cfg.channels, snd_strerror(err));
    return err;
  }
  unsigned rate = cfg.rate;
  if ((err = snd_pcm_hw_params_set_rate_near(h, p, &rate, nullptr)) < 0) {
    LOG_ERR("Rate %uHz not available for playback: %s\r\n", cfg.rate, snd_strerror(err));
    return err;
  }
  // The nearest rate the device offers may differ from the request: ask for 44100 where only 48000
  // exists and cfg.rate becomes 48000.
  cfg.rate = rate;
  if ((err = snd_pcm_hw_params_set_buffer_time_near(h, p, &cfg.buffer_time, &dir)) < 0) {
    LOG_ERR("Unable to set buffer time %u for playback: %s\r\n", cfg.buffer_time, snd_strerror(err));
    return err;
  }
  if ((err = snd_pcm_hw_params_get_buffer_size(p, &cfg.buffer_frame)) < 0) {
    LOG_ERR("Unable to get buffer size for playback: %s\r\n", snd_strerror(err));
    return err;
  }
  if ((err = snd_pcm_hw_params_set_period_time_near(h, p, &cfg.period_time, &dir)) < 0) {
    LOG_ERR("Unable to set period time %u for playback: %s\r\n", cfg.period_time, snd_strerror(err));
    return err;
  }
  if ((err = snd_pcm_hw_params_get_period_size(p, &cfg.period_frame, &dir)) < 0) {
    LOG_ERR("Unable to get period size for playback: %s\r\n", snd_strerror(err));
    return err;
  }
  // Up to here only the parameter set in memory has changed; this call applies it to the device.
  if ((err = snd_pcm_hw_params(h, p)) < 0) {
    LOG_ERR("Unable to set hw params for playback: %s\r\n", snd_strerror(err));
    return err;
  }
  return 0;
}

int set_swparams(snd_pcm_t* h, snd_pcm_sw_params_t* p, const pcm_cfg_t& cfg) {
  int err;
  if ((err = snd_pcm_sw_params_current(h, p)) < 0) {
    LOG_ERR("Unable to determine current swparams for playback: %s\r\n", snd_strerror(err));
    return err;
  }
  // Keeps the division below defined when no period size is known.
  snd_pcm_uframes_t period = cfg.period_frame ? cfg.period_frame : 1;
  // Playback starts by itself once this many frames are waiting, the buffer rounded down to whole
  // periods. A buffer of 10000 frames with a period of 4410 gives 2 * 4410 = 8820.
  if ((err = snd_pcm_sw_params_set_start_threshold(h, p, (cfg.buffer_frame / period) * period)) < 0) {
    LOG_ERR("Unable to set start threshold mode for playback: %s\r\n", snd_strerror(err));
    return err;
  }
  // With period events on, the threshold is the whole buffer, so wake-ups come from the events;
  // otherwise one free period is enough to wake the writer.
  if ((err = snd_pcm_sw_params_set_avail_min(h, p, cfg.period_event ? cfg.buffer_frame : cfg.period_frame)) < 0) {
    LOG_ERR("Unable to set avail min for playback: %s\r\n", snd_strerror(err));
    return err;
  }
  if (cfg.period_event && (err = snd_pcm_sw_params_set_period_event(h, p, 1)) < 0) {
    LOG_ERR("Unable to set period event: %s\r\n", snd_strerror(err));
    return err;
  }
  if ((err = snd_pcm_sw_params(h, p)) < 0) {
    LOG_ERR("Unable to set sw params for playback: %s\r\n", snd_strerror(err));
    return err;
  }
  return 0;
}

// ---- playback thread ---------------------------------------------------------------------------------

// The oldest block, once there is one and playback is not held.
pcm_16_ch2_ll_t* playback_take() {
  sample_queue_t& q = queue();
  std::unique_lock<std::mutex> g(q.mutex);
  // The condition is tested again after every wake-up, which covers spurious ones and blocks that
  // pcm_sample_get or pcm_sample_clear removed first. The lock is still held on return, so the
  // block seen here is the one taken.
  q.ready.wait(g, [&q] { return !q.held && mtd_ll_get_len(&q.sample_ll) > 0; });
  return take_head(q);
}

void* playback_thread(void* arg) {
  // Linux limits a thread name to 15 characters; this one has 14.
  pthread_setname_np(pthread_self(), "audio playback");
  auto* handle = static_cast<snd_pcm_t*>(arg);
  pcm_writer_t out;
  // The device was opened in blocking mode, so this call waits for room in the buffer and thereby
  // paces the thread.
  out.write = [handle](const pcm_16_ch2_t* f, unsigned long n) -> long { return snd_pcm_writei(handle, f, n); };
  out.recover = [handle](int err) { return pcm_play_err_handle(handle, err); };
  for (;;) {
    pcm_16_ch2_ll_t* blk = playback_take();
    if (!blk) continue;
    // Without a device the blocks are taken and dropped, so producers still see the queue drain.
    if (handle) pcm_write_frames(out, blk->data, blk->frame);
    std::free(blk);
  }
  return nullptr;
}

// Runs once, under pcm_init. The playback thread is started even when the device failed to open,
// with a null handle, so that the queue is still emptied.
void pcm_start() {
  snd_pcm_t* handle = pcm_config_complete(plat::pcm_device(), pcm_cfg);
  // Bytes per frame: two channels of a 16-bit format give 2 * 16 / 8 = 4.
  pcm_cfg.frame_size = pcm_cfg.channels * snd_pcm_format_physical_width(pcm_cfg.format) / 8;
  if (!handle) {
    LOG_ERR("pcm device init fails\r\n");
    pcm_cfg.period_frame = 4410;
  }
  LOG_INF("PCM hw, buffer[%u us, %lu F], period[%u us, %lu F]\r\n", pcm_cfg.buffer_time, pcm_cfg.buffer_frame,
          pcm_cfg.period_time, pcm_cfg.period_frame);
  int err = pthread_create(&thread_fd, nullptr, playback_thread, handle);
  // pthread_create returns its error number directly and does not set errno.
  if (err != 0) {
    LOG_ERR("Create thread faild: %d\r\n", err);
    std::exit(-1);
  }
  // Nothing joins the thread; detached, it needs no later clean-up call.
  pthread_detach(thread_fd);
}

}  // namespace

// ---- set-up --------------------------------------------------------------------------------------------

snd_pcm_t* pcm_config_complete(const char* name, pcm_cfg_t& cfg) {
  // On success the caller owns the open handle. On failure it is closed here and null is returned,
  // though cfg may already hold some granted values.
  snd_pcm_t* handle = nullptr;
  int err = snd_pcm_open(&handle, name, SND_PCM_STREAM_PLAYBACK, 0);
  if (err < 0) {
    LOG_ERR("Playback(%s) open error: %s\r\n", name, snd_strerror(err));
    return nullptr;
  }
  snd_pcm_hw_params_t* hw;
  snd_pcm_sw_params_t* sw;
  // Both parameter sets live on this function's stack and vanish on return, so no pointer to them
  // may be kept.
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_sw_params_alloca(&sw);
  if ((err = set_hwparams(handle, hw, cfg)) < 0) {
    LOG_ERR("Setting of hwparams failed: %s\r\n", snd_strerror(err));
    snd_pcm_close(handle);
    return nullptr;
  }
  // Must follow the hardware step, because the thresholds are computed from the buffer and period
  // sizes it stores in cfg.
  if ((err = set_swparams(handle, sw, cfg)) < 0) {
    LOG_ERR("Setting of swparams failed: %s\r\n", snd_strerror(err));
    snd_pcm_close(handle);
    return nullptr;
  }
  return handle;
}

int pcm_init() {
  // Callers that arrive during the first call wait until it has finished. The result is 0 even
  // when no device could be opened.
  std::call_once(g_init_once, pcm_start);
  return 0;
}

// ---- queue ----------------------------------------------------------------------------------------------

int pcm_sample_add(const pcm_16_ch2_t* frames, uint32_t count) {
  // Cuts the frames into blocks of at most k_pcm_block_frames; two and a half blocks' worth
  // becomes two full blocks and a half-filled one. The lock is held throughout, so blocks of two
  // producers do not interleave within one call.
  sample_queue_t& q = queue();
  int rc = 0;
  {
    std::lock_guard<std::mutex> g(q.mutex);
    uint32_t done = 0;
    while (done < count) {
      // The limit counts blocks, not frames, so many short calls fill the queue with less sound
      // than a few long ones.
      if (mtd_ll_get_len(&q.sample_ll) >= k_pcm_queue_max) {
        rc = -16;
        break;
      }
      // The node is already linked when it comes back and is filled afterwards; the held lock
      // keeps the playback thread from seeing it half-written.
      auto* blk = static_cast<pcm_16_ch2_ll_t*>(mtd_ll_add_tail(&q.sample_ll));
      if (!blk) {
        rc = -12;
        break;
      }
      uint32_t n = std::min(count - done, k_pcm_block_frames);
      std::memcpy(blk->data, frames + done, n * sizeof(pcm_16_ch2_t));
      blk->frame = n;
      done += n;
    }
  }
  // The blocks queued before a full queue or a failed allocation play too.
  q.ready.notify_one();
  return rc;
}

// Takes a block without waiting and regardless of the hold; null when the queue is empty. The
// caller frees the block.
pcm_16_ch2_ll_t* pcm_sample_get() {
  sample_queue_t& q = queue();
  std::lock_guard<std::mutex> g(q.mutex);
  return take_head(q);
}

void pcm_playback_hold(bool hold) {
  sample_queue_t& q = queue();
  {
    std::lock_guard<std::mutex> g(q.mutex);
    // A block the playback thread has already taken plays to its end; the hold applies from the
    // next one.
    q.held = hold;
  }
  q.ready.notify_one();
}

void pcm_sample_clear() {
  sample_queue_t& q = queue();
  std::lock_guard<std::mutex> g(q.mutex);
  // Drops just what is still queued: the block being played continues, and the hold flag stays as
  // it is.
  mtd_ll_clear(&q.sample_ll);
}

int pcm_audio_add(const float* samples, uint32_t count) {
  // malloc(0) may return null, which the check below would report as an allocation failure.
  if (count == 0) return pcm_sample_add(nullptr, 0);
  auto* frames = static_cast<pcm_16_ch2_t*>(std::malloc(count * sizeof(pcm_16_ch2_t)));
  if (!frames) return -12;
  for (uint32_t i = 0; i < count; ++i) {
    // Toward zero; a value outside the 16-bit range (or not a number) must not reach the conversion.
    float v = samples[i];
    // Samples are on the 16-bit scale, not -1 to 1: 40000.0 becomes 32767 and -1.9 becomes -1.
    // Converting an out-of-range float to int16_t is undefined in C++, hence the limit first.
    v = std::isnan(v) ? 0.0f : std::min(32767.0f, std::max(-32768.0f, v));
    auto s = static_cast<int16_t>(v);
    // One mono sample feeds both channels.
    frames[i] = {s, s};
  }
  int ret = pcm_sample_add(frames, count);
  std::free(frames);
  return ret;
}

// Lowers the sample rate by averaging the inputs that fall to each output, and scales -1..1 to the
// 16-bit range that pcm_audio_add expects. At most one output is written per input, so des needs
// room for no more than count values.
uint32_t pcm_rate_transform(const float* src, uint32_t count, double fs, float* des, double rate) {
  // Written this way round, the test refuses a rate that is not a number as well as zero and
  // negative ones.
  if (!(rate > 0)) return 0;
  double ratio = fs / rate;
  uint32_t i = 0, n = 0;
  double sum = 0;
  for (uint32_t k = 0; k < count; ++k) {
    sum += src[k];
    ++n;
    // Output i waits until ratio * i inputs have been read. From 88200 to 44100 the ratio is 2, so
    // the output with index 2 waits for the fourth sample and averages the third and fourth.
    if (k + 1 < ratio * i) continue;
    double v = sum / n;
    // Values beyond full scale are limited: 1.2 gives 32767 and 0.5 gives 16383.5.
    des[i++] = v > 1 ? 32767.0f : (v < -1 ? -32768.0f : static_cast<float>(v * 32767));
    sum = 0;
    n = 0;
  }
  return i;
}

// ---- playback --------------------------------------------------------------------------------------------

void pcm_write_frames(const pcm_writer_t& out, const pcm_16_ch2_t* frames, uint32_t count) {
  // The device may accept fewer frames than offered. If 600 of 1000 are taken, the next write
  // starts at frame 600 and offers the remaining 400.
  uint32_t done = 0;
  while (done < count) {
    long ret = out.write(frames + done, count - done);
    if (ret == -EAGAIN) continue;
    if (ret < 0) {
      // done is not advanced on an error, so after recovery the same frames are offered again.
      if (out.recover(static_cast<int>(ret)) < 0) LOG_ERR("Write error: %s\r\n", snd_strerror(static_cast<int>(ret)));
      continue;
    }
    done += static_cast<uint32_t>(ret);
  }
}

int pcm_play_err_handle(snd_pcm_t* handle, int err) {
  // The device ran out of data and stopped; it accepts no more frames until it has been prepared
  // again.
  if (err == -EPIPE) {
    int e = snd_pcm_prepare(handle);
    if (e < 0) LOG_ERR("Can't recovery from underrun, prepare failed: %s\r\n", snd_strerror(e));
    return 0;
  }
  if (err == -ESTRPIPE) {
    int e;
    while ((e = snd_pcm_resume(handle)) == -EAGAIN) sleep(1);
    // Some drivers cannot resume after a suspend; preparing the device restarts it from an empty
    // buffer instead.
    if (e < 0) {
      e = snd_pcm_prepare(handle);
      if (e < 0) LOG_ERR("Can't recovery from suspend, prepare failed: %s\r\n", snd_strerror(e));
    }
    return 0;
  }
  return err;
}

// ---- tone ------------------------------------------------------------------------------------------------

namespace {

// One sample of value v (-1..1) in the configured format, in its byte order, to every channel of one frame.
void put_sample(uint8_t* frame, double v, const pcm_cfg_t& cfg) {
  const snd_pcm_format_t fmt = cfg.format;
  // The storage size can exceed the sample width: a 24-bit sample may occupy 4 bytes, so the byte
  // loop uses this size and the scaling uses the width.
  const int phys = snd_pcm_format_physical_width(fmt) / 8;
  const int width = snd_pcm_format_width(fmt);
  const bool big = snd_pcm_format_big_endian(fmt) == 1;
  uint64_t bits;
  if (snd_pcm_format_float(fmt) == 1) {
    if (phys == 8) {
      double d = v;
      // memcpy reads the float's bit pattern without breaking the aliasing rules.
      std::memcpy(&bits, &d, 8);
    } else {
      float f = static_cast<float>(v);
      uint32_t b32;
      std::memcpy(&b32, &f, 4);
      bits = b32;
    }
  } else {
    // For 16 bits the peak is 32767, so v = 1 gives 32767 and v = -1 gives -32767, symmetric about
    // zero.
    int64_t maxval = (int64_t{1} << (width - 1)) - 1;
    auto s = static_cast<int64_t>(v * static_cast<double>(maxval));
    bits = static_cast<uint64_t>(s);
    // Flipping the top bit moves the signed range onto the unsigned one: in 8 bits, silence goes
    // from 0x00 to 0x80.
    if (snd_pcm_format_unsigned(fmt) == 1) bits ^= uint64_t{1} << (width - 1);
  }
  for (unsigned ch = 0; ch < cfg.channels; ++ch) {
    uint8_t* p = frame + ch * phys;
    // Bytes leave bits lowest first. 0x1234 is stored as 34 12 in little-endian order, and as 12
    // 34 when the index runs backwards.
    for (int b = 0; b < phys; ++b) p[big ? phys - 1 - b : b] = static_cast<uint8_t>(bits >> (8 * b));
  }
}

}  // namespace

uint8_t* genarate_sound_frame(uint32_t frames) {
  const int phys = snd_pcm_format_physical_width(pcm_cfg.format);
  // Samples are written in whole bytes, so an unknown format (negative width) or one packed below
  // a byte ends the process here.
  if (phys <= 0 || phys % 8 != 0) {
    LOG_ERR("areas[%u].step == %u, aborting...\r\n", 0u, static_cast<unsigned>(phys));
    std::exit(EXIT_FAILURE);
  }
  const size_t frame_size = pcm_cfg.channels * static_cast<size_t>(phys) / 8;
  // At least one byte is requested, so zero frames still give a non-null buffer and null means
  // just a failed allocation. The caller frees it.
  auto* buf = static_cast<uint8_t*>(std::malloc(std::max<size_t>(1, frames * frame_size)));
  if (!buf) return nullptr;
  // The phase advance per frame in radians; at 44100 Hz it is about 0.0627, or roughly 100 frames
  // per cycle.
  const double step = 2.0 * M_PI * k_tone_hz / pcm_cfg.rate;
  double phase = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    put_sample(buf + i * frame_size, std::sin(phase), pcm_cfg);
    phase += step;
    // Kept within one turn so that a long tone does not lose precision as the phase grows.
    if (phase >= 2.0 * M_PI) phase -= 2.0 * M_PI;
  }
  return buf;
}

uint8_t* genarate_sound_time(uint32_t us, uint32_t* frames) {
  // The product needs 64 bits: in 32 it would overflow beyond about 97 ms. 500000 us gives 22050
  // frames.
  uint32_t n = static_cast<uint32_t>(static_cast<uint64_t>(us) * 44100 / 1000000);
  if (frames) *frames = n;
  return genarate_sound_frame(n);
}

// ---- volume and mute ---------------------------------------------------------------------------------------

namespace dev::snd {

namespace {
// Guards the three values below. Mixer calls are made before it is taken, so readers do not wait
// for the hardware.
std::mutex g_lock;
int _volume = 0;
std::string _volstr;
bool _mute = false;
}  // namespace

int set_volume(int v) {
  if (v < 0) v = 0;
  if (v > 100) v %= 100;
  int ret = mixer_set_vol(static_cast<uint8_t>(v));
  // The stored number and text change together, and only after the mixer has accepted the level; a
  // refused one leaves both as they were.
  if (ret == 0) {
    std::lock_guard<std::mutex> g(g_lock);
    _volume = v;
    _volstr = std::to_string(v) + " %";
  }
  return ret;
}

int get_volume(int& volume) {
  std::lock_guard<std::mutex> g(g_lock);
  volume = _volume;
  // The text is rebuilt here too, so the string form reads "0 %" after this call even if no volume
  // was ever set.
  _volstr = std::to_string(_volume) + " %";
  return 0;
}

std::string get_volume() {
  std::lock_guard<std::mutex> g(g_lock);
  // Returned as a copy made under the lock; empty until a volume has been set or read as a number.
  return _volstr;
}

int set_mute(bool mute) {
  // The mixer switch means sound on, the opposite of mute, hence the negation.
  int ret = mixer_set_switch(!mute);
  if (ret == 0) {
    std::lock_guard<std::mutex> g(g_lock);
    _mute = mute;
  }
  return ret;
}

int get_mute(bool& mute) {
  std::lock_guard<std::mutex> g(g_lock);
  // Reports the last accepted setting without asking the mixer; false before any.
  mute = _mute;
  return 0;
}

}  // namespace dev::snd

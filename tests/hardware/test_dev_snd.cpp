// Audio output: queue blocks and their limit, sample conversion, rate transform, tone length, the
// playback write loop, the volume and mute through the mixer stand-in, and one real playback into
// ALSA's null device.
#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "hardware/dev_snd.h"
#include "hardware/dev_snd_mixer.h"
#include "tests/wait_until.h"

namespace test_dev_snd {
namespace {

// Empties the queue and returns the frame count of each block in queue order. Whoever takes a
// block owns it and releases it with free().
std::vector<uint32_t> drain() {
  std::vector<uint32_t> sizes;
  while (pcm_16_ch2_ll_t* blk = pcm_sample_get()) {
    sizes.push_back(blk->frame);
    std::free(blk);
  }
  return sizes;
}

// The playback thread, once another test started it, would take the blocks these tests look at.
class PcmQueue : public ::testing::Test {
 protected:
  // Playback is held before the queue is cleared, and TearDown clears before releasing it, so the
  // thread neither takes a test's blocks nor plays its leftovers.
  void SetUp() override {
    pcm_playback_hold(true);
    pcm_sample_clear();
  }
  void TearDown() override {
    pcm_sample_clear();
    pcm_playback_hold(false);
  }
};

TEST_F(PcmQueue, LongInputIsSplitIntoOneSecondBlocks) {
  std::vector<pcm_16_ch2_t> frames(100000);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = {static_cast<int16_t>(i), static_cast<int16_t>(-1)};
  ASSERT_EQ(pcm_sample_add(frames.data(), 100000), 0);
  pcm_16_ch2_ll_t* first = pcm_sample_get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->frame, 44100u);
  // The ramp wraps at 16 bits, so frame 44099 holds -21437; the same cast on both sides keeps the
  // comparison right.
  EXPECT_EQ(first->data[44099].l, static_cast<int16_t>(44099));
  std::free(first);
  // The first block is already taken, which leaves 100000 - 2 * 44100 = 11800 frames for the last
  // one.
  EXPECT_EQ(drain(), (std::vector<uint32_t>{44100, 11800}));
}

TEST_F(PcmQueue, ElevenWaitingBlocksRefuseMore) {
  pcm_16_ch2_t frame{1, 1};
  for (int i = 0; i < 10; ++i) ASSERT_EQ(pcm_sample_add(&frame, 1), 0);
  EXPECT_EQ(pcm_sample_add(&frame, 1), 0);  // the eleventh
  // A block is still accepted with ten waiting and refused with eleven; -16 is -EBUSY.
  EXPECT_EQ(pcm_sample_add(&frame, 1), -16);
  EXPECT_EQ(drain().size(), 11u);

  // A long call that hits the limit keeps what it queued before.
  std::vector<pcm_16_ch2_t> frames(44100 * 3);
  for (int i = 0; i < 9; ++i) ASSERT_EQ(pcm_sample_add(&frame, 1), 0);
  // Nine blocks wait and this call needs three more. Two fit, the third is refused, and the call
  // returns -16 although two seconds of its audio stay queued. A caller that repeats the whole
  // call would queue that part twice.
  EXPECT_EQ(pcm_sample_add(frames.data(), static_cast<uint32_t>(frames.size())), -16);
  EXPECT_EQ(drain().size(), 11u);
}

TEST_F(PcmQueue, MonoSamplesGoToBothChannelsTowardZero) {
  // Input is already in 16-bit units, not -1 to 1. Fractions are cut toward zero, so -1.9 becomes
  // -1, and 40000 is limited to 32767.
  const float in[] = {-1000.0f, 32767.0f, 1.9f, -1.9f, 40000.0f};
  ASSERT_EQ(pcm_audio_add(in, 5), 0);
  pcm_16_ch2_ll_t* blk = pcm_sample_get();
  ASSERT_NE(blk, nullptr);
  ASSERT_EQ(blk->frame, 5u);
  const int16_t want[] = {-1000, 32767, 1, -1, 32767};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(blk->data[i].l, want[i]) << i;
    EXPECT_EQ(blk->data[i].r, want[i]) << i;
  }
  std::free(blk);
}

TEST(PcmRate, HalvingAveragesPairsAfterTheFirstTwo) {
  const float src[10] = {0.1f, 0.2f, 0.3f, 0.5f, 1.0f, 2.0f, -1.0f, -2.0f, 0.0f, 0.4f};
  float des[10];
  // The ratio is 2: the first two samples pass through and the other eight are averaged in pairs,
  // giving 2 + 4 = 6 outputs. The pair 1.0 and 2.0 averages 1.5, which after scaling by 32767 is
  // limited to 32767; -1.5 ends at -32768.
  ASSERT_EQ(pcm_rate_transform(src, 10, 88200, des, 44100), 6u);
  const double avg[6] = {0.1, 0.2, 0.4, 1.5, -1.5, 0.2};
  const double want[6] = {0.1 * 32767, 0.2 * 32767, 0.4 * 32767, 32767, -32768, 0.2 * 32767};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(des[i], want[i], 0.02) << i << " avg " << avg[i];

  float same[4] = {0.5f, 0.5f, 0.5f, 0.5f};  // a ratio below 1 gives one output per input, in place
  ASSERT_EQ(pcm_rate_transform(same, 4, 22050, same, 44100), 4u);
  EXPECT_NEAR(same[3], 0.5 * 32767, 0.01);
  // A target rate of zero gives no output instead of a division by zero.
  EXPECT_EQ(pcm_rate_transform(src, 10, 88200, des, 0), 0u);
}

TEST(PcmTone, LengthOfATimedTone) {
  uint32_t frames = 0;
  uint8_t* buf = genarate_sound_time(400000, &frames);
  ASSERT_NE(buf, nullptr);
  // The length is in microseconds: 0.4 s * 44100 = 17640 frames.
  EXPECT_EQ(frames, 17640u);
  // Stereo 16-bit: the first frame is sin(0), a quarter period (100.2 frames at 440 Hz) is near full.
  auto* s = reinterpret_cast<const int16_t*>(buf);
  EXPECT_EQ(s[0], 0);
  // Samples are interleaved left and right, so frame 25 starts at index 50.
  EXPECT_GT(s[2 * 25], 32000);
  EXPECT_EQ(s[2 * 25], s[2 * 25 + 1]);
  std::free(buf);
}

TEST(PcmWrite, ShortWritesRetriesAndRecoveryDeliverEveryFrameInOrder) {
  std::vector<pcm_16_ch2_t> in(100);
  for (int i = 0; i < 100; ++i) in[i] = {static_cast<int16_t>(i), 0};
  std::vector<int16_t> played;
  // Traced: 30 frames go out, -EAGAIN is retried without recovery, -EPIPE is recovered, 25 more
  // make 55, -EIO goes through recovery too, and the last 1000 is cut to the 45 frames left.
  std::vector<long> script = {30, -EAGAIN, -EPIPE, 25, -EIO, 1000};
  size_t step = 0;
  int recovered = 0;
  pcm_writer_t out;
  out.write = [&](const pcm_16_ch2_t* f, unsigned long n) -> long {
    long r = step < script.size() ? script[step++] : static_cast<long>(n);
    if (r < 0) return r;
    r = std::min<long>(r, static_cast<long>(n));
    for (long i = 0; i < r; ++i) played.push_back(f[i].l);
    return r;
  };
  out.recover = [&](int err) {
    ++recovered;
    // For -EIO the recovery itself reports failure, yet the loop is expected to go on and lose no
    // frame.
    return err == -EPIPE ? 0 : err;
  };
  pcm_write_frames(out, in.data(), 100);
  ASSERT_EQ(played.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(played[i], i);
  EXPECT_EQ(recovered, 2);
}

TEST(PcmDevice, ToneIntoTheNullDevice) {
  pcm_cfg_t cfg;
  snd_pcm_t* handle = pcm_config_complete("null", cfg);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(cfg.rate, 44100u);
  EXPECT_GT(cfg.period_frame, 0u);
  uint32_t frames = 0;
  uint8_t* tone = genarate_sound_time(100000, &frames);
  pcm_writer_t out;
  // snd_pcm_writei counts in frames and returns the number written or a negative error code, the
  // same contract the scripted writer above follows.
  out.write = [handle](const pcm_16_ch2_t* f, unsigned long n) -> long { return snd_pcm_writei(handle, f, n); };
  out.recover = [handle](int err) { return pcm_play_err_handle(handle, err); };
  pcm_write_frames(out, reinterpret_cast<const pcm_16_ch2_t*>(tone), frames);
  std::free(tone);
  snd_pcm_close(handle);
  EXPECT_EQ(pcm_config_complete("no-such-device-here", cfg), nullptr);
}

class SndVolume : public ::testing::Test {
 protected:
  void SetUp() override { mixer_set_port(&mixer_); }
  void TearDown() override { mixer_set_port(nullptr); }
  dev_snd_mixer_standin mixer_;
};

// 100 stays 100, and only larger values take the remainder by 100: 150 reads 50 and 200 reads 0.
TEST_F(SndVolume, ValuesAboveOneHundredWrapAndNegativeOnesReadZero) {
  struct {
    int in, out;
  } cases[] = {{-5, 0}, {0, 0}, {35, 35}, {100, 100}, {101, 1}, {105, 5}, {150, 50}, {200, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(dev::snd::set_volume(c.in), 0) << c.in;
    int v = -1;
    EXPECT_EQ(dev::snd::get_volume(v), 0);
    EXPECT_EQ(v, c.out) << c.in;
  }
  ASSERT_EQ(dev::snd::set_volume(35), 0);
  EXPECT_EQ(dev::snd::get_volume(), "35 %");
}

// Levels are in hundredths of a decibel. Volume 0 goes to the minimum; otherwise the outputs sit
// 12 dB below the top, less 1 dB for each full 4 points under 100. At 97, 3 / 4 is 0 and nothing
// more is taken off; at 96 it is 1 dB, and at 1, 99 / 4 gives 24 dB.
TEST_F(SndVolume, LevelsFollowTheDecibelRule) {
  const long min = -7350, max = 600;
  ASSERT_EQ(dev::snd::set_volume(0), 0);
  EXPECT_EQ(mixer_.get("Headphone").level, min);
  EXPECT_EQ(mixer_.get("Speaker").level, min);
  // This control stays at its top even at volume 0; only the two outputs carry the volume.
  EXPECT_EQ(mixer_.get("Playback").level, max);
  ASSERT_EQ(dev::snd::set_volume(1), 0);
  EXPECT_EQ(mixer_.get("Headphone").level, max - 3600);  // 12 dB below the top, then 24 dB more
  ASSERT_EQ(dev::snd::set_volume(100), 0);
  EXPECT_EQ(mixer_.get("Speaker").level, max - 1200);
  ASSERT_EQ(dev::snd::set_volume(97), 0);
  EXPECT_EQ(mixer_.get("Speaker").level, max - 1200);
  ASSERT_EQ(dev::snd::set_volume(96), 0);
  EXPECT_EQ(mixer_.get("Speaker").level, max - 1300);
  EXPECT_EQ(mixer_level(min, max, 0, -12, 4), min);
  EXPECT_EQ(mixer_elem_set_vol(nullptr, 50, 0, 4), -22);
  // A null name is an invalid argument (-22), while a name the mixer does not have gives -2
  // (-ENOENT).
  EXPECT_EQ(mixer_elem_set_vol("Master", 50, 0, 4), -2);
}

TEST_F(SndVolume, MuteSwitchesTheOutputsOff) {
  ASSERT_EQ(dev::snd::set_mute(true), 0);
  bool m = false;
  EXPECT_EQ(dev::snd::get_mute(m), 0);
  EXPECT_TRUE(m);
  for (const char* n : {"Headphone Playback ZC", "Speaker Playback ZC", "Right Output Mixer PCM", "Left Output Mixer PCM"})
    EXPECT_EQ(mixer_.get(n).sw, 0) << n;
  ASSERT_EQ(dev::snd::set_mute(false), 0);
  EXPECT_EQ(mixer_.get("Left Output Mixer PCM").sw, 1);
}

// Once started, the playback thread takes every block queued in this process unless it is held.
TEST(PcmDevice, PlaybackThreadDrainsTheQueue) {
  ASSERT_EQ(pcm_init(), 0);  // the host build plays into the null device
  pcm_16_ch2_t frames[441] = {};
  int refused = 0;
  // Each block is 10 ms of silence. The loop stops at the first refusal, or after 40 blocks if the
  // thread keeps up, and both ways the check below is valid.
  for (int i = 0; i < 40 && refused == 0; ++i) refused = pcm_sample_add(frames, 441) == -16;
  // Room again means the thread took a block.
  EXPECT_TRUE(test_wait::until([&] { return pcm_sample_add(frames, 441) == 0; }, 2000, 1));
}

}  // namespace
}  // namespace test_dev_snd

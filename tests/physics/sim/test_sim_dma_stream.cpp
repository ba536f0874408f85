// Frame assembly over the simulated stream device: frames begin at the ring's start, surplus data is
// drained, partial frames carry over, and nothing is read or written outside the ring and the frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "physics/fpga_stream.h"
#include "physics/sim/sim_dma_device.h"
#include "tests/emulated.h"
#include "tests/wait_until.h"

namespace test_sim_dma_stream {
namespace {

constexpr uint32_t RING = 2 * DMA_RING_RESERVE;
// Fed words are unsigned counts, so no converted sample can equal this negative value; finding it
// proves that the slot was never written.
constexpr float UNTOUCHED = -1.0f;

// Each test gets a fresh fixture: sweep() arms the frame and the stream, feed() puts records into
// the device as the hardware would, and stream.read() converts them into `samples` through the
// pointer in the frame.
class stream_on_sim : public testing::Test {
 protected:
  stream_on_sim() : samples(FPGA_FRAME_MAX_RECORDS) {
    for (auto& s : samples) s.sa.sam = UNTOUCHED;
    // The frame keeps a raw pointer, so `samples` must not be resized once this is set.
    frame.stream.data = samples.data();
  }

  // Prepares a sweep of `points` points as the device's reset does, and starts and triggers the stream.
  void sweep(uint32_t points) {
    frame.stream.pt_num = points;
    frame.vaild_pts = points;
    frame.stream.pt_idx = 0;
    frame.stream.completed = false;
    frame.stream.next = true;
    // The stop makes the call usable on a stream in any state. The trigger comes last and is the
    // first one the device counts, which the threaded test relies on for its numbering.
    stream.stop();
    stream.start();
    stream.trig();
  }

  // Records whose 32-bit word `word` counts up from `first`: word 0 is the swept-spectrum sample
  // detector, word 1 the first in-phase value of an I/Q record.
  static std::vector<fpga_data_t> records(uint32_t first, uint32_t count, int word = 0) {
    std::vector<fpga_data_t> recs(count);
    for (uint32_t i = 0; i < count; ++i) {
      // Clearing the record leaves `word` as its single non-zero value.
      recs[i] = {};
      recs[i].word[word] = first + i;
    }
    return recs;
  }
  // The FPGA writes them.
  void feed(uint32_t first, uint32_t count, int word = 0) {
    const auto recs = records(first, count, word);
    // A fatal assertion in a helper leaves only the helper, so the calling test runs on after a
    // short write.
    ASSERT_EQ(dev->write(recs.data(), count * sizeof(fpga_data_t)), count * sizeof(fpga_data_t));
  }
  void feed_iq(uint32_t first, uint32_t count) { feed(first, count, 1); }

  read_status ring_status() {
    read_info r{};
    EXPECT_EQ(dev->get_read_info(r), 0);
    return read_status(r.status);
  }

  // Declaration order matters: the device must exist before `axidma` is built on it, and `axidma`
  // before `stream`.
  std::shared_ptr<sim_dma_device> dev = std::make_shared<sim_dma_device>();
  dev_axidma axidma{dev, RING};
  fpga_stream stream{axidma};
  std::vector<sample_data_t> samples;
  fpga_frame_t frame;
  fpga_conv_t conv;
};

TEST_F(stream_on_sim, PartialFrameCarriesOverToTheNextCall) {
  sweep(100);
  EXPECT_EQ(stream.read(&frame, conv), 0u) << "nothing readable yet";
  EXPECT_TRUE(frame.stream.next);

  // 40 of 100 points start the frame, so `next` drops while `completed` stays false.
  feed(0, 40);
  EXPECT_EQ(stream.read(&frame, conv), 40u);
  EXPECT_FALSE(frame.stream.completed);
  EXPECT_FALSE(frame.stream.next);
  EXPECT_EQ(frame.stream.pt_idx, 40u);
  EXPECT_NE(frame.status.time.tv_sec, 0);

  feed(40, 60);
  EXPECT_EQ(stream.read(&frame, conv), 60u);
  EXPECT_TRUE(frame.stream.completed);
  EXPECT_TRUE(frame.stream.next);
  EXPECT_EQ(frame.stream.pt_idx, 100u);
  // Values running 0 to 99 without a break show that the second part was appended at point 40
  // instead of restarting at sample 0.
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(samples[i].sa.sam, float(i)) << i;
  EXPECT_EQ(ring_status(), READ_BUFFER_STATUS_PENDING);
}

TEST_F(stream_on_sim, FrameNotStartingAtTheRingStartIsDropped) {
  sweep(10);
  feed(0, 10);
  // Releasing one record's bytes leaves nine of the ten readable, at a non-zero offset.
  ASSERT_EQ(dev->set_read_info(sizeof(fpga_data_t)), 0);  // the readable span now starts one record in

  EXPECT_EQ(stream.read(&frame, conv), 0u);
  EXPECT_TRUE(frame.stream.next) << "still waiting for a frame start";
  EXPECT_FALSE(frame.stream.completed);
  EXPECT_EQ(samples[0].sa.sam, UNTOUCHED);
  EXPECT_EQ(ring_status(), READ_BUFFER_STATUS_PENDING) << "the misaligned span was taken and dropped";

  stream.trig();
  feed(100, 10);
  EXPECT_EQ(stream.read(&frame, conv), 10u);
  EXPECT_TRUE(frame.stream.completed);
  EXPECT_EQ(samples[0].sa.sam, 100.0f);
  EXPECT_EQ(samples[9].sa.sam, 109.0f);
}

TEST_F(stream_on_sim, TwoFramesReadableAtOnceAreConsumedTogetherAndOnlyTheFirstConverted) {
  sweep(10);
  // 20 records are exactly two frames of 10, so the surplus is a whole frame and no loss is
  // logged, unlike the 15 records of the next test.
  feed(0, 20);
  testing::internal::CaptureStderr();

  EXPECT_EQ(stream.read(&frame, conv), 10u);

  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(frame.stream.completed);
  EXPECT_EQ(samples[9].sa.sam, 9.0f);
  EXPECT_EQ(samples[10].sa.sam, UNTOUCHED) << "the second frame is not converted";
  EXPECT_EQ(ring_status(), READ_BUFFER_STATUS_PENDING) << "both frames were consumed in one read";
  EXPECT_EQ(log.find("lost frame"), std::string::npos);
}

TEST_F(stream_on_sim, DataAfterACompletedFrameIsDrainedAsALostFrame) {
  sweep(10);
  feed(0, 15);
  testing::internal::CaptureStderr();

  EXPECT_EQ(stream.read(&frame, conv), 10u);

  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(frame.stream.completed);
  EXPECT_NE(log.find("[ERR][f: drain_lost(),l:"), std::string::npos) << log;
  // 15 records less the frame's 10 leave 5, and 5 * 32 bytes make 160.
  EXPECT_NE(log.find("]: lost frame------160 byte\n\r\n"), std::string::npos) << log;
  EXPECT_EQ(samples[10].sa.sam, UNTOUCHED);
  EXPECT_EQ(ring_status(), READ_BUFFER_STATUS_PENDING);
}

TEST_F(stream_on_sim, IqFrameOfThousandSamplesTakes250Records) {
  conv.conver = data_conver_for_IQ;
  conv.iq_pairs = true;
  sweep(1000);

  // A record holds four I/Q pairs and points count pairs: 100 records give 400 points, and the
  // later 150 give the other 600.
  feed_iq(0, 100);
  EXPECT_EQ(stream.read(&frame, conv), 400u);
  EXPECT_EQ(frame.stream.pt_idx, 400u);
  EXPECT_FALSE(frame.stream.completed);

  feed_iq(100, 150);
  EXPECT_EQ(stream.read(&frame, conv), 600u);
  EXPECT_EQ(frame.stream.pt_idx, 1000u);
  EXPECT_TRUE(frame.stream.completed);
  // Record 249 is the last one and holds points 996 to 999. Its fed value 249 comes out multiplied
  // by 4, which is the conversion's scaling.
  EXPECT_EQ(samples[249].iq.real[0], 249.0f * 4);
  EXPECT_EQ(samples[250].sa.sam, UNTOUCHED);
  EXPECT_EQ(ring_status(), READ_BUFFER_STATUS_PENDING);
}

TEST_F(stream_on_sim, StoppedOrEmptyStreamReadsNothing) {
  sweep(10);
  stream.stop();
  EXPECT_EQ(stream.read(&frame, conv), 0u);
  EXPECT_FALSE(frame.stream.completed);
  EXPECT_EQ(samples[0].sa.sam, UNTOUCHED);

  fpga_frame_t no_samples;
  no_samples.vaild_pts = no_samples.stream.pt_num = 10;
  EXPECT_EQ(stream.read(&no_samples, conv), 0u);
  EXPECT_EQ(stream.read(nullptr, conv), 0u);

  // A frame of no records wants nothing, so the readable data stays in the ring.
  stream.start();
  // The status checked at the end must be OK, not PENDING, since these four records have to remain
  // readable.
  feed(0, 4);
  frame.vaild_pts = frame.stream.pt_num = 0;
  frame.stream.next = true;
  EXPECT_EQ(stream.read(&frame, conv), 0u);
  EXPECT_EQ(ring_status(), READ_BUFFER_STATUS_OK);
}

TEST_F(stream_on_sim, FrameLargerThanTheSampleArrayIsCutToIt) {
  ASSERT_EQ(samples.capacity(), size_t(FPGA_FRAME_MAX_RECORDS)) << "a write past the array hits ASan";
  // The sweep asks for 5000 points more than the array holds, yet the frame must complete at the
  // array's size. Of the records fed, 10 are then surplus, logged as 10 * 32 = 320 bytes.
  sweep(FPGA_FRAME_MAX_RECORDS + 5000);
  feed(0, FPGA_FRAME_MAX_RECORDS + 10);
  testing::internal::CaptureStderr();

  EXPECT_EQ(stream.read(&frame, conv), size_t(FPGA_FRAME_MAX_RECORDS));

  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(frame.stream.completed);
  EXPECT_EQ(samples.back().sa.sam, float(FPGA_FRAME_MAX_RECORDS - 1));
  EXPECT_NE(log.find("lost frame------320 byte"), std::string::npos) << log;
}

TEST_F(stream_on_sim, ClearDiscardsEverythingReadable) {
  sweep(10);
  feed(0, 30);
  testing::internal::CaptureStderr();

  stream.clear();

  const std::string log = testing::internal::GetCapturedStderr();
  // All 30 records count as discarded, including the 10 that would have made a frame: 30 * 32 =
  // 960 bytes.
  EXPECT_NE(log.find("clear_len** =960\r\n"), std::string::npos) << log;
  EXPECT_EQ(ring_status(), READ_BUFFER_STATUS_PENDING);
}

TEST_F(stream_on_sim, ConvertersUseTheGivenFactorsAndAveraging) {
  conv.farctor[0] = 0.25f;
  sweep(4);
  // The fed values are 8 to 11, so a factor of 0.25 gives 2.0 for the first and 2.75 for the last.
  feed(8, 4);
  EXPECT_EQ(stream.read(&frame, conv), 4u);
  EXPECT_EQ(samples[0].sa.sam, 2.0f);
  EXPECT_EQ(samples[3].sa.sam, 2.75f);
}

using stream_on_sim_death = stream_on_sim;

TEST_F(stream_on_sim_death, FailedTransferEndsTheProgram) {
  KRAX_HOST_STAGE_ONLY("a death test re-executes the program");
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  sweep(10);
  feed(0, 10);
  // Set after the feed, so that the failure is met by the read inside the death test's child
  // process.
  dev->set_fail(true);
  EXPECT_EXIT(stream.read(&frame, conv), testing::ExitedWithCode(255), "read data error");
}

// The signal model writes each frame from another thread after the engine's trigger, in small pieces;
// the engine assembles every frame whole and in order.
TEST_F(stream_on_sim, FramesFedFromAnotherThreadArriveWholeAndInOrder) {
  // Not a multiple of the piece size 7: 71 pieces carry 497 records and the last one only 4.
  constexpr uint32_t POINTS = 501;
  constexpr int FRAMES = 20;
  std::atomic<bool> quit{false};

  sweep(POINTS);
  std::thread fpga([&] {
    uint64_t seen = 0;
    while (!quit.load()) {
      // The short timeout lets the loop look at `quit` again when no trigger comes; an unchanged
      // count means that the wait ran out.
      const uint64_t now = dev->wait_trig(seen, std::chrono::milliseconds(10));
      if (now == seen) continue;
      seen = now;
      // The trigger number marks the frame: the first holds 1000 to 1500, the second 2000 to 2500,
      // so mixed frames show up as wrong values.
      const uint32_t base = uint32_t(now) * 1000;
      for (uint32_t i = 0; i < POINTS; i += 7) {
        const auto piece = records(base + i, std::min<uint32_t>(7, POINTS - i));
        dev->write(now, piece.data(), piece.size() * sizeof(fpga_data_t));
        std::this_thread::yield();
      }
    }
  });

  const auto give_up = test_wait::deadline(std::chrono::seconds(60));
  for (int f = 0; f < FRAMES; ++f) {
    size_t got = 0;
    for (;;) {
      got += stream.read(&frame, conv);
      // `completed` is still set from the previous frame when a new round begins, so this exit
      // needs read() to clear it even when nothing is readable yet. The deadline turns a stall
      // into a failed count instead of a hang.
      if (frame.stream.completed || std::chrono::steady_clock::now() > give_up) break;
      std::this_thread::yield();
    }
    ASSERT_EQ(got, POINTS) << "frame " << f;
    const float base = float((f + 1) * 1000);
    for (uint32_t i = 0; i < POINTS; ++i) ASSERT_EQ(samples[i].sa.sam, base + float(i)) << f << " " << i;
    // Triggered only after the checks, because the next frame lands in the same sample array. The
    // last round also triggers, for a frame that is not read.
    stream.trig();
  }
  // The flag must be set before the join, as the writer's loop has no other way out.
  quit = true;
  fpga.join();
}

}  // namespace
}  // namespace test_sim_dma_stream

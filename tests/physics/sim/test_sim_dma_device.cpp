// The simulated stream-DMA ring keeps the driver's read-info protocol.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "physics/sim/sim_dma_device.h"

namespace test_sim_dma_device {
namespace {

// Leaves 0x1000 bytes, 4096, that can wait unread before the reserve is touched, so an overrun is
// reached with little data.
constexpr uint32_t SMALL_RING = DMA_RING_RESERVE + 0x1000;

// The device starts unopened, so a test can check opening and sizing step by step. The ring
// pointer is only borrowed: the device frees the memory on close.
struct sim_ring : testing::Test {
  // The ASSERT macros return from the function they stand in, so this must be void, and a failure
  // here does not by itself end the calling test.
  void open_ring(uint32_t size) {
    ASSERT_EQ(dev.open(), 0);
    ASSERT_EQ(dev.init_buffer(size, &ring), 0);
    ASSERT_NE(ring, nullptr);
  }
  read_info info() {
    read_info r{};
    EXPECT_EQ(dev.get_read_info(r), 0);
    return r;
  }
  // Returns what the device accepted, which may be less than was offered.
  size_t put(size_t bytes) {
    std::vector<uint8_t> data(bytes, 0x5A);
    return dev.write(data.data(), data.size());
  }

  sim_dma_device dev;
  uint8_t* ring = nullptr;
};

// The span is in blocks[0] even though block_num is 0, so that field cannot be read as a count of
// valid blocks.
void expect_span(const read_info& r, uint32_t status, uint32_t offset, uint32_t length) {
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.block_num, 0);
  EXPECT_EQ(r.blocks[0].offset, offset);
  EXPECT_EQ(r.blocks[0].length, length);
}

TEST_F(sim_ring, SpansFollowWritesConsumesAndTriggers) {
  open_ring(SMALL_RING);

  read_info untouched;
  // The fill pattern makes any write to the record visible in the byte comparison.
  std::memset(&untouched, 0xAB, sizeof untouched);
  read_info r = untouched;
  EXPECT_EQ(dev.get_read_info(r), 0);
  EXPECT_EQ(std::memcmp(&r, &untouched, sizeof r), 0) << "stopped: the record is left as it was";
  EXPECT_EQ(dev.set_read_info(32), -EIO);
  EXPECT_EQ(put(64), 0u) << "nothing is transferred while stopped";

  ASSERT_EQ(dev.read_start(4000), 0);
  expect_span(info(), READ_BUFFER_STATUS_PENDING, 0, 0);
  EXPECT_EQ(put(96), 96u);
  expect_span(info(), READ_BUFFER_STATUS_OK, 0, 96);
  // Consuming 32 of the 96 bytes moves the offset to 32 and leaves 64 to read.
  EXPECT_EQ(dev.set_read_info(32), 0);
  expect_span(info(), READ_BUFFER_STATUS_OK, 32, 64);

  ASSERT_EQ(dev.read_start(4000), 0);  // a second start changes nothing
  expect_span(info(), READ_BUFFER_STATUS_OK, 32, 64);

  EXPECT_EQ(dev.trig_count(), 0u);
  // A trigger drops the 64 bytes still unread and begins a new frame.
  ASSERT_EQ(dev.trig(4000), 0);
  EXPECT_EQ(dev.trig_count(), 1u);
  expect_span(info(), READ_BUFFER_STATUS_PENDING, 0, 0);
  EXPECT_EQ(put(32), 32u);
  // The next frame is written from the ring's start.
  expect_span(info(), READ_BUFFER_STATUS_OK, 0, 32);

  ASSERT_EQ(dev.read_stop(), 0);
  r = untouched;
  EXPECT_EQ(dev.get_read_info(r), 0);
  EXPECT_EQ(std::memcmp(&r, &untouched, sizeof r), 0);
}

TEST_F(sim_ring, OverrunOnceTheReserveIsReachedAndTheRingEndCutsWrites) {
  open_ring(SMALL_RING);
  ASSERT_EQ(dev.read_start(4000), 0);

  // Filling exactly up to the reserve is still in order. The next 32 bytes are stored too, but the
  // status turns to overrun.
  EXPECT_EQ(put(SMALL_RING - DMA_RING_RESERVE), SMALL_RING - DMA_RING_RESERVE);
  expect_span(info(), READ_BUFFER_STATUS_OK, 0, SMALL_RING - DMA_RING_RESERVE);
  EXPECT_EQ(put(32), 32u);
  EXPECT_EQ(info().status, READ_BUFFER_STATUS_OVERRUN);

  // Only the reserve less those 32 bytes is still free, so a write of a whole ring is cut to that
  // and does not wrap.
  EXPECT_EQ(put(SMALL_RING), SMALL_RING - (SMALL_RING - DMA_RING_RESERVE + 32));
  EXPECT_EQ(put(32), 0u) << "the ring is full";
  expect_span(info(), READ_BUFFER_STATUS_OVERRUN, 0, SMALL_RING);

  // Overrun is not latched: once only 64 bytes remain unread, the status is back to OK.
  EXPECT_EQ(dev.set_read_info(SMALL_RING - 64), 0);
  expect_span(info(), READ_BUFFER_STATUS_OK, SMALL_RING - 64, 64);

  dev.set_fail(true);
  EXPECT_EQ(info().status, READ_BUFFER_STATUS_FAIL);
}

TEST_F(sim_ring, ProgramRingSpanMatchesTheDriver) {
  open_ring(0xD200000);
  ASSERT_EQ(dev.read_start(4000), 0);
  EXPECT_EQ(put(0x100000), 0x100000u);
  // Of the 0x100000 bytes written, 0xC0000 remain after 0x40000 are consumed. Offsets count from
  // the ring's start, not from its physical address.
  ASSERT_EQ(dev.set_read_info(0x40000), 0);
  expect_span(info(), READ_BUFFER_STATUS_OK, 0x40000, 0xC0000);
  EXPECT_EQ(dev.phys_start(), sim_dma_device::PHYS_START);
}

TEST_F(sim_ring, RefusalsAndTheLifeOfTheRing) {
  ASSERT_EQ(dev.open(), 0);
  EXPECT_EQ(dev.open(), -EBUSY) << "one opener";
  EXPECT_EQ(dev.phys_start(), 0u) << "no ring before it is sized";
  // The size must exceed the reserve: an equal size is refused and leaves the pointer null, one
  // byte more is accepted.
  EXPECT_EQ(dev.init_buffer(DMA_RING_RESERVE, &ring), -EINVAL);
  EXPECT_EQ(ring, nullptr);
  EXPECT_EQ(dev.init_buffer(DMA_RING_RESERVE + 1, &ring), 0);
  EXPECT_NE(ring, nullptr);

  // 77 is a marker value that shows whether get_status wrote the field.
  ioctl_dma_status st{DMA_S2MM, 77};
  EXPECT_EQ(dev.get_status(st), 0);
  EXPECT_EQ(st.status, DMA_STATUS_IDLE);
  ASSERT_EQ(dev.read_start(4000), 0);
  EXPECT_TRUE(dev.streaming());
  EXPECT_EQ(dev.get_status(st), 0);
  EXPECT_EQ(st.status, DMA_STATUS_BUSY);
  ioctl_dma_status other{2, 77};
  EXPECT_EQ(dev.get_status(other), 0);
  EXPECT_EQ(other.status, 77u) << "an unknown direction keeps the caller's status";

  dev.close();
  EXPECT_FALSE(dev.streaming());
  EXPECT_EQ(put(32), 0u) << "writes after close go nowhere";
  ASSERT_EQ(dev.open(), 0) << "open again after close";
  EXPECT_EQ(dev.phys_start(), 0u) << "closing freed the ring";
  read_info r{};
  // Starting works without a ring, and the span is then simply empty.
  ASSERT_EQ(dev.read_start(4000), 0);
  EXPECT_EQ(dev.get_read_info(r), 0);
  expect_span(r, READ_BUFFER_STATUS_PENDING, 0, 0);
}

TEST_F(sim_ring, FramePiecesOfAnEarlierTriggerAreRefused) {
  open_ring(SMALL_RING);
  ASSERT_EQ(dev.read_start(4000), 0);
  // wait_trig waits for the count to pass the number given. None comes here, so it times out and
  // returns 0.
  EXPECT_EQ(dev.wait_trig(0, std::chrono::milliseconds(1)), 0u);
  ASSERT_EQ(dev.trig(4000), 0);
  const uint64_t trig = dev.wait_trig(0, std::chrono::milliseconds(1000));
  EXPECT_EQ(trig, 1u);

  const uint8_t piece[64] = {};
  // Each piece carries the number of the trigger it was made for. After the second trigger, number
  // 1 is stale and 0 bytes are taken, so an old frame cannot leak into the new one.
  EXPECT_EQ(dev.write(trig, piece, 32), 32u);
  ASSERT_EQ(dev.trig(4000), 0);
  EXPECT_EQ(dev.write(trig, piece, 32), 0u);
  expect_span(info(), READ_BUFFER_STATUS_PENDING, 0, 0);
  EXPECT_EQ(dev.write(trig + 1, piece, 64), 64u);
  expect_span(info(), READ_BUFFER_STATUS_OK, 0, 64);
}

}  // namespace
}  // namespace test_sim_dma_device

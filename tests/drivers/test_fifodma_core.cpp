// The stream-DMA driver's logic against fake registers: the ioctl commands with their arguments, the
// read-info and write-info arithmetic, ring sizing, the trigger pulse and the mapping rules.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "drivers/fifodma/fifodma_core.h"

namespace test_fifodma_core {
namespace {

// Filled by fifodma_logf at the end of the file and searched by logged(). It is a global because
// the log hook receives nothing here that leads back to the fixture; SetUp empties it so messages
// from one test can't satisfy the next.
std::vector<std::string> g_log;

// An argument address that cannot be read or written.
constexpr unsigned long BAD_ARG = 0xBAD0000;
// Fits in 32 bits, so the uint32_t casts that build register values from it lose nothing.
constexpr uint64_t RING_PHYS = 0x3000'0000;
constexpr uint32_t MAIN_RING = 0xD200000;  // what the program asks for

// Byte offsets into the register window. Tests divide them by 4 to index the 32-bit words of
// fake_hw::regs.
constexpr unsigned S2MM_START = DKDMA_REG(DKDMA_S2MM, start_addr);
constexpr unsigned S2MM_END = DKDMA_REG(DKDMA_S2MM, end_addr);
constexpr unsigned S2MM_CONTROL = DKDMA_REG(DKDMA_S2MM, control);
constexpr unsigned S2MM_TRANS = DKDMA_REG(DKDMA_S2MM, trans_time);
constexpr unsigned MM2S_START = DKDMA_REG(DKDMA_MM2S, start_addr);
constexpr unsigned MM2S_CONTROL = DKDMA_REG(DKDMA_MM2S, control);
constexpr unsigned MM2S_TRIG = DKDMA_REG(DKDMA_MM2S, trigREdge);

// Stands in for the device and the kernel services; the callbacks in fake_ops reach it through
// ctx. A test that pokes regs directly leaves no trace in writes or events, so those two hold only
// what the driver wrote through the ops.
struct fake_hw {
  uint32_t regs[DKDMA_WINDOW_LEN / 4] = {};
  std::vector<std::pair<unsigned, uint32_t>> writes;  // {window offset, value}
  std::vector<std::string> events;                    // writes, delays and lock changes in order
  // Counters rather than flags: a lock taken twice or never released leaves a non-zero value for
  // TearDown to find.
  int locked = 0;
  int ring_locked = 0;
  bool alloc_fails = false;
  bool mapped = false;
  int frees = 0;
  // Address the next allocation reports. A test changes it to tell a new ring from the one it
  // replaced.
  uint64_t next_phys = RING_PHYS;

  static fake_hw& of(void* ctx) { return *static_cast<fake_hw*>(ctx); }
};

// Initialised by position, so the lambdas must stay in the order of the members of dkDMA_ops. They
// capture nothing and get their state from ctx.
const dkDMA_ops fake_ops = {
    [](void* ctx, unsigned off) { return fake_hw::of(ctx).regs[off / 4]; },
    [](void* ctx, unsigned off, uint32_t val) {
      auto& hw = fake_hw::of(ctx);
      hw.regs[off / 4] = val;
      hw.writes.emplace_back(off, val);
      // Offset and value are logged in decimal, so a write of 1 to offset 0x8C reads "w140=1".
      hw.events.push_back("w" + std::to_string(off) + "=" + std::to_string(val));
    },
    [](void* ctx, unsigned us) { fake_hw::of(ctx).events.push_back("delay" + std::to_string(us)); },
    [](void* ctx) { ++fake_hw::of(ctx).locked; },
    [](void* ctx) { --fake_hw::of(ctx).locked; },
    [](void* ctx, uint32_t, void** virt, uint64_t* phys) {
      auto& hw = fake_hw::of(ctx);
      EXPECT_EQ(hw.ring_locked, 1) << "the ring changes only under the ring lock";
      // Returns before the outputs are set, so the driver gets no address from a failed
      // allocation.
      if (hw.alloc_fails) return -ENOMEM;
      *virt = reinterpret_cast<void*>(0x1000);  // never dereferenced by the logic
      *phys = hw.next_phys;
      return 0;
    },
    [](void* ctx, void*, uint64_t, uint32_t) { ++fake_hw::of(ctx).frees; },
    [](void* ctx) { return fake_hw::of(ctx).mapped; },
    [](void* ctx) { ++fake_hw::of(ctx).ring_locked; },
    [](void* ctx) { --fake_hw::of(ctx).ring_locked; },
    [](void*, void* dst, unsigned long arg, size_t len) {
      // The marker is compared before the copy and never dereferenced. Other arguments are real
      // addresses of variables in the test, which is why a plain memcpy works.
      if (arg == BAD_ARG) return -EFAULT;
      memcpy(dst, reinterpret_cast<const void*>(arg), len);
      return 0;
    },
    [](void*, unsigned long arg, const void* src, size_t len) {
      if (arg == BAD_ARG) return -EFAULT;
      memcpy(reinterpret_cast<void*>(arg), src, len);
      return 0;
    },
};

class FifodmaCore : public ::testing::Test {
 protected:
  // Also called by hand inside a test loop, so it must rebuild everything. hw is assigned in
  // place, which keeps the &hw passed as ctx valid. No ring exists afterwards, although a size is
  // passed here: a test has to call init() first.
  void SetUp() override {
    g_log.clear();
    hw = fake_hw{};
    dkDMA_state_init(&st, &fake_ops, &hw, nullptr, 0x400000, DKDMA_DIR_RX);
    reset_dma_channel(&st);
  }

  long cmd(unsigned c, const void* arg = nullptr) {
    return dkDMA_ioctl(&st, c, reinterpret_cast<unsigned long>(arg));
  }
  // Passing the address of the by-value parameter is enough, because it lives until the ioctl
  // returns.
  long init(uint32_t size) { return cmd(DMA_INIT_BUFFER, &size); }
  long start(uint32_t trans_time = 4000) {
    IOCTL_DMA_START_PARA p{trans_time};
    return cmd(DMA_ASYN_READ_START, &p);
  }
  // Reports n bytes as done. The write direction uses the same argument form and differs only in
  // the command number.
  long consume(uint32_t n, unsigned c = DMA_SET_ASYN_READ_INFO) { return cmd(c, &n); }
  // Moves the engine's reported address to `offset` bytes into the ring.
  void engine_at(uint32_t offset, unsigned reg = S2MM_START) {
    hw.regs[reg / 4] = uint32_t(RING_PHYS) + offset;
  }
  // The 0xA5 fill makes any field the driver leaves unwritten show up as non-zero. EXPECT is
  // needed here because gtest's ASSERT macros work only in functions returning void.
  read_info read() {
    read_info r;
    memset(&r, 0xA5, sizeof(r));
    EXPECT_EQ(cmd(DMA_GET_ASYN_READ_INFO, &r), 0);
    return r;
  }
  uint32_t phys() {
    // Starts as all ones, so a result of 0 must have come from the driver.
    uint32_t p = 0xFFFFFFFF;
    EXPECT_EQ(cmd(DMA_DUMP_PHYS_REGS, &p), 0);
    return p;
  }
  void TearDown() override {
    EXPECT_EQ(hw.locked, 0) << "every lock is released";
    EXPECT_EQ(hw.ring_locked, 0);
  }

  // Substring search over the messages kept since the last clear. Clear g_log first when an
  // earlier step of the same test could have logged the same text.
  bool logged(const std::string& text) {
    for (const auto& l : g_log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  fake_hw hw;
  dkDMA_state st{};
};

TEST_F(FifodmaCore, ReadInfoStatusAndSpan) {
  // The reserve rows pin the limit from both sides: with the 0xD200000 ring and a 0x200000
  // reserve, a fill of 0xD000000 is still OK and 0xD000001 is an overrun.
  struct row {
    const char* what;
    uint32_t ring, consumed, engine;
    uint32_t status, offset, length;
  } rows[] = {
      {"fresh start", MAIN_RING, 0, 0, READ_BUFFER_STATUS_PENDING, 0, 0},
      {"partly consumed", MAIN_RING, 0x40000, 0x100000, READ_BUFFER_STATUS_OK, 0x40000, 0xC0000},
      {"fill at the reserve", MAIN_RING, 0, MAIN_RING - DMA_RING_RESERVE, READ_BUFFER_STATUS_OK, 0,
       MAIN_RING - DMA_RING_RESERVE},
      {"one byte into the reserve", MAIN_RING, 0, MAIN_RING - DMA_RING_RESERVE + 1,
       READ_BUFFER_STATUS_OVERRUN, 0, MAIN_RING - DMA_RING_RESERVE + 1},
      // in - out wraps to a large number; the span stops at the ring's end.
      {"engine behind the user", 0x400000, 0x2000, 0x1000, READ_BUFFER_STATUS_OVERRUN, 0x2000,
       0x400000 - 0x2000},
      {"engine outside the ring", 0x400000, 0, 0x500000, READ_BUFFER_STATUS_OVERRUN, 0, 0x400000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row needs a fresh state: with the previous row still streaming, init() would return
    // -EBUSY.
    SetUp();
    ASSERT_EQ(init(r.ring), 0);
    ASSERT_EQ(start(), 0);
    // The engine first stands at the consumed amount, so the user takes only bytes that have
    // arrived; it moves to the row's final place afterwards.
    engine_at(r.consumed);
    if (r.consumed) {
      ASSERT_EQ(consume(r.consumed), 0);
    }
    engine_at(r.engine);
    read_info info = read();
    EXPECT_EQ(info.status, r.status);
    // Reading describes its span in blocks[0] yet leaves block_num at 0, unlike the write
    // direction, which counts its spans. A caller must not use the count to decide whether there
    // is data.
    EXPECT_EQ(info.block_num, 0);
    EXPECT_EQ(info.blocks[0].offset, r.offset);
    EXPECT_EQ(info.blocks[0].length, r.length);
    // The OR is zero only if all three fields are.
    EXPECT_EQ(info.blocks[1].offset | info.blocks[1].length | info.blocks[2].length, 0u) << "zeroed record";
  }
}

TEST_F(FifodmaCore, InfoAndConsumeWhileStopped) {
  ASSERT_EQ(init(0x400000), 0);
  read_info before;
  // The same 0x5A pattern fills both record types, so this one copy serves as the reference for
  // the write record below too.
  memset(&before, 0x5A, sizeof(before));
  read_info r = before;
  EXPECT_EQ(cmd(DMA_GET_ASYN_READ_INFO, &r), 0);
  EXPECT_EQ(memcmp(&r, &before, sizeof(r)), 0) << "the caller's record stays as it was";
  write_info w;
  memset(&w, 0x5A, sizeof(w));
  EXPECT_EQ(cmd(DMA_GET_ASYN_WRITE_INFO, &w), 0);
  EXPECT_EQ(memcmp(&w, &before, sizeof(w)), 0);

  // Asking for information while stopped succeeds and does nothing, but moving the position is an
  // error.
  EXPECT_EQ(consume(16), -EIO);
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(consume(16), 0);
  ASSERT_EQ(cmd(DMA_ASYN_READ_STOP), 0);
  EXPECT_EQ(consume(16), -EIO);
  EXPECT_EQ(consume(16, DMA_SET_ASYN_WRITE_INFO), -EIO);
}

TEST_F(FifodmaCore, StartProgramsTheBlockOnceAndStopClears) {
  ASSERT_EQ(init(0x400000), 0);
  hw.writes.clear();
  ASSERT_EQ(start(4000), 0);
  // The order matters as well as the values: the control register comes last, so the engine does
  // not run before its addresses and timing are set. The end address is start plus size, here
  // 0x30400000, one past the last byte.
  const std::vector<std::pair<unsigned, uint32_t>> expected = {
      {S2MM_START, uint32_t(RING_PHYS)},
      {S2MM_END, uint32_t(RING_PHYS) + 0x400000},
      {S2MM_TRANS, 4000},
      {S2MM_CONTROL, 1},
  };
  EXPECT_EQ(hw.writes, expected);
  EXPECT_EQ(st.running, 1);

  hw.writes.clear();
  // Succeeds without touching the registers, so the new time of 99 is not applied to the running
  // stream.
  EXPECT_EQ(start(99), 0) << "a second start while streaming";
  EXPECT_TRUE(hw.writes.empty());

  // Moves the out position off zero so that the check after the stop proves it was reset.
  ASSERT_EQ(consume(0x100), 0);
  ASSERT_EQ(cmd(DMA_ASYN_READ_STOP), 0);
  EXPECT_EQ(hw.regs[S2MM_CONTROL / 4], 0u);
  EXPECT_EQ(st.running, 0);
  EXPECT_EQ(st.fifo.out, 0u);
  EXPECT_EQ(st.status, uint32_t(DMA_STATUS_IDLE));
}

TEST_F(FifodmaCore, StartWithoutRingIsRefused) {
  // The engine would otherwise transfer from physical address 0 onwards.
  hw.writes.clear();
  EXPECT_EQ(start(), -ENXIO);
  IOCTL_DMA_START_PARA p{4000};
  // The write direction needs a ring just as the read direction does.
  EXPECT_EQ(cmd(DMA_ASYN_WRITE_START, &p), -ENXIO);
  EXPECT_TRUE(hw.writes.empty());
  EXPECT_EQ(st.running, 0);
}

TEST_F(FifodmaCore, TriggerPulsesAndResetsPositions) {
  ASSERT_EQ(init(0x400000), 0);
  ASSERT_EQ(start(), 0);
  // Gives both positions something to lose, otherwise the zero checks after the trigger would
  // prove nothing.
  engine_at(0x3000);
  ASSERT_EQ(consume(0x1000), 0);
  hw.events.clear();
  ASSERT_EQ(cmd(DMA_TRIG_REGS), 0);
  const std::string trig = std::to_string(MM2S_TRIG);
  EXPECT_EQ(MM2S_TRIG, 0x8Cu);
  // Low, high, low, with a delay on each side of the high level. Starting from 0 guarantees a
  // rising edge even if the register was left at 1.
  const std::vector<std::string> pulse = {"w" + trig + "=0", "delay1", "w" + trig + "=1", "delay1",
                                          "w" + trig + "=0"};
  EXPECT_EQ(hw.events, pulse);
  EXPECT_EQ(st.fifo.in, 0u);
  EXPECT_EQ(st.fifo.out, 0u);
  // With the old position of 0x1000 kept, the span would not start at 0.
  engine_at(0x800);
  EXPECT_EQ(read().blocks[0].offset, 0u) << "the next frame is read from the ring's start";
}

TEST_F(FifodmaCore, WriteInfoWrapsIntoTwoSpans) {
  const uint32_t ring = 0x400000;
  ASSERT_EQ(init(ring), 0);
  IOCTL_DMA_START_PARA p{4000};
  ASSERT_EQ(cmd(DMA_ASYN_WRITE_START, &p), 0);
  EXPECT_EQ(st.status, uint32_t(DMA_STATUS_PRE_WRITE));
  EXPECT_EQ(hw.regs[MM2S_CONTROL / 4], 1u);

  // Puts the user 0x1000 bytes before the ring's end, so that a small engine move past the end
  // needs two spans.
  ASSERT_EQ(consume(ring - 0x1000, DMA_SET_ASYN_WRITE_INFO), 0);
  engine_at(ring - 0x800, MM2S_START);
  write_info w{};
  ASSERT_EQ(cmd(DMA_GET_ASYN_WRITE_INFO, &w), 0);
  EXPECT_EQ(w.status, uint32_t(WRITE_BUFFER_STATUS_OK));
  ASSERT_EQ(w.block_num, 1);
  EXPECT_EQ(w.blocks[0].offset, ring - 0x1000);
  EXPECT_EQ(w.blocks[0].length, 0x800u);

  // The engine passed the ring's end: its offset now lies below the stored position.
  engine_at(0x400, MM2S_START);
  ASSERT_EQ(cmd(DMA_GET_ASYN_WRITE_INFO, &w), 0);
  EXPECT_EQ(w.status, uint32_t(WRITE_BUFFER_STATUS_OK));
  ASSERT_EQ(w.block_num, 2);
  // 0x1000 bytes up to the ring's end plus 0x400 from its start make 0x1400 bytes in total.
  EXPECT_EQ(w.blocks[0].offset, ring - 0x1000);
  EXPECT_EQ(w.blocks[0].length, 0x1000u);
  EXPECT_EQ(w.blocks[1].offset, 0u);
  EXPECT_EQ(w.blocks[1].length, 0x400u);
  EXPECT_TRUE(logged("2 offset:0,len:1024"));

  // 0x3FF000 earlier plus 0x1000 now equals the ring's 0x400000, and that moves the status on from
  // DMA_STATUS_PRE_WRITE.
  ASSERT_EQ(consume(0x1000, DMA_SET_ASYN_WRITE_INFO), 0);
  EXPECT_EQ(st.status, uint32_t(DMA_STATUS_BUSY)) << "a full ring written";
  EXPECT_TRUE(logged("start continuous mode"));
}

TEST_F(FifodmaCore, WriteInfoStatusAndOutOfRingAddress) {
  const uint32_t ring = 0x400000;
  ASSERT_EQ(init(ring), 0);
  IOCTL_DMA_START_PARA p{4000};
  ASSERT_EQ(cmd(DMA_ASYN_WRITE_START, &p), 0);
  write_info w{};
  // Status is seen from the writer's side: equal positions mean no room, while a gap larger than
  // the ring less its reserve is reported as empty.
  engine_at(0, MM2S_START);
  ASSERT_EQ(cmd(DMA_GET_ASYN_WRITE_INFO, &w), 0);
  EXPECT_EQ(w.status, uint32_t(WRITE_BUFFER_STATUS_FULL)) << "nothing between the positions";
  engine_at(ring - DMA_RING_RESERVE + 1, MM2S_START);
  ASSERT_EQ(cmd(DMA_GET_ASYN_WRITE_INFO, &w), 0);
  EXPECT_EQ(w.status, uint32_t(WRITE_BUFFER_STATUS_EMPTY));

  g_log.clear();
  // Four bytes below the ring's base. The command still returns 0 and the problem appears only in
  // the log.
  hw.regs[MM2S_START / 4] = uint32_t(RING_PHYS) - 4;
  ASSERT_EQ(cmd(DMA_GET_ASYN_WRITE_INFO, &w), 0);
  EXPECT_TRUE(logged("[err get_asyn_write_info():"));
  EXPECT_TRUE(logged("is out of buffer size:4194304"));
}

TEST_F(FifodmaCore, GetStatusPerDirection) {
  ASSERT_EQ(init(0x400000), 0);
  // The input status of 9 differs from the expected results, so the driver must overwrite it; 77
  // must come back untouched for a direction it doesn't know.
  struct row {
    const char* what;
    bool running;
    uint32_t dir, control, status_in, status_out;
  } rows[] = {
      {"stopped, busy bit", false, DMA_S2MM, DKDMA_CONTROL_BUSY, 9, DMA_STATUS_IDLE},
      {"running, busy bit", true, DMA_S2MM, DKDMA_CONTROL_BUSY | 1, 9, DMA_STATUS_BUSY},
      {"running, idle engine", true, DMA_S2MM, 1, 9, DMA_STATUS_IDLE},
      {"memory to device", true, DMA_MM2S, DKDMA_CONTROL_BUSY, 9, DMA_STATUS_BUSY},
      {"unknown direction echoes", true, 2, DKDMA_CONTROL_BUSY, 77, 77},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.running)
      ASSERT_EQ(start(), 0);
    else
      ASSERT_EQ(cmd(DMA_ASYN_READ_STOP), 0);
    // Set after the start or stop, since both write the control register and would replace the
    // value.
    hw.regs[(r.dir == DMA_MM2S ? MM2S_CONTROL : S2MM_CONTROL) / 4] = r.control;
    ioctl_dma_status s{r.dir, r.status_in};
    EXPECT_EQ(cmd(DMA_GET_STATUS, &s), 0);
    EXPECT_EQ(s.dir, r.dir);
    EXPECT_EQ(s.status, r.status_out);
  }
}

TEST_F(FifodmaCore, InitBufferSizesAndRefusals) {
  // The size must exceed the reserve: exactly 0x200000 is refused and one byte more is the
  // smallest ring accepted.
  EXPECT_EQ(init(DMA_RING_RESERVE), -EINVAL);
  EXPECT_TRUE(logged("[err init_dma_buffer():"));
  EXPECT_TRUE(logged("invalid size: 0x200000 [MIN: 0x200000]"));
  EXPECT_EQ(phys(), 0u) << "nothing allocated";

  EXPECT_EQ(init(DMA_RING_RESERVE + 1), 0);
  EXPECT_EQ(phys(), uint32_t(RING_PHYS));
  EXPECT_EQ(st.fifo.size, DMA_RING_RESERVE + 1);

  // A new size replaces the ring.
  hw.next_phys = RING_PHYS + 0x1000000;
  EXPECT_EQ(init(0x300000), 0);
  // The old ring is freed exactly once, and the two refusals further down must not add to this
  // count.
  EXPECT_EQ(hw.frees, 1);
  EXPECT_TRUE(logged("Free Old Memory"));
  EXPECT_EQ(phys(), uint32_t(RING_PHYS + 0x1000000));

  // Streaming into the ring, or mapped by the user: the ring stays.
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(init(0x400000), -EBUSY);
  ASSERT_EQ(cmd(DMA_ASYN_READ_STOP), 0);
  hw.mapped = true;
  EXPECT_EQ(init(0x400000), -EBUSY);
  hw.mapped = false;
  EXPECT_EQ(hw.frees, 1);
  EXPECT_EQ(phys(), uint32_t(RING_PHYS + 0x1000000));
  EXPECT_EQ(st.fifo.size, 0x300000u);

  hw.alloc_fails = true;
  g_log.clear();
  EXPECT_EQ(init(0x400000), -ENOMEM);
  EXPECT_TRUE(logged("Alloc New Memory Faild"));
  // The old ring is given up before the new one is obtained, so a failed resize leaves none, and
  // mapping and starting are then refused until a later init succeeds.
  EXPECT_EQ(phys(), 0u) << "no ring left";
  uint64_t pfn;
  unsigned long n;
  EXPECT_EQ(dkDMA_map_span(&st, 0, 1, 12, &pfn, &n), -ENXIO);
  EXPECT_EQ(start(), -ENXIO);
}

TEST_F(FifodmaCore, OpenAndReleaseResetTheChannel) {
  ASSERT_EQ(init(0x400000), 0);
  ASSERT_EQ(start(), 0);
  // Sets another bit beside the run bit in each control register, to show that stopping keeps the
  // bits it doesn't own.
  hw.regs[S2MM_CONTROL / 4] = 0x9;
  hw.regs[MM2S_CONTROL / 4] = 0x3;
  dkDMA_release_ring(&st);
  EXPECT_EQ(hw.regs[S2MM_CONTROL / 4], 0x8u) << "only the run bit is cleared";
  EXPECT_EQ(hw.regs[MM2S_CONTROL / 4], 0x2u);
  EXPECT_EQ(st.running, 0);
  EXPECT_EQ(hw.frees, 1);
  EXPECT_EQ(st.buffer_size, 0u);
  EXPECT_TRUE(logged("Free Cur Memory"));

  // The next opener finds no ring until it sizes one.
  hw.regs[S2MM_CONTROL / 4] = 0x1;
  // Opening clears a run bit left in the hardware, even though the state already says stopped.
  reset_dma_channel(&st);
  EXPECT_EQ(hw.regs[S2MM_CONTROL / 4], 0u);
  EXPECT_EQ(phys(), 0u);
}

TEST_F(FifodmaCore, BadArgumentsChangeNothing) {
  ASSERT_EQ(init(0x400000), 0);
  // Streaming has to be on: while stopped, the info commands leave the caller's record alone and
  // would not reach the bad address.
  ASSERT_EQ(start(), 0);
  engine_at(0x2000);
  ASSERT_EQ(consume(0x1000), 0);
  const unsigned with_argument[] = {DMA_ASYN_READ_START, DMA_GET_ASYN_READ_INFO, DMA_SET_ASYN_READ_INFO,
                                    DMA_ASYN_WRITE_START, DMA_GET_ASYN_WRITE_INFO, DMA_SET_ASYN_WRITE_INFO,
                                    DMA_GET_STATUS, DMA_INIT_BUFFER, DMA_DUMP_PHYS_REGS};
  for (unsigned c : with_argument) {
    SCOPED_TRACE(c);
    // Taken again for each command, so a failure points to the command that moved the positions.
    const DMA_FIFO fifo = st.fifo;
    const size_t writes = hw.writes.size();
    EXPECT_EQ(dkDMA_ioctl(&st, c, BAD_ARG), -EFAULT);
    EXPECT_EQ(hw.writes.size(), writes);
    EXPECT_EQ(memcmp(&fifo, &st.fifo, sizeof(fifo)), 0);
    EXPECT_EQ(st.running, 1);
    EXPECT_EQ(st.buffer_phys_addr, RING_PHYS);
  }
}

TEST_F(FifodmaCore, UnknownNumbersAreRefused) {
  hw.writes.clear();
  // The _IO macros encode direction and size together with the letter and number, so a known
  // number in another form is a different command and must not be accepted.
  const unsigned unknown[] = {
      0x40046B00, 0x40046B0E, 0,
      _IOR('k', 1, int),   // the read form of a known number
      _IOWR('k', 3, int),  // and its read-write form
      _IOW('j', 1, int),
  };
  for (unsigned c : unknown) {
    SCOPED_TRACE(c);
    EXPECT_EQ(cmd(c), -ENOTTY);
  }
  EXPECT_TRUE(hw.writes.empty());
}

TEST_F(FifodmaCore, DirectionAndProbeRingSize) {
  struct row {
    const char* value;
    int rc;
    uint32_t dir;
  } rows[] = {{"RX", 0, DKDMA_DIR_RX}, {"RXTX", 0, DKDMA_DIR_RX}, {"TX", 0, DKDMA_DIR_TX},
              {"TXRX", 0, DKDMA_DIR_TX}, {"XX", -EINVAL, 0},    {"R", -EINVAL, 0},
              {"", -EINVAL, 0},          {"rx", -EINVAL, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    // A refused value must leave this at 0.
    uint32_t dir = 0;
    EXPECT_EQ(dkDMA_parse_direction(r.value, &dir), r.rc);
    EXPECT_EQ(dir, r.dir);
  }
  EXPECT_EQ(dkDMA_check_buffer_size(nullptr, DMA_RING_RESERVE), -EINVAL);
  EXPECT_TRUE(logged("set buffer size:0x200000 is less than Reserve buffer length is 0x200000"));
  EXPECT_EQ(dkDMA_check_buffer_size(nullptr, MAIN_RING), 0);
  EXPECT_TRUE(logged("buffer_size value is 220200960."));
}

TEST_F(FifodmaCore, MappingRules) {
  const uint32_t ring = DMA_RING_RESERVE + 1;  // 513 pages of 4 KiB, the last one partly used
  ASSERT_EQ(init(ring), 0);
  // Page frame number of the ring's first page: 0x30000000 >> 12 is 0x30000.
  const uint64_t first = RING_PHYS >> 12;
  struct row {
    const char* what;
    unsigned long pgoff, pages;
    uint64_t pfn;
    unsigned long n;
  } rows[] = {
      {"whole ring", 0, 513, first, 513},
      {"from a page offset", 2, 4, first + 2, 4},
      {"longer than the ring keeps its tail unpopulated", 0, 600, first, 513},
      {"offset near the end", 512, 8, first + 512, 1},
      {"offset past the end maps nothing", 513, 8, first + 513, 0},
      {"huge offset", ~0ul, 8, first + ~0ul, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    uint64_t pfn = 0;
    // Starts at a value no row expects, so a count that was never written is noticed.
    unsigned long n = 99;
    ASSERT_EQ(dkDMA_map_span(&st, r.pgoff, r.pages, 12, &pfn, &n), 0);
    EXPECT_EQ(n, r.n);
    // With nothing to map the frame number has no meaning and is not compared.
    if (r.n) {
      EXPECT_EQ(pfn, r.pfn);
    }
  }
}

}  // namespace

// C linkage gives the function its plain name despite the enclosing namespace, so the driver's
// logging calls link to it.
extern "C" void fifodma_logf(void*, bool err, const char* func, int line, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  // Longer messages are cut at 511 characters and still terminated.
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  // The line number sits right after "():", so tests search only up to there and survive changes
  // in the driver's line numbering.
  g_log.push_back(std::string(err ? "[err " : "[info ") + func + "():" + std::to_string(line) + "]: " + text);
}

}  // namespace test_fifodma_core

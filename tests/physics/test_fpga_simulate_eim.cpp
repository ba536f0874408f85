// The EIM stream reader: pending retries, span cutting, the read buffer's bound and a missing device.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "physics/dev_imxeim.h"
#include "tests/emulated.h"

namespace test_fpga_simulate_eim {
namespace {

// Drives dev_imxeim through a scripted eim_device, so the stream reader runs without hardware. A
// test queues read_info answers in the shared state, calls spm_stream_read, then checks the
// returned byte count against the queries and reads that the fake recorded. The queue must hold at
// least one answer before a read, because get_read_info takes the front without checking for
// empty.
struct fake_eim : eim_device {
  struct state {
    std::deque<read_info> infos;  // answered in turn; the last one repeats
    std::vector<size_t> reads;    // byte counts asked for
    int queries = 0;
    bool closed = false;
    bool fail_read = false;
  };
  // Shared with the test, so the record outlives the fake, which the device under test owns and
  // destroys.
  std::shared_ptr<state> st;
  explicit fake_eim(std::shared_ptr<state> s) : st(std::move(s)) {}

  // Only this exact path opens; any other name gets -1, just as a missing device would.
  int open(const std::string& devname) override { return devname == "/dev/eim_fft" ? 7 : -1; }
  int get_read_info(int fd, read_info& info) override {
    ++st->queries;
    info = st->infos.front();
    if (st->infos.size() > 1) st->infos.pop_front();
    return 0;
  }
  long read(int fd, void* buf, size_t n) override {
    st->reads.push_back(n);
    if (st->fail_read) return -1;
    std::memset(buf, 0x5A, n);
    return long(n);
  }
  void close(int fd) override { st->closed = true; }
};

// Describes one readable block at offset 0; the other fields stay zero.
read_info span(uint32_t status, uint32_t length) {
  read_info r{};
  r.status = status;
  r.block_num = 1;
  r.blocks[0] = {0, length};
  return r;
}

struct eim_bench {
  std::shared_ptr<fake_eim::state> st = std::make_shared<fake_eim::state>();
  std::unique_ptr<dev_imxeim> dev;
  eim_bench() { dev = std::make_unique<dev_imxeim>(std::make_unique<fake_eim>(st)); }
};

TEST(DevImxeim, CutsSpansAsTheStreamReaderDoes) {
  const struct {
    uint32_t length;  // readable bytes
    size_t len, frame;
    size_t want;
  } cases[] = {
      {4096, 1000, 1000, 4000},  // wanted at least a frame: whole multiples of it
      {4096, 1000, 2000, 1000},  // less than a frame: just what is wanted
      {4100, 8192, 8192, 4096},  // shorter than wanted: whole records
      {20, 64, 64, 0},           // less than a record: nothing read
  };
  for (const auto& c : cases) {
    eim_bench b;
    b.st->infos = {span(READ_BUFFER_STATUS_OK, c.length)};
    uint8_t* data = nullptr;
    EXPECT_EQ(b.dev->spm_stream_read(STREAM_FFT, &data, c.len, c.frame, 5), c.want) << c.length << " " << c.len;
    EXPECT_NE(data, nullptr);
    if (c.want != 0) {
      ASSERT_EQ(b.st->reads.size(), 1u);
      // The span must be fetched in a single read of exactly the returned size, e.g. 4096 readable
      // with 1000-byte frames gives one read of 4000.
      EXPECT_EQ(b.st->reads[0], c.want);
      // The last byte carries the fake's fill pattern, which shows that data points at the buffer
      // that was read into.
      EXPECT_EQ(data[c.want - 1], 0x5A);
    } else {
      EXPECT_TRUE(b.st->reads.empty());
    }
  }
}

TEST(DevImxeim, PendingIsAskedAgainUpToTheWaitCount) {
  eim_bench b;
  b.st->infos = {span(READ_BUFFER_STATUS_PENDING, 0), span(READ_BUFFER_STATUS_PENDING, 0),
                 span(READ_BUFFER_STATUS_OK, 64)};
  uint8_t* data = nullptr;
  EXPECT_EQ(b.dev->spm_stream_read(STREAM_FFT, &data, 64, 64, 5), 64u);
  // Two pending answers and the OK one make three queries, within the wait count of 5.
  EXPECT_EQ(b.st->queries, 3);

  eim_bench never;
  // The lone entry is never popped, so every query sees pending and the wait count of 4 ends the
  // retries.
  never.st->infos = {span(READ_BUFFER_STATUS_PENDING, 0)};
  EXPECT_EQ(never.dev->spm_stream_read(STREAM_FFT, &data, 64, 64, 4), 0u);
  EXPECT_EQ(never.st->queries, 4);
  EXPECT_TRUE(never.st->reads.empty());
}

TEST(DevImxeim, NeverReadsMoreThanItsBufferHolds) {
  eim_bench b;
  b.st->infos = {span(READ_BUFFER_STATUS_OK, 1 << 20)};
  uint8_t* data = nullptr;
  // Readable length, wanted length and frame are all 1 MiB, so only the buffer size can shorten
  // the read.
  EXPECT_EQ(b.dev->spm_stream_read(STREAM_FFT, &data, 1 << 20, 1 << 20, 1), dev_imxeim::READ_BUF_LEN);
  ASSERT_EQ(b.st->reads.size(), 1u);
  EXPECT_EQ(b.st->reads[0], dev_imxeim::READ_BUF_LEN);
}

TEST(DevImxeim, FailedReadGivesNothingAndAnUnknownStreamIsRefused) {
  eim_bench b;
  b.st->infos = {span(READ_BUFFER_STATUS_OK, 64)};
  b.st->fail_read = true;
  uint8_t* data = nullptr;
  EXPECT_EQ(b.dev->spm_stream_read(STREAM_FFT, &data, 64, 64, 1), 0u);
  // A refused stream returns size_t(-1), distinct from the 0 of a failed read.
  EXPECT_EQ(b.dev->spm_stream_read(STREAM_NUM, &data, 64, 64, 1), size_t(-1));
  // Destroying the device must close it; st stays valid because the bench holds its own reference.
  b.dev.reset();
  EXPECT_TRUE(b.st->closed);
}

struct absent_eim : eim_device {
  int open(const std::string&) override { return -1; }
  int get_read_info(int, read_info&) override { return -1; }
  long read(int, void*, size_t) override { return -1; }
  void close(int) override {}
};

TEST(DevImxeimDeathTest, MissingDeviceEndsTheProgram) {
  KRAX_HOST_STAGE_ONLY("a death test re-executes the program");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The last argument is a pattern that must match what the dying process prints to stderr.
  EXPECT_EXIT(dev_imxeim(std::make_unique<absent_eim>()), ::testing::ExitedWithCode(255), "open");
}

}  // namespace
}  // namespace test_fpga_simulate_eim

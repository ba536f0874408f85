// Record converters and the stream reader's span rules, on records built byte by byte from the FPGA's
// layout and on a scripted stand-in device.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "physics/fpga_stream.h"
#include "tests/emulated.h"

namespace test_stream_conv {
namespace {

// A record written byte by byte at the offsets of the hardware layout, little-endian.
struct record_bytes {
  // Starts as all zeros, so bytes that a test does not put read as zero. An fpga_data_t must fit
  // into these 32 bytes.
  uint8_t b[32] = {};
  // Returns the record itself so that calls can be chained; a later put overwrites an earlier one
  // at the same offset. The bytes count may be at most 8, the width of value, and offset + bytes
  // must stay within 32.
  record_bytes& put(size_t offset, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) b[offset + i] = uint8_t(value >> (8 * i));
    return *this;
  }
  record_bytes& put_float(size_t offset, float value) {
    std::memcpy(b + offset, &value, sizeof value);
    return *this;
  }
  // Copying the bytes avoids the alignment and aliasing trouble of casting the byte array to a
  // record.
  fpga_data_t rec() const {
    fpga_data_t r;
    std::memcpy(&r, b, sizeof r);
    return r;
  }
};

// The factors that differ from 1 show which one a converter applied: 0.5 for the common detectors
// and I/Q, 2 for quasi-peak and 4 for the CISPR average.
constexpr float F[FPGA_FACTOR_NUM] = {0.5f, 1, 1, 1, 1, 2, 4};
// A value that no case expects as a result, so a field that still holds it was not written by the
// converter.
constexpr float UNTOUCHED = -12345.0f;

sample_data_t blank_sample() {
  sample_data_t s;
  s.sa = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
  return s;
}

// ---- swept spectrum ------------------------------------------------------------------------------------

struct sa_case {
  const char* name;
  uint8_t avg_type;
  uint64_t avl;
  float log_sum;  // used instead of avl for log-power averaging
  uint8_t avh;
  uint32_t num;
  double avg;  // expected, before the factor
};

TEST(StreamConvert, SwepSpectrumDetectorsAndAverages) {
  const double two64 = std::ldexp(1.0, 64);
  // The sum is avh x 2^64 + avl. First row: (2 x 2^64 + 2^63) / 5 = 2^63. The power row takes
  // sqrt(400 / 4) = 10, and the log-power row exp(4 ln 100 / 4) = 100. A count of zero must give 0
  // instead of a division by zero.
  const sa_case cases[] = {
      {"72-bit voltage mean", fpga_avg::AVG_VOLTAFE, 0x8000000000000000ULL, 0, 2, 5, std::ldexp(1.0, 63)},
      {"avh is byte 20, num bytes 21-23", fpga_avg::AVG_VOLTAFE, 0, 0, 0xAB, 1, 0xAB * two64},
      {"widest count", fpga_avg::AVG_VOLTAFE, 0xFFFFFF * 3ULL, 0, 0, 0xFFFFFF, 3},
      {"power mean is a root", fpga_avg::AVG_POWER, 400, 0, 0, 4, 10},
      {"voltage without values", fpga_avg::AVG_VOLTAFE, 1000, 0, 1, 0, 0},
      {"log-power without values", fpga_avg::AVG_LOG_PWR, 0, 3.0f, 0, 0, 0},
      {"log-power mean", fpga_avg::AVG_LOG_PWR, 0, float(4 * std::log(100.0)), 0, 4, 100},
  };
  for (const sa_case& c : cases) {
    SCOPED_TRACE(c.name);
    record_bytes r;
    r.put(0, 1000, 4).put(4, 2000, 4).put(8, 30, 4).put(12, c.avl, 8).put(20, c.avh, 1).put(21, c.num, 3);
    r.put(24, 4000, 4).put(28, 0xFFFFFFFF, 4);
    // The float takes the place of the low four bytes of avl, so it has to be put after avl.
    if (c.avg_type == fpga_avg::AVG_LOG_PWR) r.put_float(12, c.log_sum);
    const fpga_data_t src = r.rec();
    sample_data_t dst = blank_sample();

    data_conver_for_SA(&dst, &src, 1, F, c.avg_type);

    EXPECT_FLOAT_EQ(dst.sa.sam, 500);
    EXPECT_FLOAT_EQ(dst.sa.pos, 1000);
    EXPECT_FLOAT_EQ(dst.sa.neg, 15);
    EXPECT_FLOAT_EQ(dst.sa.nor, 2000);
    // The tolerance scales with the expected value because the cases reach from 0 to beyond 2^70.
    // For an expected 0 it is 0 as well, so an infinity or NaN from an empty count fails.
    EXPECT_NEAR(dst.sa.avg, c.avg * 0.5, std::fabs(c.avg) * 1e-6);
    EXPECT_EQ(dst.sa.emi_avg, UNTOUCHED);
    EXPECT_EQ(dst.sa.emi_qp, UNTOUCHED);
  }
}

TEST(StreamConvert, EmiDetectorsCisprAverageAndQuasiPeak) {
  record_bytes r;
  // The voltage sum is the 8 bytes at 8 with a high byte at 16, and its count is at 17: 300 / 3 =
  // 100, halved by the factor to 50.
  r.put(0, 1000, 4).put(4, 20, 4).put(8, 300, 8).put(16, 0, 1).put(17, 3, 3);
  r.put(20, 0xA00000000000ULL, 6).put(26, 0x800000, 3).put(29, 0xFFFFFF, 3);
  // A braced list is evaluated from left to right, so the first record is copied before put clears
  // the CISPR count at byte 26 for the second.
  fpga_data_t src[2] = {r.rec(), r.put(26, 0, 3).rec()};
  sample_data_t dst[2] = {blank_sample(), blank_sample()};

  data_conver_for_EMI(dst, src, 2, F, fpga_avg::AVG_VOLTAFE);

  EXPECT_FLOAT_EQ(dst[0].sa.pos, 500);
  EXPECT_FLOAT_EQ(dst[0].sa.neg, 10);
  EXPECT_FLOAT_EQ(dst[0].sa.avg, 50);
  // The quotient is exact: 10 x 2^44 / 2^23 = 20971520, before the factor 4.
  EXPECT_FLOAT_EQ(dst[0].sa.emi_avg, float(0xA00000000000ULL / 0x800000) * 4);
  EXPECT_FLOAT_EQ(dst[0].sa.emi_qp, float(0xFFFFFF) * 2);
  EXPECT_EQ(dst[0].sa.sam, UNTOUCHED);
  EXPECT_EQ(dst[0].sa.nor, UNTOUCHED);
  EXPECT_EQ(dst[1].sa.emi_avg, 0.0f) << "a CISPR average without values";
}

TEST(StreamConvert, IqWordsKeepTheir30BitValueQuadratureFirst) {
  // The shift drops the top two bits and makes bit 29 the sign: 0x3FFFFFFF becomes 0xFFFFFFFC,
  // which is -4, and 0xC0000001 becomes 4.
  struct {
    uint32_t word;
    double value;  // the word shifted left by two, as a signed 32-bit value
  } const cases[] = {
      {0x40000000, 0},  {0x00000001, 4},
      {0x3FFFFFFF, -4}, {0x20000000, -2147483648.0},
      {0xC0000001, 4},  {0x1FFFFFFF, 2147483644.0},
      {0xFFFFFFFF, -4}, {0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    record_bytes r;
    for (int k = 0; k < 4; ++k) r.put(8 * k, c.word, 4).put(8 * k + 4, 0x00000002, 4);  // q_k, i_k
    const fpga_data_t src = r.rec();
    sample_data_t dst;

    data_conver_for_IQ(&dst, &src, 1, F, fpga_avg::AVG_VOLTAFE);

    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(dst.iq.imag[k], float(c.value * 0.5));
      // The in-phase word is 2 in each pair: shifted it is 8, and the factor 0.5 makes it 4.
      // Swapped halves would show up here.
      EXPECT_FLOAT_EQ(dst.iq.real[k], 4.0f);
    }
  }
}

// ---- stream reader on a scripted device ----------------------------------------------------------------

class script_device : public dma_device {
 public:
  explicit script_device(uint32_t ring_len) : ring(ring_len) {}

  int open() override { return open_rc; }
  void close() override { closed = true; }
  // Hands out the ring's own memory, so tests can compare the reader's pointers with ring.data().
  // The ring must not be resized while a reader uses it.
  int init_buffer(uint32_t size, uint8_t** r) override {
    *r = map_rc == 0 ? ring.data() : nullptr;
    return map_rc;
  }
  int read_start(uint32_t) override { return 0; }
  int read_stop() override { return 0; }
  int trig(uint32_t) override { return 0; }
  int get_read_info(read_info& i) override {
    i = info;
    return 0;
  }
  // Logs each release, so a test sees both how many bytes were given back and whether a release
  // happened at all.
  int set_read_info(uint64_t n) override {
    consumed.push_back(n);
    return 0;
  }
  int get_status(ioctl_dma_status& st) override {
    ++status_queries;
    st.status = status;
    return 0;
  }
  uint32_t phys_start() override { return 0x12340000; }

  std::vector<uint8_t> ring;
  int open_rc = 3;
  int map_rc = 0;
  uint32_t status = DMA_STATUS_IDLE;
  read_info info{};
  std::vector<uint64_t> consumed;
  int status_queries = 0;
  bool closed = false;
};

constexpr uint32_t RING = 64 * 1024;

TEST(StreamReader, SpanIsCutToTheRequestAndReleasedWhole) {
  // Only whole 32-byte records are handed out: 1000 bytes give 31 x 32 = 992. A request of one
  // full frame takes all whole frames present, 2048 of 2500 bytes, while a request for half a
  // frame takes just its 512. A span that passes the ring's end is cut there, leaving 64 bytes.
  struct {
    const char* name;
    uint32_t offset, length;
    size_t want, frame;
    size_t expect;
  } const cases[] = {
      {"partial record left for later", 0, 1000, 4096, 4096, 992},
      {"whole frames when a frame is wanted", 0, 3 * 1024, 1024, 1024, 3072},
      {"whole frames only", 0, 2500, 1024, 1024, 2048},
      {"rest of a frame", 0, 3 * 1024, 512, 1024, 512},
      {"less than asked", 256, 96, 1024, 1024, 96},
      {"empty span", 0, 0, 1024, 1024, 0},
      {"nothing wanted", 0, 1024, 0, 0, 0},
      {"span beyond the ring", RING, 64, 1024, 1024, 0},
      {"span across the ring's end", RING - 64, 1024, 4096, 4096, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh device for each case keeps the release log free of entries from the case before.
    auto dev = std::make_shared<script_device>(RING);
    dev_axidma axi(dev, RING);
    dev->info.status = READ_BUFFER_STATUS_OK;
    dev->info.blocks[0] = {c.offset, c.length};
    uint8_t* data = nullptr;

    const size_t n = axi.spm_stream_read(STREAM_FFT, &data, c.want, c.frame, 1000);

    EXPECT_EQ(n, c.expect);
    if (c.expect == 0) {
      EXPECT_EQ(data, nullptr);
      EXPECT_TRUE(dev->consumed.empty());
    } else {
      EXPECT_EQ(data, dev->ring.data() + c.offset);
      // Exactly the returned bytes are released, in one call, so the 8 bytes left over from 1000
      // are not given back unread.
      EXPECT_EQ(dev->consumed, std::vector<uint64_t>{c.expect});
    }
  }
}

TEST(StreamReader, PendingAsksForTheStatusAndOverrunStillReads) {
  auto dev = std::make_shared<script_device>(RING);
  dev_axidma axi(dev, RING);
  uint8_t* data = nullptr;
  // The constructor checks the status too, so queries are counted from here.
  const int queries = dev->status_queries;

  dev->info.status = READ_BUFFER_STATUS_PENDING;
  dev->info.blocks[0] = {0, 512};
  EXPECT_EQ(axi.spm_stream_read(STREAM_FFT, &data, 4096, 4096, 1000), 0u);
  EXPECT_EQ(dev->status_queries, queries + 1);
  EXPECT_TRUE(dev->consumed.empty());

  dev->info.status = READ_BUFFER_STATUS_OVERRUN;
  // The same block that was held back while pending is now returned in full, though it is shorter
  // than a frame.
  EXPECT_EQ(axi.spm_stream_read(STREAM_FFT, &data, 4096, 4096, 1000), 512u);
  EXPECT_EQ(axi.spm_get_virt_start(), dev->ring.data());
  EXPECT_EQ(axi.spm_get_phys_start(), 0x12340000u);
}

TEST(StreamReader, DestructionStopsAndClosesTheDevice) {
  // The test shares ownership of the device, so it can still look at it after the reader is gone.
  auto dev = std::make_shared<script_device>(RING);
  { dev_axidma axi(dev, RING); }
  EXPECT_TRUE(dev->closed);
}

TEST(StreamReaderDeathTest, FatalDeviceFaultsEndTheProgram) {
  KRAX_HOST_STAGE_ONLY("a death test re-executes the program");
  // In this style the child process runs the test again from its start up to the death statement,
  // instead of continuing from a fork, which is unreliable once threads exist.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct {
    const char* name;
    int open_rc, map_rc;
    uint32_t status;
    // Matched as a regular expression against the child's error output, hence the escaped
    // brackets.
    const char* message;
  } const cases[] = {
      {"device missing", -ENOENT, 0, DMA_STATUS_IDLE, "\\[0\\]open: /dev/dma_fft, -1, No such file"},
      {"mapping refused", 3, -ENOMEM, DMA_STATUS_IDLE, "mmap: Cannot allocate memory"},
      {"channel busy at start-up", 3, 0, DMA_STATUS_BUSY, "DMA status error: \\[1\\], exit!!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dev = std::make_shared<script_device>(RING);
    dev->open_rc = c.open_rc;
    dev->map_rc = c.map_rc;
    dev->status = c.status;
    // The reader is built only in the child process, as the constructor itself must end the
    // program. An exit status keeps just its low eight bits, so -1 is seen as 255.
    EXPECT_EXIT({ dev_axidma axi(dev, RING); }, testing::ExitedWithCode(255), c.message);
  }

  // A read failure needs a reader that started up well, so this one is built on a healthy device
  // and the status turns to failure only afterwards.
  auto dev = std::make_shared<script_device>(RING);
  dev_axidma axi(dev, RING);
  dev->info.status = READ_BUFFER_STATUS_FAIL;
  uint8_t* data = nullptr;
  EXPECT_EXIT(axi.spm_stream_read(STREAM_FFT, &data, 1024, 1024, 1000), testing::ExitedWithCode(255),
              "read data error");
}

}  // namespace
}  // namespace test_stream_conv

// Serial front-panel protocol: outgoing frames, the key table, the frame walk over garbage, split, joined
// and damaged frames, and the byte pool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hardware/dev_input.h"
#include "hardware/dev_input_module.h"
#include "hardware/serial_panel.h"

namespace test_serial_panel {
namespace {

using bytes_t = std::vector<uint8_t>;
using namespace serial_ut;

// The checksum covers each byte given, so the body has to be complete before the call, and it may
// hold at most 255 bytes because cal_sum takes its length as a uint8_t.
bytes_t with_sum(bytes_t b) {
  b.push_back(cal_sum(b.data(), (uint8_t)b.size()));
  return b;
}
// With the checksum this is ten bytes, which is what the third byte, 0x0A, counts. The fifth byte
// is the number of contents. The one content follows: type 0x01, length 0x04, which includes the
// type and length bytes themselves, then two data bytes.
bytes_t key_frame(uint8_t id, uint8_t state) { return with_sum({0x5A, 0x5A, 0x0A, 0x00, 0x01, 0x01, 0x04, id, state}); }
bytes_t knob_frame(uint8_t dir) { return with_sum({0x5A, 0x5A, 0x0A, 0x00, 0x01, 0x03, 0x04, 0x01, dir}); }
bytes_t cat(std::initializer_list<bytes_t> parts) {
  bytes_t out;
  for (const bytes_t& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The keys queued on a keypad, as "key:state" items, emptying the queue.
std::string drain(dev_input_sim& k) {
  std::string s;
  while (void* n = mtd_ll_get_head(&k.in_event_ll)) {
    auto* e = (in_dat_t*)n;
    s += std::to_string(e->types.keypad.key) + ":" + std::to_string(e->state) + " ";
    // Unlinked before it is freed, so that the next head lookup does not touch released memory.
    mtd_ll_remove(&k.in_event_ll, n);
    std::free(n);
  }
  return s;
}

TEST(SerialPanel, OutgoingFrames) {
  bytes_t q{1, 2, 3};
  // The three old bytes must vanish: the query replaces the buffer instead of appending to it. The
  // last byte is the sum of the others, 0x1BD, cut to its low byte 0xBD.
  edit_query(q);
  EXPECT_EQ(q, (bytes_t{0x5A, 0x5A, 0x08, 0x00, 0x01, 0xFE, 0x02, 0xBD}));

  content_t led;
  bytes_t f;
  EXPECT_EQ(led.edit_led(f), -1);  // not an LED content
  led.type = TYPE_LED;
  led.data.led.single = 1;
  led.data.led.touch = 1;
  ASSERT_EQ(led.edit_led(f), 0);
  EXPECT_EQ(f, with_sum({0x5A, 0x5A, 0x0A, 0x00, 0x01, 0x02, 0x04, 0x03, 0x00}));
  // single is bit 0 and touch is bit 1 of the first data byte, so 0x03 becomes 0x02. The size
  // staying at 10 shows that a second call rebuilds f rather than adding to it.
  led.data.led.single = 0;
  ASSERT_EQ(led.edit_led(f), 0);
  EXPECT_EQ(f[7], 0x02);
  EXPECT_EQ(f.size(), 10u);

  // A null pointer gives 0 even with a non-zero length.
  EXPECT_EQ(cal_sum(nullptr, 5), 0);
  const uint8_t ff[] = {0xFF, 0xFF, 0x03};
  // 0xFF + 0xFF + 0x03 is 0x201, of which only the low byte stays.
  EXPECT_EQ(cal_sum(ff, 3), 0x01);
}

TEST(SerialPanel, KeyTable) {
  // Indexed by id - 0x20: 0x24 is entry 4, key 128, and 0x2A is entry 10, key 130. The tests below
  // rely on these values.
  const uint32_t want[] = {137, 143, 134, 133, 128, 129, 132, 136, 145, 131, 130, 139, 144, 140, 141, 142,
                           146, 17,  18,  20,  19,  10,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,
                           46,  8,   45,  27};
  for (unsigned id = 0x20; id <= 0x43; id++) EXPECT_EQ(key_to_lvgl_key((uint8_t)id), want[id - 0x20]) << id;
  for (unsigned id : {0x00u, 0x1Fu, 0x44u, 0x5Au, 0xFFu}) EXPECT_EQ(key_to_lvgl_key((uint8_t)id), 0u) << id;
}

TEST(SerialPanel, ParsesKeysKnobsAndReports) {
  std::vector<content_t> out;
  bytes_t b = key_frame(0x24, 0);
  // parse returns the number of bytes consumed, here the whole frame. It also drops what out held
  // before, since the same vector serves the calls below and out[0] must be the newest content.
  ASSERT_EQ(parse(b.data(), (int)b.size(), out), 10);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, TYPE_KEY);
  EXPECT_EQ(out[0].data.keypad.key, 128u);  // FREQ
  EXPECT_EQ(out[0].data.keypad.state, 1);   // state 0 is a press
  b = key_frame(0x24, 1);
  ASSERT_EQ(parse(b.data(), (int)b.size(), out), 10);
  EXPECT_EQ(out[0].data.keypad.state, 0);
  b = knob_frame(DIR_LEFT);
  ASSERT_EQ(parse(b.data(), (int)b.size(), out), 10);
  EXPECT_EQ(out[0].type, TYPE_KNOB);
  EXPECT_EQ(out[0].data.knob.direction, DIR_LEFT);
  // The content length 0x05 covers type, length and three text bytes; five header bytes and the
  // checksum bring the frame length to 0x0B.
  b = with_sum({0x5A, 0x5A, 0x0B, 0x00, 0x01, 0xFF, 0x05, 'K', 'R', 'X'});
  ASSERT_EQ(parse(b.data(), (int)b.size(), out), 11);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, TYPE_REPORT);
}

// Frames the walk must skip, each followed by a good frame that must still be decoded.
TEST(SerialPanel, SkipsDamagedFrames) {
  struct row_t {
    const char* what;
    bytes_t bad;
    int skipped_log;  // 1 when the content-length message is expected
  } rows[] = {
      {"garbage", {0x00, 0x5A, 0x13, 0xFF}, 0},
      {"bad checksum", [] { bytes_t f = key_frame(0x25, 0); f.back() ^= 1; return f; }(), 0},
      {"two contents", {0x5A, 0x5A, 0x0E, 0x00, 0x02, 0x01, 0x04, 0x24, 0x00, 0x01, 0x04, 0x25, 0x00, 0x00}, 0},
      {"frame length too small", {0x5A, 0x5A, 0x05, 0x00, 0x01}, 0},
      {"content length below 2", with_sum({0x5A, 0x5A, 0x07, 0x00, 0x01, 0x01, 0x01}), 0},
      {"lengths disagree", with_sum({0x5A, 0x5A, 0x0B, 0x00, 0x01, 0x01, 0x04, 0x24, 0x00, 0x00}), 0},
      {"key content of 5 bytes", with_sum({0x5A, 0x5A, 0x0B, 0x00, 0x01, 0x01, 0x05, 0x24, 0x00, 0x00}), 1},
      {"led content from the panel", with_sum({0x5A, 0x5A, 0x0A, 0x00, 0x01, 0x02, 0x04, 0x03, 0x00}), 0},
      {"unknown key id", key_frame(0x99, 0), 0},  // decodes to key 0
  };
  for (const row_t& r : rows) {
    bytes_t b = cat({r.bad, key_frame(0x2A, 0)});
    std::vector<content_t> out;
    testing::internal::CaptureStderr();
    int used = parse(b.data(), (int)b.size(), out);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(used, (int)b.size()) << r.what;
    ASSERT_FALSE(out.empty()) << r.what;
    EXPECT_EQ(out.back().data.keypad.key, 130u) << r.what;  // BW
    // Id 0x99 sits in a well-formed frame, so that frame is not dropped: it yields a content with
    // key 0 ahead of the 130.
    size_t expect_n = std::string(r.what) == "unknown key id" ? 2 : 1;
    EXPECT_EQ(out.size(), expect_n) << r.what;
    // Only the five-byte key content, whose two lengths agree with each other but do not suit a
    // key, may print this message.
    EXPECT_EQ(err.find("does not meet expectations!") != std::string::npos, r.skipped_log == 1) << r.what;
  }
}

TEST(SerialPanel, IncompleteFrameIsLeft) {
  bytes_t f = key_frame(0x24, 0);
  std::vector<content_t> out;
  // n stops at 9, one byte short of the frame. Even a single 0x5A has to be kept, as it may be the
  // start of a header.
  for (size_t n = 0; n < f.size(); n++) {
    int used = parse(f.data(), (int)n, out);
    EXPECT_TRUE(out.empty()) << n;
    EXPECT_EQ(used, 0) << n;
  }
  // Garbage in front is consumed, the started frame kept.
  bytes_t g = cat({{1, 2, 3, 4, 5, 6}, bytes_t(f.begin(), f.begin() + 6)});
  EXPECT_EQ(parse(g.data(), (int)g.size(), out), 6);
}

// One stream delivered in two pieces at every cut point: the same keys come out, and only an incomplete
// frame stays in the pool between the pieces.
TEST(SerialPanel, StreamAcrossEverySplit) {
  bytes_t bad = key_frame(0x25, 0);
  bad.back() ^= 0x55;
  const bytes_t stream = cat({{0x00, 0x5A, 0x11}, key_frame(0x24, 0), key_frame(0x24, 1), knob_frame(DIR_RIGHT),
                              bad, {0x13, 0x5A, 0x00}, knob_frame(DIR_LEFT), key_frame(0x43, 0), key_frame(0x43, 1)});
  // A knob frame queues a press and a release at once, 19 for right and 20 for left, while a key
  // needs one frame for each. The damaged 0x25 frame would have shown up as 129.
  const std::string want = "128:1 128:0 19:1 19:0 20:1 20:0 27:1 27:0 ";
  dev_input_sim keypad("serial_keypad", dev_input::INPUT_DEV_KEYBD_PANEL);  // no display: queue only
  for (size_t cut = 0; cut <= stream.size(); cut++) {
    misc::pool_t pool;
    ASSERT_EQ(pool.init(1024), 0);
    int n = deliver(pool, stream.data(), (int)cut, keypad);
    n += deliver(pool, stream.data() + cut, (int)(stream.size() - cut), keypad);
    EXPECT_EQ(drain(keypad), want) << "cut " << cut;
    // Six and not eight: deliver counts decoded contents, and each of the two knob contents queues
    // two events.
    EXPECT_EQ(n, 6) << "cut " << cut;
    EXPECT_EQ(pool.len, 0) << "cut " << cut;
  }
  // Zero-length and byte-by-byte delivery.
  misc::pool_t pool;
  ASSERT_EQ(pool.init(1024), 0);
  deliver(pool, stream.data(), 0, keypad);
  // A ten-byte frame is complete only at the tenth call, so the pool has to carry its first nine
  // bytes from call to call.
  for (uint8_t b : stream) deliver(pool, &b, 1, keypad);
  EXPECT_EQ(drain(keypad), want);
}

TEST(SerialPanel, PoolNeverWritesPastItsCapacity) {
  misc::pool_t p;
  ASSERT_EQ(p.init(8), 0);
  const uint8_t a[] = {1, 2, 3, 4, 5, 6};
  p.append(a, 6);
  testing::internal::CaptureStderr();
  p.append(a, 6);  // only two fit
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Data Buff Size Error, Overflow\r\n"), std::string::npos);
  ASSERT_EQ(p.len, 8);
  EXPECT_EQ(bytes_t(p.buf, p.buf + 8), (bytes_t{1, 2, 3, 4, 5, 6, 1, 2}));
  // Dropping three bytes from the front moves the other five down to buf[0].
  p.forward(3);
  EXPECT_EQ(bytes_t(p.buf, p.buf + p.len), (bytes_t{4, 5, 6, 1, 2}));
  testing::internal::CaptureStderr();
  p.forward(10);
  // The message gives the bytes held, 5, and the bytes asked for, 10. Asking for too many empties
  // the pool, and the append below shows that it still works afterwards.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Data Buff Size Error, Overflow, 5, 10\r\n"), std::string::npos);
  EXPECT_EQ(p.len, 0);
  p.append(a, 2);
  EXPECT_EQ(p.len, 2);
}

// The keypad task does nothing while no serial panel was found (the port never opens here).
TEST(SerialPanel, NoPanelNoKeypad) {
  testing::internal::CaptureStderr();
  dev_input_module::serial_dev_init();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("serial keypad search faild\r\n"), std::string::npos);
  dev_input_module::serial_dev_task();
  EXPECT_EQ(serial_ut::search(), -1);
}

}  // namespace
}  // namespace test_serial_panel

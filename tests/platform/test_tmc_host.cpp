// The host stand-in for the USB TMC gadget's character device, driven from its USB side as a USB host
// would: configuration, bulk transfers, class requests, and the same through its socket.
#include "platform/tmc_device.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace test_tmc_host {
namespace {

using bytes = std::vector<uint8_t>;
// Every event the tests look for is requested, because results are compared for exact equality and
// an unexpected extra bit must show.
constexpr short kMask = POLLIN | POLLOUT | POLLERR | POLLRDNORM | POLLWRNORM;

// Builds one bulk-out transfer: header, text, then zero padding to a multiple of four. The
// header's size counts the text alone, so six characters give 12 + 6 = 18 bytes, padded to 20.
// Without eom the message continues in the next transfer.
bytes command(uint8_t tag, const std::string& text, bool eom = true)
{
  bytes b(TMC_HEADER_LEN);
  tmc_header_encode(b.data(), TMC_DEV_DEP_MSG_OUT, tag, uint32_t(text.size()), eom ? TMC_ATTR_EOM : 0, 0);
  b.insert(b.end(), text.begin(), text.end());
  b.resize((b.size() + 3) & ~size_t(3), 0);
  return b;
}

// A header with no payload; its size field carries the most bytes the host will accept in the
// reply.
bytes reply_request(uint8_t tag, uint32_t max)
{
  bytes b(TMC_HEADER_LEN);
  tmc_header_encode(b.data(), TMC_REQUEST_DEV_DEP_MSG_IN, tag, max, 0, 0);
  return b;
}

// The size is little-endian in bytes 4 to 7. The top byte is widened to unsigned first, since
// shifting it as an int could reach the sign bit.
uint32_t size_of(const bytes& t) { return t[4] | t[5] << 8 | t[6] << 16 | uint32_t(t[7]) << 24; }

// Starts each test with the device open and configured, the state in which reads, writes and
// transfers are accepted.
class TmcHost : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(dev.open_dev(), 0);
    dev.usb_configure(true);
  }
  // Does a single read, so space must hold the whole message. A negative result fails the test and
  // comes back as an empty string instead of a huge size.
  std::string read_all(size_t space = 4096)
  {
    std::string buf(space, '\0');
    ssize_t n = dev.read_dev(buf.data(), buf.size());
    EXPECT_GE(n, 0);
    buf.resize(n < 0 ? 0 : size_t(n));
    return buf;
  }
  bool logged(const std::string& line)
  {
    // One copy is kept so that both iterators belong to the same container.
    auto l = dev.log();
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  plat::tmc_host dev;
};

TEST(TmcHostUnconfigured, ErrorsUntilAHostConfigures)
{
  plat::tmc_host dev;
  ASSERT_EQ(dev.open_dev(), 0);
  EXPECT_EQ(dev.open_dev(), -EBUSY);
  EXPECT_EQ(dev.poll_dev(kMask, 1000), POLLERR);
  char buf[16];
  EXPECT_EQ(dev.read_dev(buf, sizeof buf), -ENOTCONN);
  // A zero length is rejected before the connection is looked at, hence -EINVAL and not -ENOTCONN.
  EXPECT_EQ(dev.read_dev(buf, 0), -EINVAL);
  EXPECT_EQ(dev.write_dev("x", 1), -ENOTCONN);
  EXPECT_EQ(dev.usb_out(command(1, "*IDN?")), -ENOTCONN);
  dev.usb_configure(true);
  EXPECT_EQ(dev.poll_dev(kMask, 0), 0);
  dev.close_dev();
  // Closing releases the single open slot that gave -EBUSY above.
  EXPECT_EQ(dev.open_dev(), 0);
}

TEST_F(TmcHost, CommandReadsBackAsItsPayload)
{
  bytes pkt = command(1, "*RST;\n");
  ASSERT_EQ(pkt.size(), 20u);
  ASSERT_EQ(dev.usb_out(pkt), 0);
  EXPECT_EQ(dev.poll_dev(kMask, 1000), POLLIN | POLLRDNORM);
  EXPECT_EQ(read_all(), "*RST;\n");
  EXPECT_EQ(dev.poll_dev(kMask, 0), 0);
}

TEST_F(TmcHost, LargeCommandAcrossPacketsAndTransfers)
{
  std::string a(10000, 'a'), b(5000, 'b');
  // The first transfer lacks EOM, so one read joins both payloads into 15000 bytes, more than the
  // default buffer of read_all.
  ASSERT_EQ(dev.usb_out(command(1, a, false)), 0);
  ASSERT_EQ(dev.usb_out(command(2, b, true)), 0);
  EXPECT_EQ(dev.poll_dev(kMask, 1000), POLLIN | POLLRDNORM);
  EXPECT_EQ(read_all(1 << 20), a + b);
}

// A 300-byte write against a request of 100: one transfer of 112 bytes without EOM; the rest follows on
// the next requests, EOM only on the last.
TEST_F(TmcHost, ResponseLongerThanTheRequest)
{
  std::string answer(300, 'r');
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(dev.usb_out(reply_request(uint8_t(7 + i), 100)), 0);
    ASSERT_EQ(dev.poll_dev(kMask, 1000), POLLOUT | POLLWRNORM);
    // Each write offers all that is left, 300, 200 and then 100 bytes, and 100 are taken each
    // time. Only the third offer fits its request completely, so only that transfer carries EOM.
    // The tag in the reply repeats the request's: 7, 8, 9.
    EXPECT_EQ(dev.write_dev(answer.data() + pos, answer.size() - pos), 100);
    pos += 100;
    bytes t;
    ASSERT_TRUE(dev.usb_in(t, 1000));
    ASSERT_EQ(t.size(), 112u);
    EXPECT_EQ(t[1], 7 + i);
    EXPECT_EQ(size_of(t), 100u);
    EXPECT_EQ(t[8], i == 2 ? 1 : 0) << i;
  }
}

TEST_F(TmcHost, MalformedHeadersAreLoggedAndDropped)
{
  bytes bad = command(5, "*IDN?");
  // Byte 2 must be the bitwise complement of the tag, 0xFA for tag 5, so zero makes the header
  // invalid.
  bad[2] = 0;
  bytes trigger(TMC_HEADER_LEN);
  tmc_header_encode(trigger.data(), TMC_TRIGGER, 6, 0, 0, 0);
  bytes vendor(TMC_HEADER_LEN);
  tmc_header_encode(vendor.data(), TMC_REQUEST_VENDOR_SPECIFIC_IN, 7, 10, 0, 0);
  for (const bytes& p : {bad, trigger, vendor, bytes{1, 2, 3}}) ASSERT_EQ(dev.usb_out(p), 0);
  EXPECT_EQ(dev.poll_dev(kMask, 0), 0);
  EXPECT_TRUE(logged("poll header err, -22"));
  EXPECT_TRUE(logged("poll header err, -1"));
  EXPECT_TRUE(logged("poll header err, -5"));
  EXPECT_EQ(dev.log().size(), 3u);  // the vendor request is dropped without a line
}

TEST_F(TmcHost, IncompleteMessageTimesOut)
{
  ASSERT_EQ(dev.usb_out(command(1, "PART", false)), 0);
  // Poll already reports data for an unfinished message; it is the read that waits for the rest
  // and gives up with -EHOSTDOWN.
  ASSERT_EQ(dev.poll_dev(kMask, 1000), POLLIN | POLLRDNORM);
  char buf[64];
  EXPECT_EQ(dev.read_dev(buf, sizeof buf), -EHOSTDOWN);
  EXPECT_EQ(dev.poll_dev(kMask, 0), 0);
  ASSERT_EQ(dev.usb_out(command(2, "NEXT\n")), 0);
  // The abandoned "PART" is gone and does not prefix the next command.
  EXPECT_EQ(read_all(), "NEXT\n");
}

// Traffic behind an unread command waits: the reply request after it is reported once it was read.
TEST_F(TmcHost, ReplyRequestBehindACommand)
{
  ASSERT_EQ(dev.usb_out(command(1, "*IDN?\n")), 0);
  ASSERT_EQ(dev.usb_out(reply_request(2, 50)), 0);
  EXPECT_EQ(dev.poll_dev(kMask, 1000), POLLIN | POLLRDNORM);
  EXPECT_EQ(read_all(), "*IDN?\n");
  EXPECT_EQ(dev.poll_dev(kMask, 1000), POLLOUT | POLLWRNORM);
  EXPECT_EQ(dev.write_dev("A,B\n", 4), 4);
  bytes t;
  ASSERT_TRUE(dev.usb_in(t, 1000));
  EXPECT_EQ(std::string(t.begin() + TMC_HEADER_LEN, t.begin() + TMC_HEADER_LEN + 4), "A,B\n");
  EXPECT_EQ(t[1], 2);
  EXPECT_EQ(t[8], 1);
}

TEST_F(TmcHost, ClearDropsAnUnreadCommand)
{
  ASSERT_EQ(dev.usb_out(command(1, "*RST\n")), 0);
  bytes reply;
  // A clear takes two requests: the first starts it and the second asks whether it is done. The
  // unread command is then no longer reported by poll.
  ASSERT_EQ(dev.usb_control(TMC_REQ_INITIATE_CLEAR, 0, reply), 0);
  EXPECT_EQ(reply, bytes{TMC_STATUS_SUCCESS});
  ASSERT_EQ(dev.usb_control(TMC_REQ_CHECK_CLEAR_STATUS, 0, reply), 0);
  EXPECT_EQ(reply, (bytes{TMC_STATUS_SUCCESS, 0}));
  EXPECT_EQ(dev.poll_dev(kMask, 0), 0);
  ASSERT_EQ(dev.usb_out(command(2, "*CLS\n")), 0);
  EXPECT_EQ(read_all(), "*CLS\n");
}

TEST_F(TmcHost, StatusByteAndOtherClassRequests)
{
  bytes reply, intr;
  // Only the low byte of the value is the tag, here 2; the 3 above it is ignored. The control
  // reply holds status, tag and a zero, while the status byte itself arrives on the interrupt
  // endpoint behind 0x80 | tag, so 0x82.
  ASSERT_EQ(dev.usb_control(TMC_REQ_READ_STATUS_BYTE, 0x0302, reply), 0);
  EXPECT_EQ(reply, (bytes{1, 2, 0}));
  ASSERT_TRUE(dev.usb_interrupt(intr, 1000));
  EXPECT_EQ(intr, (bytes{0x82, 0}));
  ASSERT_EQ(dev.set_status_byte(0x64), 0);
  ASSERT_EQ(dev.usb_control(TMC_REQ_READ_STATUS_BYTE, 3, reply), 0);
  ASSERT_TRUE(dev.usb_interrupt(intr, 1000));
  EXPECT_EQ(intr, (bytes{0x83, 0x64}));

  ASSERT_EQ(dev.usb_control(TMC_REQ_GET_CAPABILITIES, 0, reply), 0);
  EXPECT_EQ(reply.size(), TMC_CAPABILITIES_LEN);
  for (uint8_t req : {TMC_REQ_INDICATOR_PULSE, TMC_REQ_REN_CONTROL, TMC_REQ_GO_TO_LOCAL, TMC_REQ_LOCAL_LOCKOUT}) {
    ASSERT_EQ(dev.usb_control(req, 0, reply), 0);
    EXPECT_EQ(reply, bytes{TMC_STATUS_SUCCESS});
  }
  // No transfer with tag 9 is in progress, so the request is answered, but with a failed status.
  // An unknown request gets an error code instead.
  ASSERT_EQ(dev.usb_control(TMC_REQ_INITIATE_ABORT_BULK_IN, 9, reply), 0);
  EXPECT_EQ(reply[0], TMC_STATUS_FAILED);
  EXPECT_EQ(dev.usb_control(99, 0, reply), -EOPNOTSUPP);
}

TEST_F(TmcHost, UnpluggingCancelsResponsesAndReportsAnError)
{
  ASSERT_EQ(dev.usb_out(reply_request(1, 100)), 0);
  ASSERT_EQ(dev.write_dev("x\n", 2), 2);
  // The response was accepted but not yet collected. Unplugging discards it, so the reconnected
  // host finds nothing to fetch.
  dev.usb_configure(false);
  EXPECT_EQ(dev.poll_dev(kMask, 0), POLLERR);
  dev.usb_configure(true);
  bytes t;
  EXPECT_FALSE(dev.usb_in(t, 0));
}

// The socket framing that integration tests use to play the USB host.
TEST(TmcHostSocket, ServesTheUsbSide)
{
  char tmpl[] = "/tmp/krax-tmc-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string path = dir + "/gtmc0.usb";
  plat::tmc_host dev;
  ASSERT_EQ(dev.serve(path), 0);
  ASSERT_EQ(dev.open_dev(), 0);

  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Sends one frame and waits for its answer. Both directions use a kind byte, a four-byte
  // little-endian length and the data, and the answer repeats the kind. The top length byte is
  // fixed at zero, which limits data to under 16 MiB. MSG_WAITALL is needed because a stream
  // socket may deliver a frame in pieces.
  auto call = [&](char kind, const bytes& data) {
    bytes out{uint8_t(kind), uint8_t(data.size()), uint8_t(data.size() >> 8), uint8_t(data.size() >> 16), 0};
    out.insert(out.end(), data.begin(), data.end());
    EXPECT_EQ(send(fd, out.data(), out.size(), 0), ssize_t(out.size()));
    uint8_t head[5];
    EXPECT_EQ(recv(fd, head, 5, MSG_WAITALL), 5);
    EXPECT_EQ(head[0], uint8_t(kind));
    bytes in(head[1] | head[2] << 8 | head[3] << 16);
    if (!in.empty()) {
      EXPECT_EQ(recv(fd, in.data(), in.size(), MSG_WAITALL), ssize_t(in.size()));
    }
    return in;
  };
  EXPECT_EQ(call('C', {1}), bytes{0});
  EXPECT_TRUE(dev.usb_configured());
  // Four zero bytes are the result code 0 of the transfer, sent as a 32-bit number.
  EXPECT_EQ(call('O', command(4, "*IDN?")), (bytes{0, 0, 0, 0}));
  EXPECT_EQ(dev.poll_dev(kMask, 1000), POLLIN | POLLRDNORM);
  char buf[32];
  EXPECT_EQ(dev.read_dev(buf, sizeof buf), 5);
  EXPECT_EQ(call('O', reply_request(5, 64)), (bytes{0, 0, 0, 0}));
  EXPECT_EQ(dev.poll_dev(kMask, 1000), POLLOUT | POLLWRNORM);
  EXPECT_EQ(dev.write_dev("ID\n", 3), 3);
  // The data is a little-endian timeout: 0x03E8 is 1000. The answer is 12 header bytes plus 3 of
  // text, padded to 16.
  bytes t = call('I', {0xE8, 0x03, 0, 0});
  ASSERT_EQ(t.size(), 16u);
  EXPECT_EQ(std::string(t.begin() + 12, t.begin() + 15), "ID\n");
  // With a zero timeout and nothing pending, the answer is an empty frame.
  EXPECT_EQ(call('I', {0, 0, 0, 0}), bytes{});
  // The request goes first, then its 16-bit value. The answer puts the four-byte result code
  // before the reply, and the status byte for tag 9 follows through 'T' as 0x80 | 9 = 0x89.
  EXPECT_EQ(call('R', {TMC_REQ_READ_STATUS_BYTE, 9, 0}), (bytes{0, 0, 0, 0, 1, 9, 0}));
  EXPECT_EQ(call('T', {0xE8, 0x03, 0, 0}), (bytes{0x89, 0}));
  close(fd);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace test_tmc_host

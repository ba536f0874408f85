// The USB TMC device's protocol logic: header decoding, command assembly from bulk-OUT packets,
// response requests and the plain class-request replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drivers/tmcfunc/tmc_proto.h"

namespace test_tmc_proto {
namespace {

using bytes = std::vector<uint8_t>;

// A host transfer: header, payload, zero padding to a multiple of 4 (what a USBTMC host sends).
bytes out_transfer(uint8_t tag, const std::string& payload, bool eom, uint32_t size_field = UINT32_MAX)
{
  bytes b(TMC_HEADER_LEN);
  // UINT32_MAX stands for "the real payload size"; another value puts a size into the header that
  // need not match the payload.
  tmc_header_encode(b.data(), TMC_DEV_DEP_MSG_OUT, tag,
                    size_field == UINT32_MAX ? uint32_t(payload.size()) : size_field, eom ? TMC_ATTR_EOM : 0,
                    0);
  b.insert(b.end(), payload.begin(), payload.end());
  // The padding is not counted in the header's size field. Six payload bytes give 12 + 6 = 18,
  // rounded up to 20.
  b.resize((b.size() + 3) & ~size_t(3), 0);
  return b;
}

// Feeds packets to a reader of `space` bytes the way the device's read does; returns the text read.
struct reader {
  // Both live across feed() calls, because a message may span packets and transfers: rx carries
  // the progress, t the last header accepted.
  tmc_rx rx{};
  tmc_transfer t{};
  std::string got;
  size_t cut = 0;
  explicit reader(size_t space) { tmc_rx_start(&rx, space); }
  tmc_rx_result feed(const bytes& pkt, int* hdr_out = nullptr)
  {
    size_t off = 0, n = 0, c = 0;
    int hdr = 0;
    tmc_rx_result r = tmc_rx_packet(&rx, &t, pkt.data(), pkt.size(), &off, &n, &c, &hdr);
    // The parser copies nothing itself. It reports which slice of the packet is data for the
    // reader, and separately how many bytes did not fit.
    got.append(reinterpret_cast<const char*>(pkt.data()) + off, n);
    cut += c;
    if (hdr_out)
      *hdr_out = hdr;
    return r;
  }
};

TEST(TmcHeader, ParseTable)
{
  // In the rows, 0xFA is the complement of tag 5, so 0xFB must fail. The last row shows that tag 0
  // is accepted and that the reserved byte 0x55 is ignored.
  struct row {
    const char* what;
    bytes pkt;
    int result;
    bool records;
  } rows[] = {
      {"short", bytes{1, 5, 0xFA, 0, 6, 0, 0, 0, 1, 0, 0}, -EIO, false},
      {"bad b_tag_inv", bytes{1, 5, 0xFB, 0, 6, 0, 0, 0, 1, 0, 0, 0}, -EINVAL, false},
      {"vendor out", bytes{126, 5, 0xFA, 0, 6, 0, 0, 0, 1, 0, 0, 0}, -1, false},
      {"trigger", bytes{128, 5, 0xFA, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, false},
      {"vendor request in", bytes{127, 5, 0xFA, 0, 6, 0, 0, 0, 0, 0, 0, 0}, 127, false},
      {"command, zero tag", bytes{1, 0, 0xFF, 0x55, 0x78, 0x56, 0x34, 0x12, 1, 0, 0, 0}, 1, true},
  };
  for (const row& r : rows) {
    // Preset values reveal whether a header was stored: anything but a command or a reply request
    // must leave tag 9 and size 77 alone, even the vendor request, whose id 127 is returned.
    tmc_transfer t{9, 0, 77};
    EXPECT_EQ(tmc_header_parse(&t, r.pkt.data(), r.pkt.size()), r.result) << r.what;
    if (r.records) {
      EXPECT_EQ(t.tag, 0) << r.what;
      EXPECT_EQ(t.size, 0x12345678u) << r.what;
      EXPECT_EQ(t.eom, 1) << r.what;
    } else {
      EXPECT_EQ(t.tag, 9) << r.what;
      EXPECT_EQ(t.size, 77u) << r.what;
    }
  }
}

TEST(TmcHeader, ReplyRequestKeepsTheCommandsEom)
{
  tmc_transfer t{};
  bytes cmd = out_transfer(3, "*IDN?", true);
  ASSERT_EQ(tmc_header_parse(&t, cmd.data(), cmd.size()), 1);
  bytes req(TMC_HEADER_LEN);
  tmc_header_encode(req.data(), TMC_REQUEST_DEV_DEP_MSG_IN, 4, 1000, TMC_ATTR_TERM, '\n');
  EXPECT_EQ(req[9], '\n');
  ASSERT_EQ(tmc_header_parse(&t, req.data(), req.size()), 2);
  EXPECT_EQ(t.tag, 4);
  EXPECT_EQ(t.size, 1000u);
  // The request carries no EOM of its own, so the 1 left by the command before it must survive,
  // while tag and size are replaced.
  EXPECT_EQ(t.eom, 1);
}

TEST(TmcAssembly, OnePacketCommandDropsAlignmentBytes)
{
  reader r(4096);
  bytes pkt = out_transfer(1, "*RST;\n", true);
  ASSERT_EQ(pkt.size(), 20u);
  EXPECT_EQ(r.feed(pkt), TMC_RX_DONE);
  // The size field, 6, ends the data; the two alignment bytes of the 20-byte packet must not reach
  // the reader.
  EXPECT_EQ(r.got, "*RST;\n");
  EXPECT_EQ(r.t.size, 6u);
}

TEST(TmcAssembly, EmptyMessageIsComplete)
{
  reader r(10);
  EXPECT_EQ(r.feed(out_transfer(1, "", true)), TMC_RX_DONE);
  EXPECT_EQ(r.got, "");
}

TEST(TmcAssembly, MessageInTwoTransfers)
{
  reader r(4096);
  // Without EOM the message stays open after its transfer is complete, and the next header
  // continues it.
  EXPECT_EQ(r.feed(out_transfer(1, "SYST:", false)), TMC_RX_MORE);
  EXPECT_EQ(r.feed(out_transfer(2, "ERR?\n", true)), TMC_RX_DONE);
  EXPECT_EQ(r.got, "SYST:ERR?\n");
  EXPECT_EQ(r.t.tag, 2);
}

// A transfer larger than one packet continues in packets without a header; their bytes are data even
// where they look like a header, and the padding of the last one is dropped.
TEST(TmcAssembly, TransferOverSeveralPacketsTakesContinuationsAsData)
{
  // Together with the header this fills the first packet exactly, so the second one starts with
  // the bytes that imitate a header. Taken as one, they would announce a 3-byte message and only
  // "xyz" would be read.
  std::string body(TMC_REQ_BUF_LEN - TMC_HEADER_LEN, 'a');
  bytes fake_header(TMC_HEADER_LEN);
  tmc_header_encode(fake_header.data(), TMC_DEV_DEP_MSG_OUT, 7, 3, TMC_ATTR_EOM, 0);
  std::string tail(fake_header.begin(), fake_header.end());
  tail += "xyz";
  bytes whole = out_transfer(1, body + tail, true);
  bytes first(whole.begin(), whole.begin() + TMC_REQ_BUF_LEN);
  bytes second(whole.begin() + TMC_REQ_BUF_LEN, whole.end());

  reader r(1 << 20);
  int hdr = -99;
  EXPECT_EQ(r.feed(first, &hdr), TMC_RX_MORE);
  EXPECT_EQ(hdr, 1);
  EXPECT_EQ(r.feed(second, &hdr), TMC_RX_DONE);
  // 0 means that no header was parsed: the packet was taken as a continuation.
  EXPECT_EQ(hdr, 0);
  EXPECT_EQ(r.got, body + tail);
}

TEST(TmcAssembly, NonCommandWhereAHeaderIsDueIsNoData)
{
  reader r(4096);
  EXPECT_EQ(r.feed(out_transfer(1, "A", false)), TMC_RX_MORE);
  bytes req(TMC_HEADER_LEN);
  tmc_header_encode(req.data(), TMC_REQUEST_DEV_DEP_MSG_IN, 2, 100, 0, 0);
  int hdr = 0;
  EXPECT_EQ(r.feed(req, &hdr), TMC_RX_MORE);
  EXPECT_EQ(hdr, 2);
  bytes bad = out_transfer(3, "B", true);
  // Breaks the complement of tag 3, which would be 0xFC. The packet is skipped without ending the
  // message, so "A" and "C" still join.
  bad[2] = 0;
  EXPECT_EQ(r.feed(bad, &hdr), TMC_RX_MORE);
  EXPECT_EQ(hdr, -EINVAL);
  EXPECT_EQ(r.feed(out_transfer(4, "C", true)), TMC_RX_DONE);
  EXPECT_EQ(r.got, "AC");
}

TEST(TmcAssembly, ReaderSpaceCutsTheMessage)
{
  reader r(4);
  EXPECT_EQ(r.feed(out_transfer(1, "0123456789", true)), TMC_RX_FULL);
  EXPECT_EQ(r.got, "0123");
  // Ten bytes sent, four taken, six reported as cut.
  EXPECT_EQ(r.cut, 6u);

  // A message that fills the space exactly is complete, not cut.
  reader exact(5);
  EXPECT_EQ(exact.feed(out_transfer(1, "01234", true)), TMC_RX_DONE);
}

// Lays out all requests of one write; returns them with the caller's bytes copied in.
std::vector<bytes> write_requests(tmc_tx& tx, const std::string& data)
{
  std::vector<bytes> reqs;
  for (;;) {
    // The 0xEE fill makes any byte that the layout code forgets to write visible, padding
    // included.
    bytes req(TMC_REQ_BUF_LEN, 0xEE);
    size_t dst = 0, src = 0, n = 0;
    size_t len = tmc_tx_next(&tx, req.data(), &dst, &src, &n);
    if (len == 0)
      break;
    // Checked before the copy: the caller's bytes must lie inside the length announced for this
    // request.
    EXPECT_LE(dst + n, len);
    std::memcpy(req.data() + dst, data.data() + src, n);
    req.resize(len);
    reqs.push_back(req);
  }
  return reqs;
}

uint32_t size_field(const bytes& req)
{
  // Little-endian. The top byte is cast first, since shifting it by 24 as an int could run into
  // the sign bit.
  return req[4] | req[5] << 8 | req[6] << 16 | uint32_t(req[7]) << 24;
}

// A 300-byte response to requests of 100 bytes: three writes of 100, EOM only on the last one.
TEST(TmcResponse, LongerThanTheRequestGoesOutInPieces)
{
  std::string answer(300, 0);
  for (size_t i = 0; i < answer.size(); ++i)
    answer[i] = char('A' + i % 26);
  std::string got;
  size_t pos = 0;
  for (int piece = 0; piece < 3; ++piece) {
    tmc_transfer t{uint8_t(10 + piece), 0, 100};
    tmc_tx tx{};
    // Each write offers all that is left, 300, 200, then 100 bytes, and the request limits it to
    // 100. EOM appears once the rest fits, which an exact fit does.
    tmc_tx_start(&tx, &t, answer.size() - pos);
    std::vector<bytes> reqs = write_requests(tx, answer.substr(pos));
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_EQ(reqs[0].size(), 112u);
    EXPECT_EQ(reqs[0][0], TMC_DEV_DEP_MSG_IN);
    EXPECT_EQ(reqs[0][1], 10 + piece);
    EXPECT_EQ(reqs[0][2], uint8_t(~(10 + piece)));
    EXPECT_EQ(size_field(reqs[0]), 100u);
    EXPECT_EQ(reqs[0][8], piece == 2 ? TMC_ATTR_EOM : 0) << piece;
    got.append(reqs[0].begin() + TMC_HEADER_LEN, reqs[0].end());
    // Advances by what the write really took, not by what was offered.
    pos += tx.payload;
  }
  EXPECT_EQ(got, answer);
}

TEST(TmcResponse, LargeResponseFillsWholeRequestsAndPadsTheLast)
{
  std::string answer(20000, 'x');
  answer.back() = '\n';
  tmc_transfer t{1, 0, 0xFFFFFFFFu};  // beyond the signed limit: taken as the largest count
  tmc_tx tx{};
  tmc_tx_start(&tx, &t, answer.size());
  EXPECT_EQ(tx.eom, 1);
  std::vector<bytes> reqs = write_requests(tx, answer);
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].size(), TMC_REQ_BUF_LEN);
  EXPECT_EQ(reqs[1].size(), TMC_REQ_BUF_LEN);
  // Only the first request spends 12 bytes on a header; the later ones are pure data.
  size_t last = 20000 - (TMC_REQ_BUF_LEN - TMC_HEADER_LEN) - TMC_REQ_BUF_LEN;
  EXPECT_EQ(reqs[2].size(), (last + 3) & ~size_t(3));
  for (size_t i = last; i < reqs[2].size(); ++i)
    EXPECT_EQ(reqs[2][i], 0) << "padding byte " << i;
  EXPECT_EQ(reqs[0][8], TMC_ATTR_EOM);
  EXPECT_EQ(size_field(reqs[0]), 20000u);
  std::string got(reqs[0].begin() + TMC_HEADER_LEN, reqs[0].end());
  got.append(reqs[1].begin(), reqs[1].end());
  got.append(reqs[2].begin(), reqs[2].begin() + last);
  EXPECT_EQ(got, answer);
}

TEST(TmcResponse, HostAskingForNothingGetsAHeaderOnly)
{
  tmc_transfer t{5, 0, 0};
  tmc_tx tx{};
  tmc_tx_start(&tx, &t, 10);
  std::vector<bytes> reqs = write_requests(tx, "0123456789");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].size(), TMC_HEADER_LEN);
  // Ten bytes are still to be sent, so the empty reply must not claim the end of the message.
  EXPECT_EQ(reqs[0][8], 0);
}

TEST(TmcControl, CapabilitiesAndStatusByte)
{
  uint8_t caps[TMC_CAPABILITIES_LEN];
  // Prefilled so that the zero bytes of the reply have to be written too, not just the others.
  std::memset(caps, 0xEE, sizeof caps);
  tmc_capabilities(caps);
  const uint8_t want[TMC_CAPABILITIES_LEN] = {1, 0, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0x00, 0x01, 0x03, 0x03, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(caps, want, sizeof want));

  uint8_t ctrl[3], intr[2];
  tmc_status_byte_reply(ctrl, intr, 0x05, 0x70);
  EXPECT_EQ(bytes(ctrl, ctrl + 3), (bytes{1, 5, 0}));
  // The interrupt packet starts with the tag with bit 7 set, 0x80 | 5 = 0x85, then the status
  // byte. The control reply above keeps 0 in that place.
  EXPECT_EQ(bytes(intr, intr + 2), (bytes{0x85, 0x70}));
}

TEST(TmcControl, IoctlNumbers)
{
  // Programs pass these numbers as they are, so they must not shift. In Linux's usual encoding
  // 0x80045B09 is a read (top bits 2) of 4 bytes, type 0x5B ('['), number 9; a leading 4 marks a
  // write.
  EXPECT_EQ(TMC_IOCTL_GET_TIMEOUT, 0x80045B09u);
  EXPECT_EQ(TMC_IOCTL_SET_TIMEOUT, 0x40045B0Au);
  EXPECT_EQ(TMC_IOCTL_GET_TXSIZE, 0x80045B28u);
  EXPECT_EQ(TMC_IOCTL_GET_CONNECTED, 0x80045B29u);
  EXPECT_EQ(TMC_IOCTL_GET_OUTEOM, 0x80045B2Au);
  EXPECT_EQ(TMC_IOCTL_CLEAR_STATE, 0x80045B2Bu);
  EXPECT_EQ(TMC_IOCTL_SET_STB, 0x40045B2Cu);
}

}  // namespace
}  // namespace test_tmc_proto

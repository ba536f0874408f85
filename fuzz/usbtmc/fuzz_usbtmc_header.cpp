// The USB TMC device's handling of what a host sends: the input is a series of records, each led by one
// byte. Below 0x80 the byte is a length in words and a bulk-OUT packet of that many bytes follows, which
// goes through the header parser and the command assembly for a small reader. From 0x80 up it is a class
// request on the control endpoint: bRequest, wValue (two bytes, little-endian), one byte of device state
// (the state in its low three bits, bit 3 bulk-OUT packets waiting, bit 4 bulk-IN requests queued) and the
// status byte. A response laid out for the last reply request seen ends the run.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drivers/tmcfunc/tmc_proto.h"

namespace {

constexpr unsigned kKnownEffects = TMC_CTRL_ABORT_OUT | TMC_CTRL_ABORT_IN | TMC_CTRL_TO_WAIT | TMC_CTRL_CLEAR |
                                   TMC_CTRL_NOTIFY | TMC_CTRL_INTR;

// One class request against the device state the record gives; the reply goes to a buffer of exactly the
// largest reply's size, so a longer one is caught.
void class_request(const uint8_t* rec, const tmc_transfer& t, const tmc_rx& rx) {
  tmc_ctrl_view v{};
  v.state = static_cast<uint8_t>((rec[3] & 7u) % 5u);
  v.out_queued = (rec[3] & 8u) != 0;
  v.in_queued = (rec[3] & 16u) != 0;
  v.tag = t.tag;
  v.rx_size = static_cast<uint32_t>(rx.done);
  v.tx_size = t.size;
  v.stb = rec[4];
  const uint8_t request = rec[0];
  const auto value = static_cast<uint16_t>(rec[1] | rec[2] << 8);
  std::vector<uint8_t> out(TMC_CTRL_REPLY_MAX);
  uint8_t intr[2] = {};
  unsigned effects = ~0u;
  const int len = tmc_class_reply(&v, request, value, out.data(), intr, &effects);
  if (len == -EOPNOTSUPP) {
    if (effects != 0) __builtin_trap();
    return;
  }
  if (len < 1 || len > static_cast<int>(TMC_CTRL_REPLY_MAX) || (effects & ~kKnownEffects) != 0) __builtin_trap();
  // A transfer is stopped only while one runs.
  if ((effects & TMC_CTRL_ABORT_OUT) && v.state != TMC_STATE_RECVING_MSG) __builtin_trap();
  if ((effects & TMC_CTRL_ABORT_IN) && v.state != TMC_STATE_SENDING_MSG) __builtin_trap();
  if ((effects & TMC_CTRL_INTR) && (intr[0] != (0x80u | static_cast<uint8_t>(value)) || intr[1] != v.stb))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tmc_transfer t{};
  tmc_rx rx;
  uint8_t out[64];
  tmc_rx_start(&rx, sizeof out);
  size_t at = 0;
  while (at < size) {
    const uint8_t lead = data[at++];
    if (lead >= 0x80) {
      if (size - at < 5) break;
      class_request(data + at, t, rx);
      at += 5;
      continue;
    }
    size_t len = lead * 4u;
    if (len > size - at) len = size - at;
    // Each packet in a buffer of its own length, so a read past it is caught.
    std::vector<uint8_t> pkt(data + at, data + at + len);
    at += len;
    tmc_transfer probe = t;
    tmc_header_parse(&probe, pkt.data(), pkt.size());
    size_t off = 0, n = 0, cut = 0;
    int hdr = 0;
    size_t done = rx.done;
    tmc_rx_result r = tmc_rx_packet(&rx, &t, pkt.data(), pkt.size(), &off, &n, &cut, &hdr);
    if (off + n > pkt.size() || done + n > sizeof out) __builtin_trap();
    // An empty packet has no buffer at all: nothing to copy.
    if (n) std::memcpy(out + done, pkt.data() + off, n);
    if (r != TMC_RX_MORE) tmc_rx_start(&rx, sizeof out);
  }
  tmc_tx tx;
  tmc_tx_start(&tx, &t, size);
  std::vector<uint8_t> req(TMC_REQ_BUF_LEN);
  size_t total = 0;
  for (;;) {
    size_t dst = 0, src = 0, n = 0;
    size_t len = tmc_tx_next(&tx, req.data(), &dst, &src, &n);
    if (len == 0) break;
    if (len > req.size() || dst + n > len || src + n > size) __builtin_trap();
    if (n) std::memcpy(req.data() + dst, data + src, n);
    total += n;
  }
  if (total != tx.payload) __builtin_trap();
  return 0;
}

// The USB TMC device's handling of what a host sends: the input is cut into bulk-OUT packets (each
// preceded by a length byte) that go through the header parser and the command assembly for a small
// reader, followed by a response laid out for the last reply request seen.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drivers/tmcfunc/tmc_proto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tmc_transfer t{};
  tmc_rx rx;
  uint8_t out[64];
  tmc_rx_start(&rx, sizeof out);
  size_t at = 0;
  while (at < size) {
    size_t len = data[at++] * 4u;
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
    std::memcpy(out + done, pkt.data() + off, n);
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

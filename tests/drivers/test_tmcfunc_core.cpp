// The USB TMC gadget function's logic against a fake controller: what the host sends reaches the
// reader, responses reach the host, class requests, configuration and the failure paths.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "drivers/tmcfunc/tmcfunc_core.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_tmcfunc_core {
namespace {

using bytes = std::vector<uint8_t>;

std::vector<std::string> g_tmc_log;

// User addresses the fake user-copy refuses, as copy_to_user refuses an unmapped one: null (an ioctl's
// argument) and user_fault, a reader's or writer's buffer (a real address: the core offsets into it as into
// any buffer, which on null would be undefined here).
char user_fault[64];
bool unwritable(const void* p)
{
  return p == nullptr ||
         (p >= static_cast<const void*>(user_fault) && p < static_cast<const void*>(user_fault + sizeof user_fault));
}

bool logged(const std::string& text)
{
  for (const std::string& l : g_tmc_log)
    if (l.find(text) != std::string::npos)
      return true;
  return false;
}

// A USB host and controller in one: requests the device queues wait here until the host side
// completes them. Bulk-OUT packets the host sends land in queued bulk-OUT requests; bulk-IN
// requests are taken by the host at once unless `host_reads` is off.
struct fake_usb {
  tmc_core core{};
  tmc_req rx[TMC_RX_REQS]{}, tx[TMC_TX_REQS]{}, intr{};
  uint8_t bufs[TMC_RX_REQS + TMC_TX_REQS + 1][TMC_REQ_BUF_LEN]{};
  std::deque<tmc_req*> queued[TMC_EP_COUNT];
  bool enabled[TMC_EP_COUNT]{};
  int fail_enable = -1;  // this endpoint refuses to be enabled
  bool host_reads = true;
  std::deque<bytes> host_out;  // packets the host has not got rid of yet
  std::vector<bytes> host_in;  // bulk-IN requests the host took
  std::vector<bool> host_in_zero;  // whether each ended with a zero-length packet
  std::vector<bytes> host_intr;
  int locked = 0;
  int connected_attr = -1;
  int notified = 0;
  std::function<void()> during_wait;  // the host's doing while the device waits

  static fake_usb* me(void* ctx) { return static_cast<fake_usb*>(ctx); }

  fake_usb()
  {
    static const tmc_ops ops = {
        [](void* c) { EXPECT_EQ(me(c)->locked++, 0) << "lock taken twice"; },
        [](void* c) { EXPECT_EQ(--me(c)->locked, 0); },
        [](void* c, tmc_ep ep, tmc_req* r) { return me(c)->ep_queue(ep, r); },
        [](void* c, tmc_ep ep, tmc_req* r) { return me(c)->ep_dequeue(ep, r); },
        [](void* c, tmc_ep ep) {
          if (me(c)->fail_enable == ep)
            return -EINVAL;
          me(c)->enabled[ep] = true;
          return 0;
        },
        [](void*, tmc_ep ep) { return ep == TMC_EP_OUT ? "ep1out" : ep == TMC_EP_IN ? "ep2in" : "ep3in"; },
        [](void* c, tmc_ep ep) { me(c)->ep_disable(ep); },
        [](void* c, tmc_wq, bool (*cond)(tmc_core*), unsigned int) -> long { return me(c)->wait(cond); },
        [](void*, tmc_wq) {},
        [](void*, void* dst, const void* src, size_t n) {
          if (unwritable(dst))
            return -EFAULT;
          std::memcpy(dst, src, n);
          return 0;
        },
        [](void*, void* dst, const void* src, size_t n) {
          if (unwritable(src))
            return -EFAULT;
          std::memcpy(dst, src, n);
          return 0;
        },
        [](void* c, int on) { me(c)->connected_attr = on; },
        [](void* c) { me(c)->notified++; },
    };
    tmc_core_init(&core, &ops, this, nullptr);
    int b = 0;
    for (tmc_req& r : rx) {
      r.buf = bufs[b++];
      tmc_core_add_req(&core, TMC_EP_OUT, &r);
    }
    for (tmc_req& r : tx) {
      r.buf = bufs[b++];
      tmc_core_add_req(&core, TMC_EP_IN, &r);
    }
    intr.buf = bufs[b];
    tmc_core_add_req(&core, TMC_EP_INT, &intr);
    g_tmc_log.clear();
  }

  int ep_queue(tmc_ep ep, tmc_req* r)
  {
    EXPECT_EQ(locked, 0) << "queued with the lock held";
    if (!enabled[ep])
      return -ESHUTDOWN;
    queued[ep].push_back(r);
    if (ep == TMC_EP_IN && host_reads)
      take_in();
    if (ep == TMC_EP_INT) {
      host_intr.emplace_back(r->buf, r->buf + r->length);
      queued[ep].pop_back();
      int_complete(&core, r);
    }
    deliver();
    return 0;
  }

  int ep_dequeue(tmc_ep ep, tmc_req* r)
  {
    EXPECT_EQ(locked, 0);
    for (auto it = queued[ep].begin(); it != queued[ep].end(); ++it) {
      if (*it == r) {
        queued[ep].erase(it);
        complete(ep, r, -ECONNRESET, 0);
        return 0;
      }
    }
    return -EINVAL;
  }

  void ep_disable(tmc_ep ep)
  {
    enabled[ep] = false;
    while (!queued[ep].empty()) {
      tmc_req* r = queued[ep].front();
      queued[ep].pop_front();
      complete(ep, r, -ESHUTDOWN, 0);
    }
  }

  void complete(tmc_ep ep, tmc_req* r, int status, uint32_t actual)
  {
    r->status = status;
    r->actual = actual;
    if (ep == TMC_EP_OUT)
      rx_complete(&core, r);
    else if (ep == TMC_EP_IN)
      tx_complete(&core, r);
    else
      int_complete(&core, r);
  }

  long wait(bool (*cond)(tmc_core*))
  {
    EXPECT_EQ(locked, 0);
    if (during_wait) {
      auto step = during_wait;
      during_wait = nullptr;
      step();
    }
    deliver();
    return cond(&core) ? 1 : 0;  // nothing more comes: the wait times out
  }

  // ---- host side ----
  void deliver()
  {
    while (!host_out.empty() && !queued[TMC_EP_OUT].empty()) {
      tmc_req* r = queued[TMC_EP_OUT].front();
      queued[TMC_EP_OUT].pop_front();
      bytes p = host_out.front();
      host_out.pop_front();
      std::memcpy(r->buf, p.data(), p.size());
      complete(TMC_EP_OUT, r, 0, uint32_t(p.size()));
    }
  }

  // One bulk-OUT transfer, in packets of at most one request's size.
  void send(const bytes& transfer)
  {
    for (size_t at = 0; at < transfer.size(); at += TMC_REQ_BUF_LEN)
      host_out.emplace_back(transfer.begin() + at,
                            transfer.begin() + std::min(transfer.size(), at + TMC_REQ_BUF_LEN));
    deliver();
  }

  void take_in()
  {
    while (!queued[TMC_EP_IN].empty()) {
      tmc_req* r = queued[TMC_EP_IN].front();
      queued[TMC_EP_IN].pop_front();
      host_in.emplace_back(r->buf, r->buf + r->length);
      host_in_zero.push_back(r->zero);
      complete(TMC_EP_IN, r, 0, r->length);
    }
  }

  void configure()
  {
    ASSERT_EQ(tmc_set_alt(&core, 0, 0), 0);
    ASSERT_EQ(tmc_open(&core), 0);
  }

  // As the module polls: a state not ready yet is looked at again after registering for wake-ups.
  unsigned int poll()
  {
    unsigned int m = tmc_poll(&core);
    return m ? m : tmc_poll_mask(&core);
  }

  std::string read(size_t space = 4096)
  {
    std::string buf(space, '\0');
    long n = tmc_read(&core, &buf[0], space);
    EXPECT_GE(n, 0);
    buf.resize(n < 0 ? 0 : size_t(n));
    return buf;
  }

  int control(uint8_t request, uint16_t value, bytes& reply)
  {
    uint8_t out[TMC_CTRL_REPLY_MAX];
    bool notify = false;
    int n = tmc_class_setup(&core, request, value, out, &notify);
    reply.assign(out, out + (n > 0 ? n : 0));
    if (notify)
      notified++;
    return n;
  }
};

bytes out_transfer(uint8_t tag, const std::string& payload, bool eom)
{
  bytes b(TMC_HEADER_LEN);
  tmc_header_encode(b.data(), TMC_DEV_DEP_MSG_OUT, tag, uint32_t(payload.size()), eom ? TMC_ATTR_EOM : 0, 0);
  b.insert(b.end(), payload.begin(), payload.end());
  b.resize((b.size() + 3) & ~size_t(3), 0);
  return b;
}

bytes reply_request(uint8_t tag, uint32_t size)
{
  bytes b(TMC_HEADER_LEN);
  tmc_header_encode(b.data(), TMC_REQUEST_DEV_DEP_MSG_IN, tag, size, 0, 0);
  return b;
}

uint32_t size_field(const bytes& t)
{
  return t[4] | t[5] << 8 | t[6] << 16 | uint32_t(t[7]) << 24;
}

TEST(TmcFunc, MalformedHeadersAreLoggedAndTheirRequestRecycled)
{
  bytes good = out_transfer(5, "*IDN?\n", true);
  struct row {
    const char* what;
    bytes pkt;
    const char* line;  // nullptr: silent
  } rows[] = {
      {"shorter than a header", bytes(good.begin(), good.begin() + 11), "poll header err, -5"},
      {"b_tag_inv not the complement", [&] { bytes b = good; b[2] = 0; return b; }(), "poll header err, -22"},
      {"VENDOR_SPECIFIC_OUT", [&] { bytes b = good; b[0] = 126; return b; }(), "poll header err, -1"},
      {"TRIGGER", [&] { bytes b = good; b[0] = 128; return b; }(), "poll header err, -1"},
      {"REQUEST_VENDOR_SPECIFIC_IN", [&] { bytes b = good; b[0] = 127; return b; }(), nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fake_usb usb;
    usb.configure();
    EXPECT_EQ(usb.poll(), 0u);
    ASSERT_EQ(usb.queued[TMC_EP_OUT].size(), 1u) << "poll arms one request";
    usb.send(r.pkt);
    EXPECT_EQ(usb.core.state, TMC_STATE_WAIT_MSG);
    EXPECT_TRUE(usb.queued[TMC_EP_OUT].empty());
    if (r.line) {
      EXPECT_TRUE(logged(r.line)) << (g_tmc_log.empty() ? "no log" : g_tmc_log[0]);
    } else {
      EXPECT_TRUE(g_tmc_log.empty()) << g_tmc_log[0];
    }
    // The request came back: the next poll arms it and a good command arrives through it.
    EXPECT_EQ(usb.poll(), 0u);
    usb.send(good);
    EXPECT_EQ(usb.poll(), TMC_POLL_IN);
    EXPECT_EQ(usb.read(), "*IDN?\n");
  }
}

TEST(TmcFunc, SixByteCommandInOnePacketReadsBackExactly)
{
  fake_usb usb;
  usb.configure();
  usb.poll();
  bytes pkt = out_transfer(1, "*RST;\n", true);
  ASSERT_EQ(pkt.size(), 20u);
  usb.send(pkt);
  EXPECT_EQ(usb.poll(), TMC_POLL_IN);
  EXPECT_EQ(usb.read(1 << 20), "*RST;\n");
  EXPECT_EQ(usb.core.state, TMC_STATE_WAIT_MSG);
  EXPECT_EQ(usb.core.rx_size, 6u);
}

TEST(TmcFunc, MessageInTwoTransfersReadsWhole)
{
  fake_usb usb;
  usb.configure();
  usb.poll();
  usb.send(out_transfer(1, "SYST:", false));
  EXPECT_EQ(usb.poll(), TMC_POLL_IN);
  usb.send(out_transfer(2, "ERR?\n", true));  // arrives while the command waits for the reader
  EXPECT_EQ(usb.read(), "SYST:ERR?\n");
}

TEST(TmcFunc, LongCommandOverSeveralPacketsAndTheReplyRequestBehindIt)
{
  fake_usb usb;
  usb.configure();
  usb.poll();
  std::string body(20000, 'q');
  body.back() = '\n';
  usb.send(out_transfer(3, body, true));
  usb.send(reply_request(4, 64));
  EXPECT_EQ(usb.poll(), TMC_POLL_IN);
  EXPECT_EQ(usb.read(1 << 20), body);
  // The host's reply request came in behind the message and is what the state reports now.
  EXPECT_EQ(usb.poll(), TMC_POLL_OUT);
  EXPECT_EQ(usb.core.transfer.tag, 4);
}

TEST(TmcFunc, ResponseLongerThanTheRequestLeavesInPiecesWithEomOnlyOnTheLast)
{
  fake_usb usb;
  usb.configure();
  usb.poll();
  std::string answer(300, 0);
  for (size_t i = 0; i < answer.size(); ++i)
    answer[i] = char('a' + i % 26);
  std::string got;
  size_t pos = 0;
  for (int piece = 0; piece < 3; ++piece) {
    SCOPED_TRACE(piece);
    usb.send(reply_request(uint8_t(7 + piece), 100));
    ASSERT_EQ(usb.poll(), TMC_POLL_OUT);
    EXPECT_EQ(tmc_write(&usb.core, answer.data() + pos, answer.size() - pos), 100);
    ASSERT_EQ(usb.host_in.size(), size_t(piece + 1));
    const bytes& t = usb.host_in.back();
    ASSERT_EQ(t.size(), 112u);
    EXPECT_EQ(t[0], TMC_DEV_DEP_MSG_IN);
    EXPECT_EQ(t[1], 7 + piece);
    EXPECT_EQ(size_field(t), 100u);
    EXPECT_EQ(t[8], piece == 2 ? TMC_ATTR_EOM : 0);
    got.append(t.begin() + TMC_HEADER_LEN, t.end());
    pos += 100;
    EXPECT_EQ(usb.core.state, TMC_STATE_WAIT_MSG);
  }
  EXPECT_EQ(got, answer);
}

// A response longer than one request goes out in several requests of one transfer; a zero-length
// packet after any but the last would end the host's transfer there.
TEST(TmcFunc, ResponseLongerThanOneRequestIsOneTransfer)
{
  fake_usb usb;
  usb.configure();
  usb.poll();
  std::string answer(2 * TMC_REQ_BUF_LEN + 100, 0);
  for (size_t i = 0; i < answer.size(); ++i)
    answer[i] = char('a' + i % 26);
  usb.send(reply_request(9, 1u << 20));
  ASSERT_EQ(usb.poll(), TMC_POLL_OUT);
  EXPECT_EQ(tmc_write(&usb.core, answer.data(), answer.size()), long(answer.size()));
  ASSERT_EQ(usb.host_in.size(), 3u);
  EXPECT_EQ(usb.host_in_zero, (std::vector<bool>{false, false, true}));
  bytes whole;
  for (const bytes& r : usb.host_in)
    whole.insert(whole.end(), r.begin(), r.end());
  EXPECT_EQ(size_field(whole), answer.size());
  EXPECT_EQ(whole[8], TMC_ATTR_EOM);
  EXPECT_EQ(std::string(whole.begin() + TMC_HEADER_LEN, whole.begin() + TMC_HEADER_LEN + answer.size()), answer);
}

TEST(TmcFunc, ClassRepliesOfTheDevice)
{
  fake_usb usb;
  usb.configure();
  bytes reply;
  ASSERT_EQ(usb.control(TMC_REQ_GET_CAPABILITIES, 0, reply), 24);
  EXPECT_EQ(reply, (bytes{1, 0, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x03, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (uint8_t req : {TMC_REQ_INDICATOR_PULSE, TMC_REQ_REN_CONTROL, TMC_REQ_GO_TO_LOCAL, TMC_REQ_LOCAL_LOCKOUT}) {
    EXPECT_EQ(usb.control(req, 1, reply), 1) << int(req);
    EXPECT_EQ(reply, bytes{1});
  }
  EXPECT_EQ(usb.control(99, 0, reply), -EOPNOTSUPP);
}

// The status byte: 0 until the program sets it, then that byte, in the interrupt packet with the
// host's tag; the control reply keeps 0 in its byte field.
TEST(TmcFunc, ReadStatusByteAnswersTheByteSetThroughIoctl)
{
  fake_usb usb;
  usb.configure();
  bytes reply;
  ASSERT_EQ(usb.control(TMC_REQ_READ_STATUS_BYTE, 2, reply), 3);
  EXPECT_EQ(reply, (bytes{1, 2, 0}));
  uint32_t stb = 0x70;
  EXPECT_EQ(tmc_ioctl(&usb.core, TMC_IOCTL_SET_STB, &stb), 0);
  ASSERT_EQ(usb.control(TMC_REQ_READ_STATUS_BYTE, 3, reply), 3);
  EXPECT_EQ(reply, (bytes{1, 3, 0}));
  ASSERT_EQ(usb.host_intr.size(), 2u);
  EXPECT_EQ(usb.host_intr[0], (bytes{0x82, 0x00}));
  EXPECT_EQ(usb.host_intr[1], (bytes{0x83, 0x70}));
  stb = 0x100;
  EXPECT_EQ(tmc_ioctl(&usb.core, TMC_IOCTL_SET_STB, &stb), -EINVAL);
}

TEST(TmcFunc, AbortStatusTable)
{
  struct row {
    const char* what;
    uint8_t request, state, tag;
    bool out_queued, in_queued;
    uint8_t status;
    unsigned int aborts;
  } rows[] = {
      {"OUT: running read, its tag", TMC_REQ_INITIATE_ABORT_BULK_OUT, TMC_STATE_RECVING_MSG, 9, false, false, 0x01,
       TMC_CTRL_ABORT_OUT},
      {"OUT: running read, another tag", TMC_REQ_INITIATE_ABORT_BULK_OUT, TMC_STATE_RECVING_MSG, 8, true, false, 0x81, 0},
      {"OUT: no read, packets waiting", TMC_REQ_INITIATE_ABORT_BULK_OUT, TMC_STATE_GOT_MSG_OUT, 9, true, false, 0x81, 0},
      {"OUT: nothing in flight", TMC_REQ_INITIATE_ABORT_BULK_OUT, TMC_STATE_WAIT_MSG, 9, false, true, 0x80, 0},
      {"IN: running write, its tag", TMC_REQ_INITIATE_ABORT_BULK_IN, TMC_STATE_SENDING_MSG, 9, false, true, 0x01,
       TMC_CTRL_ABORT_IN},
      {"IN: running write, another tag", TMC_REQ_INITIATE_ABORT_BULK_IN, TMC_STATE_SENDING_MSG, 7, false, true, 0x81, 0},
      {"IN: no write, requests queued", TMC_REQ_INITIATE_ABORT_BULK_IN, TMC_STATE_WAIT_MSG, 9, false, true, 0x81, 0},
      {"IN: nothing in flight", TMC_REQ_INITIATE_ABORT_BULK_IN, TMC_STATE_GOT_MSG_REQ_IN, 9, true, false, 0x80, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    tmc_ctrl_view v{r.state, 9, r.out_queued, r.in_queued, 0, 0, 0};
    uint8_t out[TMC_CTRL_REPLY_MAX], intr[2];
    unsigned int eff = 0;
    ASSERT_EQ(tmc_class_reply(&v, r.request, r.tag, out, intr, &eff), 2);
    EXPECT_EQ(out[0], r.status);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(eff & (TMC_CTRL_ABORT_IN | TMC_CTRL_ABORT_OUT), r.aborts);
    EXPECT_TRUE(eff & TMC_CTRL_TO_WAIT);
  }
}

// An abort with the tag of the running read ends it as a failed read; CHECK_ABORT then reports
// success with the bytes delivered.
TEST(TmcFunc, AbortEndsTheRunningRead)
{
  fake_usb usb;
  usb.configure();
  usb.poll();
  usb.send(out_transfer(6, "ABC", false));
  ASSERT_EQ(usb.poll(), TMC_POLL_IN);
  bytes reply;
  usb.during_wait = [&] {
    EXPECT_EQ(usb.control(TMC_REQ_CHECK_ABORT_BULK_OUT_STATUS, 0, reply), 8);
    EXPECT_EQ(reply[0], 0x02) << "pending while the read runs";
    EXPECT_EQ(usb.control(TMC_REQ_INITIATE_ABORT_BULK_OUT, 6, reply), 2);
    EXPECT_EQ(reply, (bytes{0x01, 6}));
  };
  std::string buf(100, '\0');
  EXPECT_EQ(tmc_read(&usb.core, &buf[0], buf.size()), -EHOSTDOWN);
  EXPECT_EQ(usb.core.state, TMC_STATE_WAIT_MSG);
  EXPECT_EQ(usb.control(TMC_REQ_CHECK_ABORT_BULK_OUT_STATUS, 0, reply), 8);
  EXPECT_EQ(reply, (bytes{0x01, 0, 0, 0, 3, 0, 0, 0}));
}

// An abort with the tag of the running write, or a clear, ends it as aborted, whether it came while the
// write was still queueing requests or while the host drained the queued ones, so the program learns
// that the rest of its response is void.
TEST(TmcFunc, AbortOrClearEndsTheRunningWriteAsAborted)
{
  constexpr size_t queueing = (TMC_TX_REQS + 2) * size_t(TMC_REQ_BUF_LEN);
  constexpr size_t draining = 3 * size_t(TMC_REQ_BUF_LEN);
  struct row {
    const char* what;
    uint8_t request;
    size_t length;
    bytes reply;
  } rows[] = {
      {"abort while queueing", TMC_REQ_INITIATE_ABORT_BULK_IN, queueing, {0x01, 5}},
      {"abort while the host drains", TMC_REQ_INITIATE_ABORT_BULK_IN, draining, {0x01, 5}},
      {"clear while queueing", TMC_REQ_INITIATE_CLEAR, queueing, {0x01}},
      {"clear while the host drains", TMC_REQ_INITIATE_CLEAR, draining, {0x01}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fake_usb usb;
    usb.configure();
    usb.poll();
    usb.host_reads = false;
    usb.send(reply_request(5, 1u << 24));
    ASSERT_EQ(usb.poll(), TMC_POLL_OUT);
    bytes reply;
    usb.during_wait = [&] {
      EXPECT_EQ(usb.control(r.request, 5, reply), int(r.reply.size()));
      EXPECT_EQ(reply, r.reply);
      usb.take_in();  // the host reads until the short packet
    };
    std::string answer(r.length, 'x');
    EXPECT_EQ(tmc_write(&usb.core, answer.data(), answer.size()), -ECONNABORTED);
    EXPECT_EQ(usb.core.state, TMC_STATE_WAIT_MSG);
    EXPECT_TRUE(usb.queued[TMC_EP_IN].empty());
  }
}

// A clear drops a command the reader has not taken and any queued response, and only then
// reports success; the next command is read as sent.
TEST(TmcFunc, ClearDropsWhatTheHostSentBefore)
{
  fake_usb usb;
  usb.configure();
  usb.poll();
  usb.send(out_transfer(1, "FIRST?\n", true));
  ASSERT_EQ(usb.poll(), TMC_POLL_IN);
  bytes reply;
  EXPECT_EQ(usb.control(TMC_REQ_INITIATE_CLEAR, 0, reply), 1);
  EXPECT_EQ(reply, bytes{1});
  EXPECT_EQ(usb.control(TMC_REQ_CHECK_CLEAR_STATUS, 0, reply), 2);
  EXPECT_EQ(reply, (bytes{1, 0}));
  EXPECT_EQ(usb.notified, 1);
  EXPECT_EQ(usb.poll(), 0u);
  usb.send(out_transfer(2, "*IDN?\n", true));
  ASSERT_EQ(usb.poll(), TMC_POLL_IN);
  EXPECT_EQ(usb.read(), "*IDN?\n");

  // A response the host has not taken yet is cancelled: pending until then.
  usb.host_reads = false;
  usb.send(reply_request(3, 100));
  ASSERT_EQ(usb.poll(), TMC_POLL_OUT);
  usb.during_wait = [&] {
    EXPECT_EQ(usb.control(TMC_REQ_CHECK_CLEAR_STATUS, 0, reply), 2);
    EXPECT_EQ(reply, (bytes{2, 1})) << "a response is queued";
    EXPECT_EQ(usb.control(TMC_REQ_INITIATE_CLEAR, 0, reply), 1);
  };
  tmc_write(&usb.core, "KRAX\n", 5);
  EXPECT_TRUE(usb.queued[TMC_EP_IN].empty());
  EXPECT_TRUE(usb.host_in.empty());
  EXPECT_EQ(usb.control(TMC_REQ_CHECK_CLEAR_STATUS, 0, reply), 2);
  EXPECT_EQ(reply, (bytes{1, 0}));
}

TEST(TmcFunc, EndpointEnableFailureLeavesItNotConnected)
{
  for (int bad : {TMC_EP_OUT, TMC_EP_IN, TMC_EP_INT}) {
    SCOPED_TRACE(bad);
    fake_usb usb;
    usb.fail_enable = bad;
    EXPECT_EQ(tmc_set_alt(&usb.core, 0, 0), -EINVAL);
    EXPECT_EQ(usb.connected_attr, 0);
    EXPECT_EQ(usb.poll(), TMC_POLL_ERR);
    for (int ep = 0; ep < TMC_EP_COUNT; ++ep)
      EXPECT_FALSE(usb.enabled[ep]) << "endpoint " << ep << " left enabled";
    EXPECT_TRUE(logged("enable ")) << "no log line";
    uint32_t v = 9;
    EXPECT_EQ(tmc_ioctl(&usb.core, TMC_IOCTL_GET_CONNECTED, &v), 0);
    EXPECT_EQ(v, 0u);
  }
  fake_usb usb;
  EXPECT_EQ(tmc_set_alt(&usb.core, 0, 1), -524) << "alternate setting 1";
  EXPECT_NE(usb.connected_attr, 1);
  ASSERT_EQ(tmc_set_alt(&usb.core, 2, 0), 0);
  EXPECT_EQ(usb.connected_attr, 1);
  EXPECT_EQ(usb.core.interface, 2);
  tmc_disable(&usb.core);
  EXPECT_EQ(usb.connected_attr, 0);
  EXPECT_EQ(usb.poll(), TMC_POLL_ERR);
}

// What refuses, and that every failure leaves the state WAIT_MSG for the next poll.
TEST(TmcFunc, Refusals)
{
  fake_usb usb;
  char buf[16];
  EXPECT_EQ(usb.poll(), TMC_POLL_ERR) << "not configured";
  EXPECT_EQ(tmc_read(&usb.core, buf, sizeof buf), -ENOTCONN);
  EXPECT_EQ(tmc_write(&usb.core, buf, sizeof buf), -ENOTCONN);
  usb.configure();
  EXPECT_EQ(tmc_read(&usb.core, buf, 0), -EINVAL);
  EXPECT_EQ(tmc_write(&usb.core, buf, 0), -EINVAL);
  EXPECT_EQ(tmc_open(&usb.core), -EBUSY);
  tmc_realse(&usb.core);
  EXPECT_EQ(tmc_open(&usb.core), 0);

  uint32_t v = 99;
  EXPECT_EQ(tmc_ioctl(&usb.core, TMC_IOCTL_SET_TIMEOUT, &v), -EINVAL);
  v = 100;
  EXPECT_EQ(tmc_ioctl(&usb.core, TMC_IOCTL_SET_TIMEOUT, &v), 0);
  EXPECT_EQ(tmc_ioctl(&usb.core, TMC_IOCTL_GET_TIMEOUT, nullptr), -EFAULT);
  EXPECT_EQ(tmc_ioctl(&usb.core, TMC_IOCTL_SET_TIMEOUT, nullptr), -EFAULT);
  EXPECT_EQ(tmc_ioctl(&usb.core, _IOW('[', 9, int), &v), -EBADRQC);
  EXPECT_TRUE(logged("tmc_ioctl: ERROR cmd=0x40045b09 is invalid"));

  // A message that does not complete in time.
  usb.poll();
  usb.send(out_transfer(1, "PART", false));
  ASSERT_EQ(usb.poll(), TMC_POLL_IN);
  EXPECT_EQ(tmc_read(&usb.core, buf, sizeof buf), -EHOSTDOWN);
  EXPECT_EQ(usb.core.state, TMC_STATE_WAIT_MSG);
  EXPECT_TRUE(logged("Get rx req faild(-112)"));

  // A reader buffer that cannot be written.
  usb.send(out_transfer(2, "X?\n", true));
  ASSERT_EQ(usb.poll(), TMC_POLL_IN);
  EXPECT_EQ(tmc_read(&usb.core, user_fault, 16), -EFAULT);
  EXPECT_EQ(usb.core.state, TMC_STATE_WAIT_MSG);

  // A host that takes no response: first the flush, then the free requests run out.
  usb.host_reads = false;
  usb.send(reply_request(3, 0x7FFFFFFF));
  ASSERT_EQ(usb.poll(), TMC_POLL_OUT);
  EXPECT_EQ(tmc_write(&usb.core, "R\n", 2), -ETIMEDOUT);
  EXPECT_TRUE(logged("wait tx_flush_wait faild, 0"));
  EXPECT_EQ(usb.core.state, TMC_STATE_WAIT_MSG);
  std::string big(11 * TMC_REQ_BUF_LEN, 'b');
  EXPECT_EQ(tmc_write(&usb.core, big.data(), big.size()), -ETIMEDOUT);
  EXPECT_TRUE(logged("wait tx request faild, 0"));
  EXPECT_TRUE(usb.queued[TMC_EP_IN].empty()) << "queued transfers cancelled";
  EXPECT_EQ(usb.core.state, TMC_STATE_WAIT_MSG);
  // All requests came back: the whole response goes out once the host reads.
  usb.host_reads = true;
  EXPECT_EQ(tmc_write(&usb.core, big.data(), big.size()), long(big.size()));
  EXPECT_EQ(usb.host_in.size(), 12u);
  EXPECT_EQ(tmc_write(&usb.core, user_fault, 4), -EFAULT);
  EXPECT_EQ(usb.core.state, TMC_STATE_WAIT_MSG);
}

// The reader's buffer is smaller than the command: the rest is cut and the reader is told so.
TEST(TmcFunc, CommandLongerThanTheReaderIsCut)
{
  fake_usb usb;
  usb.configure();
  usb.poll();
  usb.send(out_transfer(1, "0123456789", true));
  ASSERT_EQ(usb.poll(), TMC_POLL_IN);
  EXPECT_EQ(usb.read(4), "0123");
  EXPECT_TRUE(logged("User Buf Not enough, done 0, last 10, this need 10, user has 4"));
  EXPECT_EQ(usb.core.state, TMC_STATE_WAIT_MSG);
}

TEST(TmcFunc, OpenDropsBufferedCommands)
{
  fake_usb usb;
  usb.configure();
  usb.poll();
  usb.send(out_transfer(1, "OLD?\n", true));
  ASSERT_EQ(usb.poll(), TMC_POLL_IN);
  tmc_realse(&usb.core);
  ASSERT_EQ(tmc_open(&usb.core), 0);
  EXPECT_EQ(usb.poll(), 0u);
  EXPECT_EQ(usb.core.current_rx_req, nullptr);
}

}  // namespace

extern "C" void tmcfunc_logf(void*, const char* func, int line, const char* fmt, ...)
{
  char text[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  g_tmc_log.push_back(std::string("[err ") + func + "():" + std::to_string(line) + "]: " + text);
}
}  // namespace test_tmcfunc_core

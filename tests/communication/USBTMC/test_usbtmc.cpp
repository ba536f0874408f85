// The USB TMC transport serving a host-form device that the test drives as the USB host, with the SCPI
// server of the in-process fixture behind it.
#include "communication/USBTMC/usbtmc.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "communication/scpi_adapter.h"
#include "platform/platform.h"
#include "platform/tmc_device.h"
#include "tests/communication/server_fixture.h"
#include "tests/wait_until.h"

namespace test_usbtmc {
namespace {

using bytes = std::vector<uint8_t>;

// The host form of the device, whose next response can be made to end as the gadget driver ends one
// the host aborted while it went out: the host got the transfer, the write reports the abort.
class abortable_host : public plat::tmc_host {
 public:
  std::atomic<bool> abort_next{false};
  ssize_t write_dev(const void* buf, size_t n) override {
    ssize_t r = tmc_host::write_dev(buf, n);
    return r > 0 && abort_next.exchange(false) ? -ECONNABORTED : r;
  }
};

std::string g_root;
abortable_host* g_dev = nullptr;
uint8_t g_tag = 0;

uint8_t next_tag() { return ++g_tag == 0 ? ++g_tag : g_tag; }

// A host message: DEV_DEP_MSG_OUT with the text, EOM set, padded to 4 bytes.
bytes command(const std::string& text) {
  bytes b(TMC_HEADER_LEN);
  tmc_header_encode(b.data(), TMC_DEV_DEP_MSG_OUT, next_tag(), uint32_t(text.size()), TMC_ATTR_EOM, 0);
  b.insert(b.end(), text.begin(), text.end());
  b.resize((b.size() + 3) & ~size_t(3), 0);
  return b;
}

bytes request(uint32_t max) {
  bytes b(TMC_HEADER_LEN);
  tmc_header_encode(b.data(), TMC_REQUEST_DEV_DEP_MSG_IN, next_tag(), max, 0, 0);
  return b;
}

struct piece {
  std::string text;
  bool eom = false;
  bool got = false;
};

// One reply request and the transfer that answers it (awaited for the suite's scaled bound unless a short
// timeout_ms looks for a transfer that should not come).
piece ask(uint32_t max, int timeout_ms = test_wait::ms(5000)) {
  piece p;
  EXPECT_EQ(g_dev->usb_out(request(max)), 0);
  bytes t;
  if (!g_dev->usb_in(t, timeout_ms)) return p;
  p.got = true;
  uint32_t n = t[4] | t[5] << 8 | t[6] << 16 | uint32_t(t[7]) << 24;
  EXPECT_LE(TMC_HEADER_LEN + n, t.size());
  p.text.assign(t.begin() + TMC_HEADER_LEN, t.begin() + TMC_HEADER_LEN + n);
  p.eom = t[8] & TMC_ATTR_EOM;
  return p;
}

std::string query(const std::string& text) {
  EXPECT_EQ(g_dev->usb_out(command(text)), 0);
  piece p = ask(1 << 20);
  EXPECT_TRUE(p.eom);
  return p.text;
}

// The status byte a READ_STATUS_BYTE request reads, once it equals want (bounded wait).
int status_byte_until(int want) {
  int got = -1;
  (void)test_wait::until([&] {
    bytes reply, intr;
    EXPECT_EQ(g_dev->usb_control(TMC_REQ_READ_STATUS_BYTE, 0x11, reply), 0);
    EXPECT_TRUE(g_dev->usb_interrupt(intr, test_wait::ms(1000)));
    got = intr.size() == 2 ? intr[1] : -1;
    return got == want;
  }, 2000);
  return got;
}

bool wire_state_until(int want) {
  return test_wait::until([want] { return adpt_tmc_wire_state() == want; }, 5000);
}

class UsbTmc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (g_dev) return;
    char tmpl[] = "/tmp/krax-usbtmc-XXXXXX";
    g_root = mkdtemp(tmpl);
    plat::set_root(g_root + "/target");
    g_dev = new abortable_host;  // lives as long as the transport's thread
    usbtmc::options o;
    o.device = g_dev;
    o.start_ms = 0;
    o.retry_ms = 20;
    o.no_host_ms = 10;
    o.poll_ms = 50;
    usbtmc::set_options(o);
    srv_test::start_instrument();
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(g_root); }
  void SetUp() override {
    g_dev->usb_configure(true);
    ASSERT_TRUE(wire_state_until(1));
  }
};

TEST_F(UsbTmc, QueryWithoutLineFeedInOnePacket) {
  bytes pkt = command("*IDN?");
  ASSERT_EQ(pkt.size(), 20u);
  ASSERT_EQ(g_dev->usb_out(pkt), 0);
  piece p = ask(4096);
  ASSERT_TRUE(p.got);
  EXPECT_EQ(p.text, "ORVELDYNE,KRX-TEST,SN0042,1.2.3\r\n");
  EXPECT_TRUE(p.eom);
}

TEST_F(UsbTmc, ReplyInPiecesOfTheRequestedSize) {
  ASSERT_EQ(g_dev->usb_out(command("*IDN?\n")), 0);
  std::string whole;
  std::vector<bool> eoms;
  for (int i = 0; i < 10; ++i) {
    piece p = ask(10);
    ASSERT_TRUE(p.got) << i;
    whole += p.text;
    eoms.push_back(p.eom);
    if (p.eom) break;
    EXPECT_EQ(p.text.size(), 10u);
  }
  EXPECT_EQ(whole, "ORVELDYNE,KRX-TEST,SN0042,1.2.3\r\n");
  EXPECT_EQ(eoms, (std::vector<bool>{false, false, false, true}));
}

TEST_F(UsbTmc, LargeReplyOverSeveralRequests) {
  ASSERT_EQ(g_dev->usb_out(command("SYST:TEST:BLOC?\n")), 0);
  std::string whole;
  for (int i = 0; i < 100; ++i) {
    piece p = ask(1 << 20);
    ASSERT_TRUE(p.got) << i;
    whole += p.text;
    if (p.eom) break;
  }
  EXPECT_EQ(whole.size(), std::string("#74000000").size() + srv_test::kBlockSize + 2);
  EXPECT_TRUE(whole == srv_test::block_answer());
}

// What the host aborted of a reply never reaches a later request; the next command is answered as usual.
TEST_F(UsbTmc, AbortedReplyIsDropped) {
  ASSERT_EQ(g_dev->usb_out(command("SYST:TEST:BLOC?\n")), 0);
  g_dev->abort_next = true;
  piece first = ask(100);
  ASSERT_TRUE(first.got);
  EXPECT_EQ(first.text.compare(0, 9, "#74000000"), 0);
  EXPECT_FALSE(ask(100, 300).got) << "the aborted reply went on";
  EXPECT_EQ(query("SYST:TEST:ECHO? 7\n"), "7\r\n");
}

// A host whose read of a deferred answer times out stops asking for it, by aborting its request or by
// sending a new command: the transport drops that reply, so the answer is never run and the restart asked
// for it is left to nobody. The READ the host asks again asks for a restart of its own at once and is
// answered after it.
TEST_F(UsbTmc, AReplyTheHostStoppedWaitingForIsDropped) {
  struct release_scope {
    ~release_scope() { srv_test::hold_engine(false); }
  } release;
  for (const bool aborts : {true, false}) {
    SCOPED_TRACE(aborts ? "the request aborted" : "a new command sent");
    srv_test::take_restarts();
    int restarts = 0;
    auto restarts_seen = [&restarts] { return restarts += srv_test::take_restarts(); };
    srv_test::hold_engine(true);
    const int answers = srv_test::read_answers();
    ASSERT_EQ(g_dev->usb_out(command("READ:TEST?\n")), 0);
    ASSERT_TRUE(test_wait::until([&] { return restarts_seen() == 1; }, 5000)) << "the engine holds no restart";
    EXPECT_FALSE(ask(1 << 20, 300).got);  // the host's read times out
    if (aborts) {
      bytes reply;
      ASSERT_EQ(g_dev->usb_control(TMC_REQ_INITIATE_ABORT_BULK_IN, g_tag, reply), 0);
    }
    ASSERT_EQ(g_dev->usb_out(command("READ:TEST?\n")), 0);
    EXPECT_TRUE(test_wait::until([] { return srv_test::tasks_queued() == 1 && srv_test::restarts_queued() == 1; }, 5000))
        << "tasks " << srv_test::tasks_queued() << ", restarts asked for " << srv_test::restarts_queued();
    srv_test::hold_engine(false);
    EXPECT_EQ(ask(1 << 20).text, std::to_string(answers) + "\r\n");
    EXPECT_TRUE(test_wait::until([&] { return restarts_seen() == 2 && srv_test::engine_idle(); }, 5000)) << restarts;
    EXPECT_EQ(srv_test::read_answers(), answers + 1);
  }
  EXPECT_EQ(query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

TEST_F(UsbTmc, CarriageReturnEndsACommand) {
  ASSERT_EQ(g_dev->usb_out(command("*ESE 16\r")), 0);
  EXPECT_EQ(query("*ESE?\n"), "16\r\n");
}

TEST_F(UsbTmc, RequestAfterACommandWithoutOutputGetsNothing) {
  ASSERT_EQ(g_dev->usb_out(command("*CLS\n")), 0);
  EXPECT_FALSE(ask(100, 300).got);
  EXPECT_EQ(query("*ESE?"), "16\r\n");
}

TEST_F(UsbTmc, StatusByteFollowsEachCommand) {
  ASSERT_EQ(g_dev->usb_out(command("*CLS")), 0);
  EXPECT_EQ(status_byte_until(0), 0);
  ASSERT_EQ(g_dev->usb_out(command("*ESE 32;*SRE 32")), 0);
  ASSERT_EQ(g_dev->usb_out(command("NO:SUCH:HEADER")), 0);
  EXPECT_EQ(status_byte_until(4 | 32 | 64), 4 | 32 | 64);
  EXPECT_EQ(query("SYST:ERR?"), "-113,\"Undefined header\"\r\n");
  ASSERT_EQ(g_dev->usb_out(command("*CLS;*SRE 0;*ESE 0")), 0);
  EXPECT_EQ(status_byte_until(0), 0);
}

TEST_F(UsbTmc, LinkStateFollowsTheHost) {
  g_dev->usb_configure(false);
  EXPECT_TRUE(wire_state_until(0));
  g_dev->usb_configure(true);
  EXPECT_TRUE(wire_state_until(1));
  EXPECT_EQ(query("*ESE?"), "0\r\n");
}

// The gadget script gets the model and serial number as single arguments, whatever they hold.
TEST_F(UsbTmc, GadgetScriptGetsModelAndSerialWhole) {
  std::string script = plat::path("/usr/sbin/cfg_tmc.sh");
  std::filesystem::create_directories(plat::path("/usr/sbin"));
  std::ofstream(script) << "#!/bin/sh\n";
  EXPECT_EQ(usbtmc::configure_gadget("KRX 9;reboot", "SN $(x)"), 0);
  std::ifstream log(plat::path("/var/log/commands.log"));
  std::stringstream s;
  s << log.rdbuf();
  EXPECT_NE(s.str().find("/usr/sbin/cfg_tmc.sh -r -p \"KRX 9;reboot\" -s \"SN $(x)\"\n"), std::string::npos)
      << s.str();
  std::filesystem::remove(script);
  EXPECT_EQ(usbtmc::configure_gadget("M", "S"), -2);
}

}  // namespace
}  // namespace test_usbtmc

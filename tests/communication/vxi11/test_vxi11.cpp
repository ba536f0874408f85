// The VXI-11 service and the carrier watcher in process: the simulated eth0 decides when the programs
// are registered, and a libtirpc client reads a large reply in small requests as VISA libraries do.
#include "communication/vxi11/vxi11.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "communication/USBTMC/usbtmc.h"
#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "communication/vxi11/vxi11_rpc.h"
#include "communication/web/web_json.h"
#include "communication/web/web_server.h"
#include "hardware/dev_net.h"
#include "hardware/dev_net_port.h"
#include "platform/platform.h"
#include "platform/tmc_device.h"
#include "tests/communication/server_fixture.h"
#include "tests/private_net.h"
#include "tests/wait_until.h"

namespace test_vxi11 {
namespace {

// The programs are registered with (and taken from) the portmapper: a private one where the machine allows
// it, so a krax running meanwhile keeps its registrations.
const bool in_private_net = test_private_net::enter(true);

// The simulated network, counting the carrier reads the watchers make.
struct counting_port : dev_net_sim_port {
  std::atomic<unsigned> carrier_reads{0};
  bool read_file(const std::string& target_path, std::string& text) override {
    if (target_path.find("/operstate") != std::string::npos) carrier_reads++;
    return dev_net_sim_port::read_file(target_path, text);
  }
};

counting_port* g_net = nullptr;
plat::tmc_host* g_usb = nullptr;
std::string g_err_path;
std::string g_root;

// Everything the process wrote to standard error since the suite began.
std::string err_text() {
  std::ifstream f(g_err_path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool registered() {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return pmap_getport(&addr, DEVICE_CORE, 1, IPPROTO_TCP) != 0;
}

void set_carrier(bool up) {
  auto eth = g_net->get("eth0");
  eth.operstate = up ? "up" : "down";
  g_net->set("eth0", eth);
}

class Vxi11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (g_net) return;
    for (rpcprog_t prog : {DEVICE_CORE, DEVICE_ASYNC, DEVICE_INTR}) pmap_unset(prog, 1);
    char tmpl[] = "/tmp/krax-vxi11-err-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    g_err_path = tmpl;
    fflush(stderr);
    dup2(fd, STDERR_FILENO);
    close(fd);
    char root[] = "/tmp/krax-vxi11-XXXXXX";
    g_root = mkdtemp(root);
    plat::set_root(g_root + "/target");
    g_usb = new plat::tmc_host;  // the USB TMC transport's device, played from its USB side
    usbtmc::options o;
    o.device = g_usb;
    o.start_ms = 0;
    o.retry_ms = 20;
    o.no_host_ms = 10;
    o.poll_ms = 50;
    usbtmc::set_options(o);
    g_net = new counting_port;  // the service threads read it for the rest of the run
    dev_net::set_port(g_net);
    dev_net::init();
    set_carrier(false);
    srv_test::start_instrument();
  }
  static void TearDownTestSuite() {
    unlink(g_err_path.c_str());
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
    for (rpcprog_t prog : {DEVICE_CORE, DEVICE_ASYNC, DEVICE_INTR}) pmap_unset(prog, 1);
  }
};

struct client {
  CLIENT* cl = nullptr;
  // How long a call's answer is awaited: by default longer than the longest I/O time-out the calls give the
  // service.
  int call_wait_ms = test_wait::ms(15000);
  client() { cl = clnt_create("127.0.0.1", DEVICE_CORE, 1, "tcp"); }
  ~client() {
    if (cl) clnt_destroy(cl);
  }
  template <class A, class R>
  enum clnt_stat call(u_long proc, xdrproc_t xa, A* a, xdrproc_t xr, R* r) {
    const int wait_ms = call_wait_ms;
    timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
    return clnt_call(cl, proc, xa, reinterpret_cast<caddr_t>(a), xr, reinterpret_cast<caddr_t>(r), tv);
  }
  long link(const char* name) {
    Create_LinkParms p{};
    p.device = const_cast<char*>(name);
    Create_LinkResp r{};
    if (call(create_link, (xdrproc_t)xdr_Create_LinkParms, &p, (xdrproc_t)xdr_Create_LinkResp, &r) != RPC_SUCCESS)
      return -1;
    return r.error == 0 ? r.lid : -r.error;
  }
  // end: the last piece of the message (the END flag).
  long write(const std::string& text, bool end = true) {
    Device_WriteParms p{};
    p.lid = vxi11::kLink;
    p.io_timeout = test_wait::ms(2000);
    p.flags = end ? vxi11::kFlagEnd : 0;
    p.data.data_len = static_cast<u_int>(text.size());
    p.data.data_val = const_cast<char*>(text.data());
    Device_WriteResp r{};
    if (call(device_write, (xdrproc_t)xdr_Device_WriteParms, &p, (xdrproc_t)xdr_Device_WriteResp, &r) != RPC_SUCCESS)
      return -1;
    return r.error;
  }
  // One read of the reply: its text, or "<error n>" / "<rpc failed>"; *reason: the read's reason. A reply
  // awaited is given the suite's scaled bound; a short io_timeout as written looks for one that should not come.
  std::string read(unsigned long io_timeout = test_wait::ms(10000), unsigned long request = 1 << 20,
                   long* reason = nullptr) {
    Device_ReadParms p{};
    p.lid = vxi11::kLink;
    p.requestSize = request;
    p.io_timeout = io_timeout;
    Device_ReadResp r{};
    if (call(device_read, (xdrproc_t)xdr_Device_ReadParms, &p, (xdrproc_t)xdr_Device_ReadResp, &r) != RPC_SUCCESS)
      return "<rpc failed>";
    if (reason) *reason = r.reason;
    std::string text = r.error ? "<error " + std::to_string(r.error) + ">" : std::string(r.data.data_val, r.data.data_len);
    xdr_free((xdrproc_t)xdr_Device_ReadResp, reinterpret_cast<char*>(&r));
    return text;
  }
  std::string query(const std::string& text) {
    long error = write(text);
    return error ? "<write error " + std::to_string(error) + ">" : read();
  }
  // Destroys the link (the call destroy_link).
  long unlink() {
    Device_Link lid = vxi11::kLink;
    Device_Error err{};
    if (call(destroy_link, (xdrproc_t)xdr_Device_Link, &lid, (xdrproc_t)xdr_Device_Error, &err) != RPC_SUCCESS) return -1;
    return err.error;
  }
};

// The USB host's side: one command transfer, and the reply requests that answer it.
uint8_t g_usb_tag = 100;
uint8_t usb_tag() { return ++g_usb_tag == 0 ? ++g_usb_tag : g_usb_tag; }
bool usb_write(const std::string& text) {
  std::vector<uint8_t> cmd(TMC_HEADER_LEN);
  tmc_header_encode(cmd.data(), TMC_DEV_DEP_MSG_OUT, usb_tag(), uint32_t(text.size()), TMC_ATTR_EOM, 0);
  cmd.insert(cmd.end(), text.begin(), text.end());
  cmd.resize((cmd.size() + 3) & ~size_t(3));
  return g_usb->usb_out(cmd) == 0;
}
// One reply request of up to max bytes: the text of the transfer that answers it, or "<none>".
std::string usb_read(uint32_t max = 1 << 20, int timeout_ms = test_wait::ms(15000)) {
  std::vector<uint8_t> req(TMC_HEADER_LEN), in;
  tmc_header_encode(req.data(), TMC_REQUEST_DEV_DEP_MSG_IN, usb_tag(), max, 0, 0);
  if (g_usb->usb_out(req) != 0 || !g_usb->usb_in(in, timeout_ms) || in.size() < TMC_HEADER_LEN) return "<none>";
  uint32_t n = in[4] | in[5] << 8 | in[6] << 16 | uint32_t(in[7]) << 24;
  return std::string(in.begin() + TMC_HEADER_LEN, in.begin() + TMC_HEADER_LEN + std::min<size_t>(n, in.size() - TMC_HEADER_LEN));
}
std::string usb_query(const std::string& text) { return usb_write(text) ? usb_read() : "<write failed>"; }

void usb_up() {
  g_usb->usb_configure(true);
  ASSERT_TRUE(test_wait::until([] { return adpt_tmc_wire_state() == 1; }, 5000));
}

TEST_F(Vxi11, ServiceStartsWithTheCarrierAndOutlivesIt) {
  // After a few looks of the watchers without carrier nothing is registered.
  const unsigned looked = g_net->carrier_reads.load();
  ASSERT_TRUE(test_wait::until([looked] { return g_net->carrier_reads.load() >= looked + 4; }, 10000));
  EXPECT_FALSE(registered());
  EXPECT_EQ(count_of(err_text(), "~disconnect->connect"), 0u);

  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  ASSERT_TRUE(test_wait::until([] { return count_of(err_text(), "~disconnect->connect") > 0; }, 10000));
  EXPECT_EQ(scpi_device_status(SCPI_LXI_ID), 0);

  set_carrier(false);
  ASSERT_TRUE(test_wait::until([] { return count_of(err_text(), "~connect->disconnect") > 0; }, 10000));
  EXPECT_NE(scpi_device_status(SCPI_LXI_ID), 0);
  client c;
  ASSERT_NE(c.cl, nullptr);
  EXPECT_EQ(c.link("inst0"), vxi11::kLink);
  std::string err = err_text();
  EXPECT_EQ(count_of(err, "~disconnect->connect"), 1u) << err;
  EXPECT_EQ(count_of(err, "~connect->disconnect"), 1u) << err;
  set_carrier(true);
}

// A reply of 4,000,000 bytes arrives whole and in order, REQCNT on every piece but the last, whether a
// client asks for small pieces, as VISA libraries do, for pieces that divide nothing in it, or for more
// than a piece may carry.
TEST_F(Vxi11, LargeReplyInPieces) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  client c;
  ASSERT_NE(c.cl, nullptr);
  ASSERT_EQ(c.link("inst0"), vxi11::kLink);
  const std::string expected = srv_test::block_answer();
  for (unsigned long request : {20480ul, 65539ul, 8ul << 20}) {
    SCOPED_TRACE(request);
    ASSERT_EQ(c.write("SYST:TEST:BLOC?"), 0);
    std::string whole;
    int reqcnt = 0, pieces = 0;
    size_t largest = 0;
    for (;;) {
      Device_ReadParms p{};
      p.lid = vxi11::kLink;
      p.requestSize = request;
      p.io_timeout = test_wait::ms(5000);
      Device_ReadResp r{};
      ASSERT_EQ(c.call(device_read, (xdrproc_t)xdr_Device_ReadParms, &p, (xdrproc_t)xdr_Device_ReadResp, &r),
                RPC_SUCCESS);
      ASSERT_EQ(r.error, 0) << pieces;
      whole.append(r.data.data_val, r.data.data_len);
      largest = std::max<size_t>(largest, r.data.data_len);
      long reason = r.reason;
      xdr_free((xdrproc_t)xdr_Device_ReadResp, reinterpret_cast<char*>(&r));
      ++pieces;
      if (reason == vxi11::kReasonEnd) break;
      ASSERT_EQ(reason, vxi11::kReasonReqCnt);
      ++reqcnt;
    }
    EXPECT_EQ(whole.size(), expected.size());
    EXPECT_TRUE(whole == expected);
    EXPECT_EQ(reqcnt, pieces - 1);
    EXPECT_EQ(largest, std::min<size_t>(request, vxi11::kMaxRecvSize));
  }
}

// A reply left part-read goes with a device clear or the client's next command: what follows is never
// the rest of it.
TEST_F(Vxi11, APartReadReplyEndsWithAClearOrTheNextCommand) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  client c;
  ASSERT_EQ(c.link("inst0"), vxi11::kLink);
  const std::string expected = srv_test::block_answer();
  long reason = 0;
  ASSERT_EQ(c.write("SYST:TEST:BLOC?"), 0);
  EXPECT_EQ(c.read(test_wait::ms(10000), 1000, &reason), expected.substr(0, 1000));
  EXPECT_EQ(reason, vxi11::kReasonReqCnt);
  Device_GenericParms g{};
  g.lid = vxi11::kLink;
  Device_Error err{};
  ASSERT_EQ(c.call(device_clear, (xdrproc_t)xdr_Device_GenericParms, &g, (xdrproc_t)xdr_Device_Error, &err),
            RPC_SUCCESS);
  EXPECT_EQ(c.read(200), "<error 15>");

  ASSERT_EQ(c.write("SYST:TEST:BLOC?"), 0);
  EXPECT_EQ(c.read(test_wait::ms(10000), 3000, &reason), expected.substr(0, 3000));
  EXPECT_EQ(c.query("SYST:TEST:ECHO? 5"), "5\r\n");
  EXPECT_EQ(c.read(200), "<error 15>");
}

// Clients of the three transports at once each get their own answers.
TEST_F(Vxi11, TcpVxi11AndUsbClientsAtOnce) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  g_usb->usb_configure(true);
  ASSERT_TRUE(test_wait::until([] { return adpt_tmc_wire_state() == 1; }, 5000));
  constexpr int kRounds = 20;
  std::atomic<int> wrong{0};
  std::thread tcp([&] {
    srv_test::client c;
    for (int i = 0; i < kRounds; ++i)
      if (c.query("SYST:TEST:ECHO? " + std::to_string(i) + "\n") != std::to_string(i) + "\r\n") ++wrong;
  });
  std::thread vxi([&] {
    client c;
    if (c.link("inst0") != vxi11::kLink) ++wrong;
    for (int i = 0; i < kRounds; ++i) {
      std::string n = std::to_string(1000 + i);
      if (c.write("SYST:TEST:ECHO? " + n) != 0) ++wrong;
      Device_ReadParms p{};
      p.lid = vxi11::kLink;
      p.requestSize = 1 << 20;
      p.io_timeout = test_wait::ms(5000);
      Device_ReadResp r{};
      if (c.call(device_read, (xdrproc_t)xdr_Device_ReadParms, &p, (xdrproc_t)xdr_Device_ReadResp, &r) != RPC_SUCCESS) {
        ++wrong;
        continue;
      }
      if (std::string(r.data.data_val, r.data.data_len) != n + "\r\n") ++wrong;
      xdr_free((xdrproc_t)xdr_Device_ReadResp, reinterpret_cast<char*>(&r));
    }
  });
  std::thread usb([&] {
    for (int i = 0; i < kRounds; ++i) {
      std::string n = std::to_string(2000 + i);
      std::string text = "SYST:TEST:ECHO? " + n + "\n";
      std::vector<uint8_t> cmd(TMC_HEADER_LEN);
      tmc_header_encode(cmd.data(), TMC_DEV_DEP_MSG_OUT, uint8_t(2 * i + 1), uint32_t(text.size()), TMC_ATTR_EOM, 0);
      cmd.insert(cmd.end(), text.begin(), text.end());
      cmd.resize((cmd.size() + 3) & ~size_t(3));
      std::vector<uint8_t> req(TMC_HEADER_LEN), in;
      tmc_header_encode(req.data(), TMC_REQUEST_DEV_DEP_MSG_IN, uint8_t(2 * i + 2), 4096, 0, 0);
      if (g_usb->usb_out(cmd) != 0 || g_usb->usb_out(req) != 0 || !g_usb->usb_in(in, test_wait::ms(10000))) {
        ++wrong;
        continue;
      }
      if (std::string(in.begin() + TMC_HEADER_LEN, in.begin() + TMC_HEADER_LEN + n.size() + 2) != n + "\r\n")
        ++wrong;
    }
  });
  tcp.join();
  vxi.join();
  usb.join();
  EXPECT_EQ(wrong.load(), 0);
}

// While one command keeps the dispatch thread for 3 s, clients of the three transports query at once: each
// gets exactly its own answers, in order, and the held command's client gets its answer too.
TEST_F(Vxi11, AHeldCommandAndClientsOfEveryTransportEachGetOnlyTheirOwnAnswers) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  usb_up();
  constexpr int kRounds = 4;
  std::vector<std::string> wrong;
  std::mutex wrong_mutex;
  auto check = [&](const std::string& got, const std::string& want) {
    if (got == want) return;
    std::lock_guard<std::mutex> lock(wrong_mutex);
    wrong.push_back(got + " for " + want);
  };
  const int holds = srv_test::holds_started();
  std::thread held([&] {
    srv_test::client c;
    check(c.query("SYST:TEST:HOLD?\n", test_wait::ms(15000)), "held\r\n");
  });
  ASSERT_TRUE(srv_test::wait_holds_started(holds + 1, test_wait::ms(5000)));
  std::thread tcp([&] {
    srv_test::client c;
    for (int i = 0; i < kRounds; ++i) {
      std::string n = std::to_string(3000 + i);
      check(c.query("SYST:TEST:ECHO? " + n + "\n", test_wait::ms(15000)), n + "\r\n");
    }
  });
  std::thread vxi([&] {
    client c;
    check(std::to_string(c.link("inst0")), std::to_string(vxi11::kLink));
    for (int i = 0; i < kRounds; ++i) {
      std::string n = std::to_string(4000 + i);
      check(c.query("SYST:TEST:ECHO? " + n), n + "\r\n");
    }
  });
  std::thread usb([&] {
    for (int i = 0; i < kRounds; ++i) {
      std::string n = std::to_string(5000 + i);
      check(usb_query("SYST:TEST:ECHO? " + n + "\n"), n + "\r\n");
    }
  });
  held.join();
  tcp.join();
  vxi.join();
  usb.join();
  EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

// A message a link sends in pieces is that link's pieces alone: another link's write between them is a
// message of its own.
TEST_F(Vxi11, AnotherLinksWriteNeverJoinsTheMessageALinkSendsInPieces) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  client a, b;
  ASSERT_EQ(a.link("inst0"), vxi11::kLink);
  ASSERT_EQ(b.link("inst0"), vxi11::kLink);
  ASSERT_EQ(a.write("SYST:TEST:ECHO? ", false), 0);
  EXPECT_EQ(b.query("SYST:TEST:ECHO? 5"), "5\r\n");
  ASSERT_EQ(a.write("44\n"), 0);
  EXPECT_EQ(a.read(), "44\r\n");
}

// Two VXI-11 clients that both write before either reads each read their own answer.
TEST_F(Vxi11, TwoVxi11ClientsWritingBeforeReadingEachReadTheirOwn) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  client a, b;
  ASSERT_EQ(a.link("inst0"), vxi11::kLink);
  ASSERT_EQ(b.link("inst0"), vxi11::kLink);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(a.write("SYST:TEST:ECHO? " + std::to_string(10 + i)), 0);
    ASSERT_EQ(b.write("SYST:TEST:ECHO? " + std::to_string(20 + i)), 0);
    EXPECT_EQ(b.read(), std::to_string(20 + i) + "\r\n");
    EXPECT_EQ(a.read(), std::to_string(10 + i) + "\r\n");
  }
}

// A client whose read of a deferred answer times out gives up on it: the read ends with the time-out error
// within the call's io_timeout, so a client that waits a little longer than that for the call (as VISA
// libraries do) gets it, and the link stays usable; the answer is dropped, with no error and no restart of
// its own. The READ it asks next waits, behind the answer another client waits for, for a restart of its
// own and is answered after it.
TEST_F(Vxi11, AReadThatTimedOutCostsNoRestartAndLeavesTheAnswersOfOtherClients) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  usb_up();
  srv_test::take_restarts();
  int restarts = 0;
  auto restarts_seen = [&restarts] { return restarts += srv_test::take_restarts(); };
  srv_test::hold_engine(true);
  uint64_t ran = scpi_status_count();
  ASSERT_TRUE(usb_write("READ:TEST?\n"));  // it asks for the restart, which the engine holds
  ASSERT_TRUE(test_wait::until([ran] { return scpi_status_count() > ran; }, 5000));
  client b;
  ASSERT_EQ(b.link("inst0"), vxi11::kLink);
  ASSERT_EQ(b.write("READ:TEST?;*OPC?"), 0);  // behind the USB host's; the dispatch thread waits for it
  const int io_timeout = test_wait::ms(1000);
  b.call_wait_ms = io_timeout + test_wait::ms(1000);
  EXPECT_EQ(b.read(io_timeout), "<error 15>");  // the client's time-out: it gives up
  b.call_wait_ms = test_wait::ms(15000);
  // The dispatch thread no longer waits for the answer nobody reads: another client is served at once.
  srv_test::client t;
  EXPECT_EQ(t.query("SYST:TEST:ECHO? 62\n"), "62\r\n");
  EXPECT_EQ(b.query("SYST:TEST:ECHO? 61"), "61\r\n");
  ASSERT_EQ(b.write("READ:TEST?"), 0);
  const int answers = srv_test::read_answers();
  srv_test::hold_engine(false);
  EXPECT_EQ(usb_read(), std::to_string(answers) + "\r\n");
  // The READ that timed out never ran: the one asked again is answered after the restart asked for it.
  EXPECT_EQ(b.read(), std::to_string(answers + 1) + "\r\n");
  EXPECT_TRUE(test_wait::until([&] { return restarts_seen() == 2 && srv_test::engine_idle(); }, 10000)) << restarts;
  EXPECT_EQ(srv_test::read_answers(), answers + 2);
  EXPECT_EQ(usb_query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// A READ whose client stopped reading while it still waited its turn (behind a command that holds the
// dispatch thread) asks nothing of the engine when it runs: nobody would read its answer.
TEST_F(Vxi11, AReadWhoseClientLeftBeforeItRanAsksForNoRestart) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  srv_test::take_restarts();
  const int answers = srv_test::read_answers();
  const int holds = srv_test::holds_started();
  std::thread held([] {
    srv_test::client c;
    EXPECT_EQ(c.query("SYST:TEST:HOLD?\n", test_wait::ms(15000)), "held\r\n");
  });
  ASSERT_TRUE(srv_test::wait_holds_started(holds + 1, test_wait::ms(5000)));
  client b;
  ASSERT_EQ(b.link("inst0"), vxi11::kLink);
  const uint64_t ran = scpi_status_count();
  ASSERT_EQ(b.write("READ:TEST?"), 0);
  EXPECT_EQ(b.read(100), "<error 15>");
  held.join();
  ASSERT_TRUE(test_wait::until([ran] { return scpi_status_count() >= ran + 2; }, 5000)) << "the READ did not run";
  EXPECT_TRUE(test_wait::until(srv_test::engine_idle, 5000));
  EXPECT_EQ(srv_test::take_restarts(), 0);
  EXPECT_EQ(srv_test::tasks_queued(), 0);
  EXPECT_EQ(srv_test::read_answers(), answers);
  EXPECT_EQ(b.query("SYST:ERR?"), "0,\"No error\"\r\n");
}

// A client that goes while its read of a deferred answer waits frees the service thread at once, however
// long its io_timeout: the next client is served while the engine still holds the measurement, and the
// answer is dropped, never run and with no error.
TEST_F(Vxi11, AClientGoneWhileItsReadWaitsFreesTheServiceAtOnce) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  scpi_server::set_stall_bound_ms(test_wait::ms(120000));  // nothing gives the READ up meanwhile
  struct restore_scope {
    ~restore_scope() {
      srv_test::hold_engine(false);
      scpi_server::set_stall_bound_ms(0);
    }
  } restore;
  srv_test::hold_engine(true);
  const int answers = srv_test::read_answers();
  {
    client gone;
    ASSERT_EQ(gone.link("inst0"), vxi11::kLink);
    ASSERT_EQ(gone.write("READ:TEST?"), 0);
    ASSERT_TRUE(test_wait::until([] { return srv_test::tasks_queued() == 1; }, 5000));
    gone.call_wait_ms = 300;  // the client stops waiting and goes
    EXPECT_EQ(gone.read(test_wait::ms(60000)), "<rpc failed>");
  }
  client next;
  ASSERT_EQ(next.link("inst0"), vxi11::kLink);
  EXPECT_EQ(next.query("SYST:TEST:ECHO? 85"), "85\r\n");
  EXPECT_TRUE(test_wait::until([] { return srv_test::tasks_queued() == 0; }, 5000));
  srv_test::hold_engine(false);
  EXPECT_TRUE(test_wait::until(srv_test::engine_idle, 5000));
  EXPECT_EQ(srv_test::read_answers(), answers);
  EXPECT_EQ(next.query("SYST:ERR?"), "0,\"No error\"\r\n");
}

// Clients that leave in the middle: a TCP client gone while its command holds the dispatch thread, a
// VXI-11 client gone while its read waits, a USB host aborting a reply. The next client's first answer
// is its own.
TEST_F(Vxi11, ClientsLeavingMidCommandLeaveNothingForTheNext) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  usb_up();
  {
    int holds = srv_test::holds_started();
    {
      srv_test::client gone;
      ASSERT_TRUE(gone.send("SYST:TEST:HOLD?\n"));
      ASSERT_TRUE(srv_test::wait_holds_started(holds + 1, test_wait::ms(5000)));
    }
    client v;
    ASSERT_EQ(v.link("inst0"), vxi11::kLink);
    EXPECT_EQ(v.query("SYST:TEST:ECHO? 71"), "71\r\n");
    EXPECT_EQ(usb_query("SYST:TEST:ECHO? 72\n"), "72\r\n");
    srv_test::client t;
    EXPECT_EQ(t.query("SYST:TEST:ECHO? 73\n", test_wait::ms(10000)), "73\r\n");
  }
  {
    int holds = srv_test::holds_started();
    {
      client gone;
      ASSERT_EQ(gone.link("inst0"), vxi11::kLink);
      ASSERT_EQ(gone.write("SYST:TEST:HOLD?"), 0);
      ASSERT_TRUE(srv_test::wait_holds_started(holds + 1, test_wait::ms(5000)));
      timeval short_wait{0, 300000};
      clnt_control(gone.cl, CLSET_TIMEOUT, reinterpret_cast<char*>(&short_wait));
      EXPECT_EQ(gone.read(), "<rpc failed>");  // the client stops waiting and goes
    }
    client next;
    ASSERT_EQ(next.link("inst0"), vxi11::kLink);
    EXPECT_EQ(next.query("SYST:TEST:ECHO? 81"), "81\r\n");
    // A link destroyed before its reply was read leaves nothing either.
    ASSERT_EQ(next.write("SYST:TEST:ECHO? 82"), 0);
    Device_Link lid = vxi11::kLink;
    Device_Error err{};
    ASSERT_EQ(next.call(destroy_link, (xdrproc_t)xdr_Device_Link, &lid, (xdrproc_t)xdr_Device_Error, &err), RPC_SUCCESS);
    client after;
    ASSERT_EQ(after.link("inst0"), vxi11::kLink);
    EXPECT_EQ(after.read(200), "<error 15>");
    EXPECT_EQ(after.query("SYST:TEST:ECHO? 83"), "83\r\n");
  }
  {
    ASSERT_TRUE(usb_write("SYST:TEST:BLOC?\n"));
    EXPECT_EQ(usb_read(1000).compare(0, 9, "#74000000"), 0);
    std::vector<uint8_t> reply;
    EXPECT_EQ(g_usb->usb_control(TMC_REQ_INITIATE_ABORT_BULK_IN, g_usb_tag, reply), 0);
    EXPECT_EQ(usb_query("SYST:TEST:ECHO? 91\n"), "91\r\n");
    client v;
    ASSERT_EQ(v.link("inst0"), vxi11::kLink);
    EXPECT_EQ(v.query("SYST:TEST:ECHO? 92"), "92\r\n");
  }
}

// ---- file content over every transport ----

// The web service's request handlers without its endpoint: a websocket connection is a web_conn_t that
// onMessage serves, and its end is onClose, as the endpoint calls them.
webServer& web() {
  static webServer* w = new webServer(nullptr, 0, false);
  return *w;
}

enum class via { socket, websocket, vxi11_link, vxi11_conn, usb, usb_broken };
const char* name_of(via v) {
  switch (v) {
    case via::socket: return "socket";
    case via::websocket: return "websocket";
    case via::vxi11_link: return "VXI-11 (link destroyed)";
    case via::vxi11_conn: return "VXI-11 (connection dropped)";
    case via::usb: return "USB TMC";
    case via::usb_broken: return "USB TMC (a transfer broken off)";
  }
  return "?";
}

bool armed() { return scpi_server::pInstance && scpi_server::pInstance->wfile_flag.load() != WF_None; }
bool disarmed() { return !armed(); }

// One client of a transport, sending one message at a time. Leaving ends its connection as its transport
// sees that: a socket closed (or reset), a websocket connection closed, a VXI-11 link destroyed before its
// connection closes or only the connection dropped, the USB host gone from the interface (the next USB client
// is the host configuring it again) or a transfer of the host that breaks off.
class any_client {
 public:
  explicit any_client(via v) : v_(v) {
    switch (v_) {
      case via::socket:
        sock_ = std::make_unique<srv_test::client>();
        break;
      case via::websocket:
        web_.login = true;
        web_.send = [this](const std::string& data, bool) {
          web_replies_.push_back(data);
          return std::string();
        };
        break;
      case via::vxi11_link:
      case via::vxi11_conn:
        vxi_ = std::make_unique<client>();
        ok_ = vxi_->cl && vxi_->link("inst0") == vxi11::kLink;
        break;
      case via::usb:
      case via::usb_broken:
        g_usb->usb_configure(true);
        ok_ = test_wait::until([] { return adpt_tmc_wire_state() == 1; }, 5000);
        break;
    }
  }
  ~any_client() { leave(); }
  any_client(const any_client&) = delete;
  any_client& operator=(const any_client&) = delete;

  bool ok() const { return ok_ && (!sock_ || sock_->connected()); }

  bool send(const std::string& text) {
    switch (v_) {
      case via::socket:
        return sock_->send(text + "\n");
      case via::websocket:
        web_replies_.clear();
        web().onMessage(web_, json_object({{"req_type", "scpi_cmd"}, {"cmd", text}}));
        return true;
      case via::vxi11_link:
      case via::vxi11_conn:
        return vxi_->write(text) == 0;
      case via::usb:
      case via::usb_broken:
        return usb_write(text + "\n");
    }
    return false;
  }

  std::string query(const std::string& text) {
    switch (v_) {
      case via::socket:
        return sock_->query(text + "\n");
      case via::websocket: {
        if (!send(text) || web_replies_.empty()) return "<no reply>";
        rapidjson::Document doc = jsonParser(web_replies_.back().c_str());
        std::string ret;
        return doc.IsObject() && json_get(doc, "ret_str", ret) ? ret : "<" + web_replies_.back() + ">";
      }
      case via::vxi11_link:
      case via::vxi11_conn:
        return vxi_->query(text);
      case via::usb:
      case via::usb_broken:
        return usb_query(text + "\n");
    }
    return "";
  }

  // reset: a socket is closed with a reset rather than an orderly end.
  void leave(bool reset = false) {
    if (left_) return;
    left_ = true;
    switch (v_) {
      case via::socket:
        if (reset) sock_->reset();
        sock_->close();
        break;
      case via::websocket:
        web().onClose(web_);
        break;
      case via::vxi11_link:
        vxi_->unlink();
        vxi_.reset();
        break;
      case via::vxi11_conn:
        vxi_.reset();
        break;
      case via::usb:
        g_usb->usb_configure(false);
        EXPECT_TRUE(test_wait::until([] { return adpt_tmc_wire_state() == 0; }, 5000));
        break;
      case via::usb_broken: {
        // The header announces more than comes: the device's read of the transfer gives up (and the host's
        // next transfer is sent only then, not taken for the rest of this one).
        const auto gave_up = [] {
          size_t n = 0;
          for (const std::string& line : g_usb->log()) n += line.rfind("Get rx req faild", 0) == 0;
          return n;
        };
        const size_t before = gave_up();
        const std::string part = "SYST:TEST:NOTE 1";
        std::vector<uint8_t> cmd(TMC_HEADER_LEN);
        tmc_header_encode(cmd.data(), TMC_DEV_DEP_MSG_OUT, usb_tag(), 1000, TMC_ATTR_EOM, 0);
        cmd.insert(cmd.end(), part.begin(), part.end());
        EXPECT_EQ(g_usb->usb_out(cmd), 0);
        EXPECT_TRUE(test_wait::until([&] { return gave_up() > before; }, 5000));
        break;
      }
    }
  }

 private:
  via v_;
  bool ok_ = true;
  bool left_ = false;
  std::unique_ptr<srv_test::client> sock_;
  web_conn_t web_;
  std::vector<std::string> web_replies_;
  std::unique_ptr<client> vxi_;
};

// Whether the configuration handler was given content since the error text had mark bytes.
bool config_taken_since(size_t mark, const std::string& content) {
  return err_text().find("set system config:" + content, mark) != std::string::npos;
}

const char* const kNoError = "0,\"No error\"\r\n";
const char* const kExecutionError = "-200,\"Execution error\"\r\n";

// File content comes only from the client whose command armed it, whatever the transports of the clients:
// one that arms and leaves leaves nothing armed, and the next client's query, of any transport, is answered;
// while one client's content is awaited, another client's message runs as a command and is answered, and
// another client's arming is refused with -200 while the first client's content, sent in a later message, is
// still taken whole and nothing of it runs.
TEST_F(Vxi11, FileContentComesOnlyFromTheClientThatArmedItOnEveryTransport) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  struct row_t {
    via armer, other;
  } rows[] = {
      {via::socket, via::socket},        {via::socket, via::websocket},    {via::websocket, via::vxi11_conn},
      {via::websocket, via::websocket},  {via::vxi11_link, via::usb},      {via::vxi11_conn, via::vxi11_link},
      {via::usb, via::socket},           {via::usb, via::websocket},       {via::vxi11_conn, via::socket},
      {via::usb_broken, via::vxi11_link},
  };
  int n = 0;
  for (const row_t& r : rows) {
    SCOPED_TRACE(std::string(name_of(r.armer)) + " arms, then " + name_of(r.other));
    srv_test::clear_notes();
    {
      srv_test::client errors;
      ASSERT_EQ(errors.query("*CLS;*OPC?\n"), "1\r\n");
    }
    // Arms and leaves.
    {
      any_client a(r.armer);
      ASSERT_TRUE(a.ok());
      ASSERT_TRUE(a.send(":SYST:CONF"));
      ASSERT_TRUE(test_wait::until(armed, 5000));
      a.leave();
    }
    EXPECT_TRUE(test_wait::until(disarmed, 5000)) << "still armed after its client left";
    for (via v : {r.other, r.armer}) {
      any_client next(v);
      ASSERT_TRUE(next.ok());
      const std::string echo = std::to_string(++n);
      EXPECT_EQ(next.query("SYST:TEST:ECHO? " + echo), echo + "\r\n") << name_of(v);
    }

    // Armed; a stranger's query; a stranger's arming; then the content.
    const size_t mark = err_text().size();
    n += 2;
    const std::string content =
        "SYST:TEST:NOTE " + std::to_string(n - 1) + "\nSYST:TEST:NOTE " + std::to_string(n) + "\n";
    any_client a(r.armer);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(a.send(":SYST:CONF"));
    ASSERT_TRUE(test_wait::until(armed, 5000));
    any_client o(r.other);
    ASSERT_TRUE(o.ok());
    const std::string echo = std::to_string(++n);
    EXPECT_EQ(o.query("SYST:TEST:ECHO? " + echo), echo + "\r\n");
    ASSERT_TRUE(o.send(":SYST:CONF"));
    EXPECT_EQ(o.query("SYST:ERR?"), kExecutionError);
    EXPECT_TRUE(armed());
    ASSERT_TRUE(a.send(content));
    EXPECT_TRUE(test_wait::until([&] { return config_taken_since(mark, content) && disarmed(); }, 5000))
        << "the content was not taken";
    EXPECT_TRUE(srv_test::notes().empty()) << "the content ran as commands";
    EXPECT_EQ(o.query("SYST:ERR?"), kNoError);
    EXPECT_EQ(a.query("SYST:ERR?"), kNoError);
  }
}

// A connection that ends drops only the arming it made: clients of every transport that ask and leave (a
// socket closed and one reset, a websocket, a VXI-11 link destroyed and a connection dropped, the USB host
// gone) leave the socket client's arming in force, and its content is taken as content.
TEST_F(Vxi11, AClientLeavingDropsNoArmingOfAnother) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  srv_test::clear_notes();
  const size_t mark = err_text().size();
  const std::string content = "SYST:TEST:NOTE 71\nSYST:TEST:NOTE 72\n";
  any_client a(via::socket);
  ASSERT_TRUE(a.send(":SYST:CONF"));
  ASSERT_TRUE(test_wait::until(armed, 5000));
  int n = 0;
  for (via v : {via::socket, via::websocket, via::vxi11_link, via::vxi11_conn, via::usb}) {
    for (bool reset : {false, true}) {
      if (reset && v != via::socket) continue;
      SCOPED_TRACE(std::string(name_of(v)) + (reset ? ", reset" : ""));
      any_client b(v);
      ASSERT_TRUE(b.ok());
      const std::string echo = std::to_string(++n);
      EXPECT_EQ(b.query("SYST:TEST:ECHO? " + echo), echo + "\r\n");
      b.leave(reset);
    }
  }
  // The departures are seen to within a moment; none of them disarms.
  EXPECT_FALSE(test_wait::seen_within(disarmed, 300)) << "another client's departure dropped the arming";
  ASSERT_TRUE(a.send(content));
  EXPECT_TRUE(test_wait::until([&] { return config_taken_since(mark, content) && disarmed(); }, 5000))
      << "the content was not taken";
  EXPECT_TRUE(srv_test::notes().empty()) << "the content ran as commands";
  EXPECT_EQ(a.query("SYST:ERR?"), kNoError);
}

}  // namespace
}  // namespace test_vxi11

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
#include <sstream>
#include <string>
#include <thread>

#include "communication/USBTMC/usbtmc.h"
#include "communication/scpi_adapter.h"
#include "communication/vxi11/vxi11_rpc.h"
#include "hardware/dev_net.h"
#include "hardware/dev_net_port.h"
#include "platform/platform.h"
#include "platform/tmc_device.h"
#include "tests/communication/server_fixture.h"
#include "tests/private_net.h"
#include "tests/wait_until.h"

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
  client() { cl = clnt_create("127.0.0.1", DEVICE_CORE, 1, "tcp"); }
  ~client() {
    if (cl) clnt_destroy(cl);
  }
  template <class A, class R>
  enum clnt_stat call(u_long proc, xdrproc_t xa, A* a, xdrproc_t xr, R* r) {
    timeval tv{10, 0};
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
  long write(const std::string& text) {
    Device_WriteParms p{};
    p.lid = vxi11::kLink;
    p.io_timeout = 2000;
    p.flags = vxi11::kFlagEnd;
    p.data.data_len = static_cast<u_int>(text.size());
    p.data.data_val = const_cast<char*>(text.data());
    Device_WriteResp r{};
    if (call(device_write, (xdrproc_t)xdr_Device_WriteParms, &p, (xdrproc_t)xdr_Device_WriteResp, &r) != RPC_SUCCESS)
      return -1;
    return r.error;
  }
};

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

// A reply of 4,000,000 bytes arrives whole, REQCNT on every piece but the last, whether a client asks for
// small pieces, as VISA libraries do, or for more than a piece may carry.
TEST_F(Vxi11, LargeReplyInPieces) {
  set_carrier(true);
  ASSERT_TRUE(test_wait::until(registered, 10000));
  client c;
  ASSERT_NE(c.cl, nullptr);
  ASSERT_EQ(c.link("inst0"), vxi11::kLink);
  for (unsigned long request : {20480ul, 8ul << 20}) {
    SCOPED_TRACE(request);
    ASSERT_EQ(c.write("SYST:TEST:BLOC?"), 0);
    std::string whole;
    int reqcnt = 0, pieces = 0;
    size_t largest = 0;
    for (;;) {
      Device_ReadParms p{};
      p.lid = vxi11::kLink;
      p.requestSize = request;
      p.io_timeout = 5000;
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
    EXPECT_EQ(whole.size(), 9u + srv_test::kBlockSize + 2u);
    EXPECT_EQ(whole.compare(0, 9, "#74000000"), 0);
    EXPECT_EQ(whole.compare(whole.size() - 2, 2, "\r\n"), 0);
    EXPECT_EQ(reqcnt, pieces - 1);
    EXPECT_EQ(largest, std::min<size_t>(request, vxi11::kMaxRecvSize));
  }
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
      p.io_timeout = 5000;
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
      if (g_usb->usb_out(cmd) != 0 || g_usb->usb_out(req) != 0 || !g_usb->usb_in(in, 10000)) {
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

}  // namespace

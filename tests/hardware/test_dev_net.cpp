// Network adapter: default adapter choice, setters in order through the system seam, refused texts,
// the route and DHCP client as argument vectors, and the readers.
#include <net/if.h>
#include <sys/ioctl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hardware/dev_net.h"
#include "hardware/dev_net_port.h"

namespace test_dev_net {
namespace {

// The host simulation, with every request and program recorded in order.
class recording_port : public dev_net_sim_port {
 public:
  std::vector<std::string> calls;

  // Records the four interface-changing requests, each as request name plus interface name such as
  // "SIOCSIFADDR eth0", then forwards every request to the simulation. Reads go through
  // unrecorded, so a test can compare the whole list against the changes it expects.
  int sock_ioctl(int fd, unsigned long request, struct ifreq* ifr) override {
    const char* name = request == SIOCSIFFLAGS     ? "SIOCSIFFLAGS"
                       : request == SIOCSIFADDR    ? "SIOCSIFADDR"
                       : request == SIOCSIFNETMASK ? "SIOCSIFNETMASK"
                       : request == SIOCSIFHWADDR  ? "SIOCSIFHWADDR"
                                                   : nullptr;
    if (name) calls.push_back(std::string(name) + " " + ifr->ifr_name);
    return dev_net_sim_port::sock_ioctl(fd, request, ifr);
  }
  // Joins the arguments with single spaces, which keeps the expected texts readable; argument
  // boundaries are therefore not visible in the recorded line.
  int run(const std::vector<std::string>& argv, const plat::run_opts_t& opts) override {
    std::string line;
    for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
    if (line != "/sbin/ip route") calls.push_back("run " + line);  // the reader is not a change
    return dev_net_sim_port::run(argv, opts);
  }
  int stop(pid_t pid) override {
    calls.push_back("stop " + std::to_string(pid));
    return dev_net_sim_port::stop(pid);
  }
};

class DevNet : public ::testing::Test {
 protected:
  // The port has to be installed before init(), which then reads the simulated interfaces.
  // Clearing the list afterwards leaves each test with only the calls it caused itself.
  void SetUp() override {
    dev_net::set_port(&port_);
    dev_net::init();
    port_.calls.clear();
  }
  // dev_net was handed a plain pointer to port_, so it is detached before the fixture, and port_
  // with it, is destroyed.
  void TearDown() override { dev_net::set_port(nullptr); }

  recording_port port_;
};

TEST_F(DevNet, DefaultAdapterIsEth0WithItsStateRead) {
  dev_net::adapter_t* dft = dev_net::adapter_find("");
  ASSERT_NE(dft, nullptr);
  EXPECT_EQ(dft->name, "eth0");
  EXPECT_EQ(dft->ifaddr, "192.168.20.117");
  EXPECT_EQ(dft->netmask, "255.255.255.0");
  EXPECT_EQ(dft->brdaddr, "192.168.20.255");
  EXPECT_EQ(dft->gateway, "192.168.20.1");
  EXPECT_EQ(dft->hwaddr, "00-0A-35-00-01-22");
  EXPECT_EQ(dft->flagstr, "UP, BOROADCAST, RUNNING, MULTICAST");
  EXPECT_TRUE(dft->enable);
  EXPECT_EQ(dev_net::adapter_find("lo")->flagstr, "UP, LOOPBACK, RUNNING");
  EXPECT_EQ(dev_net::adapter_find("wlan0"), nullptr);
  // The adapter entry holds the hardware address with dashes, while hwaddr_get gives the same
  // bytes with colons.
  EXPECT_EQ(dev_net::hwaddr_get(""), "00:0A:35:00:01:22");
}

// The default falls from eth0 to lo and then to a single made-up entry, so an empty name still
// finds an adapter when no interface is left. init() runs again after each removal, before the
// list is looked at.
TEST_F(DevNet, WithoutEthernetTheLastListedOrAPlaceholderIsTheDefault) {
  port_.remove("eth0");
  dev_net::init();
  EXPECT_EQ(dev_net::adapter_find("")->name, "lo");
  port_.remove("lo");
  dev_net::init();
  ASSERT_EQ(dev_net::net_if_list.size(), 1u);
  EXPECT_EQ(dev_net::adapter_find("")->name, "Ethnet");
  EXPECT_EQ(dev_net::adapter_find("")->ifaddr, "0.0.0.0");
}

TEST_F(DevNet, AddressChangeWritesAddressMaskAndRouteInOrder) {
  ASSERT_EQ(dev_net::ifaddr_set("10.1.2.3", ""), 0);
  EXPECT_EQ(port_.calls, (std::vector<std::string>{"SIOCSIFADDR eth0", "SIOCSIFNETMASK eth0",
                                                   "run /sbin/ip route replace default via 192.168.20.1"}));
  EXPECT_EQ(dev_net::ifaddr_get(""), "10.1.2.3");
  EXPECT_EQ(dev_net::adapter_find("")->ifaddr, "10.1.2.3");

  port_.calls.clear();
  ASSERT_EQ(dev_net::gateway_set("10.1.2.1", ""), 0);
  EXPECT_EQ(port_.calls, (std::vector<std::string>{"run /sbin/ip route replace default via 10.1.2.1"}));
  EXPECT_EQ(dev_net::gateway_get(""), "10.1.2.1");
  ASSERT_EQ(dev_net::netmask_set("255.255.0.0", ""), 0);
  EXPECT_EQ(dev_net::netmask_get(""), "255.255.0.0");
}

TEST_F(DevNet, BadAddressTextsAreRefusedAndNothingChanges) {
  // One text for each kind of mistake: a group above 255, too few groups, nothing at all, extra
  // text after a valid address, shell syntax, a trailing space and letters. A valid beginning is
  // not enough, and -22 is -EINVAL.
  const char* bad[] = {"256.1.1.1", "1.2.3", "", "1.2.3.4; reboot", "$(reboot)", "1.2.3.4 ", "a.b.c.d"};
  for (const char* text : bad) {
    EXPECT_EQ(dev_net::ifaddr_set(text, ""), -22) << text;
    EXPECT_EQ(dev_net::netmask_set(text, ""), -22) << text;
    EXPECT_EQ(dev_net::gateway_set(text, ""), -22) << text;
    EXPECT_EQ(dev_net::addr_check(std::string(text)), -22) << text;
  }
  // The refusal comes before any request or program, so there is nothing to undo.
  EXPECT_TRUE(port_.calls.empty());
  EXPECT_EQ(dev_net::ifaddr_get(""), "192.168.20.117");
  EXPECT_EQ(port_.gateway(), "192.168.20.1");
  EXPECT_EQ(dev_net::addr_check(std::string("0.0.0.0")), 0);
}

TEST_F(DevNet, UnlistedAdapterIsRefused) {
  // The address itself is valid, so -19 (-ENODEV) can only come from the adapter name.
  EXPECT_EQ(dev_net::gateway_set("1.2.3.4", "wlan0"), -19);
  EXPECT_EQ(dev_net::dhcp_enable(true, "wlan0"), -19);
  bool up = false;
  EXPECT_EQ(dev_net::adapter_state(up, "wlan0"), -19);
  EXPECT_TRUE(port_.calls.empty());
}

TEST_F(DevNet, NoDefaultRouteReadsAsZero) {
  port_.set_gateway("");
  EXPECT_EQ(dev_net::gateway_get(""), "0.0.0.0");
}

TEST_F(DevNet, HardwareAddressTexts) {
  // Many Linux drivers refuse a new hardware address while the interface is up, so it is switched
  // off first.
  ASSERT_EQ(dev_net::adapter_set(false, ""), 0);
  EXPECT_EQ(dev_net::hwaddr_set("a:22:33:44:55:66", ""), 0);  // a first group of one digit
  EXPECT_EQ(dev_net::hwaddr_get(""), "0A:22:33:44:55:66");
  EXPECT_EQ(dev_net::hwaddr_set("10:22:33:44:55", ""), -22);
  EXPECT_EQ(dev_net::hwaddr_set("", ""), -22);
  EXPECT_EQ(dev_net::hwaddr_get(""), "0A:22:33:44:55:66");
  EXPECT_EQ(dev_net::hwaddr_get("wlan0"), "0.0.0.0");
}

TEST_F(DevNet, AdapterSwitchIsRecordedAndRead) {
  ASSERT_EQ(dev_net::adapter_set(false, ""), 0);
  // Starts with the opposite of the expected answer, so a reader that leaves the variable alone is
  // noticed.
  bool up = true;
  ASSERT_EQ(dev_net::adapter_state(up, ""), 0);
  EXPECT_FALSE(up);
  EXPECT_FALSE(port_.get("eth0").flags & IFF_UP);
  ASSERT_EQ(dev_net::adapter_set(true, ""), 0);
  ASSERT_EQ(dev_net::adapter_state(up, ""), 0);
  EXPECT_TRUE(up);
}

TEST_F(DevNet, DhcpStartsOneClientAndStopsOnlyIt) {
  ASSERT_EQ(dev_net::dhcp_enable(true, ""), 0);
  // A second enable finds the client running and must not start another; the list still holds one
  // call.
  ASSERT_EQ(dev_net::dhcp_enable(true, ""), 0);
  ASSERT_EQ(port_.calls.size(), 1u);
  EXPECT_EQ(port_.calls[0], "run /sbin/udhcpc -f");
  bool on = false;
  EXPECT_EQ(dev_net::dhcp_state(on, ""), 0);
  EXPECT_TRUE(on);
  EXPECT_TRUE(port_.dhcp_running());
  ASSERT_EQ(dev_net::dhcp_enable(false, ""), 0);
  ASSERT_EQ(port_.calls.size(), 2u);
  // Only the prefix is compared because the process id after it is not fixed by the test.
  EXPECT_EQ(port_.calls[1].compare(0, 5, "stop "), 0);
  EXPECT_FALSE(port_.dhcp_running());
  ASSERT_EQ(dev_net::dhcp_enable(false, ""), 0);
  EXPECT_EQ(port_.calls.size(), 2u);
}

TEST_F(DevNet, WiredStateFollowsOperstate) {
  EXPECT_TRUE(dev_net::wired_state(""));
  auto eth = port_.get("eth0");
  for (const char* state : {"down", "unknown", "dormant"}) {
    eth.operstate = state;
    // eth is a copy, so each new operstate has to be written back before wired_state can see it.
    port_.set("eth0", eth);
    EXPECT_FALSE(dev_net::wired_state("")) << state;
  }
  EXPECT_FALSE(dev_net::wired_state("../../etc"));
  EXPECT_FALSE(dev_net::wired_state("wlan0"));
}

// A colon followed by digits and another colon belongs to the name, as in "eth0:1:", whereas in
// "lo:0 0" the first colon already ends it.
TEST(DevNetParse, InterfaceNamesOfProcLines) {
  struct {
    const char* line;
    const char* name;
  } cases[] = {
      {"  eth0: 1 2 3", "eth0"}, {"lo:0 0", "lo"}, {" eth0:1: 5 6", "eth0:1"}, {"verylonginterfacename0: 1", "verylonginterfacename0"},
  };
  for (const auto& c : cases) {
    std::string name;
    dev_net::read_if_name(name, c.line);
    // IFNAMSIZ is 16 on Linux including the terminator, so the long name is expected cut to 15
    // characters, "verylonginterfa".
    EXPECT_EQ(name, std::string(c.name).substr(0, IFNAMSIZ - 1)) << c.line;
  }
}

}  // namespace
}  // namespace test_dev_net

// The wired network adapter: lists the interfaces once at start-up, picks the default one, and sets and
// reads its state, IPv4 address, netmask, default gateway and hardware address, and the DHCP client.
//
// Every interface-name argument may be empty, meaning the default adapter. Address, mask and gateway
// texts are checked as dotted IPv4 addresses before anything is asked of the system; routes and the
// DHCP client are programs started from argument vectors, and DHCP off ends only the client this
// program started. The records are guarded by one lock; system calls run outside it.
#pragma once

#include <netinet/in.h>

#include <mutex>
#include <string>
#include <vector>

class dev_net_port;

class dev_net {
 public:
  struct adapter_t {
    short flag = 0;            // interface flags as read (IFF_UP, IFF_LOOPBACK, ...)
    std::string flagstr;       // "UP, BOROADCAST, RUNNING, MULTICAST" form
    std::string name = "Ethnet";
    std::string description = "Ethnet";
    std::string ifaddr = "0.0.0.0";
    std::string netmask = "0.0.0.0";
    std::string brdaddr;
    std::string hwaddr = "00:00:00:00:00";
    std::string gateway = "0.0.0.0";
    bool dhcp = false;    // DHCP client requested here
    bool enable = false;  // interface up, as last set or read
  };

  // Scans the interfaces and chooses the default one. Called once at start-up.
  static int init();

  static void adapter_scan(std::vector<adapter_t>& list);
  static int adapter_scan(const std::string& name, adapter_t& rec);  // does nothing; 0
  // The default adapter for an empty name, else the first record of that name; null when none.
  static adapter_t* adapter_find(const std::string& name);
  static void set_default_if(const std::string& name);
  static void update_if(const std::string& name);

  // 0 for a dotted IPv4 address, else logs "Invalid addr" and -22.
  [[nodiscard]] static int addr_check(const std::string& addr);
  [[nodiscard]] static int addr_check(struct in_addr addr);

  // True when the interface's operstate reads "up" (cable and link present).
  static bool wired_state(const std::string& name);

  static int adapter_set(bool up, const std::string& name);
  static int adapter_state(bool& up, const std::string& name);
  static int dhcp_enable(bool on, const std::string& name);
  static int dhcp_state(bool& on, const std::string& name);
  static int ifaddr_set(const std::string& addr, const std::string& name);
  static std::string ifaddr_get(const std::string& name);
  static int netmask_set(const std::string& mask, const std::string& name);
  static std::string netmask_get(const std::string& name);
  static int gateway_set(const std::string& gateway, const std::string& name);
  static std::string gateway_get(const std::string& name);
  static int hwaddr_set(const std::string& mac, const std::string& name);
  static std::string hwaddr_get(const std::string& name);

  static void adapter_print(const std::vector<adapter_t>& list);
  static void adapter_print(const std::string& name);

  static int read_if_list_by_proc(std::vector<std::string>& names);
  // Copies one interface name from a "/proc/net/dev" line into name (at most 15 characters); returns
  // the position after the terminating colon.
  static const char* read_if_name(std::string& name, const char* line);

  // The system the adapter acts on; null restores the simulated one, which serves until the program
  // installs the board's form at start-up.
  static void set_port(dev_net_port* port);

  // Never destroyed: the carrier watchers read them until the program's last moment.
  static std::vector<adapter_t>& net_if_list;
  static adapter_t* net_if_dft;
  static std::mutex& lock;

 private:
  static dev_net_port& port();
  static std::string resolve(const std::string& name);
  static bool in_list(const std::string& name);
  static adapter_t* find_locked(const std::string& name);  // lock held; empty name: the default
  static int addr_put(unsigned long request, const std::string& n, const struct in_addr& a, int& sock);
  static bool record(const std::string& n, std::string adapter_t::*field, const std::string& value,
                     std::string adapter_t::*next, std::string& next_value);
};

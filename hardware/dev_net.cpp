/*
 * Keeps a list of network interfaces with their flags, addresses and gateway, and reads or changes
 * the real settings through a replaceable port that offers socket ioctls, file reads and program
 * runs. init scans the system and picks a default record; later calls mostly turn an empty name
 * into that default, talk to the system without holding the list lock, then take it briefly to
 * update the record. Setting an address goes on to the recorded mask, and setting a mask to the
 * recorded gateway. The list with its default pointer, the port, and the DHCP client's pid each
 * have their own mutex.
 */
#include "hardware/dev_net.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "hardware/dev_net_port.h"
#include "method/diag.h"

// Allocated once and never freed, like the mutex below, so no static destructor runs on them and a
// thread still working during process exit finds them intact.
std::vector<dev_net::adapter_t>& dev_net::net_if_list = *new std::vector<dev_net::adapter_t>;
// Points into net_if_list, so whatever replaces or grows the list must set it again under the same
// lock. Null until init has chosen a record.
dev_net::adapter_t* dev_net::net_if_dft = nullptr;
std::mutex& dev_net::lock = *new std::mutex;

namespace {

const char* const k_proc_net_dev = "/proc/net/dev";
const char* const k_dhcp_client = "/sbin/udhcpc";
const char* const k_ip = "/sbin/ip";

std::mutex g_port_lock;
dev_net_port* g_port = nullptr;
std::mutex g_dhcp_lock;
pid_t g_dhcp_pid = 0;  // the DHCP client this program started, 0 when none (under g_dhcp_lock)

// The simulated system until the program installs the machine's own (on the board), so that nothing
// acts on a real network unless asked to. Never destroyed: threads that poll the link may still run
// while the process ends.
dev_net_port& builtin_port() {
  static dev_net_port* port = new dev_net_sim_port;
  return *port;
}

// The flags, addresses and hardware address share one union inside ifreq, so a kernel answer
// overwrites whatever was there; each new query therefore starts from a cleared request. A name
// longer than 15 characters is cut to leave room for the terminator.
void req_init(struct ifreq& ifr, const std::string& name) {
  std::memset(&ifr, 0, sizeof ifr);
  std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", name.c_str());
}

// Reads the bytes as IPv4 without looking at sa_family, so it fits only answers to the IPv4
// address requests.
std::string sa_text(const struct sockaddr& sa) {
  const auto* in = reinterpret_cast<const struct sockaddr_in*>(&sa);
  char buf[INET_ADDRSTRLEN] = "0.0.0.0";
  inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
  return buf;
}

void sa_set(struct sockaddr& sa, const struct in_addr& addr) {
  auto* in = reinterpret_cast<struct sockaddr_in*>(&sa);
  in->sin_family = AF_INET;
  in->sin_addr = addr;
}

// Six bytes make 17 characters, for example 00-1A-2B-3C-4D-5E with '-' as separator. Reading them
// as unsigned char keeps a byte such as 0xF0 from being sign-extended to FFFFFFF0.
std::string hw_text(const struct sockaddr& sa, char sep) {
  const auto* b = reinterpret_cast<const unsigned char*>(sa.sa_data);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02X%c%02X%c%02X%c%02X%c%02X%c%02X", b[0], sep, b[1], sep, b[2], sep, b[3], sep,
                b[4], sep, b[5]);
  return buf;
}

// Each piece ends in a comma and a space, and the last two characters are cut at the end; as the
// first piece is there for any flags, the cut cannot underflow. Flags 0x49 give "UP, LOOPBACK,
// RUNNING".
std::string flag_text(short flag) {
  std::string s = (flag & IFF_UP) ? "UP, " : "DOWN, ";
  if (flag & IFF_BROADCAST) s += "BOROADCAST, ";
  if (flag & IFF_POINTOPOINT) s += "POINTOPOINT, ";
  if (flag & IFF_LOOPBACK) s += "LOOPBACK, ";
  if (flag & IFF_RUNNING) s += "RUNNING, ";
  if (flag & IFF_MULTICAST) s += "MULTICAST, ";
  s.resize(s.size() - 2);
  return s;
}

// inet_pton accepts only the full form of four decimal parts, so "10.1" and host names are
// refused. A null out checks the text without keeping the result.
bool dotted(const std::string& text, struct in_addr* out) {
  struct in_addr tmp;
  return inet_pton(AF_INET, text.c_str(), out ? out : &tmp) == 1;
}

// An interface name that is safe in a sysfs path and fits a request.
bool if_name_ok(const std::string& name) {
  // IFNAMSIZ counts the terminator, hence the strict comparison: 15 characters at most. Refusing
  // slashes and the dot names keeps the name a single directory entry below /sys/class/net.
  return !name.empty() && name.size() < IFNAMSIZ && name.find('/') == std::string::npos && name != "." &&
         name != "..";
}

}  // namespace

// ---- the seam ---------------------------------------------------------------------------------------

void dev_net::set_port(dev_net_port* p) {
  {
    std::lock_guard<std::mutex> g(g_port_lock);
    g_port = p;
  }
  // The pid came from the previous port's run and means nothing to the new port, so it is
  // forgotten. The two locks are taken one after the other, never nested.
  std::lock_guard<std::mutex> g(g_dhcp_lock);
  g_dhcp_pid = 0;
}

// The lock is released on return, so an installed port must outlive every call still using it. A
// null port selects the built-in one.
dev_net_port& dev_net::port() {
  std::lock_guard<std::mutex> g(g_port_lock);
  return g_port ? *g_port : builtin_port();
}

// ---- records ----------------------------------------------------------------------------------------

std::string dev_net::resolve(const std::string& name) {
  // Returns a copy of the name, so callers can go on to slow system calls without the lock. It
  // takes the lock itself for an empty name, so it must not be called with the lock held:
  // std::mutex is not recursive.
  if (!name.empty()) return name;
  std::lock_guard<std::mutex> g(lock);
  return net_if_dft ? net_if_dft->name : std::string();
}

// The caller holds the lock, and the pointer is good only until the list is next replaced. An
// empty name means the default record, which may be null.
dev_net::adapter_t* dev_net::find_locked(const std::string& name) {
  if (name.empty()) return net_if_dft;
  for (auto& rec : net_if_list)
    if (rec.name == name) return &rec;
  return nullptr;
}

bool dev_net::in_list(const std::string& name) {
  std::lock_guard<std::mutex> g(lock);
  // The empty name is refused first, because find_locked would answer it with the default record.
  return !name.empty() && find_locked(name);
}

dev_net::adapter_t* dev_net::adapter_find(const std::string& name) {
  std::lock_guard<std::mutex> g(lock);
  return find_locked(name);
}

int dev_net::init() {
  std::vector<adapter_t> list;
  // The scan makes ioctls and runs a program for each interface, so it fills a local list and the
  // lock is held only for the swap.
  adapter_scan(list);
  {
    std::lock_guard<std::mutex> g(lock);
    net_if_list = std::move(list);
    // The move releases the old records, so the old default would dangle.
    net_if_dft = nullptr;
  }
  // Called between the two locked sections because it takes the lock itself.
  set_default_if("");
  std::lock_guard<std::mutex> g(lock);
  // Nothing matched, for example when only a loopback without multicast is listed: the last record
  // serves as default. An empty list first gets a blank record, so the default is not null once
  // init returns.
  if (!net_if_dft) {
    if (net_if_list.empty()) {
      LOG_ERR("The Device Has Not Valid ethernet card!\r\n");
      net_if_list.emplace_back();
    }
    net_if_dft = &net_if_list.back();
  }
  return 0;
}

// An empty name picks the first record, in list order, that is eth0 or can multicast; with lo,
// wlan0 (multicast) and eth0 listed, that is wlan0. Without a match the present default stays.
void dev_net::set_default_if(const std::string& name) {
  std::lock_guard<std::mutex> g(lock);
  for (auto& rec : net_if_list) {
    bool match = name.empty() ? (rec.name == "eth0" || (rec.flag & IFF_MULTICAST)) : rec.name == name;
    if (match) {
      net_if_dft = &rec;
      return;
    }
  }
}

void dev_net::update_if(const std::string& name) {
  std::string n = resolve(name);
  if (!in_list(n)) return;
  // The system is asked before locking; the record is then looked up again, since the list may
  // have been replaced meanwhile.
  std::string addr = ifaddr_get(n), mask = netmask_get(n), gw = gateway_get(n);
  std::lock_guard<std::mutex> g(lock);
  if (adapter_t* rec = find_locked(n)) {
    rec->ifaddr = addr;
    rec->netmask = mask;
    rec->gateway = gw;
  }
}

// ---- listing ----------------------------------------------------------------------------------------

const char* dev_net::read_if_name(std::string& name, const char* p) {
  // Returns the position just after the name's colon. "  eth0: 123" gives "eth0". Characters
  // beyond the fifteenth are consumed but not kept.
  name.clear();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  while (*p && !std::isspace(static_cast<unsigned char>(*p))) {
    if (*p == ':') {
      // An alias such as "eth0:1:" keeps its number; the colon after it ends the name.
      const char* q = p + 1;
      while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
      // For "eth0:1: 55" the digits end at another colon, so the name is "eth0:1". For "eth0:1234
      // 0" they end at a space, so they are a counter printed right after the colon and the name
      // is "eth0".
      if (q > p + 1 && *q == ':') {
        for (; p < q && name.size() < IFNAMSIZ - 1; ++p) name += *p;
        p = q;
      }
      ++p;
      break;
    }
    if (name.size() < IFNAMSIZ - 1) name += *p;
    ++p;
  }
  return p;
}

int dev_net::read_if_list_by_proc(std::vector<std::string>& names) {
  std::string text;
  if (!port().read_file(k_proc_net_dev, text)) {
    LOG_ERR("Warning: cannot open %s (%s). Limited output.\n\r\n", k_proc_net_dev, std::strerror(errno));
    return -5;
  }
  std::istringstream in(text);
  std::string line;
  // The first two lines of /proc/net/dev are column headings.
  for (int skip = 0; skip < 2 && std::getline(in, line); ++skip) {
  }
  while (std::getline(in, line)) {
    std::string name;
    read_if_name(name, line.c_str());
    if (!name.empty()) names.push_back(name);
  }
  return 0;
}

void dev_net::adapter_scan(std::vector<adapter_t>& list) {
  list.clear();
  std::vector<std::string> names;
  // The result can be ignored: on failure names stays empty and so does the list.
  read_if_list_by_proc(names);
  dev_net_port& sys = port();
  int fd = sys.sock_open();
  if (fd < 0) return;
  for (const auto& n : names) {
    adapter_t rec;
    rec.name = n;
    struct ifreq ifr;
    req_init(ifr, n);
    // Each query stands alone: one that fails, such as the address of an interface without one,
    // leaves that field at its initial value and the record is still listed.
    if (sys.sock_ioctl(fd, SIOCGIFFLAGS, &ifr) == 0) {
      rec.flag = ifr.ifr_flags;
      rec.flagstr = flag_text(rec.flag);
      rec.enable = (rec.flag & IFF_UP) != 0;
    }
    req_init(ifr, n);
    if (sys.sock_ioctl(fd, SIOCGIFADDR, &ifr) == 0) rec.ifaddr = sa_text(ifr.ifr_addr);
    req_init(ifr, n);
    if (sys.sock_ioctl(fd, SIOCGIFNETMASK, &ifr) == 0) rec.netmask = sa_text(ifr.ifr_netmask);
    req_init(ifr, n);
    if (sys.sock_ioctl(fd, SIOCGIFBRDADDR, &ifr) == 0) rec.brdaddr = sa_text(ifr.ifr_broadaddr);
    req_init(ifr, n);
    if (sys.sock_ioctl(fd, SIOCGIFHWADDR, &ifr) == 0) rec.hwaddr = hw_text(ifr.ifr_hwaddr, '-');
    // gateway_get does not use the name, so every record receives the same system-wide default
    // gateway.
    rec.gateway = gateway_get(n);
    list.push_back(rec);
  }
  sys.sock_close(fd);
}

int dev_net::adapter_scan(const std::string&, adapter_t&) { return 0; }

// ---- checks and link ------------------------------------------------------------------------------

int dev_net::addr_check(const std::string& addr) {
  if (dotted(addr, nullptr)) return 0;
  LOG_ERR("Invalid addr: %s\r\n", addr.c_str());
  return -22;
}

int dev_net::addr_check(struct in_addr addr) {
  char buf[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &addr, buf, sizeof buf) ? 0 : -22;
}

// The kernel writes a single word such as "up", "down" or "unknown". Loopback usually reports
// "unknown" and so counts as not up, as does an unreadable file.
bool dev_net::wired_state(const std::string& name) {
  std::string n = resolve(name);
  if (!if_name_ok(n)) return false;
  std::string text;
  if (!port().read_file("/sys/class/net/" + n + "/operstate", text)) return false;
  return text.find("up") != std::string::npos;
}

// ---- switches -------------------------------------------------------------------------------------

int dev_net::adapter_set(bool up, const std::string& name) {
  std::string n = resolve(name);
  dev_net_port& sys = port();
  int fd = sys.sock_open();
  if (fd < 0) return -19;
  struct ifreq ifr;
  req_init(ifr, n);
  // SIOCSIFFLAGS replaces the whole flag word, so the current flags are read first and only IFF_UP
  // is altered; the answer stays in ifr for the write.
  int ret = sys.sock_ioctl(fd, SIOCGIFFLAGS, &ifr);
  if (ret != 0) {
    LOG_ERR("set <%s> down/up<%d> failed(%d)\r\n", n.c_str(), up, ret);
  } else {
    if (up)
      ifr.ifr_flags |= IFF_UP;
    else
      ifr.ifr_flags &= ~IFF_UP;
    (void)sys.sock_ioctl(fd, SIOCSIFFLAGS, &ifr);
  }
  sys.sock_close(fd);
  std::lock_guard<std::mutex> g(lock);
  if (adapter_t* rec = n.empty() ? nullptr : find_locked(n)) rec->enable = up;
  return ret;
}

// up is written only when the query succeeds, so the caller's value survives an error. A success
// also refreshes the record's enable flag.
int dev_net::adapter_state(bool& up, const std::string& name) {
  std::string n = resolve(name);
  if (!in_list(n)) return -19;
  dev_net_port& sys = port();
  int fd = sys.sock_open();
  if (fd < 0) return -19;
  struct ifreq ifr;
  req_init(ifr, n);
  int ret = sys.sock_ioctl(fd, SIOCGIFFLAGS, &ifr);
  sys.sock_close(fd);
  if (ret == 0) {
    up = (ifr.ifr_flags & IFF_UP) != 0;
    std::lock_guard<std::mutex> g(lock);
    if (adapter_t* rec = find_locked(n)) rec->enable = up;
  }
  return ret;
}

int dev_net::dhcp_enable(bool on, const std::string& name) {
  std::string n = resolve(name);
  if (!in_list(n)) return -19;
  {
    std::lock_guard<std::mutex> g(lock);
    if (adapter_t* rec = find_locked(n)) rec->dhcp = on;
  }
  dev_net_port& sys = port();
  {
    std::lock_guard<std::mutex> g(g_dhcp_lock);
    // There is one client for the whole process, whatever the interface: a second "on" finds the
    // pid set and starts nothing, and "off" ends the client whichever name asked for it.
    if (on && g_dhcp_pid <= 0) {
      // In the foreground, so the PID stays the client's and DHCP off ends exactly it.
      plat::run_opts_t opts;
      opts.wait = false;
      int pid = sys.run({k_dhcp_client, "-f"}, opts);
      // A failed start is stored as 0, so the next "on" tries again.
      g_dhcp_pid = pid > 0 ? pid : 0;
    } else if (!on && g_dhcp_pid > 0) {
      (void)sys.stop(g_dhcp_pid);
      g_dhcp_pid = 0;
    }
  }
  // Runs after both locks are released, so other callers are not held up meanwhile.
  sys.settle(500);
  return 0;
}

// Reports the setting last recorded by dhcp_enable, not whether a client is running. For an
// unlisted name on keeps its value and the result is still 0.
int dev_net::dhcp_state(bool& on, const std::string& name) {
  std::lock_guard<std::mutex> g(lock);
  if (const adapter_t* rec = find_locked(name)) on = rec->dhcp;
  return 0;
}

// ---- addresses ------------------------------------------------------------------------------------

// One address request (SIOCSIFADDR or SIOCSIFNETMASK) on the interface; sock receives the socket's
// result (negative: none). The request's result.
int dev_net::addr_put(unsigned long request, const std::string& n, const struct in_addr& a, int& sock) {
  dev_net_port& sys = port();
  sock = sys.sock_open();
  if (sock < 0) return sock;
  struct ifreq ifr;
  req_init(ifr, n);
  sa_set(ifr.ifr_addr, a);  // the address and the mask share one place in the request
  int ret = sys.sock_ioctl(sock, request, &ifr);
  // sock keeps the number of the closed descriptor; callers may use only its sign, to tell a
  // missing socket from a failed request.
  sys.sock_close(sock);
  return ret;
}

// Records value in the adapter's field and reads the setting that must follow it. False when the
// adapter is not listed.
bool dev_net::record(const std::string& n, std::string adapter_t::*field, const std::string& value,
                     std::string adapter_t::*next, std::string& next_value) {
  std::lock_guard<std::mutex> g(lock);
  adapter_t* rec = find_locked(n);
  if (!rec) return false;
  // ifaddr_set passes ifaddr and netmask here, netmask_set passes netmask and gateway. Writing one
  // and reading the other under a single lock gives a matching pair.
  rec->*field = value;
  next_value = rec->*next;
  return true;
}

// Malformed text is refused before the system is touched. -19 can come after the request
// succeeded, when the interface has no record. Results of the mask and route steps are dropped, so
// 0 speaks for the address alone.
int dev_net::ifaddr_set(const std::string& addr, const std::string& name) {
  std::string n = resolve(name);
  LOG_DBG("Set %s ifaddr: %s\r\n", n.c_str(), addr.c_str());
  struct in_addr a;
  if (!dotted(addr, &a)) {
    LOG_ERR("Invalid addr: %s\r\n", addr.c_str());
    return -22;
  }
  int sock = 0;
  int ret = addr_put(SIOCSIFADDR, n, a, sock);
  // Tested before ret, because addr_put returns the same negative value in both when no socket
  // opens.
  if (sock < 0) {
    LOG_ERR("Failed socket (%d)\r\n", sock);
    return sock;
  }
  if (ret < 0) {
    LOG_ERR("Failed ioctl (%d)\r\n", ret);
    return ret;
  }
  std::string mask;
  if (!record(n, &adapter_t::ifaddr, addr, &adapter_t::netmask, mask)) return -19;
  // A new address drops the kernel's mask and route; both are written again.
  (void)netmask_set(mask, "");
  return 0;
}

// Unlike ifaddr_set, it does not pass on the port's codes: -2 stands for no socket and -5 for a
// refused request.
int dev_net::netmask_set(const std::string& mask, const std::string& name) {
  std::string n = resolve(name);
  LOG_DBG("Set %s netmask: %s\r\n", n.c_str(), mask.c_str());
  struct in_addr a;
  if (!dotted(mask, &a)) {
    LOG_ERR("Invalid addr: %s\r\n", mask.c_str());
    return -22;
  }
  int sock = 0;
  int ret = addr_put(SIOCSIFNETMASK, n, a, sock);
  if (sock < 0) return -2;
  if (ret < 0) return -5;
  std::string gw;
  if (!record(n, &adapter_t::netmask, mask, &adapter_t::gateway, gw)) return -19;
  (void)gateway_set(gw, "");
  return 0;
}

int dev_net::gateway_set(const std::string& gateway, const std::string& name) {
  std::string n = resolve(name);
  if (!in_list(n)) return -19;
  LOG_DBG("Set %s gateway: %s\r\n", n.c_str(), gateway.c_str());
  // The check also ensures that only a plain IPv4 address reaches the argument list, never an
  // option or keyword of the ip tool.
  if (!dotted(gateway, nullptr)) {
    LOG_ERR("Invalid addr: %s\r\n", gateway.c_str());
    return -22;
  }
  // One replacement of the default route: no window without one, and no text for a shell.
  std::vector<std::string> argv = {k_ip, "route", "replace", "default", "via", gateway};
  int ret = port().run(argv, {});
  if (ret < 0) {
    LOG_ERR("%s: error\r\n", plat::argv_text(argv).c_str());
    return ret;
  }
  // Reached only when run reported no error, so a failed change leaves the recorded gateway as it
  // was.
  std::lock_guard<std::mutex> g(lock);
  if (adapter_t* rec = find_locked(n)) rec->gateway = gateway;
  return 0;
}

std::string dev_net::gateway_get(const std::string&) {
  std::string out;
  plat::run_opts_t opts;
  opts.out = &out;
  if (port().run({k_ip, "route"}, opts) < 0) {
    LOG_ERR("popen error\r\n");
    return "0.0.0.0";
  }
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > 511) line.resize(511);
    std::istringstream words(line);
    std::string w1, w2, w3;
    if (!(words >> w1) || w1.compare(0, 7, "default") != 0) continue;
    if (!(words >> w2 >> w3) || w3.size() > 31 || !dotted(w3, nullptr)) return "0.0.0.0";
    return w3;
  }
  return "0.0.0.0";
}

namespace {
std::string addr_get(dev_net_port& sys, unsigned long request, const std::string& n) {
  int fd = sys.sock_open();
  if (fd < 0) return "0.0.0.0";
  struct ifreq ifr;
  req_init(ifr, n);
  int ret = sys.sock_ioctl(fd, request, &ifr);
  sys.sock_close(fd);
  // Reading ifr_addr serves the mask too, since both lie in the same place in the union. An error
  // gives the same text as an unset address, so callers cannot tell them apart.
  return ret == 0 ? sa_text(ifr.ifr_addr) : "0.0.0.0";
}
}  // namespace

std::string dev_net::ifaddr_get(const std::string& name) { return addr_get(port(), SIOCGIFADDR, resolve(name)); }

std::string dev_net::netmask_get(const std::string& name) {
  return addr_get(port(), SIOCGIFNETMASK, resolve(name));
}

int dev_net::hwaddr_set(const std::string& mac, const std::string& name) {
  std::string n = resolve(name);
  unsigned b[6];
  // Fewer than six fields, or the negative result for empty text, is refused. "00:1A:2B:3C:4D:5E"
  // fills b with 0, 26, 43, 60, 77 and 94. The first field has no width limit, so the mask below
  // reduces it to its low byte.
  if (std::sscanf(mac.c_str(), "%x:%02x:%02x:%02x:%02x:%02x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) < 6) {
    LOG_ERR("Invalid addr: %s\r\n", mac.c_str());
    return -22;
  }
  struct ifreq ifr;
  req_init(ifr, n);
  // The kernel compares this family with the device's own type and refuses the request when they
  // differ, so this serves Ethernet-type interfaces only.
  ifr.ifr_hwaddr.sa_family = ARPHRD_ETHER;
  for (int i = 0; i < 6; ++i) ifr.ifr_hwaddr.sa_data[i] = static_cast<char>(b[i] & 0xFF);
  dev_net_port& sys = port();
  int fd = sys.sock_open();
  if (fd < 0) return -22;
  int ret = sys.sock_ioctl(fd, SIOCSIFHWADDR, &ifr);
  sys.sock_close(fd);
  if (ret < 0) {
    LOG_ERR("%d, %s\r\n", ret, std::strerror(errno));
    return ret;
  }
  return 0;
}

// Asks the system each time and leaves the record alone. The separator is ':' here, while the
// scanned records hold '-', so the two texts do not compare equal.
std::string dev_net::hwaddr_get(const std::string& name) {
  std::string n = resolve(name);
  dev_net_port& sys = port();
  int fd = sys.sock_open();
  if (fd < 0) return "0.0.0.0";
  struct ifreq ifr;
  req_init(ifr, n);
  int ret = sys.sock_ioctl(fd, SIOCGIFHWADDR, &ifr);
  sys.sock_close(fd);
  return ret == 0 ? hw_text(ifr.ifr_hwaddr, ':') : "0.0.0.0";
}

// ---- debug lines ----------------------------------------------------------------------------------

void dev_net::adapter_print(const std::vector<adapter_t>& list) {
  std::string text;
  char buf[512];
  int i = 0;
  for (const auto& r : list) {
    // Going through unsigned short first stops sign extension: flags 0x8003 held in a short would
    // otherwise print as ffff8003. A record's text is cut at 511 characters.
    std::snprintf(buf, sizeof buf, "\n\tEthernet[%d] -> %s: %x <%s>\n\t\tifaddr:%s, netmask:%s, broadcast:%s, ether:%s",
                  i++, r.name.c_str(), static_cast<unsigned>(static_cast<unsigned short>(r.flag)), r.flagstr.c_str(),
                  r.ifaddr.c_str(), r.netmask.c_str(), r.brdaddr.c_str(), r.hwaddr.c_str());
    text += buf;
  }
  LOG_DBG("%s\r\n", text.c_str());
}

void dev_net::adapter_print(const std::string& name) {
  adapter_t copy;
  {
    std::lock_guard<std::mutex> g(lock);
    const adapter_t* rec = find_locked(name);
    if (!rec) {
      LOG_DBG("Invalid if device(\"%s\")\r\n", name.c_str());
      return;
    }
    // Copied so that the lock is free again before the log call.
    copy = *rec;
  }
  LOG_DBG("\n\tEthernet Default -> %s: %x <%s>\n\t\tifaddr:%s, netmask:%s, broadcast:%s, ether:%s\r\n",
          copy.name.c_str(), static_cast<unsigned>(static_cast<unsigned short>(copy.flag)), copy.flagstr.c_str(),
          copy.ifaddr.c_str(), copy.netmask.c_str(), copy.brdaddr.c_str(), copy.hwaddr.c_str());
}

/*
 * Two forms of one system port stand here: the first passes each request to the real machine, the
 * second answers the same requests from records in memory. In the simulation, interface requests,
 * file reads and started programs all work on the same records, so a gateway set through a route
 * command shows up in the next route listing. One mutex guards those records and is taken once per
 * public call. Failures come back as in the real form: -1 with errno for a request, false for a
 * file, a negative number for a program.
 */
#include "hardware/dev_net_port.h"

#include <arpa/inet.h>
#include <net/if_arp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

// ---- board ------------------------------------------------------------------------------------------

bool dev_net_board_port::read_file(const std::string& target_path, std::string& text) {
  // Read as a stream to its end, not by file size, because files under /proc report a size of
  // zero. An empty file gives an empty text and true; when the open fails, text keeps its old
  // contents.
  std::ifstream in(plat::path(target_path));
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// SOCK_CLOEXEC keeps the descriptor out of the programs that run() starts.
int dev_net_board_port::sock_open() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

// On failure the result is -1 and errno holds the system's reason.
int dev_net_board_port::sock_ioctl(int fd, unsigned long request, struct ifreq* ifr) {
  return ::ioctl(fd, request, ifr);
}

void dev_net_board_port::sock_close(int fd) { ::close(fd); }

int dev_net_board_port::run(const std::vector<std::string>& argv, const plat::run_opts_t& opts) {
  return plat::run(argv, opts);
}

int dev_net_board_port::stop(pid_t pid) { return plat::stop_child(pid, SIGTERM); }

void dev_net_board_port::settle(unsigned ms) { usleep(ms * 1000u); }

// ---- host simulation --------------------------------------------------------------------------------

namespace {

std::string sa_dotted(const struct sockaddr& sa) {
  const auto* in = reinterpret_cast<const struct sockaddr_in*>(&sa);
  char buf[INET_ADDRSTRLEN] = "0.0.0.0";
  inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
  return buf;
}

// The whole structure is cleared first, so the port and padding bytes never carry leftovers from
// the caller's request.
void sa_from(struct sockaddr& sa, const std::string& dotted) {
  auto* in = reinterpret_cast<struct sockaddr_in*>(&sa);
  std::memset(in, 0, sizeof *in);
  in->sin_family = AF_INET;
  inet_pton(AF_INET, dotted.c_str(), &in->sin_addr);
}

// A token, not an open descriptor: sock_open hands it out, sock_ioctl refuses every other value,
// and sock_close has nothing to release.
constexpr int k_sim_fd = 100;

}  // namespace

dev_net_sim_port::dev_net_sim_port() {
  sim_if_t lo;
  lo.flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
  lo.addr = "127.0.0.1";
  lo.mask = "255.0.0.0";
  lo.operstate = "unknown";
  sim_if_t eth;
  eth.flags = IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST;
  eth.addr = "192.168.20.117";
  eth.mask = "255.255.255.0";
  eth.brd = "192.168.20.255";
  const unsigned char hw[6] = {0x00, 0x0A, 0x35, 0x00, 0x01, 0x22};
  std::memcpy(eth.hw, hw, sizeof hw);
  eth.operstate = "up";
  // The map sorts by name and would put "eth0" before "lo"; this list keeps the order in which
  // interfaces are reported. Both must hold the same names.
  order_ = {"lo", "eth0"};
  ifs_["lo"] = lo;
  ifs_["eth0"] = eth;
  gateway_ = "192.168.20.1";
}

bool dev_net_sim_port::read_file(const std::string& target_path, std::string& text) {
  std::lock_guard<std::mutex> g(lock_);
  if (target_path == "/proc/net/dev") {
    // Two heading lines come before the interfaces, as in the real file, so a reader has to skip
    // them here too.
    text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
        "carrier compressed\n";
    for (const auto& n : order_) text += "  " + n + ":       0       0    0    0    0     0          0         0\n";
    return true;
  }
  const std::string pre = "/sys/class/net/", post = "/operstate";
  // The length test comes before the suffix test so that prefix and suffix cannot overlap and the
  // name has at least one character. For "/sys/class/net/eth0/operstate", 29 - 15 - 10 leaves the
  // 4 characters of "eth0".
  if (target_path.compare(0, pre.size(), pre) == 0 && target_path.size() > pre.size() + post.size() &&
      target_path.compare(target_path.size() - post.size(), post.size(), post) == 0) {
    auto it = ifs_.find(target_path.substr(pre.size(), target_path.size() - pre.size() - post.size()));
    if (it == ifs_.end()) return false;
    text = it->second.operstate + "\n";
    return true;
  }
  return false;
}

int dev_net_sim_port::sock_open() { return k_sim_fd; }

void dev_net_sim_port::sock_close(int) {}

int dev_net_sim_port::sock_ioctl(int fd, unsigned long request, struct ifreq* ifr) {
  std::lock_guard<std::mutex> g(lock_);
  // The name is read as a C string, so the caller must have terminated it within ifr_name.
  auto it = ifs_.find(ifr->ifr_name);
  if (fd != k_sim_fd || it == ifs_.end()) {
    errno = ENODEV;
    return -1;
  }
  sim_if_t& rec = it->second;
  // The address, mask, flag and hardware fields of ifreq share one union, so a reply overwrites
  // whatever the request carried there. Each set request changes its own field alone: a new
  // address leaves mask and broadcast as they were.
  switch (request) {
    case SIOCGIFFLAGS: ifr->ifr_flags = rec.flags; return 0;
    // Replaces the whole flag word; to change one flag, a caller reads the flags, alters that bit
    // and writes them all back.
    case SIOCSIFFLAGS: rec.flags = ifr->ifr_flags; return 0;
    case SIOCGIFADDR: sa_from(ifr->ifr_addr, rec.addr); return 0;
    case SIOCSIFADDR: rec.addr = sa_dotted(ifr->ifr_addr); return 0;
    case SIOCGIFNETMASK: sa_from(ifr->ifr_netmask, rec.mask); return 0;
    case SIOCSIFNETMASK: rec.mask = sa_dotted(ifr->ifr_netmask); return 0;
    case SIOCGIFBRDADDR:
      // An interface without a broadcast address leaves the switch and ends in EINVAL, like an
      // unknown request.
      if (rec.brd.empty()) break;
      sa_from(ifr->ifr_broadaddr, rec.brd);
      return 0;
    case SIOCGIFHWADDR:
      // The family tells a caller whether the six bytes belong to an Ethernet interface or to the
      // loopback.
      ifr->ifr_hwaddr.sa_family = (rec.flags & IFF_LOOPBACK) ? ARPHRD_LOOPBACK : ARPHRD_ETHER;
      std::memcpy(ifr->ifr_hwaddr.sa_data, rec.hw, 6);
      return 0;
    case SIOCSIFHWADDR:
      // Like a network driver, the address changes only while the interface is down.
      if (rec.flags & IFF_UP) {
        errno = EBUSY;
        return -1;
      }
      std::memcpy(rec.hw, ifr->ifr_hwaddr.sa_data, 6);
      return 0;
    default: break;
  }
  errno = EINVAL;
  return -1;
}

int dev_net_sim_port::run(const std::vector<std::string>& argv, const plat::run_opts_t& opts) {
  std::lock_guard<std::mutex> g(lock_);
  // Cleared before the command is looked at, so a refused command leaves no text from an earlier
  // run.
  if (opts.out) opts.out->clear();
  if (argv.size() == 2 && argv[0] == "/sbin/ip" && argv[1] == "route") {
    if (opts.out) {
      // With no gateway the default line is missing and only the subnet route is listed, which is
      // how a reader sees that none is set.
      if (!gateway_.empty()) *opts.out = "default via " + gateway_ + " dev eth0\n";
      *opts.out += "192.168.20.0/24 dev eth0 scope link\n";
    }
    return 0;
  }
  if (argv.size() == 6 && argv[0] == "/sbin/ip" && argv[2] == "replace") {
    gateway_ = argv[5];
    return 0;
  }
  if (!argv.empty() && argv[0] == "/sbin/udhcpc") {
    // Every start takes a fresh number, and just the newest is remembered; stop() refuses an older
    // one.
    dhcp_pid_ = next_pid_++;
    return opts.wait ? 0 : dhcp_pid_;
  }
  return -2;  // no such program here
}

int dev_net_sim_port::stop(pid_t pid) {
  std::lock_guard<std::mutex> g(lock_);
  // The test for pid <= 0 matters because dhcp_pid_ is 0 while no client runs, and stop(0) would
  // otherwise match it.
  if (pid <= 0 || pid != dhcp_pid_) return -3;
  dhcp_pid_ = 0;
  return 0;
}

void dev_net_sim_port::settle(unsigned) {}

std::vector<std::string> dev_net_sim_port::names() const {
  std::lock_guard<std::mutex> g(lock_);
  return order_;
}

dev_net_sim_port::sim_if_t dev_net_sim_port::get(const std::string& name) const {
  std::lock_guard<std::mutex> g(lock_);
  auto it = ifs_.find(name);
  // An unknown name gives a default record: no flags, empty texts, zero hardware address.
  return it == ifs_.end() ? sim_if_t() : it->second;
}

void dev_net_sim_port::set(const std::string& name, const sim_if_t& rec) {
  std::lock_guard<std::mutex> g(lock_);
  // A name enters the order list once; setting it again replaces the record and keeps its place.
  if (!ifs_.count(name)) order_.push_back(name);
  ifs_[name] = rec;
}

void dev_net_sim_port::remove(const std::string& name) {
  std::lock_guard<std::mutex> g(lock_);
  ifs_.erase(name);
  for (auto it = order_.begin(); it != order_.end(); ++it)
    if (*it == name) {
      // Erasing invalidates the iterator, so the loop has to end here; one removal is enough
      // because names are not repeated.
      order_.erase(it);
      break;
    }
}

std::string dev_net_sim_port::gateway() const {
  std::lock_guard<std::mutex> g(lock_);
  return gateway_;
}

void dev_net_sim_port::set_gateway(const std::string& gw) {
  std::lock_guard<std::mutex> g(lock_);
  gateway_ = gw;
}

bool dev_net_sim_port::dhcp_running() const {
  std::lock_guard<std::mutex> g(lock_);
  return dhcp_pid_ > 0;
}

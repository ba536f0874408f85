// What the network adapter asks of the system, as one small interface: system files, interface
// requests on an IPv4 socket, and programs started from an argument vector (never a shell).
//
// The board form acts on the machine. The host form is a simulated machine in memory: a "lo" and an
// "eth0", a default route and a DHCP client that exist only there; it runs nothing and changes nothing
// on the development machine. Tests derive from the host form to record the calls in order.
#pragma once

#include <net/if.h>
#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

class dev_net_port {
 public:
  virtual ~dev_net_port() = default;
  // Contents of a target system file ("/proc/net/dev", "/sys/class/net/eth0/operstate"); false when
  // it cannot be read.
  virtual bool read_file(const std::string& target_path, std::string& text) = 0;
  // An IPv4 datagram socket for interface requests; negative when none can be had.
  virtual int sock_open() = 0;
  // One interface request (SIOCGIFFLAGS, SIOCSIFADDR, ...): 0, or negative on failure.
  virtual int sock_ioctl(int fd, unsigned long request, struct ifreq* ifr) = 0;
  virtual void sock_close(int fd) = 0;
  // Starts a program; the result as plat::run.
  virtual int run(const std::vector<std::string>& argv, const plat::run_opts_t& opts) = 0;
  // Ends a program that run() started without waiting. 0, or negative when it is not ours.
  virtual int stop(pid_t pid) = 0;
  // The pause that lets the DHCP client start or end.
  virtual void settle(unsigned ms) = 0;
};

// The board form: the real files, socket, ioctls, plat::run and plat::stop_child.
class dev_net_board_port : public dev_net_port {
 public:
  bool read_file(const std::string& target_path, std::string& text) override;
  int sock_open() override;
  int sock_ioctl(int fd, unsigned long request, struct ifreq* ifr) override;
  void sock_close(int fd) override;
  int run(const std::vector<std::string>& argv, const plat::run_opts_t& opts) override;
  int stop(pid_t pid) override;
  void settle(unsigned ms) override;
};

// The host form: a simulated machine with the loopback and one wired interface that has a link, an
// address and a default route. Thread-safe.
class dev_net_sim_port : public dev_net_port {
 public:
  struct sim_if_t {
    short flags = 0;
    std::string addr, mask, brd;  // dotted
    unsigned char hw[6] = {};
    std::string operstate;
  };

  dev_net_sim_port();

  bool read_file(const std::string& target_path, std::string& text) override;
  int sock_open() override;
  int sock_ioctl(int fd, unsigned long request, struct ifreq* ifr) override;
  void sock_close(int fd) override;
  int run(const std::vector<std::string>& argv, const plat::run_opts_t& opts) override;
  int stop(pid_t pid) override;
  void settle(unsigned ms) override;

  // What the simulation holds, for tests.
  std::vector<std::string> names() const;
  sim_if_t get(const std::string& name) const;
  void set(const std::string& name, const sim_if_t& rec);
  void remove(const std::string& name);
  std::string gateway() const;
  void set_gateway(const std::string& gw);
  bool dhcp_running() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> order_;
  std::map<std::string, sim_if_t> ifs_;
  std::string gateway_;
  pid_t dhcp_pid_ = 0;
  pid_t next_pid_ = 30000;
};

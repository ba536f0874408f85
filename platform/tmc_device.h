// The USB TMC device seam: the character device through which the USB TMC transport serves a USB host.
//
// Two forms:
// - board: the gadget driver's "/dev/gtmc0" (plat::tmc_board), one call per operation.
// - host: plat::tmc_host, an in-process stand-in that behaves like that driver's character device, with
//   a USB side that a test drives as the USB host would: it configures the interface, sends bulk-OUT
//   transfers, takes bulk-IN and interrupt-IN transfers and makes class control requests. The running
//   program offers that USB side on a local socket beside the device node (see tmc_host::serve).
//
// Results follow the kernel interface: a negative errno value on failure.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/tmcfunc/tmc_proto.h"

namespace plat {

class tmc_device {
 public:
  virtual ~tmc_device() = default;
  // Opens the device for reading and writing: 0, -16 while another opener has it, -2 when absent.
  virtual int open_dev() = 0;
  virtual void close_dev() = 0;
  // Waits up to timeout_ms for one of events: the events that occurred (0 on time-out), or a negative
  // errno. POLLERR while no USB host has configured the interface.
  virtual int poll_dev(short events, int timeout_ms) = 0;
  // The payload of the waiting command message, at most n bytes.
  virtual ssize_t read_dev(void* buf, size_t n) = 0;
  // A response: the device takes at most what the host asked for and returns that count.
  virtual ssize_t write_dev(const void* buf, size_t n) = 0;
  // Sets the status byte that the host's READ_STATUS_BYTE request reads. 0 or a negative errno.
  virtual int set_status_byte(uint8_t stb) = 0;
};

class tmc_board : public tmc_device {
 public:
  explicit tmc_board(std::string node = "/dev/gtmc0");
  ~tmc_board() override;
  int open_dev() override;
  void close_dev() override;
  int poll_dev(short events, int timeout_ms) override;
  ssize_t read_dev(void* buf, size_t n) override;
  ssize_t write_dev(const void* buf, size_t n) override;
  int set_status_byte(uint8_t stb) override;

 private:
  std::string node_;
  int fd_ = -1;
};

// Thread-safe: the transport's thread uses the device side, a test or the socket thread the USB side.
class tmc_host : public tmc_device {
 public:
  tmc_host() = default;
  ~tmc_host() override;
  tmc_host(const tmc_host&) = delete;
  tmc_host& operator=(const tmc_host&) = delete;

  int open_dev() override;
  void close_dev() override;
  int poll_dev(short events, int timeout_ms) override;
  ssize_t read_dev(void* buf, size_t n) override;
  ssize_t write_dev(const void* buf, size_t n) override;
  int set_status_byte(uint8_t stb) override;

  // ---- USB side ----
  // The host configures the interface (true) or resets it / is unplugged (false). Unconfiguring
  // cancels the responses the host has not taken.
  void usb_configure(bool on);
  bool usb_configured() const;
  // One bulk-OUT transfer (header, payload, padding), delivered in packets of up to 8192 bytes as the
  // controller would. 0, or -107 while the interface is not configured.
  int usb_out(const std::vector<uint8_t>& transfer);
  // The next bulk-IN transfer the device queued; false when none came within timeout_ms.
  bool usb_in(std::vector<uint8_t>& transfer, int timeout_ms);
  // A class control request (bRequest, wValue): 0 with the reply, or -95 (stall) for an unknown one.
  int usb_control(uint8_t request, uint16_t value, std::vector<uint8_t>& reply);
  // The next interrupt-IN packet; false when none came within timeout_ms.
  bool usb_interrupt(std::vector<uint8_t>& packet, int timeout_ms);

  // The driver's log lines so far (text after the prefix, without the line feed).
  std::vector<std::string> log() const;

  // Offers the USB side on a local stream socket at path (a path of this machine) for one client at a
  // time. Framing, both ways: one kind byte, a 32-bit little-endian length, the data.
  //   'C' [0|1]            configure; answer 'C' [0]
  //   'O' transfer         bulk-OUT; answer 'O' int32 result
  //   'I' int32 ms         bulk-IN; answer 'I' transfer (empty on time-out)
  //   'R' req, wValue(16)  control; answer 'R' int32 result, reply bytes
  //   'T' int32 ms         interrupt-IN; answer 'T' packet (empty on time-out)
  // 0, or a negative errno when the socket cannot be made.
  int serve(const std::string& path);
  // Serves the socket from the first successful open on, so a host never talks to a device that
  // its opener has not taken yet (an open discards what the host sent before).
  void serve_when_open(const std::string& path);

 private:
  enum : int { WAIT_MSG = 0, GOT_MSG_OUT = 1, GOT_MSG_REQ_IN = 2, RECVING_MSG = 3, SENDING_MSG = 4 };
  using packet = std::vector<uint8_t>;

  void packet_in(packet pkt);  // with mutex_
  void drop_commands();        // with mutex_
  void add_log(std::string line);
  void serve_loop();
  void serve_client(int fd);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool configured_ = false;
  bool open_ = false;
  int state_ = WAIT_MSG;
  tmc_transfer transfer_{};
  bool have_current_ = false;
  packet current_;
  std::deque<packet> valid_;
  std::deque<packet> in_;
  std::deque<packet> intr_;
  uint8_t stb_ = 0;
  uint32_t timeout_ms_ = 100;
  uint32_t rx_size_ = 0, tx_size_ = 0;
  std::vector<std::string> log_;

  std::string serve_path_;  // with mutex_
  int listen_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread server_;
};

// The device of this build: "/dev/gtmc0" on the board; on the host one process-wide tmc_host, whose
// USB side is served on the socket plat::path("/dev/gtmc0") + ".usb" once it was first opened.
tmc_device& tmc_default();
// The host build's stand-in (what tmc_default gives there); null in the board build.
tmc_host* tmc_host_default();

}  // namespace plat

// Board form of the USB TMC device seam: the gadget driver's character device.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/tmc_device.h"

namespace plat {

tmc_board::tmc_board(std::string node) : node_(std::move(node)) {}

tmc_board::~tmc_board() { close_dev(); }

int tmc_board::open_dev() {
  if (fd_ >= 0) return 0;
  // O_CLOEXEC keeps the descriptor from being inherited by programs that this process starts.
  fd_ = ::open(path(node_).c_str(), O_RDWR | O_CLOEXEC);
  return fd_ >= 0 ? 0 : -errno;
}

void tmc_board::close_dev() {
  if (fd_ >= 0) ::close(fd_);
  // The value -1 marks the device closed, so a second close, such as the destructor's after
  // close_dev(), does nothing.
  fd_ = -1;
}

int tmc_board::poll_dev(short events, int timeout_ms) {
  pollfd p{fd_, events, 0};
  int r = ::poll(&p, 1, timeout_ms);
  if (r < 0) return -errno;
  // poll can report POLLERR or POLLHUP unasked, so the result may hold bits outside events.
  return r == 0 ? 0 : p.revents;
}

ssize_t tmc_board::read_dev(void* buf, size_t n) {
  ssize_t r = ::read(fd_, buf, n);
  return r < 0 ? -errno : r;
}

ssize_t tmc_board::write_dev(const void* buf, size_t n) {
  ssize_t r = ::write(fd_, buf, n);
  return r < 0 ? -errno : r;
}

int tmc_board::set_status_byte(uint8_t stb) {
  // The request is given the address of a 32-bit value, so the byte is widened first.
  uint32_t value = stb;
  return ::ioctl(fd_, TMC_IOCTL_SET_STB, &value) == 0 ? 0 : -errno;
}

}  // namespace plat

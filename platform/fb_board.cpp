// Board form of the framebuffer seam: the kernel framebuffer device.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fb_device.h"
#include "platform/platform.h"

namespace plat {

fb_board::fb_board(std::string node) : node_(std::move(node)) {}

fb_board::~fb_board() {
  // The mapping outlives close_dev, so it is released here by its own pointer and length, whether
  // or not the descriptor is still open.
  if (mem_) munmap(mem_, len_);
  if (fd_ >= 0) ::close(fd_);
}

int fb_board::open_dev() {
  fd_ = ::open(path(node_).c_str(), O_RDWR | O_CLOEXEC);
  return fd_ >= 0 ? 0 : -1;
}

int fb_board::get_fix(struct fb_fix_screeninfo* fix) { return ioctl(fd_, FBIOGET_FSCREENINFO, fix) == 0 ? 0 : -1; }

int fb_board::get_var(struct fb_var_screeninfo* var) { return ioctl(fd_, FBIOGET_VSCREENINFO, var) == 0 ? 0 : -1; }

int fb_board::wait_vsync() {
  uint32_t crtc = 0;
  return ioctl(fd_, FBIO_WAITFORVSYNC, &crtc) == 0 ? 0 : -1;
}

int fb_board::map(size_t len) {
  void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return -1;
  // The old mapping goes only once the new one exists, so a failed call leaves mem_ and len_
  // usable as they were.
  if (mem_) munmap(mem_, len_);
  mem_ = static_cast<uint8_t*>(p);
  len_ = len;
  return 0;
}

void fb_board::write(size_t offset, const void* src, size_t len) {
  // Subtracting instead of adding offset and len avoids wrap-around: with len_ 4096 and offset
  // 4000, at most 96 bytes pass. Anything longer is dropped whole.
  if (!mem_ || offset > len_ || len > len_ - offset) return;
  std::memcpy(mem_ + offset, src, len);
}

void fb_board::clear() {
  if (mem_) std::memset(mem_, 0, len_);
}

void fb_board::close_dev() {
  if (fd_ >= 0) ::close(fd_);
  // Keeps a second close_dev or the destructor from closing a descriptor number that may since
  // belong to another file.
  fd_ = -1;
}

}  // namespace plat

// Host form of the framebuffer seam: a 1280 x 800, 32-bit framebuffer in memory with a 60 Hz vertical sync.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/fb_device.h"

namespace plat {

namespace {
// The steady clock never runs backwards, so setting the system time cannot disturb the vertical
// sync.
uint64_t now_ns() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

int fail(int err) {
  errno = err;
  return -1;
}
}  // namespace

// One element per 32-bit pixel: 4096000 bytes make 1024000 elements.
fb_host::fb_host() : pixels_(SIZE / 4, 0), epoch_ns_(now_ns()) {}

int fb_host::open_dev() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
  return 0;
}

int fb_host::get_fix(struct fb_fix_screeninfo* fix) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return fail(EBADF);
  std::memset(fix, 0, sizeof(*fix));
  // The structure was zeroed first, so leaving out the last byte keeps id terminated.
  std::strncpy(fix->id, "krax host fb", sizeof(fix->id) - 1);
  fix->smem_len = static_cast<uint32_t>(SIZE);
  fix->type = FB_TYPE_PACKED_PIXELS;
  fix->visual = FB_VISUAL_TRUECOLOR;
  fix->line_length = LINE_LENGTH;
  return 0;
}

int fb_host::get_var(struct fb_var_screeninfo* var) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return fail(EBADF);
  std::memset(var, 0, sizeof(*var));
  var->xres = var->xres_virtual = XRES;
  var->yres = var->yres_virtual = YRES;
  var->bits_per_pixel = 32;
  // Each triple is bit offset, bit length and bit order. Blue in the lowest bits puts it first in
  // memory on a little-endian machine.
  var->blue = {0, 8, 0};
  var->green = {8, 8, 0};
  var->red = {16, 8, 0};
  var->transp = {24, 8, 0};
  return 0;
}

int fb_host::wait_vsync() {
  {
    // The lock covers only the check; holding it through the sleep would stall writers for up to a
    // frame.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return fail(EBADF);
  }
  sleep_to_vsync();
  return 0;
}

void fb_host::sleep_to_vsync() const {
  const uint64_t period = 1000000000ull / VSYNC_HZ;
  uint64_t elapsed = now_ns() - epoch_ns_;
  // The next multiple of the period strictly after now: at 20000000 ns with a period of 16666666
  // ns it is 33333332, so the sleep is 13333332 ns. Exactly on a boundary, a whole period is
  // waited.
  uint64_t next = (elapsed / period + 1) * period;
  std::this_thread::sleep_for(std::chrono::nanoseconds(next - elapsed));
}

int fb_host::map(size_t len) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return fail(EBADF);
  if (len == 0 || len > SIZE) return fail(EINVAL);
  // The pixels exist since construction; mapping only sets the limit that write and clear obey.
  // Until then it is 0 and a write with any bytes is dropped.
  mapped_ = len;
  return 0;
}

void fb_host::write(size_t offset, const void* src, size_t len) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (offset > mapped_ || len > mapped_ - offset) return;
  std::memcpy(reinterpret_cast<uint8_t*>(pixels_.data()) + offset, src, len);
  writes_++;
  // Runs with mutex_ held, so an observer must not call this object's locking methods, such as
  // snapshot, or it deadlocks.
  if (observer_) observer_(pixels_.data(), pixels_.size());
  written_.notify_all();
}

void fb_host::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clearing neither counts as a write nor wakes wait_writes.
  std::memset(pixels_.data(), 0, mapped_);
}

void fb_host::close_dev() {
  std::lock_guard<std::mutex> lock(mutex_);
  // mapped_ is kept, so writes still land after closing.
  open_ = false;
}

std::vector<uint32_t> fb_host::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pixels_;
}

uint64_t fb_host::writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writes_;
}

bool fb_host::wait_writes(uint64_t after, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The count is tested before sleeping too, so a write made between the caller's writes() and
  // this call is not missed.
  return written_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return writes_ > after; });
}

void fb_host::set_observer(observer_t observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

}  // namespace plat

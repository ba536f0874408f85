// The framebuffer seam: what the display driver needs of a Linux framebuffer device.
//
// The operations are those of the kernel framebuffer interface, one call each: open the device, read its
// fixed and variable screen information, wait for a vertical sync, map its memory, write into the mapping,
// close. Two forms exist:
//
// - board: "/dev/fb0" through open, the FBIOGET_FSCREENINFO, FBIOGET_VSCREENINFO and FBIO_WAITFORVSYNC
//   requests and a shared mapping (plat::fb_board).
// - host: a framebuffer in the program's memory, 1280 x 800 at 32 bits per pixel (line length 5120 bytes),
//   whose vertical sync is a 60 Hz clock (plat::fb_host). It never touches the machine's /dev/fb0. Tests
//   and a window on the development machine read what the driver wrote with snapshot().
//
// A failing call returns -1 with errno set, so the caller can report it with perror as the kernel
// interface would.
#pragma once

#include <linux/fb.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

class fb_device {
 public:
  virtual ~fb_device() = default;
  // Opens the device for reading and writing. 0 or -1.
  virtual int open_dev() = 0;
  virtual int get_fix(struct fb_fix_screeninfo* fix) = 0;  // 0 or -1
  virtual int get_var(struct fb_var_screeninfo* var) = 0;  // 0 or -1
  // Blocks until the next vertical sync of the first display controller. 0 or -1.
  virtual int wait_vsync() = 0;
  // Maps len bytes of the device from offset 0. 0 or -1.
  virtual int map(size_t len) = 0;
  // Copies len bytes to the mapping at offset; the caller keeps offset + len within the mapped length.
  virtual void write(size_t offset, const void* src, size_t len) = 0;
  // Sets the whole mapping to zero bytes.
  virtual void clear() = 0;
  // Closes the device; the mapping stays, as after close(2).
  virtual void close_dev() = 0;
};

// The device node on the board (plat::path of node).
class fb_board : public fb_device {
 public:
  explicit fb_board(std::string node = "/dev/fb0");
  ~fb_board() override;
  int open_dev() override;
  int get_fix(struct fb_fix_screeninfo* fix) override;
  int get_var(struct fb_var_screeninfo* var) override;
  int wait_vsync() override;
  int map(size_t len) override;
  void write(size_t offset, const void* src, size_t len) override;
  void clear() override;
  void close_dev() override;

 private:
  std::string node_;
  int fd_ = -1;
  uint8_t* mem_ = nullptr;
  size_t len_ = 0;
};

// The host's framebuffer in memory, with a 60 Hz vertical sync.
class fb_host : public fb_device {
 public:
  static constexpr uint32_t XRES = 1280;
  static constexpr uint32_t YRES = 800;
  static constexpr uint32_t LINE_LENGTH = XRES * 4;
  static constexpr size_t SIZE = static_cast<size_t>(LINE_LENGTH) * YRES;
  static constexpr uint32_t VSYNC_HZ = 60;

  fb_host();
  int open_dev() override;
  int get_fix(struct fb_fix_screeninfo* fix) override;
  int get_var(struct fb_var_screeninfo* var) override;
  // Sleeps until the next 1/60 s boundary of the monotonic clock (counted from this object's creation).
  int wait_vsync() override;
  // The same sleep whether or not the device is open (the host window paces itself on it).
  void sleep_to_vsync() const;
  int map(size_t len) override;
  void write(size_t offset, const void* src, size_t len) override;
  void clear() override;
  void close_dev() override;

  // A copy of the whole framebuffer (1280 x 800 pixels, bytes blue, green, red, alpha).
  std::vector<uint32_t> snapshot() const;
  // Writes into the mapping so far (a whole-frame copy counts as one).
  uint64_t writes() const;
  // Waits until more than `after` writes were made; false when timeout_ms passed first.
  bool wait_writes(uint64_t after, int timeout_ms) const;
  // Called after every write, under the framebuffer's lock, with the whole framebuffer (tests check frames).
  using observer_t = std::function<void(const uint32_t* pixels, size_t count)>;
  void set_observer(observer_t observer);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable written_;
  std::vector<uint32_t> pixels_;
  uint64_t writes_ = 0;
  bool open_ = false;
  size_t mapped_ = 0;
  uint64_t epoch_ns_ = 0;
  observer_t observer_;
};

// The framebuffer of this build: /dev/fb0 on the board, the process's in-memory framebuffer on the host.
fb_device& fb_default();
// The host build's in-memory framebuffer (what fb_default gives there); null in the board build.
fb_host* fb_host_default();

}  // namespace plat

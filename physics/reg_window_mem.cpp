// The board's register window over /dev/mem.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "physics/reg_window.h"
#include "platform/platform.h"

namespace {

class reg_window_mem final : public reg_window {
 public:
  reg_window_mem(int fd, volatile uint32_t* base) : fd_(fd), base_(base) {}
  ~reg_window_mem() override {
    munmap(const_cast<uint32_t*>(base_), size);
    close(fd_);
  }
  reg_window_mem(const reg_window_mem&) = delete;
  reg_window_mem& operator=(const reg_window_mem&) = delete;

  // The status registers are latched by the logic; a read too soon after the last write sees stale
  // values, hence the wait before every read.
  uint32_t read(uint32_t offset) override {
    if (!valid(offset)) return 0;
    pause_us(1000);
    return base_[offset / 4];
  }

  void write(uint32_t offset, uint32_t value) override {
    if (!valid(offset)) return;
    base_[offset / 4] = value;
    pause_us(20);
  }

 private:
  int fd_;
  volatile uint32_t* base_;
};

}  // namespace

std::unique_ptr<reg_window> reg_window_mem_open() {
  int fd = open(plat::path("/dev/mem").c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
  // Descriptor 0 is refused as well: it would mean standard input was closed and reused.
  if (fd < 1) {
    if (fd == 0) close(fd);
    return nullptr;
  }
  void* p = mmap(nullptr, reg_window::size, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                 static_cast<off_t>(reg_window::phys_addr));
  if (p == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<reg_window_mem>(fd, static_cast<volatile uint32_t*>(p));
}

// The stream-DMA device of the board: the fifodma driver's character device, driven by ioctl and mmap.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "physics/dma_device.h"
#include "platform/platform.h"

namespace {

class dma_device_fifo final : public dma_device {
 public:
  explicit dma_device_fifo(std::string devname) : devname_(std::move(devname)) {}
  ~dma_device_fifo() override { close(); }

  int open() override {
    if (fd_ >= 0) return -EBUSY;
    int fd = ::open(plat::path(devname_).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -errno;
    fd_ = fd;
    return fd_;
  }

  void close() override {
    if (ring_ != nullptr) munmap(ring_, ring_len_);
    ring_ = nullptr;
    ring_len_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int init_buffer(uint32_t size, uint8_t** ring) override {
    *ring = nullptr;
    // The driver refuses to replace a ring that is still mapped, so the old mapping goes first.
    if (ring_ != nullptr) munmap(ring_, ring_len_);
    ring_ = nullptr;
    // The driver's answer is not decisive: a refused size leaves no ring, and the mapping then fails.
    (void)command(DMA_INIT_BUFFER, &size);
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return -errno;
    ring_ = static_cast<uint8_t*>(p);
    ring_len_ = size;
    *ring = ring_;
    return 0;
  }

  int read_start(uint32_t trans_time) override {
    IOCTL_DMA_START_PARA para{trans_time};
    return command(DMA_ASYN_READ_START, &para);
  }
  int read_stop() override { return command(DMA_ASYN_READ_STOP, nullptr); }
  int trig(uint32_t trans_time) override {
    IOCTL_DMA_START_PARA para{trans_time};
    return command(DMA_TRIG_REGS, &para);
  }
  int get_read_info(read_info& info) override { return command(DMA_GET_ASYN_READ_INFO, &info); }
  int set_read_info(uint64_t consumed) override {
    uint32_t count = uint32_t(consumed);  // the driver reads a 32-bit count
    return command(DMA_SET_ASYN_READ_INFO, &count);
  }
  int get_status(ioctl_dma_status& st) override { return command(DMA_GET_STATUS, &st); }
  uint32_t phys_start() override {
    uint32_t phys = 0;
    (void)command(DMA_DUMP_PHYS_REGS, &phys);
    return phys;
  }

 private:
  int command(uint32_t cmd, void* arg) {
    if (fd_ < 0) return -EBADF;
    return ioctl(fd_, cmd, arg) < 0 ? -errno : 0;
  }

  std::string devname_;
  int fd_ = -1;
  uint8_t* ring_ = nullptr;
  size_t ring_len_ = 0;
};

}  // namespace

std::shared_ptr<dma_device> dma_device_fifo_create(const std::string& devname) {
  return std::make_shared<dma_device_fifo>(devname);
}

/*
 * Reads FFT records from a device file into one buffer that the reader owns. The constructor opens
 * the device and allocates the buffer through spm_create(), which ends the program if either
 * fails. Each spm_stream_read() then polls until the device stops reporting pending, trims the
 * span to whole records and reads it over the bytes of the previous call.
 */
#include "physics/dev_imxeim.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "method/diag.h"
#include "platform/platform.h"

namespace {

class eim_device_posix final : public eim_device {
 public:
  int open(const std::string& devname) override { return ::open(plat::path(devname).c_str(), O_RDWR | O_SYNC); }
  int get_read_info(int fd, read_info& info) override { return ::ioctl(fd, EIM_GET_ASYN_READ_INFO, &info); }
  long read(int fd, void* buf, size_t n) override { return long(::read(fd, buf, n)); }
  void close(int fd) override { (void)::close(fd); }
};

}  // namespace

std::unique_ptr<eim_device> eim_device_posix_create() { return std::make_unique<eim_device_posix>(); }

dev_imxeim::dev_imxeim(std::unique_ptr<eim_device> dev) : dev_(std::move(dev)) {
  _spm_stream_.devname = "/dev/eim_fft";
  _spm_stream_.id = -1;
  _spm_stream_.name = "FFT Stream";
  (void)spm_create();
}

dev_imxeim::~dev_imxeim() {
  std::free(buf_);
  if (_spm_stream_.id >= 0) dev_->close(_spm_stream_.id);
}

int dev_imxeim::spm_create() {
  std::printf("SPM init.%d\n", 1);
  _spm_stream_.id = dev_ != nullptr ? dev_->open(_spm_stream_.devname) : -1;
  if (_spm_stream_.id < 0) {
    LOG_ERR("[%d]open: %s\n\r\n", 0, std::strerror(errno));
    std::exit(_spm_stream_.id);
  }
  buf_ = static_cast<uint8_t*>(std::malloc(READ_BUF_LEN));
  if (buf_ == nullptr) {
    LOG_ERR("[%d]open: %s\n\r\n", 0, std::strerror(ENOMEM));
    std::exit(-1);
  }
  std::printf("Create %d[%s] OK\n", 0, _spm_stream_.name.c_str());
  return 0;
}

size_t dev_imxeim::spm_stream_read(stream_type type, uint8_t** data, size_t len, size_t frame_len,
                                   uint32_t wait) {
  // The buffer stays the reader's: callers must not free it, and the pointer is set even when the
  // call then fails.
  if (data != nullptr) *data = buf_;
  if (type != STREAM_FFT || _spm_stream_.id < 0) {
    LOG_ERR("stream node:%s not found\r\n", _spm_stream_.name.c_str());
    return size_t(-1);
  }

  read_info info{};
  uint32_t tries = 0;
  for (;;) {
    info = read_info{};
    (void)dev_->get_read_info(_spm_stream_.id, info);
    if (info.status != READ_BUFFER_STATUS_PENDING) break;
    // wait counts queries, not time: with 3, the third pending answer returns 0, and 0 acts like
    // 1.
    if (++tries >= wait) return 0;
  }

  size_t n = info.blocks[0].length - info.blocks[0].length % FPGA_RECORD_BYTES;
  // With len 4096 and frame_len 1024, a span of 10240 is cut to 8192; with frame_len 8192 it is
  // cut to 4096.
  if (len < n) n = len >= frame_len ? (len == 0 ? 0 : n / len * len) : len;
  // The buffer holds READ_BUF_LEN bytes; a longer span is read in later calls.
  n = std::min(n, READ_BUF_LEN - READ_BUF_LEN % FPGA_RECORD_BYTES);
  if (n == 0) return 0;
  const long got = dev_->read(_spm_stream_.id, buf_, n);
  return got > 0 ? size_t(got) : 0;
}

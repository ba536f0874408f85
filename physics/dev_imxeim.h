// dev_imxeim: a stream reader for an alternative acquisition device, "/dev/eim_fft", read with plain
// read calls instead of a mapped ring. Nothing in the program builds it and no driver of the system
// provides the device; it is kept for boards that have one.
//
// The device is reached through eim_device, so tests can stand in for it; the board form opens the
// device file through plat::path.
#pragma once

#include <sys/ioctl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "physics/dma_device.h"
#include "physics/fpga_stream.h"

// Commands of the EIM driver (only the first is used).
enum _IOCTL_EIMCMD_ : uint32_t {
  EIM_GET_ASYN_READ_INFO = _IOW('k', 0, int),
  EIM_SET_ASYN_READ_INFO = _IOW('k', 1, int),
  EIM_TRIG_REGS = _IOW('k', 2, int),
};

// The device behind the reader.
class eim_device {
 public:
  virtual ~eim_device() = default;
  // Opens the device file read-write with synchronous writes: a descriptor, or -1 (errno set).
  virtual int open(const std::string& devname) = 0;
  // EIM_GET_ASYN_READ_INFO: 0, or -1.
  virtual int get_read_info(int fd, read_info& info) = 0;
  // Reads up to n bytes: the count read, or -1.
  virtual long read(int fd, void* buf, size_t n) = 0;
  virtual void close(int fd) = 0;
};

// The board's device: the system calls on plat::path(devname).
std::unique_ptr<eim_device> eim_device_posix_create();

class dev_imxeim {
 public:
  static constexpr size_t READ_BUF_LEN = 262144;

  // Opens the device (spm_create); ends the program when it cannot be opened.
  explicit dev_imxeim(std::unique_ptr<eim_device> dev = eim_device_posix_create());
  ~dev_imxeim();
  dev_imxeim(const dev_imxeim&) = delete;
  dev_imxeim& operator=(const dev_imxeim&) = delete;

  int spm_create();
  // Reads one readable span into the reader's buffer: *data receives the buffer. len: bytes wanted;
  // frame_len: bytes of a whole frame (a longer span is cut to whole multiples of len when len is at
  // least a frame, else to len; never more than the buffer holds). wait: read-info queries while the
  // device reports pending. Returns the bytes read, 0 when nothing came, size_t(-1) for a closed stream.
  size_t spm_stream_read(stream_type type, uint8_t** data, size_t len, size_t frame_len, uint32_t wait);

 private:
  std::unique_ptr<eim_device> dev_;
  dev_axidma::_spm_stream _spm_stream_;
  uint8_t* buf_ = nullptr;  // READ_BUF_LEN bytes
};

// The byte store under the persistent parameter block: the I2C EEPROM's sysfs file on the board, or a
// plain file when that is absent.
//
// Two seams: whether the EEPROM is fitted, and the file operations on the store. The host build reports
// the EEPROM absent without looking (on a PC, I2C address 0x50 is often a memory module's SPD chip), so
// the block always lives in the parameter file there. Tests replace the file operations to make single
// writes fail.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace eeprom {

// Board: true when the EEPROM sysfs file exists (the path is a target path, mapped with plat::path).
// Host: always false.
bool present(const std::string& target_path);

// File operations on the store, with the POSIX meaning and results (negative with errno set on
// failure).
class store_io {
 public:
  virtual ~store_io() = default;
  virtual int open(const std::string& path, int flags, mode_t mode);
  virtual ssize_t pread(int fd, void* buf, size_t size, off_t offset);
  virtual ssize_t pwrite(int fd, const void* buf, size_t size, off_t offset);
  virtual int close(int fd);
};

// The plain POSIX operations, shared by every store that is not given its own.
store_io& posix_io();

}  // namespace eeprom

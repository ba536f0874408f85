/*
 * Passes the fitted check to the platform layer and the store's file operations straight to POSIX,
 * with one shared store_io for callers without their own.
 */
#include "hardware/eeprom.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"

namespace eeprom {

bool present(const std::string& target_path) { return plat::eeprom_fitted(target_path); }

int store_io::open(const std::string& path, int flags, mode_t mode) {
  // Close-on-exec keeps the store's descriptor out of programs the process starts.
  return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

ssize_t store_io::pread(int fd, void* buf, size_t size, off_t offset) { return ::pread(fd, buf, size, offset); }

ssize_t store_io::pwrite(int fd, const void* buf, size_t size, off_t offset) {
  return ::pwrite(fd, buf, size, offset);
}

int store_io::close(int fd) { return ::close(fd); }

store_io& posix_io() {
  static store_io io;
  return io;
}

}  // namespace eeprom

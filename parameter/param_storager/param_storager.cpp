/*
 * Reads and writes one block of bytes at offset 0 of a store whose descriptor stays open between
 * calls, with all access going through the store_io set at construction. Both load and save check
 * the descriptor first, so a store that could not be opened at start is tried again on the next
 * call. A forced save sends the block in one or two transfers, an incremental one sends single
 * differing bytes; either way the caller's image follows only what the store accepted.
 */
#include "parameter/param_storager/param_storager.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "method/diag.h"
#include "method/fs.h"

namespace {
// The sysfs EEPROM file takes at most one page-sized transfer per call.
constexpr uint32_t k_piece = 4096;
}  // namespace

param_storager::param_storager(const std::string& eep_path)
    : io_flag(O_RDWR | O_SYNC), dev_path(eep_path), io(&eeprom::posix_io()) {
  if (!eeprom::present(dev_path)) {
    dev_path = fs::exe_path("/krax.param");
    // The fallback is an ordinary file that may not exist yet, so opening it needs O_CREAT.
    io_flag = O_RDWR | O_CREAT;
  }
  dev_fd = init();
}

param_storager::param_storager(const std::string& path, int flags, eeprom::store_io& store)
    : io_flag(flags), dev_path(path), io(&store) {
  dev_fd = init();
}

param_storager::~param_storager() {
  if (dev_fd > 0) io->close(dev_fd);
}

int param_storager::init() {
  int fd = io->open(dev_path, io_flag, 0777);
  if (fd < 0) LOG_ERR("open eeprom error: %s\r\n", dev_path.c_str());
  return fd;
}

bool param_storager::ensure_open() {
  if (dev_fd <= 0) dev_fd = init();
  return dev_fd > 0;
}

// At most two transfers: the first 4096 bytes, then the rest only when the first was complete.
int64_t param_storager::read_block(uint8_t* des, uint32_t size) {
  if (size <= k_piece) return io->pread(dev_fd, des, size, 0);
  ssize_t first = io->pread(dev_fd, des, k_piece, 0);
  if (first != static_cast<ssize_t>(k_piece)) return first;
  ssize_t rest = io->pread(dev_fd, des + k_piece, size - k_piece, k_piece);
  // A failed second transfer adds nothing: for 5120 bytes the result is then 4096, a short count
  // that the caller can tell from 5120.
  return k_piece + (rest > 0 ? rest : 0);
}

int64_t param_storager::write_block(const uint8_t* src, uint32_t size) {
  if (size <= k_piece) return io->pwrite(dev_fd, src, size, 0);
  ssize_t first = io->pwrite(dev_fd, src, k_piece, 0);
  // A short or failed first transfer ends the write here, so the second piece never lands behind a
  // gap.
  if (first != static_cast<ssize_t>(k_piece)) return first;
  ssize_t rest = io->pwrite(dev_fd, src + k_piece, size - k_piece, k_piece);
  return k_piece + (rest > 0 ? rest : 0);
}

int param_storager::load(uint8_t* des, uint32_t size) {
  if (!ensure_open()) return -19;
  return static_cast<int>(read_block(des, size));
}

int param_storager::save(uint8_t* pOlddata, const uint8_t* pNewdata, uint32_t size, bool force) {
  if (!ensure_open()) return -19;
  if (force) {
    int64_t count = write_block(pNewdata, size);
    if (count != size) LOG_DBG("pwrite error ret:%d = %d\r\n", static_cast<int>(count), static_cast<int>(size));
    // Only what reached the store enters the image; the rest differs and is retried byte by byte.
    size_t stored = count > 0 ? static_cast<size_t>(std::min<int64_t>(count, size)) : 0;
    std::memcpy(pOlddata, pNewdata, stored);
    return 1;
  }
  bool failed = false;
  for (uint32_t i = 0; i < size; ++i) {
    if (pOlddata[i] == pNewdata[i]) continue;
    uint8_t byte = pNewdata[i];
    if (io->pwrite(dev_fd, &byte, 1, i) == 1) {
      pOlddata[i] = byte;
      continue;
    }
    // A store that refuses writes would fail for every differing byte of every pass, so only the
    // first failure is logged, and nothing more until a pass ends without one.
    if (!failed && !write_fail_logged) {
      LOG_ERR("byte write at %u failed: %s\r\n", i, std::strerror(errno));
    }
    failed = true;
  }
  write_fail_logged = failed;
  return static_cast<int>(size);
}

void param_storager::test() {
  if (dev_fd < 1) return;
  constexpr uint32_t n = 8192;
  std::vector<uint8_t> buf(n);
  (void)read_block(buf.data(), n);
  for (uint32_t i = 0; i < n; ++i) buf[i] = static_cast<uint8_t>(i % 256);
  (void)write_block(buf.data(), n);
  std::fill(buf.begin(), buf.end(), 0);
  (void)read_block(buf.data(), n);
  for (uint32_t i = 0; i < n; ++i) {
    if (buf[i] != static_cast<uint8_t>(i % 256)) LOG_DBG("oldbuf[i]:%d != %d\n\r\n", buf[i], static_cast<int>(i % 256));
  }
}

// The store of the persistent parameter block: the EEPROM's sysfs file when the EEPROM is fitted,
// otherwise the parameter file "krax.param" in the start-up directory, created on first use.
//
// The block is read whole and written back either whole (forced) or byte by byte where it differs from
// the caller's image of the store. A byte whose write fails keeps its old value in the image, so the
// next write-back tries it again.
#pragma once

#include <cstdint>
#include <string>

#include "hardware/eeprom.h"

class param_storager {
 public:
  // eep_path: target path of the EEPROM's sysfs file. Chooses the store and opens it.
  explicit param_storager(const std::string& eep_path);
  // An already chosen store: dev_path opened with io_flag through io (tests give their own io).
  param_storager(const std::string& dev_path, int io_flag, eeprom::store_io& io);
  ~param_storager();

  param_storager(const param_storager&) = delete;
  param_storager& operator=(const param_storager&) = delete;

  // Opens dev_path with io_flag and permission bits 0777. The descriptor, or a negative value.
  int init();

  // Reads size bytes from offset 0 into des. The number of bytes read, or -19 when the store cannot be
  // opened.
  [[nodiscard]] int load(uint8_t* des, uint32_t size);

  // Writes pNewdata to the store and brings pOlddata (the image of the store) up to date for every byte
  // that reached it. force: the whole buffer at once; otherwise one write per differing byte, in
  // ascending order. 1 after a forced write, size after an incremental one, -19 when the store cannot
  // be opened.
  int save(uint8_t* pOlddata, const uint8_t* pNewdata, uint32_t size, bool force);

  // Self-test of the store: writes a pattern over the first 8192 bytes and reads it back. Overwrites the
  // stored block; nothing in the program calls it.
  void test();

  const std::string& path() const { return dev_path; }
  int flags() const { return io_flag; }

 private:
  bool ensure_open();
  int64_t read_block(uint8_t* des, uint32_t size);
  int64_t write_block(const uint8_t* src, uint32_t size);

  int dev_fd = -1;
  int io_flag = 0;
  std::string dev_path;
  eeprom::store_io* io;
  bool write_fail_logged = false;  // one log line per run of failing one-byte writes
};

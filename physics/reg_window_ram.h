// A register window held in memory: what is written can be read back, and every write is kept in a log.
//
// Unit tests program RF boards and device logic through it and read the log; the simulated instrument
// builds on it. Waits return at once. Thread-safe: the engine and GUI threads may use it together.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "physics/reg_window.h"

struct reg_write_t {
  uint32_t offset;  // byte offset in the window
  uint32_t value;
  bool operator==(const reg_write_t& o) const { return offset == o.offset && value == o.value; }
};

class reg_window_ram : public reg_window {
 public:
  reg_window_ram();

  uint32_t read(uint32_t offset) override;
  void write(uint32_t offset, uint32_t value) override;
  void pause_us(uint32_t us) override;

  // Sets a register without logging it (what the logic would present).
  void poke(uint32_t offset, uint32_t value);

  // A copy of the write log, oldest first.
  std::vector<reg_write_t> writes() const;
  // The values written to one register, oldest first.
  std::vector<uint32_t> writes_to(uint32_t offset) const;
  void clear_log();
  // Off: writes are no longer logged and the log is dropped. A window that serves a whole run (the host
  // program's simulated instrument) keeps none: it would grow with every write for as long as it runs.
  void set_logging(bool on);
  // Sum of the waits asked for so far (us).
  uint64_t paused_us() const;

  // The chip words written through write_rf at offset with `bytes` bytes each: every run of log entries
  // offset, offset + 4, ... of that length is put back together, least significant byte first.
  std::vector<uint64_t> rf_words(uint32_t offset, uint32_t bytes) const;

 private:
  mutable std::mutex lock_;
  std::array<uint32_t, size / 4> regs_{};
  std::vector<reg_write_t> log_;
  bool logging_ = true;
  uint64_t paused_ = 0;
};

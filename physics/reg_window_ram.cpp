/*
 * Keeps registers, write log and summed waits in memory behind one mutex. write stores and logs,
 * while poke only stores, so a test can present a value without disturbing the log. The log
 * readers return copies, which later writes cannot change.
 */
#include "physics/reg_window_ram.h"

reg_window_ram::reg_window_ram() = default;

uint32_t reg_window_ram::read(uint32_t offset) {
  if (!valid(offset)) return 0;
  std::lock_guard<std::mutex> g(lock_);
  return regs_[offset / 4];
}

void reg_window_ram::write(uint32_t offset, uint32_t value) {
  if (!valid(offset)) return;
  std::lock_guard<std::mutex> g(lock_);
  regs_[offset / 4] = value;
  if (logging_) log_.push_back({offset, value});
}

void reg_window_ram::pause_us(uint32_t us) {
  std::lock_guard<std::mutex> g(lock_);
  paused_ += us;
}

void reg_window_ram::poke(uint32_t offset, uint32_t value) {
  if (!valid(offset)) return;
  std::lock_guard<std::mutex> g(lock_);
  regs_[offset / 4] = value;
}

std::vector<reg_write_t> reg_window_ram::writes() const {
  std::lock_guard<std::mutex> g(lock_);
  return log_;
}

std::vector<uint32_t> reg_window_ram::writes_to(uint32_t offset) const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<uint32_t> out;
  for (const reg_write_t& w : log_) {
    if (w.offset == offset) out.push_back(w.value);
  }
  return out;
}

void reg_window_ram::clear_log() {
  std::lock_guard<std::mutex> g(lock_);
  log_.clear();
  paused_ = 0;
}

void reg_window_ram::set_logging(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  logging_ = on;
  // Swapping with an empty vector also gives back the memory, which clear() would keep reserved.
  if (!on) std::vector<reg_write_t>().swap(log_);
}

uint64_t reg_window_ram::paused_us() const {
  std::lock_guard<std::mutex> g(lock_);
  return paused_;
}

std::vector<uint64_t> reg_window_ram::rf_words(uint32_t offset, uint32_t bytes) const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<uint64_t> out;
  if (bytes == 0 || bytes > 8) return out;
  size_t i = 0;
  // A complete run is consumed whole; after a mismatch the search moves on by one entry, so a run
  // that begins inside a broken one is still found. With two bytes at offset 0x10, logged offsets
  // 0x10, 0x10, 0x14 give one word, from the last two entries.
  while (i + bytes <= log_.size()) {
    bool run = true;
    uint64_t v = 0;
    for (uint32_t k = 0; k < bytes && run; ++k) {
      const reg_write_t& w = log_[i + k];
      run = w.offset == offset + 4 * k;
      v |= static_cast<uint64_t>(w.value & 0xFFu) << (8 * k);
    }
    if (run) {
      out.push_back(v);
      i += bytes;
    } else {
      ++i;
    }
  }
  return out;
}

#include "physics/sim/sim_reg_window.h"

namespace {

constexpr uint32_t reg_test_write = 0x0F8;
constexpr uint32_t reg_test_read = 0x186C;

// Packed like misc::Version: major in bits 24-31, minor in 16-23, patch in 0-15.
constexpr uint32_t packed_version(uint32_t major, uint32_t minor, uint32_t patch) {
  return (major << 24) | (minor << 16) | patch;
}

// 35 degrees Celsius in the sensors' 1/16 degree units, both sensors.
constexpr uint32_t temp_word = (35u * 16u) | ((35u * 16u) << 16);

}  // namespace

sim_reg_window::sim_reg_window(uint16_t board_code) {
  status_[0x1800] = packed_version(1, 0, 3);  // IF logic
  status_[0x1808] = 1;                        // IF hardware
  set_rf_hw_version(3, true);
  status_[0x1810] = 0x0F;                     // every LO locked
  status_[0x1814] = 0;                        // no ADC overload
  status_[0x1818] = 0x4B524158;               // unique identifier, 12 bytes
  status_[0x181C] = 0x53494D30;
  status_[0x1820] = 0x00000001;
  // Frequency counter: result ready, one million cycles and a phase sum of one, so a count lands on the
  // marker frequency.
  status_[0x182C] = 2;
  status_[0x1830] = 1000000;
  status_[0x1834] = 1;
  status_[0x1838] = 0;
  status_[0x1840] = 0;  // internal reference
  status_[0x1844] = 1;
  status_[0x1860] = 0;  // compensation words: 0 dB, so a flat chain reads true levels
  status_[0x1870] = 0;
  status_[0x1874] = 64;  // IF band filter order
  status_[0x1878] = 0;
  status_[0x187C] = temp_word;
  status_[0x1884] = 0;  // real-time write index
  set_board_code(board_code);
}

uint32_t sim_reg_window::read(uint32_t offset) {
  if (!valid(offset) || offset < status_base) return reg_window_ram::read(offset);
  std::function<uint32_t()> source;
  {
    std::lock_guard<std::mutex> g(status_lock_);
    auto s = sources_.find(offset);
    if (s != sources_.end()) {
      source = s->second;
    } else if (offset != reg_test_read) {
      auto v = status_.find(offset);
      return v == status_.end() ? 0 : v->second;
    }
  }
  if (source) return source();
  // The self-test reads back what it wrote to the test register.
  return reg_window_ram::read(reg_test_write);
}

void sim_reg_window::set_status(uint32_t offset, uint32_t value) {
  if (!valid(offset) || offset < status_base) return;
  std::lock_guard<std::mutex> g(status_lock_);
  status_[offset] = value;
}

void sim_reg_window::set_status_source(uint32_t offset, std::function<uint32_t()> source) {
  if (!valid(offset) || offset < status_base) return;
  std::lock_guard<std::mutex> g(status_lock_);
  if (source) {
    sources_[offset] = std::move(source);
  } else {
    sources_.erase(offset);
  }
}

void sim_reg_window::set_board_code(uint16_t code) {
  set_status(0x1824, code & 0xFFu);
  set_status(0x1828, (code >> 8) & 0xFFu);
  // RF logic byte: the 8.4 GHz board packs it as two decimal digits in nibbles, the others as a number.
  set_status(0x1804, code == board_84 ? 0x10 : 100);
}

void sim_reg_window::set_rf_hw_version(uint32_t version, bool tg_fitted) {
  set_status(0x180C, (version & 7u) | (tg_fitted ? 8u : 0u));
}

void sim_reg_window::set_lo_lock(uint32_t bits) { set_status(0x1810, bits & 0x0Fu); }

void sim_reg_window::set_overload(bool on) { set_status(0x1814, on ? 1u : 0u); }

void sim_reg_window::set_ext_ref(bool present) { set_status(0x1840, present ? 1u : 0u); }

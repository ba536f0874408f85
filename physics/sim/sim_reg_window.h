// The simulated instrument's register window (host build).
//
// Control registers and the RF chip area behave as memory with a write log (reg_window_ram). The status
// registers (0x1800 and up) answer with what a healthy board would report: versions, the RF board code,
// locked LOs, a unique identifier, the internal reference, no overload, a ready frequency counter,
// compensation words of 0 dB, RF-board temperatures and the real-time write index. Tests and the other
// simulation layers change these answers with set_status, or make one dynamic with set_status_source.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "physics/reg_window_ram.h"

class sim_reg_window : public reg_window_ram {
 public:
  static constexpr uint32_t status_base = 0x1800;
  static constexpr uint16_t board_36 = 7436;
  static constexpr uint16_t board_84 = 7484;

  // board_code: the RF board the window reports (the 3.6 GHz board unless told otherwise).
  explicit sim_reg_window(uint16_t board_code = board_36);

  uint32_t read(uint32_t offset) override;

  // Sets the answer of a status register (offset >= status_base).
  void set_status(uint32_t offset, uint32_t value);
  // Makes a status register's answer computed at each read; an empty function restores the fixed value.
  // The function is called without the window's lock held, so it may read the window.
  void set_status_source(uint32_t offset, std::function<uint32_t()> source);

  // Convenience setters for the answers tests change most.
  void set_board_code(uint16_t code);
  void set_rf_hw_version(uint32_t version, bool tg_fitted);
  void set_lo_lock(uint32_t bits);  // bit 0 TG LO, bit 1 LO3, bit 2 LO2, bit 3 LO1
  void set_overload(bool on);
  void set_ext_ref(bool present);

 private:
  mutable std::mutex status_lock_;
  std::map<uint32_t, uint32_t> status_;
  std::map<uint32_t, std::function<uint32_t()>> sources_;
};

// The file and calibration hooks of the SCPI handlers, quiet for fuzzing: no save or recall task is
// started, no hint shown, and the calibration status query and start do not wait for an engine or a GUI
// thread that never answers.
#pragma once

#include <cstdint>
#include <string>

#include "communication/scpi_system.h"

inline void scpi_fuzz_quiet_hooks() {
  scpi_files::hooks_t& h = scpi_files::hooks();
  h.save_idle = nullptr;  // no save ever runs
  h.save_task = [](const std::string&, uint8_t, uint8_t, uint8_t) {};
  h.load_task = [](const std::string&, uint8_t, uint8_t, uint8_t) {};
  h.hint_name_invalid = [](const char*) {};
  h.hint_exists = [](const char*) {};
  scpi_cal_status_bound(1, 0);
  scpi_cal_swept_bound(0);
}

// What the result-query tests share: query rows as the command tables write them, and the one server of
// the test process.
#pragma once

#include "communication/SCPI/scpi.h"
#include "communication/scpi_server.h"

class parm_system;

namespace sa_test {

constexpr kra_cmd_t query_row(const char* pattern, scpi_command_callback_t get, bool delay = false) {
  return kra_cmd_t{pattern, nullptr, nullptr, nullptr, nullptr, get, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr,
                   nullptr, 0, delay};
}

// The one server of the process (it is never destroyed), on the system-parameter object of the test.
scpi_server* server_for(parm_system* sys);

}  // namespace sa_test

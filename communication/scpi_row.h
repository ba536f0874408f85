// Constructors of command rows, so the static tables read as pattern, handlers, value type and extras.
// The list builders fill p at start-up.
#pragma once

#include "communication/SCPI/scpi.h"

namespace scpi_row {

// Short names for the value types and units of the tables.
constexpr kra_parm_type BOOL = KRA_PARM_BOOL;
constexpr kra_parm_type INT = KRA_PARM_INT;
constexpr kra_parm_type DOUBLE = KRA_PARM_DOUBLE;
constexpr kra_parm_type CHOICE = KRA_PARM_CHOICE;
constexpr kra_parm_type NONE = KRA_PARM_NONE;
constexpr scpi_unit_t NO_UNIT = SCPI_UNIT_NONE;
constexpr scpi_unit_t HZ = SCPI_UNIT_HERTZ;
constexpr scpi_unit_t SEC = SCPI_UNIT_SECONDS;
constexpr scpi_unit_t DB = SCPI_UNIT_DB;
constexpr scpi_unit_t DBM = SCPI_UNIT_VDBM;

constexpr kra_cmd_t row(const char* pattern, kra_set_cb_t kset, kra_get_cb_t kget, scpi_command_callback_t set,
                        scpi_command_callback_t get, kra_parm_type type, scpi_unit_t unit,
                        const scpi_choice_def_t* choices, const getCmdNum_t* check, int32_t tag, bool delay) {
  return kra_cmd_t{pattern, nullptr, kset, kget, set, get, type, unit, choices, check, tag, delay};
}

// A row the engine runs itself through a parameter object's twins.
constexpr kra_cmd_t typed(const char* pattern, kra_set_cb_t set, kra_get_cb_t get, kra_parm_type type,
                          scpi_unit_t unit = SCPI_UNIT_NONE, const scpi_choice_def_t* choices = nullptr,
                          const getCmdNum_t* check = nullptr) {
  return row(pattern, set, get, nullptr, nullptr, type, unit, choices, check, 0, false);
}

// A row of command handlers.
constexpr kra_cmd_t custom(const char* pattern, scpi_command_callback_t set, scpi_command_callback_t get,
                           const getCmdNum_t* check = nullptr, int32_t tag = 0) {
  return row(pattern, nullptr, nullptr, set, get, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr, check, tag, false);
}

// A query answered by a deferred task after the next measurement.
constexpr kra_cmd_t delayed(const char* pattern, scpi_command_callback_t get) {
  return row(pattern, nullptr, nullptr, nullptr, get, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr, nullptr, 0, true);
}

constexpr kra_cmd_t end() { return custom(nullptr, nullptr, nullptr); }

}  // namespace scpi_row

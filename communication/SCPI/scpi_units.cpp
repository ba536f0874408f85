// Unit suffixes: matched with letter case significant ("MHz" mega, "mHz" milli) and scaled to the base unit.
#include <cstring>

#include "communication/SCPI/scpi.h"

// The row with the null name ends the search, so new rows go before it. The decibel units have
// factor 1: their numbers pass unchanged and only the unit tells them apart.
const scpi_unit_def_t scpi_units_def[] = {
    {"uV", SCPI_UNIT_VOLT, 1e-6},      {"mV", SCPI_UNIT_VOLT, 1e-3},      {"V", SCPI_UNIT_VOLT, 1},
    {"kV", SCPI_UNIT_VOLT, 1e3},       {"uVpp", SCPI_UNIT_VPP, 1e-6},     {"mVpp", SCPI_UNIT_VPP, 1e-3},
    {"Vpp", SCPI_UNIT_VPP, 1},         {"uVrms", SCPI_UNIT_VRMS, 1e-6},   {"mVrms", SCPI_UNIT_VRMS, 1e-3},
    {"Vrms", SCPI_UNIT_VRMS, 1},       {"dBm", SCPI_UNIT_VDBM, 1},        {"dBmV", SCPI_UNIT_VDBMV, 1},
    {"dBuV", SCPI_UNIT_VDBUV, 1},      {"W", SCPI_UNIT_WATT, 1},          {"dB", SCPI_UNIT_DB, 1},
    {"uHz", SCPI_UNIT_HERTZ, 1e-6},    {"mHz", SCPI_UNIT_HERTZ, 1e-3},    {"Hz", SCPI_UNIT_HERTZ, 1},
    {"kHz", SCPI_UNIT_HERTZ, 1e3},     {"MHz", SCPI_UNIT_HERTZ, 1e6},     {"GHz", SCPI_UNIT_HERTZ, 1e9},
    {"ubps", SCPI_UNIT_BITRATE, 1e-6}, {"mbps", SCPI_UNIT_BITRATE, 1e-3}, {"bps", SCPI_UNIT_BITRATE, 1},
    {"kbps", SCPI_UNIT_BITRATE, 1e3},  {"Mbps", SCPI_UNIT_BITRATE, 1e6},  {"Gbps", SCPI_UNIT_BITRATE, 1e9},
    {"ps", SCPI_UNIT_SECONDS, 1e-12},  {"ns", SCPI_UNIT_SECONDS, 1e-9},   {"us", SCPI_UNIT_SECONDS, 1e-6},
    {"ms", SCPI_UNIT_SECONDS, 1e-3},   {"s", SCPI_UNIT_SECONDS, 1},       {"min", SCPI_UNIT_SECONDS, 60},
    {"hr", SCPI_UNIT_SECONDS, 3600},   {nullptr, SCPI_UNIT_NONE, 0},
};

namespace {

// Compares characters directly, so the locale has no influence and bytes above 127 count as
// ordinary characters.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const scpi_unit_def_t* translateUnit(const scpi_unit_def_t* units, const char* name, size_t len) {
  for (const scpi_unit_def_t* u = units; u->name; ++u) {
    // The length is compared first because name is not zero-terminated; it also keeps "mV" from
    // matching "mVpp".
    if (std::strlen(u->name) == len && std::memcmp(u->name, name, len) == 0) return u;
  }
  return nullptr;
}

}  // namespace

// Expects the parsed number in value->value already and scales it in place: 5 with " MHz" becomes
// 5000000 and SCPI_UNIT_HERTZ.
bool transformNumber(scpi_t* context, const char* unit, size_t len, scpi_number_parameter_t* value) {
  while (len > 0 && is_space(*unit)) {
    ++unit;
    --len;
  }
  // A bare number is valid: it stays unscaled, and SCPI_UNIT_NONE lets the caller see that no
  // suffix was given.
  if (len == 0) {
    value->unit = SCPI_UNIT_NONE;
    return true;
  }
  // A table in the context replaces the built-in one; a suffix missing there is not looked up in
  // scpi_units_def.
  const scpi_unit_def_t* table = (context && context->units) ? context->units : scpi_units_def;
  const scpi_unit_def_t* u = translateUnit(table, unit, len);
  // On an unknown suffix the error is queued and both the number and its unit stay as they were.
  if (!u) {
    SCPI_ErrorPush(context, SCPI_ERROR_INVALID_SUFFIX);
    return false;
  }
  value->value *= u->mult;
  value->unit = u->unit;
  return true;
}

// The settings of one limit line and the verdicts of the limit test. The lines themselves (their point
// lists, setters and the test) belong to the measurement object, parm_meas.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parameter/base/parm_base.h"

constexpr uint8_t LIMIT_LINE_MAX = 6;  // limit lines of a mode

struct parm_limit_t {
  bool ena;         // line shown and tested
  uint8_t trace;    // trace the line tests
  bool type;        // false upper line, true lower line
  bool margin_ena;  // margin on
  amp_t margin_db;  // dB, -40 .. 40; its magnitude is used
  amp_t y_ofs;      // dB, -200 .. 200
  freq_t x_ofs;     // Hz, -1e11 .. 1e11
};
static_assert(sizeof(parm_limit_t) == 24 && offsetof(parm_limit_t, margin_db) == 4 &&
                  offsetof(parm_limit_t, y_ofs) == 8 && offsetof(parm_limit_t, x_ofs) == 16,
              "stored record");

// Ordered: a merge keeps the worse verdict.
enum limit_rst_t : int8_t {
  LIMIT_OFF = 0,  // nothing tested
  LIMIT_PASS = 1,
  LIMIT_MARGIN = 2,
  LIMIT_FAIL = 3,
};

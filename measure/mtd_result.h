// The plain records that carry a measurement from an engine to everything that shows, stores or reports
// it: the settings snapshot of a result, one trace and the result head every engine's record begins
// with. The peak table of one trace comes with it (parm_peak_table.h).
//
// They are copied with plain byte copies between threads, so they hold no pointers and all numbers are
// native-endian. Levels in dBm, frequencies in Hz, times in seconds.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "parameter/base/parm_peak_table.h"
#include "parameter/base/parm_trace.h"
#include "physics/fpga_cfg.h"

constexpr uint32_t MTD_TRACE_PTS_MAX = 40001;  // points of one trace
constexpr uint32_t MTD_TRACE_NUM = 6;          // traces of one result

// The engine's settings snapshot of one frame.
struct mtd_info_t {
  param_set_t set;  // settings the frame was measured with
  fpga_trig_t trig;
  bool YBar = false;
  uint64_t uuid = 0;  // sweep serial number: tells a new sweep from a repeated publication
  bool avg_hold_active = false;  // averaging or holding is counting sweeps
  uint32_t avg_hold_cnt = 0;     // completed sweeps counted so far
  uint32_t avg_hold_num = 0;     // sweeps to average or hold, at most 999
  uint8_t avg_hold_mode = 0;     // 1 repeat, 0 moving window
  struct {
    timeval time{};        // time stamp of the last completed frame
    uint32_t pt_idx = 0;   // points of the current sweep already updated
    bool firstFrame = false;
    bool triggered = false;
    bool normalized = false;  // the traces are normalised to the tracking-generator reference
    uint32_t fpga_state = 0;  // fpga_state_t bits read at publication
  } status;
};

static_assert(sizeof(timeval) == 16, "two 64-bit words on both targets");
static_assert(sizeof(mtd_info_t) == 224, "mtd_info_t travels in results and in message 18");
static_assert(offsetof(mtd_info_t, trig) == 152 && offsetof(mtd_info_t, YBar) == 164 &&
                  offsetof(mtd_info_t, uuid) == 168 && offsetof(mtd_info_t, avg_hold_active) == 176 &&
                  offsetof(mtd_info_t, avg_hold_cnt) == 180 && offsetof(mtd_info_t, avg_hold_num) == 184 &&
                  offsetof(mtd_info_t, avg_hold_mode) == 188 && offsetof(mtd_info_t, status) == 192,
              "mtd_info_t layout");
static_assert(offsetof(mtd_info_t, status.pt_idx) == 208 && offsetof(mtd_info_t, status.firstFrame) == 212 &&
                  offsetof(mtd_info_t, status.triggered) == 213 && offsetof(mtd_info_t, status.normalized) == 214 &&
                  offsetof(mtd_info_t, status.fpga_state) == 216,
              "mtd_info_t status layout");

// One trace: its attributes and its samples (dBm; points at and beyond the sweep's point count carry no
// meaning).
struct mtd_trace_t {
  parm_trace_obj attr{};
  float buff[MTD_TRACE_PTS_MAX] = {};
};

static_assert(sizeof(mtd_trace_t) == 160008 && offsetof(mtd_trace_t, buff) == 4, "mtd_trace_t layout");

// The head of every engine's result record.
struct mtd_result_t {
  mtd_info_t info;
  mtd_trace_t trace[MTD_TRACE_NUM];
};

static_assert(offsetof(mtd_result_t, trace) == 224 && sizeof(mtd_result_t) == 224 + 6 * 160008,
              "mtd_result_t layout");

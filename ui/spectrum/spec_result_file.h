// The SA result files (trace, marker table, peak table) without the window: the settings and trace
// blocks every file carries, the bodies, and the trace reader's parsing steps.
//
// Layout: a four-line header (title; model, version, serial number; mode; measurement), a settings block
// of "key,value" lines taken from a result's settings snapshot, a trace block from the trace settings,
// then the body. Line feeds only; texts in English whatever the screen language.
//
// Writers return 0, or -5 when a write failed (the caller removes the file). Any thread: they read only
// what they are given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "measure/mtd_result.h"
#include "parameter/base/parm_peak_table.h"
#include "parameter/base/parm_trace.h"
#include "parameter/mode_records/mode_layout.h"

namespace spec_file {

constexpr int64_t TRACE_FILE_MAX = 10485760;  // bytes: larger trace files are not read

// One marker-table row as the marker object shows it.
struct marker_row_t {
  int number = 0;
  std::string mode, scale, x, y, func, width, value;
  int trace = 0;
};

// Title, model, version, serial number, mode name and measurement name (measurement number meas).
int save_header(FILE* fp, const char* title, uint8_t meas);
// The settings block from a result's settings snapshot.
int save_mtd_info(FILE* fp, const mtd_info_t* info);
// The trace block: type and detector, and the trace math when math is given (swept SA only).
int save_trace_info(FILE* fp, const parm_trace_obj* trace, const trace_attr_sa_t* math);
// The trace body: units, "DATA", one "x, y" line per point. Zero span (start and stop the same whole
// hertz) gives x in seconds over the sweep time, otherwise x in hertz with the frequency offset.
int save_trace_body(FILE* fp, const mtd_info_t* info, const float* vals);
int save_marker_body(FILE* fp, const marker_row_t* rows, int count);
int save_peak_body(FILE* fp, const mtd_peak_t* peaks);

// ---- the reader's steps ---------------------------------------------------------------------------
// The "Number of Points" line into info->set.sweep.points: 0, or -22 without one.
int load_mtd_info(FILE* fp, mtd_info_t* info);
// Steps before the values: the points line (-22 without one), an "X Axis Units" line with a word (-22
// without one) and the line "DATA" (-13 without one); 0 leaves the file just after "DATA".
int load_trace_head(FILE* fp, uint32_t* points);
// The "x, y" lines after "DATA" into vals (room for MTD_TRACE_PTS_MAX values). Reading stops at a line
// without both numbers, at the end, at points + 10 values, at the capacity, or after a line whose x does
// not grow (that line counted). 0 when the count equals both points and live_points, else -34.
int load_trace_values(FILE* fp, uint32_t points, uint32_t live_points, float* vals, uint32_t* count);

}  // namespace spec_file

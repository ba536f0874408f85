// The pieces of the swept-analyzer data handlers that other code reaches: the process-wide trace transfer
// format, the point-list parsers of the correction and limit commands, and the trace block coders.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "parameter/base/parm_point.h"

// Trace data format of both directions, in every mode; 0 at start, never stored.
enum sa_format_t : int { FORMAT_ASCII = 0, FORMAT_REAL32 = 1, FORMAT_REAL64 = 2 };
extern std::atomic<int> sa_data_format;

// The allocator of a loaded trace's buffer (the engine that receives it releases it with free).
extern void* (*sa_trace_alloc)(size_t);

// The amplitude of a limit point that breaks the line.
constexpr float LIMIT_GAP_AMPT = 457.6f;

// Correction list "f1,a1,f2,a2,...": at most PT_LL_MAX points into pts; a trailing lone frequency is
// dropped. Fields that hold no number count 0. Returns the number of points.
uint32_t corr_parser(std::string text, sa_pt_t* pts);
// Limit list of triples "f,a,connected,...", split in place: a triple not connected to the previous point
// stores the two gap points before it. At most PT_LL_MAX points into pts; returns their number.
uint32_t limit_parser(char* text, sa_pt_t* pts);
// Refuses a list holding a value that is not a number (false); clamps infinite frequencies to the offset
// bounds and infinite amplitudes to the level bounds.
bool points_sane(sa_pt_t* pts, uint32_t count);

// The body of a trace answer for n values in a format: ASCII "%-13.6e" values joined by "," with every
// blank removed; REAL32 / REAL64 big-endian patterns. Replaces out; false for an unknown format.
bool trace_answer_build(const float* values, uint32_t n, int format, std::string* out);
// Decodes a binary trace load "#<d><L><bit characters>" of exactly n values in REAL32 or REAL64 into out.
// 0, or -224 for a malformed header ("#0" included), a total length other than d + 2 + L, L other than
// n times 32 (64), or a character other than "0" and "1" in the data.
int trace_block_decode(const char* text, size_t len, int format, uint32_t n, float* out);

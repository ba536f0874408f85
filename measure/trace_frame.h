// The engine's working frame: the traces of the sweep in progress, their powers and the averaging
// memory. Never published whole; an engine copies its head (info and traces) into its result record.
//
// The averaging pool holds, per trace, up to 999 past sweeps of every point: close to a gigabyte. It is
// reserved with the frame but its pages are committed only as averaging writes them, and restarting a
// trace's averaging hands its pages back, so an engine that does not average stays small.
#pragma once

#include <cstddef>
#include <cstdint>

#include "measure/mtd_result.h"

constexpr uint32_t MTD_AVG_NUM_MAX = 999;    // sweeps one average may span
constexpr uint32_t MTD_FPGA_FRAME_MAX = 128;  // FPGA sub-frames of one sweep

// Past sweeps of every trace, one row of MTD_TRACE_PTS_MAX values per sweep. Each trace keeps its rows
// as a ring: logical entry 0 is the oldest sweep still in the average.
class avg_pool_t {
 public:
  avg_pool_t();
  ~avg_pool_t();
  avg_pool_t(const avg_pool_t&) = delete;
  avg_pool_t& operator=(const avg_pool_t&) = delete;

  bool valid() const { return base != nullptr; }
  // The row of trace t's logical entry j (0 oldest) when the average spans n sweeps.
  amp_t* row(uint32_t t, uint32_t j, uint32_t n) const;
  // Drops the oldest entry of trace t: the ring moves on by one.
  void rotate(uint32_t t, uint32_t n) { head[t] = (head[t] + 1) % (n ? n : 1); }
  void restart(uint32_t t) { head[t] = 0; }
  // Zeroes trace t's rows and returns their pages to the system.
  void release(uint32_t t);
  // Bytes of the pool the process holds in memory.
  size_t resident() const;

 private:
  amp_t* base = nullptr;
  size_t bytes = 0;
  uint32_t head[MTD_TRACE_NUM] = {};
};

struct trace_frame_t {
  mtd_info_t info;
  mtd_trace_t trace[MTD_TRACE_NUM];
  uint32_t fpga_frame_num = 1;  // sub-frames per sweep
  uint32_t fpga_frame_idx = 0;  // the sub-frame being acquired
  uint32_t fpga_frame_pts[MTD_FPGA_FRAME_MAX] = {};
  bool frameComplete = false;
  bool signalComplete = false;
  // The arrays below are left as allocated: trace_frame_reset sets what it must, and avg_sum is only
  // read where averaging wrote it.
  amp_t amp_watt[MTD_TRACE_NUM][MTD_TRACE_PTS_MAX];  // powers in watts
  double avg_sum[MTD_TRACE_NUM][MTD_TRACE_PTS_MAX];  // the current average per point
  uint32_t avg_cnt[MTD_TRACE_NUM];                   // sweeps entered into the pool
  avg_pool_t avg_pool;

  trace_frame_t() {}  // user-provided: the big arrays stay untouched
};

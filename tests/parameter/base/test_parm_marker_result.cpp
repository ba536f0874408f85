/*
 * Builds zero-filled result records on the heap with made-up traces, and lets a test reach a trace
 * or change the point count afterwards.
 */
#include <cstdlib>

#include "measure/mtd_result.h"
#include "tests/parameter/base/test_parm_marker_result.h"

void parm_test::result_free::operator()(mtd_result_t* r) const { std::free(r); }

parm_test::result_ptr parm_test::make_result(uint32_t pts, const level_fn& level, double start, double stop) {
  static_assert(RESULT_PTS_MAX == MTD_TRACE_PTS_MAX, "one trace length");
  result_ptr r(static_cast<mtd_result_t*>(std::calloc(1, sizeof(mtd_result_t))));
  r->info.set.freq.start = start;
  r->info.set.freq.stop = stop;
  r->info.set.sweep.points = pts;
  // Filling stops at the buffer's end, so a pts above MTD_TRACE_PTS_MAX is stored as given but
  // writes nothing past it.
  for (uint32_t t = 0; t < MTD_TRACE_NUM; t++)
    for (uint32_t n = 0; n < pts && n < MTD_TRACE_PTS_MAX; n++) r->trace[t].buff[n] = level(t, n);
  return r;
}

float* parm_test::result_trace(mtd_result_t* r, uint32_t trace) { return r->trace[trace].buff; }

void parm_test::result_set_points(mtd_result_t* r, uint32_t pts) { r->info.set.sweep.points = pts; }

/*
 * Turns a handful of test options into a full RTSA mode record, with fixed settings for what the
 * options do not cover.
 */
#include "tests/measure/sim/test_rtsa_record.h"

#include "parameter/mode_records/mode_layout.h"

param_RTSA_t rtsa_test_record(const rtsa_test_opts& o) {
  // Value-initialised, so fields not assigned below do not hold indeterminate values.
  param_RTSA_t r{};
  rtsa_record_t& s = rec(r);
  s.meas.base.meas_opt = o.view;
  s.meas.base.avg.times = o.avg_times;
  s.meas.density.persist = o.persist;
  s.meas.density.persist_inf = o.persist_inf;
  s.meas.spectrogram.trace_idx = o.sg_trace_idx;
  s.freq.base.start = o.start;
  s.freq.base.stop = o.stop;
  s.ampt.sa.base.att = 10;
  s.ampt.sa.base.y_attr.ref = o.ref;
  s.ampt.sa.base.y_attr.div = o.div;
  s.bw.base.rbw = s.bw.base.vbw = 100e3;
  s.bw.filter = 0;
  s.bw.rbw_idx = 2;
  s.sw.base.points = 900;
  s.sw.base.man_swt = o.acq_time;
  s.trace.base.base.trace_num = 6;
  for (int t = 0; t < 6; ++t) {
    s.trace.base.trace[t].update = o.type[t] >= 0;
    s.trace.base.trace[t].display = o.type[t] >= 0;
    // An off trace (-1) stores type 0, keeping the negative out of the enum; with the default {0,
    // -1, ...} only trace 0 updates and displays.
    s.trace.base.trace[t].type = trace_type_t(o.type[t] >= 0 ? o.type[t] : 0);
    s.trace.base.trace[t].det = TRACE_DET_POSI;
  }
  s.trace.pvt_trace.update = o.pvt;
  s.trace.pvt_trace.display = o.pvt;
  return r;
}

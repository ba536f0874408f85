/*
 * Turns a flat set of test options into a full SA mode record, and extracts the marker section of
 * such a record as raw bytes with two fields replaced. Both reach the fields through rec(), the
 * typed view of the record.
 */
#include "tests/measure/sim/test_sa_record.h"

#include <cstring>

#include "parameter/mode_records/mode_layout.h"

param_SA_t sa_test_record(const sa_test_opts& o) {
  param_SA_t r{};
  sa_record_t& s = rec(r);
  s.meas.base.meas_opt = o.meas;
  s.meas.base.avg.times = o.avg_times;
  s.meas.base.avg.enable = true;
  // The harmonics record: averaging off, a clear-write positive-peak trace, fundamental, dwell time, count.
  parm_meas_har_t& h = s.meas.amk.harmo;
  h.avg = parm_meas_avg_t{1, false, 0, false};
  h.trace = parm_trace_obj{true, true, TRACE_TYPE_CLEAR, TRACE_DET_POSI};
  h.fund = o.harmo_fund;
  h.dwell_time = 0.01;
  h.times = o.harmo_times;
  s.freq.base.start = o.start;
  s.freq.base.stop = o.stop;
  s.ampt.base.att = 10;
  s.ampt.base.y_attr.ref = 0;
  // One option drives both bandwidths, so the video filter is as wide as the resolution filter.
  s.bw.base.rbw = s.bw.base.vbw = o.rbw;
  s.sw.base.AutoSWTTime = o.auto_swt;
  s.sw.base.points = o.points;
  s.sw.base.man_swt = o.swt;
  s.sw.base.mode_type = o.sw_type;
  s.trace.base.trace_num = o.trace_num;
  for (int t = 0; t < 6; ++t) {
    s.trace.trace[t].update = o.type[t] >= 0;
    s.trace.trace[t].display = o.type[t] >= 0;
    // An off trace, type -1, is stored as type 0 with update and display false, so the negative
    // value never reaches the enum.
    s.trace.trace[t].type = trace_type_t(o.type[t] >= 0 ? o.type[t] : 0);
    s.trace.trace[t].det = det_type_t(o.det[t]);
  }
  s.marker.base.mrk_num = 1;
  s.marker.mrk[0].x_arg = o.marker_x;
  s.marker.count_sw = o.count_sw;
  s.marker.count_gate = 0.01;
  s.trig.trigType = o.trig_type;
  s.trig.trigLevel = o.trig_level;
  return r;
}

void sa_test_marker(const param_SA_t& r, uint8_t* out, bool count_sw, double x) {
  // Edits a copy, so r keeps its own switch and marker position.
  parm_sa_marker_t m = rec(r).marker;
  m.count_sw = count_sw;
  m.mrk[0].x_arg = x;
  // No length is passed: out must have room for sizeof(parm_sa_marker_t) bytes.
  std::memcpy(out, &m, sizeof(m));
}

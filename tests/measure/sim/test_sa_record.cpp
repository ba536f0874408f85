#include "tests/measure/sim/test_sa_record.h"

#include <cstring>

#include "parameter/mode_records/mode_layout.h"

param_SA_t sa_test_record(const sa_test_opts& o) {
  param_SA_t r{};
  sa_record_t& s = rec(r);
  s.meas.base.meas_opt = o.meas;
  s.meas.base.avg.times = o.avg_times;
  s.meas.base.avg.enable = true;
  // The harmonics record (offset 200 of the measurement settings; the kit's header holds its layout):
  // averaging off, a clear-write positive-peak trace, fundamental, dwell time and count.
  uint8_t* h = s.meas.amk + 200;
  const parm_meas_avg_t avg{1, false, 0, false};
  const parm_trace_obj tr{true, true, TRACE_TYPE_CLEAR, TRACE_DET_POSI};
  const double dwell = 0.01;
  std::memcpy(h, &avg, sizeof(avg));
  std::memcpy(h + 6, &tr, sizeof(tr));
  std::memcpy(h + 16, &o.harmo_fund, sizeof(double));
  std::memcpy(h + 24, &dwell, sizeof(double));
  std::memcpy(h + 32, &o.harmo_times, sizeof(uint16_t));
  s.freq.start = o.start;
  s.freq.stop = o.stop;
  s.ampt.att = 10;
  s.ampt.y_attr.ref = 0;
  s.bw.rbw = s.bw.vbw = o.rbw;
  s.sw.base.AutoSWTTime = true;
  s.sw.base.points = o.points;
  s.sw.base.man_swt = 0.01;
  s.trace.base.trace_num = o.trace_num;
  for (int t = 0; t < 6; ++t) {
    s.trace.trace[t].update = o.type[t] >= 0;
    s.trace.trace[t].display = o.type[t] >= 0;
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
  parm_sa_marker_t m = rec(r).marker;
  m.count_sw = count_sw;
  m.mrk[0].x_arg = x;
  std::memcpy(out, &m, sizeof(m));
}

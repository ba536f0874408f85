/*
 * Fills a value-initialised AD parameter block through the record reference that rec() gives, with
 * fixed settings except for the measurement, averaging, audio, centre and RBW taken from the
 * options.
 */
#include "tests/measure/sim/test_ad_record.h"

#include "parameter/mode_records/mode_layout.h"

param_AD_t ad_test_record(const ad_test_opts& o) {
  param_AD_t r{};
  ad_record_t& a = rec(r);
  a.meas.base.meas_opt = o.meas;
  a.meas.base.avg.enable = o.avg;
  a.meas.base.avg.times = 4;
  a.meas.audio = o.audio;
  // The span is fixed at 200 kHz, so a centre of 1 MHz gives 0.9 to 1.1 MHz.
  a.freq.base.start = o.centre - 100e3;
  a.freq.base.stop = o.centre + 100e3;
  a.freq.af.start = 0;
  a.freq.af.stop = 20e3;
  a.ampt.base.att = 10;
  a.bw.base.rbw = o.rbw;
  a.bw.ch_bw = 100e3;
  a.bw.af_rbw = 50;
  a.sw.base.points = 1001;
  a.sw.base.man_swt = 0.01;
  a.sw.wfm_time = 0.005;
  a.sw.dem_time = 0.05;
  a.trace.base.trace_num = 6;
  const trace_type_t types[6] = {TRACE_TYPE_CLEAR, TRACE_TYPE_CLEAR, TRACE_TYPE_AVG,
                                 TRACE_TYPE_MAX,   TRACE_TYPE_MIN,   TRACE_TYPE_AVG};
  // The bound must match trace_num and the length of types, which is indexed by trace.
  for (int t = 0; t < 6; ++t) {
    a.trace.trace[t].update = true;
    a.trace.trace[t].display = true;
    a.trace.trace[t].type = types[t];
  }
  return r;
}

/*
 * Fills a configuration with its start-up state: a detector sweep from 1 to 1.5 GHz over 101
 * points, with automatic sweep time.
 */
#include "physics/fpga_cfg.h"
#include "physics/fpga_data.h"

void param_set_t::init() {
  freq.start = 1e9;
  freq.stop = 1.5e9;
  freq.offset = 0;
  ampt.ref = -10;
  ampt.div = 10;
  ampt.ofs = 0;
  ampt.att = 0;
  ampt.load = 50;
  ampt.amp = false;
  BW.rbw = 3e6;
  BW.vbw = 3e6;
  BW.filter = false;
  BW.cispr = false;
  sweep.sw_time = 0.01;
  sweep.swt_auto = true;
  sweep.swt_rule = SWRULE_SPEED;
  sweep.sw_type = SW_TYPE_DET;
  sweep.points = 101;
  det.avg_type = fpga_avg::AVG_VOLTAFE;
  TG.sw = false;
  TG.power = 0;
  TG.offset = 0;
}

void fpga_cfg_t::init() {
  set.init();
  IQ.rf_freq = 64000000;
  IQ.ifbw = 1000000;
  IQ.acq_time = 0.01;
  // Zero hands the choice to acq_time: the base IQ_config() then derives 0.01 s * 1 MHz = 10000
  // samples.
  IQ.acq_len = 0;
  trig.init();
  cal.calflag = CAL_NONE;
  cal.IF_index = 0;
  cal.IF_offset = 0;
  spur_time = 0;
  stepBW = 0;
  single_bw = 0;
  data_fmt = FPGA::SW_SA;
  sample_delay = 0;
  count_sw = false;
  inter_100M = false;
  calTGFlag = false;
}

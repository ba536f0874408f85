// The analog demodulation engine's reading of the AD mode record (the record's typed view is
// mode_layout.h): the members it uses, copied out by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_trace.h"
#include "parameter/mode_records/mode_layout.h"

struct ad_engine_view_t {
  uint8_t meas_opt;      // 0 AM, 1 FM
  parm_meas_avg_t avg;   // averaging of the traces
  bool audio;            // demodulated signal to the loudspeaker
  uint8_t lp_fil, hp_fil, bp_fil;
  double start, stop, foffset;  // RF range, Hz
  double af_start, af_stop;     // audio range, Hz
  uint8_t att;
  bool preAmp, load;
  double ref;
  float ofs;
  double rbw, ch_bw, af_rbw;  // Hz
  double man_swt;
  uint32_t points;
  double wfm_time, dem_time;  // s
  uint8_t trace_num;
  parm_trace_obj trace[6];
};

struct param_AD_t;
class parm_system;
// Reads the named members of an AD record into v.
void ad_engine_view(const param_AD_t& r, ad_engine_view_t* v);
// The place of the measurement selector inside the AD record.
constexpr uint32_t k_ad_meas_opt_offset = offsetof(ad_record_t, meas) + offsetof(parm_meas_t, meas_opt);
// The live AD record of the system object's parameter block; null without one.
const param_AD_t* ad_live_record(parm_system* p);

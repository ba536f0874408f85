// The swept engine's named reading of the SA mode record (the record's typed view is mode_layout.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_trace.h"
#include "parameter/sa/parm_sa_meas_rec.h"

// What the swept engine reads of the SA mode record, by name, in types that mix with the FPGA headers
// (the sweep and trigger parameter headers cannot be included beside them). Filled by sa_engine_view.
struct sa_engine_view_t {
  uint8_t meas_opt;
  parm_meas_avg_t avg;     // averaging of the plain swept spectrum
  parm_meas_sa_amk_t amk;  // settings of the measurements
  double start, stop, foffset;
  uint8_t att;
  bool preAmp, load, inter_100M;
  double ref;
  float ofs;
  uint8_t corr_num;                  // amplitude-correction tables, and which of them are on
  parm_corr_t corr[AMPT_CORR_MAX];
  double rbw, vbw;
  bool filter;
  bool AutoSWTTime, swtRules;
  uint8_t mode_type;
  uint32_t points;
  double man_swt;
  uint8_t demod_type;
  double demod_time;
  uint8_t trace_num;
  parm_trace_obj trace[6];
  struct {
    uint8_t operand1, operand2, func;
    float offset;
  } math[6];
  uint8_t curMarker;
  double mk_x_arg;  // position of the current marker
  bool count_sw;
  double count_gate;
  bool tg_sw;
  float tg_power, tg_offset;
  uint8_t trigType;
  bool FallEdge;
  float trigLevel, delay;
};

struct param_SA_t;
// Reads the named members of an SA record into v.
void sa_engine_view(const param_SA_t& r, sa_engine_view_t* v);
// Size and place of the marker record inside the SA record.
constexpr size_t k_sa_marker_size = 344;
constexpr size_t k_sa_marker_offset = 648;
class parm_system;
// The live SA record of the system object's parameter block; null without one.
const param_SA_t* sa_live_record(parm_system* p);

// The real-time engine's reading of the RTSA mode record (the record's typed view is mode_layout.h): the
// members it uses, copied out by name, and where the marker record lies for the marker message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parameter/base/parm_trace.h"
#include "parameter/mode_records/mode_layout.h"

// What the real-time engine reads of the RTSA mode record. Filled by rtsa_engine_view.
struct rtsa_engine_view_t {
  uint8_t meas_opt;     // the view: meas_rtsa_type_t
  uint16_t avg_times;   // traces averaged or held
  float persist;        // s, density persistence
  bool persist_inf;     // cells never fade
  uint32_t sg_trace_idx;  // spectrogram line shown as the spectrum, lines back from the newest
  double start, stop, foffset;
  uint8_t att;
  bool preAmp, load, inter_100M;
  double ref, div;
  float ofs;
  double rbw, vbw;
  bool filter;        // the common filter switch
  uint8_t rt_filter;  // the real-time FFT window
  uint8_t rbw_idx;
  bool AutoSWTTime;
  uint8_t mode_type;
  uint32_t points;
  double man_swt;  // s, acquisition time
  uint8_t trace_num;
  parm_trace_obj trace[6];
  uint8_t math_func[6];  // trace math function, 0 off
  parm_trace_obj pvt_trace;
  uint8_t trigType;
  bool FallEdge;
  float trigLevel, delay;
};

struct param_RTSA_t;
void rtsa_engine_view(const param_RTSA_t& r, rtsa_engine_view_t* v);
// Size and place of the marker record inside the RTSA record.
constexpr size_t k_rtsa_marker_size = sizeof(parm_rtsa_marker_t);
constexpr size_t k_rtsa_marker_offset = offsetof(rtsa_record_t, marker);
class parm_system;
// The live RTSA record of the system object's parameter block; null without one.
const param_RTSA_t* rtsa_live_record(parm_system* p);

// The EMI engine's reading of the EMI mode record (the record's typed view is mode_layout.h and
// parameter/emi/parm_emi_rec.h): the members it uses, copied out by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_trace.h"
#include "parameter/emi/parm_emi_rec.h"
#include "parameter/mode_records/mode_layout.h"

struct emi_engine_view_t {
  uint8_t mode_type;  // emi_sw_mode_t: scan, meter or marker
  uint8_t sequence;   // EMIScanSequence_t
  bool isDefault;     // the measure setup was defaulted and no scan has been started since
  bool isCISPR;
  double start, stop;  // Hz, the display window (carried in the results' settings)
  double meterFreq;    // Hz, the meter's receiver frequency
  double rbw;          // Hz, the meter and marker RBW
  uint8_t att;         // dB, meter attenuation
  bool preAmp, load, inter_100M;
  double ref;
  float ofs;
  bool swtRules;
  parm_meas_avg_t avg;  // averaging count and type of the scan traces
  uint8_t trace_num;
  parm_trace_obj trace[EMI_TRACE_NUM];
  uint8_t trigType;
  bool FallEdge;
  float trigLevel, delay;
  uint8_t curMarker, mrk_num;
  double mk_x_arg;  // Hz, the current marker's frequency (0 when the index lies outside the markers)
  parm_emi_meter_t meter;
  parm_emi_meas_det_t measDet;  // the final-measurement detectors
  uint8_t sig_meas_type;        // emi_sig_meas_t: which listed signals a re-measure covers
  uint8_t peak_num;             // searches of one signal search
};

struct param_EMI_t;
class parm_system;
// Reads the named members of an EMI record into v.
void emi_engine_view(const param_EMI_t& r, emi_engine_view_t* v);
// The scan table inside an EMI record (compared and copied whole by the engine).
const parm_emi_scan_t& emi_scan_table(const param_EMI_t& r);
// The live EMI record of the system object's parameter block; null without one.
const param_EMI_t* emi_live_record(parm_system* p);

// The settings of the SA measurements, as they lie in the SA mode record behind the common measurement
// record (member `amk` of the measurement part). The engine reads them from its copy of the record; the
// SA measurement object writes them. Stored byte for byte, so every offset is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_trace.h"

// Every measurement record starts with its averaging and its trace.
struct parm_meas_chpwr_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  double integ_bw;  // Hz
};

struct parm_meas_tpwr_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  float start;  // s, integration window on the zero-span time axis
  float stop;
};

struct parm_meas_obw_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  double pct;  // power fraction, 0.1 .. 0.9999
  float xdb;   // dB below the peak
};

struct parm_meas_toi_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
};

struct parm_meas_acp_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  double noise_bw;  // main channel, Hz
  double integ_bw;  // each adjacent channel, Hz
  double ofs_freq;  // Hz
  uint8_t ofs_side;  // 0 both, 1 lower only, 2 upper only
};

struct parm_meas_spemon_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  int32_t dis_trace;  // history row shown, 0-based
};

struct parm_meas_cnr_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  double car_bw;    // Hz
  double noise_bw;  // Hz
  double ofs_freq;  // Hz
};

struct parm_meas_har_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  bool fund_at;
  double fund;        // fundamental, Hz
  double dwell_time;  // s per harmonic
  uint16_t times;     // harmonics measured, 2 .. 10
};

struct parm_meas_sa_amk_t {
  parm_meas_chpwr_t chpwr;
  parm_meas_tpwr_t tpwr;
  parm_meas_obw_t obw;
  parm_meas_toi_t toi;
  parm_meas_acp_t acp;
  parm_meas_spemon_t spemon;
  parm_meas_cnr_t cnr;
  parm_meas_har_t harmo;
};

static_assert(offsetof(parm_meas_chpwr_t, trace) == 6 && offsetof(parm_meas_chpwr_t, integ_bw) == 16 &&
                  sizeof(parm_meas_chpwr_t) == 24,
              "channel power record");
static_assert(offsetof(parm_meas_tpwr_t, start) == 12 && offsetof(parm_meas_tpwr_t, stop) == 16 &&
                  sizeof(parm_meas_tpwr_t) == 20,
              "time power record");
static_assert(offsetof(parm_meas_obw_t, pct) == 16 && offsetof(parm_meas_obw_t, xdb) == 24 &&
                  sizeof(parm_meas_obw_t) == 32,
              "OBW record");
static_assert(sizeof(parm_meas_toi_t) == 10, "TOI record");
static_assert(offsetof(parm_meas_acp_t, noise_bw) == 16 && offsetof(parm_meas_acp_t, integ_bw) == 24 &&
                  offsetof(parm_meas_acp_t, ofs_freq) == 32 && offsetof(parm_meas_acp_t, ofs_side) == 40 &&
                  sizeof(parm_meas_acp_t) == 48,
              "ACP record");
static_assert(offsetof(parm_meas_spemon_t, dis_trace) == 12 && sizeof(parm_meas_spemon_t) == 16,
              "spectrum monitor record");
static_assert(offsetof(parm_meas_cnr_t, car_bw) == 16 && offsetof(parm_meas_cnr_t, noise_bw) == 24 &&
                  offsetof(parm_meas_cnr_t, ofs_freq) == 32 && sizeof(parm_meas_cnr_t) == 40,
              "CNR record");
static_assert(offsetof(parm_meas_har_t, fund_at) == 10 && offsetof(parm_meas_har_t, fund) == 16 &&
                  offsetof(parm_meas_har_t, dwell_time) == 24 && offsetof(parm_meas_har_t, times) == 32 &&
                  sizeof(parm_meas_har_t) == 40,
              "harmonics record");
static_assert(offsetof(parm_meas_sa_amk_t, tpwr) == 24 && offsetof(parm_meas_sa_amk_t, obw) == 48 &&
                  offsetof(parm_meas_sa_amk_t, toi) == 80 && offsetof(parm_meas_sa_amk_t, acp) == 96 &&
                  offsetof(parm_meas_sa_amk_t, spemon) == 144 && offsetof(parm_meas_sa_amk_t, cnr) == 160 &&
                  offsetof(parm_meas_sa_amk_t, harmo) == 200 && sizeof(parm_meas_sa_amk_t) == 240,
              "SA measurement settings");

// What the swept engine reads of the SA mode record, by name, in types that mix with the FPGA headers
// (the sweep and trigger parameter headers cannot be included beside them). Filled by sa_engine_view.
struct sa_engine_view_t {
  uint8_t meas_opt;
  parm_meas_avg_t avg;  // averaging of the plain swept spectrum
  double start, stop, foffset;
  uint8_t att;
  bool preAmp, load, inter_100M;
  double ref;
  float ofs;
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
// The measurement settings inside an SA record.
parm_meas_sa_amk_t* sa_amk(param_SA_t& r);
// Size and place of the marker record inside the SA record.
constexpr size_t k_sa_marker_size = 344;
constexpr size_t k_sa_marker_offset = 648;

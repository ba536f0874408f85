// The stored settings of the SA measurements: the `amk` run of the SA measurement record, one record per
// measurement, each led by its own averaging block and trace attributes (which the swept engine applies
// to trace 0 while that measurement is selected). Frequencies and bandwidths in Hz, times in seconds.
//
// Kept apart from the measurement object's header: the swept engine reads these records beside the FPGA
// headers, which the other parameter headers cannot sit with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_trace.h"

// The measurement numbers of `meas_opt` in the SA mode.
enum sa_measure_t : uint8_t {
  MEASURE_SWEPT_SA = 0,
  MEASURE_CHPWR = 1,
  MEASURE_TPWR = 2,  // zero span
  MEASURE_OBW = 3,
  MEASURE_TOI = 4,
  MEASURE_ACP = 5,
  MEASURE_SPEC_MNT = 6,
  MEASURE_CNR = 7,
  MEASURE_HARMONICS = 8,
  MEASURE_MAX = 8,
};

struct parm_meas_chpwr_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  double integ_bw;  // integration bandwidth of the channel
};

struct parm_meas_tpwr_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  float start;  // integration window on the zero-span time axis
  float stop;
};

struct parm_meas_obw_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  double pct;  // power fraction, 0.1 .. 0.9999
  amp_t xdb;   // x-dB level below the peak, -100 .. -0.1
};

struct parm_meas_toi_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
};

struct parm_meas_acp_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  double noise_bw;   // main channel
  double integ_bw;   // each adjacent channel
  double ofs_freq;   // adjacent channels' distance from the centre
  uint8_t ofs_side;  // 0 both, 1 lower only, 2 upper only
};

struct parm_meas_spemon_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  int32_t dis_trace;  // history line shown, 0 .. 299
};

struct parm_meas_cnr_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  double car_bw;
  double noise_bw;
  double ofs_freq;  // noise band's distance from the carrier
};

struct parm_meas_har_t {
  parm_meas_avg_t avg;
  parm_trace_obj trace;
  bool fund_at;
  double fund;       // fundamental frequency
  tim_t dwell_time;  // zero-span time per harmonic
  uint16_t times;    // harmonics measured including the fundamental, 2 .. 10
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

static_assert(sizeof(parm_meas_chpwr_t) == 24 && offsetof(parm_meas_chpwr_t, trace) == 6 &&
                  offsetof(parm_meas_chpwr_t, integ_bw) == 16,
              "stored record");
static_assert(sizeof(parm_meas_tpwr_t) == 20 && offsetof(parm_meas_tpwr_t, trace) == 6 &&
                  offsetof(parm_meas_tpwr_t, start) == 12 && offsetof(parm_meas_tpwr_t, stop) == 16,
              "stored record");
static_assert(sizeof(parm_meas_obw_t) == 32 && offsetof(parm_meas_obw_t, trace) == 6 &&
                  offsetof(parm_meas_obw_t, pct) == 16 && offsetof(parm_meas_obw_t, xdb) == 24,
              "stored record");
static_assert(sizeof(parm_meas_toi_t) == 10 && offsetof(parm_meas_toi_t, trace) == 6, "stored record");
static_assert(sizeof(parm_meas_acp_t) == 48 && offsetof(parm_meas_acp_t, trace) == 6 &&
                  offsetof(parm_meas_acp_t, noise_bw) == 16 && offsetof(parm_meas_acp_t, integ_bw) == 24 &&
                  offsetof(parm_meas_acp_t, ofs_freq) == 32 && offsetof(parm_meas_acp_t, ofs_side) == 40,
              "stored record");
static_assert(sizeof(parm_meas_spemon_t) == 16 && offsetof(parm_meas_spemon_t, trace) == 6 &&
                  offsetof(parm_meas_spemon_t, dis_trace) == 12,
              "stored record");
static_assert(sizeof(parm_meas_cnr_t) == 40 && offsetof(parm_meas_cnr_t, trace) == 6 &&
                  offsetof(parm_meas_cnr_t, car_bw) == 16 && offsetof(parm_meas_cnr_t, noise_bw) == 24 &&
                  offsetof(parm_meas_cnr_t, ofs_freq) == 32,
              "stored record");
static_assert(sizeof(parm_meas_har_t) == 40 && offsetof(parm_meas_har_t, trace) == 6 &&
                  offsetof(parm_meas_har_t, fund_at) == 10 && offsetof(parm_meas_har_t, fund) == 16 &&
                  offsetof(parm_meas_har_t, dwell_time) == 24 && offsetof(parm_meas_har_t, times) == 32,
              "stored record");
static_assert(sizeof(parm_meas_sa_amk_t) == 240 && offsetof(parm_meas_sa_amk_t, chpwr) == 0 &&
                  offsetof(parm_meas_sa_amk_t, tpwr) == 24 && offsetof(parm_meas_sa_amk_t, obw) == 48 &&
                  offsetof(parm_meas_sa_amk_t, toi) == 80 && offsetof(parm_meas_sa_amk_t, acp) == 96 &&
                  offsetof(parm_meas_sa_amk_t, spemon) == 144 && offsetof(parm_meas_sa_amk_t, cnr) == 160 &&
                  offsetof(parm_meas_sa_amk_t, harmo) == 200,
              "stored record");

// The averaging block and the trace that the record of measurement m (1 .. 8) begins with; both null for
// the plain swept spectrum and any other number.
struct sa_meas_head_t {
  parm_meas_avg_t* avg;
  parm_trace_obj* trace;
};

inline sa_meas_head_t sa_meas_head(parm_meas_sa_amk_t* a, uint8_t m) {
  switch (m) {
    case MEASURE_CHPWR: return {&a->chpwr.avg, &a->chpwr.trace};
    case MEASURE_TPWR: return {&a->tpwr.avg, &a->tpwr.trace};
    case MEASURE_OBW: return {&a->obw.avg, &a->obw.trace};
    case MEASURE_TOI: return {&a->toi.avg, &a->toi.trace};
    case MEASURE_ACP: return {&a->acp.avg, &a->acp.trace};
    case MEASURE_SPEC_MNT: return {&a->spemon.avg, &a->spemon.trace};
    case MEASURE_CNR: return {&a->cnr.avg, &a->cnr.trace};
    case MEASURE_HARMONICS: return {&a->harmo.avg, &a->harmo.trace};
    default: return {nullptr, nullptr};
  }
}

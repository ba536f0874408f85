// The swept analyzer's measurement kit: channel power, time-domain power, occupied bandwidth, third-order
// intercept, adjacent channel power, spectrum monitor, carrier-to-noise ratio and harmonics, computed from
// the dBm values of trace 0 of a completed sweep into the kit's result record.
//
// Free functions over the sweep's settings snapshot and trace values, so that the swept engine calls them
// once per completed sweep and tests feed them crafted traces.
#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include "measure/mtd_result.h"
#include "measure/trace_frame.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_trace.h"

// ---- the kit's settings: the bytes of the SA measurement record's `amk` ------------------------------
// Every record starts with its own averaging block and trace attributes (applied by the engine to
// trace 0); frequencies and bandwidths in Hz, times in seconds.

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
  amp_t xdb;   // x-dB level below the centre point, -100 .. -0.1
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
static_assert(sizeof(parm_meas_tpwr_t) == 20 && offsetof(parm_meas_tpwr_t, start) == 12 &&
                  offsetof(parm_meas_tpwr_t, stop) == 16,
              "stored record");
static_assert(sizeof(parm_meas_obw_t) == 32 && offsetof(parm_meas_obw_t, pct) == 16 &&
                  offsetof(parm_meas_obw_t, xdb) == 24,
              "stored record");
static_assert(sizeof(parm_meas_toi_t) == 10, "stored record");
static_assert(sizeof(parm_meas_acp_t) == 48 && offsetof(parm_meas_acp_t, noise_bw) == 16 &&
                  offsetof(parm_meas_acp_t, integ_bw) == 24 && offsetof(parm_meas_acp_t, ofs_freq) == 32 &&
                  offsetof(parm_meas_acp_t, ofs_side) == 40,
              "stored record");
static_assert(sizeof(parm_meas_spemon_t) == 16 && offsetof(parm_meas_spemon_t, dis_trace) == 12, "stored record");
static_assert(sizeof(parm_meas_cnr_t) == 40 && offsetof(parm_meas_cnr_t, car_bw) == 16 &&
                  offsetof(parm_meas_cnr_t, noise_bw) == 24 && offsetof(parm_meas_cnr_t, ofs_freq) == 32,
              "stored record");
static_assert(sizeof(parm_meas_har_t) == 40 && offsetof(parm_meas_har_t, fund_at) == 10 &&
                  offsetof(parm_meas_har_t, fund) == 16 && offsetof(parm_meas_har_t, dwell_time) == 24 &&
                  offsetof(parm_meas_har_t, times) == 32,
              "stored record");
static_assert(sizeof(parm_meas_sa_amk_t) == 240 && offsetof(parm_meas_sa_amk_t, tpwr) == 24 &&
                  offsetof(parm_meas_sa_amk_t, obw) == 48 && offsetof(parm_meas_sa_amk_t, toi) == 80 &&
                  offsetof(parm_meas_sa_amk_t, acp) == 96 && offsetof(parm_meas_sa_amk_t, spemon) == 144 &&
                  offsetof(parm_meas_sa_amk_t, cnr) == 160 && offsetof(parm_meas_sa_amk_t, harmo) == 200,
              "stored record");

// The measurement numbers of `meas_opt`.
enum sa_meas_t : uint8_t {
  SA_MEAS_NONE = 0,
  SA_MEAS_CHPWR = 1,
  SA_MEAS_TPWR = 2,
  SA_MEAS_OBW = 3,
  SA_MEAS_TOI = 4,
  SA_MEAS_ACP = 5,
  SA_MEAS_SPEMON = 6,
  SA_MEAS_CNR = 7,
  SA_MEAS_HARMO = 8,
};

constexpr uint32_t HARMO_NUM_MAX = 10;  // harmonics including the fundamental

// ---- the measurements --------------------------------------------------------------------------------
// v: the dBm values of trace 0, info.set.sweep.points of them (at most MTD_TRACE_PTS_MAX).

// Runs the measurement `opt` on a completed sweep of frame (nothing before completion or for an unknown
// number). acq: the acquisition time stamp of the stream frame; now: the present time (spectrum monitor).
void cal_amk(amk_result_t* r, const trace_frame_t& frame, uint8_t opt, const parm_meas_sa_amk_t& s,
             const timeval& acq, const timeval& now);

void cal_chpwr(rst_meas_chpwr_t& r, const mtd_info_t& info, const float* v, const parm_meas_chpwr_t& s);
void cal_tpower(rst_meas_tpwr_t& r, const mtd_info_t& info, const float* v, const parm_meas_tpwr_t& s);
// Keeps the previous results when the total power or the band edges cannot be found.
void cal_obw(rst_meas_obw_t& r, const mtd_info_t& info, const float* v, const parm_meas_obw_t& s);
// Zeroes the whole record when two tones are not found.
void cal_toi(rst_meas_toi_t& r, const mtd_info_t& info, const float* v);
void cal_acp(rst_meas_acp_t& r, const mtd_info_t& info, const float* v, const parm_meas_acp_t& s);
void cal_cnr(rst_meas_cnr_t& r, const mtd_info_t& info, const float* v, const parm_meas_cnr_t& s);
// Moves the history down one line and puts trace 0 on top, only while trace 0 takes new results.
void cal_spe_mon(rst_meas_spemon_t& r, const mtd_trace_t& t0, const timeval& acq, const timeval& now);
// v holds `num` zero-span sub-frames one after another, pts[k] points each (num at most HARMO_NUM_MAX).
void cal_harmonics(rst_meas_harmo_t& r, const float* v, const uint32_t* pts, uint32_t num);

// Every history value minus infinity, run time 0.
void reset_monitor_result(rst_meas_spemon_t* r);
// The two highest local maxima of v (of different levels) into a and b; an index not found keeps its
// value.
void cal_find_peaks(const float* v, uint32_t& a, uint32_t& b, uint32_t n);

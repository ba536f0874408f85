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
#include "parameter/sa/parm_sa_meas_rec.h"

// The measurement numbers of `meas_opt`.
enum sa_meas_t : uint8_t {
  SA_MEAS_NONE = MEASURE_SWEPT_SA,
  SA_MEAS_CHPWR = MEASURE_CHPWR,
  SA_MEAS_TPWR = MEASURE_TPWR,
  SA_MEAS_OBW = MEASURE_OBW,
  SA_MEAS_TOI = MEASURE_TOI,
  SA_MEAS_ACP = MEASURE_ACP,
  SA_MEAS_SPEMON = MEASURE_SPEC_MNT,
  SA_MEAS_CNR = MEASURE_CNR,
  SA_MEAS_HARMO = MEASURE_HARMONICS,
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

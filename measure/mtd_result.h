// The plain records that carry a measurement from an engine to everything that shows, stores or reports
// it: the settings snapshot of a result, one trace and the result head every engine's record begins
// with. The peak table of one trace comes with it (parm_peak_table.h).
//
// They are copied with plain byte copies between threads, so they hold no pointers and all numbers are
// native-endian. Levels in dBm, frequencies in Hz, times in seconds.
#pragma once

#include <sys/time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "parameter/base/parm_peak_table.h"
#include "parameter/base/parm_trace.h"
#include "parameter/emi/parm_emi_rec.h"
#include "physics/fpga_cfg.h"
#include "physics/fpga_kra3x_rt.h"

constexpr uint32_t MTD_TRACE_PTS_MAX = 40001;  // points of one trace
constexpr uint32_t MTD_TRACE_NUM = 6;          // traces of one result

// The engine's settings snapshot of one frame.
struct mtd_info_t {
  param_set_t set;  // settings the frame was measured with
  fpga_trig_t trig;
  bool YBar = false;
  uint64_t uuid = 0;  // sweep serial number: tells a new sweep from a repeated publication
  bool avg_hold_active = false;  // averaging or holding is counting sweeps
  uint32_t avg_hold_cnt = 0;     // completed sweeps counted so far
  uint32_t avg_hold_num = 0;     // sweeps to average or hold, at most 999
  uint8_t avg_hold_mode = 0;     // 1 repeat, 0 moving window
  struct {
    timeval time{};        // time stamp of the last completed frame
    uint32_t pt_idx = 0;   // points of the current sweep already updated
    bool firstFrame = false;
    bool triggered = false;
    bool normalized = false;  // the traces are normalised to the tracking-generator reference
    // Set at publication: the engine had stopped when it published this result, which therefore ends
    // the single measurement it ran.
    bool ended = false;
    uint32_t fpga_state = 0;  // fpga_state_t bits read at publication
    // Set at publication: the number of the last run-state or restart request the engine had taken
    // (sync_msg.h), so a result is known to come after a request or before it.
    uint32_t req_seq = 0;
  } status;
};

static_assert(sizeof(timeval) == 16, "two 64-bit words on both targets");
static_assert(sizeof(mtd_info_t) == 224, "mtd_info_t travels in results and in message 18");
static_assert(offsetof(mtd_info_t, trig) == 152 && offsetof(mtd_info_t, YBar) == 164 &&
                  offsetof(mtd_info_t, uuid) == 168 && offsetof(mtd_info_t, avg_hold_active) == 176 &&
                  offsetof(mtd_info_t, avg_hold_cnt) == 180 && offsetof(mtd_info_t, avg_hold_num) == 184 &&
                  offsetof(mtd_info_t, avg_hold_mode) == 188 && offsetof(mtd_info_t, status) == 192,
              "mtd_info_t layout");
static_assert(offsetof(mtd_info_t, status.pt_idx) == 208 && offsetof(mtd_info_t, status.firstFrame) == 212 &&
                  offsetof(mtd_info_t, status.triggered) == 213 && offsetof(mtd_info_t, status.normalized) == 214 &&
                  offsetof(mtd_info_t, status.ended) == 215 && offsetof(mtd_info_t, status.fpga_state) == 216 &&
                  offsetof(mtd_info_t, status.req_seq) == 220,
              "mtd_info_t status layout");

// One trace: its attributes and its samples (dBm; points at and beyond the sweep's point count carry no
// meaning).
struct mtd_trace_t {
  parm_trace_obj attr{};
  float buff[MTD_TRACE_PTS_MAX] = {};
};

static_assert(sizeof(mtd_trace_t) == 160008 && offsetof(mtd_trace_t, buff) == 4, "mtd_trace_t layout");

// The head of every engine's result record.
struct mtd_result_t {
  mtd_info_t info;
  mtd_trace_t trace[MTD_TRACE_NUM];
};

static_assert(offsetof(mtd_result_t, trace) == 224 && sizeof(mtd_result_t) == 224 + 6 * 160008,
              "mtd_result_t layout");

// ---- the swept spectrum engine's record ------------------------------------------------------------

// Results of the measurement kit. A result that was not measured holds a quiet NaN.
struct rst_meas_chpwr_t {
  double pch;  // channel power, dBm
  double psd;  // power spectral density, dBm/Hz
};

struct rst_meas_tpwr_t {
  double pwr;  // power over the time window, dBm
};

struct rst_meas_obw_t {
  double bandwidth;  // occupied bandwidth, Hz
  double total_pwr;  // dBm
  double freq_err;   // Hz
  double xdb_bw;     // x-dB bandwidth, Hz
  uint32_t pt_idx[2];  // trace points bounding the occupied band
};

struct rst_meas_toi_t {
  double lower_3rd_freq, lower_3rd_ampt, lower_3rd_dbc, lower_3rd_toi;
  double upper_3rd_freq, upper_3rd_ampt, upper_3rd_dbc, upper_3rd_toi;
  double lower_tone_freq, lower_tone_ampt, upper_tone_freq, upper_tone_ampt;
  double toi, delta;
};

struct rst_meas_acp_t {
  double main_pwr, lower_pwr, lower_dbc, upper_pwr, upper_dbc;
};

constexpr uint32_t SPEMON_TRACE_NUM = 300;  // rows of the spectrum-monitor history

struct rst_meas_spemon_t {
  amp_t trace[SPEMON_TRACE_NUM][MTD_TRACE_PTS_MAX];  // one trace per row
  uint64_t run_ms;                                   // monitored time, accumulated per update
};

struct rst_meas_cnr_t {
  double car_pwr, noise_pwr, ratio;
};

struct rst_meas_harmo_t {
  double ampt;         // fundamental level, dBm
  double ampt_dbc[9];  // harmonics 2 to 10 relative to the fundamental
  double thd_per;      // %
  double thd_dbc;
};

struct amk_result_t {
  rst_meas_chpwr_t chpwr;
  rst_meas_tpwr_t tpwr;
  rst_meas_obw_t obw;
  rst_meas_toi_t toi;
  rst_meas_acp_t acp;
  rst_meas_spemon_t spemon;
  rst_meas_cnr_t cnr;
  rst_meas_harmo_t harmo;
};

static_assert(sizeof(rst_meas_obw_t) == 40 && sizeof(rst_meas_toi_t) == 112 && sizeof(rst_meas_acp_t) == 40 &&
                  sizeof(rst_meas_harmo_t) == 96,
              "kit result layout");
static_assert(offsetof(amk_result_t, tpwr) == 16 && offsetof(amk_result_t, obw) == 24 &&
                  offsetof(amk_result_t, toi) == 64 && offsetof(amk_result_t, acp) == 176 &&
                  offsetof(amk_result_t, spemon) == 216 &&
                  offsetof(amk_result_t, cnr) == 216 + sizeof(rst_meas_spemon_t) &&
                  sizeof(rst_meas_spemon_t) == 4ull * SPEMON_TRACE_NUM * MTD_TRACE_PTS_MAX + 8,
              "amk_result_t layout");

struct mtd_spec_result_t {
  mtd_result_t data;
  amk_result_t meas;
  counter_meas_t counter;
};

static_assert(offsetof(mtd_spec_result_t, meas) == sizeof(mtd_result_t) && sizeof(counter_meas_t) == 24,
              "mtd_spec_result_t layout");

// ---- the real-time engine's record -----------------------------------------------------------------

struct pvt_trace_t {
  float data[RT_POINTS];  // power versus time
};

struct rtsa_meas_res_t {
  density_t density;
  spemon_buff_t spectrogram;
  pvt_trace_t pvt;
};

struct mtd_rtsa_result_t {
  mtd_result_t data;
  rtsa_meas_res_t meas;
};

static_assert(offsetof(mtd_rtsa_result_t, meas) == sizeof(mtd_result_t), "mtd_rtsa_result_t layout");

// ---- the EMI engine's record ------------------------------------------------------------------------

struct mtd_emi_rst_info_t {
  uint32_t sig_idx;       // signal-list index of the last final-measurement point
  uint32_t sig_meas_num;  // points measured in this final measurement
  uint8_t mrk_result_valid;  // 1: mtd_mk holds a new marker measurement
  uint8_t sig_meas_valid;    // 0 none, 1 mtd_sig holds a new point of sig_idx, 2 the final measurement ended
  bool mtr_first_frame;      // the meter has not delivered a reading since it was configured
  // The frequency of the signal measured: the list stores the levels only while entry sig_idx still has
  // it, so a list sorted or shrunk during the measurement never takes another signal's levels.
  double sig_freq;
};

static_assert(sizeof(mtd_emi_rst_info_t) == 24 && offsetof(mtd_emi_rst_info_t, mrk_result_valid) == 8 &&
                  offsetof(mtd_emi_rst_info_t, sig_meas_valid) == 9 &&
                  offsetof(mtd_emi_rst_info_t, mtr_first_frame) == 10 && offsetof(mtd_emi_rst_info_t, sig_freq) == 16,
              "mtd_emi_rst_info_t layout");

// Head first, as in every engine's record: the scan traces 0 .. 2 lie range after range.
struct mtd_emi_result {
  mtd_result_t data;
  emi_sw_info_t sw_info;  // the engine's enabled ranges; cur_idx the range being scanned
  emi_point_data_t mtd_sig;    // levels of the last final-measurement point
  emi_point_data_t mtd_mk;     // levels of the last marker measurement
  emi_point_data_t cur_meter;  // latest meter levels
  emi_point_data_t max_meter;  // meter maxima (peak hold)
  mtd_emi_rst_info_t rst_info;
};

static_assert(offsetof(mtd_emi_result, data) == 0 && offsetof(mtd_emi_result, sw_info) == sizeof(mtd_result_t) &&
                  offsetof(mtd_emi_result, mtd_sig) == sizeof(mtd_result_t) + sizeof(emi_sw_info_t) &&
                  offsetof(mtd_emi_result, mtd_mk) == offsetof(mtd_emi_result, mtd_sig) + 20 &&
                  offsetof(mtd_emi_result, cur_meter) == offsetof(mtd_emi_result, mtd_sig) + 40 &&
                  offsetof(mtd_emi_result, max_meter) == offsetof(mtd_emi_result, mtd_sig) + 60 &&
                  offsetof(mtd_emi_result, rst_info) % 8 == 0,
              "mtd_emi_result layout");

// ---- a record that holds no measurement yet ---------------------------------------------------------

// What a record holds before an engine measured it: a head of zeros (no settings: an impedance of 0
// tells a buffer that no engine filled), traces of -inf (points without a reading) and NaN in every
// figure, the marks its readers answer as "not measured". Zeros would read as a measured 0 dBm, 0 Hz or
// 0 dB. Only the marked parts are written; the rest is left as it is.
static_assert(std::is_trivially_copyable_v<mtd_info_t>, "the head is cleared byte by byte");
inline void mark_unmeasured(mtd_result_t* r) {
  // Not mtd_info_t{}: its settings' member defaults (a 50 ohm impedance) would read as an engine's head.
  std::memset(static_cast<void*>(&r->info), 0, sizeof r->info);
  for (mtd_trace_t& t : r->trace) std::fill(std::begin(t.buff), std::end(t.buff), -std::numeric_limits<float>::infinity());
}

// The kit's figures; the monitor history keeps its own reset.
inline void mark_unmeasured(amk_result_t* r) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  r->chpwr.pch = r->chpwr.psd = NaN;
  r->tpwr.pwr = NaN;
  r->obw.bandwidth = r->obw.total_pwr = r->obw.freq_err = r->obw.xdb_bw = NaN;
  r->obw.pt_idx[0] = r->obw.pt_idx[1] = 0;
  double* toi[] = {&r->toi.lower_3rd_freq, &r->toi.lower_3rd_ampt, &r->toi.lower_3rd_dbc, &r->toi.lower_3rd_toi,
                   &r->toi.upper_3rd_freq, &r->toi.upper_3rd_ampt, &r->toi.upper_3rd_dbc, &r->toi.upper_3rd_toi,
                   &r->toi.lower_tone_freq, &r->toi.lower_tone_ampt, &r->toi.upper_tone_freq,
                   &r->toi.upper_tone_ampt, &r->toi.toi, &r->toi.delta};
  for (double* v : toi) *v = NaN;
  r->acp.main_pwr = r->acp.lower_pwr = r->acp.lower_dbc = r->acp.upper_pwr = r->acp.upper_dbc = NaN;
  r->cnr.car_pwr = r->cnr.noise_pwr = r->cnr.ratio = NaN;
  r->harmo.ampt = r->harmo.thd_per = r->harmo.thd_dbc = NaN;
  std::fill(std::begin(r->harmo.ampt_dbc), std::end(r->harmo.ampt_dbc), NaN);
}

inline void mark_unmeasured(mtd_spec_result_t* r) {
  mark_unmeasured(&r->data);
  mark_unmeasured(&r->meas);
  r->counter.counter = std::numeric_limits<double>::quiet_NaN();
}

inline void mark_unmeasured(mtd_emi_result* r) {
  mark_unmeasured(&r->data);
  r->mtd_sig.init();
  r->mtd_mk.init();
  r->cur_meter.init();
  r->max_meter.init();
}

// ---- peak search input -----------------------------------------------------------------------------

// What a mode window hands to the peak search: a dBm array on a frequency or time axis.
struct peak_cal_dsc_t {
  uint8_t x_type = 0;       // 0 frequency axis, otherwise time axis
  double range[2] = {};     // first and last x value
  uint32_t size = 0;        // points
  double freq_zero = -1;    // upper edge of the 0 Hz feed-through, negative: derived from the RBW
  double freq_ofs = 0;      // Hz
  double freq_rbw = 0;      // Hz
  const float* data = nullptr;  // dBm values
};

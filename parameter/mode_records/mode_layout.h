// Typed views of the five mode records, as far as the common parameter classes reach into them.
//
// Each member of a mode record begins with its common record (frequency, amplitude, bandwidth, sweep,
// trace, marker, peak, measurement, generator, trigger); fields that only a mode's own classes know stay
// opaque runs of bytes. The views have the stored records' sizes, offsets and alignment, so rec() gives
// the typed view of a record in the block. Kept apart from the block's header because the common class
// headers it needs are not meant for every user of the block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_bw.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_tg.h"
#include "parameter/base/parm_trace.h"
#include "parameter/base/parm_trigger.h"
#include "parameter/mode_records/mode_records.h"

// ---- SA ----------------------------------------------------------------------------------------------

struct parm_sa_meas_t {
  parm_meas_t base;
  uint8_t amk[240];  // settings of the SA measurements
};

struct parm_sa_sw_t {
  parm_sw_t base;
  struct {
    uint8_t type;  // listen demodulation: 0 off, 1 FM, 2 AM
    tim_t time;    // listen time, s
  } demod;
};

struct trace_attr_sa_t {
  uint8_t operand1;  // trace A
  uint8_t operand2;  // trace B
  uint8_t func;      // trace math function
  amp_t offset;      // dB
};

struct parm_sa_trace_t {
  parm_trace_t base;
  parm_trace_obj trace[TRACE_MAX];
  trace_attr_sa_t sa[TRACE_MAX];
};

struct parm_sa_marker_t {
  parm_marker_t base;
  MkSetData_t mrk[MARKER_MAX];
  uint8_t sa[MARKER_MAX][16];  // SA attributes of each marker
  bool count_sw;               // frequency counter on
  bool auto_gate;
  tim_t count_gate;  // counter gate time, s
};

struct alignas(8) sa_record_t {
  parm_sa_meas_t meas;
  parm_freq_t freq;
  parm_ampt_t ampt;
  parm_bw_t bw;
  parm_sa_sw_t sw;
  parm_sa_trace_t trace;
  parm_sa_marker_t marker;
  parm_peak_t peak;
  parm_tg_t tg;
  parm_trigger_t trig;
};

// ---- EMI ---------------------------------------------------------------------------------------------

struct parm_emi_freq_t {
  parm_freq_t base;
  freq_t meterFreq;  // receiver frequency of the meter
  bool isAutoStart;
  bool isAutoStop;
};

struct parm_trace_emi_t {
  parm_trace_t base;
  parm_trace_obj trace[3];
  bool autoDet[3];
  bool isLoadTrace;
};

struct parm_emi_marker_t {
  parm_marker_t base;
  MkSetData_t mrk[6];
  bool isMkWindow;
};

struct parm_meas_emi_t {
  parm_meas_t base;
  uint8_t emi[592];  // the EMI measure setup
};

struct alignas(8) emi_record_t {
  parm_emi_freq_t freq;
  parm_ampt_t ampt;
  parm_bw_t bw;
  parm_sw_t sweep;
  parm_trace_emi_t trace;
  parm_emi_marker_t marker;
  parm_peak_t peak;
  parm_trigger_t trigger;
  parm_meas_emi_t meas;
};

// ---- VSA ---------------------------------------------------------------------------------------------

struct param_vsa_trace_t {
  parm_trace_t base;
  parm_trace_obj trace[4];
  uint8_t vsa[714];  // data kinds, formats and scales of the four windows
};

struct param_vsa_meas_t {
  parm_meas_t base;
  uint8_t mod[32];
};

struct param_vsa_marker_t {
  parm_marker_t base;
  MkSetData_t mrk[6];
};

struct alignas(8) vsa_record_t {
  parm_freq_t freq;
  parm_sw_t sw;
  param_vsa_trace_t trace;
  param_vsa_meas_t meas;
  param_vsa_marker_t mrk;
};

// ---- AD ----------------------------------------------------------------------------------------------

struct parm_ad_freq_t {
  parm_freq_t base;
  struct {
    freq_t start;  // audio range, Hz
    freq_t stop;
  } af;
};

struct parm_ad_ampt_t {
  parm_ampt_t base;
  amp_ref_t y_dw[4];  // waveform view scales, per measurement type
  amp_ref_t y_af[4];  // audio view scales, per measurement type
  uint8_t res[8];
};

struct parm_ad_bw_t {
  parm_bw_t base;
  uint8_t ad[24];  // the audio bandwidths
};

struct parm_ad_sw_t {
  parm_sw_t base;
  tim_t wfm_time;  // s
  tim_t dem_time;  // s
  bool dem_state;  // demodulation time automatic
};

struct parm_ad_trace_t {
  parm_trace_t base;
  parm_trace_obj trace[TRACE_MAX];
};

struct parm_ad_marker_t {
  parm_marker_t base;
  MkSetData_t mrk[6];
};

struct parm_ad_peak_t {
  parm_peak_t base;
  bool isThresLine;
};

struct parm_ad_meas_t {
  parm_meas_t base;
  bool audio;
};

struct alignas(8) ad_record_t {
  parm_ad_freq_t freq;
  parm_ad_ampt_t ampt;
  parm_ad_bw_t bw;
  parm_ad_sw_t sw;
  parm_ad_trace_t trace;
  parm_ad_marker_t marker;
  parm_ad_peak_t peak;
  parm_ad_meas_t meas;
};

// ---- RTSA --------------------------------------------------------------------------------------------

struct parm_rtsa_meas_t {
  parm_meas_t base;
  uint8_t rtsa[40];
};

struct parm_rtsa_freq_t {
  parm_freq_t base;
  uint8_t pvt_ref_pos;  // 0 left, 1 centre, 2 right
  tim_t PVT_man_swt;
  tim_t pvt_x_ref;
  tim_t pvt_x_scale;  // s per division
  bool pvt_x_auto_scale;
};

struct parm_rtsa_ampt_t {
  parm_ampt_t sa;
  amp_ref_t pvt_y_attr;
};

struct parm_rtsa_bw_t {
  parm_bw_t base;
  uint8_t filter;
  uint8_t rbw_idx;
  bool AutoRBW;
};

struct parm_rtsa_trace_t {
  parm_sa_trace_t base;
  parm_trace_obj pvt_trace;
};

struct parm_rtsa_marker_t {
  parm_sa_marker_t samk;
  parm_marker_t pvt_base;
  MkSetData_t pvt_mrk[MARKER_MAX];
};

struct parm_rtsa_trigger_t {
  parm_trigger_t base;
  uint8_t res[4];
};

struct alignas(8) rtsa_record_t {
  parm_rtsa_meas_t meas;
  parm_rtsa_freq_t freq;
  parm_rtsa_ampt_t ampt;
  parm_rtsa_bw_t bw;
  parm_sw_t sw;
  parm_rtsa_trace_t trace;
  parm_rtsa_marker_t marker;
  parm_peak_t peak;
  parm_rtsa_trigger_t trig;
};

// ---- the stored format -------------------------------------------------------------------------------

static_assert(sizeof(parm_sa_meas_t) == 400 && sizeof(parm_sa_sw_t) == 32 && offsetof(parm_sa_sw_t, demod) == 16 &&
                  sizeof(parm_sa_trace_t) == 76 && offsetof(parm_sa_trace_t, sa) == 28 &&
                  sizeof(parm_sa_marker_t) == 344 && offsetof(parm_sa_marker_t, mrk) == 8 &&
                  offsetof(parm_sa_marker_t, sa) == 168 && offsetof(parm_sa_marker_t, count_sw) == 328 &&
                  offsetof(parm_sa_marker_t, count_gate) == 336,
          "SA member records");
static_assert(sizeof(sa_record_t) == 1048, "stored size of the SA record");
static_assert(offsetof(sa_record_t, meas) == 0 && offsetof(sa_record_t, freq) == 400 &&
                  offsetof(sa_record_t, ampt) == 448 && offsetof(sa_record_t, bw) == 504 &&
                  offsetof(sa_record_t, sw) == 536 && offsetof(sa_record_t, trace) == 568 &&
                  offsetof(sa_record_t, marker) == 648 && offsetof(sa_record_t, peak) == 992 &&
                  offsetof(sa_record_t, tg) == 1008 && offsetof(sa_record_t, trig) == 1032,
          "SA record layout");

static_assert(sizeof(parm_emi_freq_t) == 64 && sizeof(parm_trace_emi_t) == 18 &&
                  offsetof(parm_trace_emi_t, autoDet) == 14 && sizeof(parm_emi_marker_t) == 112 &&
                  offsetof(parm_emi_marker_t, isMkWindow) == 104 && sizeof(parm_meas_emi_t) == 752,
          "EMI member records");
static_assert(sizeof(emi_record_t) == 1088, "stored size of the EMI record");
static_assert(offsetof(emi_record_t, freq) == 0 && offsetof(emi_record_t, ampt) == 64 &&
                  offsetof(emi_record_t, bw) == 120 && offsetof(emi_record_t, sweep) == 152 &&
                  offsetof(emi_record_t, trace) == 168 && offsetof(emi_record_t, marker) == 192 &&
                  offsetof(emi_record_t, peak) == 304 && offsetof(emi_record_t, trigger) == 320 &&
                  offsetof(emi_record_t, meas) == 336,
          "EMI record layout");

static_assert(sizeof(param_vsa_trace_t) == 732 && sizeof(param_vsa_meas_t) == 192 &&
                  sizeof(param_vsa_marker_t) == 104,
          "VSA member records");
static_assert(sizeof(vsa_record_t) == 1096, "stored size of the VSA record");
static_assert(offsetof(vsa_record_t, freq) == 0 && offsetof(vsa_record_t, sw) == 48 &&
                  offsetof(vsa_record_t, trace) == 64 && offsetof(vsa_record_t, meas) == 800 &&
                  offsetof(vsa_record_t, mrk) == 992,
          "VSA record layout");

static_assert(sizeof(parm_ad_freq_t) == 64 && sizeof(parm_ad_ampt_t) == 192 && sizeof(parm_ad_bw_t) == 56 &&
                  sizeof(parm_ad_sw_t) == 40 && offsetof(parm_ad_sw_t, dem_state) == 32 &&
                  sizeof(parm_ad_trace_t) == 26 && sizeof(parm_ad_marker_t) == 104 &&
                  sizeof(parm_ad_peak_t) == 20 && sizeof(parm_ad_meas_t) == 168,
          "AD member records");
static_assert(sizeof(ad_record_t) == 680, "stored size of the AD record");
static_assert(offsetof(ad_record_t, freq) == 0 && offsetof(ad_record_t, ampt) == 64 &&
                  offsetof(ad_record_t, bw) == 256 && offsetof(ad_record_t, sw) == 312 &&
                  offsetof(ad_record_t, trace) == 352 && offsetof(ad_record_t, marker) == 384 &&
                  offsetof(ad_record_t, peak) == 488 && offsetof(ad_record_t, meas) == 512,
          "AD record layout");

static_assert(sizeof(parm_rtsa_meas_t) == 200 && sizeof(parm_rtsa_freq_t) == 88 &&
                  offsetof(parm_rtsa_freq_t, pvt_x_scale) == 72 && sizeof(parm_rtsa_ampt_t) == 72 &&
                  sizeof(parm_rtsa_bw_t) == 40 && sizeof(parm_rtsa_trace_t) == 80 &&
                  sizeof(parm_rtsa_marker_t) == 512 && offsetof(parm_rtsa_marker_t, pvt_mrk) == 352 &&
                  sizeof(parm_rtsa_trigger_t) == 16,
          "RTSA member records");
static_assert(sizeof(rtsa_record_t) == 1040, "stored size of the RTSA record");
static_assert(offsetof(rtsa_record_t, meas) == 0 && offsetof(rtsa_record_t, freq) == 200 &&
                  offsetof(rtsa_record_t, ampt) == 288 && offsetof(rtsa_record_t, bw) == 360 &&
                  offsetof(rtsa_record_t, sw) == 400 && offsetof(rtsa_record_t, trace) == 416 &&
                  offsetof(rtsa_record_t, marker) == 496 && offsetof(rtsa_record_t, peak) == 1008 &&
                  offsetof(rtsa_record_t, trig) == 1024,
          "RTSA record layout");

inline sa_record_t& rec(param_SA_t& r) { return *reinterpret_cast<sa_record_t*>(r.bytes); }
inline const sa_record_t& rec(const param_SA_t& r) { return *reinterpret_cast<const sa_record_t*>(r.bytes); }
inline emi_record_t& rec(param_EMI_t& r) { return *reinterpret_cast<emi_record_t*>(r.bytes); }
inline const emi_record_t& rec(const param_EMI_t& r) { return *reinterpret_cast<const emi_record_t*>(r.bytes); }
inline vsa_record_t& rec(param_VSA_t& r) { return *reinterpret_cast<vsa_record_t*>(r.bytes); }
inline const vsa_record_t& rec(const param_VSA_t& r) { return *reinterpret_cast<const vsa_record_t*>(r.bytes); }
inline ad_record_t& rec(param_AD_t& r) { return *reinterpret_cast<ad_record_t*>(r.bytes); }
inline const ad_record_t& rec(const param_AD_t& r) { return *reinterpret_cast<const ad_record_t*>(r.bytes); }
inline rtsa_record_t& rec(param_RTSA_t& r) { return *reinterpret_cast<rtsa_record_t*>(r.bytes); }
inline const rtsa_record_t& rec(const param_RTSA_t& r) { return *reinterpret_cast<const rtsa_record_t*>(r.bytes); }

static_assert(k_sa_tg_sw_offset == offsetof(sa_record_t, tg), "SA generator switch");
static_assert(k_sa_count_sw_offset == offsetof(sa_record_t, marker) + offsetof(parm_sa_marker_t, count_sw) &&
                  k_sa_count_gate_offset == offsetof(sa_record_t, marker) + offsetof(parm_sa_marker_t, count_gate),
              "SA marker counter");

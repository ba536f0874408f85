// Typed views of the five mode records.
//
// Each member of a mode record begins with its common record (frequency, amplitude, bandwidth, sweep,
// trace, marker, peak, measurement, generator, trigger), followed by the mode's own fields; the EMI
// measure setup is typed in parameter/emi/parm_emi_rec.h. The views have the
// stored records' sizes, offsets and alignment (the VSA, AD and RTSA records name every gap padN), so
// rec() gives the typed view of a record in the block. Kept apart from the block's header because the
// common class headers it needs are not meant for every user of the block.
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
#include "parameter/emi/parm_emi_rec.h"
#include "parameter/sa/parm_sa_meas_rec.h"

// ---- SA ----------------------------------------------------------------------------------------------

struct parm_sa_meas_t {
  parm_meas_t base;
  parm_meas_sa_amk_t amk;  // settings of the SA measurements
};

struct parm_sa_freq_t {
  parm_freq_t base;
};

struct parm_sa_ampt_t {
  parm_ampt_t base;
};

struct parm_sa_bw_t {
  parm_bw_t base;
};

struct parm_sa_peak_t {
  parm_peak_t base;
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
  uint8_t func;      // trace_math_t
  amp_t offset;      // dB
};

struct parm_sa_trace_t {
  parm_trace_t base;
  parm_trace_obj trace[TRACE_MAX];
  trace_attr_sa_t sa[TRACE_MAX];
};

// The SA attributes of one marker.
struct mrk_sa_attr_t {
  double band_span;   // width of the marker function's band: Hz, or s on the time axis
  amp_t NdB;          // dB below the marker for the N dB bandwidth, -140 .. -0.01
  bool ndb_sw;        // N dB bandwidth on
  uint8_t scl_type;   // x scale: mrk_scl_t
  bool scl_auto;      // the x scale follows the axis
  uint8_t func_type;  // marker function: off, noise, band power, band density
};

struct parm_sa_marker_t {
  parm_marker_t base;
  MkSetData_t mrk[MARKER_MAX];
  mrk_sa_attr_t sa[MARKER_MAX];
  bool count_sw;  // frequency counter on
  bool auto_gate;
  tim_t count_gate;  // counter gate time, s
};

struct alignas(8) sa_record_t {
  parm_sa_meas_t meas;
  parm_sa_freq_t freq;
  parm_sa_ampt_t ampt;
  parm_sa_bw_t bw;
  parm_sa_sw_t sw;
  parm_sa_trace_t trace;
  parm_sa_marker_t marker;
  parm_sa_peak_t peak;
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
  parm_emi_meas_set_t emi;  // the EMI measure setup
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

using param_vsa_freq_t = parm_freq_t;
using param_vsa_sw_t = parm_sw_t;

// What one of the four trace windows shows.
struct vsa_trace_obj {
  uint8_t data;  // data kind 0 .. 10: capture, measured, reference, error vector, IQ errors, symbol table
  uint8_t fmt;   // display format 0 .. 7: log and linear magnitude, real, imaginary, I-Q, constellation, eyes
};

constexpr int VSA_DATA_NUM = 11;  // data kinds of a trace window
constexpr int VSA_FMT_NUM = 8;    // display formats of a trace window

struct param_vsa_trace_t {
  parm_trace_t base;
  parm_trace_obj trace[4];
  vsa_trace_obj vsa[4];
  uint8_t pad0[2];
  float ref[VSA_DATA_NUM][VSA_FMT_NUM];  // Y reference of each data kind and format
  float div[VSA_DATA_NUM][VSA_FMT_NUM];  // Y scale per division of each data kind and format
};

// Demodulation set-up.
struct mod_fmt {
  uint8_t window;    // 0 Hann, otherwise flat top
  uint8_t type;      // 0 FSK, 1 PSK, 2 QAM
  uint8_t order;     // constellation size M: 2, 4, 8, 16
  uint8_t sps;       // points per symbol of the demodulated signal: 4, 8, 16, 20
  uint32_t nsym;     // symbols analysed, 10 .. 2048
  double rb;         // symbol rate, symbols/s
  uint8_t fil_meas;  // 0 none, 1 root raised cosine, 2 gaussian
  uint8_t fil_ref;   // 0 raised cosine, 1 root raised cosine, 2 gaussian
  uint8_t pad[6];
  double alpha_bt;  // filter roll-off or BT
};

struct param_vsa_meas_t {
  parm_meas_t base;  // meas_opt: the modulation format index 0 .. 8
  mod_fmt mod;
};

struct param_vsa_marker_t {
  parm_marker_t base;
  uint8_t pad0[5];
  MkSetData_t mrk[6];
};

struct alignas(8) vsa_record_t {
  param_vsa_freq_t freq;
  param_vsa_sw_t sw;
  param_vsa_trace_t trace;
  uint8_t pad0[4];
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
  amp_ref_t y_dw[4];   // waveform view scales, per measurement type
  amp_ref_t y_af[4];   // audio view scales, per measurement type
  uint8_t af_unit[4];  // audio scale type per measurement type: 0 logarithmic, 1 linear
  uint8_t pad0[4];
};

struct parm_ad_bw_t {
  parm_bw_t base;  // rbw: the RF RBW
  double ch_bw;   // channel bandwidth, Hz
  double af_rbw;  // audio RBW, Hz
  bool af_state;  // audio RBW automatic
  uint8_t pad0[7];
};

struct parm_ad_sw_t {
  parm_sw_t base;
  tim_t wfm_time;  // s
  tim_t dem_time;  // s
  bool dem_state;  // demodulation time automatic
  uint8_t pad0[7];
};

struct parm_ad_trace_t {
  parm_trace_t base;
  parm_trace_obj trace[TRACE_MAX];
};

struct parm_ad_marker_t {
  parm_marker_t base;
  uint8_t pad0[5];
  MkSetData_t mrk[6];
};

struct parm_ad_peak_t {
  parm_peak_t base;
  bool isThresLine;
  uint8_t pad0[3];
};

struct parm_ad_meas_t {
  parm_meas_t base;  // meas_opt: 0 AM, 1 FM, 2 phase, 3 FM stereo
  bool audio;        // demodulated signal to the loudspeaker
  uint8_t lp_fil;    // audio low-pass 0 .. 7
  uint8_t hp_fil;    // audio high-pass 0 .. 4
  uint8_t bp_fil;    // audio weighting 0 .. 5
  uint8_t pad0[4];
};

struct alignas(8) ad_record_t {
  parm_ad_freq_t freq;
  parm_ad_ampt_t ampt;
  parm_ad_bw_t bw;
  parm_ad_sw_t sw;
  parm_ad_trace_t trace;
  uint8_t pad0[6];
  parm_ad_marker_t marker;
  parm_ad_peak_t peak;
  uint8_t pad1[4];
  parm_ad_meas_t meas;
};

// ---- RTSA --------------------------------------------------------------------------------------------

// The density (persistence) view.
struct parm_meas_density_t {
  float persist;      // s, 0.032 .. 10
  bool persist_inf;   // hits never fade
  bool hue_truncate;  // densities outside the range are not drawn
  uint8_t palettes;   // 0 cool, 1 warm, 2 radar, 3 fire, 4 frost
  uint8_t pad0[1];
  float high_hue;       // %, density of the top palette colour
  float low_hue;        // %, density of the bottom palette colour
  float hue_nonlinear;  // -100 .. 100
};

// The spectrogram view.
struct parm_meas_spectrogram_t {
  uint32_t trace_idx;      // selected spectrogram line, 0 .. 8191
  bool trace_unit_number;  // the line is shown by number, else by time
  bool couple_mk_trace;    // marker coupled to the selected line
  uint8_t pad0[2];
  float ref_hue;           // degrees
  uint8_t ref_hue_pos;     // %, 10 .. 100
  uint8_t bottom_hue_pos;  // %, at most ref_hue_pos - 10
  uint8_t pad1[2];
};

struct parm_rtsa_meas_t {
  parm_meas_t base;  // meas_opt: the view layout
  parm_meas_density_t density;
  parm_meas_spectrogram_t spectrogram;
  uint8_t pad0[4];
};

struct parm_rtsa_freq_t {
  parm_freq_t base;
  uint8_t pvt_ref_pos;  // 0 left, 1 centre, 2 right
  uint8_t pad0[7];
  tim_t PVT_man_swt;
  tim_t pvt_x_ref;
  tim_t pvt_x_scale;  // s per division
  bool pvt_x_auto_scale;
  uint8_t pad1[7];
};

struct parm_rtsa_ampt_t {
  parm_sa_ampt_t sa;
  amp_ref_t pvt_y_attr;  // the power-versus-time chart: reference level, dBm, and dB per division
};

struct parm_rtsa_bw_t {
  parm_bw_t base;
  uint8_t filter;   // FFT window 0 .. 5
  uint8_t rbw_idx;  // RBW choice 0 .. 5
  bool AutoRBW;
  uint8_t pad0[5];
};

struct parm_rtsa_sw_t {
  parm_sw_t base;  // man_swt: the acquisition time; points: always 900
};

struct parm_rtsa_trace_t {
  parm_sa_trace_t base;
  parm_trace_obj pvt_trace;
};

struct parm_rtsa_marker_t {
  parm_sa_marker_t samk;
  parm_marker_t pvt_base;
  uint8_t pad0[5];
  MkSetData_t pvt_mrk[MARKER_MAX];
};

struct parm_rtsa_trigger_t {
  parm_trigger_t base;
  uint8_t fmt_type;       // mask type: 0 upper, 1 lower, 2 both
  uint8_t trig_mask;      // mask that arms the trigger: 0 upper, 1 lower, 2 both
  uint8_t trig_criteria;  // 0 enter, 1 leave, 2 inside, 3 outside, 4 enter-leave, 5 leave-enter
  uint8_t pad0[1];
};

struct alignas(8) rtsa_record_t {
  parm_rtsa_meas_t meas;
  parm_rtsa_freq_t freq;
  parm_rtsa_ampt_t ampt;
  parm_rtsa_bw_t bw;
  parm_rtsa_sw_t sw;
  parm_rtsa_trace_t trace;
  parm_rtsa_marker_t marker;
  parm_peak_t peak;
  parm_rtsa_trigger_t trig;
};

// ---- the stored format -------------------------------------------------------------------------------

static_assert(sizeof(parm_sa_meas_t) == 400 && offsetof(parm_sa_meas_t, amk) == 160 && sizeof(parm_sa_freq_t) == 48 &&
                  sizeof(parm_sa_ampt_t) == 56 && sizeof(parm_sa_bw_t) == 32 && sizeof(parm_sa_peak_t) == 16 &&
                  sizeof(parm_sa_sw_t) == 32 && offsetof(parm_sa_sw_t, demod) == 16 &&
                  offsetof(parm_sa_sw_t, demod.type) == 16 && offsetof(parm_sa_sw_t, demod.time) == 24 &&
                  sizeof(trace_attr_sa_t) == 8 && offsetof(trace_attr_sa_t, operand2) == 1 &&
                  offsetof(trace_attr_sa_t, func) == 2 && offsetof(trace_attr_sa_t, offset) == 4 &&
                  sizeof(parm_sa_trace_t) == 76 && offsetof(parm_sa_trace_t, trace) == 2 &&
                  offsetof(parm_sa_trace_t, sa) == 28 &&
                  sizeof(mrk_sa_attr_t) == 16 && offsetof(mrk_sa_attr_t, NdB) == 8 &&
                  offsetof(mrk_sa_attr_t, ndb_sw) == 12 && offsetof(mrk_sa_attr_t, scl_type) == 13 &&
                  offsetof(mrk_sa_attr_t, scl_auto) == 14 && offsetof(mrk_sa_attr_t, func_type) == 15 &&
                  sizeof(parm_sa_marker_t) == 344 && offsetof(parm_sa_marker_t, mrk) == 8 &&
                  offsetof(parm_sa_marker_t, sa) == 168 && offsetof(parm_sa_marker_t, count_sw) == 328 &&
                  offsetof(parm_sa_marker_t, auto_gate) == 329 && offsetof(parm_sa_marker_t, count_gate) == 336,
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
static_assert(offsetof(emi_record_t, meas) + offsetof(parm_meas_emi_t, emi) == 496 &&
                  offsetof(emi_record_t, meas) + offsetof(parm_meas_emi_t, emi) +
                          offsetof(parm_emi_meas_set_t, meter) == 500 &&
                  offsetof(emi_record_t, meas) + offsetof(parm_meas_emi_t, emi) +
                          offsetof(parm_emi_meas_set_t, signal) == 552 &&
                  offsetof(emi_record_t, meas) + offsetof(parm_meas_emi_t, emi) +
                          offsetof(parm_emi_meas_set_t, scan) == 568 &&
                  offsetof(emi_record_t, meas) + offsetof(parm_meas_emi_t, emi) +
                          offsetof(parm_emi_meas_set_t, measDet) == 1056 &&
                  offsetof(emi_record_t, meas) + offsetof(parm_meas_emi_t, emi) +
                          offsetof(parm_emi_meas_set_t, sequence) == 1084,
              "EMI measure setup in the EMI record");
static_assert(offsetof(emi_record_t, freq) == 0 && offsetof(emi_record_t, ampt) == 64 &&
                  offsetof(emi_record_t, bw) == 120 && offsetof(emi_record_t, sweep) == 152 &&
                  offsetof(emi_record_t, trace) == 168 && offsetof(emi_record_t, marker) == 192 &&
                  offsetof(emi_record_t, peak) == 304 && offsetof(emi_record_t, trigger) == 320 &&
                  offsetof(emi_record_t, meas) == 336,
          "EMI record layout");

static_assert(sizeof(vsa_trace_obj) == 2 && offsetof(vsa_trace_obj, fmt) == 1, "VSA window record");
static_assert(sizeof(param_vsa_trace_t) == 732 && offsetof(param_vsa_trace_t, trace) == 2 &&
                  offsetof(param_vsa_trace_t, vsa) == 18 && offsetof(param_vsa_trace_t, pad0) == 26 &&
                  offsetof(param_vsa_trace_t, ref) == 28 && offsetof(param_vsa_trace_t, div) == 380,
              "VSA trace record");
static_assert(sizeof(mod_fmt) == 32 && offsetof(mod_fmt, type) == 1 && offsetof(mod_fmt, order) == 2 &&
                  offsetof(mod_fmt, sps) == 3 && offsetof(mod_fmt, nsym) == 4 && offsetof(mod_fmt, rb) == 8 &&
                  offsetof(mod_fmt, fil_meas) == 16 && offsetof(mod_fmt, fil_ref) == 17 &&
                  offsetof(mod_fmt, pad) == 18 && offsetof(mod_fmt, alpha_bt) == 24,
              "VSA modulation settings");
static_assert(sizeof(param_vsa_meas_t) == 192 && offsetof(param_vsa_meas_t, mod) == 160, "VSA measurement record");
static_assert(sizeof(param_vsa_marker_t) == 104 && offsetof(param_vsa_marker_t, pad0) == 3 &&
                  offsetof(param_vsa_marker_t, mrk) == 8,
              "VSA marker record");
static_assert(sizeof(vsa_record_t) == 1096, "stored size of the VSA record");
static_assert(offsetof(vsa_record_t, freq) == 0 && offsetof(vsa_record_t, sw) == 48 &&
                  offsetof(vsa_record_t, trace) == 64 && offsetof(vsa_record_t, pad0) == 796 &&
                  offsetof(vsa_record_t, meas) == 800 &&
                  offsetof(vsa_record_t, mrk) == 992,
              "VSA record layout");

static_assert(sizeof(parm_ad_freq_t) == 64 && offsetof(parm_ad_freq_t, af) == 48 &&
                  offsetof(parm_ad_freq_t, af.stop) == 56,
              "AD frequency record");
static_assert(sizeof(parm_ad_ampt_t) == 192 && offsetof(parm_ad_ampt_t, y_dw) == 56 &&
                  offsetof(parm_ad_ampt_t, y_af) == 120 && offsetof(parm_ad_ampt_t, af_unit) == 184 &&
                  offsetof(parm_ad_ampt_t, pad0) == 188,
              "AD amplitude record");
static_assert(sizeof(parm_ad_bw_t) == 56 && offsetof(parm_ad_bw_t, ch_bw) == 32 &&
                  offsetof(parm_ad_bw_t, af_rbw) == 40 && offsetof(parm_ad_bw_t, af_state) == 48 &&
                  offsetof(parm_ad_bw_t, pad0) == 49,
              "AD bandwidth record");
static_assert(sizeof(parm_ad_sw_t) == 40 && offsetof(parm_ad_sw_t, wfm_time) == 16 &&
                  offsetof(parm_ad_sw_t, dem_time) == 24 && offsetof(parm_ad_sw_t, dem_state) == 32 &&
                  offsetof(parm_ad_sw_t, pad0) == 33,
              "AD sweep record");
static_assert(sizeof(parm_ad_trace_t) == 26 && offsetof(parm_ad_trace_t, trace) == 2, "AD trace record");
static_assert(sizeof(parm_ad_marker_t) == 104 && offsetof(parm_ad_marker_t, pad0) == 3 &&
                  offsetof(parm_ad_marker_t, mrk) == 8,
              "AD marker record");
static_assert(sizeof(parm_ad_peak_t) == 20 && offsetof(parm_ad_peak_t, isThresLine) == 16 &&
                  offsetof(parm_ad_peak_t, pad0) == 17,
              "AD peak record");
static_assert(sizeof(parm_ad_meas_t) == 168 && offsetof(parm_ad_meas_t, audio) == 160 &&
                  offsetof(parm_ad_meas_t, lp_fil) == 161 && offsetof(parm_ad_meas_t, hp_fil) == 162 &&
                  offsetof(parm_ad_meas_t, bp_fil) == 163 && offsetof(parm_ad_meas_t, pad0) == 164,
              "AD measurement record");
static_assert(sizeof(ad_record_t) == 680, "stored size of the AD record");
static_assert(offsetof(ad_record_t, freq) == 0 && offsetof(ad_record_t, ampt) == 64 &&
                  offsetof(ad_record_t, bw) == 256 && offsetof(ad_record_t, sw) == 312 &&
                  offsetof(ad_record_t, trace) == 352 && offsetof(ad_record_t, pad0) == 378 &&
                  offsetof(ad_record_t, marker) == 384 && offsetof(ad_record_t, peak) == 488 &&
                  offsetof(ad_record_t, pad1) == 508 && offsetof(ad_record_t, meas) == 512,
              "AD record layout");

static_assert(sizeof(parm_meas_density_t) == 20 && offsetof(parm_meas_density_t, persist_inf) == 4 &&
                  offsetof(parm_meas_density_t, hue_truncate) == 5 && offsetof(parm_meas_density_t, palettes) == 6 &&
                  offsetof(parm_meas_density_t, pad0) == 7 && offsetof(parm_meas_density_t, high_hue) == 8 &&
                  offsetof(parm_meas_density_t, low_hue) == 12 && offsetof(parm_meas_density_t, hue_nonlinear) == 16,
              "RTSA density settings");
static_assert(sizeof(parm_meas_spectrogram_t) == 16 && offsetof(parm_meas_spectrogram_t, trace_unit_number) == 4 &&
                  offsetof(parm_meas_spectrogram_t, couple_mk_trace) == 5 &&
                  offsetof(parm_meas_spectrogram_t, pad0) == 6 && offsetof(parm_meas_spectrogram_t, ref_hue) == 8 &&
                  offsetof(parm_meas_spectrogram_t, ref_hue_pos) == 12 &&
                  offsetof(parm_meas_spectrogram_t, bottom_hue_pos) == 13 &&
                  offsetof(parm_meas_spectrogram_t, pad1) == 14,
              "RTSA spectrogram settings");
static_assert(sizeof(parm_rtsa_meas_t) == 200 && offsetof(parm_rtsa_meas_t, density) == 160 &&
                  offsetof(parm_rtsa_meas_t, spectrogram) == 180 && offsetof(parm_rtsa_meas_t, pad0) == 196,
              "RTSA measurement record");
static_assert(sizeof(parm_rtsa_freq_t) == 88 && offsetof(parm_rtsa_freq_t, pvt_ref_pos) == 48 &&
                  offsetof(parm_rtsa_freq_t, pad0) == 49 && offsetof(parm_rtsa_freq_t, PVT_man_swt) == 56 &&
                  offsetof(parm_rtsa_freq_t, pvt_x_ref) == 64 && offsetof(parm_rtsa_freq_t, pvt_x_scale) == 72 &&
                  offsetof(parm_rtsa_freq_t, pvt_x_auto_scale) == 80 && offsetof(parm_rtsa_freq_t, pad1) == 81,
              "RTSA frequency record");
static_assert(sizeof(parm_rtsa_ampt_t) == 72 && offsetof(parm_rtsa_ampt_t, pvt_y_attr) == 56, "RTSA amplitude record");
static_assert(sizeof(parm_rtsa_bw_t) == 40 && offsetof(parm_rtsa_bw_t, filter) == 32 &&
                  offsetof(parm_rtsa_bw_t, rbw_idx) == 33 && offsetof(parm_rtsa_bw_t, AutoRBW) == 34 &&
                  offsetof(parm_rtsa_bw_t, pad0) == 35,
              "RTSA bandwidth record");
static_assert(sizeof(parm_rtsa_sw_t) == 16, "RTSA acquisition-time record");
static_assert(sizeof(parm_rtsa_trace_t) == 80 && offsetof(parm_rtsa_trace_t, pvt_trace) == 76, "RTSA trace record");
static_assert(sizeof(parm_rtsa_marker_t) == 512 && offsetof(parm_rtsa_marker_t, pvt_base) == 344 &&
                  offsetof(parm_rtsa_marker_t, pad0) == 347 && offsetof(parm_rtsa_marker_t, pvt_mrk) == 352,
              "RTSA marker record");
static_assert(sizeof(parm_rtsa_trigger_t) == 16 && offsetof(parm_rtsa_trigger_t, fmt_type) == 12 &&
                  offsetof(parm_rtsa_trigger_t, trig_mask) == 13 && offsetof(parm_rtsa_trigger_t, trig_criteria) == 14 &&
                  offsetof(parm_rtsa_trigger_t, pad0) == 15,
              "RTSA trigger record");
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

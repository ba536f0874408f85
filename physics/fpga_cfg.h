// The records an engine fills to configure a sweep, and what the FPGA device derives from them.
//
// param_set_t is also the settings snapshot carried in every result record, so its layout is pinned
// below; the other records stay inside the program and are copied whole between engine and device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hardware/cal_file.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_trace.h"
#include "parameter/base/parm_trigger.h"

namespace FPGA {

// How a sweep is configured and how its stream points are converted.
enum DAT : uint8_t {
  SW_SA = 0,     // swept or FFT spectrum sweep
  SW_EMI = 1,    // EMI receiver sweep with CISPR bandwidths and detectors
  IQ_PAIRS = 2,  // I/Q capture at a fixed frequency
  RT = 3,        // real-time spectrum
  LIMIT = 4,
};

}  // namespace FPGA

// Device status word.
enum fpga_state_t : uint32_t {
  FPGA_STATE_NORMAL = 0,
  FPGA_STATE_UNCAL = 1,
  FPGA_STATE_UNLOCK = 2,
  FPGA_STATE_OVERLOAD = 4,
  FPGA_STATE_EXT_REF = 8,
  FPGA_STATE_ALIGNING = 16,
};

// Sweep-time rule and sweep type of param_set_t::sweep.
enum : uint8_t { SWRULE_SPEED = 0, SWRULE_ACCURACY = 1 };

// RBW filter shape (param_set_t::BW::filter) and the real-time window kinds.
enum : uint8_t {
  RBW_FILTER_GAUSS = 0,
  RBW_FILTER_FLATTOP = 1,
  RBW_FILTER_BLACKMAN_HARRIS = 2,
  RBW_FILTER_RECT = 3,
  RBW_FILTER_HANN = 4,
  RBW_FILTER_KAISER = 5,
};

// The sweep settings; also the settings snapshot of a result.
struct param_set_t {
  struct {
    double start;   // Hz
    double stop;    // Hz
    double offset;  // Hz
  } freq;
  struct {
    double ref;   // dBm
    double div;   // dB per division
    double ofs;   // dB reference offset
    double att;   // dB input attenuation
    double load;  // ohm
    bool amp;     // preamplifier on
  } ampt;
  struct {
    double rbw;   // Hz
    double vbw;   // Hz
    bool filter;  // RBW filter shape: false Gaussian, true flat-top
    bool cispr;   // CISPR bandwidths (EMI)
  } BW;
  struct {
    double sw_time;    // s, manual sweep time
    bool swt_auto;     // automatic sweep time
    bool swt_rule;     // SWRULE_SPEED or SWRULE_ACCURACY
    uint32_t sw_type;  // SW_TYPE_DET or SW_TYPE_FFT
    uint32_t points;   // trace points
  } sweep;
  struct {
    uint8_t avg_type;  // fpga_avg::AVG_*
    det_state_t state;
  } det;
  struct {
    bool sw;       // tracking generator on
    double power;  // dBm
    double offset;
  } TG;

  param_set_t() {
    det.state.all = 0;
    init();
  }
  // Every setting but the detector set to its default.
  void init();
  // The input impedance the levels are converted at, ohm: 50 until one is set.
  double load_ohm() const { return ampt.load > 0 ? ampt.load : 50; }
};

static_assert(sizeof(param_set_t) == 152, "param_set_t is carried in result records");
static_assert(offsetof(param_set_t, ampt) == 24 && offsetof(param_set_t, BW) == 72 &&
                  offsetof(param_set_t, sweep) == 96 && offsetof(param_set_t, det) == 120 &&
                  offsetof(param_set_t, TG) == 128,
              "param_set_t group layout");
static_assert(offsetof(param_set_t, sweep.sw_type) == 108 && offsetof(param_set_t, sweep.points) == 112 &&
                  offsetof(param_set_t, det.state) == 124,
              "param_set_t field layout");

struct fpga_trig_t {
  uint8_t type;    // TRIG_TYPE_*
  bool fall_edge;  // trigger on the falling edge
  float level;     // dBm, video trigger level
  float delay;     // s

  fpga_trig_t() { init(); }
  void init() {
    type = TRIG_TYPE_FREE;
    fall_edge = false;
    level = 0;
    delay = 0;
  }
};

static_assert(sizeof(fpga_trig_t) == 12 && offsetof(fpga_trig_t, level) == 4 &&
                  offsetof(fpga_trig_t, delay) == 8,
              "fpga_trig_t is carried in result records");

// One engine's FPGA configuration.
struct fpga_cfg_t {
  param_set_t set;
  struct {
    uint64_t rf_freq;  // Hz, capture centre
    uint64_t ifbw;     // Hz, capture bandwidth
    double acq_time;   // s
    uint64_t acq_len;  // samples; 0 = from acq_time
  } IQ;
  fpga_trig_t trig;
  struct {
    cal_t calflag;      // calibration step in progress
    uint32_t IF_index;  // IF path for CAL_RF_IF1_BAND
    int32_t IF_offset;  // Hz, LO offset for CAL_RF_IF1_BAND
  } cal;
  uint32_t spur_time;
  double stepBW;
  double single_bw;
  FPGA::DAT data_fmt;
  uint32_t sample_delay;
  bool count_sw;
  bool inter_100M;  // internal 100 MHz calibration source selected
  bool calTGFlag;   // tracking-generator calibration in progress
  // Real-time settings, filled by the real-time engine; init() leaves them as they are.
  uint32_t rt_fft_points{};
  uint32_t rt_fft_wnd{};
  uint8_t rt_rbw_idx{};
  uint8_t rt_det_type{};
  uint8_t rt_filter_type{};  // RBW_FILTER_*
  double rt_density_persist{};
  bool rt_density_persist_inf{};
  double rt_acquire_time{};

  fpga_cfg_t() { init(); }
  void init();
};

// Timing preview: what a configuration would take, or took.
struct fpga_pre_t {
  struct {
    double auto_time = 1.0;  // s
    double act_time = 1.0;   // s
  } SW, EMI;
  struct {
    double acq_ifbw = 1e6;       // Hz
    double sample_rate = 1e6;    // Hz
    double sample_time = 0.001;  // s
    uint64_t sample_len = 1000;
  } IQ;
  struct {
    double rt_rbw = 0;  // Hz
  } RT;
};

// The derived execution parameters of the current sweep.
struct ExeParm_t {
  uint32_t ffttimes = 0;           // FFT segments per sweep
  uint32_t fft_sample_points = 0;  // window length in samples before zero-filling
  double fft_dow_time = 0;
  double fft_single_bw = 0;   // Hz, span of one FFT
  uint32_t fft_tran_len = 0;  // FFT length
  int64_t fft_delay = 0;
  uint32_t filter_span = 0;
  uint32_t win_dow_data = 0;
  double extract = 1;         // IF decimation: sample rate = 51.2 MHz / extract
  double rbw_compensate = 0;  // dB
  uint32_t rf_points = 0;     // RF tuning points per sweep
  double rf_delay = 0;        // s, settling per RF step
  double pf_step = 0;         // Hz between RF points
  uint32_t base_counts = 0;   // points the FPGA produces per sweep
  uint32_t bucketlen = 0;     // FFT bins per segment, or detector bucket length
  uint32_t auto_point = 0;
  double one_pt_time = 0;
  double start = 0;     // Hz
  double stop = 0;      // Hz
  uint32_t points = 0;  // trace points requested
  double swt_exe = 0;   // s, executed sweep time
  double swt_req = 0;   // s, minimum (automatic) sweep time
};

// The marker frequency counter's record.
struct counter_meas_t {
  bool sw;
  uint8_t counter_mk;
  double mk_freq;  // Hz, where to count
  double counter;  // Hz, the result
};

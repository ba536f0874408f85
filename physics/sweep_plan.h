// Sweep planning: the bandwidth tables of the IF chain and the arithmetic that turns a sweep setting
// into execution parameters (decimation, RBW compensation, RF steps, measurement points, FFT length and
// segments, capture length, shortest and executed sweep time).
//
// The IF chain runs at 51.2 MHz; a decimation factor `ext` gives an output rate of 51.2 MHz / ext. The
// compensation columns start with nominal values and are replaced once at start-up with the values the
// FPGA measures (fpga_kra3x::read_rbw_compensate); everything else is fixed. The tables are written only
// then, before any engine runs, and read afterwards.
#pragma once

#include <cstdint>

#include "physics/fpga_cfg.h"

class rf_dev;

// IF clock and the FFT processing clock, Hz.
constexpr double FPGA_CLK_HZ = 51.2e6;
constexpr double FPGA_FFT_CLK_HZ = 204.8e6;

struct sa_det_rbw_attr_t {
  uint32_t rbw;  // Hz
  uint32_t cic;
  uint32_t hb;
  uint32_t ext;
  float comp[2];  // dB, filter shape 0 and 1
  double period;
};

struct emi_cispr_rbw_attr_t {
  uint32_t rbw;
  uint32_t cic;
  uint32_t hb;
  uint32_t ext;
  float comp[3];  // dB: general, quasi-peak and CISPR-average paths
  double period;
};

struct fft_rbw_attr_t {
  uint32_t rbw;           // Hz
  float comp[2];          // dB, filter shape 0 and 1
  uint32_t fftspan;       // Hz covered by one FFT
  uint16_t prefftLen[2];  // samples per FFT, shape 0 and 1
  uint32_t costTab[7];    // 204.8 MHz clocks per FFT of length 64 .. 4096; 0 = length not used
};

struct fft_span_attr_t {
  uint32_t cic;
  uint32_t hb;
  double comp;  // dB
  uint32_t ext;
  uint32_t fftspan;  // Hz
};

// Time per point of the quasi-peak and CISPR-average detectors.
struct det_qp_eavg_time_t {
  double rbw;  // Hz
  float tc;    // s
  float tm;    // s
};

constexpr int SA_DET_RBW_ROWS = 8;
constexpr int EMI_CISPR_RBW_ROWS = 4;
constexpr int FFT_RBW_ROWS = 14;
constexpr int SA_FFT_SPAN_ROWS = 11;
constexpr int DET_QP_EAVG_ROWS = 5;
constexpr int FFT_LEN_ROWS = 13;

extern sa_det_rbw_attr_t sa_det_rbw_table[SA_DET_RBW_ROWS];
extern emi_cispr_rbw_attr_t emi_cispr_rbw_table[EMI_CISPR_RBW_ROWS];
extern fft_rbw_attr_t FFT_rbw_table[FFT_RBW_ROWS];
extern fft_span_attr_t SA_FFT_BW_table[SA_FFT_SPAN_ROWS];
extern const det_qp_eavg_time_t det_qp_eavg_time[DET_QP_EAVG_ROWS];
// FFT lengths by register code: the code of a length is its index here.
extern const uint32_t fft_len_table[FFT_LEN_ROWS];

// CISPR compensation kinds (the columns of emi_cispr_rbw_attr_t::comp).
enum : uint8_t { RBW_COMP_CISPR_GEN = 0, RBW_COMP_CISPR_QP = 1, RBW_COMP_CISPR_EAVG = 2 };

// ---- lookups (exact match, else the first row) -----------------------------------------------------
sa_det_rbw_attr_t& get_sa_det_rbw_attr(uint32_t rbw);
emi_cispr_rbw_attr_t& get_emi_cispr_rbw_attr(uint32_t rbw);
fft_rbw_attr_t& get_fft_rbw_attr(uint32_t rbw);
// The span row whose fftspan equals span, else null.
fft_span_attr_t* get_sa_fft_span_attr(uint32_t span);
// comp[det] - comp[0] of the CISPR row for the RBW, for the quasi-peak (1) and CISPR-average (2)
// detectors; 0 for any other.
double get_cispr_rbw_compensation(uint8_t det, double rbw);
// Meter points the EMI detectors need at an RBW.
uint32_t get_emi_meter_pts(double rbw);
// Position of a bandwidth in the 1-3-10 series (3 Hz gives 2 ... 3 MHz gives 14); 1 for any other.
int get_VBW_RBW_idx(int bw);
// How much longer an FFT sweep takes to average down to a VBW below the RBW.
uint32_t get_FFT_VBW_RBW_ratio(double rbw, double vbw);
// Position of a length in 64 .. 4096 (0-6); 0 when it is not there.
int fft_len_index(uint32_t len);
// FFT clocks of one segment at that length and RBW.
uint32_t fft_time_count(uint32_t len, double rbw);
// The narrowest span row whose rate (51.2 MHz over the row's divider at that level: 1, cic, hb, ext)
// still reaches fs; the widest row when none does. real_rate receives the row's rate.
const fft_span_attr_t* get_match_fft_span(double fs, int level, uint64_t& real_rate);
// The I/Q sample rate that serves a wanted rate.
uint64_t get_match_fs_IQ(double rate);
// fftspan of the FFT RBW row for rbw, 0 without one.
uint32_t fft_span_from_rbw(int rbw);
uint8_t get_emi_cispr_comp_type(det_state_t det);

// ---- planning ----------------------------------------------------------------------------------------
// rf: the RF front end that plans its LO segments (null plans none). Results are sweep times in s, or
// -22 for a missing configuration or table row (the parameters are then partly filled).

// The shortest EMI sweep time of a setting.
double get_min_swt_emi(const param_set_t& set);
double Detect_sweep_time(ExeParm_t& e, const fpga_cfg_t& c, rf_dev* rf);
double DetectSetToExe(ExeParm_t* e, const fpga_cfg_t* c, rf_dev* rf);
double FFT_sweep_time(ExeParm_t& e, const fpga_cfg_t& c, rf_dev* rf);
// Swept FFT planning; the real-time format is planned by the device's real-time path and gives -22
// here.
double FFTSetToExe(ExeParm_t* e, const fpga_cfg_t* c, rf_dev* rf);
// I/Q capture: forces c to an automatic FFT sweep at the capture frequency and fills e. IFFS_max: the
// highest sample rate of the hardware (the capture holds at most twice that many samples). row_out
// receives the span row used.
fpga_pre_t plan_iq(ExeParm_t& e, fpga_cfg_t& c, double IFFS_max, const fft_span_attr_t** row_out);
// Timing preview of a configuration (the device adds the real-time RBW).
fpga_pre_t plan_preview(const fpga_cfg_t& c);
// The longest stretch of a planned acquisition the FPGA measures before it hands over what it measured
// (s), from the plan e of configuration c: an FFT segment of an FFT sweep; a detector bucket of a swept
// one (an RF point over a span, the whole capture in zero span); an I/Q capture; a real-time
// acquisition. A sweep of many such stretches is still going while they come.
double plan_segment_s(const ExeParm_t& e, const fpga_cfg_t& c);

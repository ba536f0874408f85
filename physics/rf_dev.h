// rf_dev: the RF front end owned by the FPGA device: input switches, attenuators, the local oscillators
// (synthesizers) and the tracking generator.
//
// The base is what the simulated device uses (no hardware: tuning errors of 0, no segments). The board
// classes rf_36 and rf_84 override what their board supports. Every chip register is written through the
// register writer handed in at construction, into the RF area (0x1000-0x10FF) of the register window.
// Frequencies are in Hz, levels in dBm, attenuations in dB. Used only from the thread that drives the
// FPGA device; no locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hardware/cal_file.h"
#include "physics/reg_window.h"

// Writes the low `bytes` bytes of value to the RF area, one byte per 32-bit register, least significant
// byte first. reg_window::write_rf is the one the devices pass.
using Write_rf_reg = void (*)(reg_window* base, uint32_t offset, uint64_t value, uint32_t bytes);

// One stretch of a sweep tuned with an LO offset.
struct lo_segment_t {
  int64_t IF_freq;  // Hz, the IF at which the offset applies
  int32_t IF_index;
  int64_t start;  // Hz
  int64_t stop;   // Hz
  int64_t lo_offset;  // Hz
};

// What the segment planner needs of the device's sweep configuration and execution parameters. The
// device fills it from its configuration before set703Part and takes rf_points back afterwards.
struct rf_sweep_t {
  double start = 0;         // Hz, first point of the sweep
  double stop = 0;          // Hz, last point
  uint32_t rf_points = 0;   // in: RF points wanted; out: RF points planned
  double att = 0;           // dB, input attenuation
  bool preamp = false;      // preamplifier on
  bool tg_on = false;       // tracking generator on
  bool inter_100M = false;  // internal 100 MHz calibration source selected (RF input off)
  bool fft_sweep = false;   // FFT sweep: 10 MHz steps from start + 5 MHz
};

class rf_dev {
 public:
  // ref_freq: synthesizer reference (100 MHz on the hardware). base: the register window the writer is
  // given; write_func: the register writer (null writes nothing).
  rf_dev(double ref_freq, reg_window* base, Write_rf_reg write_func);
  virtual ~rf_dev();
  rf_dev(const rf_dev&) = delete;
  rf_dev& operator=(const rf_dev&) = delete;

  virtual double get_IF_freq() { return 64e6; }
  virtual double get_IFBW_max() { return 10e6; }
  virtual void set_tg_sw_inte_100M(bool on, bool internal) {}
  virtual void set_tg_att1(double level, double cal) {}
  virtual void set_tg_att2(double level) {}
  virtual void set_tg_power_inte_100M(bool power, bool internal) {}
  virtual uint16_t get_tg_cal_addr() { return 0; }
  virtual void set_ch_att(double att) {}
  virtual void set_RF_IN(bool on) {}
  virtual void set_RF_control(bool rf_in, bool preamp, int band) {}
  virtual std::vector<CCalFile::IF_band_table_t>* get_IF_band_table() { return nullptr; }
  // Tunes every LO for the fixed frequency f. band < 0: taken from f. IF_index and IF_offset come in
  // as the caller's wish and go out as chosen; IF_freq goes out. Returns the frequency error (Hz) the
  // digital down-converter must take up.
  virtual double set_FixPoint(double f, int band, int32_t& IF_index, int64_t& IF_offset,
                              int64_t& IF_freq, bool force_frac) {
    return 0;
  }
  virtual double set_LO_ErrPoint(double f, bool frac, int band) { return f; }
  virtual double set_LO1_FixPoint(double f, bool mode, int band) { return f; }
  virtual double set_LO2_FixPoint(double offset, bool frac, int band) { return offset; }
  virtual double set_LO3_FixPoint(double offset, bool flag, int band) { return offset; }
  // Fills the segment table for a sweep; may lower sw.rf_points. Returns the summed settling delay (s).
  virtual double set703Part(rf_sweep_t& sw, bool speed_first, bool fft_mode) { return 0; }
  virtual int64_t get_IF1_freq(int band) { return 0; }
  virtual uint8_t get_freq_part(double f) { return 0; }
  virtual double get_segments_delays(double start, double stop) { return 0; }
  virtual uint32_t get_segments_num() { return 0; }
  // The segment table: size of one segment in bytes and number of segments.
  virtual const uint32_t* get_segment_data(uint32_t& seg_size, uint32_t& seg_count) { return nullptr; }
  virtual void rf_cal_100M() {}
  // Replaces parts with the upper frequency of each band.
  virtual void set_rf_part(std::vector<double>& parts) {}
  virtual bool is_freq_reverse(double f) { return false; }
  virtual void set_rf_reg(uint32_t offset, uint64_t value, uint32_t bytes) {}

  void clear_lo_table() { lo_table.clear(); }
  void add_lo_segment(int64_t IF_freq, int32_t IF_index, int64_t start, int64_t stop, int64_t offset);
  const std::vector<lo_segment_t>& get_lo_table() const { return lo_table; }

  // Programs one register of a serial-port synthesizer: a 24-bit value in bits 1-24, a 6-bit address in
  // bits 25-30, the chip select bit in bit 0; written as 4 bytes at offset.
  void set_hmc_reg(uint32_t offset, uint32_t cs_bit, uint32_t addr, uint32_t value);
  static uint32_t hmc_word(uint32_t cs_bit, uint32_t addr, uint32_t value);

  double rf_max_freq = 10e9;
  double rf_max_TG_freq = 0;
  double ref_freq;
  uint8_t RF_sw = 0;
  uint32_t hw_version = 0;  // RF board hardware version 0-7, set by the FPGA device after construction

 protected:
  // The calibration band steps at the sweep's attenuation and preamplifier (empty without calibration).
  static std::vector<float> band_steps(const rf_sweep_t& sw);
  // The first RF frequency and the step between points of a sweep: FFT sweeps go in 10 MHz steps from
  // start + 5 MHz. A single point (or a stop at the start) has no step; any positive step plans it as one
  // point, so it gets 1 Hz.
  static void sweep_grid(const rf_sweep_t& sw, double& cur, double& step);

  // Writes through the register writer into the window given at construction.
  void write_rf(uint32_t offset, uint64_t value, uint32_t bytes);
  void pause(uint32_t us);

  std::vector<lo_segment_t> lo_table;
  reg_window* pdevmPtr32;
  Write_rf_reg write_func;
};

// Helpers shared by the boards' synthesizer arithmetic.
namespace rf_math {

// A synthesizer divider value split into its integer part and a 24-bit fraction, rounded or truncated,
// with the carry into the integer when the fraction reaches 2^24.
struct frac24_t {
  uint32_t integer;
  uint32_t fraction;
};
frac24_t split24(double n, bool round_fraction);

// Conversions that clamp instead of overflowing: negative or NaN values give 0.
uint32_t to_u32(double v);
int64_t to_i64(double v);

// Band tables: rows with `maxfreq` (Hz, upper end) and `delay` (s, settling after a band change).
// The sum of the band delays from the band holding start to the band holding stop: walking up from the
// first band, a band counts when start lies below its upper end (start then moves there), and the walk
// ends at the band that holds stop.
template <class Band, size_t N>
double segments_delay(const Band (&table)[N], double start, double stop) {
  double sum = 0;
  for (const Band& b : table) {
    if (start < b.maxfreq) {
      sum += b.delay;
      start = b.maxfreq;
    }
    if (stop <= b.maxfreq) break;
  }
  return sum;
}

// The upper ends of a band table's bands.
template <class Band, size_t N>
void band_maxima(const Band (&table)[N], std::vector<double>& parts) {
  parts.clear();
  for (const Band& b : table) parts.push_back(b.maxfreq);
}

// Offset (Hz) that takes a synthesizer away from an integer boundary: x is the fractional part of the
// divider value and w the frequency of one integer step. Within 5 % of a boundary: onto it; within
// 5-10 %: out to 10 % away from it.
double integ_side_offset(double x, double w);

// The speed-first plan of one LO1 ramp of `points` points: the span the quantised step word really
// covers. FFT mode keeps the first point; a swept ramp whose span drifts by more than it is long gets a
// new point count, and its span is centred on the one wanted. Sets stop (and may move first).
void speed_first_ramp(double& first, double& stop, uint32_t& points, double step, double real_step,
                      bool fft_mode);

// Sum of the band steps of the bands after `from` up to `to` (entries missing from steps count 0).
double parts_offset_sum(const std::vector<float>& steps, int from, int to);

}  // namespace rf_math

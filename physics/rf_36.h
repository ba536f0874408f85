// rf_36: the RF front end of the 3.6 GHz board (every board code but 7484).
//
// Triple conversion: the input is mixed up to a first IF of 5.413 GHz by LO1 (HMC703 fractional-N PLL,
// its VCO output multiplied by 2 or 4 per band), down to 866 MHz by LO2 (HMC820) and to the final IF of
// 64 MHz by LO3 (HMC821). The tracking generator's LO (HMC833) sits at the first IF. During a sweep the
// FPGA replays a segment table that steps LO1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "physics/rf_dev.h"

// One segment of the table the FPGA replays: 17 little-endian words.
struct Segment_config36_t {
  uint32_t count;     // RF points in the segment
  uint32_t filter1;   // switch byte | 0x10000000
  uint32_t filter2;   // same as filter1
  uint32_t IF_comp;   // amplitude factor 10^(dB/20) x 2^24
  uint32_t lo2Data[3];  // HMC820 serial words
  uint32_t delay;     // band settling in 19.53125 ns units
  uint32_t lo1Data[9];  // HMC703 serial words
};
static_assert(sizeof(Segment_config36_t) == 68, "the FPGA reads 68-byte segments");
static_assert(offsetof(Segment_config36_t, lo2Data) == 16, "segment layout");
static_assert(offsetof(Segment_config36_t, delay) == 28, "segment layout");
static_assert(offsetof(Segment_config36_t, lo1Data) == 32, "segment layout");

class rf_36 : public rf_dev {
 public:
  struct band_t {
    double maxfreq;     // Hz, upper end of the band
    uint32_t fremulti;  // LO1 multiplication after the HMC703
    uint32_t fdpdiv;
    double delay;       // s, settling after a band change
    uint8_t switch_key; // band bits of the switch register
  };
  static constexpr int bands = 3;
  static constexpr uint32_t max_segs = 240;
  static constexpr double IF1 = 5.413e9;
  static constexpr double IF2 = 866e6;
  static constexpr double LO3 = 930e6;
  static const band_t freq_segment_table[bands];

  // RF register offsets.
  static constexpr uint32_t reg_switch = 0x1000;
  static constexpr uint32_t reg_att = 0x1004;
  static constexpr uint32_t reg_lo23 = 0x1008;
  static constexpr uint32_t reg_tg_power = 0x1018;
  static constexpr uint32_t reg_tg_att = 0x101C;
  static constexpr uint32_t reg_lo1_tg = 0x1020;

  // Programs the board to its start-up state.
  rf_36(double ref_freq, reg_window* base, Write_rf_reg write_func);

  double get_IF_freq() override { return 64e6; }
  double get_IFBW_max() override { return 10e6; }
  int64_t get_IF1_freq(int band) override { return 5413000000LL; }
  uint32_t get_segments_num() override { return bands; }
  uint16_t get_tg_cal_addr() override { return reg_tg_att; }
  std::vector<CCalFile::IF_band_table_t>* get_IF_band_table() override { return &IF_band_table; }
  const uint32_t* get_segment_data(uint32_t& seg_size, uint32_t& seg_count) override;
  uint8_t get_freq_part(double f) override;
  void set_rf_part(std::vector<double>& parts) override;
  double get_segments_delays(double start, double stop) override;

  void set_RF_IN(bool on) override;
  void set_RF_control(bool rf_in, bool preamp, int band) override;
  void set_ch_att(double att) override;
  void set_tg_att2(double level) override;
  void set_tg_att1(double level, double cal) override;
  void set_tg_power_inte_100M(bool power, bool internal) override;
  void set_tg_sw_inte_100M(bool on, bool internal) override;
  void rf_cal_100M() override;
  void set_rf_reg(uint32_t offset, uint64_t value, uint32_t bytes) override;

  double set_LO1_FixPoint(double f, bool mode, int band) override;
  double set_LO2_FixPoint(double offset, bool frac, int band) override;
  double set_LO3_FixPoint(double offset, bool flag, int band) override;
  double set_LO_ErrPoint(double f, bool frac, int band) override;
  double set_FixPoint(double f, int band, int32_t& IF_index, int64_t& IF_offset, int64_t& IF_freq,
                      bool force_frac) override;
  double set703Part(rf_sweep_t& sw, bool speed_first, bool fft_mode) override;

  uint8_t get_sw_reg_val(bool rf_in, bool preamp, int band) const;
  // Offset (Hz) that keeps LO1 away from the synthesizer's integer boundaries.
  int64_t get_offset_for_avoid_integ_side(double f);

  // Chip programming; the set_*_freq functions return the frequency actually programmed.
  double set_hmc703_freq(double f, bool frac);
  double set_hmc820_freq(uint32_t port, double f, bool frac);
  double set_hmc821_freq(uint32_t port, double f);
  void set_hmc833_freq(double f, bool on);
  void set_hmc703_reg(uint32_t addr, uint32_t value);
  void set_hmc833_reg(uint32_t addr, uint32_t value);

  // Segment words: LO2 for an offset, and the LO1 ramp of one segment (may change points; returns the
  // last frequency reached).
  void set_Parts820Data(uint32_t* words, double offset);
  double set703UpdateData(Segment_config36_t& seg, double offset, int band, double first, double step,
                          uint32_t& points, bool speed_first, bool fft_mode);

  uint32_t segs_built() const { return segs; }
  const Segment_config36_t& segment(uint32_t i) const { return segment_data[i]; }

 protected:
  uint8_t segs = 0;
  Segment_config36_t segment_data[max_segs] = {};
  std::vector<CCalFile::IF_band_table_t> IF_band_table;
  uint32_t hmc820_ref_div = 1;
  uint32_t hmc821_ref_div = 2;
  uint32_t hmc703_ref_div = 2;

 private:
  uint32_t avoidance_limit(double cur, double step, int band, bool fft_mode, double& offset) const;
  uint32_t spur_2002_limit(double cur, double step, uint32_t count, double& offset) const;
};

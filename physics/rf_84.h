// rf_84: the RF front end of the 8.4 GHz board (board code 7484; tracking generator up to 6 GHz).
//
// Triple conversion with two first IFs: bands up to 6.1 GHz go up to 8.16 GHz, the two highest bands
// down to 3.52 GHz; LO2 (LMX2592) brings either to 2.46 GHz and LO3 (LMX2582, 2.396 GHz) to the final
// IF of 64 MHz. LO1 is an HMC703 driving one of nine VCO set-ups with output division. Known in-band
// spurs are avoided by shifting the IF. Each sweep segment also reprograms LO2 and LO3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "physics/rf_dev.h"

// One segment of the table the FPGA replays: 33 little-endian words.
struct Segment_config84_t {
  uint32_t count;
  uint32_t filter1;  // switch byte | 0x10000000
  uint32_t filter2;  // VCO and loop select word
  uint32_t DDS_Start_freq;
  uint32_t IF_comp;  // 10^(dB/20) x 2^24
  uint32_t TG_LO;    // 0
  uint32_t lo2Data[8];  // LMX2592 words
  uint32_t lo3Data[8];  // LMX2582 words
  uint32_t delay;       // band settling in 19.53125 ns units
  uint32_t lo1Data[10];  // HMC703 words
};
static_assert(sizeof(Segment_config84_t) == 132, "the FPGA reads 132-byte segments");
static_assert(offsetof(Segment_config84_t, lo2Data) == 24, "segment layout");
static_assert(offsetof(Segment_config84_t, lo3Data) == 56, "segment layout");
static_assert(offsetof(Segment_config84_t, delay) == 88, "segment layout");
static_assert(offsetof(Segment_config84_t, lo1Data) == 92, "segment layout");

struct vco_BestPhaseNoise_Cfg_segment_t {
  double maxfreq;  // Hz of LO1
  uint32_t reg9;   // HMC703 register 9
  uint32_t loop_sel;
};

struct VCO_config_t {
  uint32_t code;  // VCO selection (masked with 0x2F)
  bool frac_mode;
  uint32_t h703_divid;
  uint32_t hard_divid;  // LO1 = HMC703 output x h703_divid x hard_divid
  std::vector<vco_BestPhaseNoise_Cfg_segment_t> scan_segment;
  std::vector<vco_BestPhaseNoise_Cfg_segment_t> fix_segment;
};

enum ibs_offset_if_t : uint8_t { OFFSET_IF1 = 1, OFFSET_IF2 = 2 };
enum ibs_type_t : uint8_t { IBS_REMAIN_RESPONSE = 0, IBS_CORRELATED_SPURIOUS = 1 };

// One known in-band spur.
struct ibs_table_t {
  uint32_t hw_version;  // applies to boards whose version is at most this
  uint8_t low_part;     // must equal the band's low_freq_part
  uint8_t offset_if;    // ibs_offset_if_t
  uint8_t type;         // ibs_type_t
  double ibs_freq;      // LO1 frequency of the spur, Hz
  double bw;            // Hz
  double offset;        // Hz
};

class rf_84 : public rf_dev {
 public:
  struct band_t {
    double maxfreq;  // Hz
    double delay;    // s
    uint8_t path;    // input path 1 or 2
    uint8_t vco_index;
    uint8_t low_freq_part;  // 1: first IF 8.16 GHz, 0: 3.52 GHz
  };
  static constexpr int bands = 8;
  static constexpr int vcos = 9;
  static constexpr uint32_t max_segs = 496;
  static constexpr size_t seg_bytes = 0xFFC0;
  static constexpr double LO3 = 2.396e9;
  static constexpr double IF2 = 2.46e9;
  static const band_t freq_segment_table[bands];
  static const uint8_t mash_seed[100];

  static constexpr uint32_t reg_switch = 0x1000;
  static constexpr uint32_t reg_att = 0x1004;
  static constexpr uint32_t reg_lo3 = 0x1008;
  static constexpr uint32_t reg_power = 0x1018;
  static constexpr uint32_t reg_tg_att = 0x101C;
  static constexpr uint32_t reg_lo1 = 0x1020;
  static constexpr uint32_t reg_tg_lo = 0x1030;
  static constexpr uint32_t reg_lo2 = 0x103C;
  static constexpr uint32_t reg_loop = 0x1048;

  // Programs the board to its start-up state.
  rf_84(double ref_freq, reg_window* base, Write_rf_reg write_func);

  double get_IF_freq() override { return 64e6; }
  double get_IFBW_max() override { return 10e6; }
  uint32_t get_segments_num() override { return bands; }
  uint16_t get_tg_cal_addr() override { return reg_tg_att; }
  std::vector<CCalFile::IF_band_table_t>* get_IF_band_table() override { return &IF_band_table; }
  const uint32_t* get_segment_data(uint32_t& seg_size, uint32_t& seg_count) override;
  uint8_t get_freq_part(double f) override;
  int64_t get_IF1_freq(int band) override;
  double get_Lo2_freq(int band) const;
  bool is_freq_reverse(double f) override;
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
  // index 0-7 (others ignored): one LO power switch.
  void set_power(int index, bool on);

  double set_LO1_FixPoint(double f, bool mode, int band) override;
  double set_LO2_FixPoint(double offset, bool frac, int band) override;
  double set_LO3_FixPoint(double offset, bool flag, int band) override;
  double set_LO_ErrPoint(double f, bool frac, int band) override;
  double set_FixPoint(double f, int band, int32_t& IF_index, int64_t& IF_offset, int64_t& IF_freq,
                      bool force_frac) override;
  double set703Part(rf_sweep_t& sw, bool speed_first, bool fft_mode) override;

  uint8_t get_sw_reg_val(bool rf_in, bool preamp, int band) const;
  uint32_t get_VCO_loop_partv(int band, uint32_t loop) const;
  uint32_t DDS_FFT_Start_freq(int band, bool fft_mode) const;
  static uint32_t get_max_common_divisor(uint32_t a, uint32_t b);
  static uint32_t get_mash_seed(double f);
  double get_offset_for_avoid_integ_side(double f);
  // True when f's LO1 falls near a known spur; then the IF index and offset to use.
  bool get_offset_for_avoid_ibs(double f, int32_t& IF_index, double& offset);

  static uint32_t get_hmc703_ref_div(bool frac) { return frac ? 2 : 4; }
  double set_hmc703_freq(double f, bool frac, bool div2_sel, uint32_t reg9);
  void set_hmc703_reg(uint32_t addr, uint32_t value);
  double set_lmx2592_freq(uint32_t port, double f);
  double set_lmx2582_freq(uint32_t port, double f);

  uint32_t set_PartsLO2Data(uint32_t* words, double offset, int band);
  uint32_t set_PartsLO3Data(uint32_t* words, double offset, int band);
  uint32_t set_PartsLO_TG_Data(uint32_t* words, double offset);
  double set703UpdateData(uint32_t* words, double offset, int band, double start, double step,
                          uint32_t& points, bool speed_first, uint32_t reg9, bool fft_mode);

  uint32_t segs_built() const { return segs; }
  const Segment_config84_t& segment(uint32_t i) const { return segment_data[i]; }
  const std::vector<ibs_table_t>& spur_table() const { return ibs_table; }
  const std::vector<VCO_config_t>& vco_group() const { return VCO_group; }
  uint32_t lo_power() const { return LO_power; }

 protected:
  const VCO_config_t& band_vco(int band) const;
  // Programs the first IF's synthesizer words for a fixed LO1 (loop select and HMC703).
  double program_lo1(const VCO_config_t& vco, double lo1, bool frac, uint32_t loop, uint32_t reg9);
  void write_lmx(uint32_t port, const uint32_t* words, size_t n);

  uint32_t segs = 0;
  size_t segSize = sizeof(Segment_config84_t);
  std::unique_ptr<Segment_config84_t[]> segment_data;
  uint32_t lmx2592_tg_ref_div = 1;
  uint32_t lmx2592_ref_div = 1;
  uint32_t lmx2582_ref_div = 1;
  uint32_t LO_power = 0;
  std::vector<ibs_table_t> ibs_table;
  std::vector<CCalFile::IF_band_table_t> IF_band_table;
  std::vector<VCO_config_t> VCO_group;

 private:
  struct seg_tuning_t {
    double lo1o = 0, lo2o = 0, lo3o = 0;
    int32_t IF_index = 1;
  };
  uint32_t spur_limit(double cur, double step, int band, uint32_t count, bool fft_mode,
                      seg_tuning_t& t) const;
  void build_segment(Segment_config84_t& seg, const rf_sweep_t& sw, int band, const seg_tuning_t& t,
                     uint32_t loop_sel, bool fft_mode, double& total_delay);
};

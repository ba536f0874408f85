// Sweep programming of fpga_kra3x: the register sequence that sets up a planned sweep, and every
// register-level operation it uses (bandwidth codes, DDS words, point extraction, detector timing, IF
// gain and IF-band filter, EMI weighting, trigger and tracking generator).
#include <algorithm>
#include <cmath>
#include <mutex>

#include "method/diag.h"
#include "physics/fpga_kra3x.h"
#include "physics/rf_dev.h"

using namespace kra3x_reg;
using rf_math::to_u32;

namespace {

constexpr double TWO_POW_32 = 4294967296.0;
constexpr double TWO_POW_24 = 16777216.0;
// One 51.2 MHz clock, in s.
constexpr double CLK_51M2_S = 19.53125e-9;
// Largest IF-band filter coefficient magnitude.
constexpr double IFB_COE_MAX = 32767;
// Tracking-generator table entries per second of sweep.
constexpr double TG_ENTRY_TIME = 0.0006;

// EMI quasi-peak weighting per RBW column: BX_POS (twice), B1_NEG, A0CHG_POS, A0DCHG_NEG, METER_C,
// METER_D.
struct emi_weight_t {
  uint32_t rbw;
  uint32_t reg[7];
};
const emi_weight_t emi_weights[] = {
    {200, {28728, 28728, 2619, 0xFE0E08, 0xFE028F, 511, 0x1FC03}},
    {9000, {28724, 28724, 182, 0xFE0E08, 0xFE002F, 12, 0x1FFE9}},
    {120000, {2169, 2169, 4, 0xFE0111, 0xFE0002, 2, 0x1FFFD}},
    {1000000, {62, 62, 1, 0xFE0020, 0xFE0002, 1, 0x1FFFF}},
};

// Register code of a bandwidth or span; 0 for any value not listed.
struct reg_code_t {
  uint32_t value;
  uint32_t code;
};
template <size_t N>
uint32_t code_of(const reg_code_t (&codes)[N], uint32_t value) {
  for (const reg_code_t& c : codes) {
    if (c.value == value) return c.code;
  }
  return 0;
}

}  // namespace

// 2^32 stands for the 51.2 MHz clock itself, so 12.8 MHz gives 2^30 = 1073741824 and one count is
// about 0.012 Hz.
uint32_t fpga_kra3x::dds_word(double freq) { return to_u32(freq * TWO_POW_32 / FPGA_CLK_HZ); }

// A bandwidth outside 1 Hz to 3 MHz is first limited to the nearer end. 3 MHz has no entry and
// gets code 0, as does an unlisted value such as 5 kHz.
uint32_t fpga_kra3x::get_bw_reg_val(double bw) {
  static const reg_code_t codes[] = {
      {1, 16},   {3, 15},   {10, 14},   {30, 13},   {100, 12},   {200, 11},   {300, 10},   {1000, 9},
      {3000, 8}, {9000, 7}, {10000, 6}, {30000, 5}, {100000, 4}, {120000, 3}, {300000, 2}, {1000000, 1}};
  return code_of(codes, to_u32(std::clamp(bw, 1.0, 3e6)));
}

uint32_t fpga_kra3x::get_filter_span_reg_val(double span) {
  static const reg_code_t codes[] = {{200, 10},  {500, 9},    {2000, 8},   {5000, 7},    {20000, 6},
                                     {50000, 5}, {200000, 4}, {500000, 3}, {2000000, 2}, {5000000, 1}};
  return code_of(codes, to_u32(std::clamp(span, 100.0, 20e6)));
}

// The code is log2 of the length for 64 (6) to 8192 (13); any other length writes 14.
void fpga_kra3x::setFFT_len_reg(uint32_t len) {
  uint32_t code = 14;
  for (uint32_t c = 6; c <= 13; ++c) {
    if (len == (1u << c)) code = c;
  }
  set_fpga_reg(FFT_LEN, code);
}

// A VBW above the RBW is programmed with the RBW's code: 10 kHz with a VBW of 100 kHz writes 6 to
// both registers.
void fpga_kra3x::setFPGA_BW(double rbw, double vbw, bool shape) {
  set_fpga_reg(RBW, get_bw_reg_val(rbw));
  set_fpga_reg(VBW, int64_t(rbw) < int64_t(vbw) ? get_bw_reg_val(rbw) : get_bw_reg_val(vbw));
  set_fpga_reg(RBW_SHAPE, shape ? 1 : 0);
}

// rf_span is the width covered at one RF point, so BUCKET counts FFT segments per RF point: 10 MHz
// in 500 kHz pieces gives 20. The DDS starts half that width below DDS_IF_freq, less start_offset,
// and steps by fftspan. A width with no matching row returns before any register is written.
void fpga_kra3x::setDDSFreqFFt(double start_offset, double rf_span, double fft_span, uint32_t segments,
                               bool reversed, bool realtime) {
  const fft_span_attr_t* row = nullptr;
  if (realtime) {
    row = get_rt_fft_span_attr(fft_span);
    if (row != nullptr && row->fftspan != to_u32(fft_span)) row = nullptr;
  } else {
    row = get_sa_fft_span_attr(to_u32(fft_span));
  }
  if (row == nullptr) return;
  uint32_t n = to_u32(std::ceil(rf_span / row->fftspan));
  set_fpga_reg(BUCKET, n == 0 ? 1 : n);
  double f = DDS_IF_freq - rf_span / 2 - start_offset;
  // 25.6 MHz is half the DDS clock, so a reversed spectrum moves the start word by 2^31.
  if (reversed) f += 25.6e6;
  set_fpga_reg(DDS_START, dds_word(f));
  set_fpga_reg(DDS_STEP, dds_word(row->fftspan));
  set_fpga_reg(FFT_SPAN,
               realtime ? get_rt_filter_span_reg_val(row->fftspan) : get_filter_span_reg_val(row->fftspan));
  devmPtr32->pause_us(1000);
}

void fpga_kra3x::setDDSFreqDetect(double start_offset, uint32_t bucket) {
  set_fpga_reg(BUCKET, bucket);
  set_fpga_reg(LAST_BUCKET, 1);
  set_fpga_reg(DDS_START, to_u32(std::round((DDS_IF_freq + start_offset) * TWO_POW_32 / FPGA_CLK_HZ)));
  set_fpga_reg(DDS_STEP, 0);
}

// step and start_offset count only with more than one bucket; a single bucket sits at DDS_IF_freq
// with step 0. BUCKET is limited to 65535.
void fpga_kra3x::setDDSFreqDetect(double start_offset, double step, uint32_t bucket, uint32_t last_bucket) {
  uint32_t step_word = 0, start_word;
  if (bucket > 1) {
    step_word = to_u32(std::round(step * TWO_POW_32 / FPGA_CLK_HZ));
    start_word = dds_word(DDS_IF_freq - start_offset);
  } else {
    start_word = to_u32(std::round(DDS_IF_freq * TWO_POW_32 / FPGA_CLK_HZ));
  }
  set_fpga_reg(BUCKET, std::min(bucket, 0xFFFFu));
  set_fpga_reg(LAST_BUCKET, last_bucket);
  set_fpga_reg(DDS_START, start_word);
  set_fpga_reg(DDS_STEP, step_word);
}

// Writes the reciprocal of a point's clocks as a 32-bit fraction, so longer points give smaller
// words: 18.75 us at 51.2 MHz is 960 clocks and 4473924. Neither point_time nor rate may be zero.
void fpga_kra3x::set_sw_time(double point_time, double rate) {
  set_fpga_reg(DET_TIME, to_u32(std::round(TWO_POW_32 / (point_time * rate))));
}

void fpga_kra3x::set_pt_delay(uint32_t count) { set_fpga_reg(PT_DELAY, count); }

void fpga_kra3x::set_sw_type(uint32_t type) {
  uint32_t v = SW_TYPE_REG_FFT;
  if (type == SW_TYPE_DET) v = fpga->set.BW.cispr ? SW_TYPE_REG_EMI : SW_TYPE_REG_DET;
  set_fpga_reg(SW_TYPE, v);
}

void fpga_kra3x::set_data_fmt(uint32_t fmt) { set_fpga_reg(DATA_FMT, fmt < 4 ? fmt : 0); }

void fpga_kra3x::set_pt_extract(uint32_t points, uint32_t base_points) {
  double ratio = base_points != 0 ? std::min(double(points) / base_points, 1.0) : 1.0;
  // Rounded up, because a step slightly too small loses a point: 1 of 3 points gives 1431655766,
  // and three steps just pass 2^32, while 1431655765 would end one count short. The limit on the
  // next line keeps a ratio of 1, which is 2^32, within 32 bits.
  uint64_t v = std::max<uint64_t>(uint64_t(std::ceil(ratio * TWO_POW_32)), 1);
  v = std::min<uint64_t>(v, 0xFFFFFFFFu);
  // The FPGA keeps a point each time a 32-bit accumulator stepped by v overflows: step up until the
  // base points yield every requested point.
  while (v != 0xFFFFFFFFu && ((uint64_t(base_points) * v) >> 32) < points) ++v;
  set_fpga_reg(EXTRACT, uint32_t(v));
}

void fpga_kra3x::set_IF_gain(int32_t gain) {
  gain = std::clamp<int32_t>(gain, -4, 20);
  // The register counts down from the highest gain: 20 writes 0 and -4 writes 24.
  set_fpga_reg(IF_GAIN, uint32_t(20 - gain));
}

void fpga_kra3x::set_counter_time_gate(double seconds) {
  set_fpga_reg(CNT_GATE, to_u32(seconds * FPGA_FFT_CLK_HZ));
  devmPtr32->pause_us(10);
}

bool fpga_kra3x::set_IF_BAND_filter_coe(const std::vector<float>* coe) {
  uint32_t order = get_fpga_reg(IFB_ORDER);
  if (coe == nullptr || coe->empty()) return false;
  if (order < coe->size()) {
    LOG_ERR("IF BAND filter order:%d != %zu\r\n", int(order), coe->size());
    return false;
  }
  // Groups of four are loaded from the last group to the first; the filter holds at most 128.
  order = std::min(order, 128u);
  set_fpga_reg(IFB_LOAD, 1);
  devmPtr32->pause_us(1);
  float max = (*coe)[0];
  for (float c : *coe) max = std::max(max, c);
  for (uint32_t p = 0; p < order; ++p) {
    // p = 0 to 3 send coefficients 124 to 127 and p = 4 to 7 send 120 to 123; with an order of 128
    // the last group is 0 to 3. Positions past the end of coe are sent as 0.
    uint32_t index = 4 * (31 - p / 4) + p % 4;
    double x = 0;
    if (index < coe->size() && max != 0) x = double((*coe)[index]) / max * IFB_COE_MAX;
    x = std::clamp(std::round(x), -IFB_COE_MAX, IFB_COE_MAX);
    // Converted through int32_t, as turning a negative double straight into an unsigned value is
    // undefined.
    set_fpga_reg(IFB_DATA, uint32_t(int32_t(x)));
    devmPtr32->pause_us(1);
  }
  devmPtr32->pause_us(1);
  set_fpga_reg(IFB_LOAD, 0);
  return true;
}

void fpga_kra3x::set_emi_cispr_weight(double rbw) {
  // An RBW that is not listed keeps the 200 Hz row.
  const emi_weight_t* w = &emi_weights[0];
  uint32_t r = to_u32(rbw);
  for (const emi_weight_t& x : emi_weights) {
    if (x.rbw == r) w = &x;
  }
  for (uint32_t i = 0; i < 7; ++i) set_fpga_reg(EMI_WEIGHT + 4 * i, w->reg[i]);
}

// The edge matters for the external input alone; other types, video included, write 0.
void fpga_kra3x::set_trig_type(uint8_t type, bool falling) {
  uint32_t v = 0;
  if (type == TRIG_TYPE_EXT) v = falling ? 2 : 1;
  set_fpga_reg(TRIG_IN, v);
}

// Whole microseconds, rounded up so the delay is not shorter than asked: 1.2 us writes 2.
void fpga_kra3x::set_trig_delay(double seconds) {
  set_fpga_reg(TRIG_DELAY, to_u32(std::ceil(seconds * 1e6)));
}

// The video trigger works in zero span only; over a span it is switched off and TRIG_IN gets 0.
// Its level goes through adc_from_power with the planned rbw_compensate, so the plan must be in
// exe_param before this call. Without that callback the level is 0.
void fpga_kra3x::set_trig(fpga_cfg_t* cfg) {
  if (cfg == nullptr) cfg = fpga;
  const param_set_t& s = cfg->set;
  bool zero_span = std::llround(s.freq.stop) == std::llround(s.freq.start);
  if (cfg->trig.type == TRIG_TYPE_VIDEO && zero_span) {
    float level = 0;
    if (adc_from_power != nullptr) {
      uint8_t att = uint8_t(std::clamp(s.ampt.att, 0.0, 255.0));
      level = adc_from_power(cfg->trig.level, att, s.ampt.amp, s.ampt.ofs, exe_param.rbw_compensate, s.load_ohm());
    }
    set_fpga_reg(VTRIG_EN, 1);
    set_fpga_reg(VTRIG_LEVEL, to_u32(level));
    set_fpga_reg(VTRIG_MODE, 5);
    set_trig_type(TRIG_TYPE_VIDEO, cfg->trig.fall_edge);
    return;
  }
  set_fpga_reg(VTRIG_EN, 0);
  set_trig_type(cfg->trig.type, cfg->trig.fall_edge);
  set_trig_delay(cfg->trig.delay);
}

// Holds the LO at one frequency with stepping off and returns the result of set_FixPoint, which
// set_sweep_param passes on as the DDS start offset. CAL_RF_IF1_BAND takes the IF index and LO
// offset from the calibration settings; other runs start from -1 and 0.
double fpga_kra3x::set_rf_fix_freq(double freq, double span, bool preamp) {
  int32_t IF_index = -1;
  int64_t lo_offset = 0;
  int64_t IF_freq = 0;
  bool calibrating = fpga->cal.calflag != CAL_NONE;
  bool force_frac = calibrating || fpga->set.TG.sw;

  set_fpga_reg(RF_SEG_CTRL, 0);
  set_fpga_reg(RF_STEP, 0);
  if (fpga->cal.calflag == CAL_RF_IF1_BAND) {
    lo_offset = fpga->cal.IF_offset;
    IF_index = int32_t(fpga->cal.IF_index);
  }
  int band = prf->get_freq_part(freq);
  double result = prf->set_FixPoint(freq, band, IF_index, lo_offset, IF_freq, force_frac);

  // The correction stays 0 dB while calibrating and for LO offsets below 1000; IF_COMP then holds
  // 2^24, a gain of 1. A correction of -6 dB would write about 8.41 million.
  double comp = 0;
  if (!calibrating && IF_index > 0 && std::llabs(lo_offset) >= 1000 && CCalFile::cal_class != nullptr) {
    comp = -CCalFile::cal_class->IF_offset_compensate(lo_offset, IF_freq, IF_index);
  }
  set_fpga_reg(IF_COMP, to_u32(std::pow(10.0, comp / 20) * TWO_POW_24));
  prf->set_RF_control(!fpga->inter_100M, preamp, band);
  set_fpga_reg(SEG_NUM, 1);
  set_fpga_reg(RF_POINTS, 1);
  return result;
}

void fpga_kra3x::set_fpga_parts() {
  uint32_t size = 0, count = 0;
  const uint32_t* data = prf->get_segment_data(size, count);
  // size is in bytes per segment, so 5 segments of 32 bytes make 40 words. The product is formed
  // in 64 bits so that it cannot overflow.
  uint32_t words = uint32_t(uint64_t(size) * count / 4);
  set_fpga_reg(SEG_NUM, count);
  set_fpga_reg(SEG_WORDS, size / 4);
  set_fpga_reg(SEG_TOTAL, words);
  set_fpga_reg(SEG_LOAD, 1);
  for (uint32_t i = 0; data != nullptr && i < words; ++i) set_fpga_reg(SEG_DATA, data[i]);
  set_fpga_reg(SEG_LOAD, 0);
}

// Needs a finished plan: e supplies the counts and times, prf the segment table. Zero span holds
// the LO and returns early. Over a span an FFT sweep with one RF point also holds it, while other
// sweeps step through the segment table.
void fpga_kra3x::set_sweep_param(const ExeParm_t* e, const fpga_cfg_t* cfg) {
  if (e == nullptr) e = &exe_param;
  if (cfg == nullptr) cfg = fpga;
  const param_set_t& s = cfg->set;
  bool fft = s.sweep.sw_type == SW_TYPE_FFT;
  double span = s.freq.stop - s.freq.start;
  bool zero_span = std::llround(span) < 1;

  set_pt_delay(to_u32(e->rf_delay / CLK_51M2_S));
  set_fpga_reg(ZERO_SPAN, zero_span ? 1 : 0);
  setFPGA_BW(s.BW.rbw, s.BW.vbw, s.BW.filter);
  set_fpga_reg(AVG_TYPE, s.det.avg_type);
  set_fpga_reg(IQ_POLAR, IQ_POLAR_POS);

  if (zero_span) {
    double f = s.freq.start + span / 2;
    double lo = set_rf_fix_freq(f, 0, s.ampt.amp);
    if (fft) {
      bool reversed = prf->is_freq_reverse(f);
      setDDSFreqFFt(lo, e->fft_single_bw, e->fft_single_bw, 1, reversed, false);
      set_pt_extract(1, 1);
    } else {
      set_pt_extract(e->points, e->base_counts);
      if (e->base_counts != 0) set_sw_time(e->swt_exe / e->base_counts, FPGA_CLK_HZ);
      set_fpga_reg(POINTS, e->points);
      setDDSFreqDetect(lo, 1);
    }
    return;
  }

  // No more points can be delivered than base points are measured.
  uint32_t points = std::min(e->base_counts, e->points);
  set_fpga_reg(POINTS, points);

  double lo = 0;
  bool reversed = false;
  if (e->rf_points < 2 && fft) {
    double centre = (s.freq.start + s.freq.stop) / 2;
    lo = set_rf_fix_freq(centre, span, s.ampt.amp);
    reversed = prf->is_freq_reverse(centre);
  } else {
    set_fpga_reg(RF_STEP, 1);
    set_fpga_reg(RF_SEG_CTRL, 1);
    set_fpga_reg(RF_POINTS, e->rf_points);
    set_fpga_parts();
    prf->set_RF_control(!cfg->inter_100M, s.ampt.amp, 0);
  }

  if (fft) {
    setFFT_len_reg(e->fft_tran_len);
    // pf_step goes in, not the full span: 30 MHz in 10 MHz steps with 500 kHz FFTs gives 20
    // buckets at each of three RF points.
    setDDSFreqFFt(lo, e->pf_step, e->fft_single_bw, e->ffttimes, reversed, false);
  } else {
    setDDSFreqDetect(lo, 1);
  }

  set_pt_extract(points, e->base_counts);
  if (!fft && e->base_counts != 0) set_sw_time(e->swt_exe / e->base_counts, FPGA_CLK_HZ);
}

void fpga_kra3x::set_tg_param(const fpga_cfg_t* cfg) {
  if (cfg == nullptr) cfg = fpga;
  const param_set_t& s = cfg->set;
  double power = s.TG.power;

  // Calibration uses fixed attenuator settings with the table sweep off; the board type decides
  // which of the two attenuators carries the power.
  if (cfg->calTGFlag) {
    set_fpga_reg(TG_SWEEP, 0);
    devmPtr32->pause_us(1);
    if (rf_mode == RF_BOARD_7436) {
      prf->set_tg_att1(0, -power);
      devmPtr32->pause_us(1);
      prf->set_tg_att2(0);
    } else {
      prf->set_tg_att1(0, 0);
      devmPtr32->pause_us(1);
      prf->set_tg_att2(power);
    }
  } else if (s.TG.sw) {
    uint32_t max_points = TG_TABLE_LEN - 1;
    // One entry per 0.6 ms, so a 0.3 s sweep uses about 500, limited by the table size.
    max_points = std::min(max_points, to_u32(exe_param.swt_exe / TG_ENTRY_TIME));
    uint32_t n = 0;
    if (CCalFile::cal_class != nullptr) {
      n = CCalFile::cal_class->refresh_TG_cal_data(int64_t(s.freq.start), exe_param.pf_step,
                                                   exe_param.base_counts, max_points, tgdiff.data());
    }
    if (max_points > 1) {
      // Repeats the last entry within max_points, because the loop below sends the whole table and
      // not just the used part.
      for (uint32_t i = max_points; i < TG_TABLE_LEN - 1; ++i) tgdiff[i] = tgdiff[max_points - 1];
      set_fpga_reg(TG_SWEEP, 0);
      devmPtr32->pause_us(1);
      prf->set_tg_att2(power);
      devmPtr32->pause_us(1);
      set_fpga_reg(TG_SWEEP, 1);
      devmPtr32->pause_us(1);
      // Holds the last index; the test keeps an n of 0 from wrapping to a huge unsigned value.
      set_fpga_reg(TG_LEN, n > 0 ? n - 1 : 0);
      devmPtr32->pause_us(1);
      set_fpga_reg(TG_RESTART, 0);
      devmPtr32->pause_us(1);
      set_fpga_reg(TG_RESTART, 1);
      devmPtr32->pause_us(1);
      set_fpga_reg(TG_RESTART, 0);
      for (float d : tgdiff) prf->set_tg_att1(power, d);
    } else {
      set_fpga_reg(TG_SWEEP, 0);
      devmPtr32->pause_us(1);
      prf->set_tg_att2(power);
      devmPtr32->pause_us(1);
      prf->set_tg_att1(power, tgdiff[0]);
    }
  }
  if (!s.TG.sw) set_fpga_reg(TG_SWEEP, 0);
}

// The plan must already be in exe_param. Registers come first, with CFG_END after the others, and
// then conv is set up so that results are scaled for this configuration.
void fpga_kra3x::config_HW_exe(fpga_cfg_t* cfg) {
  if (cfg == nullptr) cfg = fpga;
  const param_set_t& s = cfg->set;

  set_fpga_reg(RESTART, 0);
  devmPtr32->pause_us(1);
  set_fpga_reg(RESTART, 1);
  devmPtr32->pause_us(1);
  set_fpga_reg(RESTART, 0);

  set_IF_gain(IF_gain);
  set_sw_type(s.sweep.sw_type);
  set_data_fmt(cfg->data_fmt);

  prf->set_ch_att(s.ampt.att);
  prf->set_tg_sw_inte_100M(s.TG.sw, cfg->inter_100M);

  set_fpga_reg(CFG_D4, 0);

  // The coefficient record lives in the calibration object, which another thread may be refilling.
  std::unique_lock<std::recursive_mutex> cal_lock;
  // Held from the first look at the record until update is cleared, so a refill under the same
  // lock cannot change the data halfway through the load or have its own update flag wiped.
  if (CCalFile::cal_class != nullptr) cal_lock = CCalFile::cal_class->hold();
  if (cfg->cal.calflag == CAL_IF_BAND1 || pIF_BAND_coe == nullptr) {
    set_fpga_reg(IFB_BYPASS, 1);
  } else if (pIF_BAND_coe->update) {
    set_fpga_reg(IFB_BYPASS, 0);
    devmPtr32->pause_us(1);
    if (set_IF_BAND_filter_coe(&pIF_BAND_coe->data)) {
      // Cleared only after a successful load, so a refused set is tried again at the next
      // configuration.
      pIF_BAND_coe->update = false;
      devmPtr32->pause_us(1000);
    } else {
      set_fpga_reg(IFB_BYPASS, 1);
    }
  }
  if (cal_lock.owns_lock()) cal_lock.unlock();

  if (cfg->data_fmt == FPGA::RT) {
    config_RT_exe(cfg);
    set_trig(cfg);
  } else {
    set_sweep_param(&exe_param, cfg);
    set_trig(cfg);
    set_tg_param(cfg);
  }

  set_fpga_reg(CFG_END, 0xFFFFFFFFu);

  // Sum in dB that leads from the reading back to the input level: attenuation is added and gain
  // is taken off. With 10 dB of attenuation, 38.97 dB of compensation and the rest 0, 48.97 dB
  // makes a factor of about 281; the preamp would lower it to 28.1.
  double g = s.ampt.ofs + s.ampt.att - (s.ampt.amp ? 20 : 0) - cal_IF_gain + exe_param.rbw_compensate;
  float factor = float(std::pow(10.0, g / 20));
  std::fill(std::begin(conv.farctor), std::end(conv.farctor), factor);
  conv.avg_type = s.det.avg_type;
  conv.iq_pairs = false;

  switch (cfg->data_fmt) {
    case FPGA::SW_SA:
    case FPGA::RT:
      conv.conver = data_conver_for_SA;
      break;
    case FPGA::SW_EMI:
      // Factors 5 and 6 serve the quasi-peak and CISPR-average results. The general compensation
      // is already in them, so only the difference is multiplied in.
      conv.farctor[5] *= float(std::pow(10.0, get_cispr_rbw_compensation(RBW_COMP_CISPR_QP, s.BW.rbw) / 20));
      conv.farctor[6] *=
          float(std::pow(10.0, get_cispr_rbw_compensation(RBW_COMP_CISPR_EAVG, s.BW.rbw) / 20));
      conv.conver = data_conver_for_EMI;
      break;
    default:
      conv.conver = data_conver_for_IQ;
      conv.iq_pairs = true;
      break;
  }
}

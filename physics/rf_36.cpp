/*
 * Tunes an RF front end by register writes and prepares the segment table for swept measurements.
 * Fixed tuning goes through set_FixPoint, which programs the three local oscillators in turn and
 * returns the frequency error left over. Sweeps go through set703Part, which cuts the span at band
 * limits and at troublesome first-LO positions and fills segment_data with ready chip words;
 * get_segment_data then hands these out. Both paths may shift the first IF by an offset, and LO1
 * and LO2 must carry the same offset for the second IF to stay in place. RF_sw mirrors the switch
 * register, so switch changes have to go through the methods that update it.
 */
#include "physics/rf_36.h"

#include <algorithm>
#include <cmath>

#include "method/diag.h"

using rf_math::split24;
using rf_math::to_i64;
using rf_math::to_u32;

// Rows must stay in rising order of maximum frequency, because the searches take the first row
// that fits. The 100 GHz limit makes the last row catch everything above 2.534 GHz.
const rf_36::band_t rf_36::freq_segment_table[rf_36::bands] = {
    {1.134e9, 2, 1, 0.001, 12},
    {2.534e9, 2, 1, 0.001, 6},
    {100e9, 4, 2, 0.001, 3},
};

namespace {

constexpr double two24 = 16777216.0;
constexpr double fpd_703 = 50e6;
constexpr double ref_100M = 100e6;
constexpr double tick_s = 19.53125e-9;  // one period of the FPGA's 51.2 MHz clock
constexpr double spur_2002 = 2.002e9;

// Six-bit attenuator codes are active low on the early boards.
uint32_t att_code(uint32_t code, uint32_t hw_version) {
  // On version 2, code 10 is sent as 53; the mask removes the upper bits that the inversion sets.
  return hw_version > 2 ? code : (~code & 0x3Fu);
}

// Uses floor, so the result lies in 0 .. 1 for negative input too: -0.25 gives 0.75.
double frac_part(double v) { return v - std::floor(v); }

}  // namespace

rf_36::rf_36(double ref, reg_window* base, Write_rf_reg writer) : rf_dev(ref, base, writer) {
  CCalFile::IF_band_table_t t;
  t.IF_index = 1;
  t.IF_freq = IF1;
  t.start_offset = 5.383e9;
  t.step = 2e6;
  t.table.assign(30, 0.0f);
  IF_band_table.push_back(t);
  rf_max_freq = 3.6e9;
  rf_max_TG_freq = 3.6e9;

  // set_ch_att limits 100 to 60, so the input starts at its highest attenuation before anything
  // else is switched.
  set_ch_att(100);
  pause(1000);
  set_tg_sw_inte_100M(false, false);
  pause(1000);
  // Steps through all bands and leaves the last one selected, with the input on and the
  // preamplifier off.
  for (int b = 0; b < bands; ++b) {
    set_RF_control(true, false, b);
    pause(2000);
  }
  set_hmc821_freq(reg_lo23, LO3);
  pause(1000);
  set_hmc820_freq(reg_lo23, IF1 - IF2, false);
  pause(1000);
  set_LO1_FixPoint(100e6, true, -1);
}

void rf_36::set_rf_reg(uint32_t offset, uint64_t value, uint32_t bytes) { write_rf(offset, value, bytes); }

// Returns a pointer into this object, not a copy: the next set703Part call overwrites the data.
// seg_size is in bytes.
const uint32_t* rf_36::get_segment_data(uint32_t& seg_size, uint32_t& seg_count) {
  seg_size = sizeof(Segment_config36_t);
  seg_count = segs;
  return reinterpret_cast<const uint32_t*>(segment_data);
}

// Compares in whole hertz and includes the limit, so exactly 1.134 GHz is still band 0, whereas
// set703Part puts that frequency in band 1. Above the last limit it falls back to band 0.
uint8_t rf_36::get_freq_part(double f) {
  for (int b = 0; b < bands; ++b) {
    if (std::llround(freq_segment_table[b].maxfreq) >= std::llround(f)) return static_cast<uint8_t>(b);
  }
  return 0;
}

void rf_36::set_rf_part(std::vector<double>& parts) { rf_math::band_maxima(freq_segment_table, parts); }

double rf_36::get_segments_delays(double start, double stop) {
  return rf_math::segments_delay(freq_segment_table, start, stop);
}

// ---- switches and attenuators ---------------------------------------------------------------------

uint8_t rf_36::get_sw_reg_val(bool rf_in, bool preamp, int band) const {
  // The double modulo also brings negative bands into range: with three bands, -1 selects band 2.
  int b = ((band % bands) + bands) % bands;
  return static_cast<uint8_t>((rf_in ? 0x40 : 0) | (preamp ? 0x10 : 0x20) |
                              (freq_segment_table[b].switch_key & 0x0F));
}

void rf_36::set_RF_IN(bool on) {
  RF_sw = on ? static_cast<uint8_t>(RF_sw | 0x40) : static_cast<uint8_t>(RF_sw & ~0x40);
  set_rf_reg(reg_switch, RF_sw, 1);
}

void rf_36::set_RF_control(bool rf_in, bool preamp, int band) {
  uint8_t next = get_sw_reg_val(rf_in, preamp, band);
  // The previous state comes from RF_sw, not from the hardware, so RF_sw must match the last value
  // written.
  bool was_preamp = (RF_sw & 0x30) == 0x10;
  // Both paths open for a moment so the preamplifier is never switched under signal.
  if (was_preamp != preamp) {
    set_rf_reg(reg_switch, next & ~0x30u, 1);
    pause(1000);
  }
  set_rf_reg(reg_switch, next, 1);
  RF_sw = next;
}

// The attenuation is limited to 0 .. 60. The code sits above the two lowest bits and is written
// twice, with the lowest bit 0 and then 1. The largest six-bit code gives 63 x 4 + 1 = 253, which
// fits the single byte written.
void rf_36::set_ch_att(double att) {
  double a = std::min(std::max(att, 0.0), 60.0) + 0.1;
  uint32_t code = att_code(to_u32(a), hw_version);
  set_rf_reg(reg_att, code * 4u, 1);
  set_rf_reg(reg_att, code * 4u + 1u, 1);
}

// Takes the first 31.5 dB of the tracking generator's attenuation, and set_tg_att1 takes the rest,
// in half-dB codes. Level -35 gives 31.5 here and 3.5 there. Both share one register, told apart
// by the lowest bit.
void rf_36::set_tg_att2(double level) {
  double v = std::max(std::min(level, 0.0), -40.0);
  double a = std::min(-v, 31.5) + 0.1;
  uint32_t code = att_code(to_u32(2 * a), hw_version);
  set_rf_reg(reg_tg_att, code * 4u + 1u, 1);
}

void rf_36::set_tg_att1(double level, double cal) {
  double s = -std::min(std::max(level, -40.0), 0.0);
  s = s > 31.5 ? s - 31.5 : 0.0;
  // A negative cal counts as 0, so calibration can only add attenuation.
  double a = std::min(s, 8.5) + std::max(cal, 0.0) + 0.1;
  uint32_t code = att_code(to_u32(2 * a), hw_version);
  set_rf_reg(reg_tg_att, code * 4u, 1);
}

void rf_36::set_tg_power_inte_100M(bool power, bool internal) {
  set_rf_reg(reg_tg_power, (power ? 2u : 0u) | (internal ? 1u : 0u), 1);
}

// on reaches only the HMC833 setup; the power bit is set in either case.
void rf_36::set_tg_sw_inte_100M(bool on, bool internal) {
  set_hmc833_freq(IF1, on);
  set_tg_power_inte_100M(true, internal);
}

void rf_36::rf_cal_100M() { set_rf_reg(reg_tg_power, 1, 1); }

// ---- chips ----------------------------------------------------------------------------------------

void rf_36::set_hmc703_reg(uint32_t addr, uint32_t value) { set_hmc_reg(reg_lo1_tg, 0, addr, value); }

// Shares the port reg_lo1_tg with the HMC703; the second argument, 0 or 1, tells the two chips
// apart.
void rf_36::set_hmc833_reg(uint32_t addr, uint32_t value) { set_hmc_reg(reg_lo1_tg, 1, addr, value); }

double rf_36::set_hmc703_freq(double f, bool frac) {
  rf_math::frac24_t n{0, 0};
  if (frac) {
    n = split24(f / fpd_703, true);
  } else {
    n.integer = to_u32(std::round(f / fpd_703));
  }
  set_hmc703_reg(1, 2);
  set_hmc703_reg(2, hmc703_ref_div);
  set_hmc703_reg(5, 0xB29D08);
  set_hmc703_reg(6, frac ? 0x1D1E : 0x1D3E);
  set_hmc703_reg(7, 0x104845);
  set_hmc703_reg(8, 0x16FFF);
  set_hmc703_reg(9, 0xE03FFF);
  set_hmc703_reg(11, 0x1E071);
  set_hmc703_reg(13, 1);
  set_hmc703_reg(3, n.integer);
  set_hmc703_reg(4, n.fraction);
  return (n.integer + n.fraction / two24) * fpd_703;
}

double rf_36::set_hmc820_freq(uint32_t port, double f, bool frac) {
  bool divider = f <= 1.275e9;
  bool doubler = f >= 4.38e9;
  // The divider ratio is set for the oscillator, not the output. At 1 GHz the output is halved, so
  // n is 20; at 5 GHz it is doubled, so n is 25. The return value undoes the same factors.
  double n = f / ref_100M * (divider ? 2.0 : 1.0) * (doubler ? 0.5 : 1.0);
  rf_math::frac24_t s = split24(n, true);
  set_hmc_reg(port, 0, 0, 32);
  pause(1000);
  set_hmc_reg(port, 0, 0, 32);
  set_hmc_reg(port, 0, 1, 2);
  set_hmc_reg(port, 0, 2, hmc820_ref_div);
  set_hmc_reg(port, 0, 6, frac ? 0x20F4A : 0x2003CA);
  set_hmc_reg(port, 0, 7, 269);
  set_hmc_reg(port, 0, 8, 0xC1BEFF);
  set_hmc_reg(port, 0, 9, 0x1603FFF);
  // Register 5 passes each word on to the oscillator part of the chip, so these writes do not
  // replace one another and their order counts.
  set_hmc_reg(port, 0, 5, divider ? 0xF80D : 0xE80D);
  set_hmc_reg(port, 0, 5, doubler ? 0xA395 : 0xAB95);
  set_hmc_reg(port, 0, 5, 0xD11D);
  set_hmc_reg(port, 0, 5, 5);
  set_hmc_reg(port, 0, 15, 129);
  set_hmc_reg(port, 0, 11, 0xF8061);
  set_hmc_reg(port, 0, 3, s.integer);
  set_hmc_reg(port, 0, 4, s.fraction);
  double programmed = s.integer + (frac ? s.fraction / two24 : 0.0);
  return programmed * ref_100M * (divider ? 0.5 : 1.0) * (doubler ? 2.0 : 1.0);
}

double rf_36::set_hmc821_freq(uint32_t port, double f) {
  const double fpd = 50e6;
  // The ratio is for twice the output frequency, so 3 GHz gives 120, and one fraction step moves
  // the output by about 1.5 Hz.
  rf_math::frac24_t s = split24(2 * f / fpd, true);
  set_hmc_reg(port, 1, 1, 2);
  set_hmc_reg(port, 1, 2, hmc821_ref_div);
  set_hmc_reg(port, 1, 6, 0x20F4A);
  set_hmc_reg(port, 1, 7, 333);
  set_hmc_reg(port, 1, 9, 0x403FFF);
  set_hmc_reg(port, 1, 15, 129);
  set_hmc_reg(port, 1, 5, 0xF80D);
  set_hmc_reg(port, 1, 5, 0xAB95);
  set_hmc_reg(port, 1, 8, 0xC1BEFF);
  set_hmc_reg(port, 1, 10, 0x2205);
  set_hmc_reg(port, 1, 11, 0xF8061);
  set_hmc_reg(port, 1, 15, 129);
  set_hmc_reg(port, 1, 5, 0xD11D);
  set_hmc_reg(port, 1, 5, 5);
  set_hmc_reg(port, 1, 3, s.integer);
  set_hmc_reg(port, 1, 4, s.fraction);
  return (s.integer + s.fraction / two24) * fpd / 2;
}

// The ratio uses half of f, so 5 GHz gives 25. When off, the same sequence runs with register 8 at
// 0 and a different oscillator word, and the dividers are still loaded.
void rf_36::set_hmc833_freq(double f, bool on) {
  rf_math::frac24_t s = split24(f * 0.5 / ref_100M, false);
  set_hmc833_reg(0, 0xA7975);
  set_hmc833_reg(1, 2);
  set_hmc833_reg(2, 1);
  set_hmc833_reg(5, 0x1628);
  set_hmc833_reg(5, 0x60A0);
  set_hmc833_reg(5, 0x18);
  set_hmc833_reg(5, on ? 0x188 : 8);
  set_hmc833_reg(5, 0);
  set_hmc833_reg(6, 0x30F4A);
  set_hmc833_reg(7, 0x14D);
  set_hmc833_reg(8, on ? 0xC1BEFF : 0);
  set_hmc833_reg(9, 0x547FFF);
  set_hmc833_reg(15, 0x81);
  set_hmc833_reg(3, s.integer);
  set_hmc833_reg(4, s.fraction);
}

// ---- fixed tuning ---------------------------------------------------------------------------------

int64_t rf_36::get_offset_for_avoid_integ_side(double f) {
  double step = fpd_703 * freq_segment_table[get_freq_part(f)].fremulti;
  // x is the position of LO1 between two integer multiples of the step. With a multiplier of 1, an
  // LO1 of 6.01 GHz is 120.2 steps of 50 MHz, so x is 0.2.
  double x = frac_part((f + IF1) / step);
  double off = rf_math::integ_side_offset(x, step);
  return std::llround(off);
}

// mode true tunes fractionally. With false, LO1 first gets the avoidance offset and is then
// rounded to an integer ratio, so the returned error can reach 25 MHz times the multiplier.
double rf_36::set_LO1_FixPoint(double f, bool mode, int band) {
  double m = freq_segment_table[get_freq_part(f)].fremulti;
  double lo1 = f + IF1;
  if (!mode) lo1 += static_cast<double>(get_offset_for_avoid_integ_side(f));
  double programmed = set_hmc703_freq(lo1 / m, mode) * m;
  return programmed - lo1;
}

double rf_36::set_LO2_FixPoint(double offset, bool frac, int band) {
  double w = offset + IF1 - IF2;
  return set_hmc820_freq(reg_lo23, w, frac) - w;
}

double rf_36::set_LO_ErrPoint(double f, bool frac, int band) { return set_LO2_FixPoint(f, frac, band); }

double rf_36::set_LO3_FixPoint(double offset, bool flag, int band) {
  return set_hmc821_freq(reg_lo23, LO3) - LO3;
}

// IF_index and IF_offset go both ways. With force_frac, an offset passed in with IF_index 1 is
// used as given; otherwise it is replaced by a newly computed one. On return, IF_index is 1 when
// an offset is in use and -1 when not.
double rf_36::set_FixPoint(double f, int band, int32_t& IF_index, int64_t& IF_offset, int64_t& IF_freq,
                           bool force_frac) {
  double a = 0;
  if (IF_index == 1) {
    a = static_cast<double>(IF_offset);
  } else {
    IF_index = -1;
    IF_offset = 0;
  }
  if (band < 0) band = get_freq_part(f);
  IF_freq = static_cast<int64_t>(IF1);
  if (!force_frac) {
    int64_t o = get_offset_for_avoid_integ_side(f);
    if (o != 0) {
      IF_index = 1;
      a = static_cast<double>(o);
      IF_offset = o;
    } else {
      IF_index = -1;
      IF_offset = 0;
    }
  }
  band %= bands;
  double m = freq_segment_table[band].fremulti;
  double lo1 = f + a + IF1;
  double r = set_hmc703_freq(lo1 / m, true) * m - lo1;
  // LO2 follows the offset so the second IF stays at 866 MHz.
  if (std::llabs(IF_offset) >= 1000) {
    r -= set_LO_ErrPoint(a, true, band);
  } else {
    // LO1 is already programmed with a, but LO2 stays at its nominal frequency, so an offset below
    // 1 kHz is added to the returned error instead of being compensated.
    r = a + r - set_LO_ErrPoint(0, true, band);
    IF_offset = 0;
    IF_index = -1;
  }
  return r - set_LO3_FixPoint(0, false, -1);
}

// ---- sweep segments -------------------------------------------------------------------------------

uint32_t rf_36::avoidance_limit(double cur, double step, int band, bool fft_mode, double& offset) const {
  double w = fpd_703 * freq_segment_table[band].fremulti;
  double x = frac_part((cur + IF1) / w);
  double limit = 1;
  if (fft_mode) {
    // Steps wide enough to pass a multiple are tuned exactly onto it, one point at a time. Smaller
    // steps run up to fraction 0.3, 0.6 or 0.91, and points in the gaps between are shifted singly
    // to 1/3 or 2/3.
    if (step > x * w) {
      offset = -x * w;
    } else if (step > (1 - x) * w) {
      offset = (1 - x) * w;
    } else if (step < (0.3 - x) * w) {
      limit = std::floor((0.3 - x) * w / step);
    } else if (x < 0.4) {
      offset = w * (1.0 / 3.0 - x);
    } else if (step < (0.6 - x) * w) {
      limit = std::floor((0.6 - x) * w / step);
    } else if (x < 0.7) {
      offset = w * (2.0 / 3.0 - x);
    } else {
      limit = std::floor((0.91 - x) * w / step);
    }
  } else {
    double l;
    // With w = 50 MHz, a start at x = 0.05 is shifted by +2.5 MHz to 0.1, and one at 0.95 by -5
    // MHz to 0.85; each then covers 5 MHz. A start at 0.5 needs no shift and runs 20 MHz, up to
    // 0.9.
    if (x < 0.11) {
      offset = w * (0.1 - x);
      l = 0.1;
    } else if (1 - x < 0.11) {
      offset = -0.1 * w;
      l = 0.1;
    } else {
      l = 0.9 - x;
    }
    limit = std::ceil(w * l / step);
  }
  // At least one point, so that every segment moves the sweep on.
  return std::max<uint32_t>(to_u32(limit), 1);
}

uint32_t rf_36::spur_2002_limit(double cur, double step, uint32_t count, double& offset) const {
  if (!(cur < spur_2002 && cur + count * step > spur_2002)) return count;
  uint32_t next;
  // Stops 10 MHz short of the spur, then crosses it in one 20 MHz piece with the IF shifted. From
  // 1.95 GHz in 1 MHz steps, 42 points reach 1.992 GHz and the next 20 points use the offset.
  if (spur_2002 - cur > 10e6) {
    next = std::max<uint32_t>(to_u32(std::ceil((spur_2002 - cur - 10e6) / step)), 1);
  } else {
    next = std::min(std::max<uint32_t>(to_u32(std::ceil(20e6 / step)), 1), count);
    offset -= 20e6;
  }
  return std::min(next, count);
}

double rf_36::set703Part(rf_sweep_t& sw, bool speed_first, bool fft_mode) {
  uint32_t left = sw.rf_points;
  uint32_t produced = 0;
  segs = 0;
  const std::vector<float> steps = band_steps(sw);
  // An avoidance segment of a normal sweep covers less than one LO1 step, so wide spans would use
  // up the table; from 1 GHz on, only the 2.002 GHz spur is handled.
  bool avoid = sw.stop - sw.start < 1e9;
  double step, cur;
  sweep_grid(sw, cur, step);
  double total_delay = 0;
  int first_band = -1;

  while (left > 0 && segs < max_segs) {
    int b = -1;
    uint32_t count = 0;
    for (int k = 0; k < bands; ++k) {
      if (std::llround(cur) >= std::llround(freq_segment_table[k].maxfreq)) continue;
      count = to_u32(std::ceil((freq_segment_table[k].maxfreq - cur) / step));
      // A band with room for a single point is skipped for the next one, except the last. At
      // 1.1335 GHz with 1 MHz steps, band 0 has one point left, so band 1 is used.
      if (count > 1 || k == bands - 1) {
        b = k;
        break;
      }
    }
    if (b < 0) break;
    count = std::min(count, left);
    double offset = 0;
    // The last three slots are filled without avoidance, so each can take the rest of a band and
    // the sweep can still finish.
    if (!sw.tg_on && segs <= max_segs - 4) {
      if (avoid) {
        count = std::min(count, avoidance_limit(cur, step, b, fft_mode, offset));
      } else {
        count = spur_2002_limit(cur, step, count, offset);
      }
    }
    count = std::min(count, left);
    left -= count;

    Segment_config36_t& seg = segment_data[segs];
    double comp = 0;
    if (offset != 0 && CCalFile::cal_class != nullptr) {
      comp = -CCalFile::cal_class->IF_offset_compensate(std::llround(offset), 5413000000LL, 1);
    }
    // The first segment's band is the level reference; segments in other bands add the step
    // between the two.
    if (first_band < 0) {
      first_band = b;
    } else {
      comp += rf_math::parts_offset_sum(steps, first_band, b);
    }
    // Turns dB into a linear factor with 24 fraction bits: 0 dB gives 16777216, and -6 dB about
    // half of that.
    seg.IF_comp = to_u32(std::pow(10.0, comp / 20) * two24);
    set_Parts820Data(seg.lo2Data, offset);
    seg.filter1 = seg.filter2 = get_sw_reg_val(!sw.inter_100M, sw.preamp, b) | 0x10000000u;
    total_delay += freq_segment_table[b].delay;
    // The delay is counted in clock ticks: 1 ms gives 51200.
    seg.delay = to_u32(freq_segment_table[b].delay / tick_s);
    // count is passed by reference and may come back changed when speed_first is false, so
    // seg.count and produced have to be taken after this call.
    double last = set703UpdateData(seg, offset, b, cur, step, count, speed_first, fft_mode);
    // A normal sweep continues one step after the frequency really reached, so rounding of the
    // chip's step leaves no gap between segments.
    cur = fft_mode ? cur + count * step : last + step;
    seg.count = count;
    produced += count;
    ++segs;
  }
  // Falls below the requested number when the table fills up or the last band ends first.
  sw.rf_points = produced;
  return total_delay;
}

void rf_36::set_Parts820Data(uint32_t* words, double offset) {
  // Halves the ratio in every case, as set_hmc820_freq does only from 4.38 GHz up. The words are
  // stored in the segment and not sent to the chip here.
  rf_math::frac24_t s = split24((offset + IF1 - IF2) / ref_100M / 2, true);
  words[0] = 0xC041E94;
  words[1] = hmc_word(0, 3, s.integer);
  words[2] = hmc_word(0, 4, s.fraction);
}

double rf_36::set703UpdateData(Segment_config36_t& seg, double offset, int band, double first,
                               double step, uint32_t& points, bool speed_first, bool fft_mode) {
  double m = freq_segment_table[band].fremulti;
  // The step in units of 50 MHz / 2^24: with a multiplier of 1, 100 kHz becomes 33554, really
  // 99998.7 Hz. The minimum of 1 keeps real_step above zero for the division below.
  uint32_t step_word = std::max<uint32_t>(to_u32(std::round(step / m / fpd_703 * two24)), 1);
  // Has to come before points - 1, which would wrap for zero points.
  if (points == 0) return first;
  double IF = offset + IF1;
  double old_span = step * (points - 1);
  double real_step = m * fpd_703 * step_word / two24;
  double stop;
  if (speed_first) {
    rf_math::speed_first_ramp(first, stop, points, step, real_step, fft_mode);
  } else {
    // Keeps the span and adapts the number of points: with a multiplier of 1, 1001 points of 3 Hz
    // become 1008 points of 2.98 Hz.
    points = to_u32(std::round(old_span / real_step + 1));
    stop = first + (points - 1) * real_step;
  }
  rf_math::frac24_t n0 = split24((first + IF) / m / fpd_703, true);
  rf_math::frac24_t n1 = split24((stop + IF) / m / fpd_703, true);
  uint32_t* w = seg.lo1Data;
  w[0] = hmc_word(0, 2, hmc703_ref_div);
  w[1] = 0x13C07FFE;
  w[2] = 0xC003A3C;
  w[3] = hmc_word(0, 3, n0.integer);
  w[4] = hmc_word(0, 4, n0.fraction);
  w[5] = hmc_word(0, 0x0A, step_word);
  w[6] = hmc_word(0, 0x0C, n1.integer + 1);
  w[7] = hmc_word(0, 0x0D, n1.fraction);
  w[8] = 0xD003F7C;
  // The stop frequency after rounding to the chip's fraction, converted back to an input frequency
  // by removing the multiplier and the shifted IF.
  return (n1.integer + n1.fraction / two24) * m * fpd_703 - IF;
}

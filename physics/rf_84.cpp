/*
 * Drives an RF front end whose LO1 tracks the input at a first IF of 8.16 or 3.52 GHz, chosen by
 * band, while LO2 and LO3 bring it to 2.46 GHz and 64 MHz. Single frequencies go through
 * set_FixPoint, which picks IF offsets against spurs, programs the three LOs and returns the
 * leftover error. Sweeps go through set703Part, which cuts the range at band edges and spur
 * windows and fills one table entry per piece; get_segment_data is meaningful only after it. RF_sw
 * and LO_power mirror write-side register state, so switch and power changes build on the earlier
 * ones.
 */
#include "physics/rf_84.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "method/diag.h"

using rf_math::split24;
using rf_math::to_u32;

namespace {

constexpr double two24 = 16777216.0;
// Detector rate assumed by the ramp words and the integer-boundary arithmetic: the 100 MHz
// reference divided by 2. set_hmc703_freq uses the divider it programs instead, so the two must
// agree for sweeps to land where computed.
constexpr double fpd_703 = 50e6;
constexpr double ref_100M = 100e6;
constexpr double tick_s = 19.53125e-9;
constexpr double IF1_low = 8.16e9;   // first IF of the bands with low_freq_part 1
constexpr double IF1_high = 3.52e9;  // first IF of the two highest bands
constexpr uint32_t reg_overload = 0x1814;

// Using floor keeps the result in 0 to 1 for negative input too: -0.25 gives 0.75.
double frac_part(double v) { return v - std::floor(v); }

// Band numbers wrap into the table, negative ones included.
int band_index(int band) { return ((band % rf_84::bands) + rf_84::bands) % rf_84::bands; }

using seg_list = std::vector<vco_BestPhaseNoise_Cfg_segment_t>;

// An entry's position is the vco_index used by freq_segment_table, so entries cannot be reordered
// alone. Segment limits are LO1 frequencies and must rise within each list, because lookups take
// the first limit that fits.
std::vector<VCO_config_t> make_vco_group() {
  return {
      {40, true, 1, 2, seg_list{{8.6e9, 0x3FFFFF, 0}}, seg_list{{8.6e9, 0xBFFFFF, 0}}},
      {42, true, 1, 2,
       seg_list{{8.9e9, 0xBFCA14, 1}, {9.15e9, 0xBFFFFF, 1}, {9.25e9, 0xBFCA14, 0}},
       seg_list{{8.55e9, 0x9FCA14, 1}, {8.85e9, 0x9FFFFF, 1}, {9.05e9, 0x9FCA14, 0}, {9.25e9, 0x9FFFFF, 0}}},
      {33, true, 1, 2,
       seg_list{{9.05e9, 0xBFCA14, 1}, {9.35e9, 0xBFFFFF, 1}, {9.6e9, 0xBFCA14, 0}},
       seg_list{{9.25e9, 0xBFCA14, 1}, {9.6e9, 0xBFFFFF, 1}}},
      {44, true, 1, 2, seg_list{{9.6e9, 0x3FFFFF, 1}, {9.8e9, 0xBFE850, 1}},
       seg_list{{9.61e9, 0x9FCA14, 1}, {9.8e9, 0xBFCA14, 0}}},
      {13, true, 1, 2, seg_list{{10.25e9, 0xBFE850, 1}, {10.9e9, 0xBFCA14, 0}},
       seg_list{{10.25e9, 0xBFCA14, 0}}},
      {4, true, 2, 2, seg_list{{12.2e9, 0x3FFFFF, 1}},
       seg_list{{11.7e9, 0xBFE850, 1}, {12.2e9, 0x3FFFFF, 0}}},
      {5, true, 2, 2, seg_list{{11.0e9, 0xBFE850, 1}, {12.6e9, 0x3FFFFF, 0}},
       seg_list{{11.0e9, 0xBFE850, 1}, {12.6e9, 0x3FFFFF, 0}}},
      {6, true, 2, 2,
       seg_list{{13.0e9, 0x3FFFFF, 1}, {13.7e9, 0xBFCA14, 1}, {14.6e9, 0x3FFF, 0}},
       seg_list{{13.0e9, 0x3FFFFF, 1}, {13.7e9, 0xBFCA14, 0}, {14.6e9, 0x3FFF, 1}}},
      {7, true, 2, 2, seg_list{{16.3e9, 0xBFCA14, 1}}, seg_list{{16.3e9, 0xBFCA14, 1}}},
  };
}

// Spur frequencies here are LO1 frequencies, not input frequencies. Within each low_part value the
// rows rise in frequency; spur_limit stops at the first row that ends a segment, so this order
// makes that row the nearest spur ahead.
std::vector<ibs_table_t> make_ibs_table() {
  return {
      {2, 1, OFFSET_IF2, IBS_REMAIN_RESPONSE, 8.42e9, 6e6, 20e6},
      {2, 1, OFFSET_IF1, IBS_CORRELATED_SPURIOUS, 8634666666.67, 20e6, -20e6},
      {3, 1, OFFSET_IF1, IBS_REMAIN_RESPONSE, 8.94e9, 6e6, 20e6},
      {2, 1, OFFSET_IF1, IBS_REMAIN_RESPONSE, 9.78e9, 6e6, -40e6},
      {2, 1, OFFSET_IF1, IBS_REMAIN_RESPONSE, 10.07e9, 6e6, -40e6},
      {2, 1, OFFSET_IF1, IBS_REMAIN_RESPONSE, 10.32e9, 6e6, -40e6},
      {2, 1, OFFSET_IF2, IBS_REMAIN_RESPONSE, 10.556e9, 6e6, -20e6},
      {2, 1, OFFSET_IF1, IBS_REMAIN_RESPONSE, 10.59e9, 6e6, 20e6},
      {2, 1, OFFSET_IF1, IBS_CORRELATED_SPURIOUS, 11.4e9, 100e6, 50e6},
      {3, 1, OFFSET_IF1, IBS_REMAIN_RESPONSE, 12.22e9, 6e6, 20e6},
      {2, 1, OFFSET_IF2, IBS_REMAIN_RESPONSE, 12.63e9, 11e6, 20e6},
      {2, 1, OFFSET_IF2, IBS_REMAIN_RESPONSE, 12.952e9, 6e6, -20e6},
      {2, 1, OFFSET_IF1, IBS_REMAIN_RESPONSE, 12.99e9, 6e6, 20e6},
      {3, 1, OFFSET_IF1, IBS_REMAIN_RESPONSE, 13.02e9, 6e6, 20e6},
      {2, 1, OFFSET_IF1, IBS_REMAIN_RESPONSE, 13.04e9, 6e6, 20e6},
      {2, 1, OFFSET_IF1, IBS_REMAIN_RESPONSE, 13.86e9, 11e6, 40e6},
      {2, 1, OFFSET_IF1, IBS_REMAIN_RESPONSE, 14.12e9, 11e6, 20e6},
      {3, 0, OFFSET_IF2, IBS_REMAIN_RESPONSE, 10.2e9, 6e6, -20e6},
      {2, 0, OFFSET_IF2, IBS_REMAIN_RESPONSE, 11.08e9, 6e6, -20e6},
  };
}

// An LO1 above the last limit gets the last entry rather than an error, so the list must not be
// empty.
const vco_BestPhaseNoise_Cfg_segment_t& pick_segment(const seg_list& list, double lo1) {
  for (const auto& s : list) {
    if (s.maxfreq >= lo1) return s;
  }
  return list.back();
}

// A fractional-N word set of the LMX parts: integer, numerator over denominator.
struct lmx_n_t {
  uint32_t integer;
  uint32_t num;
  uint32_t den;
};

// Splits n into integer and num/den, so 23.96 with den 1000 becomes 23 and 960. Zero, negative and
// NaN input give 0 with the denominator kept, which leaves later divisions by den valid.
lmx_n_t lmx_split(double n, uint32_t den) {
  lmx_n_t r{0, 0, den};
  if (!(n > 0)) return r;
  double ip = std::floor(n);
  r.integer = to_u32(ip);
  r.num = to_u32(std::round((n - ip) * den));
  // Rounding can push the numerator up to den, as for 23.9999 with den 1000; the carry turns that
  // into 24 and 0.
  if (r.num >= den) {
    r.integer += 1;
    r.num = 0;
  }
  return r;
}

// Brings 960/1000 to 24/25. A zero numerator yields divisor 1, so the denominator then stays as it
// was.
void lmx_reduce(lmx_n_t& n) {
  uint32_t g = rf_84::get_max_common_divisor(n.num, n.den);
  n.num /= g;
  n.den /= g;
}

// The eight words that retune an LMX part inside a sweep segment.
void lmx_segment_words(uint32_t* w, const lmx_n_t& n, uint32_t seed_lo, uint32_t seed_hi) {
  // Each word carries the register number above 16 data bits, hence the split of num and den into
  // halves. The integer is written doubled, as in the full register lists, and 0x221C closes the
  // sequence there as well.
  w[0] = 0x260000u | ((n.integer * 2u) & 0xFFFFu);
  w[1] = 0x2B0000u | seed_lo;
  w[2] = 0x2A0000u | seed_hi;
  w[3] = 0x2D0000u | (n.num & 0xFFFFu);
  w[4] = 0x2C0000u | (n.num >> 16);
  w[5] = 0x290000u | (n.den & 0xFFFFu);
  w[6] = 0x280000u | (n.den >> 16);
  w[7] = 0x221C;
}

}  // namespace

// Bands are listed by rising upper limit. Bands 3 and 6 share VCO entry 4 because their tops need
// the same LO1: 2.68 + 8.16 and 7.32 + 3.52 are both 10.84 GHz. The 100 GHz limit makes the last
// band a catch-all.
const rf_84::band_t rf_84::freq_segment_table[rf_84::bands] = {
    {290e6, 0.001, 1, 0, 1},  {990e6, 0.001, 1, 1, 1},  {1.64e9, 0.001, 1, 3, 1},
    {2.68e9, 0.001, 1, 4, 1}, {3.84e9, 0.001, 2, 5, 1}, {6.1e9, 0.001, 2, 7, 1},
    {7.32e9, 0.001, 1, 4, 0}, {100e9, 0.001, 1, 5, 0},
};

const uint8_t rf_84::mash_seed[100] = {
    61, 0,  26, 14, 0, 0, 72,  8,  37, 0, 7,   59, 53, 0, 0, 22, 14, 0, 54,  0,
    12, 0,  62, 15, 0, 0, 20,  21, 33, 0, 34,  3,  12, 0, 0, 51, 13, 0, 10,  0,
    1,  0,  26, 73, 0, 0, 18,  56, 6,  0, 7,   7,  21, 0, 0, 26, 33, 0, 10,  0,
    21, 0,  26, 4,  0, 0, 129, 37, 53, 0, 54,  7,  143, 0, 0, 53, 14, 0, 141, 0,
    10, 0,  22, 14, 0, 0, 15,  28, 21, 0, 3,   4,  15, 0, 0, 62, 73, 0, 10,  0,
};

rf_84::rf_84(double ref, reg_window* base, Write_rf_reg writer)
    : rf_dev(ref, base, writer), ibs_table(make_ibs_table()), VCO_group(make_vco_group()) {
  const double if_freq[3] = {IF1_low, IF1_high, IF2};
  const uint32_t if_index[3] = {1, 1, 2};
  const double start[3] = {-50e6, -50e6, -20e6};
  const size_t len[3] = {100, 100, 40};
  // The correction tables start flat at zero, in 1 MHz steps: -50 to +49 MHz around each first IF
  // and -20 to +19 MHz around the second IF.
  for (int i = 0; i < 3; ++i) {
    CCalFile::IF_band_table_t t;
    t.IF_index = if_index[i];
    t.IF_freq = if_freq[i];
    t.start_offset = start[i];
    t.step = 1e6;
    t.table.assign(len[i], 0.0f);
    IF_band_table.push_back(t);
  }
  rf_max_freq = 8.4e9;
  rf_max_TG_freq = 6e9;
  // The nothrow form turns a failed allocation into a null pointer, so it can be logged before the
  // process exits with -12. The trailing parentheses zero the whole table.
  segment_data.reset(new (std::nothrow) Segment_config84_t[max_segs]());
  if (!segment_data) {
    LOG_ERR("malloc rf84 Segment_config error\r\n");
    std::exit(-12);
  }
  // The supplies come up one by one in this order, with a pause after each and a long one at the
  // end, before any LO chip is written.
  for (int idx : {2, 3, 4, 0, 5}) {
    set_power(idx, true);
    pause(10);
  }
  pause(100000);
  set_rf_reg(reg_power, 31, 1);
  set_RF_control(true, false, get_freq_part(1e9));
  set_rf_reg(reg_overload, 0, 1);
  // Band -1 means the band is derived from the frequency: 1 GHz lies above 990 MHz, so band 2 is
  // used and LO1 starts at 9.16 GHz.
  set_LO1_FixPoint(1e9, true, -1);
  set_ch_att(0);
  pause(1000);
  set_lmx2592_freq(reg_tg_lo, 8.16e9);
  pause(1000);
  set_lmx2592_freq(reg_lo2, 5.7e9);
  pause(1000);
  set_lmx2582_freq(reg_lo3, LO3);
  pause(1000);
}

void rf_84::set_rf_reg(uint32_t offset, uint64_t value, uint32_t bytes) { write_rf(offset, value, bytes); }

// The table stays owned by this object and the next set703Part overwrites it. The entry size and
// count are those set by the last sweep build.
const uint32_t* rf_84::get_segment_data(uint32_t& seg_size, uint32_t& seg_count) {
  seg_size = static_cast<uint32_t>(segSize);
  seg_count = segs;
  return reinterpret_cast<const uint32_t*>(segment_data.get());
}

// ---- bands ----------------------------------------------------------------------------------------

uint8_t rf_84::get_freq_part(double f) {
  for (int b = 0; b < bands; ++b) {
    // The limit itself belongs to the band, compared in whole hertz: 290 MHz is still band 0.
    // set703Part uses a strict comparison, so a segment starting exactly there goes to band 1. A
    // frequency above the last limit falls back to band 0.
    if (std::llround(f) <= std::llround(freq_segment_table[b].maxfreq)) return static_cast<uint8_t>(b);
  }
  return 0;
}

int64_t rf_84::get_IF1_freq(int band) {
  return freq_segment_table[band_index(band)].low_freq_part ? 8160000000LL : 3520000000LL;
}

// Both choices give the same second IF: 8.16 - 5.7 and 5.98 - 3.52 are both 2.46 GHz. LO2 lies
// below the first IF in one case and above it in the other, which is why the LO3 offset signs
// depend on the band.
double rf_84::get_Lo2_freq(int band) const {
  return freq_segment_table[band_index(band)].low_freq_part ? 5.7e9 : 5.98e9;
}

// LO1 above the input inverts the spectrum once. In the bands at 3.52 GHz, LO2 also lies above its
// input and inverts it back, so only the 8.16 GHz bands end up reversed.
bool rf_84::is_freq_reverse(double f) { return freq_segment_table[get_freq_part(f)].low_freq_part != 0; }

void rf_84::set_rf_part(std::vector<double>& parts) { rf_math::band_maxima(freq_segment_table, parts); }

double rf_84::get_segments_delays(double start, double stop) {
  return rf_math::segments_delay(freq_segment_table, start, stop);
}

const VCO_config_t& rf_84::band_vco(int band) const {
  return VCO_group[freq_segment_table[band_index(band)].vco_index % vcos];
}

// ---- switches, attenuators, power -----------------------------------------------------------------

uint8_t rf_84::get_sw_reg_val(bool rf_in, bool preamp, int band) const {
  // The input bit is active low: 0x80 disconnects the input. Input on, preamp off and band 2 give
  // 0x20 | 0x0C | 1 = 0x2D.
  const band_t& b = freq_segment_table[band_index(band)];
  return static_cast<uint8_t>((rf_in ? 0 : 0x80) | (preamp ? 0x40 : 0x20) |
                              (b.low_freq_part ? 0x0C : 0x10) | (b.path == 1 ? 1 : 2));
}

void rf_84::set_RF_IN(bool on) {
  // Changes only bit 0x80 of the stored byte, so the band and preamp bits last set by
  // set_RF_control survive.
  RF_sw = on ? static_cast<uint8_t>(RF_sw & ~0x80) : static_cast<uint8_t>(RF_sw | 0x80);
  set_rf_reg(reg_switch, RF_sw, 1);
}

void rf_84::set_RF_control(bool rf_in, bool preamp, int band) {
  uint8_t next = get_sw_reg_val(rf_in, preamp, band);
  bool was_preamp = (RF_sw & 0x60) == 0x40;
  // A preamp change is made in two writes, first the preamp bits alone and, after a pause, the
  // full byte. Going from 0x2D to 0x4D writes 0x40 and then 0x4D.
  if (was_preamp != preamp) {
    set_rf_reg(reg_switch, next & 0x60u, 1);
    pause(1000);
  }
  set_rf_reg(reg_switch, next, 1);
  RF_sw = next;
}

void rf_84::set_ch_att(double att) {
  // The value is clamped to 0 to 60, and the added 0.1 keeps one such as 19.9999 from being
  // truncated to 19. For 10 the register gets 21 and then 20, so bit 0 goes high and falls again
  // with the same code.
  uint32_t code = to_u32(std::min(std::max(att, 0.0), 60.0) + 0.1);
  set_rf_reg(reg_att, code * 2u + 1u, 1);
  set_rf_reg(reg_att, code * 2u, 1);
}

void rf_84::set_tg_att2(double level) {
  uint32_t a = to_u32(-std::min(std::max(level, -40.0), 0.0));
  // This stage takes the first 31 of the requested attenuation and set_tg_att1 takes the rest. For
  // level -35 the code is 62, for 31 in half steps.
  uint32_t code = to_u32((std::min<uint32_t>(a, 31) + 0.1) * 2) & 63u;
  set_rf_reg(reg_tg_att, code * 2u, 1);
}

void rf_84::set_tg_att1(double level, double cal) {
  double s = static_cast<double>(to_u32(-std::min(std::max(level, -40.0), 0.0)));
  // Only what exceeds the 31 of set_tg_att2 is left here, so level -35 leaves 4. At -40 the
  // remaining 9 is capped to 8, and after adding the rounded calibration the sum is capped at 31.
  // Bit 0 of the write marks this stage on the shared register.
  s = s > 31.5 ? s - 31 : 0;
  if (s > 8.5) s = 8;
  s += static_cast<double>(to_u32(std::round(std::max(cal, 0.0))));
  if (s > 31.5) s = 31;
  uint32_t code = to_u32((s + 0.1) * 2) & 63u;
  set_rf_reg(reg_tg_att, code * 4u + 1u, 1);
}

void rf_84::set_power(int index, bool on) {
  if (index < 0 || index > 7) return;
  // Index 0 drives two bits, 0 and 6, together; the other indices drive one bit each. LO_power
  // holds the full set, so one supply can change without disturbing the rest.
  uint32_t bit = index == 0 ? 0x41u : (1u << index);
  LO_power = on ? (LO_power | bit) : (LO_power & ~bit);
  set_rf_reg(reg_power, LO_power, 1);
}

void rf_84::set_tg_power_inte_100M(bool power, bool internal) {
  set_power(0, power);
  pause(10);
  set_power(1, internal);
  pause(10);
}

void rf_84::set_tg_sw_inte_100M(bool on, bool internal) {
  set_tg_power_inte_100M(on, internal);
  // Switching on is followed by a long wait and a full programming of the tracking generator's LO;
  // switching off only changes the power bits.
  if (on) {
    pause(10000);
    set_lmx2592_freq(reg_tg_lo, 8.16e9);
  }
}

void rf_84::rf_cal_100M() { set_rf_reg(reg_tg_lo, 2, 1); }

uint32_t rf_84::get_VCO_loop_partv(int band, uint32_t loop) const {
  // The mask 0x2F drops bit 4 of the VCO code so that the loop choice alone decides it. Band 3 has
  // code 13, so loop 1 gives 0x1048001D.
  return (band_vco(band).code & 0x2Fu) | ((loop & 1u) * 16u) | 0x10480000u;
}

uint32_t rf_84::DDS_FFT_Start_freq(int band, bool fft_mode) const {
  if (!fft_mode) return 0x40000000u;
  return freq_segment_table[band_index(band)].low_freq_part == 1 ? 0xA7000000u : 0x27000000u;
}

uint32_t rf_84::get_max_common_divisor(uint32_t a, uint32_t b) {
  // A zero numerator must not enter the loop below, which would never end; returning 1 leaves the
  // caller's fraction unchanged.
  if (a == 0) return 1;
  // The subtraction form never ends with a zero operand.
  if (b == 0) return a;
  while (a != b) {
    if (a > b) {
      a -= b;
    } else {
      b -= a;
    }
  }
  return a;
}

uint32_t rf_84::get_mash_seed(double f) {
  uint64_t mhz = f > 0 ? static_cast<uint64_t>(f / 1e6) : 0;
  // The seeds repeat every 100 MHz: 5700 MHz takes entry 49. Below 5651 MHz the unsigned
  // subtraction wraps, but the remainder still stays within 0 to 99.
  return mash_seed[(mhz - 5651u) % 100u];
}

// ---- chips ----------------------------------------------------------------------------------------

void rf_84::set_hmc703_reg(uint32_t addr, uint32_t value) { set_hmc_reg(reg_lo1, 0, addr, value); }

double rf_84::set_hmc703_freq(double f, bool frac, bool div2_sel, uint32_t reg9) {
  uint32_t divider = get_hmc703_ref_div(frac);
  double fpd = ref_100M / divider;
  rf_math::frac24_t n{0, 0};
  if (frac) {
    n = split24(f / fpd, true);
  } else {
    // Integer mode goes to the nearest detector multiple, so the error can be many megahertz: 4.58
    // GHz at a 50 MHz detector is 91.6, becomes 92 and gives 4.6 GHz. Callers learn of it through
    // the returned frequency.
    n.integer = to_u32(std::round(f / fpd));
  }
  const uint32_t regs[][2] = {
      {1, 2}, {2, divider}, {6, frac ? 0x1C1Eu : 0x1C3Eu}, {8, div2_sel ? 0x36FFFu : 0x16FFFu},
      {9, reg9}, {11, 0x1E071}, {15, 0x81}, {3, n.integer}, {4, n.fraction},
  };
  for (const auto& r : regs) {
    set_hmc703_reg(r[0], r[1]);
    pause(10);
  }
  return (n.integer + n.fraction / two24) * fpd;
}

void rf_84::write_lmx(uint32_t port, const uint32_t* words, size_t n) {
  for (size_t i = 0; i < n; ++i) set_rf_reg(port, words[i], 3);
}

double rf_84::set_lmx2592_freq(uint32_t port, double f) {
  bool tg = port == reg_tg_lo;
  uint32_t prescale = tg ? 4 : 2;
  uint32_t divider = tg ? lmx2592_tg_ref_div : lmx2592_ref_div;
  // The tracking generator's 8.16 GHz is above the VCO range: its VCO doubler is on.
  uint32_t doubler = tg ? 1 : 0;
  // At 3.55 GHz and below, the loop is set for three times the wanted frequency and the output is
  // divided by 3; the return value undoes that factor.
  bool high = f > 3.55e9;
  double division = high ? 1 : 3;
  double fpd = ref_100M / divider;
  // N counts in units of the detector rate times the prescaler. With a 100 MHz detector, 5.7 GHz
  // over a prescaler of 2 gives 28.5, so integer 28 and numerator 500000.
  lmx_n_t n = lmx_split(division * f / fpd / prescale, 1000000);
  uint32_t seed = get_mash_seed(f);
  const uint32_t words[46] = {
      0x460000, 0x450000, 0x440089, 0x400377, 0x3E0000, 0x3D0001, 0x3B0000, 0x3003FCu + (high ? 1u : 0u),
      0x2F08CF, 0x2E0FA3, 0x2D0000u | (n.num & 0xFFFFu), 0x2C0000u | (n.num >> 16),
      0x2B0000u | (seed & 0xFFFFu), 0x2A0000u | ((seed >> 16) & 0xFFFFu), 0x290000u | (n.den & 0xFFFFu),
      0x280000u | (n.den >> 16), 0x278204, 0x260000u | ((n.integer * 2u) & 0xFFFFu),
      prescale == 2 ? 0x254000u : 0x255000u, tg ? 0x240800u : 0x240048u, tg ? 0x23001Bu : 0x23101Du,
      0x22C3CA, 0x21290A, 0x20210A, 0x1F0401, 0x1E0034u | doubler, 0x1D0084, 0x1C2924, 0x190000,
      0x180509, 0x178842, 0x162300, 0x14012C, 0x130965, 0x0E0FFF, 0x0D4000, 0x0C7001,
      0x0B0008u | ((divider * 16u) & 0xFF0u), 0x0A10D8, 0x090302, 0x081084, 0x0728B2, 0x040A43,
      0x020500, 0x010808, 0x00221C,
  };
  set_rf_reg(port, 0x221E, 3);
  pause(10);
  write_lmx(port, words, 46);
  return fpd * (n.integer + static_cast<double>(n.num) / n.den) * prescale / division;
}

double rf_84::set_lmx2582_freq(uint32_t port, double f) {
  double fpd = ref_100M / lmx2582_ref_div;
  // There is no prescaler here and the grid is a thousandth of the detector rate: 2.396 GHz at 100
  // MHz gives 23 + 960/1000, reduced to 24/25.
  lmx_n_t n = lmx_split(f / fpd, 1000);
  lmx_reduce(n);
  const uint32_t words[46] = {
      0x460000, 0x450000, 0x440089, 0x400077, 0x3E0000, 0x3D0001, 0x3B0000, 0x3003FD,
      0x2F00FF, 0x2E1FA3, 0x2D0000u | (n.num & 0xFFFFu), 0x2C0000u | (n.num >> 16), 0x2B0001, 0x2A0000,
      0x290000u | (n.den & 0xFFFFu), 0x280000u | (n.den >> 16), 0x278204,
      0x260000u | ((n.integer * 2u) & 0xFFFFu), 0x254000, 0x240411, 0x23021B, 0x22C3EA, 0x21290A,
      0x20210A, 0x1F0601, 0x1E0434, 0x1D0084, 0x1C2924, 0x190000, 0x180509, 0x178842, 0x162300,
      0x14012C, 0x130965, 0x0E0FFF, 0x0D4000, 0x0C7001, 0x0B0008u | ((lmx2582_ref_div * 16u) & 0xFF0u),
      0x0A10D8, 0x090302, 0x081084, 0x0728B2, 0x041943, 0x020500, 0x010808, 0x00221C,
  };
  write_lmx(port, words, 46);
  return fpd * (n.integer + static_cast<double>(n.num) / n.den);
}

// ---- fixed tuning ---------------------------------------------------------------------------------

double rf_84::get_offset_for_avoid_integ_side(double f) {
  int b = get_freq_part(f);
  const VCO_config_t& vco = band_vco(b);
  double if1 = static_cast<double>(get_IF1_freq(b));
  // Spacing of LO1 frequencies at which the synthesizer sees a whole N. With a divider product of
  // 2 it is 100 MHz.
  double w = fpd_703 * vco.h703_divid * vco.hard_divid;
  double off = rf_math::integ_side_offset(frac_part((f + if1) / w), w);
  // Offsets between 1 kHz and 25 MHz in size are moved up by 25 MHz, negative ones too: -10 MHz
  // becomes +15 MHz.
  if (std::fabs(off) > 1e3 && std::fabs(off) < 25e6) off += 25e6;
  if (hw_version > 2) {
    double y = frac_part((f + if1 + off) / w) * 100;
    // On later boards the fraction must also not fall on an exact hundredth of the spacing. With a
    // 100 MHz spacing the offset then shifts by about 7.31 MHz, downwards if positive and upwards
    // otherwise.
    if (std::fabs(y - std::round(y)) < 1e-6) {
      double shift = 0.073141592654 * w;
      off = off > 0 ? off - shift : off + shift;
    }
  }
  return off;
}

bool rf_84::get_offset_for_avoid_ibs(double f, int32_t& IF_index, double& offset) {
  int b = get_freq_part(f);
  if (freq_segment_table[b].low_freq_part == 0) return false;
  double L = static_cast<double>(get_IF1_freq(b)) + f;
  for (const ibs_table_t& row : ibs_table) {
    // A row serves boards up to its own version, and the first match wins. On a version 2 board
    // 262 MHz puts LO1 at 8.422 GHz, 2 MHz above the 8.42 GHz spur, so the offset is -20 MHz on
    // the second IF. Without a match the outputs are left untouched.
    if (row.hw_version >= hw_version && std::fabs(L - row.ibs_freq) < row.bw) {
      offset = row.ibs_freq < L ? -row.offset : row.offset;
      IF_index = row.offset_if == OFFSET_IF1 ? 1 : 2;
      return true;
    }
  }
  return false;
}

double rf_84::program_lo1(const VCO_config_t& vco, double lo1, bool frac, uint32_t loop, uint32_t reg9) {
  set_rf_reg(reg_loop, loop, 1);
  // The synthesizer runs at LO1 divided by this product, so its result is multiplied back and
  // callers deal only in final LO1 frequencies.
  double d = vco.hard_divid * vco.h703_divid;
  return set_hmc703_freq(lo1 / d, frac, vco.h703_divid == 2, reg9) * d;
}

// Returns the programmed LO1 minus the nominal f + IF1, so a deliberate avoidance offset is part
// of the result. With mode set, no avoidance is tried and fixed loop settings are used.
double rf_84::set_LO1_FixPoint(double f, bool mode, int band) {
  int b = band < 0 ? get_freq_part(f) : band % bands;
  double if1 = static_cast<double>(get_IF1_freq(b));
  double lo1 = f + if1;
  const VCO_config_t& vco = band_vco(b);
  uint32_t loop = vco.code & 0x2Fu;
  uint32_t reg9;
  bool frac;
  if (mode) {
    reg9 = 0xBFCA0A;
    loop |= 0x10;
    frac = true;
  } else {
    frac = vco.frac_mode;
    int32_t idx = 0;
    double o = 0;
    if (get_offset_for_avoid_ibs(f, idx, o)) {
      lo1 += o;
      frac = true;
    } else if (frac) {
      lo1 += get_offset_for_avoid_integ_side(f);
    }
    // Chosen after the offset is added, because the limits apply to the LO1 actually programmed.
    const auto& s = pick_segment(frac ? vco.scan_segment : vco.fix_segment, lo1);
    loop |= s.loop_sel * 16u;
    reg9 = s.reg9;
  }
  return program_lo1(vco, lo1, frac, loop, reg9) - (f + if1);
}

double rf_84::set_LO2_FixPoint(double offset, bool frac, int band) {
  double w = offset + get_Lo2_freq(band < 0 ? 0 : band);
  // The result is requested minus programmed, the opposite sense of set_LO1_FixPoint and
  // set_LO3_FixPoint; keep this in mind when summing errors.
  return w - set_lmx2592_freq(reg_lo2, w);
}

double rf_84::set_LO_ErrPoint(double f, bool frac, int band) { return set_LO2_FixPoint(f, frac, band); }

double rf_84::set_LO3_FixPoint(double offset, bool flag, int band) {
  double w = offset + LO3;
  double p = set_lmx2582_freq(reg_lo3, w);
  pause(1000);
  return p - w;
}

double rf_84::set_FixPoint(double f, int band, int32_t& IF_index, int64_t& IF_offset, int64_t& IF_freq,
                           bool force_frac) {
  double lo1o = 0, lo2o = 0, lo3o = 0;
  int b = band < 0 ? get_freq_part(f) : band;
  b %= bands;
  bool low = freq_segment_table[b].low_freq_part != 0;
  double if1 = static_cast<double>(get_IF1_freq(b));
  // Index 1 moves LO1 and LO2 together, shifting the first IF and leaving the second in place.
  // Index 2 leaves LO1 alone and shifts the second IF through LO2, with LO3 following so that the
  // last IF stays put; its sign flips where LO2 lies above the first IF.
  if (IF_index == 1) {
    lo1o = lo2o = static_cast<double>(IF_offset);
  } else if (IF_index == 2) {
    lo2o = -static_cast<double>(IF_offset);
    lo3o = low ? static_cast<double>(IF_offset) : -static_cast<double>(IF_offset);
  }
  IF_freq = get_IF1_freq(b);

  const VCO_config_t& vco = band_vco(b);
  uint32_t loop = vco.code & 0x2Fu;
  uint32_t reg9 = 0xBFCA0A;
  bool frac = true;
  if (force_frac) {
    loop |= 0x10;
  } else {
    frac = vco.frac_mode;
    int32_t idx = 0;
    double o = 0;
    // Spur avoidance has priority over the integer-boundary offset and forces fractional mode. It
    // overwrites the caller's IF_index and IF_offset, which otherwise pass through unchanged.
    if (get_offset_for_avoid_ibs(f, idx, o)) {
      if (idx == 1) {
        lo1o = lo2o = o;
        IF_freq = get_IF1_freq(b);
      } else {
        lo2o = -o;
        lo3o = low ? o : -o;
        IF_freq = static_cast<int64_t>(IF2);
      }
      IF_index = idx;
      IF_offset = std::llround(o);
      frac = true;
    } else if (frac) {
      double o2 = get_offset_for_avoid_integ_side(f);
      lo1o = lo2o = o2;
      IF_index = 1;
      IF_offset = std::llround(o2);
      IF_freq = get_IF1_freq(b);
    }
  }
  double lo1 = if1 + f + lo1o;
  if (!force_frac) {
    const auto& s = pick_segment(frac ? vco.scan_segment : vco.fix_segment, lo1);
    loop |= s.loop_sel * 16u;
    reg9 = s.reg9;
  }
  double r = program_lo1(vco, lo1, frac, loop, reg9) - lo1;
  // An integer-mode error of whole megahertz moves the IF; only the remainder goes to the DDS.
  if (!frac && std::fabs(r) >= 1000) {
    // An error of 40,000,200 Hz becomes a 40 MHz first IF offset, which LO2 follows, and leaves
    // 200 Hz.
    double m = std::round(r / 1e6) * 1e6;
    lo1o = lo2o = m;
    IF_index = 1;
    IF_offset = std::llround(m);
    IF_freq = get_IF1_freq(b);
    r -= m;
  }
  if (std::fabs(lo2o) >= 1000) {
    r += set_LO_ErrPoint(lo2o, true, b);
  } else {
    r = lo1o + r - set_LO_ErrPoint(0, true, b);
  }
  return r - set_LO3_FixPoint(lo3o, true, 0);
}

// ---- sweep segments -------------------------------------------------------------------------------

uint32_t rf_84::spur_limit(double cur, double step, int band, uint32_t count, bool fft_mode,
                           seg_tuning_t& t) const {
  const band_t& bd = freq_segment_table[band];
  double L0 = cur + (bd.low_freq_part ? IF1_low : IF1_high);
  double L1 = L0 + count * step;
  double lo = L0 - step / 2, hi = L1 + step / 2;
  auto inside = [&](double v) { return v >= lo && v <= hi; };
  // Returns how many points may run before the tuning must change, and fills t when they need an
  // offset. From LO1 8.410 GHz in 1 MHz steps, the 8.42 GHz row with 6 MHz width first allows 4
  // plain points; the next call, from 8.414 GHz, gives up to 12 points with the offset, ending
  // before 8.426 GHz.
  for (const ibs_table_t& row : ibs_table) {
    if (row.low_part != bd.low_freq_part || row.hw_version < hw_version) continue;
    bool correlated = row.type == IBS_CORRELATED_SPURIOUS;
    double p = 0;
    if (inside(row.ibs_freq - row.bw)) {
      p = std::floor((row.ibs_freq - row.bw - L0) / step);
      if ((p > 1 && p < count) || (fft_mode && p > 0)) return to_u32(p);
    }
    // A plain piece of a single point is not cut off outside FFT mode; p == 1 leads here instead,
    // so the offset piece starts one point early. Correlated spurs end this piece at the spur
    // itself, since the other side needs the opposite offset.
    if (p == 1 || inside(row.ibs_freq)) {
      p = std::ceil(((correlated ? row.ibs_freq : row.ibs_freq + row.bw) - L0) / step);
      if (p > 1 || (fft_mode && p > 0)) {
        if (row.offset_if == OFFSET_IF1) {
          t.lo1o = t.lo2o = row.offset;
        } else if (row.offset_if == OFFSET_IF2) {
          t.lo2o = -row.offset;
          t.lo3o = row.low_part ? row.offset : -row.offset;
        } else {
          LOG_ERR("IF index:%d\r\n", row.offset_if);
        }
        t.IF_index = row.offset_if;
        return std::min(count, to_u32(p));
      }
    }
    if (correlated && (p == 1 || inside(row.ibs_freq + row.bw))) {
      p = std::ceil((row.ibs_freq + row.bw - L0) / step);
      if (p > 1) {
        if (row.offset_if == OFFSET_IF1) {
          t.lo1o = t.lo2o = -row.offset;
        } else {
          t.lo2o = -row.offset;
          t.lo3o = row.low_part ? row.offset : -row.offset;
        }
        t.IF_index = row.offset_if;
        return std::min(count, to_u32(p));
      }
    }
  }
  return count;
}

void rf_84::build_segment(Segment_config84_t& seg, const rf_sweep_t& sw, int band, const seg_tuning_t& t,
                          uint32_t loop_sel, bool fft_mode, double& total_delay) {
  set_PartsLO2Data(seg.lo2Data, t.lo2o, band);
  set_PartsLO3Data(seg.lo3Data, t.lo3o, band);
  seg.DDS_Start_freq = DDS_FFT_Start_freq(band, fft_mode);
  seg.filter1 = get_sw_reg_val(!sw.inter_100M, sw.preamp, band) | 0x10000000u;
  seg.filter2 = get_VCO_loop_partv(band, loop_sel);
  seg.TG_LO = 0;
  total_delay += freq_segment_table[band].delay;
  // Table time is in ticks while total_delay stays in seconds: 1 ms is about 51200 ticks.
  seg.delay = to_u32(freq_segment_table[band].delay / tick_s);
}

// Updates sw.rf_points to the number of points really produced, which can differ from the request,
// and returns the summed band settling time in seconds.
double rf_84::set703Part(rf_sweep_t& sw, bool speed_first, bool fft_mode) {
  uint32_t left = sw.rf_points;
  uint32_t produced = 0;
  uint32_t reg9 = 0xBFCA0A;
  uint32_t loop_sel = 1;
  const std::vector<float> steps = band_steps(sw);
  double step, cur;
  sweep_grid(sw, cur, step);
  segs = 0;
  segSize = sizeof(Segment_config84_t);
  double total_delay = 0;
  int first_band = -1;

  while (left > 0 && segs < max_segs) {
    int b = -1;
    uint32_t count = 0;
    for (int k = 0; k < bands; ++k) {
      if (!(cur < freq_segment_table[k].maxfreq)) continue;
      double if1 = static_cast<double>(get_IF1_freq(k));
      // Loop and charge settings are picked once from the LO1 at the segment start, before any IF
      // offset, and serve the whole segment.
      for (const auto& s : band_vco(k).scan_segment) {
        if (cur + if1 < s.maxfreq) {
          loop_sel = s.loop_sel;
          reg9 = s.reg9;
          break;
        }
      }
      count = to_u32(std::ceil((freq_segment_table[k].maxfreq - cur) / step));
      // Fewer than two points before the band edge are handed to the next band: at 289.5 MHz with
      // 1 MHz steps only one fits, so band 1 takes over. The last band has no successor and keeps
      // them.
      if (count < 2 && k != bands - 1) continue;
      b = k;
      break;
    }
    if (b < 0) break;
    count = std::min(count, left);
    seg_tuning_t t;
    // Spur cuts stop when the table is nearly full, so the last entries go to pieces that run on
    // to the band edge. They are also skipped with the tracking generator on.
    if (!sw.tg_on && segs + 8 <= max_segs - 1) count = spur_limit(cur, step, b, count, fft_mode, t);
    count = std::min(count, left);
    left -= count;

    Segment_config84_t& seg = segment_data[segs];
    build_segment(seg, sw, b, t, loop_sel, fft_mode, total_delay);
    double next = set703UpdateData(seg.lo1Data, t.lo1o, b, cur, step, count, speed_first, reg9, fft_mode);
    if (fft_mode) {
      cur += count * step;
    } else {
      cur = next;
      // The ramp may have changed the step and the count, so the remainder is worked out again
      // from the frequency reached: 10 MHz left at 1 MHz steps means 11 points. Fewer than two
      // ends the sweep. FFT mode keeps to the fixed grid instead.
      double rest = std::round((sw.stop - cur) / step) + 1;
      left = rest < 2 ? 0 : to_u32(rest);
    }

    double comp = 0;
    if (t.lo2o != 0 && CCalFile::cal_class != nullptr) {
      if (t.IF_index == 1) {
        comp = -CCalFile::cal_class->IF_offset_compensate(std::llround(t.lo1o), get_IF1_freq(b), 1);
      } else {
        // Recovers the actual shift of the second IF, which moves against LO2 in the low bands and
        // with it in the high ones.
        int64_t o = freq_segment_table[b].low_freq_part ? -std::llround(t.lo2o) : std::llround(t.lo2o);
        comp = -CCalFile::cal_class->IF_offset_compensate(o, 2460000000LL, t.IF_index);
      }
    }
    if (first_band < 0) {
      first_band = b;
    } else {
      comp += rf_math::parts_offset_sum(steps, first_band, b);
    }
    // No correction gives 16777216, and -20 dB gives 1677722.
    seg.IF_comp = to_u32(std::round(std::pow(10.0, comp / 20) * two24));
    seg.count = count;
    produced += count;
    ++segs;
  }
  sw.rf_points = produced;
  return total_delay;
}

uint32_t rf_84::set_PartsLO2Data(uint32_t* words, double offset, int band) {
  double w = offset + get_Lo2_freq(band);
  double x = w > 7.1e9 ? 2 : 1;
  // Same N as in set_lmx2592_freq, with a coarser denominator: 5.72 GHz at a 100 MHz detector
  // gives 28.6, so 28 and 60000. Only the retuning words are built, so the other registers must
  // already be programmed.
  lmx_n_t n = lmx_split(w / (ref_100M / lmx2592_ref_div) / 2 / x, 100000);
  uint32_t seed = get_mash_seed(w);
  lmx_segment_words(words, n, seed & 0xFFFFu, (seed >> 16) & 0xFFFFu);
  return 8;
}

uint32_t rf_84::set_PartsLO3Data(uint32_t* words, double offset, int band) {
  // The second IF less 64 MHz is the nominal LO3. The seed words 1 and 0 match those in
  // set_lmx2582_freq.
  double w = offset + IF2 - 64e6;
  lmx_n_t n = lmx_split(w / (ref_100M / lmx2582_ref_div), 1000000);
  lmx_reduce(n);
  lmx_segment_words(words, n, 1, 0);
  return 8;
}

uint32_t rf_84::set_PartsLO_TG_Data(uint32_t* words, double offset) {
  double w = offset + 8.16e9;
  lmx_n_t n = lmx_split(w / (ref_100M / lmx2592_tg_ref_div) / 4, 100000);
  lmx_segment_words(words, n, 0, 0);
  return 8;
}

double rf_84::set703UpdateData(uint32_t* words, double offset, int band, double start, double step,
                               uint32_t& points, bool speed_first, uint32_t reg9, bool fft_mode) {
  const VCO_config_t& vco = band_vco(band);
  double d = vco.hard_divid * vco.h703_divid;
  // The ramp can only advance in whole 24-bit fraction units, about 5.96 Hz of LO1 for a divider
  // product of 2. A 1 kHz step becomes 168 units, or 1001.36 Hz; the minimum of 1 keeps a tiny
  // step from stalling the ramp.
  uint32_t step_word = std::max<uint32_t>(to_u32(std::round(step / d / fpd_703 * two24)), 1);
  // Leaves the words unwritten and keeps points - 1 below from wrapping.
  if (points == 0) return start;
  double IF = offset + static_cast<double>(get_IF1_freq(band));
  double span = step * (points - 1);
  double real_step = d * fpd_703 * step_word / two24;
  double stop;
  if (speed_first) {
    rf_math::speed_first_ramp(start, stop, points, step, real_step, fft_mode);
  } else {
    // The span is kept and the count adapts to the real step: 1001 points of 1 kHz at 1001.36 Hz
    // become 1000 points, ending slightly past the requested stop.
    double n = std::ceil(span / real_step);
    points = to_u32(n) + 1;
    stop = start + n * real_step;
  }
  rf_math::frac24_t n0 = split24((start + IF) / d / fpd_703, true);
  rf_math::frac24_t n1 = split24((stop + IF) / d / fpd_703, false);
  words[0] = 0x4000004;
  words[1] = hmc_word(0, 9, reg9);
  words[2] = vco.h703_divid == 2 ? 0x1006DFFEu : 0x1002DFFEu;
  words[3] = 0xC003A3C;
  words[4] = hmc_word(0, 3, n0.integer);
  words[5] = hmc_word(0, 4, n0.fraction);
  words[6] = hmc_word(0, 0x0A, step_word);
  words[7] = hmc_word(0, 0x0C, n1.integer);
  words[8] = hmc_word(0, 0x0D, n1.fraction);
  words[9] = 0xD003F7C;
  double reached = (n1.integer + n1.fraction / two24) * d * fpd_703 - IF;
  // Outside speed-first mode one more real step is added, so the next segment starts after the
  // last point instead of repeating it.
  return speed_first ? reached : real_step + reached;
}

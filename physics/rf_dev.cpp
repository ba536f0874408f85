/*
 * Gives the board classes their common register access, LO segment list and sweep arithmetic.
 * Register values pass from set_hmc_reg through hmc_word to the virtual set_rf_reg, so a board
 * decides how they reach the hardware. The rf_math helpers keep no state.
 */
#include "physics/rf_dev.h"

#include "hardware/cal_file.h"

#include <cmath>
#include <limits>

rf_dev::rf_dev(double ref, reg_window* base, Write_rf_reg writer)
    : ref_freq(ref), pdevmPtr32(base), write_func(writer) {}

rf_dev::~rf_dev() = default;

void rf_dev::add_lo_segment(int64_t IF_freq, int32_t IF_index, int64_t start, int64_t stop,
                            int64_t offset) {
  lo_table.push_back({IF_freq, IF_index, start, stop, offset});
}

// Address 3, value 5 and select bit 1 give 0x0600000B: the value doubles to leave bit 0 for the
// select, and the address shifts by 25. Address bits beyond six are masked off.
uint32_t rf_dev::hmc_word(uint32_t cs_bit, uint32_t addr, uint32_t value) {
  return (((value * 2u) | cs_bit) & 0x81FFFFFFu) | ((addr << 25) & 0x7E000000u);
}

void rf_dev::set_hmc_reg(uint32_t offset, uint32_t cs_bit, uint32_t addr, uint32_t value) {
  set_rf_reg(offset, hmc_word(cs_bit, addr, value), 4);
}

void rf_dev::write_rf(uint32_t offset, uint64_t value, uint32_t bytes) {
  if (write_func != nullptr) write_func(pdevmPtr32, offset, value, bytes);
}

void rf_dev::pause(uint32_t us) {
  if (pdevmPtr32 != nullptr) pdevmPtr32->pause_us(us);
}

namespace rf_math {

frac24_t split24(double n, bool round_fraction) {
  if (!(n > 0)) return {0, 0};
  double ip = std::floor(n);
  double f = (n - ip) * 16777216.0;
  double fr = round_fraction ? std::round(f) : std::floor(f);
  frac24_t out{to_u32(ip), to_u32(fr)};
  // Only rounding can get here: 2.99999999 rounds to a fraction of 2^24, which becomes integer 3,
  // fraction 0.
  if (out.fraction > 0xFFFFFFu) {
    out.integer += 1;
    out.fraction = 0;
  }
  return out;
}

uint32_t to_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

int64_t to_i64(double v) {
  // NaN fails both range tests below, so it needs its own exit before the cast.
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// With w = 100 MHz, x = 0.03 gives -3 MHz and x = 0.07 gives +3 MHz; 0.93 and 0.97 mirror them.
double integ_side_offset(double x, double w) {
  if (x < 0.05) return -x * w;
  if (x < 0.1) return (0.1 - x) * w;
  if (x > 0.9 && x < 0.95) return -(x - 0.9) * w;
  if (x >= 0.95) return (1 - x) * w;
  return 0;
}

void speed_first_ramp(double& first, double& stop, uint32_t& points, double step, double real_step,
                      bool fft_mode) {
  double span = step * (points - 1);
  double new_span = (points - 1) * real_step;
  if (fft_mode) {
    stop = first + new_span;
    return;
  }
  if (std::fabs(new_span - span) > 1.01 * span) {
    points = to_u32(std::round(span / real_step)) + 1;
    new_span = step * (points - 1);
  }
  // Eleven points at 1000 Hz wanted and 1001 Hz real move first down 5 Hz and stop up 5 Hz. Stop
  // must be set before first changes, as both use the original first.
  stop = first + span / 2 + new_span / 2;
  first = first + span / 2 - new_span / 2;
}

double parts_offset_sum(const std::vector<float>& steps, int from, int to) {
  double sum = 0;
  // The band at from is excluded: 2 to 4 adds entries 3 and 4, and to <= from gives 0.
  for (int k = from + 1; k <= to; ++k) {
    if (k >= 0 && static_cast<size_t>(k) < steps.size()) sum += steps[static_cast<size_t>(k)];
  }
  return sum;
}

}  // namespace rf_math

std::vector<float> rf_dev::band_steps(const rf_sweep_t& sw) {
  if (CCalFile::cal_class == nullptr) return {};
  return CCalFile::cal_class->get_all_parts_offset(static_cast<uint8_t>(rf_math::to_u32(sw.att)), sw.preamp);
}

void rf_dev::sweep_grid(const rf_sweep_t& sw, double& cur, double& step) {
  if (sw.fft_sweep) {
    step = 10e6;
    cur = sw.start + 5e6;
  } else {
    cur = sw.start;
    step = sw.rf_points > 1 ? (sw.stop - sw.start) / (sw.rf_points - 1) : 0;
  }
  // The negated test also catches NaN and a stop below start.
  if (!(step > 0)) step = 1;
}

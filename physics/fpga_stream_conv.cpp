// Converters from the FPGA's ring records to the engines' samples. They read the records in place (the
// ring is not copied), one aligned 32-bit word at a time.
#include <cmath>
#include <cstring>

#include "physics/fpga_stream.h"

namespace {

constexpr double TWO_POW_64 = 18446744073709551616.0;

// Mean of the average accumulator: the 72-bit sum avh:avl over num values, or, for log-power
// averaging, exp of the float sum of natural logarithms held in the low word over num. 0 without values.
double avg_mean(uint32_t avl_lo, uint64_t avl, uint8_t avh, uint32_t num, uint8_t avg_type) {
  if (num == 0) return 0.0;
  if (avg_type == fpga_avg::AVG_LOG_PWR) {
    float log_sum;
    std::memcpy(&log_sum, &avl_lo, sizeof log_sum);
    return std::pow(10.0, double(log_sum) / (M_LN10 * num));
  }
  double mean = (double(avh) * TWO_POW_64 + double(avl)) / num;
  if (avg_type == fpga_avg::AVG_POWER) mean = std::sqrt(std::fabs(mean));
  return mean;
}

float scaled(double value, float factor) { return float(value * factor); }

// The 30-bit value sits in the low bits; shifting it to the top drops bits 30-31.
float iq_word(int32_t word, float factor) { return scaled(double(int32_t(uint32_t(word) << 2)), factor); }

}  // namespace

void data_conver_for_SA(sample_data_t* dst, const fpga_data_t* src, size_t count,
                        const float (&f)[FPGA_FACTOR_NUM], uint8_t avg_type) {
  for (size_t i = 0; i < count; ++i) {
    const fpga_sa_data_t r = src[i].sa;
    auto& d = dst[i].sa;
    d.sam = scaled(r.sample, f[0]);
    d.pos = scaled(r.pos, f[0]);
    d.neg = scaled(r.neg, f[0]);
    d.nor = scaled(r.normal, f[0]);
    d.avg = scaled(avg_mean(r.avl_lo, r.avl(), r.avh(), r.num(), avg_type), f[0]);
  }
}

void data_conver_for_EMI(sample_data_t* dst, const fpga_data_t* src, size_t count,
                         const float (&f)[FPGA_FACTOR_NUM], uint8_t avg_type) {
  for (size_t i = 0; i < count; ++i) {
    const fpga_emi_data_t r = src[i].emi;
    auto& d = dst[i].sa;
    d.pos = scaled(r.pos, f[0]);
    d.neg = scaled(r.neg, f[0]);
    d.emi_qp = scaled(r.emi_qp_data(), f[5]);
    d.avg = scaled(avg_mean(r.avl_lo, r.avl(), r.avh(), r.num(), avg_type), f[0]);
    const uint32_t av_num = r.emi_av_num();
    d.emi_avg = av_num == 0 ? 0.0f : scaled(double(r.emi_av_data()) / av_num, f[6]);
  }
}

void data_conver_for_IQ(sample_data_t* dst, const fpga_data_t* src, size_t count,
                        const float (&f)[FPGA_FACTOR_NUM], uint8_t /*avg_type*/) {
  for (size_t i = 0; i < count; ++i) {
    const fpga_iq_data_t r = src[i].iq;
    auto& d = dst[i].iq;
    const int32_t in_phase[4] = {r.i_0, r.i_1, r.i_2, r.i_3};
    const int32_t quadrature[4] = {r.q_0, r.q_1, r.q_2, r.q_3};
    for (int k = 0; k < 4; ++k) {
      d.real[k] = iq_word(in_phase[k], f[0]);
      d.imag[k] = iq_word(quadrature[k], f[0]);
    }
  }
}

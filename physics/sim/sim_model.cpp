// Swept frames and I/Q captures of the signal model.
//
// A swept point covers the frequency bucket from half a step below to half a step above its frequency
// and the time the sweep spends there. Carriers with a fixed envelope (CW, AM, FM, pulses) become spectral
// lines shaped by a Gaussian RBW filter; digitally modulated carriers and the noise floor are noise-like
// and add to the power the filter passes. The detectors are drawn from the statistics of the envelope
// over the bucket: the sample is one envelope value, the peaks are the largest and smallest of the
// bucket's independent values (about time x RBW of them), the average is their mean.
#include "physics/sim/sim_model.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

#include "method/math/mat.h"
#include "physics/fpga_cfg.h"
#include "physics/sim/sim_model_lines.h"

namespace {

constexpr double EULER_GAMMA = 0.5772156649015329;
constexpr double RAW_MAX = SIM_ADC_MAX_COUNTS;
constexpr double QP_MAX = 16777215.0;             // 24-bit quasi-peak value
constexpr double IQ_MAX = SIM_ADC_MAX_COUNTS / 4;  // I/Q words are shifted left by 2
constexpr uint32_t NUM_MAX = 0xFFFFFF;            // 24-bit accumulation counts
// Sums are kept below half the average accumulator's 72 bits, clear of rounding at its top.
constexpr double ACC72_MAX = 2361183241434822606848.0;  // 2^71
constexpr double ACC48_MAX = 281474976710656.0;          // 2^48, the CISPR-average accumulator

// Converter counts of one detector value: dithered so that means of small values stay unbiased, and at
// least the converter's least step. A detector never reads zero (or an undefined value): the engines take
// the logarithm of every reading, and a zero would publish a point of no power at all. One count lies
// 150 dB and more below the converter's full scale, under every noise floor the scenes and the RBWs of
// 1 kHz and wider give.
double counts(double v, double u) {
  const double c = std::floor(v + u);
  return c >= 1.0 ? c : 1.0;
}

struct point_t {
  double sam, pos, neg, nor, avg, qp, cav;
  uint32_t num;
};

// Envelope statistics of one swept point.
point_t detect(const sim_lines_t& L, const sim_sweep_t& sw, uint32_t i, double f, double half, double t,
               double tp, sim_rng_t& rng) {
  const sim_level_t lv = sim_lines_at(L, sw, f, half, t, tp);
  const double sigma = std::sqrt(lv.noise2 / 2.0);
  double n = std::floor(tp * sw.rbw + 0.5);
  n = std::min(std::max(n, 1.0), double(NUM_MAX));

  point_t p{};
  const double a_s = std::sqrt(lv.sam2), a_p = std::sqrt(lv.pos2), a_m = std::sqrt(lv.neg2);
  const double x = a_s + sigma * rng.gauss(), y = sigma * rng.gauss();
  p.sam = std::hypot(x, y);
  // Largest of n Rayleigh values by inversion of its distribution; smallest likewise.
  const double u_max = std::exp(std::log(rng.uniform_open()) / n);
  const double r_max = sigma * std::sqrt(-2.0 * std::log1p(-std::min(u_max, 1.0 - 1e-16)));
  const double r_min = sigma * std::sqrt(-2.0 * std::log(rng.uniform_open()) / n);
  p.pos = std::max(a_p + r_max, p.sam);
  p.neg = std::min(a_m > r_max ? a_m - r_max : r_min, p.sam);
  // The normal detector shows the peak where a line rises through the bucket and alternates between the
  // peaks where only noise is seen.
  p.nor = (lv.pos2 > 10.0 * lv.noise2 || (i & 1u) == 0) ? p.pos : p.neg;

  double mean;
  if (sw.avg_type == fpga_avg::AVG_POWER)
    mean = std::sqrt(lv.pow2 + lv.noise2);
  else if (sw.avg_type == fpga_avg::AVG_LOG_PWR)
    mean = std::sqrt(lv.avg2 + lv.noise2 * std::exp(-EULER_GAMMA));
  else
    mean = std::sqrt(lv.avg2 + lv.noise2 * M_PI / 4.0);
  const double share = lv.noise2 > 0 ? std::sqrt(lv.noise2 / (lv.avg2 + lv.noise2)) : 0.0;
  p.avg = std::max(0.0, mean * (1.0 + 0.52 * share / std::sqrt(n) * rng.gauss()));
  p.avg = std::min(std::max(p.avg, p.neg), p.pos);
  if (L.emi) {
    // The weighted detectors settle on the envelope: lines and pulses as worked out for them, the noise
    // at its settled quasi-peak and its Rayleigh mean; each kept under the peak, the quasi-peak above
    // the CISPR average.
    p.cav = std::min(std::sqrt(lv.cav2 + lv.noise2 * M_PI / 4.0), p.pos);
    const double qn = L.noise_qp * sigma;
    p.qp = std::min(std::max(std::sqrt(lv.qp2 + qn * qn), p.cav), p.pos);
  }
  p.num = uint32_t(n);
  return p;
}

uint32_t clip(double c, double max, bool* over) {
  if (c > max) {
    *over = true;
    return uint32_t(max);
  }
  return c > 0 ? uint32_t(c) : 0u;
}

// The average accumulator of a record: (sum over num values, num) for the averaging type, with num
// lowered where the sum would not fit its 72 bits.
void put_average(double avg_counts, uint32_t num, uint8_t avg_type, uint32_t* lo, uint32_t* hi, uint32_t* avh_num) {
  if (!std::isfinite(avg_counts)) avg_counts = 0;  // a point without a defined level reads nothing
  if (avg_type == fpga_avg::AVG_LOG_PWR) {
    const float s = float(double(num) * std::log(std::max(avg_counts, 1e-30)));
    std::memcpy(lo, &s, sizeof s);
    *hi = 0;
    *avh_num = num << 8;
    return;
  }
  const double per = avg_type == fpga_avg::AVG_POWER ? avg_counts * avg_counts : avg_counts;
  if (per * num >= ACC72_MAX) num = uint32_t(std::max(1.0, std::floor(ACC72_MAX / std::max(per, 1.0))));
  const double sum = std::min(std::floor(per * num + 0.5), ACC72_MAX);
  const double top = std::floor(sum / 18446744073709551616.0);
  const uint64_t low = uint64_t(sum - top * 18446744073709551616.0);
  *lo = uint32_t(low);
  *hi = uint32_t(low >> 32);
  *avh_num = (uint32_t(top) & 0xFFu) | (num << 8);
}

// The average in counts, kept between the peaks as the dithered peaks were counted.
double between(double avg, uint32_t neg, uint32_t pos) {
  return std::isnan(avg) ? double(neg) : std::min(std::max(avg, double(neg)), double(pos));
}

void put_sa(const point_t& p, double scale, double u, uint8_t avg_type, fpga_sa_data_t* r, bool* over) {
  r->sample = clip(counts(p.sam * scale, u), RAW_MAX, over);
  r->pos = clip(counts(p.pos * scale, u), RAW_MAX, over);
  r->neg = clip(counts(p.neg * scale, u), RAW_MAX, over);
  r->normal = clip(counts(p.nor * scale, u), RAW_MAX, over);
  r->revers = 0;
  put_average(between(p.avg * scale, r->neg, r->pos), p.num, avg_type, &r->avl_lo, &r->avl_hi, &r->avh_num);
}

void put_emi(const point_t& p, double scale, double u, uint8_t avg_type, fpga_emi_data_t* r, bool* over) {
  r->pos = clip(counts(p.pos * scale, u), RAW_MAX, over);
  r->neg = clip(counts(p.neg * scale, u), RAW_MAX, over);
  const double avg = between(p.avg * scale, r->neg, r->pos);
  put_average(avg, p.num, avg_type, &r->avl_lo, &r->avl_hi, &r->avh_num);
  // CISPR average: sum over a count that keeps the 48-bit accumulator in range, under the counted peak.
  // At least one count, as every reading.
  double cav = std::min(std::max(p.cav * scale, 1.0), double(r->pos));
  if (!std::isfinite(cav)) cav = 1.0;
  uint32_t av_num = std::min(p.num, 0xFFFFu);
  const double av_sum = std::min(std::floor(cav * av_num + 0.5), ACC48_MAX - 1);
  const uint64_t s = uint64_t(av_sum);
  // The quasi-peak field has 24 bits: larger values saturate (the detector's own range, not an overload).
  bool qp_over = false;
  const double qp_counts = std::min(std::max(counts(p.qp * scale, u), cav), double(r->pos));
  const uint32_t qp = clip(std::isfinite(qp_counts) ? qp_counts : 1.0, QP_MAX, &qp_over);
  r->w5 = uint32_t(s);
  r->w6 = uint32_t((s >> 32) & 0xFFFFu) | ((av_num & 0xFFFFu) << 16);
  r->w7 = ((av_num >> 16) & 0xFFu) | (qp << 8);
}

}  // namespace

double sim_model_scale(const sim_sweep_t& sw) {
  const double g = SIM_ADC_DB - sw.att + (sw.preamp ? 20.0 : 0.0) + sw.if_gain;
  return std::pow(10.0, g / 20.0);
}

bool sim_model_sweep(const sim_sweep_t& sw, const sim_scene_t& scene, double t0, uint64_t seed,
                     fpga_data_t* out) {
  if (out == nullptr || sw.records == 0) return false;
  const sim_lines_t lines = sim_lines_make(sw, scene);
  sim_rng_t rng(seed);
  const double step = sw.records > 1 ? (sw.stop - sw.start) / (sw.records - 1) : 0.0;
  const double tp = sw.sweep_time / sw.records;
  const double scale = sim_model_scale(sw);
  bool over = false;
  for (uint32_t i = 0; i < sw.records; ++i) {
    const double f = sw.start + step * i;
    const point_t p = detect(lines, sw, i, f, std::fabs(step) / 2, t0 + tp * i, tp, rng);
    const double u = rng.uniform();
    if (sw.fmt == FPGA::SW_EMI)
      put_emi(p, scale, u, sw.avg_type, &out[i].emi, &over);
    else
      put_sa(p, scale, u, sw.avg_type, &out[i].sa, &over);
  }
  return over;
}

bool sim_model_iq(const sim_sweep_t& sw, const sim_scene_t& scene, double t0, uint64_t seed, fpga_data_t* out) {
  if (out == nullptr || sw.records == 0 || !(sw.iq_rate > 0)) return false;
  const size_t n = size_t(sw.records) * FPGA_IQ_SAMPLES_PER_RECORD;
  // The samples are summed in a scratch kept by the calling thread from capture to capture: a chunk is
  // 4 MiB, and the program maps every block of 1 MiB and more apart (main/startup.cpp), so a fresh one
  // was mapped, faulted in page by page and unmapped again for every chunk of every capture.
  thread_local std::vector<std::complex<double>> x;
  x.assign(n, {});
  sim_rng_t rng(seed);
  sim_iq_add(sw, scene, t0, rng, x.data(), n);

  const double scale = sim_model_scale(sw) / 4.0;  // the converter shifts each word left by 2
  bool over = false;
  auto word = [&](double v) {
    double c = std::floor(v * scale + 0.5);
    if (std::isnan(c)) c = 0;  // a sample without a defined value
    if (c > IQ_MAX || c < -IQ_MAX) {
      over = true;
      c = c > 0 ? IQ_MAX : -IQ_MAX;
    }
    return int32_t(uint32_t(int32_t(c)) & 0x3FFFFFFFu);
  };
  for (uint32_t r = 0; r < sw.records; ++r) {
    const std::complex<double>* s = &x[size_t(r) * 4];
    fpga_iq_data_t& d = out[r].iq;
    d.i_0 = word(s[0].real()), d.q_0 = word(s[0].imag());
    d.i_1 = word(s[1].real()), d.q_1 = word(s[1].imag());
    d.i_2 = word(s[2].real()), d.q_2 = word(s[2].imag());
    d.i_3 = word(s[3].real()), d.q_3 = word(s[3].imag());
  }
  return over;
}

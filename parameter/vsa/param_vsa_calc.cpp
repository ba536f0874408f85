/*
 * Works out how many points a VSA capture and its demodulation need, and builds and applies the
 * constellation tables. All of it is static and keeps no state, so equal arguments give equal
 * results. The order in which a table is filled is the symbol numbering: mapping reads a point by
 * its index and demapping returns that index, so both need the same table and the same M.
 */
#include "parameter/vsa/param_vsa_calc.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr double k_max_fs = 25.6e6;  // widest IQ rate of the hardware
constexpr double k_span_part = 0.78125;

// A count of 0 is raised to 1 before the exponent is taken, and short records still get 64 points:
// 61 gives 64, 384 gives 512.
uint32_t fft_len_of(uint32_t n) {
  const uint32_t e = mat::nextpow2<uint32_t>(n < 1 ? 1 : n);
  const uint32_t len = 1u << e;
  return len < 64 ? 64 : len;
}

// M must be at least 2, since M - 1 divides. The arithmetic is in double, so the negative half
// does not wrap: M = 4 gives -1, -1/3, 1/3, 1.
void fill_fsk(uint32_t M, cf32_t* c) {
  // Levels on the real axis, evenly spaced from -1 to +1.
  for (uint32_t k = 0; k < M; ++k) {
    c[k].re = static_cast<float>((2.0 * k - (M - 1.0)) / (M - 1.0));
    c[k].im = 0.0f;
  }
}

bool fill_psk(uint32_t M, cf32_t* c) {
  static const float s = 0.9238795f, t = 0.3826834f;
  switch (M) {
    case 2:
      c[0] = {1.0f, 0.0f};
      c[1] = {-1.0f, 0.0f};
      return true;
    // These points have magnitude 1.414, while the other orders lie on the unit circle; only
    // normalisation brings them to the same size.
    case 4:
      c[0] = {1.0f, 1.0f};
      c[1] = {-1.0f, 1.0f};
      c[2] = {1.0f, -1.0f};
      c[3] = {-1.0f, -1.0f};
      return true;
    case 8: {
      // 22.5, 67.5, 157.5, 112.5, -22.5, -67.5, -157.5, -112.5 degrees
      const cf32_t p[8] = {{s, t}, {t, s}, {-s, t}, {-t, s}, {s, -t}, {t, -s}, {-s, -t}, {-t, -s}};
      std::copy(p, p + 8, c);
      return true;
    }
    case 16:
      for (uint32_t k = 0; k < 16; ++k) {
        const double a = (11.25 + 22.5 * k) * M_PI / 180.0;
        c[k] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
      }
      return true;
    default:
      return false;
  }
}

// Index 4r + k takes its real part from k and its imaginary part from r, both falling from 3:
// index 0 is (3, 3), 5 is (1, 1), 15 is (-3, -3).
void fill_qam16(cf32_t* c) {
  static const float lv[4] = {3.0f, 1.0f, -1.0f, -3.0f};
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t k = 0; k < 4; ++k) c[4 * r + k] = {lv[k], lv[r]};
}

}  // namespace

// Needs rb above 0 and no higher than 25.6e6, and nsym and sps of at least 1, because the results
// divide by them. Example used below: rb 64000, nsym 16, sps 4.
vsa_demod_size_t param_vsa_meas_calc::cal_vsa_size(double rb, uint32_t nsym, uint32_t sps, mat::window::type_t w) {
  vsa_demod_size_t s{};
  const double enbw = mat::window::get_attr<float>(w).ENBW;
  s.sample_time = nsym / rb;
  // The floor keeps the capture rate a whole multiple of the symbol rate, at most 20 times: 64000
  // gives 1.28 MHz, 10e6 gives 2 x 10e6 = 20 MHz.
  const double c = std::min(std::floor(k_max_fs / rb), 20.0);
  s.cap_fs = c * rb;
  s.dmd_fs = sps * rb;
  // Captures 20 % more than the symbols last: 250 us become 300 us, or 384 points. The start lies
  // a tenth of the symbols plus one before zero, here 2.6 symbols or 40.625 us.
  s.cap_time_size = static_cast<uint32_t>(std::round(s.sample_time * 1.2 * s.cap_fs));
  s.cap_time_range[0] = -(1.0 / rb) * (nsym / 10.0 + 1);
  s.cap_time_range[1] = (s.cap_time_size - 1.0) / s.cap_fs + s.cap_time_range[0];
  s.cap_freq_rbw = enbw / (s.cap_time_size / s.cap_fs);
  s.cap_fft_act = s.cap_time_size;
  s.cap_fft_len = fft_len_of(s.cap_fft_act);
  // Keeps the middle 0.78125 of the bins, plus one so that both edges have a point: 512 gives 401.
  s.cap_freq_size = static_cast<uint32_t>(s.cap_fft_len * k_span_part + 1);
  s.cap_freq_range[0] = -(s.cap_fs / 2) * k_span_part;
  s.cap_freq_range[1] = (s.cap_fs / 2) * k_span_part;
  // The first and last symbols both fall on a point, so 16 symbols at 4 points each take 15 x 4 +
  // 1 = 61, and the axis runs from 0 to 15.
  s.dmd_time_size = (nsym - 1) * sps + 1;
  s.dmd_time_range[0] = 0.0;
  s.dmd_time_range[1] = nsym - 1.0;
  s.dmd_freq_rbw = enbw / (s.dmd_time_size / s.dmd_fs);
  s.dmd_fft_act = s.dmd_time_size;
  s.dmd_fft_len = fft_len_of(s.dmd_fft_act);
  s.dmd_freq_size = static_cast<uint32_t>((s.dmd_fs * k_span_part) / (s.dmd_fs / s.dmd_fft_len) + 1);
  // Centred on zero; vsa_size_handle adds the centre frequency.
  s.dmd_freq_range[0] = -s.dmd_fs * k_span_part / 2;
  s.dmd_freq_range[1] = s.dmd_fs * k_span_part / 2;
  s.nsym = nsym;
  s.sps = sps;
  return s;
}

mat::window::type_t param_vsa_meas_calc::wnd_type_conver(uint8_t w) {
  return w == 0 ? mat::window::HANN : mat::window::FLATTOP;
}

float param_vsa_meas_calc::comm_digital_const(uint8_t type, uint32_t M, cf32_t* cons, char nor) {
  if (!cons) return 0.0f;
  if (type == 0) {
    if (M != 2 && M != 4 && M != 8 && M != 16) return 0.0f;
    fill_fsk(M, cons);
  } else if (type == 1) {
    if (!fill_psk(M, cons)) return 0.0f;
  } else {
    if (M != 16) return 0.0f;
    fill_qam16(cons);
  }
  // Lower case is accepted too. The cast matters because toupper is undefined for negative char
  // values.
  const char n = static_cast<char>(std::toupper(static_cast<unsigned char>(nor)));
  if (n == 'M') {
    cf32_t peak{};
    mat::max(cons, M, &peak);
    const float m = std::hypot(peak.re, peak.im);
    for (uint32_t k = 0; k < M; ++k) cons[k] = {cons[k].re / m, cons[k].im / m};
    // Measured again after scaling, so the caller gets the level of the finished table, about 1,
    // and not the divisor used.
    mat::max(cons, M, &peak);
    return std::hypot(peak.re, peak.im);
  }
  if (n == 'R') {
    const float r = mat::rms(cons, M);
    for (uint32_t k = 0; k < M; ++k) cons[k] = {cons[k].re / r, cons[k].im / r};
    return mat::rms(cons, M);
  }
  return 1.0f;
}

uint32_t param_vsa_meas_calc::comm_symbol_mapping(const uint32_t* sym, uint32_t num, uint32_t M, const cf32_t* cons,
                                                  cf32_t* y) {
  // M = 0 is refused because the fallback for a bad index reads cons[0].
  if (!sym || !cons || !y || M == 0) return 0;
  for (uint32_t i = 0; i < num; ++i) y[i] = cons[sym[i] < M ? sym[i] : 0];
  return num;
}

uint32_t param_vsa_meas_calc::comm_symbol_demapping(const cf32_t* y, uint32_t num, uint32_t M, const cf32_t* cons,
                                                    uint32_t* sym) {
  if (!y || !cons || !sym || M == 0) return 0;
  for (uint32_t i = 0; i < num; ++i) {
    uint32_t best = 0;
    float best_d = INFINITY;
    for (uint32_t k = 0; k < M; ++k) {
      const float d = std::hypot(y[i].re - cons[k].re, y[i].im - cons[k].im);
      // The strict comparison keeps the lowest index on a tie. A point that is not a number passes
      // no comparison and becomes symbol 0.
      if (d < best_d) {
        best_d = d;
        best = k;
      }
    }
    sym[i] = best;
  }
  return num;
}

/*
 * Carrier and symbol-timing recovery for complex baseband samples, plus a plain frequency and
 * phase shifter. The carrier is found either open loop, by raising the samples to a power that
 * strips the modulation and locating the spectral line that remains, or by a feedback loop driven
 * by the error of its own last output. Symbol timing comes from a second feedback loop that
 * interpolates between samples and emits one output per strobe. Both loops take their gains from
 * the same formula. The estimator and the loops carry state from one call to the next, so an
 * unrelated signal needs a reset first.
 */
#include "measure/vsa_demod_comm.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr double k_two_pi = 6.283185307179586;

// The frequency of the raised line is divided by order to get the carrier's, while raise is the
// power applied to the samples and also divides the line's phase.
struct mod_entry {
  const char* name;
  int order;
  int raise;
  // Phase of the raised symbols' mean when the points sit where the carrier loop locks: the 4th power
  // of the square constellations (QPSK on the diagonals, 16-QAM) is negative real, the 8th power of
  // 8-PSK and the square of points on the real axis positive.
  double raised_phase;
};
const mod_entry k_comp_table[] = {{"QAM", 4, 4, k_two_pi / 2}, {"QPSK", 4, 4, k_two_pi / 2}, {"OQPSK", 4, 2, 0.0},
                                  {"8PSK", 8, 8, 0.0},          {"BPSK", 2, 2, 0.0},          {"PAM", 2, 2, 0.0}};

// kp is the error detector's gain as the loop gain formula takes it. Only ped 1 is tracked in the
// synchronizer's step; the other kinds are copied through.
struct ped_entry {
  const char* name;
  uint8_t ped;
  float kp;
};
const ped_entry k_ped_table[] = {{"QAM", 1, 2.0f}, {"QPSK", 1, 2.0f}, {"PAM", 2, 1.0f},
                                 {"BPSK", 2, 1.0f}, {"8PSK", 3, 1.0f}, {"OQPSK", 4, 2.0f}};

cf32_t raise(const cf32_t& x, int r) {
  const std::complex<double> p = std::pow(std::complex<double>(x.re, x.im), r);
  return {static_cast<float>(p.real()), static_cast<float>(p.imag())};
}

float sgn(float v) { return mat::sign(v); }

}  // namespace

// Turns x by phase degrees plus freq / fs turns per sample. cnt is the index of the first sample,
// so a long signal can be shifted in pieces with a continuous phase. With freq = fs / 4 and phase
// = 90, samples 0 and 1 turn by 90 and 180 degrees. x and y may be the same buffer; fs = 0 leaves
// y untouched.
void comm_object::freq_phase_offseter(const cf32_t* x, uint32_t x_n, double fs, double freq, double phase, cf32_t* y,
                                      uint32_t cnt) {
  if (!x || !y || fs == 0.0) return;
  const double ph0 = std::fmod(phase, 360.0) / 360.0 * k_two_pi;
  for (uint32_t i = 0; i < x_n; ++i) {
    const float th = static_cast<float>((static_cast<double>(cnt) + i) * freq / fs * k_two_pi + ph0);
    const float c = std::cos(th), s = std::sin(th);
    const cf32_t v = x[i];
    y[i] = {v.re * c - v.im * s, v.re * s + v.im * c};
  }
}

// Gains of a second-order loop from its damping and its noise bandwidth per update. Damping 1,
// BnTs 0.0125 and K0 Kp = 1 give theta = 0.01 and d = 1.0201, so about 0.0392 proportional and
// 0.00039 integral. A negative K0 makes both gains negative. Either output pointer may be null.
void comm_object::calculate_loop_filter_gain(float damping, float BnTs, float Kp, float K0, float* integ_gain,
                                             float* prop_gain) {
  const float theta = BnTs / (damping + 0.25f / damping);
  const float d = (1.0f + 2.0f * damping * theta + theta * theta) * K0 * Kp;
  if (prop_gain) *prop_gain = 4.0f * damping * theta / d;
  if (integ_gain) *integ_gain = 4.0f * theta * theta / d;
}

// ---- frequency compensator -------------------------------------------------------------------------

comm_frequency_compensator::comm_frequency_compensator(double fs, double res, const std::string& modulation)
    : sample_rate(fs) {
  const mod_entry* m = nullptr;
  for (const auto& e : k_comp_table)
    if (modulation == e.name) m = &e;
  if (!m || !(fs > 0.0) || !(res > 0.0)) return;  // unusable settings: no buffers, step passes through
  modulation_order = m->order;
  fft_raise_order = m->raise;
  raised_phase = m->raised_phase;
  // The length is rounded up to a power of two, so the bins come out no wider than res: fs = 1000
  // and res = 10 give 128 bins of 7.8125 Hz.
  fft_len = 1u << static_cast<uint32_t>(mat::nextpow2<double>(fs / res));
  fft_res = fs / fft_len;
  fft_in.assign(fft_len, cf32_t{});
  fft_out.assign(fft_len, cf32_t{});
  fft_mag.assign(fft_len, 0.0f);
  reset();
}

void comm_frequency_compensator::reset() {
  prev_offset = 0.0f;
  std::fill(fft_in.begin(), fft_in.end(), cf32_t{});
}

// Coarse carrier frequency from the strongest bin of the raised samples' spectrum. Raising by 4
// also multiplies the carrier offset by 4, hence the division at the end: a peak 12 bins of 10 Hz
// above the centre means 30 Hz.
float comm_frequency_compensator::fft_based(const cf32_t* x, uint32_t n) {
  const uint32_t L = fft_len;
  if (L == 0 || !x) return 0.0f;
  const int R = fft_raise_order;
  // A short input slides into the history of raised samples, so successive short calls still fill
  // a whole transform; until then the zeros left by reset take part.
  if (n < L) {
    std::copy(fft_in.begin() + n, fft_in.end(), fft_in.begin());
    for (uint32_t a = 0; a < n; ++a) fft_in[L - n + a] = raise(x[a], R);
  } else if (n == L) {
    for (uint32_t k = 0; k < L; ++k) fft_in[k] = raise(x[k], R);
  }
  if (n <= L) {
    mat::fft(fft_in.data(), L, fft_out.data());
    mat::abs(fft_out.data(), fft_mag.data(), L);
  } else {
    // A long input is cut into whole blocks of L and the remainder is not used. Magnitudes are
    // summed, not complex values, because the line's phase differs from block to block and could
    // cancel.
    std::fill(fft_mag.begin(), fft_mag.end(), 0.0f);
    for (uint32_t f = 0; f < n / L; ++f) {
      for (uint32_t k = 0; k < L; ++k) fft_in[k] = raise(x[static_cast<size_t>(f) * L + k], R);
      mat::fft(fft_in.data(), L, fft_out.data());
      for (uint32_t j = 0; j < L; ++j) fft_mag[j] += std::hypot(fft_out[j].re, fft_out[j].im);
    }
  }
  mat::fftshift(fft_mag.data(), L);
  // After the shift zero frequency sits at L/2, and the limit, given in the raised domain, keeps
  // that bin in the middle of the search. With L = 1024, 10 Hz bins and a limit of 205 Hz, half is
  // 20 and bins 492 to 512 + 20 are searched. The cap on cnt matters when half reaches L/2, where
  // 2 half + 1 would run one past the end.
  uint32_t lo = 0, cnt = L;
  if (raised_search_hz > 0.0 && fft_res > 0.0) {
    const uint32_t half = static_cast<uint32_t>(std::min<double>(L / 2, std::floor(raised_search_hz / fft_res)));
    lo = L / 2 - half;
    cnt = std::min<uint32_t>(2 * half + 1, L - lo);
  }
  const int i = static_cast<int>(lo + mat::max(fft_mag.data() + lo, cnt)) - static_cast<int>(L / 2);
  return static_cast<float>(i * fft_res / modulation_order);
}

// Refines the coarse frequency and finds the carrier phase at the first sample, by evaluating the
// raised line at freely chosen frequencies instead of at bins. When it returns early,
// est_freq_offset keeps the coarse value and est_phase is 0.
void comm_frequency_compensator::fine_estimate(const cf32_t* x, uint32_t n, float coarse) {
  est_phase = 0.0;
  const int R = fft_raise_order;
  if (!x || n == 0 || R == 0 || modulation_order == 0 || !(fft_res > 0.0)) return;
  std::vector<std::complex<double>> z(n);
  for (uint32_t k = 0; k < n; ++k) {
    const std::complex<double> v(x[k].re, x[k].im);
    z[k] = v;
    for (int r = 1; r < R; ++r) z[k] *= v;
  }
  // The raised line's amplitude at f Hz (raised domain) and its phase at the first sample.
  auto line = [&](double f) {
    const std::complex<double> w = std::polar(1.0, -k_two_pi * f / sample_rate);
    std::complex<double> r = 1.0, acc = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
      acc += z[k] * r;
      r *= w;
    }
    return acc;
  };
  // The line lies within half a coarse bin of the coarse peak when the peak was its own; a grid finer
  // than both the bin and the line's main lobe (sample_rate / n wide) finds the lobe, and halving
  // steps around the best point then climb to its top, until they move the carrier by less than a
  // hundredth of a hertz at the usual resolution (nothing the carrier loop or the capture would show).
  const double f0 = double(coarse) * modulation_order;
  // For n up to fft_len the step is a quarter bin and 9 points are tried; for n = 4 fft_len it is
  // a sixteenth and 33 are. Either way the grid reaches one full bin to each side.
  double step = std::min(fft_res, sample_rate / n) / 4;
  const int half = static_cast<int>(std::ceil(fft_res / step));
  double best_f = f0, best_a = -1.0;
  for (int j = -half; j <= half; ++j) {
    const double f = f0 + j * step;
    const double a = std::abs(line(f));
    if (a > best_a) best_a = a, best_f = f;
  }
  while (step > 1e-3 * fft_res) {
    step /= 2;
    // Both candidates are fixed before the first is tried, so a win of the lower one does not move
    // the upper one.
    for (const double f : {best_f - step, best_f + step}) {
      const double a = std::abs(line(f));
      if (a > best_a) best_a = a, best_f = f;
    }
  }
  est_freq_offset = static_cast<float>(best_f / modulation_order);
  const std::complex<double> at = line(best_f);
  // For QPSK turned by 10 degrees the raised mean lies at 180 + 40 degrees; taking off
  // raised_phase and dividing by 4 gives 10. The result is known only modulo a turn / R: with R =
  // 4, a carrier at 50 degrees reads as -40.
  if (std::abs(at) > 0.0) est_phase = std::remainder(std::arg(at) - raised_phase, k_two_pi) / R;
}

// Estimates on the whole input before writing anything, so y may be x. The return value is the
// number of samples written.
int comm_frequency_compensator::step(const cf32_t* x, uint32_t n, cf32_t* y) {
  if (!x || !y) return 0;
  if (fft_len == 0) {
    if (y != x) std::copy(x, x + n, y);
    return static_cast<int>(n);
  }
  est_freq_offset = fft_based(x, n);
  est_phase = 0.0;
  if (fine) fine_estimate(x, n, est_freq_offset);
  const double est = est_freq_offset;
  const double ts = 1.0 / sample_rate;
  for (uint32_t k = 0; k < n; ++k) {
    // prev_offset counts turns, not radians, and carries the rotation over from earlier calls.
    // est_phase refers to the first sample of this x, so it lines up with a prev_offset of zero,
    // as reset leaves it.
    const double ph = k_two_pi * (prev_offset - est * ts * k) - est_phase;
    const float c = static_cast<float>(std::cos(ph)), s = static_cast<float>(std::sin(ph));
    const cf32_t v = x[k];
    y[k] = {v.re * c - v.im * s, v.re * s + v.im * c};
  }
  prev_offset = static_cast<float>(prev_offset - est * ts * (n - 1.0));
  return static_cast<int>(n);
}

// ---- carrier synchronizer --------------------------------------------------------------------------

comm_carrier_synchronizer::comm_carrier_synchronizer(uint32_t sps, float damping, float bandwidth,
                                                     const std::string& mod)
    : modulation(mod) {
  for (const auto& e : k_ped_table) {
    if (mod == e.name) {
      PED = e.ped;
      // The loop's phase gain K0 is set to sps, so more samples per symbol give proportionally
      // smaller gains.
      calculate_loop_filter_gain(damping, bandwidth, e.kp, static_cast<float>(sps), &loop_pIntegratorGain,
                                 &loop_pProportionalGain);
      break;
    }
  }
}

void comm_carrier_synchronizer::reset() {
  pPhase = 0.0f;
  loop_pLoopFilterState = loop_pIntegFilterState = dds_pDDSPreviousInput = 0.0f;
  pPreviousSample = {0.0f, 0.0f};
}

// Second-order phase loop updated at every sample. Each error passes through the stored filter
// input before it reaches the phase, so the error of y[k] first acts on y[k + 3].
int comm_carrier_synchronizer::step(const cf32_t* x, uint32_t n, cf32_t* y) {
  if (!x || !y) return 0;
  // A longer call than the first grows the record of applied phases instead of writing past it.
  if (phaseCorrection.size() < n) phaseCorrection.resize(n, 0.0f);
  if (PED != 1) {
    if (y != x) std::copy(x, x + n, y);
    return static_cast<int>(n);
  }
  for (uint32_t k = 0; k < n; ++k) {
    const cf32_t p = pPreviousSample;
    // Zero when the last output lies on a diagonal. For (1, 0.8), short of the diagonal, it is
    // -0.2; the minus sign in pPhase = -integ turns that into a counterclockwise correction.
    const float e = sgn(p.re) * p.im - sgn(p.im) * p.re;
    const float c = std::cos(pPhase), s = std::sin(pPhase);
    const cf32_t v = x[k];
    y[k] = {v.re * c - v.im * s, v.re * s + v.im * c};
    loop_pLoopFilterState += loop_pIntegratorGain * e;
    const float integ = loop_pIntegFilterState + dds_pDDSPreviousInput;
    loop_pIntegFilterState = integ;
    dds_pDDSPreviousInput = loop_pLoopFilterState + loop_pProportionalGain * e;
    pPhase = -integ;
    pPreviousSample = y[k];
    // This is the phase that will turn sample k + 1, as y[k] was made before the update. It is not
    // wrapped to one turn.
    phaseCorrection[k] = pPhase;
  }
  return static_cast<int>(n);
}

// ---- symbol synchronizer ---------------------------------------------------------------------------

cf32_t comm_symbol_synchronizer::farrow(const float (&c)[3][4], const cf32_t (&v)[4], float mu) {
  cf32_t abc[3];
  for (int r = 0; r < 3; ++r) {
    abc[r] = {0.0f, 0.0f};
    for (int k = 0; k < 4; ++k) {
      abc[r].re += c[r][k] * v[k].re;
      abc[r].im += c[r][k] * v[k].im;
    }
  }
  return {abc[0].re + mu * abc[1].re + mu * mu * abc[2].re, abc[0].im + mu * abc[1].im + mu * mu * abc[2].im};
}

comm_symbol_synchronizer::comm_symbol_synchronizer(int ted, uint32_t sps_, float damping, float bandwidth,
                                                   float ted_gain)
    : sps(sps_ < 2 ? 2 : sps_), ted_kind(ted) {
  // bandwidth is per symbol and is divided by sps because the loop filter runs once per sample. K0
  // is -1 because the strobe counter counts down. At least 2 samples per symbol are kept, since
  // the detectors need a sample between two strobes.
  calculate_loop_filter_gain(damping, bandwidth / static_cast<float>(sps), ted_gain, -1.0f, &loop_IntegratorGain,
                             &loop_ProportionalGain);
}

void comm_symbol_synchronizer::reset() {
  std::fill(std::begin(inter_filter_state), std::end(inter_filter_state), cf32_t{});
  TED_buffer.assign(sps, cf32_t{});
  strobe_history.assign(sps, 0);
  pTimingError.assign(pInputFrameLen, 0.0f);
  pSymbolHolder.assign(pMaxOutputFrameLen, cf32_t{});
  loop_filter_state = loop_previous_input = 0.0f;
  strobe_state = false;
  strobe_num = 0;
  pMu = 0.0f;
  pNCOCounter = 0.0f;
}

// Timing error at the interpolated sample x, where d[0] is sps samples older and, for an even sps,
// d[sps / 2] lies midway. The detectors that compare two symbols answer only at a strobe with no
// other strobe in the sps - 1 samples before it; elsewhere the error is 0 and the loop coasts.
float comm_symbol_synchronizer::timing_error(const cf32_t& x) const {
  const std::vector<cf32_t>& d = TED_buffer;
  const auto& s = strobe_history;
  auto none = [&](uint32_t from, uint32_t to) {  // no strobe in s[from .. to]
    for (uint32_t k = from; k <= to && k < sps; ++k)
      if (s[k]) return false;
    return true;
  };
  const cf32_t a = d[sps / 2 - (sps % 2)], b = d[sps / 2];
  const cf32_t m{(a.re + b.re) / 2, (a.im + b.im) / 2};
  switch (ted_kind) {
    // The midpoint should be zero on a sign change: going from 1 to -1 with 0.1 in the middle
    // gives 0.2. Without a sign change the term vanishes.
    case 0:
      if (strobe_state && none(1, sps - 1))
        return m.re * (sgn(d[0].re) - sgn(x.re)) + m.im * (sgn(d[0].im) - sgn(x.im));
      return 0.0f;
    case 1:
      if (strobe_state && none(1, sps - 1)) return m.re * (d[0].re - x.re) + m.im * (d[0].im - x.im);
      return 0.0f;
    case 2:
      // This detector answers one sample late, since it needs the neighbours on both sides of the
      // strobe. The sps < 3 test keeps the unsigned sps - 3 from wrapping round.
      if (!strobe_state && s[sps - 1] && (sps < 3 || none(0, sps - 3)))
        return d[sps - 1].re * (x.re - d[sps - 2].re) + d[sps - 1].im * (x.im - d[sps - 2].im);
      return 0.0f;
    default:
      if (strobe_state && none(1, sps - 1))
        return sgn(d[0].re) * x.re - sgn(x.re) * d[0].re + sgn(d[0].im) * x.im - sgn(x.im) * d[0].im;
      return 0.0f;
  }
}

// While inited is false, a call sizes the buffers from its own n and starts from cleared state.
// Returns the number of symbols; y needs room for pMaxOutputFrameLen of them.
int comm_symbol_synchronizer::step(const cf32_t* x, uint32_t n, cf32_t* y) {
  if (!x || !y) return 0;
  if (!inited) {
    pInputFrameLen = n;
    // A tenth more symbols than nominal are allowed for a fast clock: 1000 samples at 4 per symbol
    // give room for 275.
    pMaxOutputFrameLen = static_cast<uint32_t>(std::ceil(n * 11.0 / 10.0 / sps));
    reset();
  }
  for (uint32_t i = 0; i < n && i < pTimingError.size(); ++i) {
    // strobe_state was set by the previous sample and marks this one as a symbol. Stopping here
    // when the holder is full keeps the write below inside it.
    if (strobe_num >= pMaxOutputFrameLen && strobe_state) break;
    strobe_num += strobe_state ? 1u : 0u;
    pTimingError[i] = pMu;
    const cf32_t v[4] = {x[i], inter_filter_state[0], inter_filter_state[1], inter_filter_state[2]};
    const cf32_t it = farrow(inter_filter_coeff, v, pMu);
    inter_filter_state[2] = inter_filter_state[1];
    inter_filter_state[1] = inter_filter_state[0];
    inter_filter_state[0] = x[i];
    if (strobe_state) pSymbolHolder[strobe_num - 1] = it;
    if (strobe_num > pMaxOutputFrameLen) break;

    const float e = timing_error(it);
    // Counts the strobes among this sample and the last sps - 1. One is the normal case; with none
    // the buffer is held, and with two or more it moves on by two with a zero filled in, so that
    // its length keeps standing for one symbol when strobes drift apart or together.
    uint32_t k = strobe_state ? 1u : 0u;
    for (uint32_t j = 1; j < sps; ++j) k += strobe_history[j] ? 1u : 0u;
    if (k == 1) {
      std::copy(TED_buffer.begin() + 1, TED_buffer.end(), TED_buffer.begin());
    } else if (k >= 2) {
      std::copy(TED_buffer.begin() + 2, TED_buffer.end(), TED_buffer.begin());
      TED_buffer[sps - 2] = {0.0f, 0.0f};
    }
    if (k > 0) TED_buffer[sps - 1] = it;

    loop_filter_state += loop_previous_input;
    loop_previous_input = loop_IntegratorGain * e;
    const float vout = loop_filter_state + loop_ProportionalGain * e;

    std::copy(strobe_history.begin() + 1, strobe_history.end(), strobe_history.begin());
    strobe_history[sps - 1] = strobe_state ? 1 : 0;
    // The counter drops by W per sample, and a strobe is due when the next drop would pass zero;
    // pMu is how far into that sample interval the crossing lies. With sps = 4 and no correction W
    // is 0.25, so strobes come every 4 samples, and a counter of 0.1 gives pMu = 0.4. pMu then
    // holds until the next strobe.
    const float W = vout + 1.0f / static_cast<float>(sps);
    strobe_state = W > pNCOCounter;
    if (strobe_state) pMu = pNCOCounter / W;
    const float r = pNCOCounter - W;
    pNCOCounter = r - std::floor(r);
  }
  std::copy(pSymbolHolder.begin(), pSymbolHolder.begin() + std::min<size_t>(strobe_num, pSymbolHolder.size()), y);
  return static_cast<int>(std::min<size_t>(strobe_num, pSymbolHolder.size()));
}

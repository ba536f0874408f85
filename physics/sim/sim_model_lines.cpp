#include "physics/sim/sim_model_lines.h"

#include <algorithm>
#include <cmath>

#include "method/math/mat.h"
#include "physics/fpga_cfg.h"

namespace {

constexpr double TWO_PI = 2.0 * M_PI;
// Lines further than this many RBWs (beyond the bucket) are below -190 dB and skipped.
constexpr double REACH_RBW = 4.0;
// A filtered pulse is seen this many standard deviations of the filter's response before and after it.
constexpr double RESPONSE_SIGMAS_SEEN = 6.0;
// FM sidebands beyond the modulation index plus this many are negligible.
constexpr int FM_EXTRA_LINES = 4;
constexpr int FM_MAX_LINES = 200;
// Root-raised-cosine table: symbols it spans and table points per symbol. A transmitter's pulse is not
// cut short: at a roll-off of 0.22 a pulse of 16 symbols left 0.38 % EVM of intersymbol interference in
// an ideal receiver, 64 leave 0.01 %.
constexpr int RRC_SPAN = 64;
constexpr int RRC_SPS = 32;
// Digital carriers with more symbols per second than this many times the sample rate are not shaped
// symbol by symbol (their symbols would outnumber the samples).
constexpr double DIGITAL_MAX_RATE_RATIO = 4.0;

// Fraction of [t, t + tp] during which a pulse train of the given period and width is on.
double on_fraction(double t, double tp, double period, double width) {
  if (width >= period) return 1.0;
  if (tp <= 0) return std::fmod(std::fabs(t), period) < width ? 1.0 : 0.0;
  const double whole = std::floor(tp / period);
  double rest = tp - whole * period;
  double ph = std::fmod(std::fabs(t), period);
  double on = whole * width;
  // The remaining piece [ph, ph + rest] against the on-times [0, width) and [period, period + width).
  on += std::max(0.0, std::min(ph + rest, width) - ph);
  on += std::max(0.0, std::min(ph + rest, period + width) - std::max(ph, period));
  return std::min(1.0, on / tp);
}

// Raised-cosine power spectrum of unit integral over frequency (1 / rs in the flat part).
double rc_psd(double df, double rs, double alpha) {
  const double a = std::fabs(df), f1 = (1 - alpha) * rs / 2, f2 = (1 + alpha) * rs / 2;
  if (a <= f1) return 1.0 / rs;
  if (a >= f2) return 0.0;
  return 0.5 * (1 + std::cos(M_PI / (alpha * rs) * (a - f1))) / rs;
}

// Mean of exp(-k x^2) over x in [d - h, d + h].
double gauss_mean(double k, double d, double h) {
  if (h <= 0) return std::exp(-k * d * d);
  const double s = std::sqrt(k);
  return std::sqrt(M_PI) / (2 * s) * (std::erf(s * (d + h)) - std::erf(s * (d - h))) / (2 * h);
}

void add_line(sim_lines_t& L, double f, double a) {
  if (a > 0) {
    sim_line_t l;
    l.f = f;
    l.a = a;
    L.lines.push_back(l);
  }
}

// An EMI sweep's pulsed carrier: its response through the filter is worked out once for the frame.
void add_pulse(sim_lines_t& L, const sim_signal_t& s, double a, double rbw) {
  if (!(a > 0)) return;
  sim_pulse_t p;
  p.f = s.freq, p.a = a, p.period = s.period, p.width = s.width;
  p.resp = sim_pulse_response(s.period, s.width, L.sigma_t, L.qp);
  // Pulses shorter than the filter's response spread as their spectrum does: down 40 dB at 32 / width.
  const bool short_pulse = s.width < 14 * L.sigma_t;
  p.reach = std::min(1e12, std::max(REACH_RBW * rbw, short_pulse ? 32 / s.width : 0.0));
  L.pulses.push_back(p);
}

void expand(const sim_signal_t& s, const sim_sweep_t& sw, sim_lines_t& L) {
  const double a = sim_dbm_to_v(s.level, sw.load);
  switch (s.kind) {
    case sim_sig_kind::cw:
      add_line(L, s.freq, a);
      break;
    case sim_sig_kind::am:
      if (L.zero_span) {
        sim_line_t l;
        l.f = s.freq, l.a = a, l.am_depth = s.depth, l.am_freq = s.mod_freq;
        L.lines.push_back(l);
      } else {
        add_line(L, s.freq, a);
        add_line(L, s.freq - s.mod_freq, a * s.depth / 2);
        add_line(L, s.freq + s.mod_freq, a * s.depth / 2);
      }
      break;
    case sim_sig_kind::fm: {
      const double beta = s.mod_freq > 0 ? s.deviation / s.mod_freq : 0.0;
      const int n = int(std::min(double(FM_MAX_LINES), std::ceil(beta) + FM_EXTRA_LINES));
      if (beta == 0 || L.zero_span) {
        add_line(L, s.freq, a);
        break;
      }
      for (int k = -n; k <= n; ++k)
        add_line(L, s.freq + k * s.mod_freq, a * std::fabs(std::cyl_bessel_j(double(std::abs(k)), beta)));
      break;
    }
    case sim_sig_kind::pulse: {
      if (L.emi && s.width > 0 && s.width < s.period && std::isfinite(s.period)) {
        add_pulse(L, s, a, sw.rbw);
        break;
      }
      sim_line_t l;
      l.f = s.freq, l.a = a, l.period = s.period, l.width = s.width;
      L.lines.push_back(l);
      break;
    }
    case sim_sig_kind::psk:
    case sim_sig_kind::qam:
      L.bands.push_back(sim_band_t{s.freq, a * a, s.symbol_rate, s.rolloff});
      break;
    case sim_sig_kind::fsk:
      // Each symbol frequency carries an equal share of the power.
      for (uint32_t m = 0; m < s.order; ++m) {
        const double lvl = (2.0 * m - (s.order - 1)) / (s.order - 1);
        L.bands.push_back(sim_band_t{s.freq + lvl * s.deviation, a * a / s.order, s.symbol_rate, s.rolloff});
      }
      break;
  }
}

// Power of a noise-like band passed by a filter of noise bandwidth rbw centred at f (Simpson's rule over
// the part of the band the filter sees).
double band_power(const sim_band_t& b, double f, double rbw) {
  const double edge = (1 + b.alpha) * b.rs / 2;
  const double lo = std::max(b.f - edge, f - 3 * rbw), hi = std::min(b.f + edge, f + 3 * rbw);
  if (hi <= lo) return 0.0;
  constexpr int N = 16;
  const double h = (hi - lo) / N;
  double sum = 0;
  for (int j = 0; j <= N; ++j) {
    const double x = lo + j * h, d = (x - f) / rbw;
    const double w = (j == 0 || j == N) ? 1 : (j % 2 ? 4 : 2);
    sum += w * rc_psd(x - b.f, b.rs, b.alpha) * std::exp(-M_PI * d * d);
  }
  return b.p2 * sum * h / 3;
}

// The complex envelope of a root-raised-cosine shaped symbol stream.
struct rrc_t {
  std::vector<double> h;  // RRC_SPAN * RRC_SPS + 1 points, unit energy per symbol
  std::vector<double> d;  // h[i + 1] - h[i]: the interpolation's slope after each point
  double at(double tau) const {  // tau in symbols from the pulse centre
    const double x = (tau + RRC_SPAN / 2.0) * RRC_SPS;
    if (x < 0 || x >= double(h.size() - 1)) return 0.0;
    const size_t i = size_t(x);
    return h[i] + d[i] * (x - double(i));
  }
  // The pulse at tau = f + j - RRC_SPAN / 2, j = 0 .. RRC_SPAN - 1, for 0 <= f < 1: every point at which
  // a sample f symbols after a symbol instant sees a symbol (all share one fraction of the table's step).
  void at_fraction(double f, double* out) const {
    const double x = f * RRC_SPS;
    const size_t i0 = std::min(size_t(x), size_t(RRC_SPS - 1));
    const double fr = x - double(i0);
    for (int j = 0; j < RRC_SPAN; ++j) {
      const size_t i = i0 + size_t(j) * RRC_SPS;
      out[j] = h[i] + d[i] * fr;
    }
  }
  explicit rrc_t(double alpha) : h(RRC_SPAN * RRC_SPS + 1), d(h.size(), 0.0) {
    std::vector<float> taps(h.size());
    mat::fil::rcosdesign(float(alpha), RRC_SPAN, RRC_SPS, 's', taps.data());
    for (size_t i = 0; i < h.size(); ++i) h[i] = double(taps[i]) * std::sqrt(double(RRC_SPS));
    for (size_t i = 0; i + 1 < h.size(); ++i) d[i] = h[i + 1] - h[i];
  }
};

std::complex<double> symbol(const sim_signal_t& s, uint64_t r) {
  const uint32_t m = uint32_t(r % s.order);
  if (s.kind == sim_sig_kind::psk) {
    const double turn = s.order == 4 ? M_PI / 4 : 0.0;
    return std::polar(1.0, TWO_PI * m / s.order + turn);
  }
  const int side = int(std::lround(std::sqrt(double(s.order))));
  const double norm = std::sqrt(2.0 * (s.order - 1) / 3.0);
  return {(2.0 * (m % side) - side + 1) / norm, (2.0 * (m / side) - side + 1) / norm};
}

// Adds a digitally modulated carrier (PSK, QAM or FSK) to x.
void add_digital(const sim_signal_t& s, double a, double df, double t0, double dt, sim_rng_t& rng,
                 std::complex<double>* x, size_t n) {
  const rrc_t p(s.rolloff);
  const double ts = 1.0 / s.symbol_rate;
  // A set symbol phase ties the symbols and the carrier to the capture start instead of the time line.
  const bool pinned = std::isfinite(s.symbol_phase);
  const double tb = pinned ? -s.symbol_phase : t0;
  const int64_t k0 = int64_t(std::floor(tb / ts)) - RRC_SPAN / 2 - 1;
  const int64_t k1 = int64_t(std::floor((tb + dt * n) / ts)) + RRC_SPAN / 2 + 1;
  std::vector<std::complex<double>> sym(size_t(k1 - k0 + 1));
  std::vector<double> lvl(sym.size());
  for (size_t j = 0; j < sym.size(); ++j) {
    const uint64_t r = rng.next() >> 11;
    sym[j] = symbol(s, r);
    lvl[j] = (2.0 * double(r % s.order) - (s.order - 1)) / (s.order - 1);
  }
  // Frequency pulses of FSK are scaled so that a run of equal symbols holds the symbol's frequency.
  double dc = 0;
  for (int j = -RRC_SPAN / 2; j <= RRC_SPAN / 2; ++j) dc += p.at(j);
  const double drawn = rng.uniform() * TWO_PI;  // drawn either way: later signals keep their numbers
  const double phase0 = pinned ? 0.0 : drawn;
  const double tc0 = pinned ? 0.0 : t0;  // carrier time origin
  double phase = phase0;
  double taps[RRC_SPAN];
  for (size_t i = 0; i < n; ++i) {
    const double t = tb + dt * i;
    const double tc = tc0 + dt * i;
    const double u = t / ts;
    const int64_t kc = int64_t(std::floor(u));
    p.at_fraction(u - double(kc), taps);
    // Tap j weighs symbol kc + RRC_SPAN / 2 - j.
    const size_t first = size_t(kc + RRC_SPAN / 2 - k0);
    std::complex<double> env = 0;
    double fdev = 0;
    if (s.kind == sim_sig_kind::fsk) {
      for (int j = 0; j < RRC_SPAN; ++j) fdev += lvl[first - size_t(j)] * taps[j];
    } else {
      double re = 0, im = 0;
      for (int j = 0; j < RRC_SPAN; ++j) {
        re += sym[first - size_t(j)].real() * taps[j];
        im += sym[first - size_t(j)].imag() * taps[j];
      }
      env = {re, im};
    }
    if (s.kind == sim_sig_kind::fsk) {
      x[i] += std::polar(a, phase + TWO_PI * df * tc);
      phase += TWO_PI * s.deviation * fdev / dc * dt;
    } else {
      x[i] += a * env * std::polar(1.0, phase0 + TWO_PI * df * tc);
    }
  }
}

// What the detectors of a point see of an EMI sweep's pulsed carrier: its filtered envelope, scaled by
// the offset between carrier and point.
void add_pulse_at(const sim_pulse_t& p, const sim_lines_t& L, double f, double half, double t, double tp,
                  sim_level_t& v) {
  const double d = std::fabs(f - p.f);
  if (d > p.reach + half) return;
  const double g_s = sim_pulse_offset_gain(d, p.width, L.sigma_t);
  // A spectrum far wider than the bucket (an impulse's) is the same across it.
  const bool flat = half * p.width < 1e-3 && p.width < L.sigma_t;
  const double g_p = flat ? g_s : sim_pulse_offset_gain(std::max(0.0, d - half), p.width, L.sigma_t);
  const double g_m = flat ? g_s : sim_pulse_offset_gain(d + half, p.width, L.sigma_t);
  const sim_pulse_resp_t& r = p.resp;
  const double duty = p.width / p.period;
  // A point that lasts a period sees the whole envelope; a shorter one what falls in it.
  const bool whole = tp >= p.period;
  const double lead = RESPONSE_SIGMAS_SEEN * L.sigma_t;
  const double frac = whole ? duty : on_fraction(t, tp, p.period, p.width);
  const bool seen = whole || on_fraction(t - lead, tp + 2 * lead, p.period, p.width) > 0;
  const double a_s = p.a * g_s, a_p = p.a * g_p, a_m = p.a * g_m;
  const double e_s = on_fraction(t, 0, p.period, p.width) * r.peak;
  v.sam2 += a_s * a_s * e_s * e_s;
  if (seen) v.pos2 += a_p * a_p * r.peak * r.peak;
  const double low = frac >= 1 ? r.peak : r.least;
  v.neg2 += a_m * a_m * low * low;
  const double mean = whole ? r.mean : frac * r.mean / duty;
  v.avg2 += a_s * a_s * mean * mean;
  v.pow2 += a_s * a_s * (whole ? r.power : frac * r.power / duty);
  v.qp2 += a_s * a_s * r.qp * r.qp;
  v.cav2 += a_s * a_s * r.cav * r.cav;
}

}  // namespace

sim_rng_t::sim_rng_t(uint64_t seed) {
  for (auto& s : s_) {
    seed += 0x9E3779B97F4A7C15ull;
    uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    s = z ^ (z >> 31);
  }
}

uint64_t sim_rng_t::next() {
  auto rotl = [](uint64_t v, int k) { return (v << k) | (v >> (64 - k)); };
  const uint64_t r = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return r;
}

double sim_rng_t::gauss() {
  if (have_spare_) {
    have_spare_ = false;
    return spare_;
  }
  const double r = std::sqrt(-2.0 * std::log(uniform_open()));
  const double th = TWO_PI * uniform();
  spare_ = r * std::sin(th);
  have_spare_ = true;
  return r * std::cos(th);
}

double sim_dbm_to_v(double dbm, double load) { return std::sqrt(std::pow(10.0, dbm / 10.0) / 1000.0 * load); }

sim_lines_t sim_lines_make(const sim_sweep_t& sw, const sim_scene_t& scene) {
  sim_lines_t L;
  L.zero_span = sw.records <= 1 || sw.stop == sw.start;
  // A density without a defined value adds no noise rather than making every reading undefined.
  const double noise = std::pow(10.0, scene.noise_dbm_hz / 10.0) / 1000.0 * sw.load;
  L.noise_v2_hz = std::isfinite(noise) ? noise : 0.0;
  L.emi = sw.fmt == FPGA::SW_EMI;
  // CISPR bandwidths are the filter's 6 dB width; the others its 3 dB width, with the RBW as the noise
  // bandwidth.
  const bool six_db = L.emi && sw.cispr;
  L.k = (six_db ? 4.0 : 2.0) * M_LN2 / (sw.rbw * sw.rbw);
  L.nbw = six_db ? std::sqrt(M_PI / (2 * L.k)) : sw.rbw;
  L.sigma_t = std::sqrt(L.k / 2) / M_PI;
  if (L.emi) {
    L.qp = sim_qp_times(sw.qp_band == SIM_QP_BY_RBW ? uint8_t(sim_qp_band_of_rbw(sw.rbw)) : sw.qp_band);
    L.noise_qp = sim_noise_qp_ratio(L.qp);
  }
  if (sw.internal_ref) {
    // The internal reference replaces the input; the scene may withhold it.
    if (scene.reference) add_line(L, SIM_REF_FREQ, sim_dbm_to_v(SIM_REF_DBM, sw.load));
    return L;
  }
  for (const auto& s : scene.signals)
    if (std::isfinite(s.level) && std::isfinite(s.freq)) expand(s, sw, L);  // a carrier without a level is none
  // Sorted by frequency, so a point looks only at the lines within its reach.
  std::sort(L.lines.begin(), L.lines.end(), [](const sim_line_t& a, const sim_line_t& b) { return a.f < b.f; });
  return L;
}

double sim_span_power(const sim_sweep_t& sw, const sim_scene_t& scene, double t, double tp) {
  const double lo = std::min(sw.start, sw.stop), hi = std::max(sw.start, sw.stop);
  const double noise = std::pow(10.0, scene.noise_dbm_hz / 10.0) * (hi - lo);
  double p = std::isfinite(noise) ? noise : 0.0;
  auto in_span = [&](double f) { return f >= lo && f <= hi; };
  if (sw.internal_ref) {
    if (scene.reference && in_span(SIM_REF_FREQ)) p += std::pow(10.0, SIM_REF_DBM / 10.0);
    return p;
  }
  for (const auto& s : scene.signals) {
    if (!std::isfinite(s.level) || !std::isfinite(s.freq) || !in_span(s.freq)) continue;
    double share = 1.0;
    if (s.kind == sim_sig_kind::am) {
      const double e = 1 + s.depth * std::cos(TWO_PI * s.mod_freq * (t + tp / 2));
      share = e * e;
    } else if (s.kind == sim_sig_kind::pulse) {
      share = on_fraction(t, tp, s.period, s.width);
    }
    p += std::pow(10.0, s.level / 10.0) * share;
  }
  return p;
}

sim_level_t sim_lines_at(const sim_lines_t& L, const sim_sweep_t& sw, double f, double half, double t, double tp) {
  sim_level_t v;
  v.noise2 = L.noise_v2_hz * L.nbw;
  const double reach = REACH_RBW * sw.rbw + half;
  auto first = std::lower_bound(L.lines.begin(), L.lines.end(), f - reach,
                                [](const sim_line_t& l, double x) { return l.f < x; });
  for (auto it = first; it != L.lines.end() && it->f <= f + reach; ++it) {
    const sim_line_t& l = *it;
    const double d = std::fabs(f - l.f);
    const double g_s = std::exp(-L.k * d * d);
    const double dp = std::max(0.0, d - half), dm = d + half;
    const double g_p = std::exp(-L.k * dp * dp), g_m = std::exp(-L.k * dm * dm);
    const double g_a = gauss_mean(L.k, d, half), g_w = gauss_mean(2 * L.k, d, half);
    double e_s = 1, e_p = 1, e_m = 1, frac = 1;
    if (l.am_depth > 0) {
      const double e = l.am_depth * std::exp(-L.k * l.am_freq * l.am_freq);
      e_s = 1 + e * std::cos(TWO_PI * l.am_freq * t), e_p = 1 + e, e_m = 1 - e;
    }
    if (l.period > 0) {
      frac = on_fraction(t, tp, l.period, l.width);
      e_s = on_fraction(t, 0, l.period, l.width);
      e_p = frac > 0 ? 1 : 0;
      e_m = frac >= 1 ? 1 : 0;
    }
    const double a2 = l.a * l.a;
    v.sam2 += a2 * g_s * g_s * e_s * e_s;
    v.pos2 += a2 * g_p * g_p * e_p * e_p;
    v.neg2 += a2 * g_m * g_m * e_m * e_m;
    v.avg2 += a2 * g_a * g_a * frac * frac;
    v.pow2 += a2 * g_w * frac;
    v.qp2 += a2 * g_a * g_a * frac * frac;
  }
  if (L.emi) {
    v.cav2 = v.qp2;
    for (const auto& p : L.pulses) add_pulse_at(p, L, f, half, t, tp, v);
  }
  for (const auto& b : L.bands) v.noise2 += band_power(b, f, L.nbw);
  return v;
}

void sim_iq_add(const sim_sweep_t& sw, const sim_scene_t& scene, double t0, sim_rng_t& rng,
                std::complex<double>* x, size_t n) {
  const double fs = sw.iq_rate, dt = 1.0 / fs;
  const double sigma = std::sqrt(std::pow(10.0, scene.noise_dbm_hz / 10.0) / 1000.0 * sw.load * fs / 2);
  for (size_t i = 0; i < n; ++i) x[i] += std::complex<double>(sigma * rng.gauss(), sigma * rng.gauss());

  std::vector<sim_signal_t> sigs = scene.signals;
  if (sw.internal_ref) {
    sigs.clear();
    if (scene.reference) {
      sim_signal_t r;
      r.freq = SIM_REF_FREQ, r.level = SIM_REF_DBM;
      sigs.push_back(r);
    }
  }
  for (const auto& s : sigs) {
    const double df = s.freq - sw.iq_centre;
    if (std::fabs(df) > fs / 2) continue;  // outside the capture band
    const double a = sim_dbm_to_v(s.level, sw.load);
    const double ph0 = rng.uniform() * TWO_PI;
    switch (s.kind) {
      case sim_sig_kind::psk:
      case sim_sig_kind::qam:
      case sim_sig_kind::fsk:
        if (s.symbol_rate > DIGITAL_MAX_RATE_RATIO * fs) {
          // Far wider than the capture: only its share of the power shows, as noise.
          const double sd = a * std::sqrt(fs / s.symbol_rate / 2);
          for (size_t i = 0; i < n; ++i) x[i] += std::complex<double>(sd * rng.gauss(), sd * rng.gauss());
        } else {
          add_digital(s, a, df, t0, dt, rng, x, n);
        }
        break;
      default:
        for (size_t i = 0; i < n; ++i) {
          const double t = t0 + dt * i;
          double amp = a, ph = ph0 + TWO_PI * df * t;
          if (s.kind == sim_sig_kind::am) amp *= 1 + s.depth * std::cos(TWO_PI * s.mod_freq * t);
          if (s.kind == sim_sig_kind::fm && s.mod_freq > 0)
            ph += s.deviation / s.mod_freq * std::sin(TWO_PI * s.mod_freq * t);
          if (s.kind == sim_sig_kind::pulse) amp *= on_fraction(t, 0, s.period, s.width);
          x[i] += std::polar(amp, ph);
        }
        break;
    }
  }
  if (sw.iq_negative)
    for (size_t i = 0; i < n; ++i) x[i] = std::conj(x[i]);
}

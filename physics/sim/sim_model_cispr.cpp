#include "physics/sim/sim_model_cispr.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Grid of one period: steps across the filtered pulse and across the rest of the period, where the
// envelope is nil and the detector only discharges.
constexpr int ACTIVE_STEPS = 1024;
constexpr int QUIET_STEPS = 256;
constexpr int FAR_STEPS = 64;
// The quiet steps that follow a pulse span this many times the meter and discharge time constants.
constexpr double NEAR_SPAN = 4.0;
// The filter's response reaches this many standard deviations either side of the pulse.
constexpr double RESPONSE_SIGMAS = 6.0;
// Pulse trains overlapping more than this many of their responses are seen as their mean.
constexpr double MAX_OVERLAPS = 64.0;
// Offsets up to this many cycles across the pulse are integrated; beyond, the spectrum's asymptote.
constexpr double OFFSET_CYCLES = 8.0;
// Pulses up to this many standard deviations of the response either side of their middle take the
// closed form of a nearly flat response.
constexpr double SHORT_SIGMAS = 0.25;
// A detector this close to where a steady carrier settles it is taken as settled.
constexpr double PLATEAU = 1e-7;
// The detector's charging steps span this fraction of the time in which its rate of charge changes.
constexpr double STEP_PACE = 0.01;

// Meter of two equal first-order lags over one period, started from (m1, m2), fed with x[k] during step k.
// Returns the state at the period's end; *peak, when given, the largest reading on the way.
struct meter_t {
  double m1 = 0, m2 = 0;
};
meter_t run_meter(const std::vector<double>& x, const std::vector<double>& fall, meter_t m, double* peak) {
  for (size_t k = 0; k < x.size(); ++k) {
    const double a = fall[k];
    const double m1 = x[k] + (m.m1 - x[k]) * a;
    const double in2 = 0.5 * (m.m1 + m1);
    m.m2 = in2 + (m.m2 - in2) * a;
    m.m1 = m1;
    if (peak != nullptr) *peak = std::max(*peak, m.m2);
  }
  return m;
}

// The meter's settled largest reading for an input repeated every period: the state at the period's
// start is the one the period maps onto itself (the meter is linear).
double settled_meter(const std::vector<double>& x, const std::vector<double>& fall) {
  const std::vector<double> none(x.size(), 0.0);
  const meter_t c = run_meter(x, fall, meter_t{}, nullptr);
  const meter_t p1 = run_meter(none, fall, meter_t{1, 0}, nullptr);
  const meter_t p2 = run_meter(none, fall, meter_t{0, 1}, nullptr);
  // (I - P) s = c
  const double a = 1 - p1.m1, b = -p2.m1, cc = -p1.m2, d = 1 - p2.m2;
  const double det = a * d - b * cc;
  meter_t s;
  if (std::fabs(det) > 1e-300) {
    s.m1 = (d * c.m1 - b * c.m2) / det;
    s.m2 = (a * c.m2 - cc * c.m1) / det;
  }
  double peak = s.m2;
  (void)run_meter(x, fall, s, &peak);
  return peak;
}

// The detector is a diode charging a capacitor from the IF carrier: it conducts only near the crests of
// each cycle, while the carrier stands above the held voltage. Averaged over a cycle of amplitude e, the
// held voltage u rises at e * diode_rate(u / e) / (charging resistance x capacitance); a sparse pulse,
// met by a nearly empty detector, charges it through the whole crest, a full one only through its tip.
double diode_rate(double x) {
  if (x <= 0) return 1 / M_PI;
  if (x >= 1) return 0.0;
  return (std::sqrt(1 - x * x) - x * std::acos(x)) / M_PI;
}

// The diode's charging: its resistance times the capacitance (s), and where a steady carrier of unit
// amplitude leaves the detector against the discharge. The meter is scaled so that a steady carrier
// reads its own level, so readings are divided by the latter.
struct diode_t {
  double time = 0;
  double full = 1;
};

// Where the diode's charge and the discharge balance for a steady carrier of unit amplitude, rho being
// the charging time over the discharge time.
double diode_full(double rho) {
  double lo = 0, hi = 1;
  for (int i = 0; i < 60; ++i) {
    const double x = 0.5 * (lo + hi);
    (diode_rate(x) > rho * x ? lo : hi) = x;
  }
  return 0.5 * (lo + hi);
}

// The charging time that gives the band's charge time constant: the time a steady carrier applied to
// the empty detector takes to bring it to 63 % of where it settles.
diode_t diode_of(const sim_qp_times_t& q) {
  diode_t d;
  d.time = q.charge;
  for (int it = 0; it < 8; ++it) {
    const double rho = d.time / q.discharge;
    d.full = diode_full(rho);
    const double end = (1 - std::exp(-1.0)) * d.full;
    const int n = 2000;  // Simpson's rule over the time taken from 0 to end, in units of the charging time
    double sum = 0;
    for (int j = 0; j <= n; ++j) {
      const double x = end * j / n;
      const double w = (j == 0 || j == n) ? 1 : (j % 2 ? 4 : 2);
      sum += w / (diode_rate(x) - rho * x);
    }
    d.time = q.charge / (sum * end / n / 3);
  }
  d.full = diode_full(d.time / q.discharge);
  return d;
}

// The held voltage after dt with the carrier's amplitude e over it: charge through the diode (in
// substeps) and discharge all the while; without a carrier above it, discharge alone. Charge and
// discharge both scale with the voltages, so under any steady carrier the detector settles at the same
// fraction `full` of it; once there (long pulses) it stays.
double detector_step(double u, double e, double dt, const diode_t& d, double td, double fall_d) {
  if (!(e > u)) return u * fall_d;
  const double top = e * d.full;
  if (std::fabs(u - top) <= top * PLATEAU) return top;
  auto rate = [&](double v) { return e * diode_rate(v / e) / d.time - v / td; };
  // Midpoint steps short against the time in which the rate itself changes, acos(x) / (pi time): short
  // while the detector is empty, longer as it nears where it settles.
  for (double left = dt; left > 0;) {
    const double pace = std::acos(std::min(1.0, u / e)) / (M_PI * d.time) + 1 / td;
    const double h = std::min(left, STEP_PACE / pace);
    const double mid = u + 0.5 * h * rate(u);
    u = std::min(e, u + h * rate(mid));
    if (std::fabs(u - top) <= top * PLATEAU) return top;
    left -= h;
  }
  return u;
}

}  // namespace

sim_qp_band sim_qp_band_of_rbw(double rbw) {
  if (rbw == 9e3) return SIM_QP_BAND_B;
  if (rbw == 120e3) return SIM_QP_BAND_CD;
  if (rbw == 1e6) return SIM_QP_BAND_E;
  return SIM_QP_BAND_A;
}

sim_qp_times_t sim_qp_times(uint8_t band) {
  switch (band) {
    case SIM_QP_BAND_A:
      return {45e-3, 0.5, 0.16};
    case SIM_QP_BAND_B:
      return {1e-3, 0.16, 0.16};
    default:
      return {1e-3, 0.55, 0.1};
  }
}

double sim_noise_qp_ratio(const sim_qp_times_t& q) {
  // Rayleigh envelope r of sigma 1 (density r exp(-r^2 / 2)): the settled held voltage x is where the
  // diode's mean charge from the envelope's excursions above it, r diode_rate(x / r) per charging time,
  // equals the discharge's x per discharge time. Read, like the pulses, against a steady carrier.
  const diode_t d = diode_of(q);
  auto charge = [&](double x) {
    const int n = 400;  // Simpson's rule over r from x to x + 12
    const double step = 12.0 / n;
    double sum = 0;
    for (int j = 0; j <= n; ++j) {
      const double r = x + j * step;
      const double w = (j == 0 || j == n) ? 1 : (j % 2 ? 4 : 2);
      sum += w * r * diode_rate(x / r) * r * std::exp(-r * r / 2);
    }
    return sum * step / 3 / d.time;
  };
  double lo = 0, hi = 40;
  for (int i = 0; i < 100; ++i) {
    const double x = 0.5 * (lo + hi);
    (charge(x) > x / q.discharge ? lo : hi) = x;
  }
  return 0.5 * (lo + hi) / d.full;
}

double sim_pulse_offset_gain(double df, double width, double sigma) {
  df = std::fabs(df);
  if (!(width > 0)) return 0.0;
  if (!(sigma > 0)) {
    // No filter: the rectangle's own spectrum.
    const double x = M_PI * df * width;
    return x > 0 ? std::fabs(std::sin(x) / x) : 1.0;
  }
  // The filtered pulse at its middle: the impulse response over the pulse's width, turned by the offset.
  const double b = std::min(width / 2, (RESPONSE_SIGMAS + 1) * sigma);
  auto h = [&](double t) { return std::exp(-t * t / (2 * sigma * sigma)); };
  const double whole = sigma * std::sqrt(2 * M_PI) * std::erf(b / (sigma * M_SQRT2)) / 2;  // over [0, b]
  const double cycles = 2 * df * b;
  double part;
  const double k = 2 * M_PI * df;
  if (b <= SHORT_SIGMAS * sigma && k * b > 1e-3) {
    // Far shorter than the response: over the pulse, h is 1 - t^2 / (2 sigma^2) within 1e-3 of itself.
    const double sn = std::sin(k * b), cs = std::cos(k * b);
    part = sn / k - (b * b * sn / k + 2 * b * cs / (k * k) - 2 * sn / (k * k * k)) / (2 * sigma * sigma);
  } else if (cycles <= OFFSET_CYCLES) {
    const int n = 16 + 16 * int(std::ceil(cycles));  // Simpson's rule over [0, b]
    const double step = b / n;
    double sum = 0;
    for (int j = 0; j <= n; ++j) {
      const double t = j * step;
      const double w = (j == 0 || j == n) ? 1 : (j % 2 ? 4 : 2);
      sum += w * h(t) * std::cos(2 * M_PI * df * t);
    }
    part = sum * step / 3;
  } else {
    // Integrated by parts twice: the ends of the window dominate.
    part = h(b) * std::sin(k * b) / k - b / (sigma * sigma) * h(b) * std::cos(k * b) / (k * k);
  }
  return std::min(1.0, std::fabs(part) / whole);
}

sim_pulse_resp_t sim_pulse_response(double period, double width, double sigma, const sim_qp_times_t& q) {
  sim_pulse_resp_t r;
  if (!(period > 0) || !(width > 0) || !(sigma >= 0) || !std::isfinite(period)) return r;
  const double duty = std::min(1.0, width / period);
  const double lead = RESPONSE_SIGMAS * sigma;
  const double reach = width + 2 * lead;
  const bool overlap = reach >= period;
  const double copies = overlap ? std::ceil(reach / period) + 1 : 0.0;
  if (duty >= 1.0 || copies > MAX_OVERLAPS) {
    // Always on, or repeated far faster than the filter responds: the filter passes the mean.
    r.peak = r.least = r.mean = r.qp = r.cav = duty;
    r.power = duty * duty;
    return r;
  }
  // One pulse through the filter: the rectangle smoothed by the Gaussian response.
  auto single = [&](double t) {
    if (sigma <= 0) return (t >= 0 && t < width) ? 1.0 : 0.0;
    const double s = sigma * M_SQRT2;
    return 0.5 * (std::erf(t / s) - std::erf((t - width) / s));
  };
  // Steps: across the filtered pulse; then while the meter rises and the detector discharges, finely
  // enough to find the meter's largest reading; then, for long periods, the rest of the quiet time.
  const int na = ACTIVE_STEPS;
  const double da = (overlap ? period : reach) / na;
  const double quiet = overlap ? 0.0 : period - reach;
  const double near = std::min(quiet, NEAR_SPAN * (q.meter + q.discharge));
  std::vector<double> dt(size_t(na), da);
  if (near > 0) dt.resize(dt.size() + QUIET_STEPS, near / QUIET_STEPS);
  if (quiet > near) dt.resize(dt.size() + FAR_STEPS, (quiet - near) / FAR_STEPS);
  std::vector<double> env(dt.size(), 0.0);  // the envelope during each step (at its middle)
  const int m = int(copies);
  double sum = 0, sum2 = 0;
  r.least = overlap ? INFINITY : 0.0;
  for (int i = 0; i < na; ++i) {
    const double t = -lead + (i + 0.5) * da;
    double e = 0;
    for (int j = -m; j <= m; ++j) e += single(t - j * period);
    env[size_t(i)] = e;
    r.peak = std::max(r.peak, e);
    r.least = std::min(r.least, e);
    sum += e;
    sum2 += e * e;
  }
  r.mean = sum * da / period;
  r.power = sum2 * da / period;

  std::vector<double> fall_d(env.size()), fall_m(env.size());
  for (size_t k = 0; k < env.size(); ++k) {
    fall_d[k] = std::exp(-dt[k] / q.discharge);
    fall_m[k] = std::exp(-dt[k] / q.meter);
  }
  // The detector over one period from u, the state after each step in *trace when given.
  const diode_t diode = diode_of(q);
  auto detector = [&](double u, std::vector<double>* trace) {
    for (size_t k = 0; k < env.size(); ++k) {
      u = detector_step(u, env[k], dt[k], diode, q.discharge, fall_d[k]);
      if (trace != nullptr) (*trace)[k] = u;
    }
    return u;
  };
  // The settled detector repeats its period: the start at which one period ends where it began.
  double lo = 0, hi = r.peak;
  for (int i = 0; i < 80 && hi - lo > 1e-13 * r.peak; ++i) {
    const double u = 0.5 * (lo + hi);
    (detector(u, nullptr) > u ? lo : hi) = u;
  }
  std::vector<double> u(env.size());
  const double u0 = 0.5 * (lo + hi);
  (void)detector(u0, &u);
  std::vector<double> x(env.size());
  for (size_t k = 0; k < env.size(); ++k) x[k] = 0.5 * ((k == 0 ? u0 : u[k - 1]) + u[k]);
  r.qp = std::min(settled_meter(x, fall_m) / diode.full, r.peak);
  r.cav = std::min(settled_meter(env, fall_m), r.qp);
  return r;
}

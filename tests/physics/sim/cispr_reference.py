#!/usr/bin/python3
"""Reference figures for the signal model's EMI detectors (test_sim_model_cispr.cpp).

Run by hand (numpy needed): /usr/bin/python3 tests/physics/sim/cispr_reference.py
The figures it prints are written into the test as constants.

An independent form of the detectors: the envelope of a pulsed carrier is the pulse's rectangle convolved
numerically with the sampled Gaussian impulse response of the filter (6 dB bandwidth = RBW); the
quasi-peak detector (a diode charging a capacitor from the carrier's crests while the envelope is above
it, the discharge resistor always draining it) and the critically damped meter (two equal first-order
lags) are integrated from rest with a midpoint (RK2) step, fine across each filtered pulse and coarser
between pulses, for several discharge times, and the largest meter reading of the last second, over
the level a steady carrier settles at, is the settled reading. The diode's charging time is found by
stepping a steady carrier into the empty detector until the charge time constant gives 63 % of its
settled level.
"""
import functools
import math

import numpy as np

# band: (RBW, charge, discharge, meter time constants)
BANDS = {'A': (200.0, 45e-3, 500e-3, 160e-3), 'B': (9e3, 1e-3, 160e-3, 160e-3),
         'C/D': (120e3, 1e-3, 550e-3, 100e-3)}


def crest(x):
    """Cycle-averaged diode current of a carrier of unit amplitude into a held voltage x."""
    if x >= 1:
        return 0.0
    return (math.sqrt(1 - x * x) - x * math.acos(x)) / math.pi


def steady(tr, td, tc=None):
    """Settled level of a steady unit carrier and, with tc, whether 63 % of it is reached before tc."""
    dt = tr / 400
    u, t, trace = 0.0, 0.0, []
    while t < 20 * tr + 3 * min(td, 50 * tr):
        mid = u + 0.5 * dt * (crest(u) / tr - u / td)
        u += dt * (crest(mid) / tr - mid / td)
        t += dt
        trace.append((t, u))
    full = u
    if tc is None:
        return full
    return next(tt for tt, uu in trace if uu >= (1 - math.exp(-1)) * full) < tc


@functools.lru_cache(maxsize=None)
def diode(tc, td):
    lo, hi = tc / 20, tc
    for _ in range(24):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if steady(mid, td, tc) else (lo, mid)
    tr = 0.5 * (lo + hi)
    return tr, steady(tr, td)


def settled(band, prf, width, v):
    """Settled quasi-peak, CISPR average and peak (volts) of a pulsed carrier of RMS on-voltage v."""
    rbw, tc, td, tm = BANDS[band]
    sig = math.sqrt(2 * math.log(2)) / (math.pi * rbw)  # impulse response's standard deviation
    period = 1.0 / prf
    dt = sig / 20 if width < sig / 20 else min(sig, width) / 20
    span = width + 16 * sig
    t = np.arange(int(math.ceil(span / dt))) * dt - 8 * sig
    if width < dt:  # an impulse of area v * width
        env = v * width * np.exp(-t ** 2 / (2 * sig ** 2)) / (math.sqrt(2 * math.pi) * sig)
    else:
        rect = ((t >= 0) & (t < width)).astype(float) * v
        th = np.arange(-8 * sig, 8 * sig + dt / 2, dt)
        h = np.exp(-th ** 2 / (2 * sig ** 2))
        env = np.convolve(rect, h / h.sum(), mode='same')
    rest = period - span
    nrest = max(1, int(math.ceil(rest / min(1e-4, tm / 50, period / 20)))) if rest > 0 else 0
    dtr = rest / nrest if nrest else 0.0
    seconds = max(6 * td + 10 * tm, 20 * period)
    periods = int(math.ceil(seconds / period))
    keep = max(1, int(1.0 / period))
    u = m1 = m2 = a1 = a2 = 0.0
    qp = cav = 0.0
    tr, full = diode(tc, td)

    def du(uu, e):
        return (e * crest(uu / e) / tr if e > uu else 0.0) - uu / td

    for p in range(periods):
        last = p >= periods - keep
        for e in env:
            u = u + dt * du(u + 0.5 * dt * du(u, e), e)
            m1 += dt * (u - m1) / tm
            m2 += dt * (m1 - m2) / tm
            a1 += dt * (e - a1) / tm
            a2 += dt * (a1 - a2) / tm
            if last:
                qp, cav = max(qp, m2), max(cav, a2)
        for _ in range(nrest):
            u = u + dtr * du(u + 0.5 * dtr * du(u, 0.0), 0.0)
            m1 += dtr * (u - m1) / tm
            m2 += dtr * (m1 - m2) / tm
            a1 += dtr * (0.0 - a1) / tm
            a2 += dtr * (a1 - a2) / tm
            if last:
                qp, cav = max(qp, m2), max(cav, a2)
    return qp / full, cav, float(env.max())


def noise_qp_over_cav(band):
    """Noise alone: its settled quasi-peak over its CISPR average, dB. The envelope of Gaussian noise is
    Rayleigh distributed (sigma 1); the detector settles where the mean charge its excursions above the held
    voltage x bring, r crest(x / r) per charging time, balances the discharge x / td; read, as every level,
    against a steady carrier (over `full`). The CISPR average is the envelope's mean, sqrt(pi / 2)."""
    _, tc, td, _ = BANDS[band]
    tr, full = diode(tc, td)
    r = np.linspace(0.0, 14.0, 140001)[1:]
    density = r * np.exp(-r * r / 2)

    def excess(x):
        q = np.minimum(x / r, 1.0)
        rate = (np.sqrt(1 - q * q) - q * np.arccos(q)) / math.pi  # crest() over the grid
        return np.trapz(r * rate * density, r) / tr - x / td

    lo, hi = 0.0, 14.0
    for _ in range(40):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if excess(mid) > 0 else (lo, mid)
    return db(0.5 * (lo + hi) / full / math.sqrt(math.pi / 2))


def db(x):
    return 20 * math.log10(x)


def main():
    # Pulsed carrier: 100 us on at -30 dBm (50 ohm), 120 kHz.
    v = math.sqrt(1e-3 * 10 ** (-30 / 10) * 50)
    for prf in (100, 10):
        qp, cav, pk = settled('C/D', prf, 100e-6, v)
        print('pulsed carrier %4d Hz: peak %.2f dB, QP - peak %.2f dB, CISPR average - peak %.2f dB'
              % (prf, db(pk / v), db(qp / pk), db(cav / pk)))
    # Impulses (EMF area A as a pulsed carrier of sqrt(2) v w = A), read in dBuV at the terminals.
    for band, area, width, prfs in (('C/D', 0.044e-6, 50e-9, (100, 1000, 20, 10, 1)),
                                    ('B', 0.316e-6, 1e-6, (100, 1000, 20, 10, 1)),
                                    ('A', 13.5e-6, 20e-6, (25,))):
        von = area / math.sqrt(2) / width
        ref = None
        for prf in prfs:
            qp = settled(band, prf, width, von)[0]
            if ref is None:
                ref = qp
                print('impulse %s %4d Hz: QP %.2f dBuV' % (band, prf, db(qp / 1e-6)))
            else:
                print('impulse %s %4d Hz: QP %+.2f dB over %d Hz' % (band, prf, db(qp / ref), prfs[0]))
    for band in ('A', 'B', 'C/D'):
        print('noise %s: QP - CISPR average %.2f dB' % (band, noise_qp_over_cav(band)))


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""Reference vectors for the signal-processing tests, made once with NumPy/SciPy.

Run from this folder: /usr/bin/python3 gen_fixtures.py
Each output file holds named vectors: a line "@name" followed by whitespace-separated numbers.
"""
import math

import numpy as np
from scipy import interpolate, signal
from scipy.signal import windows


def write(path, vectors):
    with open(path, "w") as f:
        for name, values in vectors:
            f.write("@%s\n" % name)
            vals = [repr(float(v)) for v in np.ravel(values)]
            for i in range(0, len(vals), 6):
                f.write(" ".join(vals[i:i + 6]) + "\n")


def gen_windows():
    out = []
    for m in (33, 64):
        out.append(("hann_%d" % m, windows.hann(m, sym=True)))
        out.append(("hamming_%d" % m, windows.hamming(m, sym=True)))
        out.append(("blackman_%d" % m, windows.blackman(m, sym=True)))
        out.append(("blackmanharris_sym_%d" % m, windows.blackmanharris(m, sym=True)))
        out.append(("blackmanharris_per_%d" % m, windows.blackmanharris(m, sym=False)))
        out.append(("flattop_%d" % m, windows.flattop(m, sym=True)))
        out.append(("kaiser10_%d" % m, windows.kaiser(m, 10.0, sym=True)))
        out.append(("kaiser3_%d" % m, windows.kaiser(m, 3.0, sym=True)))
        out.append(("gaussian4.25_%d" % m, windows.gaussian(m, (m - 1) / (2 * 4.25), sym=True)))
        out.append(("gaussian1_%d" % m, windows.gaussian(m, (m - 1) / 2.0, sym=True)))
    write("windows.txt", out)


# (name, order, cutoff, pass_zero, scipy window); symmetric windows, unit gain as the designer scales.
FIR_CASES = [
    ("low_hann_32", 32, 0.25, True, "hann"),
    ("high_hamming_32", 32, 0.4, False, "hamming"),
    ("band_blackman_40", 40, [0.1, 0.3], False, "blackman"),
    ("low_bh_64", 64, 0.3, True, "blackmanharris"),
    ("low_flattop_200", 200, 0.05, True, "flattop"),
    ("band_flattop_100", 100, [0.0227, 0.17], False, "flattop"),
    ("low_boxcar_20", 20, 0.5, True, "boxcar"),
]


def gen_fir1():
    out = []
    for name, order, cutoff, pass_zero, wnd in FIR_CASES:
        out.append((name, signal.firwin(order + 1, cutoff, window=wnd, pass_zero=pass_zero, scale=True)))
    write("fir1.txt", out)


def gen_interp():
    x = np.array([0.0, 0.7, 1.5, 2.0, 3.2, 4.0, 5.5, 6.0])
    y = np.array([1.0, 2.5, 2.5, 0.3, -1.0, -0.2, 3.0, 2.0])
    xq = np.concatenate([[-0.5, 0.0], np.linspace(0.1, 5.9, 30), [6.0, 6.4]])
    x4 = np.array([1.0, 2.0, 4.0, 7.0])
    y4 = np.array([0.0, 1.0, -2.0, 4.0])
    xq4 = np.linspace(0.0, 8.0, 17)
    out = [
        ("x", x), ("y", y), ("xq", xq),
        ("spline", interpolate.CubicSpline(x, y, bc_type="not-a-knot", extrapolate=True)(xq)),
        ("pchip", interpolate.PchipInterpolator(x, y, extrapolate=True)(xq)),
        ("x4", x4), ("y4", y4), ("xq4", xq4),
        ("spline4", interpolate.CubicSpline(x4, y4, bc_type="not-a-knot", extrapolate=True)(xq4)),
        ("pchip4", interpolate.PchipInterpolator(x4, y4, extrapolate=True)(xq4)),
    ]
    write("interp.txt", out)


def resample_ref(y, p, q):
    """Linear interpolation on the grid of spacing 1/p (the last segment extended), then every q-th point."""
    n = len(y)
    xq = np.arange(n * p) / p
    k = np.clip(np.floor(xq).astype(int), 0, n - 2)
    r = xq - k
    fine = (1 - r) * y[k] + r * y[k + 1]
    return fine[::q]


def gen_resample():
    rng = np.random.default_rng(7)
    y = rng.standard_normal(16)
    out = [("y", y)]
    for p, q in ((2, 1), (3, 2), (1, 3), (5, 4), (4, 4)):
        out.append(("p%d_q%d" % (p, q), resample_ref(y, p, q)))
    write("resample.txt", out)


def rat_ref(x):
    """Continued fraction with nearest-integer terms until within max(1e-6 |x|, eps(x))."""
    tol = max(1e-6 * abs(x), np.spacing(abs(x)))
    y = x
    n1, n2, d1, d2 = 1.0, 0.0, 0.0, 1.0
    while True:
        k = math.floor(y + 0.5) if y >= 0 else math.ceil(y - 0.5)
        num, den = k * n1 + n2, k * d1 + d2
        r = y - k
        if r == 0 or abs(num / den - x) <= tol:
            break
        y = 1.0 / r
        n2, n1, d2, d1 = n1, num, d1, den
    s = 1 if den > 0 else -1
    return num / s, abs(den)


def gen_rat():
    values = [0.5, -0.75, 1.0 / 3.0, math.pi, math.sqrt(2.0), math.e, 0.1, 2.5e-4, 3.2 / 7.68, 1e6 / 48e6,
              12.5e6 / 102.4e6, 0.6180339887, -2.71, 1.0, 0.0]
    out = [("x", values)]
    pq = [rat_ref(v) for v in values]
    out.append(("p", [a for a, _ in pq]))
    out.append(("q", [b for _, b in pq]))
    write("rat.txt", out)


def lattice_to_tf(k, v):
    """Direct form of the lattice-ladder: k = [k1..kN], v = [v0..vN] (natural order)."""
    a = np.array([1.0])
    b = np.array([1.0])
    bs = [b.copy()]
    for km in k:
        a_prev = np.concatenate([a, [0.0]])
        b_del = np.concatenate([[0.0], b])
        a, b = a_prev + km * b_del, km * a_prev + b_del
        bs.append(b.copy())
    num = np.zeros(len(k) + 1)
    for m, bm in enumerate(bs):
        num[:len(bm)] += v[m] * bm
    return num, a


def gen_iir():
    rng = np.random.default_rng(11)
    k = np.array([0.5, -0.3, 0.2])       # k1..k3
    v = np.array([0.8, -0.4, 0.25, 0.1])  # v0..v3
    x = rng.standard_normal(150)
    num, den = lattice_to_tf(k, v)
    y = signal.lfilter(num, den, x)
    t = len(k)
    ext = np.concatenate([x, x[-t:]])
    y_ext = signal.lfilter(num, den, ext)
    out = [("k_rev", k[::-1]), ("v_rev", v[::-1]), ("x", x), ("y", y), ("handle", y_ext[t:t + len(x)])]
    write("iir_lattice.txt", out)


if __name__ == "__main__":
    gen_windows()
    gen_fir1()
    gen_interp()
    gen_resample()
    gen_rat()
    gen_iir()

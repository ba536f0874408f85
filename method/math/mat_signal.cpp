// Block FIR and lattice IIR filtering, acoustic weighting and trace reduction.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "NE10.h"
#include "method/math/mat.h"

namespace {

constexpr uint32_t BLOCK = 64;

size_t frames_for(size_t samples) { return (samples + BLOCK - 1) / BLOCK; }

float* zeroed(size_t count) { return static_cast<float*>(std::calloc(count, sizeof(float))); }

}  // namespace

// The filter runs block by block straight over the caller's samples: a block is copied into the filter
// state before its outputs are written, and each output lands k samples behind the input that completes
// it, so writing back into s (d null) never overwrites a sample still to be read. Only the last, partial
// block and the zeros after the input go through a local buffer, so a call needs no copy of the samples:
// it allocates the filter state alone (taps + 63 floats) and shares nothing with other calls or threads.
// The state on the heap and the output block on the stack measured fastest: other placements (both on
// the stack, outputs written straight to d, the state kept per thread) ran 5 to 15 % slower.
void math_filter_fir_handle(float* s, uint32_t n, const float* c, uint32_t cn, float* d) {
  if (!s || n == 0) return;
  float* out = d ? d : s;
  if (!c || cn < 2) {
    std::memset(out, 0, sizeof(float) * n);
    return;
  }
  const size_t k = cn - 1;
  if (k > std::numeric_limits<ne10_uint16_t>::max()) return;
  const size_t state_n = k + BLOCK - 1;
  float* state = zeroed(state_n);
  if (!state) {
    std::printf("error: calloc dst failed\n");
    return;
  }
  struct state_release {
    float* p;
    ~state_release() { std::free(p); }
  } release{state};
  float filtered[BLOCK];
  ne10_fir_instance_f32_t fir;
  if (ne10_fir_init_float(&fir, static_cast<ne10_uint16_t>(k), const_cast<float*>(c), state, BLOCK) != NE10_OK)
    return;
  // Filter outputs k .. k + n - 1 are the samples asked for; the run covers the input and k zeros after it.
  const size_t frames = frames_for(n + k);
  float in[BLOCK];
  for (size_t f = 0; f < frames; ++f) {
    const size_t at = f * BLOCK;
    float* src = in;
    if (at + BLOCK <= n) {
      src = s + at;
    } else {
      const size_t have = at < n ? n - at : 0;
      if (have > 0) std::memcpy(in, s + at, sizeof(float) * have);
      std::memset(in + have, 0, sizeof(float) * (BLOCK - have));
    }
    ne10_fir_float(&fir, src, filtered, BLOCK);
    // Outputs at + j for j in [0, BLOCK) go to out[at + j - k] when that lies in [0, n).
    const size_t lo = at >= k ? 0 : k - at;
    const size_t hi = std::min<size_t>(BLOCK, n + k - at);
    if (lo < hi) std::memcpy(out + (at + lo - k), filtered + lo, sizeof(float) * (hi - lo));
  }
}

void math_filter_iir_f32(float* s, uint32_t n, const float* b, const float* a, uint16_t t, float* d) {
  if (!s || n == 0 || !a) return;
  float* out = d ? d : s;
  if (t == 0) {
    for (uint32_t i = 0; i < n; ++i) out[i] = a[0] * s[i];
    return;
  }
  if (!b) return;
  const size_t frames = frames_for(static_cast<size_t>(n) + t);
  float* in = zeroed(BLOCK * frames);
  float* filtered = zeroed(BLOCK * frames);
  float* state = zeroed(static_cast<size_t>(t) + BLOCK);
  if (in && filtered && state) {
    std::memcpy(in, s, sizeof(float) * n);
    // The run continues over a copy of the last t samples (all of them when there are fewer).
    const size_t tail = std::min<size_t>(t, n);
    std::memcpy(in + n, s + (n - tail), sizeof(float) * tail);
    ne10_iir_lattice_instance_f32_t iir;
    if (ne10_iir_lattice_init_float(&iir, t, const_cast<float*>(b), const_cast<float*>(a), state, BLOCK) ==
        NE10_OK) {
      for (size_t f = 0; f < frames; ++f)
        ne10_iir_lattice_float(&iir, in + f * BLOCK, filtered + f * BLOCK, BLOCK);
      std::memcpy(out, filtered + t, sizeof(float) * n);
    }
  }
  std::free(state);
  std::free(filtered);
  std::free(in);
}

double math_weight_RA(float f) {
  const double f2 = static_cast<double>(f) * f;
  return 148698928.24309 * f2 * f2 /
         ((f2 + 424.3187) * std::sqrt((f2 + 11589.0931) * (f2 + 544440.6705)) * (f2 + 148698928.24309));
}

double math_weight_RB(float f) {
  const double ff = f;
  const double f2 = ff * ff;
  return 148698928.24309 * f2 * ff / ((f2 + 424.3187) * std::sqrt(f2 + 25122.25) * (f2 + 148698928.24309));
}

double math_weight_RC(float f) {
  const double f2 = static_cast<double>(f) * f;
  return 148698928.24309 * f2 / ((f2 + 424.3187) * (f2 + 148698928.24309));
}

double math_weight_CCIR(float f) {
  const double ff = f;
  const double f2 = ff * ff;
  const double f3 = f2 * ff, f4 = f2 * f2, f5 = f4 * ff, f6 = f3 * f3;
  const double h1 = -4.737338981378363e-24 * f6 + 2.0438283336061252e-15 * f4 - 1.363894795463638e-7 * f2 + 1.0;
  const double h2 = 1.3066122574128241e-19 * f5 - 2.1181508875186556e-11 * f3 + 0.0005559488023498643 * ff;
  return 0.0001246332637532143 * ff / std::sqrt(h1 * h1 + h2 * h2);
}

namespace {

using weight_fn = double (*)(float);

// Curve function and normalisation gain of a weighting type; false for an unsupported type.
bool weight_of(uint8_t type, weight_fn* fn, double* gain) {
  switch (type) {
    case 0: *fn = math_weight_RA; break;
    case 1: *fn = math_weight_RB; break;
    case 2: *fn = math_weight_RC; break;
    case 3:
    case 4:
    case 5: *fn = math_weight_CCIR; break;
    default: return false;
  }
  if (type == 5) {
    *gain = 1.0;
  } else {
    *gain = 1.0 / (*fn)(type == 4 ? 2000.0f : 1000.0f);
  }
  return true;
}

// FFT length of the weighting filters: the smallest power of two not below n (0 when too large).
uint32_t weight_fft_len(uint32_t n) {
  const unsigned int e = mat::nextpow2(static_cast<unsigned int>(n));
  return e < 31 ? (1u << e) : 0u;
}

}  // namespace

float* math_weight_curve(uint32_t n, int fs, uint8_t type, uint32_t* c_n) {
  weight_fn fn = nullptr;
  double gain = 1.0;
  if (!weight_of(type, &fn, &gain)) return nullptr;
  const uint32_t len = weight_fft_len(n);
  if (len == 0) return nullptr;
  float* curve = mat::mem_req<float>(len);
  if (!curve) return nullptr;
  for (uint32_t i = 1; i < len / 2; ++i) {
    const float f = static_cast<float>(static_cast<double>(fs) * i / len);
    curve[i] = static_cast<float>(fn(f) * gain);
  }
  if (c_n) *c_n = len;
  return curve;
}

void math_weight_fil(const float* s, float* d, uint32_t n, const float* c, uint32_t c_n) {
  if (!s || !d || !c || n == 0) return;
  const uint32_t len = weight_fft_len(n);
  if (len == 0 || c_n != len) return;
  float* scratch = mat::mem_req<float>(2 * (len + 8));
  if (!scratch) return;
  std::memcpy(scratch, s, sizeof(float) * n);
  cf32_t* bins = mat::fft(scratch, len, nullptr);
  if (bins) {
    // 0 Hz and Nyquist stay as they are.
    for (uint32_t i = 1; i < len / 2; ++i) {
      bins[i].re *= c[i];
      bins[i].im *= c[i];
    }
    mat::ifft(bins, scratch, len);
    std::memcpy(d, scratch, sizeof(float) * n);
    std::free(bins);
  }
  std::free(scratch);
}

void math_weight_fil(const float* s, float* d, uint32_t n, int fs, uint8_t type) {
  uint32_t len = 0;
  float* curve = math_weight_curve(n, fs, type, &len);
  if (!curve) return;
  math_weight_fil(s, d, n, curve, len);
  std::free(curve);
}

namespace {

// One group of source points on its way to one destination point.
struct extract_group_t {
  double sum = 0.0;
  size_t count = 0;
  float hi = -std::numeric_limits<float>::infinity();
  float lo = std::numeric_limits<float>::infinity();
  float last = 0.0f;
  bool finite_seen = false;

  void add(float v) {
    if (std::isfinite(v)) finite_seen = true;
    sum += v;
    ++count;
    if (v > hi) hi = v;
    if (v < lo) lo = v;
    last = v;
  }
  float value(uint8_t opt) const {
    switch (opt) {
      case 1: return static_cast<float>(sum / static_cast<double>(count));
      case 2: return (hi + lo) / 2.0f;
      case 3: return hi;
      case 4: return lo;
      default: return last;
    }
  }
  // Whether a group cut short by the end of the source still has a value to give.
  bool usable_when_open(uint8_t opt) const {
    switch (opt) {
      case 1: return count > 0;
      case 2:
      case 3:
      case 4: return finite_seen;
      default: return true;
    }
  }
};

}  // namespace

ssize_t math_data_extract(const float* src, size_t s_n, float* des, size_t d_n, uint8_t opt) {
  if (s_n < d_n) return -22;
  if (d_n == 0) return 0;
  if (!src || !des) return -22;
  if (s_n == d_n) {
    std::memmove(des, src, sizeof(float) * s_n);
    return static_cast<ssize_t>(s_n);
  }
  const double step = static_cast<double>(s_n) / static_cast<double>(d_n);
  size_t written = 0;
  extract_group_t group;
  for (size_t i = 0; i < s_n && written < d_n; ++i) {
    group.add(src[i]);
    if (static_cast<double>(i + 1) >= static_cast<double>(written + 1) * step) {
      des[written++] = group.value(opt);
      group = extract_group_t();
    }
  }
  if (written < d_n) {
    if (opt != 1 && opt != 2 && opt != 3 && opt != 4) group.last = src[s_n - 1];
    if (group.usable_when_open(opt)) des[written++] = group.value(opt);
  }
  // Short by the last point only, and only when rounding left its group open with nothing finite in it (the
  // maximum, minimum or mid-range of points that all read minus infinity, i.e. no level): des[d_n - 1] then
  // keeps what it held and the caller gives it its value. The swept engine's trace carry-over is the
  // caller that meets it (a new range reaching past the old one ends its row in minus infinity) and sets
  // that point to minus infinity, what the group held: no level is lost. The demodulation traces sample or
  // take the maximum of powers, which are finite.
  if (written != d_n)
    std::fprintf(stderr, "[ERR] [%s() l: %d]: Err, des<%ld>, real<%ld>\r\n", __func__, __LINE__,
                 static_cast<long>(d_n), static_cast<long>(written));
  return static_cast<ssize_t>(written);
}

void test_complex_operator() {
  constexpr size_t N = 41943040;
  auto* a = static_cast<cf32_t*>(std::calloc(N, sizeof(cf32_t)));
  auto* b = static_cast<float*>(std::calloc(N, sizeof(float)));
  if (a && b) {
    for (size_t i = 0; i < N; ++i) {
      a[i] = cf32_t{static_cast<float>(i & 1023), 1.0f};
      b[i] = 0.5f;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < N; ++i) {
      a[i].re *= b[i];
      a[i].im *= b[i];
    }
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    std::printf("complex x real, %zu elements: %lld us\n", N, static_cast<long long>(us.count()));
  }
  std::free(b);
  std::free(a);
  std::exit(0);
}

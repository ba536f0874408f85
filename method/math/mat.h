// The program's numeric toolbox: FFTs (over Ne10), spectrum shifts, element-wise complex
// operations, statistics, convolution, FIR design, rational approximation, resampling and
// interpolation, and the plain filter, weighting and trace-reduction routines of the engines.
//
// Buffers belong to the caller and counts are trusted: every output must hold what the function
// writes. Memory handed out (mem_req, the pointer FFT forms given no output, math_weight_curve) comes
// from malloc and is released with free. No function keeps state between calls, apart from the FFT
// plans each thread keeps for the last few lengths it transformed (released when the thread ends).
//
// Inputs no caller passes, handled so that nothing crashes or reads past an array:
//   - a count of 0 (empty arrays) writes nothing: max/min return index 0 and leave the value
//     output alone, rms returns 0, sort/unwrap/fftshift/abs do nothing, conv returns 0;
//   - FFT length 0 writes nothing (the pointer forms return `des` as given); any other length,
//     odd ones included, is transformed exactly; a vector input shorter than n is zero-padded;
//   - nextpow2 of 0 (or of a double <= 0) is 0; mem_req(0) returns null;
//   - linspace with n == 1 writes the smaller end; interp1 with no table points gives NaN, with one
//     point that point's value; the spline needs 4 points and the PCHIP 3: with fewer, 3 points
//     fall back to PCHIP and 2 to linear;
//   - resample and downsample with a factor below 1 return 0 and write nothing;
//   - rat saturates values outside the int range.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "method/math/window.h"

template <typename T>
struct complex_t {
  T re;
  T im;
};
using cf32_t = complex_t<float>;
static_assert(sizeof(cf32_t) == 8, "cf32_t is an interleaved I/Q pair of floats");
static_assert(offsetof(cf32_t, re) == 0 && offsetof(cf32_t, im) == 4, "cf32_t: re first");

namespace mat {

// n zeroed elements from calloc (instances float, cf32_t, bool).
template <typename T>
T* mem_req(uint32_t n);

// Exponent ceil(log2 a) = ceil(ln a / ln 2) (instances unsigned long, unsigned int, double):
// 1000 gives 10.
template <typename T>
T nextpow2(T a);

float sign(float x);
// Normalised sinc: sin(pi x) / (pi x).
float sinc(float x);
// Nearest integer, halves away from zero.
double rt_roundd_snf(double u);

void abs(const std::vector<cf32_t>& in, std::vector<float>& out);
void abs(const cf32_t* in, float* out, size_t n);
void real(const cf32_t* in, uint32_t n, float* out);
void imag(const cf32_t* in, uint32_t n, float* out);
void complex(const float* re, const float* im, uint32_t n, cf32_t* out);
// out (rows x cols) = a (rows x inner) * b (inner x cols), row-major; b_rows is not consulted.
void mulmat(const float* a, uint32_t rows, uint32_t inner, const cf32_t* b, uint32_t b_rows, uint32_t cols,
            cf32_t* out);

// Index of the first strict maximum (minimum); NaN is never chosen. v receives the value.
uint32_t max(const float* x, uint32_t n, float* v = nullptr);
uint32_t min(const float* x, uint32_t n, float* v = nullptr);
// Index of the first element of largest magnitude.
uint32_t max(const cf32_t* x, uint32_t n, cf32_t* v = nullptr);
// Euclidean norm sqrt(sum x^2) (no division by the count).
float rms(const float* x, uint32_t n);
float rms(const cf32_t* x, uint32_t n);
// Stable bubble sort in place: 'A' ascending, any other character descending.
void sort(float* x, uint32_t n, char dir);
// Phase unwrapping, radians.
void unwrap(const float* in, float* out, size_t n);

// Forward DFTs, unscaled. The real forms write bins 0 .. n/2 only.
void fft(const std::vector<cf32_t>& in, std::vector<cf32_t>& out, uint32_t n);
void fft(const std::vector<float>& in, std::vector<cf32_t>& out, uint32_t n);
// Pointer forms: des null allocates n zeroed elements (free them); returns des.
cf32_t* fft(const cf32_t* src, uint32_t n, cf32_t* des = nullptr);
cf32_t* fft(const float* src, uint32_t n, cf32_t* des = nullptr);
// Inverse real DFT: bins 0 .. n/2 in, n samples out, divided by n.
void ifft(const cf32_t* bins, float* out, uint32_t n);
// Exchanges the two halves (instances float, cf32_t); odd n leaves the last element in place.
template <typename T>
void fftshift(T* x, uint32_t n);
// Rotates left by size/2.
template <typename T>
void fftshift(std::vector<T>& x);

// Full convolution of complex u with real taps v into w (nu + nv - 1 elements, wn not consulted).
uint32_t conv(const cf32_t* u, uint32_t nu, const float* v, uint32_t nv, cf32_t* w, uint32_t wn);
// Continued-fraction rational approximation p/q of x within max(1e-6 |x|, eps(x)).
void rat(double x, int& p, int& q);

namespace fil {
// Unnormalised sinc sin(x)/x.
double fir_sin(double x);
// Windowed-sinc FIR of order n (n + 1 taps into coeff). wn: edges as fractions of Nyquist;
// type 0 low-pass (wn[0]), 1 high-pass (wn[0]), 2 band-pass (wn[0], wn[1], either order).
void fir1(size_t n, const float* wn, int type, window::type_t wnd, float* coeff);
// Raised cosine (shape 'N') or root raised cosine (other shapes), span*sps + 1 taps of unit
// energy; returns the tap count, 0 for a null output or a span or sps below 1.
int rcosdesign(float beta, int span, int sps, char shape, float* taps);
// Rational resampling by p/q without anti-alias filter: linear interpolation on a grid of
// spacing 1/p, then every q-th point. y2 must hold y1_n * p elements; returns ceil(y1_n p / q).
uint32_t resample(const float* y1, uint32_t y1_n, int p, int q, float* y2);
// y2[i] = y1[phase mod n + i n]; y2 may be y1. Returns the count.
uint32_t downsample(const float* y1, uint32_t y1_n, uint32_t n, uint32_t phase, float* y2);
}  // namespace fil

namespace interpolation {
// n values from the smaller to the larger end; returns n (0 for a null output).
uint32_t linspace(float x1, float x2, uint32_t n, float* y);
// mtd 1 not-a-knot spline, 2 PCHIP, others linear; x1 ascending. Returns y2_n (0 for null y2).
uint32_t interp1(const float* x1, const float* y1, uint32_t y1_n, const float* x2, float* y2, uint32_t y2_n,
                 uint8_t mtd);
uint32_t interp1Linear(const float* x1, const float* y1, uint32_t y1_n, const float* x2, float* y2,
                       uint32_t y2_n);
uint32_t interp1SplineOrPCHIP(const float* x1, const float* y1, uint32_t y1_n, const float* x2, float* y2,
                              uint32_t y2_n, uint8_t spline);
// End slope of the PCHIP from the two end secants d1, d2 and widths h1, h2.
float exteriorSlope(float d1, float d2, float h1, float h2);
}  // namespace interpolation

}  // namespace mat

// Block FIR (blocks of 64) with the first cn - 1 coefficients in time-reversed order:
// d[i] = sum_j c[j] * s[i + 1 + j], zeros after the input. Writes n samples to d (s itself or an array
// apart from it), or back to s when d is null. cn < 2 writes n zeros (no taps); more than 65536
// coefficients write nothing. Allocates only the filter state (cn + 62 floats); safe from several threads.
void math_filter_fir_handle(float* s, uint32_t n, const float* c, uint32_t cn, float* d = nullptr);
// Lattice-ladder IIR of t stages: b the t reflection coefficients, a the t + 1 ladder
// coefficients (time-reversed order, see NE10_dsp.h). Output samples t .. t + n - 1 of the run over
// the n samples followed by the last t of them go to d (or s). t == 0 gives a[0] * s.
void math_filter_iir_f32(float* s, uint32_t n, const float* b, const float* a, uint16_t t, float* d = nullptr);

// Weighting curves, linear factors (not normalised); f in Hz.
double math_weight_RA(float f);
double math_weight_RB(float f);
double math_weight_RC(float f);
double math_weight_CCIR(float f);

// Weighting types: 0 A, 1 B, 2 C (normalised at 1 kHz), 3 ITU-R 468 normalised at 1 kHz, 4 at
// 2 kHz, 5 unnormalised; others: none.
// FFT-domain weighting of n samples at fs Hz; an unsupported type leaves d unwritten.
void math_weight_fil(const float* s, float* d, uint32_t n, int fs, uint8_t type);
// Same with a curve of c_n = 2^nextpow2(n) factors (bins); another length leaves d unwritten.
void math_weight_fil(const float* s, float* d, uint32_t n, const float* c, uint32_t c_n);
// The curve for n samples at fs Hz: 2^nextpow2(n) floats (free them), length to *c_n;
// null for an unsupported type (c_n untouched).
float* math_weight_curve(uint32_t n, int fs, uint8_t type, uint32_t* c_n = nullptr);

// Reduces s_n source points to d_n by groups: opt 1 average, 2 (max + min)/2, 3 maximum,
// 4 minimum, others the last sample of each group. Returns the count written, -22 when d_n > s_n
// or an array is null. d_n == 0 writes nothing and returns 0.
[[nodiscard]] ssize_t math_data_extract(const float* src, size_t s_n, float* des, size_t d_n, uint8_t opt);

// Timing self-test of complex-by-real multiplication; ends the process with status 0.
[[noreturn]] void test_complex_operator();

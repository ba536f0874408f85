// FFT windows and their correction factors.
//
// Every generator fills w[0 .. m) and returns its window's table entry with the amplitude (acf)
// and energy (ecf) correction factors of the generated window:
//   acf = m / sum(w),  ecf = sqrt(m) / sqrt(sum(w^2)).
// Bandwidths (ENBW, BW3dB) are in FFT bins.
//
// Inputs nobody passes today, handled so that nothing crashes:
//   - a type outside HANN .. GAUSSION is treated as RECT by get_attr and get_func;
//   - m == 1 gives the single value 1 (acf = ecf = 1); m == 0 or a null array writes nothing and
//     returns acf = ecf = 0.
#pragma once

#include <cstddef>
#include <cstdint>

template <typename T>
struct wnd_attr_t {
  T acf;    // amplitude correction factor
  T ecf;    // energy correction factor
  T ENBW;   // equivalent noise bandwidth, bins
  T BW3dB;  // 3 dB bandwidth, bins
  T BW6dB;  // 6 dB bandwidth, bins (not tabulated: 0)
  wnd_attr_t<T> (*func)(T* w, size_t m, T param);
};

namespace mat::window {

// A fixed underlying type: a stored or remote value outside the list is still a value the checks below can
// meet (and map to RECT), not an undefined one.
enum type_t : int {
  HANN = 0,
  HAMMING = 1,
  BLACKMAN = 2,
  BLACKMAN_HARRIS = 3,
  FLATTOP = 4,
  KAISER = 5,
  RECT = 6,
  GAUSSION = 7,
  WND_NUM = 8,
};

using func_f32_t = wnd_attr_t<float> (*)(float* w, size_t m, float param);

extern const wnd_attr_t<float> window_attrs_f32[WND_NUM];
extern const wnd_attr_t<double> window_attrs_f64[WND_NUM];

// Copy of the table entry (acf = ecf = 0); instances float and double.
template <typename T>
wnd_attr_t<T> get_attr(type_t type);

// The float generator of the type.
func_f32_t get_func(type_t type);

// Generators, instances float and double. The parameter is ignored except where noted.
template <typename T> wnd_attr_t<T> hanning(T* w, size_t m, T param);
template <typename T> wnd_attr_t<T> hamming(T* w, size_t m, T param);
template <typename T> wnd_attr_t<T> blackman(T* w, size_t m, T param);
// param > 0: periodic form (denominator m), otherwise symmetric (m - 1).
template <typename T> wnd_attr_t<T> blackman_harris(T* w, size_t m, T param);
template <typename T> wnd_attr_t<T> flattop(T* w, size_t m, T param);
// param: beta.
template <typename T> wnd_attr_t<T> kaiser(T* w, size_t m, T param);
template <typename T> wnd_attr_t<T> rect(T* w, size_t m, T param);
// param: alpha; sigma = (m - 1) / (2 alpha).
template <typename T> wnd_attr_t<T> gaussian(T* w, size_t m, T param);

}  // namespace mat::window

// FFT wrappers over Ne10: one plan per call, made and released here (the Ne10 layer shares the
// expensive part between calls).
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "NE10.h"
#include "method/math/mat.h"

namespace mat {

namespace {

static_assert(sizeof(ne10_fft_cpx_float32_t) == sizeof(cf32_t), "Ne10 complex and cf32_t share one layout");

// The transforms never write their input; Ne10's signatures just are not const.
ne10_fft_cpx_float32_t* ne10_cpx(const cf32_t* p) {
  return reinterpret_cast<ne10_fft_cpx_float32_t*>(const_cast<cf32_t*>(p));
}

bool length_ok(uint32_t n) { return n >= 1 && n <= static_cast<uint32_t>(INT32_MAX); }

void fft_c2c(const cf32_t* in, cf32_t* out, uint32_t n) {
  ne10_fft_cfg_float32_t cfg = ne10_fft_alloc_c2c_float32(static_cast<ne10_int32_t>(n));
  if (!cfg) return;
  ne10_fft_c2c_1d_float32(ne10_cpx(out), ne10_cpx(in), cfg, 0);
  std::free(cfg);
}

void fft_r2c(const float* in, cf32_t* out, uint32_t n) {
  ne10_fft_r2c_cfg_float32_t cfg = ne10_fft_alloc_r2c_float32(static_cast<ne10_int32_t>(n));
  if (!cfg) return;
  ne10_fft_r2c_1d_float32(ne10_cpx(out), const_cast<float*>(in), cfg);
  std::free(cfg);
}

}  // namespace

void fft(const std::vector<cf32_t>& in, std::vector<cf32_t>& out, uint32_t n) {
  if (&in != &out && in.size() >= n) {
    out.resize(n);
    if (length_ok(n)) fft_c2c(in.data(), out.data(), n);
    return;
  }
  std::vector<cf32_t> padded(n, cf32_t{0.0f, 0.0f});
  std::copy(in.begin(), in.begin() + std::min<size_t>(in.size(), n), padded.begin());
  out.resize(n);
  if (length_ok(n)) fft_c2c(padded.data(), out.data(), n);
}

void fft(const std::vector<float>& in, std::vector<cf32_t>& out, uint32_t n) {
  out.resize(n);
  if (!length_ok(n)) return;
  if (in.size() >= n) {
    fft_r2c(in.data(), out.data(), n);
    return;
  }
  std::vector<float> padded(n, 0.0f);
  std::copy(in.begin(), in.end(), padded.begin());
  fft_r2c(padded.data(), out.data(), n);
}

cf32_t* fft(const cf32_t* src, uint32_t n, cf32_t* des) {
  if (!src || !length_ok(n)) return des;
  if (!des) des = mem_req<cf32_t>(n);
  if (!des) return nullptr;
  fft_c2c(src, des, n);
  return des;
}

cf32_t* fft(const float* src, uint32_t n, cf32_t* des) {
  if (!src || !length_ok(n) || n > UINT32_MAX / 2 - 8) return des;
  // Zero-filled scratch of 2 (n + 8) floats: room for an in-place transform of the same length.
  float* scratch = mem_req<float>(2 * (n + 8));
  if (!scratch) return des;
  std::memcpy(scratch, src, sizeof(float) * n);
  if (!des) des = mem_req<cf32_t>(n);
  if (des) fft_r2c(scratch, des, n);
  std::free(scratch);
  return des;
}

void ifft(const cf32_t* bins, float* out, uint32_t n) {
  if (!bins || !out || !length_ok(n)) return;
  ne10_fft_r2c_cfg_float32_t cfg = ne10_fft_alloc_r2c_float32(static_cast<ne10_int32_t>(n));
  if (!cfg) return;
  ne10_fft_c2r_1d_float32(out, ne10_cpx(bins), cfg);
  std::free(cfg);
}

}  // namespace mat

// FFT wrappers over Ne10. Each thread keeps the plans of the power-of-two lengths it has used for its
// whole life: a plan made and released per call cost a malloc and a free every transform (about 15 ns,
// 1.5 % of a 1024-point transform over FFTW), and with the ARM library a plan is far dearer still (it
// computes its twiddles and holds a scratch buffer, which is also why plans are not shared between
// threads). Other lengths, which the instrument does not use, get a plan per call.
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

// The plans one thread keeps, by log2 of the length; released when the thread ends.
constexpr int PLAN_SLOTS = 31;
struct thread_plans_t {
  ne10_fft_cfg_float32_t c2c[PLAN_SLOTS] = {};
  ne10_fft_r2c_cfg_float32_t r2c[PLAN_SLOTS] = {};
  ~thread_plans_t() {
    for (auto* p : c2c) ne10_fft_destroy_c2c_float32(p);
    for (auto* p : r2c) ne10_fft_destroy_r2c_float32(p);
  }
};
thread_local thread_plans_t plans;

int plan_slot(uint32_t n) { return (n & (n - 1)) == 0 ? __builtin_ctz(n) : -1; }

// A plan of length n for the transform: the thread's kept one, or a fresh one the caller releases
// (*kept false). Null when out of memory.
template <typename cfg_t>
cfg_t get_plan(cfg_t (&slots)[PLAN_SLOTS], cfg_t (*alloc)(ne10_int32_t), uint32_t n, bool* kept) {
  const int s = plan_slot(n);
  *kept = s >= 0;
  if (s < 0) return alloc(static_cast<ne10_int32_t>(n));
  if (slots[s] == nullptr) slots[s] = alloc(static_cast<ne10_int32_t>(n));
  return slots[s];
}

void fft_c2c(const cf32_t* in, cf32_t* out, uint32_t n) {
  bool kept = false;
  ne10_fft_cfg_float32_t cfg = get_plan(plans.c2c, ne10_fft_alloc_c2c_float32, n, &kept);
  if (!cfg) return;
  ne10_fft_c2c_1d_float32(ne10_cpx(out), ne10_cpx(in), cfg, 0);
  if (!kept) ne10_fft_destroy_c2c_float32(cfg);
}

void fft_r2c(const float* in, cf32_t* out, uint32_t n) {
  bool kept = false;
  ne10_fft_r2c_cfg_float32_t cfg = get_plan(plans.r2c, ne10_fft_alloc_r2c_float32, n, &kept);
  if (!cfg) return;
  ne10_fft_r2c_1d_float32(ne10_cpx(out), const_cast<float*>(in), cfg);
  if (!kept) ne10_fft_destroy_r2c_float32(cfg);
}

void fft_c2r(const cf32_t* bins, float* out, uint32_t n) {
  bool kept = false;
  ne10_fft_r2c_cfg_float32_t cfg = get_plan(plans.r2c, ne10_fft_alloc_r2c_float32, n, &kept);
  if (!cfg) return;
  ne10_fft_c2r_1d_float32(out, ne10_cpx(bins), cfg);
  if (!kept) ne10_fft_destroy_r2c_float32(cfg);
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
  fft_c2r(bins, out, n);
}

}  // namespace mat

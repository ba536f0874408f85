// FFT wrappers over Ne10. Each thread keeps the plans of the last few lengths it transformed (a plan
// made and released per call cost a malloc, a free and the record's checks, 1 to 5 % of a 256- to
// 2048-point transform over FFTW; with the ARM library a plan is dearer still, as it computes its twiddles
// and holds a scratch buffer, which is also why plans are not shared between threads). The cache is
// bounded: PLAN_SLOTS plans per kind and thread, the oldest replaced by a new length, all released when
// the thread ends.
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

// Plans kept per kind and thread: the engines use one or two lengths per thread at a time.
constexpr uint32_t PLAN_SLOTS = 4;

template <typename cfg_t>
struct plan_slots_t {
  uint32_t n[PLAN_SLOTS];  // the length of each kept plan, beside it so that a look-up reads one line
  cfg_t cfg[PLAN_SLOTS];
  uint32_t next;  // the slot a new length takes
};

// Trivially destructible, so that it stays valid until the thread is gone: once the releaser below has run
// (the thread is ending), transforms that still come make and release a plan per call.
struct thread_plans_t {
  plan_slots_t<ne10_fft_cfg_float32_t> c2c;
  plan_slots_t<ne10_fft_r2c_cfg_float32_t> r2c;
  bool armed;   // the releaser is registered for this thread
  bool closed;  // the releaser has run
};
thread_local thread_plans_t plans;

template <typename cfg_t>
void release_all(plan_slots_t<cfg_t>& s, void (*destroy)(cfg_t)) {
  for (cfg_t& c : s.cfg) {
    if (c) destroy(c);
    c = nullptr;
  }
}

// Releases the thread's plans when the thread ends (or, for the main thread, at exit).
struct thread_plans_release_t {
  ~thread_plans_release_t() {
    plans.closed = true;
    release_all(plans.c2c, ne10_fft_destroy_c2c_float32);
    release_all(plans.r2c, ne10_fft_destroy_r2c_float32);
  }
};
thread_local thread_plans_release_t plans_release;

// The thread's plan of length n, made on first use; null when out of memory or when the thread is ending
// (then the caller makes its own).
template <typename cfg_t>
inline cfg_t kept_plan(plan_slots_t<cfg_t>& s, cfg_t (*alloc)(ne10_int32_t), void (*destroy)(cfg_t), uint32_t n) {
  for (uint32_t i = 0; i < PLAN_SLOTS; ++i)
    if (s.n[i] == n && s.cfg[i]) return s.cfg[i];
  if (plans.closed) return nullptr;
  if (!plans.armed) {
    (void)&plans_release;  // constructs this thread's releaser, which registers its destructor
    plans.armed = true;
  }
  cfg_t c = alloc(static_cast<ne10_int32_t>(n));
  if (!c) return nullptr;
  const uint32_t i = s.next;
  s.next = (i + 1) % PLAN_SLOTS;
  if (s.cfg[i]) destroy(s.cfg[i]);
  s.cfg[i] = c;
  s.n[i] = n;
  return c;
}

// Runs fn with a plan of length n: the thread's kept one, or one made and released around the call.
template <typename cfg_t, typename fn_t>
inline void with_plan(plan_slots_t<cfg_t>& s, cfg_t (*alloc)(ne10_int32_t), void (*destroy)(cfg_t), uint32_t n,
               fn_t fn) {
  if (cfg_t kept = kept_plan(s, alloc, destroy, n)) {
    fn(kept);
    return;
  }
  cfg_t own = alloc(static_cast<ne10_int32_t>(n));
  if (!own) return;
  fn(own);
  destroy(own);
}

void fft_c2c(const cf32_t* in, cf32_t* out, uint32_t n) {
  with_plan(plans.c2c, ne10_fft_alloc_c2c_float32, ne10_fft_destroy_c2c_float32, n, [&](ne10_fft_cfg_float32_t cfg) {
    ne10_fft_c2c_1d_float32(ne10_cpx(out), ne10_cpx(in), cfg, 0);
  });
}

void fft_r2c(const float* in, cf32_t* out, uint32_t n) {
  with_plan(plans.r2c, ne10_fft_alloc_r2c_float32, ne10_fft_destroy_r2c_float32, n,
            [&](ne10_fft_r2c_cfg_float32_t cfg) { ne10_fft_r2c_1d_float32(ne10_cpx(out), const_cast<float*>(in), cfg); });
}

void fft_c2r(const cf32_t* bins, float* out, uint32_t n) {
  with_plan(plans.r2c, ne10_fft_alloc_r2c_float32, ne10_fft_destroy_r2c_float32, n,
            [&](ne10_fft_r2c_cfg_float32_t cfg) { ne10_fft_c2r_1d_float32(out, ne10_cpx(bins), cfg); });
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

// Ne10 FFT plans over FFTW3 (single precision).
//
// An Ne10 plan here is a small malloc'ed record pointing at a per-length set of FFTW plans that
// lives for the whole process. The sets and their FFTW plans are made on first use, under one lock,
// because the FFTW planner is not thread-safe; finding them afterwards takes no lock, and running a
// plan (fftwf_execute_dft and its relatives on new arrays) is thread-safe and needs none either. FFTW plans are tied to the alignment and the in-place
// or out-of-place use of the arrays they were made for, so each length keeps one plan per
// direction, placement and alignment.
#include "NE10.h"

#include <fftw3.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

enum plan_kind_t : int32_t { KIND_C2C = 1, KIND_R2C = 2 };

// Variant index: bit 0 = arrays not SIMD-aligned, bit 1 = in place, bit 2 = inverse direction.
constexpr int VAR_UNALIGNED = 1;
constexpr int VAR_IN_PLACE = 2;
constexpr int VAR_INVERSE = 4;
constexpr int VAR_COUNT = 8;

// Planning effort. Measured plans run 10 to 35 % faster at 8192 to 65536 points but take 0.3 to
// 2 s to make per length and variant, a stall the engines would show whenever a new length comes
// up (the analog demodulator's FFT length follows the RBW); estimated plans take milliseconds.
constexpr unsigned PLAN_EFFORT = FFTW_ESTIMATE;

struct plan_set_t {
  int32_t kind;
  int32_t nfft;
  std::atomic<fftwf_plan> plans[VAR_COUNT];
  plan_set_t* next;  // the next set of a length other than a power of two; fixed once published
};

std::mutex& planner_lock() {
  static std::mutex m;
  return m;
}

// The sets are found without a lock: a plan is made and released for every transform, so a locked
// look-up would cost as much as a short transform itself. A set is published once, complete, by a
// release store under planner_lock() and never changed or released afterwards (plans handed out may be
// in use by other threads at any time), so a reader that sees its pointer sees all of it.
// Powers of two, the lengths the instrument uses, have a slot each; other lengths form a list.
constexpr int POW2_SLOTS = 31;  // 2^0 .. 2^30
std::atomic<plan_set_t*> pow2_sets[2][POW2_SLOTS];
std::atomic<plan_set_t*> other_sets{nullptr};

int pow2_index(int32_t nfft) {
  const uint32_t n = static_cast<uint32_t>(nfft);
  if ((n & (n - 1)) != 0) return -1;
  return __builtin_ctz(n);
}

plan_set_t* list_find(plan_set_t* head, int32_t kind, int32_t nfft) {
  for (plan_set_t* p = head; p; p = p->next)
    if (p->kind == kind && p->nfft == nfft) return p;
  return nullptr;
}

// The shared set of a length (nfft >= 1), made on first use; null when out of memory.
plan_set_t* plan_set_get(int32_t kind, int32_t nfft) {
  const int slot = pow2_index(nfft);
  std::atomic<plan_set_t*>& head = slot >= 0 ? pow2_sets[kind - 1][slot] : other_sets;
  plan_set_t* set = head.load(std::memory_order_acquire);
  if (slot >= 0 ? set != nullptr : (set = list_find(set, kind, nfft)) != nullptr) return set;

  std::lock_guard<std::mutex> guard(planner_lock());
  plan_set_t* first = head.load(std::memory_order_relaxed);
  if (slot >= 0 && first) return first;
  if (slot < 0 && (set = list_find(first, kind, nfft)) != nullptr) return set;
  set = new (std::nothrow) plan_set_t;
  if (!set) return nullptr;
  set->kind = kind;
  set->nfft = nfft;
  for (auto& p : set->plans) p.store(nullptr, std::memory_order_relaxed);
  set->next = slot >= 0 ? nullptr : first;
  head.store(set, std::memory_order_release);
  return set;
}

// Makes the FFTW plan of one variant on scratch arrays (the planner writes into its arrays while
// it measures). Called with planner_lock() held.
fftwf_plan plan_make(const plan_set_t& set, int var) {
  const int n = set.nfft;
  const bool in_place = var & VAR_IN_PLACE;
  const bool inverse = var & VAR_INVERSE;
  unsigned flags = PLAN_EFFORT;
  if (var & VAR_UNALIGNED) flags |= FFTW_UNALIGNED;

  // Complex elements of each side: c2c uses n on both sides, a real plan n/2 + 1 complex bins
  // (the real side of an in-place real plan is padded to the same size).
  const size_t bins = (set.kind == KIND_C2C) ? static_cast<size_t>(n) : static_cast<size_t>(n) / 2 + 1;
  auto* a = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
  auto* b = in_place ? a : static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
  if (!a || !b) {
    fftwf_free(a);
    if (b != a) fftwf_free(b);
    return nullptr;
  }
  fftwf_plan p = nullptr;
  if (set.kind == KIND_C2C) {
    p = fftwf_plan_dft_1d(n, a, b, inverse ? FFTW_BACKWARD : FFTW_FORWARD, flags);
  } else if (!inverse) {
    p = fftwf_plan_dft_r2c_1d(n, reinterpret_cast<float*>(a), b, flags);
  } else {
    // The inverse real transform must not destroy the caller's bins.
    p = fftwf_plan_dft_c2r_1d(n, a, reinterpret_cast<float*>(b), flags | (in_place ? 0 : FFTW_PRESERVE_INPUT));
  }
  if (b != a) fftwf_free(b);
  fftwf_free(a);
  return p;
}

// The address bits FFTW looks at when it tells SIMD-aligned arrays from others, found once by asking it
// about the float offsets of a 64-byte boundary (the widest alignment any of its SIMD builds wants), so
// that a transform tests the bits itself instead of making two library calls.
uintptr_t fftw_alignment_mask() {
  alignas(64) static float probe[32];
  uintptr_t mask = 63;
  for (int k = 1; k < 16; ++k)
    if (fftwf_alignment_of(probe + k) == 0) {
      mask = sizeof(float) * static_cast<uintptr_t>(k) - 1;
      break;
    }
  return mask;
}

// The variant's plan made under the planner's lock, kept for the process. Out of line: the transforms
// meet it once per length and variant.
__attribute__((noinline)) fftwf_plan plan_make_shared(plan_set_t* set, int var) {
  std::lock_guard<std::mutex> guard(planner_lock());
  fftwf_plan p = set->plans[var].load(std::memory_order_relaxed);
  if (!p) {
    p = plan_make(*set, var);
    set->plans[var].store(p, std::memory_order_release);
  }
  return p;
}

// The plan for a transform of these arrays: a few instructions when it exists, which is every call but the
// first of a length and variant.
inline fftwf_plan plan_get(plan_set_t* set, const void* in, const void* out, bool inverse) {
  static const uintptr_t mask = fftw_alignment_mask();  // made on first use: safe from static constructors
  const uintptr_t bits = reinterpret_cast<uintptr_t>(in) | reinterpret_cast<uintptr_t>(out);
  const int var = (inverse ? VAR_INVERSE : 0) | (in == out ? VAR_IN_PLACE : 0) |
                  ((bits & mask) != 0 ? VAR_UNALIGNED : 0);
  fftwf_plan p = set->plans[var].load(std::memory_order_acquire);
  return p ? p : plan_make_shared(set, var);
}

template <typename cfg_t>
cfg_t* cfg_alloc(int32_t kind, ne10_int32_t nfft) {
  if (nfft < 1) return nullptr;
  plan_set_t* set = plan_set_get(kind, nfft);
  if (!set) return nullptr;
  auto* cfg = static_cast<cfg_t*>(std::malloc(sizeof(cfg_t)));
  if (!cfg) return nullptr;
  cfg->nfft = nfft;
  cfg->is_forward_scaled = 0;
  cfg->is_backward_scaled = 1;
  cfg->impl = set;
  return cfg;
}

void scale(float* x, size_t count, ne10_int32_t nfft) {
  const float k = 1.0f / static_cast<float>(nfft);
  for (size_t i = 0; i < count; ++i) x[i] *= k;
}

// The plan set also records its kind, so a record of the wrong kind cast to the other type is refused.
template <typename cfg_t>
plan_set_t* cfg_plans(const cfg_t* cfg, int32_t kind) {
  if (!cfg || cfg->nfft < 1 || !cfg->impl) return nullptr;
  auto* set = static_cast<plan_set_t*>(cfg->impl);
  return (set->kind == kind && set->nfft == cfg->nfft) ? set : nullptr;
}

}  // namespace

extern "C" {

ne10_result_t ne10_init(void) { return NE10_OK; }

ne10_fft_cfg_float32_t ne10_fft_alloc_c2c_float32(ne10_int32_t nfft) {
  return cfg_alloc<ne10_fft_state_float32_t>(KIND_C2C, nfft);
}

void ne10_fft_c2c_1d_float32(ne10_fft_cpx_float32_t* fout, ne10_fft_cpx_float32_t* fin,
                             ne10_fft_cfg_float32_t cfg, ne10_int32_t inverse_fft) {
  plan_set_t* set = cfg_plans(cfg, KIND_C2C);
  if (!set || !fout || !fin) return;
  const bool inverse = inverse_fft != 0;
  fftwf_plan p = plan_get(set, fin, fout, inverse);
  if (!p) return;
  fftwf_execute_dft(p, reinterpret_cast<fftwf_complex*>(fin), reinterpret_cast<fftwf_complex*>(fout));
  if (inverse) scale(reinterpret_cast<float*>(fout), 2 * static_cast<size_t>(cfg->nfft), cfg->nfft);
}

void ne10_fft_destroy_c2c_float32(ne10_fft_cfg_float32_t cfg) { std::free(cfg); }

ne10_fft_r2c_cfg_float32_t ne10_fft_alloc_r2c_float32(ne10_int32_t nfft) {
  return cfg_alloc<ne10_fft_r2c_state_float32_t>(KIND_R2C, nfft);
}

void ne10_fft_r2c_1d_float32(ne10_fft_cpx_float32_t* fout, ne10_float32_t* fin, ne10_fft_r2c_cfg_float32_t cfg) {
  plan_set_t* set = cfg_plans(cfg, KIND_R2C);
  if (!set || !fout || !fin) return;
  fftwf_plan p = plan_get(set, fin, fout, false);
  if (!p) return;
  fftwf_execute_dft_r2c(p, fin, reinterpret_cast<fftwf_complex*>(fout));
}

void ne10_fft_c2r_1d_float32(ne10_float32_t* fout, ne10_fft_cpx_float32_t* fin, ne10_fft_r2c_cfg_float32_t cfg) {
  plan_set_t* set = cfg_plans(cfg, KIND_R2C);
  if (!set || !fout || !fin) return;
  fftwf_plan p = plan_get(set, fin, fout, true);
  if (!p) return;
  fftwf_execute_dft_c2r(p, reinterpret_cast<fftwf_complex*>(fin), fout);
  scale(fout, static_cast<size_t>(cfg->nfft), cfg->nfft);
}

void ne10_fft_destroy_r2c_float32(ne10_fft_r2c_cfg_float32_t cfg) { std::free(cfg); }

}  // extern "C"

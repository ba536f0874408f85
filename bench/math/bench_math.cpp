// FFTs through the Ne10 layer (plan made, run and freed per call) and through the library's wrappers (plans
// kept per thread) against a plan made once and run directly with FFTW, also side by side in one benchmark;
// the block FIR on a 40001-point trace.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <malloc.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "NE10.h"
#include "method/math/mat.h"

namespace {

template <typename T>
struct fftw_buf {
  explicit fftw_buf(size_t n) : p(static_cast<T*>(fftwf_malloc(sizeof(T) * n))), n(n) {}
  ~fftw_buf() { fftwf_free(p); }
  T* p;
  size_t n;
};

void fill(float* x, size_t n) {
  std::mt19937 gen(1);
  std::normal_distribution<float> d;
  for (size_t i = 0; i < n; ++i) x[i] = d(gen);
}

void BM_ne10_r2c(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  fftw_buf<float> in(n);
  fftw_buf<ne10_fft_cpx_float32_t> out(n / 2 + 1);
  fill(in.p, n);
  for (auto _ : st) {
    ne10_fft_r2c_cfg_float32_t cfg = ne10_fft_alloc_r2c_float32(n);
    ne10_fft_r2c_1d_float32(out.p, in.p, cfg);
    std::free(cfg);
    benchmark::DoNotOptimize(out.p);
  }
}

void BM_fftw_r2c(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  fftw_buf<float> in(n);
  fftw_buf<fftwf_complex> out(n / 2 + 1);
  fftwf_plan p = fftwf_plan_dft_r2c_1d(n, in.p, out.p, FFTW_ESTIMATE);
  fill(in.p, n);
  for (auto _ : st) {
    fftwf_execute_dft_r2c(p, in.p, out.p);
    benchmark::DoNotOptimize(out.p);
  }
  fftwf_destroy_plan(p);
}

void BM_ne10_c2c(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  fftw_buf<ne10_fft_cpx_float32_t> in(n), out(n);
  fill(reinterpret_cast<float*>(in.p), 2 * n);
  for (auto _ : st) {
    ne10_fft_cfg_float32_t cfg = ne10_fft_alloc_c2c_float32(n);
    ne10_fft_c2c_1d_float32(out.p, in.p, cfg, 0);
    std::free(cfg);
    benchmark::DoNotOptimize(out.p);
  }
}

void BM_fftw_c2c(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  fftw_buf<fftwf_complex> in(n), out(n);
  fftwf_plan p = fftwf_plan_dft_1d(n, in.p, out.p, FFTW_FORWARD, FFTW_ESTIMATE);
  fill(reinterpret_cast<float*>(in.p), 2 * n);
  for (auto _ : st) {
    fftwf_execute_dft(p, in.p, out.p);
    benchmark::DoNotOptimize(out.p);
  }
  fftwf_destroy_plan(p);
}

// The inverse real transform includes the division by n, which plain FFTW leaves to the caller.
void BM_ne10_c2r(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  fftw_buf<ne10_fft_cpx_float32_t> in(n / 2 + 1);
  fftw_buf<float> out(n);
  fill(reinterpret_cast<float*>(in.p), n + 2);
  for (auto _ : st) {
    ne10_fft_r2c_cfg_float32_t cfg = ne10_fft_alloc_r2c_float32(n);
    ne10_fft_c2r_1d_float32(out.p, in.p, cfg);
    std::free(cfg);
    benchmark::DoNotOptimize(out.p);
  }
}

void BM_fftw_c2r_scaled(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  fftw_buf<fftwf_complex> in(n / 2 + 1);
  fftw_buf<float> out(n);
  fftwf_plan p = fftwf_plan_dft_c2r_1d(n, in.p, out.p, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
  fill(reinterpret_cast<float*>(in.p), n + 2);
  for (auto _ : st) {
    fftwf_execute_dft_c2r(p, in.p, out.p);
    const float k = 1.0f / n;
    for (int i = 0; i < n; ++i) out.p[i] *= k;
    benchmark::DoNotOptimize(out.p);
  }
  fftwf_destroy_plan(p);
}

// The library wrapper on ordinary (malloc) buffers: scratch copy, plan, transform, release.
void BM_mat_fft_real(benchmark::State& st) {
  const uint32_t n = static_cast<uint32_t>(st.range(0));
  std::vector<float> in(n);
  std::vector<cf32_t> out(n);
  fill(in.data(), n);
  for (auto _ : st) {
    mat::fft(in.data(), n, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_mat_fft_complex(benchmark::State& st) {
  const uint32_t n = static_cast<uint32_t>(st.range(0));
  std::vector<cf32_t> in(n), out(n);
  fill(reinterpret_cast<float*>(in.data()), 2 * n);
  for (auto _ : st) {
    mat::fft(in.data(), n, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_fir_handle(benchmark::State& st) {
  const uint32_t n = 40001;
  const uint32_t cn = static_cast<uint32_t>(st.range(0));
  std::vector<float> x(n), y(n), c(cn);
  fill(x.data(), n);
  const float wn[] = {0.1f};
  mat::fil::fir1(cn - 1, wn, 0, mat::window::FLATTOP, c.data());
  for (auto _ : st) {
    math_filter_fir_handle(x.data(), n, c.data(), cn, y.data());
    benchmark::DoNotOptimize(y.data());
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * n);
}

// One call as an engine makes it now and then between other work: the heap's unused memory handed back
// to the system before each call (not timed), so whatever the call allocates comes fresh from it.
void BM_fir_handle_fresh_heap(benchmark::State& st) {
  const uint32_t n = 40001;
  const uint32_t cn = static_cast<uint32_t>(st.range(0));
  std::vector<float> x(n), y(n), c(cn);
  fill(x.data(), n);
  const float wn[] = {0.1f};
  mat::fil::fir1(cn - 1, wn, 0, mat::window::FLATTOP, c.data());
  for (auto _ : st) {
    st.PauseTiming();
    malloc_trim(0);
    st.ResumeTiming();
    math_filter_fir_handle(x.data(), n, c.data(), cn, y.data());
    benchmark::DoNotOptimize(y.data());
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * n);
}

double thread_cpu_ns() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// The Ne10 layer and FFTW direct on the same arrays, in alternating batches of calls (32768 points or
// more a batch) inside one benchmark, so that a loaded machine's changing speed falls on both alike;
// each batch is timed in the thread's CPU time, which leaves out the time other programs take the CPU. Reports each one's time per
// call and their ratio (Ne10 over FFTW); argument 0: the transform (0 r2c, 1 c2c, 2 c2r), 1: the length,
// 2: 0 for the Ne10 plan kept, 1 for a plan made and freed per call, 2 for the library's wrappers (mat::fft
// and mat::ifft with the plans they keep per thread; the real forward transform in its vector form, on vectors
// that FFTW direct then also runs on), 3 for a second FFTW plan of the same transform made on other
// arrays and run directly on these: how far two FFTW plans of one transform differ, the floor of what the
// ratio resolves.
void BM_ne10_over_fftw(benchmark::State& st) {
  const int kind = static_cast<int>(st.range(0));
  const int n = static_cast<int>(st.range(1));
  fftw_buf<float> real(n);
  fftw_buf<ne10_fft_cpx_float32_t> cin(n), cout(n);
  fill(real.p, n);
  fill(reinterpret_cast<float*>(cin.p), 2 * n);
  auto* fin = reinterpret_cast<fftwf_complex*>(cin.p);
  auto* fout = reinterpret_cast<fftwf_complex*>(cout.p);
  ne10_fft_cfg_float32_t c2c = ne10_fft_alloc_c2c_float32(n);
  ne10_fft_r2c_cfg_float32_t r2c = ne10_fft_alloc_r2c_float32(n);
  fftwf_plan p = kind == 0   ? fftwf_plan_dft_r2c_1d(n, real.p, fout, FFTW_ESTIMATE)
                 : kind == 1 ? fftwf_plan_dft_1d(n, fin, fout, FFTW_FORWARD, FFTW_ESTIMATE)
                             : fftwf_plan_dft_c2r_1d(n, fin, real.p, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
  const bool per_call = st.range(2) == 1;
  const bool wrappers = st.range(2) == 2;
  const bool second_plan = st.range(2) == 3;
  fftw_buf<float> other_real(n);
  fftw_buf<ne10_fft_cpx_float32_t> other_in(n), other_out(n);
  auto* oin = reinterpret_cast<fftwf_complex*>(other_in.p);
  auto* oout = reinterpret_cast<fftwf_complex*>(other_out.p);
  fftwf_plan q = kind == 0   ? fftwf_plan_dft_r2c_1d(n, other_real.p, oout, FFTW_ESTIMATE)
                 : kind == 1 ? fftwf_plan_dft_1d(n, oin, oout, FFTW_FORWARD, FFTW_ESTIMATE)
                             : fftwf_plan_dft_c2r_1d(n, oin, other_real.p, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
  std::vector<float> real_vec(real.p, real.p + n);  // the vector form of the real transform
  std::vector<cf32_t> bins_vec;
  auto ne10 = [&] {
    if (second_plan) {
      if (kind == 0) fftwf_execute_dft_r2c(q, real.p, fout);
      if (kind == 1) fftwf_execute_dft(q, fin, fout);
      if (kind == 2) {
        fftwf_execute_dft_c2r(q, fin, real.p);
        const float k = 1.0f / n;
        for (int i = 0; i < n; ++i) real.p[i] *= k;
      }
      return;
    }
    if (wrappers) {
      if (kind == 0) mat::fft(real_vec, bins_vec, n);
      if (kind == 1) mat::fft(reinterpret_cast<const cf32_t*>(cin.p), n, reinterpret_cast<cf32_t*>(cout.p));
      if (kind == 2) mat::ifft(reinterpret_cast<const cf32_t*>(cin.p), real.p, n);
      return;
    }
    if (per_call) {
      if (kind == 1) {
        ne10_fft_cfg_float32_t cfg = ne10_fft_alloc_c2c_float32(n);
        ne10_fft_c2c_1d_float32(cout.p, cin.p, cfg, 0);
        std::free(cfg);
      } else {
        ne10_fft_r2c_cfg_float32_t cfg = ne10_fft_alloc_r2c_float32(n);
        if (kind == 0) ne10_fft_r2c_1d_float32(cout.p, real.p, cfg);
        if (kind == 2) ne10_fft_c2r_1d_float32(real.p, cin.p, cfg);
        std::free(cfg);
      }
      return;
    }
    if (kind == 0) ne10_fft_r2c_1d_float32(cout.p, real.p, r2c);
    if (kind == 1) ne10_fft_c2c_1d_float32(cout.p, cin.p, c2c, 0);
    if (kind == 2) ne10_fft_c2r_1d_float32(real.p, cin.p, r2c);
  };
  if (wrappers && kind == 0) mat::fft(real_vec, bins_vec, n);  // sized once, before timing
  auto direct = [&] {
    // The wrappers' real forward transform runs on its vectors (on a 16-byte boundary from malloc, which FFTW
    // counts as aligned): FFTW direct runs on the same ones.
    if (kind == 0 && wrappers)
      fftwf_execute_dft_r2c(p, real_vec.data(), reinterpret_cast<fftwf_complex*>(bins_vec.data()));
    if (kind == 0 && !wrappers) fftwf_execute_dft_r2c(p, real.p, fout);
    if (kind == 1) fftwf_execute_dft(p, fin, fout);
    if (kind == 2) {
      fftwf_execute_dft_c2r(p, fin, real.p);
      const float k = 1.0f / n;
      for (int i = 0; i < n; ++i) real.p[i] *= k;
    }
  };
  const int BATCH = std::max(4, 32768 / n);
  double t_ne10 = 0, t_direct = 0;
  int64_t calls = 0;
  bool ne10_first = true;  // which goes first changes every iteration, so that neither always follows the other
  auto batch = [&](auto&& fn) {
    const double t0 = thread_cpu_ns();
    for (int i = 0; i < BATCH; ++i) {
      fn();
      benchmark::ClobberMemory();
    }
    return thread_cpu_ns() - t0;
  };
  for (auto _ : st) {
    if (ne10_first) {
      t_ne10 += batch(ne10);
      t_direct += batch(direct);
    } else {
      t_direct += batch(direct);
      t_ne10 += batch(ne10);
    }
    ne10_first = !ne10_first;
    calls += BATCH;
  }
  st.counters["ne10_ns"] = t_ne10 / double(calls);
  st.counters["fftw_ns"] = t_direct / double(calls);
  st.counters["ratio"] = t_ne10 / t_direct;
  fftwf_destroy_plan(p);
  fftwf_destroy_plan(q);
  std::free(c2c);
  std::free(r2c);
}

// What the layer adds per call: making and releasing a plan of a length already in use.
void BM_ne10_plan_overhead(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  for (auto _ : st) {
    ne10_fft_cfg_float32_t cfg = ne10_fft_alloc_c2c_float32(n);
    benchmark::DoNotOptimize(cfg);
    std::free(cfg);
  }
}

}  // namespace

BENCHMARK(BM_ne10_over_fftw)->ArgsProduct({{0, 1, 2}, {256, 1024, 2048, 8192, 65536}, {0, 1, 2, 3}});
BENCHMARK(BM_ne10_plan_overhead)->Arg(2048)->Arg(1000);
BENCHMARK(BM_ne10_r2c)->Arg(1024)->Arg(2048)->Arg(8192)->Arg(65536);
BENCHMARK(BM_fftw_r2c)->Arg(1024)->Arg(2048)->Arg(8192)->Arg(65536);
BENCHMARK(BM_ne10_c2c)->Arg(1024)->Arg(2048)->Arg(8192)->Arg(65536);
BENCHMARK(BM_fftw_c2c)->Arg(1024)->Arg(2048)->Arg(8192)->Arg(65536);
BENCHMARK(BM_ne10_c2r)->Arg(1024)->Arg(2048)->Arg(8192)->Arg(65536);
BENCHMARK(BM_fftw_c2r_scaled)->Arg(1024)->Arg(2048)->Arg(8192)->Arg(65536);
BENCHMARK(BM_mat_fft_real)->Arg(1024)->Arg(2048)->Arg(8192)->Arg(65536);
BENCHMARK(BM_mat_fft_complex)->Arg(1024)->Arg(2048)->Arg(8192)->Arg(65536);
BENCHMARK(BM_fir_handle)->Arg(33)->Arg(101)->Arg(201);
BENCHMARK(BM_fir_handle_fresh_heap)->Arg(33)->Arg(201);

// FFTs through the Ne10 layer (plan made, run and freed per call, as the library's wrappers do)
// against a plan made once and run directly with FFTW; the block FIR on a 40001-point trace.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <malloc.h>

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

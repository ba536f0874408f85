// Building the answer body of a 40001-point trace query in each transfer format (ASCII about 0.6 MB,
// REAL32 and REAL64 big-endian), as the trace-data handler does after copying the trace out of the window.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "communication/scpi_sa_data.h"

namespace {

constexpr uint32_t kPoints = 40001;

std::vector<float> noise_trace() {
  std::vector<float> v(kPoints);
  for (uint32_t i = 0; i < kPoints; i++) v[i] = -90.0f + 3.0f * std::sin(0.37f * static_cast<float>(i));
  v[kPoints / 2] = -20.0f;
  return v;
}

void BM_TraceAnswer(benchmark::State& state) {
  const std::vector<float> trace = noise_trace();
  const int format = static_cast<int>(state.range(0));
  std::string body;
  for (auto _ : state) {
    trace_answer_build(trace.data(), kPoints, format, &body);
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
  state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_TraceAnswer)->Arg(FORMAT_ASCII)->Arg(FORMAT_REAL32)->Arg(FORMAT_REAL64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Round trips over loopback through the TCP transport, the message adapter and the SCPI server, as a
// remote controller sees them. Binds port 5025.
#include <benchmark/benchmark.h>

#include "communication/scpi_server.h"
#include "communication/tcp/tcp_server.h"
#include "parameter/base/parm_base.h"
#include "bench/server/tcp_client.h"
#include "bench/server/test_block.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench_block::kBlock;

using bench_tcp::connect_local;
using bench_tcp::round_trip;

void BM_IdnRoundTrip(benchmark::State& state) {
  bench_block::start_server(false);
  int fd = connect_local();
  std::vector<char> buf(4096);
  for (auto _ : state) benchmark::DoNotOptimize(round_trip(fd, "*IDN?\n", 3, buf));
  state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  close(fd);
}
BENCHMARK(BM_IdnRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_FourMegabyteReply(benchmark::State& state) {
  bench_block::start_server(false);
  int fd = connect_local();
  std::vector<char> buf(kBlock + 64);
  size_t bytes = 0;
  for (auto _ : state) bytes += round_trip(fd, "SYST:TEST:BLOC?\n", kBlock, buf);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));  // printed in binary units: M/s is MiB/s
  close(fd);
}
BENCHMARK(BM_FourMegabyteReply)->UseRealTime()->MinTime(2.0);

}  // namespace

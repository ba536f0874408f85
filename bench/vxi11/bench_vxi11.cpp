// "*IDN?" round trips and the 4,000,000-byte test answer over VXI-11 (a libtirpc client, reads of 1 MiB)
// beside the same over the raw TCP transport, with the SCPI server, both transports and the simulated
// network in this process. Binds port 5025 and registers the VXI-11 programs with the port mapper.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "communication/scpi_server.h"
#include "bench/server/tcp_client.h"
#include "bench/server/test_block.h"
#include "communication/vxi11/vxi11.h"
#include "communication/vxi11/vxi11_rpc.h"

namespace {

using bench_block::kBlock;

// Compares VXI-11 with raw TCP for a short query and a large reply, against a server running in
// the same process. Every benchmark first calls start_once, which starts the server on the first
// call only and returns once the core program is registered with the port mapper. The VXI-11 cases
// then go through vxi_client, which turns a query into one write call and as many read calls as
// the reply needs; the TCP cases use a plain socket. Setup failures end the process.
void start_once() {
  static bool started = false;
  if (started) return;
  started = true;
  // Must come before the server starts: a leftover DEVICE_CORE mapping would give the poll below a
  // non-zero port and end the wait too early.
  for (rpcprog_t prog : {DEVICE_CORE, DEVICE_ASYNC, DEVICE_INTR}) pmap_unset(prog, 1);
  bench_block::start_server(true);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 means there is no mapping yet. With 10 ms sleeps the loop gives up at i = 1001, after
  // roughly 10 s.
  for (int i = 0; pmap_getport(&addr, DEVICE_CORE, 1, IPPROTO_TCP) == 0; ++i) {
    if (i > 1000) {
      std::fprintf(stderr, "the VXI-11 programs were not registered\n");
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Owns the RPC handle from constructor to destructor, so it must not be copied: both copies would
// destroy the same handle.
struct vxi_client {
  CLIENT* cl;
  vxi_client() {
    cl = clnt_create("127.0.0.1", DEVICE_CORE, 1, "tcp");
    if (!cl) std::exit(1);
    Create_LinkParms p{};
    p.device = const_cast<char*>("inst0");
    Create_LinkResp r{};
    if (call(create_link, (xdrproc_t)xdr_Create_LinkParms, &p, (xdrproc_t)xdr_Create_LinkResp, &r) != RPC_SUCCESS)
      std::exit(1);
  }
  ~vxi_client() { clnt_destroy(cl); }
  template <class A, class R>
  enum clnt_stat call(u_long proc, xdrproc_t xa, A* a, xdrproc_t xr, R* r) {
    // Longer than the 2000 ms io_timeout put in the requests, so a device-side timeout can be
    // answered before the RPC call itself gives up.
    timeval tv{10, 0};
    return clnt_call(cl, proc, xa, reinterpret_cast<caddr_t>(a), xr, reinterpret_cast<caddr_t>(r), tv);
  }
  // Writes text in one piece and reads the whole reply in requests of `request` bytes.
  size_t query(const std::string& text, unsigned long request) {
    Device_WriteParms w{};
    w.lid = vxi11::kLink;
    w.io_timeout = 2000;
    // Marks the text as a complete message, which is why the queries here carry no newline, unlike
    // the TCP ones.
    w.flags = vxi11::kFlagEnd;
    w.data.data_len = static_cast<u_int>(text.size());
    w.data.data_val = const_cast<char*>(text.data());
    Device_WriteResp wr{};
    if (call(device_write, (xdrproc_t)xdr_Device_WriteParms, &w, (xdrproc_t)xdr_Device_WriteResp, &wr) != RPC_SUCCESS)
      std::exit(1);
    size_t got = 0;
    for (;;) {
      Device_ReadParms p{};
      p.lid = vxi11::kLink;
      p.requestSize = request;
      p.io_timeout = 2000;
      // Zeroed for each read because XDR allocates the data buffer only when its pointer is null.
      Device_ReadResp r{};
      if (call(device_read, (xdrproc_t)xdr_Device_ReadParms, &p, (xdrproc_t)xdr_Device_ReadResp, &r) != RPC_SUCCESS ||
          r.error != 0)
        std::exit(1);
      got += r.data.data_len;
      long reason = r.reason;
      // Releases the buffer that decoding allocated; without this, each read would leak its data.
      xdr_free((xdrproc_t)xdr_Device_ReadResp, reinterpret_cast<char*>(&r));
      // Until the end reason arrives the loop asks for more. A 4,000,000-byte reply in
      // 1,048,576-byte requests takes at least four reads, as three cover only 3,145,728.
      if (reason == vxi11::kReasonEnd) return got;
    }
  }
};

void BM_Vxi11IdnRoundTrip(benchmark::State& state) {
  start_once();
  vxi_client c;
  for (auto _ : state) benchmark::DoNotOptimize(c.query("*IDN?", 1 << 20));
  state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time is used because the server works in other threads, whose share the benchmark thread's
// CPU time would miss.
BENCHMARK(BM_Vxi11IdnRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_TcpIdnRoundTrip(benchmark::State& state) {
  start_once();
  // Connected once outside the loop, so the timing covers round trips but no connection setup.
  int fd = bench_tcp::connect_local();
  std::vector<char> buf(4096);
  for (auto _ : state) benchmark::DoNotOptimize(bench_tcp::round_trip(fd, "*IDN?\n", 3, buf));
  state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  close(fd);
}
BENCHMARK(BM_TcpIdnRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_Vxi11FourMegabyteReply(benchmark::State& state) {
  start_once();
  vxi_client c;
  size_t bytes = 0;
  // Adds up the bytes actually received, so the reported rate follows the replies and not an
  // assumed size.
  for (auto _ : state) bytes += c.query("SYST:TEST:BLOC?", 1 << 20);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Vxi11FourMegabyteReply)->UseRealTime()->MinTime(2.0);

void BM_TcpFourMegabyteReply(benchmark::State& state) {
  start_once();
  int fd = bench_tcp::connect_local();
  std::vector<char> buf(kBlock + 64);
  size_t bytes = 0;
  for (auto _ : state) bytes += bench_tcp::round_trip(fd, "SYST:TEST:BLOC?\n", kBlock, buf);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  close(fd);
}
BENCHMARK(BM_TcpFourMegabyteReply)->UseRealTime()->MinTime(2.0);

}  // namespace

// The swept analyzer's command lists in the SCPI server: queries through the message adapter and the
// dispatch thread (what a transport sees, without the network), and the parser alone on the server's
// context, with the active table kept or rebuilt for every message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "tests/communication/sa_server_objects.h"

namespace {

param_SA_t record;

scpi_server* server() { return sa_server_objects::server(record); }

size_t post(const std::string& text) {
  long out_len = 0;
  char* reply = scpi_cmd_deal(text.c_str(), nullptr, static_cast<long>(text.size()), out_len);
  std::free(reply);
  return static_cast<size_t>(out_len);
}

// Through the adapter's queue and the dispatch thread, as a transport posts a message.
void BM_CentreQueryThroughTheServer(benchmark::State& state) {
  server();
  for (auto _ : state) benchmark::DoNotOptimize(post("FREQ:CENT?\n"));
  state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CentreQueryThroughTheServer)->UseRealTime()->MinTime(2.0);

// The same query under two roots (the SENSe root written out or left out): both select the SENSe rows,
// so the active table is kept.
void BM_AlternatingRootsThroughTheServer(benchmark::State& state) {
  server();
  const std::string texts[] = {"FREQ:CENT?\n", "SENS:FREQ:CENT?\n"};
  size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(post(texts[n++ & 1]));
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AlternatingRootsThroughTheServer)->UseRealTime()->MinTime(2.0);

// The dispatch thread's work for one message on this thread (it waits for queue messages meanwhile):
// table selection for the message, then the parser (which selects again for each unit). Answers go to
// the response buffer, emptied as they come.
void parse(scpi_server* s, std::string& text) {
  s->construct_cmd_list(text.c_str(), static_cast<long>(text.size()));
  SCPI_Input(&s->kra_context, text.data(), static_cast<int>(text.size()));
  scpi_msg_reponse_buf_clear();
}

void BM_CentreQueryParsed(benchmark::State& state) {
  scpi_server* s = server();
  std::string text = "FREQ:CENT?\n";
  for (auto _ : state) parse(s, text);
  state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CentreQueryParsed)->MinTime(1.0);

void BM_AlternatingRootsParsed(benchmark::State& state) {
  scpi_server* s = server();
  std::string texts[] = {"FREQ:CENT?\n", "SENS:FREQ:CENT?\n"};
  size_t n = 0;
  for (auto _ : state) parse(s, texts[n++ & 1]);
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AlternatingRootsParsed)->MinTime(1.0);

}  // namespace

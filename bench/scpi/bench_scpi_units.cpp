// Messages through the SCPI server's context with the swept analyzer's command lists: each program
// message unit selects its table from its own root before it is matched and run, as the dispatch thread
// does (without the dispatch thread's queue and sleeps). Answers go to the response buffer, emptied after
// every message.
#include <benchmark/benchmark.h>

#include <string>

#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "tests/communication/sa_server_objects.h"

namespace {

param_SA_t record;

void run_message(benchmark::State& state, const std::string& text) {
  scpi_server* s = sa_server_objects::server(record);
  for (auto _ : state) {
    SCPI_Input(&s->kra_context, text.data(), static_cast<int>(text.size()));
    scpi_msg_reponse_buf_clear();
  }
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One query: the table of its root stays from the message before.
void BM_OneUnit(benchmark::State& state) { run_message(state, "FREQ:CENT?\n"); }
BENCHMARK(BM_OneUnit)->MinTime(1.0);

// Four queries under four roots: every unit builds its table (the last unit's root differs from the
// first's, so the next message rebuilds too).
void BM_FourUnitsMixedRoots(benchmark::State& state) {
  run_message(state, ":FREQ:CENT?;*IDN?;:INIT:CONT?;:CALC:MARK1:MODE?\n");
}
BENCHMARK(BM_FourUnitsMixedRoots)->MinTime(1.0);

// The same four queries as four messages, one after the other: the same tables are built.
void BM_FourMessagesMixedRoots(benchmark::State& state) {
  scpi_server* s = sa_server_objects::server(record);
  const std::string texts[] = {":FREQ:CENT?\n", "*IDN?\n", ":INIT:CONT?\n", ":CALC:MARK1:MODE?\n"};
  for (auto _ : state) {
    for (const std::string& text : texts) {
      SCPI_Input(&s->kra_context, text.data(), static_cast<int>(text.size()));
      scpi_msg_reponse_buf_clear();
    }
  }
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(4 * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FourMessagesMixedRoots)->MinTime(1.0);

// Four units under one root: the table of the first serves them all, nothing is copied per unit.
void BM_FourUnitsOneRoot(benchmark::State& state) {
  run_message(state, ":FREQ:CENT?;:FREQ:CENT?;:FREQ:CENT?;:FREQ:CENT?\n");
}
BENCHMARK(BM_FourUnitsOneRoot)->MinTime(1.0);

}  // namespace

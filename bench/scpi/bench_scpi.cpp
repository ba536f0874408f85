// Parse-and-execute cost of a typical query message, and of a 40001-point trace answer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <algorithm>
#include <vector>

#include "communication/IEEE754/ieee754.h"
#include "communication/SCPI/scpi.h"

namespace {

// on_write stops storing at this size, so a longer reply is cut short instead of growing the
// vector.
constexpr size_t kResponseBytes = 4097024;  // the server's shared response buffer
constexpr int kTracePoints = 40001;

// Holds the parser context together with the storage it points into. setup and make_table hand out
// addresses of its members, so an instance has to stay where it was built; run_message keeps it on
// the heap for that.
struct bench_server : scpi_parent_t {
  scpi_t ctx{};
  char input[SCPI_INPUT_BUFFER_LENGTH]{};
  scpi_reg_val_t regs[SCPI_REG_COUNT]{};
  scpi_interface_t ops{};
  std::vector<char> response = std::vector<char>(kResponseBytes);
  size_t used = 0;
  double center = 1e9;
  std::vector<float> trace = std::vector<float>(kTracePoints);
  // Table rows carry the address of this pointer, while the setters and getters cast what they
  // receive straight to bench_server. A copied instance would still point at its source here.
  void* obj = this;
};

// Valid only for a context prepared by setup, which stores the bench_server itself as the parent.
bench_server* server_of(scpi_t* ctx) { return static_cast<bench_server*>(ctx->parent); }

size_t on_write(scpi_t* ctx, const char* data, size_t len) {
  bench_server* s = server_of(ctx);
  // used never passes the buffer size, so the subtraction cannot wrap. With 4097000 bytes used and
  // 100 offered, 24 are stored and 24 is returned.
  size_t n = std::min(len, s->response.size() - s->used);
  std::memcpy(s->response.data() + s->used, data, n);
  s->used += n;
  return n;
}

int set_center(void* o, double v) { return static_cast<bench_server*>(o)->center = v, 0; }
double get_center(void* o) { return static_cast<bench_server*>(o)->center; }
int set_other(void*, double) { return 0; }
double get_other(void*) { return 0; }

scpi_result_t trace_real32(scpi_t* ctx) {
  bench_server* s = server_of(ctx);
  static std::vector<uint8_t> packed(kTracePoints * 4);
  // Point i fills bytes 4*i to 4*i+3, 160004 bytes in all. The buffer is kept between calls, but
  // every point is encoded again, so the encoding counts in the measured time.
  for (int i = 0; i < kTracePoints; ++i) IEEE754_binary32_encode(s->trace[i], &packed[4 * i]);
  SCPI_ResultArbitraryBlock(ctx, packed.data(), packed.size());
  return SCPI_RES_OK;
}

scpi_result_t trace_ascii(scpi_t* ctx) {
  for (float v : server_of(ctx)->trace) SCPI_ResultScientific(ctx, v);
  return SCPI_RES_OK;
}

// A table of the size of one keyword's list, with the centre row near its end.
std::vector<kra_cmd_t> make_table(bench_server* s) {
  static const char* const kOther[] = {
      "[:SENSe]:FREQuency:STARt", "[:SENSe]:FREQuency:STOP", "[:SENSe]:FREQuency:SPAN",
      "[:SENSe]:FREQuency:SPAN:FULL", "[:SENSe]:FREQuency:SPAN:ZERO", "[:SENSe]:FREQuency:SPAN:PREVious",
      "[:SENSe]:FREQuency:CENTer:STEP[:INCRement]", "[:SENSe]:FREQuency:CENTer:STEP:AUTO",
      "[:SENSe]:FREQuency:OFFSet", "[:SENSe]:BANDwidth[:RESolution]", "[:SENSe]:BANDwidth[:RESolution]:AUTO",
      "[:SENSe]:BANDwidth:VIDeo", "[:SENSe]:BANDwidth:VIDeo:AUTO", "[:SENSe]:BANDwidth:VIDeo:RATio",
      "[:SENSe]:SWEep:TIME", "[:SENSe]:SWEep:TIME:AUTO", "[:SENSe]:SWEep:POINts", "[:SENSe]:DETector:TRACe#",
      "[:SENSe]:AVERage:COUNt", "[:SENSe]:AVERage:TYPE", "[:SENSe]:POWer[:RF]:ATTenuation",
      "[:SENSe]:POWer[:RF]:ATTenuation:AUTO", "[:SENSe]:POWer[:RF]:GAIN[:STATe]", "[:SENSe]:CORRection:OFFSet",
  };
  std::vector<kra_cmd_t> rows;
  for (const char* p : kOther)
    rows.push_back({p, &s->obj, set_other, get_other, nullptr, nullptr, KRA_PARM_DOUBLE, SCPI_UNIT_HERTZ,
                    nullptr, nullptr, 0, false});
  // The 25th row, behind the 24 fillers; it serves both the setting and the query of
  // BM_TypicalQuery.
  rows.push_back({"[:SENSe]:FREQuency:CENTer", &s->obj, set_center, get_center, nullptr, nullptr,
                  KRA_PARM_DOUBLE, SCPI_UNIT_HERTZ, nullptr, nullptr, 0, false});
  rows.push_back({":TRACe[:DATA]:REAL", nullptr, nullptr, nullptr, nullptr, trace_real32, KRA_PARM_NONE,
                  SCPI_UNIT_NONE, nullptr, nullptr, 0, false});
  rows.push_back({":TRACe[:DATA]:ASCii", nullptr, nullptr, nullptr, nullptr, trace_ascii, KRA_PARM_NONE,
                  SCPI_UNIT_NONE, nullptr, nullptr, 0, false});
  // setup passes on only a pointer to the rows, without a count, so this null pattern has to stay
  // last.
  rows.push_back({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr,
                  nullptr, 0, false});
  return rows;
}

void setup(bench_server* s, const kra_cmd_t* table) {
  s->ops.write = on_write;
  s->ctx.cmdlist = table;
  s->ctx.buffer = scpi_buffer_t{sizeof s->input, 0, s->input};
  s->ctx.ops = &s->ops;
  s->ctx.registers = s->regs;
  s->ctx.units = scpi_units_def;
  s->ctx.parent = s;
  SCPI_Init(&s->ctx);
  for (int i = 0; i < kTracePoints; ++i) s->trace[i] = -80.0f + static_cast<float>(i % 97) * 0.37f;
}

void run_message(benchmark::State& state, const std::string& msg) {
  auto s = std::make_unique<bench_server>();
  // The context keeps a pointer into this vector, so it must outlive the loop and not grow after
  // setup.
  std::vector<kra_cmd_t> table = make_table(s.get());
  setup(s.get(), table.data());
  for (auto _ : state) {
    // Without this reset the REAL32 replies would fill the buffer during the 26th message, and
    // later ones would copy nothing.
    s->used = 0;
    SCPI_Input(&s->ctx, msg.data(), static_cast<int>(msg.size()));
    benchmark::DoNotOptimize(s->response.data());
  }
  // Size of the last reply only; the throughput below multiplies it by the iterations, which holds
  // because each pass yields the same reply.
  state.counters["reply_bytes"] = static_cast<double>(s->used);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s->used));
}

// The colon after the semicolon restarts at the root; without it the second header would be taken
// relative to FREQ.
void BM_TypicalQuery(benchmark::State& state) { run_message(state, "FREQ:CENT 1.5GHz;:FREQ:CENT?\n"); }
void BM_TraceReal32(benchmark::State& state) { run_message(state, ":TRAC:REAL?\n"); }
void BM_TraceAscii(benchmark::State& state) { run_message(state, ":TRAC:ASC?\n"); }

}  // namespace

BENCHMARK(BM_TypicalQuery);
BENCHMARK(BM_TraceReal32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TraceAscii)->Unit(benchmark::kMicrosecond);

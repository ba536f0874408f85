/*
 * Runs the SCPI parser against an instrument kept in memory and records what comes of it. run()
 * feeds text to the parser, which finds a row of the command table; the row's callbacks read or
 * change the parameters, and the interface callbacks collect output, errors and counts in the
 * server. All of them find their server through ctx->parent. For commands with a numbered header,
 * the validator must run before the setter or getter, since it stores the index these use.
 */
#include "tests/communication/SCPI/scpi_fixture.h"

namespace scpi_fixture {
namespace {

using namespace scpi_test;

// Relies on the constructor having set parent; it does so before SCPI_Init, so callbacks made
// during the initialization would work too.
fake_server* server_of(scpi_t* ctx) { return static_cast<fake_server*>(ctx->parent); }
sa_params_t* sa(void* obj) { return static_cast<sa_params_t*>(obj); }

// Keeps the errors in order of arrival, apart from the parser's own queue, which queued() reads.
int on_error(scpi_t* ctx, int_fast16_t err) {
  server_of(ctx)->errors.push_back(static_cast<int>(err));
  return 0;
}
// Appends, because one answer may arrive in several pieces. Returning len tells the parser that
// all was written.
size_t on_write(scpi_t* ctx, const char* data, size_t len) {
  server_of(ctx)->out.append(data, len);
  return len;
}
scpi_result_t on_control(scpi_t* ctx, scpi_ctrl_name_t ctrl, scpi_reg_val_t) {
  if (ctrl == SCPI_CTRL_SRQ) ++server_of(ctx)->srq;
  return SCPI_RES_OK;
}
scpi_result_t on_flush(scpi_t* ctx) {
  ++server_of(ctx)->flushes;
  return SCPI_RES_OK;
}
scpi_result_t on_reset(scpi_t* ctx) {
  ++server_of(ctx)->resets;
  return SCPI_RES_OK;
}

// Validators select an index from the header's suffix; a bad one is reported to the instrument's list.
scpi_result_t select_index(scpi_t* ctx, int32_t* index, int count) {
  // Starts at 0, which the range check refuses, so a number that was never filled in cannot select
  // anything.
  int32_t n[1] = {0};
  if (!SCPI_CommandNumbers(ctx, n, 1) || n[0] < 1 || n[0] > count) {
    ctx->ops->error(ctx, SCPI_ERROR_PARAMETER_NOT_ALLOWED);
    return SCPI_RES_ERR;
  }
  *index = n[0] - 1;
  // Shared state: the indexed setters and getters receive no index and look here. Headers count
  // from 1 and arrays from 0, so MARKer4 stores 3. A refused number leaves the previous selection.
  server_of(ctx)->params.selected = *index;
  return SCPI_RES_OK;
}
scpi_result_t getMarker(scpi_t* ctx, int32_t* index) { return select_index(ctx, index, 4); }
scpi_result_t getTrace(scpi_t* ctx, int32_t* index) { return select_index(ctx, index, 3); }
// The null entry ends the list of validators.
const getCmdNum_t mkr_header_cb[] = {getMarker, nullptr};
const getCmdNum_t trace_header_cb[] = {getTrace, nullptr};

// In these setters the comma operator stores the value and then returns 0 for success.
int set_center(void* o, double v) { return sa(o)->center = v, 0; }
double get_center(void* o) { return sa(o)->center; }
int set_span(void* o, double v) { return sa(o)->span = v, 0; }
double get_span(void* o) { return sa(o)->span; }
// Ignores its value and counts the call, so a test can see that a command without a parameter
// arrived. The marker maximum and :TEST:ACTion rows use it as well.
int set_full_span(void* o, double) { return ++sa(o)->full_span_calls, 0; }
int set_ref(void* o, double v) { return sa(o)->ref_level = v, 0; }
double get_ref(void* o) { return sa(o)->ref_level; }
int set_swt(void* o, double v) { return sa(o)->sweep_time = v, 0; }
double get_swt(void* o) { return sa(o)->sweep_time; }
int set_points(void* o, double v) { return sa(o)->points = v, 0; }
double get_points(void* o) { return sa(o)->points; }
// Writes the trace picked last by getTrace, so it depends on the validator having run for this
// command.
int set_det(void* o, double v) { return sa(o)->detector[sa(o)->selected] = v, 0; }
double get_det(void* o) { return sa(o)->detector[sa(o)->selected]; }
int set_mkr_x(void* o, double v) { return sa(o)->marker_x[sa(o)->selected] = v, 0; }
int set_mkr_line(void* o, double v) { return sa(o)->marker_line[sa(o)->selected] = v, 0; }
double get_mkr_line(void* o) { return sa(o)->marker_line[sa(o)->selected]; }

// Answers the marker X query in place of a plain getter, which row 16 lacks; the marker is the one
// the validator selected.
scpi_result_t mkr_x_query(scpi_t* ctx) {
  sa_params_t& p = server_of(ctx)->params;
  SCPI_ResultScientific(ctx, p.marker_x[p.selected]);
  return SCPI_RES_OK;
}
scpi_result_t ifcal_status(scpi_t* ctx) {
  SCPI_ResultCharacters(ctx, "DONE", 4);
  return SCPI_RES_OK;
}
// Fails without output and without reporting an error of its own, so a test sees what the parser
// makes of the bare result.
scpi_result_t failing_query(scpi_t*) { return SCPI_RES_ERR; }
scpi_result_t span_set_custom(scpi_t* ctx) {
  scpi_number_parameter_t n{};
  // The value is stored only if the parameter was read; otherwise the span stays as it was and the
  // handler still returns SCPI_RES_OK.
  if (SCPI_ParamNumber(ctx, nullptr, &n, true)) server_of(ctx)->params.span = n.value;
  return SCPI_RES_OK;
}

// Takes any number of parameters: they are read as optional, so running out of them ends the loop
// without an error. The length is passed along because text points into the input and is not
// terminated there.
scpi_result_t read_texts(scpi_t* ctx) {
  const char* text;
  size_t len;
  while (SCPI_ParamCharacters(ctx, &text, &len, false)) server_of(ctx)->texts.emplace_back(text, len);
  return SCPI_RES_OK;
}
scpi_result_t read_int(scpi_t* ctx) {
  int32_t v = 0;
  if (SCPI_ParamInt(ctx, &v, true)) server_of(ctx)->texts.push_back(std::to_string(v));
  return SCPI_RES_OK;
}

// The number is what the setter receives and the getter returns, so "POS" stores 1. The null name
// ends the list.
const scpi_choice_def_t detector_list[] = {{"NORMal", 0},  {"POSitive", 1}, {"NEGative", 2},
                                           {"SAMPle", 3},  {"AVERage", 4},  {nullptr, 0}};

// Takes the address of the object pointer, not the pointer itself, so the table refers to whatever
// that member holds when it is read.
kra_cmd_t row(const char* pattern, void** p, kra_set_cb_t set, kra_get_cb_t get, kra_parm_type type,
              scpi_unit_t unit = SCPI_UNIT_NONE) {
  return kra_cmd_t{pattern, p, set, get, nullptr, nullptr, type, unit, nullptr, nullptr, 0, false};
}
// For commands that handle the parser context themselves, with no object and no value conversion.
kra_cmd_t custom(const char* pattern, scpi_command_callback_t set, scpi_command_callback_t get) {
  return kra_cmd_t{pattern, nullptr, nullptr, nullptr, set, get, KRA_PARM_NONE, SCPI_UNIT_NONE,
                   nullptr, nullptr, 0, false};
}

}  // namespace
}  // namespace scpi_fixture

const kra_cmd_t* scpi_test::test_table(fake_server* s) {
  using namespace scpi_fixture;
  // Static, so the returned pointer outlives the call, but shared: each call refills it with
  // addresses inside the given server. A table obtained earlier must not be used for its own
  // server after that.
  static std::vector<kra_cmd_t> rows;
  rows = {
      custom("*CLS", SCPI_CoreCls, nullptr),
      custom("*ESE", SCPI_CoreEse, SCPI_CoreEseQ),
      custom("*ESR", nullptr, SCPI_CoreEsrQ),
      custom("*IDN", nullptr, SCPI_CoreIdnQ),
      custom("*OPC", SCPI_CoreOpc, SCPI_CoreOpcQ),
      custom("*RST", SCPI_CoreRst, nullptr),
      custom("*SRE", SCPI_CoreSre, SCPI_CoreSreQ),
      custom("*STB", nullptr, SCPI_CoreStbQ),
      custom("*WAI", SCPI_CoreWai, nullptr),
      row("[:SENSe]:FREQuency:CENTer", &s->sa, set_center, get_center, KRA_PARM_DOUBLE, SCPI_UNIT_HERTZ),
      row("[:SENSe]:FREQuency:SPAN", &s->sa, set_span, get_span, KRA_PARM_DOUBLE, SCPI_UNIT_HERTZ),
      row("[:SENSe]:FREQuency:SPAN:FULL", &s->sa, set_full_span, nullptr, KRA_PARM_NONE),
      row(":DISPlay:WINDow:TRACe:Y[:SCALe]:RLEVel", &s->sa, set_ref, get_ref, KRA_PARM_DOUBLE, SCPI_UNIT_VDBM),
      row("[:SENSe]:SWEep:TIME", &s->sa, set_swt, get_swt, KRA_PARM_DOUBLE, SCPI_UNIT_SECONDS),
      row("[:SENSe]:SWEep:POINts", &s->sa, set_points, get_points, KRA_PARM_INT),
      row("[:SENSe]:DETector:TRACe#[:FUNCtion]", &s->sa, set_det, get_det, KRA_PARM_CHOICE),
      row(":CALCulate:MARKer#:X", &s->sa, set_mkr_x, nullptr, KRA_PARM_DOUBLE, SCPI_UNIT_HERTZ),
      row(":CALCulate:MARKer#:LINes[:STATe]", &s->sa, set_mkr_line, get_mkr_line, KRA_PARM_BOOL),
      row(":CALCulate:MARKer#:MAXimum[:MAX]", &s->sa, set_full_span, nullptr, KRA_PARM_NONE),
      custom(":CALibration:IFCal:STATus?", nullptr, ifcal_status),
      custom(":TEST:FAIL", nullptr, failing_query),
      row(":TEST:SPAN", &s->sa, nullptr, get_span, KRA_PARM_DOUBLE),
      row(":TEST:UNBound", &s->none, set_center, get_center, KRA_PARM_DOUBLE, SCPI_UNIT_HERTZ),
      row(":TEST:UNBool", &s->none, set_center, get_center, KRA_PARM_BOOL),
      row(":TEST:ACTion", &s->sa, set_full_span, get_span, KRA_PARM_NONE),
      custom(":TEST:TEXT", read_texts, nullptr),
      custom(":TEST:INT", read_int, nullptr),
      kra_cmd_t{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, KRA_PARM_NONE, SCPI_UNIT_NONE,
                nullptr, nullptr, 0, false},
  };
  // These indexes count from *CLS as 0: 15 is the detector, 16 to 18 the marker commands, 21
  // :TEST:SPAN. A row added or removed above them shifts the numbers, and the extras would land on
  // the wrong commands.
  rows[15].choice_list = detector_list;
  rows[15].getNum_list = trace_header_cb;
  rows[16].getNum_list = mkr_header_cb;
  rows[16].scpi_get = mkr_x_query;
  rows[17].getNum_list = mkr_header_cb;
  rows[18].getNum_list = mkr_header_cb;
  rows[21].scpi_set = span_set_custom;
  return rows.data();
}

// A null table selects the standard one, built for this very server. ctx keeps pointers to ops,
// the input buffer, the registers and the object itself, so the object must stay at its address.
scpi_test::fake_server::fake_server(const kra_cmd_t* table) {
  using namespace scpi_fixture;
  ops = scpi_interface_t{on_error, on_write, on_control, on_flush, on_reset};
  ctx.cmdlist = table ? table : test_table(this);
  ctx.buffer = scpi_buffer_t{sizeof input, 0, input};
  ctx.ops = &ops;
  ctx.registers = regs;
  ctx.units = scpi_units_def;
  ctx.idn[0] = "ORVELDYNE";
  ctx.idn[1] = "SA3600";
  ctx.idn[2] = "SN0001";
  ctx.idn[3] = "1.0.0";
  ctx.parent = this;
  // Comes last because the parser needs the finished context.
  SCPI_Init(&ctx);
}

// Returns only the output of this text. Errors, texts and counters keep growing from one call to
// the next.
std::string scpi_test::fake_server::run(const std::string& text) {
  out.clear();
  // Looks at the first four characters exactly as written, so "*OPC?" counts too, but not "*opc"
  // or a *OPC later in the line.
  bool opc = text.compare(0, 4, "*OPC") == 0;
  // Bit 0 of the event status register means operation complete. It is cleared while a command
  // runs and set afterwards; for a leading *OPC the bit is left to the command itself.
  if (!opc) SCPI_RegClearBits(&ctx, SCPI_REG_ESR, 1);
  SCPI_Input(&ctx, text.data(), static_cast<int>(text.size()));
  if (!opc) SCPI_RegSetBits(&ctx, SCPI_REG_ESR, 1);
  return out;
}

// Reads the parser's error queue without removing anything. The ring has size + 1 slots, and rd
// equal to wr means empty. With size 4, rd 3 and wr 1 it visits slots 3, 4 and 0.
std::vector<int> scpi_test::fake_server::queued() const {
  std::vector<int> v;
  const scpi_fifo_t* q = ctx.error_queue;
  for (int i = q->rd; i != q->wr; i = (i + 1) % (q->size + 1)) v.push_back(q->data[i]);
  return v;
}

// SCPI_Input over arbitrary bytes, against a small table that uses every reader and writer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "communication/SCPI/scpi.h"
#include "method/logger.h"

namespace {

struct params_t {
  double value[4];
  int selected;
};

// One object backs the typed rows: select picks the slot, then set_value and get_value use it.
// Nothing resets it between inputs, so stored values carry over.
params_t params;
// The typed rows hold the address of this pointer, not of params, so it must outlive the table.
void* object = &params;
scpi_parent_t parent;
char input[SCPI_INPUT_BUFFER_LENGTH];
scpi_reg_val_t regs[SCPI_REG_COUNT];
size_t written;

int on_error(scpi_t*, int_fast16_t) { return 0; }
// Only counts the bytes and reports the full length as accepted, so a reply never meets a short
// write.
size_t on_write(scpi_t*, const char*, size_t len) { return written += len, len; }
scpi_result_t on_control(scpi_t*, scpi_ctrl_name_t, scpi_reg_val_t) { return SCPI_RES_OK; }
scpi_interface_t ops = {on_error, on_write, on_control, nullptr, nullptr};

// The comma expression stores the value and then yields 0 as the result.
int set_value(void* o, double v) { return static_cast<params_t*>(o)->value[params.selected] = v, 0; }
double get_value(void* o) { return static_cast<params_t*>(o)->value[params.selected]; }

// Turns the 1-based number in a command header into an index, and is the bound that keeps
// value[params.selected] inside its four elements. Header number 4 gives index 3; 0 or 5 returns
// an error and leaves the previous selection in place. The second number is fetched but not used.
scpi_result_t select(scpi_t* ctx, int32_t* index) {
  int32_t n[2];
  if (!SCPI_CommandNumbers(ctx, n, 2) || n[0] < 1 || n[0] > 4) return SCPI_RES_ERR;
  params.selected = *index = n[0] - 1;
  return SCPI_RES_OK;
}
const getCmdNum_t validators[] = {select, nullptr};
// "1" is a prefix of "10", so a match has to compare whole words. The null name ends the list.
const scpi_choice_def_t choices[] = {{"NORMal", 0}, {"POSitive", 1}, {"1", 2}, {"10", 3}, {nullptr, 0}};

// Results are ignored on purpose: each reader runs even after an earlier one has failed, and the
// values read are not used.
scpi_result_t read_all(scpi_t* ctx) {
  const char* text;
  size_t len;
  int32_t i;
  bool b;
  scpi_number_parameter_t n;
  SCPI_ParamCharacters(ctx, &text, &len, false);
  SCPI_ParamInt(ctx, &i, false);
  SCPI_ParamBool(ctx, &b, false);
  SCPI_ParamChoice(ctx, choices, &i, false);
  SCPI_ParamNumber(ctx, choices, &n, false);
  return SCPI_RES_OK;
}

// Returns an error after output has been written, so the failure path runs with a partly built
// reply.
scpi_result_t answer_all(scpi_t* ctx) {
  SCPI_ResultIntBase(ctx, SCPI_CmdTag(ctx), 16);
  SCPI_ResultScientific(ctx, params.value[0]);
  SCPI_ResultArbitraryBlock(ctx, params.value, sizeof params.value);
  return SCPI_RES_ERR;
}

kra_cmd_t typed(const char* pattern, kra_parm_type type, scpi_unit_t unit) {
  return kra_cmd_t{pattern, &object, set_value, get_value, nullptr, nullptr, type, unit, choices, validators,
                   0, false};
}
kra_cmd_t custom(const char* pattern, scpi_command_callback_t set, scpi_command_callback_t get) {
  return kra_cmd_t{pattern, nullptr, nullptr, nullptr, set, get, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr,
                   nullptr, 7, false};
}

// Only a pointer is handed to the context, without a count, so the row with the null pattern must
// stay last.
const kra_cmd_t table[] = {
    custom("*CLS", SCPI_CoreCls, nullptr),
    custom("*ESE", SCPI_CoreEse, SCPI_CoreEseQ),
    custom("*ESR", nullptr, SCPI_CoreEsrQ),
    custom("*IDN", nullptr, SCPI_CoreIdnQ),
    custom("*OPC", SCPI_CoreOpc, SCPI_CoreOpcQ),
    custom("*SRE", SCPI_CoreSre, SCPI_CoreSreQ),
    custom("*STB", nullptr, SCPI_CoreStbQ),
    typed("[:SENSe]:FREQuency:CENTer#", KRA_PARM_DOUBLE, SCPI_UNIT_HERTZ),
    typed(":DISPlay:WINDow#:TRACe:Y[:SCALe]:RLEVel", KRA_PARM_DOUBLE, SCPI_UNIT_VDBM),
    typed("[:SENSe]:SWEep:POINts#", KRA_PARM_INT, SCPI_UNIT_NONE),
    typed("[:SENSe]:DETector:TRACe#[:FUNCtion]", KRA_PARM_CHOICE, SCPI_UNIT_NONE),
    typed(":CALCulate:MARKer#[:STATe]", KRA_PARM_BOOL, SCPI_UNIT_NONE),
    typed(":CALCulate:MARKer#:MAXimum[:MAX]", KRA_PARM_NONE, SCPI_UNIT_NONE),
    typed(":TEST:STRing", KRA_PARM_STRING, SCPI_UNIT_NONE),
    custom(":TEST:ALL", read_all, answer_all),
    custom(":CALibration:IFCal:STATus?", nullptr, answer_all),
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr, nullptr, 0,
     false},
};

// Set up once, on the first input; later calls return the same context with whatever state earlier
// inputs left.
scpi_t* context() {
  static scpi_t ctx;
  static bool ready = false;
  if (!ready) {
    Logger::sys_init();
    ctx.cmdlist = table;
    ctx.buffer = scpi_buffer_t{sizeof input, 0, input};
    ctx.ops = &ops;
    ctx.registers = regs;
    ctx.units = scpi_units_def;
    ctx.idn[0] = "ORVELDYNE";
    ctx.parent = &parent;
    SCPI_Init(&ctx);
    ready = true;
  }
  return &ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scpi_t* ctx = context();
  // The first byte picks the load impedance, so both conversions run.
  if (size > 0) {
    parent.load_impedance = (data[0] & 1) != 0;
    ++data;
    --size;
  }
  // The cap keeps the length within int; bytes past 100000 are dropped. A one-byte input arrives
  // here with length 0.
  SCPI_Input(ctx, reinterpret_cast<const char*>(data), static_cast<int>(size > 100000 ? 100000 : size));
  return 0;
}

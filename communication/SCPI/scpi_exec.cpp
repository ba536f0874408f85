// Running a matched row: validators, then the typed setter or getter of the row's parameter object, or
// the row's own handlers.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "communication/SCPI/scpi.h"
#include "communication/SCPI/scpi_internal.h"

namespace {

constexpr int kValidatorSlots = 10;
constexpr double kNoPowerDbm = -1000000.0;  // volts or watts of 0 or less
constexpr double kDbmToDbmv50 = 46.98970004336019;  // dBmV of 0 dBm into 50 ohm
constexpr double kDbmToDbmv75 = 48.750612633917;    // dBmV of 0 dBm into 75 ohm

bool is_query_header(scpi_token_type_t type) {
  return type == SCPI_TOKEN_COMPOUND_QUERY_PROGRAM_HEADER || type == SCPI_TOKEN_COMMON_QUERY_PROGRAM_HEADER;
}

bool is_set_header(scpi_token_type_t type) {
  return type == SCPI_TOKEN_COMPOUND_PROGRAM_HEADER || type == SCPI_TOKEN_COMMON_PROGRAM_HEADER;
}

// Logs the whole message with the error text, queues the error and fails the row.
int typed_fail(scpi_t* context, int16_t err, const char* log_text) {
  SCPI_UNIT_KRA_AddErrInfo(context->buffer.data, log_text);
  SCPI_ErrorPush(context, err);
  return SCPI_RES_ERR;
}

int illegal_value(scpi_t* context) {
  return typed_fail(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE, SCPI_LOG_ILLEGAL_VALUE);
}

int execution_error(scpi_t* context) { return typed_fail(context, SCPI_ERROR_EXECUTION_ERROR, SCPI_LOG_EXECUTION); }

// A validator that fails has recorded its error: the row is over, with that error as its only effect.
int run_validators(scpi_t* context, const kra_cmd_t* row, int32_t* slots) {
  int result = SCPI_RES_OK;
  if (!row->getNum_list) return result;
  for (int i = 0; i < kValidatorSlots && row->getNum_list[i]; ++i) {
    result = row->getNum_list[i](context, &slots[i]);
    if (result == SCPI_RES_ERR) break;
  }
  if (result != SCPI_RES_OK) context->cmd_error = true;
  return result;
}

void* row_object(const kra_cmd_t* row) { return row->p ? *row->p : nullptr; }

// A converted value is handed over in single precision.
double single(double v) {
  if (std::isnan(v)) return v;
  if (v > FLT_MAX) return HUGE_VAL;
  if (v < -FLT_MAX) return -HUGE_VAL;
  return static_cast<double>(static_cast<float>(v));
}

// The number in the unit the row's setter expects; false when the unit does not fit the row.
bool to_row_unit(const scpi_t* context, const kra_cmd_t* row, const scpi_number_parameter_t& num, double* out) {
  double x = num.value;
  bool dbm_row = row->parm_unit == SCPI_UNIT_VDBM;
  bool ohm75 = context->parent && context->parent->load_impedance;
  double dbmv_offset = ohm75 ? kDbmToDbmv75 : kDbmToDbmv50;
  switch (num.unit) {
    case SCPI_UNIT_NONE:
      *out = x;
      return true;
    case SCPI_UNIT_VDBM:
    case SCPI_UNIT_DB:
    case SCPI_UNIT_HERTZ:
    case SCPI_UNIT_SECONDS:
      *out = x;
      return row->parm_unit == num.unit;
    case SCPI_UNIT_VOLT:
      *out = x <= 0 ? kNoPowerDbm : single(10.0 * std::log10(x * x / (ohm75 ? 75.0 : 50.0)) + 30.0);
      return dbm_row;
    case SCPI_UNIT_WATT:
      *out = x <= 0 ? kNoPowerDbm : single(10.0 * std::log10(x) + 30.0);
      return dbm_row;
    case SCPI_UNIT_VDBMV:
      *out = single(x - dbmv_offset);
      return dbm_row;
    case SCPI_UNIT_VDBUV:
      *out = single(x - dbmv_offset - 60.0);
      return dbm_row;
    default:
      return false;
  }
}

int choice_count(const scpi_choice_def_t* list) {
  int n = 0;
  while (list[n].name) ++n;
  return n;
}

int typed_set(scpi_t* context, const kra_cmd_t* row) {
  void* obj = row_object(row);
  switch (row->parm_type) {
    case KRA_PARM_BOOL: {
      bool b = false;
      if (!obj || !SCPI_ParamBool(context, &b, true)) return illegal_value(context);
      row->kra_set(obj, b ? 1.0 : 0.0);
      return SCPI_RES_OK;
    }
    case KRA_PARM_INT: {
      scpi_number_parameter_t num{};
      if (!obj || !SCPI_ParamNumber(context, nullptr, &num, true)) return illegal_value(context);
      if (num.unit != SCPI_UNIT_NONE && num.unit != SCPI_UNIT_DB) return illegal_value(context);
      row->kra_set(obj, num.value);
      return SCPI_RES_OK;
    }
    case KRA_PARM_DOUBLE: {
      if (!obj) return execution_error(context);
      scpi_number_parameter_t num{};
      double value = 0;
      if (!SCPI_ParamNumber(context, nullptr, &num, true) || !to_row_unit(context, row, num, &value))
        return illegal_value(context);
      row->kra_set(obj, value);
      return SCPI_RES_OK;
    }
    case KRA_PARM_CHOICE: {
      if (!obj || !row->choice_list) return execution_error(context);
      int32_t tag = 0;
      if (!SCPI_ParamChoice(context, row->choice_list, &tag, true)) return illegal_value(context);
      int last = choice_count(row->choice_list) - 1;
      if (tag > last) tag = last;
      if (tag < 0) tag = 0;
      row->kra_set(obj, tag);
      return SCPI_RES_OK;
    }
    case KRA_PARM_STRING:
      return SCPI_RES_OK;
    default:  // NONE: an action
      if (!obj) return execution_error(context);
      row->kra_set(obj, 0.0);
      return SCPI_RES_OK;
  }
}

int32_t to_int32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int typed_get(scpi_t* context, const kra_cmd_t* row) {
  void* obj = row_object(row);
  bool choice = row->parm_type == KRA_PARM_CHOICE;
  if (!obj || (choice && (!row->choice_list || !row->choice_list[0].name))) return execution_error(context);
  double v = row->kra_get(obj);
  size_t written = 0;
  switch (row->parm_type) {
    case KRA_PARM_BOOL:
      written = SCPI_ResultBool(context, v != 0);
      break;
    case KRA_PARM_INT:
      written = SCPI_ResultInt(context, to_int32(v));
      break;
    case KRA_PARM_DOUBLE:
      written = SCPI_ResultScientific(context, v);
      break;
    case KRA_PARM_CHOICE: {
      int index = (std::isnan(v) || v < 0) ? 0 : (v > 255 ? 255 : static_cast<int>(v));
      int last = choice_count(row->choice_list) - 1;
      if (index > last) index = last;
      const char* name = row->choice_list[index].name;
      written = SCPI_ResultCharacters(context, name, std::strlen(name));
      break;
    }
    case KRA_PARM_STRING:
      break;
    default:
      return typed_fail(context, SCPI_ERROR_INVALID_CHARACTER, SCPI_LOG_COMMAND);
  }
  return written > 0 ? SCPI_RES_OK : SCPI_RES_ERR;
}

int processSetCommand(scpi_t* context, const kra_cmd_t* row) {
  int32_t slots[kValidatorSlots] = {};
  int result = run_validators(context, row, slots);
  if (result != SCPI_RES_OK) return result;
  if (!row->kra_set) {
    if (row->scpi_set) row->scpi_set(context);
    return result;
  }
  return typed_set(context, row);
}

int processQueryCommand(scpi_t* context, const kra_cmd_t* row) {
  // A row that serves only its set form has no query: its query is an undefined header, answered by an
  // error rather than by silence that leaves the client waiting for its time-out. Nothing of the row runs,
  // not even its validators, which would select an item for a query that does not exist.
  if (!row->kra_get && !row->scpi_get) {
    SCPI_ErrorPush(context, SCPI_ERROR_UNDEFINED_HEADER);
    return SCPI_RES_ERR;
  }
  // A typed query reads no parameter: with one it is malformed and answers nothing, so a client never
  // takes an answer to something else (the stray parameter may name another item) for its own.
  if (row->kra_get && SCPI_ParamRemaining(context)) {
    SCPI_ErrorPush(context, SCPI_ERROR_PARAMETER_NOT_ALLOWED);
    return SCPI_RES_ERR;
  }
  int32_t slots[kValidatorSlots] = {};
  int result = run_validators(context, row, slots);
  if (result != SCPI_RES_OK) return result;
  if (row->kra_get) return typed_get(context, row);
  bool queued_before = context->cmd_error;
  context->cmd_error = false;
  scpi_result_t r = row->scpi_get(context);
  if (r != SCPI_RES_OK && !context->cmd_error) SCPI_ErrorPush(context, SCPI_ERROR_EXECUTION_ERROR);
  context->cmd_error = context->cmd_error || queued_before;
  return r;
}

}  // namespace

const char SCPI_LOG_ILLEGAL_VALUE[] = "illegal parameter value.";
const char SCPI_LOG_EXECUTION[] = "execution error.";
const char SCPI_LOG_COMMAND[] = "command error.";

void processCommand(scpi_t* context) {
  const kra_cmd_t* row = context->param_list.cmd;
  // The ";" before this unit's answer is written with its first item, so a unit that answers nothing
  // leaves no separator behind.
  if (context->output_count > 0) context->answered = true;
  context->cmd_error = false;
  context->output_count = 0;
  context->input_count = 0;
  if (!row) return;
  scpi_token_type_t type = context->parser_state.programHeader.type;
  if (is_set_header(type)) processSetCommand(context, row);
  else if (is_query_header(type)) processQueryCommand(context, row);
  if (SCPI_ParamRemaining(context) && !context->cmd_error) SCPI_ErrorPush(context, SCPI_ERROR_PARAMETER_NOT_ALLOWED);
}

// SCPI engine: parses program-message text and runs it against a table of kra_cmd_t rows.
// Every function takes the one parser context first; output leaves through context->ops.
#pragma once

#include "communication/SCPI/scpi_types.h"

// ---- error numbers ----
enum : int16_t {
  SCPI_ERROR_NO_ERROR = 0,
  SCPI_ERROR_INVALID_CHARACTER = -101,
  SCPI_ERROR_INVALID_SEPARATOR = -103,
  SCPI_ERROR_DATA_TYPE_ERROR = -104,
  SCPI_ERROR_PARAMETER_NOT_ALLOWED = -108,
  SCPI_ERROR_MISSING_PARAMETER = -109,
  SCPI_ERROR_UNDEFINED_HEADER = -113,
  SCPI_ERROR_INVALID_SUFFIX = -131,
  SCPI_ERROR_SUFFIX_NOT_ALLOWED = -138,
  SCPI_ERROR_INVALID_STRING_DATA = -151,
  SCPI_ERROR_EXECUTION_ERROR = -200,
  SCPI_ERROR_TOO_MUCH_DATA = -223,
  SCPI_ERROR_ILLEGAL_PARAMETER_VALUE = -224,
  SCPI_ERROR_MASS_STORAGE_ERROR = -250,
  SCPI_ERROR_FILE_NAME_NOT_FOUND = -256,
  SCPI_ERROR_SYSTEM_ERROR = -310,
  SCPI_ERROR_OUT_OF_RANGE = -801,
  SCPI_ERROR_CHANNEL_OVERLOAD = -802,
  SCPI_ERROR_IP_FORMAT = -803,
  SCPI_ERROR_MASK_FORMAT = -804,
  SCPI_ERROR_RENAME = -805,
  SCPI_ERROR_DELETE = -806,
  SCPI_ERROR_FILE_SAVE = -807,
  SCPI_ERROR_NO_USB = -808,
  SCPI_ERROR_NODB_AT_HIGHZ = -809,
  SCPI_ERROR_IO_CONFILICT = -810,
};

// Texts of the typed command path's log lines.
extern const char SCPI_LOG_ILLEGAL_VALUE[];  // "illegal parameter value."
extern const char SCPI_LOG_EXECUTION[];      // "execution error."
extern const char SCPI_LOG_COMMAND[];        // "command error."

// ---- parser ----
void SCPI_Init(scpi_t* context);
// Runs every complete message (ended by a line end) of the text. Returns the result of the last
// message run (1 its last header ran, 0 not), 0 without a line end, -1 for a text of 256 bytes or more.
int SCPI_Input(scpi_t* context, const char* data, int len);
int SCPI_Parse(scpi_t* context, char* data, int len);
int scpiParser_detectProgramMessageUnit(scpi_parser_state_t* state, char* buffer, int len);
int scpiParser_parseProgramData(lex_state_t* state, scpi_token_t* token);
int scpiParser_parseAllProgramData(lex_state_t* state, scpi_token_t* token, int* numberOfParameters);
bool composeCompoundCommand(const scpi_token_t* prev, scpi_token_t* current);
bool matchPattern(const char* pattern, size_t pattern_len, const char* str, size_t str_len, int32_t* num);
bool matchCommand(const char* pattern, const char* cmd, size_t len, int32_t* numbers, size_t numbers_len);
bool SCPI_CommandNumbers(scpi_t* context, int32_t* numbers, size_t len);
int32_t SCPI_CmdTag(scpi_t* context);

// ---- execution ----
void processCommand(scpi_t* context);

// ---- parameter readers ----
bool SCPI_Parameter(scpi_t* context, scpi_token_t* parameter, bool mandatory);
bool SCPI_ParamInt(scpi_t* context, int32_t* value, bool mandatory);
bool SCPI_ParamBool(scpi_t* context, bool* value, bool mandatory);
bool SCPI_ParamChoice(scpi_t* context, const scpi_choice_def_t* options, int32_t* value, bool mandatory);
bool SCPI_ParamNumber(scpi_t* context, const scpi_choice_def_t* special, scpi_number_parameter_t* value,
                      bool mandatory);
bool SCPI_ParamCharacters(scpi_t* context, const char** value, size_t* len, bool mandatory);
// Whether parameter text of the running command is still unread.
bool SCPI_ParamRemaining(scpi_t* context);

// ---- result writers ----
size_t SCPI_ResultCharacters(scpi_t* context, const char* data, size_t len);
size_t SCPI_ResultInt(scpi_t* context, int32_t val);
size_t SCPI_ResultIntBase(scpi_t* context, int32_t val, int8_t base);
size_t SCPI_ResultBool(scpi_t* context, bool val);
size_t SCPI_ResultScientific(scpi_t* context, double val);
size_t SCPI_ResultArbitraryBlock(scpi_t* context, const void* data, size_t len);
// Writes "\r\n" and calls flush when this message wrote something.
void SCPI_ResultEnd(scpi_t* context);
size_t SCPI_LongToStr(int32_t val, char* str, size_t len, int8_t base);

// ---- error queue ----
void SCPI_ErrorInit(scpi_t* context);
void SCPI_ErrorPush(scpi_t* context, int16_t err);
void SCPI_ErrorClear(scpi_t* context);
int32_t SCPI_ErrorCount(scpi_t* context);
const char* SCPI_ErrorTranslate(int16_t err);
// Any thread: an error found after its command had ended (a file task on a thread of its own). It waits,
// the newest 16 kept, until the context's owner takes it into the queue.
void SCPI_ErrorPost(int16_t err);
bool SCPI_ErrorAnyPosted();
// The context's owner: pushes the posted errors in the order they came; how many there were.
int SCPI_ErrorTakePosted(scpi_t* context);
// System-log line "[<message, trimmed>]: <error text>", at most 127 characters.
void SCPI_UNIT_KRA_AddErrInfo(const char* msg, const char* err_info);

// ---- status registers ----
scpi_reg_val_t SCPI_RegGet(scpi_t* context, scpi_reg_name_t name);
void SCPI_RegSet(scpi_t* context, scpi_reg_name_t name, scpi_reg_val_t val);
void SCPI_RegSetBits(scpi_t* context, scpi_reg_name_t name, scpi_reg_val_t bits);
void SCPI_RegClearBits(scpi_t* context, scpi_reg_name_t name, scpi_reg_val_t bits);
void SCPI_EventClear(scpi_t* context);

// ---- units ----
extern const scpi_unit_def_t scpi_units_def[];
// Scales a number by its suffix text (case significant); false for an unknown suffix (-131 queued).
bool transformNumber(scpi_t* context, const char* unit, size_t len, scpi_number_parameter_t* value);

// ---- IEEE 488.2 common commands ----
scpi_result_t SCPI_CoreCls(scpi_t* context);
scpi_result_t SCPI_CoreEse(scpi_t* context);
scpi_result_t SCPI_CoreEseQ(scpi_t* context);
scpi_result_t SCPI_CoreEsrQ(scpi_t* context);
scpi_result_t SCPI_CoreIdnQ(scpi_t* context);
scpi_result_t SCPI_CoreOpc(scpi_t* context);
scpi_result_t SCPI_CoreOpcQ(scpi_t* context);
scpi_result_t SCPI_CoreRst(scpi_t* context);
scpi_result_t SCPI_CoreSre(scpi_t* context);
scpi_result_t SCPI_CoreSreQ(scpi_t* context);
scpi_result_t SCPI_CoreStbQ(scpi_t* context);
scpi_result_t SCPI_CoreWai(scpi_t* context);

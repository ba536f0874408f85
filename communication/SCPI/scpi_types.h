// SCPI engine types: the parser context, command rows, tokens, units and status registers.
// The engine never touches a transport: output and events leave through scpi_interface_t.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct scpi_t;
struct kra_cmd_t;

typedef bool scpi_bool_t;
typedef uint16_t scpi_reg_val_t;

enum scpi_result_t : int { SCPI_RES_OK = 1, SCPI_RES_ERR = -1 };

// ---- lexer ----

enum scpi_token_type_t : int {
  SCPI_TOKEN_COMMA = 0,
  SCPI_TOKEN_SEMICOLON = 1,
  SCPI_TOKEN_QUESTION = 2,
  SCPI_TOKEN_NL = 3,
  SCPI_TOKEN_HEXNUM = 4,
  SCPI_TOKEN_OCTNUM = 5,
  SCPI_TOKEN_BINNUM = 6,
  SCPI_TOKEN_PROGRAM_MNEMONIC = 7,
  SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA = 8,
  SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA_WITH_SUFFIX = 9,
  SCPI_TOKEN_SUFFIX_PROGRAM_DATA = 10,
  SCPI_TOKEN_ARBITRARY_BLOCK_PROGRAM_DATA = 11,
  SCPI_TOKEN_SINGLE_QUOTE_PROGRAM_DATA = 12,
  SCPI_TOKEN_DOUBLE_QUOTE_PROGRAM_DATA = 13,
  SCPI_TOKEN_PROGRAM_EXPRESSION = 14,
  SCPI_TOKEN_COMPOUND_PROGRAM_HEADER = 15,
  SCPI_TOKEN_INCOMPLETE_COMPOUND_PROGRAM_HEADER = 16,
  SCPI_TOKEN_COMMON_PROGRAM_HEADER = 17,
  SCPI_TOKEN_INCOMPLETE_COMMON_PROGRAM_HEADER = 18,
  SCPI_TOKEN_COMPOUND_QUERY_PROGRAM_HEADER = 19,
  SCPI_TOKEN_COMMON_QUERY_PROGRAM_HEADER = 20,
  SCPI_TOKEN_WS = 21,
  SCPI_TOKEN_ALL_PROGRAM_DATA = 22,
  SCPI_TOKEN_INVALID = 23,
  SCPI_TOKEN_UNKNOWN = 24,
};

// Every token points into the text being lexed; nothing is copied.
struct scpi_token_t {
  scpi_token_type_t type;
  char* ptr;
  int len;
};

// Cursor over a text of `len` characters starting at `buffer`.
struct lex_state_t {
  char* buffer;
  char* pos;
  int len;
};

// ---- parser ----

enum message_termination_t : int {
  SCPI_MESSAGE_TERMINATION_NONE = 0,
  SCPI_MESSAGE_TERMINATION_NL = 1,
  SCPI_MESSAGE_TERMINATION_SEMICOLON = 2,
};

struct scpi_parser_state_t {
  scpi_token_t programHeader;
  scpi_token_t programData;  // all parameters of the unit, SCPI_TOKEN_ALL_PROGRAM_DATA
  int numberOfParameters;    // -1 when the parameter list cannot be read
  message_termination_t termination;
};

struct scpi_buffer_t {
  size_t length;    // capacity of data in bytes
  size_t position;  // bytes held
  char* data;
};

struct scpi_const_buffer_t {
  size_t length;
  size_t position;
  const char* data;
};

struct scpi_param_list_t {
  const kra_cmd_t* cmd;     // row being run
  lex_state_t lex_state;    // over the program data of that command
  scpi_const_buffer_t cmd_raw;  // header as received, without its question mark
};

// ---- units ----

enum scpi_unit_t : int {
  SCPI_UNIT_NONE = 0,
  SCPI_UNIT_VOLT = 1,
  SCPI_UNIT_VPP = 2,
  SCPI_UNIT_VRMS = 3,
  SCPI_UNIT_VDBM = 4,
  SCPI_UNIT_DB = 5,
  SCPI_UNIT_AMPER = 6,
  SCPI_UNIT_HERTZ = 7,
  SCPI_UNIT_BITRATE = 8,
  SCPI_UNIT_CELSIUS = 9,
  SCPI_UNIT_SECONDS = 10,
  SCPI_UNIT_DISTANCE = 11,
  SCPI_UNIT_WATT = 12,
  SCPI_UNIT_VDBMV = 13,
  SCPI_UNIT_VDBUV = 14,
};

struct scpi_unit_def_t {
  const char* name;
  scpi_unit_t unit;
  double mult;  // factor to the base unit of `unit`
};

struct scpi_number_parameter_t {
  scpi_bool_t special;  // a mnemonic stood in place of a number
  union {
    double value;
    int32_t tag;
  };
  scpi_unit_t unit;
  int8_t base;  // 10, 16, 8 or 2
};

// ---- status registers ----

enum scpi_reg_name_t : int {
  SCPI_REG_STB = 0,
  SCPI_REG_SRE = 1,
  SCPI_REG_ESR = 2,
  SCPI_REG_ESE = 3,
  SCPI_REG_OPER = 4,
  SCPI_REG_OPERE = 5,
  SCPI_REG_QUES = 6,
  SCPI_REG_QUESE = 7,
  SCPI_REG_COUNT = 8,
};

enum scpi_ctrl_name_t : int {
  SCPI_CTRL_SRQ = 1,
  SCPI_CTRL_GTL = 2,
  SCPI_CTRL_SDC = 3,
  SCPI_CTRL_PPC = 4,
  SCPI_CTRL_GET = 5,
  SCPI_CTRL_TCT = 6,
  SCPI_CTRL_LLO = 7,
  SCPI_CTRL_DCL = 8,
  SCPI_CTRL_PPU = 9,
  SCPI_CTRL_SPE = 10,
  SCPI_CTRL_SPD = 11,
  SCPI_CTRL_MLA = 12,
  SCPI_CTRL_UNL = 13,
  SCPI_CTRL_MTA = 14,
  SCPI_CTRL_UNT = 15,
  SCPI_CTRL_MSA = 16,
};

// ---- error queue ----

// Ring with one free slot: holds at most `size` numbers; empty when wr == rd.
constexpr int SCPI_ERROR_QUEUE_SIZE = 16;
struct scpi_fifo_t {
  int16_t wr;
  int16_t rd;
  int16_t size;
  int16_t data[SCPI_ERROR_QUEUE_SIZE + 1];
};
typedef scpi_fifo_t* scpi_error_queue_t;

// ---- callbacks ----

typedef int (*scpi_error_callback_t)(scpi_t* context, int_fast16_t error);
typedef size_t (*scpi_write_t)(scpi_t* context, const char* data, size_t len);
typedef scpi_result_t (*scpi_write_control_t)(scpi_t* context, scpi_ctrl_name_t ctrl, scpi_reg_val_t val);
typedef scpi_result_t (*scpi_command_callback_t)(scpi_t* context);

struct scpi_interface_t {
  scpi_error_callback_t error;  // every queued error, and 0 when the queue was emptied
  scpi_write_t write;           // appends output to the response; never null
  scpi_write_control_t control; // service requests
  scpi_command_callback_t flush;  // after the line end of a response
  scpi_command_callback_t reset;  // "*RST"
};

// ---- command rows ----

enum kra_parm_type : int {
  KRA_PARM_BOOL = 0,
  KRA_PARM_INT = 1,
  KRA_PARM_DOUBLE = 2,
  KRA_PARM_CHOICE = 3,
  KRA_PARM_STRING = 4,
  KRA_PARM_NONE = 5,
};

struct scpi_choice_def_t {
  const char* name;  // null ends a list
  int32_t tag;
};

typedef int (*kra_set_cb_t)(void* object, double value);
typedef double (*kra_get_cb_t)(void* object);
// Row validator: checks the header's numeric suffix and writes its 0-based index.
typedef scpi_result_t (*getCmdNum_t)(scpi_t* context, int32_t* index);

struct kra_cmd_t {
  const char* pattern;  // null ends a table
  void** p;             // address of the pointer to the row's parameter object
  kra_set_cb_t kra_set;
  kra_get_cb_t kra_get;
  scpi_command_callback_t scpi_set;
  scpi_command_callback_t scpi_get;
  kra_parm_type parm_type;
  scpi_unit_t parm_unit;
  const scpi_choice_def_t* choice_list;
  const getCmdNum_t* getNum_list;  // null-terminated
  int32_t tag;
  bool is_delay;  // the response is completed later by a deferred task
};

// What the engine reads of the object that owns the context. The SCPI server derives from it;
// command handlers reach the rest of the server by casting `parent` back.
struct scpi_parent_t {
  bool load_impedance = false;  // true when the input is set to 75 ohm

  virtual ~scpi_parent_t() = default;
  // Called for every program message unit before its header is looked up, with the header as completed
  // (without the "?" of a query): the owner may point the context's cmdlist at the table for it.
  virtual void begin_unit(scpi_t* context, const char* header, size_t len) {
    (void)context, (void)header, (void)len;
  }
  // Called while context->answer_deferred is set, before the next unit runs (message_ends false) or
  // before the next message of the same input (true): returns once the deferred answer has been
  // written, and clears the flag. message_ends tells whether that answer closes its message.
  virtual void await_deferred(scpi_t* context, bool message_ends);
};

// The parser context: one per process, owned by the server.
struct scpi_t {
  const kra_cmd_t* cmdlist;
  scpi_buffer_t buffer;
  scpi_param_list_t param_list;
  scpi_interface_t* ops;
  int_fast16_t output_count;
  int_fast16_t input_count;
  scpi_bool_t cmd_error;
  scpi_error_queue_t error_queue;
  scpi_reg_val_t* registers;
  const scpi_unit_def_t* units;
  void* user_context;
  scpi_parser_state_t parser_state;
  const char* idn[4];  // maker, model, serial number, firmware version
  scpi_parent_t* parent;
  std::atomic<bool> isWait;  // set by "*WAI" on the dispatch thread, read by other threads
  // An earlier unit of the message being run wrote answers: the next answer is preceded by ";", and the
  // message ends with a line end.
  scpi_bool_t answered;
  // The running unit handed its answer to a later task of the owner (which writes it, then the line end
  // when it closes the message): the parser writes no line end of its own.
  scpi_bool_t answer_deferred;
};

inline void scpi_parent_t::await_deferred(scpi_t* context, bool) { context->answer_deferred = false; }

// Input buffer size: a message must be at most 255 bytes so that a terminating zero fits.
constexpr size_t SCPI_INPUT_BUFFER_LENGTH = 256;

// SCPI parser: splits a message into program message units, completes abbreviated compound headers,
// finds each header in the active table and runs the matched row.
#include <cstring>

#include "communication/SCPI/scpi.h"
#include "communication/SCPI/scpi_internal.h"
#include "communication/SCPI/scpi_lexer.h"

namespace {

bool is_query_header(scpi_token_type_t type) {
  return type == SCPI_TOKEN_COMPOUND_QUERY_PROGRAM_HEADER || type == SCPI_TOKEN_COMMON_QUERY_PROGRAM_HEADER;
}

bool at_unit_end(lex_state_t* lex) {
  if (scpiLex_IsEos(lex)) return true;
  char c = *lex->pos;
  return c == '\r' || c == '\n' || c == ';';
}

const kra_cmd_t* find_row(const kra_cmd_t* table, const char* header, size_t len, bool query) {
  for (const kra_cmd_t* row = table; row && row->pattern; ++row) {
    if (scpi_match_command(row->pattern, header, len, query, nullptr, 0)) return row;
  }
  return nullptr;
}

// The previous header of a message, kept apart from the input: completing a later header writes into
// the input just before that header, which may be where the previous header's text lay.
struct prev_header_t {
  char text[SCPI_INPUT_BUFFER_LENGTH];
  scpi_token_t token;
};

void prev_header_set(prev_header_t* prev, const scpi_token_t* header) {
  size_t n = static_cast<size_t>(header->len);
  if (n >= sizeof prev->text) n = sizeof prev->text - 1;
  std::memcpy(prev->text, header->ptr, n);
  prev->token = scpi_token_t{header->type, prev->text, static_cast<int>(n)};
}

// Runs one unit whose header is complete; returns 1 when a row was found and run.
int run_unit(scpi_t* context, char* data, prev_header_t* prev) {
  scpi_parser_state_t* state = &context->parser_state;
  scpi_token_t* header = &state->programHeader;
  // The completed header must still start inside this text.
  if (prev->token.len > 0 && prev->token.len <= header->ptr - data) composeCompoundCommand(&prev->token, header);

  bool query = is_query_header(header->type);
  size_t len = static_cast<size_t>(header->len) - (query ? 1 : 0);
  // Each unit's own header chooses its table, so one message may mix roots.
  if (context->parent) context->parent->begin_unit(context, header->ptr, len);
  const kra_cmd_t* row = find_row(context->cmdlist, header->ptr, len, query);
  if (!row) {
    SCPI_ErrorPush(context, SCPI_ERROR_UNDEFINED_HEADER);
    return 0;
  }
  context->param_list.cmd = row;
  context->param_list.lex_state = scpiLex_State(state->programData.ptr, state->programData.len);
  context->param_list.cmd_raw = scpi_const_buffer_t{len, 0, header->ptr};
  processCommand(context);
  prev_header_set(prev, header);
  return 1;
}

}  // namespace

int scpiParser_parseProgramData(lex_state_t* state, scpi_token_t* token) {
  char* start = state->pos;
  scpi_token_t ws;
  scpiLex_WhiteSpace(state, &ws);
  if (scpiLex_NondecimalNumericData(state, token) == 0 && scpiLex_CharacterProgramData(state, token) == 0) {
    if (scpiLex_DecimalNumericProgramData(state, token) > 0) {
      char* number_end = state->pos;
      scpi_token_t suffix;
      scpiLex_WhiteSpace(state, &ws);
      if (scpiLex_SuffixProgramData(state, &suffix) > 0) {
        token->type = SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA_WITH_SUFFIX;
        token->len = static_cast<int>(state->pos - token->ptr);
      } else {
        state->pos = number_end;
      }
    } else if (scpiLex_StringProgramData(state, token) == 0 &&
               scpiLex_ArbitraryBlockProgramData(state, token) == 0 &&
               scpiLex_ProgramExpression(state, token) == 0) {
      state->pos = start;
      token->type = SCPI_TOKEN_UNKNOWN;
      token->ptr = start;
      token->len = 0;
      return 0;
    }
  }
  scpiLex_WhiteSpace(state, &ws);
  return static_cast<int>(state->pos - start);
}

int scpiParser_parseAllProgramData(lex_state_t* state, scpi_token_t* token, int* numberOfParameters) {
  char* start = state->pos;
  int count = 0;
  for (;;) {
    scpi_token_t param, comma;
    if (scpiParser_parseProgramData(state, &param) == 0) {
      *token = scpi_token_t{SCPI_TOKEN_UNKNOWN, start, 0};
      *numberOfParameters = -1;
      return static_cast<int>(state->pos - start);
    }
    ++count;
    if (scpiLex_Comma(state, &comma) == 0) break;
  }
  *token = scpi_token_t{SCPI_TOKEN_ALL_PROGRAM_DATA, start, static_cast<int>(state->pos - start)};
  *numberOfParameters = count;
  return token->len;
}

int scpiParser_detectProgramMessageUnit(scpi_parser_state_t* state, char* buffer, int len) {
  lex_state_t lex = scpiLex_State(buffer, len);
  scpi_token_t tmp;
  scpiLex_WhiteSpace(&lex, &tmp);
  scpiLex_ProgramHeader(&lex, &state->programHeader);
  state->programData = scpi_token_t{SCPI_TOKEN_ALL_PROGRAM_DATA, lex.pos, 0};
  state->numberOfParameters = 0;
  if (state->programHeader.len > 0 && scpiLex_WhiteSpace(&lex, &tmp) > 0) {
    state->programData.ptr = lex.pos;
    // Blanks before the line end are no parameter.
    if (!at_unit_end(&lex)) scpiParser_parseAllProgramData(&lex, &state->programData, &state->numberOfParameters);
  }
  if (scpiLex_NewLine(&lex, &tmp) > 0) {
    state->termination = SCPI_MESSAGE_TERMINATION_NL;
  } else if (scpiLex_Semicolon(&lex, &tmp) > 0) {
    state->termination = SCPI_MESSAGE_TERMINATION_SEMICOLON;
  } else {
    state->termination = SCPI_MESSAGE_TERMINATION_NONE;
    if (!scpiLex_IsEos(&lex)) {
      state->programHeader = scpi_token_t{SCPI_TOKEN_INVALID, lex.pos, 1};
      ++lex.pos;
    }
  }
  return static_cast<int>(lex.pos - buffer);
}

bool composeCompoundCommand(const scpi_token_t* prev, scpi_token_t* current) {
  if (!prev || !current || prev->len <= 0 || current->len <= 0) return false;
  if (prev->ptr[0] == '*' || current->ptr[0] == '*' || current->ptr[0] == ':') return false;
  int colon = -1;
  for (int i = prev->len - 1; i >= 0; --i) {
    if (prev->ptr[i] == ':') {
      colon = i;
      break;
    }
  }
  if (colon < 0) return false;
  int prefix = colon + 1;
  current->ptr -= prefix;
  current->len += prefix;
  std::memmove(current->ptr, prev->ptr, static_cast<size_t>(prefix));
  return true;
}

// A deferred answer is written before anything that follows it.
void await_deferred(scpi_t* context, bool message_ends) {
  if (!context->answer_deferred) return;
  if (context->parent)
    context->parent->await_deferred(context, message_ends);
  else
    context->answer_deferred = false;
}

int SCPI_Parse(scpi_t* context, char* data, int len) {
  if (!context) return -1;
  if (!data || len <= 0) return 0;
  await_deferred(context, true);  // the previous message's last answer
  int result = 0;
  context->output_count = 0;
  context->answered = false;
  prev_header_t prev{};
  int pos = 0;
  while (pos < len) {
    int taken = scpiParser_detectProgramMessageUnit(&context->parser_state, data + pos, len - pos);
    if (taken <= 0) break;
    pos += taken;
    const scpi_token_t& header = context->parser_state.programHeader;
    if (header.type == SCPI_TOKEN_INVALID) {
      SCPI_ErrorPush(context, SCPI_ERROR_INVALID_CHARACTER);
      result = 0;
      continue;
    }
    if (header.len == 0) continue;
    await_deferred(context, false);
    result = run_unit(context, data, &prev);
  }
  // A deferred answer ends the message itself.
  if (!context->answer_deferred) SCPI_ResultEnd(context);
  return result;
}

void SCPI_Init(scpi_t* context) {
  if (!context) return;
  context->buffer.position = 0;
  SCPI_ErrorInit(context);
}

int SCPI_Input(scpi_t* context, const char* data, int len) {
  if (!context || !context->buffer.data || context->buffer.length == 0) return -1;
  scpi_buffer_t* buf = &context->buffer;
  // An answer deferred by an earlier input completes that input's reply on its own.
  context->answer_deferred = false;
  buf->position = 0;
  std::memset(buf->data, 0, buf->length);
  if (len < 0 || (len > 0 && !data)) return -1;
  if (static_cast<size_t>(len) >= buf->length) {
    SCPI_ErrorPush(context, SCPI_ERROR_TOO_MUCH_DATA);
    return -1;
  }
  if (len > 0) std::memcpy(buf->data, data, static_cast<size_t>(len));
  buf->position = static_cast<size_t>(len);

  int result = 0;
  int read = 0;  // characters of the message being collected
  while (static_cast<size_t>(read) < buf->position) {
    int held = static_cast<int>(buf->position);
    int taken = scpiParser_detectProgramMessageUnit(&context->parser_state, buf->data + read, held - read);
    const scpi_parser_state_t& unit = context->parser_state;
    bool line_end = unit.termination == SCPI_MESSAGE_TERMINATION_NL;
    // A unit without a header ends the collecting only where nothing ends it either (the rest of the
    // text is incomplete); an empty unit between two semicolons is passed over with the message.
    bool ended = unit.termination != SCPI_MESSAGE_TERMINATION_NONE;
    if (taken <= 0 || (unit.programHeader.type == SCPI_TOKEN_UNKNOWN && !ended)) break;
    read += taken;
    if (!line_end) continue;
    result = SCPI_Parse(context, buf->data, read);
    // Drop the message just run from the front of the buffer.
    size_t rest = buf->position - static_cast<size_t>(read);
    std::memmove(buf->data, buf->data + read, rest);
    std::memset(buf->data + rest, 0, buf->length - rest);
    buf->position = rest;
    read = 0;
  }
  return result;
}

bool SCPI_CommandNumbers(scpi_t* context, int32_t* numbers, size_t len) {
  if (!context || !context->param_list.cmd || !context->param_list.cmd->pattern || !context->param_list.cmd_raw.data)
    return false;
  for (size_t i = 0; numbers && i < len; ++i) numbers[i] = 1;
  const scpi_const_buffer_t& raw = context->param_list.cmd_raw;
  // The question mark of a query stays in the input right after the header.
  bool query = raw.data[raw.length] == '?';
  return scpi_match_command(context->param_list.cmd->pattern, raw.data, raw.length, query, numbers, len);
}

int32_t SCPI_CmdTag(scpi_t* context) {
  if (!context || !context->param_list.cmd) return 0;
  return context->param_list.cmd->tag;
}

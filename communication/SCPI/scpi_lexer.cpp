// SCPI lexer (IEEE 488.2 program-message syntax). Works on a cursor and never reads past `len`.
#include "communication/SCPI/scpi_lexer.h"

namespace {

// Each bounds check in the lexer goes through this count, and the text needs no terminating zero.
int left(const lex_state_t* s) { return static_cast<int>((s->buffer + s->len) - s->pos); }

// Character at offset `off` from the cursor, or -1 past the end.
int peek(const lex_state_t* s, int off = 0) {
  // The -1 fails each of the character tests below, so loops and lookahead stop at the end of the
  // text without a check of their own.
  if (off < 0 || off >= left(s)) return -1;
  // The cast keeps bytes above 127 positive; with a signed char, byte 0xFF would otherwise look
  // like the -1 that means the end.
  return static_cast<unsigned char>(s->pos[off]);
}

bool is_alpha(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_blank(int c) { return c == ' ' || c == '\t'; }

// This does not move the cursor back. A recogniser that has already advanced must restore the
// position first, or the failed characters are lost to the next one tried.
int none(lex_state_t* state, scpi_token_t* token) {
  token->ptr = state->pos;
  token->type = SCPI_TOKEN_UNKNOWN;
  token->len = 0;
  return 0;
}

// The length is measured from start to the cursor, so call this only once the cursor stands after
// the last character of the token.
int take(lex_state_t* s, scpi_token_t* token, char* start, scpi_token_type_t type) {
  token->type = type;
  token->ptr = start;
  token->len = static_cast<int>(s->pos - start);
  return token->len;
}

// There is no end check here, so pred must reject -1 or the loop would run past the text.
int skip_while(lex_state_t* s, bool (*pred)(int)) {
  int n = 0;
  while (pred(peek(s))) {
    ++s->pos;
    ++n;
  }
  return n;
}

bool is_mnemonic_char(int c) { return is_alpha(c) || is_digit(c) || c == '_'; }
bool is_chardata_char(int c) { return is_mnemonic_char(c) || c == '-' || c == '+'; }

// A letter, then letters, digits and underscores.
int skip_mnemonic(lex_state_t* s) {
  if (!is_alpha(peek(s))) return 0;
  ++s->pos;
  return 1 + skip_while(s, is_mnemonic_char);
}

bool is_hex(int c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool is_oct(int c) { return c >= '0' && c <= '7'; }
bool is_bin(int c) { return c == '0' || c == '1'; }

// Both parentheses, both quote characters, '#' and ';' are left out. A nested '(' therefore ends
// the run, while ',' is inside it, so "(1,2)" stays one parameter.
bool is_expr_char(int c) {
  return c == ' ' || c == '!' || (c >= '$' && c <= '&') || (c >= '*' && c <= ':') || (c >= '<' && c <= '~');
}

// The caller has already seen the '*'. A lone "*" still counts as a match of length 1, with the
// incomplete type, so it does not read as an empty unit.
int common_header(lex_state_t* s, scpi_token_t* token) {
  char* start = s->pos;
  ++s->pos;  // '*'
  if (skip_mnemonic(s) == 0) return take(s, token, start, SCPI_TOKEN_INCOMPLETE_COMMON_PROGRAM_HEADER);
  if (peek(s) == '?') {
    ++s->pos;
    return take(s, token, start, SCPI_TOKEN_COMMON_QUERY_PROGRAM_HEADER);
  }
  return take(s, token, start, SCPI_TOKEN_COMMON_PROGRAM_HEADER);
}

// The token includes the final '?': "SYST:ERR?" gives length 9, and the parser takes one off
// before matching. A colon with no mnemonic after it, as in "SYST:", returns the incomplete type
// with the cursor moved; only text starting with neither a letter nor ':' is no match.
int compound_header(lex_state_t* s, scpi_token_t* token) {
  char* start = s->pos;
  bool leading_colon = peek(s) == ':';
  if (leading_colon) ++s->pos;
  if (skip_mnemonic(s) == 0) {
    if (leading_colon) return take(s, token, start, SCPI_TOKEN_INCOMPLETE_COMPOUND_PROGRAM_HEADER);
    s->pos = start;
    return none(s, token);
  }
  while (peek(s) == ':') {
    ++s->pos;
    if (skip_mnemonic(s) == 0) return take(s, token, start, SCPI_TOKEN_INCOMPLETE_COMPOUND_PROGRAM_HEADER);
  }
  if (peek(s) == '?') {
    ++s->pos;
    return take(s, token, start, SCPI_TOKEN_COMPOUND_QUERY_PROGRAM_HEADER);
  }
  return take(s, token, start, SCPI_TOKEN_COMPOUND_PROGRAM_HEADER);
}

// Optional sign, digits, optional point and digits; at least one digit in all.
bool skip_mantissa(lex_state_t* s) {
  // The cursor may have moved even when the result is false, as for "+" or ".", so the caller has
  // to restore it. Both ".5" and "5." pass.
  if (peek(s) == '+' || peek(s) == '-') ++s->pos;
  int digits = skip_while(s, is_digit);
  if (peek(s) == '.') {
    ++s->pos;
    digits += skip_while(s, is_digit);
  }
  return digits > 0;
}

// After the mantissa: optional blanks, E or e, optional blanks, optional sign, at least one digit.
void skip_exponent(lex_state_t* s) {
  // The exponent is all or nothing. In "5 EV" the E has no digits after it, so the cursor returns
  // to just after the 5 and "EV" can still be read as a suffix.
  char* mantissa_end = s->pos;
  skip_while(s, is_blank);
  if (peek(s) != 'e' && peek(s) != 'E') {
    s->pos = mantissa_end;
    return;
  }
  ++s->pos;
  skip_while(s, is_blank);
  if (peek(s) == '+' || peek(s) == '-') ++s->pos;
  if (skip_while(s, is_digit) == 0) s->pos = mantissa_end;
}

}  // namespace

int scpiLex_IsEos(const lex_state_t* state) { return left(state) <= 0; }

int scpiLex_WhiteSpace(lex_state_t* state, scpi_token_t* token) {
  char* start = state->pos;
  if (skip_while(state, is_blank) == 0) return none(state, token);
  return take(state, token, start, SCPI_TOKEN_WS);
}

int scpiLex_ProgramHeader(lex_state_t* state, scpi_token_t* token) {
  token->ptr = state->pos;
  if (peek(state) == '*') return common_header(state, token);
  return compound_header(state, token);
}

int scpiLex_CharacterProgramData(lex_state_t* state, scpi_token_t* token) {
  char* start = state->pos;
  if (!is_alpha(peek(state))) return none(state, token);
  ++state->pos;
  // Unlike header mnemonics, character data may also hold '-' and '+' after its first letter.
  skip_while(state, is_chardata_char);
  return take(state, token, start, SCPI_TOKEN_PROGRAM_MNEMONIC);
}

int scpiLex_DecimalNumericProgramData(lex_state_t* state, scpi_token_t* token) {
  char* start = state->pos;
  if (!skip_mantissa(state)) {
    state->pos = start;
    return none(state, token);
  }
  skip_exponent(state);
  return take(state, token, start, SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA);
}

int scpiLex_SuffixProgramData(lex_state_t* state, scpi_token_t* token) {
  char* start = state->pos;
  if (peek(state) == '/') ++state->pos;
  if (skip_while(state, is_alpha) == 0) {
    state->pos = start;
    return none(state, token);
  }
  // Each round takes an optional '-', at most one digit, and an optional '/' or '.' with the
  // letters after it. "M/S2" takes "M" before the loop, "/S" in the first round and "2" in the
  // second. Letters need a separator before them, so "S2M" stops after "S2".
  for (;;) {
    char* round = state->pos;
    if (peek(state) == '-') ++state->pos;
    if (is_digit(peek(state))) ++state->pos;
    if (peek(state) == '/' || peek(state) == '.') {
      ++state->pos;
      skip_while(state, is_alpha);
    }
    // Every part of a round is optional, so a round that takes nothing has to end the loop.
    if (state->pos == round) break;
  }
  return take(state, token, start, SCPI_TOKEN_SUFFIX_PROGRAM_DATA);
}

int scpiLex_NondecimalNumericData(lex_state_t* state, scpi_token_t* token) {
  if (peek(state) != '#') return none(state, token);
  bool (*digit)(int) = nullptr;
  scpi_token_type_t type = SCPI_TOKEN_UNKNOWN;
  switch (peek(state, 1)) {
    case 'H': case 'h': digit = is_hex; type = SCPI_TOKEN_HEXNUM; break;
    case 'Q': case 'q': digit = is_oct; type = SCPI_TOKEN_OCTNUM; break;
    case 'B': case 'b': digit = is_bin; type = SCPI_TOKEN_BINNUM; break;
    // Nothing has moved yet, so the '#' of an arbitrary block is still there when the parser tries
    // that form later.
    default: return none(state, token);
  }
  char* start = state->pos;
  state->pos += 2;
  char* digits = state->pos;
  if (skip_while(state, digit) == 0) {
    state->pos = start;
    return none(state, token);
  }
  // The token covers the digits alone, while the return value also counts the prefix: "#HFF" gives
  // a token "FF" of length 2 and returns 4.
  token->type = type;
  token->ptr = digits;
  token->len = static_cast<int>(state->pos - digits);
  return static_cast<int>(state->pos - start);
}

// The token leaves out the enclosing quotes but keeps doubled ones as written: 'it''s' gives it''s
// with length 5 and returns 7. The other kind of quote is ordinary text inside the string.
int scpiLex_StringProgramData(lex_state_t* state, scpi_token_t* token) {
  int quote = peek(state);
  if (quote != '"' && quote != '\'') return none(state, token);
  char* start = state->pos;
  ++state->pos;
  char* text = state->pos;
  for (;;) {
    int c = peek(state);
    if (c < 0 || c > 127) break;  // no closing quote, or a byte outside 7-bit ASCII
    ++state->pos;
    if (c != quote) continue;
    if (peek(state) == quote) {  // a doubled quote stands for one quote
      ++state->pos;
      continue;
    }
    token->type = quote == '"' ? SCPI_TOKEN_DOUBLE_QUOTE_PROGRAM_DATA : SCPI_TOKEN_SINGLE_QUOTE_PROGRAM_DATA;
    token->ptr = text;
    // The cursor is already past the closing quote, hence the 1 taken off.
    token->len = static_cast<int>(state->pos - 1 - text);
    return static_cast<int>(state->pos - start);
  }
  state->pos = start;
  return none(state, token);
}

// The digit after '#' says how many digits the byte count has. In "#15hello" one digit gives the
// count 5, so the header is 3 long, the token is "hello" and 8 is returned. The data bytes are not
// examined, so they may include separators and line ends.
int scpiLex_ArbitraryBlockProgramData(lex_state_t* state, scpi_token_t* token) {
  int n = peek(state, 1);
  if (peek(state) != '#' || n < '1' || n > '9') return none(state, token);
  int digits = n - '0';
  // At most nine digits are read, so the count stays below 1000000000 and fits even a 32-bit long.
  long count = 0;
  for (int i = 0; i < digits; ++i) {
    int c = peek(state, 2 + i);
    if (!is_digit(c)) return none(state, token);
    count = count * 10 + (c - '0');
  }
  int header = 2 + digits;
  // A block that announces more bytes than remain is no match. The cursor moves only after this
  // test, so the earlier returns have nothing to restore.
  if (count > left(state) - header) return none(state, token);
  char* start = state->pos;
  token->type = SCPI_TOKEN_ARBITRARY_BLOCK_PROGRAM_DATA;
  token->ptr = start + header;
  token->len = static_cast<int>(count);
  state->pos = start + header + count;
  return header + static_cast<int>(count);
}

int scpiLex_ProgramExpression(lex_state_t* state, scpi_token_t* token) {
  if (peek(state) != '(') return none(state, token);
  char* start = state->pos;
  ++state->pos;
  skip_while(state, is_expr_char);
  if (peek(state) != ')') {
    state->pos = start;
    return none(state, token);
  }
  ++state->pos;
  // The parentheses stay in the token, unlike the quotes of a string.
  return take(state, token, start, SCPI_TOKEN_PROGRAM_EXPRESSION);
}

int scpiLex_Comma(lex_state_t* state, scpi_token_t* token) {
  char* start = state->pos;
  if (peek(state) != ',') return none(state, token);
  ++state->pos;
  return take(state, token, start, SCPI_TOKEN_COMMA);
}

int scpiLex_Semicolon(lex_state_t* state, scpi_token_t* token) {
  char* start = state->pos;
  if (peek(state) != ';') return none(state, token);
  ++state->pos;
  return take(state, token, start, SCPI_TOKEN_SEMICOLON);
}

int scpiLex_NewLine(lex_state_t* state, scpi_token_t* token) {
  char* start = state->pos;
  // "\r\n" is one line end, and either character alone is one too. In "\n\r" only the "\n" is
  // taken, and the "\r" is left as a second line end.
  if (peek(state) == '\r') ++state->pos;
  if (peek(state) == '\n') ++state->pos;
  if (state->pos == start) return none(state, token);
  return take(state, token, start, SCPI_TOKEN_NL);
}

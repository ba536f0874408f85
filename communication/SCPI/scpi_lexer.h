// SCPI lexer: cuts program-message text into tokens that point into the text.
// Each recogniser fills the token, advances the cursor and returns the characters taken; on no match it
// returns 0 with an SCPI_TOKEN_UNKNOWN token of length 0 and leaves the cursor where it was.
#pragma once

#include "communication/SCPI/scpi_types.h"

int scpiLex_IsEos(const lex_state_t* state);
int scpiLex_WhiteSpace(lex_state_t* state, scpi_token_t* token);
int scpiLex_ProgramHeader(lex_state_t* state, scpi_token_t* token);
int scpiLex_CharacterProgramData(lex_state_t* state, scpi_token_t* token);
int scpiLex_DecimalNumericProgramData(lex_state_t* state, scpi_token_t* token);
int scpiLex_SuffixProgramData(lex_state_t* state, scpi_token_t* token);
int scpiLex_NondecimalNumericData(lex_state_t* state, scpi_token_t* token);
int scpiLex_StringProgramData(lex_state_t* state, scpi_token_t* token);
int scpiLex_ArbitraryBlockProgramData(lex_state_t* state, scpi_token_t* token);
int scpiLex_ProgramExpression(lex_state_t* state, scpi_token_t* token);
int scpiLex_Comma(lex_state_t* state, scpi_token_t* token);
int scpiLex_Semicolon(lex_state_t* state, scpi_token_t* token);
int scpiLex_NewLine(lex_state_t* state, scpi_token_t* token);

// Cursor over `len` characters of `text`.
inline lex_state_t scpiLex_State(char* text, int len) { return lex_state_t{text, text, len}; }

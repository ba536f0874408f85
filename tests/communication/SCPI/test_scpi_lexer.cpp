// Lexer token table and header matching table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "communication/SCPI/scpi.h"
#include "communication/SCPI/scpi_lexer.h"

namespace test_scpi_lexer {
namespace {

// Runs two tables against the parser's lowest layer: single lexer functions, then the matching of
// a header against a row pattern. In the first, a case names the function, its text and the token
// it must yield, and one test body runs them all through this common signature. In the second, a
// case gives pattern, header and query flag with the expected match and header numbers. No server
// or context is involved, so the cases are independent of each other.
typedef int (*lex_fn_t)(lex_state_t*, scpi_token_t*);

struct lex_case_t {
  const char* name;
  lex_fn_t fn;
  std::string text;
  scpi_token_type_t type;
  int token_offset;  // where the token starts in the text
  int token_len;
  // Counts everything consumed, including quotes, prefixes and blanks that token_len leaves out:
  // 'it''s' has a token of 5 characters at offset 1 but takes 7.
  int taken;
};

int program_data(lex_state_t* s, scpi_token_t* t) { return scpiParser_parseProgramData(s, t); }

class LexerTable : public testing::TestWithParam<lex_case_t> {};

TEST_P(LexerTable, Token) {
  const lex_case_t& c = GetParam();
  // The lexer state takes a writable pointer, so the case's const text is copied; the copy must
  // outlive lex and token, which point into it.
  std::string text = c.text;
  lex_state_t lex = scpiLex_State(&text[0], static_cast<int>(text.size()));
  scpi_token_t token{};
  int taken = c.fn(&lex, &token);
  EXPECT_EQ(taken, c.taken);
  EXPECT_EQ(token.type, c.type);
  EXPECT_EQ(token.len, c.token_len);
  EXPECT_EQ(lex.pos - &text[0], c.taken);  // the cursor moved by what was taken
  // A refused text has no token start to compare. The checks above still require length 0 and an
  // unmoved cursor, so another lexer can try the same place.
  if (c.type != SCPI_TOKEN_UNKNOWN) { EXPECT_EQ(token.ptr - &text[0], c.token_offset); }
}

// In the block case #15 announces one count digit and five bytes, so data starts at 3 and 8 are
// taken; the explicit length 9 keeps the embedded zero. "1 E" differs by entry point: the decimal
// lexer stops after 1, as no exponent digits follow, while program_data reads E as a suffix and
// takes 3. White space excludes the line end, which must stay visible as the end of the message.
const lex_case_t kLexCases[] = {
    {"common_query", scpiLex_ProgramHeader, "*IDN?", SCPI_TOKEN_COMMON_QUERY_PROGRAM_HEADER, 0, 5, 5},
    {"common", scpiLex_ProgramHeader, "*RST;", SCPI_TOKEN_COMMON_PROGRAM_HEADER, 0, 4, 4},
    {"star_alone", scpiLex_ProgramHeader, "*", SCPI_TOKEN_INCOMPLETE_COMMON_PROGRAM_HEADER, 0, 1, 1},
    {"trailing_colon", scpiLex_ProgramHeader, "FREQ:", SCPI_TOKEN_INCOMPLETE_COMPOUND_PROGRAM_HEADER, 0, 5, 5},
    {"lone_colon", scpiLex_ProgramHeader, ": 1", SCPI_TOKEN_INCOMPLETE_COMPOUND_PROGRAM_HEADER, 0, 1, 1},
    {"compound_query", scpiLex_ProgramHeader, ":FREQ:CENT?", SCPI_TOKEN_COMPOUND_QUERY_PROGRAM_HEADER, 0, 11, 11},
    {"compound", scpiLex_ProgramHeader, "SENS:FREQ:CENT 1", SCPI_TOKEN_COMPOUND_PROGRAM_HEADER, 0, 14, 14},
    {"no_header", scpiLex_ProgramHeader, "1abc", SCPI_TOKEN_UNKNOWN, 0, 0, 0},
    {"decimal_exp", scpiLex_DecimalNumericProgramData, "1.5e9", SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA, 0, 5, 5},
    {"decimal_exp_blanks", scpiLex_DecimalNumericProgramData, "-1.5 E +9",
     SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA, 0, 9, 9},
    {"decimal_e_no_digits", scpiLex_DecimalNumericProgramData, "1 E", SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA, 0,
     1, 1},
    {"decimal_point_only", scpiLex_DecimalNumericProgramData, ".e5", SCPI_TOKEN_UNKNOWN, 0, 0, 0},
    {"decimal_fraction", scpiLex_DecimalNumericProgramData, "+.5", SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA, 0, 3, 3},
    {"chardata_minus", scpiLex_CharacterProgramData, "POS-NEG,", SCPI_TOKEN_PROGRAM_MNEMONIC, 0, 7, 7},
    {"chardata_not_number", scpiLex_CharacterProgramData, "-5", SCPI_TOKEN_UNKNOWN, 0, 0, 0},
    {"suffix", scpiLex_SuffixProgramData, "GHz ", SCPI_TOKEN_SUFFIX_PROGRAM_DATA, 0, 3, 3},
    {"suffix_compound", scpiLex_SuffixProgramData, "m/s2", SCPI_TOKEN_SUFFIX_PROGRAM_DATA, 0, 4, 4},
    {"hex", scpiLex_NondecimalNumericData, "#H1F,", SCPI_TOKEN_HEXNUM, 2, 2, 4},
    {"oct_stops", scpiLex_NondecimalNumericData, "#q78", SCPI_TOKEN_OCTNUM, 2, 1, 3},
    {"bin", scpiLex_NondecimalNumericData, "#B102", SCPI_TOKEN_BINNUM, 2, 2, 4},
    {"hex_no_digit", scpiLex_NondecimalNumericData, "#HZ", SCPI_TOKEN_UNKNOWN, 0, 0, 0},
    {"single_quote_doubled", scpiLex_StringProgramData, "'it''s'x", SCPI_TOKEN_SINGLE_QUOTE_PROGRAM_DATA, 1, 5, 7},
    {"double_quote", scpiLex_StringProgramData, "\"abc\"", SCPI_TOKEN_DOUBLE_QUOTE_PROGRAM_DATA, 1, 3, 5},
    {"string_unclosed", scpiLex_StringProgramData, "\"abc", SCPI_TOKEN_UNKNOWN, 0, 0, 0},
    {"string_8bit", scpiLex_StringProgramData, "\"a\xC3\xA9\"", SCPI_TOKEN_UNKNOWN, 0, 0, 0},
    {"block", scpiLex_ArbitraryBlockProgramData, std::string("#15he\0lo;", 9), SCPI_TOKEN_ARBITRARY_BLOCK_PROGRAM_DATA,
     3, 5, 8},
    {"block_short", scpiLex_ArbitraryBlockProgramData, "#19abc", SCPI_TOKEN_UNKNOWN, 0, 0, 0},
    {"block_zero_digits", scpiLex_ArbitraryBlockProgramData, "#0", SCPI_TOKEN_UNKNOWN, 0, 0, 0},
    {"block_count_cut", scpiLex_ArbitraryBlockProgramData, "#21", SCPI_TOKEN_UNKNOWN, 0, 0, 0},
    {"expression", scpiLex_ProgramExpression, "(1:5,@2)", SCPI_TOKEN_PROGRAM_EXPRESSION, 0, 8, 8},
    {"expression_unclosed", scpiLex_ProgramExpression, "(a(b)", SCPI_TOKEN_UNKNOWN, 0, 0, 0},
    {"crlf", scpiLex_NewLine, "\r\nX", SCPI_TOKEN_NL, 0, 2, 2},
    {"cr", scpiLex_NewLine, "\r", SCPI_TOKEN_NL, 0, 1, 1},
    {"no_newline", scpiLex_NewLine, "x", SCPI_TOKEN_UNKNOWN, 0, 0, 0},
    {"white_space", scpiLex_WhiteSpace, " \t\n", SCPI_TOKEN_WS, 0, 2, 2},
    {"data_number_blank_unit", program_data, "1.5 GHz ,",
     SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA_WITH_SUFFIX, 0, 7, 8},
    {"data_number_and_E", program_data, "1 E", SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA_WITH_SUFFIX, 0, 3, 3},
    {"data_number", program_data, " 10 , 2", SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA, 1, 2, 4},
    {"data_hex_before_block", program_data, "#H10", SCPI_TOKEN_HEXNUM, 2, 2, 4},
    {"data_unreadable", program_data, " @", SCPI_TOKEN_UNKNOWN, 0, 0, 0},
};

// The case name becomes part of the test name, so it must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Scpi, LexerTable, testing::ValuesIn(kLexCases),
                         [](const testing::TestParamInfo<lex_case_t>& i) { return std::string(i.param.name); });

struct match_case_t {
  const char* pattern;
  const char* header;
  bool query;
  bool match;
  // Numbers expected for the first and second "#" of the pattern, compared on a match; 0 means
  // that the slot was not written.
  int32_t n1, n2;
};

class HeaderMatch : public testing::TestWithParam<match_case_t> {};

TEST_P(HeaderMatch, Table) {
  const match_case_t& c = GetParam();
  std::string header = std::string(c.header) + (c.query ? "?" : "");
  int32_t n[2] = {0, 0};
  // The length excludes the "?", yet a pattern ending in "?" matches just the query form, so
  // matchCommand looks at the character after the given length. A caller must keep that character
  // readable; for a plain header it is the string's terminator.
  EXPECT_EQ(matchCommand(c.pattern, header.c_str(), std::strlen(c.header), n, 2), c.match)
      << c.pattern << " vs " << header;
  if (c.match) {
    EXPECT_EQ(n[0], c.n1);
    EXPECT_EQ(n[1], c.n2);
  }
}

// A keyword matches in its short or its long form, in either case, and nothing between: FREQU
// fails. Bracketed parts may be left out. "#" takes the header's number, 1 when there is none, and
// a number too big for 32 bits refuses the match. A digit written in the pattern belongs to the
// long form, so WINDow2 accepts WIND and window2 but not WIND2.
const match_case_t kMatchCases[] = {
    {"[:SENSe]:FREQuency:CENTer", "FREQ:CENT", false, true, 0, 0},
    {"[:SENSe]:FREQuency:CENTer", ":SENSE:FREQUENCY:CENTER", true, true, 0, 0},
    {"[:SENSe]:FREQuency:CENTer", "sens:freq:cent", false, true, 0, 0},
    {"[:SENSe]:FREQuency:CENTer", "FREQU:CENT", false, false, 0, 0},
    {"[:SENSe]:FREQuency:CENTer", "SENS:FREQ", false, false, 0, 0},
    {"[:SENSe]:FREQuency:CENTer", "FREQ:CENT:X", false, false, 0, 0},
    {"[:SENSe]:FREQuency:CENTer", "FREQ::CENT", false, false, 0, 0},
    {":CALCulate:MARKer#:X", "CALC:MARK:X", false, true, 1, 0},
    {":CALCulate:MARKer#:X", "CALC:MARK3:X", false, true, 3, 0},
    {":CALCulate:MARKer#:X", "CALCULATE:MARKER12:X", false, true, 12, 0},
    {":CALCulate:MARKer#:X", "CALC:MARKE2:X", false, false, 0, 0},
    {":CALCulate:MARKer#:X", "CALC:MARK9999999999:X", false, false, 0, 0},
    {":CALCulate:MARKer#:LINes[:STATe]", "CALC:MARK2:LIN", false, true, 2, 0},
    {":CALCulate:MARKer#:LINes[:STATe]", "CALC:MARK2:LIN:STAT", true, true, 2, 0},
    {":CALCulate:MARKer#:LINes[:STATe]", "CALC:MARK2", false, false, 0, 0},
    {":CALCulate:MARKer#:MAXimum[:MAX]", "CALC:MARK", false, false, 0, 0},
    {":CALCulate:MARKer#:MAXimum[:MAX]", "CALC:MARK:MAX:MAX", false, true, 1, 0},
    {":CALibration:IFCal:STATus?", "CAL:IFC:STAT", true, true, 0, 0},
    {":CALibration:IFCal:STATus?", "CAL:IFC:STAT", false, false, 0, 0},
    {"WINDow2", "WIND", false, true, 0, 0},
    {"WINDow2", "window2", false, true, 0, 0},
    {"WINDow2", "WIND2", false, false, 0, 0},
    {"*IDN", "*idn", true, true, 0, 0},
    {"*IDN", ":*IDN", true, false, 0, 0},
    {"TRACe#:MARKer#", "TRAC2:MARK3", false, true, 2, 3},
    {"TRACe#:MARKer#", "TRAC:MARKER", false, true, 1, 1},
    {"[:SENSe]:DETector:TRACe#[:FUNCtion]", "DET:TRAC2", true, true, 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Scpi, HeaderMatch, testing::ValuesIn(kMatchCases));

// Lengths are explicit and null is passed where no number is wanted. A name made of digits has no
// short form, so 1 does not match 10.
TEST(HeaderMatch, ChoiceNamesUseTheSameForms) {
  EXPECT_TRUE(matchPattern("POSitive", 8, "pos", 3, nullptr));
  EXPECT_TRUE(matchPattern("POSitive", 8, "POSITIVE", 8, nullptr));
  EXPECT_FALSE(matchPattern("POSitive", 8, "POSI", 4, nullptr));
  EXPECT_TRUE(matchPattern("10", 2, "10", 2, nullptr));
  EXPECT_FALSE(matchPattern("10", 2, "1", 1, nullptr));
}

}  // namespace
}  // namespace test_scpi_lexer

// Parameter readers: each reads the next parameter of the running command from its program data.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "communication/SCPI/scpi.h"
#include "communication/SCPI/scpi_lexer.h"

namespace {

// Size of the stack buffers used for conversion, terminating zero included; longer text is cut to
// fit.
constexpr size_t kTextMax = SCPI_INPUT_BUFFER_LENGTH;

// The row with a null name ends the search in token_to_choice. The names have no lower-case
// letters, so their short and long forms are the same.
const scpi_choice_def_t kBoolOptions[] = {{"OFF", 0}, {"ON", 1}, {nullptr, 0}};

// A zero-terminated copy of a token's text (tokens point into the input and are not terminated).
// Blanks are left out: they may stand between a mantissa and its exponent.
void copy_text(const char* src, int len, char* out, bool drop_blanks) {
  size_t n = 0;
  // The test on n + 1 keeps one place free for the terminating zero. Dropped blanks do not use up
  // space.
  for (int i = 0; i < len && n + 1 < kTextMax; ++i) {
    if (drop_blanks && (src[i] == ' ' || src[i] == '\t')) continue;
    out[n++] = src[i];
  }
  out[n] = '\0';
}

// strtod would stop at an inner blank, so "1.5 E 3" is converted as "1.5E3" and gives 1500.
double to_double(const char* src, int len) {
  char text[kTextMax];
  copy_text(src, len, text, true);
  return std::strtod(text, nullptr);
}

// Out-of-range numbers are clamped, not wrapped: "3000000000" gives INT32_MAX. strtoll itself
// stops at the limits of long long, so longer digit strings clamp as well. An exponent is not
// applied: "1E3" gives 1.
int32_t to_int32_dec(const char* src, int len) {
  char text[kTextMax];
  copy_text(src, len, text, false);
  errno = 0;
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Expects bare digits, as the lexer leaves them without the "#H" prefix. Values above 32 bits
// become UINT32_MAX.
uint32_t to_uint32(const char* src, int len, int base) {
  char text[kTextMax];
  copy_text(src, len, text, false);
  unsigned long long v = std::strtoull(text, nullptr, base);
  return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

// The 0 means the token is not a "#" number, which token_to_int uses as its test. Do not pass it
// on to to_uint32, since strtoull takes base 0 as a request to guess the base from the text.
int base_of(scpi_token_type_t type) {
  switch (type) {
    case SCPI_TOKEN_HEXNUM: return 16;
    case SCPI_TOKEN_OCTNUM: return 8;
    case SCPI_TOKEN_BINNUM: return 2;
    default: return 0;
  }
}

bool is_accepted_form(scpi_token_type_t type) {
  switch (type) {
    case SCPI_TOKEN_HEXNUM:
    case SCPI_TOKEN_OCTNUM:
    case SCPI_TOKEN_BINNUM:
    case SCPI_TOKEN_PROGRAM_MNEMONIC:
    case SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA:
    case SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA_WITH_SUFFIX:
    case SCPI_TOKEN_ARBITRARY_BLOCK_PROGRAM_DATA:
    case SCPI_TOKEN_SINGLE_QUOTE_PROGRAM_DATA:
    case SCPI_TOKEN_DOUBLE_QUOTE_PROGRAM_DATA:
    case SCPI_TOKEN_PROGRAM_EXPRESSION:
      return true;
    default:
      return false;
  }
}

// Integer from a numeric token: decimal by base-10 conversion (text after the integer part ignored),
// "#H", "#Q", "#B" forms as unsigned 32-bit patterns.
bool token_to_int(scpi_t* context, const scpi_token_t& t, int32_t* value) {
  if (t.type == SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA) {
    *value = to_int32_dec(t.ptr, t.len);
    return true;
  }
  // The bit pattern is kept, so "#HFFFFFFFF" gives -1 where the same value in decimal would be
  // clamped.
  if (int base = base_of(t.type)) {
    *value = static_cast<int32_t>(to_uint32(t.ptr, t.len, base));
    return true;
  }
  // A number with a unit, such as "5 V", gets its own error; strings, blocks, expressions and
  // mnemonics get the general type error.
  SCPI_ErrorPush(context, t.type == SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA_WITH_SUFFIX
                              ? SCPI_ERROR_SUFFIX_NOT_ALLOWED
                              : SCPI_ERROR_DATA_TYPE_ERROR);
  return false;
}

// Numeric tokens are compared as text too, so an option may be named by a number. *value is
// written only on a match.
bool token_to_choice(scpi_t* context, const scpi_token_t& t, const scpi_choice_def_t* options, int32_t* value) {
  if (t.type != SCPI_TOKEN_PROGRAM_MNEMONIC && t.type != SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA &&
      t.type != SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA_WITH_SUFFIX) {
    SCPI_ErrorPush(context, SCPI_ERROR_DATA_TYPE_ERROR);
    return false;
  }
  // The table must end with a null name, and the first matching row wins.
  for (const scpi_choice_def_t* o = options; o->name; ++o) {
    // Names follow the header pattern rules: "MAXimum" accepts "max" or "MAXIMUM" but not "maxi".
    if (matchPattern(o->name, std::strlen(o->name), t.ptr, static_cast<size_t>(t.len), nullptr)) {
      *value = o->tag;
      return true;
    }
  }
  SCPI_ErrorPush(context, SCPI_ERROR_ILLEGAL_PARAMETER_VALUE);
  return false;
}

// Splits a number-with-suffix token into its number and its suffix text.
void split_suffix(const scpi_token_t& t, scpi_token_t* number, const char** suffix, size_t* suffix_len) {
  // Reads the number again with the recogniser that found it, so the cut falls in the same place.
  // Blanks between number and unit go to the suffix: "10 mV" splits into "10" and " mV".
  lex_state_t lex = scpiLex_State(t.ptr, t.len);
  scpiLex_DecimalNumericProgramData(&lex, number);
  *suffix = lex.pos;
  *suffix_len = static_cast<size_t>((t.ptr + t.len) - lex.pos);
}

}  // namespace

// Skips blanks as a side effect, so the cursor is on the next character when this returns true.
// That character may be the comma before the next parameter.
bool SCPI_ParamRemaining(scpi_t* context) {
  if (!context) return false;
  lex_state_t* lex = &context->param_list.lex_state;
  if (!lex->buffer) return false;
  scpi_token_t ws;
  scpiLex_WhiteSpace(lex, &ws);
  return !scpiLex_IsEos(lex);
}

// False covers both an absent parameter and a bad one. An absent optional parameter pushes no
// error, so a caller that needs to tell them apart has to look at the error queue.
bool SCPI_Parameter(scpi_t* context, scpi_token_t* parameter, bool mandatory) {
  if (!parameter) {
    SCPI_ErrorPush(context, SCPI_ERROR_SYSTEM_ERROR);
    return false;
  }
  *parameter = scpi_token_t{SCPI_TOKEN_UNKNOWN, nullptr, 0};
  if (!SCPI_ParamRemaining(context)) {
    if (mandatory) SCPI_ErrorPush(context, SCPI_ERROR_MISSING_PARAMETER);
    return false;
  }
  lex_state_t* lex = &context->param_list.lex_state;
  // input_count tells whether a comma is due. It has to be 0 when a command starts, or its first
  // parameter would be refused for lack of a separator.
  if (context->input_count > 0) {
    scpi_token_t comma;
    if (scpiLex_Comma(lex, &comma) == 0) {
      SCPI_ErrorPush(context, SCPI_ERROR_INVALID_SEPARATOR);
      return false;
    }
    if (!SCPI_ParamRemaining(context)) {
      if (mandatory) SCPI_ErrorPush(context, SCPI_ERROR_MISSING_PARAMETER);
      return false;
    }
  }
  if (scpiParser_parseProgramData(lex, parameter) == 0 || !is_accepted_form(parameter->type)) {
    SCPI_ErrorPush(context, SCPI_ERROR_INVALID_STRING_DATA);
    return false;
  }
  // Counted only once the parameter has been read, whether or not the caller can then convert it.
  ++context->input_count;
  return true;
}

bool SCPI_ParamInt(scpi_t* context, int32_t* value, bool mandatory) {
  if (!value) {
    SCPI_ErrorPush(context, SCPI_ERROR_SYSTEM_ERROR);
    return false;
  }
  scpi_token_t t;
  // The conversion runs only when a token was read, so an absent optional parameter leaves *value
  // at the caller's default.
  return SCPI_Parameter(context, &t, mandatory) && token_to_int(context, t, value);
}

bool SCPI_ParamBool(scpi_t* context, bool* value, bool mandatory) {
  if (!value) {
    SCPI_ErrorPush(context, SCPI_ERROR_SYSTEM_ERROR);
    return false;
  }
  scpi_token_t t;
  if (!SCPI_Parameter(context, &t, mandatory)) return false;
  int32_t v = 0;
  // Only mnemonics go through the ON/OFF table. Numbers are cut to their integer part first, so
  // "2" is true but "0.5" is false.
  bool ok = t.type == SCPI_TOKEN_PROGRAM_MNEMONIC ? token_to_choice(context, t, kBoolOptions, &v)
                                                  : token_to_int(context, t, &v);
  if (ok) *value = v != 0;
  return ok;
}

bool SCPI_ParamChoice(scpi_t* context, const scpi_choice_def_t* options, int32_t* value, bool mandatory) {
  if (!options || !value) {
    SCPI_ErrorPush(context, SCPI_ERROR_SYSTEM_ERROR);
    return false;
  }
  scpi_token_t t;
  return SCPI_Parameter(context, &t, mandatory) && token_to_choice(context, t, options, value);
}

// When no parameter is read, *value is left untouched. Afterwards the fields are reset first, so
// that a reused structure does not keep the unit, base or special flag of an earlier number.
bool SCPI_ParamNumber(scpi_t* context, const scpi_choice_def_t* special, scpi_number_parameter_t* value,
                      bool mandatory) {
  if (!value) {
    SCPI_ErrorPush(context, SCPI_ERROR_SYSTEM_ERROR);
    return false;
  }
  scpi_token_t t;
  if (!SCPI_Parameter(context, &t, mandatory)) return false;
  value->special = false;
  value->unit = SCPI_UNIT_NONE;
  value->base = 10;
  switch (t.type) {
    case SCPI_TOKEN_HEXNUM:
    case SCPI_TOKEN_OCTNUM:
    case SCPI_TOKEN_BINNUM:
      value->base = static_cast<int8_t>(base_of(t.type));
      // Stored from the unsigned result, without the int32_t cast that SCPI_ParamInt applies to
      // the same token.
      value->value = to_uint32(t.ptr, t.len, value->base);
      return true;
    case SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA:
      value->value = to_double(t.ptr, t.len);
      return true;
    case SCPI_TOKEN_DECIMAL_NUMERIC_PROGRAM_DATA_WITH_SUFFIX: {
      scpi_token_t number;
      const char* suffix = nullptr;
      size_t suffix_len = 0;
      split_suffix(t, &number, &suffix, &suffix_len);
      // The bare number must be in place before transformNumber gets the structure along with the
      // unit text; its result then becomes the result of the read.
      value->value = to_double(number.ptr, number.len);
      return transformNumber(context, suffix, suffix_len, value);
    }
    case SCPI_TOKEN_PROGRAM_MNEMONIC: {
      if (!special) {
        SCPI_ErrorPush(context, SCPI_ERROR_SYSTEM_ERROR);
        return false;
      }
      int32_t tag = 0;
      // Text that matches no name has already pushed its error in token_to_choice, and special
      // stays false.
      if (!token_to_choice(context, t, special, &tag)) return false;
      value->special = true;
      value->tag = tag;
      return true;
    }
    default:
      return false;
  }
}

// Takes any accepted form and returns the token's text unconverted: a string without its outer
// quotes, a "#H" number without its prefix. The pointer leads into the input and is not
// zero-terminated, so use len, and copy the text if it must outlive the command, because
// SCPI_Input shifts its buffer after each message.
bool SCPI_ParamCharacters(scpi_t* context, const char** value, size_t* len, bool mandatory) {
  if (!value || !len) {
    SCPI_ErrorPush(context, SCPI_ERROR_SYSTEM_ERROR);
    return false;
  }
  scpi_token_t t;
  if (!SCPI_Parameter(context, &t, mandatory)) return false;
  *value = t.ptr;
  *len = static_cast<size_t>(t.len);
  return true;
}

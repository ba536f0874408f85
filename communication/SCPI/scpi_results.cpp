// Result writers: items of one command are separated by ",", a message's response ends with "\r\n".
#include <cstdio>
#include <cstring>

#include "communication/SCPI/scpi.h"
#include "communication/SCPI/scpi_internal.h"

namespace {

// "," between the items of one unit, ";" before the first item of a unit when an earlier unit of the
// message answered.
size_t write_delimiter(scpi_t* context) {
  if (context->output_count > 0) return scpi_write(context, ",", 1);
  return context->answered ? scpi_write(context, ";", 1) : 0;
}

// The delimiter depends on output_count, so it is written before the count goes up. The item
// counts even if the transport took no bytes.
size_t write_item(scpi_t* context, const char* data, size_t len) {
  size_t n = write_delimiter(context);
  n += scpi_write(context, data, len);
  ++context->output_count;
  return n;
}

}  // namespace

// Empty data does not reach the transport callback, so callers may pass a length of 0 without a
// test of their own.
size_t scpi_write(scpi_t* context, const char* data, size_t len) {
  if (!context || !context->ops || !context->ops->write || len == 0) return 0;
  return context->ops->write(context, data, len);
}

// Returns the characters written, without the terminator. The terminator needs a spare byte: 1234
// with len 3 gives "123" and no zero, so callers should go by the returned length.
size_t SCPI_LongToStr(int32_t val, char* str, size_t len, int8_t base) {
  if (!str || len == 0) return 0;
  // Negating in unsigned arithmetic keeps the lowest int32_t defined: it becomes 2147483648, which
  // signed negation could not hold.
  bool negative = base == 10 && val < 0;
  // Bases other than 10 show the 32-bit pattern.
  uint32_t u = negative ? 0u - static_cast<uint32_t>(val) : static_cast<uint32_t>(val);
  uint32_t b = (base == 2 || base == 8 || base == 16) ? static_cast<uint32_t>(base) : 10u;
  // Base 2 is the longest case, with 32 digits. They are collected lowest first and copied out in
  // reverse.
  char digits[33];
  size_t nd = 0;
  // The body runs once even for 0, which therefore prints as "0".
  do {
    uint32_t d = u % b;
    digits[nd++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    u /= b;
  } while (u != 0);
  size_t pos = 0;
  if (negative && pos < len) str[pos++] = '-';
  while (nd > 0 && pos < len) str[pos++] = digits[--nd];
  if (pos < len) str[pos] = '\0';
  return pos;
}

size_t SCPI_ResultCharacters(scpi_t* context, const char* data, size_t len) {
  if (!context || (!data && len)) return 0;
  return write_item(context, data, len);
}

size_t SCPI_ResultInt(scpi_t* context, int32_t val) { return SCPI_ResultIntBase(context, val, 10); }

size_t SCPI_ResultIntBase(scpi_t* context, int32_t val, int8_t base) {
  // The longest text is "#B" with 32 digits and the terminator, 35 bytes. For example, 255 in base
  // 16 gives "#HFF".
  char text[40];
  size_t n = 0;
  const char* prefix = base == 2 ? "#B" : base == 8 ? "#Q" : base == 16 ? "#H" : "";
  n = std::strlen(prefix);
  std::memcpy(text, prefix, n);
  n += SCPI_LongToStr(val, text + n, sizeof text - n, base);
  return SCPI_ResultCharacters(context, text, n);
}

size_t SCPI_ResultBool(scpi_t* context, bool val) { return SCPI_ResultCharacters(context, val ? "1" : "0", 1); }

size_t SCPI_ResultScientific(scpi_t* context, double val) {
  char text[40];
  // The field is left-aligned and at least 13 wide: 1.5 becomes "1.500000e+00" plus one trailing
  // space, which is sent as part of the item.
  int n = std::snprintf(text, sizeof text, "%-13.6e", val);
  if (n < 0) return 0;
  size_t len = static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
  return SCPI_ResultCharacters(context, text, len);
}

size_t SCPI_ResultArbitraryBlock(scpi_t* context, const void* data, size_t len) {
  if (!context || (!data && len)) return 0;
  char header[32];
  // The length is printed at offset 2 because its digit count, known only afterwards, goes in
  // front of it. 1234 bytes give "#41234"; an empty block gives "#10" and no data.
  int digits = std::snprintf(header + 2, sizeof header - 2, "%zu", len);
  header[0] = '#';
  header[1] = static_cast<char>('0' + digits);
  // No comma before a block; the separator from an earlier unit's answer still comes first.
  size_t n = context->output_count == 0 ? write_delimiter(context) : 0;
  n += scpi_write(context, header, static_cast<size_t>(digits) + 2);
  n += scpi_write(context, static_cast<const char*>(data), len);
  ++context->output_count;
  return n;
}

// A message in which no unit answered gets neither a line end nor a flush.
void SCPI_ResultEnd(scpi_t* context) {
  if (!context || (context->output_count <= 0 && !context->answered)) return;
  scpi_write(context, "\r\n", 2);
  if (context->ops && context->ops->flush) context->ops->flush(context);
}

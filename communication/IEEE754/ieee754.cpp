/*
 * Converts float and double values to big-endian byte patterns and back. Encoding takes two steps:
 * a pattern helper copies the bits and folds NaNs, then a store helper writes them from the top
 * byte down. The float array encoder does the same work four lanes at a time and leaves the
 * remainder to that scalar pair. Decoding rebuilds the number arithmetically from sign, exponent
 * and fraction. No state is kept between calls.
 */
#include "communication/IEEE754/ieee754.h"

#include <cmath>
#include <cstring>
#include <limits>

static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4, "float is binary32");
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8, "double is binary64");

namespace {

inline uint32_t pattern32(float v) {
  uint32_t p;
  std::memcpy(&p, &v, sizeof p);
  // With the sign masked off, anything above the infinity pattern is a NaN. The OR leaves the sign
  // bit alone, so 0xFFC00000 becomes 0xFFFFFFFF, while infinity itself (0x7F800000) passes
  // unchanged.
  const uint32_t nan = (p & 0x7FFFFFFFu) > 0x7F800000u ? 0x7FFFFFFFu : 0;
  return p | nan;
}

inline uint64_t pattern64(double v) {
  uint64_t p;
  std::memcpy(&p, &v, sizeof p);
  const uint64_t nan = (p & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull ? 0x7FFFFFFFFFFFFFFFull : 0;
  return p | nan;
}

// Byte by byte from the top: the order in memory does not depend on the processor's, and the compiler
// turns the array loops into vector shuffles.
inline void store32(uint32_t p, uint8_t* out) {
  out[0] = static_cast<uint8_t>(p >> 24);
  out[1] = static_cast<uint8_t>(p >> 16);
  out[2] = static_cast<uint8_t>(p >> 8);
  out[3] = static_cast<uint8_t>(p);
}

inline void store64(uint64_t p, uint8_t* out) {
  store32(static_cast<uint32_t>(p >> 32), out);
  store32(static_cast<uint32_t>(p), out + 4);
}

}  // namespace

void IEEE754_binary32_encode(float value, uint8_t out[4]) { store32(pattern32(value), out); }

void IEEE754_binary64_encode(double value, uint8_t out[8]) { store64(pattern64(value), out); }

void IEEE754_binary32_encode_array(const float* values, size_t n, uint8_t* out) {
  size_t i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Four values at a time in vector registers: the same NaN rule, then each lane's bytes reversed.
  typedef uint32_t u32x4 __attribute__((vector_size(16)));
  typedef int32_t i32x4 __attribute__((vector_size(16)));
  for (; i + 4 <= n; i += 4) {
    u32x4 p;
    std::memcpy(&p, values + i, sizeof p);
    // A lane comparison yields all ones where true, so the result works as a mask in the next
    // step. The signed compare is valid because the sign bit is already cleared.
    const i32x4 nan = (i32x4)(p & 0x7FFFFFFFu) > 0x7F800000;
    p |= (u32x4)nan & 0x7FFFFFFFu;
    p = (p << 24) | ((p & 0xFF00u) << 8) | ((p >> 8) & 0xFF00u) | (p >> 24);
    std::memcpy(out + 4 * i, &p, sizeof p);
  }
#endif
  // Finishes the last zero to three values, or all of them where the vector block is not compiled
  // in.
  for (; i < n; ++i) store32(pattern32(values[i]), out + 4 * i);
}

void IEEE754_binary64_encode_floats(const float* values, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) store64(pattern64(static_cast<double>(values[i])), out + 8 * i);
}

float IEEE754_binary32_decode(const uint8_t in[4]) {
  uint32_t p = (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
  bool negative = (p >> 31) != 0;
  uint32_t exp = (p >> 23) & 0xFF;
  uint32_t frac = p & 0x7FFFFF;
  float magnitude;
  // Subnormals have no implied leading one; normals get it back as 0x800000. The 150 is the bias
  // 127 plus 23 fraction bits: 0x3F800000 has exponent 127, giving 0x800000 * 2^-23 = 1.0.
  if (exp == 0xFF) magnitude = frac == 0 ? HUGE_VALF : NAN;
  else if (exp == 0) magnitude = std::ldexp(static_cast<float>(frac), -149);
  else magnitude = std::ldexp(static_cast<float>(frac | 0x800000), static_cast<int>(exp) - 150);
  return negative ? -magnitude : magnitude;
}

double IEEE754_binary64_decode(const uint8_t in[8]) {
  uint64_t p = 0;
  for (int i = 0; i < 8; ++i) p = (p << 8) | in[i];
  bool negative = (p >> 63) != 0;
  uint32_t exp = static_cast<uint32_t>((p >> 52) & 0x7FF);
  uint64_t frac = p & 0xFFFFFFFFFFFFFull;
  double magnitude;
  // Same scheme with bias 1023 plus 52 fraction bits, hence 1075.
  if (exp == 0x7FF) magnitude = frac == 0 ? HUGE_VAL : NAN;
  else if (exp == 0) magnitude = std::ldexp(static_cast<double>(frac), -1074);
  else magnitude = std::ldexp(static_cast<double>(frac | 0x10000000000000ull), static_cast<int>(exp) - 1075);
  // Negating the magnitude, rather than subtracting it from zero, keeps negative zero.
  return negative ? -magnitude : magnitude;
}

/*
 * Checks the binary32 and binary64 encoders and decoders, whose byte form has the most significant
 * byte first. Small helpers turn the bytes into hex text or an integer, so expectations read like
 * the usual bit patterns. Fixed vectors pin down known values, round trips check that decoding
 * inverts encoding, and the last test compares the scalar and array encoders with a pattern
 * computed by arithmetic, without looking at the float's own bits.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "communication/IEEE754/ieee754.h"

namespace test_ieee754 {
namespace {

// t holds two digits and the terminating zero. The padding in %02X keeps two characters per byte,
// so 00 is not shortened to 0.
std::string hex(const uint8_t* b, int n) {
  std::string s;
  char t[3];
  for (int i = 0; i < n; ++i) {
    std::snprintf(t, sizeof t, "%02X", b[i]);
    s += t;
  }
  return s;
}

std::string enc32(float v) {
  uint8_t b[4];
  IEEE754_binary32_encode(v, b);
  return hex(b, 4);
}

std::string enc64(double v) {
  uint8_t b[8];
  IEEE754_binary64_encode(v, b);
  return hex(b, 8);
}

// Splits the word with its top byte first, the order the decoder reads: 0x42C80000 becomes 42 C8
// 00 00, which is 100.
float dec32(uint32_t p) {
  uint8_t b[4] = {uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
  return IEEE754_binary32_decode(b);
}

TEST(Ieee754, Binary32Vectors) {
  EXPECT_EQ(enc32(1.0f), "3F800000");
  EXPECT_EQ(enc32(-2.0f), "C0000000");
  EXPECT_EQ(enc32(0.0f), "00000000");
  // Negative zero compares equal to zero, so only the bytes show that the sign survived.
  EXPECT_EQ(enc32(-0.0f), "80000000");
  EXPECT_EQ(enc32(100.0f), "42C80000");
  EXPECT_EQ(enc32(0.1f), "3DCCCCCD");
  EXPECT_EQ(enc32(FLT_MAX), "7F7FFFFF");
  EXPECT_EQ(enc32(FLT_MIN), "00800000");
  EXPECT_EQ(enc32(FLT_TRUE_MIN), "00000001");
  // Half the smallest normal value is subnormal: the exponent field is 0 and the top fraction bit
  // alone is set.
  EXPECT_EQ(enc32(FLT_MIN / 2), "00400000");
  EXPECT_EQ(enc32(HUGE_VALF), "7F800000");
  EXPECT_EQ(enc32(-HUGE_VALF), "FF800000");
  // The encoder writes a NaN with every fraction bit set, not the 7FC00000 often found in memory.
  EXPECT_EQ(enc32(NAN), "7FFFFFFF");
}

TEST(Ieee754, Binary64Vectors) {
  EXPECT_EQ(enc64(1.0), "3FF0000000000000");
  EXPECT_EQ(enc64(-2.0), "C000000000000000");
  EXPECT_EQ(enc64(0.1), "3FB999999999999A");
  EXPECT_EQ(enc64(DBL_MAX), "7FEFFFFFFFFFFFFF");
  EXPECT_EQ(enc64(DBL_TRUE_MIN), "0000000000000001");
  EXPECT_EQ(enc64(HUGE_VAL), "7FF0000000000000");
}

TEST(Ieee754, Binary32Decode) {
  EXPECT_EQ(dec32(0x42C80000), 100.0f);
  EXPECT_EQ(dec32(0x00000000), 0.0f);
  EXPECT_EQ(dec32(0x7F800000), HUGE_VALF);
  EXPECT_EQ(dec32(0xFF800000), -HUGE_VALF);
  // NaN is unequal to itself, so it has to be tested with isnan.
  EXPECT_TRUE(std::isnan(dec32(0x7FC00000)));
  EXPECT_EQ(dec32(0x00000001), FLT_TRUE_MIN);
  EXPECT_EQ(dec32(0xC0000000), -2.0f);
}

TEST(Ieee754, Binary64DecodeInvertsTheEncoder) {
  const double values[] = {1.0, -2.0, 0.0, 100.0, -45.5, 1e300, -3.25e-300, DBL_TRUE_MIN, HUGE_VAL, -HUGE_VAL};
  for (double v : values) {
    uint8_t b[8];
    IEEE754_binary64_encode(v, b);
    // Compared exactly, without tolerance, since no step may round. Zero is the one weak spot:
    // equality does not tell its sign.
    EXPECT_EQ(IEEE754_binary64_decode(b), v) << v;
  }
  const uint8_t one[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(IEEE754_binary64_decode(one), 1.0);
  const uint8_t nan[8] = {0x7F, 0xF8, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::isnan(IEEE754_binary64_decode(nan)));
}

TEST(Ieee754, RoundTripMatchesMemoryLayout) {
  // The list includes a subnormal, -1e-40, which has no implicit leading one.
  const float values[] = {1.5f, -3.25e-20f, 6.02e23f, -1e-40f, 123456.789f};
  for (float v : values) {
    uint8_t b[4];
    IEEE754_binary32_encode(v, b);
    EXPECT_EQ(IEEE754_binary32_decode(b), v);
    uint32_t bits;
    // Copying the bytes gives the float's bits as an integer, so the shifts below do not depend on
    // the machine's byte order.
    std::memcpy(&bits, &v, 4);
    EXPECT_EQ(b[0], bits >> 24) << v;
    EXPECT_EQ(b[3], bits & 0xFF) << v;
  }
}

// The pattern of a binary32 value built from its arithmetic alone (sign, power of two, fraction), as a
// reader of the interchange format would define it; NaN has every fraction bit set.
uint64_t arithmetic_pattern(double v, int frac_bits, int exp_bits) {
  const uint64_t exp_max = (uint64_t{1} << exp_bits) - 1;
  // Half the largest exponent, rounded down: 8 exponent bits give 255 and a bias of 127, 11 bits
  // give 2047 and 1023.
  const int bias = static_cast<int>(exp_max >> 1);
  const uint64_t sign = std::signbit(v) ? uint64_t{1} << (frac_bits + exp_bits) : 0;
  if (std::isnan(v)) return sign | (exp_max << frac_bits) | ((uint64_t{1} << frac_bits) - 1);
  const double a = std::fabs(v);
  if (std::isinf(a)) return sign | (exp_max << frac_bits);
  if (a == 0) return sign;
  int power = 0;
  (void)std::frexp(a, &power);
  // frexp scales to [0.5, 1) while the format uses [1, 2), hence the 1 taken off. 100 gives power
  // 7, so biased is 7 + 127 - 1 = 133.
  const int biased = power + bias - 1;
  // Subnormals have exponent field 0 and count in units of the smallest value: for binary32 the
  // scale is 2^149, so FLT_TRUE_MIN gives 1.
  if (biased <= 0) return sign | static_cast<uint64_t>(std::ldexp(a, bias - 1 + frac_bits));
  // Scales to an integer and removes the implicit leading one. For 100 in binary32: 100 * 2^17 -
  // 2^23 = 0x480000, which with exponent 133 makes 0x42C80000.
  const uint64_t frac = static_cast<uint64_t>(std::ldexp(a, frac_bits - (power - 1))) - (uint64_t{1} << frac_bits);
  return sign | (static_cast<uint64_t>(biased) << frac_bits) | frac;
}

uint64_t big_endian(const uint8_t* b, int n) {
  uint64_t p = 0;
  for (int i = 0; i < n; ++i) p = (p << 8) | b[i];
  return p;
}

// Every exponent of both signs with fractions at the edges and between, the infinities and NaNs of
// several payloads: the scalar and the array encoders give the arithmetic pattern, in both widths.
TEST(Ieee754, EncodersMatchTheArithmeticPattern) {
  std::vector<float> values;
  const uint32_t fractions[] = {0, 1, 2, 0x155555, 0x2AAAAA, 0x400000, 0x7FFFFE, 0x7FFFFF};
  // 2 signs, 256 exponents and 8 fractions make 4096 values. Exponent 0 covers zeros and
  // subnormals, 255 the infinities and NaNs.
  for (uint32_t sign = 0; sign < 2; ++sign)
    for (uint32_t exp = 0; exp < 256; ++exp)
      for (uint32_t frac : fractions) {
        if (exp == 255 && frac == 0x2AAAAA) frac = 0x400001;  // a quiet NaN with a payload
        const uint32_t bits = sign << 31 | exp << 23 | frac;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
      }
  values.push_back(-NAN);
  values.push_back(-90.25f);

  // Odd offsets: the array encoders store byte by byte wherever the answer starts.
  std::vector<uint8_t> b32(values.size() * 4 + 1), b64(values.size() * 8 + 3);
  // The bytes before each answer start as zero and are checked at the end, to show that nothing is
  // written ahead of the given address.
  IEEE754_binary32_encode_array(values.data(), values.size(), b32.data() + 1);
  IEEE754_binary64_encode_floats(values.data(), values.size(), b64.data() + 3);
  for (size_t i = 0; i < values.size(); ++i) {
    const float v = values[i];
    // Each float is exact as a double, so one value serves both widths. A subnormal float becomes
    // a normal double: FLT_TRUE_MIN gets the exponent field 1023 - 149 = 874.
    const uint64_t want32 = arithmetic_pattern(v, 23, 8), want64 = arithmetic_pattern(v, 52, 11);
    uint8_t one32[4], one64[8];
    IEEE754_binary32_encode(v, one32);
    IEEE754_binary64_encode(static_cast<double>(v), one64);
    // ASSERT stops at the first mismatch, and i tells which value it was.
    ASSERT_EQ(big_endian(one32, 4), want32) << i;
    ASSERT_EQ(big_endian(b32.data() + 1 + 4 * i, 4), want32) << i;
    ASSERT_EQ(big_endian(one64, 8), want64) << i;
    ASSERT_EQ(big_endian(b64.data() + 3 + 8 * i, 8), want64) << i;
  }
  EXPECT_EQ(b32[0], 0);
  EXPECT_EQ(b64[0] | b64[1] | b64[2], 0);
}

}  // namespace
}  // namespace test_ieee754

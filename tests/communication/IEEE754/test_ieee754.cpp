#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "communication/IEEE754/ieee754.h"

namespace {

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

float dec32(uint32_t p) {
  uint8_t b[4] = {uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
  return IEEE754_binary32_decode(b);
}

TEST(Ieee754, Binary32Vectors) {
  EXPECT_EQ(enc32(1.0f), "3F800000");
  EXPECT_EQ(enc32(-2.0f), "C0000000");
  EXPECT_EQ(enc32(0.0f), "00000000");
  EXPECT_EQ(enc32(-0.0f), "80000000");
  EXPECT_EQ(enc32(100.0f), "42C80000");
  EXPECT_EQ(enc32(0.1f), "3DCCCCCD");
  EXPECT_EQ(enc32(FLT_MAX), "7F7FFFFF");
  EXPECT_EQ(enc32(FLT_MIN), "00800000");
  EXPECT_EQ(enc32(FLT_TRUE_MIN), "00000001");
  EXPECT_EQ(enc32(FLT_MIN / 2), "00400000");
  EXPECT_EQ(enc32(HUGE_VALF), "7F800000");
  EXPECT_EQ(enc32(-HUGE_VALF), "FF800000");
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
  EXPECT_TRUE(std::isnan(dec32(0x7FC00000)));
  EXPECT_EQ(dec32(0x00000001), FLT_TRUE_MIN);
  EXPECT_EQ(dec32(0xC0000000), -2.0f);
}

TEST(Ieee754, Binary64DecodeInvertsTheEncoder) {
  const double values[] = {1.0, -2.0, 0.0, 100.0, -45.5, 1e300, -3.25e-300, DBL_TRUE_MIN, HUGE_VAL, -HUGE_VAL};
  for (double v : values) {
    uint8_t b[8];
    IEEE754_binary64_encode(v, b);
    EXPECT_EQ(IEEE754_binary64_decode(b), v) << v;
  }
  const uint8_t one[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(IEEE754_binary64_decode(one), 1.0);
  const uint8_t nan[8] = {0x7F, 0xF8, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::isnan(IEEE754_binary64_decode(nan)));
}

TEST(Ieee754, RoundTripMatchesMemoryLayout) {
  const float values[] = {1.5f, -3.25e-20f, 6.02e23f, -1e-40f, 123456.789f};
  for (float v : values) {
    uint8_t b[4];
    IEEE754_binary32_encode(v, b);
    EXPECT_EQ(IEEE754_binary32_decode(b), v);
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    EXPECT_EQ(b[0], bits >> 24) << v;
    EXPECT_EQ(b[3], bits & 0xFF) << v;
  }
}

}  // namespace

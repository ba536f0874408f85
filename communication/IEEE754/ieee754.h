// IEEE 754 binary32 and binary64 interchange patterns, most significant byte first. The encoders copy the
// value's bits (float and double are the interchange formats here, checked at build time) and store them
// by shifts, so the bytes do not depend on the processor's byte order. Every NaN goes out as one pattern:
// its sign, all exponent and all fraction bits set.
#pragma once

#include <cstddef>
#include <cstdint>

void IEEE754_binary32_encode(float value, uint8_t out[4]);
void IEEE754_binary64_encode(double value, uint8_t out[8]);
// n values into 4 n (binary32) or 8 n (binary64, each float widened exactly) bytes at out.
void IEEE754_binary32_encode_array(const float* values, size_t n, uint8_t* out);
void IEEE754_binary64_encode_floats(const float* values, size_t n, uint8_t* out);
float IEEE754_binary32_decode(const uint8_t in[4]);
double IEEE754_binary64_decode(const uint8_t in[8]);

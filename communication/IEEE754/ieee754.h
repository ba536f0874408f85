// IEEE 754 binary32 and binary64 interchange patterns, most significant byte first, built arithmetically
// so the result does not depend on the processor's byte order or float layout.
#pragma once

#include <cstdint>

void IEEE754_binary32_encode(float value, uint8_t out[4]);
void IEEE754_binary64_encode(double value, uint8_t out[8]);
float IEEE754_binary32_decode(const uint8_t in[4]);
double IEEE754_binary64_decode(const uint8_t in[8]);

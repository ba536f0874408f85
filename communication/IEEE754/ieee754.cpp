#include "communication/IEEE754/ieee754.h"

#include <cmath>

namespace {

// Layout of one interchange format.
struct format_t {
  int frac_bits;  // stored fraction bits (23 or 52)
  int exp_bits;   // 8 or 11
  int bytes;
};

constexpr format_t kBinary32{23, 8, 4};
constexpr format_t kBinary64{52, 11, 8};

uint64_t pattern_of(double v, const format_t& f) {
  const uint64_t exp_max = (uint64_t{1} << f.exp_bits) - 1;
  const uint64_t frac_mask = (uint64_t{1} << f.frac_bits) - 1;
  const int bias = static_cast<int>(exp_max >> 1);
  uint64_t sign = std::signbit(v) ? uint64_t{1} << (f.frac_bits + f.exp_bits) : 0;
  if (std::isnan(v)) return sign | (exp_max << f.frac_bits) | frac_mask;
  double a = std::fabs(v);
  if (std::isinf(a)) return sign | (exp_max << f.frac_bits);
  if (a == 0) return sign;
  int power = 0;
  double mantissa = std::frexp(a, &power);  // a = mantissa * 2^power, mantissa in [0.5, 1)
  int biased = power + bias - 1;
  if (biased >= static_cast<int>(exp_max)) return sign | (exp_max << f.frac_bits);
  if (biased <= 0) {
    // Subnormal: multiples of the smallest subnormal 2^(1 - bias - frac_bits). Rounding up to the
    // smallest normal carries into the exponent field on its own.
    double units = std::nearbyint(std::ldexp(a, bias - 1 + f.frac_bits));
    return sign | static_cast<uint64_t>(units);
  }
  auto frac = static_cast<uint64_t>(std::ldexp(mantissa, f.frac_bits + 1)) & frac_mask;
  return sign | (static_cast<uint64_t>(biased) << f.frac_bits) | frac;
}

void store_big_endian(uint64_t pattern, int bytes, uint8_t* out) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(pattern >> (8 * (bytes - 1 - i)));
}

}  // namespace

void IEEE754_binary32_encode(float value, uint8_t out[4]) {
  store_big_endian(pattern_of(value, kBinary32), kBinary32.bytes, out);
}

void IEEE754_binary64_encode(double value, uint8_t out[8]) {
  store_big_endian(pattern_of(value, kBinary64), kBinary64.bytes, out);
}

float IEEE754_binary32_decode(const uint8_t in[4]) {
  uint32_t p = (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
  bool negative = (p >> 31) != 0;
  uint32_t exp = (p >> 23) & 0xFF;
  uint32_t frac = p & 0x7FFFFF;
  float magnitude;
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
  if (exp == 0x7FF) magnitude = frac == 0 ? HUGE_VAL : NAN;
  else if (exp == 0) magnitude = std::ldexp(static_cast<double>(frac), -1074);
  else magnitude = std::ldexp(static_cast<double>(frac | 0x10000000000000ull), static_cast<int>(exp) - 1075);
  return negative ? -magnitude : magnitude;
}

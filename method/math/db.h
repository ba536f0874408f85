// Level conversions over whole arrays in single precision: powers in watts to dBm, and the power sum
// and difference of two levels in dBm. They run once per trace point on every sweep, so each is one
// branch-free pass the compiler vectorises, with no library call per point (and a second, scalar pass
// only when an input was 0, negative, denormal, infinite or NaN).
//
// Accuracy: within 1e-4 dB of the same formulas evaluated in double precision (std::log10, std::pow)
// and rounded to float, for every float power (denormals included) and for levels up to 1400 dB either
// side of 0 (the double formulas themselves overflow near 3000 dB; these keep giving the right level).
//
// Buffers belong to the caller and must not overlap (the output is written before the inputs are
// looked at again for their rare special values). A count of 0 writes nothing.
#pragma once

#include <cstddef>

namespace mat::db {

// dBm = 10 log10(w) + 30 of n powers in watts. A power of 0 or below gives -inf; NaN stays NaN and
// +inf stays +inf.
void from_watt(const float* w, float* dbm, size_t n);

// The level of the power difference 10 log10(10^(a/10) - 10^(b/10)) of two levels in dBm (or any
// common dB unit). Nothing left over (b >= a, -inf minus -inf) gives -inf; a NaN input or +inf
// minus +inf gives NaN.
void power_diff(const float* a, const float* b, float* out, size_t n);

// The level of the power sum 10 log10(10^(a/10) + 10^(b/10)). Two -inf levels give -inf, a NaN
// input gives NaN.
void power_sum(const float* a, const float* b, float* out, size_t n);

}  // namespace mat::db

/*
 * Compares the number formatters of parm_base with exact strings, and its power-of-ten split with
 * exact digits and exponents. Every test walks a table of inputs and expected results, so a new
 * case is one more row. The rows cover prefix choice, rounding, trailing zeros and the text shown
 * for NaN and infinity. The formatters are static calls and the tests keep nothing between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "parameter/base/parm_base.h"

namespace test_parm_format {
namespace {

using P = parm_base;
constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_v = std::numeric_limits<double>::infinity();

// Holding the call as a function lets one table mix formatters with different parameters; what
// labels the row when it fails.
struct fmt_case_t {
  const char* what;
  std::function<std::string()> run;
  const char* want;
};

TEST(ParmFormat, WorkedExamples) {
  // Decimals of -1 give a frequency digits down to 1 Hz: nine for GHz, six for MHz, three for kHz,
  // with zeros kept. A fixed count drops trailing zeros, so 1e9 with 3 gives "1 GHz". Rounding can
  // move the prefix: 999.9996 becomes "1.000 kHz". The last argument of freq_to_str bounds how
  // small a prefix may get: 0.5 is "500 mHz" with 7 but "5.00e-01 Hz" with 8. Infinity loses its
  // sign.
  const fmt_case_t cases[] = {
      {"freq auto M", [] { return P::freq_to_str(1234567.891, -1, 8); }, "1.234568 MHz"},
      {"freq auto keeps nine decimals", [] { return P::freq_to_str(1e9, -1, 8); }, "1.000000000 GHz"},
      {"freq 3 dec erases", [] { return P::freq_to_str(1e9, 3, 8); }, "1 GHz"},
      {"freq 1.5 GHz", [] { return P::freq_to_str(1.5e9, 3, 8); }, "1.5 GHz"},
      {"freq 0 dec rounds", [] { return P::freq_to_str(1.5e9, 0, 8); }, "2 GHz"},
      {"freq rounds up to next prefix", [] { return P::freq_to_str(999.9996, -1, 8); }, "1.000 kHz"},
      {"freq negative", [] { return P::freq_to_str(-2500, 2, 8); }, "-2.5 kHz"},
      {"freq zero", [] { return P::freq_to_str(0, -1, 8); }, "0 Hz"},
      {"freq one hertz is in the unit's range", [] { return P::freq_to_str(1, 3, 8); }, "1 Hz"},
      {"freq one hertz auto", [] { return P::freq_to_str(1, -1, 8); }, "1 Hz"},
      {"freq nan", [] { return P::freq_to_str(nan_v, -1, 8); }, "--- Hz"},
      {"freq inf", [] { return P::freq_to_str(inf_v, -1, 8); }, "∞ Hz"},
      {"freq -inf", [] { return P::freq_to_str(-inf_v, -1, 8); }, "∞ Hz"},
      {"freq below unit", [] { return P::freq_to_str(0.5, -1, 8); }, "5.00e-01 Hz"},
      {"freq millihertz", [] { return P::freq_to_str(0.5, -1, 7); }, "500 mHz"},
      {"freq auto never drops zeros", [] { return P::freq_to_str(1e6, -1, 8); }, "1.000000 MHz"},
      {"time ms", [] { return P::time_to_str(0.0123, -1); }, "12.3 ms"},
      {"time micro", [] { return P::time_to_str(5e-6, 3); }, "5 μs"},
      {"time ks", [] { return P::time_to_str(2000, -1); }, "2 ks"},
      {"time prefix capped at k", [] { return P::time_to_str(1e6, 2); }, "1000 ks"},
      {"time below ps", [] { return P::time_to_str(1e-13, -1); }, "1.00e-13 s"},
      {"pct", [] { return P::pct_to_str(0.256, 1, 8); }, "25.6 %"},
      {"vol", [] { return P::vol_to_str(0.001234, 3, 0); }, "1.234 mV"},
      {"watt", [] { return P::watt_to_str(2.5e-9, 2, 0); }, "2.5 nW"},
      {"num keeps separator", [] { return P::num_to_str(5, 0, 8); }, "5 "},
      {"num k", [] { return P::num_to_str(1500, 1, 8); }, "1.5 k"},
      {"no space", [] { return P::f_to_str(2500, 13, 8, "Hz", 1, true, false); }, "2.5kHz"},
      {"lvl out of table", [] { return P::freq_to_str(1, 3, 40); }, "1.00e+00 Hz"},
      {"doub 1.5", [] { return P::doub_to_str(1.5, 2); }, "1.5"},
      {"doub rounds", [] { return P::doub_to_str(-3.14159, 3); }, "-3.142"},
      {"doub minus zero", [] { return P::doub_to_str(-0.001, 2); }, "0"},
      {"doub integer", [] { return P::doub_to_str(100, 0); }, "100"},
      {"doub too many decimals", [] { return P::doub_to_str(100, 20); }, "100"},
      {"doub nan", [] { return P::doub_to_str(nan_v, 2); }, "---"},
      {"log dBm", [] { return P::log_to_str(-20, "dBm", 2); }, "-20 dBm"},
      {"log nan", [] { return P::log_to_str(nan_v, "dB", 2); }, "--- dB"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.want) << c.what;
}

// Here the caller gives the resolution, not a number of decimals, and zeros down to that
// resolution are kept. The decimals are grouped in threes.
TEST(ParmFormat, ByResolution) {
  const struct {
    double f;
    // Power of ten of the last digit that counts. 1234567890 with 3 is rounded to whole kHz and
    // shown as 1.234 568 GHz; 123 with 1 becomes 120. If the step is larger than the value, as in
    // 1234567 with 9, the leading digit remains. A half rounds away from zero, so -0.0005 with -3
    // gives -1 mHz.
    int8_t preci;
    const char* want;
  } cases[] = {
      {1234567890, 0, "1.234 567 890 GHz"},
      {1234567890, 3, "1.234 568 GHz"},
      {1234567, 3, "1.235 MHz"},
      {1234567, 6, "1 MHz"},
      {1234567, 9, "1 MHz"},
      {123, 1, "120 Hz"},
      {-2500, 0, "-2.500 kHz"},
      {1.234567, -3, "1.235 Hz"},
      {1.234567, -2, "1.23 Hz"},
      {0.5, -3, "500 mHz"},
      {0.000123, -6, "123 μHz"},
      {0.000123, -5, "120 μHz"},
      {0, 0, "0.000 Hz"},
      {2e15, 0, "2.000 000 000 000 000 PHz"},
      {nan_v, 0, "--- Hz"},
      {inf_v, 3, "∞ Hz"},
      {-0.0005, -3, "-1 mHz"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(P::freq_to_str_by_preci(c.f, c.preci), c.want) << c.f << " at " << int(c.preci);
}

TEST(ParmFormat, Decompositions) {
  // The integer overload keeps the leading digit and cuts off the rest: 3500 is 3 and 3, 0.025 is
  // 2 and -2. The sign stays with the digit.
  const struct {
    double v;
    int64_t x, n;
  } ints[] = {{3500, 3, 3}, {0.025, 2, -2}, {-3500, -3, 3}, {9, 9, 0}, {1e300, 1, 300}, {0, 0, 0}};
  for (const auto& c : ints) {
    // Starting from -1 makes the zero row meaningful: outputs left unwritten would fail.
    int64_t x = -1, n = -1;
    P::doub_to_pow(c.v, x, n);
    EXPECT_EQ(x, c.x) << c.v;
    EXPECT_EQ(n, c.n) << c.v;
  }

  // The type of the second argument selects this overload, which keeps the whole mantissa: 3500 is
  // 3.5 and 3. A value as small as 1e-30 counts as zero. The mantissa may carry rounding error,
  // hence the tolerance.
  const struct {
    double v;
    double a;
    int64_t b;
  } reals[] = {{3500, 3.5, 3}, {-0.025, -2.5, -2}, {1e-30, 0, 0}, {7, 7, 0}};
  for (const auto& c : reals) {
    double a = -1;
    int64_t b = -1;
    P::doub_to_pow(c.v, a, b);
    EXPECT_NEAR(a, c.a, 1e-12) << c.v;
    EXPECT_EQ(b, c.b) << c.v;
  }
  double a = 0;
  // Starts at a value other than 0, so the check proves that the exponent was written.
  int64_t b = 5;
  P::doub_to_pow(inf_v, a, b);  // returns instead of dividing for ever
  EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace test_parm_format

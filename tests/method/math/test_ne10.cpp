// The Ne10 layer: transforms against a direct DFT, scaling conventions, placement and alignment,
// plans released with free() from several threads, block FIR and lattice IIR.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "NE10.h"
#include "fixture.h"

namespace test_ne10 {
namespace {

using cpx = std::complex<double>;

// A fixed seed repeats the same samples on each run, so a failure can be reproduced. The braces
// fix the order of the draws: real part first, then imaginary.
std::vector<ne10_fft_cpx_float32_t> random_cpx(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<ne10_fft_cpx_float32_t> v(n);
  for (auto& c : v) c = {d(gen), d(gen)};
  return v;
}

// Direct O(n^2) sum in double, used as the reference. Sign -1 is the forward transform and +1 the
// inverse; neither is scaled, so callers hand the 1/n to cpx_near.
std::vector<cpx> dft(const std::vector<ne10_fft_cpx_float32_t>& x, int sign) {
  const size_t n = x.size();
  std::vector<cpx> out(n);
  for (size_t k = 0; k < n; ++k) {
    cpx acc = 0;
    // Reducing k * m modulo n keeps the angle within one turn, where it loses no precision: for n
    // = 2048 and k = m = 2047 the product 4190209 becomes 1.
    for (size_t m = 0; m < n; ++m)
      acc += cpx(x[m].r, x[m].i) * std::polar(1.0, sign * 2.0 * M_PI * double((k * m) % n) / double(n));
    out[k] = acc;
  }
  return out;
}

::testing::AssertionResult cpx_near(const ne10_fft_cpx_float32_t* got, const std::vector<cpx>& ref, size_t n,
                                    double scale, double tol) {
  for (size_t k = 0; k < n; ++k) {
    const double d = std::abs(cpx(got[k].r, got[k].i) - ref[k] * scale);
    // Written as a negated <= so that a NaN difference fails as well; d > tol would let it pass.
    if (!(d <= tol)) return ::testing::AssertionFailure() << "bin " << k << " off by " << d;
  }
  return ::testing::AssertionSuccess();
}

TEST(Ne10Fft, ComplexForwardIsUnscaledAndInverseDividesByN) {
  for (int n : {1, 2, 5, 64, 1000, 2048}) {
    SCOPED_TRACE(n);
    auto x = random_cpx(n, n);
    std::vector<ne10_fft_cpx_float32_t> y(n), z(n);
    ne10_fft_cfg_float32_t cfg = ne10_fft_alloc_c2c_float32(n);
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg->nfft, n);
    ne10_fft_c2c_1d_float32(y.data(), x.data(), cfg, 0);
    // The allowance grows with the length as sqrt(n) log2(n + 1): about 1.1e-5 for n = 1 and 5e-3
    // for n = 2048.
    const double tol = 1e-5 * std::sqrt(double(n)) * std::log2(double(n) + 1) + 1e-6;
    EXPECT_TRUE(cpx_near(y.data(), dft(x, -1), n, 1.0, tol));
    ne10_fft_c2c_1d_float32(z.data(), y.data(), cfg, 1);
    // The reference is the inverse DFT of y, the computed spectrum, not the original x, so
    // rounding from the forward pass is not counted twice. Since the result is divided by n, the
    // tolerance is too, with 1e-6 added as a floor.
    EXPECT_TRUE(cpx_near(z.data(), dft(y, +1), n, 1.0 / n, tol / n + 1e-6));
    free(cfg);  // plans are plain malloc blocks
  }
}

TEST(Ne10Fft, RealForwardWritesHalfSpectrumAndInverseRestoresSamples) {
  for (int n : {2, 7, 64, 2048}) {
    SCOPED_TRACE(n);
    auto xc = random_cpx(n, 100 + n);
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) {
      x[i] = xc[i].r;
      // Clearing the imaginary parts lets the complex DFT of xc serve as reference for the real
      // transform of x.
      xc[i].i = 0;
    }
    const ne10_fft_cpx_float32_t guard = {1234.5f, -99.0f};
    // Real input needs n / 2 + 1 bins; the one extra element keeps the guard value and reveals an
    // overrun. For n = 7 bins 0 to 3 are written and index 4 must stay untouched.
    std::vector<ne10_fft_cpx_float32_t> bins(n / 2 + 2, guard);
    ne10_fft_r2c_cfg_float32_t cfg = ne10_fft_alloc_r2c_float32(n);
    ASSERT_NE(cfg, nullptr);
    ne10_fft_r2c_1d_float32(bins.data(), x.data(), cfg);
    const double tol = 1e-5 * std::sqrt(double(n)) * std::log2(double(n) + 1);
    EXPECT_TRUE(cpx_near(bins.data(), dft(xc, -1), n / 2 + 1, 1.0, tol));
    EXPECT_EQ(bins[n / 2 + 1].r, guard.r) << "wrote past bin n/2";
    const auto saved = bins;
    std::vector<float> back(n);
    ne10_fft_c2r_1d_float32(back.data(), bins.data(), cfg);
    EXPECT_TRUE(math_test::near_all(back, x, n, 1e-5));
    for (int k = 0; k <= n / 2; ++k) EXPECT_EQ(bins[k].r, saved[k].r) << "inverse wrote its input";
    ne10_fft_destroy_r2c_float32(cfg);
  }
}

TEST(Ne10Fft, InPlaceAndMisalignedBuffersGiveTheSameResult) {
  const int n = 256;
  auto x = random_cpx(n, 3);
  std::vector<ne10_fft_cpx_float32_t> ref(n);
  ne10_fft_cfg_float32_t cfg = ne10_fft_alloc_c2c_float32(n);
  ne10_fft_c2c_1d_float32(ref.data(), x.data(), cfg, 0);

  auto inplace = x;
  ne10_fft_c2c_1d_float32(inplace.data(), inplace.data(), cfg, 0);
  EXPECT_TRUE(math_test::near_all(reinterpret_cast<float*>(inplace.data()), reinterpret_cast<float*>(ref.data()),
                                  2 * n, 1e-6));

  // One float off any SIMD alignment.
  std::vector<float> raw_in(2 * n + 1), raw_out(2 * n + 1);
  // Both buffers have one spare float in front, so input and output start 4 bytes past the
  // vector's own alignment.
  std::copy_n(reinterpret_cast<float*>(x.data()), 2 * n, raw_in.data() + 1);
  ne10_fft_c2c_1d_float32(reinterpret_cast<ne10_fft_cpx_float32_t*>(raw_out.data() + 1),
                          reinterpret_cast<ne10_fft_cpx_float32_t*>(raw_in.data() + 1), cfg, 0);
  EXPECT_TRUE(math_test::near_all(raw_out.data() + 1, reinterpret_cast<float*>(ref.data()), 2 * n, 1e-6));
  free(cfg);
}

TEST(Ne10Fft, BadLengthsAndNullArgumentsDoNothing) {
  EXPECT_EQ(ne10_fft_alloc_c2c_float32(0), nullptr);
  EXPECT_EQ(ne10_fft_alloc_r2c_float32(-4), nullptr);
  // The known contents show whether a refused call wrote anything: buf[0].r must still be 1 after
  // all the calls below.
  std::vector<ne10_fft_cpx_float32_t> buf(4, ne10_fft_cpx_float32_t{1.0f, 2.0f});
  ne10_fft_c2c_1d_float32(buf.data(), buf.data(), nullptr, 0);
  ne10_fft_r2c_cfg_float32_t r = ne10_fft_alloc_r2c_float32(4);
  ne10_fft_c2r_1d_float32(nullptr, buf.data(), r);
  ne10_fft_r2c_1d_float32(buf.data(), nullptr, r);
  // A real plan handed to the complex transform is refused rather than misread.
  ne10_fft_c2c_1d_float32(buf.data(), buf.data(), reinterpret_cast<ne10_fft_cfg_float32_t>(r), 0);
  EXPECT_EQ(buf[0].r, 1.0f);
  free(r);
  ne10_fft_destroy_c2c_float32(nullptr);
}

// Several threads make, run and free complex and real plans of shared lengths at once, the first of each
// length and kind made inside the race; a power of two and other lengths, which the layer keeps apart.
TEST(Ne10Fft, ConcurrentPlansAreSafe) {
  constexpr int threads = 4;
  const int lengths[] = {128, 512, 1024, 96, 1536, 200};
  constexpr size_t count = sizeof lengths / sizeof lengths[0];
  std::vector<std::vector<cpx>> refs;
  std::vector<std::vector<ne10_fft_cpx_float32_t>> inputs;
  // Inputs and references are complete before the first thread starts and are only read
  // afterwards, so the threads share them without a lock.
  for (int n : lengths) {
    inputs.push_back(random_cpx(n, n + 7));
    for (auto& v : inputs.back()) v.i = 0;  // real samples, so that both kinds share the reference
    refs.push_back(dft(inputs.back(), -1));
  }
  // One slot per thread, sized up front: a thread increments only its own, and the main thread
  // reads them after the joins, so no atomics are needed.
  std::vector<int> failures(threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int round = 0; round < 60; ++round) {
        // Threads start at different lengths and step through all six, so they overlap on shared
        // ones: in round 0 they take 128, 512, 1024 and 96.
        const size_t which = (t + round) % count;
        const int n = lengths[which];
        std::vector<ne10_fft_cpx_float32_t> out(n);
        // The kind flips after each pass over the six lengths, and neighbouring threads start with
        // opposite kinds. Thread 0 runs complex plans in rounds 0 to 5 and real ones in 6 to 11.
        if ((t + round / count) % 2 == 0) {
          ne10_fft_cfg_float32_t cfg = ne10_fft_alloc_c2c_float32(n);
          ne10_fft_c2c_1d_float32(out.data(), inputs[which].data(), cfg, 0);
          free(cfg);
        } else {
          std::vector<float> x(n);
          for (int k = 0; k < n; ++k) x[k] = inputs[which][k].r;
          ne10_fft_r2c_cfg_float32_t cfg = ne10_fft_alloc_r2c_float32(n);
          ne10_fft_r2c_1d_float32(out.data(), x.data(), cfg);
          free(cfg);
        }
        // Only the first n / 2 + 1 bins are compared, because a real plan fills no more than
        // those.
        if (!cpx_near(out.data(), refs[which], n / 2 + 1, 1.0, 1e-3)) ++failures[t];
      }
    });
  }
  for (auto& th : pool) th.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(Ne10Fir, BlocksMatchOneLongDirectFilter) {
  const int taps = 9, block = 16, blocks = 5;
  std::vector<float> coeffs(taps), x(block * blocks);
  for (int t = 0; t < taps; ++t) coeffs[t] = 0.1f * (t + 1) - 0.3f;
  std::mt19937 gen(5);
  std::normal_distribution<float> d;
  for (auto& v : x) v = d(gen);
  // Room for taps - 1 = 8 earlier samples plus one block of 16. The 7.0 fill makes the first
  // outputs wrong unless init clears the state.
  std::vector<float> state(taps + block - 1, 7.0f), y(x.size());
  ne10_fir_instance_f32_t fir;
  ASSERT_EQ(ne10_fir_init_float(&fir, taps, coeffs.data(), state.data(), block), NE10_OK);
  // Consecutive calls share fir, whose state carries the last inputs of one block into the next;
  // without that, outputs at the block starts would miss their history.
  for (int b = 0; b < blocks; ++b) ne10_fir_float(&fir, x.data() + b * block, y.data() + b * block, block);
  // Time-reversed storage: y[n] = sum_t coeffs[t] x[n - taps + 1 + t], zeros before the start.
  for (int n = 0; n < block * blocks; ++n) {
    double ref = 0;
    for (int t = 0; t < taps; ++t) {
      // The last coefficient meets the newest sample: for n = 0 only t = 8 gives i = 0, so y[0] is
      // coeffs[8] * x[0].
      const int i = n - taps + 1 + t;
      if (i >= 0) ref += double(coeffs[t]) * x[i];
    }
    EXPECT_NEAR(y[n], ref, 1e-5) << n;
  }
}

TEST(Ne10Iir, LatticeMatchesItsDirectFormAcrossBlocks) {
  auto v = math_test::load("iir_lattice.txt");
  auto k = math_test::to_float(v["k_rev"]);
  auto ladder = math_test::to_float(v["v_rev"]);
  auto x = math_test::to_float(v["x"]);
  const int block = 50;
  // The loop below always hands over full blocks, so a remainder would make the last call run past
  // the ends of x and y.
  ASSERT_EQ(x.size() % block, 0u);
  std::vector<float> state(k.size() + block), y(x.size());
  ne10_iir_lattice_instance_f32_t iir;
  ASSERT_EQ(ne10_iir_lattice_init_float(&iir, k.size(), k.data(), ladder.data(), state.data(), block), NE10_OK);
  for (size_t b = 0; b < x.size(); b += block) ne10_iir_lattice_float(&iir, x.data() + b, y.data() + b, block);
  EXPECT_TRUE(math_test::near_all(y, v["y"], x.size(), 1e-5));
}

}  // namespace
}  // namespace test_ne10

// The VSA demodulation chain on synthetic IQ: root-raised-cosine shaped symbols at the capture rate,
// their instants on the chain's symbol grid or a set fraction of a symbol off it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "measure/vsa_demod.h"
#include "measure/vsa_demod_comm.h"
#include "parameter/vsa/param_vsa_calc.h"

namespace test_vsa_demod {
namespace {

struct capture_t {
  std::vector<float> i, q;
  std::vector<uint32_t> sym;  // the symbols of the analysed window
  double fs;
};

mod_fmt make_fmt(uint8_t type, uint8_t order, uint32_t nsym) {
  mod_fmt m{};
  m.window = 1;
  m.type = type;
  m.order = order;
  m.sps = 4;
  m.nsym = nsym;
  m.rb = 64000;
  m.fil_meas = 1;
  m.fil_ref = 0;
  m.alpha_bt = 0.22;
  return m;
}

// The root-raised-cosine pulse of roll-off b at t symbols from its centre, unit energy per symbol.
double rrc(double t, double b) {
  const double eps = 1e-9;
  if (std::fabs(t) < eps) return 1 - b + 4 * b / M_PI;
  if (b > 0 && std::fabs(std::fabs(t) - 1 / (4 * b)) < eps)
    return b / std::sqrt(2.0) * ((1 + 2 / M_PI) * std::sin(M_PI / (4 * b)) + (1 - 2 / M_PI) * std::cos(M_PI / (4 * b)));
  const double num = std::sin(M_PI * t * (1 - b)) + 4 * b * t * std::cos(M_PI * t * (1 + b));
  return num / (M_PI * t * (1 - 16 * b * b * t * t));
}

// Where the symbols of a synthetic capture lie: delay symbols after the chain's grid, with a symbol
// period (1 + stretch) times the set one, counted from the first decided symbol.
struct timing_t {
  double delay = 0.0;
  double stretch = 0.0;
};

// A capture of the window the settings ask for at the capture rate, led in and followed by half a
// measurement filter span (as the engine captures, so the measurement filter sees signal on both sides
// of every symbol), symbols on the chain's grid unless tm says otherwise, amplitude scaled by amp, white
// noise of rms sigma (complex), a carrier offset of f_off Hz and a carrier phase of phase0 rad at the
// capture start. The transmitter's pulse reaches 32 symbols either side, as a real one is not cut short.
capture_t synth(const mod_fmt& m, float amp, double sigma, double f_off, unsigned seed, double phase0 = 0.0,
                timing_t tm = {}) {
  const vsa_demod_size_t z = param_vsa_meas_calc::cal_vsa_size(m.rb, m.nsym, m.sps, mat::window::FLATTOP);
  const uint32_t c = static_cast<uint32_t>(z.cap_fs / m.rb);  // capture samples per symbol
  const uint32_t dec = c / m.sps;                              // capture samples per demodulated sample
  const uint32_t dem_n = (z.cap_time_size + dec - 1) / dec;
  const int half = static_cast<int>(vsa_demod_chain::k_filter_half_span);
  const uint32_t lead = vsa_demod_chain::lead_symbols(m.nsym) * c;
  const uint32_t n = lead + z.cap_time_size + half * c;
  const uint32_t o = static_cast<uint32_t>(dem_n / 1.2 * 0.2);  // first symbol instant, demodulated samples
  constexpr int reach = 32;                                      // symbols either side of a pulse's centre
  cf32_t cons[16];
  param_vsa_meas_calc::comm_digital_const(m.type, m.order, cons, 'M');
  std::mt19937 rng(seed);
  // The pulse is scaled as the chain's own root-raised-cosine taps are (peak of the discrete taps).
  std::vector<float> taps(vsa_demod_chain::k_filter_span * c + 1);
  mat::fil::rcosdesign(static_cast<float>(m.alpha_bt), vsa_demod_chain::k_filter_span, static_cast<int>(c), 'R',
                       taps.data());
  const double scale = taps[half * c] / rrc(0.0, m.alpha_bt);
  std::vector<cf32_t> x(n, cf32_t{});
  capture_t cap;
  cap.fs = z.cap_fs;
  // Symbols before and after the window keep the signal going across the capture's edges.
  const int before = static_cast<int>(n / c) + reach, after = static_cast<int>(m.nsym) + half + reach;
  for (int j = -before; j < after; ++j) {
    const uint32_t s = rng() % m.order;
    if (j >= 0 && j < static_cast<int>(m.nsym)) cap.sym.push_back(s);
    const double at = lead + dec * o + (j * (1 + tm.stretch) + tm.delay) * c;  // capture samples
    for (int t = std::max(0, int(std::ceil(at - reach * double(c)))); t <= int(std::floor(at + reach * double(c))) && t < int(n);
         ++t) {
      const double h = amp * scale * rrc((t - at) / c, m.alpha_bt);
      x[t].re += static_cast<float>(cons[s].re * h);
      x[t].im += static_cast<float>(cons[s].im * h);
    }
  }
  std::normal_distribution<double> g(0.0, sigma / std::sqrt(2.0));
  cap.i.resize(n);
  cap.q.resize(n);
  for (uint32_t t = 0; t < n; ++t) {
    const double ph = 2 * M_PI * f_off * t / z.cap_fs + phase0;
    const double re = x[t].re * std::cos(ph) - x[t].im * std::sin(ph) + (sigma > 0 ? g(rng) : 0.0);
    const double im = x[t].re * std::sin(ph) + x[t].im * std::cos(ph) + (sigma > 0 ? g(rng) : 0.0);
    cap.i[t] = static_cast<float>(re);
    cap.q[t] = static_cast<float>(im);
  }
  return cap;
}

struct chain_fixture {
  mod_fmt m;
  std::unique_ptr<vsa_demod_chain> ch = std::make_unique<vsa_demod_chain>();
  void run(const capture_t& c) {
    ch->chain_setup(&m, c.fs, c.i.size());
    ch->chain_run(c.i.data(), c.q.data(), c.i.size(), false);
  }
};

}  // namespace

// Clean captures of every format read clean and the decisions are the symbols sent. FSK is decided as
// levels on the real axis; its samples swing through zero between symbols, where the phase of a
// sample against its reference flips by half a turn, so the phase error means something only for the
// phase and amplitude formats.
TEST(VsaChain, CleanCapturesReadClean) {
  struct row {
    uint8_t type, order;
  } rows[] = {{2, 16}, {1, 4}, {1, 8}, {1, 16}, {0, 2}, {0, 4}, {0, 8}, {0, 16}};
  for (const row& r : rows) {
    chain_fixture f{make_fmt(r.type, r.order, 1024)};
    const capture_t c = synth(f.m, 1.0f, 0.0, 0.0, 7);
    f.run(c);
    const auto& d = f.ch->vsa_tmp;
    SCOPED_TRACE(testing::Message() << "type " << int(r.type) << " M " << int(r.order));
    EXPECT_LT(d.numberic.EVM.rms, 0.01f);
    EXPECT_LT(d.numberic.Emag.rms, 0.01f);
    if (r.type != 0) {
      EXPECT_LT(d.numberic.Epha.rms, 1.0f);
    }
    uint32_t wrong = 0;
    for (uint32_t k = 0; k < f.m.nsym; ++k) wrong += d.dem.symbol[k] != c.sym[k];
    // The carrier is found only up to the constellation's symmetry; on a turned copy every symbol moves.
    EXPECT_TRUE(wrong == 0 || wrong > f.m.nsym / 2) << wrong;
    EXPECT_EQ(d.dem.size_time, (f.m.nsym - 1) * 4 + 1);
  }
}

// Noise reads as the EVM its SNR gives: the noise rms after the unit-energy matched filter over the
// outer point's magnitude there (the scale a clean capture finds). The noise is white over the capture
// band; only the share inside the demodulation rate reaches the symbols, the rest is filtered off
// before the rate is reduced instead of folding onto the carrier.
TEST(VsaChain, NoiseReadsExpectedEvm) {
  for (const auto& fmt : {make_fmt(2, 16, 1024), make_fmt(1, 4, 1024)}) {
    chain_fixture clean{fmt};
    clean.run(synth(fmt, 1.0f, 0.0, 0.0, 3));
    const double outer = clean.ch->nor_vol;
    const vsa_demod_size_t z = param_vsa_meas_calc::cal_vsa_size(fmt.rb, fmt.nsym, fmt.sps, mat::window::FLATTOP);
    const double sigma = 0.05 * outer * std::sqrt(z.cap_fs / z.dmd_fs);  // 5 % EVM
    chain_fixture noisy{fmt};
    noisy.run(synth(fmt, 1.0f, sigma, 0.0, 3));
    EXPECT_NEAR(noisy.ch->vsa_tmp.numberic.EVM.rms, 0.05, 0.005) << "type " << int(fmt.type);
  }
}

// A carrier offset and an arbitrary carrier phase are both removed: the offset is measured and the
// symbols land on the constellation as drawn, for every phase format and for 16-QAM.
TEST(VsaChain, CarrierOffsetAndPhaseAreCompensated) {
  for (const auto& fmt : {make_fmt(2, 16, 512), make_fmt(1, 8, 512), make_fmt(1, 4, 512), make_fmt(1, 16, 512)}) {
    for (const double phase : {0.0, 0.65, -2.3}) {
      SCOPED_TRACE(testing::Message() << "type " << int(fmt.type) << " M " << int(fmt.order) << " phase " << phase);
      chain_fixture f{fmt};
      f.run(synth(f.m, 1.0f, 0.0, 1000.0, 11, phase));
      EXPECT_NEAR(f.ch->carrier_freq_offset, 1000.0f, 10.0f);
      EXPECT_LT(f.ch->vsa_tmp.numberic.EVM.rms, 0.01f);
      EXPECT_LT(std::fabs(f.ch->vsa_tmp.numberic.Epha.rms), 0.5f);
    }
  }
}

// A strong tone inside the capture band but outside the demodulation rate's band is filtered off
// before the rate is reduced; picked up as it is, it would fold onto the carrier (230 kHz at a
// 256 kHz demodulation rate lands 26 kHz from it).
TEST(VsaChain, ToneOutsideTheDemodulationBandDoesNotFoldIn) {
  const mod_fmt fmt = make_fmt(2, 16, 512);
  capture_t c = synth(fmt, 1.0f, 0.0, 0.0, 4);
  double p = 0;
  for (size_t t = 0; t < c.i.size(); ++t) p += double(c.i[t]) * c.i[t] + double(c.q[t]) * c.q[t];
  const double a = std::sqrt(p / c.i.size());  // as strong as the carrier
  for (size_t t = 0; t < c.i.size(); ++t) {
    const double ph = 2 * M_PI * 230e3 * t / c.fs;
    c.i[t] += static_cast<float>(a * std::cos(ph));
    c.q[t] += static_cast<float>(a * std::sin(ph));
  }
  chain_fixture f{fmt};
  f.run(c);
  EXPECT_LT(f.ch->vsa_tmp.numberic.EVM.rms, 0.01f);
}

// Default settings, 16 symbols: the pass completes with the sizes of the settings; with no reference
// filter the reference is the symbol impulses themselves. (So short a capture gives the coarse
// frequency estimate too few symbols to be exact, so no EVM bound is asserted here.)
TEST(VsaChain, DefaultSettingsAndNoReferenceFilter) {
  chain_fixture f{make_fmt(2, 16, 16)};
  const capture_t c = synth(f.m, 1.0f, 0.0, 0.0, 5);
  f.run(c);
  EXPECT_GT(f.ch->nor_vol, 0.0f);
  EXPECT_EQ(f.ch->vsa_tmp.dem.size_time, 61u);
  EXPECT_EQ(f.ch->vsa_tmp.dem.size_freq, 64u);
  EXPECT_EQ(f.ch->vsa_tmp.cap.time_size, 384u);
  EXPECT_TRUE(std::isfinite(f.ch->vsa_tmp.numberic.EVM.rms));
  f.m.fil_ref = 2;
  f.run(c);
  const auto& d = f.ch->vsa_tmp.dem;
  EXPECT_EQ(f.ch->ref_fil_n, 0u);
  cf32_t p = f.ch->const_map[d.symbol[1]];
  EXPECT_FLOAT_EQ(d.ref_time[4].re, p.re);
  EXPECT_FLOAT_EQ(d.ref_time[5].re, 0.0f);
}

// The coarse estimate of a 16-symbol capture can miss by kilohertz; the symbol-rate stage then finds
// the carrier off centre on a band the measurement filter cut, which takes more than one move and
// refiltering to set right (this capture read 8.9 % EVM after one).
TEST(VsaChain, ShortCaptureFarOffCentreIsFilteredAgainUntilCentred) {
  chain_fixture f{make_fmt(2, 16, 16)};
  f.run(synth(f.m, 1.0f, 0.0, 0.0, 8, 0.4));
  EXPECT_LT(f.ch->vsa_tmp.numberic.EVM.rms, 0.01f);
  EXPECT_NEAR(f.ch->carrier_freq_offset, 0.0f, 100.0f);
}

// The symbol-rate carrier stage tells the frequency only up to a symbol rate over the fold power
// (4 kHz for 16-PSK at 64 ksym/s, which gets no coarse estimate ahead of it). A carrier further off
// than half that is first read at the neighbouring alias, where the measurement filter, moved there,
// cuts its band; the neighbours are measured too and the one whose symbols fit is kept.
TEST(VsaChain, CarrierBeyondTheFoldedRangeIsFoundAtItsOwnAlias) {
  const double offsets[] = {3000.0, -2500.0, -5000.0};
  for (const double hz : offsets) {
    SCOPED_TRACE(testing::Message() << hz << " Hz");
    chain_fixture f{make_fmt(1, 16, 256)};
    f.run(synth(f.m, 1.0f, 0.0, hz, 5, 0.7));
    EXPECT_LT(f.ch->vsa_tmp.numberic.EVM.rms, 0.01f);
    EXPECT_NEAR(f.ch->carrier_freq_offset, hz, 10.0);
  }
}

// A capture shorter than the settings ask for stays within its samples (ASan) and still completes.
TEST(VsaChain, ShortCaptureStaysInBounds) {
  chain_fixture f{make_fmt(2, 16, 64)};
  capture_t c = synth(f.m, 1.0f, 0.0, 0.0, 1);
  c.i.resize(c.i.size() / 3);
  c.q.resize(c.q.size() / 3);
  f.run(c);
  EXPECT_EQ(f.ch->vsa_tmp.dem.size_time, 63u * 4 + 1);
  EXPECT_TRUE(std::isfinite(f.ch->vsa_tmp.numberic.EVM.rms));
}

TEST(VsaChain, NormalizeFitsTheSelectedRings) {
  cf32_t qam[16], psk[8];
  param_vsa_meas_calc::comm_digital_const(2, 16, qam, 'M');
  param_vsa_meas_calc::comm_digital_const(1, 8, psk, 'M');
  std::vector<cf32_t> y;
  for (int k = 0; k < 64; ++k) y.push_back({qam[k % 16].re * 2.5f, qam[k % 16].im * 2.5f});
  EXPECT_NEAR(vsa_demod_chain::block_normalize(y.data(), 64, qam, 16), 2.5f, 1e-4);
  y.clear();
  for (int k = 0; k < 64; ++k) y.push_back({psk[k % 8].re * 0.4f, psk[k % 8].im * 0.4f});
  EXPECT_NEAR(vsa_demod_chain::block_normalize(y.data(), 64, psk, 8), 0.4f, 1e-5);
}

TEST(VsaChain, BlockFftCentresAndScales) {
  // A constant of 1 with a rectangular window reads acf at zero frequency (index L/2).
  std::vector<cf32_t> x(10, cf32_t{1.0f, 0.0f}), X;
  std::vector<float> w(10, 1.0f);
  vsa_demod_chain::block_fft(x, X, w, 1.0f, 0);
  ASSERT_EQ(X.size(), 16u);
  EXPECT_NEAR(X[8].re, 1.0f, 1e-6);
  EXPECT_NEAR(X[9].re * X[9].re + X[9].im * X[9].im, 0.4, 0.4);
}

// The phase error of each sample lies within half a turn of the reference's phase, whatever the
// samples before it did: measured at +179 degrees against a reference at -179 reads 2 degrees, and
// a measured sample that turns once around the reference (a transition passing near zero on its
// other side) leaves no whole turn on the samples after it.
TEST(VsaChain, ErrorPhaseIsWrappedIntoHalfATurn) {
  chain_fixture f{make_fmt(1, 4, 16)};
  f.run(synth(f.m, 1.0f, 0.0, 0.0, 2));
  std::vector<cf32_t> r(61), z(61);
  for (int k = 0; k < 61; ++k) {
    const float a = static_cast<float>((179.0 + (k % 2) * 0.5) * M_PI / 180.0);
    r[k] = {std::cos(a), std::sin(a)};
    z[k] = {std::cos(-a), std::sin(-a)};
  }
  f.ch->block_error(r.data(), z.data(), 61, 4);
  for (int k = 0; k < 61; ++k) EXPECT_NEAR(f.ch->vsa_tmp.dem.pha_time[k].re, k % 2 ? -1.0f : -2.0f, 1e-3) << k;

  for (int k = 0; k < 61; ++k) {
    const double turn = k < 10 ? 0.0 : k < 18 ? 2 * M_PI * (k - 9) / 9.0 : 2 * M_PI;  // one turn over samples 10..17
    const double m = k >= 10 && k < 18 ? 0.01 : 1.0;                                   // near zero meanwhile
    r[k] = {static_cast<float>(m * std::cos(0.3 + turn)), static_cast<float>(m * std::sin(0.3 + turn))};
    z[k] = {static_cast<float>(std::cos(0.3)), static_cast<float>(std::sin(0.3))};
  }
  f.ch->block_error(r.data(), z.data(), 61, 4);
  for (int k = 0; k < 61; ++k) {
    const float p = f.ch->vsa_tmp.dem.pha_time[k].re;
    EXPECT_TRUE(p > -180.0f && p <= 180.0f) << k << ": " << p;
    if (k < 10 || k >= 18) {
      EXPECT_NEAR(p, 0.0f, 1e-3) << k;
    }
  }
  EXPECT_LE(f.ch->vsa_tmp.numberic.Epha.max, 180.0f);
}

// A long clean capture of an uncut transmitter pulse reads the measurement filter's floor and nothing
// of its carrier: on the coarse estimate's 7.8 Hz grid or between its steps, with any carrier phase.
// The floor (0.22 % for 16-QAM at a roll-off of 0.22, every row alike) is the intersymbol interference
// that the 16-symbol root-raised-cosine matched filter's cut tails leave at so low a roll-off; a carrier
// the loop still pulled in across the capture read 1 to 6 %.
TEST(VsaChain, LongCaptureReadsCleanOnAndOffTheCoarseGrid) {
  struct row {
    double hz, phase;
  } rows[] = {{0.0, 0.3}, {3.90625, -1.1}, {1000.0, 2.0}, {1003.9, 0.3}, {-2496.1, 0.9}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.hz << " Hz, phase " << r.phase);
    chain_fixture f{make_fmt(2, 16, 2048)};
    f.run(synth(f.m, 1.0f, 0.0, r.hz, 7, r.phase));
    EXPECT_LE(f.ch->vsa_tmp.numberic.EVM.rms, 0.0025f);
    EXPECT_NEAR(f.ch->carrier_freq_offset, r.hz, 0.05);
  }
}

// The capture spectrum reads a tone's rms level wherever it sits in the displayed span.
TEST(VsaChain, CaptureSpectrumReadsToneRms) {
  chain_fixture f{make_fmt(2, 16, 256)};
  const vsa_demod_size_t z = param_vsa_meas_calc::cal_vsa_size(64000, 256, 4, mat::window::FLATTOP);
  for (double tone : {0.0, 123.4e3, -377.7e3}) {
    capture_t c;
    c.fs = z.cap_fs;
    c.i.resize(z.cap_time_size);
    c.q.resize(z.cap_time_size);
    for (uint32_t t = 0; t < z.cap_time_size; ++t) {
      c.i[t] = float(0.2 * std::cos(2 * M_PI * tone * t / c.fs));
      c.q[t] = float(0.2 * std::sin(2 * M_PI * tone * t / c.fs));
    }
    f.run(c);
    float peak = 0.0f;
    for (uint32_t k = 0; k < z.cap_fft_len; ++k)
      peak = std::max(peak, std::hypot(f.ch->vsa_tmp.cap.freq_trace[k].re, f.ch->vsa_tmp.cap.freq_trace[k].im));
    EXPECT_NEAR(20 * std::log10(peak / (0.2 / std::sqrt(2.0))), 0.0, 0.05) << tone;
  }
}

// The symbol timing is found wherever the symbols lie against the grid and whatever their clock: a
// delay within a fiftieth of a symbol, and the capture then reads clean.
TEST(VsaChain, SymbolTimingIsRecovered) {
  struct row {
    uint8_t type, order;
    uint32_t nsym;
    timing_t tm;
    double f_off;  // Hz
  } rows[] = {{1, 4, 256, {0.37, 0}, 1000},      {2, 16, 256, {0.37, 0}, 1000}, {1, 8, 256, {-0.21, 0}, 0},
              {2, 16, 64, {0.5, 0}, 0},          {1, 4, 16, {0.3, 0}, 0},       {0, 2, 256, {0.37, 0}, 0},
              {0, 4, 256, {-0.45, 0}, 0},        {1, 4, 512, {0.1, 20e-6}, 1000}, {2, 16, 512, {-0.3, -2e-4}, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "type " << int(r.type) << " M " << int(r.order) << " nsym " << r.nsym
                                    << " delay " << r.tm.delay << " stretch " << r.tm.stretch);
    chain_fixture f{make_fmt(r.type, r.order, r.nsym)};
    f.run(synth(f.m, 1.0f, 0.0, r.f_off, 9, 0.4, r.tm));
    EXPECT_FALSE(f.ch->timing_fixed_grid);
    EXPECT_NEAR(std::remainder(f.ch->timing_offset - r.tm.delay, 1.0), 0.0, 0.02);
    // The clock is estimated from 256 symbols on.
    if (r.nsym >= 256) {
      EXPECT_NEAR(f.ch->symbol_clock_error, 1 / (1 + r.tm.stretch) - 1, 10e-6);
    }
    EXPECT_LT(f.ch->vsa_tmp.numberic.EVM.rms, 0.01f);
  }
}

// A capture that delivers fewer symbols than the timing estimate needs keeps the fixed grid and says
// so; what it cannot lock to still reads finite figures.
TEST(VsaChain, TimingKeepsTheGridWhenItCannotTell) {
  chain_fixture f{make_fmt(2, 16, 64)};
  capture_t c = synth(f.m, 1.0f, 0.0, 0.0, 1, 0.0, {0.25, 0});
  const size_t keep = c.i.size() * 20 / 100;  // the lead-in and a few symbols
  c.i.resize(keep);
  c.q.resize(keep);
  f.run(c);
  EXPECT_TRUE(f.ch->timing_fixed_grid);
  EXPECT_EQ(f.ch->timing_offset, 0.0f);
  EXPECT_TRUE(std::isfinite(f.ch->vsa_tmp.numberic.EVM.rms));

  // Noise alone, and a carrier whose symbol rate is 5 % off the set one.
  for (const capture_t& other : {synth(f.m, 0.0f, 0.1, 0.0, 2), synth(f.m, 1.0f, 0.0, 0.0, 3, 0.0, {0.1, 0.05})}) {
    f.run(other);
    EXPECT_FALSE(f.ch->timing_fixed_grid);
    EXPECT_TRUE(std::isfinite(f.ch->timing_offset));
    EXPECT_TRUE(std::isfinite(f.ch->symbol_clock_error));
    EXPECT_TRUE(std::isfinite(f.ch->vsa_tmp.numberic.EVM.rms));
  }
}

// A rate reduction by a large ratio (a symbol rate that does not divide the input rate) interpolates
// only the samples it keeps, where the plain resampler puts them: its linear interpolation on the
// fine grid, every d-th point, the end's segment continued. With no taps the stage is the resampler.
TEST(VsaChain, ResamplingByALargeRatioKeepsTheResamplersPoints) {
  struct ratio_t {
    int u, d;
  };
  for (const ratio_t r : {ratio_t{617, 1280}, ratio_t{255, 256}, ratio_t{3, 7}}) {
    SCOPED_TRACE(testing::Message() << r.u << "/" << r.d);
    const uint32_t n = 2000;
    std::vector<float> i(n), q(n);
    for (uint32_t k = 0; k < n; ++k) {
      i[k] = static_cast<float>(std::cos(0.05 * k) + 0.001 * k);
      q[k] = static_cast<float>(std::sin(0.031 * k));
    }
    std::vector<float> wi(size_t(n) * r.u + 1), wq(size_t(n) * r.u + 1);
    const uint32_t want_n = mat::fil::resample(i.data(), n, r.u, r.d, wi.data());
    mat::fil::resample(q.data(), n, r.u, r.d, wq.data());
    // A single tap of 1 passes the signal through the filter unchanged.
    const std::vector<float> one{1.0f};
    std::vector<float> oi(want_n + 1), oq(want_n + 1);
    const uint32_t got_n =
        vsa_demod_chain::resample_stage(i.data(), q.data(), n, one, r.u, r.d, oi.data(), oq.data());
    ASSERT_EQ(got_n, want_n);
    for (uint32_t j = 0; j < got_n; ++j) {
      // The resampler's grid positions are floats: a few parts in 1e4 of a sample at this length.
      ASSERT_NEAR(oi[j], wi[j], 2e-3) << j;
      ASSERT_NEAR(oq[j], wq[j], 2e-3) << j;
    }
  }
}

}  // namespace test_vsa_demod

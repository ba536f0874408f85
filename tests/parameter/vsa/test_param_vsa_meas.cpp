// The VSA measurement object on the system parameter object: derived sizes and their texts, the span
// they pin, the x axes of the data kinds, the set-up setters and the record check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/parameter/vsa/vsa_fixture.h"

namespace test_param_vsa_meas {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Counts are compared exactly and floating values within a few rounding steps. The fields are
// listed by hand as member pointers, so a new field of the structure is compared only once it is
// added here.
void expect_same_sizes(const vsa_demod_size_t& got, const vsa_demod_size_t& want) {
  using S = vsa_demod_size_t;
  const uint32_t S::*counts[] = {&S::cap_time_size, &S::cap_freq_size, &S::cap_fft_len, &S::cap_fft_act,
                                 &S::dmd_time_size, &S::dmd_freq_size, &S::dmd_fft_len, &S::dmd_fft_act,
                                 &S::nsym,          &S::sps};
  for (auto m : counts) EXPECT_EQ(got.*m, want.*m);
  const double S::*values[] = {&S::sample_time, &S::cap_fs, &S::dmd_fs, &S::cap_freq_rbw, &S::dmd_freq_rbw};
  for (auto m : values) EXPECT_DOUBLE_EQ(got.*m, want.*m);
  using range_t = double[2];
  const range_t S::*ranges[] = {&S::cap_time_range, &S::cap_freq_range, &S::dmd_time_range, &S::dmd_freq_range};
  for (auto m : ranges)
    for (int i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ((got.*m)[i], (want.*m)[i]);
}

}  // namespace

// ---- sizes --------------------------------------------------------------------------------------------

TEST_F(VsaObjects, SizesFollowTheSetUpWithTheCentreOnTheDemodulationRange) {
  // The first values are the set-up given to the setters, and the rest are results. The texts are
  // compared by position, so their order has to match the got array in the loop.
  struct size_case {
    const char* what;
    uint8_t window;
    double rate, syms, sps;
    double span;
    uint32_t cap_samples, cap_fft, dmd_points, dmd_fft;
    const char* texts[13];  // cap rbw, dmd rbw, symbol rate, cap time range x2, cap time length,
                            // dmd range x2 (symbols), dmd length, dmd span, dmd centre, dmd range x2
  };
  const size_case cases[] = {
      {"defaults", 1, 64000, 16, 4, 1e6, 384, 512, 61, 64,
       {"12.7313 kHz", "16.029 kHz", "64.000 kHz", "-40.625 μs", "258.594 μs", "300 μs", "0 sym", "15 sym",
        "15.25 sym", "200 kHz", "64 MHz", "63.9 MHz", "64.1 MHz"}},
      {"6.4 Msym/s, 2048 symbols, Hann", 0, 6.4e6, 2048, 4, 20e6, 9830, 16384, 8189, 8192,
       {"3.9064 kHz", "4.6892 kHz", "6.400000 MHz", "-32.156 μs", "351.789 μs", "383.984 μs", "0 sym",
        "2047 sym", "2047.25 sym", "20 MHz", "64 MHz", "54 MHz", "74 MHz"}},
  };
  for (const size_case& c : cases) {
    SCOPED_TRACE(c.what);
    param_vsa_meas* m = meas();
    m->set_fft_wnd(c.window);
    // The samples per symbol go in before the rate, because the rate is limited to 25.6 MHz
    // divided by them. The second case uses that limit in full: 6.4 MHz * 4 = 25.6 MHz.
    ASSERT_EQ(m->set_sps(c.sps), 0);
    ASSERT_EQ(m->set_rb(c.rate), 0);
    ASSERT_EQ(m->set_syms(c.syms), 0);
    vsa_demod_size_t want = param_vsa_meas_calc::cal_vsa_size(c.rate, uint32_t(c.syms), uint32_t(c.sps),
                                                              param_vsa_meas_calc::wnd_type_conver(c.window));
    const double centre = parm_freq::get_center();
    // The calculation gives the demodulation range about zero, and the object stores it about the
    // centre frequency. The capture range is not shifted and stays about zero.
    want.dmd_freq_range[0] += centre;
    want.dmd_freq_range[1] += centre;
    expect_same_sizes(m->vsa_size, want);
    EXPECT_EQ(m->vsa_size.cap_time_size, c.cap_samples);
    EXPECT_EQ(m->vsa_size.cap_fft_len, c.cap_fft);
    EXPECT_EQ(m->vsa_size.dmd_time_size, c.dmd_points);
    EXPECT_EQ(m->vsa_size.dmd_fft_len, c.dmd_fft);
    EXPECT_DOUBLE_EQ(parm_freq::get_span(), c.span);
    // The lower and the upper span limit both equal the span, which leaves the user no other span
    // while this set-up holds.
    EXPECT_DOUBLE_EQ(s_->freq->span_limit_min, c.span);
    EXPECT_DOUBLE_EQ(parm_freq::span_limit_max, c.span);
    const std::string got[13] = {m->str_cap_rbw,          m->str_dmd_rbw,           m->str_symbol_rate,
                                 m->str_cap_time_range[0], m->str_cap_time_range[1], m->str_cap_freq_time_len,
                                 m->str_dmd_time_range[0], m->str_dmd_time_range[1], m->str_dmd_freq_time_len,
                                 m->str_dmd_freq_span,     m->str_dmd_freq_center,   m->str_dmd_freq_range[0],
                                 m->str_dmd_freq_range[1]};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(got[i], c.texts[i]) << i;
    EXPECT_EQ(m->str_sym_rate, c.texts[2]);
    EXPECT_EQ(m->str_sym_num, std::to_string(int(c.syms)));
    EXPECT_EQ(m->str_sym_sps, "4");
  }
}

TEST_F(VsaObjects, EachDataKindHasItsXAxis) {
  param_vsa_meas* m = meas();
  // A reference is enough because the set-up does not change in this test; the table copies its
  // numbers from it.
  const vsa_demod_size_t& s = m->vsa_size;
  // One row holds the axis expected for one kind of data. Points of the demodulated data are
  // counted in symbols, so 16 symbols run from 0 to 15 with 15 * 4 + 1 = 61 points.
  struct axis {
    uint8_t kind;
    double min, max;
    uint32_t size;
    uint8_t is_time;
  };
  const axis table[] = {
      {0, s.cap_time_range[0], s.cap_time_range[1], s.cap_time_size, 1},
      {1, parm_freq::get_start(), parm_freq::get_stop(), s.cap_freq_size, 0},
      {2, 0, 15, 61, 1},
      {3, s.dmd_freq_range[0], s.dmd_freq_range[1], 51, 0},
      {4, 0, 15, 61, 1},
      {5, s.dmd_freq_range[0], s.dmd_freq_range[1], 51, 0},
      {6, 0, 15, 61, 1},
      {7, s.dmd_freq_range[0], s.dmd_freq_range[1], 51, 0},
      {8, 0, 15, 61, 1},
      {9, 0, 15, 61, 1},
      {10, 0, 0, 0, 0},
      {200, 0, 0, 0, 0},
  };
  EXPECT_DOUBLE_EQ(parm_freq::get_start(), 63.5e6);  // 63 .. 65 MHz pinned to 1 MHz about its centre
  EXPECT_DOUBLE_EQ(s.dmd_freq_range[0], 64e6 - 100e3);
  for (const axis& a : table) {
    SCOPED_TRACE(int(a.kind));
    // The start values differ from the expected results. For the unknown kinds 10 and 200 this
    // shows that the zeros are really written and not left over.
    double lo = -1, hi = -1;
    uint32_t n = 99;
    uint8_t t = 99;
    m->get_x_param(a.kind, &lo, &hi, &n, &t);
    EXPECT_DOUBLE_EQ(lo, a.min);
    EXPECT_DOUBLE_EQ(hi, a.max);
    EXPECT_EQ(n, a.size);
    EXPECT_EQ(t, a.is_time);
    m->get_x_param(a.kind, nullptr, nullptr, nullptr, nullptr);  // every output is optional
  }
}

// ---- setters ------------------------------------------------------------------------------------------

TEST_F(VsaObjects, NumericSettersClampAndCouple) {
  // A row gives the state before the call, one setter with its argument, and the four stored
  // values afterwards. Listing all four makes a change in a coupled field visible.
  struct setter_case {
    const char* what;
    double sps_before, rate_before;
    int (param_vsa_meas::*set)(double, std::string*);
    double value;
    int ret;
    double sps, rate, syms, alpha;  // stored afterwards
  };
  using M = param_vsa_meas;
  // The fastest rate is 25.6 MHz divided by the samples per symbol. Going from 4 to 8 samples
  // lowers 6.4 MHz to 3.2 MHz and still returns 0, because the value asked for was accepted. A
  // rate of 2 MHz at 20 samples is itself too high and becomes 1.28 MHz with -169.
  const setter_case cases[] = {
      {"sps 9 is the nearest choice", 4, 64e3, &M::set_sps, 9, 0, 8, 64e3, 16, 0.22},
      {"sps 25", 4, 64e3, &M::set_sps, 25, -169, 20, 64e3, 16, 0.22},
      {"sps +inf", 4, 64e3, &M::set_sps, INF, -169, 20, 64e3, 16, 0.22},
      {"sps 2", 8, 64e3, &M::set_sps, 2, -169, 4, 64e3, 16, 0.22},
      {"sps 8 lowers a fast rate", 4, 6.4e6, &M::set_sps, 8, 0, 8, 3.2e6, 16, 0.22},
      {"rate 50", 4, 64e3, &M::set_rb, 50, -169, 4, 100, 16, 0.22},
      {"rate above 25.6 MHz / sps", 20, 64e3, &M::set_rb, 2e6, -169, 20, 1.28e6, 16, 0.22},
      {"rate -inf", 4, 64e3, &M::set_rb, -INF, -169, 4, 100, 16, 0.22},
      {"symbols +inf", 4, 64e3, &M::set_syms, INF, -169, 4, 64e3, 2048, 0.22},
      {"symbols 3", 4, 64e3, &M::set_syms, 3, -169, 4, 64e3, 10, 0.22},
      {"symbols 100.9 keep the integer part", 4, 64e3, &M::set_syms, 100.9, 0, 4, 64e3, 100, 0.22},
      {"alpha 0.223", 4, 64e3, &M::set_alpha_bt, 0.223, 0, 4, 64e3, 16, 0.22},
      {"alpha 0.04", 4, 64e3, &M::set_alpha_bt, 0.04, -169, 4, 64e3, 16, 0.05},
      {"alpha +inf", 4, 64e3, &M::set_alpha_bt, INF, -169, 4, 64e3, 16, 100},
  };
  for (const setter_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The defaults are restored for each row so that a value changed by one case does not reach
    // the next. The object is fetched only after the rebuild, so that the pointer belongs to the
    // one in use.
    s_->parameter_default_vsa(&s_->app_parm->VSA);
    rebuild();
    param_vsa_meas* m = meas();
    ASSERT_EQ(m->set_sps(c.sps_before), 0);
    ASSERT_EQ(m->set_rb(c.rate_before), 0);
    const uint64_t updates = parm_base::get_update_flag();
    std::string out = "untouched";
    EXPECT_EQ((m->*c.set)(c.value, &out), c.ret);
    const mod_fmt& mod = record().meas.mod;
    EXPECT_EQ(mod.sps, c.sps);
    EXPECT_DOUBLE_EQ(mod.rb, c.rate);
    EXPECT_EQ(mod.nsym, c.syms);
    EXPECT_DOUBLE_EQ(mod.alpha_bt, c.alpha);
    EXPECT_GT(parm_base::get_update_flag(), updates);
    // A value that is only rounded, such as 0.223 to 0.22 or 9 samples to 8, returns 0 and leaves
    // the text alone. The caller gets a text only with -169.
    EXPECT_EQ(out == "untouched", c.ret != -169);  // the text only for a clamped value
    // The sizes follow every setter but the filter's.
    EXPECT_EQ(m->vsa_size.sps, mod.sps);
    EXPECT_EQ(m->vsa_size.nsym, mod.nsym);
    // The demodulation sampling rate is the product of the two stored values, so it is wrong if a
    // setter changes one of them without computing the sizes again.
    EXPECT_DOUBLE_EQ(m->vsa_size.dmd_fs, mod.sps * mod.rb);
  }
}

TEST_F(VsaObjects, NumericSetterTextsShowTheStoredValue) {
  param_vsa_meas* m = meas();
  std::string out;
  EXPECT_EQ(m->set_sps(25, &out), -169);
  EXPECT_EQ(out, "20");
  EXPECT_EQ(m->str_sym_sps, "20");
  EXPECT_EQ(m->set_syms(5000, &out), -169);
  EXPECT_EQ(out, "2048");
  EXPECT_EQ(m->str_sym_num, "2048");
  EXPECT_EQ(m->set_alpha_bt(0.04, &out), -169);
  EXPECT_EQ(out, "0.05");
  EXPECT_EQ(m->set_rb(50, &out), -169);
  // The clamped rate has one text in three places: the setter's output and the two strings kept by
  // the object. They have to be refreshed together.
  EXPECT_EQ(out, m->str_sym_rate);
  EXPECT_EQ(out, parm_base::freq_to_str(100, -1, 8));
  EXPECT_EQ(m->str_symbol_rate, out);
}

TEST_F(VsaObjects, SettersRefuseNotANumberAndChangeNothing) {
  param_vsa_meas* m = meas();
  param_vsa_trace* t = trace();
  // Two snapshots are needed: the record holds the settings, and the sizes derived from them are
  // kept in the object.
  const param_VSA_t before = s_->app_parm->VSA;
  const vsa_demod_size_t sizes = m->vsa_size;
  std::string out = "untouched";
  EXPECT_EQ(m->set_rb(NaN, &out), -22);
  EXPECT_EQ(m->set_syms(NaN, &out), -22);
  EXPECT_EQ(m->set_sps(NaN, &out), -22);
  EXPECT_EQ(m->set_alpha_bt(NaN, &out), -22);
  EXPECT_EQ(param_vsa_meas::set_rb(m, NaN, &out), -22);
  EXPECT_EQ(t->set_y_ref(NaN, &out), -22);
  EXPECT_EQ(t->set_y_div(NaN, &out), -22);
  EXPECT_EQ(param_vsa_trace::set_div(t, NaN, &out), -22);
  EXPECT_EQ(out, "untouched");
  EXPECT_TRUE(record_is(before));
  expect_same_sizes(m->vsa_size, sizes);
}

TEST_F(VsaObjects, FormatWindowAndFilterChoices) {
  param_vsa_meas* m = meas();
  // The reference points into the record and not into the measurement object, so it can still be
  // used after the rebuild further down, while the object pointer is fetched again.
  mod_fmt& mod = record().meas.mod;
  struct format {
    uint8_t index, type, order;
  };
  // The index selects a type and an order together. Indices 0 to 3 belong to type 0, 4 to 7 to
  // type 1, and 8 is the single entry of type 2 with 16 points.
  const format formats[] = {{0, 0, 2}, {3, 0, 16}, {4, 1, 2}, {6, 1, 8}, {7, 1, 16}, {8, 2, 16}};
  for (const format& f : formats) {
    m->set_mod_fotmat(f.index);
    EXPECT_EQ(record().meas.base.meas_opt, f.index);
    EXPECT_EQ(mod.type, f.type);
    EXPECT_EQ(mod.order, f.order);
  }
  // An index above 8 is only stored; the next record check makes it 0.
  m->set_mod_fotmat(6);
  m->set_mod_fotmat(9);
  EXPECT_EQ(record().meas.base.meas_opt, 9);
  // The type and order still come from index 6, so until the next record check the stored index
  // and the format in use do not agree.
  EXPECT_EQ(mod.type, 1);
  EXPECT_EQ(mod.order, 8);
  rebuild();
  EXPECT_EQ(record().meas.base.meas_opt, 0);

  m = meas();
  m->set_fft_wnd(0);
  EXPECT_EQ(mod.window, 0);
  // The bandwidth is the window's factor divided by the capture time: 384 samples at 1.28 MHz last
  // 300 μs, and 1.5 / 300 μs = 5 kHz.
  EXPECT_NEAR(m->vsa_size.cap_freq_rbw, 1.5 / (384 / 1.28e6), 1e-6);  // Hann
  m->set_fft_wnd(7);
  // An unknown window falls back to 1. The 0 set before it makes the change visible.
  EXPECT_EQ(mod.window, 1);
  m->set_meas_filter(2);
  EXPECT_EQ(mod.fil_meas, 2);
  m->set_meas_filter(3);
  // The two filters fall back to different values: 3 becomes 1 for the measurement filter and 0
  // for the reference filter. A valid value that differs from the fallback is set first in both
  // cases.
  EXPECT_EQ(mod.fil_meas, 1);
  m->set_ref_filter(1);
  EXPECT_EQ(mod.fil_ref, 1);
  m->set_ref_filter(3);
  EXPECT_EQ(mod.fil_ref, 0);
}

// ---- record -------------------------------------------------------------------------------------------

TEST_F(VsaObjects, TheDefaultRecordHoldsTheDemodulationDefaults) {
  const param_vsa_meas_t& r = record().meas;
  // Index 8 has to agree with the type 2 and order 16 below, since the index and the format are
  // stored separately.
  EXPECT_EQ(r.base.meas_opt, 8);
  EXPECT_EQ(r.base.limit_num, 0);
  EXPECT_EQ(r.mod.window, 1);
  EXPECT_EQ(r.mod.type, 2);
  EXPECT_EQ(r.mod.order, 16);
  EXPECT_DOUBLE_EQ(r.mod.rb, 64000);
  EXPECT_EQ(r.mod.sps, 4);
  EXPECT_EQ(r.mod.nsym, 16u);
  EXPECT_EQ(r.mod.fil_meas, 1);
  EXPECT_EQ(r.mod.fil_ref, 0);
  EXPECT_DOUBLE_EQ(r.mod.alpha_bt, 0.22);
  EXPECT_EQ(record().sw.points, 1001u);
  // A factory default sets the VSA record the same way.
  s_->system_default_factory();
  EXPECT_DOUBLE_EQ(rec(s_->app_parm->VSA).meas.mod.rb, 64000);
  EXPECT_EQ(rec(s_->app_parm->VSA).meas.base.limit_num, 0);
}

TEST_F(VsaObjects, TheRecordCheckRepairsWhatTheSettersWouldRefuse) {
  // The spoil function damages the modulation record directly, past the setters, and the remaining
  // fields are what the check has to leave there. It is a plain function pointer, so the lambdas
  // in the table cannot capture anything.
  struct check_case {
    const char* what;
    void (*spoil)(mod_fmt&);
    uint32_t nsym;
    double rb;
    uint8_t sps;
    double alpha;
  };
  // The check does not always repair as a setter clamps. A roll-off of 200 goes back to the
  // default 0.22, where the setter would stop at 100. The rate is limited with the repaired
  // samples per symbol: 9 becomes 8, so 1 GHz becomes 25.6 MHz / 8 = 3.2 MHz.
  const check_case cases[] = {
      {"zeros", [](mod_fmt& m) { m.nsym = 0, m.rb = 0, m.sps = 0; }, 10, 100, 4, 0.22},
      {"too many symbols, too fast", [](mod_fmt& m) { m.nsym = 9000, m.rb = 1e9, m.sps = 9; }, 2048, 3.2e6, 8, 0.22},
      {"rate not a number", [](mod_fmt& m) { m.rb = NaN; }, 16, 100, 4, 0.22},
      {"alpha 200", [](mod_fmt& m) { m.alpha_bt = 200; }, 16, 64000, 4, 0.22},
      {"alpha 0.01", [](mod_fmt& m) { m.alpha_bt = 0.01; }, 16, 64000, 4, 0.22},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.what);
    s_->parameter_default_vsa(&s_->app_parm->VSA);
    mod_fmt& mod = record().meas.mod;
    c.spoil(mod);
    // The window and both filters are spoiled the same way in each case, so their repair is
    // checked alongside the different damage above.
    mod.window = 5;
    mod.fil_meas = 7;
    mod.fil_ref = 7;
    rebuild();
    EXPECT_EQ(mod.nsym, c.nsym);
    EXPECT_DOUBLE_EQ(mod.rb, c.rb);
    EXPECT_EQ(mod.sps, c.sps);
    EXPECT_DOUBLE_EQ(mod.alpha_bt, c.alpha);
    EXPECT_EQ(mod.window, 1);
    EXPECT_EQ(mod.fil_meas, 1);
    EXPECT_EQ(mod.fil_ref, 0);
    const vsa_demod_size_t& s = meas()->vsa_size;
    // The times and bandwidths come from divisions by rates and lengths. A zero or a rate that is
    // not a number would show up here if the sizes were computed before the record was repaired.
    for (double v : {s.sample_time, s.cap_fs, s.dmd_fs, s.cap_freq_rbw, s.dmd_freq_rbw, s.cap_time_range[0],
                     s.cap_time_range[1], s.cap_freq_range[1], s.dmd_freq_range[1]})
      EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(s.cap_time_size, 0u);
    EXPECT_GT(s.dmd_time_size, 0u);
  }
}

}  // namespace test_param_vsa_meas

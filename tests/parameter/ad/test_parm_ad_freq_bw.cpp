// The AD frequency and bandwidth objects: the AD bandwidth rule, the RBW couplings to the RF and AF
// spans, the AF range and the channel bandwidth, their record checks and state keys.
#include "tests/parameter/ad/ad_fixture.h"

namespace test_parm_ad_freq_bw {
namespace {

using parm_test::Inf;
using parm_test::NaN;

// From 100 Hz up the rule keeps two significant digits and rounds halves up: 105 gives 110, 1886
// gives 1900 and 12345 gives 12000. Below 100 Hz it goes to the nearest multiple of five: 22 gives
// 20, 23 gives 25 and 98 gives 100.
TEST(AdBandwidthRule, TwoSignificantDigitsAndFivesBelow100Hz) {
  const struct {
    unsigned long in, want;
  } table[] = {{5, 5},         {22, 20},       {23, 25},       {97, 95},          {98, 100},      {104, 100},
               {105, 110},     {155, 160},     {1886, 1900},   {12345, 12000},    {24999, 25000}, {999999, 1000000},
               {25000000, 25000000}};
  for (const auto& r : table) EXPECT_EQ(parm_ad_bw::ad_rbw_rule(r.in), r.want) << r.in;
}

using AdFreqBw = AdMode;

// The default record holds 100 kHz and 200 Hz with both couplings on, so building the objects over
// it replaces the two values at once.
TEST_F(AdFreqBw, AFreshBuildShowsTheCoupledRbwsNotTheStoredOnes) {
  parm_ad_bw_t stored{};
  parm_ad_bw::variable_default(&stored);
  EXPECT_EQ(stored.base.rbw, 100e3);
  EXPECT_EQ(stored.af_rbw, 200);
  // Built over the default record: 200 kHz / 106 = 1886 -> 1900; 20 kHz / 106 = 188.7 -> 188 -> 190.
  EXPECT_EQ(ad().bw.base.rbw, 1900);
  EXPECT_EQ(ad().bw.af_rbw, 190);
  EXPECT_EQ(*bw()->get_afbw_str(), parm_base::freq_to_str(190, -1, 8));
  EXPECT_EQ(bw()->str_rbw_short, parm_base::freq_to_str(1900, 4, 8));
}

TEST_F(AdFreqBw, TheRfRbwFollowsTheRfSpanWhileAutomatic) {
  const struct {
    // Each RBW is the span / 106, cut to whole Hz and then rounded by the rule: 10 kHz gives 94
    // and then 95, 5 MHz gives 47169 and then 47000. For 1 kHz the result lies below the smallest
    // RBW, so 20 is used.
    double span, rbw;
  } table[] = {{10e3, 95}, {1e3, 20}, {5e6, 47000}};
  for (const auto& r : table) {
    ASSERT_EQ(freq()->set_span(r.span), 0) << r.span;
    EXPECT_EQ(ad().bw.base.rbw, r.rbw) << r.span;
  }
  // The span is held within the widest IF bandwidth.
  EXPECT_EQ(freq()->set_span(30e6), -169);
  EXPECT_EQ(freq()->span, parm_base::dev_status.plat.IFBW_max);
}

TEST_F(AdFreqBw, TheAfRbwFollowsTheAfSpanOnlyWhileAutomatic) {
  ASSERT_EQ(freq()->set_af_stop(100e3), 0);
  EXPECT_EQ(ad().bw.af_rbw, 940);  // 943.4 -> 943 -> 940
  (void)bw()->set_af_state(0);
  ASSERT_EQ(freq()->set_af_stop(20e3), 0);
  // Still the old value: with the coupling on, 20 kHz would have given 190.
  EXPECT_EQ(ad().bw.af_rbw, 940);
  // Switched on again it recouples at once.
  EXPECT_EQ(bw()->set_af_state(1), 0);
  EXPECT_EQ(ad().bw.af_rbw, 190);
}

// The static entry points, which take the object as an argument, switch the coupling off as well
// as setting the value. The coupling's own updates must not do so, or the first span change would
// end automatic mode.
TEST_F(AdFreqBw, KeypadAndArrowEntriesSwitchTheirCouplingOff) {
  std::string out = "unchanged";
  EXPECT_EQ(parm_ad_bw::set_rf_rbw(bw(), 23, &out), 0);
  EXPECT_EQ(ad().bw.base.rbw, 25);
  EXPECT_FALSE(ad().bw.base.AutoRBW);
  // Rounding 23 to 25 is not a clamp, so the caller's string is left alone.
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(parm_ad_bw::set_af_rbw(bw(), 500, nullptr), 0);
  EXPECT_FALSE(ad().bw.af_state);
  // A span change leaves both.
  (void)freq()->set_span(10e3);
  (void)freq()->set_af_stop(50e3);
  // Coupled values would have been 95 for the 10 kHz span and 470 for the 50 kHz stop.
  EXPECT_EQ(ad().bw.base.rbw, 25);
  EXPECT_EQ(ad().bw.af_rbw, 500);

  (void)bw()->set_AutoRBW(1);
  (void)bw()->set_af_state(1);
  // Both couplings were switched on again just above, so each arrow key has to switch its own off.
  EXPECT_EQ(parm_ad_bw::set_rf_rbw_dirkey(bw(), PARM_KEY_UP), 0);
  EXPECT_FALSE(ad().bw.base.AutoRBW);
  EXPECT_EQ(parm_ad_bw::set_af_rbw_dirkey(bw(), PARM_KEY_DOWN), 0);
  EXPECT_FALSE(ad().bw.af_state);
  // The couplings themselves leave the switches on.
  (void)bw()->set_AutoRBW(1);
  (void)freq()->set_span(1e3);
  EXPECT_TRUE(ad().bw.base.AutoRBW);
}

// The limits are 400 Hz to 25 MHz for the channel and 20 Hz to 1 MHz for the audio RBW; infinities
// end at the limit on their side.
TEST_F(AdFreqBw, BandwidthSettersClampRoundAndReport) {
  using setter = int (parm_ad_bw::*)(double, std::string*);
  const struct {
    const char* what;
    setter set;
    double in;
    int ret;
    double want;
    double parm_ad_bw_t::*field;
  } table[] = {
      {"channel rounded", &parm_ad_bw::set_ch_bw, 12345, 0, 12000, &parm_ad_bw_t::ch_bw},
      {"channel low", &parm_ad_bw::set_ch_bw, 399.9, -169, 400, &parm_ad_bw_t::ch_bw},
      {"channel high", &parm_ad_bw::set_ch_bw, 30e6, -169, 25e6, &parm_ad_bw_t::ch_bw},
      {"channel +inf", &parm_ad_bw::set_ch_bw, Inf, -169, 25e6, &parm_ad_bw_t::ch_bw},
      {"af rounded", &parm_ad_bw::set_af_rbw, 23, 0, 25, &parm_ad_bw_t::af_rbw},
      {"af low", &parm_ad_bw::set_af_rbw, 10, -169, 20, &parm_ad_bw_t::af_rbw},
      {"af high", &parm_ad_bw::set_af_rbw, 2e6, -169, 1e6, &parm_ad_bw_t::af_rbw},
      {"af -inf", &parm_ad_bw::set_af_rbw, -Inf, -169, 20, &parm_ad_bw_t::af_rbw},
  };
  for (const auto& r : table) {
    // A fresh string per row, so text from a clamped row cannot pass for output of the next.
    std::string out;
    EXPECT_EQ((bw()->*r.set)(r.in, &out), r.ret) << r.what;
    EXPECT_EQ(ad().bw.*r.field, r.want) << r.what;
    EXPECT_EQ(out, r.ret ? parm_base::freq_to_str(r.want, -1, 8) : "") << r.what;
  }
  std::string out;
  EXPECT_EQ(bw()->set_rf_rbw(10, &out), -169);
  EXPECT_EQ(ad().bw.base.rbw, 20);
  EXPECT_EQ(out, bw()->str_rbw);
  EXPECT_TRUE(ad().bw.base.AutoRBW);  // the member setter does not touch the coupling
}

TEST_F(AdFreqBw, AfRangeKeepsAGapOf100Hz) {
  ad_record_t& a = ad();
  std::string out;
  // The highest start is the 100 MHz limit less the gap. The stop, which was below the new start,
  // is pushed up to 100 MHz.
  EXPECT_EQ(freq()->set_af_start(99999950, &out), -169);
  EXPECT_EQ(a.freq.af.start, 99999900);
  EXPECT_EQ(a.freq.af.stop, 100e6);
  EXPECT_EQ(out, freq()->str_af_start);

  (void)freq()->set_af_stop(20e3);
  (void)freq()->set_af_start(5000);
  // Returns 0 although the start moves from 5000 to 4950: only a change to the entered value
  // itself is reported.
  EXPECT_EQ(freq()->set_af_stop(5050), 0);
  EXPECT_EQ(a.freq.af.stop, 5050);
  EXPECT_EQ(a.freq.af.start, 4950);
  // A stop below 100 Hz would leave no room for the gap above a start of 0, so it is raised to
  // 100.
  EXPECT_EQ(freq()->set_af_stop(50, &out), -169);
  EXPECT_EQ(a.freq.af.stop, 100);
  EXPECT_EQ(a.freq.af.start, 0);
  EXPECT_EQ(out, freq()->str_af_stop);

  (void)freq()->set_af_stop(20e3);
  EXPECT_EQ(freq()->set_af_start(1234.5), 0);
  // AF limits are kept in whole Hz, with the half rounded up here.
  EXPECT_EQ(a.freq.af.start, 1235);
  EXPECT_EQ(freq()->set_af_start(-Inf), -169);
  EXPECT_EQ(a.freq.af.start, 0);
}

TEST_F(AdFreqBw, AfArrowKeysStepTheSeriesOrTheRfFineStep) {
  ad_record_t& a = ad();
  // At 0 the down key has nowhere to go, yet it returns 0 and not -169.
  EXPECT_EQ(parm_ad_freq::set_af_start_dirkey(freq(), PARM_KEY_DOWN), 0);
  EXPECT_EQ(a.freq.af.start, 0);
  (void)parm_ad_freq::set_af_start_dirkey(freq(), PARM_KEY_UP);
  EXPECT_EQ(a.freq.af.start, 1);
  (void)parm_ad_freq::set_af_stop_dirkey(freq(), PARM_KEY_UP);  // 20 kHz -> 30 kHz
  EXPECT_EQ(a.freq.af.stop, 30e3);
  (void)parm_ad_freq::set_af_stop_dirkey(freq(), PARM_KEY_LEFT);  // minus 200 kHz / 1000
  EXPECT_EQ(a.freq.af.stop, 30e3 - 200);
}

// The 1 MHz offset is added only when the texts are made: 0 shows as 1 MHz and 20 kHz as 1.02 MHz.
TEST_F(AdFreqBw, AfTextsShowTheRfOffsetAndTheStoredValueStays) {
  (void)freq()->set_offset(1e6);
  EXPECT_EQ(ad().freq.af.start, 0);
  EXPECT_EQ(*freq()->get_af_start_str(), parm_base::freq_to_str(1e6, -1, 8));
  EXPECT_EQ(*freq()->get_af_stop_shortstr(), parm_base::freq_to_str(1.02e6, 4, 8));
}

TEST(AdRecordChecks, FrequencyAndBandwidthRecords) {
  parm_test::set_limits(3.6e9, 40001);
  parm_ad_freq_t f{};
  f.base.start = 1e6;
  f.base.stop = 2e6;
  const struct {
    // A start and stop closer than 100 Hz are both replaced by 0 and 20 kHz. Otherwise each end is
    // mended alone: 2e8 is cut to 1e8, 1000.4 becomes 1000, a NaN start becomes 0 and a NaN stop
    // 1e8.
    double start, stop, want_start, want_stop;
  } af[] = {{5000, 5050, 0, 20e3}, {0, 2e8, 0, 1e8}, {-5, 1000.4, 0, 1000}, {NaN, 3e3, 0, 3e3}, {7, NaN, 7, 1e8}};
  for (const auto& r : af) {
    f.af.start = r.start;
    f.af.stop = r.stop;
    parm_ad_freq::check_variable(&f);
    EXPECT_EQ(f.af.start, r.want_start) << r.start << ".." << r.stop;
    EXPECT_EQ(f.af.stop, r.want_stop) << r.start << ".." << r.stop;
  }

  parm_ad_bw_t b{};
  parm_ad_bw::variable_default(&b);
  b.base.rbw = 5;
  b.af_rbw = 2e6;
  b.ch_bw = NaN;
  parm_ad_bw::variable_check(&b);
  // Unlike the setters, which clamp, the check replaces an RBW out of range by 200 and switches
  // its coupling off.
  EXPECT_EQ(b.base.rbw, 200);
  EXPECT_FALSE(b.base.AutoRBW);
  EXPECT_EQ(b.af_rbw, 200);
  EXPECT_FALSE(b.af_state);
  EXPECT_EQ(b.ch_bw, 20e3);
}

TEST(AdRecordState, AnAfRbwOutOfRangeLoadsAs200WithTheCouplingOff) {
  parm_ad_bw_t b{};
  parm_ad_bw::variable_default(&b);
  b.base.rbw = 1900;  // not on the common 1-3 series: it must come back as it was
  b.ch_bw = 12000;
  std::string text = parm_test::saved([&](FILE* fp) { return parm_ad_bw::save_state(fp, &b); });
  EXPECT_NE(text.find("AD_CH_BW:,12000.000000\n"), std::string::npos);
  EXPECT_NE(text.find("AD_AF_RBW_AUTO:,1\n"), std::string::npos);
  parm_ad_bw_t back{};
  ASSERT_EQ(parm_ad_bw::load_state(text.c_str(), text.size(), &back), 0);
  // back began zeroed, so equal bytes mean that the text carries the whole record.
  EXPECT_EQ(parm_test::bytes_of(back), parm_test::bytes_of(b));

  // Swaps the saved 200.000000 for 5, which is below the 20 Hz minimum. The colon in the search
  // text keeps it from matching the AD_AF_RBW_AUTO key.
  text.replace(text.find("AD_AF_RBW:,"), std::string("AD_AF_RBW:,200.000000").size(), "AD_AF_RBW:,5");
  ASSERT_EQ(parm_ad_bw::load_state(text.c_str(), text.size(), &back), 0);
  EXPECT_EQ(back.af_rbw, 200);
  // The text still says automatic, but the bad value overrides that.
  EXPECT_FALSE(back.af_state);
}

}  // namespace
}  // namespace test_parm_ad_freq_bw

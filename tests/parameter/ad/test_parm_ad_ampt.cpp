// The AD amplitude object: the waveform and audio scales per measurement type, their texts, the audio
// scale type with its linear conversions, the arrow keys, the record check and the state keys.
#include "tests/parameter/ad/ad_fixture.h"

namespace test_parm_ad_ampt {
namespace {

using parm_test::Inf;
using parm_test::NaN;

using AdAmpt = AdMode;

// Covers limits and rounding together. A value pulled to a limit returns -169 and writes the text
// of the result to out; a value that is taken returns 0 and leaves out empty, even when it was
// rounded, as 3.14 is to 3.1. The phase type has no such limits here: it stores a division of -5e6
// as it is.
TEST_F(AdAmpt, ScalesClampToTheTableOfTheCurrentType) {
  using setter = int (parm_ad_ampt::*)(double, std::string*);
  const struct {
    const char* what;
    uint8_t type;
    setter set;
    amp_ref_t (parm_ad_ampt_t::*pairs)[AD_MEAS_NUM];  // the array the setter writes, by type
    double amp_ref_t::*field;
    double in;
    int ret;
    double want;
  } table[] = {
      {"AM waveform ref", AD_MEAS_AM, &parm_ad_ampt::set_dw_ref, &parm_ad_ampt_t::y_dw, &amp_ref_t::ref, 40, -169, 30},
      {"AM waveform ref +inf", AD_MEAS_AM, &parm_ad_ampt::set_dw_ref, &parm_ad_ampt_t::y_dw, &amp_ref_t::ref, Inf, -169,
       30},
      {"AM waveform div", AD_MEAS_AM, &parm_ad_ampt::set_dw_div, &parm_ad_ampt_t::y_dw, &amp_ref_t::div, 0.0005, -169,
       0.001},
      {"FM waveform div", AD_MEAS_FM, &parm_ad_ampt::set_dw_div, &parm_ad_ampt_t::y_dw, &amp_ref_t::div, 0.5, -169, 1},
      {"FM audio ref", AD_MEAS_FM, &parm_ad_ampt::set_af_ref, &parm_ad_ampt_t::y_af, &amp_ref_t::ref, 200, -169, 180},
      {"AM audio div rounded", AD_MEAS_AM, &parm_ad_ampt::set_af_div, &parm_ad_ampt_t::y_af, &amp_ref_t::div, 3.14, 0,
       3.1},
      {"AM audio div high", AD_MEAS_AM, &parm_ad_ampt::set_af_div, &parm_ad_ampt_t::y_af, &amp_ref_t::div, 25, -169, 20},
      {"AM audio div low", AD_MEAS_AM, &parm_ad_ampt::set_af_div, &parm_ad_ampt_t::y_af, &amp_ref_t::div, 0.04, -169,
       0.1},
      {"phase waveform div", AD_MEAS_FAI_M, &parm_ad_ampt::set_dw_div, &parm_ad_ampt_t::y_dw, &amp_ref_t::div, -5e6, 0,
       -5e6},
  };
  for (const auto& r : table) {
    select(r.type);
    // Starts from clear flags, so the check at the end of the loop sees only what this setter
    // raised.
    parm_base::clear_update(true);
    const std::vector<uint8_t> before = parm_test::bytes_of(ad());
    std::string out;
    EXPECT_EQ((ampt()->*r.set)(r.in, &out), r.ret) << r.what;
    // Only the pair of the current type changes.
    const std::vector<uint8_t> after = parm_test::bytes_of(ad());
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    // One changed double differs in at most eight bytes, and in fewer where the old and new values
    // share some. The next check then shows that the expected field holds the expected value.
    EXPECT_LE(changed, sizeof(double)) << r.what;
    EXPECT_DOUBLE_EQ((ad().ampt.*r.pairs)[r.type].*r.field, r.want) << r.what;
    EXPECT_EQ(out.empty(), r.ret == 0) << r.what;
    EXPECT_EQ(parm_base::get_update_flag(), 0u) << r.what;  // display settings only
  }
}

TEST_F(AdAmpt, TextsFollowTheTypeAndTheAudioScaleType) {
  select(AD_MEAS_AM);
  ASSERT_EQ(ad().ampt.y_af[AD_MEAS_AM].ref, 40);
  EXPECT_EQ(*ampt()->get_af_ref_str(), "40 dBam");
  EXPECT_EQ(*ampt()->get_af_ref_str_s(), "40 dBam");
  EXPECT_EQ(*ampt()->get_dw_div_str(), parm_base::pct_to_str(0.2, -1, 7));
  EXPECT_EQ(ampt()->set_af_unit(true), 0);
  // 40 dBam is full modulation: 10^((40 - 40) / 20) = 1, shown as 100 %.
  EXPECT_EQ(*ampt()->get_af_ref_str(), parm_base::pct_to_str(1, -1, 7));
  EXPECT_EQ(*ampt()->get_af_ref_str(), "100 %");
  EXPECT_EQ(ad().ampt.y_af[AD_MEAS_AM].ref, 40);  // stored in dB whatever the scale type

  select(AD_MEAS_FM);
  EXPECT_EQ(*ampt()->get_af_ref_str(), "100 dBHz");  // FM keeps its own scale type (logarithmic)
  EXPECT_EQ(*ampt()->get_dw_div_str(), parm_base::freq_to_str(15000, -1, 8));
  for (uint8_t t : {AD_MEAS_FAI_M, AD_MEAS_RDS}) {
    select(t);
    // The getters return pointers to the object's own strings, so they are read afresh after each
    // select.
    for (const std::string* s : {ampt()->get_dw_ref_str(), ampt()->get_dw_ref_str_s(), ampt()->get_dw_div_str(),
                                 ampt()->get_dw_div_str_s(), ampt()->get_af_ref_str(), ampt()->get_af_ref_str_s(),
                                 ampt()->get_af_div_str()})
      EXPECT_EQ(*s, "---") << int(t);
  }
}

// With the linear scale the static pair takes and answers plain units while the record keeps dB.
// An AM depth of 0.5 is stored as 20 * log10(0.5) + 40 = 33.98, and 1000 Hz of FM as 20 *
// log10(1000) = 60. The top of 180 dBHz reads back as 10^(180 / 20) = 1e9 Hz. With the logarithmic
// scale the number passes through unchanged.
TEST_F(AdAmpt, TheCommandTableReferenceConvertsTheLinearUnit) {
  const struct {
    uint8_t type;
    bool linear;
    double in;
    int ret;
    double stored, answer;
  } table[] = {
      {AD_MEAS_AM, true, 0.5, 0, 20 * std::log10(0.5) + 40, 0.5},
      {AD_MEAS_FM, true, 1000, 0, 60, 1000},
      {AD_MEAS_AM, false, 33, 0, 33, 33},
      {AD_MEAS_FM, true, Inf, -169, 180, 1e9},  // +inf Hz clamps to the top of the dBHz range
  };
  for (const auto& r : table) {
    select(r.type);
    (void)ampt()->set_af_unit(r.linear);
    EXPECT_EQ(parm_ad_ampt::set_af_ref(ampt(), r.in), r.ret) << int(r.type) << " " << r.in;
    EXPECT_NEAR(ad().ampt.y_af[r.type].ref, r.stored, 1e-9) << int(r.type) << " " << r.in;
    // The tolerance is relative because the answers run from 0.5 to 1e9.
    EXPECT_NEAR(parm_ad_ampt::get_af_ref(ampt()), r.answer, r.answer * 1e-12) << int(r.type) << " " << r.in;
  }
  // Without an object both calls answer -1, which differs from the -169 of a clamped value.
  EXPECT_EQ(parm_ad_ampt::get_af_ref(nullptr), -1.0);
  EXPECT_EQ(parm_ad_ampt::set_af_ref(nullptr, 1), -1);
}

// For the audio division, left and right move a whole number by 1 and a fractional one by 0.1, but
// 1 goes down to 0.9 and not to 0. Up and down go from 10 to 20 and to 5. At the lower limit of
// 0.1 the left key changes nothing and returns -169.
TEST_F(AdAmpt, ArrowKeysOfTheScales) {
  select(AD_MEAS_AM);
  const struct {
    double div;
    uint32_t key;
    int ret;
    double want;
  } af[] = {{10, PARM_KEY_RIGHT, 0, 11},  {10, PARM_KEY_LEFT, 0, 9},    {10.5, PARM_KEY_RIGHT, 0, 10.6},
            {10.5, PARM_KEY_LEFT, 0, 10.4}, {2, PARM_KEY_LEFT, 0, 1},    {1, PARM_KEY_LEFT, 0, 0.9},
            {0.1, PARM_KEY_LEFT, -169, 0.1}, {10, PARM_KEY_UP, 0, 20},   {10, PARM_KEY_DOWN, 0, 5}};
  for (const auto& r : af) {
    // Written straight into the record, so each row starts from its own value and not from the
    // result of the row before.
    ad().ampt.y_af[AD_MEAS_AM].div = r.div;
    EXPECT_EQ(parm_ad_ampt::set_af_div_dirkey(ampt(), r.key), r.ret) << r.div << " " << r.key;
    EXPECT_DOUBLE_EQ(ad().ampt.y_af[AD_MEAS_AM].div, r.want) << r.div << " " << r.key;
  }
  const struct {
    uint32_t key;
    // Up and down move the reference by one whole division of 0.2, right and left by a tenth of
    // it.
    double want;
  } dw[] = {{PARM_KEY_UP, 0.2}, {PARM_KEY_RIGHT, 0.02}, {PARM_KEY_DOWN, -0.2}, {PARM_KEY_LEFT, -0.02}};
  for (const auto& r : dw) {
    ad().ampt.y_dw[AD_MEAS_AM] = amp_ref_t{0, 0.2};
    (void)parm_ad_ampt::set_dw_ref_dirkey(ampt(), r.key);
    EXPECT_DOUBLE_EQ(ad().ampt.y_dw[AD_MEAS_AM].ref, r.want) << r.key;
  }
  (void)parm_ad_ampt::set_dw_div_dirkey(ampt(), PARM_KEY_UP);  // 0.2 -> 0.3
  EXPECT_DOUBLE_EQ(ad().ampt.y_dw[AD_MEAS_AM].div, 0.3);
}

// The check puts a bad field back to a fixed value instead of moving it to the nearest limit: an
// AM audio reference of 100 becomes 40, and an FM waveform division of 0 becomes 15000.
TEST(AdRecordChecks, AmplitudeRecord) {
  parm_test::set_limits(3.6e9, 40001);
  parm_ad_ampt_t a{};
  parm_ad_ampt::default_variable(&a);
  a.base.unit[0] = 3;
  a.base.unit[1] = 1;
  a.y_dw[AD_MEAS_FM].div = 0;
  a.y_af[AD_MEAS_AM].ref = 100;
  a.y_af[AD_MEAS_FM].div = NaN;
  a.y_dw[AD_MEAS_RDS].ref = -2e7;
  a.af_unit[AD_MEAS_FAI_M] = 9;
  parm_ad_ampt::check_variable(&a);
  EXPECT_EQ(a.base.unit[0], 0);
  EXPECT_EQ(a.base.unit[1], 4);
  EXPECT_EQ(a.y_dw[AD_MEAS_FM].div, 15000);
  EXPECT_EQ(a.y_af[AD_MEAS_AM].ref, 40);
  EXPECT_EQ(a.y_af[AD_MEAS_FM].div, 10);
  EXPECT_EQ(a.y_dw[AD_MEAS_RDS].ref, 0);
  EXPECT_EQ(a.af_unit[AD_MEAS_FAI_M], 1);
  EXPECT_EQ(a.y_af[AD_MEAS_FAI_M].ref, 100000);  // defaults of the types without settings
}

TEST(AdRecordState, PhaseAndStereoScalesAreNotInTheFileAndKeepTheirValues) {
  parm_test::set_limits(3.6e9, 40001);
  parm_ad_ampt_t a{};
  parm_ad_ampt::default_variable(&a);
  a.y_dw[AD_MEAS_AM] = amp_ref_t{0.5, 0.1};
  a.af_unit[AD_MEAS_FM] = 1;
  const std::string text = parm_test::saved([&](FILE* fp) { return parm_ad_ampt::save_state(fp, &a); });
  // Searched as one block, so this also fixes the order of the keys and that nothing stands
  // between the AM and the FM group.
  EXPECT_NE(text.find("AM_DW_ref:,0.500000\nAM_DW_div:,0.100000\nAM_AF_ref:,40.000000\nAM_AF_div:,10.000000\n"
                      "AM_AF_unit:,0\nFM_DW_ref:,0.000000\nFM_DW_div:,15000.000000\nFM_AF_ref:,100.000000\n"
                      "FM_AF_div:,10.000000\nFM_AF_unit:,1\n"),
            std::string::npos);

  parm_ad_ampt_t back{};
  parm_ad_ampt::default_variable(&back);
  // Values unlike the defaults, so a load that reset these types would be noticed.
  back.y_dw[AD_MEAS_FAI_M] = amp_ref_t{123, 456};
  back.y_af[AD_MEAS_RDS] = amp_ref_t{-7, 8};
  ASSERT_EQ(parm_ad_ampt::load_state(text.c_str(), text.size(), &back), 0);
  EXPECT_EQ(back.y_dw[AD_MEAS_FAI_M].ref, 123);
  EXPECT_EQ(back.y_dw[AD_MEAS_FAI_M].div, 456);
  EXPECT_EQ(back.y_af[AD_MEAS_RDS].ref, -7);
  EXPECT_EQ(back.y_af[AD_MEAS_RDS].div, 8);
  // The AM and FM values do come from the text, replacing the defaults set before the load.
  EXPECT_EQ(back.y_dw[AD_MEAS_AM].ref, 0.5);
  EXPECT_EQ(back.af_unit[AD_MEAS_FM], 1);
}

}  // namespace
}  // namespace test_parm_ad_ampt

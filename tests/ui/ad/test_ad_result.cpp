// The AD result window and top bar from crafted results: number formats, the peak table's headers by
// averaging, the averaging progress, the titles-only grids of the types without figures and a text pack
// whose row lists have the wrong length.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ad_fixture.h"
#include "ui/language/lg_ad.h"
#include "ui/language/lg_pack.h"

namespace test_ad_result {
namespace {

using adt::ad_t;

// Checks the texts of the AD result window and top bar in two ways. Number formats are tested on
// the static functions value_texts, peak_text and avg_text, which need no window. Everything else
// opens the window, writes figures into its result buffer or settings into the AD record, calls
// refresh and reads the labels back. The fixture builds no engine, so crafted figures stay as
// written until the test changes them. The last test stands outside the fixture and covers a
// failed allocation.
class AdResult : public ad_t {
 protected:
  wnd_ad_result* res() { return win->result_wnd(); }
  // Column 1 of a grid holds the values, column 0 the titles. The row count comes from the window
  // itself, so a missing or an extra row shows up as a vector of another length.
  std::vector<std::string> values(int t) {
    std::vector<std::string> v;
    for (int r = 0; r < res()->val_rows[t]; r++) v.push_back(res()->dmd_text(t, r, 1));
    return v;
  }
  std::vector<std::string> titles(int t) {
    std::vector<std::string> v;
    for (int r = 0; r < res()->val_rows[t]; r++) v.push_back(res()->dmd_text(t, r, 0));
    return v;
  }
};

// Before the engine's first publication every figure is unmeasured, in the AM and in the FM grid and in the
// peak table: dashes, never a measured-looking 0.
TEST_F(AdResult, AnEmptyBufferShowsDashes) {
  const struct {
    uint8_t type;
    const char* title;
    std::vector<std::string> titles, values;
    const char* peak;
  } cases[] = {
      {0, "AM Mod Depth", {"Carrier Power", "Modulation Rate", "SINAD", "Distortion/Total Vrms", "THD"},
       {"--- dBm", "--- Hz", "--- dB", "--- %", "--- %"}, "--- %"},
      {1, "FM Deviation", {"Carrier Power", "Carrier Freq Err", "Modulation Rate", "SINAD", "Distortion/Total Vrms",
                          "THD"},
       {"--- dBm", "--- Hz", "--- Hz", "--- dB", "--- %", "--- %"}, "--- Hz"},
  };
  for (const auto& k : cases) {
    // The type goes into the record before the window opens, and each case has a window of its
    // own, so nothing from the AM case can reach the FM one.
    ad().meas.base.meas_opt = k.type;
    open();
    res()->refresh();
    EXPECT_EQ(res()->title_text(), k.title);
    // Exactly one of the four grids may be visible, the one whose index equals the measurement
    // type.
    for (int t = 0; t < 4; t++) EXPECT_EQ(res()->grid_shown(t), t == k.type) << int(k.type) << " grid " << t;
    EXPECT_EQ(titles(k.type), k.titles);
    EXPECT_EQ(values(k.type), k.values);
    for (int row = 1; row <= 4; row++) EXPECT_EQ(res()->pk_text(row, 1), k.peak) << int(k.type) << " row " << row;
    close();
  }
}

TEST_F(AdResult, ValueFormats) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  dem_result_t d{};
  // NaN stands for a figure not measured: the number turns into dashes and the unit stays. Ratios
  // are stored as fractions, so 0.0123 reads 1.23 % and 0.5 reads 50 %.
  d.am.carr_pwr = nan;
  d.am.mod_freq = nan;
  d.am.SINAD = 23.456;
  d.am.DIS = 0.0123;
  d.am.THD = 0.5;
  EXPECT_EQ(wnd_ad_result::value_texts(0, d),
            (std::vector<std::string>{"--- dBm", "--- Hz", "23.46 dB", "1.23 %", "50 %"}));
  // Rounded to two decimals this is -30.00, and trailing zeros are dropped, hence "-30 dBm".
  d.fm.carr_pwr = -30.004;
  d.fm_carr_err = 1000;
  d.fm.mod_freq = 1000.4;
  const auto fm = wnd_ad_result::value_texts(1, d);
  ASSERT_EQ(fm.size(), 6u);
  EXPECT_EQ(fm[0], "-30 dBm");
  EXPECT_EQ(fm[1], "1 kHz");
  EXPECT_TRUE(wnd_ad_result::value_texts(2, d).empty());
  EXPECT_TRUE(wnd_ad_result::value_texts(3, d).empty());

  // AM peaks are fractions shown in percent with a prefix: 0.005 is 0.5 %, written 500 m%. FM
  // peaks are in hertz, where 999 keeps the plain unit and 5000 becomes 5 kHz. Types 2 and 3 give
  // an empty text.
  const struct {
    uint8_t t;
    double v;
    const char* want;
  } peaks[] = {{0, 0.005, "500 m%"}, {0, 0.5, "50 %"}, {1, 5000, "5 kHz"}, {1, 999, "999 Hz"}, {2, 1, ""}, {3, 1, ""}};
  for (const auto& p : peaks) EXPECT_EQ(wnd_ad_result::peak_text(p.t, p.v), p.want) << int(p.t) << " " << p.v;
}

TEST_F(AdResult, PeakTableHeadersFollowAveraging) {
  open();
  // The first index picks the table column: 0 feeds "Average" or "Current", 1 feeds "Max Hold".
  buf()->demod.am.peak[0][0] = 0.005;
  buf()->demod.am.peak[1][0] = 0.5;
  ad().meas.base.avg.enable = true;
  res()->refresh();
  EXPECT_EQ(res()->pk_text(0, 1), "Average");
  EXPECT_EQ(res()->pk_text(0, 2), "Max Hold");
  EXPECT_EQ(res()->pk_text(1, 0), "Peak+");
  EXPECT_EQ(res()->pk_text(1, 1), "500 m%");
  EXPECT_EQ(res()->pk_text(1, 2), "50 %");
  // Without averaging, the third column is blanked with a single space, not an empty string,
  // although the buffer still holds a maximum. The second column changes only its header and still
  // reads peak[0][0].
  ad().meas.base.avg.enable = false;
  res()->refresh();
  EXPECT_EQ(res()->pk_text(0, 1), "Current");
  EXPECT_EQ(res()->pk_text(0, 2), " ");
  for (int r = 1; r < 5; r++) EXPECT_EQ(res()->pk_text(r, 2), " ") << r;
  EXPECT_EQ(res()->pk_text(1, 1), "500 m%");
}

TEST_F(AdResult, PhaseAndStereoShowTitlesOnly) {
  open();
  // Non-zero figures are put in on purpose: the empty texts below then prove that types 2 and 3
  // ignore the buffer, not that it had nothing to show.
  buf()->demod.fm.carr_pwr = -20;
  buf()->demod.fm.peak[0][0] = 5000;
  for (uint8_t t : {2, 3}) {
    ad().meas.base.meas_opt = t;
    res()->refresh();
    EXPECT_TRUE(res()->grid_shown(t)) << int(t);
    EXPECT_EQ(res()->dmd_text(t, 0, 0), "Carrier Power");
    for (int r = 0; r < res()->val_rows[t]; r++) EXPECT_EQ(res()->dmd_text(t, r, 1), "") << int(t) << " " << r;
    for (int r = 1; r < 5; r++) EXPECT_EQ(res()->pk_text(r, 1), "") << int(t) << " " << r;
  }
  EXPECT_EQ(res()->title_text(), "Deviation");
}

TEST_F(AdResult, AveragingProgressAndTheFixedTrigger) {
  // The ">" needs both a count that has reached the number and a continuous sweep: 10 of 10 reads
  // ">10/10" when continuous but "10/10" when single. With no averaging active the counts are
  // ignored.
  const struct {
    bool active;
    uint32_t cnt, num;
    bool cont;
    const char* want;
  } cases[] = {{true, 3, 10, true, "3/10"},
               {true, 10, 10, true, ">10/10"},
               {true, 12, 10, true, ">12/10"},
               {true, 10, 10, false, "10/10"},
               {false, 3, 10, true, "---"}};
  for (const auto& c : cases) EXPECT_EQ(wnd_ad_top::avg_text(c.active, c.cnt, c.num, c.cont), c.want) << c.want;

  open();
  buf()->data.info.avg_hold_active = true;
  buf()->data.info.avg_hold_cnt = 10;
  buf()->data.info.avg_hold_num = 10;
  sys->sw->sweep_continue = true;
  win->top_bar()->refresh();
  wnd_ad_top* top = win->top_bar();
  EXPECT_EQ(std::string(lv_label_get_text(top->get_param_lab(1, 2))), "Avg|Hold: >10/10");
  EXPECT_EQ(std::string(lv_label_get_text(top->get_param_lab(0, 1))), "Trig: Free Run");
  ad().meas.lp_fil = 2;
  ad().meas.bp_fil = 5;
  win->top_bar()->refresh();
  EXPECT_EQ(std::string(lv_label_get_text(top->get_param_lab(2, 0))), "LPF: 3 kHz");
  EXPECT_EQ(std::string(lv_label_get_text(top->get_param_lab(2, 2))), "BPF: CCIR Unweighted");
  // The title label has several lines and only the part from the first line break on is compared.
  // Without a line break, find returns npos and substr throws, which fails the test too.
  const std::string title = lv_label_get_text(top->get_title_lab());
  EXPECT_EQ(title.substr(title.find('\n')), "\nAM") << title;
}

TEST_F(AdResult, AMisShapedPackFallsBackToTheEnglishRows) {
  // A pack whose AM row list lacks a row and whose FM list has one too many.
  // Static: the window may look the pack up until it is deleted, after the test's body.
  static lg_module_t ad_bad;
  // Starts as a full copy of the English module, so the two row lists changed below are the only
  // difference from a valid pack.
  ad_bad = lg_mod_ad_en;
  ad_bad[LG_AD_RESULT][3].sub_name = {"Leistung", "Rate"};
  ad_bad[LG_AD_RESULT][4].sub_name.push_back("Extra");
  static lg_packet_t pack;
  pack = lg_pack_en;
  pack[LG_MOD_AD] = &ad_bad;
  const lg_packet_t* saved = lg_pack.exchange(&pack);
  // The complaints are printed while the window is being built, so the capture has to enclose
  // open().
  testing::internal::CaptureStderr();
  open();
  const std::string err = testing::internal::GetCapturedStderr();
  lg_pack = saved;
  // The numbers are rows needed, then rows found: AM needs 5 and gets 2, FM needs 6 and gets 7.
  EXPECT_NE(err.find("result content str size error(5/2)."), std::string::npos) << err;
  EXPECT_NE(err.find("result content str size error(6/7)."), std::string::npos) << err;
  EXPECT_NE(err.find("language_init"), std::string::npos) << err;
  EXPECT_EQ(titles(0), (std::vector<std::string>{"Carrier Power", "Modulation Rate", "SINAD", "Distortion/Total Vrms",
                                                 "THD"}));
  EXPECT_EQ(titles(1)[1], "Carrier Freq Err");
}

}  // namespace

namespace {

// Without the GUI fixture: the allocation fails before anything is drawn, and the death test's child has
// no fixture threads that an exit would have to stop.
TEST(AdLifecycleAlone, NoMemoryForTheResultEndsTheProgram) {
  // In this style the child process starts the test program afresh and runs only this test up to
  // the statement. The replaced allocator lives in that child alone, so nothing has to be restored
  // here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        wnd_ad::rst_alloc = [](size_t) -> void* { return nullptr; };
        wnd_ad w(nullptr);
      },
      testing::ExitedWithCode(-12 & 0xff), "malloc AD result buff error");
}

}  // namespace
}  // namespace test_ad_result

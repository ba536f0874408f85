// The SA result windows under the chart: which window each measurement opens, the peak table's refresh
// cycle over crafted peak records, and the numeric windows over crafted results.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <string>

#include "parameter/base/parm_base.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_peak.h"
#include "spectrum_fixture.h"
#include "ui/language/lg_pack.h"
#include "ui/spectrum/wnd_spec_meas.h"

namespace test_spec_meas {
namespace {

std::string text(lv_obj_t* l) { return l ? lv_label_get_text(l) : "<none>"; }

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ---- which window ------------------------------------------------------------------------------------------

class SpecMeasWindows : public spect::spec_t {};

TEST_F(SpecMeasWindows, EachMeasurementOpensItsWindow) {
  open();
  // dynamic_cast gives null for a window of another type and also for no window, so both count as
  // a mismatch.
  auto is = [&](auto* typed) { return typed != nullptr; };
  const struct {
    uint8_t meas;
    bool peak_table;
    wnd_meas_type_t type;
    std::function<bool(window*)> check;
  } cases[] = {
      {MEASURE_SWEPT_SA, true, WND_MEAS_SA_PEAK_TABLE, [&](window* w) { return is(dynamic_cast<wnd_peaktab*>(w)); }},
      {MEASURE_CHPWR, false, WND_MEAS_CHPWR, [&](window* w) { return is(dynamic_cast<wnd_channel_power*>(w)); }},
      {MEASURE_TPWR, false, WND_MEAS_TPWR, [&](window* w) { return is(dynamic_cast<wnd_t_power*>(w)); }},
      {MEASURE_OBW, false, WND_MEAS_OBW, [&](window* w) { return is(dynamic_cast<wnd_obw*>(w)); }},
      {MEASURE_TOI, false, WND_MEAS_TOI, [&](window* w) { return is(dynamic_cast<wnd_toi*>(w)); }},
      {MEASURE_ACP, false, WND_MEAS_ACP, [&](window* w) { return is(dynamic_cast<wnd_acp*>(w)); }},
      {MEASURE_CNR, false, WND_MEAS_CNR, [&](window* w) { return is(dynamic_cast<wnd_cnr*>(w)); }},
      {MEASURE_HARMONICS, false, WND_MEAS_HARMONICS, [&](window* w) { return is(dynamic_cast<wnd_harmonics*>(w)); }},
      {MEASURE_SWEPT_SA, false, WND_MEAS_NONE, [&](window* w) { return w == nullptr; }},
  };
  // One window serves all rows: each refresh has to replace what the row before opened. The last
  // row follows the harmonics window and has the peak table off, so it checks that the old window
  // goes away with nothing in its place.
  for (const auto& c : cases) {
    sa().meas.base.meas_opt = c.meas;
    sa().peak.base.pkTable = c.peak_table;
    win->refresh();
    EXPECT_EQ(win->get_wnd_meas_type(), c.type) << int(c.meas);
    EXPECT_TRUE(c.check(win->get_wnd_meas())) << int(c.meas);
  }
}

// ---- peak table ------------------------------------------------------------------------------------------

class PeakTab : public spect::spec_t {
 protected:
  void SetUp() override {
    spec_t::SetUp();
    // The counter and the peak count are static and outlive each table. Without the reset a test
    // would start wherever the one before it stopped.
    wnd_peaktab::exe_cnt = 0;
    wnd_peaktab::pk_num = 0;
    fill(0);
    // Limits 1 GHz apart make this a frequency span, so the tables show frequencies unless a test
    // narrows them.
    pk.min.frequency = 1e9;
    pk.max.frequency = 2e9;
  }
  void TearDown() override {
    // The table lives on the active screen, so it has to go before the base class takes the
    // fixture down.
    tab.reset();
    spec_t::TearDown();
  }
  // n peaks at 1 GHz + k MHz and -30 - k dBm, then an empty entry.
  void fill(int n) {
    // All twenty entries get a plausible frequency, level and time, and pt_id alone marks the
    // unused ones. After fill(3), entry 3 still says 1.003 GHz but has the id -1, so a table that
    // ignores the id shows a fourth peak.
    for (int k = 0; k < 20; k++) {
      pk.table[k].pt_id = k < n ? k : -1;
      pk.table[k].frequency = 1e9 + k * 1e6;
      pk.table[k].power = -30.0f - float(k);
      pk.table[k].time = 0.001 * k;
    }
  }
  // The table is given the address of pk, so a later fill() reaches it without building it again.
  void make() { tab = std::make_unique<wnd_peaktab>(lv_scr_act(), &pk); }
  void refresh(int n) {
    for (int i = 0; i < n; i++) tab->refresh();
  }
  // The number column of rows 1..20 (1-based) as one string, "." for a blank.
  std::string numbers() {
    std::string s;
    for (int k = 0; k < 20; k++) {
      // Rows not yet written and rows that were blanked may hold an empty text or a single space;
      // both count as blank.
      const std::string t = text(tab->cell(k, 0));
      s += (t == " " || t.empty()) ? "." : t;
      s += k < 19 ? "," : "";
    }
    return s;
  }

  // Declared before tab, so it is destroyed after it and the pointer held by the table stays
  // valid.
  mtd_peak_t pk{};
  std::unique_ptr<wnd_peaktab> tab;
};

TEST_F(PeakTab, TwentyPeaksFillTheTableInFiveRefreshesAndVanishAtOnce) {
  fill(20);
  // Building the table already does the first step of the cycle: it reads the peaks and fills rows
  // 1 to 4. Four refreshes add four rows each, which makes 20.
  make();
  EXPECT_EQ(numbers(), "1,2,3,4,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.");
  refresh(4);
  EXPECT_EQ(numbers(), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20");
  // The last row is k = 19, so 1 GHz + 19 MHz.
  EXPECT_EQ(text(tab->cell(19, 1)), parm_base::freq_to_str(1.019e9, 4, 8));
  EXPECT_EQ(text(tab->cell(0, 2)), parm_ampt::power_to_string(-30, -1));
  for (int g = 0; g < 4; g++) {
    EXPECT_EQ(text(tab->heading(g, 0)), "#");
    EXPECT_EQ(text(tab->heading(g, 1)), "Frequency");
    EXPECT_EQ(text(tab->heading(g, 2)), "power");
  }
  fill(0);
  // The cycle has five steps, so this refresh starts a new one and reads the peaks again. Rows are
  // blanked in that single step, not four at a time.
  refresh(1);
  EXPECT_EQ(wnd_peaktab::pk_num, 0);
  EXPECT_EQ(numbers(), ".,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.");
  EXPECT_EQ(text(tab->heading(3, 1)), "Frequency");
}

TEST_F(PeakTab, FewerPeaksBlankTheRestInTheRebuildingRefresh) {
  fill(12);
  make();
  refresh(4);
  EXPECT_EQ(numbers(), "1,2,3,4,5,6,7,8,9,10,11,12,.,.,.,.,.,.,.,.");
  fill(3);
  // The rebuilding step writes rows 1 to 3 and clears the nine old rows after them together, so
  // old peaks are never shown beside new ones.
  refresh(1);
  EXPECT_EQ(numbers(), "1,2,3,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.");
}

TEST_F(PeakTab, ANegativeIdEndsTheList) {
  fill(20);
  // The entries after index 5 still have valid ids. The list must end at the first negative id and
  // not skip over it, which leaves 5 peaks.
  pk.table[5].pt_id = -3;
  make();
  refresh(4);
  EXPECT_EQ(wnd_peaktab::pk_num, 5);
  EXPECT_EQ(numbers(), "1,2,3,4,5,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.");
}

// The cycle is shared: a table opened at counter 3 writes rows 13-16 of the last rebuild first.
TEST_F(PeakTab, ANewTableContinuesTheSharedCycle) {
  fill(20);
  make();
  // The counter is 1 after building and 3 after two refreshes. Deleting the table leaves it there.
  refresh(2);
  tab.reset();
  ASSERT_EQ(wnd_peaktab::exe_cnt, 3);
  fill(2);
  make();
  // The new table starts with the fourth group, still with the twenty peaks of the last rebuild.
  // The two peaks set just before are not read yet.
  EXPECT_EQ(numbers(), ".,.,.,.,.,.,.,.,.,.,.,.,13,14,15,16,.,.,.,.");
  refresh(1);
  EXPECT_EQ(numbers(), ".,.,.,.,.,.,.,.,.,.,.,.,13,14,15,16,17,18,19,20");
  // The counter has come round, so this step reads the two peaks and blanks the leftovers in rows
  // 13 to 20.
  refresh(1);
  EXPECT_EQ(numbers(), "1,2,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.,.");
}

TEST_F(PeakTab, AHiddenTableDoesNotAdvance) {
  fill(20);
  make();
  tab->set_hidden(true);
  // A hidden table must leave the shared counter at 1. If it went on, groups would be passed over
  // and their rows would be missing when it is shown again.
  refresh(3);
  EXPECT_EQ(wnd_peaktab::exe_cnt, 1);
  tab->set_hidden(false);
  refresh(1);
  EXPECT_EQ(wnd_peaktab::exe_cnt, 2);
  // Row 5 is the first of the second group, so the cycle went on exactly where it stopped.
  EXPECT_EQ(text(tab->cell(4, 0)), "5");
}

// Frequencies that differ by less than a hertz and truncate to the same whole hertz count as zero span.
TEST_F(PeakTab, ZeroSpanShowsTimes) {
  fill(2);
  pk.min.frequency = 1e9 + 0.2;
  pk.max.frequency = 1e9 + 0.7;
  make();
  EXPECT_EQ(text(tab->heading(0, 1)), "Time");
  EXPECT_EQ(text(tab->cell(1, 1)), parm_base::time_to_str(0.001, 3));
  // The limits are now just 0.8 Hz apart but cut to 1000000000 and 1000000001 Hz, so this is a
  // frequency span again.
  pk.max.frequency = 1e9 + 1.0;
  // After building, four refreshes finish the running cycle and the fifth rebuilds. Heading and
  // first rows change in that fifth one.
  refresh(5);
  EXPECT_EQ(text(tab->heading(0, 1)), "Frequency");
  EXPECT_EQ(text(tab->cell(1, 1)), parm_base::freq_to_str(1.001e9, 4, 8));
}

TEST_F(PeakTab, OnlyTheTitleFollowsTheLanguage) {
  make();
  // The title is the first child of the window, which is how the test reaches it without a member
  // of its own.
  lv_obj_t* title = lv_obj_get_child(tab->get_wnd(), 0);
  EXPECT_EQ(text(title), "Peak Table");
  lg_select(LG_GERMAN);
  tab->language_transform();
  // The refresh after the switch shows that the cycle doesn't put an English title back.
  refresh(1);
  const std::string german = text(title);
  // English is selected again before the checks, so a failed one can't leave German on. The title
  // was copied into a string first.
  lg_select(LG_ENGLISH);
  EXPECT_NE(german, "Peak Table");
  EXPECT_EQ(text(tab->heading(0, 0)), "#");
  EXPECT_EQ(text(tab->heading(0, 1)), "Frequency");
  EXPECT_EQ(text(tab->heading(0, 2)), "power");
}

// ---- numeric windows ------------------------------------------------------------------------------------

class SpecNumeric : public spect::spec_t {
 protected:
  // Selects the measurement, lets the refresh open its window and returns it as W. ASSERT can't be
  // used in a function with a return value, so a wrong type gives null and the caller has to check
  // it.
  template <class W>
  W* show(uint8_t meas) {
    sa().meas.base.meas_opt = meas;
    win->refresh();
    auto* w = dynamic_cast<W*>(win->get_wnd_meas());
    EXPECT_NE(w, nullptr);
    return w;
  }
  // The windows read their results from this buffer, so a value set here appears at their next
  // refresh.
  amk_result_t& res() { return buf()->meas; }
};

TEST_F(SpecNumeric, ChannelPowerShowsPowerOverBandwidthAndDensityPerHertz) {
  open();
  // The bandwidth comes from the parameters, while power and density come from the results. The
  // first label joins the two sources.
  sa().meas.amk.chpwr.integ_bw = 2e6;
  res().chpwr.pch = -30.25;
  res().chpwr.psd = -93.26;
  auto* w = show<wnd_channel_power>(MEASURE_CHPWR);
  ASSERT_NE(w, nullptr);
  w->refresh();
  EXPECT_EQ(text(w->labs[0][0]), "Total Channel Power:");
  EXPECT_EQ(text(w->labs[0][1]), parm_ampt::power_to_string(-30.25, -1) + " / " + parm_base::freq_to_str(2e6, 4, 8));
  EXPECT_NE(text(w->labs[0][1]).find("-30.25"), std::string::npos);
  EXPECT_EQ(text(w->labs[1][1]), parm_ampt::power_to_string(-93.26, -1) + " / Hz");
  res().chpwr.pch = NaN;
  w->refresh();
  // Checks just the beginning, because other text may follow the dashes.
  EXPECT_EQ(text(w->labs[0][1]).rfind("---", 0), 0u) << text(w->labs[0][1]);
}

TEST_F(SpecNumeric, HarmonicsShowTheMeasuredOrdersAndDashesBeyond) {
  open();
  sa().meas.amk.harmo.fund = 100e6;
  res().harmo.ampt = -20;
  // The fundamental has an absolute level, so the nine relative ones start with order 2: entry 0
  // is order 2 at -40 dBc and entry 8 is order 10 at -48 dBc.
  for (int k = 0; k < 9; k++) res().harmo.ampt_dbc[k] = -40 - k;
  res().harmo.thd_per = 1.5;
  res().harmo.thd_dbc = -36.5;
  auto* w = show<wnd_harmonics>(MEASURE_HARMONICS);
  ASSERT_NE(w, nullptr);
  // A crafted count of 50 stays in the ten rows (ASan watches); 0 shows no relative level.
  const struct {
    uint16_t times;
    int measured;  // orders with a relative level
  } cases[] = {{2, 2}, {10, 10}, {50, 10}, {0, 1}};
  for (const auto& c : cases) {
    sa().meas.amk.harmo.times = c.times;
    w->refresh();
    EXPECT_EQ(text(w->labs[0][1]), parm_ampt::power_to_string(-20, -1));
    for (int n = 1; n <= 10; n++) {
      // The frequencies are shown for all ten orders, even those beyond the measured count.
      EXPECT_EQ(text(w->labs[n - 1][0]), parm_base::freq_to_str(n * 100e6, 4, 8)) << n;
      // Order 1 is the fundamental. Its level is absolute and is checked before the loop.
      if (n == 1) continue;
      // Order n uses entry n - 2, so order 3 expects -41 dBc. A count of 0 gives 1 here, and every
      // order from 2 on shows dashes.
      if (n <= c.measured)
        EXPECT_EQ(text(w->labs[n - 1][1]), parm_base::log_to_str(-40 - (n - 2), "dBc", 2)) << c.times << " " << n;
      else
        EXPECT_EQ(text(w->labs[n - 1][1]), "---") << c.times << " " << n;
    }
  }
  // The row after the ten orders holds the distortion, in percent in the first column and in dBc
  // in the second.
  EXPECT_EQ(text(w->labs[10][0]), parm_base::doub_to_str(1.5, 2) + " %");
  res().harmo.thd_per = NaN;
  res().harmo.thd_dbc = NaN;
  w->refresh();
  EXPECT_EQ(text(w->labs[10][0]), "--- %");
  EXPECT_EQ(text(w->labs[10][1]).rfind("---", 0), 0u);
}

TEST_F(SpecNumeric, NotANumberShowsDashes) {
  open();
  res().cnr = {NaN, NaN, NaN};
  auto* c = show<wnd_cnr>(MEASURE_CNR);
  ASSERT_NE(c, nullptr);
  c->refresh();
  EXPECT_EQ(text(c->labs[0][1]).rfind("---", 0), 0u);
  EXPECT_EQ(text(c->labs[2][1]), "--- dB");
  // Infinity is treated like NaN: dashes, and no "inf" in the label.
  res().cnr.ratio = std::numeric_limits<double>::infinity();
  c->refresh();
  EXPECT_EQ(text(c->labs[2][1]), "--- dB");
  // A finite ratio after two bad ones shows that the dashes don't stay.
  res().cnr.ratio = 42.5;
  c->refresh();
  EXPECT_EQ(text(c->labs[2][1]), "42.500000 dB");

  // The first value is the carrier, followed by an absolute and a relative level for each side.
  // One NaN is absolute and one relative, so both columns are tested while their neighbours stay
  // valid.
  res().acp = {-10, NaN, -20, -60, NaN};
  auto* a = show<wnd_acp>(MEASURE_ACP);
  ASSERT_NE(a, nullptr);
  a->refresh();
  // The carrier is the reference, so its relative column is empty and not dashed.
  EXPECT_EQ(text(a->labs[0][2]), "");
  EXPECT_EQ(text(a->labs[1][1]).rfind("---", 0), 0u);
  EXPECT_EQ(text(a->labs[1][2]), parm_base::log_to_str(-20, "dBc", 2));
  EXPECT_EQ(text(a->labs[2][2]).rfind("---", 0), 0u);

  res().toi.lower_3rd_dbc = -50;
  res().toi.toi = 12;
  auto* t = show<wnd_toi>(MEASURE_TOI);
  ASSERT_NE(t, nullptr);
  t->refresh();
  EXPECT_EQ(text(t->labs[1][3]), parm_base::log_to_str(-50, "dBc", 2));
  // Rows without a relative level keep an empty cell, although the row above has one.
  EXPECT_EQ(text(t->labs[2][3]), "");
  EXPECT_EQ(text(t->labs[3][4]), "");
  EXPECT_EQ(text(t->labs_result[0][1]), parm_ampt::power_to_string(12, -1));
}

// A language switch changes titles and captions; the fixed box captions stay.
TEST_F(SpecNumeric, LanguageChangesTitlesAndCaptionsOnly) {
  open();
  auto* t = show<wnd_toi>(MEASURE_TOI);
  ASSERT_NE(t, nullptr);
  // Taken while English is still on, as the text that the German caption must differ from.
  const std::string head = text(t->labs[0][1]);
  lg_select(LG_GERMAN);
  win->language_transform();
  const std::string german = text(t->labs[0][1]);
  // The box texts are copied before show() below opens another window in place of this one.
  const std::string box0 = text(t->labs_result[0][0]), box1 = text(t->labs_result[1][0]);
  // These two windows are opened with German already on, so they test captions made at opening.
  // The TOI window above tests the switch of an open one.
  auto* h = show<wnd_harmonics>(MEASURE_HARMONICS);
  ASSERT_NE(h, nullptr);
  lv_obj_t* thd = wnd_t::find_label(h->get_wnd(), "THD");
  auto* c = show<wnd_channel_power>(MEASURE_CHPWR);
  ASSERT_NE(c, nullptr);
  const std::string cap = text(c->labs[0][0]);
  // All texts are collected by now, so English can return before the first check.
  lg_select(LG_ENGLISH);
  EXPECT_EQ(head, "Frequency");
  EXPECT_NE(german, head);
  EXPECT_EQ(box0, "TOI");
  EXPECT_EQ(box1, "\xCE\x94");
  EXPECT_NE(thd, nullptr);
  // The caption of a window opened under German is German from the start, without a call to
  // language_transform.
  EXPECT_EQ(cap, "Gesamtkanalleistung:");
}

}  // namespace
}  // namespace test_spec_meas

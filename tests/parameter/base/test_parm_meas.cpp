/*
 * Checks the measurement settings: averaging count, display line, selection, limit offsets and the
 * saved state of the record. The fixture tests drive a live parm_meas through its member setters
 * and the static twins taking an object pointer, then compare the return code, the record and the
 * shared update flag. The MeasRecord tests need no object and work on bare records. In the return
 * codes, -169 goes with a value that was held at a bound, -22 with a refused NaN and -5 with a
 * state text that lacks a key.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "parameter/base/parm_meas.h"
#include "tests/parameter/base/test_parm_marker_fixture.h"

namespace test_parm_meas {
namespace {

using namespace parm_test;

class Meas : public Markers {
 protected:
  void SetUp() override {
    Markers::SetUp();
    parm_meas::variable_default(&meas_rec, 0, 6, 6);
    meas = std::make_unique<parm_meas>(&meas_rec);
    // Starts each test with the flag at 0, which the tests comparing it with exactly 0 or 1 rely
    // on.
    parm_base::clear_update(true);
  }
  void TearDown() override {
    // The object points into meas_rec and is released while the base fixture still stands.
    meas.reset();
    Markers::TearDown();
  }
  parm_meas_t meas_rec{};
  std::unique_ptr<parm_meas> meas;
};

// Counts are rounded to the nearest integer and held to 1..999: 12.5 gives 13, while 999.5 ends at
// 999 with -169. The text output is written only when the value was held, hence the "untouched"
// marker.
TEST_F(Meas, AveragingCount) {
  struct {
    double in;
    uint16_t stored;
    int ret;
  } cases[] = {
      {0.4, 1, -169}, {999.5, 999, -169}, {12.5, 13, 0}, {12.4, 12, 0}, {-3, 1, -169}, {Inf, 999, -169}, {999, 999, 0},
  };
  for (const auto& c : cases) {
    std::string out = "untouched";
    const uint64_t updates = parm_base::get_update_flag();
    EXPECT_EQ(meas->set_avg_num(c.in, &out), c.ret) << c.in;
    EXPECT_EQ(meas_rec.avg.times, c.stored) << c.in;
    EXPECT_EQ(meas->get_avg_num_str(), std::to_string(c.stored));
    EXPECT_EQ(out, c.ret ? std::to_string(c.stored) : "untouched") << c.in;
    // The flag has to rise even if the stored count stays the same, as in the last case, which
    // sets 999 over 999.
    EXPECT_GT(parm_base::get_update_flag(), updates);
  }
  // Knob down from 1 asks for 0, which the setter holds at 1.
  meas_rec.avg.times = 1;
  EXPECT_EQ(parm_meas::set_avg_num_dirkey(meas.get(), PARM_KEY_DOWN), -169);
  EXPECT_EQ(meas_rec.avg.times, 1);
  EXPECT_EQ(parm_meas::set_avg_num_dirkey(meas.get(), PARM_KEY_RIGHT), 0);
  EXPECT_EQ(meas_rec.avg.times, 2);
  // The step rule does not go below 0, and an unknown key such as 99 returns the count unchanged.
  EXPECT_EQ(parm_meas::avgnum_dirkey_rule(0, PARM_KEY_LEFT), 0);
  EXPECT_EQ(parm_meas::avgnum_dirkey_rule(5, 99), 5);
}

TEST_F(Meas, DisplayLinePullIn) {
  // With the reference at -10 and 10 per division, the visible range is ten divisions, -10 down to
  // -110. Switching the line on pulls a level outside it to the nearer edge, so 5 becomes -10 and
  // -120 becomes -110; the edges themselves stay.
  ampt_rec.y_attr.ref = -10;
  ampt_rec.y_attr.div = 10;
  struct {
    float level, shown;
  } cases[] = {{5, -10}, {-120, -110}, {-50, -50}, {-10, -10}, {-110, -110}};
  for (const auto& c : cases) {
    meas_rec.display_dbm = c.level;
    EXPECT_TRUE(meas->set_DisplayLineSW(true));
    EXPECT_FLOAT_EQ(meas_rec.display_dbm, c.shown) << c.level;
    EXPECT_EQ(meas->get_display_str(), parm_ampt::power_to_string(c.shown, -1));
  }
  // Switching off leaves the level.
  meas_rec.display_dbm = 5;
  EXPECT_FALSE(meas->set_DisplayLineSW(false));
  EXPECT_FLOAT_EQ(meas_rec.display_dbm, 5);
}

TEST_F(Meas, DisplayLineEntry) {
  std::string out;
  EXPECT_EQ(meas->set_DisplayLine(-42.5, &out), 0);
  EXPECT_TRUE(meas_rec.displayLine);
  EXPECT_FLOAT_EQ(meas_rec.display_dbm, -42.5f);
  // A typed level is held to the absolute bound of 457.6, not to the visible range, and the output
  // carries the held value.
  EXPECT_EQ(meas->set_DisplayLine(500, &out), -169);
  EXPECT_FLOAT_EQ(meas_rec.display_dbm, 457.6f);
  EXPECT_EQ(out, meas->get_display_str());
  // A null object still reaches the live one, and true makes the value a step: 457.6 - 7.6 = 450.
  EXPECT_EQ(parm_meas::set_displayline_vec(nullptr, -7.6, true), 0);
  EXPECT_FLOAT_EQ(meas_rec.display_dbm, 450);
  // An amplitude offset change moves the line with it.
  parm_meas::sync_ampt_with_ofs(meas.get(), -3);
  EXPECT_FLOAT_EQ(meas_rec.display_dbm, 447);
  EXPECT_EQ(meas->get_display_str(), parm_ampt::power_to_string(447, -1));
}

TEST_F(Meas, SelectionAndPreset) {
  meas_rec.avg.times = 7;
  meas_rec.displayLine = true;
  meas_rec.display_dbm = -30;
  // Selecting a measurement raises the cleared flag to exactly 1; the preset then has to undo the
  // three values changed above.
  parm_meas::measure_select(meas.get(), 3);
  EXPECT_EQ(meas_rec.meas_opt, 3);
  EXPECT_EQ(parm_base::get_update_flag(), 1u);
  parm_meas::measure_preset(meas.get());
  EXPECT_EQ(meas_rec.avg.times, 100);
  EXPECT_FALSE(meas_rec.displayLine);
  EXPECT_FLOAT_EQ(meas_rec.display_dbm, 0);
  EXPECT_EQ(meas->get_avg_num_str(), "100");
  EXPECT_TRUE(meas->set_avg_enable(true));
  EXPECT_TRUE(meas_rec.avg.enable);
  EXPECT_TRUE(meas->set_avg_auto(true));
  EXPECT_TRUE(meas_rec.avg_auto);
}

// NaN compares false with both bounds, so range checks alone would let it through. Each entry
// point must refuse it before storing: the record stays the same byte for byte and the flag stays
// 0.
TEST_F(Meas, NotANumberIsRefused) {
  const auto before = bytes_of(meas_rec);
  EXPECT_EQ(meas->set_avg_num(NaN), -22);
  EXPECT_EQ(parm_meas::set_avg_num(meas.get(), NaN, nullptr), -22);
  EXPECT_EQ(meas->set_DisplayLine(NaN), -22);
  EXPECT_EQ(parm_meas::set_DisplayLine(meas.get(), NaN, nullptr), -22);
  EXPECT_EQ(parm_meas::set_displayline_vec(meas.get(), NaN, false), -22);
  EXPECT_EQ(meas->limit_set_mar(NaN, nullptr, 2), -22);
  EXPECT_EQ(meas->limit_set_x_ofs(NaN, nullptr, 2), -22);
  EXPECT_EQ(meas->limit_set_y_ofs(NaN, nullptr, 2), -22);
  EXPECT_EQ(parm_meas::limit_set_mar(meas.get(), NaN, nullptr), -22);
  EXPECT_EQ(parm_meas::limit_set_x_ofs(meas.get(), NaN, nullptr), -22);
  EXPECT_EQ(parm_meas::limit_set_y_ofs(meas.get(), NaN, nullptr), -22);
  EXPECT_EQ(bytes_of(meas_rec), before);
  EXPECT_EQ(parm_base::get_update_flag(), 0u);
}

TEST(MeasRecord, DefaultsAndBounds) {
  parm_meas_t r{};
  // The arguments after the record are the selected measurement, the number of limits and the
  // number of traces, so with 3 traces the six limits take traces 0, 1, 2, 0, 1, 2.
  parm_meas::variable_default(&r, 2, 6, 3);
  EXPECT_EQ(r.meas_opt, 2);
  EXPECT_EQ(r.avg.times, 100);
  EXPECT_EQ(r.limit_num, 6);
  for (int i = 0; i < 6; i++) EXPECT_EQ(r.limits[i].trace, i % 3) << i;

  r.avg.times = 0;
  r.avg.type = 9;
  r.limit_num = 9;
  r.limit_idx = 8;
  r.display_dbm = -900;
  // Every number here is out of range: trace 9 falls back to 4, margin -55 is held at -40, the y
  // offset 300 at 200 and the x offset 2e11 at 1e11.
  r.limits[4] = parm_limit_t{true, 9, false, true, -55, 300, 2e11};
  parm_meas::variable_check(&r);
  EXPECT_EQ(r.avg.times, 999);  // a count of 0 in the record becomes 999 ...
  EXPECT_EQ(r.avg.type, AVG_LOG_PWR);
  EXPECT_EQ(r.limit_num, 6);
  EXPECT_EQ(r.limit_idx, 5);
  EXPECT_FLOAT_EQ(r.display_dbm, -627.6f);
  EXPECT_EQ(r.limits[4].trace, 4);
  EXPECT_FLOAT_EQ(r.limits[4].margin_db, -40);
  EXPECT_FLOAT_EQ(r.limits[4].y_ofs, 200);
  EXPECT_DOUBLE_EQ(r.limits[4].x_ofs, 1e11);

  parm_meas_avg_t a{0, true, 7, false};
  parm_meas::variable_check(&a);
  EXPECT_EQ(a.times, 1);  // ... while an averaging block's becomes 1
  EXPECT_EQ(a.type, AVG_VOLTAFE);
}

TEST(MeasRecord, StateKeysRoundTrip) {
  parm_meas_t a{};
  parm_meas::variable_default(&a, 1, 6, 6);
  a.avg = parm_meas_avg_t{16, true, 2, true};
  a.display_dbm = -33.5f;
  a.limits[5] = parm_limit_t{true, 2, true, true, 3.5f, -1.25f, 1.5e6};
  const std::string text = saved([&](FILE* fp) { return parm_meas::save_state(fp, &a); });
  EXPECT_NE(text.find("meas[SA]_avg_times:,16\n"), std::string::npos);
  EXPECT_NE(text.find("meas_limit[5]_x_ofs:,1500000.000000\n"), std::string::npos);
  parm_meas_t b{};
  ASSERT_EQ(parm_meas::load_state(text.data(), text.size(), &b), 0);
  // Saving the loaded record again and comparing the texts covers every saved key without listing
  // the fields.
  EXPECT_EQ(saved([&](FILE* fp) { return parm_meas::save_state(fp, &b); }), text);
  // The text ends just before the type key of limit 3, so loading runs out of keys partway through
  // the limits.
  const std::string cut = text.substr(0, text.find("meas_limit[3]_type:"));
  EXPECT_EQ(parm_meas::load_state(cut.data(), cut.size(), &b), -5);

  parm_meas_avg_t avg{};
  const std::string blk = saved([&](FILE* fp) { return parm_meas::save_state_avg(fp, &a.avg, "CHP"); });
  EXPECT_EQ(blk, "meas[CHP]_avg_times:,16\nmeas[CHP]_avg_ena:,1\nmeas[CHP]_avg_type:,2\nmeas[CHP]_avg_mode:,1\n");
  ASSERT_EQ(parm_meas::load_state_avg(blk.data(), blk.size(), &avg, "CHP"), 0);
  EXPECT_EQ(avg.times, 16);
  // The tag is part of the key, so a block saved as CHP holds nothing for SA.
  EXPECT_EQ(parm_meas::load_state_avg(blk.data(), blk.size(), &avg, "SA"), -5);
}

TEST(MeasRecord, StoredLimitCountIsHeldToTheRecord) {
  struct {
    parm_meas_t rec;
    // These bytes lie right behind the record, so a loader that trusted the stored count of 200
    // would overwrite them.
    uint8_t guard[64];
  } r{};
  std::memset(r.guard, 0x5a, sizeof(r.guard));
  std::string text =
      "meas_option:,0\nmeas_avg_auto:,0\nmeas[SA]_avg_times:,10\nmeas[SA]_avg_ena:,0\nmeas[SA]_avg_type:,0\n"
      "meas[SA]_avg_mode:,0\nmeas_display_line:,0\nmeas_display_ampt:,0\nmeas_limit_idx:,0\nmeas_limit_num:,200\n"
      "meas_limit_test:,0\n";
  // Each limit's x offset is its own index, so finding 5 in limits[5] shows that the last entry
  // kept came from its own lines.
  for (int i = 0; i < 200; i++) {
    char line[256];
    std::snprintf(line, sizeof(line),
                  "meas_limit[%d]_ena:,1\nmeas_limit[%d]_trace:,1\nmeas_limit[%d]_type:,1\nmeas_limit[%d]_mar_ena:,1\n"
                  "meas_limit[%d]_margin:,1\nmeas_limit[%d]_x_ofs:,%d\nmeas_limit[%d]_y_ofs:,1\n",
                  i, i, i, i, i, i, i, i);
    text += line;
  }
  ASSERT_EQ(parm_meas::load_state(text.data(), text.size(), &r.rec), 0);
  EXPECT_EQ(r.rec.limit_num, 6);
  EXPECT_DOUBLE_EQ(r.rec.limits[5].x_ofs, 5);
  for (uint8_t g : r.guard) ASSERT_EQ(g, 0x5a);
}

}  // namespace
}  // namespace test_parm_meas

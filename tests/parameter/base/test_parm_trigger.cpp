/*
 * Tests the trigger object: type, edge, level and delay, each with its limits, key steps and
 * texts, and the saving, loading and bounding of its record. Setters return 0 for an accepted
 * value, -169 after a clamp and -22 for a NaN, which changes nothing. An amplitude object stands
 * beside the trigger because level steps follow its divisions and level dragging uses its
 * conversion between dBm and volts. The state test uses records alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_trigger.h"
#include "tests/parameter/base/test_parm_freq_fixture.h"

namespace test_parm_trigger {
namespace {

using namespace parm_test;

class Trigger : public ::testing::Test {
 protected:
  // The amplitude object is created first, so that it is there for whatever the trigger object
  // needs from it. The flag is cleared after both constructors.
  void SetUp() override {
    parm_ampt::default_variable(&ampt_rec);
    ampt = std::make_unique<parm_ampt>(&ampt_rec);
    trig = std::make_unique<parm_trigger>(&rec);
    parm_base::clear_update(true);
  }
  parm_ampt_t ampt_rec{};
  // In order: trigType, FallEdge, trigLevel, delay.
  parm_trigger_t rec{TRIG_TYPE_VIDEO, false, -20, 0};
  std::unique_ptr<parm_ampt> ampt;
  std::unique_ptr<parm_trigger> trig;
};

TEST_F(Trigger, DelayClamp) {
  // Each row is input, stored delay, return value. The delay is either exactly 0 or between 1 us
  // and 0.5 s: 0.3 us is raised to 1 us and reported as a clamp, while 0 is accepted and -1
  // becomes 0.
  const double cases[][3] = {
      {0.3e-6, 1e-6, -169}, {0, 0, 0}, {0.7, 0.5, -169}, {-1, 0, -169}, {2e-3, 2e-3, 0}, {Inf, 0.5, -169}, {-Inf, 0, -169},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(trig->set_trig_delay(c[0], &out), static_cast<int>(c[2])) << c[0];
    EXPECT_FLOAT_EQ(rec.delay, static_cast<float>(c[1])) << c[0];
    EXPECT_EQ(out, c[2] != 0 ? trig->str_delay : "") << c[0];
  }
  trig->set_trig_delay(0.7);
  EXPECT_EQ(trig->get_trigDelay_str(), "500 ms");
}

// UP and DOWN follow a 1-2-5 series, so 2 ms goes to 5 ms or 1 ms; below 1 us comes 0, and 0 goes
// up to 1 us. RIGHT and LEFT make fine steps, 1 us at a delay of 20 us, and stop at 0.
TEST_F(Trigger, DelayKnob) {
  struct {
    float from;
    uint32_t key;
    double want;
  } cases[] = {
      {0, PARM_KEY_UP, 1e-6},        {1e-6f, PARM_KEY_UP, 2e-6},     {1e-6f, PARM_KEY_DOWN, 0},
      {20e-6f, PARM_KEY_RIGHT, 21e-6}, {2e-3f, PARM_KEY_UP, 5e-3},   {2e-3f, PARM_KEY_DOWN, 1e-3},
      {0, PARM_KEY_RIGHT, 1e-6},     {0.5e-6f, PARM_KEY_LEFT, 0},   {20e-6f, PARM_KEY_LEFT, 19e-6},
  };
  for (const auto& c : cases) {
    // Written straight into the record, because set_trig_delay would raise the 0.5 us start to 1
    // us.
    rec.delay = c.from;
    EXPECT_EQ(parm_trigger::set_trig_delay_dirkey(trig.get(), c.key), 0) << c.from;
    // The relative part allows for the rounding of a float; the fixed 1e-12 keeps a tolerance when
    // the expected delay is 0.
    EXPECT_NEAR(rec.delay, c.want, c.want * 1e-5 + 1e-12) << c.from << " key " << c.key;
  }
}

TEST_F(Trigger, TypeEdgeLevel) {
  // 7 is not a known type and selects TRIG_TYPE_FREE instead of being refused or stored.
  trig->set_trig_type(7);
  EXPECT_EQ(rec.trigType, TRIG_TYPE_FREE);
  trig->set_trig_type(TRIG_TYPE_FMT);
  EXPECT_EQ(rec.trigType, TRIG_TYPE_FMT);
  EXPECT_TRUE(trig->set_trig_edge(true));
  EXPECT_TRUE(rec.FallEdge);
  EXPECT_GT(parm_base::get_update_flag(), 0u);

  std::string out;
  // The level range is -627.6 to 457.6 dBm. The text names the limit that was stored, not the -700
  // asked for.
  EXPECT_EQ(trig->set_trig_level(-700, &out), -169);
  EXPECT_FLOAT_EQ(rec.trigLevel, -627.6f);
  EXPECT_EQ(out, "-627.6 dBm");
  EXPECT_EQ(trig->set_trig_level(Inf), -169);
  EXPECT_FLOAT_EQ(rec.trigLevel, 457.6f);
  trig->set_trig_level(-30);
  EXPECT_EQ(parm_trigger::set_trig_level_dirkey(trig.get(), PARM_KEY_UP), 0);
  EXPECT_FLOAT_EQ(rec.trigLevel, -20);  // one division of 10 dB

  EXPECT_STREQ(parm_trigger::get_trig_type_str(5), "extern");
  EXPECT_STREQ(parm_trigger::get_trig_type_str(0), "Free");
  EXPECT_STREQ(parm_trigger::get_trig_type_str(2), "video");
}

TEST_F(Trigger, LevelDragging) {
  trig->set_trig_level(-20);
  // A null object makes the call act on the existing trigger object. The value is a change, not a
  // new level: -20 + 3 = -17.
  EXPECT_EQ(parm_trigger::set_trig_level_vec(nullptr, 3, true), 0);
  EXPECT_FLOAT_EQ(rec.trigLevel, -17);
  // On the linear scale the drag is in volts: doubling the voltage adds 6.02 dB.
  const double v = parm_ampt::dBmToV_f(-17);
  EXPECT_EQ(parm_trigger::set_trig_level_vec(trig.get(), v, false), 0);
  EXPECT_NEAR(rec.trigLevel, -17 + 20 * std::log10(2.0), 1e-3);
  // Dragging to 0 V: minus infinity, clamped to the lowest level.
  EXPECT_EQ(parm_trigger::set_trig_level_vec(trig.get(), -parm_ampt::dBmToV_f(rec.trigLevel), false), -169);
  EXPECT_FLOAT_EQ(rec.trigLevel, -627.6f);
}

TEST_F(Trigger, NotANumberChangesNothing) {
  const std::vector<uint8_t> before = bytes_of(rec);
  std::string out = "untouched";
  EXPECT_EQ(trig->set_trig_level(NaN, &out), -22);
  EXPECT_EQ(trig->set_trig_delay(NaN, &out), -22);
  EXPECT_EQ(parm_trigger::set_trig_level(trig.get(), NaN, &out), -22);
  EXPECT_EQ(parm_trigger::set_trig_delay(trig.get(), NaN, &out), -22);
  // Dragging has to refuse a NaN as well, before it is added to the level.
  EXPECT_EQ(parm_trigger::set_trig_level_vec(trig.get(), NaN, true), -22);
  EXPECT_EQ(before, bytes_of(rec));
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(parm_base::get_update_flag(), 0u);
}

TEST(TriggerState, KeysAndBounds) {
  parm_trigger_t rec{TRIG_TYPE_EXT, true, -12.5f, 0.25f};
  const std::string text = saved([&](FILE* fp) { return parm_trigger::save_state(fp, &rec); });
  // The level has three decimals but the delay six, because its smallest step is 1 us.
  EXPECT_EQ(text, "trig_type:,1\ntrig_edge:,1\ntrig_level:,-12.500\ntrig_delay:,0.250000\n");
  parm_trigger_t back{};
  EXPECT_EQ(parm_trigger::load_state(text.data(), text.size(), &back), 0);
  EXPECT_EQ(back.trigType, TRIG_TYPE_EXT);
  EXPECT_FLOAT_EQ(back.trigLevel, -12.5f);
  const std::string cut = text.substr(0, text.find("trig_delay:"));
  EXPECT_EQ(parm_trigger::load_state(cut.data(), cut.size(), &back), -5);

  // A delay of some microseconds survives the state file.
  rec.delay = 20e-6f;
  // 20 us is written as 0.000020; with the three decimals of the level it would come back as 0.
  const std::string short_delay = saved([&](FILE* fp) { return parm_trigger::save_state(fp, &rec); });
  EXPECT_EQ(parm_trigger::load_state(short_delay.data(), short_delay.size(), &back), 0);
  EXPECT_FLOAT_EQ(back.delay, 20e-6f);

  // An unknown type returns to TRIG_TYPE_FREE, and the level of 1000 and delay of 3 s drop to
  // their upper limits.
  parm_trigger_t bad{9, false, 1000, 3};
  parm_trigger::check_variable(&bad);
  EXPECT_EQ(bad.trigType, TRIG_TYPE_FREE);
  EXPECT_FLOAT_EQ(bad.trigLevel, 457.6f);
  EXPECT_FLOAT_EQ(bad.delay, 0.5f);
  bad = parm_trigger_t{1, false, -1000, 1e-9f};
  parm_trigger::check_variable(&bad);
  EXPECT_FLOAT_EQ(bad.trigLevel, -627.6f);
  EXPECT_FLOAT_EQ(bad.delay, 1e-9f);  // no 1 us step in the record check
}

}  // namespace
}  // namespace test_parm_trigger

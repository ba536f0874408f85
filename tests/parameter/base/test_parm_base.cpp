/*
 * Exercises the static helpers of parm_base and the default values of FPGA::Attribute. The first
 * tests are pure calls: knob series steps and table lookups are compared with worked values. The
 * later ones work on static state that outlives a test (event bits, update counter, device status,
 * run flags), so the event and counter tests clear it before they start. Listener tests pass their
 * own list and count calls through file-level counters. The threaded tests let several writers run
 * at once and then check that the totals are exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "parameter/base/fpga_attribute.h"
#include "parameter/base/parm_base.h"

namespace test_parm_base {
namespace {

using P = parm_base;

// Each row gives the series, the direction, the start value and the expected neighbour. A value
// already on the series moves one full place, while one between two places goes to the next in the
// chosen direction: 200 on 1-3 gives 300 up and 100 down. Zero climbs to 1 in the 1-2-5 series and
// stays 0 going down.
TEST(ParmBase, KnobSeries) {
  const struct {
    uint8_t rule;
    bool add;
    double from, want;
  } cases[] = {
      // 1-3
      {0, true, 100, 300},
      {0, false, 100, 30},
      {0, true, 99.96, 300},  // rounds to 1000, counted as the next decade's 100
      {0, false, 99.96, 30},
      {0, true, 3, 10},
      {0, false, 0.3, 0.1},
      {0, true, 200, 300},  // between two values: the next one above
      {0, false, 200, 100},
      // 1-2-5
      {1, true, 250, 500},
      {1, false, 250, 200},
      {1, true, 0, 1},
      {1, false, 0, 0},
      {1, true, 5e6, 1e7},
      {1, false, 1e7, 5e6},
      {1, true, 2, 5},
      // 1-1.5-2-3-5-7.5
      {2, true, 1.5, 2},
      {2, false, 1.5, 1},
      {2, true, 5, 7.5},
      {2, true, 7.5, 10},
      {2, false, 10, 7.5},
      {2, false, 1000, 750},
      // unknown rule
      {5, true, 7, 7},
      {5, false, 7, 7},
  };
  // The rule is cast to int for the message because a uint8_t would be streamed as a character.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(P::var_step_rule(c.rule, c.add, c.from), c.want)
        << "rule " << int(c.rule) << (c.add ? " up from " : " down from ") << c.from;
}

TEST(ParmBase, KnobNegativeValuesStepByMagnitude) {
  // A time reference before the trigger: raising it moves it toward zero, and the call returns.
  EXPECT_DOUBLE_EQ(P::var_step_rule(2, true, -1), -0.75);
  // Lowering a negative value enlarges its magnitude, so 1 steps up to 1.5 and the sign is put
  // back. NaN is checked with isnan because it compares unequal even to itself.
  EXPECT_DOUBLE_EQ(P::var_step_rule(2, false, -1), -1.5);
  EXPECT_TRUE(std::isnan(P::var_step_rule(2, true, std::nan(""))));
}

TEST(ParmBase, TableLookups) {
  const double t[] = {10, 20, 30};
  EXPECT_EQ(P::var_choice_closest(15, t, 3), 20);  // a tie goes to the larger
  EXPECT_EQ(P::var_choice_closest(14, t, 3), 10);
  EXPECT_EQ(P::var_choice_closest(5, t, 3), 10);
  EXPECT_EQ(P::var_choice_closest(35, t, 3), 30);
  // The exact comparison shows that the table entry is returned, not the input.
  EXPECT_EQ(P::var_choice_closest(20.00000001, t, 3), 20);

  // The result is a fractional index: 15 lies halfway between t[0] and t[1], hence 0.5. A value
  // well above the last entry, such as 31, yields the table length, 3.
  EXPECT_DOUBLE_EQ(P::var_find_pos(15, t, 3), 0.5);
  EXPECT_DOUBLE_EQ(P::var_find_pos(20, t, 3), 1);
  EXPECT_DOUBLE_EQ(P::var_find_pos(10, t, 3), 0);
  EXPECT_DOUBLE_EQ(P::var_find_pos(10.05, t, 3), -1);
  EXPECT_DOUBLE_EQ(P::var_find_pos(31, t, 3), 3);
  EXPECT_DOUBLE_EQ(P::var_find_pos(30.05, t, 3), 2);  // just above the last: within the table
}

int hits_a = 0;
int hits_b = 0;
int listener_a(void* d, double v) {
  hits_a++;
  *static_cast<double*>(d) = v;
  return 0;
}
int listener_b(void*, double) {
  hits_b++;
  return 0;
}
// Lets listener_edits reach the list under test, since its own data pointer is unused. It must be
// set before parm_sync_exec runs.
sync_vec_t* edited_list = nullptr;
int listener_edits(void*, double) {
  P::parm_sync_clear(*edited_list);  // must not disturb the pass in progress
  return 0;
}

TEST(ParmBase, Listeners) {
  sync_vec_t vec;
  double seen = 0, other = 0;
  P::parm_sync_add(vec, listener_a, &seen);
  P::parm_sync_add(vec, listener_a, &other);  // same function: list unchanged
  ASSERT_EQ(vec.size(), 1u);
  EXPECT_EQ(vec[0].data, &seen);

  edited_list = &vec;
  P::parm_sync_add(vec, listener_edits, nullptr);
  P::parm_sync_add(vec, listener_b, nullptr);
  vec.push_back({nullptr, nullptr});  // an entry without a function is skipped
  // The counters are file-level, so they are zeroed to count just this pass. listener_edits sits
  // ahead of listener_b, so hits_b reaching 1 proves that the pass goes on after the list has been
  // cleared, and the empty vector proves that the clear took effect.
  hits_a = hits_b = 0;
  P::parm_sync_exec(vec, 42);
  EXPECT_EQ(seen, 42);
  EXPECT_EQ(hits_a, 1);
  EXPECT_EQ(hits_b, 1);
  EXPECT_TRUE(vec.empty());

  P::parm_sync_add(vec, listener_a, &seen);
  P::parm_sync_add(vec, listener_b, nullptr);
  // Removal goes by function alone; the data pointer plays no part.
  P::parm_sync_del(vec, listener_a);
  ASSERT_EQ(vec.size(), 1u);
  EXPECT_EQ(vec[0].func, listener_b);
}

TEST(ParmBase, EventBitsFromManyThreads) {
  P::event_clear(~0ull);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    // Thread t owns byte t of the mask: thread 3 sets bits 24 to 31. Together the eight threads
    // cover the 64 bits, which is why the final value must be ~0.
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; i++) P::event_add(1ull << (t * 8 + (i % 8)));
    });
  }
  // The GUI side drains while the others set.
  uint64_t drained = 0;
  // Only the bits just read are cleared. A bit set between load and clear either stays pending or
  // was already in now and so is recorded in drained. Clearing with ~0 here would lose the first
  // kind.
  for (int i = 0; i < 2000; i++) {
    const uint64_t now = P::param_event.load();
    P::event_clear(now);
    drained |= now;
  }
  for (auto& th : threads) th.join();
  // Collects what was set after the last drain; this is complete only once the threads have been
  // joined.
  drained |= P::param_event.load();
  P::event_clear(~0ull);
  EXPECT_EQ(drained, ~0ull);  // no bit lost
  EXPECT_FALSE(P::event_has_any(~0ull));

  P::event_add(PARM_EVENT_REFRESH_STR);
  // 6 is the two bits 2 and 4. event_has wants both of them, event_has_any is content with one.
  EXPECT_FALSE(P::event_has(6));
  EXPECT_TRUE(P::event_has_any(6));
  EXPECT_TRUE(P::event_has(2));
  P::event_add(4);
  EXPECT_TRUE(P::event_has(6));
  P::event_clear(6);
  EXPECT_FALSE(P::event_has_any(~0ull));
}

TEST(ParmBase, UpdateCounter) {
  P::clear_update(true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([] {
      for (int i = 0; i < 500; i++) P::update_fpga();
    });
  for (auto& th : threads) th.join();
  // 4 threads times 500 calls; a lost increment would show as a smaller count.
  EXPECT_EQ(P::get_update_flag(), 2000u);
  const uint64_t stamp = P::get_update_time();

  // With false only the counter is reset and the time stamp stays; with true both become zero.
  P::clear_update(false);
  EXPECT_EQ(P::get_update_flag(), 0u);
  EXPECT_EQ(P::get_update_time(), stamp);
  P::update_fpga();
  P::clear_update(true);
  EXPECT_EQ(P::get_update_flag(), 0u);
  EXPECT_EQ(P::get_update_time(), 0u);
}

TEST(ParmBase, StatusShortcutsAndRunFlags) {
  P::dev_status.code_sn = "SN1";
  P::dev_status.model = "M1";
  P::dev_status.if_sw_ver = "V1.00.0001";
  EXPECT_EQ(P::SN(), "SN1");
  EXPECT_EQ(P::model(), "M1");
  EXPECT_EQ(P::version(), "V1.00.0001");

  P::run_state.WAIT_TRIG = true;
  P::run_state.EXT_REF = true;
  P::run_state.init();
  EXPECT_FALSE(P::run_state.WAIT_TRIG);
  EXPECT_FALSE(P::run_state.EXT_REF);
}

TEST(FpgaAttribute, DefaultsAndIndependentCopies) {
  FPGA::Attribute device;
  EXPECT_EQ(device.IF_HW.get_string(), "V1.01.0001");
  EXPECT_EQ(device.RF_HW.ver_val, 0x01010001u);
  EXPECT_EQ(device.IF_LG.ver_val, 0x01010001u);
  EXPECT_EQ(device.RF_LG.ver_val, 0x01010001u);
  EXPECT_EQ(device.IFBW_max, 25e6);
  EXPECT_EQ(device.IFFS_max, 45e6);
  EXPECT_EQ(device.RF_freq_max, 26.5e9);
  EXPECT_EQ(device.TG_freq_max, 26.5e9);
  EXPECT_FALSE(device.TG_support);
  EXPECT_FALSE(device.RT_support);
  EXPECT_EQ(device.descreption, "Platform For Singal Analyzer");

  // Taken before the edits, so it must keep the old numbers and the old text.
  const FPGA::Attribute early = device;
  device.RF_freq_max = 3.6e9;
  device.RT_support = true;
  device.descreption = "changed";
  EXPECT_EQ(early.RF_freq_max, 26.5e9);
  EXPECT_FALSE(early.RT_support);
  EXPECT_EQ(early.descreption, "Platform For Singal Analyzer");

  P::dev_status.plat = device;
  EXPECT_EQ(P::dev_status.plat.RF_freq_max, 3.6e9);
}

}  // namespace
}  // namespace test_parm_base

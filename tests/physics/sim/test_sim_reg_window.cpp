// The simulated instrument's register window: a healthy board's status answers, the write log, and the
// hooks other simulation layers use.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "physics/rf_36.h"
#include "physics/rf_84.h"
#include "physics/sim/sim_model_device.h"
#include "physics/sim/sim_reg_window.h"

namespace test_sim_reg_window {

TEST(SimRegWindow, ReportsAHealthyThreeSixBoardByDefault) {
  sim_reg_window win;
  struct {
    uint32_t offset, value;
  } expect[] = {
      {0x1800, 0x01000003},  // IF logic V1.00.0003
      {0x1804, 100},         // RF logic byte: 1.0.0 on a board other than 7484
      {0x1808, 1},
      {0x180C, 3 | 8},       // RF hardware version 3, tracking generator fitted
      {0x1810, 0x0F},        // every LO locked
      {0x1814, 0},           // no overload
      {0x1824, 7436 & 0xFF}, {0x1828, 7436 >> 8},
      {0x182C, 2},           // counter result ready
      {0x1840, 0},           // internal reference
      {0x1860, 0},           // 0 dB compensation
      {0x187C, 560 | (560 << 16)},  // 35 degrees on both sensors
      {0x1884, 0},
  };
  for (const auto& e : expect) EXPECT_EQ(win.read(e.offset), e.value) << std::hex << e.offset;
  EXPECT_NE(win.read(0x1818) | win.read(0x181C) | win.read(0x1820), 0u);
  // The counter's answer must not be an empty count (that reads as a failed measurement).
  EXPECT_NE(win.read(0x1830), 0u);
  EXPECT_NE((static_cast<uint64_t>(win.read(0x1838) & 0xFFFFFF) << 32) | win.read(0x1834), 0u);
  EXPECT_EQ(win.paused_us(), 0u);
}

TEST(SimRegWindow, BoardCodeAndStatusAnswersCanBeChanged) {
  sim_reg_window win(sim_reg_window::board_84);
  EXPECT_EQ(win.read(0x1828) * 256 + win.read(0x1824), 7484u);
  EXPECT_EQ(win.read(0x1804), 0x10u);  // two decimal digits in nibbles: 1.0.0
  win.set_rf_hw_version(2, false);
  win.set_lo_lock(0x0B);
  win.set_overload(true);
  win.set_ext_ref(true);
  win.set_status(0x1884, 77);
  EXPECT_EQ(win.read(0x180C), 2u);
  EXPECT_EQ(win.read(0x1810), 0x0Bu);
  EXPECT_EQ(win.read(0x1814), 1u);
  EXPECT_NE(win.read(0x1840), 0u);
  EXPECT_EQ(win.read(0x1884), 77u);
  win.set_status(0x0F8, 5);  // not a status register: refused
  EXPECT_EQ(win.read(0x0F8), 0u);
}

TEST(SimRegWindow, WritesAreLoggedAndNeverChangeTheStatusAnswers) {
  sim_reg_window win;
  win.write(0x054, 6);
  win.write(0x1814, 0);
  win.set_overload(true);
  win.write(0x1814, 0);  // the 8.4 GHz board writes here once; the logic keeps its own answer
  EXPECT_EQ(win.read(0x1814), 1u);
  EXPECT_EQ(win.read(0x054), 6u);
  std::vector<reg_write_t> expect = {{0x054, 6}, {0x1814, 0}, {0x1814, 0}};
  EXPECT_EQ(win.writes(), expect);
  // The self-test register reads back what was written to the test register.
  win.write(0x0F8, 0x12345678);
  EXPECT_EQ(win.read(0x186C), 0x12345678u);
  EXPECT_EQ(win.read(reg_window::size), 0u);
}

TEST(SimRegWindow, DynamicStatusSourceMayReadTheWindow) {
  sim_reg_window win;
  std::atomic<uint32_t> index{0};
  win.set_status_source(0x1884, [&]() { return index.fetch_add(1) + win.read(0x144); });
  win.write(0x144, 100);
  EXPECT_EQ(win.read(0x1884), 100u);
  EXPECT_EQ(win.read(0x1884), 101u);
  win.set_status_source(0x1884, nullptr);
  EXPECT_EQ(win.read(0x1884), 0u);
}

TEST(SimRegWindow, RfBoardsProgramThroughTheSimulatedWindowWithoutWaiting) {
  sim_reg_window win;
  rf_36 rf(100e6, &win, reg_window::write_rf);
  EXPECT_GT(win.paused_us(), 0u);  // waits asked for, none slept
  EXPECT_FALSE(win.writes_to(0x1004).empty());
  sim_reg_window win84(sim_reg_window::board_84);
  rf_84 rf84(100e6, &win84, reg_window::write_rf);
  EXPECT_EQ(win84.writes_to(0x1018).back(), 31u);
  EXPECT_EQ(win84.read(0x1814), 0u);
}

TEST(SimRegWindow, SharedBetweenThreads) {
  sim_reg_window win;
  std::atomic<bool> stop{false};
  std::thread status([&]() {
    while (!stop.load()) {
      win.set_lo_lock(0x0F);
      (void)win.read(0x1810);
    }
  });
  for (uint32_t i = 0; i < 5000; ++i) {
    win.write(0x054, i & 7);
    (void)win.read(0x1840);
  }
  stop.store(true);
  status.join();
  EXPECT_EQ(win.writes().size(), 5000u);
}

// With the log off a window still holds what was written, but no longer collects the writes: the
// program's simulated instrument, written on every sweep, would otherwise grow without end.
TEST(SimRegWindow, WithoutTheLogWritesAreKeptButNotCollected) {
  sim_reg_window win;
  win.write(0x054, 1);
  win.set_logging(false);
  EXPECT_TRUE(win.writes().empty());
  for (uint32_t i = 0; i < 1000; ++i) win.write(0x054, i);
  EXPECT_EQ(win.read(0x054), 999u);
  EXPECT_TRUE(win.writes().empty());
  win.set_logging(true);
  win.write(0x058, 7);
  EXPECT_EQ(win.writes(), (std::vector<reg_write_t>{{0x058, 7}}));

  auto dev = sim_model_device::create();  // the program's instrument
  dev->set_board_led(true, false, true);
  EXPECT_TRUE(dev->sim_window().writes().empty());
}

}  // namespace test_sim_reg_window

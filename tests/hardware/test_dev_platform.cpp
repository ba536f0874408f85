/*
 * Exercises the backlight, temperature, HDMI and date functions against a temporary directory
 * instead of the machine's own sysfs and clock. The fixture redirects target paths there and swaps
 * the program runner and clock setter for lambdas that record their input and report success. A
 * test prepares fake files, calls dev, then compares file contents, runs_ and clocks_. The
 * backlight level is kept inside the process and outlives a single test, so tests that depend on
 * it set a known level first.
 */
#include "hardware/dev_platform.h"

#include "platform/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test_dev_platform {
namespace {

namespace stdfs = std::filesystem;
using argv_t = std::vector<std::string>;

// A temporary target root with fake sysfs files, and recording stand-ins for the runner and the clock.
class DevPlatform : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name into this buffer, so it must be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/krax-dev-XXXXXX";
    const char* made = mkdtemp(tmpl);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    plat::set_root(dir_ + "/target");
    plat::set_runner([this](const argv_t& argv, const plat::run_opts_t&) {
      runs_.push_back(argv);
      return 0;
    });
    plat::set_clock_setter([this](const struct tm& t) {
      clocks_.push_back(t);
      return 0;
    });
  }
  // Both lambdas capture this fixture, so they are taken out before it is destroyed.
  void TearDown() override {
    plat::set_runner({});
    plat::set_clock_setter({});
    stdfs::remove_all(dir_);
  }
  std::string target(const std::string& p) const { return plat::path(p); }
  void make_dir(const std::string& p) const { stdfs::create_directories(target(p)); }
  void write(const std::string& p, const std::string& text) const {
    stdfs::create_directories(stdfs::path(target(p)).parent_path());
    std::ofstream(target(p)) << text;
  }
  // A missing file reads as empty text, so a write that never happened shows up as a failed
  // comparison.
  std::string read(const std::string& p) const {
    std::ifstream f(target(p));
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  std::string dir_;
  std::vector<argv_t> runs_;
  std::vector<struct tm> clocks_;
};

const char* const k_chip = "/sys/class/pwm/pwmchip0";
const char* const k_duty = "/sys/class/pwm/pwmchip0/pwm0/duty_cycle";

TEST(DevPlatformDeathTest, BacklightLevelIs100BeforeAnySet) {
  // A fresh process, so no other test has set a level yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs the test binary again for the child instead of only forking, which
  // is what gives untouched static state. The exit code carries the result back to the parent.
  EXPECT_EXIT(
      {
        int level = -1;
        std::exit(dev::backlight_get(level) == 0 && level == 100 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The duties fit 5000 + 45000 * log10(level / 10), cut to a whole number, with 5000 as the floor
// up to level 10: level 20 gives 5000 + 13546 = 18546. Levels above 100 fit the same rule after a
// remainder by 101, so 101 acts as 0 and 150 as 49, giving 36058.
TEST_F(DevPlatform, BacklightDutyTable) {
  make_dir(std::string(k_chip) + "/pwm0");
  const struct {
    int level;
    const char* duty;
  } cases[] = {
      {100, "50000\n"}, {0, "5000\n"},   {9, "5000\n"},    {10, "5000\n"},  {20, "18546\n"},
      {30, "26470\n"},  {50, "36453\n"}, {80, "45639\n"},  {101, "5000\n"}, {150, "36058\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dev::backlight_set(static_cast<uint8_t>(c.level)), c.level);
    EXPECT_EQ(read(k_duty), c.duty) << c.level;
    int level = -1;
    dev::backlight_get(level);
    // The level is returned and remembered as it was passed in; 150 reads back as 150 although its
    // duty is that of 49.
    EXPECT_EQ(level, c.level);
  }
  EXPECT_TRUE(runs_.empty());  // sysfs writes happen in process
}

TEST_F(DevPlatform, BacklightWithoutPwmKeepsTheLevel) {
  make_dir(std::string(k_chip) + "/pwm0");
  // Sets a known level while the channel exists, so the failed calls below have something to
  // preserve.
  ASSERT_EQ(dev::backlight_set(60), 60);
  stdfs::remove_all(target(k_chip));
  EXPECT_EQ(dev::backlight_set(20), -19);

  // A chip whose channel is not exported: channel 0 is exported; when it still does not appear the
  // level stays.
  make_dir(k_chip);
  // The fake sysfs is made of plain files: writing "0" to export creates no pwm0 folder as a
  // kernel would, so the call ends in -19 (-ENODEV).
  EXPECT_EQ(dev::backlight_set(30), -19);
  EXPECT_EQ(read(std::string(k_chip) + "/export"), "0\n");
  int level = -1;
  dev::backlight_get(level);
  EXPECT_EQ(level, 60);
}

TEST_F(DevPlatform, TemperatureTexts) {
  const char* const sensor = "/sys/class/hwmon/hwmon0/temp1_input";
  // The sensor file holds thousandths of a degree and the text has one decimal. 45.25 is exact in
  // binary and is expected as "45.2", the result of rounding a tie to even. An empty file counts
  // as zero, not as an error.
  const struct {
    const char* file;
    double value;
    const char* text;
  } cases[] = {
      {"45250\n", 45.25, "45.2"},
      {"", 0.0, "0.0"},
      {"-5500\n", -5.5, "-5.5"},
  };
  for (const auto& c : cases) {
    write(sensor, c.file);
    char text[32] = "untouched";
    double value = -1;
    EXPECT_EQ(dev::temperature_get(text, &value), 0);
    EXPECT_DOUBLE_EQ(value, c.value) << c.file;
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(dev::temperature_get(nullptr, nullptr), 0);
  }
  stdfs::remove(target(sensor));
  char text[32] = "untouched";
  double value = -1;
  // Without a sensor file neither output is written, so the caller's earlier values survive.
  EXPECT_EQ(dev::temperature_get(text, &value), -19);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(value, -1);
}

TEST_F(DevPlatform, HdmiLoadsAndRemovesTheModule) {
  EXPECT_EQ(dev::hdmi_output_set(true), 0);
  EXPECT_EQ(dev::hdmi_output_set(false), 0);
  EXPECT_EQ(runs_, (std::vector<argv_t>{{"/sbin/modprobe", "hdmitx"}, {"/sbin/rmmod", "hdmitx"}}));
}

TEST_F(DevPlatform, DateSetAcceptsAValidDateAndStoresItInTheHardwareClock) {
  EXPECT_EQ(dev::date_set(2024, 2, 29, 13, 5, 0), 0);
  ASSERT_EQ(clocks_.size(), 1u);
  const struct tm& t = clocks_[0];
  // struct tm counts years from 1900 and months from 0, so 2024 becomes 124 and February becomes
  // 1.
  EXPECT_EQ(t.tm_year, 124);
  EXPECT_EQ(t.tm_mon, 1);
  EXPECT_EQ(t.tm_mday, 29);
  EXPECT_EQ(t.tm_hour, 13);
  EXPECT_EQ(t.tm_min, 5);
  EXPECT_EQ(t.tm_sec, 0);
  EXPECT_EQ(runs_, (std::vector<argv_t>{{"/sbin/hwclock", "-w"}}));

  // Leading zeros are optional, and extra spaces between date and time or at the end are allowed.
  // 2000 is a leap year because 400 divides it.
  const char* accepted[] = {"2024-2-29 13:5:0", "2000-02-29 00:00:00", "2023-12-31 23:59:59",
                            "2100-1-1  0:0:0 "};
  for (const char* text : accepted) EXPECT_EQ(dev::date_set(text), 0) << text;
  EXPECT_EQ(clocks_.size(), 5u);
}

TEST_F(DevPlatform, DateSetRefusesBeforeTouchingAnything) {
  // Covers ranges, month lengths, separators, signs, leftover characters and a year too large for
  // a 32-bit int. 1900 is not a leap year, since 100 divides it but 400 does not.
  const char* refused[] = {
      "2023-2-29 13:5:0",  "1900-2-29 0:0:0",   "2024-2-29 25:0:0",    "2024-2-29 13:60:0",
      "2024-2-29 13:5:60", "2024-13-1 0:0:0",   "2024-0-1 0:0:0",      "2024-4-31 0:0:0",
      "2024-1-0 0:0:0",    "2024-2-29 13:5:0\"", "2024-2-29 13:5:0;reboot", "\"2024-2-29 13:5:0",
      "2024-2-29 13:5",    "2024-2-2913:5:0",   "2024-2-29 13:5:0:1",  "2024--2-29 13:5:0",
      "+2024-2-29 13:5:0", "2024-2-29\t13:5:0", "9999999999-1-1 0:0:0", "",
  };
  for (const char* text : refused) EXPECT_EQ(dev::date_set(text), -22) << text;
  EXPECT_EQ(dev::date_set(nullptr), -22);
  EXPECT_EQ(dev::date_set(2024, 2, 29, 25, 0, 0), -22);
  EXPECT_EQ(dev::date_set(2024, -2, 29, 1, 0, 0), -22);
  EXPECT_TRUE(clocks_.empty());
  EXPECT_TRUE(runs_.empty());
}

TEST_F(DevPlatform, ClockThatCannotBeSetIsAFailure) {
  plat::set_clock_setter([](const struct tm&) { return -1; });
  EXPECT_EQ(dev::date_set("2024-2-29 13:5:0"), -22);
  // hwclock -w copies the system time to the hardware clock, so running it after a failed set
  // would store the old time.
  EXPECT_TRUE(runs_.empty());
}

TEST(DevPlatformWindows, DoNothing) {
  EXPECT_EQ(dev::datatime_window(), 0);
  EXPECT_EQ(dev::network_window(), 0);
}

}  // namespace
}  // namespace test_dev_platform

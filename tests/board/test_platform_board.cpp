// The board platform: programs started with posix_spawn, its own children stopped, the EEPROM looked for
// under the target root, and the clock and unmounting refused where the process may not act.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "tests/method/fs_test_dir.h"

namespace test_platform_board {
namespace {

TEST(PlatformBoard, ArgumentVectorReachesTheProgramWhole) {
  std::string out;
  plat::run_opts_t opts;
  opts.out = &out;
  const std::vector<std::string> argv = {"/usr/bin/printf", "[%s]", "a b", "'single'", "\"double\"", "$(x)", "*", ""};
  ASSERT_EQ(plat::run(argv, opts), 0);
  EXPECT_EQ(out, "[a b]['single'][\"double\"][$(x)][*][]") << "no shell ever sees the arguments";
}

TEST(PlatformBoard, ExitStatusAndProgramsThatCannotStart) {
  EXPECT_EQ(plat::run({"/bin/sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(plat::run({"/bin/sh", "-c", "kill -TERM $$"}), 128 + SIGTERM);
  std::string out = "old";
  plat::run_opts_t opts;
  opts.out = &out;
  EXPECT_EQ(plat::run({"/nonexistent/program"}, opts), -ENOENT);
  EXPECT_LT(plat::run({""}), 0);
}

TEST(PlatformBoard, StopChildActsOnlyOnItsOwnChildren) {
  plat::run_opts_t bg;
  bg.wait = false;
  const int pid = plat::run({"/bin/sleep", "60"}, bg);
  ASSERT_GT(pid, 1);

  // A process this program started some other way is not plat::run's to stop.
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    pause();
    _exit(0);
  }
  EXPECT_EQ(plat::stop_child(other, SIGTERM), -3);
  EXPECT_EQ(kill(other, 0), 0) << "left running";
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);

  EXPECT_EQ(plat::stop_child(pid, SIGTERM), 0);
  EXPECT_EQ(kill(pid, 0), -1) << "stopped and reaped";
  EXPECT_EQ(plat::stop_child(pid, SIGTERM), -3) << "only once";
}

TEST(PlatformBoard, EepromFittedLooksUnderTheRoot) {
  fs_test_dir dir;
  const std::string saved = plat::root();
  plat::set_root(dir.root());
  const std::string eeprom = "/sys/bus/i2c/devices/2-0050/eeprom";
  EXPECT_FALSE(plat::eeprom_fitted(eeprom));
  dir.file("sys/bus/i2c/devices/2-0050/eeprom", std::string(256, '\xff'));
  EXPECT_TRUE(plat::eeprom_fitted(eeprom));
  EXPECT_FALSE(plat::eeprom_fitted(""));
  plat::set_root(saved);
}

// These two act on the machine itself, so they are tried only where they cannot act.
TEST(PlatformBoard, ClockAndUnmountAreRefusedToAnUnprivilegedProcess) {
  if (geteuid() == 0) GTEST_SKIP() << "as root these would set the clock and unmount";
  struct tm t = {};
  t.tm_year = 2001 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  EXPECT_EQ(plat::clock_set(t), -EPERM);
  EXPECT_GT(time(nullptr), 1700000000) << "the clock is unchanged";
  fs_test_dir dir;
  EXPECT_EQ(plat::umount(dir.root()), -EPERM);
}

}  // namespace
}  // namespace test_platform_board

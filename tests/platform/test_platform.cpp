/*
 * Checks that platform calls made on a development machine stay inside a scratch directory or end
 * up as lines of text. Each fixture test gets a fresh temporary directory with the platform root
 * pointed below it, so mapped paths and the command log land there. A test then makes a call and
 * compares its return code with the text in that log. The root and the runner are process-wide
 * state, so a runner set by one test has to be cleared before the next.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_platform {
namespace {

class HostPlatform : public ::testing::Test {
 protected:
  // mkdtemp rewrites the X characters in place, so the template must be a writable array. The root
  // is a subdirectory, which leaves room beside it for files that must not appear.
  void SetUp() override {
    char tmpl[] = "/tmp/krax-plat-XXXXXX";
    root_ = mkdtemp(tmpl);
    plat::set_root(root_ + "/target");
  }
  void TearDown() override {
    // An injected runner may hold references to a finished test's locals, so it is dropped here.
    plat::set_runner({});
    std::filesystem::remove_all(root_);
  }
  // A log that was never created reads as an empty string, which is how a test shows that nothing
  // was recorded.
  std::string commands() {
    std::ifstream f(root_ + "/target/var/log/commands.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string root_;
};

TEST(PlatformArgvText, QuotesWhatAShellWouldSplit) {
  EXPECT_EQ(plat::argv_text({"/sbin/modprobe", "hdmitx"}), "/sbin/modprobe hdmitx");
  EXPECT_EQ(plat::argv_text({"x", "a b", "q\""}), "x \"a b\" \"q\\\"\"");
  EXPECT_EQ(plat::argv_text({"x", ""}), "x \"\"");
  EXPECT_EQ(plat::argv_text({"x", "$(reboot);"}), "x \"$(reboot);\"");
}

TEST_F(HostPlatform, TargetPathsLiveUnderTheRoot) {
  EXPECT_EQ(plat::path("/run/media/mmcblk0p4"), root_ + "/target/run/media/mmcblk0p4");
  EXPECT_EQ(plat::path("relative/file"), "relative/file");
  EXPECT_EQ(plat::path(""), "");
}

TEST_F(HostPlatform, CommandsAreRecordedNotRun) {
  EXPECT_EQ(plat::run({"/sbin/modprobe", "hdmitx"}), 0);
  std::string out = "stale";
  plat::run_opts_t opts;
  opts.out = &out;
  EXPECT_EQ(plat::run({"/bin/touch", root_ + "/made"}, opts), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(std::filesystem::exists(root_ + "/made"));
  EXPECT_EQ(commands(), "/sbin/modprobe hdmitx\n/bin/touch " + root_ + "/made\n");
  // An empty argument vector is refused with -22 (-EINVAL) and adds no log line.
  EXPECT_EQ(plat::run({}), -22);
}

TEST_F(HostPlatform, ChildrenStartedWithoutWaitingCanBeStoppedOnce) {
  plat::run_opts_t opts;
  opts.wait = false;
  int pid = plat::run({"/usr/bin/frpc", "-c", "x.ini"}, opts);
  ASSERT_GT(pid, 1);
  EXPECT_EQ(plat::stop_child(pid, 9), 0);
  // The first stop forgets the child, so a second one gets -3 (-ESRCH).
  EXPECT_EQ(plat::stop_child(pid, 9), -3);
  EXPECT_EQ(plat::stop_child(getpid(), 9), -3);  // never a process the program did not start
}

TEST_F(HostPlatform, InjectedRunnerSeesTheArgumentVector) {
  std::vector<std::string> seen;
  plat::set_runner([&](const std::vector<std::string>& argv, const plat::run_opts_t&) {
    seen = argv;
    return 7;
  });
  EXPECT_EQ(plat::run({"/sbin/rmmod", "hdmitx"}), 7);
  EXPECT_EQ(seen, (std::vector<std::string>{"/sbin/rmmod", "hdmitx"}));
  EXPECT_EQ(commands(), "");
}

TEST_F(HostPlatform, ClockIsRecordedAndLeftAlone) {
  struct tm t {};
  // struct tm counts years from 1900 and months from 0, so 124 and 1 mean February 2024, a leap
  // year; the seconds stay 0.
  t.tm_year = 124;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 13;
  t.tm_min = 5;
  EXPECT_EQ(plat::clock_set(t), 0);
  EXPECT_EQ(commands(), "date 2024-02-29 13:05:00\n");
}

// The devices that could belong to the development machine are never touched.
TEST_F(HostPlatform, EepromSoundCardAndMountsAreLeftAlone) {
  EXPECT_FALSE(plat::eeprom_fitted("/"));
  EXPECT_FALSE(plat::eeprom_fitted("/sys/bus/i2c/devices/0-0050/eeprom"));
  EXPECT_STREQ(plat::pcm_device(), "null");
  EXPECT_EQ(plat::umount(root_ + "/target/run/media/sda1"), 0);
  EXPECT_EQ(commands(), "umount " + root_ + "/target/run/media/sda1\n");
}

// Another thread may map paths while the root is pointed elsewhere: each mapping sees one whole root.
TEST_F(HostPlatform, PathsMappedWhileTheRootChangesUseOneWholeRoot) {
  const std::string a = root_ + "/target", b = "/elsewhere/with/a/much/longer/name/target";
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread mapper([&] {
    while (!done) {
      const std::string p = plat::path("/run");
      if (p != a + "/run" && p != b + "/run") ++torn;
    }
  });
  // The last pass has i = 1999, which is odd, so the root ends at a. The two roots differ in
  // length, so a mixed read would match neither.
  for (int i = 0; i < 2000; ++i) plat::set_root(i % 2 ? a : b);
  done = true;
  mapper.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(plat::root(), a);
}

TEST_F(HostPlatform, PowerOffEndsTheProcessWithStatusZero) {
  // The exit happens in a forked child, but its log line is on disk, where this process can read
  // it.
  EXPECT_EXIT(plat::run({"/sbin/poweroff"}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(plat::run({"/sbin/reboot"}), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(commands(), "/sbin/poweroff\n/sbin/reboot\n");
}

}  // namespace
}  // namespace test_platform

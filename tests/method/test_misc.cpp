#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "method/misc.h"
#include "platform/platform.h"

namespace test_misc {
namespace {

namespace fsys = std::filesystem;
using strings = std::vector<std::string>;

// ---- texts ------------------------------------------------------------------------------------------

TEST(MiscText, SplitKeepsEmptyPieces) {
  struct {
    std::string in;
    strings out;
  } cases[] = {
      {"a,,b,", {"a", "", "b", ""}},
      {"", {}},
      {"abc", {"abc"}},
      {",", {"", ""}},
  };
  for (const auto& c : cases) {
    strings v{"stale"};
    EXPECT_EQ(misc::string_split(c.in, v, ","), static_cast<int>(c.out.size())) << c.in;
    EXPECT_EQ(v, c.out) << c.in;
  }
}

TEST(MiscText, MergeSuffixReplace) {
  EXPECT_EQ(misc::string_merge({"a", "b"}, ","), "a,b");
  EXPECT_EQ(misc::string_merge({"a"}, ","), "a");
  EXPECT_EQ(misc::string_merge({}, ","), "");
  EXPECT_EQ(misc::string_merge({"V1", "V2", ""}, ", "), "V1, V2, ");

  EXPECT_TRUE(misc::str_suffix("SHOT.PNG", ".png", false));
  EXPECT_FALSE(misc::str_suffix("SHOT.PNG", ".png", true));
  EXPECT_TRUE(misc::str_suffix("shot.png", ".png", true));
  EXPECT_FALSE(misc::str_suffix("png", ".png", false));
  EXPECT_TRUE(misc::str_suffix("modelFORCED", "forced", false));

  std::string s = "aXbXc";
  misc::string_replace(s, "X", "XX");  // the search goes on after what was inserted
  EXPECT_EQ(s, "aXXbXXc");
  misc::string_replace(s, "", "y");
  EXPECT_EQ(s, "aXXbXXc");

  EXPECT_EQ(s_split("a1b22c", "[0-9]+"), (strings{"a", "b", "c"}));
  EXPECT_TRUE(s_split("abc", "[").empty());
}

// ---- date and time ----------------------------------------------------------------------------------

TEST(MiscTime, SpansAndTexts) {
  misc::date_t d = misc::sec_to_date(31626061);
  EXPECT_EQ(d.y, 1u);
  EXPECT_EQ(d.d, 1u);
  EXPECT_EQ(d.h, 1u);
  EXPECT_EQ(d.m, 1u);
  EXPECT_EQ(d.s, 1u);
  d = misc::sec_to_day(31626061);
  EXPECT_EQ(d.y, 0u);
  EXPECT_EQ(d.d, 366u);
  d = misc::sec_to_hour(31626061);
  EXPECT_EQ(d.d, 0u);
  EXPECT_EQ(d.h, 8785u);
  EXPECT_EQ(d.m, 1u);
  EXPECT_EQ(d.s, 1u);

  struct tm t {};
  t.tm_year = 124;
  t.tm_mon = 1;
  t.tm_mday = 9;
  t.tm_hour = 7;
  t.tm_min = 5;
  t.tm_sec = 3;
  std::string date, time;
  misc::time_fmt(&t, date, time);
  EXPECT_EQ(date, "2024-02-09");
  EXPECT_EQ(time, "07:05:03");

  time_t now = ::time(nullptr);
  misc::time_fmt(&now, date, time);
  EXPECT_EQ(date.size(), 10u);
  EXPECT_EQ(time.size(), 8u);
}

// ---- versions ---------------------------------------------------------------------------------------

TEST(MiscVersion, TextsAndPacking) {
  struct {
    const char* text;
    uint32_t val;
  } parse[] = {
      {"V1.2.3", 0x01020003}, {"v1.03.0034", 0x01030022},
      {"1.2.3", 0},           {"v1.2", 0},
      {"v1.2.3.4", 0},        {"", 0},
      {"vx.y.z", 0},          {"v1..3", 0},
  };
  for (const auto& c : parse) EXPECT_EQ(misc::Version::get_unsigned(c.text), c.val) << c.text;

  EXPECT_EQ(misc::Version::get_string(0x01020003), "V1.02.0003");
  EXPECT_EQ(misc::Version::get_string(0x0A0B1234), "V10.11.4660");
  EXPECT_EQ(misc::Version(0x01030022).get_string(), "V1.03.0034");

  misc::Version v;
  EXPECT_EQ(v.ver_val, 0u);
  v.set(0x101, 0x1FF, 0x12345);  // high bits of each part fall off
  EXPECT_EQ(v.ver_val, 0x01FF2345u);
  EXPECT_EQ(v.minor(), 0xFFu);
  v.set(7u);
  EXPECT_EQ(v.ver_val, 7u);
}

// ---- key files --------------------------------------------------------------------------------------

class KeyFile : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/krax-misc-XXXXXX";
    dir_ = mkdtemp(tmpl);
    file_ = dir_ + "/config.ini";
  }
  void TearDown() override { fsys::remove_all(dir_); }
  void write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
  std::string read_all() {
    std::ifstream f(file_, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string dir_, file_;
};

TEST_F(KeyFile, ReadsTheFirstLineThatBeginsWithTheKey) {
  struct {
    const char* text;
    const char* key;
    const char* want;
  } cases[] = {
      {"  SN   A1B2\n", "SN", "A1B2"},
      {"X 1\n  SN   A1B2", "SN", "A1B2"},     // last line without a line feed
      {"SN \r\n", "SN", "\r"},                // the carriage return stays
      {"SNX 5\nSN 7\n", "SN", "X 5"},         // prefix match: the first line wins, rest after the key
      {"SN 7\n", "SN", "7"},                  // four characters with the line feed
      {"SN\n", "SN", "dflt"},                 // three characters: ignored
      {"SN\tX\n", "SN", "\tX"},               // tabs are not separators
      {"DEV_NAME =KR\n", "DEV_NAME", "=KR"},  // nor is an equals sign
      {"TIME 1\n", "SN", "dflt"},
  };
  for (const auto& c : cases) {
    write(c.text);
    EXPECT_EQ(misc::file_keyPait_read(file_, c.key, "dflt"), c.want) << c.text;
  }
  EXPECT_EQ(misc::file_keyPait_read(dir_ + "/missing", "SN", "dflt"), "dflt");

  // A line longer than one piece is read as several pieces; the key at the start of a later piece counts.
  write(std::string(255, 'x') + "SN 9\n");
  EXPECT_EQ(misc::file_keyPait_read(file_, "SN", "dflt"), "9");
}

TEST_F(KeyFile, ModifyRewritesAddsOrCreates) {
  write("SNX 5\nSN 7\n  SN 8\nTIME 1\n");
  EXPECT_EQ(misc::file_keyPait_modify(file_, "SN", "42", 0), 0);
  EXPECT_EQ(read_all(), "SNX 5\nSN 42\nSN 42\nTIME 1\n");

  EXPECT_EQ(misc::file_keyPait_modify(file_, "BANDWIDTH", "3.6", 0), 0);
  EXPECT_EQ(read_all(), "SNX 5\nSN 42\nSN 42\nTIME 1\n");
  EXPECT_EQ(misc::file_keyPait_modify(file_, "BANDWIDTH", "3.6", 1), 0);
  EXPECT_EQ(misc::file_keyPait_read(file_, "BANDWIDTH", ""), "3.6");

  std::string fresh = dir_ + "/new.ini";
  EXPECT_EQ(misc::file_keyPait_modify(fresh, "SN", "1", 0), 0);
  EXPECT_EQ(misc::file_keyPait_read(fresh, "SN", ""), "1");
  EXPECT_EQ(misc::file_keyPait_modify(dir_ + "/no/such/dir/f.ini", "SN", "1", 1), -5);
}

// ---- child programs ---------------------------------------------------------------------------------

class Process : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/krax-proc-XXXXXX";
    dir_ = mkdtemp(tmpl);
    plat::set_root(dir_ + "/target");
    frpc_ = dir_ + "/frpc";
    fsys::copy_file("/bin/sleep", frpc_);
    fsys::permissions(frpc_, fsys::perms::owner_all);
  }
  void TearDown() override {
    plat::set_runner({});
    fsys::remove_all(dir_);
  }
  std::string commands() {
    std::ifstream f(dir_ + "/target/var/log/commands.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string dir_, frpc_;
};

TEST_F(Process, MissingProgramStartsNothing) {
  int runs = 0;
  plat::set_runner([&runs](const strings&, const plat::run_opts_t&) { return ++runs, 1234; });
  testing::internal::CaptureStderr();
  EXPECT_EQ(misc::process_load(dir_ + "/webserver", {"-p", "web"}), -17);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(runs, 0);
  EXPECT_NE(err.find("]: The executable file to be launched does not exist, \"" + dir_ + "/webserver\"\r\n"),
            std::string::npos)
      << err;
}

TEST_F(Process, StartsWithoutWaitingAndRunnerErrorsReachTheCaller) {
  strings seen;
  bool waited = true;
  plat::set_runner([&](const strings& argv, const plat::run_opts_t& o) {
    seen = argv;
    waited = o.wait;
    return 4321;
  });
  EXPECT_EQ(misc::process_load(frpc_, {"-c", "frpc ini"}), 0);
  EXPECT_EQ(seen, (strings{frpc_, "-c", "frpc ini"}));
  EXPECT_FALSE(waited);

  plat::set_runner([](const strings&, const plat::run_opts_t&) { return -13; });
  testing::internal::CaptureStderr();
  EXPECT_EQ(misc::process_load(frpc_, {}), -13);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("execlp faild"), std::string::npos);
  plat::set_runner({});
  EXPECT_EQ(misc::process_kill("frpc"), 0);  // 4321 was never a real child: nothing to do
}

// Stopping a program signals only the children this program started under that name, never every
// process that happens to carry the name.
TEST_F(Process, KillStopsOnlyOwnChildrenOfThatName) {
  pid_t foreign = 0;
  char arg0[] = "frpc";
  char arg1[] = "30";
  char* argv[] = {arg0, arg1, nullptr};
  ASSERT_EQ(posix_spawn(&foreign, frpc_.c_str(), nullptr, nullptr, argv, environ), 0);

  std::string web = dir_ + "/webserver";
  fsys::copy_file(frpc_, web);
  ASSERT_EQ(misc::process_load(frpc_, {"-c", "a.ini"}), 0);
  ASSERT_EQ(misc::process_load(web, {"-p", "web"}), 0);
  std::string started = commands();
  EXPECT_NE(started.find(frpc_ + " -c a.ini\n"), std::string::npos) << started;

  EXPECT_EQ(misc::process_kill("frpc"), 0);
  EXPECT_EQ(misc::process_kill("frpc"), 0);  // already stopped: nothing more
  std::string log = commands();
  size_t first = log.find("kill -9 ");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("kill -9 ", first + 1), std::string::npos) << "more than one child signalled:\n" << log;

  EXPECT_EQ(kill(foreign, 0), 0) << "a process the program did not start was killed";
  kill(foreign, SIGKILL);
  waitpid(foreign, nullptr, 0);

  EXPECT_EQ(misc::process_kill(dir_ + "/webserver"), 0);
  EXPECT_NE(commands().find("kill -9 ", first + 1), std::string::npos);
  EXPECT_FALSE(misc::process_running("frpc"));
  EXPECT_TRUE(misc::runtime_admin());
}

}  // namespace
}  // namespace test_misc

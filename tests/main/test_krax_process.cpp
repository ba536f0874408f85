// Starts the built program in a temporary directory, as a user would, and looks at what it left there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "parameter/param_storager/parm_app.h"
#include "tests/private_net.h"
#include "tests/python3_run.h"
#include "tests/wait_until.h"

namespace test_krax_process {
namespace {

namespace stdfs = std::filesystem;

// Each started krax binds the remote-control ports: the whole test runs in a network of its own, with a
// portmapper for the VXI-11 client.
const bool in_private_net = test_private_net::enter(true);

std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class KraxProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/krax-run-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { stdfs::remove_all(dir_); }

  // Runs krax with the arguments in dir_ for about the given time after it is up (or, given ready, after
  // its stderr holds that text), then ends it; returns its stderr.
  std::string run_for(std::vector<std::string> args, int ms, const std::string& ready = "]: Work Path: ",
                      const std::function<void(pid_t)>& while_up = nullptr) {
    std::string err_file = dir_ + "/stderr.txt";
    // A second run in one test must not take the first run's log for its own start-up.
    stdfs::remove(err_file);
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(127);
      int fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      std::vector<char*> argv;
      std::string bin = KRAX_BIN;
      argv.push_back(bin.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    // The program is up once it has logged its paths (its end signals are blocked before that); a
    // sanitizer's start-up on a loaded machine can take longer than the time given below.
    const auto until = test_wait::deadline(std::chrono::seconds(30));
    while (read_file(err_file).find(ready) == std::string::npos &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (while_up) while_up(pid);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "krax ended by itself";
    // A termination request ends it cleanly within about one supervision pass once the start-up is
    // through (a sanitizer's start-up on a loaded machine can take seconds).
    kill(pid, SIGTERM);
    const bool done = test_wait::until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000, 50);
    if (!done) {
      ADD_FAILURE() << "krax did not end on SIGTERM";
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    return read_file(err_file);
  }

  std::string dir_;
};

TEST_F(KraxProcess, StartsFromAnyDirectoryAndStaysUp) {
  std::string err = run_for({}, 1500);
  for (const char* d : {"/target/run/media/mmcblk0p4", "/target/run/media/mmcblk0p1/manufacturer",
                        "/target/run/media/mmcblk0p1/app_data"}) {
    EXPECT_TRUE(stdfs::is_directory(dir_ + d)) << d;
  }
  EXPECT_NE(err.find("[WAR][f: depend_service_init(),l:"), std::string::npos) << err;
  EXPECT_NE(err.find("]: webserver execable not exist\r\n"), std::string::npos) << err;
  EXPECT_NE(err.find("]: Work Path: " + dir_ + "; Executable Path: " + dir_ + "\r\n"), std::string::npos) << err;
  EXPECT_NE(err.find("not exist, create it [succeed]!"), std::string::npos) << err;
  EXPECT_EQ(err.find("Startup arg -e"), std::string::npos);
  // No companion was started; whatever else start-up ran was only recorded.
  std::string commands = read_file(dir_ + "/target/var/log/commands.log");
  EXPECT_EQ(commands.find("webserver"), std::string::npos) << commands;
  EXPECT_EQ(commands.find("frpc"), std::string::npos) << commands;
}

// A client that asks for a long answer (a 40001-point trace in 32-bit floats; as text over the websocket, whose
// answers are JSON text) and resets its connection while krax writes it gives that write an error; the signal
// the kernel may raise with it must not end the program. Over each transport a new connection's "*IDN?" is
// answered after it (tests/main/peer_leaves.py is the client).
TEST_F(KraxProcess, APeerThatLeftMidAnswerDoesNotEndIt) {
  for (const char* transport : {"tcp", "vxi11", "websocket"}) {
    SCOPED_TRACE(transport);
    std::string out;
    int rc = -1;
    run_for({}, 0, "]: Work Path: ", [&](pid_t) {
      rc = test_python3::run({KRAX_SOURCE_DIR "/tests/main/peer_leaves.py", transport}, &out);
    });
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out.rfind("ORVELDYNE,", 0), 0u) << out;
  }
}

// A fresh directory starts from the factory default, Chinese: its pack is selected and checked clean.
TEST_F(KraxProcess, StoredLanguageIsSelectedAndChecked) {
  std::string err = run_for({}, 200, "Language <Chinese> Check");
  EXPECT_NE(err.find("[INF][f: lg_check(),l:"), std::string::npos) << err;
  EXPECT_NE(err.find("]: Language <Chinese> Check\r\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("]: L["), std::string::npos) << err;
}

// The first run writes the parameter file; the language stored in it is selected at the next start, and
// every module of that pack has the English shape.
TEST_F(KraxProcess, StoredGermanAndChineseCheckClean) {
  run_for({}, 200, "Language <Chinese> Check");
  const std::string param = dir_ + "/krax.param";
  ASSERT_TRUE(stdfs::exists(param));
  ASSERT_GE(stdfs::file_size(param), sizeof(parm_app_t));
  struct row_t {
    char lg;
    const char* check;
  };
  for (const row_t& r : {row_t{2, "]: Language <German> Check\r\n"}, row_t{0, "]: Language <Chinese> Check\r\n"}}) {
    {
      std::fstream f(param, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(offsetof(parm_app_t, sys) + offsetof(parm_sys_t, language));
      f.put(r.lg);
      ASSERT_TRUE(f.good());
    }
    std::string err = run_for({}, 200, "Language <");
    EXPECT_NE(err.find(r.check), std::string::npos) << err;
    EXPECT_EQ(err.find("]: L["), std::string::npos) << err;
  }
}

// An English start checks no other language's pack (the splash's stand-in language is not checked).
TEST_F(KraxProcess, AnEnglishStartLogsNoLanguageCheck) {
  // Logged by the desktop's panels, which the GUI thread builds after it set the stored language.
  const std::string panels = "]: Load button image failed, use default, 0";
  std::string err = run_for({}, 200, panels);
  const std::string param = dir_ + "/krax.param";
  ASSERT_GE(stdfs::file_size(param), sizeof(parm_app_t));
  {
    std::fstream f(param, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offsetof(parm_app_t, sys) + offsetof(parm_sys_t, language));
    f.put(char(1));
    ASSERT_TRUE(f.good());
  }
  err = run_for({}, 200, panels);
  ASSERT_NE(err.find(panels), std::string::npos) << err;
  EXPECT_EQ(err.find("Language <"), std::string::npos) << err;
}

TEST_F(KraxProcess, DashEIsLoggedAndAnUnknownOptionOnlyComplained) {
  std::string err = run_for({"-e", "-q"}, 800);
  EXPECT_NE(err.find("[INF][f: argument_parse(),l:"), std::string::npos) << err;
  EXPECT_NE(err.find("]: Startup arg -e: reset meas paramater\r\n"), std::string::npos) << err;
  EXPECT_NE(err.find("invalid option"), std::string::npos) << err;
}

TEST_F(KraxProcess, CompanionsAreRecordedWhenPresentAndNeverRun) {
  std::ofstream(dir_ + "/webserver") << "#!/bin/sh\ntouch " << dir_ << "/ran\n";
  stdfs::permissions(dir_ + "/webserver", stdfs::perms::owner_all);
  stdfs::create_directories(dir_ + "/target/home/root/resource/web");
  std::string err = run_for({}, 800);
  EXPECT_EQ(err.find("webserver execable not exist"), std::string::npos) << err;
  // The reverse-proxy client is not there: its warning, and only the web server is recorded.
  EXPECT_NE(err.find("]: frpc execable not exist, \"" + dir_ + "/frpc\"\r\n"), std::string::npos) << err;
  std::string commands = read_file(dir_ + "/target/var/log/commands.log");
  EXPECT_EQ(commands.rfind(dir_ + "/webserver -p " + dir_ + "/target/home/root/resource/web\n", 0), 0u) << commands;
  EXPECT_EQ(commands.find("frpc"), std::string::npos) << commands;
  EXPECT_FALSE(stdfs::exists(dir_ + "/ran"));
}

}  // namespace
}  // namespace test_krax_process

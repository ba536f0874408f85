// The built program's desktop driven through a front-panel stand-in: screenshots in each picture format,
// on the local disk and on a plugged USB disk, and the power key ending the program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "parameter/param_storager/parm_app.h"
#include "tests/python3_run.h"

namespace {

namespace stdfs = std::filesystem;
using clk = std::chrono::steady_clock;

std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class KraxDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/krax-desk-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    stdfs::remove_all(dir_);
  }

  void start() {
    std::string err_file = dir_ + "/stderr.txt";
    stdfs::remove(err_file);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(127);
      int fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      std::string bin = KRAX_BIN;
      char* argv[] = {bin.data(), nullptr};
      execv(bin.c_str(), argv);
      _exit(127);
    }
    ASSERT_TRUE(wait_for([&] { return read_file(err_file).find("startup ui thread") != std::string::npos; }, 60000));
  }
  // Ends the program with a termination request; its exit status.
  int stop() {
    kill(pid_, SIGTERM);
    return wait_exit(30000);
  }
  int wait_exit(int ms) {
    int status = -1;
    bool done = wait_for([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
    if (!done) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status;
  }
  template <typename F>
  static bool wait_for(F cond, int ms) {
    auto until = clk::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
      if (clk::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  // Stores the picture format and the power-off confirmation in the parameter file of an earlier run.
  void settings(uint8_t pic_fmt, uint8_t confirm) {
    std::fstream f(dir_ + "/krax.param", std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.good());
    f.seekp(offsetof(parm_app_t, sys) + offsetof(parm_sys_t, pic_fmt));
    f.put((char)pic_fmt);
    f.seekp(offsetof(parm_app_t, sys) + offsetof(parm_sys_t, power_off_confirm));
    f.put((char)confirm);
    ASSERT_TRUE(f.good());
  }
  // A front panel stand-in: described first, then its event file appears.
  std::string panel() {
    std::string in = dir_ + "/target/dev/input";
    stdfs::create_directories(in);
    std::ofstream(in + "/.event7.desc") << "name: tca8418\nevbits: 03 00 00 00\n";
    std::ofstream(in + "/event7").flush();
    return in + "/event7";
  }
  static void key(const std::string& dev, uint16_t code, int value) {
    struct input_event ev[2] = {};
    ev[0].type = EV_KEY;
    ev[0].code = code;
    ev[0].value = value;
    ev[1].type = EV_SYN;
    std::ofstream(dev, std::ios::app | std::ios::binary).write(reinterpret_cast<const char*>(ev), sizeof(ev));
  }
  // Files below root/<model>/screenshot.
  static std::vector<std::string> shots(const std::string& root) {
    std::vector<std::string> v;
    std::error_code ec;
    for (auto& m : stdfs::directory_iterator(root, ec)) {
      for (auto& f : stdfs::directory_iterator(m.path() / "screenshot", ec)) v.push_back(f.path().string());
    }
    return v;
  }
  // Holds the save key until a picture appears below root (the first presses may meet the mode's loading).
  std::string long_press_shot(const std::string& dev, const std::string& root) {
    for (int tries = 0; tries < 8; tries++) {
      key(dev, KEY_ASPECT_RATIO, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1600));
      key(dev, KEY_ASPECT_RATIO, 0);
      if (wait_for([&] { return !shots(root).empty(); }, 4000)) {
        std::string f = shots(root)[0];
        // The file appears before the worker has written all of it: wait until it decodes whole.
        wait_for([&] { return pil(f).find(" 1280 848 ") != std::string::npos; }, 15000);
        return f;
      }
    }
    return "";
  }
  static std::string pil(const std::string& file) {
    return test_python3::output({"-c",
                                 "import sys; from PIL import Image, ImageStat; im=Image.open(sys.argv[1]);"
                                 " im.load(); g=im.convert('L'); print(im.format, im.size[0], im.size[1],"
                                 " int(ImageStat.Stat(g.crop((0,0,im.size[0],48))).mean[0]))",
                                 file});
  }

  std::string dir_;
  pid_t pid_ = -1;
};

TEST_F(KraxDesktop, ScreenshotsInEachFormatThenThePowerKey) {
  start();
  ASSERT_EQ(stop(), 0);
  const std::string local = dir_ + "/target/run/media/mmcblk0p4";

  // Factory format BMP, then JPEG: one picture each on the local disk.
  struct {
    uint8_t fmt;
    const char* ext;
  } rows[] = {{0, ".bmp"}, {2, ".jpg"}};
  for (auto& r : rows) {
    stdfs::remove_all(local);
    settings(r.fmt, 0);
    start();
    std::string f = long_press_shot(panel(), local);
    ASSERT_FALSE(f.empty()) << r.ext;
    EXPECT_EQ(stdfs::path(f).extension(), r.ext);
    std::string out = pil(f);
    EXPECT_NE(out.find(" 1280 848 "), std::string::npos) << out;
    if (r.fmt == 0) EXPECT_EQ(stdfs::file_size(f), 4341814u);
    ASSERT_EQ(stop(), 0);
  }

  // PNG with the white title strip; a plugged USB disk takes the next picture; the power key ends the
  // program at once (confirmation off) through the recorded "/sbin/poweroff", syncing in process.
  stdfs::remove_all(local);
  settings(1, 0);
  start();
  std::string dev = panel();
  std::string f = long_press_shot(dev, local);
  ASSERT_FALSE(f.empty());
  std::string out = pil(f);
  int w = 0, h = 0, top = 0;
  char fmt[16] = {};
  ASSERT_EQ(sscanf(out.c_str(), "%15s %d %d %d", fmt, &w, &h, &top), 4) << out;
  EXPECT_STREQ(fmt, "PNG");
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 848);
  EXPECT_GT(top, 200);

  std::ofstream(dir_ + "/target/dev/sda1") << std::string(4096, '\0');
  stdfs::create_directories(dir_ + "/target/run/media/sda1");
  // The presses are repeated until the disk has been noticed and takes the picture.
  std::string usb = long_press_shot(dev, dir_ + "/target/run/media/sda1");
  EXPECT_FALSE(usb.empty());

  key(dev, KEY_PAUSE, 1);
  key(dev, KEY_PAUSE, 0);
  EXPECT_EQ(wait_exit(30000), 0);
  std::string commands = read_file(dir_ + "/target/var/log/commands.log");
  EXPECT_NE(commands.find("/sbin/poweroff\n"), std::string::npos) << commands;
  EXPECT_EQ(commands.find("sync"), std::string::npos) << commands;
}

}  // namespace

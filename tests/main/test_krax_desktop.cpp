// The built program's desktop driven through a front-panel stand-in: screenshots in each picture format,
// on the local disk and on a plugged USB disk, the power key ending the program, and the SA chart of the
// opened mode showing a scene's tone in its column; in RTSA, the density view chosen with the panel keys; in
// EMI, the page keys, a single scan's enable rules and a touch through the websocket picture service.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lvgl.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/param_storager/parm_app.h"
#include "tests/private_net.h"
#include "tests/python3_run.h"
#include "tests/wait_until.h"

namespace test_krax_desktop {
namespace {

namespace stdfs = std::filesystem;
using clk = std::chrono::steady_clock;

// Each started krax binds the remote-control ports: the whole test runs in a network of its own.
const bool in_private_net = test_private_net::enter(false);

std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The trace finder that reads a screenshot (defined below the fixture).
extern const char* const kTraceScript;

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
    ASSERT_TRUE(test_wait::until([&] { return read_file(err_file).find("startup ui thread") != std::string::npos; }, 60000));
  }
  // Ends the program with a termination request; its exit status.
  int stop() {
    kill(pid_, SIGTERM);
    return wait_exit(30000);
  }
  int wait_exit(int ms) {
    int status = -1;
    bool done = test_wait::until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
    if (!done) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status;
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
  // Stores the mode to open at start-up, and the RTSA measurement, as settings() stores its fields; the
  // start-up then keeps the last state (power-on choice 1) instead of the defaults.
  void stored_mode(uint8_t mode, uint8_t rtsa_meas) {
    std::fstream f(dir_ + "/krax.param", std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.good());
    f.seekp(offsetof(parm_app_t, sys) + offsetof(parm_sys_t, power_on));
    f.put(char(1));
    f.seekp(offsetof(parm_app_t, mode));
    f.put((char)mode);
    f.seekp(offsetof(parm_app_t, parm_RTSA) + offsetof(rtsa_record_t, meas) + offsetof(parm_rtsa_meas_t, base) +
            offsetof(parm_meas_t, meas_opt));
    f.put((char)rtsa_meas);
    ASSERT_TRUE(f.good());
  }
  // A front panel stand-in: described first, then its event file appears; returned once the program holds
  // it open (empty when it never does).
  std::string panel() {
    std::string in = dir_ + "/target/dev/input";
    stdfs::create_directories(in);
    std::ofstream(in + "/.event7.desc") << "name: tca8418\nevbits: 03 00 00 00\n";
    std::ofstream(in + "/event7").flush();
    const std::string dev = in + "/event7";
    if (!test_wait::until([&] { return holds_open(dev); }, 30000)) {
      ADD_FAILURE() << "the program never took the panel " << dev;
      return "";
    }
    return dev;
  }
  // Whether the program has the file open.
  bool holds_open(const std::string& file) const {
    std::error_code ec;
    for (auto& fd : stdfs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
      if (stdfs::read_symlink(fd.path(), ec) == file) return true;
    }
    return false;
  }
  // Whether one of the program's inotify descriptors watches the folder (its fdinfo names the inode).
  bool watches(const std::string& folder) const {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    char ino[32];
    snprintf(ino, sizeof ino, "ino:%lx ", (unsigned long)st.st_ino);
    const std::string proc = "/proc/" + std::to_string(pid_);
    std::error_code ec;
    for (auto& fd : stdfs::directory_iterator(proc + "/fd", ec)) {
      if (stdfs::read_symlink(fd.path(), ec) != "anon_inode:inotify") continue;
      if (read_file(proc + "/fdinfo/" + fd.path().filename().string()).find(ino) != std::string::npos) return true;
    }
    return false;
  }
  // Keys are dropped while a progress dialog holds the keypad (the mode's loading; a screenshot's, for a
  // second after its file is written): a key the instrument does not have (148, passed on unchanged) is
  // pressed until the desktop logs it once more, so the panel is live.
  void wait_panel_live(const std::string& dev) {
    const std::string err_file = dir_ + "/stderr.txt";
    auto logged = [&] {
      const std::string err = read_file(err_file), line = "do none on key: 148";
      size_t n = 0;
      for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) n++;
      return n;
    };
    const size_t before = logged();
    ASSERT_TRUE(test_wait::until(
        [&] {
          key(dev, 148, 1);
          key(dev, 148, 0);
          return test_wait::until([&] { return logged() > before; }, 500);
        },
        120000));
  }
  // Stores one second of scan time for every EMI range: a scan slow enough for the receiver's filters to
  // settle at every point. With all_ranges every range is enabled too (the table keeps what fits the point
  // budget), so that a scan lasts several paced frames.
  void slow_emi_scan(bool all_ranges = false) {
    std::fstream f(dir_ + "/krax.param", std::ios::in | std::ios::out | std::ios::binary);
    const size_t table = offsetof(parm_app_t, parm_EMI) + offsetof(emi_record_t, meas) +
                         offsetof(parm_meas_emi_t, emi) + offsetof(parm_emi_meas_set_t, scan);
    for (size_t i = 0; i < EMI_RANGE_NUM; i++) {
      const double t = 1.0;
      f.seekp(std::streamoff(table + i * sizeof(scan_range_data_t) + offsetof(scan_range_data_t, scanTimes)));
      f.write(reinterpret_cast<const char*>(&t), sizeof t);
      f.seekp(std::streamoff(table + i * sizeof(scan_range_data_t) + offsetof(scan_range_data_t, scanTimesMode)));
      f.put(char(0));
      if (all_ranges) {
        f.seekp(std::streamoff(table + i * sizeof(scan_range_data_t) + offsetof(scan_range_data_t, rangeEnable)));
        f.put(char(1));
      }
    }
    ASSERT_TRUE(f.good());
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
  // The pictures below root; one being written has a hidden name of its own until it is whole.
  static std::vector<std::string> shots(const std::string& root) {
    std::vector<std::string> v;
    std::error_code ec;
    for (auto& m : stdfs::directory_iterator(root, ec)) {
      for (auto& f : stdfs::directory_iterator(m.path() / "screenshot", ec))
        if (f.path().filename().string()[0] != '.') v.push_back(f.path().string());
    }
    return v;
  }
  // Holds the save key until a picture appears below root, or for 1.6 s (stretched by the suite's scale)
  // at most: a long press takes it while the key is held. The first presses may meet the mode's loading.
  std::string long_press_shot(const std::string& dev, const std::string& root) {
    for (int tries = 0; tries < 8; tries++) {
      // Keys pressed before the program takes them (while it starts, or while a screenshot's progress
      // dialog holds the keypad) are dropped: the press waits until the panel's keys arrive.
      wait_panel_live(dev);
      key(dev, KEY_ASPECT_RATIO, 1);
      (void)test_wait::until([&] { return !shots(root).empty(); }, 1600);
      key(dev, KEY_ASPECT_RATIO, 0);
      if (test_wait::until([&] { return !shots(root).empty(); }, 4000)) {
        std::string f = shots(root)[0];
        // The file appears before the worker has written all of it: wait until it decodes whole.
        test_wait::until([&] { return pil(f).find(" 1280 848 ") != std::string::npos; }, 15000);
        return f;
      }
    }
    return "";
  }
  // Held save key pictures until one shows trace 1 across the whole plot (the first may show the chart
  // before any result); then trace 1's highest point stands in the tone's column, in the upper half. With
  // moved, pictures are taken until the highest point stands there (the first ones may show the trace
  // from before a change of the scene).
  void expect_tone_peak(const std::string& dev, const std::string& local, double f0, double f1, double tone,
                        bool moved = false) {
    char trace[8], grid[8];
    snprintf(trace, sizeof trace, "%06x", lv_color_to32(lv_palette_main(LV_PALETTE_YELLOW)) & 0xFFFFFFu);
    snprintf(grid, sizeof grid, "%06x", lv_color_to32(lv_palette_darken(LV_PALETTE_GREY, 1)) & 0xFFFFFFu);
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0, top_col = -1, top_row = -1, covered = 0;
    // The column of the plot x1..x2 that holds the tone's frequency; the peak's first pixel may stand one
    // column either side.
    auto column = [&](int a, int b) { return a + int(std::floor((tone - f0) * (b - a + 1) / (f1 - f0))); };
    std::string out;
    const auto until = test_wait::deadline(std::chrono::seconds(180));
    while (clk::now() < until) {
      const std::string f = long_press_shot(dev, local);
      ASSERT_FALSE(f.empty());
      out = test_python3::output({"-c", kTraceScript, f, trace, grid});
      const bool found = sscanf(out.c_str(), "%d %d %d %d %d %d %d", &x1, &x2, &y1, &y2, &top_col, &top_row,
                                &covered) == 7;
      stdfs::remove(f);
      if (found && covered > (x2 - x1) * 9 / 10 && (!moved || std::fabs(top_col - column(x1, x2)) <= 1)) break;
      covered = 0;
    }
    ASSERT_GT(covered, (x2 - x1) * 9 / 10) << "no whole trace on the screen: " << out;
    EXPECT_NEAR(top_col, column(x1, x2), 1) << out;
    EXPECT_LT(top_row, y1 + (y2 - y1) / 2) << "the -20 dBm tone stands in the upper half: " << out;
  }

  static std::string pil(const std::string& file) {
    return test_python3::output({"-c",
                                 "import sys; from PIL import Image, ImageStat; im=Image.open(sys.argv[1]);"
                                 " im.load(); g=im.convert('L'); print(im.format, im.size[0], im.size[1],"
                                 " int(ImageStat.Stat(g.crop((0,0,im.size[0],48))).mean[0]))",
                                 file});
  }

  // The persistent block the program stored.
  parm_app_t stored() {
    parm_app_t app{};
    std::ifstream f(dir_ + "/krax.param", std::ios::binary);
    f.read(reinterpret_cast<char*>(&app), sizeof app);
    EXPECT_TRUE(f.good());
    return app;
  }

  std::string dir_;
  pid_t pid_ = -1;
};

// Finds the chart's wave panel in a screenshot by its grid (its outer lines are the panel's edges: the top
// line is the longest straight run of the grid colour on the screen) and, inside it, the topmost pixel of
// the trace colour. Prints "x1 x2 y1 y2 top_col top_row covered": covered is the number of panel columns holding
// the trace colour (a whole sweep covers nearly all); "none" when no grid is found. Colours after the grid's
// are lines that may cross the grid's top line.
const char* const kTraceScript = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
w, h = im.size
px = list(im.getdata())
def rgb(v):
    v = int(v, 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255)
trace, grid = rgb(sys.argv[2]), rgb(sys.argv[3])
# Further colours of lines that may cross the grid's top line (they count as grid there).
crossing = [rgb(v) for v in sys.argv[4:]]
runs = []
for y in range(h):
    best, start, cur = (0, 0), 0, 0
    for x in range(w):
        if px[y * w + x] == grid or px[y * w + x] in crossing:
            if cur == 0:
                start = x
            cur += 1
            if cur > best[0]:
                best = (cur, start)
        else:
            cur = 0
    runs.append(best)
longest = max(r[0] for r in runs)
if longest < w // 3:
    print('none')
    sys.exit(0)
full = [y for y in range(h) if runs[y][0] == longest]
x1 = runs[full[0]][1]
x2 = x1 + longest - 1
y1 = full[0]
# The outer vertical lines run down to the bottom edge, crossed only by the trace.
y2 = y1
for x in (x1, x2):
    y = y1
    while y + 1 < h and px[(y + 1) * w + x] in (grid, trace):
        y += 1
    y2 = max(y2, y)
top_col, top_row, cols = -1, -1, set()
for y in range(y1, y2 + 1):
    for x in range(x1, x2 + 1):
        if px[y * w + x] == trace:
            if top_col < 0:
                top_col, top_row = x, y
            cols.add(x)
print(x1, x2, y1, y2, top_col, top_row, len(cols))
)";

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
    if (r.fmt == 0) {
      EXPECT_EQ(stdfs::file_size(f), 4341814u);
    }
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

  // The screenshot's progress dialog holds the keypad until a second after the file is written, and a key
  // pressed meanwhile is dropped: the power key is pressed, once the panel's keys arrive again, until the
  // program ends.
  int code = -1;
  for (int i = 0; i < 10 && code == -1; i++) {
    wait_panel_live(dev);
    key(dev, KEY_PAUSE, 1);
    key(dev, KEY_PAUSE, 0);
    code = wait_exit(3000);
  }
  EXPECT_EQ(code, 0);
  std::string commands = read_file(dir_ + "/target/var/log/commands.log");
  EXPECT_NE(commands.find("/sbin/poweroff\n"), std::string::npos) << commands;
  EXPECT_EQ(commands.find("sync"), std::string::npos) << commands;
}

// A front panel plugged after start-up, once the program watches its input folder (which no one made
// before it), is taken: its power key ends the program.
TEST_F(KraxDesktop, PanelAddedAfterStartUpIsTaken) {
  start();
  ASSERT_EQ(stop(), 0);
  settings(1, 0);
  stdfs::remove_all(dir_ + "/target/dev/input");
  start();
  ASSERT_TRUE(test_wait::until([&] { return watches(dir_ + "/target/dev/input"); }, 60000));
  const std::string dev = panel();
  ASSERT_FALSE(dev.empty());
  // Presses during the mode's loading may be dropped: pressed, once the panel's keys arrive, until the
  // program ends.
  int code = -1;
  for (int i = 0; i < 10 && code == -1; i++) {
    wait_panel_live(dev);
    key(dev, KEY_PAUSE, 1);
    key(dev, KEY_PAUSE, 0);
    code = wait_exit(3000);
  }
  EXPECT_EQ(code, 0);
}

// The program with its stored settings, a tone in the scene at a quarter of the default span and picture
// format PNG: a screenshot taken with the held save key shows trace 1's peak in the tone's column.
TEST_F(KraxDesktop, ScreenshotShowsTheSceneToneInItsColumn) {
  start();
  ASSERT_EQ(stop(), 0);
  const parm_app_t app = stored();
  ASSERT_EQ(app.mode, SA);
  const double f0 = rec(app.parm_SA).freq.base.start, f1 = rec(app.parm_SA).freq.base.stop;
  ASSERT_GT(f1, f0);
  const double tone = f0 + (f1 - f0) / 4;
  stdfs::create_directories(dir_ + "/target/sim");
  std::ofstream(dir_ + "/target/sim/scene.json")
      << R"({"noise_dbm_hz": -150, "signals": [{"type": "cw", "level": -20, "freq": )" << std::to_string(tone)
      << "}]}";
  settings(1, 0);
  start();
  const std::string dev = panel();
  const std::string local = dir_ + "/target/run/media/mmcblk0p4";

  expect_tone_peak(dev, local, f0, f1, tone);
  if (HasFatalFailure()) return;
  ASSERT_EQ(stop(), 0);
}

// The program stored in RTSA (spectrum view), a tone at a quarter of the default span over a noise floor
// inside the plot (so a whole frame shows): the held save key's picture shows trace 1's peak in the tone's
// column of the spectrum view; the scene changed while the mode runs (the tone moved to three quarters),
// the pictures that follow show it there.
TEST_F(KraxDesktop, RtsaScreenshotShowsTheSceneToneInTheSpectrumView) {
  start();
  ASSERT_EQ(stop(), 0);
  const parm_app_t app = stored();
  const double f0 = rec(app.parm_RTSA).freq.base.start, f1 = rec(app.parm_RTSA).freq.base.stop;
  ASSERT_GT(f1, f0);
  const double tone = f0 + (f1 - f0) / 4;
  stdfs::create_directories(dir_ + "/target/sim");
  std::ofstream(dir_ + "/target/sim/scene.json")
      << R"({"noise_dbm_hz": -120, "reference": false, "signals": [{"type": "cw", "level": -20, "freq": )"
      << std::to_string(tone) << "}]}";
  settings(1, 0);
  stored_mode(RTSA, 0);
  start();
  const std::string dev = panel();
  const std::string local = dir_ + "/target/run/media/mmcblk0p4";

  expect_tone_peak(dev, local, f0, f1, tone);
  if (HasFatalFailure()) return;
  const double moved = f0 + (f1 - f0) * 3 / 4;
  // The new scene is written beside the file and moved over it, so the program never reads half of it.
  std::ofstream(dir_ + "/target/sim/scene.json.new")
      << R"({"noise_dbm_hz": -120, "reference": false, "signals": [{"type": "cw", "level": -20, "freq": )"
      << std::to_string(moved) << "}]}";
  stdfs::rename(dir_ + "/target/sim/scene.json.new", dir_ + "/target/sim/scene.json");
  expect_tone_peak(dev, local, f0, f1, moved, true);
  if (HasFatalFailure()) return;
  ASSERT_EQ(stop(), 0);
  EXPECT_EQ(stored().mode, RTSA);
}

// In a density picture: the topmost pixel of a palette colour (a saturated one: grid, trace and texts are
// grey or white; the spectrum view's trace colour, given, does not count) within two columns of column c
// inside the plot x1..x2, y1..y2, and the number of palette pixels two columns either side of c - d and
// c + d within three rows of it. Prints "row away", or "none" when the tone's column holds no palette pixel.
const char* const kDensityScript = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
x1, x2, y1, y2, c, d = (int(v) for v in sys.argv[2:8])
t = int(sys.argv[8], 16)
trace = ((t >> 16) & 255, (t >> 8) & 255, t & 255)
def palette(x, y):
    p = im.getpixel((x, y))
    return max(p) - min(p) > 60 and p != trace
top = -1
for y in range(y1 + 1, y2):
    if any(palette(x, y) for x in range(max(x1 + 1, c - 2), min(x2, c + 3))):
        top = y
        break
if top < 0:
    print('none')
    sys.exit(0)
away = 0
for cc in (c - d, c + d):
    for x in range(max(x1 + 1, cc - 2), min(x2, cc + 3)):
        for y in range(max(y1 + 1, top - 3), min(y2, top + 4)):
            away += palette(x, y)
print(top, away)
)";

// The program stored in RTSA (spectrum view) with the scene's tone: the Meas page key, then Page Down
// (the focus from the page list to the page's view matrix), Down (from "Normal" to "Density") and Enter
// turn the screen into the density view, whose held save key's picture shows palette colours in the
// tone's column and none a tenth of the span away at the tone's height.
TEST_F(KraxDesktop, RtsaMeasKeysChooseTheDensityView) {
  start();
  ASSERT_EQ(stop(), 0);
  const parm_app_t app = stored();
  const double f0 = rec(app.parm_RTSA).freq.base.start, f1 = rec(app.parm_RTSA).freq.base.stop;
  ASSERT_GT(f1, f0);
  const double tone = f0 + (f1 - f0) / 4;
  stdfs::create_directories(dir_ + "/target/sim");
  std::ofstream(dir_ + "/target/sim/scene.json")
      << R"({"noise_dbm_hz": -120, "reference": false, "signals": [{"type": "cw", "level": -20, "freq": )"
      << std::to_string(tone) << "}]}";
  settings(1, 0);
  stored_mode(RTSA, 0);
  start();
  const std::string dev = panel();
  const std::string local = dir_ + "/target/run/media/mmcblk0p4";
  wait_panel_live(dev);
  if (HasFatalFailure()) return;
  const std::string err_file = dir_ + "/stderr.txt";
  for (uint16_t k : {KEY_F8, KEY_PAGEDOWN, KEY_DOWN, KEY_ENTER}) {
    key(dev, k, 1);
    key(dev, k, 0);
  }

  char trace[8], grid[8];
  snprintf(trace, sizeof trace, "%06x", lv_color_to32(lv_palette_main(LV_PALETTE_YELLOW)) & 0xFFFFFFu);
  snprintf(grid, sizeof grid, "%06x", lv_color_to32(lv_palette_darken(LV_PALETTE_GREY, 1)) & 0xFFFFFFu);
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0, top_col = 0, top_row = 0, covered = 0, row = -1, away = -1;
  std::string out;
  const auto until = test_wait::deadline(std::chrono::seconds(60));
  while (clk::now() < until) {
    const std::string f = long_press_shot(dev, local);
    ASSERT_FALSE(f.empty()) << "after " << out;
    // The density plot's grid has the grid colour, as the spectrum view's: its edges bound the plot.
    out = test_python3::output({"-c", kTraceScript, f, "ffffff", grid});
    if (sscanf(out.c_str(), "%d %d %d %d %d %d %d", &x1, &x2, &y1, &y2, &top_col, &top_row, &covered) == 7) {
      const int w = x2 - x1 + 1;
      const int want = x1 + int(std::ceil((tone - f0) * w / (f1 - f0)));
      out = test_python3::output({"-c", kDensityScript, f, std::to_string(x1), std::to_string(x2), std::to_string(y1),
                                  std::to_string(y2), std::to_string(want), std::to_string(w / 10), trace});
      if (sscanf(out.c_str(), "%d %d", &row, &away) == 2) break;
    }
    stdfs::remove(f);
  }
  const bool focused = read_file(err_file).find("density focuse") != std::string::npos;
  ASSERT_GE(row, 0) << "no palette colour in the tone's column: " << out
                    << (focused ? "" : " (the view never changed)");
  EXPECT_EQ(away, 0) << out;
  EXPECT_LT(row, y1 + (y2 - y1) / 2) << "the -20 dBm tone stands in the upper half: " << out;
  ASSERT_EQ(stop(), 0);
  const parm_app_t after = stored();
  EXPECT_EQ(rec(after.parm_RTSA).meas.base.meas_opt, 1) << "the stored view is Density";
}

// The first screen row below the title strip holding two runs of more than 200 pixels of the title-row colour
// side by side from the screen's left edge (the folder tree's and the file list's title rows; the menu
// panel's items on the right have that colour too, but begin far from the left edge): "row left right" (the
// runs' lengths), or "none".
const char* const kTitleRowsScript = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
w, h = im.size
v = int(sys.argv[2], 16)
c = ((v >> 16) & 255, (v >> 8) & 255, v & 255)
px = im.load()
for y in range(48, h):
    runs, cur = [], 0
    for x in range(w + 1):
        if x < w and px[x, y] == c:
            cur += 1
        else:
            if cur > 200:
                runs.append((x - cur, cur))
            cur = 0
    # From the left edge, the second right after the first, past the columns' gap.
    if len(runs) >= 2 and runs[0][0] <= 16 and runs[1][0] - (runs[0][0] + runs[0][1]) <= 16:
        print(y, runs[0][1], runs[1][1])
        sys.exit(0)
print("none")
)";

// The file-manager key opens the file manager in place of the chart: a held save key's picture shows the
// folder tree's and the file list's title rows side by side in the main panel's 3:7 columns; the key again
// closes it and the next picture shows the chart's grid.
TEST_F(KraxDesktop, FileManagerKeyShowsTreeAndListThenTheChart) {
  start();
  ASSERT_EQ(stop(), 0);
  settings(1, 0);
  start();
  const std::string dev = panel();
  ASSERT_FALSE(dev.empty());
  const std::string local = dir_ + "/target/run/media/mmcblk0p4";
  char bg[8], grid[8], trace[8];
  snprintf(bg, sizeof bg, "%06x", lv_color_to32(lv_palette_darken(LV_PALETTE_GREY, 4)) & 0xFFFFFFu);
  snprintf(grid, sizeof grid, "%06x", lv_color_to32(lv_palette_darken(LV_PALETTE_GREY, 1)) & 0xFFFFFFu);
  snprintf(trace, sizeof trace, "%06x", lv_color_to32(lv_palette_main(LV_PALETTE_YELLOW)) & 0xFFFFFFu);
  int row = 0, left = 0, right = 0;
  std::string out;
  // A key pressed while a progress dialog holds the keypad is dropped (the mode's loading; a picture's, for
  // a second after its file is written): each press waits until the panel is live, and the key is pressed
  // again while no picture shows the manager.
  for (int tries = 0; tries < 6; tries++) {
    wait_panel_live(dev);
    if (HasFatalFailure()) return;
    key(dev, KEY_SETUP, 1);
    key(dev, KEY_SETUP, 0);
    const std::string f = long_press_shot(dev, local);
    ASSERT_FALSE(f.empty());
    out = test_python3::output({"-c", kTitleRowsScript, f, bg});
    stdfs::remove(f);
    if (sscanf(out.c_str(), "%d %d %d", &row, &left, &right) == 3) break;
  }
  ASSERT_GT(left, 0) << "no tree and list title rows: " << out;
  const double ratio = double(left) / double(right);
  EXPECT_NEAR(ratio, 3.0 / 7.0, 0.05) << out;

  // Again once the screenshot's dialog has let the keypad go, and again while a picture still shows the
  // manager.
  for (int tries = 0; tries < 6; tries++) {
    wait_panel_live(dev);
    if (HasFatalFailure()) return;
    key(dev, KEY_SETUP, 1);
    key(dev, KEY_SETUP, 0);
    const std::string f = long_press_shot(dev, local);
    ASSERT_FALSE(f.empty());
    out = test_python3::output({"-c", kTitleRowsScript, f, bg});
    if (out.substr(0, 4) == "none") {
      out = test_python3::output({"-c", kTraceScript, f, trace, grid});
      break;
    }
    stdfs::remove(f);
  }
  EXPECT_EQ(out.find("none"), std::string::npos) << "no chart grid: " << out;
  ASSERT_EQ(stop(), 0);
}

}  // namespace

namespace {

// The program stored in EMI with a -30 dBm tone at 100 MHz: the single-scan key runs a scan over the
// default 30 MHz .. 1 GHz, and the held save key's picture shows trace 1's peak in the tone's column of
// the logarithmic axis.
TEST_F(KraxDesktop, EmiSingleScanShowsTheSceneToneOnTheLogAxis) {
  start();
  ASSERT_EQ(stop(), 0);
  const parm_app_t app = stored();
  const double f0 = rec(app.parm_EMI).freq.base.start, f1 = rec(app.parm_EMI).freq.base.stop;
  ASSERT_DOUBLE_EQ(f0, 30e6);
  ASSERT_DOUBLE_EQ(f1, 1e9);
  ASSERT_FALSE(rec(app.parm_EMI).freq.base.XBar);
  const double tone = 100e6;
  stdfs::create_directories(dir_ + "/target/sim");
  std::ofstream(dir_ + "/target/sim/scene.json")
      << R"({"noise_dbm_hz": -120, "reference": false, "signals": [{"type": "cw", "level": -30, "freq": )"
      << std::to_string(tone) << "}]}";
  settings(1, 0);
  stored_mode(EMI, 0);
  slow_emi_scan();
  start();
  const std::string dev = panel();
  const std::string local = dir_ + "/target/run/media/mmcblk0p4";

  char trace[8], grid[8], meter[8];
  snprintf(trace, sizeof trace, "%06x", lv_color_to32(lv_palette_main(LV_PALETTE_YELLOW)) & 0xFFFFFFu);
  snprintf(grid, sizeof grid, "%06x", lv_color_to32(lv_palette_darken(LV_PALETTE_GREY, 1)) & 0xFFFFFFu);
  // The meter-frequency line crosses the grid's top line.
  snprintf(meter, sizeof meter, "%06x", lv_color_to32(lv_palette_main(LV_PALETTE_TEAL)) & 0xFFFFFFu);
  int x1 = 0, x2 = 0, y1 = 0, y2 = 0, top_col = -1, top_row = -1, covered = 0;
  std::string out;
  // A key pressed while a progress dialog holds the keypad (the mode's loading, a picture's) is dropped: the
  // single-scan key is pressed once the panel is live, then pictures are taken until a whole scan shows.
  wait_panel_live(dev);
  key(dev, KEY_INSERT, 1);
  key(dev, KEY_INSERT, 0);
  const auto until = test_wait::deadline(std::chrono::seconds(180));
  while (clk::now() < until) {
    const std::string f = long_press_shot(dev, local);
    ASSERT_FALSE(f.empty());
    out = test_python3::output({"-c", kTraceScript, f, trace, grid, meter});
    const bool found =
        sscanf(out.c_str(), "%d %d %d %d %d %d %d", &x1, &x2, &y1, &y2, &top_col, &top_row, &covered) == 7;
    stdfs::remove(f);
    if (found && covered > (x2 - x1) * 9 / 10) break;
    covered = 0;
  }
  ASSERT_GT(covered, (x2 - x1) * 9 / 10) << "no whole scan on the screen: " << out;
  const int w = x2 - x1 + 1;
  const int want = x1 + int(std::lround((std::log10(tone) - std::log10(f0)) * w / (std::log10(f1) - std::log10(f0))));
  EXPECT_NEAR(top_col, want, 1) << out;
  ASSERT_EQ(stop(), 0);
  EXPECT_EQ(stored().mode, EMI);
}

}  // namespace

namespace {

// The websocket picture service as a browser uses it: one connection, logged in, then each argument in turn:
// "touch:x:y" presses and releases the screen at x, y; "pic:file" writes the next picture (a JPEG) to file,
// asking again while the screen is not yet published; "scan:dev:code:seconds" watches the sweep page's
// "Pause/Resume" and "Clear List and Start" boxes (a disabled item is drawn lighter) on one picture, presses
// key code on the panel dev and keeps taking pictures until a scan has shown and ended (or the time is up),
// printing "idle|busy started|-- ended|-- <pause grey> <clear grey>". Watching in one process sees a scan of a
// few seconds even where each new client takes longer than that. Prints "ok", or what failed.
const char* const kWebScript = R"(
import asyncio, io, json, struct, sys, time
import websockets

async def main():
    ws = None
    for _ in range(300):
        try:
            ws = await websockets.connect("ws://127.0.0.1:9002", max_size=8 << 20)
            break
        except OSError:
            await asyncio.sleep(0.1)
    if ws is None:
        print("no service"); return
    try:
        await session(ws)
    finally:
        # Without the closing handshake the client waits its close time-out (10 s) at the end of the run.
        await ws.close()

async def session(ws):
    async def recv():
        return await asyncio.wait_for(ws.recv(), 10)
    async def pic():
        for _ in range(100):
            got = None
            await ws.send(json.dumps({"req_type": "pic", "mobile": False}))
            await ws.send(json.dumps({"req_type": "ping"}))
            while True:
                f = await recv()
                if isinstance(f, bytes):
                    got = f
                else:
                    break
            if got:
                return got
            await asyncio.sleep(0.1)
        return None
    if await recv() != "connected":
        print("no greeting"); return
    await ws.send(json.dumps({"req_type": "login", "user_name": "admin", "password": "kop-e"}))
    if json.loads(await recv()).get("status") != "success":
        print("login failed"); return
    for a in sys.argv[1:]:
        kind, *rest = a.split(":", 1)
        if kind == "touch":
            x, y = (int(v) for v in rest[0].split(":"))
            for ev in (1, 2):
                await ws.send(json.dumps({"req_type": "lcd_area_control", "event_type": ev, "x": x, "y": y,
                                          "wheel_direction": 0, "key_code": 0}))
                await asyncio.sleep(0.15)
        elif kind == "pic":
            got = await pic()
            if not got:
                print("no picture"); return
            with open(rest[0], "wb") as out:
                out.write(got)
        elif kind == "scan":
            from PIL import Image
            dev, code, secs = rest[0].rsplit(":", 2)
            def boxes(got):
                im = Image.open(io.BytesIO(got)).convert("L")
                return im.getpixel((1045, 235)), im.getpixel((1045, 310))
            got = await pic()
            if not got:
                print("no picture"); return
            p, c = boxes(got)
            state = ["idle" if p > c + 20 else "busy", "--", "--"]
            with open(dev, "ab", buffering=0) as d:
                for v in (1, 0):
                    d.write(struct.pack("llHHi", 0, 0, 1, int(code), v) + struct.pack("llHHi", 0, 0, 0, 0, 0))
            end = time.monotonic() + float(secs)
            while time.monotonic() < end and state[2] == "--":
                got = await pic()
                if not got:
                    print("no picture"); return
                p, c = boxes(got)
                if c > p + 20:
                    state[1] = "started"
                elif p > c + 20 and state[1] == "started":
                    state[2] = "ended"
            print(*state, p, c)
    print("ok")

asyncio.run(main())
)";

// Picture measures of the soft-key panel. "title a b ..." prints the smallest and the largest mean grey
// difference between the page titles (the page drop-down at the panel's top) of any two of the pictures;
// "changed a b" prints the mean grey difference between two pictures where the keypad dialog stands (over
// the chart's right half).
const char* const kMenuScript = R"(
import sys
from PIL import Image, ImageChops, ImageStat
def grey(f, box):
    return Image.open(f).convert('L').crop(box)
kind, files = sys.argv[1], sys.argv[2:]
if kind == 'title':
    t = [grey(f, (1060, 12, 1275, 52)) for f in files]
    d = [ImageStat.Stat(ImageChops.difference(t[i], t[j])).mean[0]
         for i in range(len(t)) for j in range(i + 1, len(t))]
    print('%.2f %.2f' % (min(d), max(d)))
else:
    a, b = (grey(f, (540, 110, 950, 670)) for f in files)
    print(int(ImageStat.Stat(ImageChops.difference(a, b)).mean[0]))
)";

// The program stored in EMI with a slow scan: the page keys show the nine pages in turn (nine different page
// titles, the first again on its key); on the sweep page the single-scan key starts a scan, which enables
// "Pause/Resume" and disables "Clear List and Start" until it ends; a held save key's picture opens in
// PIL; a touch through the websocket service on the frequency page's focused first item opens its keypad
// over the chart. The program stays up throughout and ends cleanly, without a sanitizer report.
TEST_F(KraxDesktop, EmiPageKeysSingleScanAndWebTouch) {
  start();
  ASSERT_EQ(stop(), 0);
  settings(1, 0);
  stored_mode(EMI, 0);
  slow_emi_scan(true);
  start();
  const std::string dev = panel();
  ASSERT_FALSE(dev.empty());
  wait_panel_live(dev);
  if (HasFatalFailure()) return;
  const std::string pics = dir_ + "/pics";
  stdfs::create_directories(pics);
  auto web = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", kWebScript});
    return test_python3::output(args);
  };
  auto measure = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", kMenuScript});
    return test_python3::output(args);
  };
  auto press = [&](uint16_t k) {
    key(dev, k, 1);
    key(dev, k, 0);
  };
  // Pictures are taken into f until its page title differs from (or matches) the reference's one.
  auto title_until = [&](const std::string& ref, bool same, const std::string& f) {
    return test_wait::until(
        [&] {
          if (web({"pic:" + f}) != "ok\n") return false;
          double lo = -1, hi = -1;
          if (sscanf(measure({"title", ref, f}).c_str(), "%lf %lf", &lo, &hi) != 2) return false;
          return same ? lo < 1.0 : lo > 1.5;
        },
        15000, 100);
  };

  // The window opens on the frequency page; each further key shows a page whose title differs from the one
  // before, and the first key brings the first title back.
  std::vector<std::string> pages{pics + "/p0.jpg"};
  ASSERT_EQ(web({"pic:" + pages[0]}), "ok\n");
  for (int p = 1; p < 9; p++) {
    pages.push_back(pics + "/p" + std::to_string(p) + ".jpg");
    press(uint16_t(KEY_F1 + p));
    ASSERT_TRUE(title_until(pages[p - 1], false, pages[p])) << "key " << 128 + p << " changed no page";
  }
  std::vector<std::string> all{"title"};
  all.insert(all.end(), pages.begin(), pages.end());
  double lo = 0, hi = 0;
  ASSERT_EQ(sscanf(measure(all).c_str(), "%lf %lf", &lo, &hi), 2);
  EXPECT_GT(lo, 1.5) << "two page keys showed the same title (differences " << lo << " .. " << hi << ")";
  press(KEY_F1);
  EXPECT_TRUE(title_until(pages[0], true, pics + "/again.jpg")) << "key 128 did not bring the first page back";

  // The sweep page: "Pause/Resume" disabled (lighter) and "Clear List and Start" enabled; the single-scan key
  // starts a scan, which swaps the two until it ends.
  press(KEY_F4);
  ASSERT_TRUE(title_until(pages[3], true, pics + "/sweep.jpg"));
  const std::string scan = web({"scan:" + dev + ":" + std::to_string(KEY_INSERT) + ":180"});
  EXPECT_EQ(scan.rfind("idle started ended ", 0), 0u) << scan;
  EXPECT_NE(scan.find("\nok\n"), std::string::npos) << scan;

  // A held save key's picture opens in PIL at the screen's size.
  const std::string shot = long_press_shot(dev, dir_ + "/target/run/media/mmcblk0p4");
  ASSERT_FALSE(shot.empty());
  EXPECT_NE(pil(shot).find(" 1280 848 "), std::string::npos);

  // The screenshot's progress dialog holds the keypad a second after the file is written: the frequency
  // page's key is pressed, once the panel's keys arrive again, until its title shows. Its first item has the
  // focus, so one touch opens its keypad.
  ASSERT_TRUE(test_wait::until(
      [&] {
        wait_panel_live(dev);
        press(KEY_F1);
        return title_until(pages[0], true, pics + "/freq.jpg");
      },
      30000, 500));
  ASSERT_EQ(web({"pic:" + pics + "/before.jpg", "touch:1155:105"}), "ok\n");
  int changed = 0;
  EXPECT_TRUE(test_wait::until(
      [&] {
        if (web({"pic:" + pics + "/after.jpg"}) != "ok\n") return false;
        changed = std::atoi(measure({"changed", pics + "/before.jpg", pics + "/after.jpg"}).c_str());
        return changed > 15;
      },
      15000, 100))
      << "no keypad over the chart: mean grey difference " << changed;

  ASSERT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "krax ended";
  ASSERT_EQ(stop(), 0);
  const std::string err = read_file(dir_ + "/stderr.txt");
  EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
  EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
}

}  // namespace
}  // namespace test_krax_desktop

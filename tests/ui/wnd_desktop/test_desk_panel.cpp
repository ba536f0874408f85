// The status panel, the message box, screenshots and the start-up hand-shake.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "desk_fixture.h"
#include "method/logger.h"
#include "method/sys_msg.h"
#include "physics/fpga_dev.h"

namespace test_desk_panel {
namespace {

using Panel = deskt::desk_t;

// The tests read the hidden flag of this object, so the message row has to stay the first child of
// msg_panel.
lv_obj_t* msg_row(wnd_desktop* d) { return lv_obj_get_child(d->msg_panel, 0); }

TEST_F(Panel, TwelveHourClock) {
  // The expected text is in UTC, so the zone is pinned, and tzset makes the C library read it at
  // once instead of keeping the host's zone.
  setenv("TZ", "UTC", 1);
  tzset();
  sys->app_parm->sys.clock_fmt_24h = false;
  desk_clock_now = [] { return (time_t)1709298300; };  // 2024-03-01 13:05:00 UTC
  desk->sta_panel_refresh();
  // The clock hook outlives this test, so real time goes back in as soon as the panel has drawn.
  // Hour 13 less 12 gives the "01" and PM checked next.
  desk_clock_now = [] { return time(nullptr); };
  EXPECT_STREQ(lv_label_get_text(desk->time_label), "01:05 PM\n2024-03-01");
}

TEST_F(Panel, MessageAreaOverloadLogLineOrNothing) {
  // The steps build on each other: an empty log hides the row, a log line shows it, an overload
  // takes the label over, and clearing the overload brings the same log line back.
  desk->sta_panel_refresh();
  EXPECT_TRUE(lv_obj_has_flag(msg_row(desk), LV_OBJ_FLAG_HIDDEN));
  Logger::sys_add(Logger::Inf, "disk plugged");
  desk->sta_panel_refresh();
  EXPECT_FALSE(lv_obj_has_flag(msg_row(desk), LV_OBJ_FLAG_HIDDEN));
  EXPECT_STREQ(lv_label_get_text(desk->msg_lab), "disk plugged");
  parm_base::run_state.ADC_OVERLOAD = true;
  desk->sta_panel_refresh();
  EXPECT_STREQ(lv_label_get_text(desk->msg_lab), "ADC Overload Detected");
  // The mask drops the top byte of the 32-bit colour, so only red, green and blue are compared.
  EXPECT_EQ(lv_color_to32(lv_obj_get_style_text_color(desk->msg_lab, 0)) & 0xFFFFFF,
            lv_color_to32(window::color_red) & 0xFFFFFF);
  EXPECT_EQ(lv_img_get_src(desk->msg_img), window::img_dsc_log_lvl[2]);
  parm_base::run_state.ADC_OVERLOAD = false;
  desk->sta_panel_refresh();
  EXPECT_STREQ(lv_label_get_text(desk->msg_lab), "disk plugged");
}

TEST_F(Panel, NetworkIconFollowsTheLinkAtTheNextRefresh) {
  auto rec = net.get("eth0");
  rec.operstate = "up";
  net.set("eth0", rec);
  // The first change is left to the periodic refresh, while the second calls refresh() directly,
  // so both ways to the icon are covered.
  run(110);
  EXPECT_FALSE(lv_obj_has_flag(desk->img_logo[0], LV_OBJ_FLAG_HIDDEN));
  rec.operstate = "down";
  net.set("eth0", rec);
  desk->refresh();
  EXPECT_TRUE(lv_obj_has_flag(desk->img_logo[0], LV_OBJ_FLAG_HIDDEN));
}

TEST_F(Panel, ThreePopUpsShowTheLastForThreeSeconds) {
  sys_msg_add("one", "first");
  sys_msg_add("two", "second");
  sys_msg_add("three", "third");
  passes(1);
  EXPECT_TRUE(text_shown("third"));
  EXPECT_FALSE(text_shown("first"));
  EXPECT_FALSE(text_shown("second"));
  // 2900 stays just short of the three seconds; the 200 more make 3100 and pass the limit, after
  // which msg_obj must be null again.
  run(2900);
  EXPECT_TRUE(text_shown("third"));
  run(200);
  EXPECT_FALSE(text_shown("third"));
  EXPECT_EQ(wnd_desktop::msg_obj, nullptr);
}

TEST_F(Panel, SecondScreenshotWhileWritingIsBusy) {
  ASSERT_EQ(wnd_desktop::snapshot_save(0, 0, nullptr), 0);
  // The first call returns before its file is finished, so this one meets a running save and is
  // refused with -16.
  EXPECT_EQ(wnd_desktop::snapshot_save(0, 0, nullptr), -16);
  ASSERT_TRUE(wait_for([] { return desk_snap_pct.load() == 100; }, 5000));
  ASSERT_EQ(shots().size(), 1u);
  // A 54-byte BMP header plus 1280 x 848 pixels of 4 bytes: 54 + 4341760 = 4341814.
  EXPECT_EQ(std::filesystem::file_size(shots()[0]), 4341814u);
  passes(12);  // the dialog's next poll sees the worker done
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
}

// Formats: the file of each is a picture of 1280 x 848 with the white title strip on top; a format
// outside 0-2 writes nothing and logs "Save failed".
TEST_F(Panel, ScreenshotFormatsAndNames) {
  struct {
    uint8_t fmt;
    const char* name;
    const char* pil_format;
  } rows[] = {{0, "a", "BMP"}, {1, "b", "PNG"}, {2, "c", "JPEG"}};
  for (auto& r : rows) {
    ASSERT_EQ(wnd_desktop::snapshot_save(r.fmt, 0, r.name), 0);
    // Each save must reach 100 before the next starts, or the next call would be refused as busy;
    // it also keeps the file from being read half written.
    ASSERT_TRUE(wait_for([] { return desk_snap_pct.load() == 100; }, 5000));
    const char* ext[3] = {".bmp", ".png", ".jpg"};
    std::string file = shot_dir() + "/" + r.name + ext[r.fmt];
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    std::string out = pil("shot " + file);
    int w = 0, h = 0, top = 0, rest = 0;
    char fmt[16] = {};
    // The width of 15 leaves room for the terminator in fmt, and a count of 5 proves that each
    // field was parsed.
    ASSERT_EQ(sscanf(out.c_str(), "%15s %d %d %d %d", fmt, &w, &h, &top, &rest), 5) << out;
    EXPECT_STREQ(fmt, r.pil_format);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 848);
    EXPECT_GT(top, 200) << "the title strip is white";
  }
  // An unknown format is still accepted with 0. The failure shows only once the save has ended, as
  // a log line and an unchanged file count.
  ASSERT_EQ(wnd_desktop::snapshot_save(3, 0, "d"), 0);
  ASSERT_TRUE(wait_for([] { return desk_snap_pct.load() == 100; }, 5000));
  EXPECT_EQ(shots().size(), 3u);
  ASSERT_NE(Logger::sys_get_latest(), nullptr);
  EXPECT_STREQ(Logger::sys_get_latest()->cont, "Save failed");
  // Remote names that are not plain file names write nothing.
  EXPECT_EQ(wnd_desktop::snapshot_save(0, 0, "../x"), -22);
  // A bad name is refused by the call itself with -22, so there is no progress to wait for.
  EXPECT_EQ(wnd_desktop::snapshot_save(0, 0, ".."), -22);
  EXPECT_EQ(shots().size(), 3u);
}

TEST_F(Panel, InvertedScreenshotIsLightWhileTheScreenStaysDark) {
  sync();
  // This pixel, read after a sync, is the reference for the check that the dark theme comes back
  // exactly.
  uint32_t dark = px(600, 400);
  ASSERT_EQ(wnd_desktop::snapshot_save(1, 1, "inv"), 0);
  ASSERT_TRUE(wait_for([] { return desk_snap_pct.load() == 100; }, 5000));
  std::string out = pil("shot " + shot_dir() + "/inv.png");
  int w = 0, h = 0, top = 0, rest = 0;
  char fmt[16] = {};
  ASSERT_EQ(sscanf(out.c_str(), "%15s %d %d %d %d", fmt, &w, &h, &top, &rest), 5) << out;
  EXPECT_GT(rest, 128) << "light theme in the picture";
  sync();
  EXPECT_EQ(px(600, 400), dark);
  EXPECT_LT((px(600, 400) & 0xFF), 0x80u) << "the screen is dark again";
}

TEST_F(Panel, WriteFailureIsLogged) {
  std::filesystem::create_directories(shot_dir());
  std::filesystem::create_directories(shot_dir() + "/busy.bmp");  // a folder where the file should go
  // The call returns 0 although the file can't be opened, so the log is the place to look for the
  // error.
  ASSERT_EQ(wnd_desktop::snapshot_save(0, 0, "busy"), 0);
  ASSERT_TRUE(wait_for([] { return desk_snap_pct.load() == 100; }, 5000));
  ASSERT_NE(Logger::sys_get_latest(), nullptr);
  EXPECT_STREQ(Logger::sys_get_latest()->cont, "Save failed");
}

TEST_F(Panel, SplashLogLineFormat) {
  lv_obj_t* ta = lv_textarea_create(lv_scr_act());
  Logger log(10);
  log.add(Logger::War, "PLL one");
  log.add(Logger::Inf, "PLL two");
  log.traverse(true, [ta](void*, Logger::log_t* e, int pos) { desk_log_traverse(ta, e, (uint32_t)pos); }, nullptr);
  std::string text = lv_textarea_get_text(ta);
  std::string date, tm;
  misc::time_fmt(date, tm);
  EXPECT_NE(text.find("\t[War] : PLL one\n"), std::string::npos) << text;
  size_t one = text.find("PLL one"), two = text.find("PLL two");
  EXPECT_LT(one, two);
  // rfind from position 0 can match only at the very start of the text, and just the first four
  // characters of the date are compared.
  EXPECT_EQ(text.rfind(date.substr(0, 4), 0), 0u) << "each line starts with the date";
  lv_obj_del(ta);
}

// The splash: a quick HardInit shows no dialog; one held past 200 ms shows it until the next poll after
// the pointer is published.
TEST_F(Panel, SplashDialogOnlyForASlowHardInit) {
  delete desk;
  desk = nullptr;
  auto body = wnd_desktop::hardware_init_body;
  parm_system* mine = sys;
  // With the pointer cleared, a non-null value afterwards can only come from hardware_init().
  window::parm_sys = nullptr;
  wnd_desktop::hardware_init_body = [mine](int) { return mine; };
  wnd_desktop::hardware_init();
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
  EXPECT_EQ(window::parm_sys.load(), mine);

  window::parm_sys = nullptr;
  wnd_desktop::hardware_init_body = [mine](int) {
    // 400 ms is well past the 200 ms limit, so the dialog must open. It is still up when
    // hardware_init() returns and goes during run(100).
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return mine;
  };
  wnd_desktop::hardware_init();
  EXPECT_EQ(window::parm_sys.load(), mine);
  ASSERT_NE(dialog_progress_bar::instance, nullptr);
  EXPECT_TRUE(text_shown("Hardware Initialization"));
  run(100);
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
  wnd_desktop::hardware_init_body = body;
}

// The constructor returns only once the system-parameter object is published.
std::atomic<bool> published{false};

TEST_F(Panel, ConstructorWaitsForThePublishedObject) {
  delete desk;
  desk = nullptr;
  parm_system* mine = sys;
  window::parm_sys = nullptr;
  // A lambda used as a plain function pointer can't capture, so the pointer reaches the thread
  // through a static.
  static parm_system* to_publish;
  to_publish = mine;
  auto saved = wnd_desktop::gui_thread_entry;
  wnd_desktop::gui_thread_entry = [](void*) -> void* {
    pthread_detach(pthread_self());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The flag is set before the pointer is stored, so a constructor that waits for the pointer
    // must find the flag true; one that returned within the 300 ms would see false.
    published = true;
    window::parm_sys.store(to_publish);
    return nullptr;
  };
  published = false;
  auto* d = new wnd_desktop(0);
  EXPECT_TRUE(published.load());
  EXPECT_EQ(window::parm_sys.load(), mine);
  EXPECT_EQ(wnd_desktop::instance, d);
  delete d;
  wnd_desktop::gui_thread_entry = saved;
}

}  // namespace
}  // namespace test_desk_panel

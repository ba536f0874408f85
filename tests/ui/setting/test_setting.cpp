// The settings window: general controls and their refresh, the date dialog, the network rows, the I/O
// rows, the restore and service pages; and the log window.
#include <gtest/gtest.h>

#include <thread>

#include "communication/SCPI/scpi.h"
#include "communication/scpi_handlers.h"
#include "communication/scpi_row.h"
#include "communication/scpi_system.h"
#include "communication/web/web_server.h"
#include "desk_fs_fixture.h"
#include "hardware/dev_snd.h"
#include "parameter/base/parm_base.h"
#include "ui/setting/wnd_log.h"
#include "ui/setting/wnd_system.h"

namespace test_setting {
namespace {

using fst::stdfs::exists;

// Drives the settings window by sending LVGL events to its widgets, then reads back the parameter
// record, label text, files or pop-up text. Each window test starts with open(); changes made
// outside the window are given run() and passes() before the widgets are read. The service flag
// and the current page are static and outlive a window, so TearDown puts them back. The log window
// at the end has a fixture of its own and shares only the desktop's slot for such windows.
class Settings : public fst::desk_fs_t {
 protected:
  // Both values are static: a flag left set would give the next test's window a fourth page, and a
  // page left chosen would be the one it opens on.
  void TearDown() override {
    parm_base::dev_status.debug = false;
    wnd_system::current_page = 0;
    fst::desk_fs_t::TearDown();
  }
  // Returns null if the desktop's current window is of another type. The desktop holds the window,
  // so take a new pointer after wnd_misc_close().
  wnd_system* open() {
    desk->wnd_system_open();
    auto* w = dynamic_cast<wnd_system*>(wnd_desktop::get_misc_wnd());
    passes(2);
    return w;
  }
  // LVGL's setters for states, dropdowns and sliders do not send this event themselves, so without
  // it the window's handler would not run.
  static void change(lv_obj_t* o) { lv_event_send(o, LV_EVENT_VALUE_CHANGED, nullptr); }
  // The state flips before the event goes out, because the handler reads the new state from the
  // widget.
  static void toggle(lv_obj_t* o) {
    if (lv_obj_has_state(o, LV_STATE_CHECKED))
      lv_obj_clear_state(o, LV_STATE_CHECKED);
    else
      lv_obj_add_state(o, LV_STATE_CHECKED);
    change(o);
  }
  parm_sys_t& sys_rec() { return sys->app_parm->sys; }
};

TEST_F(Settings, NetworkInsertRuleTable) {
  // A want of 1 means that adding ins to txt is refused: "10.25" plus "6" would make 256, while
  // "5" makes 255 and gives 0. A fourth dot, an empty group and a leading zero are refused as
  // well. The letter x gives 0, so 0 alone does not prove a valid address.
  struct row_t {
    const char* txt;
    const char* ins;
    int want;
  } rows[] = {{"10.1.2.3", ".", 1}, {"", ".", 1},     {"10.", ".", 1},      {"10.25", "6", 1}, {"10.25", "5", 0},
              {"10.0", "1", 1},     {"10.0", ".", 0}, {"255", "1", 1},      {"", "+", 1},      {"1", "-", 1},
              {"", "1", 0},         {"1.2", "x", 0},  {"192.168.1", ".", 0}};
  for (const row_t& r : rows) {
    char rep[64] = {};
    EXPECT_EQ(wnd_system::net_str_set_rule(r.txt, r.ins, rep), r.want) << r.txt << " + " << r.ins;
  }
}

TEST_F(Settings, IncompleteAddressShowsItsPopUp) {
  // The callback returns 0 for a bad address too, so only the pop-up text tells that it was
  // refused.
  EXPECT_EQ(wnd_system::ifaddr_dlg_set_cb(nullptr, "10.0"), 0);
  EXPECT_EQ(pop(), "IP Address|Invalid address");
  EXPECT_EQ(wnd_system::netmask_dlg_set_cb(nullptr, "255.255"), 0);
  EXPECT_EQ(pop(), "Netmask|Invalid address");
  // Four good numbers followed by other text are refused, so the check must cover the whole string
  // and not stop at the fourth number.
  EXPECT_EQ(wnd_system::gateway_dlg_set_cb(nullptr, "1.2.3.4; reboot"), 0);
  EXPECT_EQ(pop(), "Gateway|Invalid address");
}

TEST_F(Settings, AdapterOffDisablesDhcpAndTheAddressButtons) {
  wnd_system* w = open();
  ASSERT_NE(w, nullptr);
  // Starting with the adapter on and DHCP off enables the first three buttons, so the disabled
  // states checked below come from the switch-off.
  lv_obj_add_state(w->check_adpt, LV_STATE_CHECKED);
  lv_obj_clear_state(w->check_dhcp, LV_STATE_CHECKED);
  change(w->check_adpt);
  lv_obj_clear_state(w->check_adpt, LV_STATE_CHECKED);
  change(w->check_adpt);
  EXPECT_TRUE(lv_obj_has_state(w->check_dhcp, LV_STATE_DISABLED));
  for (int k = 0; k < 4; k++) EXPECT_TRUE(lv_obj_has_state(w->net_btns[k], LV_STATE_DISABLED)) << k;
  lv_obj_add_state(w->check_adpt, LV_STATE_CHECKED);
  change(w->check_adpt);
  EXPECT_FALSE(lv_obj_has_state(w->check_dhcp, LV_STATE_DISABLED));
  for (int k = 0; k < 3; k++) EXPECT_FALSE(lv_obj_has_state(w->net_btns[k], LV_STATE_DISABLED)) << k;
  // The fourth button stays disabled even with the adapter on, which is why the loop above stops
  // at index 2.
  EXPECT_TRUE(lv_obj_has_state(w->net_btns[3], LV_STATE_DISABLED));
}

TEST_F(Settings, OutsideChangesShowWithinOneRefresh) {
  wnd_system* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(text_shown("ORVELDYNE"));
  // Both new values differ from the current ones (format 2 becomes 0), so a window that was not
  // refreshed cannot pass.
  const uint8_t fmt = (sys_rec().pic_fmt + 1) % 3;
  const bool hdmi = !sys_rec().hdmi;
  // The join ends the writes before the window reads the record again, and no widget event
  // announces them.
  std::thread([&] {
    sys_rec().pic_fmt = fmt;
    sys_rec().hdmi = hdmi;
  }).join();
  run(1000);
  passes(2);
  EXPECT_EQ(lv_dropdown_get_selected(w->list_picfmt), fmt);
  EXPECT_EQ(lv_obj_has_state(w->check_hdmi, LV_STATE_CHECKED), hdmi);
  // A change in the window reaches the record at once.
  lv_dropdown_set_selected(w->list_pwron, 2);
  change(w->list_pwron);
  EXPECT_EQ(sys_rec().power_on, 2);
  toggle(w->pic_invert);
  // The starting state is not fixed, so the record is compared with the widget whichever way it
  // flipped.
  EXPECT_EQ(sys_rec().pic_invert, lv_obj_has_state(w->pic_invert, LV_STATE_CHECKED));
}

// The remote picture-format command, run on a thread of its own as the remote server runs it.
TEST_F(Settings, RemotePictureFormatShowsWithinOneRefresh) {
  static const kra_cmd_t rows[] = {scpi_row::custom("SYSTem:PICture:FORMat", SCPI_SetPicFormat, SCPI_GetPicFormat),
                                   scpi_row::end()};
  // A copy of the interface takes the new write function, which drops the replies but reports
  // their full length, as if they had been sent.
  scpi_interface_t ops = scpi_interface;
  ops.write = [](scpi_t*, const char*, size_t len) { return len; };
  char input[SCPI_INPUT_BUFFER_LENGTH]{};
  scpi_reg_val_t regs[SCPI_REG_COUNT]{};
  scpi_t ctx{};
  ctx.cmdlist = rows;
  // Capacity, fill position and storage; the parser collects input here until a message is
  // complete.
  ctx.buffer = scpi_buffer_t{sizeof input, 0, input};
  ctx.ops = &ops;
  ctx.registers = regs;
  ctx.units = scpi_units_def;
  SCPI_Init(&ctx);
  wnd_system* w = open();
  ASSERT_NE(w, nullptr);
  // The record may start with either format: with PNG first and BMP second, at least one pass has
  // to change the dropdown.
  for (const char* fmt : {"PNG", "BMP"}) {
    // The short form is the capital letters of the pattern, and the newline ends the message so
    // that SCPI_Input runs it.
    const std::string line = std::string("SYST:PIC:FORM ") + fmt + "\n";
    std::thread([&] { SCPI_Input(&ctx, line.c_str(), line.size()); }).join();
    run(1000);
    passes(2);
    EXPECT_EQ(lv_dropdown_get_selected(w->list_picfmt), std::string(fmt) == "PNG" ? 1u : 0u) << fmt;
  }
}

TEST_F(Settings, ClockFormatChangesTheDateLabelAtOnce) {
  wnd_system* w = open();
  lv_dropdown_set_selected(w->list_clkfmt, 0);
  change(w->list_clkfmt);
  // Copied, because the label replaces its text buffer when the format changes.
  const std::string h12 = lv_label_get_text(w->label_time);
  lv_dropdown_set_selected(w->list_clkfmt, 1);
  change(w->list_clkfmt);
  EXPECT_TRUE(sys_rec().clock_fmt_24h);
  const std::string h24 = lv_label_get_text(w->label_time);
  EXPECT_TRUE(h12.find("AM") != std::string::npos || h12.find("PM") != std::string::npos) << h12;
  // The clock is running, so only the length is compared: 10 for the date, 1 for the space and 5
  // for the time make 16.
  EXPECT_EQ(h24.size(), std::string("2026-12-14 16:48").size()) << h24;
}

TEST_F(Settings, LowBacklightDrivesTheDeviceAtTen) {
  const std::string pwm = plat::path("/sys/class/pwm/pwmchip0/pwm0");
  // The folder must exist before the slider moves, since the duty cycle is read back from a file
  // in it.
  folder(pwm);
  wnd_system* w = open();
  lv_slider_set_value(w->slider_bl, 5, LV_ANIM_OFF);
  change(w->slider_bl);
  EXPECT_EQ(std::string(lv_label_get_text(w->label_bl)), "5 %");
  EXPECT_EQ(read(pwm + "/duty_cycle"), "5000\n");
  // The slider still holds 5 after the device is driven, so the handler must not write a device
  // value back into the widget.
  EXPECT_EQ(lv_slider_get_value(w->slider_bl), 5);
}

TEST_F(Settings, ImpossibleDateShowsItsPopUpAndLeavesTheClock) {
  // An unchanged command count shows that the refused date ran no command to set the clock.
  const size_t before = command_list().size();
  EXPECT_NE(wnd_system::date_apply(2025, 2, 31, 10, 0), 0);
  EXPECT_EQ(pop(), "Invalid Parameter|2025-02-31 10:00");
  EXPECT_EQ(command_list().size(), before);
  // The dialog offers every field and OK passes through the same check.
  wnd_system* w = open();
  lv_event_send(lv_obj_get_parent(w->label_time), LV_EVENT_CLICKED, nullptr);
  ASSERT_NE(dialog_confirm::get_instance(), nullptr);
  lv_obj_t* cont = dialog_confirm::get_instance()->get_cont();
  // Five fields take two children each, with the rollers at the odd indexes. The year roller
  // starts at 2000, so index 25 is 2025; month and day start at 1, so index 1 is February and 30
  // is the 31st.
  ASSERT_EQ(lv_obj_get_child_cnt(cont), 10u);
  lv_roller_set_selected(lv_obj_get_child(cont, 1), 25, LV_ANIM_OFF);  // 2025
  lv_roller_set_selected(lv_obj_get_child(cont, 3), 1, LV_ANIM_OFF);   // February
  lv_roller_set_selected(lv_obj_get_child(cont, 5), 30, LV_ANIM_OFF);  // 31
  confirm_ok();
  // Hour and minute keep what the dialog opened with, so only the fixed part is compared: 18
  // characters up to the bar and 11 for the date with its space.
  EXPECT_EQ(pop().substr(0, 29), "Invalid Parameter|2025-02-31 ");
  EXPECT_EQ(command_list().size(), before);
}

TEST_F(Settings, IoRowsShowTheUserAndNeverAPassword) {
  wnd_system* w = open();
  run(1000);
  passes(2);
  EXPECT_EQ(std::string(lv_label_get_text(w->web_labs[0])), "admin");
  EXPECT_EQ(std::string(lv_label_get_text(w->web_labs[1])), "******");
  folder(plat::path("/run/media/mmcblk0p1/app_data"));
  ASSERT_EQ(webServer::save_passwd("operator", "s3cret-pass"), 0);
  run(1000);
  passes(2);
  EXPECT_EQ(std::string(lv_label_get_text(w->web_labs[0])), "operator");
  // The mask stays at six stars for an 11-character password, so it does not give away the length.
  EXPECT_EQ(std::string(lv_label_get_text(w->web_labs[1])), "******");
  EXPECT_FALSE(text_shown("s3cret-pass"));
  EXPECT_FALSE(text_shown("kop-e"));
}

TEST_F(Settings, HeldAudioFillsTheQueueInToneBlocksAndReleaseEmptiesIt) {
  // Held playback leaves the blocks in the queue, where the test can take them out; clearing next
  // removes whatever was queued earlier.
  pcm_playback_hold(true);
  pcm_sample_clear();
  wnd_system::audio_tone();
  wnd_system::audio_tone();
  pcm_16_ch2_ll_t* blk = pcm_sample_get();
  ASSERT_NE(blk, nullptr);
  EXPECT_EQ(blk->frame, 17640u);
  // pcm_sample_get() hands the block over, so the caller frees it.
  std::free(blk);
  parm_base::dev_status.debug = true;
  wnd_system* w = open();
  ASSERT_EQ(w->page_item->get_value_uint(), 0);
  ASSERT_NE(w->label_temp, nullptr);
  run(1000);
  passes(2);
  // No sensor on the host: the placeholder text.
  EXPECT_EQ(std::string(lv_label_get_text(w->label_temp)).substr(0, 4), "xx.x");
  lv_obj_t* play = nullptr;
  if (lv_obj_t* l = find_label(lv_scr_act(), "播放语音")) play = lv_obj_get_parent(l);
  ASSERT_NE(play, nullptr);
  lv_event_send(play, LV_EVENT_PRESSING, nullptr);
  lv_event_send(play, LV_EVENT_RELEASED, nullptr);
  // One of the two blocks queued at the start was still there, so release has to drop the whole
  // queue and not just the block of this press.
  EXPECT_EQ(pcm_sample_get(), nullptr);
  lv_event_send(play, LV_EVENT_PRESSING, nullptr);
  blk = pcm_sample_get();
  ASSERT_NE(blk, nullptr);
  EXPECT_EQ(blk->frame, 17640u);
  std::free(blk);
  pcm_playback_hold(false);
}

TEST_F(Settings, DataRestoreEmptiesTheDisksAndPresetsTheMode) {
  const std::string app = plat::path("/run/media/mmcblk0p1/app_data");
  const std::string manu = plat::path("/run/media/mmcblk0p1/manufacturer");
  file(app + "/points.csv");
  file(local + "/user/a.state");
  file(manu + "/debug.state");
  file(manu + "/config.ini");
  const std::string sentinel = dir + "/sentinel";
  // A file outside the restored folders shows that the deletion stays within them.
  file(sentinel);
  wnd_system* w = open();
  ASSERT_NE(w, nullptr);
  wnd_system::current_page = 2;
  lv_obj_t* data = find_label(lv_scr_act(), "Data");
  ASSERT_NE(data, nullptr);
  lv_event_send(lv_obj_get_parent(data), LV_EVENT_CLICKED, nullptr);
  ASSERT_NE(dialog_confirm::get_instance(), nullptr);
  EXPECT_TRUE(text_shown("This operation will delete the data saved in the device. Confirm to execute?"));
  confirm_ok();
  ASSERT_NE(dialog_progress_bar::instance, nullptr);
  ASSERT_TRUE(wait_for([] { return wnd_files::clear_pct.load() == 100; }, 10000));
  // At 100 percent the files are done, but the desktop still needs passes to handle the end of the
  // job and close the window.
  passes(20);
  ASSERT_TRUE(wait_idle());
  EXPECT_FALSE(exists(app + "/points.csv"));
  EXPECT_FALSE(exists(local + "/user"));
  EXPECT_FALSE(exists(manu + "/debug.state"));
  EXPECT_TRUE(exists(manu + "/config.ini"));
  EXPECT_TRUE(exists(sentinel));
  EXPECT_TRUE(fst::stdfs::is_directory(app));
  // Event 8 closed the settings window.
  EXPECT_EQ(wnd_desktop::get_misc_wnd(), nullptr);
}

TEST_F(Settings, ServicePageOnlyInServiceMode) {
  wnd_system* w = open();
  EXPECT_EQ(w->menu_items_name.sub_name.size(), 3u);
  EXPECT_EQ(w->label_temp, nullptr);
  // The service page is decided when the window is built, so the flag takes effect only after
  // closing and opening again.
  desk->wnd_misc_close();
  parm_base::dev_status.debug = true;
  w = open();
  EXPECT_EQ(w->menu_items_name.sub_name.size(), 4u);
  EXPECT_NE(w->label_temp, nullptr);
  // The page last chosen comes back.
  wnd_system::btn_menu_clicked_cb(nullptr, w, 2);
  desk->wnd_misc_close();
  open();
  EXPECT_EQ(wnd_system::current_page, 2);
}

class LogWindow : public fst::desk_fs_t {};

TEST_F(LogWindow, RowsNewestFirstAndCleanLog) {
  // The row counts below rely on a log that starts empty.
  for (int i = 1; i <= 200; i++) Logger::sys_add_fmt(Logger::Inf, "entry %d", i);
  desk->wnd_log_open();
  auto* w = dynamic_cast<wnd_log*>(wnd_desktop::get_misc_wnd());
  ASSERT_NE(w, nullptr);
  lv_obj_t* c = w->log_item_cont;
  ASSERT_EQ(lv_obj_get_child_cnt(c), 200u);
  lv_obj_t* top = lv_obj_get_child(c, 0);
  // Child 1 of a row is its number, child 2 the text and child 3 the date; number 1 belongs to the
  // last entry added.
  EXPECT_EQ(std::string(lv_label_get_text(lv_obj_get_child(top, 1))), "1");
  EXPECT_EQ(std::string(lv_label_get_text(lv_obj_get_child(top, 2))), "entry 200");
  const std::string date = lv_label_get_text(lv_obj_get_child(top, 3));
  EXPECT_EQ(date.size(), std::string("2026-12-14\n16:48:00").size());
  EXPECT_EQ(date[10], '\n');
  desk->wnd_misc_close();
  // A full log holds one more than its depth.
  for (int i = 0; i < 50; i++) Logger::sys_add(Logger::War, "more");
  desk->wnd_log_open();
  w = dynamic_cast<wnd_log*>(wnd_desktop::get_misc_wnd());
  // 250 entries were added and 201 are held, so 49 have been dropped.
  EXPECT_EQ(lv_obj_get_child_cnt(w->log_item_cont), 201u);
  wnd_log::btn_clear_clicked_cb(nullptr, w);
  EXPECT_EQ(lv_obj_get_child_cnt(w->log_item_cont), 0u);
  EXPECT_EQ(Logger::sys_get_latest(), nullptr);
}

}  // namespace
}  // namespace test_setting

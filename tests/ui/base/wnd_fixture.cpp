/*
 * Gives each test a temporary target root and a started window framework, and dismantles both
 * afterwards. The root must exist before the framework starts, and open dialogs are deleted before
 * the display goes. The helpers search the object tree, tap objects, compare screen copies and run
 * the Python check script.
 */
#include "wnd_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <thread>

#include "method/sys_msg.h"
#include "parameter/base/parm_store.h"
#include "platform/platform.h"
#include "ui/base/dialog_confirm.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/dialog_progress_bar.h"
#include "ui/base/dialog_text_edit.h"
#include "ui/base/menu_item.h"
#include "tests/python3_run.h"
#include "tests/wait_until.h"

#include <sstream>

namespace uit {

namespace stdfs = std::filesystem;

std::string root_layout(bool with_font) {
  char tmpl[] = "/tmp/krax-ui-XXXXXX";
  // mkdtemp fills in the X characters in place, so the template has to be a writable array. A
  // failure becomes an empty string, which SetUp asserts against.
  const char* made = mkdtemp(tmpl);
  if (!made) return "";
  std::string dir = made;
  plat::set_root(dir + "/target");
  stdfs::create_directories(plat::path("/"));
  stdfs::copy(stdfs::path(KRAX_ASSETS) / "home", plat::path("/home"), stdfs::copy_options::recursive);
  if (with_font) {
    stdfs::create_directories(plat::path("/home/root/resource/fonts"));
    stdfs::create_symlink("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                          plat::path("/home/root/resource/fonts/weimihei.ttf"));
  }
  return dir;
}

std::vector<uint8_t> wnd_t::remote_copy() {
  std::vector<uint8_t> px;
  int rc = -1;
  std::atomic<bool> done{false};
  // The read waits on its own thread while this one keeps making the passes that serve it. rc and
  // px are plain variables, used here only after the join.
  std::thread reader([&] {
    rc = window::sc_read_pixels(10000, px);
    done = true;
  });
  test_wait::until(
      [&] {
        window::sc_data_save();  // the GUI thread's pass
        return done.load();
      },
      20000, 1);
  reader.join();
  if (rc != 0) px.clear();
  return px;
}

bool wnd_t::same_in(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const lv_area_t& r) {
  // Both copies must be full screens of 4 bytes a pixel. The edges of r are inclusive and must lie
  // on the screen; the fourth byte of a pixel is not compared.
  if (a.size() != b.size() || a.size() != size_t(SCR_W) * SCR_H * 4) return false;
  for (int32_t y = r.y1; y <= r.y2; y++)
    for (int32_t x = r.x1; x <= r.x2; x++)
      for (int k = 0; k < 3; k++)
        if (a[(size_t(y) * SCR_W + x) * 4 + k] != b[(size_t(y) * SCR_W + x) * 4 + k]) return false;
  return true;
}

void wnd_t::SetUp() {
  dir = root_layout();
  ASSERT_FALSE(dir.empty());
  sys_msg_init();
  sys_msg_clean();
  gui_t::SetUp();
  lv_extra_init();
  lv_group_t* g = lv_group_create();
  // Widgets that LVGL adds to the default group on creation need it set before init_ui builds any.
  lv_group_set_default(g);
  keypad = add_keypad(g);
  pointer = add_pointer();
  dialog_keypad::pad_pos = {530, 100};
  window::init_ui();
}

void wnd_t::TearDown() {
  dialog_keypad::keypad_close(false);
  delete dialog_confirm::get_instance();
  delete dialog_progress_bar::instance;
  delete dialog_text_edit::get_instance();
  window::parm_sys = nullptr;
  gui_t::TearDown();
  sys_msg_clean();
  // What the test handed to the disk writer lands in its own folder, not in a removed one.
  (void)parm_store::drain();
  // With an error code, a failed removal does not throw out of TearDown.
  std::error_code ec;
  stdfs::remove_all(dir, ec);
}

lv_obj_t* wnd_t::find_label(lv_obj_t* under, const std::string& text) {
  if (!under) return nullptr;
  if (lv_obj_check_type(under, &lv_label_class) && text == lv_label_get_text(under)) return under;
  for (uint32_t i = 0; i < lv_obj_get_child_cnt(under); i++)
    if (lv_obj_t* f = find_label(lv_obj_get_child(under, (int32_t)i), text)) return f;
  return nullptr;
}

lv_point_t wnd_t::centre(lv_obj_t* o) {
  // Coordinates are stale until a pending layout has run.
  lv_obj_update_layout(o);
  return {(o->coords.x1 + o->coords.x2) / 2, (o->coords.y1 + o->coords.y2) / 2};
}

void wnd_t::tap_obj(lv_obj_t* o) { tap(centre(o)); }

std::string wnd_t::pil(const std::string& args, int* status) {
  std::vector<std::string> argv{std::string(KRAX_TEST_DIR) + "/pil_check.py"};
  // Splits at whitespace without regard to quotes, so no argument can contain a space.
  std::istringstream words(args);
  for (std::string w; words >> w;) argv.push_back(w);
  std::string out;
  int st = test_python3::run(argv, &out);
  if (status) *status = st;
  return out;
}

}  // namespace uit

// The window base, the graphics start-up, the live screen copy, the title strip and the mouse cursor.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hardware/dev_input_module.h"
#include "hardware/dev_input_src.h"
#include "lvgl_additions/lv_fbdev.h"
#include "method/file_write.h"
#include "method/logger.h"
#include "method/sys_msg.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_store.h"
#include "platform/platform.h"
#include "resource/resource.h"
#include "ui/base/window.h"
#include "ui/language/lg_log.h"
#include "ui/language/lg_pack.h"
#include "tests/full_card.h"
#include "tests/held_write.h"
#include "tests/wait_until.h"
#include "wnd_fixture.h"

namespace test_window {
namespace {

namespace stdfs = std::filesystem;
using uit::wnd_t;

// A file that cannot be opened gives an empty string, the same as an empty file, so a comparison
// with expected text fails in both cases.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

size_t count_of(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  // The search goes on one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) n++;
  return n;
}

// ---- window base ------------------------------------------------------------------------------------

TEST_F(wnd_t, get_wnd_gives_the_registered_object_or_null) {
  // A window without a parent registers no object, so both forms of get_wnd must cope with an
  // empty list.
  window none(nullptr);
  EXPECT_EQ(none.get_wnd(), nullptr);
  EXPECT_EQ(none.get_wnd(0), nullptr);
  window one(scr);
  ASSERT_NE(one.get_wnd(), nullptr);
  // Index 0 is what get_wnd gives without an argument, and the first index past the end gives
  // null.
  EXPECT_EQ(one.get_wnd(0), one.get_wnd());
  EXPECT_EQ(one.get_wnd(1), nullptr);
}

TEST_F(wnd_t, set_hidden_hides_the_own_objects_but_not_the_child_windows) {
  auto* w = new window(scr);
  // The child's object sits on the screen and not inside the parent's object, so LVGL does not
  // hide it along with the parent.
  auto* child = new window(scr);
  w->add_child_wnd(child);
  w->set_hidden(true);
  EXPECT_TRUE(w->is_hidden());
  EXPECT_TRUE(lv_obj_has_flag(w->get_wnd(), LV_OBJ_FLAG_HIDDEN));
  EXPECT_FALSE(lv_obj_has_flag(child->get_wnd(), LV_OBJ_FLAG_HIDDEN));
  w->set_hidden(false);
  EXPECT_FALSE(lv_obj_has_flag(w->get_wnd(), LV_OBJ_FLAG_HIDDEN));
  // Both counts drop by two, since add_child_wnd hands the child over to w and each window has one
  // object on the screen.
  const int live = window::wnd_cnt;
  const uint32_t on_screen = lv_obj_get_child_cnt(scr);
  delete w;  // the child window goes with it
  EXPECT_EQ(window::wnd_cnt, live - 2);
  EXPECT_EQ(lv_obj_get_child_cnt(scr), on_screen - 2);
}

TEST_F(wnd_t, an_object_registered_with_its_ancestor_is_deleted_once) {
  auto* w = new window(scr);
  lv_obj_t* inner = lv_obj_create(w->get_wnd());
  // The label lies in inner and inner lies in the window's own object, and all three are
  // registered. LVGL deletes descendants with their ancestor, so the destructor must not delete a
  // registered object that is already gone.
  w->add_wnd(lv_label_create(inner));
  w->add_wnd(inner);
  const uint32_t on_screen = lv_obj_get_child_cnt(scr);
  delete w;  // ASan reports a second deletion
  // Only the window's own object was a direct child of the screen, hence one less.
  EXPECT_EQ(lv_obj_get_child_cnt(scr), on_screen - 1);
}

TEST_F(wnd_t, add_lg_msg_posts_title_and_sub_text_and_refuses_a_sub_text_beyond_the_item) {
  window::set_lg(LG_ENGLISH);
  const lg_item_t& item = lg_get_msg_item(5);
  ASSERT_FALSE(item.sub_name.empty());
  sys_msg_clean();
  testing::internal::CaptureStderr();
  // The valid sub indexes run from 0 to size() - 1, so size() is the first one refused. The
  // refusal goes to stderr and posts no message, not even the title.
  window::add_lg_msg(5, (uint32_t)item.sub_name.size());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("sub index err"), std::string::npos);
  EXPECT_EQ(sys_msg_get_latest(), nullptr);
  window::add_lg_msg(5, 0);
  msg_t* m = sys_msg_get_latest();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->title, "Invalid Parameter");
  EXPECT_STREQ(m->cont, "was clipped to");
  // The message taken from the queue is deleted by its receiver.
  sys_msg_del(m);
}

TEST_F(wnd_t, set_lg_selects_the_pack_and_rewrites_the_web_language_file) {
  window::set_lg(LG_GERMAN);
  EXPECT_EQ(window::get_lg(), LG_GERMAN);
  EXPECT_EQ(lg_pack.load(), &lg_pack_ger);
  // The pack is switched by the time set_lg returns, but the file is written by the disk writer,
  // so it is read only after the drain.
  ASSERT_TRUE(parm_store::drain());
  EXPECT_EQ(read_file(plat::path("/home/root/resource/web/static/language.json")), "{\"language\":\"de\"}");
  window::set_lg(LG_ENGLISH);
}

// A card that holds the language file in its write: the change of language does not wait for it, the old
// file stays whole meanwhile, and the newest language is what the file ends with, replaced whole.
TEST_F(wnd_t, a_language_change_never_waits_for_the_card_and_replaces_the_web_file_whole) {
  const std::string web = window::web_language_file();
  window::set_lg(LG_ENGLISH);
  // The English file has to be on the card before the hold is set, so that the write caught below
  // is the German one.
  ASSERT_TRUE(parm_store::drain());
  test_held_write::held_write hold("/language.json");
  window::set_lg(LG_GERMAN);
  ASSERT_TRUE(hold.begun());
  // The hold is still in force after set_lg has returned, which shows that the call did not wait
  // for the write. A different writer thread confirms it.
  EXPECT_TRUE(hold.holding()) << "the change waited for the card";
  EXPECT_NE(hold.writer(), std::this_thread::get_id());
  EXPECT_EQ(lg_pack.load(), &lg_pack_ger);
  EXPECT_EQ(read_file(web), "{\"language\":\"en\"}") << "the old file is not whole while the new one is held";
  // This change is posted while the German write is still held, so the file must end with "zh" and
  // not with the write that began first.
  window::set_lg(LG_CHINESE);
  hold.release();
  ASSERT_TRUE(parm_store::drain());
  EXPECT_EQ(read_file(web), "{\"language\":\"zh\"}");
  EXPECT_FALSE(stdfs::exists(fs::replaced_file::temp_path(web)));
  window::set_lg(LG_ENGLISH);
  ASSERT_TRUE(parm_store::drain());
}

// A card that refuses the language file (full, or a folder where the file should be): what was there
// stays as it was, no temporary file is left, and the failure reaches the process log.
TEST_F(wnd_t, a_language_file_the_card_refuses_leaves_the_old_one_and_is_logged) {
  const std::string web = window::web_language_file();
  const std::string old_text = "{\"language\":\"en\"}";
  if (!Logger::sys_logger) Logger::sys_init();
  struct row_t {
    const char* name;
    bool folder;  // a folder stands at the file's place
  };
  for (const row_t& r : {row_t{"a full card", false}, row_t{"a folder at the file's place", true}}) {
    window::set_lg(LG_ENGLISH);
    ASSERT_TRUE(parm_store::drain());
    if (r.folder) {
      // A folder cannot be created under a name that a file still has, so the file goes first.
      stdfs::remove(web);
      stdfs::create_directory(web);
    }
    Logger::sys_clean();
    {
      // 4 is less than the 17 bytes of the new text, so that write cannot finish. The folder case
      // runs without a size limit, which leaves the folder as the only obstacle.
      test_full_card::full_card full(r.folder ? RLIM_INFINITY : 4);
      window::set_lg(LG_GERMAN);
      // The drain reports success although the write failed: it tells that the queue is done, not
      // that the files were written.
      ASSERT_TRUE(parm_store::drain()) << r.name;
    }
    if (r.folder) {
      EXPECT_TRUE(stdfs::is_directory(web)) << r.name;
      EXPECT_TRUE(stdfs::is_empty(web)) << r.name;
      // The folder must go, or the English file written after the loop would be refused too.
      stdfs::remove(web);
    } else {
      EXPECT_EQ(read_file(web), old_text) << r.name;
    }
    EXPECT_FALSE(stdfs::exists(fs::replaced_file::temp_path(web))) << r.name;
    // The log was emptied just before the change, so its latest entry comes from this failure. Its
    // text is compared in the language selected at that moment.
    Logger::log_t* logged = Logger::sys_get_latest();
    ASSERT_NE(logged, nullptr) << r.name;
    EXPECT_STREQ(logged->cont, lg_get_log_str(LOG_SNP_FAILD)) << r.name;
  }
  window::set_lg(LG_ENGLISH);
  ASSERT_TRUE(parm_store::drain());
}

// The splash runs in Chinese before the stored language is known, without checking that pack: only the
// stored language's selection checks, so an English start logs no Chinese check.
TEST_F(wnd_t, the_splash_language_is_made_current_unchecked_and_the_stored_one_is_checked) {
  const std::string web = plat::path("/home/root/resource/web/static/language.json");
  window::set_lg(LG_ENGLISH);
  testing::internal::CaptureStderr();
  // init_ui makes Chinese current without a check and without touching the web file, which is why
  // the file still says "en" after the drain.
  window::init_ui();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(window::get_lg(), LG_CHINESE);
  EXPECT_EQ(lg_pack.load(), &lg_pack_ch);
  EXPECT_EQ(err.find("Language <"), std::string::npos) << err;
  ASSERT_TRUE(parm_store::drain());
  EXPECT_EQ(read_file(web), "{\"language\":\"en\"}") << "the web front end keeps the stored language";

  testing::internal::CaptureStderr();
  // Chinese is already current here, yet selecting it through set_lg still runs the check, and
  // exactly once.
  window::set_lg(LG_CHINESE);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "Language <Chinese> Check"), 1u) << err;
  window::set_lg(LG_ENGLISH);
}

// A rule whose code the test chooses; its replacement is always "x".
int rule_code = 0;
// The handler gives a rule no place for extra data, so the code to return comes from the global
// above. The "x" is written even for codes that do not use it.
int chosen_rule(const char*, const char*, char* replace) {
  std::strcpy(replace, "x");
  return rule_code;
}

TEST_F(wnd_t, the_rule_code_decides_what_an_insertion_does) {
  struct {
    int code;
    const char* typed;
    const char* result;
  } cases[] = {
      {TA_RULE_ACCEPT, "5", "125"},  // typing goes in
      {TA_RULE_REFUSE, "5", "12"},   // unchanged
      {TA_RULE_APPEND, "5", "12x"},
      {TA_RULE_REPLACE, "5", "x"},
      {7, "5", ""},  // any other code empties the text
  };
  for (const auto& c : cases) {
    lv_obj_t* ta = lv_textarea_create(scr);
    lv_textarea_set_text(ta, "12");
    // The rule travels as the event's user data, so each text area can have its own. The cast
    // drops its type, and the signature must match what the handler calls.
    lv_obj_add_event_cb(ta, window::textarea_insert_event, LV_EVENT_INSERT, (void*)chosen_rule);
    rule_code = c.code;
    // Adding text raises the insert event, where the handler asks the rule. From "12" and a typed
    // "5", accepting gives "125" and appending gives "12x".
    lv_textarea_add_text(ta, c.typed);
    EXPECT_STREQ(lv_textarea_get_text(ta), c.result) << "code " << c.code;
    // The cursor has to end up behind the last character also when the handler replaced the text,
    // or the next digit would go in at the wrong place.
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), strlen(c.result)) << "code " << c.code;
    // Deleting never asks the rule.
    rule_code = TA_RULE_REFUSE;
    // The rule now refuses everything, yet the last character still goes: "125" becomes "12".
    lv_textarea_del_char(ta);
    // The empty result is left out, since strlen(c.result) - 1 would wrap around to a huge number.
    if (c.result[0]) {
      EXPECT_EQ(strlen(lv_textarea_get_text(ta)), strlen(c.result) - 1) << "code " << c.code;
    }
    lv_obj_del(ta);
  }
}

TEST_F(wnd_t, widget_utilities_walk_children_first_and_style_the_opened_drop_down) {
  lv_obj_t* root = lv_obj_create(scr);
  lv_obj_t* a = lv_obj_create(root);
  lv_obj_t* a1 = lv_obj_create(a);
  lv_obj_t* b = lv_dropdown_create(root);
  // The walk takes a plain function, so the lambda cannot capture and the list has to be static.
  // It is cleared because it would outlive a repeated run.
  static std::vector<lv_obj_t*> order;
  order.clear();
  window::lv_obj_child_recursion(root, [](lv_obj_t* o) { order.push_back(o); });
  // Each object comes after its own children, so a1 is before a and the root is last. A callback
  // that deleted its object would then not take unvisited children with it.
  EXPECT_EQ(order, (std::vector<lv_obj_t*>{a1, a, b, root}));
  window::lv_obj_child_recursion(root, window::lv_obj_clear_clickable);
  EXPECT_FALSE(lv_obj_has_flag(b, LV_OBJ_FLAG_CLICKABLE));

  lv_dropdown_set_options(b, "a\nb");
  lv_obj_add_event_cb(b, window::dropdown_redraw_event_cb, LV_EVENT_READY, nullptr);
  // The styles are read right after this call, so the handler must have run by the time the list
  // is open.
  lv_dropdown_open(b);
  lv_obj_t* list = lv_dropdown_get_list(b);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(lv_obj_get_style_text_font(list, LV_PART_MAIN), window::font_primary);
  EXPECT_EQ(lv_obj_get_style_text_line_space(list, LV_PART_MAIN), 30);
  EXPECT_EQ(lv_obj_get_style_line_width(list, LV_PART_TICKS), 2);
  window::lv_obj_dropdown_close(b);
  EXPECT_FALSE(lv_dropdown_is_open(b));
  window::lv_obj_dropdown_close(a);  // not a drop-down: nothing
}

// ---- start-up -----------------------------------------------------------------------------------------

TEST_F(wnd_t, start_up_with_the_resource_tree_uses_its_font_and_icons) {
  for (const lv_font_t* f : {window::font_primary, window::font_second, window::font_third, window::font_large}) {
    EXPECT_NE(f, &lv_font_montserrat_20);
    EXPECT_NE(f, &ft_weimihei_unicode_20);
  }
  EXPECT_EQ(lv_font_get_line_height(window::font_large) > lv_font_get_line_height(window::font_third), true);
  // A variable source is an image descriptor in memory, while the fallback icons are symbol texts.
  // The cast to lv_img_dsc_t below is valid only for the former.
  for (const void* icon : {window::img_dsc_arrow, window::img_dsc_single[0], window::img_dsc_single[1],
                           window::img_dsc_log_lvl[0], window::img_dsc_log_lvl[1], window::img_dsc_log_lvl[2]})
    EXPECT_EQ(lv_img_src_get_type(icon), LV_IMG_SRC_VARIABLE);
  EXPECT_EQ(((const lv_img_dsc_t*)window::img_dsc_arrow)->header.w, 32u);
  EXPECT_EQ(window::get_lg(), LG_CHINESE);
  lv_style_value_t v;
  ASSERT_EQ(lv_style_get_prop(&window::style_focus_key, LV_STYLE_OUTLINE_WIDTH, &v), LV_RES_OK);
  EXPECT_EQ(v.num, 4);
}

TEST_F(wnd_t, start_up_without_font_icons_or_logo_falls_back_and_logs_each_once) {
  // With an error code the removals do not throw when a file is already gone.
  std::error_code ec;
  stdfs::remove(plat::path("/home/root/resource/fonts/weimihei.ttf"), ec);
  stdfs::remove_all(plat::path("/home/root/resource/images"), ec);
  testing::internal::CaptureStderr();
  window::init_ui();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "Font File Missing."), 1u) << err;
  // Six icons are loaded: one arrow, two for single and three log levels.
  EXPECT_EQ(count_of(err, "Load image failed, use default"), 6u);
  EXPECT_EQ(count_of(err, "Logo Image File Missing. Draw Orvel Text"), 1u);
  EXPECT_EQ(window::font_primary, &ft_weimihei_unicode_20);
  EXPECT_EQ(window::font_second, &ft_weimihei_unicode_18);
  EXPECT_EQ(window::font_third, &ft_weimihei_unicode_16);
  EXPECT_EQ(window::font_large, &ft_weimihei_unicode_30);
  struct {
    const void* icon;
    const char* symbol;
  } icons[] = {{window::img_dsc_single[0], LV_SYMBOL_CLOSE}, {window::img_dsc_single[1], LV_SYMBOL_CLOSE},
               {window::img_dsc_arrow, LV_SYMBOL_CLOSE},     {window::img_dsc_log_lvl[0], LV_SYMBOL_OK},
               {window::img_dsc_log_lvl[1], LV_SYMBOL_WARNING}, {window::img_dsc_log_lvl[2], LV_SYMBOL_CLOSE}};
  for (const auto& i : icons) {
    ASSERT_EQ(lv_img_src_get_type(i.icon), LV_IMG_SRC_SYMBOL);
    EXPECT_STREQ((const char*)i.icon, i.symbol);
  }
  // The red "ORVEL" in place of the logo.
  uint8_t* strip = window::top_rgb_get("");
  ASSERT_NE(strip, nullptr);
  auto* px = (const lv_color_t*)strip;
  size_t red = 0;
  for (uint32_t y = 8; y < 46; y++)
    for (uint32_t x = 18; x < 140; x++) {
      lv_color_t c = px[y * window::SCR_W + x];
      // Each strongly red pixel adds one. The thresholds leave out the paler smoothed edges, and
      // more than 50 hits are enough to show that text was drawn.
      red += c.ch.red > 200 && c.ch.green < 80 && c.ch.blue < 80;
    }
  EXPECT_GT(red, 50u);
  // The strip belongs to the caller and is released with free, not delete.
  std::free(strip);
}

// ---- live screen copy ----------------------------------------------------------------------------------

TEST_F(wnd_t, the_screen_copy_is_a_bottom_up_bmp_of_the_shown_frame) {
  const uint8_t* h = window::sc_bmp;
  ASSERT_NE(h, nullptr);
  // The header fields are put together from single bytes, low byte first, so the check does not
  // depend on how a struct is packed or aligned.
  auto u16 = [h](size_t o) { return (uint32_t)(h[o] | h[o + 1] << 8); };
  auto u32 = [h](size_t o) { return (uint32_t)(h[o] | h[o + 1] << 8 | h[o + 2] << 16 | (uint32_t)h[o + 3] << 24); };
  EXPECT_EQ(u16(0), 0x4D42u);
  // 1280 x 800 pixels of 4 bytes are 4096000, plus the 54 bytes of headers.
  EXPECT_EQ(u32(2), 4096054u);
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 1280u);
  // A positive height means that the rows are stored from the bottom up.
  EXPECT_EQ(u32(22), 800u);
  EXPECT_EQ(u16(26), 1u);
  EXPECT_EQ(u16(28), 32u);
  EXPECT_EQ(u32(30), 0u);
  EXPECT_EQ(u32(34), 4096000u);
  const uint32_t file_size = window::sc_bmp_header.file.bfSize;
  EXPECT_EQ(file_size, 4096054u);
  EXPECT_EQ(window::sc_fb, fbdev_get_fb());

  // A mark in the bottom-left corner, shown until both back buffers hold it.
  lv_obj_t* mark = lv_obj_create(scr);
  lv_obj_remove_style_all(mark);
  lv_obj_set_style_bg_opa(mark, LV_OPA_COVER, 0);
  lv_obj_set_style_bg_color(mark, lv_color_hex(0x3366AA), 0);
  lv_obj_set_size(mark, 8, 8);
  // 792 + 8 is 800, so the mark touches the last row. Its lower left pixel is the first one in the
  // bottom-up data, at byte 54.
  lv_obj_set_pos(mark, 0, 792);
  sync();
  lv_obj_t* other = lv_obj_create(scr);
  lv_obj_set_pos(other, 600, 300);
  sync();
  // Nobody asked: the pass copies nothing.
  window::sc_data_save();
  const uint8_t* pixels = window::sc_bmp + 54;
  // A copy of the frame would have the mark's blue, 0xAA, here.
  EXPECT_EQ(pixels[0], 0) << "a copy nobody asked for";

  // A reader on another thread gets the copy the next pass takes for it.
  const std::string file = dir + "/sc.bmp";
  int rc_bmp = 1, rc_pixels = 1;
  std::atomic<bool> done{false};
  std::vector<uint8_t> top_down;
  // sc_read waits until a pass has taken its copy, and the passes are run by this thread, so
  // calling it here would only end in the time-out.
  std::thread reader([&] {
    rc_bmp = window::sc_read(10000, [&](const uint8_t* bmp, uint32_t size) {
      EXPECT_EQ(size, 4096054u);
      EXPECT_EQ(bmp[54], 0xAA) << "blue of the bottom-left pixel";
      EXPECT_EQ(bmp[55], 0x66);
      EXPECT_EQ(bmp[56], 0x33);
      std::ofstream(file, std::ios::binary).write((const char*)bmp, size);
    });
    rc_pixels = window::sc_read_pixels(10000, top_down);
    done = true;
  });
  EXPECT_TRUE(test_wait::until(
      [&] {
        window::sc_data_save();  // the GUI thread's passes
        return done.load();
      },
      20000, 1));
  // The result codes and the vector are plain variables filled by the reader, so they are looked
  // at only after the join.
  reader.join();
  ASSERT_EQ(rc_bmp, 0);
  ASSERT_EQ(rc_pixels, 0);
  // The pixels come with the rows top to bottom: the mark is in the last row.
  ASSERT_EQ(top_down.size(), 1280u * 800 * 4);
  // A row is 1280 x 4 = 5120 bytes, so 799 * 5120 is the first byte of the last row, the blue of
  // the mark.
  EXPECT_EQ(top_down[799 * 5120], 0xAA);
  EXPECT_EQ(top_down[0], fbdev_get_fb()[0]);
  // Without a pass to take it, a request ends at its time-out and reads nothing.
  bool called = false;
  EXPECT_EQ(window::sc_read(20, [&](const uint8_t*, uint32_t) { called = true; }), -ETIMEDOUT);
  EXPECT_FALSE(called);

  int status = -1;
  std::string out = wnd_t::pil("bmp " + file, &status);
  EXPECT_EQ(status, 0) << out;
  // 51 102 170 is 0x33 0x66 0xAA in decimal, the mark's colour as read from the saved file.
  EXPECT_EQ(out, "BMP 1280 800 51 102 170\n");
}

// ---- title strip -----------------------------------------------------------------------------------------

bool inked(const lv_color_t* px, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  for (uint32_t y = y0; y < y0 + h; y++)
    for (uint32_t x = x0; x < x0 + w; x++) {
      lv_color_t c = px[y * window::SCR_W + x];
      // One channel below half is enough to count as ink, so coloured texts and logos are found as
      // well as black ones, while white and pale grey are not. Coordinates are not checked against
      // the strip's size.
      if (c.ch.red < 128 || c.ch.green < 128 || c.ch.blue < 128) return true;
    }
  return false;
}

TEST_F(wnd_t, the_title_strip_carries_logo_model_and_date_on_white) {
  // The model name is global state that the strip reads, so it is cleared again at the end of the
  // test.
  parm_base::dev_status.model = "KRA3036";
  uint8_t* strip = window::top_rgb_get("2024-05-06 07:08:09");
  ASSERT_NE(strip, nullptr);
  auto* px = (const lv_color_t*)strip;
  for (lv_point_t corner : {lv_point_t{0, 0}, lv_point_t{1279, 0}, lv_point_t{0, 47}, lv_point_t{1279, 47}})
    EXPECT_EQ(px[corner.y * 1280 + corner.x].full & 0xFFFFFF, 0xFFFFFFu) << corner.x << "," << corner.y;
  EXPECT_TRUE(inked(px, 20, 10, 10, 10)) << "logo";
  EXPECT_TRUE(inked(px, 240, 12, 40, 24)) << "model";
  EXPECT_TRUE(inked(px, 400, 12, 40, 24)) << "Spectrum Analyzer";
  EXPECT_TRUE(inked(px, 1080, 12, 40, 24)) << "date";
  EXPECT_FALSE(inked(px, 0, 0, 1280, 8)) << "nothing above the texts";
  // Only the strip's rows are drawn; the rest of the buffer stays zero.
  EXPECT_EQ(px[48 * 1280].full, 0u);
  std::free(strip);
  parm_base::dev_status.model.clear();
}

// ---- mouse cursor ------------------------------------------------------------------------------------------

TEST_F(wnd_t, a_mouse_gets_the_built_in_cursor_drawn_with_its_alpha) {
  stdfs::create_directories(plat::path("/dev/input"));
  std::ofstream(plat::path("/dev/input/.event0.desc")) << "name: usb mouse\nevbits: 07\n";
  // A named pipe takes the place of the device node, and the description file beside it says what
  // kind of device it is.
  ASSERT_EQ(mkfifo(plat::path("/dev/input/event0").c_str(), 0600), 0);
  // The source is set before the module starts, so that the start finds the files made above.
  edev_source_set(edev_source_host());
  dev_input_module::init();
  lv_obj_t* cursor = nullptr;
  for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
    if (i->cursor) cursor = i->cursor;
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(lv_img_get_src(cursor), &icon_mouse_cursor);

  // Over a red screen: a clear pixel shows the red, an opaque one its own colour, an edge pixel a mix.
  lv_obj_set_style_bg_color(scr, lv_color_hex(0xFF0000), 0);
  lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, 0);
  // With the cursor here, icon pixel (x, y) is expected at screen pixel (100 + x, 200 + y).
  lv_obj_set_pos(cursor, 100, 200);
  sync();
  const auto* icon = (const lv_color_t*)icon_mouse_cursor.data;
  const uint32_t w = icon_mouse_cursor.header.w, h = icon_mouse_cursor.header.h;
  int clear = 0, opaque = 0, mixed = 0;
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      const lv_color_t c = icon[y * w + x];
      const uint32_t shown = px(100 + (lv_coord_t)x, 200 + (lv_coord_t)y);
      if (c.ch.alpha == 0) {
        clear++;
        EXPECT_EQ(shown, 0xFF0000u) << x << "," << y;
      } else if (c.ch.alpha == 255) {
        opaque++;
        // px gives a colour without alpha, so the icon's alpha byte is masked off before
        // comparing.
        EXPECT_EQ(shown, c.full & 0xFFFFFF) << x << "," << y;
      } else if (c.ch.alpha > 64 && c.ch.alpha < 192 && c.ch.red < 64) {
        // Only half-clear pixels with little red of their own are judged, since their red must
        // come from the screen. At alpha 191 about 255 * 64 / 255 = 64 of it is left, still above
        // 0x20.
        mixed++;
        EXPECT_NE(shown, 0xFF0000u) << x << "," << y;
        EXPECT_GT(shown >> 16, 0x20u) << x << "," << y;
      }
    }
  // Without these counts, an icon lacking one of the three kinds of pixel would pass with that
  // kind unchecked.
  EXPECT_GT(clear, 0);
  EXPECT_GT(opaque, 0);
  EXPECT_GT(mixed, 0);
  // The module stops while its source is still set, in the reverse order of the start.
  dev_input_module::deinit();
  edev_source_set(nullptr);
}

}  // namespace
}  // namespace test_window

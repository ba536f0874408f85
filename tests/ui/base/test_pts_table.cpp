// The point-table editor: rows, focus, keypad and knob entry, insert and delete, go to row, list
// switching, offsets, and every change handed at once to the disk writer for the list's file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "chart_fixture.h"
#include "lvgl_additions/lv_theme_kra.h"
#include "method/logger.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_store.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/rtsa/parm_rtsa_trigger.h"
#include "platform/platform.h"
#include "probes.h"
#include "ui/base/dialog_keypad.h"
#include "ui/base/wnd_pts_table.h"
#include "ui/language/lg_log.h"
#include "ui/language/lg_pack.h"
#include "tests/full_card.h"
#include "tests/python3_run.h"

namespace test_pts_table {
namespace {

// The limit lines of a mode whose files are named "limit_t".
class test_meas : public parm_meas {
 public:
  // file() builds its path from this same text, so the two must change together or the tests look
  // for files the editor did not write.
  explicit test_meas(parm_meas_t* rec) : parm_meas(rec) { limit_save_name = "limit_t"; }
};

class pts_table : public uit::chart_t {
 protected:
  void SetUp() override {
    chart_t::SetUp();
    std::filesystem::create_directories(plat::path(PT_FILE_DIR));
    Logger::sys_init();
    Logger::sys_clean();
    // The record gets its defaults before a test_meas is built on it.
    parm_meas::variable_default(&rec, 0, 3, 1);
    meas = std::make_unique<test_meas>(&rec);
  }
  void TearDown() override {
    // The editor goes first: closing it saves the shown list, so the lists and the model must
    // still be there. A test that closed its own editor leaves a null instance, and deleting null
    // does nothing.
    delete wnd_pts_table::get_instance();
    for (auto& l : meas->limit_pt_ll) pt_ll_clear(&l);
    meas.reset();
    Logger::sys_clean();
    chart_t::TearDown();
  }
  void points(int line, std::initializer_list<sa_pt_t> pts) {
    // This goes straight into the model's list, past the editor. An editor that is already open
    // shows the points only once its rows are rebuilt.
    for (const sa_pt_t& p : pts) pt_ll_add_tail(&meas->limit_pt_ll[line], p);
  }
  wnd_pts_table* open() {
    // The editor is on the heap and belongs to the test, which may delete it early; otherwise
    // TearDown does. The layout is computed at once so that taps and pixel reads find real
    // coordinates.
    auto* e = new wnd_pts_table(scr, meas.get());
    lv_obj_update_layout(scr);
    return e;
  }
  static std::string file(int line) { return pt_file_path("limit_t", line); }
  // The file read back with python3's csv reader: one "freq amp" pair per line.
  // The list's file as Python's csv module reads it once every posted write is done.
  std::string csv(int line) {
    // Writes are only posted to the disk writer, so reading before the drain could still show the
    // previous file.
    EXPECT_TRUE(parm_store::drain());
    // Python prints both fields as floats, so the expected texts compare values and not the way
    // the file spells them: 1e6 comes back as 1000000.0.
    return test_python3::output(
        {"-c", "import csv,sys\nfor r in csv.reader(open(sys.argv[1])): print(float(r[0]), float(r[1]))", file(line)});
  }
  // Child 0 of a row is its number counted from 1, child 1 the frequency and child 2 the
  // amplitude.
  static std::string cell(lv_obj_t* row, int i) { return lv_label_get_text(lv_obj_get_child(row, i)); }
  static int log_count(const std::string& text) {
    int n = 0;
    Logger::sys_traverse(true, [&](void*, Logger::log_t* e, int) { n += text == e->cont; }, nullptr);
    return n;
  }
  parm_meas_t rec{};
  std::unique_ptr<test_meas> meas;
};

TEST_F(pts_table, inserting_adds_a_point_after_the_focused_row_and_writes_the_file) {
  wnd_pts_table* e = open();
  EXPECT_TRUE(wnd_pts_table::is_limit_edit());
  EXPECT_FALSE(wnd_pts_table::is_corr_edit());
  wnd_pts_table::item_ins_row_clicked_cb(nullptr, e);
  ASSERT_EQ(e->row_count(), 1u);
  EXPECT_EQ(cell(e->get_row(0), 0), "1");
  EXPECT_EQ(csv(0), "0.0 0.0\n") << "an empty list starts with 0 Hz / 0";

  wnd_pts_table::item_del_all_clicked_cb(nullptr, e);
  points(0, {{1e6, -10}, {2e6, -20}, {3e6, -30}, {4e6, -40}});
  // The points were added behind the editor's back, so it switches to list 1 and back to 0 to
  // build rows for them.
  wnd_pts_table::item_data_selected_cb(nullptr, e, 1);
  wnd_pts_table::item_data_selected_cb(nullptr, e, 0);  // rebuilds the rows of list 0
  ASSERT_EQ(e->row_count(), 4u);
  // set_cur_row counts from 1, so 3 is get_row(2) and the row inserted after it becomes
  // get_row(3).
  ASSERT_EQ(wnd_pts_table::set_cur_row(e, 3, nullptr), 0);
  wnd_pts_table::item_ins_row_clicked_cb(nullptr, e);
  ASSERT_EQ(e->row_count(), 5u);
  EXPECT_EQ(e->get_focus(), e->get_row(3)) << "the copy of row 3 is row 4 and focused";
  for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(cell(e->get_row(i), 0), std::to_string(i + 1));
  EXPECT_EQ(cell(e->get_row(3), 1), cell(e->get_row(2), 1));
  EXPECT_EQ(csv(0), "1000000.0 -10.0\n2000000.0 -20.0\n3000000.0 -30.0\n3000000.0 -30.0\n4000000.0 -40.0\n");

  // The focused row is the copy just inserted. Deleting it leaves no row focused, and the numbers
  // close up to 1 to 4 again.
  wnd_pts_table::item_del_row_clicked_cb(nullptr, e);
  EXPECT_EQ(e->row_count(), 4u);
  EXPECT_EQ(e->get_focus(), nullptr);
  EXPECT_EQ(cell(e->get_row(3), 0), "4");
  wnd_pts_table::item_del_all_clicked_cb(nullptr, e);
  EXPECT_EQ(e->row_count(), 0u);
  ASSERT_TRUE(parm_store::drain());
  EXPECT_FALSE(std::filesystem::exists(file(0))) << "an empty list has no file";
  // Closing saves the shown list, so this checks that saving an empty list does not bring the
  // deleted file back.
  delete e;
  ASSERT_TRUE(parm_store::drain());
  EXPECT_FALSE(std::filesystem::exists(file(0))) << "closing after delete-all leaves none";
  EXPECT_EQ(wnd_pts_table::get_instance(), nullptr);
}

TEST_F(pts_table, a_hundred_points_refuse_an_insertion) {
  for (int i = 0; i < 100; i++) pt_ll_add_tail(&meas->limit_pt_ll[0], sa_pt_t{1e6 * i, -50});
  wnd_pts_table* e = open();
  wnd_pts_table::item_ins_row_clicked_cb(nullptr, e);
  EXPECT_EQ(e->row_count(), 100u);
  // The rows and the model's list are counted separately, because a refusal has to leave both at
  // 100.
  EXPECT_EQ(mtd_ll_get_len(&meas->limit_pt_ll[0]), 100u);
}

TEST_F(pts_table, a_new_frequency_moves_its_row_into_order_and_equal_ones_stay) {
  points(0, {{1e6, -10}, {2e6, -20}, {3e6, -30}});
  wnd_pts_table* e = open();
  // The row is held by pointer, since its index changes with the move while the object stays the
  // same.
  lv_obj_t* row2 = e->get_row(1);
  testing::internal::CaptureStderr();
  wnd_pts_table::set_pt_freq(row2, 3e6, nullptr);
  EXPECT_EQ(e->get_row(1), row2) << "3 MHz equals row 3: not reordered";
  // 3.5 MHz is above the 3 MHz of the next row, so the row goes from index 1 to index 2. The log
  // counts from 0 and says 2, while the cell counts from 1 and shows 3.
  wnd_pts_table::set_pt_freq(row2, 3.5e6, nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(e->get_row(2), row2);
  EXPECT_NE(log.find("pt move to 2"), std::string::npos) << log;
  EXPECT_EQ(cell(row2, 0), "3");
  EXPECT_EQ(cell(e->get_row(1), 0), "2");
  EXPECT_EQ(csv(0), "1000000.0 -10.0\n3000000.0 -30.0\n3500000.0 -20.0\n");

  // Out-of-range values are clamped.
  wnd_pts_table::set_pt_freq(row2, 5e11, nullptr);
  // The file then shows the limits: 5e11 Hz ends as 1e11 and -5000 as -1000.
  wnd_pts_table::set_pt_dbm(row2, -5000, nullptr);
  EXPECT_EQ(csv(0), "1000000.0 -10.0\n3000000.0 -30.0\n100000000000.0 -1000.0\n");
}

TEST_F(pts_table, a_digit_on_a_focused_amplitude_opens_the_keypad_holding_it) {
  points(0, {{1e6, -10}, {2e6, -20}});
  wnd_pts_table* e = open();
  lv_obj_t* amp = lv_obj_get_child(e->get_row(1), 2);
  tap_obj(amp);
  run(50);
  EXPECT_TRUE(lv_obj_has_state(amp, LV_STATE_FOCUS_KEY)) << "the first tap focuses the value";
  EXPECT_EQ(e->get_focus(), e->get_row(1));
  EXPECT_EQ(dialog_keypad::instance, nullptr);
  // The digit opens the keypad and is also its first character, so the line holds "5" and not the
  // old -20 with a 5 added.
  press_key('5');
  run(50);
  ASSERT_NE(dialog_keypad::instance, nullptr);
  EXPECT_STREQ(lv_textarea_get_text(dialog_keypad_probe::text_line(dialog_keypad::instance)), "5");
}

// A tapped value selects its row and takes the key focus: in the frame every text of that row reads on the fill
// behind it at 4.5:1 (the text's strongest ink against the fill beside it), the focused value's red as well.
TEST_F(pts_table, the_selected_row_and_its_focused_value_read_in_the_frame) {
  points(0, {{1e6, -10}, {2e6, -20}});
  wnd_pts_table* e = open();
  lv_obj_t* row = e->get_row(1);
  lv_obj_t* amp = lv_obj_get_child(row, 2);
  tap_obj(amp);
  run(200);
  ASSERT_TRUE(lv_obj_has_state(amp, LV_STATE_FOCUS_KEY));
  ASSERT_TRUE(lv_obj_has_state(row, LV_STATE_CHECKED));
  sync();
  for (int32_t i = 0; i < 3; i++) {
    lv_area_t a;
    lv_obj_get_coords(lv_obj_get_child(row, i), &a);
    // The fill is sampled 3 pixels inside the cell's corner, which relies on no glyph reaching
    // that spot.
    const lv_color_t fill = lv_color_hex(px(a.x1 + 3, a.y1 + 3));
    // 1 is the lowest contrast ratio there is. The scan keeps the highest one found, because the
    // smoothed edges of the glyphs are paler than their cores.
    double best = 1;
    for (lv_coord_t y = a.y1 + 2; y <= a.y2 - 2; y++)
      for (lv_coord_t x = a.x1 + 2; x <= a.x2 - 2; x++)
        best = std::max(best, lv_theme_kra_contrast(lv_color_hex(px(x, y)), fill));
    EXPECT_GE(best, LV_THEME_KRA_TEXT_CONTRAST) << "text " << i << " \"" << cell(row, i) << "\"";
  }
}

TEST_F(pts_table, row_keys_and_go_to_row_wrap_and_clamp) {
  points(0, {{1e6, -10}, {2e6, -20}, {3e6, -30}});
  wnd_pts_table* e = open();
  lv_obj_t* first = e->get_row(0);
  tap_obj(first);
  run(50);
  ASSERT_EQ(e->get_focus(), first);
  uint32_t key = LV_KEY_UP;
  // The key goes straight to the row as an event, with a pointer to the key code as its parameter,
  // so no input device takes part.
  lv_event_send(first, LV_EVENT_KEY, &key);
  EXPECT_EQ(e->get_focus(), e->get_row(2)) << "up on the first row wraps to the last";
  key = LV_KEY_DOWN;
  lv_event_send(e->get_row(2), LV_EVENT_KEY, &key);
  EXPECT_EQ(e->get_focus(), first) << "and down on the last to the first";

  std::string out;
  // Row 7 of 3 is clamped: the call returns -169, writes the row it used to out and still moves
  // the focus there.
  EXPECT_EQ(wnd_pts_table::set_cur_row(e, 7, &out), -169);
  EXPECT_EQ(out, "3");
  EXPECT_EQ(e->get_focus(), e->get_row(2));
  EXPECT_EQ(wnd_pts_table::set_cur_row(e, 1, nullptr), 0);
  wnd_pts_table::set_row_dirkey(e, LV_KEY_UP);
  EXPECT_EQ(e->get_focus(), e->get_row(2)) << "the knob below row 1 wraps to the last";
  EXPECT_EQ(e->get_item(PTS_TAB_GO)->get_value_str(), "3");
  // Row 0 is accepted and means no row, so the focus is cleared.
  EXPECT_EQ(wnd_pts_table::set_cur_row(e, 0, nullptr), 0);
  EXPECT_EQ(e->get_focus(), nullptr);
}

TEST_F(pts_table, a_selection_changed_elsewhere_shows_the_new_list_after_saving_the_old) {
  points(0, {{1e6, -10}});
  points(1, {{5e6, -50}, {6e6, -60}});
  wnd_pts_table* e = open();
  ASSERT_EQ(e->row_count(), 1u);
  wnd_pts_table::set_pt_dbm(e->get_row(0), -11, nullptr);
  // Only the model is told of the new selection; the editor notices at its next refresh, and list
  // 0 must reach its file with the -11 before list 1 is shown.
  meas->limit_select(1);
  e->refresh();
  EXPECT_EQ(e->get_list_idx(), 1);
  EXPECT_EQ(e->row_count(), 2u);
  EXPECT_EQ(csv(0), "1000000.0 -11.0\n");
  delete e;
  EXPECT_EQ(csv(1), "5000000.0 -50.0\n6000000.0 -60.0\n") << "closing saves the shown list";
}

TEST_F(pts_table, applied_offsets_rebuild_the_rows_and_reach_the_file_at_the_next_save) {
  points(0, {{1e6, -10}, {2e6, -20}});
  wnd_pts_table* e = open();
  (void)meas->limit_set_x_ofs(1e6, nullptr, 0);
  (void)meas->limit_set_y_ofs(5, nullptr, 0);
  // No editor is passed, so the open one shows the shifted points only after the refresh below. 1
  // MHz + 1 MHz gives 2 MHz in the first row, and -20 + 5 gives -15 in the second.
  wnd_pts_table::item_apply_ofs_clicked_cb(nullptr, nullptr);  // as the remote command does
  e->refresh();
  ASSERT_EQ(e->row_count(), 2u);
  EXPECT_EQ(cell(e->get_row(0), 1), parm_base::freq_to_str(2e6, 4, 8));
  EXPECT_EQ(cell(e->get_row(1), 2), parm_ampt::power_to_string(-15, -1));
  // Switching to another list saves the one left behind, which brings the shifted points to the
  // file.
  wnd_pts_table::item_data_selected_cb(nullptr, e, 1);
  EXPECT_EQ(csv(0), "2000000.0 -5.0\n3000000.0 -15.0\n");
}

TEST_F(pts_table, offsets_applied_from_another_thread_meet_the_gui_refresh_under_the_model_lock) {
  points(0, {{1e6, -10}, {2e6, -20}, {3e6, -30}});
  wnd_pts_table* e = open();
  std::atomic<bool> done{false};
  std::thread scpi([&] {
    for (int i = 0; i < 20; i++) {
      // The lock covers both setting the offset and applying it, so a thread that takes the same
      // lock cannot come in between the two.
      std::lock_guard<parm_model_mutex> g(parm_model_lock());
      (void)meas->limit_set_x_ofs(1e3, nullptr, 0);
      wnd_pts_table::item_apply_ofs_clicked_cb(nullptr, nullptr);
    }
    done = true;
  });
  while (!done) e->refresh();
  scpi.join();
  // The loop may end before it has shown the last shift, so one more refresh follows the join. 20
  // shifts of 1 kHz put the first point at 1.02 MHz.
  e->refresh();
  ASSERT_EQ(e->row_count(), 3u);
  EXPECT_EQ(cell(e->get_row(0), 1), parm_base::freq_to_str(1e6 + 20e3, 4, 8)) << "twenty shifts of 1 kHz";
}

TEST_F(pts_table, a_failed_write_is_logged_once_and_the_old_file_stays) {
  points(0, {{1e6, -10}, {2e6, -20}, {3e6, -30}});
  wnd_pts_table* e = open();
  // The value equals the one already there, yet setting it is enough to have the file written,
  // which gives the old content to compare with.
  wnd_pts_table::set_pt_dbm(e->get_row(0), -10, nullptr);
  const std::string before = csv(0);
  ASSERT_FALSE(before.empty());
  // With the three points above this makes 100, so the new file is far longer than the 256 given
  // to full_card.
  for (int i = 0; i < 97; i++) pt_ll_add_tail(&meas->limit_pt_ll[0], sa_pt_t{1e9 + i, -50});

  {
    // The card is full only inside this block. The drain has to stay in it, or the write could run
    // after the card has room again.
    test_full_card::full_card full(256);
    wnd_pts_table::set_pt_dbm(e->get_row(0), -12, nullptr);
    ASSERT_TRUE(parm_store::drain());  // written by the disk writer, on the full card
  }

  EXPECT_STREQ(lg_get_log_str(LOG_SNP_FAILD, lg_pach_en()), "Save failed");
  EXPECT_EQ(log_count(lg_get_log_str(LOG_SNP_FAILD)), 1) << "in the screen's language";
  EXPECT_EQ(csv(0), before) << "byte for byte the old file";
}

TEST_F(pts_table, the_mask_editor_opens_on_the_selected_lower_mask) {
  parm_rtsa_trigger_t trec{};
  parm_rtsa_trigger trig(&trec);
  pt_ll_add_tail(&trig.FMT_pt_ll[1], sa_pt_t{7e6, -70});
  // The lower mask is selected before the editor is built, and the editor takes its starting list
  // from that selection.
  trig.FMT_select(1);
  auto* e = new wnd_pts_table(scr, &trig);
  EXPECT_TRUE(wnd_pts_table::is_FMT_edit());
  EXPECT_EQ(e->get_list_idx(), 1);
  ASSERT_EQ(e->row_count(), 1u);
  EXPECT_EQ(cell(e->get_row(0), 2), parm_ampt::power_to_string(-70, -1));
  EXPECT_NE(e->get_item(PTS_TAB_XOFS), nullptr);
  // The editor works on the local trig, so it must go before trig leaves scope; TearDown would be
  // too late. Closing it also writes the mask's file, which is removed below.
  delete e;
  ASSERT_TRUE(parm_store::drain());
  EXPECT_TRUE(std::filesystem::exists(pt_file_path(trig.get_FMT_save_name(), 1)));
  std::filesystem::remove(pt_file_path(trig.get_FMT_save_name(), 1));
}

}  // namespace
}  // namespace test_pts_table

// The save and recall window and its tasks in SA on the simulated instrument, and without a mode window.
#include <gtest/gtest.h>

#include <thread>

#include "desk_fs_fixture.h"
#include "held_save.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_meas.h"
#include "sa_model_desk.h"
#include "tests/wait_until.h"
#include "ui/base/wnd_pts_table.h"

namespace test_save {
namespace {

using fst::stdfs::exists;

// Waits for a task's percentage to reach 100 with desktop passes; false after 20 s.
template <class T>
bool task_done(T* t, std::atomic<int>* pct) {
  // A null counter gives false at once, so a start's result can be passed in unchecked. The 100
  // says only that the task has ended; whether it worked must be read from its result or the log.
  return pct && t->wait_for([pct] { return pct->load() == 100; }, 20000);
}

class SaveNoWindow : public fst::desk_fs_t {};

TEST_F(SaveNoWindow, TaskWithoutAModeWindowEndsWithItsFailure) {
  ASSERT_EQ(wnd_desktop::get_mode_wnd(), nullptr);
  // The start itself still returns a counter that runs to 100. The failure shows only in the log
  // entry and in the missing file.
  std::atomic<int>* pct = wnd_save::save_task_create(local + "/x.state", wnd_save::KIND_STATE, 0, 0, nullptr, 0);
  ASSERT_TRUE(task_done(this, pct));
  EXPECT_EQ(last_log(), "Save \"State\" Faild");
  EXPECT_FALSE(exists(local + "/x.state"));
  // A failed load puts its code into the log text, here -22, where a failed save logs no code.
  pct = wnd_save::load_task_create(local + "/x.state", wnd_save::KIND_LIMIT, 0, 0, 0);
  ASSERT_TRUE(task_done(this, pct));
  EXPECT_EQ(last_log(), "Load Limit Faild(-22)");
}

TEST_F(SaveNoWindow, KindsPerModeAndTheirFolders) {
  const std::pair<MODE, size_t> table[] = {{SA, 5}, {EMI, 7}, {AD, 1}, {VSA, 0}, {RTSA, 0}};
  for (const auto& [mode, n] : table) {
    wnd_save w(desk, mode);
    EXPECT_EQ(w.mn_type_names.sub_name.size(), n) << int(mode);
    // AD has one kind and VSA and RTSA have none. Their empty list has no element 0, so the first
    // name is read only for a count above zero.
    if (n) {
      EXPECT_EQ(w.mn_type_names.sub_name[0], "State");
    }
  }
  EXPECT_EQ(wnd_save::default_name(wnd_save::KIND_MEASURE, wnd_save::DATA_PEAK).substr(0, 5), "peak_");
  const std::string n = wnd_save::default_name(wnd_save::KIND_STATE, 0);
  // The time in the name changes with each run, so only its length is compared: "state_" has 6
  // characters and the time pattern 17, which makes 23.
  EXPECT_EQ(n.size(), std::string("state_20261214-16-48-00").size());
  EXPECT_EQ(n.substr(0, 6), "state_");
  EXPECT_EQ(wnd_save::default_name(wnd_save::KIND_MEASURE, 9), "");
}

TEST_F(SaveNoWindow, LimitWithAnUnwritableUsbDiskGoesToTheLocalDisk) {
  const std::string usb = plug("sda1");
  // The disk turns read-only before a kind is chosen, because type_selected_cb is the step that
  // settles the disk and folder for that kind.
  read_only(usb);
  wnd_save* w = open_save();
  ASSERT_NE(w, nullptr);
  wnd_save::type_selected_cb(nullptr, w, wnd_save::KIND_LIMIT);
  EXPECT_EQ(w->file_list->get_path(), local + "/" + parm_base::model() + "/limit");
  EXPECT_EQ(w->file_list->get_disk().path, local);
  // A limit has a target list, whose first choice reads as index 0. A state has none, so further
  // down the same list is null and get_tar_idx gives -22.
  ASSERT_NE(w->sel_list[0], nullptr);
  EXPECT_EQ(w->get_tar_idx(), 0);
  // A writable USB disk takes the files.
  const std::string usb2 = plug("sdb1");
  // The choice is made anew on each call: sda1 is still plugged in and read-only, and sdb1 is
  // taken although the window was already open on the local disk.
  wnd_save::type_selected_cb(nullptr, w, wnd_save::KIND_STATE);
  EXPECT_EQ(w->file_list->get_path(), usb2 + "/" + parm_base::model() + "/state");
  EXPECT_EQ(w->sel_list[0], nullptr);
  EXPECT_EQ(w->get_tar_idx(), -22);
}

// Puts an SA window on a trace from 500 MHz to 1.6 GHz and waits for a matching sweep, so that a
// test starts with measured data. save() and load() run one task to its end and hand back its
// result; base is the model's folder on the local disk.
class SaveSA : public fst::desk_fs_base<sa_tone_desk> {
 protected:
  void SetUp() override {
    fst::desk_fs_base<sa_tone_desk>::SetUp();
    show_trace_one(500e6, 1.6e9);
    // A failed ASSERT inside show_trace_one leaves only that helper, so the setup has to look for
    // it here before it goes on.
    if (HasFatalFailure()) return;
    open_mode();
    ASSERT_TRUE(passes_until_sweep_from(500e6));
    base = local + "/" + parm_base::model();
  }
  int save(const std::string& file, uint8_t kind, uint8_t data = 0, uint8_t idx = 0) {
    std::atomic<int>* pct = wnd_save::save_task_create(file, kind, data, idx, nullptr, 0);
    // -999 stands for a task that gave no counter or did not reach 100 in time. It differs from
    // the codes these tests expect, 0 and -22. The result is read only after 100, when the task
    // has set it.
    if (!task_done(this, pct)) return -999;
    return wnd_save::save_task_result();
  }
  int load(const std::string& file, uint8_t kind, uint8_t data = 0, uint8_t idx = 0) {
    std::atomic<int>* pct = wnd_save::load_task_create(file, kind, data, idx, 0);
    if (!task_done(this, pct)) return -999;
    // A recall changes what the desktop shows, so some more passes run before the test looks at
    // the window or starts the next task.
    passes(20);
    return wnd_save::load_task_result();
  }
  std::string base;
};

TEST_F(SaveSA, RoundTripOfEveryKindWithItsLogEntries) {
  struct row_t {
    uint8_t kind;
    const char* file;
    const char* name;
  };
  // The measurement file first: it is read back at the sweep's own point count.
  const row_t rows[] = {{wnd_save::KIND_MEASURE, "/measure/m.csv", "Measurement Data"},
                        {wnd_save::KIND_STATE, "/state/s.state", "State"},
                        {wnd_save::KIND_TRACE_STATE, "/trace/t.trace", "Trace + State"},
                        {wnd_save::KIND_LIMIT, "/limit/l.limit", "Limit"},
                        {wnd_save::KIND_CORR, "/correction/c.corr", "Correction"}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string file = base + r.file;
    fst::stdfs::create_directories(fst::stdfs::path(file).parent_path());
    EXPECT_EQ(save(file, r.kind), 0);
    EXPECT_TRUE(exists(file));
    EXPECT_EQ(last_log(), std::string("Save \"") + r.name + "\" Succeed");
    EXPECT_EQ(load(file, r.kind), 0);
    EXPECT_EQ(last_log(), std::string("Load ") + r.name + " Succeed");
    // The next row needs a mode window, since without one a save fails, so the loop stops here if
    // a recall has left none.
    ASSERT_NE(wnd_desktop::get_mode_wnd(), nullptr);
  }
  // A measurement file of another data type loads nothing.
  EXPECT_EQ(load(base + "/measure/m.csv", wnd_save::KIND_MEASURE, wnd_save::DATA_PEAK), -22);
  EXPECT_EQ(last_log(), "Load Measurement Data Faild(-22)");
}

TEST_F(SaveSA, TwoSavesFromTwoThreadsWriteTheirOwnFiles) {
  fst::stdfs::create_directories(base + "/x");
  const std::string a = base + "/x/a.state", b = base + "/x/b.limit";
  std::atomic<int>* pa = nullptr;
  std::atomic<int>* pb = nullptr;
  // Both starts get the same waiting time as last argument, so whichever thread comes second can
  // wait for the running task. The other saves in these tests pass 0.
  const int wait_ms = test_wait::ms(8000);
  std::thread ta([&] { pa = wnd_save::save_task_create(a, wnd_save::KIND_STATE, 0, 0, nullptr, wait_ms); });
  std::thread tb([&] { pb = wnd_save::save_task_create(b, wnd_save::KIND_LIMIT, 0, 0, nullptr, wait_ms); });
  // The second start waits for the first task while the desktop keeps running.
  ASSERT_TRUE(wait_for([&] { return exists(a) && exists(b); }, 30000));
  // The joins come only after both files exist. This thread runs the desktop passes, and a join
  // placed earlier would stop them while the second start is still waiting.
  ta.join();
  tb.join();
  ASSERT_TRUE(task_done(this, pa));
  // Both starts return the same counter, so it cannot tell one save from the other. The two
  // pointers are read only after the joins, which put the threads' writes before these reads.
  ASSERT_EQ(pa, pb);
  // The limit check accepts b and rejects a, which shows that the two saves did not swap or mix
  // their contents.
  EXPECT_EQ(parm_system::check_limit_file(b.c_str()), 0);
  EXPECT_NE(parm_system::check_limit_file(a.c_str()), 0);
  EXPECT_NE(read(a), read(b));
}

TEST_F(SaveSA, WindowSavesUnderTheTypedNameAndRefusesItAgain) {
  wnd_save* w = open_save();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->mode, SA);
  wnd_save::type_selected_cb(nullptr, w, wnd_save::KIND_MEASURE);
  ASSERT_NE(w->sel_list[1], nullptr);
  EXPECT_EQ(lv_dropdown_get_option_cnt(w->sel_list[1]), 3u);
  lv_dropdown_set_selected(w->sel_list[1], wnd_save::DATA_PEAK);
  w->save_dialog_create("Save");
  ASSERT_NE(dialog_text_edit::get_instance(), nullptr);
  EXPECT_TRUE(text_shown("Save/Measurement Data"));
  // Only the bare name is typed. The folder and the extension follow from the chosen kind, so
  // "peaks" becomes measure/peaks.csv.
  text_ok("peaks");
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(exists(base + "/measure/peaks.csv"));
  EXPECT_EQ(last_log(), "Save \"Measurement Data\" Succeed");
  EXPECT_EQ(names(w->file_list), std::vector<std::string>{"peaks.csv"});
  w->save_dialog_create("Save");
  text_ok("peaks");
  EXPECT_EQ(pop(), "Invalid Operation|\"peaks\"\nThe file already exists");
  // The recall dialog of that file in SA: trace and data type.
  ASSERT_NE(w->file_list->set_selected(base + "/measure/peaks.csv"), nullptr);
  // refresh() brings the Recall entry in line with the selected file, so it runs between
  // set_selected and the look at load_item.
  w->refresh();
  EXPECT_FALSE(w->load_item->is_hidden());
  wnd_save::load_btn_clicked_event(nullptr, w);
  ASSERT_NE(dialog_confirm::get_instance(), nullptr);
  EXPECT_EQ(lv_obj_get_child_cnt(dialog_confirm::get_instance()->get_cont()), 4u);
  // The dialog is removed without being confirmed, so no recall starts.
  delete dialog_confirm::get_instance();
}

// The panel's Save never waits on the GUI thread for a save the card holds (a remote store): it is
// refused at once and says so, and saves again once the card answers.
TEST_F(SaveSA, ThePanelsSaveIsRefusedWhileTheCardHoldsAStore) {
  held_save::held_disk disk;
  fst::stdfs::create_directories(base + "/state");
  std::atomic<int>* remote = wnd_save::remote_save_task_create(base + "/state/r.state", wnd_save::KIND_STATE, 0, 0);
  ASSERT_NE(remote, nullptr);
  // One entry means that the remote store is now inside its held write, so the panel's save below
  // is certain to meet a busy card.
  ASSERT_TRUE(test_wait::until([&] { return disk.entered() == 1; }, 10000));
  wnd_save* w = open_save();
  ASSERT_NE(w, nullptr);
  wnd_save::type_selected_cb(nullptr, w, wnd_save::KIND_STATE);
  w->save_dialog_create("Save");
  text_ok("panel");
  EXPECT_EQ(dialog_progress_bar::instance, nullptr);
  EXPECT_EQ(pop(), "Save|\"State\"\nFaild");
  EXPECT_EQ(last_log(), "Save \"State\" Faild");
  // The count is still 1: the refused save did not reach the disk. No progress bar was opened for
  // it either.
  EXPECT_EQ(disk.entered(), 1);
  disk.release();
  ASSERT_TRUE(task_done(this, remote));
  // This is the remote store's own result; the refused start in between has not replaced it.
  EXPECT_EQ(wnd_save::save_task_result(), 0);
  EXPECT_TRUE(exists(base + "/state/r.state"));
  EXPECT_FALSE(exists(base + "/state/panel.state"));
  w->save_dialog_create("Save");
  text_ok("panel");
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(exists(base + "/state/panel.state"));
}

TEST_F(SaveSA, RecallDialogRefusesFilesOfOtherModesAndTypes) {
  file(base + "/scantable/s.scan", "Scan Table\n");
  file(base + "/state/p.bmp", "BM");
  folder(base + "/state/sub");
  wnd_save* w = open_save();
  // The folder is listed only after s.scan was put there, and child[0] is that file. The dialog is
  // then opened directly on this node, not through the Recall entry.
  fs_node scan(base + "/scantable", 0);
  wnd_save::load_dialog_create(scan.get_node()->child[0], w);
  ASSERT_NE(dialog_confirm::get_instance(), nullptr);
  EXPECT_TRUE(text_shown("Invalid"));
  EXPECT_TRUE(text_shown("The file is invalid in this mode."));
  // Without an OK symbol the dialog offers nothing to confirm, so the file cannot be recalled from
  // it.
  EXPECT_EQ(find_symbol(dialog_confirm::get_instance()->get_dialog(), LV_SYMBOL_OK), nullptr);
  delete dialog_confirm::get_instance();
  // Folders and pictures hide Recall.
  ASSERT_NE(w->file_list->set_selected(base + "/state/sub"), nullptr);
  w->refresh();
  EXPECT_TRUE(w->load_item->is_hidden());
  ASSERT_NE(w->file_list->set_selected(base + "/state/p.bmp"), nullptr);
  w->refresh();
  EXPECT_TRUE(w->load_item->is_hidden());
}

// A remote recall of a limit line closes the open point editor first, which would otherwise keep showing
// and saving the old line; the close is left to the GUI thread, where the editor may be in use.
TEST_F(SaveSA, RemoteRecallOfALimitClosesThePointEditorOnTheGuiThread) {
  const std::string file = base + "/limit/r.limit";
  fst::stdfs::create_directories(base + "/limit");
  const sa_pt_t saved[] = {{2e8, -20}, {3e8, -25}};
  const sa_pt_t edited[] = {{7e8, -40}, {8e8, -45}};
  // Reads the first point's frequency under the model lock, or -1 without a line. The saved line
  // starts at 200 MHz and the edited one at 700 MHz, so this one number tells which of them the
  // model holds.
  auto first_freq = [this] {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    const mtd_ll_t* ll = parm_meas::get_limit_data(sys->meas, 0);
    const void* head = ll ? mtd_ll_get_head(ll) : nullptr;
    return head ? static_cast<const sa_pt_t*>(head)->freq : -1.0;
  };
  {
    // The block ends the lock before save() runs. The save task takes the same lock to copy the
    // line and would otherwise wait for this thread.
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    parm_meas::set_limit_data(sys->meas, 0, saved, 2);
  }
  ASSERT_EQ(save(file, wnd_save::KIND_LIMIT), 0);
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    parm_meas::set_limit_data(sys->meas, 0, edited, 2);
  }
  win()->open_pts_edit(PTS_TAB_LIMIT);
  ASSERT_NE(wnd_pts_table::get_instance(), nullptr);

  std::atomic<std::atomic<int>*> pct{nullptr};
  // The call returns only after a desktop pass has closed the editor. This thread runs the passes,
  // so the call needs a thread of its own, and the join has to come after passes(1).
  std::thread remote([&] { pct = wnd_save::remote_load_task_create(file, wnd_save::KIND_LIMIT, 0, 0); });
  // The remote thread has asked the GUI thread and waits: the editor is still open until a pass runs.
  ASSERT_TRUE(test_wait::until([] { return wnd_desktop::posted_count() == 1; }, 5000));
  EXPECT_NE(wnd_pts_table::get_instance(), nullptr);
  passes(1);
  EXPECT_EQ(wnd_pts_table::get_instance(), nullptr);
  remote.join();
  ASSERT_TRUE(task_done(this, pct.load()));
  EXPECT_EQ(wnd_save::load_task_result(), 0);
  passes(20);
  EXPECT_EQ(first_freq(), 2e8) << "the recalled line, not the edited one";

  // Without an open editor the recall starts at once, with nothing left for the GUI thread.
  std::atomic<int>* again = wnd_save::remote_load_task_create(file, wnd_save::KIND_LIMIT, 0, 0);
  EXPECT_EQ(wnd_desktop::posted_count(), 0u);
  ASSERT_TRUE(task_done(this, again));
  EXPECT_EQ(wnd_save::load_task_result(), 0);
}

}  // namespace
}  // namespace test_save

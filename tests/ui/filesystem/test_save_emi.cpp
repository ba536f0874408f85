// The save and recall tasks and the recall dialog in EMI, on the EMI window measuring the simulated
// instrument.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>

#include "desk_fs_fixture.h"
#include "emi_model_desk.h"
#include "method/fs_tree.h"
#include "parameter/base/parm_base.h"
#include "tests/held_write.h"

namespace test_save_emi {
namespace {

using fst::stdfs::exists;

// Runs the EMI window on a simulated 515 MHz tone at -30. save() also creates the target folder,
// and both helpers return -999 when a task gives no counter or does not end in time, apart from
// the 0 and -5 expected here.
class SaveEMI : public fst::desk_fs_base<emi_model_desk> {
 protected:
  void SetUp() override {
    fst::desk_fs_base<emi_model_desk>::SetUp();
    start_model(tone(515e6, -30));
    // The mode changes before open_mode(), so that the window it opens is the EMI one.
    sys->mode_switch(EMI);
    open_mode();
    ASSERT_NE(win(), nullptr);
    base = local + "/" + parm_base::model();
  }
  bool done(std::atomic<int>* pct) {
    return pct && wait_for([pct] { return pct->load() == 100; }, 20000);
  }
  int save(const std::string& file, uint8_t kind, uint8_t data = 0) {
    fst::stdfs::create_directories(fst::stdfs::path(file).parent_path());
    if (!done(wnd_save::save_task_create(file, kind, data, 0, nullptr, 0))) return -999;
    return wnd_save::save_task_result();
  }
  int load(const std::string& file, uint8_t kind, uint8_t data = 0) {
    if (!done(wnd_save::load_task_create(file, kind, data, 0, 0))) return -999;
    passes(20);
    return wnd_save::load_task_result();
  }
  std::string base;
};

TEST_F(SaveEMI, RoundTripOfEveryRecallableKindWithItsLogEntries) {
  passes(20);
  struct row_t {
    uint8_t kind;
    const char* file;
    const char* name;
  };
  const row_t rows[] = {{wnd_save::KIND_STATE, "/state/s.state", "State"},
                        {wnd_save::KIND_TRACE_STATE, "/trace/t.trace", "Trace + State"},
                        {wnd_save::KIND_LIMIT, "/limit/l.limit", "Limit"},
                        {wnd_save::KIND_CORR, "/correction/c.corr", "Correction"},
                        {wnd_save::KIND_SCAN, "/scantable/s.scan", "Scan Table"},
                        {wnd_save::KIND_SIG, "/signaltable/g.sig", "Signal Table"}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string file = base + r.file;
    EXPECT_EQ(save(file, r.kind), 0);
    EXPECT_TRUE(exists(file));
    EXPECT_EQ(last_log(), std::string("Save \"") + r.name + "\" Succeed");
    EXPECT_EQ(load(file, r.kind), 0);
    EXPECT_EQ(last_log(), std::string("Load ") + r.name + " Succeed");
    // The next row's save works on the mode window, so the loop ends here if a recall has closed
    // it.
    ASSERT_NE(win(), nullptr);
    // The listed file is recalled as its own kind.
    fs_node dir(fst::stdfs::path(file).parent_path().string(), 0);
    // KIND_NUM is no kind of file, so a saved file missing from the listing fails the comparison
    // below. Nodes are matched by full path, as their order in the folder is not relied on.
    uint8_t kind = wnd_save::KIND_NUM;
    for (uint32_t k = 0; k < dir.get_node()->child_cnt; k++)
      if (file == dir.get_node()->child[k]->path) kind = wnd_save::load_file_type(dir.get_node()->child[k]);
    EXPECT_EQ(kind, r.kind);
  }
}

// A limit line, a correction table, the scan table and the signal list are copied under the model's lock
// and written without it: another thread takes the lock while the write is held.
TEST_F(SaveEMI, AStoreWritesItsFileOutOfTheModelLock) {
  passes(20);
  const std::pair<uint8_t, const char*> rows[] = {{wnd_save::KIND_LIMIT, "/limit/l.limit"},
                                                  {wnd_save::KIND_CORR, "/correction/c.corr"},
                                                  {wnd_save::KIND_SCAN, "/scantable/s.scan"},
                                                  {wnd_save::KIND_SIG, "/signaltable/g.sig"}};
  for (const auto& [kind, name] : rows) {
    SCOPED_TRACE(name);
    const std::string file = base + name;
    fst::stdfs::create_directories(fst::stdfs::path(file).parent_path());
    // The hold is set up before the save starts, so that the task's write cannot slip past it.
    test_held_write::held_write hold(file);
    std::atomic<int>* pct = wnd_save::remote_save_task_create(file, kind, 0, 0);
    // The lock test means something only while a write is held, so it is skipped when none has
    // begun. The checks up to release() are EXPECTs: an ASSERT would leave the test with the task
    // still running.
    const bool begun = hold.begun();
    EXPECT_TRUE(begun);
    if (begun) {
      EXPECT_TRUE(test_held_write::model_lock_free());
    }
    // The release must come before done(), since a held write keeps the task from reaching 100.
    // For a limit, for example, the file is complete and the result 0 only after this line.
    hold.release();
    ASSERT_TRUE(done(pct));
    EXPECT_EQ(wnd_save::save_task_result(), 0);
    EXPECT_TRUE(exists(file));
  }
}

TEST_F(SaveEMI, TheMeasurementFileIsSaveOnly) {
  const std::string file = base + "/measure/m.csv";
  EXPECT_EQ(save(file, wnd_save::KIND_MEASURE, wnd_save::DATA_TRACE), 0);
  EXPECT_EQ(last_log(), "Save \"Measurement Data\" Succeed");
  // The file has to exist here, so that the -5 below comes from the EMI window refusing the kind
  // and not from a missing file.
  ASSERT_TRUE(exists(file));
  // The EMI window reads no measurement file back.
  EXPECT_EQ(load(file, wnd_save::KIND_MEASURE, wnd_save::DATA_TRACE), -5);
  EXPECT_EQ(last_log(), "Load Measurement Data Faild(-5)");
  // The recall dialog says so and offers no confirmation.
  wnd_save* w = open_save();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->mode, EMI);
  fs_node dir(base + "/measure", 0);
  // Exactly one file in the folder makes child[0] the m.csv saved above.
  ASSERT_EQ(dir.get_node()->child_cnt, 1u);
  wnd_save::load_dialog_create(dir.get_node()->child[0], w);
  ASSERT_NE(dialog_confirm::get_instance(), nullptr);
  EXPECT_TRUE(text_shown("Invalid Recall File!"));
  // No OK symbol means that the dialog only informs. It is then deleted by the test, as nothing in
  // it was confirmed.
  EXPECT_EQ(find_symbol(dialog_confirm::get_instance()->get_dialog(), LV_SYMBOL_OK), nullptr);
  delete dialog_confirm::get_instance();
}

}  // namespace
}  // namespace test_save_emi

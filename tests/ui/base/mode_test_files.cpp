// State files that carry a trace: the block behind the state, the staged recall and its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "method/file_write.h"
#include "mode_fixture.h"
#include "parameter/mode_records/mode_layout.h"
#include "tests/full_card.h"
#include "tests/python3_run.h"

namespace mode_test_files {
namespace {

using modet::desk_standin;
using modet::script_engine;
using modet::test_mode_wnd;

// Saves a mode window's state together with one trace to files, recalls them, and checks what the
// recall leaves behind. SetUp opens a window holding a known scripted result; each test saves
// through the static wnd_mode calls, then recalls the file or compares its bytes. A successful
// recall changes no live record here: it leaves a parameter record in sys->load_param, a trace in
// wnd_mode::load_trace with its index in load_idx, and raises PARM_EVENT_LOAD_STATE. That state
// outlives a single call, so tests clear the events before a recall they judge by them, and
// TearDown frees a record still staged.
class ModeFiles : public modet::mode_t {
 protected:
  void SetUp() override {
    modet::mode_t::SetUp();
    desk = std::make_unique<desk_standin>();
    open_window();
  }
  void TearDown() override {
    // The desktop's pointer is cleared before the window is destroyed, so it never refers to a
    // dead window; the window goes before the desk it was built on.
    wnd_desktop::set_mode_wnd(nullptr);
    w.reset();
    desk.reset();
    // The exchange takes the staged record out and leaves null behind, so it cannot be freed
    // twice. Tests that staged nothing pass null, which free ignores.
    std::free(sys->load_param.exchange(nullptr));
    modet::mode_t::TearDown();
  }
  // The open window holds a result whose trace t carries the level -20 - t at point 500.
  void open_window() {
    w = std::make_unique<test_mode_wnd>(desk.get());
    auto* e = new script_engine;
    w->mtd_meas_p = e;
    mtd_result_t* r = e->next.get();
    r->info.set.freq.start = 1e6;
    r->info.set.freq.stop = 2e6;
    r->info.set.freq.offset = 5;
    r->info.set.BW.rbw = 1e3;
    r->info.set.ampt.load = 50;
    r->info.set.sweep.points = 1001;
    for (int t = 0; t < 6; t++) {
      // Trace 2 gets detector 2, the value the file check expects; trace 5 wraps round to 0.
      r->trace[t].attr.det = det_type_t(t % 5);
      for (float& v : r->trace[t].buff) v = -90;
      // One point stands out from the -90 floor and differs per trace, so a level read back tells
      // which trace was stored: trace 2 gives -22, trace 3 gives -23.
      r->trace[t].buff[500] = -20.0f - float(t);
    }
    // The result must be complete before it is published, and get_mtd_data then brings it into the
    // window.
    e->publish();
    w->get_mtd_data();
    wnd_desktop::set_mode_wnd(w.get());
  }
  // Only builds the name; a test has to create the directory before it saves.
  std::string path(const char* name) const { return plat::path("/run/media/mmcblk0p4/") + name; }

  std::unique_ptr<desk_standin> desk;
  std::unique_ptr<test_mode_wnd> w;
};

TEST_F(ModeFiles, TheTraceBlockFollowsTheStateAndIsRecalledFrozen) {
  std::filesystem::create_directories(plat::path("/run/media/mmcblk0p4"));
  const std::string p = path("t.sta");
  ASSERT_EQ(wnd_mode::save_state_trace(p, 2), 0);

  // Read back by an independent reader: the lines after the state, the block's bytes after its header.
  const std::string script =
      "import struct,sys\n"
      "b=open(sys.argv[1],'rb').read()\n"
      "i=b.index(b'[Trace Information]\\n')\n"
      "assert b.index(b'sa_') < i if b'sa_' in b else True\n"
      "h=b'[trace_amp]<1>\\n'\n"
      "j=b.index(h)+len(h)\n"
      "blk=b[j:]\n"
      "lines=b[i:b.index(h)].decode().split('\\n')\n"
      "print(len(blk), struct.unpack_from('<4B',blk,0)[3], struct.unpack_from('<f',blk,4+4*500)[0], "
      "'|'.join(lines[1:9]))\n";
  const std::string sp = dir + "/check.py";
  // The temporary stream is closed at the end of this statement, so the script is fully written
  // before Python runs it.
  std::ofstream(sp) << script;
  // The level is read at byte 4 + 4 * 500 = 2004 of the block, where point 500 lies after four
  // leading bytes. The text lines repeat the settings from open_window.
  EXPECT_EQ(test_python3::output({sp, p}),
            "160008 2 -22.0 trace_info_start,1000000.000000|trace_info_stop,2000000.000000|"
            "trace_info_rbw,1000.000000|trace_info_foffset,5.000000|trace_info_YBar,0|trace_info_detType,2|"
            "trace_info_pts,1001|[Trace Data]\n");

  parm_base::event_clear(~0ull);
  ASSERT_EQ(wnd_mode::load_state_trace(p, 2), 0);
  EXPECT_TRUE(parm_base::event_has(PARM_EVENT_LOAD_STATE));
  mtd_trace_t* t = wnd_mode::load_trace.load();
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->buff[500], -22);
  EXPECT_EQ(wnd_mode::load_idx.load(), 2);
  parm_app_t* staged = sys->load_param.load();
  ASSERT_NE(staged, nullptr);
  const auto& tr = rec(staged->parm_SA).trace;
  EXPECT_EQ(tr.base.trace_idx, 2);
  EXPECT_TRUE(tr.trace[2].display);
  // Shown but not updated: this pair of flags is what makes the recalled trace frozen.
  EXPECT_FALSE(tr.trace[2].update);
}

// A card that fills up while a state with its trace is stored over an older file of the name: the store
// fails and the old file stays byte for byte.
TEST_F(ModeFiles, AFullCardKeepsTheOldStateAndTraceFile) {
  std::filesystem::create_directories(plat::path("/run/media/mmcblk0p4"));
  const std::string p = path("t.sta");
  ASSERT_EQ(wnd_mode::save_state_trace(p, 1), 0);
  std::ifstream in(p, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  int rc;
  {
    // The scope ends the full-card condition before the file is read back.
    test_full_card::full_card full(4096);
    rc = wnd_mode::save_state_trace(p, 2);
  }
  EXPECT_EQ(rc, -5);
  std::ifstream again(p, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  // Compared as a bool so that a failure prints the message instead of two binary files.
  EXPECT_TRUE(after == before) << "the old file, byte for byte";
  EXPECT_FALSE(std::filesystem::exists(fs::replaced_file::temp_path(p)));
}

TEST_F(ModeFiles, RefusedRecallsStageNothing) {
  std::filesystem::create_directories(plat::path("/run/media/mmcblk0p4"));
  // Valid indices run from 0 to count - 1, so count itself is the first one to be refused.
  const uint8_t count = sys->trace->get_trace_num();
  EXPECT_EQ(wnd_mode::save_state_trace(path("n.sta"), count), -22);
  EXPECT_FALSE(std::filesystem::exists(path("n.sta")));

  const std::string plain = path("plain.sta");
  ASSERT_EQ(parm_system::save_state(plain), 0);
  const std::string with = path("with.sta");
  ASSERT_EQ(wnd_mode::save_state_trace(with, 0), 0);

  // Another mode's file with its trace block.
  sys->mode_switch(AD);
  sys->parameter_init_mode();
  // The window's mode is set by hand to match the model before the save.
  w->wnd_mode_type = AD;
  const std::string ad = path("ad.sta");
  ASSERT_EQ(wnd_mode::save_state_trace(ad, 0), 0);
  sys->mode_switch(SA);
  sys->parameter_init_mode();

  struct {
    std::string file;
    // In order: a state without a trace block, an index one past the last, a file saved in another
    // mode, and a file that does not exist.
    uint8_t idx;
  } cases[] = {{plain, 0}, {with, count}, {ad, 0}, {path("missing.sta"), 0}};
  for (const auto& c : cases) {
    parm_base::event_clear(~0ull);
    EXPECT_EQ(wnd_mode::load_state_trace(c.file, c.idx), -22) << c.file;
    EXPECT_EQ(sys->load_param.load(), nullptr) << c.file;
    EXPECT_EQ(wnd_mode::load_trace.load(), nullptr) << c.file;
    EXPECT_FALSE(parm_base::event_has(PARM_EVENT_LOAD_STATE)) << c.file;
  }
}

TEST_F(ModeFiles, AnEmiTraceRecallMarksTheStagedRecord) {
  std::filesystem::create_directories(plat::path("/run/media/mmcblk0p4"));
  sys->mode_switch(EMI);
  sys->parameter_init_mode();
  w->wnd_mode_type = EMI;
  // Set before the save, so the false found later in the staged record can only come from the
  // recall.
  rec(sys->app_parm->parm_EMI).meas.emi.isDefault = true;
  const std::string emi = path("emi.sta");
  ASSERT_EQ(wnd_mode::save_state_trace(emi, 1), 0);

  parm_base::event_clear(~0ull);
  ASSERT_EQ(wnd_mode::load_state_trace(emi, 1), 0);
  EXPECT_TRUE(parm_base::event_has(PARM_EVENT_LOAD_STATE));
  parm_app_t* staged = sys->load_param.load();
  ASSERT_NE(staged, nullptr);
  const emi_record_t& e = rec(staged->parm_EMI);
  EXPECT_FALSE(e.meas.emi.isDefault);
  EXPECT_TRUE(e.trace.isLoadTrace);
  EXPECT_EQ(e.trace.base.trace_idx, 1);
  EXPECT_TRUE(e.trace.trace[1].display);
  EXPECT_FALSE(e.trace.trace[1].update);
  EXPECT_TRUE(rec(sys->app_parm->parm_EMI).meas.emi.isDefault) << "the live record waits for the GUI thread";
  EXPECT_EQ(wnd_mode::load_state_trace(emi, 3), -22) << "EMI has three traces";

  sys->mode_switch(SA);
  sys->parameter_init_mode();
}

// Two recalls before the GUI thread applies the first: the first trace is released (ASan checks) and
// the second is the one staged.
TEST_F(ModeFiles, ASecondRecallReplacesTheFirst) {
  std::filesystem::create_directories(plat::path("/run/media/mmcblk0p4"));
  ASSERT_EQ(wnd_mode::save_state_trace(path("a.sta"), 1), 0);
  ASSERT_EQ(wnd_mode::save_state_trace(path("b.sta"), 3), 0);
  ASSERT_EQ(wnd_mode::load_state_trace(path("a.sta"), 1), 0);
  ASSERT_EQ(wnd_mode::load_state_trace(path("b.sta"), 3), 0);
  EXPECT_EQ(wnd_mode::load_idx.load(), 3);
  // Trace 3 carries -20 - 3 = -23; the first file's trace 1 would have shown -21.
  EXPECT_FLOAT_EQ(wnd_mode::load_trace.load()->buff[500], -23);
}

}  // namespace
}  // namespace mode_test_files

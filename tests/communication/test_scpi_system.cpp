// The instrument-wide command lists through the SCPI server on the system parameter object: their rows,
// the mass-memory and state commands with recording task starters, calibration without a mode window,
// the modes without lists of their own, and the compressed-screen framing.
#include <lzo/lzo1x.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "communication/scpi_adapter.h"
#include "communication/scpi_cmd_list.h"
#include "communication/scpi_handlers.h"
#include "communication/scpi_server.h"
#include "communication/scpi_system.h"
#include "hardware/cal_file.h"
#include "hardware/dev_disk.h"
#include "method/file_write.h"
#include "parameter/base/parm_store.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "ui/filesystem/wnd_save.h"
#include "ui/wnd_desktop/wnd_desktop.h"
#include "tests/communication/mode_server.h"
#include "tests/full_card.h"
#include "tests/held_write.h"
#include "tests/ui/filesystem/held_save.h"
#include "tests/wait_until.h"

namespace test_scpi_system {
namespace {

using mode_server::ask;
using mode_server::instrument;

std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The recorded errors, newest first; the list is empty afterwards.
std::vector<int> errors() {
  std::vector<int> found;
  for (int e; (e = std::atoi(ask("SYST:ERR?\n").c_str())) != 0;) found.push_back(e);
  return found;
}

struct started {
  bool save;
  std::string path;
  int kind, data, index;
};

class SystemRows : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_ = &mode_server::mode_instrument(SA, "/tmp/krax-sysrows-XXXXXX");
    scpi_files::hooks_t& h = scpi_files::hooks();
    h.save_task = [this](const std::string& p, uint8_t k, uint8_t d, uint8_t i) {
      tasks_.push_back({true, p, k, d, i});
    };
    h.load_task = [this](const std::string& p, uint8_t k, uint8_t d, uint8_t i) {
      tasks_.push_back({false, p, k, d, i});
    };
    record_hints();
    (void)ask("SYST:LOCK OFF\n");
    errors();
  }
  void TearDown() override {
    scpi_files::bind_default_hooks();
    set_mode(SA);
  }

  void record_hints() {
    scpi_files::hooks_t& h = scpi_files::hooks();
    h.hint_name_invalid = [this](const char* n) { hints_.push_back(std::string("invalid:") + n); };
    h.hint_exists = [this](const char* n) { hints_.push_back(std::string("exists:") + n); };
  }
  void set_mode(MODE m) { __atomic_store_n(&inst_->sys->app_parm->mode, m, __ATOMIC_RELEASE); }
  std::string disk0(const std::string& sub) {
    return dev_disk::get_disk(0)->path + "/" + parm_base::dev_status.model + sub;
  }

  instrument* inst_ = nullptr;
  std::vector<started> tasks_;
  std::vector<std::string> hints_;
};

TEST_F(SystemRows, ListsHoldTheirTablesOnce) {
  const scpi_server& s = *inst_->server;
  EXPECT_EQ(s.pub_cnt, 13);
  EXPECT_EQ(s.sys_cnt, 26);
  EXPECT_EQ(s.key_cnt, 81);
  EXPECT_EQ(s.calib_cnt, 4 + 15 + 5);
  const uint8_t mem[SCPI_MODE_NUM] = {9, 13, 2, 0, 0};
  for (int m = 0; m < SCPI_MODE_NUM; ++m) EXPECT_EQ(s.mem_cnt[m], mem[m]) << m;
  // Press rows then lock rows of the same keys, tagged with the key code.
  for (int i = 0; i < 38; ++i) {
    EXPECT_EQ(key_cmd_list[i].scpi_set, key_cmd_list[0].scpi_set);
    EXPECT_EQ(key_cmd_list[38 + i].tag, key_cmd_list[i].tag);
    EXPECT_EQ(std::string(key_cmd_list[38 + i].pattern), std::string(key_cmd_list[i].pattern) + ":LOCK");
  }
  auto tag_of = [](const char* pattern) {
    for (const kra_cmd_t* r = key_cmd_list; r->pattern; ++r)
      if (std::strcmp(r->pattern, pattern) == 0) return r->tag;
    return -1;
  };
  EXPECT_EQ(tag_of(":KEY:LEFT"), 20);
  EXPECT_EQ(tag_of(":KEY:FKNLeft"), 20);
  EXPECT_EQ(tag_of(":KEY:FREQ"), 128);
  // The amplitude and frequency calibration rows reach the open mode's objects.
  for (const kra_cmd_t* r = calib_ampt_list; r->pattern; ++r) EXPECT_EQ(r->p, scpi_server::ampt) << r->pattern;
  for (const kra_cmd_t* r = calib_freq_list; r->pattern; ++r) EXPECT_EQ(r->p, scpi_server::freq) << r->pattern;
}

TEST_F(SystemRows, MemoryCommandsStartTasksWithPathKindAndClampedIndex) {
  const int corr_last = inst_->sys->ampt->ampt->corr_num - 1;
  const struct {
    const char* text;
    bool save;
    const char* sub;
    int kind, index;
  } table[] = {
      {":MMEM:STOR:TRAC TRACE2,\"t1.trace\"", true, "/trace/t1.trace", 1, 1},
      {":MMEM:LOAD:TRAC TRACE6,t1", false, "/trace/t1", 1, 5},
      {":MMEM:LOAD:CORR 0,\"c.corr\"", false, "/correction/c.corr", 4, 0},
      {":MMEM:LOAD:CORR 25,\"c.corr\"", false, "/correction/c.corr", 4, corr_last},
      // Corrections are numbered from 1 remotely and indexed from 0.
      {":MMEM:STOR:CORR 2,\"c2.corr\"", true, "/correction/c2.corr", 4, 1},
      {":MMEM:STOR:LIM LLINE3,\"l.lim\"", true, "/limit/l.lim", 3, 2},
      {":MMEM:STOR:STAT \"s.state\"", true, "/state/s.state", 0, 0},
      {":MMEM:LOAD:STAT \"s.state\"", false, "/state/s.state", 0, 0},
      {"*SAV 3", true, "/state/STATE_3.state", 0, 0},
      {"*RCL 16", false, "/state/STATE_16.state", 0, 0},
  };
  for (const auto& e : table) {
    tasks_.clear();
    EXPECT_EQ(ask(std::string(e.text) + "\n"), "") << e.text;
    EXPECT_EQ(errors(), std::vector<int>{}) << e.text;
    ASSERT_EQ(tasks_.size(), 1u) << e.text;
    EXPECT_EQ(tasks_[0].save, e.save) << e.text;
    EXPECT_EQ(tasks_[0].path, disk0(e.sub)) << e.text;
    EXPECT_EQ(tasks_[0].kind, e.kind) << e.text;
    EXPECT_EQ(tasks_[0].data, 0) << e.text;
    EXPECT_EQ(tasks_[0].index, e.index) << e.text;
  }
}

TEST_F(SystemRows, RefusedNamesAndIndexesStartNothing) {
  std::filesystem::create_directories(disk0("/trace"));
  std::ofstream(disk0("/trace/old.trace")) << "x";
  const struct {
    const char* text;
    const char* hint;
  } table[] = {
      {":MMEM:STOR:TRAC TRACE1,\"a b\"", "invalid:a b"},
      {":MMEM:STOR:TRAC TRACE1,\"x#y\"", "invalid:x#y"},
      {":MMEM:STOR:TRAC TRACE1,\".\"", "invalid:."},
      {":MMEM:LOAD:TRAC TRACE1,\"..\"", "invalid:.."},
      {":MMEM:STOR:STAT \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\"", "invalid:nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
      {":MMEM:STOR:TRAC TRACE1,\"old.trace\"", "exists:old.trace"},
      {":MMEM:LOAD:LIM LLINE7,\"l.lim\"", nullptr},
      {"*SAV 17", nullptr},
      {"*RCL 0", nullptr},
      {"*SAV", nullptr},
      {":MMEM:STOR:SCR \"a b\"", "invalid:a b"},
  };
  parm_base::event_clear(PARM_EVENT_SCREENSHOT);
  for (const auto& e : table) {
    tasks_.clear();
    hints_.clear();
    (void)ask(std::string(e.text) + "\n");
    std::vector<int> errs = errors();
    ASSERT_FALSE(errs.empty()) << e.text;
    EXPECT_EQ(errs[0], -224) << e.text;
    EXPECT_TRUE(tasks_.empty()) << e.text;
    EXPECT_EQ(hints_, e.hint ? std::vector<std::string>{e.hint} : std::vector<std::string>{}) << e.text;
  }
  EXPECT_FALSE(parm_base::event_has(PARM_EVENT_SCREENSHOT));
  // The scan and signal tables are the EMI receiver's: undefined in the swept analyzer.
  (void)ask(":MMEM:LOAD:SCAN \"x\"\n");
  EXPECT_EQ(errors(), std::vector<int>{-113});

  (void)ask(":MMEM:STOR:SCR \"shot\"\n");
  EXPECT_TRUE(parm_base::event_has(PARM_EVENT_SCREENSHOT));
  EXPECT_EQ(snapshot_file, "shot");
  parm_base::event_clear(PARM_EVENT_SCREENSHOT);
  snapshot_file.clear();
}

TEST_F(SystemRows, ModesWithoutListsKeepTheCommonRows) {
  const std::string idn = ask("*IDN?\n");
  // The server answers with the lists of the mode whose objects are built, as after a mode change.
  auto build_mode = [this](MODE m) {
    inst_->sys->mode_switch(m);
    inst_->sys->parameter_init_mode();
    sa_server_objects::drain_engine_queue();
  };
  for (MODE m : {RTSA, VSA}) {
    build_mode(m);
    for (const char* q : {"FREQ:CENT?\n", ":FREQ:SPAN?\n", ":BAND?\n"}) {
      EXPECT_EQ(ask(q), "") << m << " " << q;
      EXPECT_EQ(errors(), std::vector<int>{-113}) << m << " " << q;
    }
    EXPECT_EQ(ask("*IDN?\n"), idn) << m;
    EXPECT_EQ(ask("IDN?\n"), parm_base::dev_status.model + "%**#" + parm_base::SN() + "\r\n") << m;
    EXPECT_EQ(ask("SYST:LOCK OFF;:KEY:LOCK?\n").size(), 40u) << m;
    EXPECT_EQ(ask("SYST:ERR?\n"), "0,\"No error\"\r\n") << m;
    EXPECT_EQ(ask("*TST?\n"), "0\r\n") << m;
  }
  build_mode(SA);
}

// After ":INSTrument" the next unit waits for the mode's objects only while a GUI thread builds them, and
// only within its bound: then it runs on the objects there are, with an execution error, once.
TEST_F(SystemRows, AModeRequestHoldsTheNextUnitUntilItsObjectsAreBuilt) {
  parm_system* sys = inst_->sys;
  ASSERT_EQ(ask(":FREQ:CENT 123 MHz;:FREQ:CENT?\n"), "1.230000e+08 \r\n");
  const std::string sa_centre = "1.230000e+08 \r\n";
  scpi_server::set_hold_bound_ms(300);
  const struct {
    bool gui;    // a GUI thread builds the requested modes
    bool built;  // the objects are built before the next unit
    bool sa;     // the next unit still meets the SA objects
    std::vector<int> errors;
  } cases[] = {
      {false, false, true, {}},
      {true, false, true, {-200}},
      {true, true, false, {}},
  };
  for (const auto& k : cases) {
    sys->modes_built_by_gui = k.gui;
    ASSERT_EQ(ask(":INSTrument EMI\n"), "");
    if (k.built) {
      sys->parameter_init_mode();
      sa_server_objects::drain_engine_queue();
    }
    const std::string centre = ask(":FREQ:CENT?\n");
    if (k.sa) {
      EXPECT_EQ(centre, sa_centre) << k.gui;
    } else {
      EXPECT_NE(centre, sa_centre);
      EXPECT_NE(centre, "");
    }
    EXPECT_EQ(errors(), k.errors) << k.gui << k.built;
    // Past its bound a request holds no later unit.
    EXPECT_EQ(ask(":FREQ:CENT?\n"), centre);
    EXPECT_EQ(errors(), std::vector<int>{});
    sys->mode_switch(SA);
    sys->parameter_init_mode();
    sa_server_objects::drain_engine_queue();
  }
  sys->modes_built_by_gui = false;
  scpi_server::set_hold_bound_ms(0);
  parm_base::event_clear(PARM_EVENT_MODE_CHANGE);
}

// Before the GUI thread's first event pass builds the stored mode, a command waits for that build as after
// a mode change: it meets the stored mode's objects once they are built, or, past its bound, the objects
// there are, with an execution error.
TEST_F(SystemRows, TheStartUpBuildHoldsTheFirstUnits) {
  parm_system* sys = inst_->sys;
  ASSERT_EQ(ask(":FREQ:CENT 123 MHz;:FREQ:CENT?\n"), "1.230000e+08 \r\n");
  const std::string sa_centre = "1.230000e+08 \r\n";
  scpi_server::set_hold_bound_ms(300);
  for (const bool built : {false, true}) {
    // As at start-up: the stored mode is EMI, the objects there are SA's, and no GUI pass has run yet.
    sys->modes_built_by_gui = false;
    __atomic_store_n(&sys->app_parm->mode, EMI, __ATOMIC_RELEASE);
    sys->startup_build_asked();
    if (built) {
      sys->parameter_init_mode();
      sa_server_objects::drain_engine_queue();
    }
    const std::string centre = ask(":FREQ:CENT?\n");
    if (built) {
      EXPECT_NE(centre, sa_centre);
      EXPECT_NE(centre, "");
    } else {
      EXPECT_EQ(centre, sa_centre);
    }
    EXPECT_EQ(errors(), built ? std::vector<int>{} : std::vector<int>{-200}) << built;
    sys->mode_switch(SA);
    sys->parameter_init_mode();
    sa_server_objects::drain_engine_queue();
  }
  sys->modes_built_by_gui = false;
  scpi_server::set_hold_bound_ms(0);
  parm_base::event_clear(PARM_EVENT_MODE_CHANGE);
}

// A preset rebuilds the objects of the open mode too: the next unit waits for them like after a mode change.
TEST_F(SystemRows, APresetHoldsTheNextUnitUntilItsObjectsAreBuilt) {
  parm_system* sys = inst_->sys;
  const std::string set_centre = "1.230000e+08 \r\n";
  scpi_server::set_hold_bound_ms(300);
  sys->modes_built_by_gui = true;
  for (const char* preset : {"*RST\n", ":INSTrument:DEFault\n"}) {
    for (const bool built : {false, true}) {
      ASSERT_EQ(ask(":FREQ:CENT 123 MHz;:FREQ:CENT?\n"), set_centre);
      ASSERT_EQ(ask(preset), "");
      if (built) {
        parm_base::preset_take();
        parm_base::event_clear(PARM_EVENT_MODE_PRESET);
        sys->parameter_default_mode();
        sys->parameter_init_mode();
        sa_server_objects::drain_engine_queue();
      }
      const std::string centre = ask(":FREQ:CENT?\n");
      EXPECT_EQ(errors(), built ? std::vector<int>{} : std::vector<int>{-200}) << preset << built;
      if (built) {
        EXPECT_NE(centre, set_centre) << preset;
        EXPECT_NE(centre, "");
      }
      // Served or past its bound, the request holds no later unit.
      parm_base::preset_take();
      parm_base::event_clear(PARM_EVENT_MODE_PRESET);
      sys->modes_settled(PARM_EVENT_MODE_PRESET);
    }
  }
  sys->modes_built_by_gui = false;
  scpi_server::set_hold_bound_ms(0);
}

// A factory default rebuilds the objects as a preset does: the units after it, in its own message and in
// the next ones, meet the factory state (in SA, whichever mode was open) once the GUI thread has built it
// (here a stand-in), and a setting among them stays.
TEST_F(SystemRows, AFactoryDefaultHoldsTheUnitsAfterItUntilItsObjectsAreBuilt) {
  parm_system* sys = inst_->sys;
  // Everything the factory default clears, put back for the tests after this one.
  std::unique_ptr<parm_app_t> saved(new parm_app_t);
  {
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    std::memcpy(static_cast<void*>(saved.get()), sys->app_parm, sizeof(parm_app_t));
  }
  sys->modes_built_by_gui = true;
  scpi_server::set_hold_bound_ms(test_wait::ms(8000));
  const struct {
    MODE open;
    std::vector<std::string> messages;  // the first one holds the factory default
    std::string reply;                  // of the last message
    const char* query;                  // once the factory state is built
    std::string answer;
  } rows[] = {
      {SA, {":SYST:DEF;:FREQ:CENT 100 MHz"}, "", ":FREQ:CENT?", "1.000000e+08 \r\n"},
      {SA, {":SYST:DEF", ":FREQ:CENT 100 MHz"}, "", ":FREQ:CENT?", "1.000000e+08 \r\n"},
      {AD, {":SYST:DEF", ":INST?"}, "SA\r\n", ":INST?", "SA\r\n"},
  };
  for (const auto& r : rows) {
    const std::string where = r.messages.back();
    if (r.open != SA) {
      sys->mode_switch(r.open);
      sys->parameter_init_mode();
      sa_server_objects::drain_engine_queue();
      parm_base::event_clear(PARM_EVENT_MODE_CHANGE);
    } else {
      ASSERT_EQ(ask(":FREQ:CENT 150 MHz;:FREQ:CENT?\n"), "1.500000e+08 \r\n");
    }
    std::atomic<bool> answered{false};
    std::string reply;
    std::thread client([&] {
      for (const std::string& m : r.messages) reply = ask(m + "\n");
      answered = true;
    });
    ASSERT_TRUE(test_wait::until([] { return parm_base::event_has(PARM_EVENT_FACTORY); }, 10000)) << where;
    // The GUI thread's factory default, once the client has its answers or it is clear that it waits: a
    // unit that did not wait would meet the state before it and be wiped by it.
    (void)test_wait::seen_within([&] { return answered.load(); }, 300);
    parm_base::event_clear(PARM_EVENT_FACTORY);
    sys->system_default_factory();
    sys->parameter_init_mode();
    sa_server_objects::drain_engine_queue();
    client.join();
    EXPECT_EQ(reply, r.reply) << where;
    EXPECT_EQ(ask(std::string(r.query) + "\n"), r.answer) << where;
    EXPECT_EQ(errors(), std::vector<int>{}) << where;
  }
  {
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    std::memcpy(static_cast<void*>(sys->app_parm), saved.get(), sizeof(parm_app_t));
  }
  sys->parameter_init_mode();
  sa_server_objects::drain_engine_queue();
  sys->modes_built_by_gui = false;
  scpi_server::set_hold_bound_ms(0);
}

// "*CLS" empties the list ":SYST:ERR?" reads and adds nothing to it; the status byte's error bit is set
// while that list holds an entry, whoever recorded it (the parser, -113, or a command, -224).
TEST_F(SystemRows, ClearStatusEmptiesTheErrorListAndTheStatusByteFollowsIt) {
  const std::string none = "0,\"No error\"\r\n";
  ASSERT_EQ(ask("*ESE 0;*SRE 0;*CLS\n"), "");
  ASSERT_EQ(ask(":FOO\n"), "");
  ASSERT_EQ(ask("*CLS\n"), "");
  EXPECT_EQ(ask(":SYST:ERR?\n"), none);
  EXPECT_EQ(ask(":SYST:ERR?\n"), none);
  EXPECT_EQ(ask("*STB?\n"), "0\r\n");

  const struct {
    const char* bad;
    const char* error;
  } rows[] = {{":FOO", "-113,\"Undefined header\"\r\n"}, {":SYST:TIME 12", "-224,\"Illegal parameter value\"\r\n"}};
  for (const auto& r : rows) {
    (void)ask(std::string(r.bad) + "\n");
    EXPECT_EQ(ask("*STB?\n"), "4\r\n") << r.bad;
    EXPECT_EQ(ask(":SYST:ERR?\n"), r.error) << r.bad;
    EXPECT_EQ(ask(":SYST:ERR?\n"), none) << r.bad;
    EXPECT_EQ(ask("*STB?\n"), "0\r\n") << r.bad;
  }
  // Two entries: the bit stays until both are read; the set form empties the list as well.
  (void)ask(":FOO\n");
  (void)ask(":BAR\n");
  EXPECT_EQ(ask(":SYST:ERR?\n"), rows[0].error);
  EXPECT_EQ(ask("*STB?\n"), "4\r\n");
  (void)ask(":SYST:ERR\n");
  EXPECT_EQ(ask("*STB?\n"), "0\r\n");
  EXPECT_EQ(ask(":SYST:ERR?\n"), none);
}

// A recall holds the units after it until its task has ended and the objects of the state it staged are
// built: a query meets the loaded state, a setting made at once stays, "*OPC?" answers after it. A recall
// that fails holds them only until its task ended, with nothing changed and no error; one whose task does
// not end within the bound lets them run as things are, with an execution error.
TEST_F(SystemRows, ARecallHoldsTheNextUnitUntilItsStateIsInPlace) {
  parm_system* sys = inst_->sys;
  std::filesystem::create_directories(disk0("/state"));
  ASSERT_EQ(ask(":FREQ:CENT 123 MHz;:FREQ:SPAN 7 MHz\n"), "");
  ASSERT_EQ(parm_system::save_state(disk0("/state/held.state")), 0);
  std::ofstream(disk0("/state/damaged.state")) << "not a state\n";
  const std::string loaded = "1.230000e+08 \r\n", before = "4.560000e+08 \r\n";

  // The recall task: started by the command, ended by the test.
  std::atomic<int> done{100};
  std::atomic<bool> started{false};
  scpi_files::hooks().load_task = [&](const std::string&, uint8_t, uint8_t, uint8_t) {
    done = 0;
    started = true;
    scpi_server::file_task_started(&done);
  };
  sys->modes_built_by_gui = true;
  scpi_server::set_hold_bound_ms(8000);
  const struct {
    const char* file;
    const char* next;  // the units sent at once after the recall, in its message
    bool ends;         // the task ends within the bound
    std::string reply, centre;
    std::vector<int> errors;
  } rows[] = {
      {"held.state", ":FREQ:CENT?", true, loaded, loaded, {}},
      {"held.state", ":FREQ:CENT 200 MHz", true, "", "2.000000e+08 \r\n", {}},
      {"held.state", "*OPC?;:FREQ:CENT?", true, "1;" + loaded, loaded, {}},
      {"missing.state", ":FREQ:CENT?", true, before, before, {}},
      {"damaged.state", ":FREQ:CENT?", true, before, before, {}},
      {"held.state", ":FREQ:CENT?", false, before, before, {-200}},
  };
  for (const auto& r : rows) {
    ASSERT_EQ(ask(":FREQ:CENT 456 MHz;:FREQ:CENT?\n"), before);
    if (!r.ends) scpi_server::set_hold_bound_ms(300);
    started = false;
    std::atomic<bool> answered{false};
    std::string reply;
    std::thread client([&] {
      reply = ask(std::string(":MMEM:LOAD:STAT \"") + r.file + "\";" + r.next + "\n");
      answered = true;
    });
    ASSERT_TRUE(test_wait::until([&] { return started.load(); }, 10000)) << r.file;
    // The task reads the file only once the client has its answer, or once it is clear that the units
    // after the recall wait: a unit that ran at once would meet the state before it.
    if (r.ends)
      (void)test_wait::seen_within([&] { return answered.load(); }, 300);
    else
      (void)test_wait::until([&] { return answered.load(); }, 10000);
    const bool staged = r.ends && parm_system::load_state(disk0("/state/") + r.file, true) == 0;
    done = 100;
    if (staged) {
      // The GUI thread's rebuild of the recalled state, again once the client has its answer or the units
      // after the recall wait for the rebuild as well.
      ASSERT_TRUE(parm_base::event_has(PARM_EVENT_LOAD_STATE));
      (void)test_wait::seen_within([&] { return answered.load(); }, 300);
      parm_base::event_clear(PARM_EVENT_LOAD_STATE);
      sys->load_reset();
      sys->parameter_init_mode();
      sa_server_objects::drain_engine_queue();
    }
    client.join();
    EXPECT_EQ(reply, r.reply) << r.file << " " << r.next;
    EXPECT_EQ(errors(), r.errors) << r.file << " " << r.next;
    EXPECT_EQ(ask(":FREQ:CENT?\n"), r.centre) << r.file << " " << r.next;
    scpi_server::set_hold_bound_ms(8000);
  }
  sys->modes_built_by_gui = false;
  scpi_server::set_hold_bound_ms(0);
}

// The store tasks themselves, on a card that stops answering (the tasks, without a mode window, end with
// a failure once the card lets them go).
class HeldStores : public SystemRows {
 protected:
  void SetUp() override {
    SystemRows::SetUp();
    scpi_files::bind_default_hooks();
    record_hints();
  }
  void TearDown() override {
    disk_.reset();
    scpi_server::set_hold_bound_ms(0);
    errors();
    SystemRows::TearDown();
  }
  // Watches the program's wait of a store for the running save: asked when the store begins it, answered
  // when it has its outcome.
  void watch_save_idle() {
    scpi_files::hooks().save_idle = [this, wait = scpi_files::hooks().save_idle] {
      idle_asked_ = true;
      const bool idle = wait();
      idle_answered_ = true;
      return idle;
    };
  }
  std::unique_ptr<held_save::held_disk> disk_ = std::make_unique<held_save::held_disk>();
  std::atomic<bool> idle_asked_{false}, idle_answered_{false};
};

// A store holds the next unit until its task has ended, so the unit finds the store's error queued: also
// when the task ends only after that unit has arrived.
TEST_F(HeldStores, TheNextUnitWaitsForAStoreThatEndsAfterItArrived) {
  scpi_server::set_hold_bound_ms(8000);
  std::atomic<bool> answered{false};
  std::string reply;
  std::thread client([&] {
    reply = ask(":MMEM:STOR:STAT \"stuck.state\";:SYST:ERR?\n");
    answered = true;
  });
  ASSERT_TRUE(test_wait::until([&] { return disk_->entered() == 1; }, 10000));
  // A unit that did not wait would be answered while the card holds the store.
  EXPECT_FALSE(test_wait::seen_within([&] { return answered.load(); }, 300));
  disk_->release();
  client.join();
  EXPECT_EQ(reply, "-250,\"Mass storage error\"\r\n");
  EXPECT_EQ(errors(), std::vector<int>{});
}

// A store that never ends holds the next unit for its bound only (-200); a store or "*SAV" then is
// refused (-250) without a task, and every other client is answered meanwhile. A store behind a task that
// ends within the bound starts once it has.
TEST_F(HeldStores, AStoreThatNeverEndsHoldsNobodyForEver) {
  scpi_server::set_hold_bound_ms(300);
  ASSERT_EQ(ask(":MMEM:STOR:STAT \"first.state\"\n"), "");
  ASSERT_TRUE(test_wait::until([&] { return disk_->entered() == 1; }, 10000));
  // The first store after it waits for it before it runs and again before it starts its task: one bound
  // in all. The next waits only before it would start.
  const struct {
    const char* store;
    std::vector<int> errors;
  } rows[] = {{":MMEM:STOR:STAT \"second.state\"\n", {-250, -200}}, {"*SAV 3\n", {-250}}};
  for (const auto& r : rows) {
    EXPECT_EQ(ask(r.store), "") << r.store;
    std::string idn;
    std::thread other([&] { idn = ask("*IDN?\n"); });
    other.join();
    EXPECT_NE(idn, "") << r.store;
    EXPECT_EQ(errors(), r.errors) << r.store;
  }
  EXPECT_EQ(disk_->entered(), 1) << "no task started behind the held one";

  // The held task ends while the next store waits for it: that store starts then.
  scpi_server::set_hold_bound_ms(8000);
  std::atomic<bool> answered{false};
  std::thread client([&] {
    (void)ask(":MMEM:STOR:STAT \"third.state\"\n");
    answered = true;
  });
  EXPECT_FALSE(test_wait::seen_within([&] { return answered.load(); }, 300));
  disk_->release();
  client.join();
  EXPECT_TRUE(test_wait::until([&] { return disk_->entered() == 2; }, 10000));
  ASSERT_TRUE(test_wait::until([] { return wnd_save::save_task_idle(); }, 10000));
  EXPECT_EQ(errors(), (std::vector<int>{-250, -250})) << "both tasks ended with their failure";
}

// The panel's Save and a remote store each report their own completion: a panel save that starts as a
// store has ended holds no unit of the store's client after it, and a store that starts as a panel save
// has ended leaves the panel's progress at 100.
TEST_F(HeldStores, ThePanelsSaveAndAStoreKeepTheirOwnCompletion) {
  scpi_server::set_hold_bound_ms(300);
  ASSERT_EQ(ask(":MMEM:STOR:STAT \"remote.state\"\n"), "");
  ASSERT_TRUE(test_wait::until([&] { return disk_->entered() == 1; }, 10000));
  disk_->let_go(1);
  ASSERT_TRUE(test_wait::until([] { return wnd_save::save_task_idle(); }, 10000));
  std::atomic<int>* panel =
      wnd_save::save_task_create(disk0("/state/panel.state"), wnd_save::KIND_STATE, 0, 0, nullptr, 0);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(test_wait::until([&] { return disk_->entered() == 2; }, 10000));
  EXPECT_EQ(errors(), std::vector<int>{-250}) << "the store's own failure only, no unit held for the panel's save";

  disk_->let_go(2);
  ASSERT_TRUE(test_wait::until([&] { return panel->load() == 100 && wnd_save::save_task_idle(); }, 10000));
  ASSERT_EQ(ask(":MMEM:STOR:STAT \"again.state\"\n"), "");
  ASSERT_TRUE(test_wait::until([&] { return disk_->entered() == 3; }, 10000));
  EXPECT_EQ(panel->load(), 100);
}

// A store of the name a running panel save is creating looks at the name once that save has ended: it finds
// the panel's file and is refused, and starts no save over it.
TEST_F(HeldStores, AStoreOfTheNameAPanelSaveIsCreatingIsRefusedOnceThatSaveHasEnded) {
  scpi_server::set_hold_bound_ms(test_wait::ms(8000));
  watch_save_idle();
  std::filesystem::create_directories(disk0("/state"));
  const std::string file = disk0("/state/mine.state");
  ASSERT_NE(wnd_save::save_task_create(file, wnd_save::KIND_STATE, 0, 0, nullptr, 0), nullptr);
  ASSERT_TRUE(test_wait::until([&] { return disk_->entered() == 1; }, 10000));
  std::thread client([] { (void)ask(":MMEM:STOR:STAT \"mine.state\"\n"); });
  // The store waits for the panel's save, which writes its file meanwhile.
  EXPECT_TRUE(test_wait::until([&] { return idle_asked_.load(); }, 10000));
  std::ofstream(file) << "the panel's\n";
  disk_->release();
  client.join();
  EXPECT_EQ(errors(), std::vector<int>{-224});
  EXPECT_EQ(hints_, std::vector<std::string>{"exists:mine.state"});
  EXPECT_EQ(disk_->entered(), 1) << "a store was started over the panel's file";
}

// A unit held for a mode change and then for a running save is held one bound in all: here the mode is
// never built, so its store finds none of the bound left and starts nothing (-250), even though the save
// ends a third of a bound after the store began to wait for it.
TEST_F(HeldStores, AUnitHeldForAModeChangeWaitsForASaveOnlyWhatIsLeftOfItsBound) {
  parm_system* sys = inst_->sys;
  const int bound = test_wait::ms(1500);
  scpi_server::set_hold_bound_ms(bound);
  watch_save_idle();
  ASSERT_NE(wnd_save::save_task_create(disk0("/panel.state"), wnd_save::KIND_STATE, 0, 0, nullptr, 0), nullptr);
  ASSERT_TRUE(test_wait::until([&] { return disk_->entered() == 1; }, 10000));
  sys->modes_built_by_gui = true;  // by a GUI thread that never builds them
  std::thread client([] { (void)ask(":INSTrument EMI;:MMEM:STOR:STAT \"late.state\"\n"); });
  EXPECT_TRUE(test_wait::until([&] { return idle_asked_.load(); }, 10000));
  (void)test_wait::until([&] { return idle_answered_.load(); }, 500);
  disk_->release();
  client.join();
  EXPECT_EQ(disk_->entered(), 1) << "the store waited for the save a bound of its own";
  EXPECT_EQ(errors(), (std::vector<int>{-250, -200}));
  sys->modes_built_by_gui = false;
  sys->mode_switch(SA);
  sys->parameter_init_mode();
  sa_server_objects::drain_engine_queue();
  parm_base::event_clear(PARM_EVENT_MODE_CHANGE);
}

// While the GUI thread replaces the mode window (a mode change, preset or state load whose objects are
// built already) a load or store waits to start: its task would find no window and fail.
TEST_F(HeldStores, LoadsAndStoresStartOnceTheModeWindowIsReplaced) {
  scpi_server::set_hold_bound_ms(test_wait::ms(8000));
  disk_->release();
  const struct {
    const char* message;
    int error;  // of the task, which fails without a mode window here
  } rows[] = {{":MMEM:STOR:STAT \"rebuilt.state\"", -250}, {":MMEM:LOAD:STAT \"rebuilt.state\"", -256}};
  for (const auto& r : rows) {
    wnd_desktop::rebuilding = true;
    std::atomic<bool> answered{false};
    std::thread client([&] {
      (void)ask(std::string(r.message) + "\n");
      answered = true;
    });
    EXPECT_FALSE(test_wait::until([&] { return answered.load(); }, 300)) << r.message;
    wnd_desktop::rebuilding = false;
    client.join();
    EXPECT_EQ(errors(), std::vector<int>{r.error}) << r.message;
  }
  EXPECT_EQ(disk_->entered(), 1);
}

// Stores and loads in one message, on tasks that fail without a mode window: each unit waits for the task
// before it and finds its error queued; a store leaves no file, a load changes nothing, and a name that
// exists is refused before any task.
TEST_F(HeldStores, StoresBesideLoadsEachFindTheErrorBeforeThem) {
  disk_->release();
  std::filesystem::create_directories(disk0("/state"));
  std::ofstream(disk0("/state/old.state")) << "not a state\n";
  const struct {
    const char* message;
    std::vector<int> errors;  // newest first
  } rows[] = {
      {":MMEM:STOR:STAT \"a.state\";:MMEM:LOAD:STAT \"a.state\"", {-256, -250}},
      {":MMEM:LOAD:STAT \"old.state\";:MMEM:STOR:STAT \"old.state\";:MMEM:LOAD:STAT \"b.state\"",
       {-256, -224, -250}},
      {"*SAV 4;*RCL 4;*SAV 4", {-250, -256, -250}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(ask(std::string(r.message) + ";*OPC?\n"), "1\r\n") << r.message;
    EXPECT_EQ(errors(), r.errors) << r.message;
  }
  EXPECT_FALSE(std::filesystem::exists(disk0("/state/a.state")));
  EXPECT_FALSE(std::filesystem::exists(disk0("/state/STATE_4.state")));
}

TEST_F(SystemRows, CalibrationWithoutAWindowAndItsBounds) {
  CCalFile* cal = inst_->sys->pCal;
  ASSERT_NE(cal, nullptr);
  // No mode window: the level query answers its stand-in value.
  EXPECT_EQ(ask(":CAL:MAXP?\n"), "-1.111111e+06\r\n");

  // The status query stops at the end of the engine's run, or after its reads.
  scpi_cal_status_bound(3, 1);
  cal->set_cal_status(CAL_STATUS_ING);
  EXPECT_EQ(ask(":CAL:IFC:STAT?\n"), "calibrating\r\n");
  cal->set_cal_status(CAL_STATUS_OK);
  EXPECT_EQ(ask(":CAL:TSC:STAT?\n"), "success\r\n");
  cal->set_cal_status(CAL_STATUS_FALSE);
  EXPECT_EQ(ask(":CAL:IFC:STAT?\n"), "false\r\n");
  scpi_cal_status_bound(500, 100);
  (void)ask(":CAL:IFC:STAT\n");  // the set form matches no row
  EXPECT_EQ(errors(), std::vector<int>{-113});

  // Started from the EMI receiver: the swept mode is requested and the set-up waits until it is built (here
  // by a stand-in for the GUI thread, marked as the real one marks itself), so that it lands on the swept
  // objects and not on the EMI ones that the change throws away.
  (void)inst_->sys->sw->set_sw_pts(401);
  inst_->sys->mode_switch(EMI);
  inst_->sys->parameter_init_mode();
  sa_server_objects::drain_engine_queue();
  parm_base::event_clear(PARM_EVENT_MODE_CHANGE);
  inst_->sys->modes_built_by_gui = true;
  std::thread gui([this] {
    ASSERT_TRUE(test_wait::until([] { return parm_base::event_has(PARM_EVENT_MODE_CHANGE); }, 10000));
    inst_->sys->parameter_init_mode();
    parm_base::event_clear(PARM_EVENT_MODE_CHANGE);
  });
  (void)ask(":CAL:STAR\n");
  gui.join();
  inst_->sys->modes_built_by_gui = false;
  sa_server_objects::drain_engine_queue();
  EXPECT_EQ(inst_->sys->app_parm->mode, SA);
  EXPECT_EQ(inst_->sys->class_type, SA);
  EXPECT_TRUE(parm_base::dev_status.cal_flage.load());
  EXPECT_EQ(cal->get_calMode(), CAL_RF_BOARD);
  EXPECT_EQ(inst_->sys->sw->sw->points, 1001u);

  // The content after the arming command ends calibration mode.
  (void)ask(":CAL:RES\n");
  EXPECT_EQ(inst_->server->wfile_flag.load(), WF_Cal);
  (void)ask("[TIME:1]\r\n[SN:X]\r\n");
  EXPECT_EQ(inst_->server->wfile_flag.load(), WF_None);
  EXPECT_FALSE(parm_base::dev_status.cal_flage.load());
  EXPECT_EQ(cal->get_calMode(), CAL_NONE);

  const struct {
    const char* text;
    std::vector<int> errs;
  } table[] = {
      {":CAL:FREQ 1 s", {}},
      {":CAL:SPAN 1 s", {-224}},
      {":CAL:SPAN", {-109, -109}},
      {":CAL:IFGain 1 dB", {-224}},
      {":CAL:ATT 10 Hz", {-224}},
  };
  for (const auto& e : table) {
    (void)ask(std::string(e.text) + "\n");
    EXPECT_EQ(errors(), e.errs) << e.text;
  }
}

// The calibration downloads while the card holds their file: another client is answered at once (neither
// the dispatch thread nor its context lock waits for the card), a second download adds to the first as it
// was posted, and the file ends whole once the card lets go. A card that refuses the file records -250 for
// the commands that follow and keeps the old file whole. A clear removes what a download left waiting.
TEST_F(SystemRows, CalibrationDownloadsLeaveTheirFilesToTheDiskWriter) {
  ASSERT_NE(inst_->sys->pCal, nullptr);
  const struct {
    const char* arm;
    const char* file;
    const char* first;
    const char* second;
    std::vector<const char*> written;  // what the file holds at the end
  } rows[] = {
      {":CAL:RES", "calfile.cal", "[TIME:1]\r\n[TEMP:25]\r\n[ATT:0]\r\n[AMP:0]\r\n[100000000:1.5]\r\n[ATT:END]\r\n",
       "[TIME:2]\r\n[TEMP:25]\r\n[ATT:10]\r\n[AMP:0]\r\n[100000000:2.5]\r\n[ATT:END]\r\n",
       {"[TIME:2]", "[ATT:0]\r\n[AMP:0]\r\n[100000000:1.500000]", "[ATT:10]\r\n[AMP:0]\r\n[100000000:2.500000]"}},
      {":CAL:FILT:RES", "IF_BAND.coe", "[ATT:0]\r\n[1.5]\r\n[ATT:END]\r\n", "[ATT:0]\r\n[2.5]\r\n[ATT:END]\r\n",
       {"[ATT:0]\r\n[2.500000]\r\n[ATT:END]\r\n"}},
  };
  for (const auto& r : rows) {
    const std::string path = CCalFile::manufacturer_file(r.file);
    {
      test_held_write::held_write hold(std::string("/") + r.file);
      (void)ask(std::string(r.arm) + "\n");
      (void)ask(r.first);
      ASSERT_TRUE(hold.begun()) << r.file;
      auto idn = std::async(std::launch::async, [] { return ask("*IDN?\n"); });
      EXPECT_EQ(idn.wait_for(test_wait::bound(std::chrono::milliseconds(200))), std::future_status::ready)
          << r.file << ": another client waited for the card";
      (void)ask(std::string(r.arm) + "\n");
      (void)ask(r.second);
      EXPECT_TRUE(hold.holding()) << r.file << ": the second download waited for the card";
      EXPECT_FALSE(parm_base::dev_status.cal_flage.load()) << r.file;
      hold.release();
    }
    ASSERT_TRUE(parm_store::drain());
    const std::string text = read_text(path);
    for (const char* w : r.written) EXPECT_NE(text.find(w), std::string::npos) << r.file << ": " << text;
    EXPECT_FALSE(std::filesystem::exists(fs::replaced_file::temp_path(path))) << r.file;
    EXPECT_EQ(errors(), std::vector<int>{}) << r.file;

    {
      test_full_card::full_card full(1);
      (void)ask(std::string(r.arm) + "\n");
      (void)ask(r.first);
      ASSERT_TRUE(parm_store::drain());
    }
    EXPECT_EQ(read_text(path), text) << r.file << ": the old file was not kept whole";
    EXPECT_EQ(errors(), std::vector<int>{-250}) << r.file;

    // A clear after a download whose file the card still holds: the file does not come back.
    {
      test_held_write::held_write hold(std::string("/") + r.file);
      (void)ask(std::string(r.arm) + "\n");
      (void)ask(r.first);
      ASSERT_TRUE(hold.begun()) << r.file;
      (void)ask(":CAL:CLE\n");
    }
    ASSERT_TRUE(parm_store::drain());
    EXPECT_FALSE(std::filesystem::exists(path)) << r.file << ": the cleared file came back";
    EXPECT_EQ(errors(), std::vector<int>{}) << r.file;
  }
}

// Noise does not compress: with room for all but one byte of its answer nothing is written and the
// frame is refused; with room enough the frame decompresses to the picture.
TEST(ZBmpFrame, FitsOrStaysEmpty) {
  std::vector<uint8_t> bmp(4096054);
  std::mt19937 gen(7);
  for (auto& b : bmp) b = static_cast<uint8_t>(gen());
  ASSERT_EQ(lzo_init(), LZO_E_OK);
  std::vector<char> big(bmp.size() + bmp.size() / 16 + 100);
  const long n = scpi_zbmp_frame(bmp.data(), bmp.size(), big.data(), big.size());
  ASSERT_GT(n, 17);
  EXPECT_EQ(std::string(big.data(), 2), "#9");
  const long l = std::atol(std::string(big.data() + 2, 9).c_str()) - 4;
  EXPECT_EQ(n, l + 17);
  EXPECT_EQ(std::memcmp(big.data() + 11 + l, "\x89\xab\xcd\xef\r\n", 6), 0);
  std::vector<uint8_t> back(bmp.size());
  lzo_uint back_len = back.size();
  ASSERT_EQ(lzo1x_decompress_safe(reinterpret_cast<const unsigned char*>(big.data()) + 11, static_cast<lzo_uint>(l),
                                  back.data(), &back_len, nullptr),
            LZO_E_OK);
  EXPECT_EQ(back, bmp);

  // Exactly the room left, on the heap so that a write past it is caught.
  std::unique_ptr<char[]> tight(new char[static_cast<size_t>(n - 1)]);
  std::memset(tight.get(), 0x5a, static_cast<size_t>(n - 1));
  EXPECT_EQ(scpi_zbmp_frame(bmp.data(), bmp.size(), tight.get(), static_cast<size_t>(n - 1)), -1);
  EXPECT_EQ(tight[0], 0x5a);
}

}  // namespace
}  // namespace test_scpi_system

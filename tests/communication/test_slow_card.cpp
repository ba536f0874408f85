// A card that holds a file in its write, on each road the program writes it by: leaving the EMI receiver
// (its trace store), entering it (the limit standards), a search that hands many signals to the screen
// and a remote clear of the signal list (the signal file). Meanwhile the GUI passes end and another
// client's "*IDN?" is answered at once; the file is written once the card lets go. And a card slow to sync
// after "Clear local disk" holds no store made after it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "communication/scpi_server.h"
#include "desk_fixture.h"
#include "method/ipc.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_store.h"
#include "parameter/base/sync_msg.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/mode_records/mode_layout.h"
#include "tests/communication/sa_results_test.h"
#include "tests/communication/scpi_ask.h"
#include "tests/full_card.h"
#include "tests/held_write.h"
#include "tests/wait_until.h"
#include "ui/emi/wnd_emi.h"
#include "ui/filesystem/wnd_files.h"

namespace test_slow_card {
namespace {

using scpi_test::ask;
using test_held_write::held_write;

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The desktop with quiet engines and the one SCPI server on its system object.
class SlowCard : public deskt::quiet_desk_t {
 protected:
  void SetUp() override {
    quiet_desk_t::SetUp();
    server = sa_test::server_for(sys);
    enter(EMI);
  }
  void TearDown() override {
    scpi_server::destory_scpi_task();
    EXPECT_TRUE(parm_store::drain());
    quiet_desk_t::TearDown();
  }

  // The mode's window open and loaded, as ":INSTrument" asks for it.
  void enter(MODE m) {
    sys->mode_switch(m);
    passes(1);
    ASSERT_TRUE(wait_for([] { return wnd_mode::load_pct.load() == 100; }, 10000));
    passes(5);
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    ASSERT_TRUE(w && w->wnd_mode_type == m);
  }

  // Another client's "*IDN?" is answered within 50 ms (stretched by the suite's scale).
  static bool idn_at_once() {
    auto reply = std::async(std::launch::async, [] { return ask("*IDN?\n"); });
    const bool in_time = reply.wait_for(test_wait::bound(std::chrono::milliseconds(50))) == std::future_status::ready;
    return in_time && !reply.get().empty();
  }

  // A signal at f MHz handed to the screen as the engine's search hands it.
  void hand_signal(double mhz) {
    emi_found_sig_t f{};
    f.freq = mhz * 1e6;
    f.ampt = -40;
    for (emi_point_t& p : f.pts) p.init();
    sync_msg_t m = parm_emi_signal::found_msg(f, nullptr);
    ASSERT_GE(ipc_msg_snd(parm_base::msg_fd[1], &m, m.text_len(), 0), 0);
  }

  scpi_server* server = nullptr;
};

// Leaving the receiver while the card holds the trace store: the mode change's pass ends, the next
// mode's window opens and a client is answered; the store is written afterwards.
TEST_F(SlowCard, LeavingTheReceiverDoesNotWaitForItsTraceStore) {
  emi_record_t& r = rec(sys->app_parm->parm_EMI);
  r.meas.emi.isDefault = false;
  for (auto& t : r.trace.trace) t.display = true;
  held_write hold("/emi_trace_0.csv");
  sys->mode_switch(SA);
  passes(1);
  ASSERT_TRUE(hold.begun());
  EXPECT_TRUE(hold.holding()) << "the pass waited for the card";
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  EXPECT_TRUE(w && w->wnd_mode_type == SA);
  EXPECT_TRUE(idn_at_once());
  hold.release();
  ASSERT_TRUE(parm_store::drain());
  EXPECT_TRUE(std::filesystem::exists(wnd_emi::trace_store_path(0)));
}

// Entering the receiver while the card holds the refresh of the limit standards: the window loads and
// can be left again meanwhile.
TEST_F(SlowCard, EnteringTheReceiverDoesNotWaitForTheLimitStandards) {
  enter(SA);
  held_write hold("/limit/standard_data");
  enter(EMI);
  ASSERT_TRUE(hold.begun());
  EXPECT_TRUE(hold.holding()) << "the load waited for the card";
  EXPECT_TRUE(idn_at_once());
  enter(SA);
  EXPECT_TRUE(hold.holding()) << "leaving waited for the card";
  hold.release();
}

// A search that hands fifty signals to the screen while the card holds the signal file: every pass ends
// with its signal in the list, a client is answered, and the burst is written once, with the whole list.
TEST_F(SlowCard, FiftySignalsWhileTheCardHoldsTheListMakeOneMoreWrite) {
  held_write hold("/sigtab.csv");
  hand_signal(30);
  passes(1);
  ASSERT_TRUE(hold.begun());
  for (int i = 1; i < 50; i++) {
    hand_signal(30 + i);
    passes(1);
    ASSERT_TRUE(hold.holding()) << "pass " << i << " waited for the card";
  }
  parm_emi_signal* sig = parm_emi_signal::getInstance();
  ASSERT_NE(sig, nullptr);
  EXPECT_EQ(sig->count(), 50u);
  EXPECT_TRUE(idn_at_once());
  hold.release();
  ASSERT_TRUE(parm_store::drain());
  EXPECT_EQ(hold.writes(), 2) << "the held write and one for the rest of the burst";
  const std::string text = file_text(parm_emi_signal::data_path());
  EXPECT_NE(text.find("\n50,0,0,79000000,"), std::string::npos) << text;
}

// ":INITiate:FSCan:CLEar:IMMediate" while the card holds the signal file: the command ends, another
// client is answered and a pass ends; the file is emptied afterwards.
TEST_F(SlowCard, ARemoteClearOfTheListDoesNotHoldTheOtherClients) {
  hand_signal(100);
  passes(1);
  ASSERT_TRUE(parm_store::drain());
  held_write hold("/sigtab.csv");
  auto clear = std::async(std::launch::async, [] { return ask(":INIT:FSC:CLE:IMM\n"); });
  ASSERT_TRUE(hold.begun());
  EXPECT_TRUE(idn_at_once());
  passes(1);
  EXPECT_TRUE(hold.holding()) << "a pass waited for the card";
  EXPECT_EQ(clear.wait_for(test_wait::bound(std::chrono::seconds(2))), std::future_status::ready);
  hold.release();
  ASSERT_TRUE(parm_store::drain());
  EXPECT_EQ(file_text(parm_emi_signal::data_path()), "");
  EXPECT_EQ(parm_emi_signal::getInstance()->count(), 0u);
}

// A remote command whose file the card refuses (full): the command has ended by the time the writer meets
// the full card, and the failure reaches the instrument's error queue for its client; the old list stays
// whole.
TEST_F(SlowCard, ARemoteCommandsFileTheCardRefusesIsToldInTheErrorQueue) {
  hand_signal(100);
  hand_signal(200);
  passes(1);
  ASSERT_TRUE(parm_store::drain());
  ASSERT_EQ(parm_emi_signal::getInstance()->count(), 2u);
  const std::string before = file_text(parm_emi_signal::data_path());
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(ask("SYST:ERR?\n"), "0,\"No error\"\r\n");
  {
    test_full_card::full_card full(1);
    EXPECT_EQ(ask(":CALC:FSC:SLIS:DEL:SIGN 1;*OPC?\n"), "1\r\n");
    ASSERT_TRUE(parm_store::drain());
  }
  EXPECT_EQ(parm_emi_signal::getInstance()->count(), 1u);
  EXPECT_EQ(file_text(parm_emi_signal::data_path()), before) << "the old list was not kept whole";
  EXPECT_EQ(ask("SYST:ERR?\n"), "-250,\"Mass storage error\"\r\n");
  EXPECT_EQ(ask("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// "Clear local disk" and at once a store, then power-off while the card is slow to sync after the clearing:
// the store is written after the clearing's deletions, without waiting for the rest of the clearing, and
// power-off, which waits for what was handed to the card, finds it written.
TEST_F(SlowCard, AStoreRightAfterAClearIsWrittenBeforePowerOff) {
  hand_signal(100);
  passes(1);
  ASSERT_TRUE(parm_store::drain());
  const std::string stale = plat::path(PT_FILE_DIR) + "/stale.csv";
  std::ofstream(stale) << "cleared";
  held_write hold("clear local disk: sync");
  wnd_files::clear_local_disk("Deleting", nullptr, nullptr);
  hand_signal(200);
  passes(1);
  ASSERT_TRUE(hold.begun());
  wnd_desktop::power_off_exec();
  ASSERT_TRUE(wait_for([this] { return !command_list().empty(); }, 20000));
  EXPECT_EQ(command_list(), std::vector<std::string>{"/sbin/poweroff"});
  EXPECT_TRUE(hold.holding()) << "the clearing ended before power-off";
  EXPECT_EQ(wnd_files::clear_pct.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(stale));
  const std::string text = file_text(parm_emi_signal::data_path());
  EXPECT_NE(text.find("\n2,0,0,200000000,"), std::string::npos) << "the store was lost at power-off:\n" << text;
  hold.release();
  EXPECT_TRUE(wait_for([] { return wnd_files::clear_pct.load() == 100; }, 20000));
  delete dialog_progress_bar::instance;
}

}  // namespace
}  // namespace test_slow_card

// The result queries through the server while the desktop hands results over and switches modes: FETCh
// on the dispatch thread and READ answers on the GUI thread read the open window only under the guard and
// only as an SA record when it is one (the sanitizer builds report any race or stray read).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "communication/scpi_adapter.h"
#include "communication/scpi_sa_handlers.h"
#include "communication/scpi_server.h"
#include "sa_model_desk.h"
#include "tests/communication/sa_results_test.h"
#include "tests/communication/scpi_ask.h"
#include "measure/mtd_spectrum.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_sweep.h"
#include "tests/measure/sim/model_root.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace test_sa_results_threads {
namespace {

using sa_test::query_row;

kra_cmd_t g_fetch_rows[] = {
    query_row(":FETCh:CHPower", SCPI_CHPWRRes),
    query_row(":FETCh:HARMonics:AMPLitude#", SCPI_HarmonAmpt),
    query_row(":FETCh:HARMonics:FREQuency:ALL", SCPI_HarmonFreqAll),
    query_row(":FETCh:PTABle", SCPI_GetPTable),
    query_row(nullptr, nullptr),
};
kra_cmd_t g_read_rows[] = {
    query_row(":READ:CHPower", SCPI_CHPWRRes_Reset, true),
    query_row(":READ:HARMonics:AMPLitude#", SCPI_HarmonAmpt_Reset, true),
    query_row(nullptr, nullptr),
};

// The process's server, its FETCh and READ lists of every mode holding the rows above.
void server_on(parm_system* sys) {
  scpi_server* s = sa_test::server_for(sys);
  static bool appended = false;
  if (appended) return;
  appended = true;
  for (int m = 0; m < SCPI_MODE_NUM; m++) {
    scpi_server::list_append(s->kra_fetch_list[m], s->fetch_cnt[m], g_fetch_rows, nullptr);
    scpi_server::list_append(s->kra_read_list[m], s->read_cnt[m], g_read_rows, nullptr);
  }
  for (int m = 0; m < SCPI_SA_MEAS_NUM; m++) {
    scpi_server::list_append(s->kra_fetch_sa_list[m], s->fetch_sa_cnt[m], g_fetch_rows, nullptr);
    scpi_server::list_append(s->kra_read_sa_list[m], s->read_sa_cnt[m], g_read_rows, nullptr);
  }
}

using scpi_test::ask;

// The desktop whose SA windows measure on the simulated instrument: a -30 dBm tone at 100 MHz.
class ResultThreads : public sa_model_desk {
 protected:
  void SetUp() override {
    desk_t::SetUp();
    start_model(R"({"noise_dbm_hz": -150, "signals": [{"type": "cw", "freq": 1e8, "level": -30}]})");
    ASSERT_EQ(sys->freq->set_start(50e6), 0);
    ASSERT_EQ(sys->freq->set_stop(150e6), 0);
    ASSERT_EQ(sys->sw->set_sw_pts(1001), 0);
    parm_base::clear_update(true);
  }
  void TearDown() override {
    delete desk;  // the windows and their engines go before the instrument they measure on
    desk = nullptr;
    stop_model();
    desk_t::TearDown();
  }
};

TEST_F(ResultThreads, FetchAndReadDuringHandOversAndModeSwitches) {
  server_on(sys);
  open_mode();
  std::atomic<bool> stop{false};
  std::atomic<bool> sa_running{false};  // READs only while an SA engine runs: others leave them waiting
  std::atomic<int> fetched{0}, read{0}, malformed{0};
  std::atomic<bool> client_done{false};
  std::thread client([&] {
    struct done_scope {
      std::atomic<bool>& done;
      ~done_scope() { done = true; }
    } scope{client_done};
    for (int i = 0; !stop; i++) {
      const bool is_read = i % 4 == 3 && sa_running;
      const auto asked = std::chrono::steady_clock::now();
      const std::string r =
          ask(is_read ? ":READ:CHPower?;:READ:HARM:AMPL3?\n" : ":FETC:CHP?;:FETC:HARM:AMPL3?;:FETC:PTAB?\n");
      if (r.empty()) continue;  // no SA result at this moment, or the READ outlived its wait
      // A synchronous caller takes what the reply holds once its 2 s wait ends; on a loaded machine the
      // second READ's result can come later than that, and the cut reply says nothing about hand-overs.
      if (std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(1900)) continue;
      if (r.size() < 2 || r.compare(r.size() - 2, 2, "\r\n") != 0) malformed++;
      (is_read ? read : fetched)++;
    }
  });
  const MODE modes[] = {SA, RTSA, SA, AD, SA, VSA, SA};
  // Bounded by the counts it waits for; the cap only matters on a loaded machine.
  const auto until = test_wait::deadline(std::chrono::seconds(150));
  for (int round = 0; (round < 2 || fetched < 20 || read < 2) && std::chrono::steady_clock::now() < until; round++) {
    for (MODE m : modes) {
      sys->mode_switch(m);
      passes(3);
      ASSERT_EQ(wnd_desktop::get_mode_wnd()->wnd_mode_type, m);
      if (m == SA) {
        // Results handed over and READ answers run while the client keeps asking.
        wait_for([] { return wnd_mode::load_pct.load() == 100; }, 10000);
        const int before = read.load();
        sa_running = true;
        wait_for([&] { return read.load() > before; }, 5000);
        sa_running = false;  // the switch may still meet a READ in flight
      }
    }
  }
  stop = true;
  // The desktop goes on while the client's last query is answered, as the program's does: a READ waits for
  // as long as its measurement makes progress.
  EXPECT_TRUE(wait_for([&] { return client_done.load(); }, 120000)) << "the client's last query was never answered";
  client.join();
  EXPECT_GE(fetched.load(), 20);
  EXPECT_GE(read.load(), 2);
  EXPECT_EQ(malformed.load(), 0);
}

// A READ queued before a mode window opens (at start-up, before a preset, a state load or a mode
// change): opening the window empties the engine queue and replaces the engine, yet the new engine's next
// complete result answers it.
std::atomic<int> g_deferred_runs{0};
scpi_result_t count_run(scpi_t*) {
  ++g_deferred_runs;
  return SCPI_RES_OK;
}

TEST_F(ResultThreads, ReadQueuedBeforeTheWindowOpensIsAnswered) {
  scpi_server::destory_scpi_task();
  g_deferred_runs = 0;
  scpi_t ctx{};
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round == 0 ? "no window yet" : "the window reopened");
    scpi_server::add_scpi_task(count_run, &ctx);
    parm_base::event_add(PARM_EVENT_MODE_CHANGE);
    passes(1);
    ASSERT_NE(wnd_desktop::get_mode_wnd(), nullptr);
    EXPECT_TRUE(wait_for([round] { return g_deferred_runs.load() == round + 1; }, 20000));
  }
  scpi_server::destory_scpi_task();
}

// The engine publishes the result and reports the restart done within one GUI pass, after the pass took
// the window's last result: the deferred answer still reads the new one.
using DeskRestart = deskt::desk_t;

std::atomic<uint64_t> g_answered_uuid{0};
scpi_result_t record_uuid(scpi_t*) {
  std::lock_guard<wnd_mode_mutex> g(wnd_mode::mode_lock());
  if (wnd_mode* w = wnd_desktop::get_mode_wnd()) g_answered_uuid = w->mtd_rst_data->info.uuid;
  return SCPI_RES_OK;
}

TEST_F(DeskRestart, DeferredAnswerReadsTheResultThatCompletedTheRestart) {
  mtd_meas* (*saved)(parm_system*) = wnd_spectrum::engine_make;
  wnd_spectrum::engine_make = [](parm_system*) -> mtd_meas* { return new modet::script_engine(); };
  open_mode();
  auto* e = static_cast<modet::script_engine*>(wnd_desktop::get_mode_wnd()->mtd_meas_p.load());
  ASSERT_NE(e, nullptr);
  scpi_server::destory_scpi_task();
  scpi_t ctx{};
  scpi_server::add_scpi_task(record_uuid, &ctx);
  e->edit([](mtd_result_t* r) { r->info.set.ampt.load = 50; });
  e->publish();
  // The engine reports the last request it took: the restart the READ asked for, or one after it.
  const uint32_t taken = parm_base::read_restart_mtd();
  engine_send(SYNC_MSG_RESTART_DONE, &taken, sizeof(taken));
  desk->mtd_msg_deal(nullptr, 0);
  EXPECT_EQ(g_answered_uuid.load(), e->next->info.uuid);
  scpi_server::destory_scpi_task();
  wnd_spectrum::engine_make = saved;
}

}  // namespace
}  // namespace test_sa_results_threads

// The swept analyzer's result queries on the SA window: FETCh answers from crafted results in the window's
// buffer, READ answers after restarts, the peak table, and the refusals when there is no SA result; the
// operation-complete query that waits for a single sweep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "communication/SCPI/scpi.h"
#include "communication/scpi_adapter.h"
#include "communication/scpi_cmd_list.h"
#include "communication/scpi_handlers.h"
#include "communication/scpi_sa_handlers.h"
#include "communication/scpi_server.h"
#include "method/ipc.h"
#include "parameter/base/meas_ticket.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/sync_msg.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_peak.h"
#include "spectrum_fixture.h"
#include "tests/communication/parser_context.h"
#include "tests/communication/sa_results_test.h"
#include "tests/wait_until.h"

namespace test_sa_results {
namespace {

using sa_test::query_row;

// The result rows these tests send, written as the command tables write them.
kra_cmd_t g_rows[] = {
    query_row(":FETCh:CHPower", SCPI_CHPWRRes),
    query_row(":FETCh:CHPower:CHPower", SCPI_CHPWRChpower),
    query_row(":FETCh:OBWidth", SCPI_OBWRes),
    query_row(":FETCh:TOI:IPT", SCPI_TOIIp3),
    query_row(":FETCh:CNRatio", SCPI_CNRResult),
    query_row(":FETCh:HARMonics:AMPLitude:ALL", SCPI_HarmonAmptAll),
    query_row(":FETCh:HARMonics:AMPLitude#", SCPI_HarmonAmpt),
    query_row(":FETCh:HARMonics:FREQuency:ALL", SCPI_HarmonFreqAll),
    query_row(":FETCh:HARMonics:FREQuency#", SCPI_HarmonFreq),
    query_row(":FETCh:PTABle", SCPI_GetPTable),
    query_row(":READ:CNRatio", SCPI_CNRResult_Reset, true),
    query_row(":READ:CHPower", SCPI_CHPWRRes_Reset, true),
    query_row(":READ:HARMonics:AMPLitude#", SCPI_HarmonAmpt_Reset, true),
    query_row(":INPut:MIXer", SCPI_GetExtRef),
    query_row(":CALCulate:MARKer:FCOunt:X", SCPI_GetMkrCntRes),
    query_row(nullptr, nullptr),
};

// A parser context of its own on the rows above.
struct context_t : scpi_test::parser_context {
  context_t() : parser_context(g_rows) {}
};

using scpi_test::take_errors;

class SaResults : public spect::spec_t {
 protected:
  void SetUp() override {
    spec_t::SetUp();
    // The rows' handlers reach the open mode's objects through the server's slots.
    scpi_server::meas = reinterpret_cast<void**>(&sys->meas);
    scpi_server::peak = reinterpret_cast<void**>(&sys->peak);
    scpi_server::marker = reinterpret_cast<void**>(&sys->marker);
    take_errors();
    scpi_server::destory_scpi_task();
  }
  void TearDown() override {
    scpi_server::destory_scpi_task();
    spec_t::TearDown();
  }

  // Opens the SA window and publishes it as the desktop's mode window.
  void open_sa() {
    open();
    wnd_desktop::set_mode_wnd(win.get());
  }
  amk_result_t& meas() { return buf()->meas; }
  // Restart requests (message 20) the engine queue received since the last call; the newest one's number
  // is kept, for the engine's report of its result.
  int restarts() {
    int n = 0;
    for (const q_msg_t& m : drain()) {
      if (m.type != SYNC_MSG_RESTART) continue;
      ++n;
      restart_ = m.number;
    }
    return n;
  }
  uint32_t restart_ = 0;

  context_t c;
};

TEST_F(SaResults, FetchAnswersTheFieldsInTheirOrderWithTheFillBlanks) {
  open_sa();
  meas().chpwr = {-20.5, -80.25};
  meas().toi.delta = 1;
  meas().toi.toi = 2;
  meas().cnr = {-10, -90, 80};
  meas().obw = {2e6, -5, 300, 2.5e6, {0, 0}};
  struct {
    const char* query;
    const char* answer;
  } cases[] = {
      {":FETCh:CHPower?\n", "-2.050000e+01,-8.025000e+01\r\n"},
      {":FETC:CHP:CHP?\n", "-2.050000e+01\r\n"},
      {":FETCh:TOI:IPT?\n", "1.000000e+00 ,2.000000e+00 \r\n"},  // the delta first
      {":FETCh:CNRatio?\n", "-1.000000e+01,-9.000000e+01,8.000000e+01 \r\n"},
      {":FETCh:OBWidth?\n", "2.000000e+06 ,3.000000e+02 ,2.500000e+06 ,-5.000000e+00\r\n"},
  };
  for (const auto& k : cases) EXPECT_EQ(c.run(k.query), k.answer) << k.query;
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(SaResults, NumberedHarmonicsAreClampedIntoOneToTen) {
  open_sa();
  meas().harmo.ampt = -10;
  for (int k = 0; k < 9; k++) meas().harmo.ampt_dbc[k] = -(k + 2) * 10.0;  // harmonic n: -10 n dBc
  sa().meas.amk.harmo.fund = 1e6;
  struct {
    const char* query;
    const char* answer;
  } cases[] = {
      {":FETCh:HARMonics:AMPLitude?\n", "-1.000000e+01\r\n"},    // no digits: the fundamental
      {":FETCh:HARMonics:AMPLitude3?\n", "-3.000000e+01\r\n"},   // element 1 of the relative levels
      {":FETCh:HARMonics:AMPLitude12?\n", "-1.000000e+02\r\n"},  // above 10: harmonic 10
      {":FETCh:HARMonics:FREQuency0?\n", "1.000000e+06 \r\n"},   // 0 is raised to 1
      {":FETCh:HARMonics:FREQuency4?\n", "4.000000e+06 \r\n"},
  };
  for (const auto& k : cases) EXPECT_EQ(c.run(k.query), k.answer) << k.query;
  const std::string all = c.run(":FETCh:HARMonics:FREQuency:ALL?\n");
  EXPECT_EQ(all.substr(0, 28), "1.000000e+06 ,2.000000e+06 ,");
  EXPECT_EQ(std::count(all.begin(), all.end(), ','), 9);
  EXPECT_EQ(all.substr(all.size() - 15), "1.000000e+07 \r\n");
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(SaResults, AFailedMeasurementAnswersNanTexts) {
  open_sa();
  meas().chpwr = {std::nan(""), std::nan("")};
  EXPECT_EQ(c.run(":FETCh:CHPower?\n"), "nan          ,nan          \r\n");
  EXPECT_TRUE(take_errors().empty());
}

// A window whose engine has not counted yet: the counter switched on answers the not-measured value, not
// a counted 0 Hz; once a count is in the result, that count.
TEST_F(SaResults, TheCounterBeforeItsFirstCountIsNotMeasured) {
  open_sa();
  auto* marker = dynamic_cast<parm_sa_marker*>(sys->marker);
  ASSERT_NE(marker, nullptr);
  marker->set_count_sw(true, true);
  EXPECT_EQ(c.run(":CALC:MARK:FCO:X?\n"), "9.910000000000e+37\r\n");
  buf()->counter.counter = 100.25e6;
  EXPECT_EQ(c.run(":CALC:MARK:FCO:X?\n"), "1.002500000000e+08\r\n");
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(SaResults, PeakTableNumbersTheValidEntriesOnly) {
  open_sa();
  mtd_peak_t& t = sys->peak->peak_data_table;
  for (mtd_peak_point& p : t.table) p.pt_id = -1;
  EXPECT_EQ(c.run(":FETCh:PTABle?\n"), "#10\r\n");
  t.table[1] = mtd_peak_point{-20.5f, 1e8, 0, 500, 3};
  t.table[4] = mtd_peak_point{-40, 2.5e8, 0, 900, 3};
  t.table[0] = mtd_peak_point{-10, 5e6, 0, 0, 3};  // a peak at the first point is valid
  const std::string body = "1.000000e+00,5.000000e+06,-1.000000e+01,2.000000e+00,1.000000e+08,-2.050000e+01,"
                           "3.000000e+00,2.500000e+08,-4.000000e+01";
  EXPECT_EQ(c.run(":FETCh:PTABle?\n"), "#3" + std::to_string(body.size()) + body + "\r\n");
}

TEST_F(SaResults, ExternalReferenceState) {
  parm_base::run_state.EXT_REF = false;
  EXPECT_EQ(c.run(":INP:MIX?\n"), "INTernal\r\n");
  parm_base::run_state.EXT_REF = true;
  EXPECT_EQ(c.run(":INPut:MIXer?\n"), "EXTernal\r\n");
  parm_base::run_state.EXT_REF = false;
  // The row is one of the rows every mode's SENSe table starts with.
  bool found = false;
  for (const kra_cmd_t* r = sense_comm_list; r->pattern; ++r)
    found = found || (std::string(r->pattern) == ":INPut:MIXer" && r->scpi_get == SCPI_GetExtRef);
  EXPECT_TRUE(found);
}

// Without an SA result nothing is answered and the list records the failure: no window at all, and a
// window of another mode whose smaller record must not be read as an SA record.
TEST_F(SaResults, NoSaResultAnswersNothing) {
  struct {
    const char* query;
    std::vector<int> errors;  // the handler's own, then the parser's for a failed query
  } cases[] = {
      {":FETCh:CHPower?\n", {-200, -200}},
      {":FETCh:OBWidth?\n", {-200, -200}},
      {":FETCh:HARMonics:AMPLitude3?\n", {-109, -200}},
      {":FETCh:HARMonics:FREQuency:ALL?\n", {-200, -200}},
  };
  for (int other = 0; other < 2; other++) {
    std::unique_ptr<modet::test_mode_wnd> w;
    if (other) {
      if (!desk) desk = std::make_unique<modet::desk_standin>();
      w = std::make_unique<modet::test_mode_wnd>(desk.get());  // a base-sized record
      w->wnd_mode_type = RTSA;
    }
    wnd_desktop::set_mode_wnd(w.get());
    for (const auto& k : cases) {
      EXPECT_EQ(c.run(k.query), "") << k.query << " other mode " << other;
      EXPECT_EQ(take_errors(), k.errors) << k.query << " other mode " << other;
    }
    wnd_desktop::set_mode_wnd(nullptr);
  }
}

// Each READ waits for its own restart: the first answer is the result after the first restart, the
// second the result after the second, each the text FETCh gives on that result.
TEST_F(SaResults, TwoReadsInOneMessageAnswerInOrderAfterTwoRestarts) {
  open_sa();
  restarts();
  meas().harmo.ampt_dbc[1] = -11;
  meas().cnr = {1, 2, 3};
  EXPECT_EQ(c.run(":READ:HARMonics:AMPLitude3?;:READ:CNRatio?\n"), "");
  EXPECT_EQ(restarts(), 1) << "one restart while a task waits";

  meas().harmo.ampt_dbc[1] = -55;
  meas().harmo.ampt = -1;
  const std::string first_fetch = context_t().run(":FETCh:HARMonics:AMPLitude3?\n");
  EXPECT_EQ(first_fetch, "-5.500000e+01\r\n");
  c.out.clear();
  scpi_server::run_scpi_task(restart_);
  EXPECT_EQ(c.out, first_fetch) << "the number of the READ's own header, not of the message's last one";
  EXPECT_EQ(restarts(), 1) << "the second task asks for its own restart";

  meas().cnr = {-30, -100, 70};
  const std::string second_fetch = context_t().run(":FETCh:CNRatio?\n");
  c.out.clear();
  scpi_server::run_scpi_task(restart_);
  EXPECT_EQ(c.out, second_fetch);
  EXPECT_EQ(restarts(), 0);
  EXPECT_TRUE(take_errors().empty());
}

// A READ while a single measurement is held or runs begins that single anew: the run state SINGLE goes to
// the engine ahead of the restart the READ asks (a held engine measures nothing for a restart alone, so the
// READ was never answered), and the answer waits for the engine's report of that restart. A second READ
// before the first is answered begins the single anew again, and a report of the last restart answers
// both. Measuring continuously a READ asks only its restart, and one behind it waits its turn.
TEST_F(SaResults, ReadWhileASingleIsHeldBeginsTheSingleAnewAndAnswersFromIt) {
  open_sa();
  meas().cnr = {1, 2, 3};
  const std::string fetch = context_t().run(":FETCh:CNRatio?\n");
  struct sent_t {
    std::vector<int64_t> types;
    std::vector<uint32_t> restarts;
  };
  auto take_sent = [this] {
    sent_t sent;
    for (const q_msg_t& m : drain()) {
      sent.types.push_back(m.type);
      if (m.type == SYNC_MSG_RUN_STATE) {
        EXPECT_EQ(m.b0, MEAS::SINGLE);
      }
      if (m.type == SYNC_MSG_RESTART) sent.restarts.push_back(m.number);
    }
    return sent;
  };
  const std::vector<int64_t> anew = {SYNC_MSG_RUN_STATE, SYNC_MSG_RESTART};
  struct {
    const char* what;
    bool single;
    bool report_each;  // a report after each restart, or one after the last
  } cases[] = {{"held, reported each", true, true}, {"held, reported once", true, false},
               {"continuous", false, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    meas_ticket::send(k.single, &parm_base::mtd_msg_state_run, k.single ? MEAS::SINGLE : MEAS::CONTINUE);
    const uint32_t start = meas_ticket::in_force().number();
    drain();
    EXPECT_EQ(c.run(":READ:CNRatio?\n"), "");
    sent_t first = take_sent();
    EXPECT_EQ(first.types, k.single ? anew : std::vector<int64_t>{SYNC_MSG_RESTART});
    ASSERT_EQ(first.restarts.size(), 1u);
    // A report of a measurement begun before the READ answers nothing.
    scpi_server::run_scpi_task(start);
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.run(":READ:CNRatio?\n"), "");
    sent_t second = take_sent();
    EXPECT_EQ(second.types, k.single ? anew : std::vector<int64_t>{}) << "the second READ's own request";
    if (k.single) {
      EXPECT_NE(meas_ticket::awaited(), 0u) << "the single begun anew is not awaited";
    }
    if (k.report_each || !k.single) {
      scpi_server::run_scpi_task(first.restarts[0]);
      EXPECT_EQ(c.out, fetch) << "the first READ, on its own restart's report";
      c.out.clear();
      if (!k.single) second = take_sent();
      ASSERT_EQ(second.restarts.size(), 1u);
      scpi_server::run_scpi_task(second.restarts[0]);
      EXPECT_EQ(c.out, fetch);
    } else {
      ASSERT_EQ(second.restarts.size(), 1u);
      scpi_server::run_scpi_task(second.restarts[0]);
      EXPECT_EQ(c.out, fetch + fetch) << "both READs, on the last restart's report";
    }
    c.out.clear();
    EXPECT_EQ(scpi_server::tasks_waiting(), 0);
    EXPECT_TRUE(take_sent().types.empty());
  }
  meas_ticket::objects_built();
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(SaResults, ReadWithoutAResultRecordsTheFailureOnly) {
  restarts();
  EXPECT_EQ(c.run(":READ:CHPower?\n"), "");
  EXPECT_EQ(restarts(), 1);
  c.out.clear();
  scpi_server::run_scpi_task(restart_);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(take_errors(), std::vector<int>{-200});
}

// ---- the operation-complete query after a single sweep, through the server ----

class OpcAfterSingle : public spect::spec_t {
 protected:
  void SetUp() override {
    spec_t::SetUp();
    sa_test::server_for(sys);
    scpi_server::destory_scpi_task();
    wnd_spectrum::engine_make = [](parm_system*) -> mtd_meas* { return new modet::script_engine(); };
    open_with_engine();
    // The operation-complete bit is set after every message but "*OPC" itself.
    pending_reply cls("*CLS\n");
  }
  // Opens the window as the desktop's mode window, with an engine whose results are whole sweeps.
  void open_with_engine() {
    open();
    wnd_desktop::set_mode_wnd(win.get());
    take_engine();
  }
  // Waits for the window's engine; its results are whole sweeps.
  void take_engine() {
    ASSERT_TRUE(wait_for([this] { return win->mtd_meas_p.load() != nullptr; }, 10000));
    engine = static_cast<modet::script_engine*>(win->mtd_meas_p.load());
    engine->edit([](mtd_result_t* r) {
      r->info.set.ampt.load = 50;
      r->info.set.sweep.points = 1001;
      r->info.status.pt_idx = 1001;
    });
  }
  void TearDown() override {
    scpi_server::destory_scpi_task();
    meas_ticket::send(false, &parm_base::mtd_msg_state_run, MEAS::CONTINUE);
    spec_t::TearDown();
  }
  template <typename F>
  bool wait_for(F cond, int timeout_ms) {
    auto until = test_wait::deadline(std::chrono::milliseconds(timeout_ms));
    while (!cond()) {
      if (std::chrono::steady_clock::now() > until) return false;
      run(5);
    }
    return true;
  }
  // Posts text as a LAN client does and waits for its reply on a thread of its own; client: the client
  // id it posts for (0: a client not told apart from the others).
  struct pending_reply {
    std::atomic<bool> done{false};
    std::string reply;
    std::thread t;
    explicit pending_reply(const std::string& text, uint64_t client = 0)
        : t([this, text, client] {
            long n = 0;
            scpi_client_t who;
            who.id = client;
            char* r = scpi_cmd_deal_client(who, text.c_str(), static_cast<long>(text.size()), n);
            if (r) reply.assign(r, static_cast<size_t>(n));
            std::free(r);
            done = true;
          }) {}
    ~pending_reply() {
      if (t.joinable()) t.join();
    }
  };
  // The GUI thread's part of a published sweep: the result is taken, then the pass runs the
  // operation-complete answers.
  void publish_sweep(MEAS::STATE state) {
    engine->state = state;
    engine->publish();
    if (win->mtd_ctrl() == 0) win->get_mtd_data();
    scpi_server::run_single_tasks();
  }
  std::vector<int64_t> engine_messages() {
    std::vector<int64_t> v;
    for (const q_msg_t& m : drain()) v.push_back(m.type);
    return v;
  }
  // A deferred answer waits (the operation-complete query's, once it found the single unpublished).
  static bool task_queued() { return scpi_server::tasks_waiting() > 0; }
  // The answer of a query posted now, waited for.
  std::string pending_answer(const char* text) {
    pending_reply q(text);
    EXPECT_TRUE(wait_for([&] { return q.done.load(); }, 3000)) << text;
    return q.reply;
  }
  std::string pending_idn() { return pending_answer("*IDN?\n"); }
  // The newest entry of the error list.
  std::string pending_errors() { return pending_answer(":SYST:ERR?\n"); }

  modet::script_engine* engine = nullptr;
};

// The query that comes while the single sweep runs joins it: it asks the engine for nothing (asked again,
// the engine would begin the sweep anew) and answers once the sweep is published.
TEST_F(OpcAfterSingle, AnswersOnlyOnceTheSingleSweepIsPublished) {
  sys->sw->set_continue(0);
  engine->state = MEAS::SINGLE;
  drain();
  {
    pending_reply opc("*OPC?\n");
    ASSERT_TRUE(wait_for([&] { return task_queued() || opc.done.load(); }, 1500));
    run(100);
    EXPECT_TRUE(engine_messages().empty()) << "the query asked the engine for the sweep again";
    EXPECT_FALSE(opc.done.load()) << "no answer while the sweep runs";
    publish_sweep(MEAS::STOP);
    ASSERT_TRUE(wait_for([&] { return opc.done.load(); }, 1500));
    EXPECT_EQ(opc.reply, "1\r\n");
  }
  // Published: the next query answers at once and asks the engine for nothing.
  drain();
  {
    pending_reply opc("*OPC?\n");
    ASSERT_TRUE(wait_for([&] { return opc.done.load(); }, 1500));
    EXPECT_EQ(opc.reply, "1\r\n");
  }
  EXPECT_TRUE(engine_messages().empty());
}

// A query that comes after the engine stopped with the whole single sweep, before the GUI thread fetched
// it: the query asks for nothing (asked again, the engine would start a second sweep and the fetched one
// would no longer count, so the answer would wait for the second), whatever else waits in the engine's queue
// (a touch-light state, a marker record from a drag). It answers once the GUI thread has taken the sweep,
// which stays the one held.
TEST_F(OpcAfterSingle, ALateQueryTakesTheWholeSweepTheEngineStoppedWith) {
  const std::vector<uint8_t> marker(344, 3);
  const struct {
    const char* what;
    std::function<void()> queue;  // an unrelated message left in the engine's queue
    size_t unrelated;
  } cases[] = {
      {"nothing else queued", [] {}, 0},
      {"a touch-light state queued", [] { parm_base::set_touch_led(1); }, 1},
      {"a marker record queued", [&] { parm_base::mtd_msg_marker(marker.data(), marker.size()); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sys->sw->set_continue(0);
    engine->state = MEAS::STOP;
    engine->publish();
    const uint64_t sweep = engine->next->info.uuid;
    drain();
    c.queue();
    const size_t unrelated = c.unrelated;
    pending_reply opc("*OPC?\n");
    ASSERT_TRUE(wait_for([&] { return task_queued() || opc.done.load(); }, 1500));
    run(100);
    const bool waited = !opc.done.load();
    std::vector<int64_t> seen = engine_messages();
    // The GUI thread's pass takes the sweep: the answer follows.
    if (win->mtd_ctrl() == 0) win->get_mtd_data();
    if (!opc.done.load() && seen.size() > unrelated) publish_sweep(MEAS::STOP);  // the answer the fault waits for
    ASSERT_TRUE(wait_for([&] { return opc.done.load(); }, 3000));
    EXPECT_TRUE(waited) << "answered before the sweep was fetched";
    EXPECT_EQ(seen.size(), unrelated) << "the engine was asked for " << seen.size() - unrelated
                                      << " message(s), the last of type " << (seen.empty() ? 0 : seen.back());
    EXPECT_EQ(opc.reply, "1\r\n");
    EXPECT_EQ(engine->state.load(), MEAS::STOP);
    EXPECT_EQ(win->mtd_rst_data->info.uuid, sweep) << "the sweep held is not the one the engine stopped with";
    EXPECT_EQ(meas_ticket::awaited(), 0u);
    EXPECT_TRUE(engine_messages().empty());
  }
}

// A start arrives while the last single sweep, whole, still waits to be fetched: the sweep fetched then is
// the one before the start, which publishes nothing of it. "*OPC?" waits for the sweep the start asked for,
// and the result held after it is that sweep.
TEST_F(OpcAfterSingle, AStartQueuedBehindAnUnfetchedWholeSweepIsWaitedFor) {
  sys->sw->set_continue(0);
  engine->state = MEAS::STOP;
  engine->publish();
  const uint64_t before = engine->next->info.uuid;
  {
    pending_reply start(":INIT:CONT OFF\n");
    ASSERT_TRUE(wait_for([&] { return start.done.load(); }, 1500));
  }
  // The GUI thread's pass fetches the sweep from before the start.
  if (win->mtd_ctrl() == 0) win->get_mtd_data();
  ASSERT_EQ(win->mtd_rst_data->info.uuid, before);
  EXPECT_NE(meas_ticket::awaited(), 0u) << "the sweep before the start was taken for the one asked";
  pending_reply opc("*OPC?\n");
  ASSERT_TRUE(wait_for([&] { return task_queued() || opc.done.load(); }, 1500));
  run(100);
  EXPECT_FALSE(opc.done.load()) << "answered with the sweep from before the start";
  // The engine takes the start and publishes its sweep.
  publish_sweep(MEAS::STOP);
  ASSERT_TRUE(wait_for([&] { return opc.done.load(); }, 1500));
  EXPECT_EQ(opc.reply, "1\r\n");
  EXPECT_GT(win->mtd_rst_data->info.uuid, before);
}

// The engine takes nothing (tuning, or being built) and its queue is full to the last byte: "*OPC?" during
// a single sweep and a panel's run-state change under its dispatch hold the model's lock, and neither waits
// for room: another thread takes the lock meanwhile. What did not fit reaches the
// engine at the mode window's next pass, and the query is answered by the sweep that follows.
TEST_F(OpcAfterSingle, SendsToAFullEngineQueueKeepTheModelFree) {
  sys->sw->set_continue(0);
  engine->state = MEAS::SINGLE;
  drain();
  sync_msg_t filler(99);
  filler.size = 1;
  while (ipc_msg_snd(parm_base::msg_fd[0], &filler, static_cast<int>(filler.text_len()), 2) == 0) {
  }
  std::atomic<bool> panel_done{false};
  pending_reply opc("*OPC?\n");
  std::thread panel([&] {
    parm_model_dispatch dispatch;
    sys->sw->set_single();
    panel_done = true;
  });
  // Both have sent once the query's answer waits for its sweep and the panel's callback has returned;
  // the lock is free then (with a sender stuck on the full queue it never is).
  const bool free = wait_for(
      [&] {
        std::unique_lock<parm_model_mutex> model(parm_model_lock(), std::try_to_lock);
        return model.owns_lock() && panel_done.load() && task_queued();
      },
      5000);
  std::vector<int64_t> seen;
  auto take = [&] {
    for (int64_t t : engine_messages())
      if (t != 99) seen.push_back(t);
  };
  take();  // the engine drains its queue (frees a sender stuck on it)
  panel.join();
  ASSERT_TRUE(free) << "a sender held the model's lock while waiting for room";
  EXPECT_TRUE(seen.empty()) << "a message was queued though the queue was full";
  // The mode window's next pass sends what was held.
  win->mtd_ctrl();
  take();
  auto count = [&](int64_t type) { return std::count(seen.begin(), seen.end(), type); };
  EXPECT_EQ(count(SYNC_MSG_RUN_STATE), 1) << "the panel's single sweep (the query asks for nothing)";
  EXPECT_EQ(count(SYNC_MSG_RESTART), 0);
  EXPECT_FALSE(opc.done.load());
  publish_sweep(MEAS::STOP);
  ASSERT_TRUE(wait_for([&] { return opc.done.load(); }, 1500));
  EXPECT_EQ(opc.reply, "1\r\n");
}

// A mode window builds its engine on a thread of its own (on the instrument for about a second after the
// remote port opens). A single sweep asked for meanwhile waits in the engine queue for that engine, and so
// does "*OPC?": it answers once the new engine publishes the sweep.
TEST_F(OpcAfterSingle, WaitsForTheSweepOfAnEngineStillBeingBuilt) {
  static std::atomic<bool> build_may_end;
  build_may_end = false;
  wnd_desktop::set_mode_wnd(nullptr);
  close();
  engine = nullptr;
  wnd_spectrum::engine_make = [](parm_system*) -> mtd_meas* {
    while (!build_may_end.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return new modet::script_engine();
  };
  win = std::make_unique<wnd_spectrum>(desk.get());
  // Whatever the checks below find, the build ends before the window goes.
  struct end_build {
    ~end_build() { build_may_end = true; }
  } ending;
  wnd_desktop::set_mode_wnd(win.get());
  ASSERT_EQ(win->mtd_meas_p.load(), nullptr);
  drain();
  std::vector<int64_t> seen;
  {
    pending_reply single(":INIT:CONT OFF\n");
    ASSERT_TRUE(wait_for([&] { return single.done.load(); }, 1500));
  }
  pending_reply opc("*OPC?\n");
  ASSERT_TRUE(wait_for([&] { return opc.done.load() || task_queued(); }, 1500));
  run(100);
  EXPECT_FALSE(opc.done.load()) << "answered before the engine exists: " << opc.reply;
  // The single sweep waits in the engine's queue for the engine.
  for (int64_t t : engine_messages()) seen.push_back(t);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), SYNC_MSG_RUN_STATE), 1);

  build_may_end = true;
  take_engine();
  run(100);
  EXPECT_FALSE(opc.done.load()) << "answered before the sweep";
  publish_sweep(MEAS::STOP);
  ASSERT_TRUE(wait_for([&] { return opc.done.load(); }, 1500));
  EXPECT_EQ(opc.reply, "1\r\n");
  EXPECT_EQ(meas_ticket::awaited(), 0u);
}

// A mode change, a preset or a state load builds sweep objects that sweep continuously: a single sweep
// asked of the objects they replace is never published. "*OPC?" asked after the rebuild answers at once,
// one already waiting when it comes answers once the new objects are built, and the engine of the new
// objects is left sweeping continuously.
TEST_F(OpcAfterSingle, ASingleSweepOfReplacedObjectsIsNotAwaited) {
  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting ? "asked before the rebuild" : "asked after the rebuild");
    sys->sw->set_continue(0);
    engine->state = MEAS::SINGLE;
    std::unique_ptr<pending_reply> opc;
    if (waiting) {
      opc = std::make_unique<pending_reply>("*OPC?\n");
      ASSERT_TRUE(wait_for([&] { return task_queued() || opc->done.load(); }, 1500));
      EXPECT_FALSE(opc->done.load()) << "answered while the single sweep runs";
    }
    // As the GUI thread rebuilds a mode: the window goes, the objects are built, a new window opens.
    wnd_desktop::set_mode_wnd(nullptr);
    close();
    sys->parameter_init_mode();
    ASSERT_TRUE(sys->sw->sweep_continue);
    open_with_engine();
    drain();
    if (!waiting) opc = std::make_unique<pending_reply>("*OPC?\n");
    const bool answered = wait_for([&] { return opc->done.load(); }, 3000);
    if (!answered) publish_sweep(MEAS::STOP);  // the answer the fault waits for, so the reply ends
    EXPECT_TRUE(answered) << "waited for the sweep of the replaced objects";
    ASSERT_TRUE(wait_for([&] { return opc->done.load(); }, 1500));
    EXPECT_EQ(opc->reply, "1\r\n");
    for (int64_t t : engine_messages()) {
      EXPECT_NE(t, SYNC_MSG_RUN_STATE) << "the engine was asked for a single sweep";
      EXPECT_NE(t, SYNC_MSG_RESTART);
    }
    opc.reset();
  }
}

// A setting sent just before the single sweep reaches the engine ahead of it, so the sweep that answers
// is a sweep of that setting.
TEST_F(OpcAfterSingle, SettingsReachTheEngineBeforeTheSingleSweepThatFollows) {
  sys->sw->set_continue(1);
  engine->state = MEAS::CONTINUE;
  drain();
  {
    pending_reply opc(":FREQ:CENT 5 MHz;:INIT:CONT OFF;*OPC?\n");
    std::vector<int64_t> seen;
    ASSERT_TRUE(wait_for([&] { return task_queued(); }, 1500));
    for (int64_t t : engine_messages()) seen.push_back(t);
    auto param = std::find(seen.begin(), seen.end(), SYNC_MSG_PARAM);
    auto single = std::find(seen.begin(), seen.end(), SYNC_MSG_RUN_STATE);
    ASSERT_NE(param, seen.end());
    EXPECT_LT(param - seen.begin(), single - seen.begin());
    publish_sweep(MEAS::STOP);
    ASSERT_TRUE(wait_for([&] { return opc.done.load(); }, 1500));
    EXPECT_EQ(opc.reply, "1\r\n");
  }
  parm_base::dev_status.remote_lock = false;
}

// Under the remote lock a unit first sends the settings still pending to the engine, under the window's
// guard. While the GUI thread holds that guard to rebuild the mode there is no engine to send to (the new
// one starts from the record): the unit goes on at once instead of waiting for the rebuild, which on a
// slow machine outlasts the socket transport's wait for the reply.
TEST_F(OpcAfterSingle, UnitsDoNotWaitForAModeRebuildToSendPendingSettings) {
  parm_base::dev_status.remote_lock = true;
  sys->freq->set_center(7e6);
  ASSERT_NE(parm_base::get_update_flag(), 0u);
  std::unique_lock<wnd_mode_mutex> held(wnd_mode::mode_lock());
  wnd_desktop::rebuilding.store(true);
  {
    pending_reply reply(":FREQ:CENT?\n");
    const bool done = wait_for([&] { return reply.done.load(); }, 30000);
    wnd_desktop::rebuilding.store(false);
    held.unlock();  // a waiting unit ends before its reply is destroyed
    ASSERT_TRUE(done) << "the unit waited for the rebuild";
    EXPECT_EQ(reply.reply, "7.000000e+06 \r\n");
  }
  parm_base::dev_status.remote_lock = false;
}

// Every unit before "*OPC?" has completed when it runs; a single sweep still to be published holds its
// answer wherever it stands in the message, and the message's other answers go out with it, in order.
TEST_F(OpcAfterSingle, WaitsForTheSweepWhereverItStandsInTheMessage) {
  struct {
    int cont;          // the sweep mode set first
    const char* text;  // the message
    const char* answer;
    bool waits;  // for the single sweep
  } cases[] = {
      {1, "*OPC?\n", "1\r\n", false},
      {1, ":INIT:CONT?;*OPC?\n", "1;1\r\n", false},
      {0, "*OPC?;*OPC?\n", "1;1\r\n", true},
      {1, ":INIT:CONT OFF;*OPC?\n", "1\r\n", true},
      {1, ":INIT:CONT OFF;:INIT:CONT?;*OPC?\n", "0;1\r\n", true},
      {0, "*OPC?;:INIT:CONT?\n", "1;0\r\n", true},  // the unit after it runs once it answered
  };
  for (const auto& k : cases) {
    sys->sw->set_continue(k.cont);
    engine->state = k.cont ? MEAS::CONTINUE : MEAS::SINGLE;
    drain();
    pending_reply opc(k.text);
    if (k.waits) {
      ASSERT_TRUE(wait_for([&] { return task_queued(); }, 1500)) << k.text;
      run(100);
      EXPECT_FALSE(opc.done.load()) << k.text << ": no answer while the sweep runs";
      publish_sweep(MEAS::STOP);
    }
    ASSERT_TRUE(wait_for([&] { return opc.done.load(); }, 1500)) << k.text;
    EXPECT_EQ(opc.reply, k.answer) << k.text;
    if (!k.waits) {
      for (int64_t t : engine_messages()) EXPECT_NE(t, SYNC_MSG_RESTART) << k.text;
    }
  }
}

// "*WAI" while the single sweep "*OPC?" would wait for is still to be published holds what its client sends
// after it, in the same message or later ones, until that sweep is published. Another client's command is
// answered meanwhile, unless the wait stands inside a message (as a deferred answer there, it holds the
// dispatch thread). In continuous mode nothing is held.
TEST_F(OpcAfterSingle, WaiHoldsItsClientsLaterCommandsUntilTheSingleIsPublished) {
  const std::string idn = pending_idn();
  const uint64_t a = scpi_client_id_new(), b = scpi_client_id_new();
  struct {
    const char* what;
    int cont;
    std::vector<const char*> texts;  // client a's messages, each waited for in turn but the last
    bool held;
  } cases[] = {
      {"in one message", 0, {"*TRG;*WAI;*IDN?\n"}, true},
      {"in two", 0, {"*TRG;*WAI\n", "*IDN?\n"}, true},
      {"nothing pending", 1, {"*WAI;*IDN?\n"}, false},
      {"nothing pending, in two", 1, {"*WAI\n", "*IDN?\n"}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    sys->sw->set_continue(k.cont);
    engine->state = k.cont ? MEAS::CONTINUE : MEAS::SINGLE;
    drain();
    for (size_t i = 0; i + 1 < k.texts.size(); ++i) {
      pending_reply first(k.texts[i], a);
      ASSERT_TRUE(wait_for([&] { return first.done.load(); }, 3000)) << "the message with \"*WAI\" is held itself";
      EXPECT_EQ(first.reply, "");
    }
    pending_reply last(k.texts.back(), a);
    if (k.held) {
      ASSERT_TRUE(wait_for([&] { return scpi_server::clients_held() == 1 || last.done.load(); }, 3000));
      if (k.texts.size() > 1) {
        pending_reply other("*IDN?\n", b);
        ASSERT_TRUE(wait_for([&] { return other.done.load(); }, 3000)) << "another client is held too";
        EXPECT_EQ(other.reply, idn);
      }
      EXPECT_FALSE(last.done.load()) << "the command after \"*WAI\" ran before the single sweep: " << last.reply;
      drain();  // the engine takes the single "*TRG" asked for
      publish_sweep(MEAS::STOP);
    }
    ASSERT_TRUE(wait_for([&] { return last.done.load(); }, 3000));
    EXPECT_EQ(last.reply, idn);
    EXPECT_EQ(scpi_server::clients_held(), 0);
  }
  EXPECT_EQ(pending_errors(), "0,\"No error\"\r\n");
}

// A single that never ends (no sweep comes) is given up like a stalled "*OPC?": what the client sent
// after "*WAI" runs, and an execution error is queued.
TEST_F(OpcAfterSingle, WaiForASingleThatNeverEndsIsGivenUpWithAnError) {
  const std::string idn = pending_idn();
  const uint64_t a = scpi_client_id_new();
  sys->sw->set_continue(0);
  engine->state = MEAS::SINGLE;
  scpi_server::set_stall_bound_ms(test_wait::ms(1500));
  struct stall_reset {
    ~stall_reset() { scpi_server::set_stall_bound_ms(0); }
  } reset;
  {
    pending_reply wai("*TRG;*WAI\n", a);
    ASSERT_TRUE(wait_for([&] { return wai.done.load(); }, 3000));
  }
  pending_reply after("*IDN?\n", a);
  ASSERT_TRUE(wait_for([&] { return after.done.load(); }, 20000));
  EXPECT_EQ(after.reply, idn);
  EXPECT_EQ(pending_errors(), "-200,\"Execution error\"\r\n");
}

}  // namespace
}  // namespace test_sa_results

// The SCPI server behind its TCP transport: common commands, the error list, the remote lock, the mode
// commands, deferred answers and their bound, and the replies every client gets of its own.
#include "tests/communication/server_fixture.h"

#include "communication/scpi_adapter.h"
#include "communication/scpi_handlers.h"
#include "communication/scpi_server.h"
#include "measure/mtd_meas.h"
#include "parameter/base/parm_base.h"
#include "tests/wait_until.h"
#include "ui/base/wnd_mode.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace test_scpi_server {
namespace {

using namespace srv_test;

class ScpiServer : public ::testing::Test {
 protected:
  void SetUp() override {
    start_instrument();
    ASSERT_TRUE(c.connected());
    ASSERT_EQ(c.query("SYST:ERR\n", 300), "");  // empties the error list
  }
  client c;
};

TEST_F(ScpiServer, IdentificationAndOperationComplete) {
  EXPECT_EQ(c.query("*IDN?\n"), "ORVELDYNE,KRX-TEST,SN0042,1.2.3\r\n");
  // The bit is set after every message other than "*OPC" itself.
  EXPECT_EQ(c.query("*CLS\n", 300), "");
  EXPECT_EQ(c.query("*OPC?\n"), "1\r\n");
  EXPECT_EQ(c.query("*OPC?\n"), "1\r\n");
  // The event register answers once, then reads 0.
  EXPECT_EQ(c.query("*CLS\n", 300), "");
  EXPECT_EQ(c.query("*BOGUS\n", 300), "");
  EXPECT_EQ(c.query("*ESR?\n"), "32\r\n");
  EXPECT_EQ(c.query("*ESR?\n"), "0\r\n");
}

TEST_F(ScpiServer, ErrorListAnswersNewestFirstThenNoError) {
  EXPECT_EQ(c.query("*BOGUS\n", 300), "");
  EXPECT_EQ(c.query(":FOO:BAR 3\n", 300), "");
  EXPECT_EQ(c.query("INST RTSA\n", 300), "");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-224,\"Illegal parameter value\"\r\n");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-224,\"Illegal parameter value\"\r\n");  // the reader's and the handler's
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-113,\"Undefined header\"\r\n");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-113,\"Undefined header\"\r\n");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
  // Every STATus header is undefined.
  EXPECT_EQ(c.query("STAT:OPER?\n", 300), "");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-113,\"Undefined header\"\r\n");
}

TEST_F(ScpiServer, ErrorListKeepsTheLastHundred) {
  std::string bad;
  for (int i = 0; i < 60; ++i) bad += "*B\n";
  EXPECT_EQ(c.query(bad, 300), "");  // 60 x -113
  bad = "INST\n";                     // -109, -224
  for (int i = 0; i < 39; ++i) bad += "*B\n";
  EXPECT_EQ(c.query(bad, 300), "");  // 101 in all: the oldest is gone
  for (int i = 0; i < 39; ++i) ASSERT_EQ(c.query("SYST:ERR?\n"), "-113,\"Undefined header\"\r\n") << i;
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-224,\"Illegal parameter value\"\r\n");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-109,\"Missing parameter\"\r\n");
  for (int i = 0; i < 59; ++i) ASSERT_EQ(c.query("SYST:ERR?\n"), "-113,\"Undefined header\"\r\n") << i;
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

TEST_F(ScpiServer, TooLongMessageAnswersAtOnceAndRecordsTooMuchData) {
  std::string text = "SYST:TEST:ECHO? " + std::string(250, '1') + "\n";
  EXPECT_EQ(c.query(text, 1000), "");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-223,\"Too much data\"\r\n");
}

TEST_F(ScpiServer, RemoteLockIsTakenByCommandsOnly) {
  struct row_t {
    const char* text;
    bool locks;
  };
  const row_t rows[] = {{"*IDN?\n", false}, {"syst:lock?\n", false}, {":SYSTem:LOCK?\n", false},
                        {"*CLS\n", true}, {"BOGUS?\n", true}};
  for (const row_t& r : rows) {
    parm_base::dev_status.remote_lock = false;
    c.query(r.text, 300);
    EXPECT_EQ(parm_base::dev_status.remote_lock.load(), r.locks) << r.text;
  }
  parm_base::dev_status.remote_lock = false;
}

TEST_F(ScpiServer, ModeCommands) {
  parm_base::event_clear(~0ull);
  EXPECT_EQ(c.query("INST?\n"), "SA\r\n");
  EXPECT_EQ(c.query(":INSTrument:DEFault\n", 300), "");
  EXPECT_TRUE(parm_base::event_has(PARM_EVENT_MODE_PRESET));
  parm_base::event_clear(~0ull);
  EXPECT_EQ(c.query("*RST\n", 300), "");
  EXPECT_TRUE(parm_base::event_has(PARM_EVENT_MODE_PRESET));
  EXPECT_FALSE(parm_base::event_has(PARM_EVENT_MODE_CHANGE));
  parm_base::event_clear(~0ull);
  // Without a parameter: the reader's -109, then the handler's -224.
  EXPECT_EQ(c.query("INST\n", 300), "");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-224,\"Illegal parameter value\"\r\n");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-109,\"Missing parameter\"\r\n");
}

TEST_F(ScpiServer, DelayedQueriesAnswerAfterEachRestartInOrder) {
  take_restarts();
  int first = read_answers();
  std::string reply = c.query("READ:TEST?;:READ:TEST?\n");
  EXPECT_EQ(reply, std::to_string(first) + ";" + std::to_string(first + 1) + "\r\n");
  EXPECT_EQ(take_restarts(), 2);
  // A delayed answer keeps its place among the answers of its message, and the units after it run
  // once it is written. Two messages in one input answer one after the other.
  const std::string idn = "ORVELDYNE,KRX-TEST,SN0042,1.2.3";
  first = read_answers();
  EXPECT_EQ(c.query("*IDN?;:READ:TEST?\n"), idn + ";" + std::to_string(first) + "\r\n");
  EXPECT_EQ(c.query(":READ:TEST?;*IDN?;:READ:TEST?;:SYST:TEST:ECHO? 4\n"),
            std::to_string(first + 1) + ";" + idn + ";" + std::to_string(first + 2) + ";4\r\n");
  EXPECT_EQ(take_restarts(), 3);
  // The command after a delayed one is not left pending.
  EXPECT_EQ(c.query("*OPC?\n"), "1\r\n");
  // A completed result with no task waiting changes nothing.
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

TEST_F(ScpiServer, ClientsInterleavingGetOnlyTheirOwnAnswers) {
  constexpr int kClients = 8;
  constexpr int kRounds = 20;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([i, &wrong] {
      client mine;
      for (int r = 0; r < kRounds; ++r) {
        int n = i * 1000 + r;
        std::string text = r % 2 ? "READ:TEST?\n" : "SYST:TEST:ECHO? " + std::to_string(n) + "\n";
        std::string reply = mine.query(text);
        if (r % 2 == 0 && reply != std::to_string(n) + "\r\n") ++wrong;
        if (r % 2 == 1 && (reply.size() < 3 || reply.find("\r\n") != reply.size() - 2)) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ScpiServer, ReplyOfAClientThatGaveUpNeverLeaksIntoTheNext) {
  const int started = slow_started();
  std::thread slow([] {
    client a;
    EXPECT_EQ(a.query("SYST:TEST:SLOW?\n", 2400), "");  // the 2 s wait ends first
  });
  EXPECT_TRUE(wait_slow_started(started + 1, test_wait::ms(5000)));
  client b;
  EXPECT_EQ(b.query("SYST:TEST:ECHO? 7\n", test_wait::ms(6000)), "7\r\n");
  slow.join();
  EXPECT_EQ(b.query("*OPC?\n"), "1\r\n");
}

// A READ whose result never comes (no measuring step either) is answered "not a number" with an execution
// error once its bound passed, alone or among other answers, and the transaction is closed: the next query
// is answered.
TEST_F(ScpiServer, ReadWhoseResultNeverComesIsAnsweredWithinItsBound) {
  scpi_server::set_stall_bound_ms(test_wait::ms(2500));
  hold_engine(true);
  const std::string idn = "ORVELDYNE,KRX-TEST,SN0042,1.2.3";
  EXPECT_EQ(c.query("READ:TEST?\n", test_wait::ms(8000)), "9.91e37\r\n");
  EXPECT_EQ(c.query("READ:TEST?;*IDN?\n", test_wait::ms(8000)), "9.91e37;" + idn + "\r\n");
  hold_engine(false);
  scpi_server::set_stall_bound_ms(0);
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-200,\"Execution error\"\r\n");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-200,\"Execution error\"\r\n");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
  EXPECT_EQ(c.query("*OPC?\n"), "1\r\n");
}

// A deferred answer that comes after the poster's least wait (5 s) still reaches its client: the dispatch
// thread told the poster how long the answer may take, and the poster waits that long.
TEST_F(ScpiServer, AnAnswerLaterThanThePostersLeastWaitStillArrives) {
  hold_engine(true);
  const int first = read_answers();
  // The engine's result comes a second past the poster's least wait.
  std::thread engine([] {
    std::this_thread::sleep_for(std::chrono::seconds(6));
    hold_engine(false);
  });
  EXPECT_EQ(c.query("READ:TEST?\n", test_wait::ms(20000)), std::to_string(first) + "\r\n");
  engine.join();
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// The bound counts time without a measuring step only: a READ whose measurement keeps stepping for longer
// than that is waited for, by the dispatch thread and by the poster, and answered by its result without an
// error, whether it ends its message or units follow it.
TEST_F(ScpiServer, ReadIsWaitedForWhileTheMeasurementMakesProgress) {
  const int bound_ms = test_wait::ms(1500);
  scpi_server::set_stall_bound_ms(bound_ms);
  // The engine steps for three bounds, and for longer than the poster's least wait.
  const auto stepping = std::max(std::chrono::milliseconds(3 * bound_ms), std::chrono::milliseconds(6000));
  const std::string idn = "ORVELDYNE,KRX-TEST,SN0042,1.2.3";
  for (const bool alone : {true, false}) {
    SCOPED_TRACE(alone ? "alone" : "units after it");
    hold_engine(true);
    const int first = read_answers();
    // The engine takes a step every tenth of a second, then publishes.
    std::thread engine([stepping] {
      const auto until = std::chrono::steady_clock::now() + stepping;
      while (std::chrono::steady_clock::now() < until) {
        mtd_meas::progress_step();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      hold_engine(false);
    });
    const std::string answer = std::to_string(first);
    EXPECT_EQ(c.query(alone ? "READ:TEST?\n" : "READ:TEST?;*IDN?\n", test_wait::ms(30000)),
              alone ? answer + "\r\n" : answer + ";" + idn + "\r\n");
    engine.join();
  }
  scpi_server::set_stall_bound_ms(0);
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// Without a fixed bound an answer waits 10 s beyond the longest step of the measurement in force, as that
// step is while it waits: an engine that takes settings of a longer step after the answer was asked
// lengthens the wait, and a result that comes later than 10 s but within the step is the answer.
TEST_F(ScpiServer, TheBoundFollowsTheLongestStepOfTheMeasurementInForce) {
  struct engine_step : mtd_meas {
    using mtd_meas::set_longest_step;
  };
  struct restore_scope {
    ~restore_scope() {
      hold_engine(false);
      engine_step::set_longest_step(0);
    }
  } restore;
  engine_step::set_longest_step(0);
  take_restarts();
  hold_engine(true);
  const int first = read_answers();
  std::thread engine([] {
    // The engine takes the READ's restart (a step: the measurement begins) with settings whose longest
    // step is 10 s, and publishes 12 s later: past the 10 s alone, well within the 20 s.
    if (!test_wait::until([] { return take_restarts() >= 1; }, 10000)) return;
    mtd_meas::progress_step();
    engine_step::set_longest_step(10.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(12000));
    hold_engine(false);
  });
  EXPECT_EQ(c.query("READ:TEST?\n", test_wait::ms(30000)), std::to_string(first) + "\r\n");
  engine.join();
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// A deferred answer held past the log bound is logged once, however long it is held after that, with what
// it waits for and the measuring steps taken meanwhile, and its end is logged too: a client that gives up
// on it can be told what held everybody. One answered within the bound leaves no line.
TEST_F(ScpiServer, AnAnswerHeldPastTheLogBoundIsLoggedOnceWithWhatItWaitsFor) {
  struct restore_scope {
    ~restore_scope() {
      hold_engine(false);
      scpi_server::set_held_log_ms(0);
      scpi_server::set_stall_bound_ms(0);
    }
  } restore;
  const int log_ms = test_wait::ms(300);
  scpi_server::set_stall_bound_ms(test_wait::ms(5000));
  scpi_server::set_held_log_ms(log_ms);
  const std::string idn = "ORVELDYNE,KRX-TEST,SN0042,1.2.3";
  struct row_t {
    const char* name;
    int held_ms;  // how long the engine holds its result, stepping meanwhile (0: not held)
    int lines;    // of each kind expected
  } rows[] = {{"held over many bounds", 8 * log_ms, 1}, {"answered at once", 0, 0}};
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.name);
    hold_engine(row.held_ms > 0);
    const int first = read_answers();
    std::thread engine([&row] {
      if (row.held_ms == 0) return;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(row.held_ms);
      while (std::chrono::steady_clock::now() < until) {
        mtd_meas::progress_step();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      hold_engine(false);
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.query("READ:TEST?\n", test_wait::ms(30000)), std::to_string(first) + "\r\n");
    engine.join();
    // The dispatch thread looks at its answers after each message: past the second "*IDN?" it has looked
    // once after the READ's answer was written.
    EXPECT_EQ(c.query("*IDN?\n"), idn + "\r\n");
    EXPECT_EQ(c.query("*IDN?\n"), idn + "\r\n");
    const std::string log = testing::internal::GetCapturedStderr();
    auto count = [&log](const std::string& text) {
      int n = 0;
      for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("deferred answer held"), row.lines) << log;
    EXPECT_EQ(count(") ended after"), row.lines) << log;
    if (row.lines == 0) continue;
    EXPECT_NE(log.find("a READ (number 0) waits for its restart's result"), std::string::npos) << log;
    // The engine stepped every 50 ms before the line was written, a bound after the READ came.
    const size_t at = log.find(" measuring steps since,");
    ASSERT_NE(at, std::string::npos) << log;
    const size_t from = log.rfind("; ", at);
    EXPECT_GT(std::stoi(log.substr(from + 2, at - from - 2)), 0) << log;
    EXPECT_NE(log.find("given up "), std::string::npos) << log;
  }
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// A mode window being built is on its way to measuring: a deferred answer waits for it longer than the
// bound, but not for ever. A build that ends in time is waited for and the answer is the result; one whose
// gate never opens holds the answer only for a while, then it is given up like any other.
TEST_F(ScpiServer, AWindowBuildIsWaitedForButOneThatNeverEndsHoldsNobodyForEver) {
  const int bound_ms = test_wait::ms(3000);  // the fixed bound stands for the build's allowance too
  scpi_server::set_stall_bound_ms(bound_ms);
  struct restore_scope {
    ~restore_scope() {
      wnd_mode::load_mutex.open();
      hold_engine(false);
      scpi_server::set_stall_bound_ms(0);
    }
  } restore;

  hold_engine(true);
  wnd_mode::load_mutex.close();
  const int first = read_answers();
  // The build ends half a bound after the answer alone would have been given up, within its allowance.
  std::thread build([bound_ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(bound_ms * 3 / 2));
    wnd_mode::load_mutex.open();
    hold_engine(false);
  });
  EXPECT_EQ(c.query("READ:TEST?\n", test_wait::ms(20000)), std::to_string(first) + "\r\n");
  build.join();
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");

  hold_engine(true);
  wnd_mode::load_mutex.close();
  EXPECT_EQ(c.query("READ:TEST?\n", test_wait::ms(20000)), "9.91e37\r\n");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-200,\"Execution error\"\r\n");
}

// Posts as a reader that reads later does, as one client of its own (its key), on whichever thread uses it.
struct poster {
  explicit poster(int id) : key(id) {}
  int key;
  uint64_t origin = scpi_client_id_new();
  int post(const std::string& text) {
    scpi_reader_scope client(&key);
    return scpi_msg_cmd_write(text.data(), static_cast<int>(text.size()), 0, origin);
  }
  void leave() {
    scpi_reader_scope client(&key);
    scpi_msg_reply_discard();
  }
  std::string reply(int timeout_ms) {
    scpi_reader_scope client(&key);
    std::string out;
    if (!scpi_msg_reply_wait(timeout_ms)) return "(none)";
    scpi_reply_piece_t piece;
    while (scpi_msg_reply_piece(4096, &piece) == 0 && piece.len > 0) {
      out.append(piece.data, piece.len);
      if (!piece.more) break;
    }
    return out;
  }
};

// A reader that leaves a READ (it gives up and asks again, as a VXI-11 client does after its time-out, or
// goes) costs no measurement: its answer is dropped without an error, and the READ next in line, its own
// asked again or another client's queued behind it, asks at once for a restart of its own rather than
// waiting for the one asked for nobody. That READ is answered, and the dropped one never runs.
TEST_F(ScpiServer, AReadWhoseReaderLeftIsDroppedAndTheNextAsksItsOwnRestart) {
  struct release_scope {
    ~release_scope() { hold_engine(false); }
  } release;
  enum class way { asks_again, another_waits_behind };
  for (const way w : {way::asks_again, way::another_waits_behind}) {
    SCOPED_TRACE(w == way::asks_again ? "asked again" : "another client's behind it");
    poster a(1), b(2);
    take_restarts();
    int restarts = 0;
    auto restarts_seen = [&restarts] { return restarts += take_restarts(); };
    hold_engine(true);
    const int first = read_answers();
    // The engine takes the first READ's restart and holds it: the measurement runs. Units after the READ
    // keep the dispatch thread waiting for it, so b's READ comes only behind one that ends its message.
    ASSERT_EQ(a.post(w == way::asks_again ? "READ:TEST?;*IDN?\n" : "READ:TEST?\n"), 0);
    ASSERT_TRUE(test_wait::until([&] { return restarts_seen() == 1; }, 10000)) << "the first READ asked for no restart";
    poster& next = w == way::asks_again ? a : b;
    if (w == way::another_waits_behind) {
      ASSERT_EQ(b.post("READ:TEST?\n"), 0);
      ASSERT_TRUE(test_wait::until([] { return tasks_queued() == 2; }, 10000)) << "b's READ was not queued";
      EXPECT_EQ(restarts_queued(), 0) << "b's READ did not wait for the restart outstanding";
      a.leave();
    } else {
      ASSERT_EQ(a.post("READ:TEST?\n"), 0);  // its answer to the first is dropped
    }
    EXPECT_TRUE(test_wait::until([] { return tasks_queued() == 1 && restarts_queued() == 1; }, 10000))
        << "tasks " << tasks_queued() << ", restarts asked for " << restarts_queued();
    hold_engine(false);
    EXPECT_EQ(next.reply(test_wait::ms(20000)), std::to_string(first) + "\r\n");
    // Two restarts in all, the dropped READ's and the next one's, and nothing more is asked of the engine.
    EXPECT_TRUE(test_wait::until([&] { return restarts_seen() == 2 && engine_idle() && tasks_queued() == 0; }, 10000))
        << restarts;
    EXPECT_EQ(read_answers(), first + 1);
    a.leave();
    b.leave();
  }
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// The report of a restart asked for a READ whose reader left comes late, after another client's READ asked
// for its own: it does not answer that READ, which began waiting after the measurement reported had
// begun. The READ is answered on the report of its own restart.
TEST_F(ScpiServer, TheLateReportOfADroppedReadsRestartAnswersNoLaterRead) {
  struct release_scope {
    ~release_scope() { hold_engine(false); }
  } release;
  poster a(1), b(2);
  take_restarts();
  int restarts = 0;
  auto restarts_seen = [&restarts] { return restarts += take_restarts(); };
  hold_engine(true);
  const int first = read_answers();
  ASSERT_EQ(a.post("READ:TEST?\n"), 0);
  ASSERT_TRUE(test_wait::until([&] { return restarts_seen() == 1; }, 10000)) << "the READ asked for no restart";
  const uint32_t dropped_restart = restart_taken();  // the engine measures for it, held
  a.leave();
  ASSERT_TRUE(test_wait::until([] { return tasks_queued() == 0; }, 10000)) << "the READ left was not dropped";
  EXPECT_EQ(restarts_queued(), 0) << "a restart asked for nobody";
  ASSERT_EQ(b.post("READ:TEST?\n"), 0);
  ASSERT_TRUE(test_wait::until([] { return tasks_queued() == 1 && restarts_queued() == 1; }, 10000))
      << "b's READ did not ask for its own restart";
  hold_engine(false);  // the dropped READ's report comes first
  EXPECT_EQ(b.reply(test_wait::ms(20000)), std::to_string(first) + "\r\n");
  EXPECT_TRUE(test_wait::until([&] { return restarts_seen() == 2 && engine_idle() && tasks_queued() == 0; }, 10000))
      << restarts;
  EXPECT_NE(read_answered_on(), dropped_restart) << "answered with the measurement begun before it came";
  EXPECT_EQ(read_answered_on(), restart_taken()) << "not answered on its own restart's report";
  EXPECT_EQ(read_answers(), first + 1);
  b.leave();
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// A READ queued behind another waits for that one's answer before it asks for its restart; when its
// reader leaves while that answer is being written, nothing is asked of the engine for it.
TEST_F(ScpiServer, AReaderThatLeavesWhileTheAnswerBeforeItIsWrittenCostsNoRestart) {
  struct release_scope {
    ~release_scope() {
      on_next_read_answer(nullptr);
      hold_engine(false);
    }
  } release;
  poster a(1), b(2);
  take_restarts();
  int restarts = 0;
  auto restarts_seen = [&restarts] { return restarts += take_restarts(); };
  hold_engine(true);
  const int first = read_answers();
  ASSERT_EQ(a.post("READ:TEST?\n"), 0);
  ASSERT_TRUE(test_wait::until([&] { return restarts_seen() == 1; }, 10000)) << "the READ asked for no restart";
  ASSERT_EQ(b.post("READ:TEST?\n"), 0);
  ASSERT_TRUE(test_wait::until([] { return tasks_queued() == 2; }, 10000)) << "b's READ was not queued";
  EXPECT_EQ(restarts_queued(), 0) << "b's READ did not wait for the restart outstanding";
  // While a's answer is being written, b's reader leaves (on its own thread, where its reply is).
  std::mutex m;
  std::condition_variable cv;
  bool writing = false, left = false;
  on_next_read_answer([&] {
    std::unique_lock<std::mutex> lock(m);
    writing = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::milliseconds(test_wait::ms(10000)), [&] { return left; });
  });
  hold_engine(false);
  {
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::milliseconds(test_wait::ms(10000)), [&] { return writing; }))
        << "a's answer was never written";
  }
  b.leave();
  {
    std::lock_guard<std::mutex> lock(m);
    left = true;
  }
  cv.notify_all();
  EXPECT_EQ(a.reply(test_wait::ms(20000)), std::to_string(first) + "\r\n");
  EXPECT_TRUE(test_wait::until([] { return engine_idle() && tasks_queued() == 0; }, 10000))
      << "tasks " << tasks_queued() << ", restarts asked for " << restarts_queued();
  EXPECT_EQ(restarts_seen(), 1) << "a restart asked for the reader that left";
  EXPECT_EQ(read_answers(), first + 1);
  a.leave();
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// Two READs of two clients stall in the same pass (the measurement's last step came after both were
// asked): both are withdrawn, and the second asks for no restart between the first's withdrawal and its
// own, a measurement nobody would read.
TEST_F(ScpiServer, ReadsWithdrawnTogetherAskNoRestartForEachOther) {
  struct release_scope {
    ~release_scope() {
      hold_engine(false);
      scpi_server::set_stall_bound_ms(0);
    }
  } release;
  scpi_server::set_stall_bound_ms(test_wait::ms(1500));
  poster a(1), b(2);
  take_restarts();
  int restarts = 0;
  auto restarts_seen = [&restarts] { return restarts += take_restarts(); };
  hold_engine(true);
  ASSERT_EQ(a.post("READ:TEST?\n"), 0);
  ASSERT_TRUE(test_wait::until([&] { return restarts_seen() == 1; }, 10000)) << "the READ asked for no restart";
  ASSERT_EQ(b.post("READ:TEST?\n"), 0);
  ASSERT_TRUE(test_wait::until([] { return tasks_queued() == 2; }, 10000)) << "b's READ was not queued";
  // One step of the measurement: both bounds now run from it, to the same end.
  mtd_meas::progress_step();
  EXPECT_EQ(a.reply(test_wait::ms(20000)), "9.91e37\r\n");
  EXPECT_EQ(b.reply(test_wait::ms(20000)), "9.91e37\r\n");
  EXPECT_EQ(tasks_queued(), 0);
  EXPECT_EQ(restarts_queued(), 0) << "a restart asked for a READ withdrawn with the one before it";
  hold_engine(false);
  EXPECT_TRUE(test_wait::until([] { return engine_idle(); }, 10000));
  EXPECT_EQ(restarts_seen(), 1);
  a.leave();
  b.leave();
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-200,\"Execution error\"\r\n");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "-200,\"Execution error\"\r\n");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// ---- the response buffer itself ----

class ResponseBuffer : public ::testing::Test {
 protected:
  void SetUp() override { scpi_msg_reponse_buf_clear(); }
  void TearDown() override { scpi_msg_reponse_buf_clear(); }
};

TEST_F(ResponseBuffer, OneWriteMayFillItWholePiecesStopOneShort) {
  std::vector<char> big(SCPI_TXBUF_SIZE, 'a');
  scpi_msg_tx_write(big.data(), SCPI_TXBUF_SIZE);
  EXPECT_EQ(scpi_msg_reponse_avail_len(), SCPI_TXBUF_SIZE);
  scpi_msg_reponse_buf_clear();
  scpi_msg_tx_write(big.data(), SCPI_TXBUF_SIZE - 10);
  scpi_msg_tx_write(big.data(), 100);
  scpi_msg_tx_write(big.data(), 5);
  EXPECT_EQ(scpi_msg_reponse_avail_len(), SCPI_TXBUF_SIZE - 1);
  EXPECT_EQ(scpi_msg_reponse_write(nullptr, 3), -1);
}

TEST_F(ResponseBuffer, PartialReadsLeaveTheRestAndTheLastByteResets) {
  scpi_msg_tx_write("hello", 5);
  int pos = -1;
  char* p = scpi_msg_tx_read_start(&pos);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(std::string(p, 2), "he");
  scpi_msg_tx_read_end(2);
  EXPECT_EQ(scpi_msg_reponse_avail_len(), 3);
  p = scpi_msg_tx_read_start(&pos);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(std::string(p, 3), "llo");
  scpi_msg_tx_read_end(3);
  EXPECT_EQ(scpi_msg_reponse_avail_len(), 0);
  scpi_msg_tx_write("x", 1);
  p = scpi_msg_tx_read_start(&pos);
  EXPECT_EQ(pos, 0);
  scpi_msg_tx_read_end(1);
}

TEST_F(ResponseBuffer, PiecesFollowEachOtherToTheLastByte) {
  scpi_msg_tx_write("hello world", 11);
  int pos = 0;
  scpi_msg_tx_read_start(&pos);
  scpi_msg_tx_read_end(1);  // a piece continues where a read left off
  struct row_t {
    size_t max;
    std::string text;
    bool more;
  } rows[] = {{4, "ello", true}, {1, " ", true}, {100, "world", false}, {4, "", false}};
  for (const row_t& r : rows) {
    scpi_reply_piece_t piece;
    ASSERT_EQ(scpi_msg_reply_piece(r.max, &piece), 0);
    EXPECT_EQ(std::string(piece.data ? piece.data : "", piece.len), r.text) << r.max;
    EXPECT_EQ(piece.more, r.more) << r.text;
  }
  EXPECT_EQ(scpi_msg_reponse_avail_len(), 0);
}

TEST_F(ResponseBuffer, OutputOfAStaleCommandIsDropped) {
  {
    scpi_writer_scope stale(~0ull);
    scpi_msg_tx_write("late", 4);
  }
  EXPECT_EQ(scpi_msg_reponse_avail_len(), 0);
}

TEST(ScpiAdapter, EmptyTextPostsNothing) {
  long out = 99;
  EXPECT_EQ(scpi_cmd_deal("x", nullptr, 0, out), nullptr);
  EXPECT_EQ(out, 0);
}

TEST(ScpiAdapter, DevicePresence) {
  EXPECT_EQ(scpi_device_set(5), -1);
  EXPECT_EQ(scpi_device_status(5), -1);
  EXPECT_EQ(scpi_device_clr(5), -2);
  EXPECT_EQ(scpi_device_set(SCPI_LXI_ID), 0);
  EXPECT_EQ(scpi_device_set(SCPI_GPIB_ID), 0);
  EXPECT_EQ(scpi_device_status(SCPI_LXI_ID), 0);
  EXPECT_EQ(scpi_device_clr(SCPI_LXI_ID), 0);
  EXPECT_EQ(scpi_device_status(SCPI_LXI_ID), -1);
  EXPECT_EQ(scpi_device_clr(SCPI_GPIB_ID), -1);
}

TEST(ScpiText, Trim) {
  char a[] = " \t*IDN?\r\n";
  scpi_trim(a);
  EXPECT_STREQ(a, "*IDN?");
  char e[] = "";
  scpi_trim(e);
  EXPECT_STREQ(e, "");
  std::string s = "\n 1,2 \r";
  EXPECT_EQ(string_trim(s), "1,2");
  EXPECT_EQ(s, "1,2");
}

}  // namespace
}  // namespace test_scpi_server

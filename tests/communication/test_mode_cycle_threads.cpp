// The server's EMI, AD and SA queries and settings, and the handlers that look up their own mode objects
// and RTSA (RTSA has no remote selector: the mode event switches it in) and back. One thread sends the
// messages through the transports' entry and the dispatch thread runs them; the GUI thread of the fixture
// rebuilds the mode objects and windows, hands the engines' results over and runs the READ answers. Every
// answer is whole and of the mode its rows belong to, or nothing with the error the handlers give; the
// sanitizer builds report any race on the way and any read of one mode's record as another's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "communication/scpi_system.h"
#include "measure/mtd_ad.h"
#include "measure/mtd_emi.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_device_preview.h"
#include "sa_model_desk.h"
#include "tests/communication/scpi_ask.h"
#include "ui/ad/wnd_ad.h"
#include "ui/emi/wnd_emi.h"

namespace test_mode_cycle_threads {
namespace {

using scpi_test::ask;

// The numbers of a comma-separated answer ended by the line end; empty when a field is not a number. A
// field may keep the blanks of its fixed width after the number (the setting queries' form).
std::vector<double> numbers(const std::string& text) {
  std::vector<double> v;
  if (text.size() < 3 || text.compare(text.size() - 2, 2, "\r\n") != 0) return v;
  const std::string body = text.substr(0, text.size() - 2);
  size_t pos = 0;
  for (;;) {
    const size_t comma = body.find(',', pos);
    const std::string field = body.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    char* end = nullptr;
    const double d = std::strtod(field.c_str(), &end);
    if (field.empty() || end == field.c_str() || field.find_first_not_of(' ', static_cast<size_t>(end - field.c_str())) !=
                                                      std::string::npos)
      return {};
    v.push_back(d);
    if (comma == std::string::npos) return v;
    pos = comma + 1;
  }
}

// The body of a definite-length block whose header gives its length, followed by the line end; false
// when the answer is not one.
bool block_body(const std::string& reply, std::string* body) {
  if (reply.size() < 4 || reply[0] != '#' || reply[1] < '1' || reply[1] > '9') return false;
  const size_t digits = static_cast<size_t>(reply[1] - '0');
  if (reply.size() < 2 + digits) return false;
  const std::string len_text = reply.substr(2, digits);
  if (len_text.find_first_not_of("0123456789") != std::string::npos) return false;
  const size_t len = std::stoul(len_text);
  if (reply.size() != 2 + digits + len + 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) return false;
  *body = reply.substr(2 + digits, len);
  return true;
}

// What a reply to a message may be, whatever mode the tables were built for when it ran.
enum class shape {
  nothing,     // a setting: no answer
  number,      // one number
  meters,      // the three meter levels
  block,       // a block of values (a trace of the mode's point count)
  sig_block,   // the signal list block: its count, then ten values per signal
  peaks,       // the peak table block: three values a row, none without peaks
  ad_pairs,    // 1001 x,y pairs as a block
  ad_figures,  // the 15 figures as plain text
  corr_points, // a correction table: frequency, level pairs
  limit_points,  // a limit line: frequency, level, connection triples
};

struct message {
  const char* text;
  shape reply;
  MODE mode;  // the mode whose rows answer it (NUM: every mode's)
  // A READ: answered by the GUI thread after the engine's next complete result, which may come after the
  // caller's 2 s wait (the AD engine under the thread checker); the caller then takes an empty reply.
  bool deferred = false;
  // A table query: another mode's object may hold no table, which answers nothing and records nothing.
  bool may_be_empty = false;
};

// In the order sent, over and over; the EMI and AD messages are undefined elsewhere, the SA trace query
// is undefined in the EMI receiver (whose trace is ":FETCh:EMI#"), VSA and RTSA.
const message k_messages[] = {
    {":CALC:MET:POW?", shape::meters, EMI},
    {":FREQ:CENT 100 MHz", shape::nothing, NUM},
    {":FETC:FSC?", shape::sig_block, EMI},
    {":FETC:AM0?", shape::ad_pairs, AD},
    {":TRAC1:DATA?", shape::block, SA},
    {":FSC:SCAN1:STAR 50 MHz", shape::nothing, EMI},
    {":CALC:AM:MARK1:TRAC RFSP", shape::nothing, AD},
    {":FETC:EMI1?", shape::block, EMI},
    {":FETC:AM1?", shape::ad_figures, AD},
    {":CALC:MET:POW:MAX?", shape::meters, EMI},
    {":FSC:SCAN1:STOP 150 MHz", shape::nothing, EMI},
    {":CALC:AM:MARK1:MAX", shape::nothing, AD},
    {":FREQ:CENT?", shape::number, NUM},
    {":READ:AM1?", shape::ad_figures, AD, true},
    {":FETC:FM0?", shape::ad_pairs, AD},
    {":CALC:AM:MARK1:X 64 MHz", shape::nothing, AD},
    {":CALC:AM:MARK1:X?", shape::number, AD},
    {":FETC:PTAB?", shape::peaks, SA},
    {":FSC:SCAN2:STAT OFF", shape::nothing, EMI},
    {":CONF:FM", shape::nothing, AD},
    {":READ:FM0?", shape::ad_pairs, AD, true},
    {":FETC:FM1?", shape::ad_figures, AD},
    {":CONF:AM", shape::nothing, AD},
    // The correction, limit, trace-math, calibration, key-light and memory handlers, which look up the
    // mode's objects themselves.
    {":CORR:CSET1:DATA 1e8,-10,2e8,3.5", shape::nothing, SA},
    {":CORR:CSET1:DATA?", shape::corr_points, SA, false, true},
    {":CALC:LLIN1:DATA 1e8,-20,1,2e8,-30,1", shape::nothing, SA},
    {":CALC:LLIN1:DATA?", shape::limit_points, SA, false, true},
    {":CALC:LLIN1:OFFS:UPD", shape::nothing, SA},
    {":CALC:MATH TRACE3,OFF,TRACE1,TRACE2,0", shape::nothing, SA},
    {":CAL:RBW 100 kHz", shape::nothing, NUM},
    {":KEY:SING:LED?", shape::number, NUM},
    {":KEY:LED?", shape::number, NUM},
    {":MMEM:LOAD:CORR 1,\"none\"", shape::nothing, NUM},
    {":MMEM:LOAD:LIM LLINE1,\"none\"", shape::nothing, NUM},
};

bool well_formed(shape s, const std::string& reply) {
  std::string body;
  switch (s) {
    case shape::nothing:
      return reply.empty();
    case shape::number:
      return numbers(reply).size() == 1;
    case shape::meters:
      return numbers(reply).size() == 3;
    case shape::block:
      return block_body(reply, &body) && !body.empty();
    case shape::sig_block: {
      if (!block_body(reply, &body)) return false;
      const std::vector<double> v = numbers(body + "\r\n");
      return !v.empty() && v.size() == 1 + 10 * static_cast<size_t>(v[0]) && v[0] >= 0;
    }
    case shape::peaks:
      return block_body(reply, &body) && (body.empty() || numbers(body + "\r\n").size() % 3 == 0);
    case shape::ad_pairs:
      return block_body(reply, &body) && body.find(' ') == std::string::npos && numbers(body + "\r\n").size() == 2002;
    case shape::ad_figures:
      return numbers(reply).size() == 15;
    case shape::corr_points: {
      const size_t n = numbers(reply).size();
      return n >= 2 && n % 2 == 0;
    }
    case shape::limit_points: {
      const size_t n = numbers(reply).size();
      return n >= 3 && n % 3 == 0;
    }
  }
  return false;
}

// The errors the instrument recorded since the last call, newest first; the list is empty afterwards.
// *whole is false when a reply was cut by the caller's 2 s wait (the dispatch thread waits for the guard
// while the GUI thread opens a mode window, which takes that long under the thread checker): the query
// still runs later and takes its error with it.
std::vector<int> drain_errors(bool* whole) {
  std::vector<int> errors;
  *whole = true;
  for (int i = 0; i < 64; i++) {
    const std::string reply = ask(":SYST:ERR?\n");
    if (reply.empty()) {
      *whole = false;
      continue;
    }
    const int e = std::atoi(reply.c_str());
    if (e == 0) break;
    errors.push_back(e);
  }
  return errors;
}

// The refusals a message may meet when its rows or its mode's result are not there: undefined header
// (another mode's tables), no result (-200: no window of the mode, a READ withdrawn) and the AD result
// handlers' -108.
bool allowed_error(int e) { return e == -113 || e == -200 || e == -108; }

// The desktop whose SA, EMI and AD windows measure on the simulated instrument (a -30 dBm tone at
// 100 MHz); VSA and RTSA run their own engines.
class ModeCycleThreads : public sa_model_desk {
 protected:
  void SetUp() override {
    desk_t::SetUp();
    parm_base::dev_status.max_pts = 40001;
    start_model(R"({"noise_dbm_hz": -150, "signals": [{"type": "cw", "freq": 1e8, "level": -30}]})");
    saved_emi = wnd_emi::engine_make;
    saved_ad = wnd_ad::engine_make;
    // The engines start from copies of the live records, which the remote setters write meanwhile.
    wnd_emi::engine_make = [](parm_system* s) -> mtd_meas* {
      return new mtd_emi(live_record_copy(&s->app_parm->parm_EMI), model_dev, model_cal);
    };
    wnd_ad::engine_make = [](parm_system* s) -> mtd_meas* {
      return new mtd_ad(live_record_copy(&s->app_parm->parm_AD), model_dev, model_cal);
    };
    parm_emi_scan::set_min_swt_source([](const emi_swt_query_t& q) { return parm_emi_min_swt(model_dev, q); });
    ASSERT_EQ(sys->freq->set_start(50e6), 0);
    ASSERT_EQ(sys->freq->set_stop(150e6), 0);
    ASSERT_EQ(sys->sw->set_sw_pts(1001), 0);
    // A READ in AD waits for one demodulated frame, not for a run of averages.
    rec(sys->app_parm->parm_AD).meas.base.avg.enable = false;
    parm_base::clear_update(true);
    // A recall only starts its task: none is started here, where there is no disk to read.
    scpi_files::hooks().load_task = [](const std::string&, uint8_t, uint8_t, uint8_t) {};
    server = new scpi_server(sys);  // its dispatch thread never ends: kept to the process's end
  }
  void TearDown() override {
    delete desk;  // the windows and their engines go before the instrument they measure on
    desk = nullptr;
    scpi_server::destory_scpi_task();
    scpi_files::bind_default_hooks();
    parm_emi_scan::set_min_swt_source(nullptr);
    wnd_emi::engine_make = saved_emi;
    wnd_ad::engine_make = saved_ad;
    stop_model();
    desk_t::TearDown();
  }

  scpi_server* server = nullptr;
  mtd_meas* (*saved_emi)(parm_system*) = nullptr;
  mtd_meas* (*saved_ad)(parm_system*) = nullptr;
};

TEST_F(ModeCycleThreads, QueriesAndSettingsWhileTheDesktopCyclesTheModes) {
  open_mode();
  ASSERT_EQ(ask(":FORM ASC\n"), "");
  bool emptied = true;
  (void)drain_errors(&emptied);

  constexpr size_t n_messages = sizeof k_messages / sizeof k_messages[0];
  std::atomic<bool> stop{false};
  // Whole answers per message and per mode of the rows, READs that outlived their caller's wait, and the
  // faults seen, with the message that met them.
  std::atomic<int> whole[n_messages] = {};
  std::atomic<int> cut[n_messages] = {};
  std::atomic<int> answered[NUM + 1] = {};
  std::mutex fault_lock;
  std::vector<std::string> faults;
  auto fault = [&](const message& m, const std::string& what) {
    std::lock_guard<std::mutex> g(fault_lock);
    if (faults.size() < 20) faults.push_back(std::string(m.text) + " " + what);
  };
  std::thread client([&] {
    for (size_t i = 0; !stop; i++) {
      const message& m = k_messages[i % n_messages];
      const auto asked = std::chrono::steady_clock::now();
      const std::string reply = ask(std::string(m.text) + "\n");
      // A synchronous caller takes what the reply holds once its 2 s wait ends: a READ answered later
      // than that, or a message held up behind a mode window being opened, leaves a cut reply that says
      // nothing about the mode changes.
      const auto took = std::chrono::steady_clock::now() - asked;
      const bool late = took >= std::chrono::milliseconds(1900);
      bool listed = true;
      const std::vector<int> errors = drain_errors(&listed);
      for (int e : errors)
        if (!allowed_error(e)) fault(m, "recorded " + std::to_string(e));
      if (m.reply == shape::nothing) {
        if (!reply.empty()) fault(m, "answered " + reply.substr(0, 80));
        continue;
      }
      if (reply.empty()) {
        if (late) cut[i % n_messages]++;
        if (errors.empty() && !late && listed && !m.may_be_empty)
          fault(m, "answered nothing and recorded no error (after " +
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms)");
        continue;
      }
      if (!well_formed(m.reply, reply)) {
        if (!late) fault(m, "answered " + reply.substr(0, 80));
        continue;
      }
      whole[i % n_messages]++;
      answered[m.mode]++;
    }
  });

  // SA, the EMI receiver, AD, VSA and RTSA, and back. In SA, EMI and AD the desktop hands results over
  // until the client has had about one whole answer of each of the mode's queries.
  auto queries_of = [](MODE mode) {
    int n = 0;
    for (const message& m : k_messages) n += m.mode == mode && m.reply != shape::nothing;
    return n;
  };
  const MODE modes[] = {SA, EMI, AD, VSA, RTSA};
  bool opened = true;
  for (int round = 0; round < 3 && opened; round++) {
    for (MODE m : modes) {
      sys->mode_switch(m);  // what ":INSTrument" does, and the only way to RTSA
      passes(3);
      wnd_mode* w = wnd_desktop::get_mode_wnd();
      opened = w && w->wnd_mode_type == m;
      if (!opened) {
        ADD_FAILURE() << "the window of mode " << int(m) << " did not open";
        break;
      }
      wait_for([] { return wnd_mode::load_pct.load() == 100; }, 10000);
      const int before = answered[m].load();
      const int n = queries_of(m);
      wait_for([&] { return answered[m].load() >= before + n; }, n ? 10000 : 0);
      passes(5);
    }
  }
  stop = true;
  client.join();

  for (const std::string& f : faults) ADD_FAILURE() << f;
  // Each query was answered whole at least once, in the mode of its rows; a READ at least waited for.
  for (size_t i = 0; i < n_messages; i++) {
    const message& m = k_messages[i];
    if (m.reply == shape::nothing) continue;
    EXPECT_GE(whole[i].load() + (m.deferred ? cut[i].load() : 0), 1) << m.text;
  }
}

}  // namespace
}  // namespace test_mode_cycle_threads

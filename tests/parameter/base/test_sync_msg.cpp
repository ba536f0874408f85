#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/sync_msg.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "tests/wait_until.h"

namespace test_sync_msg {
namespace {

using P = parm_base;

class SyncMsg : public ::testing::Test {
 protected:
  // The queues live in the kernel: remove the ones this suite made.
  static void TearDownTestSuite() {
    for (int& fd : P::msg_fd) {
      if (fd >= 0) ipc_msg_del(fd);
      fd = -1;
    }
  }
  void SetUp() override {
    P::msg_queue_init();
    P::msg_queue_clear();
    P::reset_mtd_param_addr = nullptr;
    P::reset_mtd_param_size = 0;
    P::clear_update(true);
  }
  void TearDown() override {
    P::msg_queue_clear();
    P::reset_mtd_param_addr = nullptr;
    P::reset_mtd_param_size = 0;
  }

  // The next message to the engine; the text length the receiver saw goes to text_len (-1: none queued).
  sync_msg_t next(int& text_len) {
    sync_msg_t m;
    text_len = ipc_msg_rcv(P::msg_fd[0], &m, static_cast<int>(sync_msg_t::TEXT_MAX), 0, 2);
    return m;
  }
  bool queue_empty(int idx) {
    sync_msg_t m;
    return ipc_msg_rcv(P::msg_fd[idx], &m, static_cast<int>(sync_msg_t::TEXT_MAX), 0, 2) < 0;
  }
};

std::vector<uint8_t> bytes_of(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

template <typename T>
void put(std::vector<uint8_t>& v, size_t ofs, T x) {
  if (v.size() < ofs + sizeof(T)) v.resize(ofs + sizeof(T));
  std::memcpy(v.data() + ofs, &x, sizeof(T));
}

TEST_F(SyncMsg, QueuesArePrivateToTheProcess) {
  ASSERT_GE(P::msg_fd[0], 0);
  ASSERT_GE(P::msg_fd[1], 0);
  EXPECT_NE(P::msg_fd[0], P::msg_fd[1]);
  for (int fd : P::msg_fd) {
    struct msqid_ds st {};
    ASSERT_EQ(msgctl(fd, IPC_STAT, &st), 0);
    EXPECT_EQ(st.msg_perm.mode & 0777, 0600);
    EXPECT_EQ(st.msg_perm.__key, IPC_PRIVATE);
  }
}

TEST_F(SyncMsg, RecordLayout) {
  sync_msg_t m(7);
  EXPECT_EQ(m.type, 7);
  EXPECT_EQ(m.size, 0u);
  for (uint8_t b : m.data) ASSERT_EQ(b, 0);
  m.size = 10;
  EXPECT_EQ(m.text_len(), 18u);
}

TEST_F(SyncMsg, PayloadOfEverySender) {
  auto* trace_block = reinterpret_cast<mtd_trace_t*>(0x1122334455667788ull);
  std::vector<uint8_t> load_trace{3};
  put(load_trace, SYNC_LOAD_TRACE_ADDR_OFS, trace_block);
  std::vector<uint8_t> if1;
  put(if1, 0, 1.5e9);
  put(if1, 8, 2.25e9);
  std::vector<uint8_t> counter{1, 2};
  put(counter, SYNC_MRK_COUNTER_FREQ_OFS, 1.234e9);
  std::vector<uint8_t> gain;
  put(gain, 0, 1e8);
  std::vector<uint8_t> dbl;
  put(dbl, 0, 0.125);

  const struct {
    const char* what;
    std::function<void()> send;
    int64_t type;
    std::vector<uint8_t> data;
  } cases[] = {
      {"run state", [] { P::mtd_msg_state_run(MEAS::SINGLE); }, 2, {2}},
      {"resume", [] { P::mtd_msg_state_run(MEAS::RESUME); }, 2, {16}},
      {"touch led", [] { P::set_touch_led(1); }, 3, {1}},
      {"load trace", [&] { P::load_trace(3, &trace_block); }, 5, load_trace},
      {"tg switch", [] { P::mtd_msg_tg_sw(true); }, 6, {1}},
      {"tg calibration", [] { P::mtd_msg_simple(7); }, 7, {}},
      {"if1 band", [] { P::mtd_msg_cal_IF1_band(1.5e9, 2.25e9); }, 9, if1},
      {"if gain", [] { P::mtd_msg_cal_IF_gain(1e8); }, 10, gain},
      {"marker counter", [] { P::mtd_msg_marker_counter(true, 2, 1.234e9); }, 11, counter},
      {"emi meter", [] { P::mtd_msg_simple<uint8_t>(13, 2); }, 13, {2}},
      {"bool payload", [] { P::mtd_msg_simple(19, true); }, 19, {1}},
      {"double payload", [] { P::mtd_msg_simple(17, 0.125); }, 17, dbl},
      {"restart", [] { P::read_restart_mtd(); }, 20, {1}},
      {"peak hold reset", [] { P::mtd_msg_simple<uint8_t>(23, 0); }, 23, {0}},
  };
  // Run-state and restart requests carry the next number behind their byte; others take none.
  uint32_t before = P::read_restart_mtd();
  int first_len = 0;
  (void)next(first_len);
  for (const auto& c : cases) {
    c.send();
    std::vector<uint8_t> want = c.data;
    if (sync_msg_is_request(c.type)) put(want, SYNC_REQ_SEQ_OFS, ++before);
    int len = 0;
    const sync_msg_t m = next(len);
    ASSERT_EQ(len, static_cast<int>(8 + want.size())) << c.what;
    EXPECT_EQ(m.type, c.type) << c.what;
    EXPECT_EQ(m.size, want.size()) << c.what;
    EXPECT_EQ(bytes_of(m.data, m.size), want) << c.what;
  }
  EXPECT_TRUE(queue_empty(0));
  EXPECT_EQ(SYNC_LOAD_TRACE_SIZE, 9u);
  EXPECT_EQ(SYNC_MRK_COUNTER_SIZE, 10u);
}

TEST_F(SyncMsg, LoadTraceWithoutVariableSendsNothing) {
  P::load_trace(0, nullptr);
  EXPECT_TRUE(queue_empty(0));
}

TEST_F(SyncMsg, MarkerRecordUpToFullPayload) {
  std::vector<uint8_t> rec(4081);
  for (size_t i = 0; i < rec.size(); i++) rec[i] = static_cast<uint8_t>(i * 7);

  P::mtd_msg_marker(rec.data(), 344);
  int len = 0;
  sync_msg_t m = next(len);
  EXPECT_EQ(m.type, 12);
  EXPECT_EQ(m.size, 344u);
  EXPECT_EQ(bytes_of(m.data, 344), bytes_of(rec.data(), 344));

  P::mtd_msg_marker(rec.data(), 4080);
  m = next(len);
  EXPECT_EQ(len, 4088);
  EXPECT_EQ(bytes_of(m.data, 4080), bytes_of(rec.data(), 4080));

  P::mtd_msg_marker(rec.data(), 4081);
  EXPECT_TRUE(queue_empty(0));
}

TEST_F(SyncMsg, ResetMtdSendsTheRegisteredRecordAndClearsTheCounter) {
  P::update_fpga();
  P::reset_mtd();  // nothing registered yet
  EXPECT_TRUE(queue_empty(0));
  EXPECT_EQ(P::get_update_flag(), 1u);

  std::vector<uint8_t> rec(1048);
  for (size_t i = 0; i < rec.size(); i++) rec[i] = static_cast<uint8_t>(i);
  P::reset_mtd_param_addr = rec.data();
  P::reset_mtd_param_size = rec.size();
  P::reset_mtd();
  EXPECT_EQ(P::get_update_flag(), 0u);
  EXPECT_EQ(P::get_update_time(), 0u);
  int len = 0;
  const sync_msg_t m = next(len);
  EXPECT_EQ(m.type, 4);
  EXPECT_EQ(m.size, 1048u);
  EXPECT_EQ(bytes_of(m.data, 1048), rec);
}

TEST_F(SyncMsg, FailedSendKeepsTheUpdatePending) {
  std::vector<uint8_t> rec(680, 0x5a);
  P::reset_mtd_param_addr = rec.data();
  P::reset_mtd_param_size = rec.size();
  P::update_fpga();
  const int fd = P::msg_fd[0];
  P::msg_fd[0] = -1;
  testing::internal::CaptureStderr();
  P::reset_mtd();
  const std::string err = testing::internal::GetCapturedStderr();
  P::msg_fd[0] = fd;
  EXPECT_NE(err.find("[ERR][f: reset_mtd(),l:"), std::string::npos) << err;
  EXPECT_NE(err.find("]: send msg: "), std::string::npos) << err;
  EXPECT_EQ(P::get_update_flag(), 1u);
  P::clear_update(true);
}

// Fills the engine's queue with filler messages of size data bytes until it takes no more.
void fill_queue(size_t size) {
  sync_msg_t filler(99);
  filler.size = size;
  while (ipc_msg_snd(P::msg_fd[0], &filler, static_cast<int>(filler.text_len()), 2) == 0) {
  }
}

// Takes every queued message (the engine draining its queue): the types and first data bytes of those
// that are not fillers.
std::vector<std::pair<int64_t, int>> take_all() {
  std::vector<std::pair<int64_t, int>> out;
  sync_msg_t m;
  int got;
  while ((got = ipc_msg_rcv(P::msg_fd[0], &m, static_cast<int>(sync_msg_t::TEXT_MAX), 0, 2)) >= 0)
    if (m.type != 99) out.emplace_back(m.type, got > 8 ? m.data[0] : -1);
  return out;
}

// The engine's queue full (the engine is tuning or being built and takes nothing): the mode window's send
// of the settings record does not wait for room while it holds the model's lock, and the record stays
// pending, whether a change was counted or the send was a restart (nothing counted); a remote setter after
// it is answered, and once the engine drains its queue, the next pass sends the record with the setter's
// change. Filled with the largest messages, the queue still has room for a small one, never for a record.
TEST_F(SyncMsg, AFullQueueLeavesTheRecordPendingAndTheModelFree) {
  for (const bool counted : {true, false}) {
    SCOPED_TRACE(counted ? "a change counted" : "a restart");
    std::vector<uint8_t> rec(680, 1);
    P::reset_mtd_param_addr = rec.data();
    P::reset_mtd_param_size = rec.size();
    if (counted) P::update_fpga();
    fill_queue(sync_msg_t::DATA_MAX);
    auto take = [&] {
      int last = -1;
      for (const auto& m : take_all())
        if (m.first == SYNC_MSG_PARAM) last = m.second;
      return last;
    };

    std::atomic<bool> sent{false};
    std::thread pass([&] {
      P::reset_mtd();
      sent = true;
    });
    const bool passed = test_wait::until([&] { return sent.load(); }, 10000);
    // A sender stuck on the full queue is freed by the engine taking its messages.
    if (!passed) take();
    pass.join();
    ASSERT_TRUE(passed) << "the send waited for room in the queue";
    EXPECT_NE(P::get_update_flag(), 0u) << "the record is still to be sent";

    std::atomic<bool> answered{false};
    std::thread remote([&] {
      std::lock_guard<parm_model_mutex> model(parm_model_lock());
      rec[0] = 2;
      P::update_fpga();
      answered = true;
    });
    const bool replied = test_wait::until([&] { return answered.load(); }, 10000);
    remote.join();
    ASSERT_TRUE(replied) << "the remote setter waited behind the send";

    EXPECT_EQ(take(), -1) << "nothing of the record was queued";
    P::reset_mtd();  // the mode window's next pass
    EXPECT_EQ(take(), 2) << "the engine's record holds the change";
    EXPECT_EQ(P::get_update_flag(), 0u);
    EXPECT_EQ(P::get_update_time(), 0u);
    P::reset_mtd_param_addr = nullptr;
    P::reset_mtd_param_size = 0;
  }
}

// The queue full to its last byte, with the smallest messages: no send made under the model's lock waits
// for room, whatever its size. What did not fit is held and reaches the engine in the order it was sent,
// ahead of whatever goes next once the queue has room: the mode window's pass, a later message, or the
// settings record, which does not overtake it.
TEST_F(SyncMsg, SendsToAFullQueueAreHeldInOrderAndNeverWait) {
  using msgs_t = std::vector<std::pair<int64_t, int>>;
  std::vector<uint8_t> rec(680, 7);
  P::reset_mtd_param_addr = rec.data();
  P::reset_mtd_param_size = rec.size();
  const msgs_t held = {{SYNC_MSG_RUN_STATE, MEAS::SINGLE}, {SYNC_MSG_EMI_METER, MEAS::SINGLE}, {SYNC_MSG_RESTART, 1}};
  const struct {
    const char* what;
    std::function<void()> next;
    msgs_t then;  // what follows the held messages
  } cases[] = {
      {"the mode window's pass", [] { P::msg_held_flush(); }, {}},
      {"a later message", [] { P::mtd_msg_state_run(MEAS::RESUME); }, {{SYNC_MSG_RUN_STATE, MEAS::RESUME}}},
      {"the settings record", [] { P::reset_mtd(); }, {{SYNC_MSG_PARAM, 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fill_queue(1);
    std::atomic<bool> returned{false};
    std::thread sender([&] {
      std::lock_guard<parm_model_mutex> model(parm_model_lock());
      P::mtd_msg_state_run(MEAS::SINGLE);
      P::mtd_msg_simple<uint8_t>(SYNC_MSG_EMI_METER, MEAS::SINGLE);
      P::read_restart_mtd();
      returned = true;
    });
    // Another thread takes the lock as soon as the sends are made.
    const bool free = test_wait::until(
        [&] {
          std::unique_lock<parm_model_mutex> model(parm_model_lock(), std::try_to_lock);
          return returned.load() && model.owns_lock();
        },
        10000);
    if (!free) take_all();  // frees a sender stuck on the full queue
    sender.join();
    ASSERT_TRUE(free) << "a send waited for room with the model's lock held";

    EXPECT_TRUE(take_all().empty()) << "a message was queued though the queue was full";
    P::update_fpga();
    c.next();
    msgs_t want = held;
    want.insert(want.end(), c.then.begin(), c.then.end());
    EXPECT_EQ(take_all(), want);
    P::msg_held_flush();
    EXPECT_TRUE(take_all().empty()) << "a message stayed held";
    P::clear_update(true);
  }
}

// Every queued message that is not a filler, whole: its type and payload.
std::vector<std::pair<int64_t, std::vector<uint8_t>>> take_whole() {
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> out;
  sync_msg_t m;
  int got;
  while ((got = ipc_msg_rcv(P::msg_fd[0], &m, static_cast<int>(sync_msg_t::TEXT_MAX), 0, 2)) >= 0)
    if (m.type != 99) out.emplace_back(m.type, bytes_of(m.data, got > 8 ? static_cast<size_t>(got) - 8 : 0));
  return out;
}

uint32_t req_number(const std::vector<uint8_t>& data) {
  uint32_t n = 0;
  if (data.size() >= SYNC_REQ_SIZE) std::memcpy(&n, data.data() + SYNC_REQ_SEQ_OFS, sizeof(n));
  return n;
}

// The address of the trace block a recalled-trace message carries.
void* trace_block_of(const std::vector<uint8_t>& data) {
  void* block = nullptr;
  if (data.size() >= SYNC_LOAD_TRACE_SIZE) std::memcpy(&block, data.data() + SYNC_LOAD_TRACE_ADDR_OFS, sizeof(block));
  return block;
}

// The RTSA objects' sends: a trace's type, and the spectrogram row shown.
struct rtsa_sender : parm_base {
  using parm_base::msg_send_value;
};

void send_rtsa_trace(uint8_t idx, uint8_t type) {
  const uint8_t d[2] = {idx, type};
  rtsa_sender::msg_send_value(SYNC_MSG_RTSA_TRACE, d, sizeof(d), "mtd_trace_type_update");
}

void send_spectro_row(uint32_t row) {
  rtsa_sender::msg_send_value(SYNC_MSG_RTSA_SPECTRO, &row, sizeof(row), "mtd_spectrogram_trace");
}

// The engine takes nothing for long (a long tuning) while the user keeps asking: a newer message of a
// state replaces the one held of that state, so a flood of them never crowds out the last, and the engine
// ends where the last requests leave it. Where the engine keeps the state per trace (a recalled block, an
// RTSA trace type), each trace is a state of its own; a replaced trace block is freed (the leak check sees
// one that is not). Other messages keep their places; the requests' numbers still rise in the order the
// engine takes them.
TEST_F(SyncMsg, HeldStatesKeepTheNewestOfEachKind) {
  const std::vector<uint8_t> mk_a(344, 0xa), mk_b(344, 0xb);
  auto* block_a = static_cast<mtd_trace_t*>(std::malloc(64));
  auto* block_b = static_cast<mtd_trace_t*>(std::malloc(64));
  auto* block_c = static_cast<mtd_trace_t*>(std::malloc(64));
  void* const b_at = block_b;
  void* const c_at = block_c;
  fill_queue(1);
  for (int i = 0; i < 300; ++i) P::mtd_msg_state_run(MEAS::CONTINUE);
  P::mtd_msg_state_run(MEAS::PAUSE);
  P::mtd_msg_marker(mk_a.data(), mk_a.size());
  P::set_touch_led(1);
  P::read_restart_mtd();
  P::mtd_msg_tg_sw(true);
  P::load_trace(1, &block_a);
  send_rtsa_trace(0, 1);
  P::mtd_msg_marker_counter(true, 1, 1e9);
  P::mtd_msg_state_run(MEAS::SINGLE);
  P::mtd_msg_cal_IF_gain(1e8);
  P::mtd_msg_marker(mk_b.data(), mk_b.size());
  P::set_touch_led(0);
  send_rtsa_trace(1, 2);
  P::load_trace(2, &block_c);
  send_spectro_row(5);
  P::mtd_msg_simple<uint8_t>(SYNC_MSG_EMI_PEAK_RST, 0);
  P::mtd_msg_state_run(MEAS::RESUME);
  const uint32_t last = P::read_restart_mtd();
  P::mtd_msg_tg_sw(false);
  P::load_trace(1, &block_b);
  send_rtsa_trace(0, 3);
  P::mtd_msg_marker_counter(false, 0, 0);
  send_spectro_row(9);
  P::mtd_msg_simple<uint8_t>(SYNC_MSG_EMI_PEAK_RST, 0);
  EXPECT_TRUE(take_all().empty()) << "a message was queued though the queue was full";
  P::msg_held_flush();
  const auto got = take_whole();
  std::vector<std::pair<int64_t, int>> kinds;
  for (const auto& m : got) {
    kinds.emplace_back(m.first, m.second.empty() ? -1 : m.second[0]);
    if (m.first == SYNC_MSG_LOAD_TRACE) std::free(trace_block_of(m.second));  // the engine frees it
  }
  const std::vector<std::pair<int64_t, int>> want = {
      {SYNC_MSG_RUN_STATE, MEAS::SINGLE}, {SYNC_MSG_IF_GAIN_CAL, 0}, {SYNC_MSG_MARKER, 0xb},
      {SYNC_MSG_TOUCH_LED, 0},            {SYNC_MSG_RTSA_TRACE, 1},  {SYNC_MSG_LOAD_TRACE, 2},
      {SYNC_MSG_RUN_STATE, MEAS::RESUME}, {SYNC_MSG_RESTART, 1},     {SYNC_MSG_TG_SW, 0},
      {SYNC_MSG_LOAD_TRACE, 1},           {SYNC_MSG_RTSA_TRACE, 0},  {SYNC_MSG_MRK_COUNTER, 0},
      {SYNC_MSG_RTSA_SPECTRO, 9},         {SYNC_MSG_EMI_PEAK_RST, 0}};
  ASSERT_EQ(kinds, want);
  EXPECT_EQ(got[2].second, mk_b);
  EXPECT_EQ(got[4].second, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(trace_block_of(got[5].second), c_at);
  EXPECT_EQ(trace_block_of(got[9].second), b_at);
  EXPECT_EQ(got[10].second, (std::vector<uint8_t>{0, 3}));
  EXPECT_LT(req_number(got[0].second), req_number(got[6].second));
  EXPECT_LT(req_number(got[6].second), req_number(got[7].second));
  EXPECT_EQ(req_number(got[7].second), last);
}

// How many messages the log says were dropped for want of room.
size_t drops_logged(const std::string& err) {
  size_t n = 0;
  for (size_t at = err.find("send msg: 28,"); at != std::string::npos; at = err.find("send msg: 28,", at + 1)) ++n;
  return n;
}

// Past the bound of held one-off actions the oldest of them goes (and is reported), never the newest, and
// a state held among them stays in its place: the last request still reaches the engine.
TEST_F(SyncMsg, PastTheBoundTheOldestHeldMessageGoes) {
  constexpr int kBound = 256;
  fill_queue(1);
  testing::internal::CaptureStderr();
  for (int i = 0; i < kBound; ++i) P::mtd_msg_cal_IF_gain(i);
  P::mtd_msg_state_run(MEAS::SINGLE);
  P::mtd_msg_cal_IF_gain(kBound);
  const std::string err = testing::internal::GetCapturedStderr();
  take_all();
  P::msg_held_flush();
  std::vector<double> gains;
  bool single_in_place = false;
  for (const auto& m : take_whole()) {
    if (m.first == SYNC_MSG_RUN_STATE) single_in_place = m.second[0] == MEAS::SINGLE && gains.size() == kBound - 1;
    if (m.first != SYNC_MSG_IF_GAIN_CAL) continue;
    double v = 0;
    std::memcpy(&v, m.second.data(), sizeof(v));
    gains.push_back(v);
  }
  std::vector<double> want;
  for (int i = 1; i <= kBound; ++i) want.push_back(i);
  EXPECT_EQ(gains, want);
  EXPECT_TRUE(single_in_place) << "the single went, or came out of its place";
  EXPECT_EQ(drops_logged(err), 1u) << err;
}

// The engine is being built and its queue takes nothing while the user switches something on and 300 other
// messages follow: past the bound only one-off actions go, never a state's only copy, and the engine gets
// the switch-on, first as it was sent, once the queue drains. Where the engine keeps the state per trace,
// the same message for another trace among the 300 is a state of its own and arrives too.
TEST_F(SyncMsg, PastTheBoundNoHeldStateIsLost) {
  const std::vector<uint8_t> mk(344, 0x5c);
  auto* block = static_cast<mtd_trace_t*>(std::malloc(64));
  auto* other_block = static_cast<mtd_trace_t*>(std::malloc(64));
  std::vector<uint8_t> block_msg{1}, other_block_msg{4};
  put(block_msg, SYNC_LOAD_TRACE_ADDR_OFS, block);
  put(other_block_msg, SYNC_LOAD_TRACE_ADDR_OFS, other_block);
  std::vector<uint8_t> counter{1, 2};
  put(counter, SYNC_MRK_COUNTER_FREQ_OFS, 1.5e9);
  std::vector<uint8_t> row17;
  put(row17, 0, uint32_t{17});

  using bytes = std::vector<uint8_t>;
  const struct {
    const char* what;
    std::function<void()> on;
    int64_t type;
    bytes data;  // what the engine gets (a request's number aside)
    std::function<void()> other_trace;
    bytes other_data;
  } rows[] = {
      {"tracking generator", [] { P::mtd_msg_tg_sw(true); }, SYNC_MSG_TG_SW, {1}, nullptr, {}},
      {"marker counter", [] { P::mtd_msg_marker_counter(true, 2, 1.5e9); }, SYNC_MSG_MRK_COUNTER, counter, nullptr, {}},
      {"rtsa trace type", [] { send_rtsa_trace(2, 3); }, SYNC_MSG_RTSA_TRACE, {2, 3}, [] { send_rtsa_trace(4, 1); },
       {4, 1}},
      {"recalled trace block", [&] { P::load_trace(1, &block); }, SYNC_MSG_LOAD_TRACE, block_msg,
       [&] { P::load_trace(4, &other_block); }, other_block_msg},
      {"spectrogram row", [] { send_spectro_row(17); }, SYNC_MSG_RTSA_SPECTRO, row17, nullptr, {}},
      {"meter peak reset", [] { P::mtd_msg_simple<uint8_t>(SYNC_MSG_EMI_PEAK_RST, 0); }, SYNC_MSG_EMI_PEAK_RST, {0},
       nullptr, {}},
      {"run state", [] { P::mtd_msg_state_run(MEAS::SINGLE); }, SYNC_MSG_RUN_STATE, {MEAS::SINGLE}, nullptr, {}},
      {"pause", [] { P::mtd_msg_state_run(MEAS::PAUSE); }, SYNC_MSG_RUN_STATE, {MEAS::PAUSE}, nullptr, {}},
      {"meter run state", [] { P::mtd_msg_meter_run(MEAS::SINGLE); }, SYNC_MSG_EMI_METER, {MEAS::SINGLE}, nullptr, {}},
      {"marker record", [&] { P::mtd_msg_marker(mk.data(), mk.size()); }, SYNC_MSG_MARKER, mk, nullptr, {}},
      {"touch light", [] { P::set_touch_led(1); }, SYNC_MSG_TOUCH_LED, {1}, nullptr, {}},
      {"restart", [] { P::read_restart_mtd(); }, SYNC_MSG_RESTART, {1}, nullptr, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fill_queue(1);
    testing::internal::CaptureStderr();
    r.on();
    for (int i = 0; i < 300; ++i) {
      if (i == 150 && r.other_trace) r.other_trace();
      P::mtd_msg_cal_IF_gain(i);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(take_all().empty()) << "a message was queued though the queue was full";
    P::msg_held_flush();
    const auto got = take_whole();
    size_t gains = 0;
    bool other_got = false;
    for (const auto& m : got) {
      if (m.first == SYNC_MSG_IF_GAIN_CAL) ++gains;
      if (r.other_trace && m.first == r.type && m.second == r.other_data) other_got = true;
      if (m.first == SYNC_MSG_LOAD_TRACE) std::free(trace_block_of(m.second));  // the engine frees it
    }
    ASSERT_FALSE(got.empty());
    const bytes& first = got.front().second;
    EXPECT_EQ(got.front().first, r.type) << "the switch-on was lost";
    EXPECT_EQ(bytes(first.begin(), first.begin() + std::min(first.size(), r.data.size())), r.data);
    EXPECT_EQ(other_got, static_cast<bool>(r.other_trace)) << "the other trace's state was lost";
    EXPECT_EQ(gains, 256u);
    EXPECT_EQ(drops_logged(err), 300u - 256u) << err;
    P::msg_held_flush();
    EXPECT_TRUE(take_all().empty()) << "a message stayed held";
  }
}

// The settings record that found the queue full keeps its place among the messages: a restart or run state
// sent after it waits behind it, however much room the queue has meanwhile, and reaches the engine after the
// record that the mode window's next pass sends with the newest settings.
TEST_F(SyncMsg, NothingSentAfterAPendingRecordOvertakesIt) {
  std::vector<uint8_t> rec(680, 1);
  P::reset_mtd_param_addr = rec.data();
  P::reset_mtd_param_size = rec.size();
  P::update_fpga();
  // The largest fillers: room is left for a small message, never for the record.
  fill_queue(sync_msg_t::DATA_MAX);
  P::reset_mtd();
  ASSERT_NE(P::get_update_flag(), 0u) << "the record found room";
  P::read_restart_mtd();
  P::mtd_msg_state_run(MEAS::SINGLE);
  EXPECT_TRUE(take_all().empty()) << "a message went ahead of the pending record";
  P::msg_held_flush();  // the pass's flush alone does not pass the record either
  EXPECT_TRUE(take_all().empty()) << "a message went ahead of the pending record";
  rec[0] = 2;
  P::update_fpga();
  P::reset_mtd();
  const std::vector<std::pair<int64_t, int>> want = {
      {SYNC_MSG_PARAM, 2}, {SYNC_MSG_RESTART, 1}, {SYNC_MSG_RUN_STATE, MEAS::SINGLE}};
  EXPECT_EQ(take_all(), want);
  EXPECT_EQ(P::get_update_flag(), 0u);
}

// The queues emptied for a new engine: what was queued or held for the old one is gone, and a trace block
// it would have freed is freed (the leak check sees one that is not).
TEST_F(SyncMsg, ClearDrainsBothQueuesAndWhatWasHeld) {
  P::mtd_msg_simple(1);
  auto* queued = static_cast<mtd_trace_t*>(std::malloc(64));
  P::load_trace(0, &queued);
  sync_msg_t back(17);
  ASSERT_EQ(ipc_msg_snd(P::msg_fd[1], &back, 8, 4), 0);
  fill_queue(1);
  auto* held = static_cast<mtd_trace_t*>(std::malloc(64));
  P::load_trace(1, &held);
  P::mtd_msg_simple(15);
  P::msg_queue_clear();
  EXPECT_TRUE(queue_empty(0));
  EXPECT_TRUE(queue_empty(1));
  P::msg_held_flush();
  EXPECT_TRUE(queue_empty(0)) << "a held message outlived the clearing";
}

}  // namespace
}  // namespace test_sync_msg

// The engine base: run-state transitions, the control-queue drain, messages to the GUI thread, the result
// hand-over, the working frame's memory, and a running engine's thread from start to destruction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "measure/mtd_meas.h"
#include "method/ipc.h"
#include "parameter/base/parm_base.h"
#include "tests/emulated.h"
#include "tests/wait_until.h"

namespace test_mtd_engine {
namespace {

constexpr size_t REC_SIZE = 1048;  // the swept spectrum mode's record

// A device that counts what the engine asks of it.
class count_dev : public fpga_dev {
 public:
  void stream_trig() override { ++trig; }
  void set_single_led(bool on) override { single = on; }
  void set_touch_led(bool on) override { touch = on; }
  std::atomic<int> trig{0};
  std::atomic<bool> single{false};
  std::atomic<bool> touch{false};
};

count_dev& counting_device() {
  static count_dev* dev = [] {
    fpga_dev* keep = fpga_dev::instance;
    auto* d = new count_dev;  // lives for the whole test program
    fpga_dev::instance = keep;
    return d;
  }();
  return *dev;
}

// A small engine on the base: one pass drains the queue, applies new settings, writes a "sweep" of
// `pts` points into trace 0 and publishes it.
class test_engine : public mtd_meas {
 public:
  explicit test_engine(bool run) : mtd_meas(nullptr) {
    result_buff_p = &result;
    result_buff_size = sizeof(result);
    trace_frame->info.set.sweep.points = pts;
    fpga_parm_update();
    save_result();
    if (run) thread_create();
  }
  ~test_engine() override { thread_cancel(); }

  using mtd_meas::is_meas_restarted;
  using mtd_meas::result_save;
  using mtd_meas::set_longest_step;
  using mtd_meas::sync_restart_done;
  using mtd_meas::sync_autotune;
  using mtd_meas::sync_meas_state;
  using mtd_meas::sync_meas_uncal;
  using mtd_meas::sync_msg_deal;
  using mtd_meas::sync_msg_num;
  using mtd_meas::sync_sw_time;
  using mtd_meas::trace_frame;

  void fpga_parm_update() override {
    ++updates;
    trace_frame_reset(trace_frame, true);
  }

  bool save_result() override { return publish_frame(); }

  bool AutoTune() override {
    tune_state = state_run;
    return true;
  }
  int msg_deal_mode(sync_msg_t* msg) override {
    mode_msgs.push_back(msg->type);
    return msg->type == SYNC_MSG_MRK_COUNTER ? 1 : 0;
  }

  void thread_handler() override {
    bool reset_flag = false;
    for (;;) {
      if (sync_msg_deal(param, sizeof(param)) > 0) reset_flag = true;
      MEAS::STATE st = state_run;
      bool news = false;
      if (st == MEAS::CONTINUE || st == MEAS::SINGLE) {
        if (reset_flag) {
          reset_flag = false;
          fpga_parm_update();
        }
        ++sweeps;
        for (uint32_t i = 0; i < pts; ++i) trace_frame->trace[0].buff[i] = float(param[0]);
        trace_frame->info.status.pt_idx = pts;
        news = true;
        if (st == MEAS::SINGLE) state_run = MEAS::STOP;
      } else {
        usleep(1000);
      }
      thread_cancel_tst();
      usleep(1000);
      if (news) result_save = true;
      if (result_save && save_result()) result_save = false;
    }
  }

  static constexpr uint32_t pts = 1001;
  mtd_result_t result;
  uint8_t param[REC_SIZE] = {};
  MEAS::STATE tune_state = MEAS::CONTINUE;
  std::vector<int64_t> mode_msgs;
  std::atomic<int> updates{0};
  std::atomic<int> sweeps{0};
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parm_base::msg_fd[0] = ipc_msg_get(SYNC_MSG_KEY_MTD);
    parm_base::msg_fd[1] = ipc_msg_get(SYNC_MSG_KEY_GUI);
    ASSERT_GE(parm_base::msg_fd[0], 0);
    ASSERT_GE(parm_base::msg_fd[1], 0);
    drain(parm_base::msg_fd[0]);
    drain(parm_base::msg_fd[1]);
  }
  void TearDown() override {
    drain(parm_base::msg_fd[0]);
    drain(parm_base::msg_fd[1]);
    mtd_meas::fpga = mtd_meas::get_fpga_dev();
  }

  static void drain(int fd) {
    sync_msg_t m;
    while (ipc_msg_rcv(fd, &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0) {
    }
  }
  static void send(int64_t type, const void* data, size_t size) {
    sync_msg_t m(type);
    m.size = size;
    if (size > 0) std::memcpy(m.data, data, size);
    ASSERT_EQ(ipc_msg_snd(parm_base::msg_fd[0], &m, int(m.text_len()), 4), 0);
  }
  static void send_state(MEAS::STATE s) {
    uint8_t b = s;
    send(SYNC_MSG_RUN_STATE, &b, 1);
  }
  static bool receive_gui(sync_msg_t& m) {
    return ipc_msg_rcv(parm_base::msg_fd[1], &m, int(sync_msg_t::TEXT_MAX), 0, 2) >= 0;
  }
  // Waits (up to 5 s, stretched by the suite's scale) for a condition the engine thread brings about.
  template <class F>
  static bool wait_for(F cond) {
    return test_wait::until(cond, 5000, 1);
  }
};

TEST_F(EngineTest, RunStateTransitions) {
  using S = MEAS::STATE;
  struct row_t {
    const char* name;
    std::vector<S> requests;
    S want;
    int rearms;
    int anew = -22;  // what the drain reports: 1 when the engine begins anew
  };
  const row_t rows[] = {
      {"a request during a pause waits for RESUME", {MEAS::PAUSE, MEAS::SINGLE}, MEAS::PAUSE, 0},
      // What was acquired before a single measurement asked for is not that measurement: the engine begins
      // anew as after new settings, from its first point and first average, whatever ran or was held.
      {"PAUSE, SINGLE, RESUME runs one single sweep anew", {MEAS::PAUSE, MEAS::SINGLE, MEAS::RESUME},
       MEAS::SINGLE, 0, 1},
      {"PAUSE twice returns to the state before the first", {MEAS::PAUSE, MEAS::PAUSE, MEAS::RESUME},
       MEAS::CONTINUE, 0},
      {"STOP then CONTINUE re-arms once", {MEAS::STOP, MEAS::CONTINUE}, MEAS::CONTINUE, 1},
      {"SINGLE while stopped after a single begins anew", {MEAS::STOP, MEAS::SINGLE}, MEAS::SINGLE, 1, 1},
      {"CONTINUE then SINGLE begins anew", {MEAS::CONTINUE, MEAS::SINGLE}, MEAS::SINGLE, 0, 1},
      {"SINGLE while a single runs begins anew", {MEAS::STOP, MEAS::SINGLE, MEAS::SINGLE}, MEAS::SINGLE, 1, 1},
      {"held, then SINGLE during a pause, begins anew at RESUME",
       {MEAS::STOP, MEAS::PAUSE, MEAS::SINGLE, MEAS::RESUME}, MEAS::SINGLE, 0, 1},
      {"held, SINGLE during a pause waits for RESUME", {MEAS::STOP, MEAS::PAUSE, MEAS::SINGLE}, MEAS::PAUSE, 0},
      {"a single asked for and then continuous during a pause", {MEAS::STOP, MEAS::PAUSE, MEAS::SINGLE,
       MEAS::CONTINUE, MEAS::RESUME}, MEAS::CONTINUE, 0},
      // A pause and its RESUME with nothing asked for in between (a gesture on the chart, settings that
      // settled) leave a held single held: measuring it again would be a single nobody asked for.
      {"held, PAUSE, RESUME stays held", {MEAS::STOP, MEAS::PAUSE, MEAS::RESUME}, MEAS::STOP, 0},
      {"RESUME without a pause keeps CONTINUE", {MEAS::RESUME}, MEAS::CONTINUE, 0},
      // A RESUME ends a pause and nothing else: one that finds none (the settings settled after a pause
      // the engine already left) keeps the state the last request set.
      {"RESUME without a pause keeps a single sweep", {MEAS::SINGLE, MEAS::RESUME}, MEAS::SINGLE, 0, 1},
      {"RESUME without a pause keeps a stop", {MEAS::STOP, MEAS::RESUME}, MEAS::STOP, 0},
      {"a second RESUME keeps the single asked for after the first",
       {MEAS::PAUSE, MEAS::RESUME, MEAS::SINGLE, MEAS::RESUME}, MEAS::SINGLE, 0, 1},
      {"RESUME itself re-arms nothing", {MEAS::STOP, MEAS::PAUSE, MEAS::CONTINUE, MEAS::RESUME}, MEAS::CONTINUE, 0},
  };
  count_dev& dev = counting_device();
  for (const auto& r : rows) {
    test_engine e(false);
    mtd_meas::fpga = &dev;
    dev.trig = 0;
    for (S s : r.requests) send_state(s);
    EXPECT_EQ(e.sync_msg_deal(e.param, sizeof(e.param)), r.anew) << r.name;
    EXPECT_EQ(e.get_run_state(), r.want) << r.name;
    EXPECT_EQ(dev.trig.load(), r.rearms) << r.name;
  }
  // The single begun anew at one RESUME is not begun again at the RESUME of a later pause.
  {
    test_engine e(false);
    for (S s : {MEAS::PAUSE, MEAS::SINGLE, MEAS::RESUME}) send_state(s);
    EXPECT_EQ(e.sync_msg_deal(e.param, sizeof(e.param)), 1);
    for (S s : {MEAS::STOP, MEAS::PAUSE, MEAS::RESUME}) send_state(s);
    EXPECT_EQ(e.sync_msg_deal(e.param, sizeof(e.param)), -22);
    EXPECT_EQ(e.get_run_state(), MEAS::STOP);
  }
  // The single-sweep indicator follows SINGLE and CONTINUE requests.
  test_engine e(false);
  mtd_meas::fpga = &dev;
  send_state(MEAS::SINGLE);
  e.sync_msg_deal(e.param, sizeof(e.param));
  EXPECT_TRUE(dev.single);
  send_state(MEAS::CONTINUE);
  uint8_t on = 1;
  send(SYNC_MSG_TOUCH_LED, &on, 1);
  e.sync_msg_deal(e.param, sizeof(e.param));
  EXPECT_FALSE(dev.single);
  EXPECT_TRUE(dev.touch);
}

TEST_F(EngineTest, SettingsRecordsAndRestart) {
  test_engine e(false);
  std::vector<uint8_t> rec(REC_SIZE + 1, 7);

  // A record of another size is dropped and reports no change.
  send(SYNC_MSG_PARAM, rec.data(), REC_SIZE - 1);
  EXPECT_EQ(e.sync_msg_deal(e.param, REC_SIZE), -22);
  EXPECT_EQ(e.param[0], 0);
  send(SYNC_MSG_PARAM, rec.data(), REC_SIZE + 1);
  EXPECT_EQ(e.sync_msg_deal(e.param, REC_SIZE), -22);
  // No destination: dropped as well.
  send(SYNC_MSG_PARAM, rec.data(), REC_SIZE);
  EXPECT_EQ(e.sync_msg_deal(nullptr, REC_SIZE), -22);

  // Several records: all applied in order within one drain, the last one stays.
  for (uint8_t v : {1, 2, 3}) {
    rec.assign(REC_SIZE, v);
    send(SYNC_MSG_PARAM, rec.data(), REC_SIZE);
  }
  EXPECT_EQ(e.sync_msg_num(), 3);
  EXPECT_EQ(e.sync_msg_deal(e.param, REC_SIZE), 1);
  EXPECT_EQ(e.sync_msg_num(), 0);
  EXPECT_EQ(e.param[0], 3);
  EXPECT_EQ(e.param[REC_SIZE - 1], 3);
  EXPECT_EQ(e.sync_msg_deal(e.param, REC_SIZE), -22);  // empty queue

  // A restart asks for new settings too and owes its completion message.
  uint8_t one = 1;
  send(SYNC_MSG_RESTART, &one, 1);
  EXPECT_EQ(e.sync_msg_deal(e.param, REC_SIZE), 1);
  EXPECT_TRUE(e.is_meas_restarted);

  // Auto-tune runs on the draining thread while the engine is stopped; other types go to the mode,
  // whose positive answer counts as new settings.
  send(SYNC_MSG_AUTO_TUNE, nullptr, 0);
  send(SYNC_MSG_ALIGN, nullptr, 0);
  send(SYNC_MSG_EMI_METER, &one, 1);
  EXPECT_EQ(e.sync_msg_deal(e.param, REC_SIZE), -22);
  EXPECT_EQ(e.tune_state, MEAS::STOP);
  EXPECT_EQ(e.get_run_state(), MEAS::CONTINUE);
  send(SYNC_MSG_MRK_COUNTER, &one, 1);
  EXPECT_EQ(e.sync_msg_deal(e.param, REC_SIZE), 1);
  EXPECT_EQ(e.mode_msgs, (std::vector<int64_t>{SYNC_MSG_EMI_METER, SYNC_MSG_MRK_COUNTER}));
}

// A run-state, meter or restart request taken begins a measurement: a step a wait for its result counts
// from. Settings and the other messages are none (a script that keeps the engine busy with them does not
// keep an answer waiting).
TEST_F(EngineTest, TakingARequestIsAStepOfTheMeasurement) {
  const uint8_t one = 1;
  const std::vector<uint8_t> rec(REC_SIZE, 1);
  const struct {
    const char* name;
    int64_t type;
    const void* data;
    size_t size;
    uint64_t steps;
  } rows[] = {
      {"run state", SYNC_MSG_RUN_STATE, &one, 1, 1},     {"restart", SYNC_MSG_RESTART, &one, 1, 1},
      {"meter run state", SYNC_MSG_EMI_METER, &one, 1, 1}, {"settings", SYNC_MSG_PARAM, rec.data(), REC_SIZE, 0},
      {"touch light", SYNC_MSG_TOUCH_LED, &one, 1, 0},
  };
  test_engine e(false);
  for (const auto& r : rows) {
    const uint64_t before = mtd_meas::progress();
    send(r.type, r.data, r.size);
    (void)e.sync_msg_deal(e.param, REC_SIZE);
    EXPECT_EQ(mtd_meas::progress() - before, r.steps) << r.name;
  }
}

TEST_F(EngineTest, LoadTraceTakesOwnershipOfTheBlock) {
  test_engine e(false);
  auto send_block = [&](uint8_t idx, void* block) {
    uint8_t data[SYNC_LOAD_TRACE_SIZE] = {idx};
    std::memcpy(data + SYNC_LOAD_TRACE_ADDR_OFS, &block, sizeof(block));
    send(SYNC_MSG_LOAD_TRACE, data, sizeof(data));
  };
  auto* block = static_cast<mtd_trace_t*>(std::malloc(sizeof(mtd_trace_t)));
  for (float& v : block->buff) v = -33;
  e.trace_frame->trace[2].attr.update = true;
  send_block(2, block);
  send_block(1, nullptr);  // ignored
  // An index beyond the traces changes nothing, and the block is still released (the leak check of
  // the sanitizer build would report it otherwise).
  auto* stray = static_cast<mtd_trace_t*>(std::malloc(sizeof(mtd_trace_t)));
  send_block(9, stray);
  EXPECT_EQ(e.sync_msg_deal(e.param, REC_SIZE), -22);
  EXPECT_FALSE(e.trace_frame->trace[2].attr.update);
  EXPECT_EQ(e.trace_frame->trace[2].buff[0], -33);
  EXPECT_EQ(e.trace_frame->trace[2].buff[MTD_TRACE_PTS_MAX - 1], -33);
  EXPECT_TRUE(e.result_save);
  EXPECT_TRUE(std::isinf(e.trace_frame->trace[1].buff[0]));
}

TEST_F(EngineTest, ResultHandOver) {
  auto dst = std::make_unique<mtd_result_t>();
  {
    // A base engine that never set its result record (one engine at a time: they share the tables).
    struct bare : mtd_meas {
      bare() : mtd_meas(nullptr) {}
    } b;
    EXPECT_EQ(b.get_result_buff(dst.get(), sizeof(mtd_result_t)), -12);
  }
  test_engine e(false);  // the constructor published a first result
  EXPECT_EQ(e.get_result_buff(nullptr, sizeof(mtd_result_t)), -12);
  EXPECT_EQ(e.get_result_buff(dst.get(), sizeof(mtd_result_t) + 1), -22);
  EXPECT_EQ(e.get_result_buff(dst.get(), sizeof(mtd_result_t)), 0);
  EXPECT_EQ(e.get_result_buff(dst.get(), sizeof(mtd_result_t)), -11);
  EXPECT_EQ(dst->info.set.sweep.points, test_engine::pts);
  EXPECT_TRUE(std::isinf(dst->trace[0].buff[0]));
  EXPECT_TRUE(e.save_result());
  EXPECT_EQ(e.get_result_buff(dst.get(), sizeof(mtd_info_t)), 0);
}

TEST_F(EngineTest, MessagesToTheGui) {
  test_engine e(false);
  sync_msg_t m;
  e.sync_sw_time(0.25);
  ASSERT_TRUE(receive_gui(m));
  double swt = 0;
  std::memcpy(&swt, m.data, sizeof(swt));
  EXPECT_EQ(m.type, SYNC_MSG_SWEEP_TIME);
  EXPECT_EQ(m.size, 8u);
  EXPECT_EQ(swt, 0.25);

  mtd_info_t info;
  info.uuid = 77;
  e.sync_autotune(true, &info);
  ASSERT_TRUE(receive_gui(m));
  EXPECT_EQ(m.type, SYNC_MSG_AUTO_TUNE_RST);
  ASSERT_EQ(m.size, 224u);
  EXPECT_EQ(std::memcmp(m.data, &info, sizeof(info)), 0);
  e.sync_autotune(false, &info);
  ASSERT_TRUE(receive_gui(m));
  EXPECT_EQ(m.size, 0u);

  e.sync_meas_uncal(true);
  ASSERT_TRUE(receive_gui(m));
  EXPECT_EQ(m.type, SYNC_MSG_UNCAL);
  EXPECT_EQ(m.size, 1u);
  EXPECT_EQ(m.data[0], 1);

  e.sync_meas_state(SYNC_MSG_RESTART_DONE);
  ASSERT_TRUE(receive_gui(m));
  EXPECT_EQ(m.type, SYNC_MSG_RESTART_DONE);
  EXPECT_EQ(m.size, 0u);
}

// The report of a restart's result names the last request the engine had taken, as the result's stamp
// does: a report that comes late is known to be of an earlier restart than the one a query waits for.
TEST_F(EngineTest, TheReportOfARestartNamesTheLastRequestTaken) {
  test_engine e(false);
  for (const uint32_t number : {41u, 42u}) {
    uint8_t req[SYNC_REQ_SIZE] = {1};
    std::memcpy(req + SYNC_REQ_SEQ_OFS, &number, sizeof(number));
    send(SYNC_MSG_RESTART, req, sizeof(req));
    (void)e.sync_msg_deal(e.param, REC_SIZE);
    e.sync_restart_done();
    sync_msg_t m;
    ASSERT_TRUE(receive_gui(m));
    EXPECT_EQ(m.type, SYNC_MSG_RESTART_DONE);
    ASSERT_EQ(m.size, SYNC_DONE_SIZE);
    uint32_t named = 0;
    std::memcpy(&named, m.data + SYNC_DONE_SEQ_OFS, sizeof(named));
    EXPECT_EQ(named, number);
  }
}

// The longest step of the measurement in force (what a deferred answer's bound allows between steps) goes
// with the newest engine: a window built next is waited for within its own allowance, not for the sweep of
// the engine that went. An older engine going leaves the newest's step.
TEST_F(EngineTest, TheLongestStepGoesWithTheNewestEngine) {
  auto older = std::make_unique<test_engine>(false);
  auto newest = std::make_unique<test_engine>(false);
  test_engine::set_longest_step(4000.0);  // a video trigger judged on a whole sweep of 4,000 s
  older.reset();
  EXPECT_EQ(mtd_meas::longest_step_s(), 4000.0);
  newest.reset();
  EXPECT_EQ(mtd_meas::longest_step_s(), 0.0);
}

long resident_kib() {
  std::ifstream f("/proc/self/statm");
  long size = 0, res = 0;
  f >> size >> res;
  return res * (sysconf(_SC_PAGESIZE) / 1024);
}

// The averaging pool (close to a gigabyte) is committed only where averaging writes, and a restart of a
// trace's averaging hands its pages back.
TEST_F(EngineTest, WorkingFrameIsCommittedLazily) {
  long before = resident_kib();
  auto e = std::make_unique<test_engine>(false);
  long after = resident_kib();
  // Under an emulator the resident size includes its translation buffers.
  if (!krax_test_emulated()) {
    EXPECT_LT(after - before, 32 * 1024) << "KiB resident after construction";
  }
  trace_frame_t* w = e->trace_frame;
  EXPECT_EQ(w->avg_pool.resident(), 0u);

  // Ten sweeps of 1001 points averaged over 999: ten rows of 4 KiB each.
  std::vector<sample_data_t> data(1001);
  fpga_frame_t f;
  f.stream.data = data.data();
  f.stream.cap_num = 1001;
  f.stream.pt_idx = 1001;
  w->info.avg_hold_num = 999;
  w->info.set.sweep.points = 1001;
  auto get = [](const sample_data_t& s) { return s.sa.sam; };
  for (int s = 0; s < 10; ++s) {
    w->info.status.pt_idx = 0;
    ASSERT_EQ(mtd_meas::trace_avg_update_from_fpga(1, 1, w, &f, 1001, get), 1001);
  }
  EXPECT_EQ(w->avg_cnt[1], 10u);
  EXPECT_GT(w->avg_pool.resident(), 0u);
  EXPECT_LE(w->avg_pool.resident(), 10u * 8 * 1024);
  mtd_meas::trace_frame_avg_reset(1, w);
  EXPECT_EQ(w->avg_pool.resident(), 0u);
  EXPECT_EQ(w->avg_cnt[1], 0u);
}

// A running engine: settings arrive through the queue and reach the next published result; run-state
// requests take effect on the thread; destruction ends the thread, also while it is stopped. The
// thread-sanitizer build runs this too.
TEST_F(EngineTest, RunningEngineAppliesSettingsAndEnds) {
  auto e = std::make_unique<test_engine>(true);
  auto dst = std::make_unique<mtd_result_t>();
  int first_updates = e->updates;
  ASSERT_TRUE(wait_for([&] { return e->get_result_buff(dst.get(), sizeof(*dst)) == 0; }));

  std::vector<uint8_t> rec(REC_SIZE, 0);
  for (uint8_t v = 1; v <= 5; ++v) {
    rec.assign(REC_SIZE, v);
    send(SYNC_MSG_PARAM, rec.data(), REC_SIZE);
    ASSERT_TRUE(wait_for([&] {
      return e->get_result_buff(dst.get(), sizeof(*dst)) == 0 && dst->trace[0].buff[0] == float(v);
    })) << int(v);
  }
  EXPECT_GT(e->updates.load(), first_updates);

  send_state(MEAS::SINGLE);
  ASSERT_TRUE(wait_for([&] { return e->get_run_state() == MEAS::STOP; }));
  int sweeps = e->sweeps;
  send_state(MEAS::PAUSE);
  send_state(MEAS::CONTINUE);  // remembered until RESUME
  ASSERT_TRUE(wait_for([&] { return e->get_run_state() == MEAS::PAUSE; }));
  EXPECT_EQ(e->sweeps.load(), sweeps);
  send_state(MEAS::RESUME);
  ASSERT_TRUE(wait_for([&] { return e->sweeps > sweeps + 2; }));

  send_state(MEAS::STOP);
  ASSERT_TRUE(wait_for([&] { return e->get_run_state() == MEAS::STOP; }));
  e.reset();  // returns: the stopped loop still reaches its cancellation point
  EXPECT_EQ(mtd_meas::get_calData(), nullptr);
}

}  // namespace
}  // namespace test_mtd_engine

/*
 * Runs a timer object against real time and checks when its callback fires and what is left in
 * timer_fd. In the counting tests the callback bumps a counter_t under its mutex on another
 * thread, while the test waits on the condition variable and then compares counts. The handle is
 * expected to be non-null while armed, and null once a one-shot has fired or stop was called. The
 * last two tests cover lifetime: deleting a timer during its callback, and deleting it from inside
 * that callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "method/mtd_timer.h"

namespace test_timer {
namespace {

using clk = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Counts expiries and lets a test wait for a number of them.
struct counter_t {
  std::mutex m;
  std::condition_variable cv;
  int n = 0;
  clk::time_point first;

  static void hit(void* d) {
    auto* c = static_cast<counter_t*>(d);
    std::lock_guard<std::mutex> lock(c->m);
    // Only the first hit stamps the time, so a test may read first without the lock once
    // wait_for(1) has returned true.
    if (c->n++ == 0) c->first = clk::now();
    c->cv.notify_all();
  }
  bool wait_for(int count, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m);
    // The predicate is tested before sleeping, so expiries that came before this call count too.
    return cv.wait_for(lock, limit, [&] { return n >= count; });
  }
  int count() {
    std::lock_guard<std::mutex> lock(m);
    return n;
  }
};

TEST(MtdTimer, OneShotRunsOnceAndClearsItsHandle) {
  counter_t c;
  mtd_timer t(false, &counter_t::hit, &c);
  auto started = clk::now();
  ASSERT_EQ(t.start(0.5), 0);
  EXPECT_NE(t.timer_fd.load(), nullptr);
  ASSERT_TRUE(c.wait_for(1, 5s));
  // Allows 50 ms less than the 0.5 s period.
  EXPECT_GE(c.first - started, 450ms);
  std::this_thread::sleep_for(700ms);  // past a second period
  EXPECT_EQ(c.count(), 1);
  EXPECT_EQ(t.timer_fd.load(), nullptr);
}

TEST(MtdTimer, PeriodicRunsUntilStopped) {
  counter_t c;
  mtd_timer t(true, &counter_t::hit, &c);
  ASSERT_EQ(t.start(0.05), 0);
  ASSERT_TRUE(c.wait_for(3, 5s));
  EXPECT_NE(t.timer_fd.load(), nullptr);
  t.stop();
  EXPECT_EQ(t.timer_fd.load(), nullptr);
  int after_stop = c.count();
  std::this_thread::sleep_for(200ms);
  EXPECT_LE(c.count(), after_stop + 1);  // at most one expiry that was already on its way
}

TEST(MtdTimer, ArmsWholeNanosecondsAndRestartReplacesTheInterval) {
  mtd_timer t(true, nullptr, nullptr);  // a null callback is allowed
  ASSERT_EQ(t.start(1.25), 0);
  // 1.25 and 3.5 are exact in binary, so the nanosecond part can be compared for equality.
  EXPECT_EQ(t.period.tv_sec, 1);
  EXPECT_EQ(t.period.tv_nsec, 250000000);
  ASSERT_NE(t.timer_fd.load(), nullptr);

  ASSERT_EQ(t.start(3.5), 0);
  EXPECT_EQ(t.period.tv_sec, 3);
  EXPECT_EQ(t.period.tv_nsec, 500000000);
  ASSERT_NE(t.timer_fd.load(), nullptr);
}

TEST(MtdTimer, RestartRunsOnlyTheNewInterval) {
  counter_t c;
  mtd_timer t(true, &counter_t::hit, &c);
  ASSERT_EQ(t.start(0.05), 0);
  ASSERT_TRUE(c.wait_for(1, 5s));
  ASSERT_EQ(t.start(60), 0);  // the 50 ms timer is gone with the restart
  int at_restart = c.count();
  std::this_thread::sleep_for(200ms);
  // A surviving 50 ms timer would add about four hits in these 200 ms.
  EXPECT_LE(c.count(), at_restart + 1);
  t.stop();
}

TEST(MtdTimer, TriggerRunsTheCallbackAndStopsAOneShot) {
  counter_t c;
  mtd_timer t(false, &counter_t::hit, &c);
  ASSERT_EQ(t.start(60), 0);
  t.trigger();
  // Read with no wait: trigger has run the callback by the time it returns, and the 60 s period
  // cannot have expired.
  EXPECT_EQ(c.count(), 1);
  EXPECT_EQ(t.timer_fd.load(), nullptr);
  mtd_timer::timer_callback(0);  // no timer has serial 0
}

// The destructor must not return while a callback still uses the object or its data.
TEST(MtdTimer, DestructionWaitsForARunningCallback) {
  struct slow_t {
    std::atomic<bool> in{false};
    std::atomic<bool> out{false};
  } s;
  auto* t = new mtd_timer(
      true,
      [](void* d) {
        auto* s = static_cast<slow_t*>(d);
        // Expiries come every 10 ms, so a later one may enter during the sleep; only the first
        // does the slow part.
        if (s->in.exchange(true)) return;
        std::this_thread::sleep_for(150ms);
        s->out = true;
      },
      &s);
  ASSERT_EQ(t->start(0.01), 0);
  while (!s.in) std::this_thread::sleep_for(1ms);
  delete t;
  EXPECT_TRUE(s.out);
}

TEST(MtdTimer, CallbackMayDestroyItsOwnTimer) {
  struct own_t {
    std::atomic<mtd_timer*> t{nullptr};
    counter_t done;
  } o;
  o.t = new mtd_timer(
      true,
      [](void* d) {
        auto* o = static_cast<own_t*>(d);
        // The exchange hands the pointer to one callback only, so a second expiry finds null and
        // cannot delete twice.
        mtd_timer* t = o->t.exchange(nullptr);
        if (!t) return;
        delete t;
        // Reached only if the destructor did not wait for the very callback that called it.
        counter_t::hit(&o->done);
      },
      &o);
  ASSERT_EQ(o.t.load()->start(0.02), 0);
  ASSERT_TRUE(o.done.wait_for(1, 5s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(o.done.count(), 1);
}

}  // namespace
}  // namespace test_timer

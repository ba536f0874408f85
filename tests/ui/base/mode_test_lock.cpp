// The order of the two locks: a mode window's before the parameter model's. A thread that holds the model's
// lock, and not the window's already, stops the program where it waits for the window's (that order
// deadlocks against a thread that keeps it, and so does a wait made of tries), in every build; a dispatch
// let go for the purpose, the window's lock taken again over a model hold, or a single try (which never
// waits), passes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "parameter/parm_system/parm_model_lock.h"
#include "ui/base/wnd_mode.h"

namespace mode_test_lock {
namespace {

struct take_t {
  const char* what;
  std::function<void()> take;
};

void take_mode_lock() { std::lock_guard<wnd_mode_mutex> g(wnd_mode::mode_lock()); }

// A try of the window's lock under a model hold: it takes the free lock, and comes back empty-handed while
// another thread keeps it.
void try_mode_lock() {
  ASSERT_TRUE(wnd_mode::mode_lock().try_lock());
  EXPECT_EQ(wnd_mode_mutex::held(), 1);
  wnd_mode::mode_lock().unlock();

  std::atomic<bool> kept{false}, done{false};
  std::thread keeper([&] {
    std::lock_guard<wnd_mode_mutex> g(wnd_mode::mode_lock());
    kept = true;
    while (!done) std::this_thread::yield();
  });
  while (!kept) std::this_thread::yield();
  EXPECT_FALSE(wnd_mode::mode_lock().try_lock());
  done = true;
  keeper.join();
}

TEST(ModeLockOrder, HoldsThatMayTakeTheWindowsLock) {
  const take_t allowed[] = {
      {"no model hold", [] { take_mode_lock(); }},
      {"a dispatch let go",
       [] {
         parm_model_dispatch d;
         parm_model_unlocked u;
         take_mode_lock();
       }},
      {"nested dispatches let go",
       [] {
         parm_model_dispatch outer;
         parm_model_dispatch inner;
         parm_model_unlocked u;
         EXPECT_EQ(parm_model_held(), 0);
         take_mode_lock();
       }},
      {"the window's lock again over a remote setter's hold",
       [] {
         std::lock_guard<wnd_mode_mutex> g(wnd_mode::mode_lock());
         std::lock_guard<parm_model_mutex> m(parm_model_lock());
         take_mode_lock();
       }},
      {"the window's lock again over a dispatch",
       [] {
         std::lock_guard<wnd_mode_mutex> g(wnd_mode::mode_lock());
         parm_model_dispatch d;
         ASSERT_TRUE(wnd_mode::mode_lock().try_lock());
         wnd_mode::mode_lock().unlock();
       }},
      {"a try under a remote setter's hold",
       [] {
         std::lock_guard<parm_model_mutex> m(parm_model_lock());
         try_mode_lock();
       }},
      {"a try under a dispatch",
       [] {
         parm_model_dispatch d;
         try_mode_lock();
       }},
      {"a wait that may give up, without a model hold",
       [] {
         ASSERT_TRUE(wnd_mode::mode_lock().lock_unless([] { return false; }));
         wnd_mode::mode_lock().unlock();
       }},
  };
  for (const take_t& c : allowed) {
    c.take();
    EXPECT_EQ(parm_model_held(), 0) << c.what;
    EXPECT_EQ(parm_model_dispatch_depth(), 0) << c.what;
    EXPECT_EQ(wnd_mode_mutex::held(), 0) << c.what;
  }
}

// The holds are counted per thread: another thread's model hold is no inversion of this one's.
TEST(ModeLockOrder, AnotherThreadsModelHoldIsNotThisThreads) {
  std::atomic<bool> held{false}, done{false};
  std::thread other([&] {
    std::lock_guard<parm_model_mutex> m(parm_model_lock());
    held = true;
    while (!done) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  EXPECT_EQ(parm_model_held(), 0);
  take_mode_lock();
  done = true;
  other.join();
}

TEST(ModeLockOrderDeathTest, AModelHoldBeforeTheWindowsLockEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const take_t refused[] = {
      {"a remote setter's hold",
       [] {
         std::lock_guard<parm_model_mutex> m(parm_model_lock());
         take_mode_lock();
       }},
      {"a dispatch not let go",
       [] {
         parm_model_dispatch d;
         take_mode_lock();
       }},
      // Tries repeated until the lock comes wait for it.
      {"a wait that may give up, under a dispatch",
       [] {
         parm_model_dispatch d;
         (void)wnd_mode::mode_lock().lock_unless([] { return true; });
       }},
      // parm_model_unlocked lets go of dispatches only.
      {"a plain hold inside a dispatch let go",
       [] {
         parm_model_dispatch d;
         std::lock_guard<parm_model_mutex> m(parm_model_lock());
         parm_model_unlocked u;
         take_mode_lock();
       }},
      {"a dispatch let go inside a remote setter's hold",
       [] {
         std::lock_guard<parm_model_mutex> m(parm_model_lock());
         parm_model_dispatch d;
         parm_model_unlocked u;
         take_mode_lock();
       }},
  };
  for (const take_t& c : refused)
    EXPECT_DEATH(c.take(), "mode window lock taken while holding the parameter model lock") << c.what;
}

}  // namespace
}  // namespace mode_test_lock

#include "method/disk_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "method/file_write.h"
#include "method/logger.h"
#include "tests/full_card.h"
#include "tests/held_write.h"
#include "tests/method/fs_test_dir.h"
#include "tests/wait_until.h"
#include "ui/language/lg_pack.h"

namespace test_disk_writer {
namespace {

namespace stdfs = std::filesystem;
using test_held_write::held_write;


bool drained() { return fs::disk_drain(std::chrono::milliseconds(test_wait::ms(20000))); }

// What each done was told, and the threads it was told on.
struct told_t {
  std::mutex m;
  std::vector<int> rc;
  std::set<std::thread::id> threads;
  fs::disk_done_fn fn() {
    return [this](int r) {
      std::lock_guard<std::mutex> l(m);
      rc.push_back(r);
      threads.insert(std::this_thread::get_id());
    };
  }
  std::vector<int> all() {
    std::lock_guard<std::mutex> l(m);
    return rc;
  }
};

// Posted files, removals and jobs are done in the order they came, each told its result on the writer.
TEST(DiskWriter, WorkIsDoneInOrderAndToldOnTheWritersThread) {
  fs_test_dir t;
  const std::string a = t.file("a.csv", "old a");
  const std::string gone = t.file("gone.csv", "old");
  told_t told;
  std::set<std::thread::id> writers;  // the threads the seam saw working
  std::mutex writers_lock;
  fs::set_disk_hook([&](const std::string&) {
    std::lock_guard<std::mutex> l(writers_lock);
    writers.insert(std::this_thread::get_id());
  });
  std::string seen_by_job;
  fs::disk_post(a, "new a", told.fn());
  fs::disk_queue("job", [&] {
    seen_by_job = fs_test_dir::read(a);
    return -7;
  }, told.fn());
  fs::disk_post_remove(gone, told.fn());
  fs::disk_post_remove(t.at("never.csv"), told.fn());
  fs::disk_post(t.at("no/such/dir/b.csv"), "b", told.fn());
  ASSERT_TRUE(drained());
  fs::set_disk_hook(nullptr);
  EXPECT_EQ(told.all(), (std::vector<int>{0, -7, 0, 0, -22}));
  ASSERT_EQ(writers.size(), 1u);
  EXPECT_NE(*writers.begin(), std::this_thread::get_id());
  EXPECT_EQ(told.threads, writers) << "told on the writer's thread";
  EXPECT_EQ(seen_by_job, "new a") << "a job runs after the posts before it";
  EXPECT_EQ(fs_test_dir::read(a), "new a");
  EXPECT_FALSE(stdfs::exists(gone));
  EXPECT_FALSE(stdfs::exists(fs::replaced_file::temp_path(a)));
}

// A list whose first post ("0") the card holds in its write.
class HeldList : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::disk_post(list, "0", told.fn());
    ASSERT_TRUE(hold.begun());
  }
  fs_test_dir t;
  const std::string list = t.file("list.csv", "before");
  held_write hold{"/list.csv"};
  told_t told;
};

// A card held in one write: the posters never wait, a reader finds the newest post at once, and the burst
// posted meanwhile is written once, with the newest content, every poster told.
TEST_F(HeldList, ABurstBehindAHeldWriteIsWrittenOnceWithTheNewest) {
  std::thread poster([&] {
    for (int i = 1; i < 50; i++) fs::disk_post(list, std::to_string(i), told.fn());
  });
  poster.join();  // a poster that waited for the card would never get here while the write is held
  std::string posted;
  bool removed = true;
  ASSERT_TRUE(fs::disk_posted(list, &posted, &removed));
  EXPECT_EQ(posted, "49");
  EXPECT_FALSE(removed);
  EXPECT_EQ(fs_test_dir::read(list), "before") << "the held write has not begun on the card";
  fs::disk_post_remove(list, told.fn());
  fs::disk_post(list, "last", told.fn());
  hold.release();
  ASSERT_TRUE(drained());
  EXPECT_EQ(fs_test_dir::read(list), "last");
  EXPECT_EQ(hold.writes(), 2) << "the held write and one for the whole burst";
  EXPECT_EQ(told.all(), std::vector<int>(52, 0));
  EXPECT_FALSE(fs::disk_posted(list, nullptr, nullptr)) << "nothing left to write";
}

// A job keeps the posts of a file before it and after it apart: the later content is written after the job,
// not merged into the post waiting before it, and a reader finds the newest content meanwhile.
TEST_F(HeldList, APostAfterAJobIsWrittenAfterIt) {
  fs::disk_post(list, "1", told.fn());
  std::string seen_by_job;
  fs::disk_queue("job", [&] {
    seen_by_job = fs_test_dir::read(list);
    return 0;
  });
  fs::disk_post(list, "2", told.fn());
  std::string posted;
  ASSERT_TRUE(fs::disk_posted(list, &posted, nullptr));
  EXPECT_EQ(posted, "2");
  hold.release();
  ASSERT_TRUE(drained());
  EXPECT_EQ(seen_by_job, "1") << "the job met what was posted after it";
  EXPECT_EQ(fs_test_dir::read(list), "2");
  EXPECT_EQ(told.all(), std::vector<int>(3, 0));
  EXPECT_FALSE(fs::disk_posted(list, nullptr, nullptr));
}

// A card that fills up in the middle of a write: the old file stays whole and the poster is told.
TEST(DiskWriter, AFullCardKeepsTheOldFileAndTellsThePoster) {
  fs_test_dir t;
  const std::string list = t.file("list.csv", "the old list\n");
  told_t told;
  {
    test_full_card::full_card full(64);
    fs::disk_post(list, std::string(1000, 'x'), told.fn());
    ASSERT_TRUE(drained());
  }
  EXPECT_EQ(told.all(), std::vector<int>{-5});
  EXPECT_EQ(fs_test_dir::read(list), "the old list\n");
  EXPECT_FALSE(stdfs::exists(fs::replaced_file::temp_path(list)));
}

// Posters on several threads, each the one writer of its file, and readers of what is posted, while the
// writer writes (a run for the thread sanitizer): each file ends with its poster's last content.
TEST(DiskWriter, PostersAndReadersOnManyThreads) {
  fs_test_dir t;
  constexpr int kFiles = 4, kPosts = 200;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    std::string bytes;
    bool removed = false;
    while (!stop)
      for (int f = 0; f < kFiles; f++) (void)fs::disk_posted(t.at(std::to_string(f)), &bytes, &removed);
  });
  std::vector<std::thread> posters;
  for (int f = 0; f < kFiles; f++)
    posters.emplace_back([&t, f] {
      for (int i = 0; i < kPosts; i++) {
        if (i % 50 == 25)
          fs::disk_post_remove(t.at(std::to_string(f)));
        else
          fs::disk_post(t.at(std::to_string(f)), std::to_string(i));
      }
    });
  for (std::thread& p : posters) p.join();
  ASSERT_TRUE(drained());
  stop = true;
  reader.join();
  for (int f = 0; f < kFiles; f++) EXPECT_EQ(fs_test_dir::read(t.at(std::to_string(f))), "199") << f;
}

// A program that ends normally (exit, the end of main) right after posting, while the card is slow, still
// writes what it posted before its objects are destroyed.
TEST(DiskWriter, WhatWasPostedRightBeforeANormalEndIsWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test's child runs this body again: it writes where its parent looks.
  constexpr const char* kInherited = "KRAX_TEST_LAST_POST";
  std::unique_ptr<fs_test_dir> t;
  std::string path;
  if (const char* parents = std::getenv(kInherited)) {
    path = parents;
  } else {
    t = std::make_unique<fs_test_dir>();
    path = t->at("last.csv");
    ASSERT_EQ(setenv(kInherited, path.c_str(), 1), 0);
  }
  EXPECT_EXIT(
      {
        // A card that takes a while: without the drain at the end the program is gone before it writes.
        // The pause plays the card's slowness, longer than the program's own end takes (a card that waited
        // for the end to begin would lose no race: the sanitizer's leak check at exit gives it time).
        fs::set_disk_hook([](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
        fs::disk_post(path, "the last words");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  (void)unsetenv(kInherited);
  EXPECT_EQ(fs_test_dir::read(path), "the last words");
}

// A program's end that goes on after the writer, in a death test's child: whatever is set here runs once
// every other object of the program is destroyed (this one is made before them all), on the ending thread.
struct after_all_t {
  std::atomic<void (*)()> last{nullptr};
  ~after_all_t() {
    if (void (*f)() = last.load()) f();
  }
};
__attribute__((init_priority(101))) after_all_t after_all;

// A job that ends the program runs its end on the writer's own thread: the drain at the end does not wait
// for the job it is called from.
TEST(DiskWriter, AJobThatEndsTheProgramDoesNotWaitForItself) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A drain that waited for its own thread would hold the end this long.
        fs::set_exit_drain_bound(std::chrono::minutes(10));
        fs::disk_queue("the end", [] {
          std::exit(0);
          return 0;
        });
        // The end of the program ends this wait; one that never comes is told apart.
        std::this_thread::sleep_for(test_wait::bound(std::chrono::seconds(20)));
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

std::atomic<bool> forked_child{false};

}  // namespace

// The leak check at a forked child's end would count what the parent's writer thread holds on its stack,
// which the child has no copy of: the check is the parent's.
extern "C" int __lsan_is_turned_off() { return forked_child.load() ? 1 : 0; }

namespace {

// A child forked while the parent's card holds a write inherits the drain at the end but not the writer:
// it ends at once, and the parent's write goes on.
TEST(DiskWriter, AForkedChildEndsWithoutWaitingForItsParentsCard) {
  fs_test_dir t;
  const std::string list = t.at("list.csv");
  held_write hold("/list.csv");
  fs::disk_post(list, "the parent's");
  ASSERT_TRUE(hold.begun());
  // A drain of the parent's work in the child would hold its end this long.
  const std::chrono::milliseconds bound = fs::set_exit_drain_bound(std::chrono::minutes(10));
  const pid_t child = ::fork();
  if (child == 0) {
    forked_child = true;
    std::exit(0);
  }
  fs::set_exit_drain_bound(bound);
  ASSERT_GT(child, 0);
  int status = 0;
  const bool ended = test_wait::until([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000);
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_TRUE(ended) << "the child waited for its parent's card";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(hold.holding());
  hold.release();
  ASSERT_TRUE(drained());
  EXPECT_EQ(fs_test_dir::read(list), "the parent's");
}

// What the death test's child below sets up before its end, and what the late result found.
held_write* late_hold = nullptr;
std::atomic<int> late_found{0};  // 1: the log and its text whole; 2: not

// A card that holds a write past the bound of the drain at a normal end: the end goes on without it, and
// when the card lets go after every object of the program is destroyed, the result is told as a store
// tells it, in the log with its text, and finds both whole.
TEST(DiskWriter, AWriteHeldPastTheEndsBoundTellsItsResultAfterTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Logger::sys_init();
        fs::set_exit_drain_bound(std::chrono::milliseconds(1));
        late_hold = new held_write("/late.csv");
        const std::string want = lg_get_log_str(LOG_SNP_FAILD);
        // Its folder is missing: the write fails and the failure is told.
        fs::disk_post("/no/such/folder/late.csv", "late", [want](int rc) {
          (void)Logger::sys_add(Logger::Err, lg_get_log_str(LOG_SNP_FAILD));
          const Logger::log_t* e = Logger::sys_get_latest();
          late_found = rc == -22 && e && want == e->cont && want == lg_get_log_str(LOG_SNP_FAILD) ? 1 : 2;
        });
        if (!late_hold->begun()) std::_Exit(5);
        after_all.last = [] {
          late_hold->release();
          if (!test_wait::until([] { return late_found.load() != 0; }, 20000)) std::_Exit(3);
          if (late_found.load() != 1) std::_Exit(4);
        };
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "the card held the end");
}

}  // namespace
}  // namespace test_disk_writer

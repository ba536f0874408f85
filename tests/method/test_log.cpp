#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "method/logger.h"
#include "method/sys_msg.h"

namespace test_log {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

std::string str(const char* s) { return s ? s : "<null>"; }

// ---- pop-up messages --------------------------------------------------------------------------------

TEST(SysMsgDeathTest, AddBeforeInitFails) {
  // A fresh process, so no earlier test has set the list up yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(sys_msg_add("t", "c") == -12 && sys_msg_get_latest() == nullptr ? 0 : 1),
              testing::ExitedWithCode(0), "");
}

class SysMsg : public testing::Test {
 protected:
  void SetUp() override {
    sys_msg_init();
    sys_msg_clean();
  }
  void TearDown() override { sys_msg_clean(); }

  // Takes every message out, newest first.
  std::vector<std::string> drain() {
    std::vector<std::string> out;
    while (msg_t* m = sys_msg_get_latest()) {
      out.push_back(str(m->title) + "/" + str(m->cont));
      sys_msg_del(m);
    }
    return out;
  }
};

TEST_F(SysMsg, EmptyListGivesNullAndLatestComesOutFirst) {
  EXPECT_EQ(sys_msg_get_latest(), nullptr);
  ASSERT_EQ(sys_msg_add("t1", "one"), 0);
  ASSERT_EQ(sys_msg_add("t2", "two"), 0);
  ASSERT_EQ(sys_msg_add("t3", "three"), 0);
  msg_t* m = sys_msg_get_latest();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->title, "t3");
  EXPECT_STREQ(m->cont, "three");
  sys_msg_del(m);
  EXPECT_EQ(drain(), (std::vector<std::string>{"t2/two", "t1/one"}));
}

TEST_F(SysMsg, HoldsElevenAndDropsTheOldestWithOneDebugLine) {
  CaptureStderr();
  for (int i = 1; i <= 12; ++i) ASSERT_EQ(sys_msg_add_fmt("title", "msg %d", i), 0);
  std::string err = GetCapturedStderr();
  EXPECT_EQ(count_of(err, "[DBG][f: sys_msg_add(),l:"), 1) << err;
  EXPECT_EQ(count_of(err, "]: delete oldest msg\r\n"), 1) << err;

  std::vector<std::string> left = drain();
  ASSERT_EQ(left.size(), 11u);
  EXPECT_EQ(left.front(), "title/msg 12");
  EXPECT_EQ(left.back(), "title/msg 2");
}

TEST_F(SysMsg, MissingOrEmptyTextsAreQueuedAsNull) {
  ASSERT_EQ(sys_msg_add(nullptr, ""), 0);
  msg_t* m = sys_msg_get_latest();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->title, nullptr);
  EXPECT_EQ(m->cont, nullptr);
  sys_msg_del(m);

  const char* empty = "";
  EXPECT_EQ(sys_msg_add_fmt("t", empty), -12);
  EXPECT_EQ(sys_msg_add_fmt("t", nullptr), -12);
  EXPECT_EQ(sys_msg_get_latest(), nullptr);
  sys_msg_del(nullptr);
}

TEST_F(SysMsg, CleanEmptiesTheList) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(sys_msg_add("a", "b"), 0);
  sys_msg_clean();
  EXPECT_EQ(sys_msg_get_latest(), nullptr);
}

// Producers on several threads against the GUI-thread pattern (take the newest, drop the rest).
TEST_F(SysMsg, ThreadsAddWhileTheConsumerDrains) {
  std::atomic<bool> done{false};
  std::atomic<int> shown{0};
  std::thread gui([&] {
    while (!done) {
      if (msg_t* m = sys_msg_get_latest()) {
        EXPECT_NE(m->cont, nullptr);
        if (m->cont) {
          EXPECT_EQ(std::strncmp(m->cont, "from ", 5), 0);
        }
        sys_msg_del(m);
        sys_msg_clean();
        ++shown;
      }
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([t] {
      for (int i = 0; i < 200; ++i) EXPECT_EQ(sys_msg_add_fmt("thread", "from %d: %d", t, i), 0);
    });
  }
  for (auto& p : producers) p.join();
  done = true;
  gui.join();
  EXPECT_LE(drain().size(), 11u);
}

// ---- the log ----------------------------------------------------------------------------------------

struct seen_t {
  int pos;
  std::string cont;
  std::string tag;
  Logger::lvl level;
};

std::vector<seen_t> walk(Logger& log, bool forward) {
  std::vector<seen_t> out;
  log.traverse(
      forward,
      [](void* d, Logger::log_t* e, int pos) {
        static_cast<std::vector<seen_t>*>(d)->push_back({pos, e->cont, e->tag, e->level});
      },
      &out);
  return out;
}

TEST(LoggerTest, WalksInBothDirectionsWithPositionsFromOne) {
  Logger log(200);
  ASSERT_EQ(log.add(Logger::Inf, "first"), 0);
  ASSERT_EQ(log.add(Logger::War, "middle"), 0);
  ASSERT_EQ(log.add(Logger::Err, "newest"), 0);

  auto fwd = walk(log, true);
  ASSERT_EQ(fwd.size(), 3u);
  EXPECT_EQ(fwd[0].pos, 1);
  EXPECT_EQ(fwd[0].cont, "first");
  EXPECT_EQ(fwd[0].tag, "Inf");
  EXPECT_EQ(fwd[1].pos, 2);
  EXPECT_EQ(fwd[1].tag, "War");
  EXPECT_EQ(fwd[2].pos, 3);
  EXPECT_EQ(fwd[2].cont, "newest");
  EXPECT_EQ(fwd[2].tag, "Err");

  auto back = walk(log, false);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].pos, 1);
  EXPECT_EQ(back[0].cont, "newest");
  EXPECT_EQ(back[2].pos, 3);
  EXPECT_EQ(back[2].cont, "first");

  log.traverse(true, nullptr, nullptr);  // walks without calling anything
  Logger::log_t* latest = log.get_latest();
  ASSERT_NE(latest, nullptr);
  EXPECT_STREQ(latest->cont, "newest");
}

TEST(LoggerTest, RefusesEmptyTextsAndStampsTheTime) {
  Logger log(5);
  const char* empty = "";
  EXPECT_EQ(log.add(Logger::Inf, ""), -22);
  EXPECT_EQ(log.add(Logger::Inf, nullptr), -22);
  EXPECT_EQ(log.add_fmt(Logger::Inf, empty), -22);
  EXPECT_EQ(log.add_fmt(Logger::Inf, nullptr), -22);
  EXPECT_EQ(log.get_latest(), nullptr);

  time_t before = time(nullptr);
  EXPECT_EQ(log.add_fmt(Logger::War, "value %d", 42), 0);
  time_t after = time(nullptr);
  Logger::log_t* e = log.get_latest();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->cont, "value 42");
  EXPECT_GE(e->time, before);
  EXPECT_LE(e->time, after);
  log.clean();
  EXPECT_EQ(log.get_latest(), nullptr);
  EXPECT_TRUE(walk(log, true).empty());
}

class SysLog : public testing::Test {
 protected:
  void SetUp() override {
    Logger::sys_init();
    Logger::sys_clean();
  }
  void TearDown() override { Logger::sys_clean(); }
};

TEST_F(SysLog, HoldsTwoHundredAndOneEntries) {
  CaptureStderr();
  for (int i = 1; i <= 202; ++i) ASSERT_EQ(Logger::sys_add_fmt(Logger::Inf, "entry %d", i), 0);
  std::string err = GetCapturedStderr();
  EXPECT_EQ(count_of(err, "]: delete oldest log\r\n"), 1) << err;
  EXPECT_EQ(count_of(err, "[DBG][f: add(),l:"), 1) << err;

  auto all = walk(*Logger::sys_logger, true);
  ASSERT_EQ(all.size(), 201u);
  EXPECT_EQ(all.front().cont, "entry 2");
  EXPECT_EQ(all.back().cont, "entry 202");
  EXPECT_STREQ(Logger::sys_get_latest()->cont, "entry 202");
}

TEST_F(SysLog, LevelsAboveErrorCountAsErrorAndEmptyTextChangesNothing) {
  for (int raw : {3, 7, 255}) {
    ASSERT_EQ(Logger::sys_add(static_cast<Logger::lvl>(raw), "bad level"), 0);
    Logger::log_t* e = Logger::sys_get_latest();
    EXPECT_EQ(e->level, Logger::Err) << raw;
    EXPECT_STREQ(e->tag, "Err") << raw;
  }
  Logger::log_t* before = Logger::sys_get_latest();
  EXPECT_EQ(Logger::sys_add(Logger::Inf, ""), -22);
  EXPECT_EQ(Logger::sys_add_fmt(Logger::Inf, nullptr), -22);
  EXPECT_EQ(Logger::sys_get_latest(), before);
  EXPECT_EQ(walk(*Logger::sys_logger, true).size(), 3u);

  int calls = 0;
  Logger::sys_traverse(
      false, [&calls](void*, Logger::log_t*, int) { ++calls; }, nullptr);
  EXPECT_EQ(calls, 3);
}

// Writers on several threads while a reader walks and cleans: every entry seen must be whole.
TEST(LoggerTest, ThreadsAddWhileReadersWalkAndClean) {
  Logger log(50);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    int rounds = 0;
    while (!done) {
      log.traverse(
          ++rounds % 2 == 0,
          [](void*, Logger::log_t* e, int pos) {
            EXPECT_GE(pos, 1);
            EXPECT_LE(pos, 51);
            EXPECT_EQ(std::strncmp(e->cont, "w", 1), 0);
            EXPECT_EQ(std::strlen(e->tag), 3u);
          },
          nullptr);
      if (rounds % 50 == 0) log.clean();
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < 300; ++i)
        EXPECT_EQ(log.add_fmt(static_cast<Logger::lvl>(i % 3), "w%d %d", t, i), 0);
    });
  }
  for (auto& w : writers) w.join();
  done = true;
  reader.join();
  EXPECT_LE(walk(log, true).size(), 51u);
}

}  // namespace
}  // namespace test_log

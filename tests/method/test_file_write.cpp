#include "method/file_write.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/full_card.h"
#include "tests/method/fs_test_dir.h"

namespace test_file_write {
namespace {

namespace stdfs = std::filesystem;

using size_limit = test_full_card::full_card;

// Runs one writing of the file name in t (holding "before" first when there) to its end: write's result.
template <class W>
int write_once(const fs_test_dir& t, const char* name, bool there, const std::function<int(W&)>& write) {
  if (there) t.file(name, "before");
  W w(t.at(name));
  return write(w);
}

const std::string kLong(100, 'x');  // fits the stream's buffer, not a 10-byte limit

// Each step of the end of a writing that fails on its own is told: the write (a read-only stream takes
// nothing, and its flush and sync succeed), the flush (the buffered bytes meet the limit) and the sync
// (a device that takes writes but has nothing to sync).
TEST(FinishStream, EveryStepThatFailsAloneGivesMinusFive) {
  fs_test_dir t;
  const std::string plain = t.file("plain.txt", "kept");
  struct row_t {
    const char* step;
    std::string path;
    const char* mode;
    rlim_t limit;  // 0: none
    int rc;
  } rows[] = {
      {"write", plain, "r", 0, -5},
      {"flush", t.at("limited.txt"), "w", 10, -5},
      {"sync", "/dev/null", "w", 0, -5},
      {"none", t.at("whole.txt"), "w", 0, 0},
  };
  for (const row_t& r : rows) {
    FILE* fp = std::fopen(r.path.c_str(), r.mode);
    ASSERT_NE(fp, nullptr) << r.step;
    {
      std::optional<size_limit> limit;
      if (r.limit) limit.emplace(r.limit);
      (void)std::fputs(kLong.c_str(), fp);
      EXPECT_EQ(fs::finish_stream(fp), r.rc) << r.step;
    }
    std::fclose(fp);
  }
  EXPECT_EQ(fs::finish_stream(nullptr), -22);
  EXPECT_EQ(fs_test_dir::read(plain), "kept");
  EXPECT_EQ(fs_test_dir::read(t.at("whole.txt")), kLong);
}

// A file the writing made and that did not end whole is gone; one that was there before stays.
TEST(WrittenFile, RemovesOnlyAFileItMadeThatDidNotEndWhole) {
  fs_test_dir t;
  struct row_t {
    const char* name;
    bool there;  // a file of the name is there before the writing
    std::function<int(fs::written_file&)> write;
    int rc;
    bool stays;
  } rows[] = {
      {"whole", false, [](fs::written_file& w) { return w.open("wb") ? w.finish() : -1; }, 0, true},
      {"writer failed", false, [](fs::written_file& w) { return w.open("wb") ? w.finish(-22) : -1; }, -22, false},
      {"flush failed", false,
       [](fs::written_file& w) {
         if (!w.open("wb")) return -1;
         (void)std::fputs(kLong.c_str(), w.get());
         size_limit limit(10);
         return w.finish();
       },
       -5, false},
      {"never finished", false, [](fs::written_file& w) { return w.open("wb") ? 0 : -1; }, 0, false},
      // A routine that writes by its own means hands its result over.
      {"own means failed", false,
       [&](fs::written_file& w) {
         t.file("own means failed", "cut");
         return w.finish(-5);
       },
       -5, false},
      {"own means whole", false,
       [&](fs::written_file& w) {
         t.file("own means whole", "whole");
         return w.finish(0);
       },
       0, true},
      {"appended, failed", true,
       [](fs::written_file& w) {
         if (!w.open("ab")) return -1;
         (void)std::fputs("more", w.get());
         return w.finish(-5);
       },
       -5, true},
      // Made only where nothing is: the file there is neither opened nor touched.
      {"new only", true, [](fs::written_file& w) { return w.open("wbx") ? -1 : w.finish(-17); }, -17, true},
  };
  for (const row_t& r : rows) {
    EXPECT_EQ(write_once(t, r.name, r.there, r.write), r.rc) << r.name;
    EXPECT_EQ(stdfs::exists(t.at(r.name)), r.stays) << r.name;
  }
  EXPECT_EQ(fs_test_dir::read(t.at("new only")), "before");
  EXPECT_EQ(fs_test_dir::read(t.at("own means whole")), "whole");
}

// A file replaced whole: until the new content is whole on the card, the old one stays, whole; no
// temporary file is left either way.
TEST(ReplacedFile, TheOldContentStaysUntilTheNewIsWhole) {
  fs_test_dir t;
  // Writes text into the temporary file and ends with rc (none: not ended); -1 when it cannot be opened.
  auto fill = [](const char* text, std::optional<int> rc) {
    return [=](fs::replaced_file& w) {
      FILE* fp = w.open();
      if (!fp || std::fputs(text, fp) < 0) return -1;
      return rc ? w.finish(*rc) : 0;
    };
  };
  struct row_t {
    const char* name;
    bool there;  // a file of the name holds "before"
    std::function<int(fs::replaced_file&)> write;
    int rc;
    const char* after;  // null: no file
  } rows[] = {
      {"whole", true, fill("after", 0), 0, "after"},
      {"made", false, fill("after", 0), 0, "after"},
      {"writer failed", true, fill("cut", -9), -9, "before"},
      {"card full", true,
       [](fs::replaced_file& w) {
         FILE* fp = w.open();
         if (!fp) return -1;
         (void)std::fputs(kLong.c_str(), fp);
         size_limit limit(10);
         return w.finish();
       },
       -5, "before"},
      {"never finished", true, fill("cut", std::nullopt), 0, "before"},
      {"never opened", true, [](fs::replaced_file& w) { return w.finish(); }, -22, "before"},
  };
  for (const row_t& r : rows) {
    const std::string path = t.at(r.name);
    EXPECT_EQ(write_once(t, r.name, r.there, r.write), r.rc) << r.name;
    if (r.after)
      EXPECT_EQ(fs_test_dir::read(path), r.after) << r.name;
    else
      EXPECT_FALSE(stdfs::exists(path)) << r.name;
    EXPECT_FALSE(stdfs::exists(fs::replaced_file::temp_path(path))) << r.name;
  }
}

// The one-call form, and a folder it cannot write in.
TEST(ReplacedFile, ReplaceFileWritesTheBytesOrTellsWhy) {
  fs_test_dir t;
  const std::string path = t.file("f.bin", "before");
  t.file(".f.bin.tmp", "left by a writing that never ended");
  EXPECT_EQ(fs::replace_file(path, "ab\0c", 4), 0);
  EXPECT_EQ(fs_test_dir::read(path), std::string("ab\0c", 4));
  EXPECT_FALSE(stdfs::exists(fs::replaced_file::temp_path(path)));
  EXPECT_EQ(fs::replace_file(path, nullptr, 0), 0);
  EXPECT_EQ(fs_test_dir::read(path), "");
  EXPECT_EQ(fs::replace_file(t.at("missing/f.bin"), "x", 1), -22);
  EXPECT_FALSE(stdfs::exists(t.at("missing")));
}

// A sync that fails on a name that was there (a link to a device) is told and leaves the name alone.
TEST(WrittenFile, ASyncThatFailsOnANameThatWasThereKeepsIt) {
  fs_test_dir t;
  const std::string link = t.link("/dev/null", "device");
  fs::written_file w(link);
  ASSERT_NE(w.open("w"), nullptr);
  (void)std::fputs("gone", w.get());
  EXPECT_EQ(w.finish(), -5);
  EXPECT_TRUE(stdfs::is_symlink(link));
  EXPECT_EQ(w.finish(0), 0) << "only the first call acts";
}

}  // namespace
}  // namespace test_file_write

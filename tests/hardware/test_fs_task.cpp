// Copy, move and eject tasks: naming of copies, refusals, progress, cancel, failures that leave nothing
// half-written, and ejecting a disk that may still be mounted.
#include "hardware/fs_task.h"

#include "hardware/dev_disk.h"
#include "method/sys_msg.h"
#include "platform/platform.h"
#include "tests/method/fs_test_dir.h"
#include "tests/wait_until.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace test_fs_task {
namespace {

namespace stdfs = std::filesystem;
using argv_t = std::vector<std::string>;
using namespace std::chrono_literals;

// Polls a task's percentage as the GUI does until it reads 100 (false after 60 s, stretched by the suite's
// scale: a hung task).
bool wait_done(const std::atomic<int>* pct, std::vector<int>* seen = nullptr) {
  return test_wait::until(
      [&] {
        const int v = pct->load();
        if (seen) seen->push_back(v);
        return v == 100;
      },
      60000, 5);
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The process may write at most `bytes` per file while it lives: writes beyond fail as on a full disk.
class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    old_sig_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_sig_);
  }

 private:
  struct rlimit old_;
  sighandler_t old_sig_;
};

class FsTask : public testing::Test {
 protected:
  void SetUp() override {
    sys_msg_init();
    sys_msg_clean();
  }
  void TearDown() override { sys_msg_clean(); }
  static std::string latest_popup() {
    msg_t* m = sys_msg_get_latest();
    if (!m) return "";
    std::string text = std::string(m->title ? m->title : "") + "|" + (m->cont ? m->cont : "");
    sys_msg_del(m);
    return text;
  }
  fs_test_dir d_;
};

TEST_F(FsTask, CopiesTakeTheFirstFreeNumberedName) {
  const std::string des = d_.dir("des");
  struct {
    std::string src;
    std::vector<std::string> present;
    std::string made;
  } rows[] = {
      {"a.txt", {"a.txt", "a(1).txt"}, "a(2).txt"},
      {"a.tar.gz", {"a.tar.gz"}, "a.tar(1).gz"},
      {"plain", {}, "plain"},
      {"noext", {"noext"}, "noext(1)"},
  };
  for (const auto& row : rows) {
    stdfs::remove_all(des);
    d_.dir("des");
    for (const auto& name : row.present) d_.file("des/" + name, "old");
    const std::string src = d_.file("src/" + row.src, "new " + row.src);
    EXPECT_EQ(fs_copy(src, des, nullptr), 0) << row.src;
    EXPECT_EQ(fs_test_dir::read(des + "/" + row.made), "new " + row.src) << row.src;
    for (const auto& name : row.present) EXPECT_EQ(fs_test_dir::read(des + "/" + name), "old");
  }
  EXPECT_EQ(fs_copy("nofolder.txt", des, nullptr), -1);
}

TEST_F(FsTask, FolderCopyGetsANumberedNameWithTheWholeTree) {
  d_.file("src/my.dir/x.txt", "x");
  d_.file("src/my.dir/sub/.hidden", "h");
  d_.dir("src/my.dir/empty");
  d_.dir("des/my.dir");
  ASSERT_EQ(fs_copy(d_.at("src/my.dir"), d_.at("des"), nullptr), 0);
  EXPECT_EQ(fs_test_dir::read(d_.at("des/my(1).dir/x.txt")), "x");
  EXPECT_EQ(fs_test_dir::read(d_.at("des/my(1).dir/sub/.hidden")), "h");
  EXPECT_TRUE(stdfs::is_directory(d_.at("des/my(1).dir/empty")));
}

// A link back up the tree would make the copy endless: linked folders are not entered, linked files
// are copied as files.
TEST_F(FsTask, FolderCopyWithALinkToItsParentEnds) {
  d_.file("src/top/f.txt", "f");
  d_.file("src/top/sub/g.txt", "g");
  d_.link("..", "src/top/sub/up");
  d_.link(d_.at("src/top"), "src/top/self");
  d_.link("g.txt", "src/top/sub/g-link.txt");
  d_.dir("des");
  ASSERT_EQ(fs_copy(d_.at("src/top"), d_.at("des"), nullptr), 0);
  EXPECT_EQ(names_in(d_.at("des/top")), (std::vector<std::string>{"f.txt", "sub"}));
  EXPECT_EQ(names_in(d_.at("des/top/sub")), (std::vector<std::string>{"g-link.txt", "g.txt"}));
  EXPECT_EQ(fs_test_dir::read(d_.at("des/top/sub/g-link.txt")), "g");
}

TEST_F(FsTask, CopyFileErrors) {
  const std::string src = d_.file("a.txt", "abc");
  d_.file("taken.txt", "old");
  EXPECT_EQ(fs_copy_file(src, d_.at("taken.txt"), nullptr), -17);
  EXPECT_EQ(fs_test_dir::read(d_.at("taken.txt")), "old");
  EXPECT_EQ(fs_copy_file(d_.at("missing"), d_.at("b.txt"), nullptr), -14);
  EXPECT_EQ(fs_copy_file(src, d_.at("no/such/folder/b.txt"), nullptr), -1);
  // A folder opens but cannot be read: a read error.
  d_.dir("folder");
  EXPECT_EQ(fs_copy_file(d_.at("folder"), d_.at("c.txt"), nullptr), -9);
  EXPECT_FALSE(stdfs::exists(d_.at("c.txt")));
  EXPECT_FALSE(stdfs::exists(d_.at("c.txt+tmp")));
  EXPECT_EQ(fs_copy_folder(d_.at("folder"), d_.at("folder"), nullptr), -13);
}

// A write that fails half-way (a full disk) leaves neither the final name nor the temporary file.
TEST_F(FsTask, WriteErrorLeavesNoPartialFile) {
  const std::string src = d_.file("big.bin", std::string(8192, 'x'));
  {
    file_size_limit limit(3000);
    EXPECT_EQ(fs_copy_file(src, d_.at("out.bin"), nullptr), -9);
  }
  EXPECT_FALSE(stdfs::exists(d_.at("out.bin")));
  EXPECT_FALSE(stdfs::exists(d_.at("out.bin+tmp")));
}

// A link planted under the temporary name does not redirect the write.
TEST_F(FsTask, PlantedTemporaryLinkIsNotFollowed) {
  const std::string src = d_.file("a.txt", "abc");
  const std::string victim = d_.file("victim", "keep");
  d_.link(victim, "b.txt+tmp");
  EXPECT_EQ(fs_copy_file(src, d_.at("b.txt"), nullptr), -1);
  EXPECT_EQ(fs_test_dir::read(victim), "keep");
}

TEST_F(FsTask, MoveAndCopyRefusalTable) {
  d_.dir("x/data/sub");
  d_.dir("x/a");
  d_.dir("x/ab");
  d_.file("x/f.txt", "f");
  const std::string x = d_.at("x");
  struct {
    std::vector<std::string> src;
    std::string des;
    bool del;
    bool accepted;
  } rows[] = {
      {{}, x + "/ab", true, false},
      {{x + "/missing"}, x + "/ab", false, false},
      {{x + "/data"}, x + "/data", true, false},
      {{x + "/data"}, x + "/data/sub", true, false},
      {{x + "/data"}, x + "/data/sub/", true, false},
      {{x + "/data/"}, x + "/data/sub", true, false},
      {{x + "/data"}, x, true, false},         // already there
      {{x + "/f.txt"}, x, true, false},
      {{x + "/data"}, x + "/data/sub", false, false},  // a copy into itself would never end
      {{x + "/data"}, x + "/data", false, false},
      {{x + "/a"}, x + "/ab", true, true},      // a name prefix is not a parent folder
      {{x + "/f.txt"}, x, false, true},         // a copy beside itself: f(1).txt
  };
  for (const auto& row : rows) {
    std::atomic<int>* pct = fs::copy_task_create(row.src, row.des, row.del);
    EXPECT_EQ(pct != nullptr, row.accepted) << (row.src.empty() ? "" : row.src[0]) << " -> " << row.des;
    if (pct) { ASSERT_TRUE(wait_done(pct)); }
  }
  EXPECT_TRUE(stdfs::is_directory(x + "/ab/a"));
  EXPECT_FALSE(stdfs::exists(x + "/a"));
  EXPECT_EQ(fs_test_dir::read(x + "/f(1).txt"), "f");
}

TEST_F(FsTask, CopyTaskReportsRisingPercentagesAndMoveRemovesSources) {
  d_.file("src/one.bin", std::string(200000, '1'));
  d_.file("src/tree/two.bin", std::string(100000, '2'));
  d_.file("src/tree/deep/three.txt", "3");
  const std::string des = d_.dir("des");
  std::atomic<int>* pct = fs::copy_task_create({d_.at("src/one.bin"), d_.at("src/tree")}, des, true);
  ASSERT_NE(pct, nullptr);
  std::vector<int> seen;
  ASSERT_TRUE(wait_done(pct, &seen));
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
  for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_LE(seen[i], 99);
  EXPECT_EQ(fs::copy_task_result(), 0);
  EXPECT_EQ(fs_test_dir::read(des + "/one.bin").size(), 200000u);
  EXPECT_EQ(fs_test_dir::read(des + "/tree/deep/three.txt"), "3");
  EXPECT_FALSE(stdfs::exists(d_.at("src/one.bin")));
  EXPECT_FALSE(stdfs::exists(d_.at("src/tree")));
  EXPECT_EQ(latest_popup(), "");
}

TEST_F(FsTask, EmptyFilesOnlyStayAtZeroUntilTheEnd) {
  d_.file("src/e1");
  d_.file("src/e2");
  const std::string des = d_.dir("des");
  std::atomic<int>* pct = fs::copy_task_create({d_.at("src/e1"), d_.at("src/e2")}, des, false);
  ASSERT_NE(pct, nullptr);
  std::vector<int> seen;
  ASSERT_TRUE(wait_done(pct, &seen));
  for (int v : seen) EXPECT_TRUE(v == 0 || v == 100);
  EXPECT_TRUE(stdfs::exists(des + "/e2"));
}

// The second source is a pipe the test feeds, so the cancel lands in the middle of a file for sure.
TEST_F(FsTask, CancelLeavesCompletedFilesAndNoTemporaryFile) {
  signal(SIGPIPE, SIG_IGN);
  d_.file("src/done.txt", "complete");
  const std::string pipe = d_.at("src/stream.bin");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string des = d_.dir("des");
  std::atomic<int>* pct = fs::copy_task_create({d_.at("src/done.txt"), pipe}, des, false);
  ASSERT_NE(pct, nullptr);
  int w = open(pipe.c_str(), O_WRONLY);
  ASSERT_GE(w, 0);
  std::string chunk(4096, 'p');
  ASSERT_EQ(write(w, chunk.data(), chunk.size()), ssize_t(chunk.size()));
  ASSERT_TRUE(test_wait::until([&] { return stdfs::exists(des + "/stream.bin+tmp"); }, 10000, 5));
  EXPECT_EQ(fs::copy_task_cancel(), 0);
  (void)!write(w, chunk.data(), chunk.size());  // wakes a read that waits for more
  ASSERT_TRUE(wait_done(pct));
  close(w);
  EXPECT_EQ(fs::copy_task_result(), fs::copy_cancelled);
  EXPECT_EQ(names_in(des), (std::vector<std::string>{"done.txt"}));
  EXPECT_EQ(latest_popup(), "");  // a user's cancel needs no message
  EXPECT_EQ(fs::copy_task_cancel(), 0);  // nothing runs: nothing happens
}

// A failing copy ends the task: the destination keeps what was complete, no partial file, and the user
// is told which source failed.
TEST_F(FsTask, FailedCopyReportsTheSourceAndLeavesNoPartialFile) {
  d_.file("src/small.txt", "s");
  d_.file("src/large.bin", std::string(20000, 'L'));
  d_.file("src/later.txt", "never");
  const std::string des = d_.dir("des");
  {
    file_size_limit limit(10000);
    std::atomic<int>* pct = fs::copy_task_create(
        {d_.at("src/small.txt"), d_.at("src/large.bin"), d_.at("src/later.txt")}, des, true);
    ASSERT_NE(pct, nullptr);
    ASSERT_TRUE(wait_done(pct));
  }
  EXPECT_EQ(fs::copy_task_result(), -9);
  EXPECT_EQ(names_in(des), (std::vector<std::string>{"small.txt"}));
  EXPECT_TRUE(stdfs::exists(d_.at("src/large.bin")));  // a move keeps what it could not copy
  EXPECT_TRUE(stdfs::exists(d_.at("src/later.txt")));
  EXPECT_EQ(latest_popup(), "Moving|\"" + d_.at("src/large.bin") + "\"");
}

TEST_F(FsTask, ShellMetacharactersInNamesAreCopiedAsNames) {
  const std::string name = "a;touch pwned $(touch pwned2) `x` 'q'.txt";
  d_.file("src/" + name, "odd");
  const std::string des = d_.dir("des");
  std::atomic<int>* pct = fs::copy_task_create({d_.at("src/" + name)}, des, false);
  ASSERT_NE(pct, nullptr);
  ASSERT_TRUE(wait_done(pct));
  EXPECT_EQ(fs_test_dir::read(des + "/" + name), "odd");
  EXPECT_FALSE(stdfs::exists("pwned"));
  EXPECT_FALSE(stdfs::exists("pwned2"));
}

// Ejecting: 0 for at least a second, then 100; the folder goes only when unmounted and empty.
class FsEject : public FsTask {
 protected:
  void SetUp() override {
    FsTask::SetUp();
    plat::set_runner([this](const argv_t& argv, const plat::run_opts_t&) {
      std::lock_guard<std::mutex> g(lock_);
      runs_.push_back(argv);
      return 0;
    });
    dev_disk_probe_t probe;
    probe.is_mount_point = [this](const std::string& p) {
      std::lock_guard<std::mutex> g(lock_);
      return p == mounted_;
    };
    dev_disk::set_probe(probe);
  }
  void TearDown() override {
    dev_disk::set_probe({});
    plat::set_runner({});
    FsTask::TearDown();
  }
  std::mutex lock_;
  std::vector<argv_t> runs_;
  std::string mounted_;
};

TEST_F(FsEject, UnmountedFolderIsRemovedAfterASecond) {
  const std::string path = d_.dir("media/sda1");
  const auto start = std::chrono::steady_clock::now();
  std::atomic<int>* pct = fs::umount_task_create(path);
  ASSERT_NE(pct, nullptr);
  std::vector<int> seen;
  ASSERT_TRUE(wait_done(pct, &seen));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
  for (int v : seen) EXPECT_TRUE(v == 0 || v == 100);
  EXPECT_FALSE(stdfs::exists(path));
  std::lock_guard<std::mutex> g(lock_);
  EXPECT_EQ(runs_, (std::vector<argv_t>{{"umount", path}}));
}

TEST_F(FsEject, BusyDiskKeepsItsFiles) {
  const std::string path = d_.dir("media/sda1");
  d_.file("media/sda1/data.csv", "1,2");
  {
    std::lock_guard<std::mutex> g(lock_);
    mounted_ = path;  // the unmount fails: the disk is busy
  }
  std::atomic<int>* pct = fs::umount_task_create(path);
  ASSERT_NE(pct, nullptr);
  ASSERT_TRUE(wait_done(pct));
  EXPECT_EQ(fs_test_dir::read(path + "/data.csv"), "1,2");
}

}  // namespace
}  // namespace test_fs_task

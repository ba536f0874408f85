/*
 * Checks the fs calls against a real file system: their return codes, and above all what they
 * leave untouched. Tests that need files build them in an fs_test_dir, often with a second one
 * standing for the outside that links lead to. A listing of a tree taken before a call and
 * compared after it shows that no name came or went. The working directory, the file-size limit, a
 * signal handler and the command runner belong to the whole process, so a test that changes one
 * here puts it back before the next test runs.
 */
#include "method/fs.h"

#include "platform/platform.h"
#include "tests/method/fs_test_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_fs {
namespace {

namespace stdfs = std::filesystem;

// Every name below a folder, relative to it, sorted; used to show that a tree did not change.
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  // The iterator does not enter linked folders by default, so a tree with a link back to its
  // parent still ends.
  for (auto it = stdfs::recursive_directory_iterator(dir); it != stdfs::recursive_directory_iterator(); ++it) {
    // relative resolves links first, so a link is listed as the path it leads to: an "in_link" to
    // a.txt shows up as a second "a.txt".
    names.push_back(stdfs::relative(it->path(), dir).string());
  }
  // Iteration order is unspecified; without the sort two listings of the same tree could differ.
  std::sort(names.begin(), names.end());
  return names;
}

int64_t stat_size(const std::string& path) {
  // stat follows links, so a link gives the size of what it leads to. A folder's own size depends
  // on the file system, which is why tests ask for it instead of writing a number.
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Runs the body in another working directory and returns to the old one.
template <class F>
void in_dir(const std::string& dir, F body) {
  std::string old = stdfs::current_path().string();
  // A failed ASSERT leaves only the function it stands in: here the body is skipped, but the
  // calling test goes on. One that fails inside the body still lets the way back below run.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  body();
  ASSERT_EQ(chdir(old.c_str()), 0);
}

// ---- names and paths ---------------------------------------------------------------------------------

TEST(FsNameValid, RefusesEmptyDotNamesAndForbiddenCharacters) {
  EXPECT_EQ(fs::name_valid(nullptr), -22);
  const char* refused[] = {"",    ".",   "..",  "a b", "a@b", "a:b", "a{b", "a}b", "a/b", "a*b", "a?b",
                           "a\"b", "a<b", "a>b", "a|b", "a#b", "a$b", "a%b", "a&b", "a^b", "$(reboot)"};
  for (const char* name : refused) EXPECT_EQ(fs::name_valid(name), -22) << name;
  // The literal is split after \x9f because a hex escape takes every hex digit that follows and
  // would swallow the "e". "..." passes although "." and ".." are refused: only those two exact
  // names are special.
  const char* accepted[] = {"trace_1.csv", "a\\b", "M\xc3\xbc\xc3\x9f" "e.state", ".hidden", "...", "a;b", "x-y+z(1)"};
  for (const char* name : accepted) EXPECT_EQ(fs::name_valid(name), 0) << name;
}

TEST(FsSizeText, DividesBy1024UntilBelow1024) {
  // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, which is below 1024 and so
  // stays in KB, yet prints as 1024.0 with one decimal. TB is the last unit, so 2^51 gives
  // 2048.0TB.
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0B"},           {1023, "1023B"},          {1024, "1.0KB"},
      {1048575, "1024.0KB"}, {1048576, "1.0MB"},     {1572864, "1.5MB"},
      {1ULL << 30, "1.0GB"}, {1ULL << 40, "1.0TB"}, {1ULL << 51, "2048.0TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::get_size(c.bytes), c.text) << c.bytes;
}

TEST(FsPathParts, NamePrefixAndSuffix) {
  // The name is split at its first dot, not its last, and prefix plus suffix give the name again:
  // "archive" and ".tar.gz". A name that starts with its only dot has an empty prefix, and a
  // trailing "/" is ignored.
  const struct {
    const char* path;
    const char* name;
    const char* prefix;
    const char* suffix;
  } cases[] = {
      {"/a/b/c.txt", "c.txt", "c", ".txt"},
      {"/a/b/", "b", "b", ""},
      {"archive.tar.gz", "archive.tar.gz", "archive", ".tar.gz"},
      {"/x/a.b.c", "a.b.c", "a", ".b.c"},
      {"/x/.hidden", ".hidden", "", ".hidden"},
      {"plain", "plain", "plain", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fs::get_file_name(c.path), c.name) << c.path;
    EXPECT_EQ(fs::get_file_name_prefix(c.path), c.prefix) << c.path;
    EXPECT_EQ(fs::get_file_name_suffix(c.path), c.suffix) << c.path;
  }
}

TEST(FsPathParts, FolderOnlyWhenItExists) {
  fs_test_dir t;
  t.dir("a/b");
  EXPECT_EQ(fs::get_file_folder(t.at("a/b/c.txt")), t.at("a/b"));
  // The trailing "/" does not make b the folder: b is the last component and its parent is the
  // answer.
  EXPECT_EQ(fs::get_file_folder(t.at("a/b/")), t.at("a"));
  EXPECT_EQ(fs::get_file_folder(t.at("missing/c.txt")), "");
  // A file directly below the root gives an empty string, the same answer as a missing folder.
  EXPECT_EQ(fs::get_file_folder("/c.txt"), "");
  in_dir(t.root(), [] {
    EXPECT_EQ(fs::get_file_folder("a"), "a");  // a bare name is a folder relative to the working one
    EXPECT_EQ(fs::get_file_folder("nothere"), "");
  });
}

TEST(FsCwd, EmptyWhenThePathNeeds200Bytes) {
  fs_test_dir t;
  std::string deep = t.root();
  while (deep.size() < 200) deep += "/" + std::string(40, 'd');
  // Each round adds 41 bytes, so the path passes 200 while each component stays short enough for
  // the file system.
  stdfs::create_directories(deep);
  in_dir(deep, [] {
    EXPECT_EQ(fs::cwd(), "");
    // The empty working directory is still joined with "/", so the result points at the file
    // system's root. Callers cannot tell this from a real path.
    EXPECT_EQ(fs::cwd("x"), "/x");
  });
  in_dir(t.root(), [&] {
    EXPECT_EQ(fs::cwd(), t.root());
    EXPECT_EQ(fs::cwd("x/y"), t.root() + "/x/y");
    // A leading "/" in the argument is not doubled and does not make the path absolute.
    EXPECT_EQ(fs::cwd("/x"), t.root() + "/x");
  });
}

// The start-up directory is read once per process, so a process of its own starts in a folder whose path
// cwd cannot hold: the parameter file must lie there, not at the file system's root.
TEST(FsCwd, ExePathKeepsAStartUpDirectoryOf200BytesOrMore) {
  // The threadsafe style starts the binary anew for the child, so no earlier test has fixed the
  // start-up directory there. A plain fork would inherit the one already read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs_test_dir t;
  std::string deep = t.root();
  while (deep.size() < 200) deep += "/" + std::string(40, 'd');
  stdfs::create_directories(deep);
  EXPECT_EXIT(
      {
        bool ok = chdir(deep.c_str()) == 0 && fs::cwd().empty() &&
                  fs::exe_path("krax.param") == deep + "/krax.param";
        // The child's scratch folder is its own and no destructor runs after _Exit.
        std::error_code ec;
        stdfs::remove_all(t.root(), ec);
        std::_Exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(FsCwd, ExePathKeepsTheFirstDirectory) {
  // This call fixes the directory if nothing has asked for it yet; the later calls must repeat it
  // although the working directory has moved.
  std::string first = fs::exe_path();
  ASSERT_FALSE(first.empty());
  fs_test_dir t;
  in_dir(t.root(), [&] {
    EXPECT_EQ(fs::exe_path(), first);
    EXPECT_EQ(fs::exe_path("krax.param"), first + "/krax.param");
  });
}

// ---- tests and sizes ---------------------------------------------------------------------------------

TEST(FsTests, ExistenceAndKind) {
  fs_test_dir t;
  std::string file = t.file("f.txt", "12345");
  EXPECT_EQ(is_dir(t.root()), 1);
  EXPECT_EQ(is_dir(file), 0);
  EXPECT_EQ(is_dir(t.at("missing")), 0);
  EXPECT_EQ(file_exist(file.c_str()), 1);
  EXPECT_EQ(file_exist(t.at("missing").c_str()), 0);
  EXPECT_EQ(file_exist(nullptr), 0);
  EXPECT_EQ(fs::exist(t.root()), 1);
  EXPECT_EQ(fs_get_size(file), 5);
  // A missing file and an empty one both give 0, so the size alone does not prove that a file
  // exists.
  EXPECT_EQ(fs_get_file_size(t.at("missing")), 0);
}

TEST(FsTests, WriteableFolderIsLeftAsItWas) {
  fs_test_dir t;
  std::string file = t.file("d/f.txt", "x");
  std::vector<std::string> before = listing(t.root());
  // The listing afterwards must match, so whatever the probe creates it also has to remove.
  EXPECT_EQ(fs::writeable(t.at("d").c_str()), 0);
  EXPECT_EQ(listing(t.root()), before);
  EXPECT_EQ(fs::writeable(file.c_str()), 0);
  EXPECT_EQ(fs::writeable(t.at("missing").c_str()), -1);
  EXPECT_EQ(fs::writeable(nullptr), -1);
}

TEST(FsTests, WriteProbeNeverFollowsALink) {
  fs_test_dir disk, elsewhere;
  // The link dangles under the name the probe uses. An open that followed it would create the
  // target in the other folder; a probe under another name would succeed and fail the check below.
  disk.link(elsewhere.at("created"), ".target_dir_writeable");
  EXPECT_LT(fs::writeable(disk.root().c_str()), 0);
  EXPECT_FALSE(stdfs::exists(elsewhere.at("created")));
}

TEST(FsSizes, DirSizeCountsEachFolderOnceAndStaysFiniteOverLinks) {
  fs_test_dir t;
  t.file("a.bin", std::string(10, 'a'));
  t.file(".hidden", std::string(3, 'h'));
  t.file("sub/b.bin", std::string(20, 'b'));
  t.link("..", "sub/up");  // a link back to the parent folder
  // The root is counted twice: once as the folder itself and once for sub/up, which adds the size
  // of the folder it leads to but is not entered. The files add 10 + 3 + 20 = 33 bytes, the hidden
  // one included.
  int64_t expected = 10 + 3 + 20 + stat_size(t.root()) + stat_size(t.at("sub")) + stat_size(t.root());
  EXPECT_EQ(fs_get_dir_size(t.root()), expected);
  // The overload decides the meaning: a path gives a number of bytes, while a number gives its
  // text, as in FsSizeText.
  EXPECT_EQ(fs::get_size(t.root().c_str()), static_cast<uint64_t>(expected));
  EXPECT_EQ(fs::get_size(t.at("a.bin").c_str()), 10u);
  EXPECT_EQ(fs_get_dir_size(t.at("missing")), 0);
}

// ---- folders and deletion ----------------------------------------------------------------------------

TEST(FsCreateDir, MakesEveryMissingParent) {
  fs_test_dir t;
  t.dir("a");
  EXPECT_EQ(fs::create_dir_force(t.at("a/b/c").c_str()), 0);
  EXPECT_TRUE(stdfs::is_directory(t.at("a/b/c")));
  EXPECT_EQ(fs::create_dir_force(t.at("a/b/c").c_str()), 0);
  t.file("f", "x");
  // A plain file stands where a parent folder is needed, so the call fails; a folder that already
  // exists, as above, counts as success.
  EXPECT_EQ(fs::create_dir_force(t.at("f/g").c_str()), -1);
  EXPECT_EQ(fs::create_dir_force(nullptr), -14);
  EXPECT_EQ(fs::dir_check_create({t.at("x/y"), t.at("a")}), 0);
  EXPECT_TRUE(stdfs::is_directory(t.at("x/y")));
}

TEST(FsDelete, RemovesFilesAndWholeFolders) {
  fs_test_dir t;
  EXPECT_EQ(fs::delete_file(static_cast<const char*>(nullptr)), -14);
  // A missing path is an error here, whereas del_shell returns 0 for it.
  EXPECT_EQ(fs::delete_file(t.at("missing")), -17);
  EXPECT_EQ(fs::delete_file(t.file("f.txt", "x")), 0);
  EXPECT_FALSE(stdfs::exists(t.at("f.txt")));
  t.file("d/.hidden", "h");
  t.file("d/e/f/g.txt", "g");
  EXPECT_EQ(fs::delete_file(t.at("d")), 0);
  EXPECT_FALSE(stdfs::exists(t.at("d")));
}

TEST(FsDelete, NeverDeletesThroughALink) {
  fs_test_dir t, other;
  other.file("keep/precious.txt", "p");
  std::vector<std::string> other_before = listing(other.root());
  t.file("d/own.txt", "o");
  t.link(other.at("keep"), "d/to_other_dir");
  t.link(other.at("keep/precious.txt"), "d/to_other_file");
  // Followed, this link would lead the deletion up into the scratch folder that holds d.
  t.link("..", "d/loop");
  EXPECT_EQ(fs::delete_file(t.at("d")), 0);
  // symlink_status looks at the name itself; a plain exists would follow a link and report a
  // dangling leftover as gone.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(t.at("d"))));
  // The path itself a link to a folder, also written with a trailing "/": the link goes, the folder
  // stays.
  for (const char* tail : {"", "/", "//"}) {
    // The link is made anew before each call because the one before removed it. With a trailing
    // "/" the system resolves the link to its folder, so the slashes have to be dropped before the
    // kind of the path is looked at.
    t.link(other.at("keep"), "top");
    EXPECT_EQ(fs::delete_file(t.at("top") + tail), 0) << tail;
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(t.at("top"))));
    t.link(other.at("keep"), "top");
    EXPECT_EQ(fs::del_shell(t.at("top") + tail), 0) << tail;
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(t.at("top"))));
  }
  EXPECT_EQ(listing(other.root()), other_before);
}

TEST(FsDelete, OtherKindsAreLeftAlone) {
  fs_test_dir t;
  ASSERT_EQ(mkfifo(t.at("pipe").c_str(), 0600), 0);
  // The result is 0 although the pipe stays: success does not prove that the path is gone.
  EXPECT_EQ(fs::delete_file(t.at("pipe")), 0);
  EXPECT_TRUE(stdfs::exists(t.at("pipe")));
}

TEST(FsDelShell, ContentsPatternSkipsHiddenNames) {
  fs_test_dir t;
  t.file("app_data/a.csv", "a");
  t.file("app_data/sub/b.csv", "b");
  t.file("app_data/.keep", "k");
  EXPECT_EQ(fs::del_shell(t.at("app_data") + "/*"), 0);
  // Only names directly in the folder are matched against the pattern: .keep stays, while sub is
  // matched and goes with its contents.
  EXPECT_EQ(listing(t.at("app_data")), std::vector<std::string>{".keep"});
  EXPECT_EQ(fs::del_shell(t.at("empty") + "/*"), 0);  // matches nothing
  EXPECT_EQ(fs::del_shell(t.at("missing")), 0);
}

TEST(FsDelShell, OddNamesArePlainNamesAndLinksAreNotFollowed) {
  fs_test_dir t, other;
  other.file("keep/precious.txt", "p");
  std::vector<std::string> other_before = listing(other.root());
  const std::string odd = "x; rm -rf $(pwd) `touch pwned` *";
  t.file(odd + "/inner.txt", "i");
  t.link(other.at("keep"), odd + "/to_other");
  t.file("bystander.txt", "b");
  // Run from the scratch folder so that a shell would betray itself: "pwned" would appear in the
  // listing, and the "*" would take bystander.txt along.
  in_dir(t.root(), [&] { EXPECT_EQ(fs::del_shell(t.at(odd)), 0); });
  EXPECT_EQ(listing(t.root()), std::vector<std::string>{"bystander.txt"});
  EXPECT_EQ(listing(other.root()), other_before);

  t.link(other.at("keep"), "linked_dir");
  EXPECT_EQ(fs::del_shell(t.at("linked_dir") + "/*"), 0);  // a linked folder is not entered
  EXPECT_EQ(listing(other.root()), other_before);
}

TEST(FsCopyShell, CopiesTreesAndLinksAsLinks) {
  fs_test_dir t, other;
  other.file("outside.txt", "o");
  std::vector<std::string> other_before = listing(other.root());
  t.file("src/a.txt", "A");
  t.file("src/sub/b.txt", "B");
  t.link(other.at("outside.txt"), "src/out_link");
  t.link("a.txt", "src/in_link");

  EXPECT_EQ(fs::copy_shell(t.at("src"), t.at("copy")), 0);
  // Both folders lie side by side in t, so links resolve to the same relative paths and the
  // listings can be compared directly.
  EXPECT_EQ(listing(t.at("copy")), listing(t.at("src")));
  EXPECT_EQ(fs_test_dir::read(t.at("copy/sub/b.txt")), "B");
  EXPECT_TRUE(stdfs::is_symlink(t.at("copy/out_link")));
  EXPECT_EQ(stdfs::read_symlink(t.at("copy/out_link")), other.at("outside.txt"));

  t.dir("dest");
  // The target decides the layout: a missing one becomes the copy itself, an existing folder
  // receives the source under its own name, hence dest/src/a.txt.
  EXPECT_EQ(fs::copy_shell(t.at("src"), t.at("dest")), 0);  // into an existing folder
  EXPECT_EQ(fs_test_dir::read(t.at("dest/src/a.txt")), "A");
  EXPECT_EQ(fs::copy_shell(t.at("src/a.txt"), t.at("dest")), 0);
  EXPECT_EQ(fs_test_dir::read(t.at("dest/a.txt")), "A");
  EXPECT_EQ(fs::copy_shell(t.at("missing"), t.at("dest")), -2);
  EXPECT_EQ(listing(other.root()), other_before);
}

TEST(FsCopyShell, NeverWritesThroughALinkNorIntoItself) {
  fs_test_dir t, other;
  other.file("victim.txt", "original");
  t.file("src/victim.txt", "new");
  t.link(other.at("victim.txt"), "dst/victim.txt");
  // The link at the target is replaced by a regular file; opening it for writing would have
  // overwritten the victim in the other folder.
  EXPECT_EQ(fs::copy_shell(t.at("src/victim.txt"), t.at("dst/victim.txt")), 0);
  EXPECT_FALSE(stdfs::is_symlink(t.at("dst/victim.txt")));
  EXPECT_EQ(fs_test_dir::read(t.at("dst/victim.txt")), "new");
  EXPECT_EQ(fs_test_dir::read(other.at("victim.txt")), "original");

  std::vector<std::string> before = listing(t.at("src"));
  // A copy into its own source could go on finding what it has just made. The listing below shows
  // that the refusal comes before inner is created.
  EXPECT_EQ(fs::copy_shell(t.at("src"), t.at("src/inner")), -22);
  EXPECT_EQ(fs::copy_shell(t.at("src"), t.at("src")), -22);
  EXPECT_EQ(listing(t.at("src")), before);
}

// Containment is by whole path components: a sibling whose name starts with the folder's is outside it.
TEST(FsPathWithin, ComparesWholeComponents) {
  fs_test_dir t;
  t.dir("src/x");
  t.dir("src2");
  t.dir("x/a");
  t.dir("x/ab");
  t.link(t.at("src"), "to_src");
  // A plain prefix test would put x/ab inside x/a. Links are resolved on both sides, a folder is
  // within itself, and the inner path need not exist, as x/a/new shows.
  const struct {
    const char* outer;
    const char* inner;
    bool within;
  } rows[] = {
      {"src", "src2", false}, {"src", "src2/src", false}, {"src", "src", true},    {"src", "src/x", true},
      {"src/", "src", true},  {"src", "src/x/", true},    {"src/", "src2", false}, {"x/a", "x/ab", false},
      {"x/a", "x/a/new", true}, {"to_src", "src/x", true}, {"src", "to_src/x", true}, {"src/x", "src", false},
  };
  for (const auto& r : rows) EXPECT_EQ(fs::path_within(t.at(r.outer), t.at(r.inner)), r.within) << r.outer << " " << r.inner;
  // The root already ends in "/", so it needs care when components are compared; an empty outer
  // path contains nothing.
  EXPECT_TRUE(fs::path_within("/", t.at("src")));
  EXPECT_FALSE(fs::path_within("", t.at("src")));

  // src2 only shares its first letters with src, so copy_shell must not refuse this as a copy into
  // itself.
  EXPECT_EQ(fs::copy_shell(t.at("src"), t.at("src2")), 0);
  EXPECT_TRUE(stdfs::is_directory(t.at("src2/src/x")));
  EXPECT_EQ(fs::copy_shell(t.at("x/a"), t.at("x/ab")), 0);
}

TEST(FsTouchShell, CreatesFilesButNeverALinkTarget) {
  fs_test_dir t, other;
  EXPECT_EQ(fs::touch_shell(t.at("a;b $(x)")), 0);
  EXPECT_TRUE(stdfs::is_regular_file(t.at("a;b $(x)")));
  std::string kept = t.file("kept.txt", "data");
  EXPECT_EQ(fs::touch_shell(kept), 0);
  EXPECT_EQ(fs_test_dir::read(kept), "data");
  t.link(other.at("made"), "dangling");
  // Returns 0 yet creates nothing: the link is neither followed nor replaced by a file.
  EXPECT_EQ(fs::touch_shell(t.at("dangling")), 0);
  EXPECT_FALSE(stdfs::exists(other.at("made")));
  EXPECT_EQ(fs::touch_shell(t.dir("folder")), 0);
  EXPECT_LT(fs::touch_shell(t.at("missing/x")), 0);
}

TEST(FsChild, FoldersFirstWithoutHiddenNames) {
  fs_test_dir t;
  t.file("b.txt");
  t.file(".hidden");
  t.dir("zeta");
  // zeta comes before b.txt because folders precede files whatever their names. The entries are
  // full paths, not bare names.
  EXPECT_EQ(fs::get_child(t.root()), (std::vector<std::string>{t.at("zeta"), t.at("b.txt")}));
  EXPECT_TRUE(fs::get_child(t.at("b.txt")).empty());
}

// ---- whole files and commands --------------------------------------------------------------------------

TEST(FsWholeFile, SaveAndLoad) {
  fs_test_dir t;
  const char data[] = "hello";
  EXPECT_EQ(save_to_file(t.at("f.bin"), data, 5), 5);
  char buf[16] = {};
  EXPECT_EQ(load_from_file(t.at("f.bin"), buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  char small[3];
  // A file larger than the buffer is cut without an error: 3 of 5 bytes arrive. No terminator is
  // added, so the count has to be used as the length.
  EXPECT_EQ(load_from_file(t.at("f.bin"), small, sizeof small), 3);
  EXPECT_EQ(std::string(small, 3), "hel");
  // Saving no bytes is a success that empties the file; failures are negative, so 0 must not be
  // taken for one.
  EXPECT_EQ(save_to_file(t.at("f.bin"), data, 0), 0);
  EXPECT_EQ(fs_get_size(t.at("f.bin")), 0);
  EXPECT_EQ(load_from_file(t.at("missing"), buf, sizeof buf), -22);
  EXPECT_EQ(save_to_file(t.at("missing/f.bin"), data, 5), -22);
}

TEST(FsWholeFile, AShortWriteIsAFailureAndTheOldFileStays) {
  // A file-size limit stands in for a full disk: the write stops part-way.
  fs_test_dir t;
  const std::string old_file = t.file("big.bin", "calibration before");
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default this signal ends the process when a write passes the limit; ignored, the write
  // itself fails and save_to_file can report it.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered, so it can be raised again without privileges.
  small.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string data(100, 'x');
  int64_t rc = save_to_file(t.at("big.bin"), data.data(), data.size());
  // Restored before the checks, since the limit covers every regular file the process writes, a
  // test log included.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(rc, -5);
  EXPECT_EQ(fs_test_dir::read(old_file), "calibration before");
}

TEST(FsUmount, HandsThePathToTheRunnerAsOneArgument) {
  std::vector<std::vector<std::string>> calls;
  plat::set_runner([&](const std::vector<std::string>& argv, const plat::run_opts_t&) {
    calls.push_back(argv);
    return 0;
  });
  EXPECT_EQ(fs_umount_shell("/run/media/sda1; reboot"), 0);
  EXPECT_EQ(fs_umount_shell(nullptr), -22);
  // The runner holds calls by reference, so it has to be replaced before this test ends.
  plat::set_runner({});
  // One call, not two: the null path was refused before it reached the runner.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"umount", "/run/media/sda1; reboot"}));
}

}  // namespace
}  // namespace test_fs

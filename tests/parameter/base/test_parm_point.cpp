/*
 * Checks the frequency and amplitude point lists and the CSV files they are kept in. The PointList
 * tests work in memory on sorting, the 100-point cap and moving an edited point. The PointFiles
 * tests run under a temporary target root; saving only posts the list to the disk writer, so the
 * save helper waits for parm_store to drain before the file is looked at. The last two tests make
 * the writer fail or hold it back, to see what is left on the disk and what a load returns
 * meanwhile.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "method/file_write.h"
#include "method/logger.h"
#include "parameter/base/parm_point.h"
#include "parameter/base/parm_store.h"
#include "platform/platform.h"
#include "tests/full_card.h"
#include "tests/held_write.h"
#include "ui/language/lg_log.h"
#include "ui/language/lg_pack.h"

namespace test_parm_point {
namespace {

struct pt_want_t {
  double freq;
  float amp;
};

// Copies the points out in link order, so later edits to the list do not change what was taken.
std::vector<pt_want_t> points_of(const mtd_ll_t& ll) {
  std::vector<pt_want_t> v;
  for (void* n = mtd_ll_get_head(&ll); n; n = mtd_ll_get_next(&ll, n)) {
    const auto* p = static_cast<sa_pt_t*>(n);
    v.push_back({p->freq, p->amp});
  }
  return v;
}

void expect_points(const mtd_ll_t& ll, const std::vector<pt_want_t>& want) {
  const auto got = points_of(ll);
  // A failed ASSERT leaves only this helper, not the calling test; here it keeps the loop below
  // from indexing past a shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_DOUBLE_EQ(got[i].freq, want[i].freq) << i;
    EXPECT_FLOAT_EQ(got[i].amp, want[i].amp) << i;
  }
  // The links agree both ways.
  size_t back = 0;
  for (void* n = mtd_ll_get_tail(&ll); n; n = mtd_ll_get_prev(&ll, n)) back++;
  EXPECT_EQ(back, want.size());
}

// A file that cannot be opened reads as an empty string, so the tests check separately whether a
// file exists.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

class PointFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
    char tmpl[] = "/tmp/krax-parm-pt-XXXXXX";
    root_ = mkdtemp(tmpl);
    // The root must be set before plat::path is asked for the folder, since the paths it returns
    // lie under that root.
    plat::set_root(root_ + "/target");
    std::filesystem::create_directories(plat::path(PT_FILE_DIR));
    file_ = plat::path(PT_FILE_DIR) + "/pts.csv";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Posts the list as the program does and waits for the disk writer: the write's result, or 1 when
  // nothing was posted.
  static int save(mtd_ll_t* ll, const std::string& path) {
    std::atomic<int> told{1};
    pt_file_post(ll, path, [&told](int rc) { told = rc; });
    // The callback holds a reference to told, so the writer has to be finished before this
    // function returns.
    EXPECT_TRUE(parm_store::drain());
    return told;
  }

  std::string root_;
  std::string file_;
  // Braces reject a narrowing conversion, hence the cast of sizeof to the 32-bit element size.
  mtd_ll_t ll_{static_cast<uint32_t>(sizeof(sa_pt_t))};
};

TEST(PointList, SortIsAscendingAndStable) {
  mtd_ll_t ll(sizeof(sa_pt_t));
  // The three points at 1e6 carry amplitudes 1, 11 and 12 in the order added, which shows whether
  // the sort keeps equal frequencies in order.
  for (const sa_pt_t& p : {sa_pt_t{3e6, 3}, {1e6, 1}, {2e6, 2}, {1e6, 11}, {5e5, 0.5f}, {1e6, 12}})
    pt_ll_add_tail(&ll, p);
  pt_ll_sort(&ll, 1);
  expect_points(ll, {{5e5, 0.5f}, {1e6, 1}, {1e6, 11}, {1e6, 12}, {2e6, 2}, {3e6, 3}});

  mtd_ll_t one(sizeof(sa_pt_t));
  pt_ll_add_tail(&one, {7, 1});
  pt_ll_sort(&one, 1);
  expect_points(one, {{7, 1}});
  mtd_ll_t none(sizeof(sa_pt_t));
  pt_ll_sort(&none, 1);
  EXPECT_TRUE(mtd_ll_is_empty(&none));
}

TEST(PointList, HundredPointCap) {
  mtd_ll_t ll(sizeof(sa_pt_t));
  for (int i = 0; i < 100; i++) ASSERT_NE(pt_ll_add_tail(&ll, {double(i), 0}), nullptr);
  EXPECT_EQ(pt_ll_add_tail(&ll, {1000, 0}), nullptr);
  EXPECT_EQ(pt_ll_add_next(&ll, static_cast<sa_pt_t*>(mtd_ll_get_head(&ll)), {1000, 0}), nullptr);
  EXPECT_EQ(mtd_ll_get_len(&ll), 100u);
  pt_ll_clear(&ll);
  EXPECT_TRUE(mtd_ll_is_empty(&ll));
  // The list is empty again, so the refusal comes from the null neighbour and not from the cap.
  EXPECT_EQ(pt_ll_add_next(&ll, nullptr, {1, 0}), nullptr);
}

TEST(PointList, IndexCheckAfterEdit) {
  mtd_ll_t ll(sizeof(sa_pt_t));
  auto* first = pt_ll_add_tail(&ll, {1e6, 1});
  pt_ll_add_tail(&ll, {2e6, 2});
  pt_ll_add_tail(&ll, {3e6, 3});

  uint32_t idx = 99;
  // 0.5 MHz is still the lowest frequency, so nothing moves, and the 99 shows that the index is
  // left alone when the result is 0.
  first->freq = 0.5e6;
  EXPECT_EQ(pt_idx_check(&ll, first, &idx), 0);
  EXPECT_EQ(idx, 99u);

  // 2.5 MHz belongs between 2 and 3 MHz: the point is moved, the result is -1 and idx gets its new
  // place, 1.
  first->freq = 2.5e6;
  EXPECT_EQ(pt_idx_check(&ll, first, &idx), -1);
  EXPECT_EQ(idx, 1u);
  expect_points(ll, {{2e6, 2}, {2.5e6, 1}, {3e6, 3}});

  first->freq = 9e6;
  EXPECT_EQ(pt_idx_check(&ll, first, nullptr), -1);
  expect_points(ll, {{2e6, 2}, {3e6, 3}, {9e6, 1}});
  // The node itself is relinked and not copied, so a pointer held to it still names the same point
  // after the move.
  EXPECT_EQ(mtd_ll_get_tail(&ll), first);
}

TEST_F(PointFiles, SaveSortsAndLoadReadsBack) {
  pt_ll_add_tail(&ll_, {3e6, -30});
  pt_ll_add_tail(&ll_, {1e6, -10.5f});
  pt_ll_add_tail(&ll_, {2e6, -20});
  ASSERT_EQ(save(&ll_, file_), 0);
  EXPECT_EQ(read_file(file_),
            "1000000.000000,-10.500000\n"
            "2000000.000000,-20.000000\n"
            "3000000.000000,-30.000000\n");
  expect_points(ll_, {{1e6, -10.5f}, {2e6, -20}, {3e6, -30}});  // the list itself is sorted too
  EXPECT_FALSE(std::filesystem::exists(fs::replaced_file::temp_path(file_)));

  mtd_ll_t back(sizeof(sa_pt_t));
  EXPECT_EQ(pt_file_load(&back, file_), 3);
  expect_points(back, {{1e6, -10.5f}, {2e6, -20}, {3e6, -30}});
}

TEST_F(PointFiles, LoadLineRules) {
  write_file(file_,
             " 3e6 ,\t-3\r\n"     // blanks, tabs and CRLF around the fields
             ",5\n"               // comma first: skipped
             "\n"                 // empty: skipped
             "no comma\n"         // skipped
             "2000000,abc\r\n"    // amplitude that is not a number reads 0
             "1000000.5,-1.25");  // last line without a line feed
  EXPECT_EQ(pt_file_load(&ll_, file_), 3);
  expect_points(ll_, {{1000000.5, -1.25f}, {2e6, 0}, {3e6, -3}});

  // CRLF and LF files give the same points.
  mtd_ll_t lf(sizeof(sa_pt_t)), crlf(sizeof(sa_pt_t));
  write_file(file_, "1,2\n3,4\n");
  ASSERT_EQ(pt_file_load(&lf, file_), 2);
  write_file(file_, "1,2\r\n3,4\r\n");
  ASSERT_EQ(pt_file_load(&crlf, file_), 2);
  expect_points(crlf, {{1, 2}, {3, 4}});
  expect_points(lf, {{1, 2}, {3, 4}});

  // A frequency that is not a finite number is skipped; the others keep their order.
  write_file(file_, "2,0\nnan,0\n1,0\ninf,5\n3,0\n");
  mtd_ll_t odd(sizeof(sa_pt_t));
  EXPECT_EQ(pt_file_load(&odd, file_), 3);
  expect_points(odd, {{1, 0}, {2, 0}, {3, 0}});
}

TEST_F(PointFiles, LoadStopsAtHundredAndAtOverlongLine) {
  std::string text;
  for (int i = 150; i > 0; i--) text += std::to_string(i) + ",1\n";
  write_file(file_, text);
  EXPECT_EQ(pt_file_load(&ll_, file_), 100);
  const auto got = points_of(ll_);
  ASSERT_EQ(got.size(), 100u);
  EXPECT_EQ(got.front().freq, 51);  // the first 100 lines of the file, then sorted
  EXPECT_EQ(got.back().freq, 150);

  mtd_ll_t other(sizeof(sa_pt_t));
  // The overlong second line ends the load: the point before it is kept and 2,2 is not reached.
  write_file(file_, "1,1\n" + std::string(200, '7') + ",1\n2,2\n");
  EXPECT_EQ(pt_file_load(&other, file_), 1);
}

TEST_F(PointFiles, RefusalsAndMissingFile) {
  EXPECT_EQ(pt_file_load(nullptr, file_), -22);
  EXPECT_EQ(pt_file_load(&ll_, std::string()), -22);
  pt_ll_add_tail(&ll_, {5, 5});
  // A missing file gives -17 and leaves the points already in the list.
  EXPECT_EQ(pt_file_load(&ll_, file_ + ".missing"), -17);
  expect_points(ll_, {{5, 5}});
  // The first two saves are refused before posting, so the helper's 1 comes back; the third is
  // posted and the write itself reports -22 for the missing folder.
  EXPECT_EQ(save(nullptr, file_), 1);
  EXPECT_EQ(save(&ll_, std::string()), 1);
  EXPECT_EQ(save(&ll_, root_ + "/no/such/folder/x.csv"), -22);
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(PointFiles, EmptyListRemovesTheFile) {
  write_file(file_, "1,1\n");
  // An empty list is stored as no file at all, so saving it deletes the old one and succeeds even
  // if there was none.
  EXPECT_EQ(save(&ll_, file_), 0);
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_EQ(save(&ll_, file_), 0);  // nothing to remove
}

TEST_F(PointFiles, EqualFrequenciesKeepTheirOrderThroughAFile) {
  pt_ll_add_tail(&ll_, {2, 1});
  pt_ll_add_tail(&ll_, {1, 9});
  pt_ll_add_tail(&ll_, {2, 2});
  // Both the save and the load sort, so the two points at 2 keep their order only if each sort is
  // stable.
  ASSERT_EQ(save(&ll_, file_), 0);
  mtd_ll_t back(sizeof(sa_pt_t));
  ASSERT_EQ(pt_file_load(&back, file_), 3);
  expect_points(back, {{1, 9}, {2, 1}, {2, 2}});
}

TEST_F(PointFiles, NamedFiles) {
  EXPECT_EQ(pt_file_path("corr_emi", 0), root_ + "/target/run/media/mmcblk0p1/app_data/corr_emi_1.csv");
  pt_ll_add_tail(&ll_, {1e6, 1});
  // The index counts from 0 and the file name from 1, so index 2 is limit_sa_3.csv, and index 3
  // below looks for a file that was not saved.
  ASSERT_EQ(save(&ll_, pt_file_path("limit_sa", 2)), 0);
  EXPECT_TRUE(std::filesystem::exists(plat::path(PT_FILE_DIR) + "/limit_sa_3.csv"));
  mtd_ll_t back(sizeof(sa_pt_t));
  EXPECT_EQ(pt_file_load(&back, "limit_sa", 2), 1);
  EXPECT_EQ(pt_file_load(&back, "limit_sa", 3), -17);
}

// A save that cannot write the whole file (here: the file-size limit stops the writes) leaves the old
// file byte for byte and reports -5.
TEST_F(PointFiles, FailedSaveKeepsTheOldFile) {
  for (int i = 0; i < 3; i++) pt_ll_add_tail(&ll_, {double(i), 0});
  ASSERT_EQ(save(&ll_, file_), 0);
  const std::string before = read_file(file_);
  Logger::sys_init();

  pt_ll_clear(&ll_);
  // Each line comes to 29 bytes, as in 1000000000.000000,-50.000000 and its line feed, so the list
  // needs about 2900 bytes against the 256 allowed below.
  for (int i = 0; i < 100; i++) pt_ll_add_tail(&ll_, {1e9 + i, -50});

  int r;
  {
    test_full_card::full_card full(256);
    // The helper drains before it returns, so the write takes place while full is still in force.
    r = save(&ll_, file_);
  }

  EXPECT_EQ(r, -5);
  EXPECT_EQ(read_file(file_), before);
  EXPECT_FALSE(std::filesystem::exists(fs::replaced_file::temp_path(file_)));
  ASSERT_NE(Logger::sys_get_latest(), nullptr);
  EXPECT_STREQ(Logger::sys_get_latest()->cont, lg_get_log_str(LOG_SNP_FAILD)) << "told in the process log";
}

// A list posted while the card holds the writer is read back as it will be written, and a list emptied
// meanwhile reads as no file: a mode change that rebuilds the list's owner meanwhile finds its points.
TEST_F(PointFiles, APostedListIsReadAsItWillBeWritten) {
  // The old file holds one point, which tells a load from the disk apart from a load of the posted
  // list.
  write_file(file_, "1,1\n");
  test_held_write::held_write hold("/pts.csv");
  pt_ll_add_tail(&ll_, {5e6, -5});
  pt_ll_add_tail(&ll_, {4e6, -4});
  pt_file_post(&ll_, file_);
  // Waits until the writer has started on the file, so the load below meets a write under way and
  // not just a queued one.
  ASSERT_TRUE(hold.begun());
  mtd_ll_t back(sizeof(sa_pt_t));
  EXPECT_EQ(pt_file_load(&back, file_), 2);
  expect_points(back, {{4e6, -4}, {5e6, -5}});
  pt_ll_clear(&ll_);
  // The second post takes over from the first for readers: the load reports no file although the
  // disk still has the old one.
  pt_file_post(&ll_, file_);
  mtd_ll_t none(sizeof(sa_pt_t));
  EXPECT_EQ(pt_file_load(&none, file_), -17);
  EXPECT_EQ(read_file(file_), "1,1\n") << "the card has not been written yet";
  hold.release();
  ASSERT_TRUE(parm_store::drain());
  EXPECT_FALSE(std::filesystem::exists(file_));
}

}  // namespace
}  // namespace test_parm_point

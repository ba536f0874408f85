/*
 * Exercises the frequency mask trigger: its choices, its offsets, their folding into the mask
 * points and the storing of masks in files. Settings live in a record the tests own, while the
 * mask points live in lists of the trigger object and reach a later object only through the files.
 * An offset stays pending until it is applied; applying adds it to the points of one mask, stores
 * that mask and sets the offset back to 0. File checks that depend on a file being absent drain
 * the store first.
 */
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_store.h"
#include "parameter/rtsa/parm_rtsa_trigger.h"
#include "tests/parameter/rtsa/rtsa_fixture.h"
#include "tests/python3_run.h"

namespace test_parm_rtsa_trigger {
namespace {

class FmtMask : public rtsa_test::Root {
 protected:
  void SetUp() override {
    Root::SetUp();
    rec_ = parm_rtsa_trigger_t{};
  }
  std::unique_ptr<parm_rtsa_trigger> make() { return std::make_unique<parm_rtsa_trigger>(&rec_); }
  // An ASSERT leaves only the function it stands in, so a failed add is reported but the calling
  // test goes on.
  static void add(mtd_ll_t* ll, double f, float a) { ASSERT_NE(pt_ll_add_tail(ll, sa_pt_t{f, a}), nullptr); }
  static std::string file(uint32_t i) { return pt_file_path("FMT_rtsa", i); }
  // The rows of a mask file as python3's csv module reads them, one "freq;amp" per line.
  static std::string csv_rows(const std::string& path) {
    std::string out;
    // Reading the file with a separate csv parser checks the format itself, not just that the
    // program can read back its own output.
    int st = test_python3::run({"-c",
                                "import csv,sys\nfor r in csv.reader(open(sys.argv[1])): "
                                "print('%g;%g' % (float(r[0]), float(r[1])))",
                                path},
                               &out);
    // The failure text is returned in place of the rows, so the caller's comparison fails and
    // shows the reason.
    return st == 0 ? out : "python3 failed: " + out;
  }

  parm_rtsa_trigger_t rec_{};
};

TEST_F(FmtMask, ChoicesClampToTheirLastValueAndRequestAnUpdate) {
  auto t = make();
  const uint64_t before = parm_base::get_update_flag();
  t->set_trig_criteria(9);
  t->set_fmt_type(3);
  t->set_trig_mask(200);
  EXPECT_EQ(rec_.trig_criteria, FMT_CRIT_LEAVE_ENTER);
  EXPECT_EQ(rec_.fmt_type, FMT_MASK_BOTH);
  EXPECT_EQ(rec_.trig_mask, FMT_MASK_BOTH);
  // Each of the three setters asks for one update, even though its value was clamped.
  EXPECT_EQ(parm_base::get_update_flag(), before + 3);
  // The getter hands out the address of the field in the record, not a copy.
  EXPECT_EQ(t->get_FMT_type(), &rec_.fmt_type);
}

TEST_F(FmtMask, OffsetsClampAndOnlyTheSelectedMaskShowsItsEntry) {
  auto t = make();
  std::string out;
  // -1 addresses the selected mask, which is 0 in a new object. The frequency offset is limited to
  // 1e11 Hz either way.
  EXPECT_EQ(t->FMT_set_x_ofs(2e11, &out, -1), -169);
  EXPECT_EQ(t->get_FMT_x_ofs(), 1e11);
  EXPECT_EQ(out, parm_base::freq_to_str(1e11, 4, 8));
  EXPECT_EQ(t->get_FMT_x_ofs_str(), out);

  // An entry for mask 1 while mask 0 is shown is kept but not shown until mask 1 is selected.
  const std::string shown = t->get_FMT_y_ofs_str();
  out = "untouched";
  EXPECT_EQ(t->FMT_set_y_ofs(5, &out, 1), 0);
  // The value getter takes no mask and already returns the 5; only the text waits for the
  // selection.
  EXPECT_EQ(t->get_FMT_y_ofs(), 5.0f);
  EXPECT_EQ(t->get_FMT_y_ofs_str(), shown);
  EXPECT_EQ(out, "untouched");
  // There are masks 0 and 1 only, so asking for 2 leaves 0 selected.
  t->FMT_select(2);
  EXPECT_EQ(t->get_FMT_idx(), 0);
  EXPECT_EQ(t->get_FMT_y_ofs_str(), shown);
  t->FMT_select(1);
  EXPECT_EQ(t->get_FMT_y_ofs_str(), parm_base::log_to_str(5, "dB", 2));

  EXPECT_EQ(t->FMT_set_y_ofs(-250, &out, -1), -169);
  EXPECT_EQ(t->get_FMT_y_ofs(), -200.0f);
  EXPECT_EQ(out, t->get_FMT_y_ofs_str());

  // Not a number: refused, nothing changes; infinities clamp.
  EXPECT_EQ(t->FMT_set_x_ofs(std::nan(""), &out, -1), -22);
  EXPECT_EQ(t->FMT_set_y_ofs(std::nan(""), &out, -1), -22);
  EXPECT_EQ(t->get_FMT_x_ofs(), 1e11);
  EXPECT_EQ(t->get_FMT_y_ofs(), -200.0f);
  EXPECT_EQ(t->FMT_set_x_ofs(-std::numeric_limits<double>::infinity(), nullptr, -1), -169);
  EXPECT_EQ(t->get_FMT_x_ofs(), -1e11);
}

TEST_F(FmtMask, KnobStepsTheAmplitudeOffsetByTenOrOneDecibel) {
  auto t = make();
  // The rows build on each other: 0 + 10 + 1 - 1 - 10 returns to 0, and key 5, which is no step
  // key, leaves it there and still returns 0.
  const struct {
    uint32_t key;
    float want;
  } steps[] = {{PARM_KEY_UP, 10}, {PARM_KEY_RIGHT, 11}, {PARM_KEY_LEFT, 10}, {PARM_KEY_DOWN, 0}, {5, 0}};
  for (const auto& s : steps) {
    EXPECT_EQ(parm_rtsa_trigger::FMT_set_y_ofs_dirkey(t.get(), s.key), 0);
    EXPECT_EQ(t->get_FMT_y_ofs(), s.want) << s.key;
  }
  // The frequency offset steps by a tenth of the span.
  parm_freq_t f{};
  f.start = 10e6;
  f.stop = 20e6;
  // The key handler is not given an axis; it takes the span from the one built here, 20 - 10 = 10
  // MHz, so a step is 1 MHz.
  parm_freq axis(&f);
  EXPECT_EQ(parm_rtsa_trigger::FMT_set_x_ofs_dirkey(t.get(), PARM_KEY_UP), 0);
  EXPECT_DOUBLE_EQ(t->get_FMT_x_ofs(), 1e6);
}

TEST_F(FmtMask, ApplyingFoldsTheOffsetsInClampedSortedAndStored) {
  auto t = make();
  // The points go in with the higher frequency first, so the stored order shows the sorting. This
  // one passes both limits: 99.5e9 + 1e9 is held at 1e11 and -180 - 50 at -200.
  add(&t->FMT_pt_ll[0], 99.5e9, -180);
  add(&t->FMT_pt_ll[0], 1e6, -20);
  add(&t->FMT_pt_ll[1], 2e6, -30);
  ASSERT_EQ(t->FMT_set_x_ofs(1e9, nullptr, -1), 0);
  ASSERT_EQ(t->FMT_set_y_ofs(-50, nullptr, -1), 0);
  t->FMT_apply_ofs(-1);

  EXPECT_EQ(t->get_FMT_x_ofs(), 0);
  EXPECT_EQ(t->get_FMT_y_ofs(), 0);
  EXPECT_EQ(t->get_FMT_x_ofs_str(), parm_base::freq_to_str(0, 4, 8));
  EXPECT_EQ(t->get_FMT_y_ofs_str(), parm_base::log_to_str(0, "dB", 2));
  EXPECT_EQ(csv_rows(file(0)), "1.001e+09;-70\n1e+11;-200\n");
  // Once the store is drained, a missing file for mask 1 means that it was not written, rather
  // than still waiting.
  ASSERT_TRUE(parm_store::drain());
  EXPECT_FALSE(std::filesystem::exists(file(1)));

  // A new object finds both masks where they were stored, mask 0 selected, no offsets pending.
  ASSERT_EQ(t->FMT_set_y_ofs(3, nullptr, -1), 0);
  // The offset was entered with mask 0 selected, yet it is folded into mask 1, as both share one
  // pending value: -30 + 3 = -27.
  t->FMT_apply_ofs(1);
  t.reset();
  auto u = make();
  EXPECT_EQ(u->get_FMT_idx(), 0);
  EXPECT_EQ(u->get_FMT_y_ofs(), 0);
  EXPECT_EQ(mtd_ll_get_len(&u->FMT_pt_ll[0]), 2u);
  ASSERT_EQ(mtd_ll_get_len(&u->FMT_pt_ll[1]), 1u);
  EXPECT_EQ(static_cast<sa_pt_t*>(mtd_ll_get_head(&u->FMT_pt_ll[1]))->amp, -27.0f);
}

TEST_F(FmtMask, AnEmptyMaskOnlyClearsTheOffsetsAndRemovesItsFile) {
  auto t = make();
  // Mask 1 is stored with a point first, so that there is a file whose removal can be seen.
  add(&t->FMT_pt_ll[1], 5e6, -10);
  t->FMT_apply_ofs(1);
  ASSERT_TRUE(parm_store::drain());
  ASSERT_TRUE(std::filesystem::exists(file(1)));
  pt_ll_clear(&t->FMT_pt_ll[1]);
  ASSERT_EQ(t->FMT_set_x_ofs(1e6, nullptr, 1), 0);
  t->FMT_apply_ofs(1);
  ASSERT_TRUE(parm_store::drain());
  EXPECT_FALSE(std::filesystem::exists(file(1)));
  EXPECT_EQ(t->get_FMT_x_ofs(), 0);
  EXPECT_TRUE(mtd_ll_is_empty(&t->FMT_pt_ll[1]));
}

TEST_F(FmtMask, TheMaskLevelIsInterpolatedBetweenTwoPoints) {
  const sa_pt_t prev{1e6, -20}, curr{3e6, -40};
  // The later point is passed first. 2 MHz lies halfway between the two, giving -30, and at the
  // earlier point's own frequency its level comes back exactly.
  EXPECT_DOUBLE_EQ(parm_rtsa_trigger::get_FMT_ampt(&curr, &prev, 2e6), -30);
  EXPECT_DOUBLE_EQ(parm_rtsa_trigger::get_FMT_ampt(&curr, &prev, 1e6), -20);
}

}  // namespace
}  // namespace test_parm_rtsa_trigger

/*
 * Drives parm_rtsa_meas over a record of its own, zeroed and defaulted before each test, and
 * compares the stored fields, the returned code and the text written back. A value entered by a
 * setter, a static keypad twin or a knob handler ends in the record; the spectrogram line also
 * goes to the engine as a message. That message waits in a queue, so a test reads it before making
 * the next line entry. Code 0 means taken, -169 brought to a limit, -22 refused with nothing
 * stored.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/rtsa/parm_rtsa_meas.h"
#include "tests/parameter/rtsa/rtsa_fixture.h"

namespace test_parm_rtsa_meas {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

class RtsaMeas : public rtsa_test::Root {
 protected:
  void SetUp() override {
    Root::SetUp();
    std::memset(&rec_, 0, sizeof rec_);
    parm_rtsa_meas::default_variable(&rec_, 0, 6, 6);
    meas_ = std::make_unique<parm_rtsa_meas>(&rec_);
  }
  void TearDown() override {
    // Dropped while the queues and the folder are still there, since Root::TearDown clears the one
    // and removes the other.
    meas_.reset();
    Root::TearDown();
  }
  // The line index the last message 24 carried; -1 without one.
  static int64_t sent_line() {
    // Takes the message off the queue, so a second call without a new entry gives -1. The int64_t
    // result keeps -1 apart from any uint32_t index.
    const auto d = next_msg(SYNC_MSG_RTSA_SPECTRO);
    if (d.size() != 4) return -1;
    uint32_t v = 0;
    std::memcpy(&v, d.data(), 4);
    return v;
  }

  parm_rtsa_meas_t rec_{};
  std::unique_ptr<parm_rtsa_meas> meas_;
};

TEST_F(RtsaMeas, DefaultsAndTheRecordCheck) {
  const parm_meas_density_t& d = rec_.density;
  EXPECT_FLOAT_EQ(d.persist, 0.032f);
  EXPECT_FLOAT_EQ(d.high_hue, 100);
  EXPECT_FLOAT_EQ(d.hue_nonlinear, 75);
  EXPECT_FLOAT_EQ(rec_.spectrogram.ref_hue, 100);
  EXPECT_EQ(rec_.spectrogram.ref_hue_pos, 100);
  EXPECT_EQ(rec_.base.limit_num, 6);

  // A damaged record is brought back within its bounds.
  parm_rtsa_meas_t bad = rec_;
  bad.density.persist = 50;
  bad.density.high_hue = 0;
  bad.density.low_hue = 20;
  bad.density.palettes = 9;
  bad.density.hue_nonlinear = -300;
  bad.spectrogram.ref_hue = 400;
  bad.spectrogram.ref_hue_pos = 9;
  bad.spectrogram.bottom_hue_pos = 50;
  bad.spectrogram.trace_idx = 8192;
  // The lower value is fitted under the corrected upper one: high hue 0 becomes 0.1, leaving 0 for
  // low hue, and reference position 9 becomes 10, leaving 0 for the bottom. A line index of 8192,
  // one past the last, goes back to 0, not to 8191.
  parm_rtsa_meas::variable_check(&bad);
  EXPECT_FLOAT_EQ(bad.density.persist, 10);
  EXPECT_FLOAT_EQ(bad.density.high_hue, 0.1f);
  EXPECT_NEAR(bad.density.low_hue, 0, 1e-6);
  EXPECT_EQ(bad.density.palettes, 4);
  EXPECT_FLOAT_EQ(bad.density.hue_nonlinear, -100);
  EXPECT_FLOAT_EQ(bad.spectrogram.ref_hue, 359.9f);
  EXPECT_EQ(bad.spectrogram.ref_hue_pos, 10);
  EXPECT_EQ(bad.spectrogram.bottom_hue_pos, 0);
  EXPECT_EQ(bad.spectrogram.trace_idx, 0u);
  parm_rtsa_meas::variable_check(nullptr);
}

TEST_F(RtsaMeas, SpectrogramLineIsClampedStoredAndSentToTheEngine) {
  // Lines are numbered from 1 and stored from 0, so 77 becomes index 76 and 8193 ends at 8191. A
  // clamped entry is sent to the engine too, while the text is written just when the entry was
  // clamped.
  const struct {
    uint32_t n;
    uint32_t idx;
    int ret;
  } cases[] = {{0, 0, -169}, {8192, 8191, 0}, {8193, 8191, -169}, {1, 0, 0}, {77, 76, 0}};
  for (const auto& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(meas_->set_spectrogram_trace(c.n, &out), c.ret) << c.n;
    EXPECT_EQ(rec_.spectrogram.trace_idx, c.idx) << c.n;
    EXPECT_EQ(sent_line(), c.idx) << c.n;
    EXPECT_EQ(out, c.ret ? meas_->get_spectrogram_trace_str() : "untouched") << c.n;
  }
  // The keypad twin truncates; infinities clamp, not a number is refused without a message.
  EXPECT_EQ(parm_rtsa_meas::set_spectrogram_trace(meas_.get(), 12.9, nullptr), 0);
  EXPECT_EQ(sent_line(), 11);
  EXPECT_EQ(parm_rtsa_meas::set_spectrogram_trace(meas_.get(), inf, nullptr), -169);
  EXPECT_EQ(sent_line(), 8191);
  EXPECT_EQ(parm_rtsa_meas::set_spectrogram_trace(meas_.get(), std::nan(""), nullptr), -22);
  // The earlier messages have been read, so an empty queue proves that the refused entry sent
  // none.
  EXPECT_TRUE(no_msg(SYNC_MSG_RTSA_SPECTRO));
  EXPECT_EQ(rec_.spectrogram.trace_idx, 8191u);
}

TEST_F(RtsaMeas, TheLineIsShownByNumberOrByItsTime) {
  parm_sw_t sw{};
  sw.points = 900;
  sw.man_swt = 0.032;
  // meas_ is never handed this object, yet its time text needs a sweep time, so the sweep is set
  // up before the text is asked for. Index 9 is the tenth line: 10 x 32 ms = 0.32 s.
  parm_sweep sweep(&sw);
  sweep.set_fact_sw_time(0.032);
  rec_.spectrogram.trace_idx = 9;
  EXPECT_TRUE(meas_->set_spectrogram_trace_unit(true));
  EXPECT_EQ(meas_->get_spectrogram_trace_str(), "10");
  EXPECT_FALSE(meas_->set_spectrogram_trace_unit(false));
  EXPECT_EQ(meas_->get_spectrogram_trace_str(), parm_base::time_to_str(0.32, 3));
}

TEST_F(RtsaMeas, HuePositionsKeepTheirBoundsAndGap) {
  std::string out;
  rec_.spectrogram.ref_hue_pos = 50;
  // A bottom entry is held at least 10 below the reference: 45 under 50 becomes 40, and 40 itself
  // is then taken as it stands.
  EXPECT_EQ(meas_->set_spectrogram_bottom_hue_pos(45, &out), -169);
  EXPECT_EQ(rec_.spectrogram.bottom_hue_pos, 40);
  EXPECT_EQ(out, "40");
  EXPECT_EQ(meas_->set_spectrogram_bottom_hue_pos(40, &out), 0);
  EXPECT_EQ(meas_->set_spectrogram_ref_hue_pos(5, &out), -169);
  EXPECT_EQ(rec_.spectrogram.ref_hue_pos, 10);
  EXPECT_EQ(rec_.spectrogram.bottom_hue_pos, 40);  // left for the next entry to fit
  EXPECT_EQ(meas_->set_spectrogram_ref_hue_pos(101, &out), -169);
  EXPECT_EQ(rec_.spectrogram.ref_hue_pos, 100);
  // The keypad twins truncate after clamping the entry to a byte.
  EXPECT_EQ(parm_rtsa_meas::set_spectrogram_ref_hue_pos(meas_.get(), 300, &out), -169);
  EXPECT_EQ(rec_.spectrogram.ref_hue_pos, 100);
  // Minus infinity becomes byte 0, which is in range and returns 0, whereas 300 became 255, still
  // above 100, and returned -169.
  EXPECT_EQ(parm_rtsa_meas::set_spectrogram_bottom_hue_pos(meas_.get(), -inf, &out), 0);
  EXPECT_EQ(rec_.spectrogram.bottom_hue_pos, 0);
  EXPECT_EQ(parm_rtsa_meas::set_spectrogram_ref_hue_pos(meas_.get(), 55.9, &out), 0);
  EXPECT_EQ(rec_.spectrogram.ref_hue_pos, 55);
  // The knob: up and left lower, down and right raise.
  EXPECT_EQ(parm_rtsa_meas::OnKey_spectrogram_ref_hue_pos(meas_.get(), PARM_KEY_UP), 0);
  EXPECT_EQ(rec_.spectrogram.ref_hue_pos, 54);
  EXPECT_EQ(parm_rtsa_meas::OnKey_spectrogram_ref_hue_pos(meas_.get(), PARM_KEY_RIGHT), 0);
  EXPECT_EQ(rec_.spectrogram.ref_hue_pos, 55);
  EXPECT_EQ(parm_rtsa_meas::OnKey_spectrogram_ref_hue(meas_.get(), PARM_KEY_DOWN), 0);
  EXPECT_FLOAT_EQ(rec_.spectrogram.ref_hue, 101);
  rec_.spectrogram.trace_idx = 4;
  EXPECT_EQ(parm_rtsa_meas::OnKey_spectrogram_trace_idx(meas_.get(), PARM_KEY_UP), 0);
  EXPECT_EQ(rec_.spectrogram.trace_idx, 3u);
  EXPECT_EQ(sent_line(), 3);
}

TEST_F(RtsaMeas, DensitySettersClampStoreAndRefuseNotANumber) {
  std::string out;
  rec_.density.high_hue = 30;
  rec_.density.low_hue = 20;
  // The entry itself is taken, hence 0, though it pushes the low hue from 20 to 9.9, 0.1 below the
  // new high.
  EXPECT_EQ(meas_->set_density_high_hue(10, &out), 0);
  EXPECT_FLOAT_EQ(rec_.density.high_hue, 10);
  EXPECT_FLOAT_EQ(rec_.density.low_hue, 9.9f);
  EXPECT_EQ(meas_->set_density_low_hue(-1, &out), -169);
  EXPECT_FLOAT_EQ(rec_.density.low_hue, 0);
  EXPECT_EQ(out, meas_->get_density_low_hue_str());

  // Each of the three persistence entries below raises this count by one, though all three are out
  // of range and clamped.
  const uint64_t updates = parm_base::get_update_flag();
  EXPECT_EQ(meas_->set_density_persistence(0.01, &out), -169);
  EXPECT_FLOAT_EQ(rec_.density.persist, 0.032f);
  EXPECT_EQ(out, parm_base::time_to_str(0.032f, 3));
  EXPECT_EQ(meas_->set_density_persistence(20, &out), -169);
  EXPECT_FLOAT_EQ(rec_.density.persist, 10);
  EXPECT_EQ(meas_->set_density_persistence(inf, &out), -169);
  EXPECT_EQ(parm_base::get_update_flag(), updates + 3);
  EXPECT_EQ(meas_->set_density_hue_nonlinear(-250, &out), -169);
  EXPECT_FLOAT_EQ(rec_.density.hue_nonlinear, -100);
  meas_->set_density_hue_palettes_select(7);
  EXPECT_EQ(rec_.density.palettes, 4);

  // Every setter refuses a value that is not a number and leaves the record byte for byte.
  const parm_rtsa_meas_t before = rec_;
  const float nan = std::nanf("");
  EXPECT_EQ(meas_->set_density_persistence(nan, &out), -22);
  EXPECT_EQ(meas_->set_density_high_hue(nan, &out), -22);
  EXPECT_EQ(meas_->set_density_low_hue(nan, &out), -22);
  EXPECT_EQ(meas_->set_density_hue_nonlinear(nan, &out), -22);
  EXPECT_EQ(meas_->set_spectrogram_ref_hue(nan, &out), -22);
  // The entry has to be refused before the twin truncates it, as an integer cannot hold not a
  // number.
  EXPECT_EQ(parm_rtsa_meas::set_spectrogram_ref_hue_pos(meas_.get(), nan, &out), -22);
  EXPECT_EQ(parm_rtsa_meas::set_spectrogram_bottom_hue_pos(meas_.get(), nan, &out), -22);
  EXPECT_EQ(std::memcmp(&before, &rec_, sizeof rec_), 0);
}

TEST_F(RtsaMeas, HueKnobStepsATenthAtOrBelowOnePercent) {
  const struct {
    float from;
    uint32_t key;
    float want;
  } cases[] = {{1.0f, PARM_KEY_RIGHT, 1.1f}, {1.5f, PARM_KEY_RIGHT, 2.5f}, {0.5f, PARM_KEY_LEFT, 0.4f},
               {50, PARM_KEY_UP, 55},        {50, PARM_KEY_DOWN, 45},      {50, 3, 49}};
  // The value before the step decides its size: 1.0 goes to 1.1 but 1.5 to 2.5. From 50, up and
  // down move by 5, and up raises here while it lowers the spectrogram reference position.
  for (const auto& c : cases) {
    rec_.density.high_hue = c.from;
    rec_.density.low_hue = 0;
    EXPECT_EQ(parm_rtsa_meas::OnKey_density_highest_hue_dirkey(meas_.get(), c.key), 0);
    EXPECT_FLOAT_EQ(rec_.density.high_hue, c.want) << c.from << " key " << c.key;
  }
  rec_.density.high_hue = 100;
  rec_.density.low_hue = 0.5f;
  EXPECT_EQ(parm_rtsa_meas::OnKey_density_lowest_hue_dirkey(meas_.get(), PARM_KEY_LEFT), 0);
  EXPECT_FLOAT_EQ(rec_.density.low_hue, 0.4f);
}

}  // namespace
}  // namespace test_parm_rtsa_meas

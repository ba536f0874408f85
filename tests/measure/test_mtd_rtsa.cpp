// The real-time engine's density persistence and spectrogram line choice, on hand-made frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "measure/mtd_rtsa.h"

namespace test_mtd_rtsa {
namespace {

TEST(RtsaPersistence, FramesFromPersistenceAndAcquisitionTime) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    double persist, acq;
    uint32_t frames;
  } rows[] = {
      {1.0, 0.01, 100},   // the usual case
      {0.005, 0.01, 1},   // shorter than one acquisition: still one frame
      {0.032, 0.01, 3},   // rounded
      {0.035, 0.01, 4},
      {10.0, 0.001, 500},  // the histogram ring's length
      {1.0, 0.0, 500},     // a zero acquisition time from an old record
      {nan, 0.01, 1},
  };
  for (const row& r : rows)
    EXPECT_EQ(mtd_rtsa::persist_frames(r.persist, r.acq), r.frames) << r.persist << " s / " << r.acq << " s";
}

class RtsaDensity : public testing::Test {
 protected:
  void SetUp() override {
    f.reset(new fpga_rtsa_frame_t());
    f->density.height = RT_DENSITY_HEIGHT;
    f->density.points = RT_POINTS;
  }
  // Puts the next histogram into the slot the step reads: `hits` at cell c out of `spectra`.
  void step(uint32_t c, uint16_t hits, uint32_t spectra = 16) {
    density_fpga_t& h = f->tmp_density[f->density_index];
    h = density_fpga_t{};
    h.fft_num = spectra;
    h.density_buf[c] = hits;
    mtd_rtsa::density_step(f.get());
  }
  std::unique_ptr<fpga_rtsa_frame_t> f;
};

TEST_F(RtsaDensity, AHitFadesAfterThePersistenceFrames) {
  const uint32_t cell = 57 * RT_POINTS + 421, other = 3;
  for (uint32_t n : {1u, 3u, 100u}) {
    SetUp();
    f->density.aftercountmax = n;
    step(cell, 4);
    EXPECT_FLOAT_EQ(f->density.data[cell], 0.25f);
    for (uint32_t k = 1; k < n; ++k) {
      step(other, 0);
      ASSERT_FLOAT_EQ(f->density.data[cell], 0.25f) << "persistence " << n << ", frame " << k;
    }
    step(other, 0);
    EXPECT_EQ(f->density.data[cell], 0.0f) << "persistence " << n;
    EXPECT_EQ(f->density.aftercount[cell], 0u);
  }
}

TEST_F(RtsaDensity, ANewHitRestartsThePersistence) {
  const uint32_t cell = 10;
  f->density.aftercountmax = 3;
  step(cell, 16);
  step(cell + 1, 1);
  step(cell, 8);  // hit again: the value follows and the count starts over
  EXPECT_FLOAT_EQ(f->density.data[cell], 0.5f);
  step(cell + 1, 1);
  step(cell + 1, 1);
  EXPECT_FLOAT_EQ(f->density.data[cell], 0.5f);
  step(cell + 1, 1);
  EXPECT_EQ(f->density.data[cell], 0.0f);
}

TEST_F(RtsaDensity, InfinitePersistenceNeverFadesAndTheRingWraps) {
  const uint32_t cell = RT_DENSITY_CELLS - 1;
  f->persist_inf = true;
  f->density.aftercountmax = 1;
  step(cell, 2);
  for (uint32_t k = 0; k < RT_TMP_DENSITY_NUM + 20; ++k) step(0, 0);
  EXPECT_FLOAT_EQ(f->density.data[cell], 0.125f);
  EXPECT_EQ(f->density_index, 21u);  // 521 steps over a ring of 500
}

TEST_F(RtsaDensity, AHistogramWithoutASpectrumCountGivesNoInfiniteValue) {
  f->density.aftercountmax = 1;
  step(5, 3, 0);
  EXPECT_TRUE(std::isfinite(f->density.data[5]));
  EXPECT_LE(f->density.data[5], 3.0f);
}

TEST(RtsaSpectrogram, TheSelectedLineCountsBackFromTheNewest) {
  struct row {
    uint32_t update, cur, line;
  } rows[] = {
      {100, 0, 100}, {100, 10, 90}, {5, 10, RT_SPECTROGRAM_LINES - 5}, {8191, 8191, 0}, {0, 0, 0},
  };
  auto sg = std::make_unique<spemon_buff_t>();
  for (const row& r : rows) {
    sg->updateidx = r.update;
    sg->curidx = r.cur;
    EXPECT_EQ(mtd_rtsa::spectrogram_line(*sg), r.line) << r.update << " - " << r.cur;
  }
}

}  // namespace
}  // namespace test_mtd_rtsa

// The calibration files shipped in assets/ for the simulated instrument: every file reads without a
// warning and the whole set corrects nothing, whatever the board, setting and temperature.
#include "hardware/cal_file.h"
#include "tests/hardware/test_cal_fixture.h"

namespace test_cal_assets {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::filesystem::path assets_dir() {
  return std::filesystem::path(KRAX_ASSETS);
}

// Reports a fixed board code, so the same checks can run once per board.
struct board_t : cal_rf_board {
  uint16_t code;
  explicit board_t(uint16_t c) : code(c) {}
  uint16_t rf_board_code() const override { return code; }
};

}  // namespace

TEST_F(CalTest, ShippedCalibrationIsFlat) {
  ASSERT_TRUE(std::filesystem::is_directory(assets_dir())) << assets_dir();
  // Without overwrite_existing the copy would throw on a file that is already there.
  std::filesystem::copy(
      assets_dir() / "run", plat::path("/run"),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy(
      assets_dir() / "home", plat::path("/home"),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);

  for (uint16_t code : {7436, 7484}) {
    SCOPED_TRACE(code);
    const board_t board(code);
    // The capture spans the construction in make(), so a warning printed while the files are read
    // fails the test.
    testing::internal::CaptureStderr();
    auto cal = make(&board);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), Not(HasSubstr("[WAR]")));
    EXPECT_EQ(cal->get_calData().data.size(), 2u);
    EXPECT_EQ(cal->get_temp_comp(false).data.size(), 2u);
    EXPECT_EQ(cal->get_temp_comp(true).data.size(), 2u);
    EXPECT_FALSE(cal->get_TG_cal().empty());
    const auto coe = cal->get_IF_BAND_coe();
    EXPECT_TRUE(coe.update);
    EXPECT_THAT(coe.data, ElementsAre(1.f));

    // The start-up self-calibrations find their files and take them.
    std::vector<CCalFile::IF_band_table_t> bands = {{1, 5.413e9, 5.383e9, 2e6, std::vector<float>(30, 9.f)}};
    // The table starts filled with 9, so the zeros expected below can only come from the file.
    cal->set_IF_band_table(&bands);
    ASSERT_EQ(cal->load_RF_IF1_band_cal_from_file(man("RF_BAND.cal").c_str()), 0);
    EXPECT_THAT(bands[0].table, Each(0.f));
    EXPECT_DOUBLE_EQ(bands[0].IF_freq, 5.413e9);
    // The table is local to this pass of the loop, so it is detached before the later calls on
    // cal.
    cal->set_IF_band_table(nullptr);
    ASSERT_EQ(cal->load_RF_IF_gain_cal_from_file(man("IF_GAIN.cal").c_str()), 0);
    // A flat gain file maps each gain setting to itself: -4 gives -4 and 20 gives 20.
    for (int g = -4; g <= 20; ++g) EXPECT_FLOAT_EQ(cal->get_IF_gain_cal_data(g), static_cast<float>(g));

    // The edges lie inside or at the end of the 9 kHz to 8.4 GHz sweep below, so a step between
    // bands would show up in its output. The offsets are worked out after the bands are set.
    cal->set_rf_parts({3.6e9, 7.5e9, 8.4e9});
    cal->update_cal_rfpart();
    cal->init_parts_offset();
    // Below, at and above the 25 degree reference, so both the cold and the hot compensation are
    // exercised.
    for (double temp : {-10.0, 25.0, 60.0}) {
      set_board_temp(temp);
      for (uint8_t att : {0, 10, 30, 50}) {
        for (bool pre : {false, true}) {
          // A width of -1 corrects point by point; 10 MHz corrects in FFT segments.
          for (double bw : {-1.0, 10e6}) {
            // Filled with -1, so a point left unwritten fails the check for zeros.
            std::vector<float> out(801, -1.f);
            const int32_t gain = cal->refresh_cal_data(9000, 8400000000, 801, att, pre, out.data(), 801, bw);
            EXPECT_THAT(out, Each(0.f));
            EXPECT_EQ(gain, 7);  // a start below 10 MHz: ceil(10 - 0) - 3
          }
        }
      }
    }
    float tg[64];
    uint32_t max_points = 64;
    cal->refresh_TG_cal_data(100000, 1e6, 1001, max_points, tg);
    // tg is not initialised, so only the first max_points values, as that count stands after the
    // call, are compared.
    EXPECT_THAT(std::vector<float>(tg, tg + max_points), Each(0.f));
  }
}

}  // namespace test_cal_assets

// Sweep amplitude correction: channel table over the sweep grid (swept, zero span, FFT segments), band
// steps, temperature compensation and the IF gain choice.
#include "hardware/cal_file.h"
#include "tests/hardware/test_cal_fixture.h"

namespace test_cal_correct {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::HasSubstr;
using ::testing::Pointwise;

namespace {

// A channel file of one preamplifier-off table at attenuation 0, calibrated at 25 deg C.
std::string channel(const std::string& points) {
  return "[TEMP:25]\r\n[ATT:0]\r\n[AMP:0]\r\n" + points + "[ATT:END]\r\n";
}

std::vector<float> sweep(CCalFile& cal, int64_t start, int64_t stop, uint32_t n, double bw,
                         int32_t* gain = nullptr, bool pre = false) {
  std::vector<float> out(n, -99.f);
  const int32_t g = cal.refresh_cal_data(start, stop, n, 0, pre, out.data(), n, bw);
  if (gain) *gain = g;
  return out;
}

}  // namespace

TEST_F(CalTest, SweptCorrectionBelowWithinAndAboveTheTable) {
  write(man("calfile.cal"), channel("[100000000:1][200000000:3]"));
  auto cal = make();
  // 0, 100, 200, 300 MHz: below the first point its value, above the last the last value.
  EXPECT_THAT(sweep(*cal, 0, 300000000, 4, -1), ElementsAre(1, 1, 3, 3));
  EXPECT_THAT(sweep(*cal, 100000000, 200000000, 5, -1), ElementsAre(1, 1.5f, 2, 2.5f, 3));
  // A one-point table gives its value everywhere.
  write(man("calfile.cal"), channel("[150000000:-2]"));
  auto one = make();
  EXPECT_THAT(sweep(*one, 0, 3000000000, 7, -1), Each(-2.f));
  EXPECT_THAT(sweep(*one, 2000000000, 2000000000, 3, -1), Each(-2.f));
}

TEST_F(CalTest, SweptCorrectionAddsBandStepsFromTheStartBand) {
  write(man("calfile.cal"), channel("[100000000:1][200000000:3][300000000:4][400000000:6]"));
  auto cal = make();
  cal->set_rf_parts({150e6, 250e6, 1e9});
  cal->update_cal_rfpart();
  cal->init_parts_offset();
  EXPECT_THAT(cal->get_all_parts_offset(0, false), ElementsAre(0.f, -2.f, -1.f));
  // Across each band edge the jump is taken out, so the sweep stays continuous from its start band.
  EXPECT_THAT(sweep(*cal, 150000000, 400000000, 6, -1), ElementsAre(3, 3, 3, 3, 4, 5));
}

TEST_F(CalTest, ZeroSpanAcrossABandBoundary) {
  write(man("calfile.cal"), channel("[100000000:1][200000000:3]"));
  auto cal = make();
  EXPECT_THAT(sweep(*cal, 150000000, 150000000, 3, -1), Each(2.f));  // one band: interpolated
  cal->set_rf_parts({150e6, 1e9});
  cal->update_cal_rfpart();
  cal->init_parts_offset();
  struct case_t {
    int64_t f;
    float v;
  };
  for (const case_t c :
       {case_t{50000000, 1}, {100000000, 1}, {100000001, 3}, {150000000, 3}, {250000000, 3}}) {
    SCOPED_TRACE(c.f);
    EXPECT_THAT(sweep(*cal, c.f, c.f, 2, 10e6), Each(c.v));
  }
}

TEST_F(CalTest, FftSegmentsTakeTheirCentreValue) {
  // 0.1 dB per MHz from 1000 MHz.
  write(man("calfile.cal"), channel("[1000000000:0][1100000000:10]"));
  auto cal = make();
  // A span narrower than the segment: one segment centred in the span.
  EXPECT_THAT(sweep(*cal, 1000000000, 1005000000, 6, 10e6), Each(FloatNear(0.25f, 1e-5)));

  // 50 MHz in segments of 10 MHz centred at +5, +15, ... +45 MHz; a point on an edge is in the lower one.
  const auto out = sweep(*cal, 1000000000, 1050000000, 51, 10e6);
  std::vector<float> expect;
  for (int i = 0; i <= 50; ++i) expect.push_back(0.5f + (i == 0 ? 0 : (i - 1) / 10));
  EXPECT_THAT(out, Pointwise(FloatNear(1e-5), expect));

  // A stop below 100 MHz is always corrected point by point.
  write(man("calfile.cal"), channel("[0:0][100000000:10]"));
  auto low = make();
  EXPECT_THAT(sweep(*low, 0, 50000000, 3, 10e6), Pointwise(FloatNear(1e-5), std::vector<float>{0, 2.5, 5}));
}

TEST_F(CalTest, CalibrationRunningGivesZeros) {
  write(man("calfile.cal"), channel("[0:7][1000000000:7]"));
  auto cal = make();
  int32_t gain = 99;
  EXPECT_THAT(sweep(*cal, 0, 1000000000, 11, -1, &gain), Each(7.f));
  for (cal_t kind : {CAL_RF_BOARD, CAL_IF_GAIN, CAL_RF_IF1_BAND}) {
    cal->calMode(kind);
    EXPECT_THAT(sweep(*cal, 0, 1000000000, 11, -1, &gain), Each(0.f));
    EXPECT_EQ(gain, 0);
  }
  cal->calMode(CAL_NONE);
  auto none = std::make_unique<CCalFile>("SN", nullptr);  // no tables at all: zeros too
  EXPECT_THAT(sweep(*none, 0, 1000000000, 11, -1, &gain), Each(0.f));
  EXPECT_EQ(gain, 0);
}

TEST_F(CalTest, IfGainFromTheLargestCorrection) {
  struct case_t {
    float level;
    int64_t start;
    int32_t gain;
  };
  for (const case_t c : {case_t{3, 10000000, 14},
                         {3, 500000000, 14},
                         {-20, 10000000, 20},
                         {3, 9999999, 4},
                         {30, 10000000, -4},
                         {-6.5f, 10000000, 20},
                         {0.5f, 10000000, 17}}) {
    SCOPED_TRACE(c.level);
    write(man("calfile.cal"), channel("[0:" + std::to_string(c.level) + "]"));
    auto cal = make();
    int32_t gain = 0;
    sweep(*cal, c.start, c.start + 1000000, 5, -1, &gain);
    EXPECT_EQ(gain, c.gain);
  }
  // The first largest value decides.
  write(man("calfile.cal"), channel("[100000000:-30][200000000:5][300000000:5][400000000:-30]"));
  auto cal = make();
  int32_t gain = 0;
  sweep(*cal, 100000000, 400000000, 7, -1, &gain);
  EXPECT_EQ(gain, 12);
}

TEST_F(CalTest, NoTableForThePreamplifierStateWarns) {
  write(man("calfile.cal"), channel("[0:7]"));
  write(comp("temp_7436H.cal"), "[TEMP:10]\r\n[ATT:0]\r\n[AMP:1]\r\n[0:2]\r\n[ATT:END]\r\n");
  auto cal = make();
  set_board_temp(35);
  testing::internal::CaptureStderr();
  int32_t gain = 0;
  const auto out = sweep(*cal, 100000000, 200000000, 4, -1, &gain, true);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("find cal data faild\r\n"));
  EXPECT_THAT(out, Each(2.f));  // zero plus the compensation
  EXPECT_EQ(gain, 15);          // ceil(10 - (2 - 10)) - 3
}

TEST_F(CalTest, TemperatureCompensationIsScaledAndClamped) {
  write(man("calfile.cal"), channel("[0:0][4000000000:0]"));
  write(comp("temp_7436L.cal"),
        "[TEMP:10]\r\n[ATT:0]\r\n[AMP:0]\r\n[0:-1]\r\n[4000000000:-1]\r\n[ATT:END]\r\n");
  write(comp("temp_7436H.cal"),
        "[TEMP:10]\r\n[ATT:0]\r\n[AMP:0]\r\n[0:2]\r\n[4000000000:4]\r\n[ATT:END]\r\n");
  auto cal = make();
  struct case_t {
    double board;
    float at_0;   // correction at 0 Hz
    float at_2g;  // and at 2 GHz
  };
  for (const case_t c :
       {case_t{25, 0, 0}, {30, 1, 1.5f}, {35, 2, 3}, {45, 2, 3}, {20, -0.5f, -0.5f}, {-40, -1, -1}}) {
    SCOPED_TRACE(c.board);
    set_board_temp(c.board);
    EXPECT_THAT(sweep(*cal, 0, 4000000000, 3, -1),
                Pointwise(FloatNear(1e-5),
                          std::vector<float>{c.at_0, c.at_2g, c.at_2g == 0 ? 0 : 2 * c.at_2g - c.at_0}));
  }
  // In FFT mode each segment takes the compensation of its centre.
  set_board_temp(35);
  EXPECT_THAT(sweep(*cal, 1000000000, 1010000000, 3, 20e6), Each(FloatNear(2.5025f, 1e-4)));
  // A segment width of 0 Hz would never move on: it is compensated point by point.
  EXPECT_THAT(sweep(*cal, 0, 4000000000, 3, 0.0), Pointwise(FloatNear(1e-5), std::vector<float>{2, 3, 4}));
  // A sensor that cannot be read gives no compensation.
  std::filesystem::remove(sensor());
  EXPECT_THAT(sweep(*cal, 0, 4000000000, 3, -1), Each(0.f));
}

TEST_F(CalTest, MissingTemperatureFilesWarnAndCompensateNothing) {
  write(man("calfile.cal"), channel("[0:1]"));
  testing::internal::CaptureStderr();
  auto cal = make();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err,
              HasSubstr("Calibration compensate file 2(\"" + comp("temp_7436L.cal") + "\") not exist\r\n"));
  EXPECT_THAT(err,
              HasSubstr("Calibration compensate file 2(\"" + comp("temp_7436H.cal") + "\") not exist\r\n"));
  for (double t : {-20.0, 25.0, 80.0}) {
    set_board_temp(t);
    EXPECT_THAT(sweep(*cal, 0, 1000000000, 5, -1), Each(1.f));
    EXPECT_THAT(sweep(*cal, 200000000, 260000000, 5, 10e6), Each(1.f));
  }
}

TEST_F(CalTest, OutputBoundsAreKept) {
  write(man("calfile.cal"), channel("[0:3][1000000000:3]"));
  auto cal = make();
  std::vector<float> out(4, -99.f);
  // More points than room: only the room is written.
  cal->refresh_cal_data(0, 1000000000, 100, 0, false, out.data(), 3, -1);
  EXPECT_THAT(out, ElementsAre(3, 3, 3, -99));
  EXPECT_EQ(cal->refresh_cal_data(0, 1000000000, 0, 0, false, out.data(), 3, -1), 0);
  EXPECT_EQ(cal->refresh_cal_data(0, 1000000000, 5, 0, false, out.data(), 0, 10e6), 0);
  EXPECT_EQ(cal->refresh_cal_data(0, 1000000000, 5, 0, false, nullptr, 5, -1), 0);
  // Segment widths that would never move on, or a reversed sweep, still give every point a value.
  for (double bw : {0.0, 0.5, 150.0, std::nan("")}) {
    SCOPED_TRACE(bw);
    EXPECT_THAT(sweep(*cal, 200000000, 900000000, 4, bw), Each(3.f));
  }
  EXPECT_THAT(sweep(*cal, 900000000, 200000000, 4, 10e6), Each(3.f));
}

}  // namespace test_cal_correct

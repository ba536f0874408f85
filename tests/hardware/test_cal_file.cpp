// Calibration files: write-read round trips, malformed files, and the table upkeep of the calibration
// object (completion, nearest attenuation, bands and band steps, IF gain, IF band offsets, TG table).
#include <atomic>
#include <thread>
#include <tuple>

#include "hardware/cal_file.h"
#include "tests/hardware/test_cal_fixture.h"

namespace test_cal_file {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using P = std::pair<double, float>;

namespace {

// The tests hand calibration text to the object, either straight through its analysis methods or
// through files below a temporary root, and compare the tables it then holds, the files it writes
// and the values it computes with worked numbers. A return of 0 means the text was taken, possibly
// cut short at an incomplete field, and -22 means a bad number made the object refuse it as a
// whole. An object reads the stored files while it is built, so the round trips save with one
// object and read back with a second. The object also publishes itself through a static pointer,
// and it fills IF band records that belong to the test.
const char* const kChannel =
    "[TIME:2026-01-02 03:04:05]\r\n[MODEL:KX]\r\n[VER:1.2]\r\n[SN:A1]\r\n[TEMP:23.500000]\r\n"
    "[ATT:0]\r\n[AMP:0]\r\n[300000000:0.3]\r\n[100000000:0.1]\r\n[200000000.4:0.2]\r\n[ATT:END]\r\n"
    "[ATT:10]\r\n[AMP:2]\r\n[100000000:1.25]\r\n[ATT:END]\r\n";

}  // namespace

// ---- round trips ---------------------------------------------------------------------------------

TEST_F(CalTest, ChannelFileRoundTrip) {
  // The manufacturer folder is still empty at this point, so the tables checked below come from
  // kChannel alone.
  auto cal = make();
  ASSERT_EQ(cal->analysis_channel_cal_data(kChannel), 0);
  const auto held = cal->get_calData();
  ASSERT_EQ(held.data.size(), 2u);
  // Descending points are held in ascending order, frequencies in whole hertz; AMP 2 is "on".
  EXPECT_THAT(fv(held.data[0].freCal), ElementsAre(P{1e8, 0.1f}, P{2e8, 0.2f}, P{3e8, 0.3f}));
  // The flag is a bool, so the 2 from the text is not kept and the saved file says AMP 1.
  EXPECT_TRUE(held.data[1].preAmp);
  cal->Save_channel_cal_to_file();

  const std::string text = read(man("calfile.cal"));
  EXPECT_THAT(text, HasSubstr("[TIME:2026-01-02 03:04:05]\r\n[MODEL:KX]\r\n[VER:1.2]\r\n[SN:A1]\r\n"
                              "[TEMP:23.500000]\r\n[ATT:0]\r\n[AMP:0]\r\n[100000000:0.100000]\r\n"));
  EXPECT_THAT(text, HasSubstr("[ATT:10]\r\n[AMP:1]\r\n[100000000:1.250000]\r\n[ATT:END]\r\n"));

  // A null channel path keeps construction from reading the saved file, so the explicit load is
  // what fills this object.
  CCalFile again("SN0001", nullptr);
  ASSERT_EQ(again.load_channel_cal_from_file(man("calfile.cal").c_str()), 0);
  const auto back = again.get_calData();
  EXPECT_FLOAT_EQ(back.temp, 23.5f);
  ASSERT_EQ(back.data.size(), held.data.size());
  for (size_t i = 0; i < back.data.size(); ++i) {
    EXPECT_EQ(back.data[i].att, held.data[i].att);
    EXPECT_EQ(back.data[i].preAmp, held.data[i].preAmp);
    // Exact comparison works because 0.1, 0.2, 0.3 and 1.25 come back as the same floats after
    // being written with six decimals.
    EXPECT_EQ(fv(back.data[i].freCal), fv(held.data[i].freCal));
  }
  const auto head = again.get_calHead();
  EXPECT_EQ(head.time, "2026-01-02 03:04:05");
  EXPECT_EQ(head.sn, "A1");
}

TEST_F(CalTest, TgFileRoundTripKeepsFileOrder) {
  auto cal = make();
  // The frequencies are out of order on purpose, and 1e6 + 0.7 shows how fractions are treated:
  // the file gets 1000000, so the writer cuts the fraction off, while the table in memory keeps
  // 1000000.7. Rounding, as the channel parser does it, would have given 1000001.
  const std::vector<pt> points = pts({{2e9, 1.5f}, {1e6 + 0.7, -0.25f}, {3e9, 0.0f}});
  CCalFile::SaveTGCalToFlie(points.data(), static_cast<uint32_t>(points.size()));
  EXPECT_EQ(read(man("TGcalfile.cal")),
            "[2000000000:1.500000]\r\n[1000000:-0.250000]\r\n[3000000000:0.000000]\r\n");
  EXPECT_EQ(fv(cal->get_TG_cal()), fv(points));  // the process-wide object took the copies

  auto fresh = make();  // reads the TG file at construction
  EXPECT_THAT(fv(fresh->get_TG_cal()), ElementsAre(P{2e9, 1.5f}, P{1e6, -0.25f}, P{3e9, 0.0f}));
}

TEST_F(CalTest, IfBandCoefficientRoundTrip) {
  auto cal = make();
  // The update flag stays clear until a coefficient list has been read, which is how a caller can
  // tell an empty default from real data.
  EXPECT_FALSE(cal->get_IF_BAND_coe().update);
  ASSERT_EQ(cal->analysis_IF_band_coe_data("[ATT:0]\r\n[0.5]\r\n[-0.125]\r\n[1]\r\n[ATT:END]\r\n"), 0);
  cal->Save_IF_BAND_coe_to_file();
  EXPECT_EQ(read(man("IF_BAND.coe")), "[ATT:0]\r\n[0.500000]\r\n[-0.125000]\r\n[1.000000]\r\n[ATT:END]\r\n");
  auto fresh = make();
  const auto coe = fresh->get_IF_BAND_coe();
  // No parse call was made on this object, so the flag shows that construction itself found and
  // read IF_BAND.coe.
  EXPECT_TRUE(coe.update);
  EXPECT_THAT(coe.data, ElementsAre(0.5f, -0.125f, 1.0f));
}

TEST_F(CalTest, IfGainFileRoundTripOnlyWithATable) {
  auto cal = make();
  cal->Save_IF_gain_to_file();  // empty table: no file
  EXPECT_FALSE(std::filesystem::exists(man("IF_GAIN.cal")));

  // The readings lie at most 0.25 from their set gains -4, -3 and -2 and are kept as they are. A
  // reading too far off would be replaced by its set gain, as IfGainTable shows, and the file text
  // would differ.
  const float measured[3] = {-4.25f, -2.75f, -2.0f};
  // The arguments after the readings are the first set gain, the step and the count, so the rows
  // are -4, -3 and -2.
  cal->set_IF_gain_Table(measured, -4, 1, 3);
  cal->Save_IF_gain_to_file();
  EXPECT_EQ(read(man("IF_GAIN.cal")),
            "[SET_GAIN:-4]\r\n[REAL_GAIN:-4.250000]\r\n[SET_GAIN:-3]\r\n[REAL_GAIN:-2.750000]\r\n"
            "[SET_GAIN:-2]\r\n[REAL_GAIN:-2.000000]\r\n");
  auto fresh = make();
  ASSERT_EQ(fresh->load_RF_IF_gain_cal_from_file(man("IF_GAIN.cal").c_str()), 0);
  EXPECT_FLOAT_EQ(fresh->get_IF_gain_cal_data(-3), -2.75f);
  EXPECT_EQ(fresh->get_IF_gain_table().size(), 3u);
}

TEST_F(CalTest, RfBandFileRoundTripOnlyWithABandTable) {
  auto cal = make();
  cal->Save_RF_IF1_band_to_file();  // no band table connected: no file
  EXPECT_FALSE(std::filesystem::exists(man("RF_BAND.cal")));

  // Each record lists the IF index, the IF frequency, the start offset, the step and the table of
  // values.
  std::vector<CCalFile::IF_band_table_t> bands = {
      {1, 8.16e9, -50e6, 1e6, {0.5f, -0.25f, 0.0f}},
      {2, 2.46e9, -20e6, 1e6, {1.0f, 2.0f}},
  };
  // The object works on the test's own vector through this pointer, so the vector must outlive its
  // use and the pointer is cleared before the test ends.
  cal->set_IF_band_table(&bands);
  cal->Save_RF_IF1_band_to_file();
  EXPECT_THAT(read(man("RF_BAND.cal")),
              HasSubstr("[IF_FREQ:8160000000.000000]\r\n[START_OFFSET:-50000000.000000]\r\n"
                        "[STEP:1000000.000000]\r\n[IF_INDEX:1]\r\n[0.500000]\r\n[-0.250000]\r\n"
                        "[0.000000]\r\n[IF_FREQ:END]\r\n"));

  // The tables already have 3 and 2 entries because loading overwrites existing entries and does
  // not grow a table. The nines would show up wherever an entry was not replaced.
  std::vector<CCalFile::IF_band_table_t> blank = {{0, 0, 0, 0, {9, 9, 9}}, {0, 0, 0, 0, {9, 9}}};
  cal->set_IF_band_table(&blank);
  ASSERT_EQ(cal->load_RF_IF1_band_cal_from_file(man("RF_BAND.cal").c_str()), 0);
  for (size_t i = 0; i < bands.size(); ++i) {
    EXPECT_EQ(blank[i].IF_index, bands[i].IF_index);
    EXPECT_DOUBLE_EQ(blank[i].IF_freq, bands[i].IF_freq);
    EXPECT_DOUBLE_EQ(blank[i].start_offset, bands[i].start_offset);
    EXPECT_DOUBLE_EQ(blank[i].step, bands[i].step);
    EXPECT_EQ(blank[i].table, bands[i].table);
  }
  // The vectors die with this scope, so the object must let go of them first.
  cal->set_IF_band_table(nullptr);
}

TEST_F(CalTest, TemperatureFilesFollowTheBoardCode) {
  struct board_t : cal_rf_board {
    uint16_t code;
    explicit board_t(uint16_t c) : code(c) {}
    uint16_t rf_board_code() const override { return code; }
  };
  // The four files carry different temperatures, 10, 12, 20 and 22, so the temperature alone tells
  // which file an object has read.
  write(comp("temp_7436L.cal"), "[TEMP:10]\r\n[ATT:0]\r\n[AMP:0]\r\n[0:-1]\r\n[ATT:END]\r\n");
  write(comp("temp_7436H.cal"), "[TEMP:12]\r\n[ATT:0]\r\n[AMP:0]\r\n[0:2]\r\n[ATT:END]\r\n");
  write(comp("temp_7484L.cal"), "[TEMP:20]\r\n[ATT:0]\r\n[AMP:1]\r\n[0:-3]\r\n[ATT:END]\r\n");
  write(comp("temp_7484H.cal"), "[TEMP:22]\r\n[ATT:0]\r\n[AMP:1]\r\n[0:4]\r\n[ATT:END]\r\n");

  // Code 7484 selects its own pair of files. The unknown code 1234 falls back to the 7436 pair,
  // and so does an object without a board.
  const board_t small(7436), big(7484), other(1234);
  const std::vector<std::tuple<const cal_rf_board*, float, float>> boards = {
      {&small, 10.f, 12.f}, {&big, 20.f, 22.f}, {&other, 10.f, 12.f}};
  for (const auto& [board, low_temp, high_temp] : boards) {
    auto cal = make(board);
    EXPECT_FLOAT_EQ(cal->get_temp_comp(false).temp, low_temp);
    EXPECT_FLOAT_EQ(cal->get_temp_comp(true).temp, high_temp);
  }
  auto none = make(nullptr);
  EXPECT_FLOAT_EQ(none->get_temp_comp(true).temp, 12.f);
  EXPECT_THAT(fv(none->get_temp_comp(true).data.at(0).freCal), ElementsAre(P{0, 2.f}));
}

// ---- malformed files -------------------------------------------------------------------------------

TEST_F(CalTest, MalformedChannelFiles) {
  // Each case is one file text with the return code and the table sizes it must lead to; a count
  // of 0 tables leaves the point count unchecked.
  struct case_t {
    const char* name;
    std::string text;
    int rc;
    size_t tables;  // tables held afterwards
    size_t points;  // points of the first table
  };
  // The temperature has to stand ahead of the blocks: blocks are looked for behind it, so the case
  // with TEMP at the end finds none and still returns 0.
  const std::string head = "[TEMP:20]\r\n";
  const std::string blk0 = "[ATT:0]\r\n[AMP:0]\r\n[100:1]\r\n[200:2]\r\n[ATT:END]\r\n";
  // Two kinds of damage are told apart. Broken structure, such as a missing field, marker or
  // bracket, ends the reading quietly with 0 and keeps what was complete. A value that is not a
  // finite number or is out of range gives -22 and no tables at all. A frequency that is not a
  // number is the exception and counts as 0 Hz. In the case without a closing bracket the point at
  // 200 is dropped and the one at 100 stays.
  const std::vector<case_t> cases = {
      {"well formed", head + blk0, 0, 1, 2},
      {"second block without AMP", head + blk0 + "[ATT:10]\r\n[100:1]\r\n[ATT:END]\r\n" + blk0, 0, 1, 2},
      {"TEMP behind the blocks", blk0 + head, 0, 0, 0},
      {"AMP before ATT", head + "[AMP:0]\r\n[ATT:0]\r\n[100:1]\r\n[ATT:END]\r\n", 0, 0, 0},
      {"truncated before ATT:END", head + "[ATT:0]\r\n[AMP:0]\r\n[100:1]\r\n[20", 0, 0, 0},
      {"truncated block after a good one", head + blk0 + "[ATT:5]\r\n[AMP:0]\r\n[1", 0, 1, 2},
      {"point without closing bracket", head + "[ATT:0]\r\n[AMP:0]\r\n[100:1]\r\n[200:2[ATT:END]", 0, 1, 1},
      {"empty ATT value", head + "[ATT:]\r\n[AMP:0]\r\n[100:1]\r\n[ATT:END]\r\n", 0, 0, 0},
      {"stray end marker first", head + "[ATT:END]\r\n" + blk0, 0, 0, 0},
      {"same whole hertz twice", head + "[ATT:0]\r\n[AMP:0]\r\n[100.2:1]\r\n[99.9:5]\r\n[ATT:END]", 0, 1, 1},
      {"non-numeric frequency is 0 Hz", head + "[ATT:0]\r\n[AMP:0]\r\n[abc:1]\r\n[ATT:END]", 0, 1, 1},
      {"empty file", "", 0, 0, 0},
      {"no fields at all", "garbage \x01\x02 text", 0, 0, 0},
      {"bad correction value", head + "[ATT:0]\r\n[AMP:0]\r\n[100:abc]\r\n[ATT:END]\r\n", -22, 0, 0},
      {"NaN correction value", head + "[ATT:0]\r\n[AMP:0]\r\n[100:nan]\r\n[ATT:END]\r\n", -22, 0, 0},
      {"infinite frequency", head + "[ATT:0]\r\n[AMP:0]\r\n[1e999:1]\r\n[ATT:END]\r\n", -22, 0, 0},
      {"attenuation beyond a byte", head + "[ATT:300]\r\n[AMP:0]\r\n[100:1]\r\n[ATT:END]\r\n", -22, 0, 0},
      {"negative attenuation", head + "[ATT:-1]\r\n[AMP:0]\r\n[100:1]\r\n[ATT:END]\r\n", -22, 0, 0},
      {"non-numeric AMP", head + "[ATT:0]\r\n[AMP:on]\r\n[100:1]\r\n[ATT:END]\r\n", -22, 0, 0},
      {"non-numeric TEMP", "[TEMP:warm]\r\n" + blk0, -22, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(man("calfile.cal"), c.text);
    // A new object per case is needed because a text merges into the tables already held, so
    // points from an earlier case would change the counts.
    CCalFile cal("SN", nullptr);
    EXPECT_EQ(cal.load_channel_cal_from_file(man("calfile.cal").c_str()), c.rc);
    const auto held = cal.get_calData();
    ASSERT_EQ(held.data.size(), c.tables);
    if (c.tables) {
      // There is no first table to look at when the case expects none.
      EXPECT_EQ(held.data[0].freCal.size(), c.points);
    }
  }
}

TEST_F(CalTest, MalformedChannelFileDetails) {
  CCalFile cal("SN", nullptr);
  // The later of two points of one whole hertz wins; a non-number frequency reads as 0 Hz.
  ASSERT_EQ(cal.analysis_channel_cal_data("[TEMP:20][ATT:0][AMP:0][100.2:1][99.9:5][x:7][ATT:END]"), 0);
  // Both 100.2 and 99.9 round to 100 Hz, so the 5 replaces the 1. The point read as 0 Hz came last
  // in the text but is sorted to the front.
  EXPECT_THAT(fv(cal.get_calData().data[0].freCal), ElementsAre(P{0, 7.f}, P{100, 5.f}));

  // A refused upload keeps what was held and the head.
  ASSERT_EQ(cal.analysis_channel_cal_data("[SN:NEW][TEMP:20][ATT:0][AMP:0][100:oops][ATT:END]"), -22);
  EXPECT_THAT(fv(cal.get_calData().data[0].freCal), ElementsAre(P{0, 7.f}, P{100, 5.f}));
  // SN stands ahead of the bad point in the text and is still not taken, so the head is stored
  // after the whole text has been accepted and not field by field.
  EXPECT_EQ(cal.get_calHead().sn, "");

  // An upload that carries one attenuation merges into the held tables; its head replaces the old one.
  ASSERT_EQ(cal.analysis_channel_cal_data("[SN:B2][TEMP:20][ATT:10][AMP:0][100:3][ATT:END]"
                                          "[ATT:0][AMP:0][100:6][ATT:END]"),
            0);
  const auto held = cal.get_calData();
  ASSERT_EQ(held.data.size(), 2u);
  // Merging works point by point: at attenuation 0 the new 6 replaces the 5 at 100 Hz, and the 0
  // Hz point, which the upload does not mention, stays.
  EXPECT_THAT(fv(held.data[0].freCal), ElementsAre(P{0, 7.f}, P{100, 6.f}));
  EXPECT_EQ(held.data[1].att, 10);
  EXPECT_EQ(cal.get_calHead().sn, "B2");
  EXPECT_EQ(cal.get_calHead().time, "");
}

TEST_F(CalTest, ChannelFileWithoutTempTakesTheBoardTemperature) {
  // 31.5 differs from the 25 degrees set up by the fixture and from the built-in fallback, so the
  // result shows where the temperature came from.
  set_board_temp(31.5);
  CCalFile cal("SN", nullptr);
  testing::internal::CaptureStderr();
  ASSERT_EQ(cal.analysis_channel_cal_data("[ATT:0][AMP:0][100:1][ATT:END]"), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("temp is not defined\r\n"));
  EXPECT_FLOAT_EQ(cal.get_calData().temp, 31.5f);
  cal.Save_channel_cal_to_file();
  // The temperature taken from the board is written out like one from a file, so a later load of
  // this file finds a TEMP field.
  EXPECT_THAT(read(man("calfile.cal")), HasSubstr("[TEMP:31.500000]\r\n"));

  std::filesystem::remove(sensor());  // neither the file nor the board: a room temperature
  CCalFile other("SN", nullptr);
  ASSERT_EQ(other.analysis_channel_cal_data("[ATT:0][AMP:0][100:1][ATT:END]"), 0);
  // The sensor last reported 31.5, so a value of 25 comes from the fallback and not from the
  // board.
  EXPECT_FLOAT_EQ(other.get_calData().temp, 25.0f);
}

TEST_F(CalTest, MalformedOtherFiles) {
  CCalFile cal("SN", nullptr);

  // TG: file order, stop at the first incomplete point, refuse a bad number and keep the old table.
  ASSERT_EQ(cal.analysis_TG_cal_data("[300:1][100:2][200:"), 0);
  // The table is not sorted, unlike a channel table: 300 stays ahead of 100. The cut-off third
  // point is dropped and the two complete ones are kept.
  EXPECT_THAT(fv(cal.get_TG_cal()), ElementsAre(P{300, 1.f}, P{100, 2.f}));
  // A frequency that is not a number refuses a TG text, whereas the channel parser would read it
  // as 0 Hz.
  EXPECT_EQ(cal.analysis_TG_cal_data("[300:1][xx:2]"), -22);
  EXPECT_EQ(cal.get_TG_cal().size(), 2u);

  // IF gain: a missing REAL_GAIN ends the table.
  ASSERT_EQ(cal.analysis_RF_IF_gain_cal_data("[SET_GAIN:0][REAL_GAIN:0.1][SET_GAIN:1]"), 0);
  // The second SET_GAIN has no REAL_GAIN behind it, so one row is left and the call still
  // succeeds.
  EXPECT_EQ(cal.get_IF_gain_table().size(), 1u);
  EXPECT_EQ(cal.analysis_RF_IF_gain_cal_data("[SET_GAIN:one][REAL_GAIN:0.1]"), -22);
  // The set gain is a number here, but it does not fit a 32-bit integer and is refused like a
  // word.
  EXPECT_EQ(cal.analysis_RF_IF_gain_cal_data("[SET_GAIN:99999999999][REAL_GAIN:0.1]"), -22);
  EXPECT_EQ(cal.get_IF_gain_table().size(), 1u);

  // IF band coefficients: a refused text keeps the list; no "[ATT:" block logs, empties, no update.
  ASSERT_EQ(cal.analysis_IF_band_coe_data("[ATT:0][0.5][zz][ATT:END]"), 0);  // lenient: zz is 0
  EXPECT_THAT(cal.get_IF_BAND_coe().data, ElementsAre(0.5f, 0.0f));
  // Lenient reading covers text that is no number; an infinite value is refused and the previous
  // list stays.
  EXPECT_EQ(cal.analysis_IF_band_coe_data("[ATT:0][0.5][inf][ATT:END]"), -22);
  EXPECT_THAT(cal.get_IF_BAND_coe().data, ElementsAre(0.5f, 0.0f));
  // The first object has already taken a list, so a flag that remains clear can be shown on a new
  // object only.
  CCalFile fresh("SN", nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fresh.analysis_IF_band_coe_data("[0.5][0.25]"), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("ERROR IF_BAND coe file [0.5][0.25]\r\n"));
  EXPECT_TRUE(fresh.get_IF_BAND_coe().data.empty());
  EXPECT_FALSE(fresh.get_IF_BAND_coe().update);

  // Temperature file without "[TEMP:": nothing is read.
  CCalFile::calDataT_t target;
  // A channel text without TEMP falls back to the board temperature, but a compensation text
  // without it is skipped as a whole, and the return is still 0.
  EXPECT_EQ(cal.analysis_temp_Compensate_Flie(target, "[ATT:0][AMP:0][1:1][ATT:END]"), 0);
  EXPECT_TRUE(target.data.empty());
  EXPECT_EQ(cal.analysis_temp_Compensate_Flie(target, "[TEMP:5][ATT:0][AMP:0][1:x][ATT:END]"), -22);
  // The first part of the text was valid, yet the target has received nothing, because the bad
  // correction refuses the text before any of it is stored.
  EXPECT_TRUE(target.data.empty());
}

TEST_F(CalTest, MalformedRfBandFiles) {
  CCalFile cal("SN", nullptr);
  std::vector<CCalFile::IF_band_table_t> bands = {{1, 1e9, -2e6, 1e6, {0, 0, 0}}};
  cal.set_IF_band_table(&bands);
  // The number of values matches the three entries of the record, and the exponents show that
  // plain decimals are not required.
  const std::string good = "[IF_FREQ:2e9][START_OFFSET:-1e6][STEP:5e5][IF_INDEX:2][1][2][3][IF_FREQ:END]";

  // More blocks than records: the extra ones are ignored.
  ASSERT_EQ(cal.analysis_RF_IF1_band_cal_data(good + good), 0);
  // The text holds two blocks for one record, so the second has nowhere to go and the call still
  // returns 0.
  EXPECT_EQ(bands[0].table, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(bands[0].IF_index, 2u);

  // Fewer values than entries: nothing is taken from the next block; the rest keep their values.
  std::vector<CCalFile::IF_band_table_t> two = {{1, 1e9, 0, 1, {9, 9, 9}}, {1, 1e9, 0, 1, {8, 8}}};
  cal.set_IF_band_table(&two);
  ASSERT_EQ(
      cal.analysis_RF_IF1_band_cal_data("[IF_FREQ:1][START_OFFSET:0][STEP:1][IF_INDEX:1][5][IF_FREQ:END]"
                                        "[IF_FREQ:2][START_OFFSET:0][STEP:1][IF_INDEX:1][6][7][IF_FREQ:END]"),
      0);
  // The first block has one value for three entries. Its END marker stops the filling, so 6 and 7
  // go to the second record instead of replacing the nines.
  EXPECT_EQ(two[0].table, (std::vector<float>{5, 9, 9}));
  EXPECT_EQ(two[1].table, (std::vector<float>{6, 7}));

  // A missing head field stops there; what was read stays.
  ASSERT_EQ(
      cal.analysis_RF_IF1_band_cal_data("[IF_FREQ:3][START_OFFSET:4][IF_INDEX:1][1][1][1][IF_FREQ:END]"), 0);
  // STEP is missing, so reading ends after the two fields ahead of it. Those have already gone
  // into the record, and the table still holds the values of the previous text.
  EXPECT_DOUBLE_EQ(two[0].IF_freq, 3);
  EXPECT_DOUBLE_EQ(two[0].start_offset, 4);
  EXPECT_EQ(two[0].table, (std::vector<float>{5, 9, 9}));

  // A bad number refuses the text.
  EXPECT_EQ(cal.analysis_RF_IF1_band_cal_data("[IF_FREQ:9][START_OFFSET:0][STEP:x][IF_INDEX:1][IF_FREQ:END]"),
            -22);
  EXPECT_EQ(
      cal.analysis_RF_IF1_band_cal_data("[IF_FREQ:9][START_OFFSET:0][STEP:1][IF_INDEX:-2][IF_FREQ:END]"),
      -22);
  // The 9 stood ahead of the bad STEP and the negative index but was not stored. A bad number
  // changes nothing, in contrast to a missing field, which leaves a partly updated record.
  EXPECT_DOUBLE_EQ(two[0].IF_freq, 3);
  cal.set_IF_band_table(nullptr);
}

TEST_F(CalTest, MissingFilesLeaveAUsableObject) {
  testing::internal::CaptureStderr();
  auto cal = make();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("Calibration data file(\"" + man("calfile.cal") + "\") not exist\r\n"));
  EXPECT_THAT(err, HasSubstr("Calibration data file(\"" + man("IF_BAND.coe") + "\") not exist\r\n"));
  // Construction registers the object as the process-wide one even when no file was found; the
  // static TG writer relies on that pointer.
  EXPECT_EQ(CCalFile::cal_class, cal.get());
  EXPECT_TRUE(cal->get_calData().data.empty());
  EXPECT_TRUE(cal->get_TG_cal().empty());
  // With no tables there is no nearest one, and the index is -1, which callers must check before
  // using it.
  EXPECT_EQ(CCalFile::find_cal_data_index(cal->get_calData().data, 0, false), -1);
  cal->complete_cal_data();
  EXPECT_TRUE(cal->get_calData().data.empty());
}

// ---- tables ----------------------------------------------------------------------------------------

TEST_F(CalTest, CompletionOfCoarseTables) {
  // The fine table sets both the frequency grid and the curve shape that a coarse table is
  // completed with.
  const auto fine = pts({{0, 1}, {10, 2}, {20, 4}, {30, 8}});
  struct case_t {
    const char* name;
    std::vector<pt> coarse;
    std::vector<P> expect;
  };
  // Completion adds to the fine curve the difference between coarse and fine, interpolated between
  // the coarse points. For coarse points 1 at 0 and 1 at 20 the differences are 0 and -3, so 10
  // gets 2 - 1.5 = 0.5. Beyond the last point its difference is carried on, so 30 gets 8 - 3 = 5.
  // A single point on the grid shifts the whole curve: 5 - 2 = 3 is added everywhere. With several
  // points nothing is added below the first one.
  const std::vector<case_t> cases = {
      {"empty takes the fine table", {}, {{0, 1}, {10, 2}, {20, 4}, {30, 8}}},
      {"one point on the grid shifts the fine table", pts({{10, 5}}), {{0, 4}, {10, 5}, {20, 7}, {30, 11}}},
      {"one point off the grid: no shift", pts({{15, 5}}), {{0, 1}, {10, 2}, {20, 4}, {30, 8}}},
      {"extension beyond the last point", pts({{0, 0}, {10, 0}}), {{0, 0}, {10, 0}, {20, 2}, {30, 6}}},
      {"fine shape between coarse points", pts({{0, 1}, {20, 1}}), {{0, 1}, {10, 0.5f}, {20, 1}, {30, 5}}},
      {"first point above the grid start", pts({{10, 0}, {30, 0}}), {{10, 0}, {20, -1}, {30, 0}}},
      {"first point off the grid: left alone", pts({{5, 0}, {30, 0}}), {{5, 0}, {30, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The coarse table is completed in place, so the constant case data is copied first.
    std::vector<pt> coarse = c.coarse;
    CCalFile::complete_data_with_fine(fine, coarse);
    const auto got = fv(coarse);
    ASSERT_EQ(got.size(), c.expect.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].first, c.expect[i].first);
      EXPECT_NEAR(got[i].second, c.expect[i].second, 1e-5);
    }
  }
}

TEST_F(CalTest, CompletionAppliesToAttenuationsOneTo51) {
  CCalFile cal("SN", nullptr);
  // The coarse tables have one point at 10 Hz, which lies on the grid of the attenuation 0 table,
  // so completion shows as growth from 1 to 3 points.
  ASSERT_EQ(cal.analysis_channel_cal_data("[TEMP:20]"
                                          "[ATT:0][AMP:0][0:1][10:2][20:3][ATT:END]"
                                          "[ATT:51][AMP:0][10:5][ATT:END]"
                                          "[ATT:52][AMP:0][10:5][ATT:END]"
                                          "[ATT:10][AMP:1][10:5][ATT:END]"),
            0);
  cal.complete_cal_data();
  const auto held = cal.get_calData();
  ASSERT_EQ(held.data.size(), 4u);
  for (const auto& t : held.data) {
    SCOPED_TRACE(static_cast<int>(t.att));
    // 51 is completed; 52 is never; the preamplifier table has no attenuation-0 table of its own.
    EXPECT_EQ(t.freCal.size(), t.att == 51 || t.att == 0 ? 3u : 1u);
  }
}

TEST_F(CalTest, NearestAttenuation) {
  // The points are all alike because the search looks at the attenuation, the preamplifier flag
  // and whether a table is empty, not at the values.
  auto t = [](uint8_t att, bool pre, size_t n) {
    return CCalFile::calData_t{pre, att, std::vector<CCalFile::freqCal_t>(n, {1, 0, 0})};
  };
  const std::vector<CCalFile::calData_t> two = {t(20, false, 1), t(30, false, 1)};
  EXPECT_EQ(CCalFile::find_cal_data_index(two, 25, false), 0);  // a tie goes to the first
  const std::vector<CCalFile::calData_t> three = {t(20, false, 1), t(25, false, 1), t(30, false, 1)};
  EXPECT_EQ(CCalFile::find_cal_data_index(three, 25, false), 1);
  const std::vector<CCalFile::calData_t> mixed = {t(0, true, 1), t(20, false, 0), t(40, false, 1)};
  EXPECT_EQ(CCalFile::find_cal_data_index(mixed, 20, false), 2);  // an empty table does not count
  // The distance of 200 does not matter: the search stays within the tables of the same
  // preamplifier state, and this is the one table with it switched on.
  EXPECT_EQ(CCalFile::find_cal_data_index(mixed, 200, true), 0);
  EXPECT_EQ(CCalFile::find_cal_data_index({}, 0, false), -1);
  // Index 0 has the exact attenuation but the wrong preamplifier state and index 1 is empty, which
  // leaves the table at 40.
  EXPECT_EQ(CCalFile::find_cal_data_index(mixed, 0, false), 2);
}

TEST_F(CalTest, BandsAndBandSteps) {
  CCalFile cal("SN", nullptr);
  ASSERT_EQ(cal.analysis_channel_cal_data("[TEMP:20][ATT:0][AMP:0][1e8:1][2e8:3.5][3e8:4][2e9:6][ATT:END]"
                                          "[ATT:10][AMP:0][1e8:1][ATT:END]"),
            0);
  cal.init_parts_offset();
  EXPECT_THAT(cal.get_all_parts_offset(0, false), ElementsAre(0.f));  // one band until bands are known

  // The values are the upper edges of two bands. The order of the next calls matters:
  // update_cal_rfpart marks each point with its band, and init_parts_offset then derives the steps
  // from those marks.
  cal.set_rf_parts({200000000.3, 1e9});
  cal.update_cal_rfpart();
  cal.init_parts_offset();
  const auto t = cal.get_calData().data[0].freCal;
  std::vector<int> parts;
  for (const auto& p : t) parts.push_back(p.parti);
  // 200 MHz lies on the band edge after rounding and stays in band 0; 2 GHz lies beyond the last band.
  EXPECT_THAT(parts, ElementsAre(0, 0, 1, 1));
  // The step into band 1 is the last value of band 0, 3.5 at 200 MHz, minus the first value of
  // band 1, 4 at 300 MHz, which gives -0.5. The first band has step 0.
  EXPECT_THAT(cal.get_all_parts_offset(0, false), ElementsAre(0.f, 3.5f - 4.f));
  // Attenuation 7 is 3 away from 10 and 7 away from 0. The table at 10 has a single point in band
  // 0 and therefore a single step.
  EXPECT_THAT(cal.get_all_parts_offset(7, false), ElementsAre(0.f));  // nearest: attenuation 10
  EXPECT_TRUE(cal.get_all_parts_offset(0, true).empty());
}

TEST_F(CalTest, IfGainTable) {
  CCalFile cal("SN", nullptr);
  // The set gains are 6, 7 and 8. The readings for 6 and 8 are 0.2 off and accepted; 7.6 is 0.6
  // off, gets logged and is replaced by the nominal 7.
  const float measured[3] = {6.2f, 7.6f, 8.2f};
  testing::internal::CaptureStderr();
  cal.set_IF_gain_Table(measured, 6, 1, 3);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("error IF gain cal data 7 -> 7.600000\r\n"));
  EXPECT_FLOAT_EQ(cal.get_IF_gain_cal_data(6), 6.2f);
  EXPECT_FLOAT_EQ(cal.get_IF_gain_cal_data(7), 7.0f);
  // A set gain without a row is returned unchanged, so a missing calibration acts as an ideal
  // amplifier.
  EXPECT_FLOAT_EQ(cal.get_IF_gain_cal_data(30), 30.0f);
  // A count of 0 clears the table, whatever the readings hold.
  cal.set_IF_gain_Table(measured, -4, 1, 0);
  EXPECT_TRUE(cal.get_IF_gain_table().empty());
}

TEST_F(CalTest, IfOffsetCompensation) {
  CCalFile cal("SN", nullptr);
  EXPECT_FLOAT_EQ(cal.IF_offset_compensate(5e6, 8160000000, 1), 0.f);  // nothing connected
  std::vector<CCalFile::IF_band_table_t> bands = {
      {1, 8.16e9, -2e6, 1e6, {1, 2, 3, 4, 5}}, {1, 3.52e9, 0, 0, {7}},  // a zero step must not break anything
  };
  cal.set_IF_band_table(&bands);
  EXPECT_FLOAT_EQ(cal.IF_offset_compensate(0, 5000000000, 1), 0.f);  // unknown IF
  EXPECT_FLOAT_EQ(cal.IF_offset_compensate(0, 8160000000, 2), 0.f);  // unknown IF index
  // Zero index round(2e6 / 1e6) - 1 = 1; offset 1 MHz gives index 3 - 1 = 2.
  EXPECT_FLOAT_EQ(cal.IF_offset_compensate(1000000, 8160000000, 1), 3.f - 2.f);
  // An index outside the table is held at its ends, so the last entry 5 or the first entry 1 is
  // used instead of reading past the table.
  EXPECT_FLOAT_EQ(cal.IF_offset_compensate(900000000, 8160000000, 1), 5.f - 2.f);  // far beyond: last
  EXPECT_FLOAT_EQ(cal.IF_offset_compensate(-900000000, 8160000000, 1), 1.f - 2.f);
  EXPECT_FLOAT_EQ(cal.IF_offset_compensate(1000000, 3520000000, 1), 0.f);
  cal.set_IF_band_table(nullptr);
}

TEST_F(CalTest, TrackingGeneratorTable) {
  CCalFile cal("SN", nullptr);
  float out[16] = {};
  // This argument goes both ways: it carries the room in the buffer in and the number of values
  // out, so it has to be set again before each call.
  uint32_t max_points = 16;
  out[0] = 9;
  // The return value is the decimation factor. Without a table the whole sweep of 101 points
  // collapses into one value of 0, which overwrites the 9.
  EXPECT_EQ(cal.refresh_TG_cal_data(0, 1e6, 100, max_points, out), 101u);  // empty table
  EXPECT_EQ(out[0], 0.f);
  EXPECT_EQ(max_points, 1u);

  ASSERT_EQ(cal.analysis_TG_cal_data("[0:0][1000:10][2000:0]"), 0);
  max_points = 16;
  // 11 points of 200 Hz over 2 kHz, at most 16 values: no decimation.
  EXPECT_EQ(cal.refresh_TG_cal_data(0, 200, 11, max_points, out), 1u);
  EXPECT_EQ(max_points, 10u);
  // The table climbs by 10 over 1000 Hz, so a step of 200 Hz adds 2 up to the peak.
  EXPECT_THAT(std::vector<float>(out, out + 6), ElementsAre(0, 2, 4, 6, 8, 10));
  max_points = 4;
  // Eleven points do not fit into 4 values, so every third one is used: 0, 600 and 1200 Hz. The
  // last lies 200 Hz past the peak and gives 10 - 2 = 8.
  EXPECT_EQ(cal.refresh_TG_cal_data(0, 200, 11, max_points, out), 3u);  // decimated by 3
  EXPECT_EQ(max_points, 3u);
  EXPECT_THAT(std::vector<float>(out, out + 3), ElementsAre(0, 6, 8));
  max_points = 16;
  EXPECT_EQ(cal.refresh_TG_cal_data(1100, 200, 1, max_points, out), 1u);  // zero span: nearest
  // Interpolation at 1100 Hz would give 9; a single point takes the nearest table entry, the 10 at
  // 1000 Hz.
  EXPECT_EQ(out[0], 10.f);
  max_points = 0;  // no room: nothing is written
  // With no room the buffer may be null, because it is not touched.
  EXPECT_EQ(cal.refresh_TG_cal_data(0, 200, 11, max_points, nullptr), 1u);
}

TEST_F(CalTest, EmptyCalDataRemovesTheStoredFiles) {
  write(man("calfile.cal"), kChannel);
  write(man("IF_BAND.coe"), "[ATT:0][1][ATT:END]");
  auto cal = make();
  ASSERT_FALSE(cal->get_calData().data.empty());
  cal->EmptyCalData();
  EXPECT_TRUE(cal->get_calData().data.empty());
  EXPECT_FALSE(std::filesystem::exists(man("calfile.cal")));
  EXPECT_FALSE(std::filesystem::exists(man("IF_BAND.coe")));
  // The IF band list stays in memory although its file is gone, while the channel tables are
  // dropped in both places.
  EXPECT_THAT(cal->get_IF_BAND_coe().data, ElementsAre(1.f));
  ASSERT_EQ(cal->analysis_channel_cal_data(kChannel), 0);
  cal->EmptyCalData();  // files already gone
  EXPECT_TRUE(cal->get_calData().data.empty());
}

TEST_F(CalTest, SweepsNeverSeeAHalfRebuiltTable) {
  auto cal = make();
  // A flat table with value 1 gives the same correction at all swept frequencies, so a mixed
  // result can come only from a table changed during the sweep.
  ASSERT_EQ(cal->analysis_channel_cal_data("[TEMP:25][ATT:0][AMP:0][0:1][1e10:1][ATT:END]"), 0);
  // Both threads use the flag, so it has to be atomic.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Each round tries to load an absent file and then uploads the flat table again, so a sweep
    // may meet either no table or the full one.
    for (int i = 0; i < 200; ++i) {
      (void)cal->load_channel_cal_from_file(man("absent.cal").c_str());
      (void)cal->analysis_channel_cal_data("[TEMP:25][ATT:0][AMP:0][0:1][1e10:1][ATT:END]");
    }
    stop = true;
  });
  std::vector<float> out(101);
  // The load of the absent file writes a message in every round, and capturing keeps those out of
  // the test output.
  testing::internal::CaptureStderr();
  bool uniform = true;
  while (!stop && uniform) {
    cal->refresh_cal_data(0, 1000000000, 101, 0, false, out.data(), 101, -1);
    // All 0 (no table) and all 1 (complete table) are both valid; a mixture or another value ends
    // the loop.
    for (float v : out) uniform = uniform && v == out[0] && (v == 0.f || v == 1.f);
  }
  // An ASSERT would return ahead of the join, and destroying a thread that is still joinable
  // terminates the program.
  EXPECT_TRUE(uniform);
  writer.join();
  (void)testing::internal::GetCapturedStderr();
}

TEST_F(CalTest, WritersWithoutAManufacturerFolderGoOn) {
  auto cal = make();
  ASSERT_EQ(cal->analysis_channel_cal_data(kChannel), 0);
  const float gains[1] = {0.f};
  cal->set_IF_gain_Table(gains, 0, 1, 1);
  // The folder disappears after construction, so the failure falls on the writers and not on the
  // start-up reads.
  std::filesystem::remove_all(plat::path(CCalFile::manufacturer_dir));
  cal->Save_channel_cal_to_file();
  cal->Save_IF_BAND_coe_to_file();
  cal->Save_IF_gain_to_file();
  const CCalFile::freqCal_t p{1, 1, 0};
  CCalFile::SaveTGCalToFlie(&p, 1);
  // The writers do not create the folder again; they give up on the file and leave the tables in
  // memory alone.
  EXPECT_FALSE(std::filesystem::exists(plat::path(CCalFile::manufacturer_dir)));
  EXPECT_EQ(cal->get_calData().data.size(), 2u);
  // The static TG writer updates the process-wide object even though its file could not be
  // written.
  EXPECT_EQ(cal->get_TG_cal().size(), 1u);
}

}  // namespace test_cal_file

// The EMI scan table: defaults, presets, clamps, couplings between ranges, scan times from the device's
// preview, the point budget, the standard switch, and its state keys and Scan Table files.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "tests/parameter/emi/emi_fixture.h"
#include "tests/python3_run.h"

namespace test_parm_emi_scan {
namespace {

using namespace emi_test;

// Tests the EMI scan table through both of its ways in: the members of the scan object, which take
// a range index or -1 for the current range, and the static accessors, which work on the range
// chosen before by set_scpi_range_index. Results are read back from the shared record through
// range() and set(), and from values derived from it, such as sw_info, the automatic frequency
// window and the scan time text. Calling rebuild() makes the objects check the stored record
// again. ScanFile adds a table file in the test's directory.
class Scan : public Objects {};

TEST_F(Scan, DefaultTableEnablesOnlyTheCispCdRangeAndRepairsThePresetAndIndexes) {
  for (uint8_t i = 0; i < EMI_RANGE_NUM; i++) EXPECT_EQ(range(i).rangeEnable, i == 4) << int(i);
  EXPECT_EQ(range(4).scanPoints, 28589u);
  EXPECT_DOUBLE_EQ(range(4).startFreq, 30e6);
  EXPECT_DOUBLE_EQ(range(4).stopFreq, 1e9);
  EXPECT_EQ(range(6).scanPoints, 38u);
  EXPECT_DOUBLE_EQ(range(5).stopFreq, 3.6e9);
  EXPECT_EQ(set().scan.curIndex, 4);
  EXPECT_EQ(set().scan.preRange, EMI_CISPR_PreRange_E);  // the default 6 reads back as 5
  EXPECT_EQ(scan().sw_info().count, 1);
  EXPECT_EQ(scan().sw_info().all_pts, 28589u);

  // A stored index beyond the table: the check makes it 9, never an index past the ranges.
  set().scan.curIndex = 200;
  set().meter.curIndex = 7;
  set().measDet.curIndex = 9;
  // The three indexes are repaired differently: the range index 200 is held at the last range,
  // while the meter and detector indexes fall back to 0.
  rebuild();
  EXPECT_EQ(set().scan.curIndex, 9);
  EXPECT_EQ(set().meter.curIndex, 0);
  EXPECT_EQ(set().measDet.curIndex, 0);
}

TEST_F(Scan, PresetsTakeTheirBandAndPointsFromTheRbwTheRangeHas) {
  // The points come to about 3.54 per RBW across the band: 2.6 GHz / 1 MHz = 2600 gives 9197, and
  // 970 MHz / 120 kHz = 8083 gives 28589.
  struct row_t {
    uint8_t preset;
    double start, stop;
    uint32_t points;
  } rows[] = {{EMI_CISPR_PreRange_A, 9e3, 150e3, 2496},  {EMI_CISPR_PreRange_B, 150e3, 30e6, 11732},
              {EMI_CISPR_PreRange_C, 30e6, 300e6, 7959}, {EMI_CISPR_PreRange_D, 300e6, 1e9, 20632},
              {EMI_CISPR_PreRange_CD, 30e6, 1e9, 28589}, {EMI_CISPR_PreRange_E, 1e9, 3.6e9, 9197}};
  // Indexed by the preset's number, so the order must match the constants from A to E.
  const double preset_rbw[] = {200, 9e3, 120e3, 120e3, 120e3, 1e6};
  for (const row_t& r : rows) {
    // The disabled range 7 first gets the preset's RBW, so the points follow from it.
    ASSERT_EQ(scan().set_rbw(preset_rbw[r.preset], 7), 0);
    scan().sel_prerange(r.preset, 7);
    EXPECT_DOUBLE_EQ(range(7).startFreq, r.start) << int(r.preset);
    EXPECT_DOUBLE_EQ(range(7).stopFreq, r.stop) << int(r.preset);
    EXPECT_EQ(range(7).scanPoints, r.points) << int(r.preset);
    // set_rbw left the range on a manual RBW; choosing a preset puts it back on automatic.
    EXPECT_TRUE(range(7).rbwMode);
    EXPECT_EQ(set().scan.preRange, r.preset);
  }
  // Through the remote accessor, a preset beyond E is E.
  scan().set_scpi_range_index(8);
  EXPECT_EQ(parm_emi_scan::range_preset(meas.get(), 9), 0);
  EXPECT_DOUBLE_EQ(range(8).stopFreq, 3.6e9);
}

TEST_F(Scan, SettersClampThroughTheRemoteAccessors) {
  void* m = meas.get();
  ASSERT_EQ(scan().set_scpi_range_index(4), 0);
  // -169 means the value was out of range and the nearest allowed one was stored, not that nothing
  // changed: 5000 s becomes 4000 s.
  EXPECT_EQ(parm_emi_scan::set_swt(m, 5000), -169);
  EXPECT_DOUBLE_EQ(parm_emi_scan::get_swt(m), 4000);
  EXPECT_EQ(parm_emi_scan::set_pts(m, 5), -169);
  EXPECT_DOUBLE_EQ(parm_emi_scan::get_pts(m), 11);
  EXPECT_EQ(parm_emi_scan::set_stop_freq(m, 30e6 + 50), -169);
  // A range stays at least 100 Hz wide, so a stop 50 Hz above the start is raised to 100 Hz above
  // it.
  EXPECT_DOUBLE_EQ(parm_emi_scan::get_stop_freq(m), 30e6 + 100);
  EXPECT_EQ(parm_emi_scan::set_stop_freq(m, 1e9), 0);
  // A start above the stop is accepted and pushes the stop along, from 1 GHz to 2 GHz + 100 Hz,
  // hence 0 and not -169.
  EXPECT_EQ(parm_emi_scan::set_start_freq(m, 2e9), 0);
  EXPECT_DOUBLE_EQ(parm_emi_scan::get_stop_freq(m), 2e9 + 100);
  EXPECT_EQ(parm_emi_scan::set_start_freq(m, std::numeric_limits<double>::infinity()), -169);
  // Infinity is clamped like a large number, leaving 100 Hz below the 3.6 GHz top for the stop,
  // unlike NaN, which is refused.
  EXPECT_DOUBLE_EQ(parm_emi_scan::get_start_freq(m), 3.6e9 - 100);
  EXPECT_EQ(parm_emi_scan::set_att(m, 60), -169);
  EXPECT_DOUBLE_EQ(parm_emi_scan::get_att(m), 51);

  // An index outside the table addresses the current range.
  EXPECT_EQ(scan().set_scpi_range_index(12), -1);
  EXPECT_DOUBLE_EQ(parm_emi_scan::get_att(m), 51);

  // Without an object: -1 and -1.0.
  EXPECT_EQ(parm_emi_scan::set_swt(nullptr, 1), -1);
  EXPECT_DOUBLE_EQ(parm_emi_scan::get_swt(nullptr), -1.0);
}

TEST_F(Scan, NotANumberIsRefusedAndChangesNothing) {
  const double nan = std::nan("");
  const std::vector<uint8_t> before = bytes();
  EXPECT_EQ(scan().set_start_freq(nan, -1), -22);
  EXPECT_EQ(scan().set_stop_freq(nan, 2), -22);
  EXPECT_EQ(scan().set_rbw(nan, -1), -22);
  EXPECT_EQ(scan().set_swt(nan, -1), -22);
  EXPECT_EQ(scan().set_points(nan, -1), -22);
  EXPECT_EQ(scan().set_att(nan, -1), -22);
  void* m = meas.get();
  EXPECT_EQ(parm_emi_scan::set_start_freq(m, nan), -22);
  EXPECT_EQ(parm_emi_scan::set_rbw(m, nan), -22);
  EXPECT_EQ(parm_emi_scan::ena_scan_range(m, nan), -22);
  EXPECT_EQ(bytes(), before);
}

TEST_F(Scan, NeighbourRangesAndTheAutomaticWindowFollowTheEnabledRanges) {
  scan().sel_prerange(EMI_CISPR_PreRange_C, 2);
  scan().sel_prerange(EMI_CISPR_PreRange_D, 3);
  ASSERT_TRUE(scan().ena_scan_range(false, 4) == false);
  ASSERT_TRUE(scan().ena_scan_range(true, 2));
  ASSERT_TRUE(scan().ena_scan_range(true, 3));
  EXPECT_EQ(scan().set_start_freq(200e6, 3), 0);
  // Range 2 ran to 300 MHz; the new start of range 3 cuts it back to 200 MHz so that the two do
  // not overlap.
  EXPECT_DOUBLE_EQ(range(2).stopFreq, 200e6);
  EXPECT_DOUBLE_EQ(rec_->freq.base.start, 30e6);
  EXPECT_DOUBLE_EQ(rec_->freq.base.stop, 1e9);

  (void)scan().ena_scan_range(false, 2);
  (void)scan().ena_scan_range(false, 3);
  // With no range enabled there is nothing to take a window from, and 30 MHz to 1 GHz is used in
  // its place.
  EXPECT_DOUBLE_EQ(parm_emi_scan::get_sw_en_start(), 30e6);
  EXPECT_DOUBLE_EQ(parm_emi_scan::get_sw_en_stop(), 1e9);
  EXPECT_TRUE(rec_->freq.isAutoStart);
  EXPECT_DOUBLE_EQ(rec_->freq.base.start, 30e6);
  EXPECT_DOUBLE_EQ(rec_->freq.base.stop, 1e9);

  // The automatic start follows a range that starts elsewhere.
  ASSERT_TRUE(scan().ena_scan_range(true, 3));
  EXPECT_DOUBLE_EQ(rec_->freq.base.start, 200e6);
}

// The enabled ranges moved wholly above the automatic window: its new start pushes the stop along, and
// the stop still follows the ranges where they end up.
TEST_F(Scan, TheAutomaticWindowFollowsRangesMovedAboveIt) {
  auto window_is = [&](double start, double stop, const char* step) {
    EXPECT_TRUE(rec_->freq.isAutoStart && rec_->freq.isAutoStop) << step;
    EXPECT_DOUBLE_EQ(rec_->freq.base.start, start) << step;
    EXPECT_DOUBLE_EQ(rec_->freq.base.stop, stop) << step;
  };
  ASSERT_TRUE(scan().ena_scan_range(true, 0));
  ASSERT_FALSE(scan().ena_scan_range(false, 4));
  window_is(9e3, 150e3, "range 0 alone");
  // Range 0 moved up by its start, then its stop.
  const struct {
    double start, stop;
  } rows[] = {{90e6, 110e6}, {2e9, 2.5e9}};
  for (const auto& r : rows) {
    // In the first row the start of 90 MHz is above the stop of 150 kHz and pushes it to 90 MHz +
    // 100 Hz; the second call then sets 110 MHz.
    EXPECT_EQ(scan().set_start_freq(r.start, 0), 0);
    EXPECT_EQ(scan().set_stop_freq(r.stop, 0), 0);
    window_is(r.start, r.stop, "range 0 moved up");
  }
  // A range above in place of it.
  ASSERT_TRUE(scan().set_start_freq(9e3, 0) == 0 && scan().set_stop_freq(150e3, 0) == 0);
  ASSERT_TRUE(scan().ena_scan_range(true, 5));
  ASSERT_FALSE(scan().ena_scan_range(false, 0));
  window_is(range(5).startFreq, range(5).stopFreq, "range 5 in place of range 0");
}

TEST_F(Scan, ScanTimesFollowThePreviewAndTheQuasiPeakFloor) {
  EXPECT_DOUBLE_EQ(range(4).scanTimes, 5);
  EXPECT_FALSE(parm_base::run_state.MEAS_UNCAL);

  // A manual time below the preview's minimum: uncalibrated.
  EXPECT_EQ(scan().set_swt(1, 4), 0);
  // The 1 s is below the preview's 5 s, yet set_swt returned 0: the time is accepted and only this
  // flag tells.
  EXPECT_TRUE(parm_base::run_state.MEAS_UNCAL);
  (void)scan().set_swt_auto(true, 4);
  EXPECT_FALSE(parm_base::run_state.MEAS_UNCAL);

  // A quasi-peak trace lifts ranges 0 .. 5 to 3000 s; the others keep the preview's time.
  trace->det_select(TRACE_DET_EMI_QP, 1);
  for (uint8_t i = 0; i < EMI_RANGE_NUM; i++) EXPECT_DOUBLE_EQ(range(i).scanTimes, i <= 5 ? 3000 : 5) << int(i);
  EXPECT_EQ(scan().getScanTime(), parm_base::time_to_str(3000, 3));
  (void)scan().set_swt(4000, -1);
  (void)scan().set_swt_auto(true, -1);
  // 5000 s is above the 4000 s limit, so the text can only give the limit with a sign in front.
  // The automatic setting has to be requested again to take in the new minimum.
  min_swt_ = 5000;
  (void)scan().set_swt_auto(true, -1);
  EXPECT_EQ(scan().getScanTime(), ">4 ks");
}

TEST_F(Scan, ThePointBudgetRefusesARangeAndSaysWhy) {
  parm_base::dev_status.max_pts = 1001;
  // Range 4 wants 28589 points; the rebuild cuts it to 1001, which uses up the whole budget before
  // range 2 asks.
  rebuild();
  EXPECT_EQ(range(4).scanPoints, 1001u);
  sys_msg_clean();
  EXPECT_FALSE(scan().ena_scan_range(true, 2));
  EXPECT_FALSE(range(2).rangeEnable);
  msg_t* msg = sys_msg_get_latest();
  ASSERT_NE(msg, nullptr);
  EXPECT_STREQ(msg->cont, "Scan points exceed 1001");
  EXPECT_STREQ(msg->title, "Invalid Operation");
  // The message is handed to the caller, who has to delete it.
  sys_msg_del(msg);

  // With room left, an enabled range gets what is left.
  EXPECT_EQ(scan().set_points(900, 4), 0);
  EXPECT_TRUE(scan().ena_scan_range(true, 6));
  EXPECT_EQ(range(6).scanPoints, 38u);
  EXPECT_EQ(scan().set_points(500, 7), 0);
  EXPECT_TRUE(scan().ena_scan_range(true, 7));
  // Range 7 asks for 500 points, but 900 + 38 are taken, leaving it 63.
  EXPECT_EQ(range(7).scanPoints, 1001u - 900 - 38);
}

TEST_F(Scan, StandardSwitchSwapsTheRbwsOfEachStandard) {
  scan().sel_prerange(EMI_CISPR_PreRange_C, 2);
  ASSERT_EQ(scan().set_rbw(120e3, 2), 0);  // manual
  parm_emi_measure::set_Standard(false);
  EXPECT_DOUBLE_EQ(rec_->bw.rbw, 3e6);
  EXPECT_DOUBLE_EQ(range(2).rbw, 100e3);  // the non-CISPR backup of 120 kHz
  EXPECT_DOUBLE_EQ(range(4).rbw, 3e6);    // automatic: the best RBW for 30 MHz .. 1 GHz
  parm_emi_measure::set_Standard(true);
  EXPECT_DOUBLE_EQ(rec_->bw.rbw, 120e3);
  // The swap is reversible: 120 kHz became 100 kHz and comes back as exactly 120 kHz.
  EXPECT_DOUBLE_EQ(range(2).rbw, 120e3);
  EXPECT_DOUBLE_EQ(range(4).rbw, 120e3);
}

TEST_F(Scan, ALeadingOnRunsEveryListenerAgain) {
  ASSERT_EQ(scan().set_rbw(120e3, 3), 0);
  parm_emi_measure::set_Standard(true);
  parm_emi_measure::set_Standard(false);
  // Without the leading on, the test above ends at 3 MHz after the same off, so repeating a state
  // that is already set is not without effect.
  EXPECT_DOUBLE_EQ(rec_->bw.rbw, 120e3) << "the meter's setter ignores an RBW it holds";
  EXPECT_DOUBLE_EQ(range(3).rbw, 100e3) << "the scan setter always rounds";
}

TEST_F(Scan, StateKeysRoundTripAndAMissingKeyStops) {
  scan().sel_prerange(EMI_CISPR_PreRange_B, 1);
  (void)scan().ena_scan_range(true, 1);
  (void)scan().set_att(23, 1);
  const std::string path = dir_ + "/scan.state";
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_EQ(parm_emi_scan::save_state(fp, &set().scan), 0);
  std::fclose(fp);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("scan_range_idx:,4\n", 0), 0u);
  EXPECT_NE(text.find("scan_range[1]_atten:,23\n"), std::string::npos);

  // The keys go into copies, this one zeroed, so a match cannot come from values that were there
  // before and the live record is not the target.
  parm_emi_scan_t copy{};
  parm_meas_emi_t meas_copy = rec_->meas;
  ASSERT_EQ(parm_emi_scan::load_state(text.data(), text.size(), &meas_copy, &copy), 0);
  for (uint8_t i = 0; i < EMI_RANGE_NUM; i++) {
    const scan_range_data_t &a = copy.range[i], &b = set().scan.range[i];
    EXPECT_TRUE(a.startFreq == b.startFreq && a.stopFreq == b.stopFreq && a.rbw == b.rbw &&
                a.scanTimes == b.scanTimes && a.scanPoints == b.scanPoints && a.att == b.att &&
                a.rbwMode == b.rbwMode && a.scanTimesMode == b.scanTimesMode && a.rangeEnable == b.rangeEnable &&
                a.preampEnable == b.preampEnable)
        << int(i) << " " << a.startFreq << " " << b.startFreq << " " << a.stopFreq << " " << b.stopFreq << " " << a.rbw
        << " " << b.rbw << " " << a.scanTimes << " " << b.scanTimes;
  }
  EXPECT_EQ(copy.preRange, set().scan.preRange);

  // The cut falls between range 3's stop frequency and its RBW, so everything up to the stop is
  // read; a failed load leaves its target partly filled.
  const std::string cut = text.substr(0, text.find("scan_range[3]_rbw:"));
  parm_emi_scan_t partial{};
  EXPECT_EQ(parm_emi_scan::load_state(cut.data(), cut.size(), &meas_copy, &partial), -5);
  EXPECT_DOUBLE_EQ(partial.range[3].stopFreq, set().scan.range[3].stopFreq) << "keys read before stay";
}

// ---- Scan Table files --------------------------------------------------------------------------------

class ScanFile : public Scan {
 protected:
  std::string path_ = "";
  void SetUp() override {
    Scan::SetUp();
    path_ = dir_ + "/table.scan";
    parm_base::dev_status.model = "KRAX-SIM";
    parm_base::dev_status.SW_ver = misc::Version();
    parm_base::dev_status.code_sn = "SN0001";
  }
  static std::string head() {
    // M,V,S stands where the model, version and serial number go; tables with it load, so that
    // line need not match the device.
    return "Scan Table\nVector Signal Analyzer\nM,V,S\n"
           "Enable,Start Freq,Stop Freq,RBW Auto,RBW,Scan Time Auto,Scan Time,Scan Points,Atten,Preamp\n";
  }
  // The stream replaces the old file and is a temporary that closes at the end of the statement,
  // so the text is written out before a load reads it.
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
};

TEST_F(ScanFile, WrittenTableReadsBackAndPythonReadsItsRows) {
  scan().sel_prerange(EMI_CISPR_PreRange_A, 0);
  (void)scan().ena_scan_range(true, 0);
  ASSERT_EQ(parm_emi_scan::save_scan_table(path_.c_str(), &scan()), 0);
  std::ifstream in(path_);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "Scan Table");
  std::getline(in, line);
  EXPECT_EQ(line, "Vector Signal Analyzer");
  std::getline(in, line);
  EXPECT_EQ(line.rfind("KRAX-SIM,", 0), 0u);
  EXPECT_NE(line.find(",SN0001"), std::string::npos);
  std::getline(in, line);
  std::getline(in, line);
  EXPECT_EQ(line, "1,9000.000000,150000.000000,1,200.000000,1,5.000000,2496,10,0");

  const parm_emi_scan_t saved = set().scan;
  // Range 0 is changed before the load, so a load that did nothing would fail the comparison.
  scan().sel_prerange(EMI_CISPR_PreRange_E, 0);
  (void)scan().ena_scan_range(false, 0);
  ASSERT_EQ(parm_emi_scan::load_scan_table(path_.c_str(), &scan()), 0);
  EXPECT_EQ(std::memcmp(saved.range, set().scan.range, sizeof saved.range), 0);

  std::string out;
  ASSERT_EQ(test_python3::run({"-c",
                               "import csv,sys\n"
                               "r=list(csv.reader(open(sys.argv[1])))\n"
                               "h=r[3]\n"
                               "print(h[1], len(r), r[4][h.index('Scan Points')], r[8][h.index('Enable')])",
                               path_},
                              &out),
            0);
  // 14 rows are 4 header lines and 10 ranges; row 8 is therefore range 4, which is enabled.
  EXPECT_EQ(out, "Start Freq 14 2496 1\n");
}

TEST_F(ScanFile, LoadingFindsTheFirstTableAndStopsAtABadRow) {
  EXPECT_EQ(parm_emi_scan::load_scan_table((dir_ + "/none.scan").c_str(), &scan()), -22);
  EXPECT_EQ(parm_emi_scan::load_scan_table(path_.c_str(), nullptr), -22);
  write("Scan Table\nno header here\n");
  EXPECT_EQ(parm_emi_scan::load_scan_table(path_.c_str(), &scan()), -9);

  // Two rows, then one of nine fields: the two stay applied.
  write(head() + "1,1000000.0,2000000.0,0,1000000.0,0,1.0,100,10,0\n" +
        "0,2000000.0,3000000.0,0,1000000.0,0,1.0,100,10,1\n" + "1,3000000.0,4000000.0,0,1000000.0,0,1.0,100,10\n");
  EXPECT_EQ(parm_emi_scan::load_scan_table(path_.c_str(), &scan()), -1);
  EXPECT_DOUBLE_EQ(range(0).startFreq, 1e6);
  EXPECT_TRUE(range(1).preampEnable);
  // The nine-field row says Enable 1, so range 2 staying off shows that the bad row did not switch
  // it on.
  EXPECT_FALSE(range(2).rangeEnable);

  // A table cut short after a row keeps the ranges it does not hold; one with no row holds nothing.
  write(head() + "1,5000000.0,6000000.0,0,1000000.0,0,1.0,100,10,0\n");
  EXPECT_EQ(parm_emi_scan::load_scan_table(path_.c_str(), &scan()), 0);
  EXPECT_DOUBLE_EQ(range(0).startFreq, 5e6);
  EXPECT_TRUE(range(1).preampEnable);
  write(head());
  EXPECT_EQ(parm_emi_scan::load_scan_table(path_.c_str(), &scan()), -1);
  EXPECT_DOUBLE_EQ(range(0).startFreq, 5e6);

  // Two tables appended: the first one is loaded.
  std::string rows;
  // Each row's attenuation is its own number, against 40 throughout the second table, so the check
  // shows both which table was loaded and that the rows kept their order.
  for (int i = 0; i < 10; i++) rows += "0,1000000.0,2000000.0,1,1000000.0,1,1.0,100," + std::to_string(i) + ",0\n";
  std::string other;
  for (int i = 0; i < 10; i++) other += "0,1000000.0,2000000.0,1,1000000.0,1,1.0,100,40,0\n";
  write(head() + rows + head() + other);
  EXPECT_EQ(parm_emi_scan::load_scan_table(path_.c_str(), &scan()), 0);
  for (uint8_t i = 0; i < EMI_RANGE_NUM; i++) EXPECT_EQ(range(i).att, i) << int(i);
}

TEST_F(ScanFile, ADamagedRowLoadsClampedWithFiniteStepsAndPoints) {
  // The stop lies below the start, RBW and time are zero, there is 1 point and the attenuation is
  // 200: all need correcting, and the load still returns 0.
  std::string rows = "1,5000000.0,1000.0,0,0.0,0,0.0,1,200,0\n";
  for (int i = 1; i < 10; i++) rows += "0,1000000.0,2000000.0,1,1000000.0,1,1.0,100,10,0\n";
  write(head() + rows);
  ASSERT_EQ(parm_emi_scan::load_scan_table(path_.c_str(), &scan()), 0);
  const scan_range_data_t& r = range(0);
  EXPECT_GE(r.rbw, 200);
  EXPECT_EQ(r.scanPoints, 11u);
  EXPECT_GE(r.stopFreq - r.startFreq, 100);
  EXPECT_EQ(r.att, 51);
  EXPECT_GE(r.scanTimes, 0.001);
  double pts = 0, wide = 0;
  // Inside a range the step is the span over points - 1, which a single point would turn into a
  // division by zero; the minimum of 11 points prevents that.
  parm_emi_marker::cal_step(r.startFreq, &pts, &wide);
  EXPECT_TRUE(std::isfinite(pts) && pts > 0);
  EXPECT_TRUE(std::isfinite(wide));
}

TEST_F(ScanFile, ARangeThatTheTableLeavesTooFewPointsIsSwitchedOff) {
  parm_base::dev_status.max_pts = 1001;
  rebuild();
  struct row_t {
    uint32_t first;
    bool second_on;
    uint32_t second_points;
  } rows[] = {{990, true, 11}, {991, false, 100}, {1000, false, 100}};
  // The budget of 1001 leaves 11 points after 990, just the minimum, so range 1 is cut from 100 to
  // 11. After 991 only 10 are left, and it is switched off but keeps its 100 points.
  for (const row_t& c : rows) {
    std::string text = head() + "1,1000000.0,2000000.0,0,1000000.0,0,1.0," + std::to_string(c.first) + ",10,0\n" +
                       "1,2000000.0,3000000.0,0,1000000.0,0,1.0,100,10,0\n";
    for (int i = 2; i < 10; i++) text += "0,3000000.0,4000000.0,0,1000000.0,0,1.0,100,10,0\n";
    write(text);
    ASSERT_EQ(parm_emi_scan::load_scan_table(path_.c_str(), &scan()), 0) << c.first;
    EXPECT_EQ(range(0).scanPoints, c.first);
    EXPECT_EQ(range(1).rangeEnable, c.second_on) << c.first;
    EXPECT_EQ(range(1).scanPoints, c.second_points) << c.first;
    EXPECT_EQ(scan().sw_info().all_pts, c.first + (c.second_on ? c.second_points : 0)) << c.first;
  }
}

}  // namespace
}  // namespace test_parm_emi_scan

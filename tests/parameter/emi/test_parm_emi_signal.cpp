// The EMI signal list: the search on small synthetic results over two ranges, the list operations, the
// final-measurement bookkeeping and the list's files.
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "measure/mtd_result.h"
#include "tests/parameter/emi/emi_fixture.h"
#include "tests/python3_run.h"

namespace test_parm_emi_signal {
namespace {

using namespace emi_test;

// Serves as the level of a detector that has not been measured. It compares below every finite
// level, so it needs no special case to sort first in ascending order.
constexpr float NEG_INF = -std::numeric_limits<float>::infinity();

// Two enabled ranges, 1 .. 2 MHz and 2 .. 3 MHz of 100 points each, a window over both, and a result
// with those ranges whose three traces lie flat at -100 dBm.
class Signals : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    set().isDefault = false;
    (void)scan().ena_scan_range(false, 4);
    for (uint8_t r : {6, 7}) {
      const double lo = r == 6 ? 1e6 : 2e6;
      ASSERT_EQ(scan().set_start_freq(lo, r), 0);
      ASSERT_EQ(scan().set_stop_freq(lo + 1e6, r), 0);
      ASSERT_EQ(scan().set_points(100, r), 0);
      ASSERT_TRUE(scan().ena_scan_range(true, r));
    }
    // The tests rely on these being the only two ranges: trace points 0 .. 99 then belong to the
    // first and 100 .. 199 to the second.
    ASSERT_EQ(scan().sw_info().count, 2);
    rst_ = std::make_unique<mtd_emi_result>();
    // Taken after the ranges are set, so that the result describes the same sweep as the settings
    // the search reads beside it.
    rst_->sw_info = scan().sw_info();
    for (int t = 0; t < 3; t++)
      for (float& v : rst_->data.trace[t].buff) v = -100;
    // The tests expect the first signal added to get index 0, so each has to start from an empty
    // list.
    sig().delAllSig();
  }
  parm_emi_signal& sig() { return *meas->m_signal; }
  // One search step over the record and the measure setup's lines, and the entry of what it found.
  int search() {
    // The settings and lines go in through this structure, but the progress of a search lives in
    // the result: find_sig flattens the peak it takes in the traces of rst_, and the next call
    // therefore finds the next one.
    emi_search_in in;
    in.rec = rec_.get();
    for (uint8_t i = 0; i < LIMIT_LINE_MAX; i++) in.lines[i] = &meas->limit_pt_ll[i];
    emi_found_sig_t f;
    // -1 stands for two outcomes: find_sig found no peak, or take_found refused the one it found,
    // as it does when the list is full.
    return parm_emi_signal::find_sig(in, rst_.get(), &f) ? sig().take_found(f) : -1;
  }
  // Points straight into the result's buffer, so a test plants peaks with it and later reads there
  // what the search has flattened.
  float* trace(int t) { return rst_->data.trace[t].buff; }
  // The frequency the search gives point i of the first range.
  static double freq_of(int i) { return 1e6 + i * 1e6 / 99; }
  // n signals at 1, 2, .. n MHz from trace 0.
  void fill(int n) {
    emi_point_t pts[3];
    // After init() the levels are minus infinity, which makes the added signals count as
    // unmeasured.
    for (emi_point_t& p : pts) p.init();
    // The frequencies rise, so in a list sorted upwards by frequency each signal lands at the end
    // and gets index i. A failed ASSERT leaves only this helper, not the test that called it.
    for (int i = 0; i < n; i++) ASSERT_EQ(sig().addSig((i + 1) * 1e6, -50.f - i, pts, 0), i);
  }

  std::unique_ptr<mtd_emi_result> rst_;
};

// Each step takes the highest remaining peak, while the list orders its entries by frequency. Here
// both orders agree: -80 dBm at 1.505 MHz comes before -85 dBm at 2.505 MHz.
TEST_F(Signals, SearchFindsPeaksOneStepAtATime) {
  // All points equal: nothing stands 5 dB above the mean.
  EXPECT_EQ(search(), -1);
  EXPECT_EQ(sig().count(), 0u);

  // Two peaks with a valley between them.
  trace(0)[50] = -80;
  trace(0)[150] = -85;
  EXPECT_EQ(search(), 0);
  signal_data_t e{};
  ASSERT_TRUE(sig().entry(0, e));
  EXPECT_DOUBLE_EQ(e.attr.freq, freq_of(50));
  EXPECT_FLOAT_EQ(e.attr.ampt, -80);
  EXPECT_EQ(e.attr.traceNum, 0u);
  // The bandwidth comes from the range that holds the peak; point 50 lies in the first range,
  // number 6.
  EXPECT_DOUBLE_EQ(e.attr.rbw, range(6).rbw);
  EXPECT_FLOAT_EQ(e.data[0].base.peak, -80) << "final detector 0 is peak, as trace 0";
  // Averaged in dB, one point at -80 among a hundred at -100 lifts the mean by only 0.2 dB, so a
  // flattened point ends just above -100. The bound of -99 leaves room for that.
  EXPECT_LT(trace(0)[50], -99) << "flattened to the mean";
  EXPECT_FLOAT_EQ(trace(0)[150], -85) << "the valley stops the flattening";

  // The next step finds the second peak; the list is sorted by frequency.
  EXPECT_EQ(search(), 1);
  ASSERT_TRUE(sig().entry(1, e));
  EXPECT_NEAR(e.attr.freq, 2e6 + 50 * 1e6 / 99, 1e-3) << "point 150 is point 50 of the second range";
  // With both peaks flattened no point is 5 dB above the mean any more, so the search ends and the
  // list stays as it is.
  EXPECT_EQ(search(), -1);
  EXPECT_EQ(sig().count(), 2u);
}

TEST_F(Signals, EqualPeaksOnTwoTracesTakeTheLowerTraceFirst) {
  rec_->trace.trace[1].update = rec_->trace.trace[1].display = true;
  trace(0)[30] = -80;
  // The same level as on trace 0, so the level cannot decide which of the two is taken first.
  trace(1)[70] = -80;
  ASSERT_EQ(search(), 0);
  signal_data_t e{};
  ASSERT_TRUE(sig().entry(0, e));
  EXPECT_EQ(e.attr.traceNum, 0u);
  EXPECT_DOUBLE_EQ(e.attr.freq, freq_of(30));
}

TEST_F(Signals, PeakAndLimitSkipsATraceBelowItsLineAndKeepsATraceWithoutOne) {
  rec_->trace.trace[1].update = rec_->trace.trace[1].display = true;
  set().signal.search.criteria = SEARCH_PEAK_LIMIT;
  // The line is bound to trace 0 alone, which leaves trace 1 with no limit to be compared with.
  parm_limit_t& line = rec_->meas.base.limits[0];
  line.ena = true;
  line.trace = 0;
  line.type = false;  // upper
  // Two points of equal level at 0 Hz and 1 GHz make a flat limit of -50 dBm that spans both
  // ranges.
  ASSERT_NE(pt_ll_add_tail(&meas->limit_pt_ll[0], sa_pt_t{0, -50}), nullptr);
  ASSERT_NE(pt_ll_add_tail(&meas->limit_pt_ll[0], sa_pt_t{1e9, -50}), nullptr);
  // This peak is 30 dB above the mean but 20 dB under the line, so it is passed over. The weaker
  // one on trace 1, 12 dB above its mean, is what the same single step returns.
  trace(0)[50] = -70;
  trace(1)[120] = -88;
  ASSERT_EQ(search(), 0);
  signal_data_t e{};
  ASSERT_TRUE(sig().entry(0, e));
  EXPECT_EQ(e.attr.traceNum, 1u);
  EXPECT_NEAR(e.attr.freq, 2e6 + 20 * 1e6 / 99, 1e-3);
}

TEST_F(Signals, SubrangeAndLimitTakesOneSignalPerSubrange) {
  set().signal.search.criteria = SEARCH_SUBRANGE_LIMIT;
  set().signal.search.rangeNum = 25;
  parm_limit_t& line = rec_->meas.base.limits[0];
  line.ena = true;
  line.trace = 0;
  ASSERT_NE(pt_ll_add_tail(&meas->limit_pt_ll[0], sa_pt_t{0, -90}), nullptr);
  ASSERT_NE(pt_ll_add_tail(&meas->limit_pt_ll[0], sa_pt_t{1e9, -90}), nullptr);
  // Points 1 and 3 share the first sub-range whether the 25 sub-ranges divide all 200 points, 8 to
  // each, or the 100 points of one range, 4 to each.
  trace(0)[1] = -80;    // sub-range 0
  trace(0)[3] = -82;    // sub-range 0 as well
  trace(0)[150] = -85;  // a later sub-range
  // The line lies at -90 dBm, so -93 fails it, while the three other peaks at -80, -82 and -85
  // pass.
  trace(0)[100] = -93;  // 5 dB above the mean, under the line
  int found = 0;
  // More steps than there are signals to find, and the loop runs on after a -1. A third entry,
  // such as point 3, would therefore show up in the count.
  for (int step = 0; step < 6; step++)
    if (search() >= 0) found++;
  EXPECT_EQ(found, 2);
  EXPECT_EQ(sig().count(), 2u);
  EXPECT_LT(trace(0)[3], -99) << "the rest of the sub-range is used up with its peak";
  EXPECT_LT(trace(0)[100], -99) << "a sub-range under the limits is used up without an entry";
}

TEST_F(Signals, AFullListRefusesMoreWithItsMessage) {
  emi_point_t pts[3];
  for (emi_point_t& p : pts) p.init();
  // Frequencies 1 Hz apart in rising order keep each new entry at the end, so the returned index
  // equals the loop counter up to the last free place.
  for (uint32_t i = 0; i < EMI_SIG_MAX; i++) ASSERT_EQ(sig().addSig(1e6 + i, -50, pts, 0), static_cast<int>(i));
  // Older messages are removed first, so that the latest one can only come from the refused
  // signal.
  sys_msg_clean();
  EXPECT_EQ(sig().addSig(5e6, -50, pts, 0), -1);
  EXPECT_EQ(sig().count(), EMI_SIG_MAX);
  msg_t* m = sys_msg_get_latest();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->title, "Signal count");
  EXPECT_STREQ(m->cont, "1001");
  sys_msg_del(m);
  // A clear peak 20 dB above the rest gives find_sig something to find, so that the -1 comes from
  // the list's refusal.
  trace(0)[50] = -80;
  EXPECT_EQ(search(), -1) << "a full list takes no found signal";
}

// Two ways of counting meet here: move_to_sig, set_sig_to_meter and mark_sig take signal numbers
// from 1, while entry, sel_cur_signal and delSingleSig take indices from 0.
TEST_F(Signals, ListOperations) {
  // The empty list.
  sig().navigate();
  sig().markAllSig();
  sig().delAllSig();
  sig().clearMarked();
  EXPECT_EQ(sig().move_to_sig(3), -169);
  double hz = 0;
  EXPECT_FALSE(sig().selected_freq(hz));

  fill(5);
  std::string out;
  // A number out of range is clamped and still reported with -169: 0 becomes signal 1 at index 0,
  // and 9 becomes signal 5 at index 4. The text output gives the number used, not the index.
  EXPECT_EQ(sig().move_to_sig(0, &out), -169);
  EXPECT_EQ(sig().cur_index(), 0u);
  EXPECT_EQ(out, "1");
  EXPECT_EQ(sig().move_to_sig(9), -169);
  EXPECT_EQ(sig().cur_index(), 4u);
  EXPECT_DOUBLE_EQ(rec_->freq.meterFreq, 5e6) << "the meter follows the selected signal";

  // The remote "SET:METer 1" tunes the meter to the first entry even with another one current.
  EXPECT_EQ(parm_emi_signal::set_sig_to_meter(meas.get(), 1), 0);
  EXPECT_DOUBLE_EQ(rec_->freq.meterFreq, 1e6);

  // Deleting the last of five makes entry 0 current; deleting entry 2 keeps the current index.
  sig().delSingleSig(4);
  EXPECT_EQ(sig().count(), 4u);
  EXPECT_EQ(sig().cur_index(), 0u);
  (void)sig().sel_cur_signal(3);
  sig().delSingleSig(2);
  EXPECT_EQ(sig().count(), 3u);
  EXPECT_EQ(sig().cur_index(), 3u);
  signal_data_t e{};
  // The entries after a deleted one move down: 1, 2, 3, 4 MHz without index 2 leaves 1, 2, 4 MHz,
  // so 4 MHz is now at index 2.
  ASSERT_TRUE(sig().entry(2, e));
  EXPECT_DOUBLE_EQ(e.attr.freq, 4e6);
  sys_msg_clean();
  // Index 7 is beyond the three entries: nothing is deleted, and the user gets a message instead.
  sig().delSingleSig(7);
  EXPECT_EQ(sig().count(), 3u);
  msg_t* m = sys_msg_get_latest();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->title, "Delete Signal");
  sys_msg_del(m);

  // "Delete Unmarked" with nothing marked empties the list; "Delete Marked" keeps the unmarked in order.
  parm_emi_signal::mark_sig(meas.get(), 2);
  // Number 2 was marked, which is the 2 MHz signal at index 1. Its removal leaves 1 and 4 MHz.
  sig().delMarkedSig(true);
  ASSERT_EQ(sig().count(), 2u);
  ASSERT_TRUE(sig().entry(1, e));
  EXPECT_DOUBLE_EQ(e.attr.freq, 4e6);
  sig().sel_del_type(DEL_UNMARKED);
  EXPECT_EQ(sig().count(), 0u);
  EXPECT_EQ(file_text(parm_emi_signal::data_path()), "") << "an empty list leaves a zero-byte file";
}

TEST_F(Signals, ZoomInThreeTimesAndOutThreeTimesRestoresTheBaseSpan) {
  fill(2);
  const double start = rec_->freq.base.start, stop = rec_->freq.base.stop;
  for (int i = 0; i < 3; i++) sig().sig_zoom(1);
  // Three steps together narrow the window a thousandfold, from 2 MHz to 2 kHz, around the signal
  // at index 1.
  EXPECT_NEAR(rec_->freq.base.stop - rec_->freq.base.start, (stop - start) / 1000, 1);
  EXPECT_GE(rec_->freq.base.start, start);
  EXPECT_LE(rec_->freq.base.stop, stop);
  for (int i = 0; i < 3; i++) sig().sig_zoomout(1);
  // Zooming out has to return to the very limits saved above, not merely to a window of the same
  // width.
  EXPECT_DOUBLE_EQ(rec_->freq.base.start, start);
  EXPECT_DOUBLE_EQ(rec_->freq.base.stop, stop);

  // A window of 100 Hz or less does not zoom.
  (void)freq->set_start(1e6);
  (void)freq->set_stop(1e6 + 100);
  // Exactly 100 Hz is already too narrow, so the limit itself belongs to the widths that are
  // refused.
  sig().sig_zoom(0);
  EXPECT_DOUBLE_EQ(rec_->freq.base.stop - rec_->freq.base.start, 100);
}

TEST_F(Signals, SortingByADetectorPutsUnmeasuredSignalsFirstWhenAscending) {
  emi_point_t pts[3];
  for (emi_point_t& p : pts) p.init();
  const float levels[] = {-40, NEG_INF, -60, NEG_INF, -50};
  for (int i = 0; i < 5; i++) {
    // The first final detector is peak, so its level is the one SORT_DET1 compares.
    pts[0].base.peak = levels[i];
    ASSERT_GE(sig().addSig((i + 1) * 1e6, -50, pts, 0), 0);
  }
  sig().sel_sort_type(SORT_DET1);
  // A copy of the list, which the later sorts do not reorder. Ascending it reads -inf, -inf, -60,
  // -50, -40.
  const std::vector<signal_data_t> up = sig().snapshot();
  EXPECT_TRUE(std::isinf(up[0].data[0].base.peak) && std::isinf(up[1].data[0].base.peak));
  EXPECT_FLOAT_EQ(up[2].data[0].base.peak, -60);
  EXPECT_FLOAT_EQ(up[4].data[0].base.peak, -40);
  // Changing the order sorts the list at once; the highest level is first without another call of
  // sel_sort_type.
  sig().set_sort_order(DESCENT);
  EXPECT_FLOAT_EQ(sig().snapshot()[0].data[0].base.peak, -40);
  sig().set_sort_order(7);
  EXPECT_EQ(set().signal.sortOrder, DESCENT) << "an order out of range is refused";
  sig().sel_sort_type(SORT_FREQ);
  // The refused 7 has left the descending order in force, so sorting by frequency puts 5 MHz
  // first.
  EXPECT_DOUBLE_EQ(sig().snapshot()[0].attr.freq, 5e6);
}

TEST_F(Signals, FinalMeasurementsStoreLevelsOnlyOnTheSignalTheyMeasured) {
  fill(3);
  rec_->meas.base.limits[0].ena = true;
  ASSERT_NE(pt_ll_add_tail(&meas->limit_pt_ll[0], sa_pt_t{0, -60}), nullptr);
  ASSERT_NE(pt_ll_add_tail(&meas->limit_pt_ll[0], sa_pt_t{1e9, -60}), nullptr);
  rst_->mtd_sig.init();
  rst_->mtd_sig.peak = -45;
  rst_->mtd_sig.qp = -55;
  // Index and frequency together name the measured signal. measureSig stores the levels only if
  // the entry at that index still has that frequency.
  rst_->rst_info.sig_idx = 1;
  rst_->rst_info.sig_freq = 2e6;
  sig().measureSig(rst_.get());
  signal_data_t e{};
  ASSERT_TRUE(sig().entry(1, e));
  EXPECT_TRUE(e.attr.isMeas);
  EXPECT_FLOAT_EQ(e.data[0].base.peak, -45);
  // A delta is the level minus the limit: -45 - (-60) = 15 dB for peak, and -55 - (-60) = 5 dB for
  // quasi-peak.
  EXPECT_FLOAT_EQ(e.data[0].delta.peak, 15);
  EXPECT_FLOAT_EQ(e.data[1].base.qp, -55);
  EXPECT_FLOAT_EQ(e.data[1].delta.qp, 5);
  // Storing a result also makes the measured signal the current one.
  EXPECT_EQ(sig().cur_index(), 1u);

  // The list was sorted the other way meanwhile: entry 1 is another signal now; the result is dropped.
  sig().set_sort_order(DESCENT);
  sig().sel_sort_type(SORT_FREQ);
  // In descending order index 0 holds 3 MHz, so a result for 1 MHz does not match it, and that
  // entry has to stay unmeasured.
  rst_->rst_info.sig_idx = 0;
  rst_->rst_info.sig_freq = 1e6;
  sig().measureSig(rst_.get());
  ASSERT_TRUE(sig().entry(0, e));
  EXPECT_DOUBLE_EQ(e.attr.freq, 3e6);
  EXPECT_FALSE(e.attr.isMeas);
  EXPECT_TRUE(std::isinf(e.data[0].base.peak));

  // Discarding column 0's deltas keeps its levels.
  sig().discard_sig_data(-1, 0);
  // The middle one of three signals keeps index 1 in either order, so this is still the measured 2
  // MHz signal. The -1 picks no single entry; its delta is cleared along with column 0.
  ASSERT_TRUE(sig().entry(1, e));
  EXPECT_FLOAT_EQ(e.data[0].base.peak, -45);
  EXPECT_TRUE(std::isinf(e.data[0].delta.peak));
}

TEST_F(Signals, SearchSettingsClamp) {
  std::string out;
  EXPECT_EQ(sig().set_pk_num(0, &out), -169);
  EXPECT_EQ(set().signal.search.peakNum, 1);
  EXPECT_EQ(out, "1");
  EXPECT_EQ(parm_emi_signal::set_subrange_num(meas.get(), 99), -169);
  EXPECT_EQ(set().signal.search.rangeNum, 50);
  // NaN compares false with both bounds, so clamping cannot bring it into range. It gets an error
  // of its own, -22, instead of the -169 of a clamped value.
  EXPECT_EQ(parm_emi_signal::set_peak_num(meas.get(), std::nan("")), -22);
  sig().sel_search_type(9);
  EXPECT_EQ(set().signal.search.criteria, SEARCH_SUBRANGE_LIMIT);
  sig().sel_meas_type(4);
  EXPECT_EQ(set().signal.measType, EMI_MARKED_SIG);
  // Without an object the getter answers -1, which cannot be mistaken for a setting, since the
  // smallest peak number is 1.
  EXPECT_DOUBLE_EQ(parm_emi_signal::get_peak_num(nullptr), -1.0);
}

// ---- files -------------------------------------------------------------------------------------------

std::string golden(const std::string& name) {
  return file_text(std::string(KRAX_SOURCE_DIR) + "/tests/parameter/emi/golden/" + name);
}

class SignalFiles : public Signals {
 protected:
  void SetUp() override {
    Signals::SetUp();
    // A fixed model name makes the files comparable with the golden ones on any machine, and the
    // table test finds the line to cut by it.
    parm_base::dev_status.model = "KRAX-SIM";
    parm_base::dev_status.code_sn = "SN0001";
  }
  // Three signals, the second measured with peak and quasi-peak and marked.
  void three() {
    fill(3);
    rst_->mtd_sig.init();
    // Both levels are exact in binary, so they print as -45.500000 and -55.250000 without rounding
    // noise.
    rst_->mtd_sig.peak = -45.5f;
    rst_->mtd_sig.qp = -55.25f;
    rst_->rst_info.sig_idx = 1;
    rst_->rst_info.sig_freq = 2e6;
    sig().measureSig(rst_.get());
    sig().markSingleSig(1, true);
  }
};

TEST_F(SignalFiles, SigtabAndSignalTableMatchTheirGoldenFilesAndReadBack) {
  three();
  sig().save_data();
  EXPECT_EQ(file_text(parm_emi_signal::data_path()), golden("sigtab.csv"));
  sig().sel_meas_type(EMI_ALL_SIG);
  const std::string table = dir_ + "/t.sig";
  ASSERT_EQ(parm_emi_signal::save_sig_table(table.c_str(), &sig()), 0);
  const std::string text = file_text(table);
  const size_t model = text.find("KRAX-SIM,");
  ASSERT_NE(model, std::string::npos);
  // The rest of the line after the model name changes with the software version, so that line is
  // cut from both sides of the comparison. Its newline stays, which keeps an empty line in the
  // text.
  const std::string without_version = text.substr(0, model) + text.substr(text.find('\n', model));
  EXPECT_EQ(without_version, golden("signal_table.sig"));

  // Python's csv module reads the rows under their headers.
  std::string out;
  ASSERT_EQ(
      test_python3::run({"-c",
                         "import csv,sys\n"
                         "r=list(csv.reader(open(sys.argv[1],encoding='utf-8')))\n"
                         "h=r[1]\n"
                         "print(len(r), len(h), len(r[3]), r[3][h.index('Peak_Amp')+2], r[3][h.index('Qp_LimitΔ')+2])",
                         parm_emi_signal::data_path()},
                        &out),
      0);
  // Five lines are the detector line, the header and three signals, so r[3] is the second signal.
  // Its rows have two values after FREQ that the header does not name, hence 12 fields under 10
  // titles and the +2 in the lookups. With no limit line the delta is written as "--".
  EXPECT_EQ(out, "5 10 12 -45.500000 --\n");
  ASSERT_EQ(
      test_python3::run({"-c",
                         "import csv,sys\n"
                         "r=list(csv.reader(open(sys.argv[1],encoding='utf-8')))\n"
                         "t=dict((x[0],x[1:]) for x in r[3:8])\n"
                         "h=r[8]\n"
                         "print(t['Measure Type'][0], len(r)-9, r[10][h.index('Qp_Amp')], r[10][h.index('MARK')])",
                         table},
                        &out),
      0);
  // In this file the rows match their header without an offset. Five settings lines fill r[3] to
  // r[7], the header is r[8] and the signals start at r[9], so r[10] is the second one.
  EXPECT_EQ(out, "Marked_Signal 3 -55.250000 1\n");

  // Back into the list: a table load replaces the entries and rewrites sigtab.csv.
  sig().delAllSig();
  set().signal.measType = EMI_CUR_SIG;
  // The measure type was changed just before, so finding all signals selected afterwards shows
  // that the load sets it from the file.
  ASSERT_EQ(parm_emi_signal::load_sig_table(table.c_str(), &sig()), 0);
  EXPECT_EQ(set().signal.measType, EMI_ALL_SIG) << "\"Marked_Signal\" reads back as all signals";
  ASSERT_EQ(sig().count(), 3u);
  signal_data_t e{};
  ASSERT_TRUE(sig().entry(1, e));
  EXPECT_TRUE(e.attr.isMarked);
  EXPECT_FLOAT_EQ(e.data[0].base.peak, -45.5f);
  EXPECT_TRUE(std::isinf(e.data[2].base.eavg));
  EXPECT_EQ(file_text(parm_emi_signal::data_path()).substr(0, 16), "Measure Detector");

  // The app-data copy is what a new list loads.
  sig().delAllSig();
  // The deletion above may still have a write of this file waiting. Without the drain it could
  // land after the golden content and empty the file before init() reads it.
  ASSERT_TRUE(parm_store::drain());
  std::ofstream(parm_emi_signal::data_path(), std::ios::binary) << golden("sigtab.csv");
  sig().init();
  EXPECT_EQ(sig().count(), 3u);
}

TEST_F(SignalFiles, ADetectorLineChangesTheFinalDetectorsBeforeTheRows) {
  const std::string text =
      "Measure Detector,Qp,Peak,Average\n"
      "SIG,MARK,TRC,FREQ,Qp_Amp,Peak_Amp,Avg_Amp,Qp_LimitΔ,Peak_LimitΔ,Avg_LimitΔ\n"
      "1,0,0,1000000,-50.000000,120000,-60.5,-70.25,--,1.5,--,--\n";
  // The unnamed stream closes at the end of the statement, so the whole text is in the file when
  // init() opens it.
  std::ofstream(parm_emi_signal::data_path(), std::ios::binary) << text;
  sig().init();
  EXPECT_EQ(set().measDet.det[0].detType, TRACE_DET_EMI_QP);
  EXPECT_EQ(set().measDet.det[1].detType, TRACE_DET_EMI_POSI);
  EXPECT_EQ(set().measDet.det[2].detType, TRACE_DET_EMI_AVG);
  ASSERT_EQ(sig().count(), 1u);
  signal_data_t e{};
  ASSERT_TRUE(sig().entry(0, e));
  // The first level column belongs to whatever detector 0 is, and the file has just made that
  // quasi-peak. Had the rows been read before the detector line, -60.5 would have gone to peak.
  EXPECT_FLOAT_EQ(e.data[0].base.qp, -60.5f);
  EXPECT_FLOAT_EQ(e.data[1].base.peak, -70.25f);
  EXPECT_FLOAT_EQ(e.data[0].delta.qp, 1.5f);
  // The row has no field that says it was measured; the levels in it are enough to mark it so.
  EXPECT_TRUE(e.attr.isMeas);
}

TEST_F(SignalFiles, TableLoadsReplaceTheListAndStopAtARowThatDoesNotFit) {
  // Fifty entries beforehand let the count of 10 tell a replaced list from an extended one, which
  // would have 60.
  fill(50);
  std::string text = golden("signal_table.sig");
  const size_t rows = text.find("\n1,");
  // Keeps everything up to and including the newline of the header, so the settings lines stay and
  // new rows can follow.
  text = text.substr(0, rows + 1);
  for (int i = 1; i <= 10; i++)
    text += std::to_string(i) + ",0,0," + std::to_string(i * 1000000) + ",--,--,--,--,--,--\n";
  const std::string path = dir_ + "/ten.sig";
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(parm_emi_signal::load_sig_table(path.c_str(), &sig()), 0);
  EXPECT_EQ(sig().count(), 10u);

  // A row of eleven fields ends the load there.
  std::string bad = text.substr(0, text.find("\n3,") + 1) + "3,0,0,3000000,--,--,--,--,--,--,--\n" +
                    "4,0,0,4000000,--,--,--,--,--,--\n";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
  ASSERT_EQ(parm_emi_signal::load_sig_table(path.c_str(), &sig()), 0);
  // Rows 1 and 2 stay and the load still returns 0, but the well-formed row 4 after the bad one is
  // not read.
  EXPECT_EQ(sig().count(), 2u);

  // A selection beyond the list's size selects 0; a file without the settings lines stops with -9.
  std::string sel = text;
  // 17 is the length of "Selected Signal,1", so just that text is replaced. 5000 is far beyond the
  // ten rows that follow.
  sel.replace(sel.find("Selected Signal,1"), 17, "Selected Signal,5000");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << sel;
  ASSERT_EQ(parm_emi_signal::load_sig_table(path.c_str(), &sig()), 0);
  EXPECT_EQ(set().signal.curIndex, 0u);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "Signal Table\n";
  EXPECT_EQ(parm_emi_signal::load_sig_table(path.c_str(), &sig()), -9);
  EXPECT_EQ(parm_emi_signal::load_sig_table(path.c_str(), nullptr), -22);
}

}  // namespace
}  // namespace test_parm_emi_signal

// The EMI markers on a scan whose points lie range by range, their transfers, and the marker
// measurement with its file.
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "measure/mtd_result.h"
#include "parameter/base/parm_store.h"
#include "tests/parameter/emi/emi_fixture.h"

namespace test_parm_emi_marker {
namespace {

using namespace emi_test;

// Checks how markers turn a frequency into a trace point and a level, how values move between
// marker, meter and signal list, and how one measurement is kept both in memory and in a file. The
// Markers fixture lays out a two-range scan by hand, and level_at drives marker 0 over it. Tests
// write the shared record rec_ or call the setters, then read the results from the marker, the
// meter and the signal list. Because the measurement file goes through parm_store, a test drains
// the store before it reads or replaces that file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One enabled range of 1 .. 2 MHz with 10 points (point i reads -50 - i dBm), then a gap, then 3 .. 4 MHz.
class Markers : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    info_.count = 2;
    info_.index[0] = 0;
    info_.index[1] = 1;
    info_.start[0] = 1e6;
    info_.stop[0] = 2e6;
    info_.points[0] = 10;
    info_.start[1] = 3e6;
    info_.stop[1] = 4e6;
    info_.points[1] = 10;
    info_.all_pts = 20;
    info_.min_start = 1e6;
    info_.max_stop = 4e6;
    rst_ = std::make_unique<mtd_emi_result>();
    rst_->sw_info = info_;
    // Twenty distinct levels, so a level names its point: -51 can only come from point 1, and -60
    // is the first point of the second range.
    for (int i = 0; i < 20; i++) rst_->data.trace[0].buff[i] = -50.f - i;
  }
  // The marker reads its level at x.
  double level_at(double x) {
    marker->set_type(MARKER_TYPE_NORMAL, 0);
    rec_->marker.mrk[0].x_arg = x;
    (void)marker->cal_marker(&rst_->data);
    return marker->run_list[0].y_val;
  }
  emi_sw_info_t info_{};
  std::unique_ptr<mtd_emi_result> rst_;
};

TEST_F(Markers, PositionsTruncateAndAMarkerOutsideTheRangesReadsNothing) {
  // Each cell is 1 MHz / 10 = 100 kHz wide, so 1.19 MHz lies 1.9 cells in and truncates to point
  // 1.
  EXPECT_EQ(parm_emi_marker::get_pos_in_sw(1.19e6, info_), 1);
  EXPECT_EQ(parm_emi_marker::get_pos_in_sw(1e6, info_), 0);
  EXPECT_EQ(parm_emi_marker::get_pos_in_sw(3e6, info_), 10);
  // The stop works out as 10 + 10 = 20, one past the end, and is held at 19.
  EXPECT_EQ(parm_emi_marker::get_pos_in_sw(4e6, info_), 19) << "at most the last point";
  EXPECT_EQ(parm_emi_marker::get_pos_in_sw(2.5e6, info_), -1);

  EXPECT_DOUBLE_EQ(level_at(1.19e6), -51);
  EXPECT_EQ(marker->run_list[0].x_pos, 1);
  const double minus_inf = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(level_at(2.5e6), minus_inf) << "between two ranges";
  EXPECT_EQ(level_at(0.5e6), minus_inf) << "below the first range";
  EXPECT_EQ(level_at(5e6), minus_inf) << "above the scan: the position holds no point";
  // Above the scan x_pos equals the number of points, so it must not be used as an index into the
  // trace.
  EXPECT_EQ(marker->run_list[0].x_pos, 20);
}

TEST_F(Markers, TransfersToTheListAndTheMeter) {
  (void)level_at(1.19e6);
  parm_emi_signal& sig = *meas->m_signal;
  sig.delAllSig();
  // Transfer 5: the meter frequency's point rounded (1.9 gives 2).
  rec_->freq.meterFreq = 1.19e6;
  EXPECT_EQ(marker->set_mrk_to(5), 0);
  signal_data_t e{};
  ASSERT_TRUE(sig.entry(0, e));
  EXPECT_DOUBLE_EQ(e.attr.freq, 1.19e6);
  // Point 2 holds -52, while the marker at the same 1.19 MHz reads point 1: the two transfers turn
  // a frequency into a point differently.
  EXPECT_FLOAT_EQ(e.attr.ampt, -52);
  // Transfer 0: the marker and its level.
  EXPECT_EQ(marker->set_mrk_to(0), 1);
  ASSERT_TRUE(sig.entry(1, e));
  EXPECT_FLOAT_EQ(e.attr.ampt, -51);
  // Transfer 1 without a measurement: nothing.
  marker->meas_clear();
  // A 0 also comes back when nothing is added, so it does not by itself mean that entry 0 was
  // written; the count staying at 2 settles it.
  EXPECT_EQ(marker->set_mrk_to(1), 0);
  EXPECT_EQ(sig.count(), 2u);
  // Transfer 3: the marker to the meter; 4: the meter into the selected signal.
  EXPECT_EQ(marker->set_mrk_to(3), 0);
  EXPECT_DOUBLE_EQ(rec_->freq.meterFreq, 1.19e6);
  (void)freq->set_meter_freq(1.5e6);
  EXPECT_EQ(marker->set_mrk_to(4), 0);
  EXPECT_DOUBLE_EQ(sig.snapshot()[1].attr.freq, 1.5e6);
  EXPECT_EQ(parm_emi_marker::meter_replace_sig(marker.get(), std::nan("")), -22);
}

TEST_F(Markers, TheMarkerMeasurementKeepsTheFinalDetectorsLevelsAndItsFile) {
  marker->set_type(MARKER_TYPE_NORMAL, 0);
  rec_->marker.mrk[0].x_arg = 1.5e6;
  rec_->meas.base.limits[0].ena = true;
  // Two points at -60 make a flat limit, so the limit at 1.5 MHz is -60 whichever interpolation is
  // used.
  ASSERT_NE(pt_ll_add_tail(&meas->limit_pt_ll[0], sa_pt_t{0, -60}), nullptr);
  ASSERT_NE(pt_ll_add_tail(&meas->limit_pt_ll[0], sa_pt_t{1e9, -60}), nullptr);
  set().measDet.det[2].limit = 1;  // a line that is off
  rst_->mtd_mk.init();
  rst_->mtd_mk.peak = -40;
  rst_->mtd_mk.qp = -50;
  rst_->mtd_mk.eavg = -70;
  marker->meas_marker(rst_.get(), meas.get());
  // This refers to the live measurement, so the checks after each later discard, clear and load
  // see the new values.
  const emi_mkr_meas_t& m = marker->meas_data();
  EXPECT_TRUE(m.isMeas);
  EXPECT_DOUBLE_EQ(m.freq, 1.5e6);
  EXPECT_FLOAT_EQ(m.data[0].base.peak, -40);
  // Delta is level minus limit: -40 - (-60) = 20, positive when the level is above the line.
  EXPECT_FLOAT_EQ(m.data[0].delta.peak, 20);
  EXPECT_FLOAT_EQ(m.data[1].delta.qp, 10);
  EXPECT_TRUE(std::isinf(m.data[2].delta.eavg)) << "its line is off";
  EXPECT_TRUE(std::isinf(m.data[0].base.qp)) << "only the detector's own kind is written";

  const std::string path = parm_emi_marker::mkr_meas_path();
  ASSERT_TRUE(parm_store::drain());
  EXPECT_EQ(slurp(path),
            "Marker Measure\nFrequency,1500000.000000\nDetectors,Peak,Qp,EMI_average\n"
            "Peak_Amp,-40.000000\nPeak_LimitΔ,20.000000\nQp_Amp,-50.000000\nQp_LimitΔ,10.000000\n"
            "Eavg_Amp,-70.000000\nEavg_LimitΔ,-inf\n");

  // Changing detector 2's limit clears its delta only; its kind clears both.
  marker->meas_discard(-1, 1);
  EXPECT_FLOAT_EQ(m.data[1].base.qp, -50);
  EXPECT_TRUE(std::isinf(m.data[1].delta.qp));

  // A file written with Peak, Qp, Average restores into those kinds whatever the detectors are now.
  marker->meas_clear();
  // Clearing may leave store work for this same path, which must end before the test puts its own
  // file there.
  ASSERT_TRUE(parm_store::drain());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << "Marker Measure\nFrequency,2000000.000000\nDetectors,Peak,Qp,Average\nPeak_Amp,-41.000000\n"
         "Peak_LimitΔ,1.000000\nQp_Amp,-42.000000\nQp_LimitΔ,2.000000\nAvg_Amp,-43.000000\nAvg_LimitΔ,3.000000\n";
  EXPECT_EQ(parm_emi_marker::load_mkr_data(path.c_str(), marker.get()), 0);
  EXPECT_DOUBLE_EQ(m.freq, 2e6);
  EXPECT_FLOAT_EQ(m.data[2].base.avg, -43);

  // A "Detectors" line of two kinds restores the frequency only.
  marker->meas_clear();
  ASSERT_TRUE(parm_store::drain());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << "Marker Measure\nFrequency,3000000.000000\nDetectors,Peak,Qp\nPeak_Amp,-41.000000\n";
  // The result is 0 here too, so it does not tell a full restore from one that brings back the
  // frequency alone.
  EXPECT_EQ(parm_emi_marker::load_mkr_data(path.c_str(), marker.get()), 0);
  EXPECT_DOUBLE_EQ(m.freq, 3e6);
  EXPECT_TRUE(std::isinf(m.data[0].base.peak));

  // Hiding the window writes the file; the measure preset deletes it.
  EXPECT_FALSE(marker->set_meas_wnd(false));
  ASSERT_TRUE(parm_store::drain());
  EXPECT_NE(slurp(path).find("Frequency,3000000.000000"), std::string::npos);
  meas->meas_reset();
  ASSERT_TRUE(parm_store::drain());
  EXPECT_FALSE(std::ifstream(path).good());
}

// Read back after a restart, the measurement belongs to the marker standing at its frequency, even when
// another one is current: only that marker's move forgets it.
TEST_F(Markers, AMeasurementReadBackBelongsToTheMarkerStandingAtItsFrequency) {
  for (int8_t i : {0, 1}) marker->set_type(MARKER_TYPE_NORMAL, i);
  rec_->marker.mrk[0].x_arg = 1.2e6;
  rec_->marker.mrk[1].x_arg = 1.5e6;
  marker->set_cur(1);
  rst_->mtd_mk.init();
  rst_->mtd_mk.peak = -40;
  marker->meas_marker(rst_.get(), meas.get());
  // Marker 0, at 1.2 MHz, is made current before the rebuild, so taking the current marker as the
  // owner would pick the wrong one.
  marker->set_cur(0);
  rec_->meas.emi.isDefault = false;
  rebuild();
  ASSERT_TRUE(marker->meas_data().isMeas);
  ASSERT_DOUBLE_EQ(marker->meas_data().freq, 1.5e6);

  ASSERT_EQ(marker->set_x_real(1.3e6, 0), 0);
  EXPECT_TRUE(marker->meas_data().isMeas) << "marker 1 was not measured";
  ASSERT_EQ(marker->set_x_real(1.6e6, 1), 0);
  EXPECT_FALSE(marker->meas_data().isMeas);
  EXPECT_DOUBLE_EQ(marker->meas_data().freq, 1.6e6);
}

TEST_F(Markers, TheMeterFollowsTheMarkerOnlyWhileCoupledAndTheMarkerIsOn) {
  (void)freq->set_meter_freq(100e6);
  EXPECT_TRUE(meter().couple_to_mkr(true));
  EXPECT_DOUBLE_EQ(rec_->freq.meterFreq, 100e6) << "the current marker is off";
  EXPECT_FALSE(set().meter.isCoupleSig) << "coupling to the marker uncouples the signal list";
  EXPECT_TRUE(meter().couple_to_sig(true));
  EXPECT_FALSE(set().meter.isCoupleMarker);
  marker->set_type(MARKER_TYPE_NORMAL, 0);
  (void)marker->set_x_val(1.5e6);
  EXPECT_DOUBLE_EQ(rec_->freq.meterFreq, 100e6) << "not coupled";
  EXPECT_TRUE(meter().couple_to_mkr(true));
  // Coupling to a marker that is on moves the meter at once, without waiting for the marker's next
  // move.
  EXPECT_DOUBLE_EQ(rec_->freq.meterFreq, 1.5e6);
  (void)marker->set_x_val(1.7e6);
  EXPECT_DOUBLE_EQ(rec_->freq.meterFreq, 1.7e6) << "a moved marker takes the coupled meter along";
  EXPECT_DOUBLE_EQ(marker->meas_data().freq, 1.7e6);
  EXPECT_TRUE(meter().couple_to_sig(true));
  (void)marker->set_x_val(1.8e6);
  EXPECT_DOUBLE_EQ(rec_->freq.meterFreq, 1.7e6);
}

TEST_F(Markers, AutoCoupleSwitchesEveryAutomaticSettingOn) {
  (void)freq->set_start(50e6);
  (void)bw->set_rbw(9e3);
  trace->det_select(TRACE_DET_EMI_AVG, -1);
  (void)scan().set_swt(10, -1);
  (void)scan().set_att(20, -1);
  // The calls above set start, RBW, detector, scan time and attenuation by hand; with -1 they
  // address the current range or trace, which the checks read as range 4 and trace 0.
  meas->ena_auto_all();
  EXPECT_TRUE(rec_->freq.isAutoStart && rec_->freq.isAutoStop);
  EXPECT_DOUBLE_EQ(rec_->freq.base.start, 30e6);
  EXPECT_TRUE(rec_->bw.AutoRBW);
  EXPECT_DOUBLE_EQ(rec_->bw.rbw, 120e3) << "the CISPR band of the 515 MHz meter frequency";
  EXPECT_TRUE(rec_->trace.autoDet[0]);
  EXPECT_EQ(rec_->trace.trace[0].det, TRACE_DET_EMI_POSI);
  EXPECT_TRUE(rec_->meas.base.avg_auto);
  EXPECT_TRUE(range(4).rbwMode && range(4).scanTimesMode && range(4).isAutoAtt);
  EXPECT_EQ(range(4).att, 10);
}

TEST_F(Markers, MarkerWindowStateKeyFollowsTheCommonKeys) {
  rec_->marker.isMkWindow = true;
  char* text = nullptr;
  size_t len = 0;
  FILE* fp = open_memstream(&text, &len);
  ASSERT_EQ(parm_emi_marker::save_state(fp, &rec_->marker), 0);
  // open_memstream brings text and len up to date only on a flush or close, so the stream is
  // closed before they are read; the buffer is then the caller's to free.
  std::fclose(fp);
  const std::string s(text, len);
  std::free(text);
  // 17 is the length of the key line with its newline, so that line must be the very last one.
  EXPECT_EQ(s.substr(s.size() - 17), "marker_window:,1\n");
  parm_emi_marker_t back{};
  ASSERT_EQ(parm_emi_marker::load_state(s.c_str(), s.size() + 1, &back), 0);
  EXPECT_TRUE(back.isMkWindow);
  const std::string cut = s.substr(0, s.size() - 17);
  EXPECT_EQ(parm_emi_marker::load_state(cut.c_str(), cut.size() + 1, &back), -5);
}

}  // namespace
}  // namespace test_parm_emi_marker

// PvT markers and the PvT peak search on synthetic 900-point results.
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "measure/mtd_result.h"
#include "tests/parameter/rtsa/rtsa_objects_fixture.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_parm_rtsa_marker {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// With the default record the time axis covers 0 to 32 ms over 900 points, so a time t lands on
// point round(t x 899 / 32 ms): 10 ms gives 280.9, point 281, at -71.9 dBm.
class RtsaMarker : public rtsa_test::Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    result_ = std::make_unique<mtd_rtsa_result_t>();
    // Point i holds -100 + i / 10 dBm: a level tells the point it was read at.
    for (uint32_t i = 0; i < RT_POINTS; i++) result_->meas.pvt.data[i] = -100.0f + float(i) / 10;
  }
  static float level_at(uint32_t i) { return -100.0f + float(i) / 10; }
  // What cal_pvt_marker last worked out for a marker; mrk() is the stored setting, and a write
  // through it passes no setter.
  const run_marker& run(uint8_t i) const { return marker->pvt_run_list[i]; }
  MkSetData_t& mrk(uint8_t i) { return rec_->marker.pvt_mrk[i]; }

  std::unique_ptr<mtd_rtsa_result_t> result_;
};

// A time off the axis stops one place outside it, while the level is read at the nearest end: 40
// ms would be point 1124, so the position is 900 and the level that of 899. The time text still
// shows the entered time.
TEST_F(RtsaMarker, AMarkerReadsThePointAtItsShareOfTheAcquisitionTime) {
  marker->set_pvt_type(MARKER_TYPE_NORMAL, 0);
  const struct {
    double t;
    int32_t pos;
    uint32_t read;
  } cases[] = {{10e-3, 281, 281}, {40e-3, 900, 899}, {-1e-3, -1, 0}, {0.032, 899, 899}};
  for (const auto& c : cases) {
    ASSERT_EQ(marker->set_pvt_x_real(c.t, 0), 0);
    marker->cal_pvt_marker(result_.get());
    EXPECT_EQ(run(0).x_pos, c.pos) << c.t;
    EXPECT_FLOAT_EQ(float(run(0).y_val), level_at(c.read)) << c.t;
    EXPECT_EQ(run(0).y_str, parm_ampt::power_to_string(level_at(c.read), -1)) << c.t;
    EXPECT_EQ(marker->get_pvt_x_str(), parm_base::time_to_str(c.t, 3)) << c.t;
  }
}

TEST_F(RtsaMarker, ADeltaFixesAClosedReferenceWhichTheNextResultLevels) {
  marker->set_pvt_cur(1);
  // Index -1 means the current marker, here 1.
  marker->set_pvt_type(MARKER_TYPE_NORMAL, -1);
  ASSERT_EQ(marker->set_pvt_x_real(10e-3, -1), 0);
  mrk(1).ref_mk = 0;
  marker->set_pvt_type(MARKER_TYPE_DELTA, -1);
  EXPECT_EQ(mrk(0).type, MARKER_TYPE_FIX);
  EXPECT_DOUBLE_EQ(mrk(0).x_arg, 10e-3);
  // No result has been processed yet, so the level is infinite until cal_pvt_marker reads it from
  // the trace at point 281.
  EXPECT_TRUE(std::isinf(mrk(0).y_val));

  marker->cal_pvt_marker(result_.get());
  EXPECT_FLOAT_EQ(mrk(0).y_val, level_at(281));
  // The fixed level stays while the trace changes.
  result_->meas.pvt.data[281] = 0;
  // The delta moves to point 562 (561.9 rounded) at -43.8 dBm, 28.1 dB above the fixed -71.9 dBm;
  // a fresh read of point 281 would give 0 dBm instead. Its time text is the distance to the
  // reference, 20 - 10 = 10 ms.
  ASSERT_EQ(marker->set_pvt_x_real(20e-3, -1), 0);
  marker->cal_pvt_marker(result_.get());
  EXPECT_FLOAT_EQ(float(run(0).y_val), level_at(281));
  EXPECT_EQ(marker->get_pvt_x_str(), parm_base::time_to_str(10e-3, 3));
  EXPECT_NEAR(run(1).y_val_dis, level_at(562) - level_at(281), 1e-4);

  // Closing the fixed reference makes the delta a normal marker.
  marker->set_pvt_type(MARKER_TYPE_CLOSE, 0);
  EXPECT_EQ(mrk(1).type, MARKER_TYPE_NORMAL);
}

TEST_F(RtsaMarker, ChoosingAReferenceFixesItWhereTheMarkerIsAndClosesTheOldFixedOne) {
  marker->set_pvt_cur(2);
  marker->set_pvt_type(MARKER_TYPE_NORMAL, -1);
  ASSERT_EQ(marker->set_pvt_x_real(5e-3, -1), 0);
  // Marker 2 gets its level here, so the chosen reference can be fixed with a finite level at
  // once, without another result.
  marker->cal_pvt_marker(result_.get());
  const float here = level_at(140);  // round(5 ms x 899 / 32 ms)
  marker->set_pvt_ref_mk(4);
  EXPECT_EQ(mrk(2).type, MARKER_TYPE_DELTA);
  EXPECT_EQ(mrk(4).type, MARKER_TYPE_FIX);
  EXPECT_DOUBLE_EQ(mrk(4).x_arg, 5e-3);
  EXPECT_FLOAT_EQ(mrk(4).y_val, here);
  EXPECT_EQ(run(4).param, &mrk(4));
  marker->set_pvt_ref_mk(6);
  EXPECT_EQ(mrk(4).type, MARKER_TYPE_CLOSE);
  EXPECT_EQ(mrk(6).type, MARKER_TYPE_FIX);
  EXPECT_EQ(mrk(2).ref_mk, 6);
  // An entry on a delta is relative to its reference.
  std::string out;
  // Marker 6, the reference, was fixed at 5 ms, so an entry of 2 ms puts the marker at 7 ms while
  // the text keeps the relative 2 ms.
  ASSERT_EQ(marker->set_pvt_x_val(2e-3, &out), 0);
  EXPECT_DOUBLE_EQ(mrk(2).x_arg, 7e-3);
  EXPECT_EQ(out, parm_base::time_to_str(2e-3, 3));
}

TEST_F(RtsaMarker, EntriesRefuseWhatIsNotFiniteAndClampLevels) {
  marker->set_pvt_type(MARKER_TYPE_FIX, -1);
  ASSERT_EQ(marker->set_pvt_x_real(5e-3, -1), 0);
  const parm_rtsa_marker_t before = rec_->marker;
  std::string out = "untouched";
  EXPECT_EQ(marker->set_pvt_x_val(std::nan(""), &out), -22);
  EXPECT_EQ(marker->set_pvt_x_val(inf, &out), -22);
  EXPECT_EQ(marker->set_pvt_x_real(-inf, -1), -22);
  EXPECT_EQ(marker->set_pvt_y_val(-inf, &out), -22);
  EXPECT_EQ(marker->set_pvt_y_real(std::nan(""), -1), -22);
  EXPECT_EQ(std::memcmp(&before, &rec_->marker, sizeof before), 0);
  EXPECT_EQ(out, "untouched");

  // An entry beyond the limit is stored at the limit and answered with -169, and the text is
  // rewritten to the stored level.
  EXPECT_EQ(marker->set_pvt_y_val(500, &out), -169);
  EXPECT_FLOAT_EQ(mrk(0).y_val, 457.6f);
  EXPECT_EQ(out, marker->get_pvt_y_str());
  // 1e-12 would fit in a float, so the exact zero shows that the setter drops such a tiny level.
  EXPECT_EQ(marker->set_pvt_y_real(1e-12, -1), 0);
  EXPECT_EQ(mrk(0).y_val, 0.0f);
  EXPECT_EQ(marker->set_pvt_x_val(7e-3, &out), 0);
  EXPECT_DOUBLE_EQ(mrk(0).x_arg, 7e-3);
  EXPECT_EQ(out, parm_base::time_to_str(7e-3, 3));
}

// The table's -10 and -90 dBm differ from the ramp, which shows that the final levels do not come
// from the table: cal_pvt_marker reads -43.8 dBm at point 562 and -88.8 dBm at 112, a distance of
// -45 dB.
TEST_F(RtsaMarker, PeakToPeakLeavesTheReferenceAtTheMaximumAndTheDeltaAtTheMinimum) {
  mtd_peak_t table;
  table.max.power = -10;
  table.max.time = 20e-3;
  table.max.pt_id = 562;
  table.min.power = -90;
  table.min.time = 4e-3;
  table.min.pt_id = 112;
  // This call makes the marker a delta and leaves a request; the move happens in
  // set_rtsa_pkMarker, which uses the request up and so returns 1 when called again.
  peak->set_pvt_pkSeach(PEAK_PEAK_SEARCH);
  const uint8_t cur = marker->get_pvt_cur();
  const uint8_t ref = mrk(cur).ref_mk % 10;
  EXPECT_EQ(mrk(cur).type, MARKER_TYPE_DELTA);
  EXPECT_EQ(peak->set_rtsa_pkMarker(RT_POINTS, &table, true), 0);
  EXPECT_EQ(mrk(ref).type, MARKER_TYPE_FIX);
  EXPECT_DOUBLE_EQ(mrk(ref).x_arg, 20e-3);
  EXPECT_DOUBLE_EQ(mrk(cur).x_arg, 4e-3);
  marker->cal_pvt_marker(result_.get());
  EXPECT_FLOAT_EQ(mrk(ref).y_val, level_at(562));
  EXPECT_NEAR(run(cur).y_val_dis, level_at(112) - level_at(562), 1e-4);
  EXPECT_EQ(peak->set_rtsa_pkMarker(RT_POINTS, &table, true), 1);  // nothing pending
}

// Left and right go to the neighbour in time, next to the following table entry. From 16 ms, right
// reaches 25 ms and then finds nothing (-22, marker unmoved); two lefts lead to 3.5 ms, entry 1,
// and next takes entry 2 at 25 ms.
TEST_F(RtsaMarker, PeakSearchesMoveTheCurrentPvtMarkerThroughTheTable) {
  mtd_peak_t table;
  const struct {
    int32_t pt;
    double t;
  } peaks[] = {{450, 16e-3}, {100, 3.5e-3}, {700, 25e-3}};
  for (int i = 0; i < 3; i++) {
    table.table[i].pt_id = peaks[i].pt;
    table.table[i].time = peaks[i].t;
  }
  table.max = table.table[0];
  peak->set_pvt_pkSeach(PEAK_SEARCH);
  EXPECT_EQ(marker->ppvt_mrk_cur->type, MARKER_TYPE_NORMAL);
  EXPECT_EQ(peak->set_rtsa_pkMarker(RT_POINTS, &table, true), 0);
  EXPECT_DOUBLE_EQ(marker->ppvt_mrk_cur->x_arg, 16e-3);
  const struct {
    uint8_t kind;
    int ret;
    double t;
  } steps[] = {{PEAK_RIGHT, 0, 25e-3}, {PEAK_RIGHT, -22, 25e-3}, {PEAK_LEFT, 0, 16e-3},
               {PEAK_LEFT, 0, 3.5e-3}, {PEAK_NEXT, 0, 25e-3},    {PEAK_NEXT, -22, 25e-3}};
  for (const auto& s : steps) {
    peak->set_pvt_pkSeach(s.kind);
    EXPECT_EQ(peak->set_rtsa_pkMarker(RT_POINTS, &table, true), s.ret) << int(s.kind);
    EXPECT_DOUBLE_EQ(marker->ppvt_mrk_cur->x_arg, s.t) << int(s.kind);
  }
}

// A table from a PvT trace with no measured point holds empty entries at time 0: every search finds no peak
// and leaves the marker (and a peak-to-peak's reference) where they were.
TEST_F(RtsaMarker, AnEmptyTableMovesNoPvtMarker) {
  for (uint8_t kind : {PEAK_SEARCH, PEAK_MIN_SEARCH, PEAK_PEAK_SEARCH, PEAK_NEXT, PEAK_LEFT, PEAK_RIGHT}) {
    mtd_peak_t table{};
    peak->set_pvt_pkSeach(kind);  // peak-to-peak makes the current marker a delta on its reference
    const uint8_t cur = marker->get_pvt_cur();
    const uint8_t ref = mrk(cur).ref_mk % 10;
    // Away from 0, so a jump to an empty entry's time would show. The reference is read after the
    // request, since peak-to-peak may fix it at that moment.
    ASSERT_EQ(marker->set_pvt_x_real(12e-3, -1), 0);
    const double ref_at = mrk(ref).x_arg;
    EXPECT_EQ(peak->set_rtsa_pkMarker(RT_POINTS, &table, true), -22) << int(kind);
    EXPECT_DOUBLE_EQ(mrk(cur).x_arg, 12e-3) << int(kind);
    EXPECT_DOUBLE_EQ(mrk(ref).x_arg, ref_at) << int(kind);
    EXPECT_EQ(peak->peakSearch, PEAK_NONE) << "the request is used up";
  }
}

TEST_F(RtsaMarker, DefaultsSurviveARebuildAndTheKnobStepsOnePoint) {
  EXPECT_EQ(rec_->marker.pvt_base.mrk_num, 10);
  marker->set_pvt_type(MARKER_TYPE_NORMAL, 3);
  marker->set_pvt_cur(13);
  EXPECT_EQ(marker->get_pvt_cur(), 3);
  drop();
  build();
  EXPECT_EQ(marker->get_pvt_cur(), 3);
  EXPECT_EQ(mrk(3).type, MARKER_TYPE_NORMAL);
  EXPECT_EQ(run(3).x_type, MEAS_X_TIME);
  const double x = mrk(3).x_arg;
  // 900 points span 899 intervals. Right moves one of them and down goes back 90, so the marker
  // ends 89 steps below where it began.
  const double step = (parm_rtsa_freq::get_PVT_stop() - parm_rtsa_freq::get_PVT_start()) / 899;
  ASSERT_EQ(parm_rtsa_marker::set_pvt_x_arg_dirkey(marker.get(), PARM_KEY_RIGHT), 0);
  EXPECT_DOUBLE_EQ(mrk(3).x_arg, x + step);
  ASSERT_EQ(parm_rtsa_marker::set_pvt_x_arg_dirkey(marker.get(), PARM_KEY_DOWN), 0);
  EXPECT_NEAR(mrk(3).x_arg, x + step - 90 * step, 1e-12);
}

}  // namespace
}  // namespace test_parm_rtsa_marker

// The AD markers read off a synthetic AD result: axes and read-outs per trace, delta references across
// the views, and the trace record check.
#include "measure/mtd_ad.h"
#include "tests/parameter/ad/ad_fixture.h"

namespace test_parm_ad_marker {
namespace {

// Feeds the markers a hand-filled result, so no engine has to run. A test selects the type, fills
// a trace, places markers by fraction of the x range and then reads their texts. SetUp gives the
// three views different axes: 200 kHz around 64 MHz for RF, 0 to 20 kHz for audio and 0 to 2 ms
// for the waveform.
class AdMarker : public AdMode {
 protected:
  void SetUp() override {
    AdMode::SetUp();
    rst_ = std::make_unique<mtd_ad_result_t>();
    mtd_ad_result_t& r = *rst_;
    r.data.info.set.freq.start = 63.9e6;
    r.data.info.set.freq.stop = 64.1e6;
    r.demod.rf_size = r.demod.af_size = r.demod.dw_size = 1001;
    r.demod.af_start = 0;
    r.demod.af_stop = 20e3;
    r.demod.dw_time = 0.002;
  }

  // Trace tr holds lo on its first half and hi on the rest.
  void fill(uint8_t tr, float lo, float hi) {
    // The step lies at point 500 of 1001, so a marker at fraction 0.25 reads lo and one at 0.75
    // reads hi.
    for (uint32_t i = 0; i < 1001; ++i) rst_->data.trace[tr].buff[i] = i < 500 ? lo : hi;
  }

  // Marker mrk as a normal marker on trace tr, at the fraction frac of that trace's x range.
  void place(uint8_t mrk, uint8_t tr, double frac) {
    // The trace comes first, because the x range asked for below depends on it.
    marker()->set_ref_tr(tr, static_cast<int8_t>(mrk));
    double lo = 0, hi = 0;
    marker()->get_meas_x(&lo, &hi, nullptr, nullptr, mrk);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(marker()->set_x_real(lo + frac * (hi - lo), static_cast<int8_t>(mrk)), 0);
  }

  void all_off() {
    for (uint8_t i = 0; i < AD_MARKER_NUM; ++i) marker()->mrk_list[i].type = MARKER_TYPE_CLOSE;
  }

  // Marker 0 as a delta against marker 1.
  void delta_0_against_1() {
    // set_ref_mk is given only the reference, so marker 0 must be made current first.
    marker()->set_cur(0);
    marker()->set_ref_mk(1);
  }

  // Recomputes the markers from the result before reading. The returned reference points into
  // run_list, so its text can change with the next call.
  const std::string& read(uint8_t mrk) {
    (void)marker()->cal_marker(&rst_->data);
    return marker()->run_list[mrk].y_str;
  }

  std::unique_ptr<mtd_ad_result_t> rst_;
};

TEST_F(AdMarker, WaveformMarkersMoveOnATimeAxis) {
  place(0, TRACE_AD_DW_MAX, 0.5);
  // Starting values that differ from the expected ones, so an output that was never written fails
  // the test.
  double lo = -1, hi = -1;
  uint32_t n = 0;
  uint8_t kind = 9;
  marker()->get_meas_x(&lo, &hi, &n, &kind, 0);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0.002);
  EXPECT_EQ(n, 1001u);
  EXPECT_EQ(kind, MEAS_X_TIME);
  EXPECT_EQ(marker()->run_list[0].x_type, MEAS_X_TIME);
  // Half of the 2 ms axis.
  EXPECT_EQ(marker()->get_x_str(), parm_base::time_to_str(0.001, 3));

  place(1, TRACE_AD_AF, 0.05);
  marker()->get_meas_x(&lo, &hi, &n, &kind, 1);
  EXPECT_EQ(hi, 20e3);
  EXPECT_EQ(kind, MEAS_X_FREQ);
  place(2, TRACE_AD_RF, 0.5);
  marker()->get_meas_x(&lo, &hi, &n, &kind, 2);
  EXPECT_EQ(lo, 63.9e6);
  EXPECT_EQ(hi, 64.1e6);
}

TEST_F(AdMarker, ResultRangesComeFromTheDemodulationBlock) {
  // Values unlike those of SetUp, so a range taken from anywhere else would show.
  rst_->demod.af_start = 1000;
  rst_->demod.af_stop = 30e3;
  rst_->demod.af_size = 501;
  place(0, TRACE_AD_AF, 0.25);
  double lo = 0, hi = 0;
  uint32_t n = 0;
  const float* data = marker()->get_result_x(&rst_->data, &lo, &hi, &n, 0);
  // The pointer goes straight into the result's own buffer, so it is valid only as long as that
  // result.
  EXPECT_EQ(data, rst_->data.trace[TRACE_AD_AF].buff);
  EXPECT_EQ(lo, 1000);
  EXPECT_EQ(hi, 30e3);
  EXPECT_EQ(n, 501u);
  // A count the buffer cannot hold is not believed.
  rst_->demod.af_size = 1u << 30;
  (void)marker()->get_result_x(&rst_->data, &lo, &hi, &n, 0);
  EXPECT_EQ(n, MTD_TRACE_PTS_MAX);
}

// Linear deltas subtract plain values, not dB: 40 dBam is 100 % and 20 dBam is 10 %, which leaves
// 0.9. Logarithmic deltas subtract the levels, 40 - 20 = 20 dB. Phase audio and the stereo
// waveform have no unit and read Inv, while the RF trace still reads as power.
TEST_F(AdMarker, ReadOutsPerTypeViewAndScale) {
  const struct {
    const char* what;
    uint8_t type;
    uint8_t tr;
    float ref_value, value;  // the trace's first and second half
    bool delta, linear;
    std::string want;
  } table[] = {
      {"AM audio", AD_MEAS_AM, TRACE_AD_AF, 20, 40, false, false, "40 dBam"},
      {"AM audio linear", AD_MEAS_AM, TRACE_AD_AF, 20, 40, false, true, "100 %"},
      {"AM audio delta", AD_MEAS_AM, TRACE_AD_AF, 20, 40, true, false, "20 dB"},
      {"AM audio delta linear", AD_MEAS_AM, TRACE_AD_AF, 20, 40, true, true, parm_base::pct_to_str(0.9, 3, 5)},
      {"AM waveform", AD_MEAS_AM, TRACE_AD_DW, 0.1f, 0.5f, false, false, parm_base::pct_to_str(0.5f, 3, 5)},
      {"FM waveform", AD_MEAS_FM, TRACE_AD_DW, 1000, 2500, false, false, parm_base::freq_to_str(2500, 3, 5)},
      {"FM waveform delta", AD_MEAS_FM, TRACE_AD_DW, 1000, 2500, true, true, parm_base::freq_to_str(1500, 3, 5)},
      {"FM audio", AD_MEAS_FM, TRACE_AD_AF, 0, 60, false, false, "60 dBHz"},
      {"FM audio linear", AD_MEAS_FM, TRACE_AD_AF, 0, 60, false, true, parm_base::freq_to_str(1000, 3, 5)},
      {"FM audio delta", AD_MEAS_FM, TRACE_AD_AF, 40, 60, true, false, "20 dB"},
      {"phase audio", AD_MEAS_FAI_M, TRACE_AD_AF, 0, 60, false, false, "Inv"},
      {"stereo waveform", AD_MEAS_RDS, TRACE_AD_DW, 0, 60, false, true, "Inv"},
      {"phase RF", AD_MEAS_FAI_M, TRACE_AD_RF, -50, -30, false, false, parm_ampt::power_to_string(-30, -1)},
  };
  for (const auto& r : table) {
    // Closes the markers of the row before, so its delta pairing does not carry over.
    all_off();
    select(r.type);
    (void)ampt()->set_af_unit(r.linear);
    fill(r.tr, r.ref_value, r.value);
    place(1, r.tr, 0.25);
    place(0, r.tr, 0.75);
    if (r.delta) delta_0_against_1();
    EXPECT_EQ(read(0), r.want) << r.what;
  }
}

// A delta is valid when both traces belong to the same view. The average, minimum and live
// waveform traces can be compared with each other, but not with the RF or audio trace.
TEST_F(AdMarker, DeltaReferencesCompareWithinOneView) {
  select(AD_MEAS_AM);
  fill(TRACE_AD_DW_AVG, 0.2f, 0.2f);
  fill(TRACE_AD_DW_MIN, 0.1f, 0.1f);
  const struct {
    uint8_t ref_tr;
    bool valid;
  } table[] = {{TRACE_AD_DW_MIN, true}, {TRACE_AD_DW, true}, {TRACE_AD_RF, false}, {TRACE_AD_AF, false}};
  for (const auto& r : table) {
    all_off();
    place(1, r.ref_tr, 0.5);
    place(0, TRACE_AD_DW_AVG, 0.5);
    delta_0_against_1();
    EXPECT_EQ(marker()->ref_vaild_check(0), r.valid) << int(r.ref_tr);
    if (!r.valid) {
      EXPECT_EQ(read(0), "---") << int(r.ref_tr);
    }
  }
  // The last row left marker 1 on the audio trace, so the delta is still invalid here.
  EXPECT_EQ(read(0), "---");
  // Moving only the reference marker back to a waveform trace makes the delta readable again: 0.2
  // - 0.1.
  marker()->mrk_list[1].ref_tr = TRACE_AD_DW_MIN;
  EXPECT_EQ(read(0), parm_base::pct_to_str(0.2f - 0.1f, 3, 5));
}

TEST_F(AdMarker, MarkersRebuiltOnTheAudioTraceKeepReadingInTheirUnit) {
  select(AD_MEAS_AM);
  fill(TRACE_AD_AF, 40, 40);
  place(0, TRACE_AD_AF, 0.25);
  ASSERT_EQ(read(0), "40 dBam");
  rebuild();  // as after a mode switch or a recalled state
  // Checked before the next read, so the unit must come from the rebuild and not from a new
  // calculation.
  EXPECT_EQ(marker()->run_list[0].y_type, AMP_PCT_LOG);
  EXPECT_EQ(read(0), "40 dBam");
  // A quarter of the 20 kHz audio range.
  EXPECT_EQ(marker()->run_list[0].x_str, parm_base::freq_to_str(5000, -1, 8));
}

TEST_F(AdMarker, TheAudioScaleTypeRefreshesTheMarkerTexts) {
  select(AD_MEAS_AM);
  place(0, TRACE_AD_AF, 0.25);
  // A fixed marker takes its level from set_y_real, and no result is read in this test, so the new
  // text can only come from the change of scale type.
  marker()->set_type(MARKER_TYPE_FIX, 0);
  ASSERT_EQ(marker()->set_y_real(40, 0), 0);
  EXPECT_EQ(marker()->get_y_str(), "40 dBam");
  (void)ampt()->set_af_unit(true);  // through the listener the system object registered
  EXPECT_EQ(marker()->get_y_str(), "100 %");
}

// The check restores the trace count to 6 and brings an index past the end back to the last trace,
// 5.
TEST(AdRecordChecks, TraceRecord) {
  parm_ad_trace_t t{};
  parm_ad_trace::variable_default(&t);
  const trace_type_t kinds[6] = {TRACE_TYPE_AVG, TRACE_TYPE_CLEAR, TRACE_TYPE_AVG,
                                 TRACE_TYPE_MAX, TRACE_TYPE_MIN,   TRACE_TYPE_AVG};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t.trace[i].type, kinds[i]) << i;
    EXPECT_TRUE(t.trace[i].update && t.trace[i].display) << i;
    EXPECT_EQ(t.trace[i].det, TRACE_DET_SAM) << i;
  }
  t.base.trace_num = 3;
  t.base.trace_idx = 9;
  parm_ad_trace::variable_check(&t);
  EXPECT_EQ(t.base.trace_num, 6);
  EXPECT_EQ(t.base.trace_idx, 5);
}

}  // namespace
}  // namespace test_parm_ad_marker

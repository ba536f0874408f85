// The EMI settings outside the scan table: meter RBW rules, meter frequency, the visible window, meters
// with their peak hold, final detectors, measure setup, traces and peak frequencies, and sweep control.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "parameter/base/parm_freq.h"
#include "tests/parameter/emi/emi_fixture.h"
#include "tests/wait_until.h"

namespace test_parm_emi_settings {
namespace {

using namespace emi_test;

class Settings : public Objects {};

TEST_F(Settings, MeterRbwRulesTable) {
  struct row_t {
    bool cispr;
    double in, stored;
    int ret;
  } rows[] = {{true, 5e3, 9e3, -169},  {true, 100, 200, -169},  {true, 2e6, 1e6, -169},
              {true, 120e3, 120e3, 0}, {false, 500, 1e3, -169}, {false, 300e3, 300e3, 0}};
  for (const row_t& r : rows) {
    set().isCISPR = r.cispr;
    rec_->bw.rbw = 50e3;  // something else, so the setter does not ignore the request
    std::string out;
    EXPECT_EQ(parm_emi_bw::set_rbw(bw.get(), r.in), r.ret) << r.in;
    EXPECT_DOUBLE_EQ(rec_->bw.rbw, r.stored) << r.in;
    rec_->bw.rbw = 50e3;
    EXPECT_EQ(bw->set_rbw(r.in, &out), r.ret);
    if (r.ret) { EXPECT_EQ(out, bw->get_meter_rbw_str()); }
  }
  set().isCISPR = true;
  EXPECT_EQ(parm_emi_bw::set_rbw(bw.get(), std::nan("")), -22);
  EXPECT_EQ(parm_emi_bw::set_rbw(nullptr, 1e3), -1);
}

TEST_F(Settings, AutomaticRbwFollowsTheMeterFrequencyThroughTheCisprBands) {
  struct row_t {
    double meter, rbw;
  } rows[] = {{100e3, 200}, {150e3, 9e3}, {30e6, 120e3}, {1e9, 1e6}};
  for (const row_t& r : rows) {
    ASSERT_EQ(bw->set_AutoRBW(1), 1);
    EXPECT_EQ(freq->set_meter_freq(r.meter), 0);
    EXPECT_DOUBLE_EQ(rec_->bw.rbw, r.rbw) << r.meter;
  }
  // Knob steps in CISPR mode.
  EXPECT_DOUBLE_EQ(parm_emi_bw::bw_step_rule(120e3, PARM_KEY_UP), 1e6);
  EXPECT_DOUBLE_EQ(parm_emi_bw::bw_step_rule(120e3, PARM_KEY_DOWN), 9e3);
  EXPECT_DOUBLE_EQ(parm_emi_bw::bw_step_rule(200, PARM_KEY_DOWN), 200);
  EXPECT_DOUBLE_EQ(parm_emi_bw::bw_step_rule(1e6, PARM_KEY_UP), 1e6);
}

TEST_F(Settings, MeterFrequencyClampsAndRefusesNotANumber) {
  std::string out;
  EXPECT_EQ(freq->set_meter_freq(-5, &out), -169);
  EXPECT_DOUBLE_EQ(rec_->freq.meterFreq, 0);
  EXPECT_EQ(out, freq->get_meter_freq());
  EXPECT_EQ(parm_emi_freq::set_meter_freq(freq.get(), 5e9), -169);
  EXPECT_DOUBLE_EQ(parm_emi_freq::get_meter_freq(freq.get()), 3.6e9);
  const std::vector<uint8_t> before = bytes();
  EXPECT_EQ(parm_emi_freq::set_meter_freq(freq.get(), std::nan("")), -22);
  EXPECT_EQ(freq->set_meter_freq(std::nan("")), -22);
  EXPECT_EQ(bw->set_rbw(std::nan("")), -22);
  EXPECT_EQ(meter().set_dwell_time(std::nan("")), -22);
  EXPECT_EQ(dets().set_det_dwell(std::nan(""), -1), -22);
  EXPECT_EQ(bytes(), before);
  EXPECT_DOUBLE_EQ(parm_emi_freq::get_meter_freq(nullptr), -1.0);
}

TEST_F(Settings, VisibleWindowEdgeCases) {
  // Ranges 30 .. 300 MHz (7959 points) and 400 .. 1000 MHz (20632 with D's RBW, cut by the gap).
  scan().sel_prerange(EMI_CISPR_PreRange_C, 2);
  ASSERT_TRUE(scan().ena_scan_range(true, 2));
  ASSERT_EQ(scan().set_start_freq(400e6, 4), 0);
  const emi_sw_info_t& info = scan().sw_info();
  ASSERT_EQ(info.count, 2);
  const uint32_t n0 = info.points[0], all = info.all_pts;

  struct row_t {
    double start, stop, sw_start, sw_stop;
    int32_t start_ofs, stop_ofs;
  } rows[] = {
      {10e6, 2e9, 30e6, 2e9, 0, static_cast<int32_t>(all)},  // below the first, above the last
      {350e6, 350e6 + 1e6, 400e6, 300e6, static_cast<int32_t>(n0), static_cast<int32_t>(n0)},  // both in the gap
      {300e6, 1e9, 400e6, 1e9, static_cast<int32_t>(n0), static_cast<int32_t>(all)},  // a start on a range's stop
  };
  for (const row_t& r : rows) {
    (void)freq->set_start(r.start);
    (void)freq->set_stop(r.stop);
    (void)freq->set_start(r.start);
    EXPECT_DOUBLE_EQ(freq->m_sw_span.sw_start, r.sw_start) << r.start;
    EXPECT_DOUBLE_EQ(freq->m_sw_span.sw_stop, r.sw_stop) << r.stop;
    EXPECT_EQ(freq->m_sw_span.start_ofs, r.start_ofs) << r.start;
    EXPECT_EQ(freq->m_sw_span.stop_ofs, r.stop_ofs) << r.stop;
  }
  // A stop exactly on a range's stop belongs to that range.
  (void)freq->set_stop(300e6);
  EXPECT_EQ(freq->m_sw_span.stop_ofs, static_cast<int32_t>(n0));
  EXPECT_FALSE(rec_->freq.isAutoStart);

  // auto_start goes through the setter and stays on.
  freq->auto_start(true);
  EXPECT_TRUE(rec_->freq.isAutoStart);
  EXPECT_DOUBLE_EQ(rec_->freq.base.start, 30e6);

  // The fine step: the point spacing inside a range, a 200th of the window outside.
  double pts = 0, wide = 0;
  parm_emi_marker::cal_step(100e6, &pts, &wide);
  EXPECT_DOUBLE_EQ(pts, 270e6 / (n0 - 1));
  parm_emi_marker::cal_step(350e6, &pts, &wide);
  EXPECT_DOUBLE_EQ(pts, (rec_->freq.base.stop - rec_->freq.base.start) / 200);
}

TEST_F(Settings, MeterClampsAndSelection) {
  std::string out;
  EXPECT_EQ(meter().set_dwell_time(0.005, &out), -169);
  EXPECT_FLOAT_EQ(set().meter.dwell, 0.01f);
  EXPECT_EQ(meter().set_limit(-700, -1), -169);
  EXPECT_FLOAT_EQ(set().meter.data[0].limit, -627.6f);
  meter().sel_meter(5);
  EXPECT_EQ(set().meter.curIndex, 2);
  void* m = meas.get();
  EXPECT_EQ(meter().set_scpi_meter_index(7), -1);
  EXPECT_DOUBLE_EQ(parm_emi_meter::get_detctor(m), TRACE_DET_EMI_EAVG);  // meter 2, the current one
  EXPECT_EQ(meter().set_scpi_meter_index(1), 0);
  EXPECT_EQ(parm_emi_meter::set_limit_power(m, 1000), -169);
  EXPECT_FLOAT_EQ(set().meter.data[1].limit, 457.6f);
  EXPECT_EQ(parm_emi_meter::set_dwell_time(m, std::nan("")), -22);
  EXPECT_DOUBLE_EQ(parm_emi_meter::get_dwell(nullptr), -1.0);
}

TEST_F(Settings, QuasiPeakOnAMeterSwitchesTheStandardOnAndShowsIt) {
  parm_emi_measure::set_Standard(false);
  EXPECT_EQ(set().meter.data[1].detType, TRACE_DET_EMI_POSI);
  meter().sel_det_type(TRACE_DET_EMI_QP, 1);
  EXPECT_TRUE(set().isCISPR);
  EXPECT_EQ(set().meter.data[1].detType, TRACE_DET_EMI_QP);
  EXPECT_TRUE(set().meter.data[1].meterState);
  meter().sel_det_type(9, 1);
  EXPECT_EQ(set().meter.data[1].detType, TRACE_DET_EMI_QP) << "kinds beyond negative peak are ignored";
}

TEST_F(Settings, AdjustablePeakHoldSendsResetsFromTheTimerThread) {
  (void)meter().set_pk_hold_time(0.5);
  meter().sel_ph_type(EMI_METER_PK_ADJUST);
  EXPECT_TRUE(meter().timer_running());
  // The timer thread puts message 23 on the engine's queue every hold time.
  std::vector<uint8_t> data;
  ASSERT_TRUE(test_wait::until([&] { return !(data = next_msg(23)).empty(); }, 5000));
  EXPECT_EQ(data, std::vector<uint8_t>{0});

  meter().sel_ph_type(EMI_METER_PK_INFINITE);
  EXPECT_FALSE(meter().timer_running());
  EXPECT_EQ(parm_emi_meter::m_max_update_flag.load(), EMI_MAX_UPDATE_INFINITE);
  (void)meter().set_pk_hold_time(1);
  EXPECT_FALSE(meter().timer_running()) << "a new hold time does not restart an infinite hold";
}

TEST_F(Settings, FinalDetectorsClampAndFollowTheStandard) {
  EXPECT_EQ(dets().set_det_dwell(0, -1), -169);
  EXPECT_FLOAT_EQ(set().measDet.det[0].dwell, 0.001f);
  EXPECT_EQ(dets().set_det_dwell(100, -1), -169);
  EXPECT_FLOAT_EQ(set().measDet.det[0].dwell, 60.f);
  dets().sel_det_type(7, 1);
  EXPECT_EQ(set().measDet.det[1].detType, TRACE_DET_EMI_NEGA);
  void* m = meas.get();
  ASSERT_EQ(dets().set_scpi_det_index(2), 0);
  EXPECT_EQ(parm_emi_re_meas::set_limit(m, 8), 0);  // "9"
  EXPECT_EQ(set().measDet.det[2].limit, 5);
  EXPECT_EQ(dets().set_scpi_det_index(3), -1);
  EXPECT_DOUBLE_EQ(parm_emi_re_meas::get_limit(m), 5) << "the index stays";
  parm_emi_measure::set_Standard(false);
  EXPECT_EQ(set().measDet.det[2].detType, TRACE_DET_EMI_POSI);
  parm_emi_re_meas::set_det_type(m, TRACE_DET_EMI_QP);
  EXPECT_TRUE(set().isCISPR);
  EXPECT_EQ(set().measDet.det[2].detType, TRACE_DET_EMI_QP);
}

TEST_F(Settings, MeasureSetupRules) {
  meas->selSweepType(9);
  EXPECT_EQ(set().sequence, 5);
  meas->set_avgType(7);
  EXPECT_EQ(rec_->meas.base.avg.type, AVG_LOG_PWR);

  // Logarithmic interpolation with a point at 0 Hz takes 1 Hz for it.
  const sa_pt_t prev{0, -10}, curr{100, 10};
  set().limitFreqType = false;
  EXPECT_DOUBLE_EQ(meas->get_limit_ampt(&curr, &prev, 10, 0), 0);
  set().limitFreqType = true;
  EXPECT_DOUBLE_EQ(meas->get_limit_ampt(&curr, &prev, 10, 0), -8);

  // A limit line stored with trace 4 is used for trace 2.
  rec_->meas.base.limits[3].trace = 4;
  meas->variables_init();
  EXPECT_EQ(rec_->meas.base.limits[3].trace, 2);

  // Meas Preset: standard on, "Scan", logarithmic limits, and defaulted (no scan shown until one starts).
  parm_emi_measure::set_Standard(false);
  set().sequence = 3;
  set().limitFreqType = true;
  set().isDefault = false;
  parm_emi_measure::meas_preset(meas.get(), 0);
  EXPECT_TRUE(set().isDefault);
  EXPECT_TRUE(set().isCISPR);
  EXPECT_EQ(set().sequence, EMI_SCAN_ONLY);
  EXPECT_FALSE(set().limitFreqType);
}

TEST_F(Settings, QuasiPeakOnATraceSwitchesTheStandardOnWithItsListeners) {
  parm_emi_measure::set_Standard(false);
  trace->det_select(TRACE_DET_EMI_QP, 2);
  EXPECT_TRUE(set().isCISPR);
  EXPECT_TRUE(rec_->trace.trace[2].update);
  EXPECT_TRUE(rec_->trace.trace[2].display);
  EXPECT_FALSE(rec_->trace.autoDet[2]);
  EXPECT_EQ(set().meter.data[0].detType, TRACE_DET_EMI_POSI);
  EXPECT_EQ(set().meter.data[1].detType, TRACE_DET_EMI_QP);
  EXPECT_EQ(set().meter.data[2].detType, TRACE_DET_EMI_EAVG);

  // The automatic detector is always peak and keeps its flag.
  trace->det_select(TRACE_DET_EMI_EAVG, 1);
  EXPECT_TRUE(trace->ena_det_auto(true, 1));
  EXPECT_EQ(rec_->trace.trace[1].det, TRACE_DET_EMI_POSI);

  // Detector bits of the active traces only.
  rec_->trace.trace[0].update = false;
  EXPECT_EQ(parm_emi_trace::det_state_active(&rec_->trace).all, (1u << DETECTOR_POSI) | (1u << DETECTOR_QP));
  parm_emi_measure::set_Standard(false);
  EXPECT_EQ(rec_->trace.trace[2].det, TRACE_DET_EMI_POSI);
}

TEST_F(Settings, PeakPointsGetTheCentreOfTheirCell) {
  ASSERT_EQ(scan().set_points(1000, 4), 0);
  mtd_peak_t table;
  table.table[0].pt_id = 0;
  table.table[0].power = -20;
  table.table[1].pt_id = 3;
  table.table[1].power = std::numeric_limits<float>::infinity();
  table.table[1].frequency = 7;
  peak->cal_peak(&table);
  EXPECT_DOUBLE_EQ(table.table[0].frequency, 30.485e6);
  EXPECT_DOUBLE_EQ(table.table[1].frequency, 7);
}

TEST_F(Settings, SweepControlMessages) {
  parm_base::reset_mtd_param_addr = rec_.get();
  parm_base::reset_mtd_param_size = sizeof(emi_record_t);
  (void)drain();
  // Meter continuous: record, then the meter run state.
  EXPECT_FALSE(sw->meter_continue(-1));
  EXPECT_EQ(drain(), (std::vector<long>{4, 13}));
  EXPECT_EQ(rec_->sweep.mode_type, SW_EMI_METER);

  // Pause, then start: a resume goes first.
  EXPECT_TRUE(sw->sw_start(true));
  (void)drain();
  (void)sw->sw_pause(false);
  EXPECT_EQ(parm_emi_sweep::scan_start(sw.get(), 0), 1);
  EXPECT_EQ(drain(), (std::vector<long>{2, 2, 4, 2}));  // pause, resume, record, run state
  EXPECT_TRUE(sw->isScan && sw->isResume);
  EXPECT_FALSE(set().isDefault);

  // A search-only sequence on a defaulted setup does not continue.
  set().isDefault = true;
  set().sequence = EMI_SEARCH_ONLY;
  sw->set_scan_stop();
  (void)drain();
  (void)sw->set_continue(1);
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(rec_->sweep.mode_type, SW_EMI_METER);

  parm_base::reset_mtd_param_addr = nullptr;
  parm_base::reset_mtd_param_size = 0;
}

TEST_F(Settings, BuildingAlwaysOpensInMeterMode) {
  rec_->sweep.mode_type = SW_EMI_SCAN;
  rebuild();
  EXPECT_EQ(rec_->sweep.mode_type, SW_EMI_METER);
  EXPECT_EQ(parm_emi_scan::getInstance(), &scan());
  drop();
  EXPECT_EQ(parm_emi_scan::getInstance(), nullptr);
  EXPECT_EQ(parm_emi_measure::getInstance(), nullptr);
  EXPECT_EQ(parm_emi_meter::getInstance(), nullptr);
  EXPECT_EQ(parm_emi_freq::getInstance(), nullptr);
  build(*rec_);
}

}  // namespace
}  // namespace test_parm_emi_settings

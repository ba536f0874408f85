// The EMI receiver's command lists through the SCPI server, on the system parameter object switched to
// EMI: what its lists answer, the numbered items they reach, and what they leave undefined.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "communication/parm_emi_twins.h"
#include "parameter/emi/parm_emi_freq.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_trace.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/mode_records/mode_layout.h"
#include "tests/communication/mode_server.h"

namespace test_scpi_emi_lists {
namespace {

using mode_server::ask;
using mode_server::exchange;
using mode_server::instrument;
using mode_server::last_error;
using mode_server::run;

class EmiLists : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_ = &mode_server::mode_instrument(EMI, "/tmp/krax-emilists-XXXXXX");
    ASSERT_EQ(ask("SYST:ERR\n"), "");
  }

  emi_record_t& emi() { return rec(inst_->sys->app_parm->parm_EMI); }
  parm_emi_measure* measure() { return dynamic_cast<parm_emi_measure*>(inst_->sys->meas); }
  instrument* inst_ = nullptr;
};

TEST_F(EmiLists, FrequenciesRangesDetectorsAndUndefinedHeaders) {
  run({
      // The centre is the meter's; MIDSpan is the scan's span centre.
      {"FREQ:CENT 100 MHz", "", 0},
      {"FREQ:CENT?", "1.000000e+08 \r\n", 0},
      {"FREQ:MIDS 500 MHz", "", 0},
      {"FREQ:MIDS?", "5.000000e+08 \r\n", 0},
      {"FSC:SCAN3:STAR 150 kHz", "", 0},
      {"FSC:SCAN3:STAR?", "1.500000e+05 \r\n", 0},
      {"FSC:SCAN11:STAR 1 MHz", "", -108},
      {"FSC:SCAN0:STAR?", "", -108},
      {"FSC:RANG2:PRE CISB", "", 0},  // the short form of PREset is PRE
      {"FSC:SCAN2:STAR?", "1.500000e+05 \r\n", 0},
      {"FSC:SCAN2:STOP?", "3.000000e+07 \r\n", 0},
      {"FSC:DET:TRAC2 QPE", "", 0},
      {"FSC:DET:TRAC2?", "QPEak\r\n", 0},
      {"DET:TRAC2:AUTO OFF", "", 0},
      {"DET:TRAC2:AUTO?", "0\r\n", 0},
      {"FSC:DET:TRAC4 QPE", "", -108},
      {"MET2:DET CAV", "", 0},
      {"MET2:DET?", "CAVerage\r\n", 0},
      {"MET4:DET NEG", "", -108},
      {"FSC:FIN:DET3 AVER", "", 0},
      {"FSC:FIN:DET3?", "AVERage\r\n", 0},
      {"FSC:FIN:DET4?", "", -108},
      {"EMC:STAN CISP", "", 0},
      {"EMC:STAN?", "CISPr\r\n", 0},
      {"EMC:STAN NONE", "", 0},
      {"FSC:SEQ SSAM", "", 0},
      {"FSC:SEQ?", "SSAMeasure\r\n", 0},
      {"DISP:VIEW:WIND:TRAC:X:SPAC LIN", "", 0},
      {"DISP:VIEW:WIND:TRAC:X:SPAC?", "LINear\r\n", 0},
      {"DISP:MET3 OFF", "", 0},
      {"DISP:MET3?", "0\r\n", 0},
      {"CALC:MET1:LIM -30", "", 0},
      {"CALC:MET1:LIM?", "-3.000000e+01\r\n", 0},
      {"TRAC2:TYPE MAXH", "", 0},
      {"TRAC2:TYPE?", "MAXHold\r\n", 0},
      // Other modes' headers; window 2 of the AD lists; the swept analyzer's marker functions.
      {"CALC:AM:MARK1:X?", "", -113},
      {"FETC:AM0?", "", -113},
      {"CALC:MARK1:FUNC:BAND:SPAN?", "", -113},
      {"READ:CHP?", "", -113},
  });
  EXPECT_DOUBLE_EQ(emi().freq.meterFreq, 100e6);
  EXPECT_DOUBLE_EQ(emi().meas.emi.scan.range[2].startFreq, 150e3);
  EXPECT_FALSE(emi().trace.autoDet[1]);
  EXPECT_EQ(emi().meas.emi.scan.range[1].stopFreq, 30e6);
}

// The short form INIT reaches INITiate2 (the scan); the meter's INITiate1 answers only to its long form.
TEST_F(EmiLists, ScanAndMeterRunStates) {
  auto* sw = dynamic_cast<parm_emi_sweep*>(inst_->sys->sw);
  ASSERT_NE(sw, nullptr);
  run({{"FSC:SEQ SCAN", "", 0}, {"INITIATE1:CONT OFF", "", 0}});
  EXPECT_FALSE(sw->meter_sw_cont);
  run({{"INITIATE1:CONT ON", "", 0}});
  EXPECT_TRUE(sw->meter_sw_cont);
  run({{"INIT:CONT OFF", "", 0}});
  EXPECT_FALSE(sw->sweep_continue);
  EXPECT_TRUE(sw->meter_sw_cont) << "the meter keeps running";
  run({{"INIT:CONT ON", "", 0}, {"INIT:PAUS", "", 0}});
  EXPECT_FALSE(sw->isResume);
  run({{"INIT:RES", "", 0}});
  EXPECT_TRUE(sw->isResume);
}

TEST_F(EmiLists, SignalListRowsCountFromOne) {
  parm_emi_signal* sig = measure()->m_signal;
  run({{"CALC:FSC:SLIS:DEL:ALL", "", 0}});
  emi_point_t pts[EMI_DET_NUM]{};
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    for (double f : {30e6, 40e6, 50e6}) ASSERT_GE(sig->addSig(f, -40, pts, 0), 0);
  }
  ASSERT_EQ(sig->count(), 3u);
  run({{"CALC:FSC:SLIS:DEL:SIGN 1", "", 0}});
  const std::vector<signal_data_t> left = sig->snapshot();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_DOUBLE_EQ(left[0].attr.freq, 40e6);
  run({{"CALC:FSC:SLIS:DEL:ALL", "", 0}});
  EXPECT_EQ(sig->count(), 0u);
  // No signal: the count alone.
  EXPECT_EQ(ask("FETC:FSC?\n"), "#2120.000000e+00\r\n");
}

// No open EMI window: the meter query answers nothing and records -200.
TEST_F(EmiLists, MeterQueryWithoutAWindow) {
  EXPECT_EQ(ask("CALC:MET:POW?\n"), "");
  EXPECT_EQ(last_error(), -200);
  EXPECT_EQ(last_error(), -200);
}

// The twins the rows bind, called as the rows call them: a NaN changes nothing (-22), an infinity clamps,
// and an object that is not a live EMI object of the twin's class counts as none (-1).
TEST_F(EmiLists, TwinsRefuseNanAndObjectsOfAnotherClassOrMode) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double Inf = std::numeric_limits<double>::infinity();
  parm_system* sys = inst_->sys;
  const emi_record_t before = emi();
  const struct {
    const char* name;
    int (*twin)(void*, double);
    void* obj;
  } nan_cases[] = {
      {"set_XScale", parm_emi_freq::set_XScale, sys->freq},
      {"show_meas_wnd", parm_emi_marker::show_meas_wnd, sys->marker},
      {"meter_cont", parm_emi_sweep::meter_cont, sys->sw},
      {"set_emi_standard", parm_emi_measure::set_emi_standard, sys->meas},
      {"set_scan_type", parm_emi_measure::set_scan_type, sys->meas},
      {"set_det_type", parm_emi_trace::set_det_type, sys->trace},
      {"ena_det_auto", parm_emi_trace::ena_det_auto, sys->trace},
      {"scan start", emi_rows::set<parm_emi_measure, parm_emi_scan::set_start_freq>, sys->meas},
      {"meter frequency", emi_rows::set<parm_emi_freq, parm_emi_freq::set_meter_freq>, sys->freq},
  };
  for (const auto& k : nan_cases) {
    EXPECT_EQ(k.twin(k.obj, NaN), -22) << k.name;
    EXPECT_EQ(k.twin(nullptr, 1), -1) << k.name;
    EXPECT_EQ(k.twin(sys->ampt, 1), -1) << k.name << ": another class";
  }
  EXPECT_EQ(std::memcmp(&before, &emi(), sizeof before), 0) << "a refused value changed the record";

  // An address that is not one of the live objects (a stale slot) is never followed.
  emi_record_t other = emi();
  EXPECT_EQ(parm_emi_freq::set_XScale(&other, 1), -1);
  EXPECT_EQ(parm_emi_freq::get_XScale(&other), -1);
  EXPECT_EQ(parm_freq::set_center(&other, 1e6), -1);

  // An infinite meter frequency clamps to the range.
  (void)emi_rows::set<parm_emi_freq, parm_emi_freq::set_meter_freq>(sys->freq, Inf);
  EXPECT_TRUE(std::isfinite(emi().freq.meterFreq));
  EXPECT_GT(emi().freq.meterFreq, 1e6);
  (void)ask("FREQ:CENT 100 MHz\n");
}

TEST_F(EmiLists, EveryListHoldsItsRows) {
  const scpi_server& s = *inst_->server;
  EXPECT_EQ(s.calcu_cnt[EMI], 58);
  EXPECT_EQ(s.sense_cnt[EMI], 53);
  EXPECT_EQ(s.trace_cnt[EMI], 4);
  EXPECT_EQ(s.trig_cnt[EMI], 4);
  EXPECT_EQ(s.disp_cnt[EMI], 6);
  EXPECT_EQ(s.conf_cnt[EMI], 2);
  EXPECT_EQ(s.init_cnt[EMI], 8);
  EXPECT_EQ(s.fetch_cnt[EMI], 2);
  EXPECT_EQ(s.read_cnt[EMI], 0);
  EXPECT_EQ(s.src_cnt[EMI], 0);
}

}  // namespace
}  // namespace test_scpi_emi_lists

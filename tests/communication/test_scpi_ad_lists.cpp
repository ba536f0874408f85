// The analog demodulation command lists through the SCPI server, on the system parameter object switched
// to AD: what the AM and FM lists answer, and what they leave undefined.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/mode_records/mode_layout.h"
#include "tests/communication/mode_server.h"

namespace test_scpi_ad_lists {
namespace {

using mode_server::ask;
using mode_server::exchange;
using mode_server::instrument;
using mode_server::last_error;
using mode_server::run;

class AdLists : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_ = &mode_server::mode_instrument(AD, "/tmp/krax-adlists-XXXXXX");
    ASSERT_EQ(ask(":CONF:AM\n"), "");
    ASSERT_EQ(ask("SYST:ERR\n"), "");
  }

  ad_record_t& ad() { return rec(inst_->sys->app_parm->parm_AD); }
  instrument* inst_ = nullptr;
};

TEST_F(AdLists, AmMeasurement) {
  run({
      {":CONF?", "AM\r\n", 0},
      {"AM:LPF LPF3K", "", 0},
      {"AM:LPF?", "LPF3K\r\n", 0},
      {"SENS:AM:HPF HPF300", "", 0},
      {"AM:HPF?", "HPF300\r\n", 0},
      {"AM:BPF CCIR1k", "", 0},
      {"AM:BPF?", "CCIR1k\r\n", 0},
      {"AM:AVER ON", "", 0},
      {"AM:AVER?", "1\r\n", 0},
      {"AM:AVER:COUN 12", "", 0},
      {"AM:AVER:COUN?", "12\r\n", 0},
      {"AM:AVER OFF", "", 0},
      {"FREQ:CENT 100 MHz", "", 0},
      {"FREQ:CENT?", "1.000000e+08 \r\n", 0},
      {"AM:FREQ:SPAN 200 kHz", "", 0},
      {"AM:FREQ:SPAN?", "2.000000e+05 \r\n", 0},
      {"AM:AFSP:FREQ:STOP 10 kHz", "", 0},
      {"AM:AFSP:FREQ:STOP?", "1.000000e+04 \r\n", 0},
      {"AM:DWSW:TIME 5 ms", "", 0},
      {"AM:DWSW:TIME?", "5.000000e-03 \r\n", 0},
      {"SPE ON", "", 0},
      {"SPEaker:STATe?", "1\r\n", 0},
      {"SPE OFF", "", 0},
      {"DISP:AM:WIND:TRAC:Y:RLEV -15", "", 0},
      {"DISP:AM:WINDOW1:TRAC:Y:RLEV?", "-1.500000e+01\r\n", 0},
      {"DISP:AM:WINDOW3:TRAC:Y:SPAC LIN", "", 0},
      {"DISP:AM:WINDOW3:TRAC:Y:SPAC?", "LINear\r\n", 0},
      // On the linear scale the audio spectrum's reference reads as the ratio it was set as.
      {"DISP:AM:WINDOW3:TRAC:Y:RLEV 0.5", "", 0},
      {"DISP:AM:WINDOW3:TRAC:Y:RLEV?", "5.000000e-01 \r\n", 0},
      {"DISP:AM:WINDOW3:TRAC:Y:SPAC LOG", "", 0},
      // Window 2 answers only as WINDOW2: WIND2 is no form of it.
      {"DISP:AM:WIND2:TRAC:Y:RLEV?", "", -113},
      {"INIT:CONT OFF", "", 0},
      {"INITiate:CONTinuous?", "0\r\n", 0},
      {"INIT:CONT ON", "", 0},
      {"INIT:REST", "", 0},
      // The FM rows belong to the FM measurement only.
      {"CALC:FM:MARK1:MODE?", "", -113},
      {"FM:LPF?", "", -113},
      {"DISP:FM:WIND:TRAC:Y:RLEV?", "", -113},
      // Swept-analyzer and EMI headers are not in the AD lists.
      {"CALC:MARK1:MODE?", "", -113},
      {"FREQ:SPAN?", "", -113},
      {"FETC:CHP?", "", -113},
  });
  // A weighting filter replaces the low-pass and high-pass filters.
  EXPECT_EQ(ad().meas.bp_fil, 3);
  EXPECT_EQ(ad().meas.lp_fil, 0);
  EXPECT_EQ(ad().meas.base.avg.times, 12);
}

TEST_F(AdLists, FmMeasurementAfterConfigure) {
  ASSERT_EQ(ask(":CONF:FM\n"), "");
  run({
      {":CONF?", "FM\r\n", 0},
      {"CALC:FM:MARK2:MODE POS", "", 0},
      {"CALC:FM:MARK2:MODE?", "POSition\r\n", 0},
      {"FM:LPF LPF15K", "", 0},
      {"FM:LPF?", "LPF15K\r\n", 0},
      {"DISP:FM:WINDOW2:TRAC:Y:PDIV 2 kHz", "", 0},
      {"DISP:FM:WINDOW2:TRAC:Y:PDIV?", "2.000000e+03 \r\n", 0},
      // On the linear scale the audio spectrum's reference reads as the deviation it was set as.
      {"DISP:FM:WINDOW3:TRAC:Y:SPAC LIN", "", 0},
      {"DISP:FM:WINDOW3:TRAC:Y:RLEV 1000", "", 0},
      {"DISP:FM:WINDOW3:TRAC:Y:RLEV?", "1.000000e+03 \r\n", 0},
      {"CALC:AM:MARK1:MODE?", "", -113},
      {"AM:LPF?", "", -113},
  });
  EXPECT_EQ(ad().marker.base.curMarker, 1);
  ASSERT_EQ(ask(":CONF:AM:NDEF\n"), "");
  EXPECT_EQ(ask(":CONF?\n"), "AM\r\n");
}

// The marker's trace by its view name, on marker 2: the demodulated waveform.
TEST_F(AdLists, MarkerTraceByViewName) {
  run({{"CALC:AM:MARK2:TRAC DEM", "", 0}, {"CALC:AM:MARK2:TRAC?", "DEMod\r\n", 0}});
  EXPECT_EQ(ad().marker.base.curMarker, 1);
  EXPECT_EQ(ad().marker.mrk[1].ref_tr, 1);
  EXPECT_EQ(ad().marker.mrk[1].type, MARKER_TYPE_NORMAL) << "an unused marker is switched on";
  run({{"CALC:AM:MARK1:TRAC AFSP", "", 0}, {"CALC:AM:MARK1:TRAC?", "AFSPectrum\r\n", 0}});
  EXPECT_EQ(ad().marker.mrk[0].ref_tr, 5);
  // Marker 11 is refused by the validator; the choice is still read by the handler on the current one.
  (void)ask("CALC:AM:MARK11:TRAC RFSP\n");
  EXPECT_EQ(last_error(), -108);
}

TEST_F(AdLists, SuffixOutsideTheTableAnswersNothing) {
  EXPECT_EQ(ask("FETC:AM7?\n"), "");
  // -108 from the handler, then the engine's -200 for the failed query.
  EXPECT_EQ(last_error(), -200);
  EXPECT_EQ(last_error(), -108);
}

// Row counts of every list the AD mode uses, against the list-content table.
TEST_F(AdLists, EveryListHoldsItsRows) {
  const scpi_server& s = *inst_->server;
  EXPECT_EQ(s.calcu_ad_cnt[AD_MEAS_AM], 14);
  EXPECT_EQ(s.calcu_ad_cnt[AD_MEAS_FM], 14);
  EXPECT_EQ(s.sense_ad_cnt[AD_MEAS_AM], 25);
  EXPECT_EQ(s.sense_ad_cnt[AD_MEAS_FM], 25);
  EXPECT_EQ(s.disp_ad_cnt[AD_MEAS_AM], 9);
  EXPECT_EQ(s.disp_ad_cnt[AD_MEAS_FM], 9);
  for (int m = 2; m < SCPI_AD_MEAS_NUM; ++m)
    EXPECT_EQ(s.calcu_ad_cnt[m] + s.sense_ad_cnt[m] + s.disp_ad_cnt[m], 0) << m;
  EXPECT_EQ(s.conf_cnt[AD], 5);
  EXPECT_EQ(s.init_cnt[AD], 3);
  EXPECT_EQ(s.fetch_cnt[AD], 2);
  EXPECT_EQ(s.read_cnt[AD], 2);
  // The RTSA and VSA modes have only the common lists.
  for (MODE m : {VSA, RTSA}) {
    EXPECT_EQ(s.calcu_cnt[m] + s.sense_cnt[m] + s.trace_cnt[m] + s.trig_cnt[m] + s.disp_cnt[m] + s.conf_cnt[m] +
                  s.init_cnt[m] + s.inst_cnt[m] + s.src_cnt[m] + s.fetch_cnt[m] + s.read_cnt[m] + s.mem_cnt[m],
              0)
        << m;
  }
}

}  // namespace
}  // namespace test_scpi_ad_lists

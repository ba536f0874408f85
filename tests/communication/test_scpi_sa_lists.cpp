// The swept analyzer's command lists through the SCPI server, on the system parameter object in SA mode:
// what each measurement's lists answer, and what they leave undefined.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/sa/parm_sa_meas.h"
#include "tests/communication/mode_server.h"

namespace test_scpi_sa_lists {
namespace {

using mode_server::ask;
using mode_server::exchange;
using mode_server::instrument;
using mode_server::last_error;
using mode_server::run;

class SaLists : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_ = &mode_server::mode_instrument(SA, "/tmp/krax-salists-XXXXXX");
    ASSERT_EQ(ask(":CONF:SAN:NDEF\n"), "");
    ASSERT_EQ(ask("SYST:ERR\n"), "");  // empties the error list
  }

  sa_record_t& sa() { return rec(inst_->sys->app_parm->parm_SA); }
  uint8_t measurement() const { return inst_->sys->meas->meas_str->meas_opt; }

  instrument* inst_ = nullptr;
};

TEST_F(SaLists, SweptAnalyzer) {
  run({
      {"CALC:MARK3:MODE POS", "", 0},
      {"CALC:MARK3:MODE?", "POSition\r\n", 0},
      {":DET:TRAC2 NEG", "", 0},
      {":DET:TRAC2?", "NEGative\r\n", 0},
      {":freq:cent 100 MHz", "", 0},
      {"SENS:FREQ:CENT?", "1.000000e+08 \r\n", 0},
      {"FREQ:SPAN 10 MHz", "", 0},
      {"FREQ:SPAN:ZERO", "", 0},
      {"FREQ:SPAN?", "0.000000e+00 \r\n", 0},
      {"FREQ:SPAN:PREV", "", 0},
      {"FREQ:SPAN?", "1.000000e+07 \r\n", 0},
      {"INP:IMP 75", "", 0},
      {"INP:IMP?", "75\r\n", 0},
      {"CORR:IMP 50", "", 0},
      {"INP:IMP?", "50\r\n", 0},
      {"BAND:SHAP FLAT", "", 0},
      {"BWID:SHAP?", "FLATtop\r\n", 0},
      {"TRAC1:TYPE MAXH", "", 0},
      {"TRAC1:TYPE?", "MAXHold\r\n", 0},
      {"TRIG:SOUR VID", "", 0},
      {"TRIG:SEQ:SOUR?", "VIDeo\r\n", 0},
      {"TRIG:EXT:SLOP NEG", "", 0},
      {"TRIG:EXT:SLOP?", "NEGative\r\n", 0},
      {"UNIT:POW DBUV", "", 0},
      {"UNIT:POW?", "DBUV\r\n", 0},
      {"UNIT:POW DBM", "", 0},
      {"SOUR:POW -12.5", "", 0},
      {"SOUR:POW?", "-1.250000e+01\r\n", 0},
      {"INIT:CONT OFF", "", 0},
      {"INIT:CONT?", "0\r\n", 0},
      {"INIT:CONT ON", "", 0},
      {"DISP:WIND:TRAC:Y:SPAC?", "LOGarithmic\r\n", 0},
      {"DISP:WIND:TRAC:Y:DLIN:STAT ON", "", 0},
      {"DISP:WIND:TRAC:Y:DLIN:STAT?", "1\r\n", 0},
      {"CALC:LLIN:TEST ON", "", 0},
      {"CALC:LLIN:TEST?", "1\r\n", 0},
      {"AVER:COUN 7", "", 0},
      {"AVER:COUN?", "7\r\n", 0},
      {"CHP:AVER:COUN 20", "", -113},
      {"READ:CHP?", "", -113},
      {"FETC:CHP?", "", -113},
  });
  EXPECT_EQ(inst_->sys->marker->mrk_cur->type, MARKER_TYPE_NORMAL);
}

// The number in the header picks the marker and the trace the row acts on.
TEST_F(SaLists, HeaderNumbersPickTheMarkerAndTheTrace) {
  run({{"CALC:MARK3:MODE POS", "", 0},
       {"CALC:MARK3:MODE?", "POSition\r\n", 0},
       {":DET:TRAC2 NEG", "", 0},
       {":DET:TRAC2?", "NEGative\r\n", 0}});
  EXPECT_EQ(inst_->sys->marker->get_cur_mrk(), 2);
  EXPECT_EQ(sa().marker.base.curMarker, 2);
  EXPECT_EQ(sa().marker.mrk[2].type, MARKER_TYPE_NORMAL);
  EXPECT_EQ(sa().trace.trace[1].det, TRACE_DET_NEGA);
}

TEST_F(SaLists, ZeroSpanTakesNoParameter) {
  ASSERT_EQ(ask("FREQ:SPAN 10 MHz\n"), "");
  EXPECT_EQ(ask("FREQ:SPAN:ZERO 5\n"), "");
  EXPECT_EQ(last_error(), -108);
  EXPECT_DOUBLE_EQ(inst_->sys->freq->span, 0);
}

// The same level in dBm and, at 75 ohm, in dBuV.
TEST_F(SaLists, ReferenceLevelInDbmAndDbuvAtSeventyFiveOhm) {
  ASSERT_EQ(ask("DISP:WIND:TRAC:Y:RLEV -10 dBm\n"), "");
  const double dbm = sa().ampt.base.y_attr.ref;
  EXPECT_NEAR(dbm, -10, 1e-9);
  ASSERT_EQ(ask("DISP:WIND:TRAC:Y:RLEV 0 dBm\n"), "");
  ASSERT_EQ(ask("INP:IMP 75\n"), "");
  ASSERT_EQ(ask("DISP:WIND:TRAC:Y:RLEV 98.75 dBuV\n"), "");
  EXPECT_NEAR(sa().ampt.base.y_attr.ref, dbm, 0.01);
  EXPECT_EQ(last_error(), 0);
  ASSERT_EQ(ask("INP:IMP 50\n"), "");
}

TEST_F(SaLists, ChannelPower) {
  ASSERT_EQ(ask("CONF:CHP\n"), "");
  ASSERT_EQ(measurement(), MEASURE_CHPWR);
  run({
      {"CHP:AVER:COUN 20", "", 0},
      {"CHP:AVER:COUN?", "20\r\n", 0},
      {"CHP:BAND:INT 1 MHz", "", 0},
      {"CHP:BAND:INT?", "1.000000e+06 \r\n", 0},
      {"DET POS", "", 0},
      {"DET?", "POSitive\r\n", 0},
      {"CALC:MARK1:MODE?", nullptr, 0},
      {"CALC:MARK:AOFF", "", -113},
      {"CALC:LLIN:TEST?", "", -113},
      {"AVER:COUN?", "", -113},
      {"FREQ:SPAN:ZERO", "", -113},
      {"TRAC1:TYPE?", "", -113},
      {"TRAC:TYPE MINH", "", 0},
      {"TRAC:TYPE?", "MINHold\r\n", 0},
      {"DISP:WIND:TRAC:Y:DLIN?", "", -113},
  });
  EXPECT_EQ(sa().meas.amk.chpwr.avg.times, 20);
  // Defined in this measurement, whatever its handler answers.
  (void)ask("CALC:MARK1:X?\n");
  EXPECT_NE(last_error(), -113);
  (void)ask("SYST:ERR\n");
  (void)ask("FETC:CHP?\n");
  EXPECT_NE(last_error(), -113);
}

TEST_F(SaLists, ConfigureWithAndWithoutDefaults) {
  ASSERT_EQ(ask("CONF:OBW\n"), "");
  ASSERT_EQ(measurement(), MEASURE_OBW);
  const float preset = sa().meas.amk.obw.pct;
  ASSERT_EQ(ask("OBW:PERC 0.5\n"), "");
  ASSERT_NE(sa().meas.amk.obw.pct, preset);
  ASSERT_EQ(ask("CONF:SAN\n"), "");
  ASSERT_EQ(measurement(), MEASURE_SWEPT_SA);
  ASSERT_EQ(ask("CONF:OBW:NDEF\n"), "");
  EXPECT_EQ(measurement(), MEASURE_OBW);
  EXPECT_FLOAT_EQ(sa().meas.amk.obw.pct, 0.5f);
  ASSERT_EQ(ask("CONF:SAN:NDEF\n"), "");
  ASSERT_EQ(ask("CONF:OBW\n"), "");
  EXPECT_EQ(measurement(), MEASURE_OBW);
  EXPECT_FLOAT_EQ(sa().meas.amk.obw.pct, preset);
  EXPECT_EQ(last_error(), 0);
}

TEST_F(SaLists, HarmonicsHasNoCalculateOrTriggerHeaders) {
  ASSERT_EQ(ask("CONF:HARM\n"), "");
  ASSERT_EQ(measurement(), MEASURE_HARMONICS);
  run({
      {"CALC:MARK1:MODE?", "", -113},
      {"CALC:MARK:SEL 2", "", -113},
      {"CALC:MARK1:MAX", "", -113},
      {"CALC:LLIN1:DISP ON", "", -113},
      {"CALC:MATH TRACE3,PDIF,TRACE1,TRACE2,5", "", -113},
      {"TRIG:SOUR EXT", "", -113},
      {"TRIG:SEQ:VID:LEV?", "", -113},
      {"TRIG:EXT:DEL 0.1", "", -113},
      {"HARM:FREQ:FUND 100 MHz", "", 0},
      {"HARM:NUMB 5", "", 0},
      {"HARM:NUMB?", "5\r\n", 0},
      {"FREQ:CENT?", "", -113},
      {"TRAC:TYPE?", nullptr, 0},
      {"DISP:WIND:TRAC:Y:PDIV?", "1.000000e+01 \r\n", 0},
  });
}

// The trace math row carries no marker validator: a correct call records nothing of its own.
TEST_F(SaLists, TraceMathHasNoValidator) {
  for (int i = 0; i < inst_->server->calcu_sa_cnt[MEASURE_SWEPT_SA]; ++i) {
    const kra_cmd_t* r = inst_->server->kra_calcu_sa_list[MEASURE_SWEPT_SA][i];
    if (std::string(r->pattern) == ":CALCulate:MATH") {
      EXPECT_EQ(r->getNum_list, nullptr);
    }
  }
}

// Row counts of every list the swept analyzer uses, measurement by measurement (index 0 the swept
// analyzer, 8 harmonics); the CONFigure lists hold their measurement's preset row too.
TEST_F(SaLists, EveryListHoldsItsRows) {
  const scpi_server& s = *inst_->server;
  const struct {
    const char* name;
    const uint8_t* counts;
    uint8_t want[9];
  } lists[] = {
      {"calcu", s.calcu_sa_cnt, {60, 22, 22, 22, 22, 22, 22, 22, 0}},
      {"sense", s.sense_sa_cnt, {47, 37, 37, 38, 36, 42, 49, 39, 17}},
      {"trace", s.trace_sa_cnt, {6, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"trig", s.trig_sa_cnt, {4, 4, 4, 4, 4, 4, 4, 4, 0}},
      {"disp", s.disp_sa_cnt, {7, 4, 4, 4, 4, 4, 4, 4, 4}},
      {"conf", s.conf_sa_cnt, {19, 19, 19, 19, 19, 19, 19, 19, 19}},
      {"src", s.src_sa_cnt, {3, 0, 0, 0, 0, 0, 3, 0, 0}},
      {"fetch", s.fetch_sa_cnt, {1, 3, 1, 5, 5, 4, 0, 4, 5}},
      {"read", s.read_sa_cnt, {0, 3, 1, 5, 5, 4, 0, 4, 5}},
  };
  for (const auto& l : lists)
    for (int m = 0; m < 9; ++m) EXPECT_EQ(l.counts[m], l.want[m]) << l.name << " " << m;
  EXPECT_EQ(s.trig_cnt[EMI], 4);
  EXPECT_EQ(s.init_cnt[SA], 1);
  EXPECT_EQ(s.unit_cnt, 1);
  EXPECT_EQ(s.format_cnt, 1);
  EXPECT_EQ(s.src_cnt[SA], 0);

  // Every row with a typed accessor reaches a parameter object; only READ rows are delayed.
  const scpi_list_t* families[] = {s.kra_calcu_sa_list, s.kra_sense_sa_list, s.kra_trace_sa_list,
                                   s.kra_trig_sa_list,  s.kra_disp_sa_list,  s.kra_conf_sa_list,
                                   s.kra_src_sa_list,   s.kra_fetch_sa_list, s.kra_read_sa_list};
  const uint8_t* family_counts[] = {s.calcu_sa_cnt, s.sense_sa_cnt, s.trace_sa_cnt, s.trig_sa_cnt, s.disp_sa_cnt,
                                    s.conf_sa_cnt,  s.src_sa_cnt,   s.fetch_sa_cnt, s.read_sa_cnt};
  for (size_t f = 0; f < std::size(families); ++f)
    for (int m = 0; m < 9; ++m)
      for (int i = 0; i < family_counts[f][m]; ++i) {
        const kra_cmd_t* r = families[f][m][i];
        if (r->kra_set || r->kra_get) {
          EXPECT_NE(r->p, nullptr) << r->pattern;
        }
        EXPECT_EQ(r->is_delay, std::string(r->pattern).rfind(":READ", 0) == 0) << r->pattern;
      }
}

// Every error the list holds, oldest first; the list is empty afterwards.
std::vector<int> take_errors() {
  std::vector<int> newest_first;
  for (int e = last_error(); e != 0 && newest_first.size() < 200; e = last_error()) newest_first.push_back(e);
  return std::vector<int>(newest_first.rbegin(), newest_first.rend());
}

// The answers of one reply: its fields between ";" (the line end taken off); none for an empty reply.
std::vector<std::string> fields(const std::string& reply) {
  std::vector<std::string> out;
  if (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) return out;
  size_t at = 0;
  const std::string body = reply.substr(0, reply.size() - 2);
  for (size_t semi = body.find(';'); ; semi = body.find(';', at)) {
    out.push_back(body.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  return out;
}

// Each unit of a message finds its rows under its own root, also when a unit before it changed the
// measurement; bad units cost one error each and the others are answered.
TEST_F(SaLists, UnitsOfOneMessageUseTheTablesOfTheirOwnRoots) {
  std::string many;  // 30 units of six roots in 231 bytes
  for (int i = 0; i < 5; ++i) many += "*OPC?;:BAND?;:INIT:CONT?;*ESE?;:UNIT:POW?;:XX;";
  many.pop_back();
  ASSERT_LE(many.size() + 1, 255u);
  const struct {
    std::string text;
    std::vector<std::string> answers;  // "" where any answer will do
    std::vector<int> errors;
  } cases[] = {
      {":FREQ:CENT 100 MHz;*OPC?", {"1"}, {}},
      {":FREQ:CENT?;*OPC?;:INIT:CONT?;:FREQ:SPAN?", {"1.000000e+08 ", "1", "1", ""}, {}},
      {"*OPC?;:FREQ:CENT?;SPAN?", {"1", "1.000000e+08 ", ""}, {}},  // SPAN completed from FREQ:CENT
      {":BOGUS;*OPC?;:BOGUS?", {"1"}, {-113, -113}},
      {"CONF:CHP;:CHP:AVER:COUN 12;:CHP:AVER:COUN?;:TRAC:TYPE?", {"12", ""}, {}},
      {":AVER:COUN?;:CONF:SAN;:AVER:COUN 3;COUN?", {"3"}, {-113}},
      {"*OPC?;;:BAND?;;", {"1", ""}, {}},
      {"*OPC?;:;*;:BAND?", {"1", ""}, {-113, -113}},
      {":" + std::string(199, 'A') + "?;*OPC?", {"1"}, {-113}},
      {":FREQ:CENT? 5;*OPC?;:CALC:MARK99:Y?;:CALC:MARK99:X 1 MHz;:FREQ:CENT?", {"1", "1.000000e+08 "},
       {-108, -108, -108}},
      {many, {}, {-113, -113, -113, -113, -113}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> got = fields(ask(c.text + "\n"));
    std::vector<std::string> want = c.answers;
    if (&c == &cases[std::size(cases) - 1])
      for (int i = 0; i < 5; ++i) want.insert(want.end(), {"1", "", "1", "0", "DBM"});
    ASSERT_EQ(got.size(), want.size()) << c.text;
    for (size_t i = 0; i < want.size(); ++i) {
      if (!want[i].empty()) {
        EXPECT_EQ(got[i], want[i]) << c.text << " #" << i;
      }
    }
    EXPECT_EQ(take_errors(), c.errors) << c.text;
  }
  EXPECT_EQ(measurement(), MEASURE_SWEPT_SA);
  // The connection is as usable as before.
  EXPECT_EQ(ask("*OPC?\n"), "1\r\n");
}

// The tracking generator's output row answers in every measurement.
TEST_F(SaLists, OutputState) {
  run({{"OUTP?", "0\r\n", 0}, {"OUTP:EXT:STAT?", "0\r\n", 0}});
}

}  // namespace
}  // namespace test_scpi_sa_lists

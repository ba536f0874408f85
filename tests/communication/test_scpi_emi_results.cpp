// The EMI receiver's result handlers on an open window of the EMI mode holding a crafted result: the meter
// levels, the signal list block, the marker measurement answered by its task, the trace read with the
// scan's point count, and the refusals; the texts the answers are built from; the EMI window's own buffer
// before its first result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "communication/scpi_adapter.h"
#include "communication/scpi_emi_handlers.h"
#include "communication/scpi_emi_lists.h"
#include "communication/scpi_handlers.h"
#include "communication/scpi_sa_data.h"
#include "communication/scpi_server.h"
#include "measure/mtd_result.h"
#include "emi_fixture.h"
#include "mode_fixture.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_meter.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "tests/communication/parser_context.h"
#include "ui/wnd_desktop/wnd_desktop.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// A parser context over the EMI rows, bound to the fixture's objects as the server's builders bind them.
struct context_t : scpi_test::parser_context {
  explicit context_t(parm_system* sys)
      : parser_context({
            {cal_mkr_emi_list, reinterpret_cast<void**>(&sys->marker)},
            {cal_meter_cmd_list, reinterpret_cast<void**>(&sys->meas)},
            {sense_meter_cmd_list, reinterpret_cast<void**>(&sys->meas)},
            {senes_scan_cmd_list, reinterpret_cast<void**>(&sys->meas)},
            {fetch_emi_list, nullptr},
        }) {}
};

using scpi_test::take_errors;

std::string block(const std::string& text) {
  const std::string len = std::to_string(text.size());
  return "#" + std::to_string(len.size()) + len + text + "\r\n";
}

class EmiResults : public modet::mode_t {
 protected:
  void SetUp() override {
    mode_t::SetUp();
    sys->mode_switch(EMI);
    sys->parameter_init_mode();
    parm_base::event_clear(~0ull);
    take_errors();
    scpi_server::destory_scpi_task();
    c = std::make_unique<context_t>(sys);
  }
  void TearDown() override {
    scpi_server::destory_scpi_task();
    wnd_desktop::set_mode_wnd(nullptr);
    win.reset();
    desk.reset();
    mode_t::TearDown();
  }
  void open_emi() {
    desk = std::make_unique<modet::desk_standin>();
    win = std::make_unique<modet::test_mode_wnd>(desk.get(), sizeof(mtd_emi_result));
    win->wnd_mode_type = EMI;
    wnd_desktop::set_mode_wnd(win.get());
  }
  mtd_emi_result& result() { return *reinterpret_cast<mtd_emi_result*>(win->mtd_rst_data); }
  parm_emi_measure& measure() { return *dynamic_cast<parm_emi_measure*>(sys->meas); }
  meter_data_t& meter(int i) { return measure().m_meter->m_meter_t->data[i]; }
  emi_det_t& det(int i) { return measure().m_meas->m_meas_det_t->det[i]; }

  std::unique_ptr<context_t> c;
  std::unique_ptr<modet::desk_standin> desk;
  std::unique_ptr<modet::test_mode_wnd> win;
};

TEST_F(EmiResults, MeterLevelsByDetectorWithOffMetersAsNotANumber) {
  open_emi();
  result().cur_meter = emi_point_data_t{-50.5f, -55.0f, -57.0f, -58.0f, -60.0f};
  result().max_meter = emi_point_data_t{-40.0f, -45.0f, -47.0f, -48.0f, -49.0f};
  for (int i = 0; i < 3; i++) meter(i).meterState = false;
  EXPECT_EQ(c->run(":CALC:MET:POW?\n"), "9.910000e+37,9.910000e+37,9.910000e+37\r\n");

  meter(0).meterState = true;
  meter(0).detType = 0;
  meter(1).meterState = true;
  meter(1).detType = 4;
  EXPECT_EQ(c->run(":CALCulate:METer:POWer:CURRent?\n"), "-5.050000e+01,-6.000000e+01,9.910000e+37\r\n");
  // The quasi-peak detector reads the qp field; the meter order stays.
  ASSERT_EQ(c->run(":MET1:DET QPE\n"), "");
  EXPECT_EQ(c->run(":CALC:MET:POW?\n"), "-5.500000e+01,-6.000000e+01,9.910000e+37\r\n");
  EXPECT_EQ(c->run(":CALC:MET:POW:MAX?\n"), "-4.500000e+01,-4.900000e+01,9.910000e+37\r\n");
  result().cur_meter.qp = kInf;
  EXPECT_EQ(c->run(":CALC:MET:POW?\n"), "9.910000e+37,-6.000000e+01,9.910000e+37\r\n");
  EXPECT_TRUE(take_errors().empty());
}

// No window, or a window of another mode whose record is not an EMI record: nothing, -200 (and the
// engine's -200 for the failed query).
TEST_F(EmiResults, MeterQueryWithoutAnEmiResult) {
  EXPECT_EQ(c->run(":CALC:MET:POW?\n"), "");
  EXPECT_EQ(take_errors(), (std::vector<int>{-200, -200}));
  open_emi();
  win->wnd_mode_type = SA;
  EXPECT_EQ(c->run(":CALC:MET:POW:MAX?\n"), "");
  EXPECT_EQ(take_errors(), (std::vector<int>{-200, -200}));
}

TEST_F(EmiResults, SignalListBlock) {
  emi_det_t dets[EMI_DET_NUM] = {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}};  // positive peak, quasi-peak, CISPR average
  EXPECT_EQ(fscan_text({}, dets), "0.000000e+00");
  signal_data_t s{};
  s.attr.traceNum = 0;
  s.attr.freq = 30e6;
  for (auto& p : s.data) {
    p.base = emi_point_data_t{1, 2, 3, 4, 5};
    p.delta = emi_point_data_t{-kInf, -kInf, -kInf, -kInf, -kInf};
  }
  s.data[0].base.peak = 40.5f;
  s.data[1].base.qp = 35;
  s.data[2].base.eavg = 30;
  EXPECT_EQ(fscan_text({s}, dets),
            "1.000000e+00,1.000000e+00,1.000000e+00,3.000000e+07,4.050000e+01,3.500000e+01,3.000000e+01,"
            "9.910000e+37,9.910000e+37,9.910000e+37");

  // Through the row, from the signal list of the measurement object.
  for (int i = 0; i < 3; i++) det(i) = dets[i];
  parm_emi_signal* sig = measure().m_signal;
  {
    std::lock_guard<parm_model_mutex> lock(parm_model_lock());
    ASSERT_GE(sig->addSig(30e6, -40, s.data, 0), 0);
  }
  const std::vector<signal_data_t> held = sig->snapshot();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(c->run(":FETCh:FSCan?\n"), block(fscan_text(held, dets)));
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(EmiResults, MarkerMeasurementAnswersAfterItsTask) {
  // The window closed: nothing, and the engine's -200. The node is MARker (short form MAR).
  measure();
  auto* mk = dynamic_cast<parm_emi_marker*>(sys->marker);
  mk->m_mkr_t->isMkWindow = false;
  EXPECT_EQ(c->run(":CALC:FSC:MAR:FUNC:MAM?\n"), "");
  EXPECT_EQ(take_errors(), std::vector<int>{-200});

  mk->m_mkr_t->isMkWindow = true;
  // A quasi-peak dwell far beyond the scan's time: the answer waits as long as the time in force says
  // (10 s and three of it), so that time is the measurement's and the answer is not withdrawn before it.
  rec(sys->app_parm->parm_EMI).meas.emi.measDet.det[1].dwell = 15;
  EXPECT_EQ(c->run(":CALC:FSC:MAR:FUNC:MAM?\n"), "");
  EXPECT_EQ(rec(sys->app_parm->parm_EMI).sweep.mode_type, SW_EMI_MARKER);
  EXPECT_DOUBLE_EQ(parm_sweep::get_swt(), 15.0);
  emi_mkr_meas_t data{};
  data.freq = 100e6;
  for (auto& p : data.data) p.base = p.delta = emi_point_data_t{1, 2, 3, 4, 5};
  data.data[1].delta.qp = std::nanf("");
  emi_det_t dets[EMI_DET_NUM] = {{1, 0, 0}, {1, 1, 0}, {1, 4, 0}};
  EXPECT_EQ(marker_meas_text(data, dets),
            "1.000000e+08 ,1.000000e+00 ,2.000000e+00 ,5.000000e+00 ,1.000000e+00 ,9.910000e+37 ,5.000000e+00 ");
  c->out.clear();
  scpi_server::run_scpi_task();
  EXPECT_EQ(std::count(c->out.begin(), c->out.end(), ','), 6) << c->out;
  EXPECT_TRUE(take_errors().empty());
}

// A deferred answer waits as long as the time in force says: the run mode's measurement time, whichever of
// the mode, the scan table, the meter dwell or the marker measurement's dwells changed last.
TEST_F(EmiResults, TheTimeInForceFollowsTheModeWhicheverSettingChangesLast) {
  parm_emi_measure& m = measure();
  auto* sw = dynamic_cast<parm_emi_sweep*>(sys->sw);
  ASSERT_TRUE(sw && m.m_scan && m.m_meter && m.m_meas);
  std::lock_guard<parm_model_mutex> lock(parm_model_lock());
  // Each setting as a user or a script changes it: a quasi-peak dwell of 30 s for the measurement at the
  // marker, the meter's dwell, and the scan table (its time changes with the points).
  struct setting_t {
    const char* name;
    std::function<void()> set;
  } const settings[] = {
      {"marker dwell", [&] { ASSERT_EQ(m.m_meas->set_det_dwell(30, 1), 0); }},
      {"meter dwell", [&] { ASSERT_EQ(m.m_meter->set_dwell_time(0.2), 0); }},
      {"scan table", [&] { ASSERT_EQ(c->run(":FSC:SCAN1:POINT 2001\n"), ""); }},
  };
  const struct {
    uint8_t mode;
    std::function<double()> want;
  } modes[] = {
      {SW_EMI_MARKER, [] { return 30.0; }},
      {SW_EMI_METER, [] { return double(0.2f); }},
      {SW_EMI_SCAN, [&] { return m.m_scan->sw_info().sw_times; }},
  };
  for (const auto& mode : modes) {
    for (const setting_t& last : settings) {
      SCOPED_TRACE(std::string("mode ") + std::to_string(mode.mode) + ", the " + last.name + " last");
      ASSERT_EQ(m.m_meas->set_det_dwell(5, 1), 0);
      ASSERT_EQ(m.m_meter->set_dwell_time(0.1), 0);
      ASSERT_EQ(c->run(":FSC:SCAN1:POINT 1001\n"), "");
      sw->set_mode_type(mode.mode);
      for (const setting_t& other : settings)
        if (&other != &last) other.set();
      last.set();
      EXPECT_DOUBLE_EQ(parm_sweep::get_swt(), mode.want());
    }
  }
  EXPECT_TRUE(take_errors().empty());
}

// ":FETCh:EMI#" answers as many values as the scan has points over its enabled ranges.
TEST_F(EmiResults, TraceReadTakesTheScanPointCount) {
  open_emi();
  ASSERT_EQ(c->run(":FSC:SCAN1:STAT ON;:FSC:SCAN1:POIN 101\n"), "");
  for (int r = 2; r <= 10; r++) (void)c->run(":FSC:SCAN" + std::to_string(r) + ":STAT OFF\n");
  take_errors();
  const uint32_t pts = measure().m_scan->sw_info().all_pts;
  ASSERT_GT(pts, 1u);
  for (uint32_t i = 0; i < pts + 5; i++) result().data.trace[0].buff[i] = -float(i);
  sa_data_format = FORMAT_ASCII;
  const std::string reply = c->run(":FETCh:EMI1?\n");
  ASSERT_EQ(reply.substr(0, 1), "#");
  EXPECT_EQ(static_cast<uint32_t>(std::count(reply.begin(), reply.end(), ',')), pts - 1) << pts;
  EXPECT_TRUE(take_errors().empty());
  win->wnd_mode_type = AD;
  EXPECT_EQ(c->run(":FETCh:EMI1?\n"), "");
  EXPECT_EQ(take_errors().front(), -200);
}

// The EMI window itself before its engine's first result: each meter that is on answers the not-measured
// value for its current and its maximum level, never a measured 0.
class EmiWindowResults : public emit::emi_t {
 protected:
  void SetUp() override {
    emi_t::SetUp();
    take_errors();
    c = std::make_unique<context_t>(sys);
  }
  void TearDown() override {
    wnd_desktop::set_mode_wnd(nullptr);
    emi_t::TearDown();
  }
  std::unique_ptr<context_t> c;
};

TEST_F(EmiWindowResults, MetersBeforeTheFirstMeasurementAreNotMeasured) {
  auto* m = dynamic_cast<parm_emi_measure*>(sys->meas);
  ASSERT_TRUE(m && m->m_meter && m->m_meter->m_meter_t);
  const uint8_t dets[] = {0, 2, 4};
  for (int i = 0; i < 3; i++) {
    m->m_meter->m_meter_t->data[i].meterState = true;
    m->m_meter->m_meter_t->data[i].detType = dets[i];
  }
  open();
  wnd_desktop::set_mode_wnd(win.get());
  for (const char* query : {":CALC:MET:POW?\n", ":CALC:MET:POW:MAX?\n"})
    EXPECT_EQ(c->run(query), "9.910000e+37,9.910000e+37,9.910000e+37\r\n") << query;
  EXPECT_TRUE(take_errors().empty());
}

}  // namespace

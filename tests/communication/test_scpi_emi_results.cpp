// The EMI receiver's result handlers on an open window of the EMI mode holding a crafted result: the meter
// levels, the signal list block, the marker measurement answered by its task, the trace read with the
// scan's point count, and the refusals; the texts the answers are built from; the EMI window's own buffer
// before its first result; the marker-measure window after the marker is moved on the panel or remotely;
// the scan traces read remotely beside the chart after a measurement preset, on the simulated instrument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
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
#include "emi_model_desk.h"
#include "mode_fixture.h"
#include "one_scan_range.h"
#include "parameter/emi/parm_emi_marker.h"
#include "parameter/emi/parm_emi_measure.h"
#include "parameter/emi/parm_emi_meter.h"
#include "parameter/emi/parm_emi_re_meas.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_signal.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "probes.h"
#include "tests/communication/parser_context.h"
#include "ui/emi/wnd_emi_pages_priv.h"
#include "ui/wnd_desktop/wnd_desktop.h"

namespace test_scpi_emi_results {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// A parser context over the EMI rows, bound to the fixture's objects as the server's builders bind them.
struct context_t : scpi_test::parser_context {
  explicit context_t(parm_system* sys)
      : parser_context({
            {cal_mkr_emi_list, reinterpret_cast<void**>(&sys->marker)},
            {cal_peak_emi_list, reinterpret_cast<void**>(&sys->peak)},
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
  scpi_server::run_scpi_task(restart_asked());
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

// The marker-measure window after a marker measurement at 100.013 MHz whose peak level (-25.27 dBm,
// 81.72 dBuV) lies 41.73 dB above limit line 1: the marker moved to 101 MHz by a typed entry, by a drag on
// the chart or by ":CALC:MARK1:X" shows the new frequency with dashes for every level and delta, and no red
// delta in the frame, until the marker is measured again.
class EmiMarkerMoves : public EmiWindowResults {
 protected:
  void SetUp() override {
    EmiWindowResults::SetUp();
    emi().ampt.unit[0] = 2;  // dBuV
    auto* m = dynamic_cast<parm_emi_measure*>(sys->meas);
    for (int i = 0; i < EMI_DET_NUM; i++) m->m_meas->m_meas_det_t->det[i] = emi_det_t{1, uint8_t(i == 0 ? 0 : 2 + i), 0};
    const sa_pt_t line[] = {{30e6, -67.0f}, {1e9, -67.0f}};
    parm_meas::set_limit_data(m, 0, line, 2);
    emi().marker.isMkWindow = true;
    open();
    wnd_desktop::set_mode_wnd(win.get());
    win->wnd_refresh();
    mk = dynamic_cast<parm_emi_marker*>(sys->marker);
    ASSERT_TRUE(mk && mk->mrk_cur && win->get_mrk_wnd());
    mk->set_type(MARKER_TYPE_NORMAL, -1);
  }
  // "Meas Marker" at f: the engine's marker result reaches the window, which returns to the meter.
  void measure_at(double f) {
    ASSERT_EQ(mk->set_x_real(f, -1), 0);
    ask();
    deliver();
  }
  // "Meas Marker": the run mode switched to the marker measurement.
  void ask() { sweep()->set_mode_type(SW_EMI_MARKER); }
  // The engine's marker result (measured where the marker stood when asked) reaches the window.
  void deliver() {
    scan_result(buf(), {{30e6, 1e9, 1001}});
    for (uint32_t i = 0; i < 1001; i++) buf()->data.trace[0].buff[i] = -50;
    buf()->mtd_mk = emi_point_data_t{-25.27f, -30, -35, -40, -45};
    buf()->rst_info.mrk_result_valid = 1;
    testing::internal::CaptureStderr();
    pass();
    (void)testing::internal::GetCapturedStderr();
    show();
  }
  void show() {
    win->refresh();
    lv_obj_invalidate(lv_scr_act());
    sync();
  }
  // Pure red pixels inside the marker window.
  int red_in_window() {
    lv_area_t a;
    lv_obj_get_coords(win->get_mrk_wnd()->panel(), &a);
    const uint32_t red = lv_color_to32(window::color_red) & 0xFFFFFF;
    int n = 0;
    for (int32_t y = a.y1; y <= a.y2; y++)
      for (int32_t x = a.x1; x <= a.x2; x++) n += px(x, y) == red;
    return n;
  }
  std::string cell(int r, int c) { return win->get_mrk_wnd()->cell_text(r, c); }
  // One finger on the marker's symbol, moved right by dx px in steps of 2 px, then lifted.
  void drag_marker(int dx) {
    lv_obj_t* o = win->get_chart()->get_mrk_obj(0);
    ASSERT_NE(o, nullptr);
    ASSERT_FALSE(lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN));
    const lv_point_t p = centre(o);
    touch({p});
    run(10);
    for (int i = 1; i <= dx / 2; i++) {
      touch({lv_point_t{lv_coord_t(p.x + 2 * i), p.y}});
      run(10);
    }
    lift();
    run(20);
  }
  void type_frequency(const char* digits) {
    win->menu_page_set(MENU_PAGE_MARKER);
    run(20);
    menu_item* item = win->page_item(MENU_PAGE_MARKER, emi_pages::EM_FREQ);
    ASSERT_NE(item, nullptr);
    tap_obj(menu_item_probe::btn(item));
    if (!dialog_keypad::instance) tap_obj(menu_item_probe::btn(item));  // the first tap gave it the focus
    ASSERT_NE(dialog_keypad::instance, nullptr);
    for (const char* c = digits; *c; c++) press_key(uint32_t(*c));
    press_key(LV_KEY_ENTER);
    run(20);
  }

  parm_emi_marker* mk = nullptr;
};

TEST_F(EmiMarkerMoves, AMovedMarkerShowsNoLevelItWasNotMeasuredAt) {
  const struct {
    const char* path;
    std::function<void()> move;
    double to;  // Hz; 0: somewhere right of where it was
  } paths[] = {
      {"typed", [&] { type_frequency("101"); }, 101e6},
      {"dragged", [&] { drag_marker(40); }, 0},
      {"remote", [&] { ASSERT_EQ(c->run(":CALC:MARK1:X 101 MHz\n"), ""); }, 101e6},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    measure_at(100.013e6);
    ASSERT_EQ(cell(0, 1), "100.013 MHz");
    ASSERT_EQ(cell(1, 1), "81.72 dB\xce\xbcV");
    ASSERT_EQ(cell(1, 3), "41.73 dB");
    ASSERT_GT(red_in_window(), 20) << "the failing delta in red";

    p.move();
    show();
    const double f = mk->mrk_cur->x_arg;
    if (p.to) {
      EXPECT_DOUBLE_EQ(f, p.to);
    }
    EXPECT_GT(f, 100.1e6);
    EXPECT_EQ(cell(0, 1), parm_base::freq_to_str(f, 3, 8));
    for (int r = 1; r <= EMI_DET_NUM; r++) {
      EXPECT_EQ(cell(r, 1), "--") << r;
      EXPECT_EQ(cell(r, 3), "--") << r;
    }
    EXPECT_EQ(red_in_window(), 0);
    // The remote read-out holds no level either.
    EXPECT_FALSE(std::isfinite(mk->meas_data().data[0].base.peak));
    EXPECT_FALSE(mk->meas_data().isMeas);

    // Measured there, the window shows the new levels again.
    measure_at(f);
    EXPECT_EQ(cell(1, 1), "81.72 dB\xce\xbcV");
  }
  EXPECT_TRUE(take_errors().empty());
}

// The marker moved while its measurement runs: the result, measured where the marker stood when asked,
// is not shown beside the new frequency; measured again there, it is.
TEST_F(EmiMarkerMoves, AMarkerMovedDuringItsMeasurementTakesNoneOfItsResult) {
  measure_at(100.013e6);
  ASSERT_EQ(cell(1, 1), "81.72 dB\xce\xbcV");
  ask();
  ASSERT_EQ(c->run(":CALC:MARK1:X 101 MHz\n"), "");
  deliver();
  EXPECT_EQ(cell(0, 1), "101 MHz");
  EXPECT_EQ(cell(1, 1), "--");
  EXPECT_EQ(cell(1, 3), "--");
  EXPECT_EQ(red_in_window(), 0);
  EXPECT_FALSE(mk->meas_data().isMeas);
  ask();
  deliver();
  EXPECT_EQ(cell(1, 1), "81.72 dB\xce\xbcV");
  EXPECT_TRUE(take_errors().empty());
}

// Another marker made current shows its own frequency without the levels measured at the first, which
// come back with it.
TEST_F(EmiMarkerMoves, TheLevelsStandOnlyBesideTheMarkerTheyWereMeasuredAt) {
  mk->set_cur(1);
  mk->set_type(MARKER_TYPE_NORMAL, -1);
  ASSERT_EQ(mk->set_x_real(200e6, -1), 0);
  mk->set_cur(0);
  measure_at(100.013e6);
  ASSERT_EQ(cell(1, 1), "81.72 dB\xce\xbcV");
  mk->set_cur(1);
  show();
  EXPECT_EQ(cell(0, 1), "200 MHz");
  EXPECT_EQ(cell(1, 1), "--");
  EXPECT_EQ(cell(1, 3), "--");
  EXPECT_EQ(red_in_window(), 0);
  mk->set_cur(0);
  show();
  EXPECT_EQ(cell(0, 1), "100.013 MHz");
  EXPECT_EQ(cell(1, 1), "81.72 dB\xce\xbcV");
  EXPECT_GT(red_in_window(), 20);
}

// The measurement belongs to the marker it was taken at: another marker moved, by a peak search or by a
// closed marker switched on through its trace, leaves marker 1's levels, which read again when marker 1 is
// current; a move of marker 1 itself, even while another marker is current, forgets them.
TEST_F(EmiMarkerMoves, AnotherMarkersMoveLeavesTheMeasuredMarkersLevels) {
  const struct {
    const char* path;
    uint8_t moved;  // the marker it moves
    uint8_t type;   // that marker's type before
    const char* command;
  } paths[] = {
      {"a peak search on marker 2", 1, MARKER_TYPE_NORMAL, ":CALC:FSC:MARK2:MAX\n"},
      {"a closed marker given a trace", 2, MARKER_TYPE_CLOSE, ":CALC:FSC:MARK3:TRAC 2\n"},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    // Away from where the move takes it: the peak, the middle of the scan.
    mk->set_cur(p.moved);
    mk->set_type(MARKER_TYPE_NORMAL, -1);
    ASSERT_EQ(mk->set_x_real(700e6, -1), 0);
    mk->set_type(p.type, -1);
    mk->set_cur(0);
    measure_at(100.013e6);
    ASSERT_EQ(cell(1, 1), "81.72 dB\xce\xbcV");
    const double before = mk->mrk_list[p.moved].x_arg;

    ASSERT_EQ(c->run(p.command), "");
    ASSERT_NE(mk->mrk_list[p.moved].x_arg, before) << "the marker moved";
    EXPECT_EQ(mk->get_cur_mrk(), p.moved);
    EXPECT_TRUE(mk->meas_data().isMeas);
    EXPECT_FLOAT_EQ(mk->meas_data().data[0].base.peak, -25.27f);
    EXPECT_DOUBLE_EQ(mk->meas_data().freq, 100.013e6);
    mk->set_cur(0);
    show();
    EXPECT_EQ(cell(0, 1), "100.013 MHz");
    EXPECT_EQ(cell(1, 1), "81.72 dB\xce\xbcV");
    EXPECT_EQ(cell(1, 3), "41.73 dB");

    // Marker 1 moved while the other one is current: its levels go.
    mk->set_cur(p.moved);
    ASSERT_EQ(mk->set_x_real(101e6, 0), 0);
    EXPECT_FALSE(mk->meas_data().isMeas);
    EXPECT_FALSE(std::isfinite(mk->meas_data().data[0].base.peak));
    mk->set_cur(0);
    show();
    EXPECT_EQ(cell(1, 1), "--");
  }
  EXPECT_TRUE(take_errors().empty());
}

// Another marker made current and moved while marker 1 is measured: the result is marker 1's, taken, and
// shown beside it, not beside the marker current when it arrived.
TEST_F(EmiMarkerMoves, AResultBelongsToTheMarkerAskedForNotTheOneCurrentWhenItArrives) {
  mk->set_cur(1);
  mk->set_type(MARKER_TYPE_NORMAL, -1);
  ASSERT_EQ(mk->set_x_real(200e6, -1), 0);
  mk->set_cur(0);
  ASSERT_EQ(mk->set_x_real(100.013e6, -1), 0);
  ask();
  mk->set_cur(1);
  ASSERT_EQ(mk->set_x_real(300e6, -1), 0);
  deliver();
  EXPECT_EQ(cell(0, 1), "300 MHz");
  EXPECT_EQ(cell(1, 1), "--");
  EXPECT_TRUE(mk->meas_data().isMeas);
  EXPECT_DOUBLE_EQ(mk->meas_data().freq, 100.013e6);
  mk->set_cur(0);
  show();
  EXPECT_EQ(cell(1, 1), "81.72 dB\xce\xbcV");
  EXPECT_EQ(cell(1, 3), "41.73 dB");
  EXPECT_TRUE(take_errors().empty());
}

}  // namespace

namespace {

// The EMI window on the simulated instrument with the remote rows of the scan, its preset and its traces.
class EmiPresetOnModel : public emi_model_desk {
 protected:
  void SetUp() override {
    emi_model_desk::SetUp();
    take_errors();
    sa_data_format = FORMAT_ASCII;
    start_model(tone(100e6, -20));
    sys->mode_switch(EMI);
    open_mode();
    c = std::make_unique<scpi_test::parser_context>(std::initializer_list<scpi_test::bound_table>{
        {conf_emi_cmd_list, reinterpret_cast<void**>(&sys->meas)},
        {sweep_emi_list, reinterpret_cast<void**>(&sys->sw)},
        {fetch_emi_list, nullptr},
    });
  }
  void TearDown() override {
    c.reset();
    emi_model_desk::TearDown();
  }

  // Moves the tone at 100 MHz to level (dBm) and waits until the model plays it.
  void play_tone(double level) {
    const std::string path = dir + "/scene.json";
    std::ofstream(path + ".new") << tone(100e6, level);
    std::filesystem::rename(path + ".new", path);
    ASSERT_TRUE(wait_for(
        [&] {
          auto s = dev->model().scene();
          return !s->signals.empty() && s->signals[0].level == level;
        },
        5000));
  }
  // ":FETCh:EMI1?" as numbers; empty when it answers no block.
  std::vector<double> fetched() {
    const std::string reply = c->run(":FETCh:EMI1?\n");
    std::vector<double> v;
    if (reply.size() < 2 || reply[0] != '#') return v;
    const size_t digits = size_t(reply[1] - '0');
    std::string text = reply.substr(2 + digits);
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find(',', pos);
      if (end == std::string::npos) end = text.size();
      v.push_back(std::strtod(text.c_str() + pos, nullptr));
      pos = end + 1;
    }
    return v;
  }
  // Pixels of trace 1's colour on the scan chart of the frame just rendered.
  int trace_pixels() {
    win()->refresh();
    sync();
    lv_area_t a;
    lv_obj_get_coords(win()->get_chart()->get_wave_panel(), &a);
    const uint32_t rgb = lv_color_to32(win()->trace_s[0].color) & 0xFFFFFF;
    return int(count(a, rgb, true));
  }
  // The highest level read remotely (dBm), or NaN when no point holds a reading.
  static double highest(const std::vector<double>& v) {
    double m = NAN;
    for (double x : v)
      if (std::fabs(x) < 1e37 && !(x <= m)) m = x;
    return m;
  }
  void preset(bool remote) {
    if (remote) {
      ASSERT_EQ(c->run(":CONFigure:MEASure:DEFAult\n"), "");
      return;
    }
    press_key(128 + MENU_PAGE_MEASSETUP);
    passes(2);
    menu_item* item = win()->page_item(MENU_PAGE_MEASSETUP, emi_pages::EMS_PRESET);
    ASSERT_NE(item, nullptr);
    tap_obj(menu_item_probe::btn(item));
  }

  std::unique_ptr<scpi_test::parser_context> c;
};

// A measurement preset while the receiver scans continuously, or after a single scan: right after it the
// chart draws no trace and the remote trace holds no reading; the next scan, measured after the tone fell
// to -45 dBm, is drawn as soon as the window holds it and read remotely as the window holds it. From the
// panel and remotely.
TEST_F(EmiPresetOnModel, AfterAMeasPresetTheChartAndTheRemoteTraceShowTheNextScanAlike) {
  const struct {
    bool continuous;
    bool remote;
  } rows[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.continuous ? "continuous" : "single") + (row.remote ? ", remote" : ", panel"));
    play_tone(-20);
    if (HasFatalFailure()) return;
    for (uint8_t t = 0; t < 3; t++) emi().trace.trace[t].display = t == 0;
    one_scan_range(emi().meas.emi.scan, 90e6, 110e6, 201, 0.1);
    parm_emi_sweep* sw = parm_emi_sweep::getInstance();
    ASSERT_EQ(c->run(row.continuous ? ":INITiate2:CONTinuous ON\n" : ":INITiate2:CONTinuous OFF\n"), "");
    ASSERT_EQ(c->run(":INITiate:IMMediate\n"), "");
    parm_base::clear_update(true);
    ASSERT_TRUE(wait_for([&] { return std::fabs(highest(fetched()) + 20) < 1; }, 60000)) << "the scan before";
    if (!row.continuous) {
      ASSERT_TRUE(wait_for([&] { return !sw->isScan.load(); }, 60000)) << "the single scan ends";
    }
    passes(5);
    ASSERT_GT(trace_pixels(), 0) << "the scan before drawn";

    preset(row.remote);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(std::isnan(highest(fetched()))) << "read remotely right after the preset: " << highest(fetched());
    EXPECT_EQ(trace_pixels(), 0) << "drawn right after the preset";
    play_tone(-45);
    if (HasFatalFailure()) return;
    if (!row.continuous) {
      // Until the next scan is started, neither shows anything.
      passes(20);
      EXPECT_TRUE(std::isnan(highest(fetched())));
      EXPECT_EQ(trace_pixels(), 0);
      ASSERT_EQ(c->run(":INITiate:IMMediate\n"), "");
    }
    // The next scan is over the default table (30 MHz .. 1 GHz), the tone at its new level.
    ASSERT_TRUE(wait_for(
        [&] {
          const mtd_emi_result* r = buf();
          const uint32_t n = std::min<uint32_t>(r->sw_info.all_pts, MTD_TRACE_PTS_MAX);
          return n > 201 && std::fabs(*std::max_element(r->data.trace[0].buff, r->data.trace[0].buff + n) + 45) < 1;
        },
        240000))
        << "the window holds the next scan";
    const std::vector<double> remote = fetched();
    EXPECT_NEAR(highest(remote), -45, 1) << "read remotely";
    EXPECT_GT(trace_pixels(), 0) << "drawn";
    // Screen and remote read the same scan: its highest point (a continuous scan goes on meanwhile).
    const mtd_emi_result* r = buf();
    ASSERT_EQ(remote.size(), r->sw_info.all_pts);
    EXPECT_NEAR(highest(remote), *std::max_element(r->data.trace[0].buff, r->data.trace[0].buff + remote.size()), 1);
    EXPECT_TRUE(take_errors().empty());
  }
}

}  // namespace
}  // namespace test_scpi_emi_results

// Selecting and presetting the SA measurements: the span and sweep each one needs, the objects it
// switches off, the averaging block it brings along.
#include <cstring>

#include "tests/parameter/sa/sa_objects_fixture.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_parm_sa_select {
namespace {

using sa_test::Inf;
using sa_test::Objects;

// Selects and presets the SA measurements and checks what this does to the other objects.
// measure_select sets span, smallest span and sweep for the measurement, closes what would disturb
// it, and points avg_attr at the measurement's averaging block, which the averaging setters then
// write to. measure_preset restores the record of the selected measurement and leaves the others
// alone. Expected effects come from want_of, and updates() is read before and after a call to see
// whether the change was passed on.
constexpr double MHz = 1e6;

class Select : public Objects {
 protected:
  // Everything a measurement of its own switches off, switched on.
  void switch_others_on() {
    sa_record_t& r = sa();
    // Limits 0 and 3 and markers 0 and 4 are used, so code that closed only the first entry of an
    // array would be noticed.
    r.meas.base.limits[0].ena = true;
    r.meas.base.limits[3].ena = true;
    r.marker.mrk[0].type = MARKER_TYPE_NORMAL;
    r.marker.mrk[4].type = MARKER_TYPE_FIX;
    r.marker.base.table = true;
    r.peak.base.pkTable = true;
    r.trig.trigType = 1;
    r.tg.sw = true;
  }
  // How many of the switches above are still on.
  int others_on() {
    const sa_record_t& r = sa();
    // Eight terms, one for each switch set above. The tests compare the sum with 0 and 8, so a
    // switch added to one function has to be added to the other and to that 8.
    return r.meas.base.limits[0].ena + r.meas.base.limits[3].ena + (r.marker.mrk[0].type != 0) +
           (r.marker.mrk[4].type != 0) + r.marker.base.table + r.peak.base.pkTable + (r.trig.trigType != 0) +
           r.tg.sw;
  }
};

struct select_want_t {
  double span;  // -1: the span before the selection
  double span_min;
  int auto_swt;  // -1: as before
  bool closes;   // limits, markers, tables, trigger and generator go off
};

// What selecting measurement idx does.
select_want_t want_of(uint8_t idx) {
  // The spans fit the default records: for ACP twice the 3 MHz offset plus a 2 MHz band is 8 MHz,
  // and for CNR 2 * 2 + 2 = 6 MHz. Both are also the smallest span allowed, while channel power
  // may shrink from 3 MHz to its bandwidth of 2 MHz.
  switch (idx) {
    case MEASURE_CHPWR: return {3 * MHz, 2 * MHz, 1, true};
    case MEASURE_TPWR: return {0, 0, 0, true};
    case MEASURE_OBW: return {3 * MHz, 100, 1, true};
    case MEASURE_TOI: return {20 * MHz, 100, 1, true};
    case MEASURE_ACP: return {8 * MHz, 8 * MHz, 1, true};
    case MEASURE_SPEC_MNT: return {-1, 0, 1, true};
    case MEASURE_CNR: return {6 * MHz, 6 * MHz, 1, true};
    case MEASURE_HARMONICS: return {-1, 0, -1, true};
    default: return {-1, 0, -1, false};  // swept SA, and a number beyond the last
  }
}

TEST_F(Select, EachMeasurementFromSeveralPriorStates) {
  // The prior states cover a plain sweep, zero span, fixed sweep settings and a raised smallest
  // span, each of which the next selection has to undo or keep.
  for (uint8_t prior : {MEASURE_SWEPT_SA, MEASURE_TPWR, MEASURE_HARMONICS, MEASURE_ACP}) {
    for (uint8_t idx = 0; idx <= 9; ++idx) {
      SCOPED_TRACE(testing::Message() << "from " << int(prior) << " to " << int(idx));
      board(3.6e9);
      (void)f->set_span(100 * MHz);
      m->measure_select(prior);
      // Only after the prior selection, which would have switched them off again.
      switch_others_on();
      const double span_before = prior == MEASURE_TPWR ? 100 * MHz : f->span;  // leaving zero span restores
      const parm_sw_t sw_before = sa().sw.base;
      const uint64_t before = updates();
      m->measure_select(idx);

      // Selecting the current measurement again does nothing: no update is sent and nothing is
      // closed.
      if (idx == prior) {
        EXPECT_EQ(updates(), before);
        EXPECT_EQ(others_on(), 8);
        continue;
      }
      const select_want_t w = want_of(idx);
      EXPECT_GT(updates(), before);
      // Number 9 lies beyond the last measurement, so the option stays at the prior one.
      EXPECT_EQ(sa().meas.base.meas_opt, idx <= MEASURE_MAX ? idx : prior);
      EXPECT_DOUBLE_EQ(f->span, w.span < 0 ? span_before : w.span);
      EXPECT_DOUBLE_EQ(f->span_limit_min, w.span_min);
      if (w.auto_swt >= 0) {
        EXPECT_EQ(sa().sw.base.AutoSWTTime, w.auto_swt == 1);
      }
      if (idx == MEASURE_TPWR) {
        // The window's stop is stored as a float, so the sweep time equals 0.01f widened to double
        // and not the double 0.01.
        EXPECT_DOUBLE_EQ(sa().sw.base.man_swt, 0.01f);  // the stored stop of the window
      }
      if (idx == MEASURE_HARMONICS) {
        EXPECT_FALSE(sa().sw.base.mode_auto);
        EXPECT_EQ(sa().sw.base.mode_type, SW_TYPE_DET);
        EXPECT_EQ(sa().sw.base.points, 1001u);
      } else if (prior != MEASURE_TPWR) {
        // Points are not compared after time power or for harmonics, which sets its own 1001.
        EXPECT_EQ(sa().sw.base.points, sw_before.points);
      }
      EXPECT_EQ(others_on(), w.closes ? 0 : 8);
      // Trace 1 takes the measurement, without math.
      EXPECT_TRUE(sa().trace.trace[0].update && sa().trace.trace[0].display);
      EXPECT_EQ(sa().trace.sa[0].func, TRACE_MATH_OFF);
    }
  }
}

TEST_F(Select, TheSelectedMeasurementBringsItsAveraging) {
  // A count of 0 is below the range, and selecting the measurement replaces it with 100.
  amk().obw.avg.times = 0;
  amk().obw.avg.type = 1;
  m->measure_select(MEASURE_OBW);
  ASSERT_EQ(m->avg_attr, &amk().obw.avg);
  EXPECT_EQ(amk().obw.avg.times, 100);
  EXPECT_EQ(m->get_avg_num_str(), "100");
  EXPECT_EQ(parm_sa_meas::trace_attr_select(&sa().meas), &amk().obw.trace);

  // An unknown type falls back to log power instead of being kept.
  m->set_avgType(7);
  EXPECT_EQ(amk().obw.avg.type, AVG_LOG_PWR);
  std::string out;
  // 0.4 is raised to the smallest count of 1, and the text handed back shows the value in force,
  // not the one entered.
  EXPECT_EQ(m->set_avg_num(0.4, &out), -169);
  EXPECT_EQ(amk().obw.avg.times, 1);
  EXPECT_EQ(out, "1");
  // Switched off first, so the check below can see the setter switch it on, although the count
  // itself was limited from 999.6 to 999.
  amk().obw.avg.enable = false;
  EXPECT_EQ(m->set_avg_num(999.6, &out), -169);
  EXPECT_EQ(amk().obw.avg.times, 999);
  EXPECT_TRUE(amk().obw.avg.enable);  // an accepted count switches averaging on
  EXPECT_EQ(m->set_avg_num(Inf), -169);
  EXPECT_EQ(amk().obw.avg.times, 999);
  EXPECT_EQ(m->set_avg_num(-Inf), -169);
  EXPECT_EQ(amk().obw.avg.times, 1);
  EXPECT_EQ(sa().meas.base.avg.times, 100);  // the swept spectrum's block stays

  // The mode only reaches the engine while averaging is on.
  uint64_t before = updates();
  parm_sa_meas::set_avg_sw(m.get(), false);
  // Read again after the switch, so that only the mode change is measured.
  before = updates();
  parm_sa_meas::set_avg_mode(m.get(), true);
  EXPECT_TRUE(amk().obw.avg.mode);
  EXPECT_EQ(updates(), before);
  parm_sa_meas::set_avg_sw(m.get(), true);
  before = updates();
  parm_sa_meas::set_avg_mode(m.get(), false);
  EXPECT_GT(updates(), before);

  // The count was left at 1 by the entry of -Inf, so one step up gives 2.
  EXPECT_EQ(parm_sa_meas::set_avg_num_dirkey(m.get(), PARM_KEY_UP), 0);
  EXPECT_EQ(amk().obw.avg.times, 2);

  m->measure_select(MEASURE_SWEPT_SA);
  EXPECT_EQ(m->avg_attr, &sa().meas.base.avg);
  // The swept spectrum has no trace settings of its own, hence the null pointer.
  EXPECT_EQ(parm_sa_meas::trace_attr_select(&sa().meas), nullptr);
}

TEST_F(Select, PresetsRestoreTheirMeasurementOnly) {
  struct row {
    uint8_t meas;
    double span;  // -1: unchanged
    double span_min;
  };
  // OBW and TOI expect a smallest span of 0 here although selecting them sets 100 Hz: the loop
  // clears the limit, and the preset only sets one again for channel power, ACP and CNR.
  const row table[] = {
      {MEASURE_CHPWR, 3 * MHz, 2 * MHz}, {MEASURE_TPWR, 0, 0},      {MEASURE_OBW, 3 * MHz, 0},
      {MEASURE_TOI, 20 * MHz, 0},        {MEASURE_ACP, 8 * MHz, 8 * MHz}, {MEASURE_SPEC_MNT, -1, 0},
      {MEASURE_CNR, 6 * MHz, 6 * MHz},   {MEASURE_HARMONICS, -1, 0},
  };
  for (const row& r : table) {
    SCOPED_TRACE(int(r.meas));
    board(3.6e9);
    m->measure_select(r.meas);
    // Copied after the selection and before the records are overwritten, as the reference for what
    // the preset must restore.
    parm_meas_sa_amk_t defaults = amk();
    // Change every measurement record, then preset the selected one.
    std::memset(&amk(), 0x11, sizeof(parm_meas_sa_amk_t));
    sa().meas.base.avg.times = 7;
    // Lifted first, so no limit left by the selection can affect the 50 MHz span.
    f->set_span_limit_min(0);
    (void)f->set_span(50 * MHz);
    const double span = f->span;
    m->measure_preset();

    const sa_meas_head_t h = sa_meas_head(&amk(), r.meas);
    const sa_meas_head_t d = sa_meas_head(&defaults, r.meas);
    EXPECT_EQ(h.avg->times, d.avg->times);
    EXPECT_EQ(h.avg->enable, d.avg->enable);
    EXPECT_EQ(h.avg->type, d.avg->type);
    EXPECT_EQ(h.avg->mode, d.avg->mode);
    EXPECT_EQ(std::memcmp(h.trace, d.trace, sizeof(parm_trace_obj)), 0);
    EXPECT_EQ(h.trace->det, r.meas == MEASURE_HARMONICS ? TRACE_DET_SAM : TRACE_DET_AVG);
    EXPECT_EQ(m->get_avg_num_str(), "10");
    EXPECT_DOUBLE_EQ(f->span, r.span < 0 ? span : r.span);
    EXPECT_DOUBLE_EQ(f->span_limit_min, r.span_min);
    EXPECT_EQ(sa().meas.base.avg.times, 7);  // the common record stays
    for (uint8_t other = MEASURE_CHPWR; other <= MEASURE_MAX; ++other)
      if (other != r.meas) {
        // The count is two bytes wide, so a record filled with 0x11 and left alone still reads
        // 0x1111.
        EXPECT_EQ(sa_meas_head(&amk(), other).avg->times, 0x1111) << int(other);
      }
  }
  EXPECT_DOUBLE_EQ(sa().sw.base.man_swt, 0.001);

  // Time power: zero span and 10 ms.
  board(3.6e9);
  m->measure_select(MEASURE_TPWR);
  (void)s->set_swt(0.5);
  m->measure_preset();
  // The preset gives the double 0.01, unlike the selection, which takes the window's float stop.
  EXPECT_DOUBLE_EQ(sa().sw.base.man_swt, 0.01);
  EXPECT_FLOAT_EQ(amk().tpwr.stop, 0.01f);
}

TEST_F(Select, PresetOfTheSweptSpectrumResetsTheCommonRecordOnly) {
  sa().meas.base.limits[2].ena = true;
  sa().meas.base.displayLine = true;
  // All four fields differ from the defaults, so a reset that missed the count or the switch would
  // show.
  sa().meas.base.avg = parm_meas_avg_t{5, true, 2, true};
  amk().chpwr.integ_bw = 5 * MHz;
  m->measure_preset();
  EXPECT_FALSE(sa().meas.base.limits[2].ena);
  EXPECT_FALSE(sa().meas.base.displayLine);
  EXPECT_EQ(sa().meas.base.avg.times, 100);
  EXPECT_FALSE(sa().meas.base.avg.enable);
  EXPECT_EQ(m->get_avg_num_str(), "100");
  EXPECT_DOUBLE_EQ(amk().chpwr.integ_bw, 5 * MHz);
}

TEST_F(Select, LeavingTimePowerRestoresTheSpanLeavingOthersKeepsTheirs) {
  (void)f->set_span(40 * MHz);
  m->measure_select(MEASURE_TPWR);
  EXPECT_DOUBLE_EQ(f->span, 0);
  m->measure_select(MEASURE_SWEPT_SA);
  EXPECT_DOUBLE_EQ(f->span, 40 * MHz);
  m->measure_select(MEASURE_TOI);
  m->measure_select(MEASURE_SWEPT_SA);
  // The TOI span of 20 MHz stays after leaving it; the earlier 40 MHz does not come back as it did
  // after zero span.
  EXPECT_DOUBLE_EQ(f->span, 20 * MHz);
}

TEST_F(Select, ValidationOnConstruction) {
  destroy();
  // Each value is wrong in its own way, and the correction differs: the measurement falls back to
  // the swept spectrum, 50 harmonics are cut to 10, and a peak detector or a hidden trace is set
  // back to what the measurement needs.
  sa().meas.base.meas_opt = 12;
  amk().spemon.dis_trace = 120;
  amk().harmo.times = 50;
  amk().harmo.trace.det = TRACE_DET_POSI;
  amk().cnr.trace.display = false;
  // 50 Hz is raised to the lower limit of 100 Hz and 9 GHz is cut to the maximum frequency.
  amk().acp.integ_bw = 50;
  amk().acp.noise_bw = 9e9;
  amk().toi.avg.times = 0;
  create();
  EXPECT_EQ(sa().meas.base.meas_opt, MEASURE_SWEPT_SA);
  // The stored trace number counts from zero and the text from one, so the replaced 120 reads as
  // 1.
  EXPECT_EQ(m->get_mon_trace_str(), "1");
  EXPECT_EQ(amk().harmo.times, 10);
  EXPECT_EQ(amk().harmo.trace.det, TRACE_DET_SAM);
  EXPECT_TRUE(amk().cnr.trace.display);
  EXPECT_DOUBLE_EQ(amk().acp.integ_bw, 100);
  EXPECT_DOUBLE_EQ(amk().acp.noise_bw, parm_freq::max_freq());
  EXPECT_EQ(amk().toi.avg.times, 1);
}

TEST_F(Select, ThePeakTableSelectsTheSweptSpectrumAndHidesTheMarkerTable) {
  m->measure_select(MEASURE_OBW);
  sa().marker.base.table = true;
  sa().marker.mrk[1].type = MARKER_TYPE_NORMAL;
  // Switching the table off when it is off returns false and leaves measurement and marker table
  // untouched.
  EXPECT_FALSE(p->set_pkTable(false));
  EXPECT_EQ(sa().meas.base.meas_opt, MEASURE_OBW);
  EXPECT_TRUE(sa().marker.base.table);
  // The return value is the table's new state. The two tables exclude each other, and the peak
  // table needs the swept spectrum, so OBW is left.
  EXPECT_TRUE(p->set_pkTable(true));
  EXPECT_TRUE(sa().peak.base.pkTable);
  EXPECT_FALSE(sa().marker.base.table);
  EXPECT_EQ(sa().meas.base.meas_opt, MEASURE_SWEPT_SA);
  EXPECT_EQ(sa().marker.mrk[1].type, MARKER_TYPE_NORMAL);  // only a measurement closes the markers
}

}  // namespace
}  // namespace test_parm_sa_select

// The VSA trace windows, markers and peak search on the system parameter object, and the rebuilds of
// the VSA objects among the other modes'.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "measure/mtd_vsa.h"
#include "tests/parameter/vsa/vsa_fixture.h"

// A namespace of its own: the program's sources may be compiled as one translation unit
// (krax_unity_sources in cmake/krax.cmake), where names of their anonymous namespaces meet.
namespace test_param_vsa_trace {
namespace {

// Infinity stands in for an entry beyond a range's end. The tests expect it to be clamped like a
// finite overshoot, whereas NaN is rejected with its own code.
constexpr double INF = std::numeric_limits<double>::infinity();

// The values are row indices: a data kind picks the first index of trace_ref_dft and of the
// record's ref and div, a format the second. Kinds and formats without a name here appear as plain
// numbers in the cases below.
enum : uint8_t { CAP_TIME = 0, CAP_SPECTRUM = 1, MEAS_TIME = 2, MEAS_SPECTRUM = 3, SYMBOL_TABLE = 10 };
enum : uint8_t { LOG_MAG = 0, LIN_MAG = 1, CONSTELLATION = 5 };

}  // namespace

// ---- trace windows ------------------------------------------------------------------------------------

TEST_F(VsaObjects, TheDefaultRecordHoldsTheFourWindowsAndTheTableDefaults) {
  const param_vsa_trace_t& r = record().trace;
  EXPECT_EQ(r.base.trace_idx, 0);
  EXPECT_EQ(r.base.trace_num, 4);
  const vsa_trace_obj want[4] = {{CAP_SPECTRUM, LOG_MAG}, {MEAS_TIME, LIN_MAG}, {MEAS_TIME, CONSTELLATION},
                                 {SYMBOL_TABLE, 3}};
  for (int w = 0; w < 4; ++w) {
    EXPECT_EQ(r.vsa[w].data, want[w].data) << w;
    EXPECT_EQ(r.vsa[w].fmt, want[w].fmt) << w;
  }
  // ref and div are stored per data kind and format, not per window, so two windows showing the
  // same pair would share one cell. The table's doubles are narrowed to float before the
  // comparison.
  for (int d = 0; d < VSA_DATA_NUM; ++d)
    for (int f = 0; f < VSA_FMT_NUM; ++f) {
      EXPECT_FLOAT_EQ(r.ref[d][f], float(param_vsa_trace::trace_ref_dft[d][f].ref.dft)) << d << "," << f;
      EXPECT_FLOAT_EQ(r.div[d][f], float(param_vsa_trace::trace_ref_dft[d][f].div.dft)) << d << "," << f;
    }
  // Spot checks of the table against its rows.
  const vsa_trace_attr& phase_i = param_vsa_trace::trace_ref_dft[9][2];
  EXPECT_EQ(phase_i.x_type, VSA_X_FREQ);
  EXPECT_EQ(phase_i.y_type, VSA_Y_DEGREE);
  EXPECT_DOUBLE_EQ(param_vsa_trace::trace_ref_dft[9][1].ref.dft, 360);
  EXPECT_DOUBLE_EQ(param_vsa_trace::trace_ref_dft[0][3].div.min, 1e-6);
  EXPECT_DOUBLE_EQ(param_vsa_trace::trace_ref_dft[7][0].ref.max, 50);
  EXPECT_EQ(param_vsa_trace::trace_ref_dft[6][4].y_type, VSA_Y_PERCENT);

  // The objects take the window kinds from the table.
  param_vsa_trace* t = trace();
  // Window 0 shows the capture spectrum in log magnitude, so its kinds come from row [1][0].
  // Window 1 shows measured time in linear magnitude and takes row [2][1].
  EXPECT_EQ(t->x_type[0], VSA_X_FREQ);
  EXPECT_EQ(t->y_type[0], VSA_Y_DBM);
  EXPECT_EQ(t->x_type[1], VSA_X_SYMBOL);
  EXPECT_EQ(t->y_type[1], VSA_Y_NUMBER);
  EXPECT_DOUBLE_EQ(t->y_ref[1].ref, 1);
  EXPECT_FLOAT_EQ(float(t->y_ref[1].div), 0.1f);
}

TEST_F(VsaObjects, YReferenceAndScaleClampToTheirWindowsRange) {
  param_vsa_trace* t = trace();
  std::string out;
  // A value beyond the range is still stored, at the nearest limit, and -169 tells the caller that
  // it was changed: 60 becomes 50. The text describes the stored value, not the entered one.
  EXPECT_EQ(t->set_y_ref(60, &out, 0), -169);
  EXPECT_DOUBLE_EQ(record().trace.ref[CAP_SPECTRUM][LOG_MAG], 50);
  EXPECT_EQ(out, "50 dBm");
  EXPECT_EQ(t->get_str_y_ref(0), "50 dBm");
  // The scale of a dBm window reads in dB because it is a difference: 0.05 lies under the minimum
  // of 0.1 and comes back as "0.1 dB".
  EXPECT_EQ(t->set_y_div(0.05, &out, 0), -169);
  EXPECT_FLOAT_EQ(record().trace.div[CAP_SPECTRUM][LOG_MAG], 0.1f);
  EXPECT_EQ(out, "0.1 dB");
  // The text output may be null. Minus infinity ends at the lower limit, -150.
  EXPECT_EQ(t->set_y_ref(-INF, nullptr, 0), -169);
  EXPECT_DOUBLE_EQ(t->y_ref[0].ref, -150);
  EXPECT_EQ(t->set_y_ref(-20, nullptr, 0), 0);
  EXPECT_DOUBLE_EQ(t->y_ref[0].ref, -20);
  // A linear window takes the linear range; the symbol table has none.
  EXPECT_EQ(t->set_y_div(1e-6, nullptr, 1), 0);
  EXPECT_EQ(t->set_y_div(20, nullptr, 1), -169);
  EXPECT_DOUBLE_EQ(t->y_ref[1].div, 10);
  // Any entry on the symbol table collapses to 0 and reports the clamp, so 1 is not kept.
  EXPECT_EQ(t->set_y_ref(1, nullptr, 3), -169);
  EXPECT_DOUBLE_EQ(t->y_ref[3].ref, 0);
  // The keypad twins address the current window.
  t->trace_select(1);
  // The static form gets its object as an argument and has no window argument. It answers -1 for a
  // null object instead of using it.
  EXPECT_EQ(param_vsa_trace::set_ref(t, 5, &out), 0);
  EXPECT_DOUBLE_EQ(record().trace.ref[MEAS_TIME][LIN_MAG], 5);
  EXPECT_EQ(param_vsa_trace::set_ref(nullptr, 5, &out), -1);
}

TEST_F(VsaObjects, EachFormatKeepsItsOwnReferenceAndScale) {
  param_vsa_trace* t = trace();
  t->trace_select(1);
  ASSERT_EQ(record().trace.vsa[1].fmt, LIN_MAG);
  // Window -1 means the current one, here window 1 after the selection above.
  ASSERT_EQ(t->set_y_ref(2, nullptr, -1), 0);
  ASSERT_EQ(t->set_y_div(0.5, nullptr, -1), 0);
  t->format_select(LOG_MAG);
  // Changing the format reloads the window's kinds and its reference and scale from the record
  // cell of the new pair. The log cell has not been written yet, so it still gives its default of
  // 15.
  EXPECT_EQ(t->y_type[1], VSA_Y_DB);
  EXPECT_DOUBLE_EQ(t->y_ref[1].ref, 15);
  ASSERT_EQ(t->set_y_ref(-30, nullptr, -1), 0);
  t->format_select(LIN_MAG);
  EXPECT_EQ(t->y_type[1], VSA_Y_NUMBER);
  // The linear cell kept 2 and 0.5 while the log format was shown, because the -30 went into
  // another cell.
  EXPECT_DOUBLE_EQ(t->y_ref[1].ref, 2);
  EXPECT_DOUBLE_EQ(t->y_ref[1].div, 0.5);
  t->format_select(LOG_MAG);
  EXPECT_DOUBLE_EQ(t->y_ref[1].ref, -30);
  EXPECT_EQ(t->get_str_y_ref(1), "-30 dB");
  // The values survive a rebuild of the objects.
  rebuild();
  EXPECT_DOUBLE_EQ(trace()->y_ref[1].ref, -30);
}

TEST_F(VsaObjects, SelectionsOutsideTheirRangeChangeNothing) {
  param_vsa_trace* t = trace();
  // A full copy is needed because record_is compares the whole record byte by byte, so a change to
  // any field would show.
  const param_VSA_t before = s_->app_parm->VSA;
  t->format_select(8);
  t->data_select(11);
  // The windows are numbered 0 to 3, so 4 is the first index past the end.
  t->trace_select(4);
  EXPECT_TRUE(record_is(before));
  EXPECT_EQ(t->get_trace_idx(), 0);
  t->trace_select(3);
  // data_select acts on the current window, which is why window 3 is selected first. The axis
  // kinds follow the new data kind at once.
  t->data_select(MEAS_SPECTRUM);
  EXPECT_EQ(record().trace.vsa[3].data, MEAS_SPECTRUM);
  EXPECT_EQ(t->x_type[3], VSA_X_FREQ);
  EXPECT_EQ(t->y_type[3], VSA_Y_NUMBER);
}

TEST_F(VsaObjects, AStoredKindOrFormatBeyondTheTableIsRepaired) {
  param_vsa_trace_t& r = record().trace;
  // Kind and format index the table directly, so a stored pair such as 200 and 9 has to be
  // replaced before the objects look up their row. The rebuild puts both back to 0.
  r.vsa[2] = {200, 9};
  r.base.trace_idx = 7;
  r.base.trace_num = 9;
  rebuild();
  // The reference r is still good here because a rebuild replaces the objects and not the record
  // they work on.
  EXPECT_EQ(r.vsa[2].data, 0);
  EXPECT_EQ(r.vsa[2].fmt, 0);
  EXPECT_EQ(r.base.trace_idx, 0);
  EXPECT_EQ(r.base.trace_num, 4);
}

TEST_F(VsaObjects, ScaleKeys) {
  struct key_case {
    double div;
    uint32_t key;
    double want;
  };
  // Right and left move by 0.1 below 1 and to a whole number above it: 0.02 becomes 0.12, while
  // 2.5 becomes 3 to the right and 2 to the left. Leaving 1 to the left already uses the fine step
  // and gives 0.9. Up and down follow a 1-2-5 ladder, so 2 goes to 5 and 0.2 to 0.1. Key 21 is
  // none of the four and leaves 3 as it is.
  const key_case cases[] = {
      {0.5, PARM_KEY_RIGHT, 0.6}, {2.5, PARM_KEY_RIGHT, 3}, {3, PARM_KEY_RIGHT, 4},   {0.02, PARM_KEY_RIGHT, 0.12},
      {1, PARM_KEY_LEFT, 0.9},    {2.5, PARM_KEY_LEFT, 2},  {3, PARM_KEY_LEFT, 2},    {0.5, PARM_KEY_LEFT, 0.4},
      {2, PARM_KEY_UP, 5},        {5, PARM_KEY_DOWN, 2},    {0.2, PARM_KEY_DOWN, 0.1}, {3, 21, 3},
  };
  param_vsa_trace* t = trace();
  t->trace_select(1);  // measured time, linear: 1e-6 .. 10
  for (const key_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.div << " key " << c.key);
    ASSERT_EQ(t->set_y_div(c.div, nullptr, -1), 0);
    (void)param_vsa_trace::set_div_dirkey(t, c.key);
    // Tenths have no exact binary form, hence the tolerance.
    EXPECT_NEAR(t->y_ref[1].div, c.want, 1e-6);
  }
  // The reference moves by a division or a tenth of one.
  ASSERT_EQ(t->set_y_div(0.5, nullptr, -1), 0);
  ASSERT_EQ(t->set_y_ref(1, nullptr, -1), 0);
  // Unlike the scale cases, these build on each other. With a division of 0.5, up gives 1.5 and
  // down returns to 1, then right adds 0.05 and left takes it off again. Key 7 moves nothing.
  const std::pair<uint32_t, double> ref_keys[] = {
      {PARM_KEY_UP, 1.5}, {PARM_KEY_DOWN, 1}, {PARM_KEY_RIGHT, 1.05}, {PARM_KEY_LEFT, 1}, {7, 1}};
  for (const auto& k : ref_keys) {
    (void)param_vsa_trace::set_ref_dirkey(t, k.first);
    EXPECT_NEAR(t->y_ref[1].ref, k.second, 1e-6) << k.first;
  }
  EXPECT_EQ(param_vsa_trace::set_div_dirkey(nullptr, PARM_KEY_UP), -1);
}

TEST_F(VsaObjects, UnitTextsPerDataKindAndFormat) {
  struct text_case {
    uint8_t data, fmt;
    double mag, div;
    const char* mag_text;
    const char* div_text;
  };
  // In the log format a level carries its reference, such as dBm, while the scale is plain dB.
  // Linear values get an SI prefix, so 0.1 reads "100 m", and kind 6 turns a ratio into percent,
  // so 1 reads "100 %". The strings are compared whole, blanks included, even where no unit
  // follows the number.
  const text_case cases[] = {
      {CAP_TIME, LOG_MAG, 20, 10, "20 dBVpk", "10 dB"},
      {CAP_SPECTRUM, LOG_MAG, -10.5, 5, "-10.5 dBm", "5 dB"},
      {MEAS_TIME, LOG_MAG, 15, 5, "15 dB", "5 dB"},
      {9, LOG_MAG, 20, 10, "20 dB", "10 dB"},
      {SYMBOL_TABLE, LOG_MAG, 2, 1, "2 ", "1 "},
      {CAP_TIME, LIN_MAG, 0.1, 0.02, "100 mVpk", "20 mVpk"},
      {CAP_SPECTRUM, 2, 0.1, 0.02, "100 mVrms", "20 mVrms"},
      {MEAS_TIME, LIN_MAG, 1, 0.1, "1 ", "100 m"},
      {6, LIN_MAG, 1, 0.1, "100 %", "10 %"},
      {9, 2, 0, 10, "0 deg", "10  deg"},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.data) << "," << int(c.fmt));
    std::string mag, div;
    param_vsa_trace::get_y_str(c.data, c.fmt, c.mag, &mag, c.div, &div);
    EXPECT_EQ(mag, c.mag_text);
    EXPECT_EQ(div, c.div_text);
  }
  param_vsa_trace::get_y_str(CAP_TIME, LOG_MAG, 1, nullptr, 2, nullptr);  // outputs are optional

  // The position in the array is the axis kind passed to get_x_str: frequency, time, symbols, and
  // a kind without a text.
  const std::pair<double, const char*> xs[] = {{64e6, "64.000000 MHz"}, {-40.625e-6, "-40.625 μs"}, {7.5, "7.5 sym"}, {1, ""}};
  for (uint8_t k = 0; k < 4; ++k) {
    // The preset text shows that the last kind really empties the output rather than leaving it
    // alone.
    std::string x = "untouched";
    param_vsa_trace::get_x_str(k, xs[k].first, &x);
    EXPECT_EQ(x, xs[k].second) << int(k);
  }
}

// ---- markers ------------------------------------------------------------------------------------------

TEST_F(VsaObjects, MarkersSnapToTheirWindowsGrid) {
  param_vsa_marker* mk = marker();
  ASSERT_EQ(mk->get_mrk_num(), 6);
  // The arguments are the window first and the marker second. Selecting a window also opens a
  // closed marker.
  mk->set_ref_tr(1, 0);  // measured time: symbols 0 .. 15 at 61 points
  double lo = 0, hi = 0;
  uint32_t n = 0;
  // A start value of 9 proves that the call writes the type.
  uint8_t type = 9;
  mk->get_meas_x(&lo, &hi, &n, &type, 0);
  EXPECT_DOUBLE_EQ(lo, 0);
  EXPECT_DOUBLE_EQ(hi, 15);
  EXPECT_EQ(n, 61u);
  EXPECT_EQ(type, 0);
  struct snap_case {
    double x, want;
    int ret;
  };
  // 61 points over 0 to 15 lie 0.25 apart. 7.1 is 28.4 steps and rounds to point 28, or 7.0; 7.13
  // is 28.52 steps and rounds to point 29, or 7.25. Values outside the window land on its nearer
  // end with -169.
  const snap_case cases[] = {{7.1, 7.0, 0}, {7.13, 7.25, 0}, {20, 15, -169}, {-3, 0, -169}, {INF, 15, -169}};
  for (const snap_case& c : cases) {
    // set_x_process overwrites its argument with the snapped place, so each case works on a copy.
    double x = c.x;
    EXPECT_EQ(mk->set_x_process(x, 0), c.ret) << c.x;
    EXPECT_DOUBLE_EQ(x, c.want) << c.x;
  }
  double nan = std::nan("");
  // NaN has no nearest point. It is refused with -22 and the argument stays NaN.
  EXPECT_EQ(mk->set_x_process(nan, 0), -22);
  EXPECT_TRUE(std::isnan(nan));
  // An entry on the current marker goes through the snap.
  mk->set_cur(0);
  std::string out;
  EXPECT_EQ(mk->set_x_val(7.1, &out), 0);
  EXPECT_DOUBLE_EQ(record().mrk.mrk[0].x_arg, 7.0);
  EXPECT_EQ(mk->set_x_val(20, &out), -169);
  EXPECT_DOUBLE_EQ(record().mrk.mrk[0].x_arg, 15);
  EXPECT_EQ(out, "15 sym");
  // The symbol table has no grid: any place is its one point.
  mk->set_ref_tr(3, 1);
  double x = 4;
  EXPECT_EQ(mk->set_x_process(x, 1), -169);
  EXPECT_DOUBLE_EQ(x, 0);
}

TEST_F(VsaObjects, ADeltaAgainstAWindowOfAnotherAxisShowsNoValues) {
  param_vsa_marker* mk = marker();
  mk->set_ref_tr(0, 1);  // the reference on the capture spectrum
  mk->set_ref_tr(1, 0);  // the delta on measured time
  mk->set_cur(0);
  // Giving the current marker a reference marker turns it into a delta, so set_cur has to come
  // first.
  mk->set_ref_mk(1);
  ASSERT_EQ(record().mrk.mrk[0].type, MARKER_TYPE_DELTA);
  // One marker stands on a frequency and the other on a symbol, so their difference has no meaning
  // and the texts become dashes.
  EXPECT_FALSE(mk->ref_vaild_check(0));
  EXPECT_EQ(mk->x_arg_to_str(0), "---");
  EXPECT_EQ(mk->y_arg_to_str(0, 1.0), "---");
  EXPECT_EQ(mk->get_x_str(), "---");
  // With the reference on the constellation of measured time the axes agree: the difference shows.
  mk->set_ref_tr(2, 1);
  // Only the axes have to match, not the windows: windows 1 and 2 both run over symbols.
  EXPECT_TRUE(mk->ref_vaild_check(0));
  // The delta's level is its own value less the reference's: 1.0 - 0.25 = 0.75. y_arg_to_str also
  // leaves that difference in y_val_dis.
  mk->run_list[1].y_val = 0.25;
  EXPECT_EQ(mk->y_arg_to_str(0, 1.0), parm_base::num_to_str(0.75, 3, 5));
  EXPECT_DOUBLE_EQ(mk->run_list[0].y_val_dis, 0.75);
  EXPECT_EQ(mk->x_arg_to_str(0), param_vsa_trace::x_str(VSA_X_SYMBOL, record().mrk.mrk[0].x_arg));
  EXPECT_TRUE(mk->ref_vaild_check(1));  // a normal marker always is
}

TEST_F(VsaObjects, MarkersReadTheWindowsArrayOfAVsaResult) {
  // make_unique zeroes the result, so windows that get no array below have a null pointer.
  auto r = std::make_unique<mtd_vsa_result_t>();
  // The result holds bare pointers, so both vectors must outlive its use. Their lengths equal the
  // point counts that the windows report, 61 and 401.
  std::vector<float> measured(61), spectrum(401);
  // Each value is its index over 100, so a read-out tells which point was taken.
  for (size_t k = 0; k < measured.size(); ++k) measured[k] = float(k) / 100;
  r->vsa.data_ptr[1] = measured.data();
  r->vsa.data_ptr[0] = spectrum.data();
  param_vsa_marker* mk = marker();
  mk->set_ref_tr(1, 2);
  double lo = -1, hi = -1;
  uint32_t n = 0;
  // data_ptr is indexed by window. The call returns the array of the marker's window and fills in
  // the axis range and point count that go with it.
  EXPECT_EQ(mk->get_result_x(&r->data, &lo, &hi, &n, 2), measured.data());
  EXPECT_DOUBLE_EQ(hi, 15);
  EXPECT_EQ(n, 61u);
  EXPECT_EQ(mk->get_result_x(nullptr, &lo, &hi, &n, 2), nullptr);
  mk->set_ref_tr(0, 3);
  EXPECT_EQ(mk->get_result_x(&r->data, &lo, &hi, &n, 3), spectrum.data());
  EXPECT_EQ(n, 401u);
  EXPECT_DOUBLE_EQ(lo, parm_freq::get_start());

  // A read-out takes the point under the marker: symbol 7 is point 28.
  mk->set_cur(2);
  ASSERT_EQ(mk->set_x_val(7, nullptr), 0);
  (void)mk->cal_marker(&r->data);
  EXPECT_FLOAT_EQ(float(mk->run_list[2].y_val), 0.28f);
  EXPECT_EQ(mk->run_list[2].y_str, parm_base::num_to_str(double(0.28f), 3, 5));
  // A window without an array reads nothing.
  mk->set_ref_tr(2, 4);
  // The preset -5 would be overwritten if cal_marker read anything for this marker.
  mk->run_list[4].y_val = -5;
  ASSERT_EQ(r->vsa.data_ptr[2], nullptr);
  (void)mk->cal_marker(&r->data);
  EXPECT_DOUBLE_EQ(mk->run_list[4].y_val, -5);
}

TEST_F(VsaObjects, MarkersStartClosedAndCloseByWindow) {
  param_vsa_marker* mk = marker();
  mk->set_ref_tr(1, 0);
  mk->set_ref_tr(1, 1);
  mk->set_ref_tr(2, 2);
  EXPECT_EQ(record().mrk.mrk[2].type, MARKER_TYPE_NORMAL);
  // The argument is a window, not a marker: markers 0 and 1 stand on window 1 and close, while
  // marker 2 on window 2 stays open.
  mk->set_close(1);
  EXPECT_EQ(record().mrk.mrk[0].type, MARKER_TYPE_CLOSE);
  EXPECT_EQ(record().mrk.mrk[1].type, MARKER_TYPE_CLOSE);
  EXPECT_EQ(record().mrk.mrk[2].type, MARKER_TYPE_NORMAL);
  record().mrk.mrk[5].ref_tr = 9;  // beyond the windows: the check puts it on the last one
  rebuild();
  // Marker 2 was still open before the rebuild, so a build closes markers whatever the record
  // held.
  for (const MkSetData_t& m : record().mrk.mrk) EXPECT_EQ(m.type, MARKER_TYPE_CLOSE);
  EXPECT_EQ(record().mrk.mrk[5].ref_tr, 3);
  EXPECT_EQ(record().mrk.base.mrk_num, 6);
}

// ---- peak search --------------------------------------------------------------------------------------

TEST_F(VsaObjects, APeakSearchBringsTheCurrentMarkerToTheCurrentWindow) {
  param_vsa_marker* mk = marker();
  param_vsa_peak* pk = peak();
  mk->set_cur(0);
  mk->set_ref_tr(0, 0);
  // The marker starts at 64.2 MHz on the spectrum, a place that means nothing on the symbol axis
  // of the window selected next.
  ASSERT_EQ(mk->set_x_val(64.2e6, nullptr), 0);
  trace()->trace_select(1);
  pk->set_pkSeach(PEAK_SEARCH);
  // A reference into the record, so the checks further down see each later change.
  const MkSetData_t& m = record().mrk.mrk[0];
  EXPECT_EQ(m.ref_tr, 1);
  EXPECT_EQ(m.type, MARKER_TYPE_NORMAL);
  EXPECT_DOUBLE_EQ(m.x_arg, 7.5);  // closed and reopened: the middle of the window
  EXPECT_EQ(pk->peakSearch, PEAK_SEARCH);

  // Peak to peak needs two places, so the marker becomes a delta on the same window. The next-peak
  // search after it turns it back into a normal marker.
  pk->set_pkSeach(PEAK_PEAK_SEARCH);
  EXPECT_EQ(m.type, MARKER_TYPE_DELTA);
  EXPECT_EQ(m.ref_tr, 1);
  EXPECT_EQ(pk->peakSearch, PEAK_PEAK_SEARCH);
  pk->set_pkSeach(PEAK_NEXT);
  EXPECT_EQ(m.type, MARKER_TYPE_NORMAL);
}

TEST_F(VsaObjects, PeakSettingsStartFromTheDefaultsAtEveryBuild) {
  param_vsa_peak* pk = peak();
  // Both settings are changed first, so that the rebuild has something to undo.
  EXPECT_EQ(pk->set_pkSeachThreshold(-50), 0);
  (void)pk->set_pkTable(true);
  rebuild();
  parm_peak_t want;
  parm_peak::default_variable(&want);
  // The object must be fetched again, since the rebuild made a new one and the old pointer may not
  // be used.
  pk = peak();
  EXPECT_EQ(pk->peak->pkTable, want.pkTable);
  EXPECT_EQ(pk->peak->pkAutoThreashold, want.pkAutoThreashold);
  EXPECT_FLOAT_EQ(pk->peak->pkThreshold, want.pkThreshold);
  EXPECT_FLOAT_EQ(pk->peak->pkExcursion, want.pkExcursion);
  // The threshold in use is held apart from the setting and has to be reset along with it.
  EXPECT_FLOAT_EQ(pk->using_threshold, want.pkThreshold);
}

// ---- rebuilds among the modes -------------------------------------------------------------------------

TEST_F(VsaObjects, SaVsaSaRebuildsRunClean) {
  // The fixture starts in VSA, so each round takes VSA objects down and builds them again. The
  // second round does so on objects that were themselves rebuilt.
  for (int round = 0; round < 2; ++round) {
    enter(SA);
    EXPECT_EQ(dynamic_cast<param_vsa_meas*>(s_->meas), nullptr);
    // The span limits the VSA objects pinned are gone.
    EXPECT_EQ(s_->freq->set_span(100e6), 0);
    enter(VSA);
    EXPECT_NE(dynamic_cast<param_vsa_freq*>(s_->freq), nullptr);
    EXPECT_NE(dynamic_cast<param_vsa_sw*>(s_->sw), nullptr);
    EXPECT_NE(trace(), nullptr);
    EXPECT_NE(meas(), nullptr);
    EXPECT_NE(marker(), nullptr);
    EXPECT_NE(peak(), nullptr);
    // The VSA mode builds none of these four, so code running in it must expect null pointers, as
    // the loop below does.
    EXPECT_EQ(s_->ampt, nullptr);
    EXPECT_EQ(s_->bw, nullptr);
    EXPECT_EQ(s_->tg, nullptr);
    EXPECT_EQ(s_->trigger, nullptr);
    // The static accessor has to follow the rebuild, or it would hand out the marker object of the
    // previous mode.
    EXPECT_EQ(parm_marker::getInstance(), s_->marker);
    EXPECT_DOUBLE_EQ(parm_freq::get_span(), 1e6);
    // The span is pinned at 1 MHz in this mode: 5 MHz is answered with -169 and changes nothing.
    EXPECT_EQ(s_->freq->set_span(5e6), -169);
    EXPECT_DOUBLE_EQ(parm_freq::get_span(), 1e6);
    EXPECT_EQ(record().sw.points, 1001u);
    // Every text refresh runs over the new objects.
    for (parm_base* o : s_->parm_class_vec)
      if (o) o->update_str();
  }
  enter(SA);
}
}  // namespace test_param_vsa_trace

// The swept analyzer's data commands run by the SCPI engine on the real parameter objects and the open
// SA window: validators, correction and limit lists, markers, trace reads and loads, the format, trace
// math and the key row; and the list parsers and trace coders on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "communication/IEEE754/ieee754.h"
#include "communication/scpi_handlers.h"
#include "communication/scpi_sa_data.h"
#include "communication/scpi_sa_handlers.h"
#include "hardware/dev_input.h"
#include "hardware/dev_input_module.h"
#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_freq.h"
#include "parameter/base/parm_meas.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_trace.h"
#include "spectrum_fixture.h"
#include "tests/wait_until.h"

namespace test_scpi_sa_data {
namespace {

// Collects the reply bytes of the last message. It sits outside the fixture because capture() is a
// plain function pointer for the engine and has no object to write to.
std::string g_out;

// Appends instead of assigning because the engine writes one reply in several pieces. It returns
// the full length to tell the engine that the whole piece was taken.
size_t capture(scpi_t*, const char* data, size_t len) {
  g_out.append(data, len);
  return len;
}

// Builds one command table row. The trailing arguments default to no validators and tag 0, so just
// the marker rows and the key row name them. A row with a null pattern ends the table.
kra_cmd_t row(const char* pattern, scpi_command_callback_t set, scpi_command_callback_t get,
              const getCmdNum_t* validators = nullptr, int32_t tag = 0) {
  return kra_cmd_t{pattern, nullptr, nullptr, nullptr, set, get, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr, validators,
                   tag, false};
}

// The rows of the swept lists that bind these handlers, with their patterns and validators.
const kra_cmd_t g_rows[] = {
    row("[:SENSe]:CORRection:CSET#:DATA", SCPI_SetCorrData, SCPI_GetCorrData),
    row(":CALCulate:LLINe#:DATA", SCPI_SetLimitData, SCPI_GetLimitData),
    row(":CALCulate:LLINe#:BUILd", SCPI_buildFromTrace, nullptr),
    row(":CALCulate:LLINe#:OFFSet:UPDate", SCPI_updateLimitOfs, nullptr),
    row(":CALCulate:MARKer#:X", SCPI_SetMkrXValue, SCPI_GetMkrXValue, mkr_header_cb),
    row(":CALCulate:MARKer#:Y", nullptr, SCPI_GetSAMkrYValue, mkr_header_cb),
    row(":CALCulate:MARKer#:REFerence", SCPI_SetMkrRef, nullptr, mkr_header_cb),
    row(":CALCulate:MARKer#:TRACe", SCPI_SetMkrTrace, nullptr, mkr_header_cb),
    row(":CALCulate:MARKer#:FUNCtion:BAND:SPAN", SCPI_SetMkrFuncSpan, SCPI_GetMkrFuncSpan, mkr_header_cb),
    row(":CALCulate:MARKer:FCOunt:X", nullptr, SCPI_GetMkrCntRes),
    row(":CALCulate:MATH", SCPI_TraceMathOpt, nullptr),
    row(":TRACe#:DATA", SCPI_SetTraceData, SCPI_GetTraceData),
    row(":FORMat[:TRACe][:DATA]", SCPI_SetDataFormat, SCPI_GetDataFormat),
    row("[:SENSe]:FREQuency:TUNE:IMMediate", SCPI_Key, nullptr, nullptr, 143),
    row(nullptr, nullptr, nullptr),
};

// Runs command text through a real SCPI context. The context keeps plain pointers to ops, input
// and regs, which are members too, so they live as long as the context that uses them.
class SaData : public spect::spec_t {
 protected:
  // The base fixture goes first because the tests work on the objects it sets up. The error index
  // and the data format are globals that outlive a test, so they are reset here instead of being
  // taken as they are.
  void SetUp() override {
    spec_t::SetUp();
    gSCPI_ErrIndex = 0;
    sa_data_format = FORMAT_ASCII;
    // A copy of the program's interface with the write callback swapped: the other callbacks stay
    // the real ones, and the shared table is left unchanged.
    ops = scpi_interface;
    ops.write = capture;
    ctx.cmdlist = g_rows;
    ctx.buffer = scpi_buffer_t{sizeof input, 0, input};
    ctx.ops = &ops;
    ctx.registers = regs;
    ctx.units = scpi_units_def;
    ctx.parent = &parent;
    SCPI_Init(&ctx);
  }
  // Puts back the globals that a test may have changed, including the allocator that one test
  // replaces with a failing one. The desktop lets go of the window before the base fixture tears
  // down, so it does not keep a pointer to it.
  void TearDown() override {
    sa_trace_alloc = &std::malloc;
    sa_data_format = FORMAT_ASCII;
    wnd_desktop::set_mode_wnd(nullptr);
    spec_t::TearDown();
  }

  // Sends the text in one call and returns what was written meanwhile. The text needs its closing
  // newline, which is what makes the engine execute it. Errors are not cleared here: they add up
  // over several calls until a test sets gSCPI_ErrIndex to 0.
  std::string run(const std::string& text) {
    g_out.clear();
    SCPI_Input(&ctx, text.data(), static_cast<int>(text.size()));
    return g_out;
  }
  // Copies the recorded codes in the order they were raised. Only the entries below the index
  // count, so setting the index to 0 is enough to empty the list.
  std::vector<int> errors() const { return std::vector<int>(gSCPI_Err, gSCPI_Err + gSCPI_ErrIndex); }

  // The SA window open on a sweep across the frequency settings, a tone at point 500.
  void open_sa(float level = -60, float tone = -20) {
    // The window has to exist before it is handed to the desktop and before craft() fills its
    // result. Tests that need the "no window" answers leave this call out.
    open();
    wnd_desktop::set_mode_wnd(win.get());
    craft(parm_freq::get_start(), parm_freq::get_stop(), level, tone, 1);
    // Trace 3 begins with the ramp -5, -4 and so on up to 5, so a text answer can be checked for
    // negative values, zero and positive values at once.
    for (uint32_t i = 0; i < 11; i++) buf()->data.trace[2].buff[i] = static_cast<float>(i) - 5.0f;
  }

  // Copies the stored points out of the linked list. The set counts from 0 here and from 1 in the
  // commands, so CSET1 is set 0.
  std::vector<sa_pt_t> corr_points(uint8_t set) {
    std::vector<sa_pt_t> v;
    mtd_ll_t* ll = parm_ampt::get_corr_data(sys->ampt, set);
    for (void* n = mtd_ll_get_head(ll); n; n = mtd_ll_get_next(ll, n)) v.push_back(*static_cast<sa_pt_t*>(n));
    return v;
  }
  std::vector<sa_pt_t> limit_points(uint8_t line) {
    std::vector<sa_pt_t> v;
    mtd_ll_t* ll = parm_meas::get_limit_data(sys->meas, line);
    for (void* n = mtd_ll_get_head(ll); n; n = mtd_ll_get_next(ll, n)) v.push_back(*static_cast<sa_pt_t*>(n));
    return v;
  }
  sa_record_t& sa_rec() { return rec(sys->app_parm->parm_SA); }
  // Sets the sweep points in the SA record, which is enough for the load tests. The trace query
  // tests set sys->sw->sw->points to the same count as well.
  void set_points(uint32_t n) { sa_rec().sw.base.points = n; }

  scpi_t ctx{};
  scpi_parent_t parent;
  scpi_interface_t ops{};
  char input[SCPI_INPUT_BUFFER_LENGTH]{};
  scpi_reg_val_t regs[SCPI_REG_COUNT]{};
};

// ---- correction and limit lists ----

TEST_F(SaData, CorrectionListThenItsQueryInOneMessageStoresAnswersAndRecordsNothing) {
  // The colon after the semicolon starts the second header at the root again. That header also
  // leaves out the optional SENSe, so both spellings of the row are covered.
  std::string reply = run(":SENSe:CORRection:CSET1:DATA 1e9,-10,2e9,3.5;:CORR:CSET1:DATA?\n");
  EXPECT_EQ(reply, "1.000000e+09 ,-1.000000e+01,2.000000e+09 ,3.500000e+00 \r\n");
  // Four fields of 13 characters and three commas make 55. Positive numbers are padded with a
  // blank to the width that the minus sign gives negative ones.
  EXPECT_EQ(reply.size() - 2, 55u);
  EXPECT_EQ(errors(), std::vector<int>{});
  auto pts = corr_points(0);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[1].freq, 2e9);
  EXPECT_FLOAT_EQ(pts[1].amp, 3.5f);
  EXPECT_TRUE(sys->ampt->ampt->corr[0].ena);
}

// Each case first stores two known points. A count of 2 afterwards means the list was refused and
// the old set kept, while 1 means the new list replaced it.
TEST_F(SaData, CorrectionListsWithoutACompletePointOrWithANotANumberKeepTheSet) {
  const struct {
    const char* list;
    std::vector<int> errs;
    size_t kept;
  } cases[] = {
      {"1e9", {-200}, 2},
      {"1e9,nan", {-224}, 2},
      {"", {-109, -109}, 2},  // the engine's and the handler's
      {"1e9,-10,2e9", {}, 1},  // a trailing lone frequency is dropped
      {"abc,-3", {}, 1},       // a field without a number counts 0
  };
  for (const auto& c : cases) {
    run(":CORR:CSET2:DATA 1e9,-10,2e9,3.5\n");
    // Forgets anything the seeding message recorded, so the codes compared below belong to the
    // case alone.
    gSCPI_ErrIndex = 0;
    run(std::string(":CORR:CSET2:DATA ") + c.list + "\n");
    EXPECT_EQ(errors(), c.errs) << c.list;
    EXPECT_EQ(corr_points(1).size(), c.kept) << c.list;
  }
}

TEST_F(SaData, CorrectionSetBeyondTheTablesRecords108AndAnEmptyQueryFails) {
  // Suffixes count from 1, so the number of tables is itself the last valid suffix and n + 1 is
  // the first one refused.
  const uint8_t n = sys->ampt->get_corr_num();
  run(":CORR:CSET" + std::to_string(n) + ":DATA?\n");  // the last table exists, but is empty: -200
  EXPECT_EQ(errors(), (std::vector<int>{-200}));
  gSCPI_ErrIndex = 0;
  run(":CORR:CSET" + std::to_string(n + 1) + ":DATA 1e9,-10\n");
  EXPECT_EQ(errors(), (std::vector<int>{-108}));
  gSCPI_ErrIndex = 0;
  // A refused set number is the only error; a stray parameter refuses the query before it reads a table.
  EXPECT_EQ(run(":CORR:CSET0:DATA?\n"), "");
  EXPECT_EQ(errors(), (std::vector<int>{-108}));
  gSCPI_ErrIndex = 0;
  run(":CORR:CSET1:DATA 1e9,-10\n");
  EXPECT_EQ(run(":CORR:CSET1:DATA? 2\n"), "");
  EXPECT_EQ(run(":CORR:CSET1:DATA?\n"), "1.000000e+09 ,-1.000000e+01\r\n");
  // Still the single -108 from the query with the parameter: the correct query after it answered
  // without adding an error.
  EXPECT_EQ(errors(), (std::vector<int>{-108}));
}

// The text starts with a complete valid point, so an empty set at the end shows that the message
// was dropped as a whole and not cut at the limit.
TEST_F(SaData, AListMessageOfTwoHundredFiftySixBytesIsRefusedWhole) {
  std::string msg = ":CORR:CSET1:DATA 1e9,-10";
  while (msg.size() < 255) msg += ",1";
  // The start has 24 characters and grows by two, so the loop stops at 256. Cutting to 255 leaves
  // room for the newline, which brings the message to exactly 256 bytes.
  msg.resize(255);
  msg += "\n";
  ASSERT_EQ(msg.size(), 256u);
  run(msg);
  EXPECT_EQ(errors(), (std::vector<int>{-223}));
  EXPECT_TRUE(corr_points(0).empty());
}

// A triple is frequency, level and a flag that joins it to the point before. Flag 0 on the second
// triple puts two points at the gap level in between, one at 1e6 and one at 2e6, so two triples
// become four stored points. The gap is then held by the levels, and the query writes flag 1 for
// each point.
TEST_F(SaData, LimitListWithABreakStoresTheGapPointsAndReadsBackWithFlagOne) {
  EXPECT_EQ(run(":CALC:LLIN2:DATA 1e6,-20,1,2e6,-30,0;:CALC:LLIN2:DATA?\n"),
            "1.000000e+06 ,-2.000000e+01,1,1.000000e+06 ,4.576000e+02 ,1,2.000000e+06 ,4.576000e+02 ,1,"
            "2.000000e+06 ,-3.000000e+01,1\r\n");
  EXPECT_TRUE(errors().empty());
  auto pts = limit_points(1);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts[2].freq, 2e6);
  EXPECT_FLOAT_EQ(pts[2].amp, LIMIT_GAP_AMPT);
}

TEST_F(SaData, LimitLineSuffixesAndBuild) {
  const struct {
    const char* msg;
    std::vector<int> errs;
  } cases[] = {
      {":CALC:LLIN7:DATA 1e6,-20,1\n", {-108}},
      {":CALC:LLIN7:BUIL TRACE1\n", {-108}},
      {":CALC:LLIN7:OFFS:UPD\n", {-108}},
      {":CALC:LLIN7:DATA?\n", {-108}},
      {":CALC:LLIN1:BUIL TRACE1\n", {-200}},  // no mode window
      {":CALC:LLIN1:DATA 1e6,-20\n", {-200}},  // no complete triple
  };
  for (const auto& c : cases) {
    gSCPI_ErrIndex = 0;
    run(c.msg);
    EXPECT_EQ(errors(), c.errs) << c.msg;
  }
  EXPECT_TRUE(limit_points(0).empty());
}

TEST_F(SaData, BuildFromTraceFillsTheLineFromTheOpenWindowAndOffsetUpdateShiftsIt) {
  open_sa();
  run(":CALC:LLIN3:BUIL TRACE1\n");
  EXPECT_TRUE(errors().empty());
  auto pts = limit_points(2);
  // The line is built from the crafted sweep, so its first point has to lie exactly on the start
  // frequency.
  ASSERT_GE(pts.size(), 21u);
  EXPECT_DOUBLE_EQ(pts[0].freq, parm_freq::get_start());

  // Replaces the built points by two known ones, so that the shift can be checked by number.
  run(":CALC:LLIN3:DATA 1e6,-20,1,2e6,-30,1\n");
  // The offset is written straight into the record, so nothing has been applied to the points
  // until the update command runs. It then moves the first level from -20 to -20 + 5 = -15.
  sys->meas->meas_str->limits[2].y_ofs = 5;
  run(":CALC:LLIN3:OFFS:UPD\n");
  pts = limit_points(2);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_FLOAT_EQ(pts[0].amp, -15);
  EXPECT_TRUE(errors().empty());
}

// Both lists hold 101 entries, one more than fits. Entry i has the frequency 1e6 * (i + 1) and the
// level -i, so the last one kept, index 99, reads 100e6 and -99.
TEST(SaDataParsers, ListsOfMoreThanOneHundredPointsStoreTheFirstHundred) {
  std::string corr, limit;
  for (int i = 0; i < 101; i++) {
    corr += std::to_string(1e6 * (i + 1)) + "," + std::to_string(-i) + ",";
    limit += std::to_string(1e6 * (i + 1)) + "," + std::to_string(-i) + ",1,";
  }
  // The eight spare elements are preset to -1, which no entry uses as a frequency. A parser that
  // runs past its limit would overwrite the first of them.
  sa_pt_t pts[PT_LL_MAX + 8];
  for (auto& p : pts) p = sa_pt_t{-1, -1};
  EXPECT_EQ(corr_parser(corr, pts), PT_LL_MAX);
  EXPECT_EQ(pts[99].freq, 100e6);
  EXPECT_EQ(pts[PT_LL_MAX].freq, -1) << "written past the hundredth point";
  EXPECT_EQ(limit_parser(&limit[0], pts), PT_LL_MAX);
  EXPECT_FLOAT_EQ(pts[99].amp, -99);
  EXPECT_EQ(pts[PT_LL_MAX].freq, -1);

  // Gaps near the end stop at the hundredth point too.
  std::string gaps;
  // A triple with flag 0 that follows another adds three points, two for the gap and its own.
  // Forty triples therefore come to well over 100 points, although there are far fewer than 100
  // triples.
  for (int i = 0; i < 40; i++) gaps += std::to_string(1e6 * (i + 1)) + ",-1,0,";
  EXPECT_EQ(limit_parser(&gaps[0], pts), PT_LL_MAX);
  EXPECT_EQ(pts[PT_LL_MAX].freq, -1);
}

TEST(SaDataParsers, InfinitiesClampAndNotANumberIsRefused) {
  // points_sane() changes the array in place: an infinity becomes the limit on its own side. The
  // second point holds the gap level and must come through unchanged, or breaks in limit lines
  // would be lost.
  sa_pt_t pts[2] = {{INFINITY, -INFINITY}, {1e6, 457.6f}};
  EXPECT_TRUE(points_sane(pts, 2));
  EXPECT_EQ(pts[0].freq, PT_OFS_X_MAX);
  EXPECT_FLOAT_EQ(pts[0].amp, -PT_OFS_Y_MAX);
  EXPECT_FLOAT_EQ(pts[1].amp, 457.6f) << "the gap level is no infinity";
  // A not-a-number lies on neither side of a limit, so there is nothing to clamp it to and the
  // list is refused.
  sa_pt_t bad[1] = {{NAN, 0}};
  EXPECT_FALSE(points_sane(bad, 1));
}

// ---- markers ----

TEST_F(SaData, MarkerReferenceAndTraceChoices) {
  // The markers start closed, and a valid REF or TRAC command switches an unused marker on.
  // Finding both still closed at the end shows that the refused values were rejected before that
  // step.
  open_sa();
  parm_marker* m = sys->marker;
  const struct {
    const char* msg;
    std::vector<int> errs;
  } cases[] = {
      {":CALC:MARK2:REF 2\n", {-224}},   // itself
      {":CALC:MARK2:REF 11\n", {-224, -224}},  // not a choice: the reader's and the handler's
      {":CALC:MARK1:TRAC 7\n", {-224}},  // six traces
  };
  for (const auto& c : cases) {
    gSCPI_ErrIndex = 0;
    run(c.msg);
    EXPECT_EQ(errors(), c.errs) << c.msg;
  }
  EXPECT_EQ(m->mrk_list[0].type, MARKER_TYPE_CLOSE);
  EXPECT_EQ(m->mrk_list[1].type, MARKER_TYPE_CLOSE);
}

// Marker numbers in commands count from 1 and the lists from 0, so this sends marker 2, which is
// index 1, with marker 1 as its reference. The marker comes on at the centre, where the crafted
// tone of -20 lies. The order matters: its level has to be read while it is still a normal marker,
// and marker 1 then becomes the fixed reference with that level.
TEST_F(SaData, ReferenceOnAnUnusedMarkerSwitchesItOnComputesItThenMakesItDelta) {
  open_sa(-60, -20);
  parm_marker* m = sys->marker;
  ASSERT_EQ(m->mrk_list[1].type, MARKER_TYPE_CLOSE);
  run(":CALC:MARK2:REF 1\n");
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(m->get_cur_mrk(), 1);
  EXPECT_EQ(m->mrk_list[1].type, MARKER_TYPE_DELTA);
  EXPECT_EQ(m->mrk_list[1].ref_mk, 0);
  EXPECT_EQ(m->mrk_list[0].type, MARKER_TYPE_FIX);
  EXPECT_NEAR(m->run_list[1].y_val, -20, 0.01) << "read off the window's result before it became a delta";
  EXPECT_NEAR(m->mrk_list[0].y_val, -20, 0.01) << "the fixed reference holds the level it was given";

  // The trace command also switches an unused marker on, here as a normal one. Trace 3 is stored
  // as index 2.
  run(":CALC:MARK3:TRAC 3\n");
  EXPECT_EQ(m->mrk_list[2].type, MARKER_TYPE_NORMAL);
  EXPECT_EQ(m->mrk_list[2].ref_tr, 2);
  EXPECT_TRUE(errors().empty());
}

TEST_F(SaData, MarkerPositionUnitsAndSuffixes) {
  open_sa();
  parm_marker* m = sys->marker;
  // Switches marker 1 on before the cases start to move it.
  run(":CALC:MARK1:TRAC 1\n");
  const double centre = parm_freq::get_center();
  const struct {
    const char* msg;
    std::vector<int> errs;
    uint8_t cur;
  } cases[] = {
      {":CALC:MARK1:X 1 s\n", {-224}, 0},
      {":CALC:MARK1:X\n", {-109}, 0},
      {":CALC:MARK11:X 1e9\n", {-108}, 0},  // moves no marker
      {":CALC:MARK11:Y?\n", {-108}, 0},
      {":CALC:MARK11:X?\n", {-108}, 0},
  };
  for (const auto& c : cases) {
    gSCPI_ErrIndex = 0;
    // Puts marker 1 back to the centre and makes it the current one before each case. An unchanged
    // position and current marker afterwards show that the refused message, even one for marker
    // 11, moved nothing.
    run(":CALC:MARK1:X " + std::to_string(centre) + "\n");
    ASSERT_TRUE(errors().empty());
    EXPECT_EQ(run(c.msg), "") << c.msg;
    EXPECT_EQ(errors(), c.errs) << c.msg;
    EXPECT_EQ(m->get_cur_mrk(), c.cur) << c.msg;
    EXPECT_DOUBLE_EQ(m->mrk_list[0].x_arg, centre) << c.msg;
  }
  gSCPI_ErrIndex = 0;
  run(":CALC:MARK1:X " + std::to_string(centre) + " Hz\n");
  // The expected text is formatted from the marker's own display value. The format pads to 13
  // characters on the right, so a positive frequency ends in a blank before the line end.
  EXPECT_EQ(run(":CALC:MARK1:X?\n"), [&] {
    char t[32];
    std::snprintf(t, sizeof t, "%-13.6e\r\n", m->run_list[0].x_val_dis);
    return std::string(t);
  }());
  EXPECT_DOUBLE_EQ(m->mrk_list[0].x_arg, centre);
  run(":CALC:MARK1:X 1e999\n");  // an infinity is clamped to the axis, not refused
  EXPECT_TRUE(errors().empty());
}

TEST_F(SaData, MarkerLevelFunctionBandAndCounter) {
  open_sa(-60, -20);
  auto* m = dynamic_cast<parm_sa_marker*>(sys->marker);
  ASSERT_NE(m, nullptr);
  // With a window open but the counter off, the query answers the "no reading" number with twelve
  // decimals, not an empty reply.
  EXPECT_EQ(run(":CALC:MARK:FCO:X?\n"), "9.910000000000e+37\r\n");
  m->mrk_str_sa->count_sw = true;
  // The count comes from the window's result, so it is planted there. Its digits reach down to
  // single hertz and below, which the six decimals of the other queries would lose.
  reinterpret_cast<mtd_spec_result_t*>(buf())->counter.counter = 1.000000123456e9;
  EXPECT_EQ(run(":CALC:MARK:FCO:X?\n"), "1.000000123456e+09\r\n");
  m->mrk_str_sa->count_sw = false;

  run(":CALC:MARK1:TRAC 1\n");
  // The two fields get different values by hand, so the answer shows which one was read: -20 while
  // no function is chosen, and -77 once the marker has the power function.
  m->run_list[0].y_val_dis = -20;
  m->run_list[0].func_val = -77;
  EXPECT_EQ(run(":CALC:MARK1:Y?\n"), "-2.000000e+01\r\n");
  m->mrk_list_sa[0].func_type = MARKER_FUN_PWR;
  EXPECT_EQ(run(":CALC:MARK1:Y?\n"), "-7.700000e+01\r\n");

  run(":CALC:MARK1:FUNC:BAND:SPAN 1 MHz\n");
  EXPECT_TRUE(errors().empty());
  EXPECT_DOUBLE_EQ(m->mrk_list_sa[0].band_span, 1e6);
  EXPECT_EQ(run(":CALC:MARK1:FUNC:BAND:SPAN?\n"), "1.000000e+06 \r\n");
  // A time unit on a frequency value is refused, where 1 MHz above was stored as 1e6.
  run(":CALC:MARK1:FUNC:BAND:SPAN 1 ms\n");
  EXPECT_EQ(errors(), (std::vector<int>{-224}));
}

// A point without a reading (no power yet, or not a number) answers 9.91e37 with its sign in text, for a
// marker as for a trace; the binary trace forms keep the IEEE value.
TEST_F(SaData, PointsWithoutAReadingAnswerTheSignedCodeInText) {
  open_sa(-60, -20);
  set_points(1001);
  sys->sw->sw->points = 1001;
  buf()->data.trace[0].buff[500] = -INFINITY;
  buf()->data.trace[0].buff[501] = NAN;
  run(":CALC:MARK1:TRAC 1\n");  // switched on at the centre: point 500
  EXPECT_EQ(run(":CALC:MARK1:Y?\n"), "-9.910000e+37\r\n");
  // 1001 points have 1000 intervals between them, so this is the distance to the next point.
  // Moving the marker by one step takes it from point 500, the negative infinity, to point 501,
  // the not-a-number.
  const double step = (parm_freq::get_stop() - parm_freq::get_start()) / 1000;
  run(":CALC:MARK1:X " + std::to_string(parm_freq::get_center() + step) + "\n");
  EXPECT_EQ(run(":CALC:MARK1:Y?\n"), "9.910000e+37 \r\n");

  // The comma operator runs the format command first and drops its empty reply, so the string
  // holds the trace answer alone.
  const std::string ascii = (run(":FORM ASC\n"), run(":TRAC1:DATA?\n"));
  // Points 499 to 502 in a row. Fields in a trace carry no padding blank, unlike the marker's
  // answer above.
  EXPECT_NE(ascii.find(",-6.000000e+01,-9.910000e+37,9.910000e+37,-6.000000e+01,"), std::string::npos);
  EXPECT_EQ(ascii.find("inf"), std::string::npos);
  EXPECT_EQ(ascii.find("nan"), std::string::npos);
  const std::string r32 = (run(":FORM REAL32\n"), run(":TRAC1:DATA?\n"));
  // The data starts after the six characters of "#44004", and each value takes four bytes.
  EXPECT_EQ(IEEE754_binary32_decode(reinterpret_cast<const uint8_t*>(r32.data()) + 6 + 4 * 500), -INFINITY);
  EXPECT_TRUE(std::isnan(IEEE754_binary32_decode(reinterpret_cast<const uint8_t*>(r32.data()) + 6 + 4 * 501)));
  EXPECT_TRUE(errors().empty());
}

// No window is opened, so there is no result to read the counter from. The query then stays
// silent, without even a line end, and records no error.
TEST_F(SaData, CounterWithoutAWindowAnswersNothing) {
  EXPECT_EQ(run(":CALC:MARK:FCO:X?\n"), "");
  EXPECT_TRUE(errors().empty());
}

// ---- traces ----

TEST_F(SaData, TraceQueryBlocksInEachFormat) {
  open_sa(-60, -20);
  set_points(1001);
  sys->sw->sw->points = 1001;
  std::string r32 = (run(":FORM REAL32\n"), run(":TRAC1:DATA?\n"));
  // 1001 values of four bytes are 4004 bytes. The header is "#", the digit count 4 and the length
  // 4004, six characters in all, and the line end adds two.
  ASSERT_EQ(r32.size(), 6u + 4004 + 2);
  EXPECT_EQ(r32.substr(0, 6), "#44004");
  EXPECT_EQ(r32.substr(r32.size() - 2), "\r\n");
  EXPECT_EQ(IEEE754_binary32_decode(reinterpret_cast<const uint8_t*>(r32.data()) + 6 + 4 * 500), -20.0f);
  EXPECT_EQ(run(":FORM?\n"), "REAL32\r\n");

  std::string r64 = (run(":FORM REAL64\n"), run(":TRAC1:DATA?\n"));
  EXPECT_EQ(r64.substr(0, 6), "#48008");
  EXPECT_EQ(IEEE754_binary64_decode(reinterpret_cast<const uint8_t*>(r64.data()) + 6 + 8 * 500), -20.0);

  std::string ascii = (run(":FORM ASC\n"), run(":TRAC3:DATA?\n"));
  EXPECT_EQ(run(":FORM?\n"), "ASC8\r\n");
  EXPECT_EQ(ascii.find(' '), std::string::npos);
  const std::string head = "-5.000000e+00,-4.000000e+00,-3.000000e+00,-2.000000e+00,-1.000000e+00,0.000000e+00,"
                           "1.000000e+00,";
  // Searched for and not compared from the start, because the block header comes before the first
  // value.
  EXPECT_NE(ascii.find(head), std::string::npos) << ascii.substr(0, 120);
  EXPECT_TRUE(errors().empty());
}

// A trace answers the current sweep points from a result of that many points only: until one is
// published every point reads as not measured, never as a point of a sweep of another count (the buffer
// keeps the tail of an older, longer sweep behind a shorter one, as the window's does).
TEST_F(SaData, ATraceReadsAsNotMeasuredUntilASweepOfTheCurrentPointsIsPublished) {
  open_sa(-60, -20);  // a 1001-point sweep, the tone at point 500
  // Plays the GUI thread handing over a finished sweep of n points, under the same lock. It fills
  // the first n values only and leaves the older tail behind them, which is the situation the test
  // is about.
  auto publish = [this](uint32_t n) {
    std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
    mtd_spec_result_t* r = buf();
    r->data.info.set.sweep.points = n;
    r->data.info.status.pt_idx = n;
    std::fill(r->data.trace[0].buff, r->data.trace[0].buff + n, -50.0f);
    r->data.trace[0].buff[n / 2] = -20.0f;
  };
  auto points = [this](uint32_t n) {
    set_points(n);
    sys->sw->sw->points = n;
  };
  // Sets the format, reads trace 1 and decodes the block to floats. A reply that is no block gives
  // an empty vector, which the size check below reports.
  auto values = [this](const char* format) {
    run(std::string(":FORM ") + format + "\n");
    const std::string a = run(":TRAC1:DATA?\n");
    std::vector<float> v;
    if (a.size() < 4 || a[0] != '#') return v;
    // The data follows "#", the digit count and that many length digits: for "#44004" this gives 2
    // + 4 = 6. The line end is taken off the other end.
    const size_t body = 2 + static_cast<size_t>(a[1] - '0');
    const std::string data = a.substr(body, a.size() - body - 2);
    if (std::strcmp(format, "REAL32") == 0) {
      for (size_t i = 0; i + 4 <= data.size(); i += 4)
        v.push_back(IEEE754_binary32_decode(reinterpret_cast<const uint8_t*>(data.data()) + i));
    } else {
      for (size_t at = 0; at < data.size();) {
        // After the last value there is no comma and find() returns npos, so the minimum with the
        // size keeps that value whole and ends the loop.
        const size_t comma = std::min(data.find(',', at), data.size());
        v.push_back(std::strtof(data.substr(at, comma - at).c_str(), nullptr));
        at = comma + 1;
      }
    }
    return v;
  };
  const struct {
    uint32_t published;  // 0: no sweep since the points changed
    uint32_t points;
    bool measured;
  } rows[] = {
      {0, 201, false},     // the first fifth of the 1001-point sweep is no 201-point sweep
      {201, 201, true},
      {0, 1001, false},    // the 201 points and the older sweep's tail behind them
      {1001, 1001, true},
  };
  // The rows build on each other and must stay in this order: the third one needs the 201-point
  // sweep that the second left in the buffer.
  for (const auto& r : rows) {
    points(r.points);
    if (r.published) publish(r.published);
    for (const char* format : {"ASC", "REAL32"}) {
      const std::vector<float> v = values(format);
      SCOPED_TRACE(std::string(format) + " " + std::to_string(r.published) + " " + std::to_string(r.points));
      ASSERT_EQ(v.size(), r.points);
      if (r.measured) {
        EXPECT_EQ(v[r.points / 2], -20.0f);
        EXPECT_EQ(v[0], -50.0f);
        continue;
      }
      // Not measured: not a number, which the text form writes as 9.91e37.
      const bool ascii = std::strcmp(format, "ASC") == 0;
      // The text form turns a missing reading into a number and the binary form keeps the
      // not-a-number, so each needs its own test. The count must equal the points, so a single old
      // value among them fails the row.
      EXPECT_EQ(std::count_if(v.begin(), v.end(), [ascii](float x) { return ascii ? x == 9.91e37f : std::isnan(x); }),
                static_cast<long>(r.points));
    }
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(SaData, TraceQueryFailures) {
  EXPECT_EQ(run(":TRAC1:DATA?\n"), "");
  EXPECT_EQ(errors(), (std::vector<int>{-200, -200})) << "no window: the handler's and the engine's";
  open_sa();
  gSCPI_ErrIndex = 0;
  EXPECT_EQ(run(":TRAC7:DATA?\n"), "");
  EXPECT_EQ(errors(), (std::vector<int>{-108}));
  // A trace named as a parameter is no trace number: nothing is answered, not trace 1's data.
  gSCPI_ErrIndex = 0;
  EXPECT_EQ(run(":TRAC:DATA? TRACE2\n"), "");
  EXPECT_EQ(errors(), (std::vector<int>{-108}));
  // Only the type of the open window changes, so the failure comes from the mode check and not
  // from a missing window.
  win->wnd_mode_type = EMI;  // another mode's window holds another mode's record
  gSCPI_ErrIndex = 0;
  EXPECT_EQ(run(":TRAC1:DATA?\n"), "");
  EXPECT_EQ(errors(), (std::vector<int>{-200, -200}));
  win->wnd_mode_type = SA;
}

// A remote reader keeps querying while the GUI thread hands over new results and deletes and reopens the
// window: every answer is one whole result (all points of a result share one level) or "no result".
TEST_F(SaData, TraceReadsDuringHandOversAndWindowChangesSeeWholeResults) {
  set_points(1001);
  sys->sw->sw->points = 1001;
  open_sa(-30, -30);
  std::atomic<bool> stop{false};
  std::atomic<int> whole{0}, torn{0};
  // While this thread runs, run(), the context and g_out belong to it alone. The main thread must
  // not send a command before the join.
  std::thread remote([&] {
    while (!stop.load()) {
      const std::string r = run(":TRAC1:DATA?\n");
      if (r.empty()) continue;
      const size_t start = 2 + static_cast<size_t>(r[1] - '0');
      const std::string first = r.substr(start, 13);
      // Negative values: 13 characters and a comma each.
      bool same = r.size() == start + 1001 * 14 - 1 + 2;
      for (size_t i = 0; same && i < 1001; i++) same = r.compare(start + i * 14, 13, first) == 0;
      (same ? whole : torn)++;
    }
  });
  for (int round = 0; round < 4; round++) {
    for (int k = 0; k < 30; k++) {
      std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
      // Level and tone are equal, so the trace is flat, and the level changes with every
      // hand-over. Fields that differ within one answer must then come from two results. The
      // values stay negative to keep the field width at 13.
      const float level = -30.0f - static_cast<float>(k % 7);
      craft(parm_freq::get_start(), parm_freq::get_stop(), level, level, static_cast<uint64_t>(k + 2));
    }
    {
      // The desktop's pointer is cleared and the window closed under one lock, so a reader holding
      // that lock finds either a complete window or none.
      std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
      wnd_desktop::set_mode_wnd(nullptr);
      close();
    }
    open();
    // The new window is filled before the desktop gets it, both under the lock, so the reader
    // cannot meet it without a crafted result.
    std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
    craft(parm_freq::get_start(), parm_freq::get_stop(), -40, -40, 1);
    wnd_desktop::set_mode_wnd(win.get());
  }
  // The rounds may be over before the reader has finished three whole answers, so the window is
  // left open and the test waits for them, up to a time limit.
  const auto deadline = test_wait::deadline(std::chrono::seconds(20));
  while (whole.load() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  stop = true;
  remote.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GE(whole.load(), 3);
}

TEST_F(SaData, AsciiLoadStagesTheTraceForEventSixteen) {
  set_points(11);
  // Clears events left by the setup, so the flag checked below can only come from this load.
  parm_base::event_clear(~0ull);
  run(":TRAC2:DATA 1,2,3,4,5,-45.5,7,8,9,10,11\n");
  EXPECT_TRUE(errors().empty());
  EXPECT_TRUE(parm_base::event_has(PARM_EVENT_LOAD_STATE));
  mtd_trace_t* staged = wnd_mode::load_trace.load();
  ASSERT_NE(staged, nullptr);
  EXPECT_EQ(wnd_mode::load_idx.load(), 1);
  EXPECT_FLOAT_EQ(staged->buff[5], -45.5f);
  EXPECT_FLOAT_EQ(staged->buff[10], 11);
  // Besides staging the values, the load selects the trace, shows it and turns its updating off.
  EXPECT_EQ(sa_rec().trace.base.trace_idx, 1);
  EXPECT_TRUE(sa_rec().trace.trace[1].display);
  EXPECT_FALSE(sa_rec().trace.trace[1].update);

  // The GUI thread's part of event 16: the buffer goes to the engine with the trace index.
  drain();
  // The exchange takes the buffer out of the staging slot and makes the test its owner, which is
  // why it is freed at the end.
  mtd_trace_t* t = wnd_mode::load_trace.exchange(nullptr);
  parm_base::load_trace(static_cast<uint8_t>(wnd_mode::load_idx.load()), &t);
  auto msgs = drain();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].type, SYNC_MSG_LOAD_TRACE);
  EXPECT_EQ(msgs[0].b0, 1);
  std::free(t);
}

TEST_F(SaData, RefusedLoadsStageNothingAndChangeNothing) {
  set_points(11);
  // Eleven points are set, so ten and twelve values are both refused. The last block is well
  // formed, with one length digit and eight bits, but eleven 32-bit values need 352.
  const struct {
    const char* msg;
    int format;
    std::vector<int> errs;
  } cases[] = {
      {":TRAC1:DATA 1,2,3,4,5,6,7,8,9,10\n", FORMAT_ASCII, {-224}},
      {":TRAC1:DATA 1,2,3,4,5,6,7,8,9,10,11,12\n", FORMAT_ASCII, {-224}},
      {":TRAC7:DATA 1,2,3,4,5,6,7,8,9,10,11\n", FORMAT_ASCII, {-108}},
      {":TRAC1:DATA \"#0\"\n", FORMAT_REAL32, {-224}},
      {":TRAC1:DATA \"#1801010101\"\n", FORMAT_REAL32, {-224}},
  };
  for (const auto& c : cases) {
    gSCPI_ErrIndex = 0;
    parm_base::event_clear(~0ull);
    // Written directly and not with a FORM command, so each case sends a single message and its
    // errors are the only ones recorded.
    sa_data_format = c.format;
    run(c.msg);
    EXPECT_EQ(errors(), c.errs) << c.msg;
    EXPECT_EQ(wnd_mode::load_trace.load(), nullptr) << c.msg;
    EXPECT_FALSE(parm_base::event_has(PARM_EVENT_LOAD_STATE)) << c.msg;
    EXPECT_TRUE(sa_rec().trace.trace[0].update) << c.msg;
  }
}

TEST_F(SaData, ASecondLoadReplacesTheStagedOneAndAFailedAllocationStagesNothing) {
  set_points(11);
  run(":TRAC1:DATA 1,1,1,1,1,1,1,1,1,1,1\n");
  run(":TRAC3:DATA 3,3,3,3,3,3,3,3,3,3,3\n");  // the first buffer is released (ASan: no leak)
  mtd_trace_t* staged = wnd_mode::load_trace.load();
  ASSERT_NE(staged, nullptr);
  // The slot holds one load at a time: the index and the values are both those of the second
  // command.
  EXPECT_EQ(wnd_mode::load_idx.load(), 2);
  EXPECT_FLOAT_EQ(staged->buff[0], 3);

  // Frees the second buffer and leaves the slot null, so the check after the failed allocation
  // cannot see an old one. TearDown puts the real allocator back.
  std::free(wnd_mode::load_trace.exchange(nullptr));
  sa_trace_alloc = [](size_t) -> void* { return nullptr; };
  parm_base::event_clear(~0ull);
  gSCPI_ErrIndex = 0;
  run(":TRAC2:DATA 2,2,2,2,2,2,2,2,2,2,2\n");
  EXPECT_EQ(errors(), (std::vector<int>{-200}));
  EXPECT_EQ(wnd_mode::load_trace.load(), nullptr);
  EXPECT_FALSE(parm_base::event_has(PARM_EVENT_LOAD_STATE));
}

TEST_F(SaData, FormatChoicesAndTraceMath) {
  // The format is one word, so "REAL,32" is refused and the query still names the text format set
  // at the start.
  run(":FORM REAL,32\n");
  EXPECT_FALSE(errors().empty());
  EXPECT_EQ(run(":FORM?\n"), "ASC8\r\n");
  gSCPI_ErrIndex = 0;
  run(":CALC:MATH TRACE3,PDIF,TRACE1,TRACE2,5\n");
  EXPECT_TRUE(errors().empty());
  auto* t = dynamic_cast<parm_sa_trace*>(sys->trace);
  ASSERT_NE(t, nullptr);
  // TRACE3 is the destination, index 2, and PDIF is stored as function 1. The offset is looked up
  // under the currently selected trace.
  EXPECT_EQ(sa_rec().trace.sa[2].func, 1);
  EXPECT_FLOAT_EQ(sa_rec().trace.sa[sa_rec().trace.base.trace_idx].offset, 5);
  run(":CALC:MATH TRACE3,PDIF,TRACE1,TRACE2,1e999\n");  // an infinity is clamped
  EXPECT_TRUE(errors().empty());
  EXPECT_FLOAT_EQ(sa_rec().trace.sa[sa_rec().trace.base.trace_idx].offset, 100);
}

// ---- keys ----

TEST_F(SaData, TuneRowPressesAndReleasesTheAutoKey) {
  // The simulated keyboard is global and may already exist from an earlier test, so the module is
  // initialised only when it is missing.
  if (!dev_input_module::sim_keybd.load()) dev_input_module::init();
  dev_input_sim* kb = dev_input_module::sim_keybd.load();
  ASSERT_NE(kb, nullptr);
  // One read takes one queued state, so a press and its release need two reads.
  auto read = [kb] {
    lv_indev_data_t d{};
    kb->dev_drv.read_cb(&kb->dev_drv, &d);
    return d;
  };
  run(":FREQ:TUNE:IMM\n");
  EXPECT_TRUE(errors().empty());
  lv_indev_data_t d = read();
  // The key code is the tag of the command's row, 143, which is how one handler can serve
  // different keys.
  EXPECT_EQ(d.key, 143u);
  EXPECT_EQ(d.state, LV_INDEV_STATE_PRESSED);
  d = read();
  EXPECT_EQ(d.key, 143u);
  EXPECT_EQ(d.state, LV_INDEV_STATE_RELEASED);
}

// ---- trace coders on their own ----

std::string bits32(float v) {
  // Writes the value as the text a binary load expects: 32 characters of 0 and 1, byte by byte
  // with the highest bit first. A byte 0x3F becomes 00111111.
  uint8_t b[4];
  IEEE754_binary32_encode(v, b);
  std::string s;
  for (uint8_t byte : b)
    for (int i = 7; i >= 0; i--) s += ((byte >> i) & 1) ? '1' : '0';
  return s;
}

std::string bits64(double v) {
  // The same for a double, which gives 64 characters.
  uint8_t b[8];
  IEEE754_binary64_encode(v, b);
  std::string s;
  for (uint8_t byte : b)
    for (int i = 7; i >= 0; i--) s += ((byte >> i) & 1) ? '1' : '0';
  return s;
}

// Puts the block header before the data: the number of length digits, then the length. For 352
// characters that is "#3352".
std::string block(const std::string& data) {
  std::string len = std::to_string(data.size());
  return "#" + std::to_string(len.size()) + len + data;
}

TEST(SaTraceBlock, DecodesElevenValuesAndRefusesMalformedBlocks) {
  std::string d32, d64;
  for (int i = 0; i < 11; i++) {
    d32 += bits32(-45.5f + i);
    d64 += bits64(-45.5 + i);
  }
  float out[12];
  const std::string b32 = block(d32);
  ASSERT_EQ(b32.substr(0, 5), "#3352");
  ASSERT_EQ(trace_block_decode(b32.data(), b32.size(), FORMAT_REAL32, 11, out), 0);
  EXPECT_FLOAT_EQ(out[0], -45.5f);
  EXPECT_FLOAT_EQ(out[10], -35.5f);
  const std::string b64 = block(d64);
  ASSERT_EQ(trace_block_decode(b64.data(), b64.size(), FORMAT_REAL64, 11, out), 0);
  EXPECT_FLOAT_EQ(out[3], -42.5f);

  // Position 40 lies behind the five header characters, at bit 35 of the data and so inside the
  // second value. Header and length stay correct, which leaves the wrong character as the only
  // reason to refuse.
  std::string wrong_bit = b32;
  wrong_bit[40] = '2';
  // Each entry breaks one property of a good block. In "#4352" the fourth length digit is taken
  // from the data, whose first bit is the 1 of a negative sign, so the length reads 3521 with only
  // 351 characters left.
  const struct {
    std::string text;
    int format;
    uint32_t n;
  } bad[] = {
      {"#0", FORMAT_REAL32, 11},
      {"#0" + d32, FORMAT_REAL32, 11},
      {b32 + "1", FORMAT_REAL32, 11},                 // one character too many
      {b32.substr(0, b32.size() - 1), FORMAT_REAL32, 11},  // one too few
      {b32, FORMAT_REAL32, 10},                       // L is not n times 32
      {b32, FORMAT_REAL64, 11},
      {"#4352" + d32, FORMAT_REAL32, 11},             // the length read with the wrong digit count
      {wrong_bit, FORMAT_REAL32, 11},
      {"", FORMAT_REAL32, 11},
      {"352" + d32, FORMAT_REAL32, 11},
      {b32, FORMAT_ASCII, 11},
  };
  for (const auto& c : bad)
    EXPECT_EQ(trace_block_decode(c.text.data(), c.text.size(), c.format, c.n, out), -224) << c.text.substr(0, 8);
}

TEST(SaTraceBlock, AnswerBodiesHoldNoBlankAndThePatternsOfEachValue) {
  const float v[3] = {1, -50, 2.5};
  std::string out;
  ASSERT_TRUE(trace_answer_build(v, 3, FORMAT_ASCII, &out));
  EXPECT_EQ(out, "1.000000e+00,-5.000000e+01,2.500000e+00");
  ASSERT_TRUE(trace_answer_build(v, 3, FORMAT_REAL32, &out));
  ASSERT_EQ(out.size(), 12u);
  // The sign and exponent bytes come first. The length is passed along because the text holds zero
  // bytes, at which a plain literal would end.
  EXPECT_EQ(std::string(out, 0, 4), std::string("\x3F\x80\x00\x00", 4));
  ASSERT_TRUE(trace_answer_build(v, 3, FORMAT_REAL64, &out));
  ASSERT_EQ(out.size(), 24u);
  EXPECT_EQ(std::string(out, 0, 8), std::string("\x3F\xF0\x00\x00\x00\x00\x00\x00", 8));
  // A string kept from a longer answer holds the shorter one alone.
  ASSERT_TRUE(trace_answer_build(v + 1, 1, FORMAT_REAL32, &out));
  EXPECT_EQ(out, std::string("\xC2\x48\x00\x00", 4));
  // 7 is none of the formats. The string is emptied as well, so a caller that reuses it does not
  // send the previous answer.
  EXPECT_FALSE(trace_answer_build(v, 3, 7, &out));
  EXPECT_TRUE(out.empty());
}

}  // namespace

// A binary load is taken as a quoted string or as a block sent as it is, whatever the digit count of the
// block's length (one to nine digits).
TEST_F(SaData, BinaryLoadsStageTheTraceWithEveryLengthHeader) {
  set_points(3);
  // Three values of 32 characters make the 96 named in each header below. Leading zeros only
  // stretch the length field, up to nine digits.
  const std::string bits = bits32(-10) + bits32(-20.5f) + bits32(-30);
  const std::string loads[] = {
      "#296" + bits, "#3096" + bits, "#9000000096" + bits, "\"#296" + bits + "\"",
  };
  for (const std::string& load : loads) {
    // Releases the buffer of the previous round and empties the slot, so a staged trace found
    // below must come from this load.
    std::free(wnd_mode::load_trace.exchange(nullptr));
    gSCPI_ErrIndex = 0;
    sa_data_format = FORMAT_REAL32;
    run(":TRAC2:DATA " + load + "\n");
    EXPECT_TRUE(errors().empty()) << load.substr(0, 12);
    mtd_trace_t* staged = wnd_mode::load_trace.load();
    ASSERT_NE(staged, nullptr) << load.substr(0, 12);
    EXPECT_EQ(wnd_mode::load_idx.load(), 1);
    EXPECT_FLOAT_EQ(staged->buff[0], -10);
    EXPECT_FLOAT_EQ(staged->buff[1], -20.5f);
    EXPECT_FLOAT_EQ(staged->buff[2], -30);
  }
  // The last buffer is still staged and belongs to the test. TearDown does not free it.
  std::free(wnd_mode::load_trace.exchange(nullptr));
  sa_data_format = FORMAT_ASCII;
}

}  // namespace test_scpi_sa_data

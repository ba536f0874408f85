// The SA result files: trace, marker-table and peak-table files written from the window's result buffer,
// read line by line and by Python's csv module, and trace files read back into a staged, frozen trace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_meas.h"
#include "parameter/sa/parm_sa_peak.h"
#include "spectrum_fixture.h"
#include "tests/python3_run.h"
#include "ui/spectrum/spec_result_file.h"

namespace test_spec_files {
namespace {

// std::getline drops the line ends, so a last line with its newline adds no extra element and
// v.size() is the number of lines. A path that can't be opened gives an empty vector, which the
// size checks of the tests then catch.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Keeps the line ends, unlike lines_of, so the reader tests can cut and insert whole lines in the
// text.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The index of the first line equal to s, or -1.
int find_line(const std::vector<std::string>& v, const std::string& s) {
  // Whole lines are compared, so a key alone finds nothing. For a key written twice with different
  // values the test must give the full line.
  for (size_t i = 0; i < v.size(); i++)
    if (v[i] == s) return int(i);
  return -1;
}

// Fixture for the file tests: a window with a crafted sweep from 1 to 2 GHz at -80 dBm with a -30
// dBm tone in the middle. 1001 points give steps of 1 MHz, so point 500 is the tone at 1.5 GHz.
class SpecFiles : public spect::spec_t {
 protected:
  void SetUp() override {
    spec_t::SetUp();
    open();
    sa().sw.base.points = 1001;
    craft(1e9, 2e9, -80, -30, 1);
  }
  void TearDown() override {
    // A staged parameter block that no GUI step has taken is released here with free. exchange
    // leaves null behind, so the pointer can't be released twice, and free accepts null when the
    // test staged nothing.
    std::free(sys->load_param.exchange(nullptr));
    spec_t::TearDown();
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // Nothing staged and no event since the last clear.
  void expect_nothing_staged(const std::string& what) {
    // A successful load leaves three marks: the parameter block, the trace and the event. Events
    // outlive a single call, so a caller has to clear them before the load it wants to judge.
    EXPECT_EQ(sys->load_param.load(), nullptr) << what;
    EXPECT_EQ(wnd_mode::load_trace.load(), nullptr) << what;
    EXPECT_FALSE(parm_base::event_has(PARM_EVENT_LOAD_STATE)) << what;
  }
};

TEST_F(SpecFiles, TraceFileLaysOutHeaderSettingsAndPointsInSpanAndZeroSpan) {
  // A reference into the result buffer: what is set here, and again before the second save, goes
  // straight into the next file.
  mtd_info_t& i = buf()->data.info;
  i.set.sweep.sw_time = 0.02;
  i.set.freq.offset = 1000;
  // The file has two lines with the key "Trigger Source", first the source and then the edge. The
  // order check further down keeps them from being swapped.
  i.trig.fall_edge = true;
  i.avg_hold_active = true;
  i.avg_hold_cnt = 3;
  i.avg_hold_num = 10;
  // Operands are stored from 0 and written from 1: 0 becomes "Trace 1" and 2 becomes "Trace 3".
  sa().trace.sa[0].operand1 = 0;
  sa().trace.sa[0].operand2 = 2;
  sa().trace.sa[0].offset = 1.5f;
  ASSERT_EQ(win->save_measure_trace(path("span.csv"), 0), 0);
  auto v = lines_of(path("span.csv"));
  // Stops the test before the fixed indexes below could read past the end of a short file.
  ASSERT_GT(v.size(), 30u);
  EXPECT_EQ(v[0], "Trace");
  EXPECT_EQ(v[2], "Spectrum Analyzer");
  EXPECT_EQ(v[3], "Swept SA");
  const std::vector<std::string> settings = {
      "Start Frequency,1000000000.000000", "Stop Frequency,2000000000.000000", "PreAmp State,Off",
      "Sweep Type,Swept", "Trigger Source,Free", "Trigger Source,Negtive", "Number of Points,1001",
      "Average times,3/10", "RBW,300000", "RBW Filter,Gaussian", "Trace Type,Clear/Write",
      "Trace Math,Off", "Trace Operand 1,Trace 1", "Trace Operand 2,Trace 3",
      "Trace Operand Offset,1.500", "X Axis Units,Hz", "Y Axis Units,dBm"};
  for (const auto& s : settings) EXPECT_GE(find_line(v, s), 0) << s;
  EXPECT_LT(find_line(v, "Trigger Source,Free"), find_line(v, "Trigger Source,Negtive"));
  const int data = find_line(v, "DATA");
  ASSERT_GE(data, 0);
  // The index of the DATA line plus one is the number of lines up to and including it. The 1001
  // points must follow with nothing after them.
  ASSERT_EQ(v.size(), size_t(data) + 1 + 1001);
  // The 1000 Hz offset is added to the points but not to the settings: the start line above stays
  // at 1000000000 while the first x is 1000001000.
  EXPECT_EQ(v[data + 1], "1000001000.000000, -80.000000") << "x carries the offset";
  EXPECT_EQ(v[data + 501], "1500001000.000000, -30.000000");
  EXPECT_EQ(v.back(), "2000001000.000000, -80.000000");

  // Zero span: start and stop the same whole hertz, although they differ.
  i.set.freq.start = 1e9 + 0.2;
  // Both frequencies cut to 1000000000 Hz, so the x axis turns to seconds although they differ by
  // 0.5 Hz.
  i.set.freq.stop = 1e9 + 0.7;
  // The count now equals the number of averages, which is written as ">10" and no longer as
  // "10/10".
  i.avg_hold_cnt = 10;
  ASSERT_EQ(win->save_measure_trace(path("zero.csv"), 0), 0);
  v = lines_of(path("zero.csv"));
  EXPECT_GE(find_line(v, "X Axis Units,s"), 0);
  EXPECT_GE(find_line(v, "Average times,>10"), 0);
  const int d0 = find_line(v, "DATA");
  ASSERT_EQ(v.size(), size_t(d0) + 1 + 1001);
  EXPECT_EQ(v[d0 + 1], "0.000000, -80.000000");
  // Times run from 0 to the sweep time of 0.02 s in steps of 20 us, and the frequency offset still
  // set from above is not added to them.
  EXPECT_EQ(v.back(), "0.020000, -80.000000");
}

// Out of swept SA only trace 0 can be saved, and the trace block has type and detector only.
TEST_F(SpecFiles, OtherMeasurementsSaveTraceZeroWithATwoLineTraceBlock) {
  sa().meas.base.meas_opt = MEASURE_CHPWR;
  // Set in the trace attributes of the result buffer, and expected in the file as "Average".
  buf()->data.trace[0].attr.det = det_type_t(4);
  EXPECT_EQ(win->save_measure_trace(path("one.csv"), 1), -22);
  EXPECT_FALSE(std::filesystem::exists(path("one.csv")));
  ASSERT_EQ(win->save_measure_trace(path("zero.csv"), 0), 0);
  const auto v = lines_of(path("zero.csv"));
  EXPECT_EQ(v[3], "Channel Power");
  EXPECT_GE(find_line(v, "Trace Detector,Average"), 0);
  EXPECT_EQ(find_line(v, "Trace Math,Off"), -1);
  // Two lines from the type to the x unit leave room for the detector line alone, so no math or
  // operand line can hide between them.
  EXPECT_EQ(find_line(v, "Trace Type,Clear/Write") + 2, find_line(v, "X Axis Units,Hz"));
}

TEST_F(SpecFiles, WritersRefuseBadIndexesAndExistingOrUnmakeablePaths) {
  std::ofstream(path("old.csv")) << "keep me\n";
  // The count itself is the first index that is out of range, so it tests the edge of the check.
  const uint8_t num = sys->trace->get_trace_num();
  struct {
    std::string file;
    uint8_t idx;
  } cases[] = {{path("old.csv"), 0}, {path("no/such/dir.csv"), 0}, {path("idx.csv"), num}, {"", 0}};
  // Each case has one fault and is otherwise valid, so a refusal can be traced to that fault. All
  // three writers must treat it alike.
  for (const auto& c : cases) {
    EXPECT_EQ(win->save_measure_trace(c.file, c.idx), -22) << c.file;
    EXPECT_EQ(win->save_measure_marker_table(c.file, c.idx), -22) << c.file;
    EXPECT_EQ(win->save_measure_peak_table(c.file, c.idx), -22) << c.file;
  }
  // A refusal must come before the file is opened for writing, or the old content would already be
  // cut to nothing.
  EXPECT_EQ(slurp(path("old.csv")), "keep me\n");
  EXPECT_FALSE(std::filesystem::exists(path("idx.csv")));
  // The spectrogram writer refuses even a new path and a valid index, and leaves no empty file
  // behind.
  EXPECT_EQ(win->save_measure_spectrogram(path("spec.csv"), 0), -22);
  EXPECT_FALSE(std::filesystem::exists(path("spec.csv")));
}

TEST_F(SpecFiles, MarkerFileHasTenWholeRowsInEnglishUnderGerman) {
  // The language is switched before the save, so a writer that took its words from the language
  // pack would put German ones in the file.
  lg_select(LG_GERMAN);
  parm_sa_marker* m = win->sa_marker;
  m->set_type(MARKER_TYPE_NORMAL, 0);
  m->set_function(MARKER_FUN_PWR, 0);
  // Texts far longer than a row buffer of a hundred characters.
  m->run_list[0].x_str = std::string(80, 'x');
  m->run_list[0].y_str = std::string(80, 'y');
  m->run_list[0].func_str = std::string(80, 'f');
  ASSERT_EQ(win->save_measure_marker_table(path("mk.csv"), 0), 0);
  lg_select(LG_ENGLISH);
  const auto v = lines_of(path("mk.csv"));
  EXPECT_EQ(v[0], "Marker Table");
  EXPECT_EQ(v[3], "Swept SA");
  EXPECT_GE(find_line(v, "Trace Type,Clear/Write"), 0);
  const int rt = find_line(v, "Result Type,Marker Table");
  ASSERT_GE(rt, 0);
  EXPECT_EQ(v[rt + 1], "");
  EXPECT_EQ(v[rt + 2], "DATA");
  EXPECT_EQ(v[rt + 3], "MKR,MODE,TRACE,SCL,X,Y,FUNCTION,FUNCTION WIDTH,FUNCTION VALUE");
  // rt + 1 lines up to the result type, then the blank line, DATA and the column heads make rt +
  // 4. One row for each of the ten markers follows, whether it is on or off.
  ASSERT_EQ(v.size(), size_t(rt) + 4 + 10);
  const std::string& r1 = v[rt + 4];
  // rfind with position 0 can match at the very start only, so it tests the beginning of the row.
  // The marker number counts from 1, but the trace column holds 0.
  EXPECT_EQ(r1.rfind("1,Normal,0,", 0), 0u) << r1;
  EXPECT_NE(r1.find("," + std::string(80, 'x') + "," + std::string(80, 'y') + ",Power,"), std::string::npos) << r1;
  // 81 characters are the comma and the 80 letters: the last field must be complete and end the
  // row.
  EXPECT_EQ(r1.substr(r1.size() - 81), "," + std::string(80, 'f'));
  for (int k = 1; k < 10; k++) {
    const std::string& r = v[rt + 4 + k];
    EXPECT_EQ(r.rfind(std::to_string(k + 1) + ",Off,", 0), 0u) << r;
    // The 12 characters are the last five fields of a marker that is off: dashes for X and Y, no
    // function, and dashes for its width and value.
    EXPECT_EQ(r.substr(r.size() - 12), ",-,-,Off,-,-") << r;
  }
}

TEST_F(SpecFiles, PeakFileListsAllTwentyEntries) {
  mtd_peak_t& p = win->sa_peak->peak_data_table;
  // Clears all twenty entries, so what the last row shows doesn't depend on the crafted sweep's
  // own peaks.
  p = mtd_peak_t{};
  p.table[0].frequency = 1.5e9;
  p.table[0].power = -30.25f;
  p.table[0].pt_id = 500;
  ASSERT_EQ(win->save_measure_peak_table(path("pk.csv"), 0), 0);
  const auto v = lines_of(path("pk.csv"));
  const int rt = find_line(v, "Result Type,Peak Table");
  ASSERT_GE(rt, 0);
  EXPECT_EQ(v[rt + 1], "DATA");
  EXPECT_EQ(v[rt + 2], "Peak,Frequency,Amplitude");
  // Unlike the marker file there is no blank line before DATA, so the rows start at rt + 3.
  ASSERT_EQ(v.size(), size_t(rt) + 3 + 20);
  EXPECT_EQ(v[rt + 3], "1,1.500000e+09,-30.250000");
  // Unused entries are written as zeros and not left out. The row count stays at 20 with a single
  // peak in the table.
  EXPECT_EQ(v.back(), "20,0.000000e+00,0.000000");
}

// Stored values beyond their name lists are written in decimal (the lists are never read past their end).
TEST_F(SpecFiles, StoredValuesBeyondTheirListsAreWrittenInDecimal) {
  sa().trace.trace[0].type = trace_type_t(9);
  sa().trace.trace[0].det = det_type_t(7);
  sa().trace.sa[0].func = 12;
  buf()->data.info.trig.type = 6;
  buf()->data.info.set.det.avg_type = 5;
  // The "Trace Math" line is part of the swept SA layout, so the measurement has to be this one
  // for the value 12 to show.
  sa().meas.base.meas_opt = MEASURE_SWEPT_SA;
  ASSERT_EQ(win->save_measure_trace(path("odd.csv"), 0), 0);
  const auto v = lines_of(path("odd.csv"));
  for (const char* s : {"Trace Type,9", "Trace Detector,7", "Trace Math,12", "Trigger Source,6", "Average Type,5"})
    EXPECT_GE(find_line(v, s), 0) << s;
}

TEST_F(SpecFiles, AFileSizeLimitGivesMinusFiveAndNoFile) {
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ign {}, prev {};
  ign.sa_handler = SIG_IGN;
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
  // with an error that the writer can report.
  ASSERT_EQ(sigaction(SIGXFSZ, &ign, &prev), 0);
  struct rlimit small = old;
  // Only the soft limit is lowered, so it can be raised again later. The 1001 data lines of 30
  // bytes need about 30 KB, so 4096 bytes stop the trace file in the middle.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int trace = win->save_measure_trace(path("big.csv"), 0);
  // The peak file is much shorter and would fit in 4096 bytes. Its twenty rows of at least 23
  // characters are well over 200.
  small.rlim_cur = 200;
  setrlimit(RLIMIT_FSIZE, &small);
  const int peaks = win->save_measure_peak_table(path("pk.csv"), 0);
  // Limit and signal handler are put back before the first check on the results, so the limit
  // can't cut off output that the test program itself sends to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &prev, nullptr);
  EXPECT_EQ(trace, -5);
  EXPECT_EQ(peaks, -5);
  // The part that was written before the failure has to be removed, or it would look like a result
  // and block a second save to the same path.
  EXPECT_FALSE(std::filesystem::exists(path("big.csv")));
  EXPECT_FALSE(std::filesystem::exists(path("pk.csv")));
}

// What Python's csv module makes of the three files: the field counts the layout gives and data rows
// that are numbers, as many as the points line says.
TEST_F(SpecFiles, PythonCsvSplitsEveryRowIntoItsFields) {
  win->sa_marker->set_type(MARKER_TYPE_NORMAL, 0);
  ASSERT_EQ(win->save_measure_trace(path("t.csv"), 0), 0);
  ASSERT_EQ(win->save_measure_marker_table(path("m.csv"), 0), 0);
  ASSERT_EQ(win->save_measure_peak_table(path("p.csv"), 0), 0);
  // For each file the script prints the title, the number of fields in the second row, the
  // distinct field counts of the settings, those of the data rows, and the number of data rows.
  // Blank rows are skipped among the settings. body[1:] passes over the column heads of the two
  // tables. A missing DATA row raises an exception, so the expected output can't appear.
  const std::string script =
      "import csv,sys\n"
      "for f in sys.argv[1:]:\n"
      "  rows=list(csv.reader(open(f,newline='')))\n"
      "  d=rows.index(['DATA'])\n"
      "  keys=sorted({len(r) for r in rows[4:d] if r})\n"
      "  body=rows[d+1:]\n"
      "  pts=[int(r[1]) for r in rows if r and r[0]=='Number of Points'][0]\n"
      "  if rows[0][0]=='Trace':\n"
      "    vals=[(float(a),float(b)) for a,b in body]\n"
      "    extra='%d/%d' % (len(vals),pts)\n"
      "  else:\n"
      "    extra='%d' % len(body[1:])\n"
      "  print(rows[0][0], len(rows[1]), keys, sorted({len(r) for r in body[1:] or body}), extra)\n";
  std::ofstream(dir + "/csvcheck.py") << script;
  // "[2]" means that every setting is one key and one value, with no stray comma. The trace
  // reports the rows found over the points line, 1001/1001.
  EXPECT_EQ(test_python3::output({dir + "/csvcheck.py", path("t.csv"), path("m.csv"), path("p.csv")}),
            "Trace 3 [2] [2] 1001/1001\n"
            "Marker Table 3 [2] [9] 10\n"
            "Peak Table 3 [2] [3] 20\n");
}

// ---- reader --------------------------------------------------------------------------------------------

TEST_F(SpecFiles, RoundTripStagesTheValuesFrozenInSweptSa) {
  float* t2 = buf()->data.trace[2].buff;
  // Steps of 1/64 dB are 0.015625, which six decimals hold exactly and a float too. These values
  // must therefore come back equal, not just close.
  for (uint32_t k = 0; k < 1001; k++) t2[k] = -100.0f + float(k) / 64.0f;
  // Infinity has no digits, so this point checks that its text form is both written and read.
  t2[7] = -std::numeric_limits<float>::infinity();
  // This value needs more than six decimals, so it is left out of the exact comparison and checked
  // with a tolerance.
  t2[8] = -33.123456789f;
  ASSERT_EQ(win->save_measure_trace(path("rt.csv"), 2), 0);
  // The live flags start as the opposite of what a load stages, so a block that was merely copied
  // would fail the checks below.
  sa().trace.trace[2].update = true;
  sa().trace.trace[2].display = false;
  // Clears every event bit, so the load event found afterwards must come from this load.
  parm_base::event_clear(~0ull);
  ASSERT_EQ(win->load_measure_trace(path("rt.csv"), 2), 0);
  EXPECT_TRUE(parm_base::event_has(PARM_EVENT_LOAD_STATE));
  mtd_trace_t* t = wnd_mode::load_trace.load();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(wnd_mode::load_idx.load(), 2);
  for (uint32_t k = 0; k < 1001; k++) {
    if (k == 8) continue;
    EXPECT_EQ(t->buff[k], t2[k]) << k;
  }
  EXPECT_NEAR(t->buff[8], t2[8], 1e-6);
  // The staged block is separate from the live one, where the trace is still updating and hidden.
  // The loaded values are shown frozen in the staged block alone.
  parm_app_t* staged = sys->load_param.load();
  ASSERT_NE(staged, nullptr);
  const auto& tr = rec(staged->parm_SA).trace;
  EXPECT_EQ(tr.base.trace_idx, 2);
  EXPECT_TRUE(tr.trace[2].display);
  EXPECT_FALSE(tr.trace[2].update);
  EXPECT_TRUE(sa().trace.trace[2].update) << "the live block is not changed";
}

TEST_F(SpecFiles, RoundTripInChannelPowerGoesToTheMeasurementsTrace) {
  sa().meas.base.meas_opt = MEASURE_CHPWR;
  ASSERT_EQ(win->save_measure_trace(path("cp.csv"), 0), 0);
  parm_base::event_clear(~0ull);
  // The requested index 3 gives way to 0, since outside swept SA there is one trace to load into.
  ASSERT_EQ(win->load_measure_trace(path("cp.csv"), 3), 0);
  EXPECT_EQ(wnd_mode::load_idx.load(), 0);
  ASSERT_NE(wnd_mode::load_trace.load(), nullptr);
  EXPECT_FLOAT_EQ(wnd_mode::load_trace.load()->buff[500], -30);
  parm_app_t* staged = sys->load_param.load();
  ASSERT_NE(staged, nullptr);
  // Picks the trace settings of the active measurement inside the staged block. They, and not the
  // swept SA list, must be shown and frozen.
  parm_trace_obj* t = parm_sa_meas::trace_attr_select(&rec(staged->parm_SA).meas);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->display);
  EXPECT_FALSE(t->update);
  EXPECT_TRUE(parm_base::event_has(PARM_EVENT_LOAD_STATE));
}

TEST_F(SpecFiles, ReaderErrorsChangeNothing) {
  ASSERT_EQ(win->save_measure_trace(path("good.csv"), 0), 0);
  const std::string good = slurp(path("good.csv"));
  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // path is returned to the table of cases.
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(path(name)) << text;
    return path(name);
  };
  // Removes the first match with its newline, so no blank line is left. The line has to be in the
  // text: erase throws when find returned npos.
  auto without = [&](const std::string& line) {
    std::string s = good;
    const size_t at = s.find(line + "\n");
    return s.erase(at, line.size() + 1);
  };
  // Data whose x stops growing at line 600; one with ten lines more than its points.
  std::string stalls = good;
  {
    // 5 is the length of "DATA" and its newline, so d is the start of the first data line.
    const size_t d = stalls.find("DATA\n") + 5;
    size_t at = d;
    // Passes 599 data lines, the last of them at 1598 MHz. The inserted line becomes number 600
    // and falls back to 1000 MHz.
    for (int k = 0; k < 599; k++) at = stalls.find('\n', at) + 1;
    stalls.insert(at, "1000000000.000000, -80.000000\n");
  }
  std::string longer = good;
  // The added x values start at 30 GHz and rise by 1 kHz, so they keep growing and the number of
  // lines is all that is wrong.
  for (int k = 0; k < 10; k++) longer += "3000000" + std::to_string(k) + "000.000000, -80.000000\n";
  {
    std::ofstream big(path("big.csv"));
    // The added tail alone is one byte more than 10 MiB, which is 10485760 bytes. The rest of the
    // file is valid, so its size decides.
    big << good << std::string(10485761, '#');
  }
  struct {
    std::string file;
    int want;
  } cases[] = {
      {path("big.csv"), -27},
      {path("missing.csv"), -17},
      {write("nopts.csv", without("Number of Points,1001")), -22},
      {write("nounit.csv", without("X Axis Units,Hz")), -22},
      {write("nodata.csv", without("DATA")), -13},
      {write("stalls.csv", stalls), -34},
      {write("longer.csv", longer), -34},
  };
  for (const auto& c : cases) {
    parm_base::event_clear(~0ull);
    EXPECT_EQ(win->load_measure_trace(c.file, 0), c.want) << c.file;
    expect_nothing_staged(c.file);
  }
  // The sweep points changed since the file was written.
  sa().sw.base.points = 501;
  parm_base::event_clear(~0ull);
  EXPECT_EQ(win->load_measure_trace(path("good.csv"), 0), -34);
  expect_nothing_staged("points changed");
}

// Two loads before the GUI thread takes the first: the first block and trace are released (ASan checks
// the leak) and the second is staged.
TEST_F(SpecFiles, ASecondLoadReplacesTheFirst) {
  ASSERT_EQ(win->save_measure_trace(path("a.csv"), 1), 0);
  // The middle point of trace 4 gets its own level, so the staged trace shows which of the two
  // files it came from.
  buf()->data.trace[4].buff[500] = -44;
  ASSERT_EQ(win->save_measure_trace(path("b.csv"), 4), 0);
  ASSERT_EQ(win->load_measure_trace(path("a.csv"), 1), 0);
  ASSERT_EQ(win->load_measure_trace(path("b.csv"), 4), 0);
  EXPECT_EQ(wnd_mode::load_idx.load(), 4);
  EXPECT_FLOAT_EQ(wnd_mode::load_trace.load()->buff[500], -44);
  // Index, trace and parameter block must all belong to the second load. A mix of the two would
  // freeze the wrong trace.
  EXPECT_EQ(rec(sys->load_param.load()->parm_SA).trace.base.trace_idx, 4);
}

// Saves and loads on a task thread while the GUI thread hands results over (run under TSan too): every
// file holds one whole sweep, all of one level.
TEST_F(SpecFiles, SavesAndLoadsOnATaskThreadDuringHandOvers) {
  // The fixture's sweep holds a tone: the task starts on a flat one already handed over.
  craft(1e9, 2e9, -80.0f, -80.0f, 1);
  // craft alone fills the incoming data; the hand-over makes it the sweep that the task saves.
  win->set_mtd_data(win->mtd_rst_data);
  // Shared by both threads, hence atomic. The task counts its failures here and the main thread
  // checks the sum after the join.
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread task([&] {
    for (int k = 0; k < 12; k++) {
      // Each round needs new names, because the writers refuse a path that exists.
      const std::string p = path("task" + std::to_string(k) + ".csv");
      if (win->save_measure_trace(p, 0) != 0) bad++;
      if (win->save_measure_peak_table(path("pk" + std::to_string(k) + ".csv"), 0) != 0) bad++;
      if (win->load_measure_trace(p, 0) != 0) bad++;
      const auto v = lines_of(p);
      const int d = find_line(v, "DATA");
      // Also protects the reads below: without a DATA line or with too few rows, v[d + 1] might
      // not exist.
      if (d < 0 || v.size() != size_t(d) + 1 + 1001) {
        bad++;
        continue;
      }
      // One sweep: the level of the first point is the level of every point.
      const std::string level = v[d + 1].substr(v[d + 1].find(','));
      // The text from the comma on is compared, so the growing x values don't matter.
      for (size_t i = size_t(d) + 1; i < v.size(); i++)
        if (v[i].substr(v[i].find(',')) != level) {
          bad++;
          break;
        }
    }
    done = true;
  });
  // Numbers go on from 2, since the sweeps crafted so far had 1. Hand-overs continue until the
  // task has finished its twelve rounds.
  for (uint64_t n = 2; !done; n++) {
    {
      // The buffer is filled under the mode lock, so a save can't see half a sweep. The inner
      // block ends the lock before the hand-over.
      std::lock_guard<wnd_mode_mutex> g(wnd_mode::mode_lock());
      // The level goes through seven values from -80 to -86 dBm and changes with each sweep, so a
      // file made of two neighbouring sweeps would show two levels.
      craft(1e9, 2e9, -80.0f - float(n % 7), -80.0f - float(n % 7), n);
    }
    win->set_mtd_data(win->mtd_rst_data);
  }
  // The thread uses the window and the local counters, so it must end before either goes away.
  task.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace test_spec_files

// Typed execution of rows, units and conversions, answers, and refusals of malformed messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "method/logger.h"
#include "tests/communication/SCPI/scpi_fixture.h"

namespace test_scpi_exec {
namespace {

using namespace scpi_test;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Feeds SCPI text to a fake server and checks three results: the parameter object the rows write,
// the response string, and the error numbers. State lasts across s.run calls within a test, so a
// later expectation on s.queued() includes earlier errors unless SCPI_ErrorInit empties the queue
// first. s.errors holds what the callback received and can differ from the queue, as the failing
// validator shows. Unit and writer cases call the engine directly, without a message.
class ScpiExec : public testing::Test {
 protected:
  fake_server s{nullptr};
  // Must stay after s, because it binds to a member of that object; it does not follow s.sa.
  sa_params_t& p = s.params;
};

// ---- units ----

struct unit_case_t {
  const char* suffix;
  double in;
  bool ok;
  double value;
  scpi_unit_t unit;
};

// transformNumber rewrites the number in place, scaling it to the base unit and recording that
// unit: 2 with min becomes 120 seconds. Case matters, since mHz gives 2e-3 and MHz 2e6, while GHZ
// is refused. An empty suffix leaves the value alone.
TEST(ScpiUnits, SuffixTable) {
  const unit_case_t cases[] = {
      {"GHz", 1.5, true, 1.5e9, SCPI_UNIT_HERTZ}, {" GHz", 1.5, true, 1.5e9, SCPI_UNIT_HERTZ},
      {"GHZ", 1.5, false, 0, SCPI_UNIT_NONE},     {"ghz", 1.5, false, 0, SCPI_UNIT_NONE},
      {"mHz", 2, true, 2e-3, SCPI_UNIT_HERTZ},    {"MHz", 2, true, 2e6, SCPI_UNIT_HERTZ},
      {"min", 2, true, 120, SCPI_UNIT_SECONDS},   {"us", 100, true, 1e-4, SCPI_UNIT_SECONDS},
      {"dBm", -30, true, -30, SCPI_UNIT_VDBM},    {"DBM", -30, false, 0, SCPI_UNIT_NONE},
      {"mW", 3, false, 0, SCPI_UNIT_NONE},        {"W", 0.003, true, 0.003, SCPI_UNIT_WATT},
      {"dBuV", 1, true, 1, SCPI_UNIT_VDBUV},      {"", 7, true, 7, SCPI_UNIT_NONE},
  };
  fake_server s{nullptr};
  for (const unit_case_t& c : cases) {
    scpi_number_parameter_t n{};
    n.value = c.in;
    s.errors.clear();
    EXPECT_EQ(transformNumber(&s.ctx, c.suffix, std::strlen(c.suffix), &n), c.ok) << c.suffix;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(n.value, c.value) << c.suffix;
      EXPECT_EQ(n.unit, c.unit) << c.suffix;
      EXPECT_THAT(s.errors, IsEmpty());
    } else {
      EXPECT_THAT(s.errors, ElementsAre(-131)) << c.suffix;
    }
  }
}

// ---- typed set with units ----

TEST_F(ScpiExec, CenterFrequencyTakesHertzOnly) {
  s.run("FREQ:CENT 100 MHz\n");
  EXPECT_DOUBLE_EQ(p.center, 1e8);
  s.run(":freq:cent 1.5GHz\n");
  EXPECT_DOUBLE_EQ(p.center, 1.5e9);
  s.run("FREQ:CENT 100\n");
  EXPECT_DOUBLE_EQ(p.center, 100);
  s.run("FREQ:CENT 1 E3\n");  // blanks before the exponent
  EXPECT_DOUBLE_EQ(p.center, 1000);
  EXPECT_THAT(s.queued(), IsEmpty());
  // Seconds are a known suffix, so the conversion succeeds and the row's unit check refuses: -224
  // stands alone, without the -131 of an unknown suffix.
  s.run("FREQ:CENT 100 s\n");
  EXPECT_DOUBLE_EQ(p.center, 1000);
  EXPECT_THAT(s.queued(), ElementsAre(-224));
}

struct dbm_case_t {
  const char* value;
  bool ohm75;
  double dbm;
};

// Voltages become power in the load: 0.1 V across 50 ohms is 0.2 mW, or -6.9897 dBm, and across 75
// ohms 0.1333 mW, or -8.7506 dBm. Zero or negative input has no logarithm and yields the floor
// -1000000, with no error queued.
TEST_F(ScpiExec, ReferenceLevelConvertsToDbm) {
  const dbm_case_t cases[] = {
      {"0.1V", false, -6.9897}, {"0.1 V", true, -8.7506},    {"100 mV", false, -6.9897},
      {"0.001W", false, 0.0},   {"0 W", false, -1000000.0},  {"-1V", false, -1000000.0},
      {"107dBuV", false, 0.0103}, {"107 dBuV", true, -1.7506}, {"10 dBmV", false, -36.9897},
      {"-50dBm", false, -50.0}, {"-20", false, -20.0},
  };
  for (const dbm_case_t& c : cases) {
    s.load_impedance = c.ohm75;
    // No row expects 99, so a set that never reached the member fails the comparison.
    p.ref_level = 99;
    s.run(std::string("DISP:WIND:TRAC:Y:RLEV ") + c.value + "\n");
    EXPECT_NEAR(p.ref_level, c.dbm, 5e-5) << c.value;
    if (std::string(c.value).find_first_of("VW") != std::string::npos) {  // converted: single precision
      EXPECT_EQ(p.ref_level, static_cast<double>(static_cast<float>(p.ref_level))) << c.value;
    }
  }
  EXPECT_THAT(s.queued(), IsEmpty());
}

// A refused unit leaves the level at 5 and ends in -224. The last entry is compared because mW, an
// unknown suffix, queues -131 before it.
TEST_F(ScpiExec, RefusedUnitsSetNothing) {
  const char* refused[] = {"3 mW", "1 Vpp", "1 Hz", "1 dB", "1 kbps"};
  for (const char* v : refused) {
    p.ref_level = 5;
    SCPI_ErrorInit(&s.ctx);
    s.run(std::string("DISP:WIND:TRAC:Y:RLEV ") + v + "\n");
    EXPECT_EQ(p.ref_level, 5) << v;
    EXPECT_EQ(s.queued().back(), -224) << v;
  }
  SCPI_ErrorInit(&s.ctx);
  s.run("DISP:WIND:TRAC:Y:RLEV 3 mW\n");
  EXPECT_THAT(s.queued(), ElementsAre(-131, -224));
}

// The setter takes a double, so an integer row stores 1.9 with its fraction. dB is accepted
// without scaling, and the refused 5 Hz leaves the 16 read from #H10.
TEST_F(ScpiExec, IntRowTakesDbOrNoUnit) {
  s.run("SWE:POIN 1001 dB\n");
  EXPECT_EQ(p.points, 1001);
  s.run("SWE:POIN 1.9\n");
  EXPECT_EQ(p.points, 1.9);  // passed as read
  s.run("SWE:POIN #H10\n");
  EXPECT_EQ(p.points, 16);
  EXPECT_THAT(s.queued(), IsEmpty());
  s.run("SWE:POIN 5 Hz\n");
  EXPECT_EQ(p.points, 16);
  EXPECT_THAT(s.queued(), ElementsAre(-224));
}

TEST_F(ScpiExec, MnemonicForANumberIsRefused) {
  s.run("FREQ:CENT MAX\n");
  EXPECT_EQ(p.center, 1e9);
  EXPECT_THAT(s.queued(), ElementsAre(-310, -224));
}

// 0.5 counts as off although it is not zero, and 2 is stored as 1.
TEST_F(ScpiExec, BoolRow) {
  s.run("CALC:MARK2:LIN ON\n");
  EXPECT_EQ(p.marker_line[1], 1);
  s.run("CALC:MARK2:LIN:STAT 0.5\n");
  EXPECT_EQ(p.marker_line[1], 0);
  s.run("CALC:MARK2:LIN 2\n");
  EXPECT_EQ(p.marker_line[1], 1);
  EXPECT_EQ(s.run("CALC:MARK2:LIN?\n"), "1\r\n");
  EXPECT_THAT(s.queued(), IsEmpty());
  s.run("CALC:MARK2:LIN MAYBE\n");
  EXPECT_EQ(p.marker_line[1], 1);
  EXPECT_THAT(s.queued(), ElementsAre(-224, -224));
  SCPI_ErrorInit(&s.ctx);
  s.run("CALC:MARK2:LIN\n");
  EXPECT_THAT(s.queued(), ElementsAre(-109, -224));
}

// The member holds an index, and the answer is the list's own spelling. An index outside the list
// is clamped when answered: 7 gives the last name, -3 the first.
TEST_F(ScpiExec, ChoiceRowAnswersTheListName) {
  s.run("DET:TRAC1 POS\n");
  EXPECT_EQ(p.detector[0], 1);
  EXPECT_EQ(s.run("DET:TRAC1?\n"), "POSitive\r\n");
  p.detector[1] = 7;  // past the end of a list of five
  EXPECT_EQ(s.run("DET:TRAC2:FUNC?\n"), "AVERage\r\n");
  p.detector[1] = -3;
  EXPECT_EQ(s.run("DET:TRAC2?\n"), "NORMal\r\n");
  EXPECT_THAT(s.queued(), IsEmpty());
  s.run("DET:TRAC1 POSI\n");
  EXPECT_EQ(p.detector[0], 1);
  EXPECT_THAT(s.queued(), ElementsAre(-224, -224));
}

// ---- rows that mix typed and custom directions, validators ----

TEST_F(ScpiExec, TypedSetCustomQueryAndTheOpposite) {
  s.run("CALC:MARK2:X 5MHz\n");
  EXPECT_EQ(p.marker_x[1], 5e6);
  EXPECT_EQ(s.run("CALC:MARK2:X?\n"), "5.000000e+06 \r\n");
  s.run(":TEST:SPAN 7\n");
  EXPECT_EQ(p.span, 7);
  EXPECT_EQ(s.run(":TEST:SPAN?\n"), "7.000000e+00 \r\n");
  EXPECT_THAT(s.queued(), IsEmpty());
}

TEST_F(ScpiExec, MarkerSuffixReachesTheValidator) {
  s.run("CALC:MARK:X 1\n");
  EXPECT_EQ(p.selected, 0);
  s.run("CALC:MARK1:X 2\n");
  EXPECT_EQ(p.marker_x[0], 2);
  s.run("CALC:MARK3:X 3\n");
  EXPECT_EQ(p.selected, 2);
  EXPECT_EQ(p.marker_x[2], 3);
}

TEST_F(ScpiExec, FailingValidatorStopsTheWholeRow) {
  // The validator's own report (to the instrument's list) is the only effect: no setter, no custom
  // handler, and the value it left unread adds nothing.
  s.run("CALC:MARK9:X 5\n");
  EXPECT_EQ(p.marker_x[0] + p.marker_x[1] + p.marker_x[2] + p.marker_x[3], 0);
  EXPECT_THAT(s.errors, ElementsAre(-108));
  EXPECT_EQ(s.run("CALC:MARK9:X?\n"), "");
  // A failed query stops neither the next unit nor its answer, and leaves no ";" in front of it.
  EXPECT_EQ(s.run("CALC:MARK9:X?;:FREQ:CENT?\n"), "1.000000e+09 \r\n");
  EXPECT_THAT(s.errors, ElementsAre(-108, -108, -108));
  EXPECT_THAT(s.queued(), IsEmpty());
}

TEST_F(ScpiExec, UnboundObjectAndWrongTypes) {
  s.run(":TEST:UNB 5\n");
  s.run(":TEST:UNB?\n");
  s.run(":TEST:UNBOOL 1\n");
  s.run(":TEST:ACT?\n");
  s.run(":TEST:FAIL?\n");
  EXPECT_THAT(s.queued(), ElementsAre(-200, -200, -224, -101, -200));
}

TEST_F(ScpiExec, SetFormOfAQueryOnlyRowIsSilent) {
  EXPECT_EQ(s.run("*STB\n"), "");
  EXPECT_THAT(s.queued(), IsEmpty());
  s.run("CAL:IFC:STAT\n");  // the pattern ends in "?": no match
  EXPECT_EQ(s.run("CAL:IFC:STAT?\n"), "DONE\r\n");
  EXPECT_THAT(s.queued(), ElementsAre(-113));
}

// A row that serves only its set form has no query: its query is an undefined header, and nothing of the
// row runs for it (handler, action, validator, parameter reader); the units around it run.
TEST(ScpiQueries, QueryOfASetOnlyRowIsAnUndefinedHeader) {
  const std::string idn = "ORVELDYNE,SA3600,SN0001,1.0.0";
  const struct {
    const char* text;
    std::string answer;
  } cases[] = {
      {"*RST?\n", ""},
      {"FREQ:SPAN:FULL?\n", ""},
      {"CALC:MARK3:MAX?\n", ""},
      {"CALC:MARK9:MAX?\n", ""},     // a number its validator would refuse
      {":TEST:TEXT? 'a'\n", ""},     // a parameter left unread
      {"*RST?;*IDN?\n", idn + "\r\n"},
      {"FREQ:CENT?;:FREQ:SPAN:FULL?;:FREQ:SPAN?\n", "1.000000e+09 ;1.000000e+08 \r\n"},
  };
  for (const auto& k : cases) {
    // A fresh server for each text, because the counters below must start at zero. In the last
    // text the refused middle query leaves a single ";" between its neighbours' answers.
    fake_server s{nullptr};
    EXPECT_EQ(s.run(k.text), k.answer) << k.text;
    EXPECT_THAT(s.queued(), ElementsAre(-113)) << k.text;
    EXPECT_THAT(s.errors, ElementsAre(-113)) << k.text;
    EXPECT_EQ(s.resets, 0) << k.text;
    EXPECT_EQ(s.params.full_span_calls, 0) << k.text;
    EXPECT_EQ(s.params.selected, 0) << k.text;
    EXPECT_THAT(s.texts, IsEmpty()) << k.text;
  }
}

// Left-over parameters are checked after the action, so the call count rises even though -108
// follows. Trailing blanks are no parameter and add no error.
TEST_F(ScpiExec, ActionWithAnExtraParameterRunsThenRefusesIt) {
  s.run("FREQ:SPAN:FULL 5\n");
  EXPECT_EQ(p.full_span_calls, 1);
  EXPECT_THAT(s.queued(), ElementsAre(-108));
  // A typed query reads no parameter: with one it answers nothing.
  EXPECT_EQ(s.run("FREQ:CENT? 5\n"), "");
  EXPECT_THAT(s.queued(), ElementsAre(-108, -108));
  s.run("FREQ:SPAN:FULL  \n");
  EXPECT_EQ(p.full_span_calls, 2);
  EXPECT_EQ(s.queued().size(), 2u);
}

TEST_F(ScpiExec, RefusedSetIsLoggedWithTheMessage) {
  Logger::sys_init();
  s.run("FREQ:CENT 1s\r\n");
  Logger::log_t* e = Logger::sys_get_latest();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->cont, "[FREQ:CENT 1s]: illegal parameter value.");
  EXPECT_EQ(e->level, Logger::Err);
  SCPI_UNIT_KRA_AddErrInfo(std::string(300, 'A').c_str(), SCPI_LOG_EXECUTION);
  EXPECT_EQ(std::strlen(Logger::sys_get_latest()->cont), 127u);
}

// Rows hold the address of the pointer s.sa, not of the object, so redirecting that pointer moves
// the next set to rebuilt and p keeps 1e9.
TEST_F(ScpiExec, RowsReachTheCurrentObjectThroughTheirMember) {
  sa_params_t rebuilt;
  s.sa = &rebuilt;  // a mode change replaced the parameter object
  s.run("FREQ:CENT 3\n");
  EXPECT_EQ(rebuilt.center, 3);
  EXPECT_EQ(p.center, 1e9);
}

TEST(ScpiRows, NeverBoundRows) {
  void* obj = nullptr;
  auto set = [](void*, double) { return 0; };
  auto get = [](void*) { return 0.0; };
  // Two ways to be unbound: A, B and D have no member address, C has one whose pointer is null.
  // The row with a null pattern ends the table.
  const kra_cmd_t table[] = {
      {":A", nullptr, set, get, nullptr, nullptr, KRA_PARM_DOUBLE, SCPI_UNIT_HERTZ, nullptr, nullptr, 0, false},
      {":B", nullptr, set, get, nullptr, nullptr, KRA_PARM_INT, SCPI_UNIT_NONE, nullptr, nullptr, 0, false},
      {":C", &obj, set, get, nullptr, nullptr, KRA_PARM_CHOICE, SCPI_UNIT_NONE, nullptr, nullptr, 0, false},
      {":D", nullptr, set, get, nullptr, nullptr, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr, nullptr, 0, false},
      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr, nullptr, 0,
       false},
  };
  fake_server s{table};
  s.run(":A 1;:A?;:B 1;:B?;:C NORM;:C?;:D\n");
  EXPECT_THAT(s.queued(), ElementsAre(-200, -200, -224, -200, -200, -200, -200));
}

// Quotes and the #13 block header are stripped, but a doubled quote stays doubled. Delimiters
// inside a string or block do not split: the block's three bytes are x;z. #HFF yields its digits,
// and a number keeps its unit text.
TEST_F(ScpiExec, ParameterForms) {
  s.run(":TEST:TEXT \"a, b\",'it''s',#13x;z,ABC-1,#HFF,(1:3), 2.5 kHz\n");
  EXPECT_THAT(s.texts, ElementsAre("a, b", "it''s", "x;z", "ABC-1", "FF", "(1:3)", "2.5 kHz"));
  EXPECT_THAT(s.queued(), IsEmpty());
}

// Fractions are dropped and decimals beyond 32 bits saturate. A non-decimal number is taken as a
// bit pattern instead, so #HFFFFFFFF reads as -1.
TEST_F(ScpiExec, IntegerReader) {
  const char* ok[] = {"1.9", "1E3", "-7", "#B101", "#Q17", "#HFFFFFFFF", "99999999999", "-99999999999",
                      "2147483647", "-2147483648"};
  for (const char* v : ok) s.run(std::string(":TEST:INT ") + v + "\n");
  EXPECT_THAT(s.texts, ElementsAre("1", "1", "-7", "5", "15", "-1", "2147483647", "-2147483648", "2147483647",
                                   "-2147483648"));
  EXPECT_THAT(s.queued(), IsEmpty());
  s.run(":TEST:INT 5 Hz\n");
  s.run(":TEST:INT ABC\n");
  s.run(":TEST:INT 'x'\n");
  s.run(":TEST:INT\n");
  EXPECT_THAT(s.queued(), ElementsAre(-138, -104, -104, -109));
}

// ---- answers ----

TEST_F(ScpiExec, AnswerFormats) {
  // Reals are left-aligned in 13 characters: 1.000000e+09 has 12 and gets a blank, while a minus
  // sign or a three-digit exponent fills the field.
  EXPECT_EQ(s.run("FREQ:CENT?\n"), "1.000000e+09 \r\n");
  p.center = -50;
  EXPECT_EQ(s.run("FREQ:CENT?\n"), "-5.000000e+01\r\n");
  p.center = 1e100;
  EXPECT_EQ(s.run("FREQ:CENT?\n"), "1.000000e+100\r\n");
  p.points = -7.9;
  EXPECT_EQ(s.run("SWE:POIN?\n"), "-7\r\n");
  p.points = 1e30;
  EXPECT_EQ(s.run("SWE:POIN?\n"), "2147483647\r\n");
  EXPECT_EQ(s.run("FREQ:CENT 1\n"), "");
  EXPECT_EQ(s.flushes, 5);
}

TEST_F(ScpiExec, AnswersOfOneMessage) {
  // ";" only between answers, one line end after the last whatever units follow it.
  struct {
    const char* text;
    const char* answer;
  } cases[] = {
      {"FREQ:CENT?;SPAN?\n", "1.000000e+09 ;1.000000e+08 \r\n"},
      {"FREQ:CENT?;:FREQ:SPAN 5\n", "1.000000e+09 \r\n"},
      {"FREQ:CENT?;XYZ;*IDN?\n", "1.000000e+09 ;ORVELDYNE,SA3600,SN0001,1.0.0\r\n"},
      {"FREQ:CENT?;:TEST:FAIL?\n", "1.000000e+09 \r\n"},
      {":TEST:FAIL?;:FREQ:CENT?;;:FREQ:SPAN 5;*IDN?\n", "1.000000e+09 ;ORVELDYNE,SA3600,SN0001,1.0.0\r\n"},
      {"FREQ:SPAN 5;:TEST:FAIL?\n", ""},
  };
  // The cases share one server, so order counts: the first needs span at its default 1e8 before a
  // later text sets 5, and the errors add up.
  for (const auto& k : cases) EXPECT_EQ(s.run(k.text), k.answer) << k.text;
  EXPECT_EQ(p.span, 5);
  EXPECT_THAT(s.queued(), ElementsAre(-113, -200, -200, -200));
}

TEST(ScpiResults, Writers) {
  fake_server s{nullptr};
  SCPI_ResultIntBase(&s.ctx, 255, 16);
  SCPI_ResultIntBase(&s.ctx, 5, 2);
  SCPI_ResultIntBase(&s.ctx, -1, 8);
  SCPI_ResultInt(&s.ctx, -42);
  SCPI_ResultInt(&s.ctx, 0);
  SCPI_ResultIntBase(&s.ctx, 3, 7);
  SCPI_ResultBool(&s.ctx, true);
  SCPI_ResultArbitraryBlock(&s.ctx, "abc", 3);
  SCPI_ResultEnd(&s.ctx);
  // Negative values in another base print as 32-bit patterns, so -1 in octal has eleven digits.
  EXPECT_EQ(s.out, "#HFF,#B101,#Q37777777777,-42,0,3,1#13abc\r\n");

  char small[3];
  EXPECT_EQ(SCPI_LongToStr(-12345, small, sizeof small, 10), 3u);
  // The length is passed because the three characters fill the buffer and leave no room for a
  // terminator.
  EXPECT_EQ(std::string(small, 3), "-12");
}

}  // namespace
}  // namespace test_scpi_exec

// Message framing, compound headers and malformed input.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <random>
#include <string>

#include "tests/communication/SCPI/scpi_fixture.h"

namespace test_scpi_input {
namespace {

using namespace scpi_test;

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks how raw text is cut into messages and units, and what malformed text leaves behind. The
// input helper hands bytes straight to SCPI_Input, whose result is 1 even when two messages ran,
// so it is no count; s.run goes through the server's whole message cycle and returns the response.
// Both act on one server, so values and queued errors carry over between calls in a test.
class ScpiInput : public testing::Test {
 protected:
  fake_server s{nullptr};
  sa_params_t& p = s.params;
  int input(const std::string& text) { return SCPI_Input(&s.ctx, text.data(), static_cast<int>(text.size())); }
};

TEST_F(ScpiInput, EachMessageRunsOnce) {
  EXPECT_EQ(input("FREQ:SPAN:FULL\n"), 1);
  EXPECT_EQ(p.full_span_calls, 1);
  EXPECT_EQ(input("FREQ:SPAN:FULL\r\nFREQ:SPAN:FULL\n"), 1);
  EXPECT_EQ(p.full_span_calls, 3);
  EXPECT_EQ(input("FREQ:SPAN:FULL\nFREQ:SPAN:FULL"), 1);  // text after the last line end is not run
  EXPECT_EQ(p.full_span_calls, 4);
  EXPECT_EQ(input("XYZ\n"), 0);
  EXPECT_EQ(input(""), 0);
}

TEST_F(ScpiInput, NoLineEndRunsNothingAtAnyCut) {
  const std::string msg = "FREQ:CENT 2.5 GHz;SPAN 1MHz\n";
  for (size_t cut = 0; cut < msg.size(); ++cut) {
    EXPECT_EQ(input(msg.substr(0, cut)), 0) << cut;
    EXPECT_EQ(p.center, 1e9) << cut;
  }
  EXPECT_THAT(s.queued(), IsEmpty());
  // The prefixes fed above left nothing buffered; otherwise their text would stand in front of
  // this message.
  input(msg);
  EXPECT_EQ(p.center, 2.5e9);
  EXPECT_EQ(p.span, 1e6);
}

TEST_F(ScpiInput, LengthLimit) {
  // 11 characters, 243 blanks and the line end make 255, the longest accepted here. One blank more
  // and the whole message is dropped.
  std::string ok = "FREQ:CENT 5" + std::string(243, ' ') + "\n";
  ASSERT_EQ(ok.size(), 255u);
  EXPECT_EQ(input(ok), 1);
  EXPECT_EQ(p.center, 5);
  std::string big = "FREQ:CENT 7" + std::string(244, ' ') + "\n";
  EXPECT_EQ(s.run(big), "");
  EXPECT_EQ(p.center, 5);
  EXPECT_THAT(s.queued(), ElementsAre(-223));
  EXPECT_THAT(s.errors, ElementsAre(-223));
  EXPECT_STREQ(SCPI_ErrorTranslate(-223), "Too much data");
}

TEST_F(ScpiInput, CompoundHeaders) {
  input("SENS:FREQ:CENT 1;SPAN 2\n");
  EXPECT_EQ(p.center, 1);
  EXPECT_EQ(p.span, 2);
  input("*CLS;SPAN 3\n");  // a common command adds nothing in front
  EXPECT_EQ(p.span, 2);
  EXPECT_THAT(s.queued(), ElementsAre(-113));
  // SPAN with its leading colon starts from the root and sets a new path, so CENT after it
  // completes to FREQ:CENT.
  input("FREQ:CENT 4;:FREQ:SPAN 5;CENT 6\n");
  EXPECT_EQ(p.span, 5);
  EXPECT_EQ(p.center, 6);
}

TEST_F(ScpiInput, UndefinedHeaderLeavesTheOtherUnits) {
  // FREQU:SPAN has no leading colon, so it is completed from the path of FREQ:CENT and still
  // matches no row.
  input("XYZ:ABC 1;FREQ:CENT 5;FREQU:SPAN 6;:FREQ:SPAN 7\n");
  EXPECT_EQ(p.center, 5);
  EXPECT_EQ(p.span, 7);
  EXPECT_THAT(s.queued(), ElementsAre(-113, -113));
}

TEST_F(ScpiInput, UnknownUnitKeepsThePreviousHeaderIntact) {
  // The completed header of the unknown unit is written over the text of the previous header.
  input("SENS:FREQ:CENT 1;XX;SPAN 2\n");
  EXPECT_EQ(p.center, 1);
  EXPECT_EQ(p.span, 2);
  EXPECT_THAT(s.queued(), ElementsAre(-113));
}

struct bad_case_t {
  const char* text;
  // Empty stands for the one text whose set takes effect and then queues -108.
  std::vector<int> errors;
};

TEST_F(ScpiInput, MalformedMessages) {
  const bad_case_t cases[] = {
      {"FREQ:CENT 1 2\n", {-101}},
      {"FREQ:CENT 1,\n", {-109, -224}},
      {"FREQ:CENT 1,2\n", {}},  // the second parameter is left: -108 follows the set
      {"FREQ:CENT @\n", {-101}},
      {"FREQ:CENT \"5\"\n", {-224}},
      {"FREQ:CENT #12ab\n", {-224}},
      {"FREQ:CENT 5 GHZ\n", {-131, -224}},
      {"FREQ:CENT;\n", {-109, -224}},
      {":*IDN?\n", {-101, -113}},
      {"FREQ:\n", {-113}},
      {"*\n", {-113}},
      {"FREQ:CENT?\x80\n", {-101}},
  };
  for (const bad_case_t& c : cases) {
    SCPI_ErrorInit(&s.ctx);
    p.center = 1e9;
    s.run(c.text);
    EXPECT_EQ(p.center, std::string(c.text) == "FREQ:CENT 1,2\n" ? 1 : 1e9) << c.text;
    std::vector<int> want = c.errors;
    if (want.empty()) want = {-108};
    EXPECT_EQ(s.queued(), want) << c.text;
  }
}

TEST_F(ScpiInput, RandomBytesNeverCrash) {
  // The fixed seed repeats the same 3000 texts on every run; lengths from 0 to 299 fall on both
  // sides of the 255 limit.
  std::mt19937 rng(7);
  const std::string alphabet = "FREQ:CENT*IDN?;, \r\n\"'#H1(2)e.+-GHzmVdBuW@\x80\xff";
  for (int i = 0; i < 3000; ++i) {
    std::string text(rng() % 300, ' ');
    for (char& ch : text) ch = alphabet[rng() % alphabet.size()];
    s.run(text);
  }
  EXPECT_LE(SCPI_ErrorCount(&s.ctx), 16);
}

}  // namespace
}  // namespace test_scpi_input

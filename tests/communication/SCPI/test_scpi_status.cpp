// Error queue, status registers, service requests and the common commands.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <thread>

#include "tests/communication/SCPI/scpi_fixture.h"

namespace test_scpi_status {
namespace {

using namespace scpi_test;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the error queue and the status registers, partly through messages and partly through
// direct engine calls, and reads the effects back from the registers, the callbacks and the
// service request count. An error enters the queue, sets an event bit by its range, and reaches
// the status byte through the enable registers. Registers keep their values between calls, so
// several tests clear one before looking at the next effect.
class ScpiStatus : public testing::Test {
 protected:
  fake_server s{nullptr};
  scpi_reg_val_t reg(scpi_reg_name_t r) { return SCPI_RegGet(&s.ctx, r); }
};

// Seventeen pushes overflow the queue by one: -801 is dropped and -802 to -817 remain in order.
TEST_F(ScpiStatus, QueueKeepsTheNewestSixteen) {
  for (int i = 1; i <= 17; ++i) SCPI_ErrorPush(&s.ctx, static_cast<int16_t>(-800 - i));
  std::vector<int> want;
  for (int i = 2; i <= 17; ++i) want.push_back(-800 - i);
  EXPECT_EQ(s.queued(), want);
  EXPECT_EQ(SCPI_ErrorCount(&s.ctx), 16);
}

TEST_F(ScpiStatus, ErrorTexts) {
  EXPECT_STREQ(SCPI_ErrorTranslate(0), "No error");
  EXPECT_STREQ(SCPI_ErrorTranslate(-113), "Undefined header");
  EXPECT_STREQ(SCPI_ErrorTranslate(-806), "delete error!");
  EXPECT_STREQ(SCPI_ErrorTranslate(-810), "IO confilict!");
  EXPECT_STREQ(SCPI_ErrorTranslate(-250), "Mass storage error");
  EXPECT_STREQ(SCPI_ErrorTranslate(-256), "File name not found");
  EXPECT_STREQ(SCPI_ErrorTranslate(-999), "Unknown error");
}

// Errors found on other threads wait until the context's owner takes them, oldest first, the newest
// sixteen kept; then they set the status bits as any other error.
TEST_F(ScpiStatus, PostedErrorsWaitForTheOwner) {
  // Posting names no context, so the errors wait in storage shared between threads. The join makes
  // sure that all are posted before the checks.
  std::thread([] {
    for (int i = 1; i <= 17; ++i) SCPI_ErrorPost(static_cast<int16_t>(-800 - i));
  }).join();
  EXPECT_THAT(s.queued(), IsEmpty());
  EXPECT_TRUE(SCPI_ErrorAnyPosted());
  EXPECT_EQ(SCPI_ErrorTakePosted(&s.ctx), 16);
  std::vector<int> want;
  for (int i = 2; i <= 17; ++i) want.push_back(-800 - i);
  EXPECT_EQ(s.queued(), want);
  EXPECT_TRUE(reg(SCPI_REG_STB) & 4);
  EXPECT_FALSE(SCPI_ErrorAnyPosted());
  EXPECT_EQ(SCPI_ErrorTakePosted(&s.ctx), 0);
}

TEST_F(ScpiStatus, ErrorRangesSetEventBits) {
  const struct {
    int16_t err;
    scpi_reg_val_t bit;
  } cases[] = {{-101, 32}, {-224, 16}, {-310, 8}, {5, 8}, {-410, 4}, {-510, 128},
               {-610, 64}, {-710, 2},  {-807, 1}, {-900, 0}, {-50, 0}};
  for (const auto& c : cases) {
    // Event bits accumulate, so the register is cleared to show one error's bit. -900 and -50 set
    // none, yet still raise the queue bit 4.
    SCPI_RegSet(&s.ctx, SCPI_REG_ESR, 0);
    SCPI_ErrorPush(&s.ctx, c.err);
    EXPECT_EQ(reg(SCPI_REG_ESR), c.bit) << c.err;
    EXPECT_TRUE(reg(SCPI_REG_STB) & 4) << c.err;
  }
}

TEST_F(ScpiStatus, UnknownHeaderThenClear) {
  s.run("XYZ\n");
  EXPECT_EQ(reg(SCPI_REG_STB), 4);  // no enable: only the queue bit
  EXPECT_TRUE(reg(SCPI_REG_ESR) & 32);
  // Forgets the -113, leaving the 0 that *CLS reports for the emptied queue.
  s.errors.clear();
  s.run("*CLS\n");
  EXPECT_EQ(reg(SCPI_REG_STB), 0);
  EXPECT_EQ(reg(SCPI_REG_ESR), 1);  // the server sets operation complete after the message
  EXPECT_THAT(s.errors, ElementsAre(0));
  EXPECT_EQ(SCPI_ErrorCount(&s.ctx), 0);
}

TEST_F(ScpiStatus, ServiceRequests) {
  s.run("*ESE 32;*SRE 32\n");
  EXPECT_EQ(s.srq, 0);
  s.run("XYZ\n");
  EXPECT_EQ(s.srq, 2);  // event summary, then the queue bit, each while bit 64 is set
  EXPECT_EQ(reg(SCPI_REG_STB), 32 | 4 | 64);
  // The same bits are already set, so a repeated error asks for no new service. The answer 100
  // below is 64 + 32 + 4.
  s.run("XYZ\n");
  EXPECT_EQ(s.srq, 2);
  EXPECT_EQ(s.run("*STB?\n"), "100\r\n");
  EXPECT_EQ(reg(SCPI_REG_STB), 100);  // reading does not clear
  EXPECT_EQ(s.run("*ESE?;*SRE?\n"), "32;32\r\n");
}

TEST_F(ScpiStatus, SummaryBitsFollowTheirEnables) {
  // An event alone leaves the status byte at 0; enabling it afterwards recomputes the summary, and
  // clearing the event takes the summary bit away again.
  SCPI_RegSet(&s.ctx, SCPI_REG_OPER, 2);
  EXPECT_EQ(reg(SCPI_REG_STB), 0);
  SCPI_RegSet(&s.ctx, SCPI_REG_OPERE, 2);
  EXPECT_EQ(reg(SCPI_REG_STB), 128);
  SCPI_RegSet(&s.ctx, SCPI_REG_QUESE, 1);
  SCPI_RegSet(&s.ctx, SCPI_REG_QUES, 1);
  EXPECT_EQ(reg(SCPI_REG_STB), 128 | 8);
  SCPI_RegSet(&s.ctx, SCPI_REG_QUES, 0);
  EXPECT_EQ(reg(SCPI_REG_STB), 128);
  EXPECT_EQ(SCPI_RegGet(&s.ctx, static_cast<scpi_reg_name_t>(8)), 0);
  SCPI_RegSet(&s.ctx, static_cast<scpi_reg_name_t>(9), 1);  // ignored
}

TEST_F(ScpiStatus, EsrQueryClears) {
  s.run("XYZ\n");
  EXPECT_EQ(s.run("*ESR?\n"), "32\r\n");
  EXPECT_EQ(s.run("*ESR?\n"), "0\r\n");
}

TEST_F(ScpiStatus, OpcQuery) {
  s.run("*CLS\n");
  EXPECT_EQ(s.run("*OPC?\n"), "1\r\n");
  SCPI_RegSet(&s.ctx, SCPI_REG_ESR, 0);
  s.run("*OPC\n");
  EXPECT_EQ(s.run("*OPC?\n"), "1\r\n");
}

// A missing parameter keeps the earlier enable value and queues -109 alone, without the -224 that
// typed rows add.
TEST_F(ScpiStatus, EseWithoutParameter) {
  s.run("*ESE 8\n");
  s.run("*ESE\n");
  EXPECT_EQ(reg(SCPI_REG_ESE), 8);
  EXPECT_THAT(s.queued(), ElementsAre(-109));
  s.run("*SRE #H30\n");
  EXPECT_EQ(reg(SCPI_REG_SRE), 0x30);
}

TEST_F(ScpiStatus, IdnRstWai) {
  EXPECT_EQ(s.run("*IDN?\n"), "ORVELDYNE,SA3600,SN0001,1.0.0\r\n");
  // A null identity field is answered as 0, which keeps the four fields in place.
  s.ctx.idn[2] = nullptr;
  EXPECT_EQ(s.run("*idn?\n"), "ORVELDYNE,SA3600,0,1.0.0\r\n");
  s.run("*RST\n");
  EXPECT_EQ(s.resets, 1);
  s.run("*WAI\n");
  EXPECT_TRUE(s.ctx.isWait);
  EXPECT_THAT(s.queued(), IsEmpty());
}

}  // namespace
}  // namespace test_scpi_status

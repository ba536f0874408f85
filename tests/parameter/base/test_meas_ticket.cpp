#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "measure/mtd_result.h"
#include "parameter/base/meas_ticket.h"

namespace test_meas_ticket {
namespace {

// Stands in for the engine queue's sender: each send gets the next number, and what was sent is noted.
uint32_t g_next = 0;
std::vector<MEAS::STATE> g_sent;
uint32_t send_numbered(MEAS::STATE state) {
  g_sent.push_back(state);
  return g_next++;
}

// A result as an engine publishes it: the last request it had taken (stamp), whether it had stopped with
// it, whether it is whole.
mtd_info_t result(uint32_t stamp, bool ended = true, bool whole = true) {
  mtd_info_t i{};
  i.set.sweep.points = 1001;
  i.status.pt_idx = whole ? 1001 : 500;
  i.status.ended = ended;
  i.status.req_seq = stamp;
  return i;
}

class MeasTicket : public ::testing::Test {
 protected:
  void SetUp() override {
    meas_ticket::objects_built();
    g_next = 100;
    g_sent.clear();
  }
  void TearDown() override { meas_ticket::objects_built(); }
  static void single() { meas_ticket::send(true, &send_numbered, MEAS::SINGLE); }
  static void continuous() { meas_ticket::send(false, &send_numbered, MEAS::CONTINUE); }
};

TEST(MeasTicketValue, ATicketIsTakenByItsOwnAndLaterStampsAcrossTheWrap) {
  const struct {
    uint32_t number, stamp;
    bool taken;
  } cases[] = {
      {100, 99, false}, {100, 100, true}, {100, 101, true},
      {0xfffffffe, 1, true}, {2, 0xfffffffe, false},  // the numbers wrap
      {0, 7, true},  // no request sent: nothing to wait for
  };
  for (const auto& c : cases) EXPECT_EQ(meas_ticket(c.number).taken(c.stamp), c.taken) << c.number << " " << c.stamp;
  // Ended by a result only when the engine stopped with it whole.
  EXPECT_TRUE(meas_ticket(5).ended_by(result(5)));
  EXPECT_FALSE(meas_ticket(5).ended_by(result(5, false)));
  EXPECT_FALSE(meas_ticket(5).ended_by(result(5, true, false)));
}

// A result published before the engine took the start (its stamp is an earlier request's) is the end of
// an earlier measurement: it ends nothing, however whole, and the single stays awaited.
TEST_F(MeasTicket, AResultStampedBeforeTheStartEndsNothing) {
  single();  // request 100
  const meas_ticket::wait_t w = meas_ticket::awaited();
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(meas_ticket::ends(result(99)));
  meas_ticket::fetched(result(99));
  EXPECT_FALSE(meas_ticket::over(w)) << "the sweep from before the start was taken for the one asked";
  meas_ticket::fetched(result(100, false));  // the single's own sweep, not ended yet
  EXPECT_FALSE(meas_ticket::over(w));
  EXPECT_TRUE(meas_ticket::ends(result(100)));
  meas_ticket::fetched(result(100));
  EXPECT_TRUE(meas_ticket::over(w));
  EXPECT_EQ(meas_ticket::awaited(), 0u);
}

// A single asked again before the first ended: an engine that took request n but not yet n+1 when it
// publishes stopped with the first single, which is no longer the one asked for; a waiter of the first
// waits for the second.
TEST_F(MeasTicket, AnEngineThatTookTheFirstRequestButNotTheNextEndsNothing) {
  single();  // 100
  const meas_ticket::wait_t w = meas_ticket::awaited();
  single();  // 101
  EXPECT_EQ(meas_ticket::awaited(), w) << "the waiter of the first single does not wait for the second";
  meas_ticket::fetched(result(100));
  EXPECT_FALSE(meas_ticket::over(w));
  meas_ticket::fetched(result(101));
  EXPECT_TRUE(meas_ticket::over(w));
  // The next single is a new wait.
  single();
  EXPECT_NE(meas_ticket::awaited(), 0u);
  EXPECT_NE(meas_ticket::awaited(), w);
}

// A start sent to objects whose engine's queue is then emptied (a window about to open) is sent again
// under a new number, which the new engine's result must reach; objects that went send nothing again.
TEST_F(MeasTicket, AStartHeldThenSentAgainIsWaitedForUnderItsNewNumber) {
  single();  // 100, emptied with the queue
  const meas_ticket::wait_t w = meas_ticket::awaited();
  meas_ticket::send_again();  // 101
  ASSERT_EQ(g_sent, (std::vector<MEAS::STATE>{MEAS::SINGLE, MEAS::SINGLE}));
  EXPECT_EQ(meas_ticket::in_force().number(), 101u);
  meas_ticket::fetched(result(100));
  EXPECT_FALSE(meas_ticket::over(w)) << "the old number ended the start sent again";
  meas_ticket::fetched(result(101));
  EXPECT_TRUE(meas_ticket::over(w));

  continuous();  // 102
  meas_ticket::objects_gone();
  meas_ticket::send_again();
  EXPECT_EQ(g_sent.size(), 3u) << "a start of objects that went was sent again";
}

// New objects measure continuously, and a continuous start leaves nothing awaited: a waiter is let go.
TEST_F(MeasTicket, NewObjectsOrAContinuousStartEndTheWait) {
  for (const bool rebuilt : {false, true}) {
    single();
    const meas_ticket::wait_t w = meas_ticket::awaited();
    if (rebuilt)
      meas_ticket::objects_built();
    else
      continuous();
    EXPECT_TRUE(meas_ticket::over(w)) << (rebuilt ? "rebuilt" : "continuous");
    EXPECT_EQ(meas_ticket::awaited(), 0u);
    // Nothing awaited: a result fetched changes nothing.
    meas_ticket::fetched(result(g_next - 1));
    EXPECT_EQ(meas_ticket::awaited(), 0u);
  }
}

// A measurement asked anew (a READ) while a single is held or running begins that single again: sent
// under a new number and awaited until a result stamped with it ends it. Measuring continuously, or with
// nothing sent to new objects, nothing is sent.
TEST_F(MeasTicket, ASingleAskedAnewIsSentAgainAndAwaitedUnderItsNewNumber) {
  single();  // 100
  meas_ticket::fetched(result(100));
  ASSERT_EQ(meas_ticket::awaited(), 0u) << "the single is held";
  EXPECT_TRUE(meas_ticket::send_single_anew());  // 101
  const meas_ticket::wait_t w = meas_ticket::awaited();
  EXPECT_NE(w, 0u);
  meas_ticket::fetched(result(100));
  EXPECT_FALSE(meas_ticket::over(w)) << "the held single ended the one asked anew";
  EXPECT_TRUE(meas_ticket::send_single_anew()) << "asked again while it runs";  // 102
  EXPECT_EQ(meas_ticket::awaited(), w) << "a waiter of the running single waits for the one begun anew";
  meas_ticket::fetched(result(101));
  EXPECT_FALSE(meas_ticket::over(w));
  meas_ticket::fetched(result(102));
  EXPECT_TRUE(meas_ticket::over(w));
  EXPECT_EQ(g_sent, (std::vector<MEAS::STATE>{MEAS::SINGLE, MEAS::SINGLE, MEAS::SINGLE}));

  continuous();
  EXPECT_FALSE(meas_ticket::send_single_anew());
  single();
  meas_ticket::objects_built();
  EXPECT_FALSE(meas_ticket::send_single_anew());
  EXPECT_EQ(g_sent.size(), 5u) << "a single was sent anew while measuring continuously or to new objects";
  EXPECT_EQ(meas_ticket::awaited(), 0u);
}

}  // namespace
}  // namespace test_meas_ticket

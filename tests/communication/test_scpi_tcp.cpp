// The TCP transport: the messages of one read, large replies, and clients that misbehave.
#include "tests/communication/server_fixture.h"

#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "tests/emulated.h"

#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace test_scpi_tcp {
namespace {

using namespace srv_test;

class TcpTransport : public ::testing::Test {
 protected:
  void SetUp() override {
    start_instrument();
    ASSERT_TRUE(c.connected());
    ASSERT_EQ(c.query("SYST:ERR\n", 300), "");
  }
  client c;
};

const std::string kBlockHeader = "#7" + std::to_string(kBlockSize);

TEST(ScpiMessageEnd, LineFeedsInsideStringsAndBlocksDoNotEndAMessage) {
  struct row_t {
    std::string text;
    size_t end;
  } rows[] = {
      {"*IDN?\n*OPC?\n", 6},
      {"*IDN?", 5},
      {"\n", 1},
      {"*IDN?\r\n*OPC?", 7},
      {"MMEM:NAME \"a\nb\"\n*OPC?\n", 16},
      {"MMEM:NAME 'it''s\n'\nX\n", 19},
      {"MMEM:NAME \"no end\nX\n", 18},  // no closing quote: not a string
      {"S \"a\xff\n\"\nX\n", 6},  // a byte above 127 before the closing quote: not a string either
      {"TRAC #15a\nbc\nX\n", 15},
      {"TRAC #213\n\n\n\n\n\n\n\n\n\n\n\n\n\nX\n", 23},
      {"TRAC #19ab\n", 11},  // the block runs past the read: all of it
      {"*ESE #H20\n*ESE?\n", 10},  // a hexadecimal number is no block
      {"TRAC #x\nY\n", 8},
  };
  for (const row_t& r : rows) EXPECT_EQ(scpi_msg_end(r.text.data(), r.text.size()), r.end) << r.text;
}

TEST_F(TcpTransport, EachLineOfAReadRunsAsItsOwnMessage) {
  // A common command after a SYSTem line in the same read gets its own table.
  EXPECT_EQ(c.query("SYST:TEST:ECHO? 5\n*OPC?\n"), "5\r\n1\r\n");
  // Ten settings sent at once with a query behind them: every one runs, the query is answered.
  std::string burst;
  for (int i = 0; i < 10; ++i) burst += (i % 2 ? "SYST:ERR\n" : "*ESE " + std::to_string(i * 2) + "\n");
  EXPECT_EQ(c.query(burst + "*ESE?\n"), "16\r\n");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
  // The trailing piece without a line feed runs as well.
  EXPECT_EQ(c.query("*ESE 4\n*ESE?"), "4\r\n");
  EXPECT_EQ(c.query("*ESE 0\n", 300), "");
}

TEST_F(TcpTransport, ArmedFileContentArrivesWholeInOneMessage) {
  const std::string content = "freq,level\n1e6,-1.5\n2e6,-1.75\n#11x\n'\n";
  for (bool one_read : {false, true}) {
    testing::internal::CaptureStderr();
    if (one_read) {
      EXPECT_EQ(c.query("SYST:TEST:ARM\n" + content, 500), "");
    } else {
      EXPECT_EQ(c.query("SYST:TEST:ARM\n", 300), "");
      EXPECT_EQ(c.query(content, 500), "");
    }
    EXPECT_EQ(c.query("SYST:TEST:ECHO? 3\n"), "3\r\n");
    std::string err = testing::internal::GetCapturedStderr();
    // The size handed on counts the text's terminating NUL.
    EXPECT_NE(err.find("set system config:" + content + ", " + std::to_string(content.size() + 1)), std::string::npos)
        << err;
  }
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

TEST_F(TcpTransport, ALineFeedIsAddedWhenMissingAndALineKeepsItsSemicolons) {
  struct row_t {
    const char* text;
    const char* reply;
  };
  const row_t rows[] = {
      {"*OPC?", "1\r\n"},
      {"*OPC?\n", "1\r\n"},
      {"*OPC?\r", "1\r\n"},  // a carriage return ends it too
      {"*OPC?;*OPC?\n", "1;1\r\n"},
      {"SYST:TEST:ECHO? 5;*OPC?\n", "5;1\r\n"},
      {"SYST:TEST:ECHO? 5\nSYST:TEST:ECHO? 6\n", "5\r\n6\r\n"},
      {"SYST:TEST:ECHO? 5\nSYST:TEST:ECHO? 6", "5\r\n6\r\n"},
  };
  for (const row_t& r : rows) EXPECT_EQ(c.query(r.text, 500), r.reply) << r.text;
}

TEST_F(TcpTransport, AReadStartingWithNulPostsNothing) {
  EXPECT_TRUE(c.send(std::string("\0*OPC?\n", 7)));
  EXPECT_EQ(c.receive(500), "");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

TEST_F(TcpTransport, FourMegabyteReplyArrivesWhole) {
  ASSERT_TRUE(c.send("SYST:TEST:BLOC?\n"));
  std::string reply = c.receive_exactly(kBlockHeader.size() + kBlockSize + 2);
  ASSERT_EQ(reply.size(), kBlockHeader.size() + kBlockSize + 2);
  EXPECT_TRUE(reply == block_answer());
  EXPECT_EQ(c.query("*OPC?\n"), "1\r\n");
}

TEST_F(TcpTransport, GarbageIsAnErrorAndServingGoesOn) {
  std::mt19937 rng(7);
  for (int round = 0; round < 5; ++round) {
    std::string junk(200, '\0');
    for (char& ch : junk) ch = static_cast<char>(1 + rng() % 255);
    junk += '\n';
    c.query(junk, 300);
  }
  std::string err = c.query("SYST:ERR?\n");
  EXPECT_NE(err.rfind("0,", 0), 0u) << err;
  EXPECT_EQ(c.query("*OPC?\n"), "1\r\n");
}

TEST_F(TcpTransport, ClientsThatStopReadingOrLeaveMidReplyDoNotStopTheOthers) {
  client never_reads;
  ASSERT_TRUE(never_reads.send("SYST:TEST:BLOC?\n"));
  client leaves;
  ASSERT_TRUE(leaves.send("SYST:TEST:BLOC?\n"));
  EXPECT_FALSE(leaves.receive_exactly(1000, test_wait::ms(3000)).empty());
  leaves.close();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.query("SYST:TEST:ECHO? " + std::to_string(i) + "\n"), std::to_string(i) + "\r\n");
}

// A client that hangs up while its READ waits for the engine frees the transport's one thread at once: the
// next client is served while the engine still holds the measurement, and the answer is dropped (never
// run, no error); the lines the client sent after the READ in the same read are not run.
TEST_F(TcpTransport, AClientLeavingWhileItsReadWaitsFreesTheNextAtOnce) {
  scpi_server::set_stall_bound_ms(test_wait::ms(120000));  // nothing gives the READ up meanwhile
  struct restore_scope {
    ~restore_scope() {
      hold_engine(false);
      scpi_server::set_stall_bound_ms(0);
    }
  } restore;
  hold_engine(true);
  const int answers = read_answers();
  ASSERT_EQ(c.query("*ESE 0\n", 300), "");
  {
    client gone;
    ASSERT_TRUE(gone.send("READ:TEST?\n*ESE 4\n"));
    ASSERT_TRUE(test_wait::until([] { return tasks_queued() == 1; }, 5000));
  }
  EXPECT_EQ(c.query("SYST:TEST:ECHO? 9\n"), "9\r\n");
  EXPECT_TRUE(test_wait::until([] { return tasks_queued() == 0; }, 5000));
  hold_engine(false);
  EXPECT_TRUE(test_wait::until(engine_idle, 5000));
  EXPECT_EQ(read_answers(), answers);
  EXPECT_EQ(c.query("*ESE?\n"), "0\r\n");
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

long resident_kb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST_F(TcpTransport, SixtyFourClientsAtOnceEachGetTheirOwnAnswerAndMemoryReturns) {
  constexpr int kClients = 64;
  long before = resident_kb();
  std::vector<std::thread> threads;
  std::vector<std::string> replies(kClients);
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([i, &replies] {
      client mine;
      replies[i] = mine.query("SYST:TEST:ECHO? " + std::to_string(i) + "\n", test_wait::ms(60000));
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(replies[i], std::to_string(i) + "\r\n");
  // The sessions end on the I/O thread once their sockets close: wait for the memory to come back.
  long after = resident_kb();
  (void)test_wait::until([&] { return (after = resident_kb()) - before < 16 * 1024; }, 5000, 50);
  // 64 receive buffers of 20 MiB would be 1.3 GB; what stays must be far below one of them.
  // Under an emulator the resident size includes its translation buffers; under ThreadSanitizer, the shadow
  // of the memory the 64 client threads touched and the blocks its own allocator keeps back, which come
  // to about the bound: neither says anything of the sessions' buffers.
#if defined(__SANITIZE_THREAD__)
  constexpr bool resident_tells = false;
#else
  constexpr bool resident_tells = true;
#endif
  if (resident_tells && !krax_test_emulated()) {
    EXPECT_LT(after - before, 16 * 1024) << before << " kB before, " << after << " kB after";
  }
}

}  // namespace
}  // namespace test_scpi_tcp

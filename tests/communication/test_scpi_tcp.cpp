// The TCP transport: the messages of one read, large replies, and clients that misbehave.
#include "tests/communication/server_fixture.h"

#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "communication/tcp/tcp_server.h"
#include "tests/emulated.h"

#include <algorithm>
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

// Whether file content is awaited (from any client).
bool armed() { return scpi_server::pInstance && scpi_server::pInstance->wfile_flag.load() != WF_None; }
bool disarmed() { return !armed(); }
// The content message that follows an arming command has run: at least two messages since ran (the arming
// one and the content; an arming only ever ends with its content or its client's departure) and nothing
// armed any more.
bool content_ran(uint64_t ran) { return scpi_status_count() >= ran + 2 && disarmed(); }
// How the configuration handler logs the content it was given, and the size it was given (the text's
// bytes and its terminating NUL).
std::string config_taken(const std::string& text) {
  return "set system config:" + text + ", " + std::to_string(text.size() + 1) + "\r\n";
}
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
// Content of whole lines of settings, about size bytes: a line that ran as a command would be noted.
std::string note_lines(size_t size) {
  std::string text;
  for (int i = 1000; text.size() < size; ++i) text += "SYST:TEST:NOTE " + std::to_string(i) + "\n";
  return text;
}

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
    const uint64_t ran = scpi_status_count();
    if (one_read) {
      ASSERT_TRUE(c.send("SYST:TEST:ARM\n" + content));
    } else {
      ASSERT_TRUE(c.send("SYST:TEST:ARM\n"));
      ASSERT_TRUE(test_wait::until(armed, 5000));
      ASSERT_TRUE(c.send(content));
    }
    EXPECT_TRUE(test_wait::until([ran] { return content_ran(ran); }, 5000));
    // Nothing answered the content: the next answer on the connection is the query's.
    EXPECT_EQ(c.query("SYST:TEST:ECHO? 3\n"), "3\r\n");
    std::string err = testing::internal::GetCapturedStderr();
    // The size handed on counts the text's terminating NUL.
    EXPECT_NE(err.find(config_taken(content)), std::string::npos) << err;
  }
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// An upload is everything its client sends after the arming command until it pauses, over as many reads as
// that takes: one message, whole, none of it run as a command, while other clients are answered. A command
// the client sends after the pause is a command again.
TEST_F(TcpTransport, AnUploadIsTakenWholeHoweverManyReadsItTakes) {
  // The pause that ends an upload, stretched as the test's waits are: a loaded machine's gaps between the
  // pieces below stay shorter than it.
  TcpSession::set_content_quiet_ms(test_wait::ms(TcpSession::kContentQuietMs));
  struct restore_scope {
    ~restore_scope() { TcpSession::set_content_quiet_ms(0); }
  } restore;
  struct row_t {
    const char* what;
    size_t size;
    int pieces;  // sent 50 ms apart, the first with the arming command
  } rows[] = {
      {"1 KB in one write", 1000, 1},
      {"400 KB in one write", 400000, 1},
      {"8 KB in pieces 50 ms apart", 8000, 4},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    clear_notes();
    const std::string content = note_lines(r.size);
    client uploader;
    testing::internal::CaptureStderr();
    const uint64_t ran = scpi_status_count();
    const size_t piece = content.size() / r.pieces + 1;
    for (int i = 0; i < r.pieces; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ASSERT_TRUE(uploader.send((i == 0 ? "SYST:TEST:ARM\n" : "") + content.substr(i * piece, piece)));
      // Another client is served while the upload goes on.
      EXPECT_EQ(c.query("SYST:TEST:ECHO? " + std::to_string(i) + "\n"), std::to_string(i) + "\r\n");
    }
    EXPECT_TRUE(test_wait::until([ran] { return content_ran(ran); }, 10000));
    EXPECT_EQ(uploader.query("SYST:TEST:ECHO? 7\n"), "7\r\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "set system config:"), 1u);
    EXPECT_NE(err.find(config_taken(content)), std::string::npos) << err.substr(0, 300);
    EXPECT_EQ(err.find("unkown scpi cmd"), std::string::npos);
    EXPECT_TRUE(notes().empty()) << notes().size() << " lines of the upload ran as commands";
    EXPECT_EQ(uploader.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
  }
}

// An upload larger than the read buffer is refused whole: -200, none of it taken and none of it run; the
// client's next command after its pause runs. One whose client resets half-way takes nothing and leaves
// nothing armed.
TEST_F(TcpTransport, AnUploadTooLargeOrCutOffByAResetTakesNothing) {
  clear_notes();
  {
    const std::string content = note_lines(TcpSession::kDataSize + (1 << 20));
    client uploader;
    testing::internal::CaptureStderr();
    const uint64_t ran = scpi_status_count();
    ASSERT_TRUE(uploader.send("SYST:TEST:ARM\n" + content));
    EXPECT_EQ(c.query("SYST:TEST:ECHO? 1\n"), "1\r\n");
    EXPECT_TRUE(test_wait::until([ran] { return content_ran(ran); }, 10000));
    EXPECT_EQ(uploader.query("SYST:ERR?\n"), "-200,\"Execution error\"\r\n");
    EXPECT_EQ(uploader.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("set system config:"), std::string::npos);
    EXPECT_TRUE(notes().empty()) << notes().size() << " lines of the upload ran as commands";
  }
  {
    // A pause longer than the test: only the reset can end this upload.
    TcpSession::set_content_quiet_ms(test_wait::ms(60000));
    struct restore_scope {
      ~restore_scope() { TcpSession::set_content_quiet_ms(0); }
    } restore;
    const std::string content = note_lines(200000);
    testing::internal::CaptureStderr();
    {
      client uploader;
      ASSERT_TRUE(uploader.send("SYST:TEST:ARM\n" + content.substr(0, content.size() / 2)));
      ASSERT_TRUE(test_wait::until(armed, 5000));
      uploader.reset();
    }
    EXPECT_TRUE(test_wait::until(disarmed, 5000));
    EXPECT_EQ(c.query("SYST:TEST:ECHO? 2\n"), "2\r\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("set system config:"), std::string::npos);
    EXPECT_TRUE(notes().empty());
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

// Whatever a client does once it has sent its lines, every complete line runs, in order, and a client that
// still reads gets every answer: one that closes at once has sent all it meant to run, one that ends only
// its sending side (nc -N, a shell script) reads the answers, a deferred one too, before the server ends
// the connection.
TEST_F(TcpTransport, EveryLineRunsAndEveryAnswerComesWhateverTheClientDoesAfterSending) {
  enum class ends { close, half_close };
  struct row_t {
    const char* what;
    std::string text;
    ends how;
    bool deferred;           // a READ waits for the engine, held until the client has ended its side
    std::vector<int> notes;  // what ran, in order
    std::string answers;     // what a client that still reads gets ("R": the READ's answer)
  } rows[] = {
      {"settings then close", "SYST:TEST:NOTE 1\nSYST:TEST:NOTE 2\nSYST:TEST:NOTE 3\n", ends::close, false,
       {1, 2, 3}, ""},
      {"a READ and settings then close", "READ:TEST?\nSYST:TEST:NOTE 1\nSYST:TEST:NOTE 2\n", ends::close, true,
       {1, 2}, ""},
      {"queries then half-close", "SYST:TEST:ECHO? 1\nSYST:TEST:NOTE 4\nSYST:TEST:ECHO? 2\n", ends::half_close,
       false, {4}, "1\r\n2\r\n"},
      {"a deferred answer then half-close", "SYST:TEST:NOTE 5\nREAD:TEST?\nSYST:TEST:NOTE 6\n", ends::half_close,
       true, {5, 6}, "R\r\n"},
      {"a trailing piece then half-close", "SYST:TEST:NOTE 7\nSYST:TEST:ECHO? 8", ends::half_close, false, {7},
       "8\r\n"},
  };
  struct restore_scope {
    ~restore_scope() { hold_engine(false); }
  } restore;
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    clear_notes();
    std::string answers = r.answers;
    const size_t at = answers.find('R');
    if (at != std::string::npos) answers.replace(at, 1, std::to_string(read_answers()));
    hold_engine(r.deferred);
    client one;
    ASSERT_TRUE(one.send(r.text));
    if (r.how == ends::close) {
      one.close();
    } else {
      one.shut_sending();
    }
    if (r.deferred) {
      ASSERT_TRUE(test_wait::until([] { return tasks_queued() == 1; }, 5000));
      hold_engine(false);
    }
    if (r.how == ends::half_close) {
      EXPECT_EQ(one.receive_to_end(), answers);
    }
    EXPECT_TRUE(wait_notes(r.notes.size(), test_wait::ms(5000)));
    EXPECT_EQ(notes(), r.notes);
  }
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// Twenty clients each send two settings and close at once, all together: every setting runs, each client's
// in the order it sent them.
TEST_F(TcpTransport, ABurstOfClientsThatSendAndCloseLosesNothing) {
  constexpr int kClients = 20;
  clear_notes();
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([i] {
      client one;
      one.send("SYST:TEST:NOTE " + std::to_string(2 * i) + "\nSYST:TEST:NOTE " + std::to_string(2 * i + 1) + "\n");
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(wait_notes(2 * kClients, test_wait::ms(10000))) << notes().size();
  const std::vector<int> ran = notes();
  for (int i = 0; i < kClients; ++i) {
    const auto first = std::find(ran.begin(), ran.end(), 2 * i);
    const auto second = std::find(ran.begin(), ran.end(), 2 * i + 1);
    EXPECT_TRUE(first != ran.end() && second != ran.end() && first < second) << "client " << i;
  }
}

// File content comes only from the client whose command armed it. Another client's message meanwhile is a
// command of its own; content that came with its arming command is taken; a client that leaves before its
// content came leaves nothing armed, so the next client's query is answered, not taken as a file.
TEST_F(TcpTransport, ContentIsTakenOnlyFromTheClientThatArmedIt) {
  const std::string content = "freq,level\n1e6,-1.5\n";

  // Armed, then another client asks before the content comes.
  testing::internal::CaptureStderr();
  {
    client uploader;
    const uint64_t ran = scpi_status_count();
    ASSERT_TRUE(uploader.send("SYST:TEST:ARM\n"));
    ASSERT_TRUE(test_wait::until(armed, 5000));
    EXPECT_EQ(c.query("SYST:TEST:ECHO? 4\n"), "4\r\n");
    ASSERT_TRUE(uploader.send(content));
    EXPECT_TRUE(test_wait::until([ran] { return content_ran(ran); }, 5000));
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find(config_taken(content)), std::string::npos);

  // Content sent with its arming command, then closed: taken.
  testing::internal::CaptureStderr();
  {
    const uint64_t ran = scpi_status_count();
    {
      client uploader;
      ASSERT_TRUE(uploader.send("SYST:TEST:ARM\n" + content));
    }
    EXPECT_TRUE(test_wait::until([ran] { return content_ran(ran); }, 5000));
  }
  EXPECT_EQ(c.query("SYST:TEST:ECHO? 5\n"), "5\r\n");
  EXPECT_NE(testing::internal::GetCapturedStderr().find(config_taken(content)), std::string::npos);

  // Armed alone, then closed: the next client's query is answered, nothing stays armed.
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    {
      client uploader;
      ASSERT_TRUE(uploader.send("SYST:TEST:ARM\n"));
      ASSERT_TRUE(test_wait::until(armed, 5000));
      if (reset) uploader.reset();
    }
    client next;
    EXPECT_EQ(next.query("SYST:TEST:ECHO? 6\n"), "6\r\n");
    EXPECT_TRUE(test_wait::until(disarmed, 5000));
  }
  EXPECT_EQ(c.query("SYST:ERR?\n"), "0,\"No error\"\r\n");
}

// A client whose connection is reset while its READ waits for the engine frees the transport's one thread
// at once: the next client is served while the engine still holds the measurement, and the answer is
// dropped (never run, no error, no measurement asked for it); the lines the client sent after the READ in
// the same read still run, for nobody: a READ among them keeps no answer and asks nothing of the engine, so
// the next client is not held by it either.
TEST_F(TcpTransport, AClientLeavingWhileItsReadWaitsFreesTheNextAtOnce) {
  scpi_server::set_stall_bound_ms(test_wait::ms(120000));  // nothing gives the READ up meanwhile
  struct restore_scope {
    ~restore_scope() {
      hold_engine(false);
      scpi_server::set_stall_bound_ms(0);
    }
  } restore;
  hold_engine(true);
  clear_notes();
  take_restarts();
  const int answers = read_answers();
  {
    client gone;
    ASSERT_TRUE(gone.send("READ:TEST?\nREAD:TEST?\nSYST:TEST:NOTE 9\n"));
    ASSERT_TRUE(test_wait::until([] { return tasks_queued() == 1; }, 5000));
    gone.reset();
  }
  EXPECT_EQ(c.query("SYST:TEST:ECHO? 9\n"), "9\r\n");
  EXPECT_TRUE(test_wait::until([] { return tasks_queued() == 0; }, 5000));
  EXPECT_TRUE(wait_notes(1, test_wait::ms(5000)));
  EXPECT_EQ(notes(), std::vector<int>{9});
  hold_engine(false);
  EXPECT_TRUE(test_wait::until(engine_idle, 5000));
  EXPECT_EQ(take_restarts(), 1) << "a restart asked for a READ of the client gone";
  EXPECT_EQ(read_answers(), answers);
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
#if defined(KRAX_SANITIZED_THREAD)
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

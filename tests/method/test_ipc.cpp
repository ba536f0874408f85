#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "method/ipc.h"
#include "platform/platform.h"
#include "tests/wait_until.h"

namespace test_ipc {
namespace {

// ---- queues -----------------------------------------------------------------------------------------

struct qmsg_t {
  long type;
  char data[4088];
};

class Queue : public testing::Test {
 protected:
  // Keys only name queues inside this process; any value will do.
  static constexpr int kKey = 0x1ffffff1;
  void SetUp() override { fd_ = ipc_msg_get(kKey); }
  void TearDown() override { ipc_msg_del(fd_); }
  ipc_msg_fd_t fd_ = -1;
};

TEST_F(Queue, SameKeySameQueuePrivateToThisProcess) {
  ASSERT_GE(fd_, 0);
  EXPECT_EQ(ipc_msg_get(kKey), fd_);
  ipc_msg_fd_t other = ipc_msg_get(11);
  ASSERT_GE(other, 0);
  EXPECT_NE(other, fd_);

  struct msqid_ds ds {};
  ASSERT_EQ(msgctl(fd_, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.msg_perm.mode & 0777, 0600);
  EXPECT_EQ(ds.msg_perm.__key, IPC_PRIVATE);  // no other process can find it by a key
  int by_key = msgget(kKey, 0);
  EXPECT_NE(by_key, fd_);

  // After removal the key gives a fresh queue.
  EXPECT_EQ(ipc_msg_del(other), 0);
  EXPECT_EQ(msgctl(other, IPC_STAT, &ds), -1);
  ipc_msg_fd_t again = ipc_msg_get(11);
  ASSERT_GE(again, 0);
  EXPECT_EQ(msgctl(again, IPC_STAT, &ds), 0);
  EXPECT_EQ(ipc_msg_del(again), 0);
}

TEST_F(Queue, SendReceiveAndCount) {
  qmsg_t out{};
  out.type = 4;
  std::memcpy(out.data, "settings", 8);
  qmsg_t other{};
  other.type = 17;
  ASSERT_EQ(ipc_msg_snd(fd_, &other, 2, 4), 0);
  ASSERT_EQ(ipc_msg_snd(fd_, &out, 8, 4), 0);
  EXPECT_EQ(ipc_msg_num(fd_), 2);

  qmsg_t in{};
  EXPECT_EQ(ipc_msg_rcv(fd_, &in, sizeof in.data, 4, 2), 8);  // by type, past the older one
  EXPECT_EQ(in.type, 4);
  EXPECT_EQ(std::memcmp(in.data, "settings", 8), 0);
  EXPECT_EQ(ipc_msg_rcv(fd_, &in, sizeof in.data, 0, 2), 2);
  EXPECT_EQ(in.type, 17);
  EXPECT_EQ(ipc_msg_num(fd_), 0);

  // Polling an empty queue comes back at once.
  EXPECT_EQ(ipc_msg_rcv(fd_, &in, sizeof in.data, 0, 2), -1);
  EXPECT_EQ(ipc_msg_num(-1), -1);
  EXPECT_EQ(ipc_msg_snd(-1, &out, 8, 2), -1);
}

TEST_F(Queue, WaitingSendBlocksUntilAReaderMakesRoom) {
  qmsg_t m{};
  m.type = 1;
  int queued = 0;
  while (ipc_msg_snd(fd_, &m, sizeof m.data, 2) == 0) ++queued;  // fill without waiting
  ASSERT_GT(queued, 0);
  EXPECT_EQ(ipc_msg_snd(fd_, &m, sizeof m.data, 2), -1);

  std::atomic<int> result{1};
  std::thread sender([&] { result = ipc_msg_snd(fd_, &m, sizeof m.data, 4); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(result.load(), 1) << "a waiting send returned while the queue was full";

  qmsg_t in{};
  ASSERT_EQ(ipc_msg_rcv(fd_, &in, sizeof in.data, 0, 2), static_cast<int>(sizeof in.data));
  sender.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(ipc_msg_num(fd_), queued);
}

// A receiver that waits for the next send: a send to any queue ends the wait at once, a failed send does
// not, and a count read before the send makes a wait begun after it return at once.
TEST_F(Queue, SentWaitEndsWithTheNextSend) {
  qmsg_t m{};
  m.type = 3;
  const uint64_t seen = ipc_msg_sent_count();
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    ipc_msg_sent_wait(seen, 60000);
    woke = true;
  });
  EXPECT_EQ(ipc_msg_snd(-1, &m, 4, 2), -1);
  ASSERT_EQ(ipc_msg_snd(fd_, &m, 4, 4), 0);
  EXPECT_TRUE(test_wait::until([&] { return woke.load(); }, 30000)) << "the send did not wake the waiter";
  waiter.join();
  EXPECT_NE(ipc_msg_sent_count(), seen);
  ipc_msg_sent_wait(seen, 60000);  // already sent: returns at once
  qmsg_t in{};
  EXPECT_EQ(ipc_msg_rcv(fd_, &in, sizeof in.data, 0, 2), 4);
}

// ---- ticks ------------------------------------------------------------------------------------------

TEST(TickDeathTest, FirstCallIsZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(tick_get_ms() <= 1 ? 0 : 1), testing::ExitedWithCode(0), "");
}

uint64_t monotonic_ms() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

TEST(Tick, FollowsTheMonotonicClockThroughAClockChange) {
  // The clock stand-in takes the change; the tick must not care what the wall clock says.
  int set_calls = 0;
  plat::set_clock_setter([&set_calls](const struct tm&) {
    ++set_calls;
    return 0;
  });
  // Monotonic readings taken outside the tick readings bound the tick's elapsed time from above.
  uint64_t mono_start = monotonic_ms();
  uint64_t start = tick_get_ms();
  time_t next_year = time(nullptr) + 365 * 86400;
  struct tm local {};
  localtime_r(&next_year, &local);
  EXPECT_EQ(plat::clock_set(local), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  uint64_t elapsed = tick_elaps_ms(start);
  uint64_t mono_elapsed = monotonic_ms() - mono_start;
  plat::set_clock_setter({});

  EXPECT_EQ(set_calls, 1);
  EXPECT_GE(elapsed, 99u);
  EXPECT_LE(elapsed, mono_elapsed + 1);  // + 1 for rounding to whole milliseconds
}

uint64_t g_fake_ms = 0;
uint64_t fake_tick() { return g_fake_ms; }

TEST(Tick, AReplacedSourceDrivesTheTickUntilItIsRestored) {
  g_fake_ms = 5000;
  tick_set_source(fake_tick);
  uint64_t start = tick_get_ms();
  g_fake_ms += 200;
  EXPECT_EQ(start, 5000u);
  EXPECT_EQ(tick_elaps_ms(start), 200u);
  tick_set_source(nullptr);
  g_fake_ms = 1000000000000ull;
  EXPECT_LT(tick_get_ms(), g_fake_ms) << "back on the monotonic clock";
}

TEST(Tick, DebugAidsReportElapsedTime) {
  tick_elaps_pt0();
  testing::internal::CaptureStderr();
  tick_elaps_pt1(1000000);  // not reached yet: silent
  tick_elaps_pt1(0);        // always prints
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[DBG][f: tick_elaps_pt1(),l:"), std::string::npos) << err;
  EXPECT_NE(err.find("eplased ms: "), std::string::npos) << err;
  EXPECT_EQ(err.find("time stamp"), err.rfind("time stamp")) << "printed more than once: " << err;
  EXPECT_EQ(std::strncmp(get_time_stamp(), "time stamp: ", 12), 0);
}

// ---- formatting -------------------------------------------------------------------------------------

char* fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
char* fmt(const char* f, ...) {
  va_list args;
  va_start(args, f);
  char* text = get_text_vfmt(f, args);
  va_end(args);
  return text;
}

TEST(TextFmt, ExactLengthWithTerminator) {
  char* text = fmt("%s=%d", "value", 12345);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "value=12345");
  std::free(text);

  const char* empty = "";
  text = fmt(empty, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], '\0');
  std::free(text);

  std::string long_text(5000, 'x');
  text = fmt("%s", long_text.c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::strlen(text), 5000u);
  std::free(text);

  EXPECT_EQ(fmt(nullptr), nullptr);
}

// ---- TCP client -------------------------------------------------------------------------------------

class Sok : public testing::Test {
 protected:
  void SetUp() override {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listen_fd_, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ASSERT_EQ(listen(listen_fd_, 1), 0);
  }
  void TearDown() override {
    if (peer_fd_ >= 0) close(peer_fd_);
    close(listen_fd_);
  }
  int listen_fd_ = -1;
  int peer_fd_ = -1;
  int port_ = 0;
};

TEST_F(Sok, ExchangesBytesAndReportsTimeoutAndClose) {
  ipc::sok client("127.0.0.1", port_);
  ASSERT_GE(client.fd, 0);
  peer_fd_ = accept(listen_fd_, nullptr, nullptr);
  ASSERT_GE(peer_fd_, 0);

  EXPECT_EQ(client.write("*IDN?\n", 6), 6);
  char got[16] = {};
  ASSERT_EQ(recv(peer_fd_, got, sizeof got, 0), 6);
  EXPECT_STREQ(got, "*IDN?\n");

  char buf[9];
  std::memset(buf, 'z', sizeof buf);
  ASSERT_EQ(send(peer_fd_, "abc", 3, 0), 3);
  EXPECT_EQ(client.read(buf, 8, 1000000), 3);
  EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);
  EXPECT_EQ(buf[8], '\0');  // the terminator goes after the n bytes asked for

  testing::internal::CaptureStderr();
  EXPECT_EQ(client.read(buf, 8, 20000), -110);  // nothing comes in 20 ms
  close(peer_fd_);
  peer_fd_ = -1;
  EXPECT_EQ(client.read(buf, 8), -5);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Server reponse Timeout\r\n"), std::string::npos) << err;

  // Writing to a closed peer gives an error, not a SIGPIPE that ends the program.
  int rc = 0;
  for (int i = 0; i < 50 && rc >= 0; ++i) rc = client.write("x", 1);
  EXPECT_EQ(rc, -5);

  client.release();
  EXPECT_EQ(client.fd, -1);
}

TEST_F(Sok, ConnectFailuresGiveMinusEleven) {
  ipc::sok client;
  testing::internal::CaptureStderr();
  EXPECT_EQ(client.connect_to_server("not an address", port_), -11);
  EXPECT_EQ(client.fd, -1);
  close(listen_fd_);  // nobody listens on that port any more
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(client.connect_to_server("127.0.0.1", port_), -11);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[ERR][f: connect_to_server(),l:"), std::string::npos) << err;
  EXPECT_NE(err.find("Connect Server error\r\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace test_ipc

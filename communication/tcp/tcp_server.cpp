// SCPI over TCP: see tcp_server.h.
#include "communication/tcp/tcp_server.h"

#include "communication/scpi_adapter.h"
#include "method/diag.h"

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace asio = boost::asio;
using asio::ip::tcp;

// ---- one connection ----

namespace {
std::atomic<int> g_quiet_ms{TcpSession::kContentQuietMs};
}  // namespace

void TcpSession::set_content_quiet_ms(int ms) { g_quiet_ms = ms > 0 ? ms : kContentQuietMs; }

TcpSession::TcpSession(asio::io_context& ios) : socket(ios), quiet_(ios) {
  client_.id = scpi_client_id_new();
  void* p = mmap(nullptr, kDataSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p != MAP_FAILED) data = static_cast<char*>(p);
}

TcpSession::~TcpSession() {
  // Content its last command armed never comes now (or came only in part): the next client's message is
  // no file.
  scpi_msg_content_disarm(client_.id);
  boost::system::error_code ignored;
  socket.close(ignored);
  if (data) munmap(data, kDataSize);
}

void TcpSession::start() {
  client_.fd = socket.native_handle();
  if (!data) {
    LOG_ERR("err (recv): %s\r\n", std::strerror(ENOMEM));
    return;
  }
  // One byte short of the buffer, so the text always has room for a terminating NUL.
  socket.async_read_some(asio::buffer(data, kDataSize - 1),
                         [self = shared_from_this()](const boost::system::error_code& error, size_t bytes) {
                           self->handle_read(self, error, bytes);
                         });
}

void TcpSession::handle_read(std::shared_ptr<TcpSession> self, const boost::system::error_code& error,
                             size_t bytes) {
  if (error) {
    LOG_ERR("err (recv): %s\r\n", error.message().c_str());
    return;
  }
  handle_scpi(bytes);
}

// A client may send a setting and a query at once and both arrive in one read: each line runs as its
// own message, so each gets the command table of its own first header. Once a line has armed file
// content, the rest of the read begins that content. Every line runs, whatever the client did after
// sending: one that closes at once, or ends only its sending side, has sent all it meant to run. A client
// whose connection is reset while its command waits (this thread serves every connection) ends that wait
// at once; the lines after it still run, unanswered, each waited for until it ran, so that a line that
// arms content is seen to before the next.
bool TcpSession::run_messages(size_t len, size_t& at, std::vector<char*>& replies, std::vector<size_t>& sizes) {
  at = 0;
  for (;;) {
    if (scpi_msg_content_armed(client_.id)) return true;
    if (at >= len) return false;
    const size_t end = at + scpi_msg_end(data + at, len - at);
    long out_len = 0;
    char* reply = scpi_cmd_deal_client(client_, data + at, static_cast<long>(end - at), out_len);
    if (reply && out_len > 0) {
      replies.push_back(reply);
      sizes.push_back(static_cast<size_t>(out_len));
    } else {
      std::free(reply);
    }
    at = end;
  }
}

// The text is the received bytes up to the first NUL; content that a line armed is every byte after that
// line. The next read starts once the replies are out, so a client that stops reading holds at most one
// read's replies here.
void TcpSession::handle_scpi(size_t bytes) {
  const void* nul = std::memchr(data, '\0', bytes);
  size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : bytes;
  auto replies = std::make_shared<std::vector<char*>>();
  std::vector<size_t> sizes;
  size_t at = 0;
  const bool upload = run_messages(len, at, *replies, sizes);
  if (client_.gone) {
    for (char* r : *replies) std::free(r);
    return;  // the session ends with the last hold of it, and its upload with it
  }
  if (upload) {
    content_len_ = bytes - at;
    if (content_len_ > 0) std::memmove(data, data + at, content_len_);
    content_over_ = false;
  }
  auto go_on = [this, upload] {
    if (!upload) {
      start();
      return;
    }
    if (content_len_ > 0) restart_quiet();
    read_content();
  };
  if (replies->empty()) {
    go_on();
    return;
  }
  std::vector<asio::const_buffer> out;
  for (size_t i = 0; i < replies->size(); ++i) out.emplace_back((*replies)[i], sizes[i]);
  asio::async_write(socket, out,
                    [self = shared_from_this(), replies, go_on](const boost::system::error_code& error, size_t) {
                      for (char* r : *replies) std::free(r);
                      self->handle_write(error);
                      if (!error) go_on();
                    });
}

void TcpSession::handle_write(const boost::system::error_code&) {}

// ---- an upload ----

// Reads more of the upload after what it holds; once data is full, the next bytes only show that the
// upload is too large (they are read over its start, which is refused anyway).
void TcpSession::read_content() {
  const bool full = content_over_ || content_len_ >= kDataSize;
  char* into = full ? data : data + content_len_;
  const size_t room = full ? kDataSize : kDataSize - content_len_;
  socket.async_read_some(asio::buffer(into, room),
                         [self = shared_from_this()](const boost::system::error_code& error, size_t bytes) {
                           self->handle_content(error, bytes);
                         });
}

void TcpSession::handle_content(const boost::system::error_code& error, size_t bytes) {
  if (error == asio::error::operation_aborted && quiet_passed_) {
    end_content(false);
    return;
  }
  if (error == asio::error::eof) {
    end_content(true);
    return;
  }
  if (error) {
    // Reset or failed: nothing of the upload is taken; its arming goes with the session.
    LOG_ERR("err (recv): %s\r\n", error.message().c_str());
    quiet_.cancel();
    return;
  }
  if (content_over_ || content_len_ >= kDataSize) {
    content_over_ = true;
  } else {
    content_len_ += bytes;
  }
  // Bytes came: the pause starts again, also when the timer ran out while they were on their way.
  quiet_passed_ = false;
  restart_quiet();
  read_content();
}

void TcpSession::restart_quiet() {
  const unsigned generation = ++quiet_generation_;
  quiet_.expires_after(std::chrono::milliseconds(g_quiet_ms.load()));
  quiet_.async_wait([self = shared_from_this(), generation](const boost::system::error_code& error) {
    self->handle_quiet(error, generation);
  });
}

// The upload paused: the read outstanding is cancelled, and its end (handle_content) hands the upload on.
void TcpSession::handle_quiet(const boost::system::error_code& error, unsigned generation) {
  if (error || generation != quiet_generation_) return;
  quiet_passed_ = true;
  boost::system::error_code ignored;
  socket.cancel(ignored);
}

void TcpSession::end_content(bool ended) {
  ++quiet_generation_;
  quiet_.cancel();
  quiet_passed_ = false;
  if (content_len_ > 0 || content_over_) {
    long out_len = 0;
    char* reply = content_over_
                      ? scpi_cmd_deal_client(client_, nullptr, 0, out_len, SCPI_MSG_CONTENT_REFUSED)
                      : scpi_cmd_deal_client(client_, data, static_cast<long>(content_len_), out_len, SCPI_MSG_CONTENT);
    std::free(reply);
  }
  content_len_ = 0;
  content_over_ = false;
  // A client that ended its sending side sends nothing more: the session ends, and with it an arming
  // that no byte followed.
  if (ended || client_.gone) return;
  start();
}

// ---- the server ----

TcpServer::TcpServer(unsigned short port) {
  tcp_ios = std::make_shared<asio::io_context>();
  auto acceptor = std::make_shared<tcp::acceptor>(*tcp_ios);
  boost::system::error_code error;
  tcp::endpoint endpoint(tcp::v4(), port);
  acceptor->open(endpoint.protocol(), error);
  if (!error) acceptor->set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor->bind(endpoint, error);
  if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    LOG_ERR("err: %s\r\n", error.message().c_str());
    return;
  }
  port_ = acceptor->local_endpoint(error).port();
  tcp_acceptor = acceptor;
  start_accept();
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &TcpServer::pthread_func, this) != 0) LOG_ERR("err: %s\r\n", "no I/O thread");
}

void* TcpServer::pthread_func(void* d) {
  pthread_setname_np(pthread_self(), "pthread_func");
  pthread_detach(pthread_self());
  auto* server = static_cast<TcpServer*>(d);
  try {
    server->tcp_ios->run();
  } catch (const std::exception& e) {
    LOG_ERR("err: %s\r\n", e.what());
  }
  return nullptr;
}

void TcpServer::start_accept() {
  auto session = std::make_shared<TcpSession>(*tcp_ios);
  tcp_acceptor->async_accept(session->get_socket(), [this, session](const boost::system::error_code& error) {
    handle_accept(session, error);
  });
}

void TcpServer::handle_accept(std::shared_ptr<TcpSession> session, const boost::system::error_code& error) {
  if (error) {
    LOG_ERR("err: %s\r\n", error.message().c_str());
    return;
  }
  // Replies are written whole at once; a client waiting for one should not wait for an acknowledgement.
  boost::system::error_code ignored;
  session->get_socket().set_option(tcp::no_delay(true), ignored);
  session->start();
  start_accept();
}

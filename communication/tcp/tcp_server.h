// SCPI over TCP port 5025. Each line of a read is one command message, run in order, and the replies of
// a read go back together on the same connection; a trailing piece without a line feed runs too. All
// connections are served on one I/O thread "pthread_func", one command at a time: a client whose command
// waits for a deferred answer keeps the others waiting too, unless its connection is reset or fails, which
// frees them at once. A client that ends its sending side still gets every answer to what it sent.
//
// File content a client's command armed (an upload) is everything that client sends after the arming
// command, over as many reads as it takes, until it pauses (no byte for kContentQuietMs) or ends its
// sending side: gathered without holding the other connections, then handed on whole as one message. An
// upload larger than the read buffer is refused whole; none of it runs as a command. A reset (or a failed
// connection) before the upload ended takes nothing of it.
#pragma once

#include <boost/asio.hpp>

#include "communication/scpi_adapter.h"

#include <cstddef>
#include <memory>
#include <vector>

class TcpSession : public std::enable_shared_from_this<TcpSession> {
 public:
  static constexpr size_t kDataSize = 20971520;  // a command may carry a whole file; an upload fills it
  // The pause that ends an upload.
  static constexpr int kContentQuietMs = 200;

  explicit TcpSession(boost::asio::io_context& ios);
  ~TcpSession();
  TcpSession(const TcpSession&) = delete;
  TcpSession& operator=(const TcpSession&) = delete;

  void start();
  boost::asio::ip::tcp::socket& get_socket() { return socket; }
  // Tests stretch the pause that ends an upload with their time scale; 0 restores kContentQuietMs.
  static void set_content_quiet_ms(int ms);

 private:
  void handle_read(std::shared_ptr<TcpSession> self, const boost::system::error_code& error, size_t bytes);
  void handle_scpi(size_t bytes);
  // Runs the messages of len received bytes in order; the replies are appended to replies (none once the
  // client is gone). Stops where file content of this client is awaited: true, at its first byte.
  bool run_messages(size_t len, size_t& at, std::vector<char*>& replies, std::vector<size_t>& sizes);
  void handle_write(const boost::system::error_code& error);
  // ---- an upload: its bytes gather at the start of data ----
  void read_content();
  void handle_content(const boost::system::error_code& error, size_t bytes);
  void restart_quiet();
  void handle_quiet(const boost::system::error_code& error, unsigned generation);
  // Hands the upload on (the whole, or its refusal) and goes back to commands, unless its client ended
  // its sending side (ended) or is gone.
  void end_content(bool ended);

  boost::asio::ip::tcp::socket socket;
  scpi_client_t client_;
  // Mapped, not allocated: only the pages a read fills become resident, and they all go back to the
  // system when the connection ends.
  char* data = nullptr;
  boost::asio::steady_timer quiet_;
  unsigned quiet_generation_ = 0;  // the wait of the quiet timer in force
  bool quiet_passed_ = false;      // the pause came: the read outstanding is cancelled
  size_t content_len_ = 0;
  bool content_over_ = false;  // more came than data holds: refused whole
};

class TcpServer {
 public:
  static constexpr unsigned short kScpiPort = 5025;

  // port: the instrument's 5025; tests pass 0 and take the port the system chose from port().
  explicit TcpServer(unsigned short port = kScpiPort);
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  static void* pthread_func(void* d);
  // Whether the port is open for connections.
  bool listening() const { return tcp_acceptor != nullptr; }
  unsigned short port() const { return port_; }

  std::shared_ptr<boost::asio::io_context> tcp_ios;
  std::shared_ptr<boost::asio::ip::tcp::acceptor> tcp_acceptor;

 private:
  void start_accept();
  void handle_accept(std::shared_ptr<TcpSession> session, const boost::system::error_code& error);

  unsigned short port_ = 0;
};

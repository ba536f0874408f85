// SCPI over TCP port 5025: every block of bytes one read returns is one command message; its reply is
// written back on the same connection. All connections are served on one I/O thread "pthread_func".
#pragma once

#include <boost/asio.hpp>

#include <cstddef>
#include <memory>

class TcpSession : public std::enable_shared_from_this<TcpSession> {
 public:
  static constexpr size_t kDataSize = 20971520;  // a command may carry a whole file

  explicit TcpSession(boost::asio::io_context& ios);
  ~TcpSession();
  TcpSession(const TcpSession&) = delete;
  TcpSession& operator=(const TcpSession&) = delete;

  void start();
  boost::asio::ip::tcp::socket& get_socket() { return socket; }

 private:
  void handle_read(std::shared_ptr<TcpSession> self, const boost::system::error_code& error, size_t bytes);
  void handle_scpi(size_t bytes);
  void handle_write(const boost::system::error_code& error);

  boost::asio::ip::tcp::socket socket;
  // Mapped, not allocated: only the pages a read fills become resident, and they all go back to the
  // system when the connection ends.
  char* data = nullptr;
  char* cmd_buf = nullptr;
};

class TcpServer {
 public:
  TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  static void* pthread_func(void* d);
  // Whether the port is open for connections.
  bool listening() const { return tcp_acceptor != nullptr; }

  std::shared_ptr<boost::asio::io_context> tcp_ios;
  std::shared_ptr<boost::asio::ip::tcp::acceptor> tcp_acceptor;

 private:
  void start_accept();
  void handle_accept(std::shared_ptr<TcpSession> session, const boost::system::error_code& error);
};

// A blocking loopback client of the TCP transport on port 5025, as a remote controller uses it: one send
// per message, then reads until the reply's closing "\r\n". Shared by the server benchmarks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace bench_tcp {

inline int connect_local() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(5025);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::exit(1);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Sends text and reads until the reply's "\r\n" after `expect` bytes at least.
inline size_t round_trip(int fd, const std::string& text, size_t expect, std::vector<char>& buf) {
  if (send(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) std::exit(1);
  size_t got = 0;
  while (got < expect || buf[got - 2] != '\r' || buf[got - 1] != '\n') {
    ssize_t n = recv(fd, buf.data() + got, buf.size() - got, 0);
    if (n <= 0) std::exit(1);
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace bench_tcp

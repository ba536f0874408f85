// The remote-control services that start-up creates once the system-parameter object exists.
// PLACEHOLDERS until the server and transport issues: the SCPI server opens and drains its command queue
// but has no dispatch thread yet; the web service and the TCP server open nothing; start_frpc checks for
// the reverse-proxy client and its configuration and starts it, without rewriting the configuration.
#pragma once

#include "method/ipc.h"

#include <string>

class parm_system;

class scpi_server {
 public:
  explicit scpi_server(parm_system* sys);
  static scpi_server* instance;

  parm_system* sys;
  ipc_msg_fd_t msg_fd = -1;
};

class webService {
 public:
  explicit webService(parm_system* sys);
  parm_system* sys;
};

class TcpServer {
 public:
  TcpServer();
};

// addr: reverse-proxy server address ("" keeps the configured one); mode 1 (re)starts the client,
// mode 2 makes a running client reload its configuration. 0, or -17 when the client or its file is
// missing.
int start_frpc(const std::string& addr, int mode);

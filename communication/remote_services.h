// The remote-control services that start-up creates once the system-parameter object exists: the SCPI
// server, the web service, the TCP transport and the reverse-proxy client.
// PLACEHOLDERS until the web issues: the web service opens nothing; start_frpc checks for the
// reverse-proxy client and its configuration and starts it, without rewriting the configuration.
#pragma once

#include "communication/scpi_server.h"
#include "communication/tcp/tcp_server.h"

#include <string>

class parm_system;

class webService {
 public:
  explicit webService(parm_system* sys);
  parm_system* sys;
};

// addr: reverse-proxy server address ("" keeps the configured one); mode 1 (re)starts the client,
// mode 2 makes a running client reload its configuration. 0, or -17 when the client or its file is
// missing.
int start_frpc(const std::string& addr, int mode);

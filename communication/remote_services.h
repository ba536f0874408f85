// The remote-control services that start-up creates once the system-parameter object exists: the SCPI
// server, the web service (with the reverse-proxy client control) and the TCP transport.
#pragma once

#include "communication/scpi_server.h"
#include "communication/tcp/tcp_server.h"
#include "communication/web/web_server.h"

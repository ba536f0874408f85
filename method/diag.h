// Diagnostic lines on standard error: "[INF][f: <function>(),l:<line>]: " followed by the message.
// The message is given whole, with its own line end ("...\r\n"), so every text stands in one place.
#pragma once

#include <cstdio>

#define KRAX_DIAG(tag, fmt, ...) \
  std::fprintf(stderr, "[" tag "][f: %s(),l:%d]: " fmt, __func__, __LINE__, ##__VA_ARGS__)

#define LOG_INF(fmt, ...) KRAX_DIAG("INF", fmt, ##__VA_ARGS__)
#define LOG_WAR(fmt, ...) KRAX_DIAG("WAR", fmt, ##__VA_ARGS__)
#define LOG_ERR(fmt, ...) KRAX_DIAG("ERR", fmt, ##__VA_ARGS__)
#define LOG_DBG(fmt, ...) KRAX_DIAG("DBG", fmt, ##__VA_ARGS__)

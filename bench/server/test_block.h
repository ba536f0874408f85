// The 4,000,000-byte test answer the server benchmarks read: a system-list row "SYSTem:TEST:BLOCk?" that
// answers a block of 'x'. Shared by the server benchmarks.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "communication/scpi_server.h"
#include "communication/tcp/tcp_server.h"
#include "hardware/dev_net.h"
#include "parameter/base/parm_base.h"

namespace bench_block {

constexpr size_t kBlock = 4000000;  // 4 MB: the largest round block that fits the 4,097,024-byte reply buffer

inline scpi_result_t block_query(scpi_t* ctx) {
  static std::vector<char> block(kBlock, 'x');
  SCPI_ResultArbitraryBlock(ctx, block.data(), block.size());
  return SCPI_RES_OK;
}

inline kra_cmd_t g_rows[] = {
    {"SYSTem:TEST:BLOCk", nullptr, nullptr, nullptr, nullptr, block_query, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr,
     nullptr, 0, false},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr, nullptr, 0, false},
};

// Starts the SCPI server with the rows above and the TCP transport on port 5025, once per process. With
// net the simulated eth0 comes up first, carrier up, so the server also starts the VXI-11 service.
inline void start_server(bool net) {
  static bool started = false;
  if (started) return;
  started = true;
  parm_base::dev_status.model = "KRX-BENCH";
  parm_base::dev_status.code_sn = "0";
  parm_base::msg_queue_init();
  if (net) dev_net::init();
  auto* server = new scpi_server(nullptr);
  scpi_server::list_append(server->kra_sys_cmd_list, server->sys_cnt, g_rows, nullptr);
  if (!(new TcpServer())->listening()) {
    std::fprintf(stderr, "port 5025 is taken\n");
    std::exit(1);
  }
}

}  // namespace bench_block

// The 4,000,000-byte test answer the server benchmarks read: a system-list row "SYSTem:TEST:BLOCk?" that
// answers a block of 'x'. Shared by the server benchmarks.
#pragma once

#include <cstddef>
#include <vector>

#include "communication/scpi_server.h"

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

}  // namespace bench_block

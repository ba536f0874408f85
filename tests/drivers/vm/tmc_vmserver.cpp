// The program's own USB TMC device path inside the emulated machine: the USB TMC transport on the board
// form of the device (the gadget driver's node) with the SCPI server behind it, answering the kernel's
// USB TMC host driver and pyvisa-py on the other side of the dummy USB link.
//
//   tmc_vmserver GADGET-DEVICE TRACE-FILE
//
// Besides the server's own commands it answers "SYSTem:TEST:TRACe?" with a 40001-point REAL32 trace
// block. Once a host has configured the interface, it writes that block's body to TRACE-FILE (written
// whole, then renamed into place), so the client can wait for the file and compare what it reads with
// it byte for byte. Runs until killed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "communication/USBTMC/usbtmc.h"
#include "communication/scpi_adapter.h"
#include "communication/scpi_sa_data.h"
#include "communication/scpi_server.h"
#include "parameter/base/parm_base.h"
#include "platform/platform.h"
#include "platform/tmc_device.h"

namespace {

constexpr uint32_t kTracePoints = 40001;

// Levels that step through every byte pattern a REAL32 block carries (sign, exponent and fraction
// bytes vary from point to point), so a block cut, shifted or reordered anywhere reads differently.
const std::string& trace_body() {
  static const std::string body = [] {
    std::vector<float> values(kTracePoints);
    for (uint32_t i = 0; i < kTracePoints; ++i) values[i] = -150.0f + float(i) * 0.00390625f + float(i % 7) * 1e-3f;
    std::string out;
    trace_answer_build(values.data(), kTracePoints, FORMAT_REAL32, &out);
    return out;
  }();
  return body;
}

scpi_result_t trace_query(scpi_t* ctx) {
  const std::string& body = trace_body();
  SCPI_ResultArbitraryBlock(ctx, body.data(), body.size());
  return SCPI_RES_OK;
}

kra_cmd_t g_rows[] = {
    {"SYSTem:TEST:TRACe", nullptr, nullptr, nullptr, nullptr, trace_query, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr,
     nullptr, 0, false},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, KRA_PARM_NONE, SCPI_UNIT_NONE, nullptr, nullptr, 0, false},
};

bool write_whole(const std::string& path, const std::string& data) {
  const std::string part = path + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok && std::rename(part.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tmc_vmserver GADGET-DEVICE TRACE-FILE\n");
    return 2;
  }
  parm_base::dev_status.model = "KRX-VM";
  parm_base::dev_status.code_sn = "SN001";
  parm_base::dev_status.if_sw_ver = "1.0";
  parm_base::msg_queue_init();
  // The device nodes are the emulated machine's own, not stand-ins under a target folder.
  plat::set_root("");

  usbtmc::options o;
  o.device = new plat::tmc_board(argv[1]);  // lives as long as the transport's thread
  o.start_ms = 0;                           // the gadget is composed before the program starts
  o.retry_ms = 100;
  o.no_host_ms = 50;
  o.poll_ms = 200;
  usbtmc::set_options(o);

  auto* server = new scpi_server(nullptr);  // starts the transports
  scpi_server::list_append(server->kra_sys_cmd_list, server->sys_cnt, g_rows, nullptr);

  // The transport holds the device and a host has configured the interface: the client may start.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (adpt_tmc_wire_state() != 1) {
    if (std::chrono::steady_clock::now() > until) {
      std::fprintf(stderr, "tmc_vmserver: no host configured %s within 60 s\n", argv[1]);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!write_whole(argv[2], trace_body())) {
    std::perror(argv[2]);
    return 1;
  }
  for (;;) pause();
}

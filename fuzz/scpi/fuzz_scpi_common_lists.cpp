// SCPI_Input over arbitrary bytes against the instrument-wide lists (common, system, keys, calibration,
// mass memory, screen) as the server builds them, beside the swept analyzer's. Nothing leaves the
// process: the target tree is a temporary folder, external programs are recorded, the network and the
// mixer are stand-ins and the save and recall tasks are stubbed.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "communication/scpi_system.h"
#include "fuzz/fuzz_work.h"
#include "fuzz/scpi/scpi_fuzz_hooks.h"
#include "hardware/dev_net.h"
#include "hardware/dev_net_port.h"
#include "hardware/dev_snd_mixer.h"
#include "platform/platform.h"
#include "tests/communication/sa_server_objects.h"

namespace {

param_SA_t record;
std::vector<std::string> ran;  // the external programs the commands asked for

scpi_server* server() {
  static scpi_server* s = [] {
    static dev_net_sim_port net;
    static dev_snd_mixer_standin mixer;
    plat::set_root(fuzz_work_root() + "/target");
    plat::set_runner([](const std::vector<std::string>& argv, const plat::run_opts_t& o) {
      if (ran.size() < 64 && !argv.empty()) ran.push_back(argv[0]);
      if (o.out) o.out->clear();
      return o.wait ? 0 : 4242;
    });
    dev_net::set_port(&net);
    dev_net::init();
    mixer_set_port(&mixer);
    scpi_fuzz_quiet_hooks();
    return sa_server_objects::server(record);
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scpi_server* s = server();
  if (size == 0) return 0;
  SCPI_Input(&s->kra_context, reinterpret_cast<const char*>(data), static_cast<int>(size > 100000 ? 100000 : size));
  scpi_server::destory_scpi_task();
  scpi_msg_reponse_buf_clear();
  s->wfile_flag = WF_None;  // an arming command waits for content that the next input is not
  ran.clear();
  return 0;
}

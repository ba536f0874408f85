// PLACEHOLDER remote-control services: see remote_services.h.
#include "communication/remote_services.h"

#include "method/diag.h"
#include "method/fs.h"
#include "method/misc.h"
#include "platform/platform.h"

#include <cstdio>

namespace {
constexpr int kScpiQueueKey = 11;

struct scpi_queue_msg_t {
  long type;
  char* text;
};
}  // namespace

scpi_server* scpi_server::instance = nullptr;

scpi_server::scpi_server(parm_system* s) : sys(s) {
  msg_fd = ipc_msg_get(kScpiQueueKey);
  if (msg_fd < 0) {
    std::fprintf(stderr, "[scpi-ERRO] f:%s,l:%d,Create Message Queue Faild\r\n", __func__, __LINE__);
    std::perror("failed to create sem!");
    return;
  }
  // Nothing may be left from an earlier run of the queue.
  scpi_queue_msg_t msg;
  while (ipc_msg_rcv(msg_fd, &msg, sizeof msg.text, 0, 2) >= 0) {
  }
  instance = this;
}

webService::webService(parm_system* s) : sys(s) {}

TcpServer::TcpServer() {}

int start_frpc(const std::string& addr, int mode) {
  (void)addr;
  const std::string client = fs::exe_path("/frpc");
  const std::string ini = plat::path("/home/root/resource") + "/web/frpc/frpc.ini";
  if (!fs::exist(client)) {
    LOG_WAR("frpc execable not exist, \"%s\"\r\n", client.c_str());
    return -17;
  }
  if (!fs::exist(ini)) {
    LOG_WAR("frpc ini file not exist, \"%s\"\r\n", ini.c_str());
    return -17;
  }
  if (mode == 1) {
    misc::process_kill("frpc");
    return misc::process_load(client, {"-c", ini});
  }
  return 0;
}

// Remote-control services: see remote_services.h.
#include "communication/remote_services.h"

#include "method/diag.h"
#include "method/fs.h"
#include "method/misc.h"
#include "platform/platform.h"

#include <cstdio>

// Keeps the system object for the web service and starts the frpc client, which needs both its
// program and its ini file to exist.
webService::webService(parm_system* s) : sys(s) {}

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
    // An frpc already running is ended first, so a repeated start does not leave two clients.
    misc::process_kill("frpc");
    return misc::process_load(client, {"-c", ini});
  }
  return 0;
}

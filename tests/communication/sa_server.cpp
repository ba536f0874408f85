// The one SCPI server of a test process, bound to each test's system-parameter object in turn: its dispatch
// thread never ends, so a server made per test would keep the first test's object after that test freed it.
#include "communication/scpi_server.h"
#include "parameter/parm_system/parm_system.h"
#include "tests/communication/sa_results_test.h"

scpi_server* sa_test::server_for(parm_system* sys) {
  static scpi_server* server = new scpi_server(sys);
  server->parm_sys = sys;
  scpi_server::freq = reinterpret_cast<void**>(&sys->freq);
  scpi_server::ampt = reinterpret_cast<void**>(&sys->ampt);
  scpi_server::bw = reinterpret_cast<void**>(&sys->bw);
  scpi_server::marker = reinterpret_cast<void**>(&sys->marker);
  scpi_server::sw = reinterpret_cast<void**>(&sys->sw);
  scpi_server::trace = reinterpret_cast<void**>(&sys->trace);
  scpi_server::tg = reinterpret_cast<void**>(&sys->tg);
  scpi_server::trigger = reinterpret_cast<void**>(&sys->trigger);
  scpi_server::peak = reinterpret_cast<void**>(&sys->peak);
  scpi_server::meas = reinterpret_cast<void**>(&sys->meas);
  // The rows were bound to the slots of the first test's system object: bind them to this one.
  server->init();
  return server;
}

// SCPI_Input over arbitrary bytes against the swept analyzer's command lists, as the server builds them,
// with their twins acting on real SA parameter objects. Every unit selects its own table from its root, as
// in the running server, so one input may reach several lists. The first byte picks the measurement and
// the input impedance.
#include <cstddef>
#include <cstdint>

#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "parameter/base/parm_meas.h"
#include "tests/communication/sa_server_objects.h"

namespace {

param_SA_t record;

scpi_server* server() { return sa_server_objects::server(record); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scpi_server* s = server();
  if (size == 0) return 0;
  // The measurement the tables are built for, read through the rows' slot as the server does.
  auto* meas = static_cast<parm_meas*>(*scpi_server::meas);
  meas->meas_str->meas_opt = static_cast<uint8_t>((data[0] >> 1) % SCPI_SA_MEAS_NUM);
  s->load_impedance = (data[0] & 1) != 0;
  ++data;
  --size;
  SCPI_Input(&s->kra_context, reinterpret_cast<const char*>(data), static_cast<int>(size > 100000 ? 100000 : size));
  // Deferred answers of READ rows would wait for a measurement that never comes.
  scpi_server::destory_scpi_task();
  scpi_msg_reponse_buf_clear();
  return 0;
}

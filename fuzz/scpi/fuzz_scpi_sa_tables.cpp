// SCPI_Input over arbitrary bytes against the swept analyzer's command lists, as the server builds them,
// with their twins acting on real SA parameter objects. The first byte picks the measurement, the root
// family whose list becomes the active table and the input impedance.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "communication/scpi_adapter.h"
#include "communication/scpi_cmd_list.h"
#include "communication/scpi_server.h"
#include "tests/communication/sa_server_objects.h"

namespace {

param_SA_t record;

scpi_server* server() { return sa_server_objects::server(record); }

// The active table: the fixed SENSe rows for the SENSe family, then one list.
void activate(scpi_server* s, uint8_t pick) {
  const int m = pick % SCPI_SA_MEAS_NUM;
  struct family {
    scpi_list_t* lists;
    uint8_t* counts;
  };
  const family families[] = {
      {s->kra_calcu_sa_list, s->calcu_sa_cnt}, {s->kra_sense_sa_list, s->sense_sa_cnt},
      {s->kra_trace_sa_list, s->trace_sa_cnt}, {s->kra_trig_sa_list, s->trig_sa_cnt},
      {s->kra_disp_sa_list, s->disp_sa_cnt},   {s->kra_conf_sa_list, s->conf_sa_cnt},
      {s->kra_src_sa_list, s->src_sa_cnt},     {s->kra_fetch_sa_list, s->fetch_sa_cnt},
      {s->kra_read_sa_list, s->read_sa_cnt},
  };
  constexpr int kFamilies = static_cast<int>(std::size(families));
  const int f = (pick / SCPI_SA_MEAS_NUM) % (kFamilies + 3);
  std::memset(static_cast<void*>(s->kra_scpi_commands), 0, sizeof s->kra_scpi_commands);
  int at = 0;
  auto copy = [&](const scpi_list_t& list, uint8_t count) {
    for (int i = 0; i < count && at < SCPI_LIST_ROWS - 1; ++i) s->kra_scpi_commands[at++] = *list[i];
  };
  if (f < kFamilies) {
    if (f == 1)
      for (const kra_cmd_t* r = sense_comm_list; r->pattern && at < SCPI_LIST_ROWS - 1; ++r)
        s->kra_scpi_commands[at++] = *r;
    copy(families[f].lists[m], families[f].counts[m]);
  } else if (f == kFamilies) {
    copy(s->kra_unit_cmd_list, s->unit_cnt);
  } else if (f == kFamilies + 1) {
    copy(s->kra_format_list, s->format_cnt);
  } else {
    copy(s->kra_init_list[SA], s->init_cnt[SA]);
  }
  s->kra_scpi_commands[at].parm_type = KRA_PARM_NONE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scpi_server* s = server();
  if (size == 0) return 0;
  activate(s, static_cast<uint8_t>(data[0] >> 1));
  s->load_impedance = (data[0] & 1) != 0;
  ++data;
  --size;
  SCPI_Input(&s->kra_context, reinterpret_cast<const char*>(data), static_cast<int>(size > 100000 ? 100000 : size));
  // Deferred answers of READ rows would wait for a measurement that never comes.
  scpi_server::destory_scpi_task();
  scpi_msg_reponse_buf_clear();
  return 0;
}

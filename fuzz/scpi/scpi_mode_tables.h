// SCPI_Input over arbitrary bytes against the command lists of one mode (the EMI receiver or the analog
// demodulation), as the server builds them for the system object's mode, with their rows acting on that
// mode's real parameter objects. The mode's objects are built once per process, at the first input: a
// process fuzzes one mode. In AD the first byte picks the measurement (bit 1: AM or FM); in EMI it is
// skipped, so that the two targets' inputs keep one form. The engine's queue is drained by a stand-in;
// nothing leaves the process: the target tree is in the target's own folder, external programs do nothing
// and the save and recall tasks are stubbed.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/wnd_mode/sa_scene.h"
#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "communication/scpi_system.h"
#include "fuzz/fuzz_work.h"
#include "fuzz/scpi/scpi_fuzz_hooks.h"
#include "parameter/base/parm_store.h"
#include "tests/communication/sa_server_objects.h"

namespace {

struct instrument {
  parm_system* sys = nullptr;
  scpi_server* server = nullptr;
};

instrument& mode_instrument(MODE mode) {
  static instrument inst = [mode] {
    instrument i;
    static dev_net_sim_port net;
    static dev_snd_mixer_standin mixer;
    static eeprom::store_io io;
    static const std::string dir = bench_sa::root_prepare(fuzz_work("root-XXXXXX").c_str(), net, mixer);
    std::atexit([] {
      // What the commands posted is written before the folder goes.
      (void)parm_store::drain();
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    scpi_fuzz_quiet_hooks();
    i.sys = bench_sa::system_open(dir, io);
    sa_server_objects::drain_engine_queue();
    i.server = new scpi_server(i.sys);
    i.sys->mode_switch(mode);
    i.sys->parameter_init_mode();
    return i;
  }();
  return inst;
}

void input(scpi_server* s, const char* text, size_t size) {
  SCPI_Input(&s->kra_context, text, static_cast<int>(size > 100000 ? 100000 : size));
}

}  // namespace

// One input on the lists of `mode` (EMI or AD).
inline int fuzz_mode_tables(MODE mode, const uint8_t* data, size_t size) {
  instrument& i = mode_instrument(mode);
  if (size == 0) return 0;
  // A mode change asked for by the previous input (":INSTrument") is the desktop's to carry out, and
  // there is none: the built mode is put back.
  __atomic_store_n(&i.sys->app_parm->mode, mode, __ATOMIC_RELEASE);
  parm_base::event_clear(~0ull);
  if (mode == AD) {
    const char* conf = (data[0] & 2) ? ":CONF:FM\n" : ":CONF:AM\n";
    input(i.server, conf, std::strlen(conf));
  }
  ++data;
  --size;
  input(i.server, reinterpret_cast<const char*>(data), size);
  // Deferred answers of READ rows and the marker measurement would wait for a measurement that never comes.
  scpi_server::destory_scpi_task();
  scpi_msg_reponse_buf_clear();
  i.server->wfile_flag = WF_None;  // an arming command waits for content that the next input is not
  return 0;
}

// The instrument of a command-list test program: the system parameter object in one mode under a
// temporary root, and the one SCPI server on it; messages sent as a transport sends them, and tables of
// exchanges checked row by row.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/wnd_mode/sa_scene.h"
#include "communication/scpi_adapter.h"
#include "communication/scpi_server.h"
#include "parameter/base/parm_store.h"
#include "tests/communication/sa_server_objects.h"
#include "tests/communication/scpi_ask.h"

namespace mode_server {

struct instrument {
  parm_system* sys = nullptr;
  scpi_server* server = nullptr;
};

// The system object switched to mode (it opens in SA) and the one server, made on the first call under a
// root made from tmp_pattern and kept: the server's dispatch thread never ends. Later calls return the
// same instrument whatever they ask for.
inline instrument& mode_instrument(MODE mode, const char* tmp_pattern) {
  static instrument inst = [mode, tmp_pattern] {
    instrument i;
    static dev_net_sim_port net;
    static dev_snd_mixer_standin mixer;
    static eeprom::store_io io;
    static const std::string dir = bench_sa::root_prepare(tmp_pattern, net, mixer);
    std::atexit([] {
      // What the commands posted is written before the folder goes.
      (void)parm_store::drain();
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    i.sys = bench_sa::system_open(dir, io);
    if (mode != SA) {
      i.sys->mode_switch(mode);
      i.sys->parameter_init_mode();
    }
    sa_server_objects::drain_engine_queue();
    i.server = new scpi_server(i.sys);
    return i;
  }();
  return inst;
}

using scpi_test::ask;

// The newest recorded error number, 0 when none is left.
inline int last_error() { return std::atoi(ask("SYST:ERR?\n").c_str()); }

// One command, its reply (null: any non-empty one) and the error it records (0: none).
struct exchange {
  const char* text;
  const char* reply;
  int error;
};

// Sends each row's command and checks its reply and error; the error list is emptied after each row.
inline void run(const std::vector<exchange>& table) {
  for (const exchange& e : table) {
    const std::string reply = ask(std::string(e.text) + "\n");
    if (e.reply) {
      EXPECT_EQ(reply, e.reply) << e.text;
    } else {
      EXPECT_NE(reply, "") << e.text;
    }
    EXPECT_EQ(last_error(), e.error) << e.text;
    (void)ask("SYST:ERR\n");
  }
}

}  // namespace mode_server

// The start of a benchmark scene in SA mode on a temporary root: the folders and config.ini the system
// object reads, a runner that runs nothing, the simulated network and mixer and a 3.6 GHz board. Shared by
// the mode-window and SA-window benchmarks.
#pragma once

#include <fcntl.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hardware/dev_net.h"
#include "hardware/dev_net_port.h"
#include "hardware/dev_snd_mixer.h"
#include "parameter/param_storager/param_storager.h"
#include "parameter/parm_system/parm_system.h"
#include "platform/platform.h"

namespace bench_sa {

// Makes the temporary root from tmpl ("/tmp/name-XXXXXX") and sets the process up on it; its folder.
inline std::string root_prepare(const char* tmpl, dev_net_sim_port& net, dev_snd_mixer_standin& mixer) {
  std::string t = tmpl;
  std::string dir = mkdtemp(t.data());
  plat::set_root(dir + "/target");
  std::filesystem::create_directories(plat::path("/run/media/mmcblk0p1/manufacturer"));
  std::filesystem::create_directories(plat::path("/run/media/mmcblk0p1/app_data"));
  std::ofstream(plat::path("/run/media/mmcblk0p1/manufacturer/config.ini")) << "DEV_NAME KRAX-SIM\n";
  plat::set_runner([](const std::vector<std::string>&, const plat::run_opts_t& o) {
    if (o.out) o.out->clear();
    return o.wait ? 0 : 4242;
  });
  dev_net::set_port(&net);
  dev_net::init();
  mixer_set_port(&mixer);
  parm_system::set_fpga_source([](parm_fpga_ident_t& id) {
    id.attr.RF_freq_max = 3.6e9;
    id.attr.TG_freq_max = 3.6e9;
    return true;
  });
  return dir;
}

// What each SA scene holds: its temporary root, the stand-ins that root_prepare installs, the EEPROM
// stand-in and the system object.
struct base_t {
  std::string dir;
  dev_net_sim_port net;
  dev_snd_mixer_standin mixer;
  eeprom::store_io io;
  parm_system* sys = nullptr;
};

// The system object in SA mode on that root, its events and update flags cleared.
inline parm_system* system_open(const std::string& dir, eeprom::store_io& io) {
  auto* sys = new parm_system(0, new param_storager(dir + "/krax.param", O_RDWR | O_CREAT, io));
  sys->mode_switch(SA);
  sys->parameter_init_mode();
  parm_base::event_clear(~0ull);
  parm_base::clear_update(true);
  return sys;
}

}  // namespace bench_sa

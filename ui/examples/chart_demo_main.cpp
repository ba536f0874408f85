// Runs the swept engine on the simulated instrument's default scene and renders the chart demo headless
// to PNG pictures (upper limit line at -30 dBm, then at -10 dBm): chart_demo OUT_DIR [TARGET_ROOT].
// The target root holds the calibration files (/run) and the resource tree (/home), default ./target.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/cal_file.h"
#include "lvgl_additions/lv_fbdev.h"
#include "measure/mtd_spectrum.h"
#include "method/sys_msg.h"
#include "physics/sim/sim_model_device.h"
#include "platform/fb_device.h"
#include "platform/platform.h"
#include "tests/measure/sim/test_sa_record.h"
#include "ui/examples/chart_demo.h"

namespace {

// The next whole sweep into r; false after 20 s.
bool sweep(mtdSpectrum* e, mtd_spec_result_t* r) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    if (e->get_result_buff(r, sizeof(*r)) == 0 && r->data.info.status.pt_idx == r->data.info.set.sweep.points &&
        r->data.info.status.triggered)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool shot(const std::string& file) {
  lv_refr_now(nullptr);
  if (!fbdev_wait_shown(2000)) return false;
  std::vector<uint32_t> px = plat::fb_host_default()->snapshot();
  const bool ok = chart_demo_png(px.data(), window::SCR_W, window::SCR_H, file.c_str()) == 0;
  std::printf("%s %s\n", ok ? "wrote" : "failed", file.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : ".";
  plat::set_root(argc > 2 ? argv[2] : "target");
  if (!plat::fb_host_default()) return 1;
  sys_msg_init();
  parm_base::msg_queue_init();
  (void)mtd_meas::get_fpga_dev();
  // No scene file: the default scene, a -20 dBm tone at 100 MHz.
  std::unique_ptr<sim_model_device> dev = sim_model_device::create(plat::path("/sim/none.json"), false, 48u << 20);
  auto cal = std::make_unique<CCalFile>(
      "SN", plat::path(std::string(CCalFile::manufacturer_dir) + "/calfile.cal").c_str(), dev.get());
  sa_test_opts o;
  o.start = 95e6;
  o.stop = 105e6;
  o.rbw = 100e3;
  auto engine = std::make_unique<mtdSpectrum>(sa_test_record(o), dev.get(), cal.get());
  auto result = std::make_unique<mtd_spec_result_t>();
  bool ok = sweep(engine.get(), result.get()) && sweep(engine.get(), result.get());
  engine.reset();
  if (!ok) {
    std::printf("no sweep from the engine\n");
    return 1;
  }
  window::init();
  chart_demo_t d;
  chart_demo_open(lv_scr_act(), &d);
  chart_demo_show(&d, &result->data, -30);
  ok = shot(out + "/chart_demo_fail.png");
  chart_demo_show(&d, &result->data, -10);
  ok = shot(out + "/chart_demo_pass.png") && ok;
  chart_demo_close(&d);
  fbdev_shutdown();
  return ok ? 0 : 1;
}

// The desktop fixture whose SA windows measure on the simulated instrument: the SA window's engine factory
// is pointed at a model device playing the test's scene, with flat calibration.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "desk_fixture.h"
#include "measure/mtd_spectrum.h"
#include "physics/sim/sim_model_device.h"
#include "tests/measure/sim/model_root.h"
#include "ui/spectrum/wnd_spectrum.h"

class sa_model_desk : public deskt::desk_t {
 protected:
  // scene: the scene file's JSON text.
  void start_model(const std::string& scene) {
    std::filesystem::copy(std::filesystem::path(KRAX_ASSETS) / "run", plat::path("/run"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    dev = model_root::device(dir + "/scene.json", scene);
    cal = model_root::calibration(dev.get());
    model_dev = dev.get();
    model_cal = cal.get();
    saved_make = wnd_spectrum::engine_make;
    wnd_spectrum::engine_make = [](parm_system* s) -> mtd_meas* {
      return new mtdSpectrum(s->app_parm->parm_SA, model_dev, model_cal);
    };
  }
  // The engine reads the device: callers close the window (and with it the engine) first.
  void stop_model() {
    cal.reset();
    dev.reset();
    wnd_spectrum::engine_make = saved_make;
  }

  std::unique_ptr<sim_model_device> dev;
  std::unique_ptr<CCalFile> cal;
  mtd_meas* (*saved_make)(parm_system*) = nullptr;
  static inline fpga_dev* model_dev = nullptr;
  static inline CCalFile* model_cal = nullptr;
};

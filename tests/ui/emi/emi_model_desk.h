// The desktop fixture whose EMI windows measure on the simulated instrument: the EMI window's engine
// factory points at a model device playing the test's scene, with flat calibration.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "desk_fixture.h"
#include "measure/mtd_emi.h"
#include "method/img_enc.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_device_preview.h"
#include "physics/sim/sim_model_device.h"
#include "tests/measure/sim/model_root.h"
#include "ui/emi/wnd_emi.h"
#include "ui/emi/wnd_emi_chart_meter.h"
#include "ui/emi/wnd_emi_chart_sa.h"

class emi_model_desk : public deskt::desk_t {
 protected:
  void SetUp() override {
    desk_t::SetUp();
    parm_base::dev_status.max_pts = 40001;
  }
  void TearDown() override {
    // The engine reads the device: the window (and with it the engine) goes first.
    if (desk) desk->wnd_meas_close();
    parm_emi_scan::set_min_swt_source(nullptr);
    cal.reset();
    dev.reset();
    if (saved_make) wnd_emi::engine_make = saved_make;
    desk_t::TearDown();
  }
  // scene: the scene file's JSON text.
  void start_model(const std::string& scene) {
    std::filesystem::copy(std::filesystem::path(KRAX_ASSETS) / "run", plat::path("/run"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    dev = model_root::device(dir + "/scene.json", scene);
    cal = model_root::calibration(dev.get());
    model_dev = dev.get();
    model_cal = cal.get();
    // The automatic scan times come from the device's preview, as in the program (the desktop's own
    // system object is built here without it).
    parm_emi_scan::set_min_swt_source([](const emi_swt_query_t& q) { return parm_emi_min_swt(model_dev, q); });
    saved_make = wnd_emi::engine_make;
    wnd_emi::engine_make = [](parm_system* s) -> mtd_meas* {
      return new mtd_emi(s->app_parm->parm_EMI, model_dev, model_cal);
    };
  }
  static std::string tone(double freq, double dbm) {
    return R"({"noise_dbm_hz": -160, "reference": false, "signals": [{"type": "cw", "freq": )" + std::to_string(freq) +
           R"(, "level": )" + std::to_string(dbm) + "}]}";
  }
  emi_record_t& emi() { return rec(sys->app_parm->parm_EMI); }
  wnd_emi* win() { return dynamic_cast<wnd_emi*>(wnd_desktop::get_mode_wnd()); }
  mtd_emi_result* buf() { return win()->get_result(); }

  // The screen after a refreshed frame, written to a PNG file (kept beside the test for a person to look
  // at) and decoded again; null on failure (released with lv_img_dsc_free).
  lv_img_dsc_t* screen_png(const std::string& file) {
    win()->refresh();
    sync();
    uint32_t size = 0;
    uint8_t* png = img_encode_png(32, 1280, 800, 0, reinterpret_cast<const uint8_t*>(frame.data()), nullptr, &size);
    if (!png) return nullptr;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png), size);
    std::free(png);
    lv_img_dsc_t* img = nullptr;
    return lv_img_decode_file(file.c_str(), &img) == 0 ? img : nullptr;
  }

  std::unique_ptr<sim_model_device> dev;
  std::unique_ptr<CCalFile> cal;
  mtd_meas* (*saved_make)(parm_system*) = nullptr;
  static inline fpga_dev* model_dev = nullptr;
  static inline CCalFile* model_cal = nullptr;
};

// The desktop fixture whose SA windows measure on the simulated instrument: the SA window's engine factory
// is pointed at a model device playing the test's scene, with flat calibration.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "desk_fixture.h"
#include "measure/mtd_spectrum.h"
#include "method/img_enc.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_sw.h"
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
    // The engine starts from a copy of the live record: remote setters may be writing it meanwhile.
    wnd_spectrum::engine_make = [](parm_system* s) -> mtd_meas* {
      return new mtdSpectrum(live_record_copy(&s->app_parm->parm_SA), model_dev, model_cal);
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

// The SA window on a -30 dBm tone at 1 GHz over -150 dBm/Hz of noise, with what the screen tests read.
class sa_tone_desk : public sa_model_desk {
 protected:
  void SetUp() override {
    desk_t::SetUp();
    start_model(R"({"noise_dbm_hz": -150, "signals": [{"type": "cw", "freq": 1e9, "level": -30}]})");
    wnd_spectrum::lastpeak = timeval{};
    wnd_spectrum::lastpeak_complete = false;
  }
  void TearDown() override {
    // The engine reads the device: the window (and with it the engine) goes first.
    if (desk) desk->wnd_meas_close();
    stop_model();
    desk_t::TearDown();
  }
  sa_record_t& sa() { return rec(sys->app_parm->parm_SA); }
  // The screen the pixel checks read: start to stop over 1001 points, trace 1 alone, 0 dBm at the top
  // and 10 dB a division.
  void show_trace_one(double start, double stop) {
    ASSERT_EQ(sys->freq->set_start(start), 0);
    ASSERT_EQ(sys->freq->set_stop(stop), 0);
    ASSERT_EQ(sys->sw->set_sw_pts(1001), 0);
    for (int t = 0; t < 6; t++) sa().trace.trace[t].display = t == 0;
    sa().ampt.base.y_attr.ref = 0;
    sa().ampt.base.y_attr.div = 10;
    parm_base::clear_update(true);
  }
  wnd_spectrum* win() { return dynamic_cast<wnd_spectrum*>(wnd_desktop::get_mode_wnd()); }
  mtd_spec_result_t* buf() { return reinterpret_cast<mtd_spec_result_t*>(win()->mtd_rst_data); }
  // Desktop passes until the window holds a whole triggered sweep from start that is not the one held on
  // entry (the engine's first publication may be an empty sweep); false after 30 s.
  bool passes_until_sweep_from(double start) {
    const uint64_t held = buf()->data.info.uuid;
    return wait_for(
        [&] {
          const mtd_info_t& i = buf()->data.info;
          return i.uuid != held && std::fabs(i.set.freq.start - start) < 1 && i.status.pt_idx == i.set.sweep.points &&
                 i.status.triggered;
        },
        30000);
  }
  // The screen after the given number of refreshed frames, written to a PNG file (kept beside the test for
  // a person to look at) and decoded again; null on failure (released with lv_img_dsc_free).
  lv_img_dsc_t* screen_png(const std::string& file, int frames = 1) {
    for (int i = 0; i < frames; i++) {
      win()->refresh();
      sync();
    }
    uint32_t size = 0;
    uint8_t* png = img_encode_png(32, 1280, 800, 0, reinterpret_cast<const uint8_t*>(frame.data()), nullptr, &size);
    if (!png) return nullptr;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png), size);
    std::free(png);
    lv_img_dsc_t* img = nullptr;
    return lv_img_decode_file(file.c_str(), &img) == 0 ? img : nullptr;
  }
};

// The AD window on the simulated instrument, opened by the desktop as the program opens it: the AD engine
// built by the window's load thread demodulates an AM or FM carrier at the default centre of 64 MHz. The
// screen is written to PNG and read back (one picture of each kept beside the test for a person to look
// at); the RF chart's trace peaks in its middle column, the waveform's maxima lie one modulation period
// apart, and the result window shows the engine's own figures in its formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desk_fixture.h"
#include "probes.h"
#include "measure/mtd_ad.h"
#include "method/img_enc.h"
#include "parameter/ad/parm_ad_meas.h"
#include "parameter/ad/parm_ad_sw.h"
#include "parameter/base/meas_ticket.h"
#include "parameter/base/parm_base.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/mode_records/mode_layout.h"
#include "physics/sim/sim_model_device.h"
#include "tests/measure/sim/model_root.h"
#include "ui/ad/wnd_ad.h"
#include "ui/ad/wnd_ad_chart.h"
#include "ui/ad/wnd_ad_result.h"

namespace test_ad_model {
namespace {

class AdOnModel : public deskt::desk_t {
 protected:
  void TearDown() override {
    // The engine reads the device: the window (and with it the engine) goes first.
    if (desk) desk->wnd_meas_close();
    cal.reset();
    dev.reset();
    if (saved_make) wnd_ad::engine_make = saved_make;
    desk_t::TearDown();
  }

  // The AD mode on a model device playing scene, averaging off and a waveform of 5 ms, opened through the
  // desktop.
  void start(const std::string& scene, uint8_t type) {
    std::filesystem::copy(std::filesystem::path(KRAX_ASSETS) / "run", plat::path("/run"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    dev = model_root::device(dir + "/scene.json", scene);
    cal = model_root::calibration(dev.get());
    model_dev = dev.get();
    model_cal = cal.get();
    saved_make = wnd_ad::engine_make;
    wnd_ad::engine_make = [](parm_system* s) -> mtd_meas* {
      return new mtd_ad(s->app_parm->parm_AD, model_dev, model_cal);
    };
    sys->mode_switch(AD);
    sys->parameter_init_mode();
    auto* meas = static_cast<parm_ad_meas*>(sys->meas);
    meas->measure_select(type);
    (void)meas->set_avg_enable(false);
    ASSERT_EQ(static_cast<parm_ad_sw*>(sys->sw)->set_wfm_time(5e-3), 0);
    parm_base::clear_update(true);
    open_mode();
    ASSERT_NE(win(), nullptr) << "the desktop opens the AD window for AD";
  }

  wnd_ad* win() { return dynamic_cast<wnd_ad*>(wnd_desktop::get_mode_wnd()); }
  mtd_ad_result_t* buf() { return reinterpret_cast<mtd_ad_result_t*>(win()->mtd_rst_data); }

  // Passes until the window holds the third complete frame of type t after the first; false after 30 s.
  bool passes_until_frames(uint8_t t) {
    int seen = 0;
    uint64_t last = 0;
    return wait_for(
        [&] {
          const mtd_ad_result_t* r = buf();
          if (r->data.info.set.ampt.load == 0 || r->data.info.status.firstFrame || r->demod.type != t) return false;
          const uint64_t stamp = uint64_t(r->data.info.status.time.tv_sec) * 1000000 + r->data.info.status.time.tv_usec;
          if (stamp != last) {
            last = stamp;
            seen++;
          }
          return seen >= 3;
        },
        30000);
  }

  // The screen after a refresh, written to a PNG file kept beside the test and decoded again; null on
  // failure (released with lv_img_dsc_free).
  lv_img_dsc_t* screen_png(const std::string& file) {
    for (int i = 0; i < 2; i++) {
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

  // The top-most row of colour rgb in each column of panel (-1 where the colour is absent).
  static std::vector<int32_t> tops(const lv_img_dsc_t* img, lv_obj_t* panel, uint32_t rgb) {
    const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
    const uint32_t w = img->header.w;
    lv_area_t a;
    lv_obj_get_coords(panel, &a);
    std::vector<int32_t> top(size_t(a.x2 - a.x1 + 1), -1);
    for (int32_t x = a.x1; x <= a.x2; x++)
      for (int32_t y = a.y1; y <= a.y2; y++)
        if ((pix[size_t(y) * w + x] & 0xFFFFFF) == rgb) {
          top[size_t(x - a.x1)] = y;
          break;
        }
    return top;
  }

  std::unique_ptr<sim_model_device> dev;
  std::unique_ptr<CCalFile> cal;
  mtd_meas* (*saved_make)(parm_system*) = nullptr;
  static inline fpga_dev* model_dev = nullptr;
  static inline CCalFile* model_cal = nullptr;
};

uint32_t rgb(lv_color_t c) { return lv_color_to32(c) & 0xFFFFFF; }

TEST_F(AdOnModel, AmCarrierOnTheScreenAndInTheResultWindow) {
  start(R"({"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 64e6, "level": -30, "mod_freq": 1e3,
            "depth": 0.5}]})",
        0);
  if (HasFatalFailure()) return;
  ASSERT_NE(win()->mtd_meas_p.load(), nullptr);
  ASSERT_TRUE(passes_until_frames(0));
  lv_img_dsc_t* img = screen_png("ad_am_64mhz.png");
  ASSERT_NE(img, nullptr);

  // The carrier's column: the RF trace's highest point in the middle of the panel.
  lv_obj_t* rf = win()->rf_chart()->get_wave_panel();
  const std::vector<int32_t> rf_top = tops(img, rf, rgb(win()->trace_s[0].color));
  int32_t best = -1;
  for (size_t x = 0; x < rf_top.size(); x++)
    if (rf_top[x] >= 0 && (best < 0 || rf_top[x] < rf_top[size_t(best)])) best = int32_t(x);
  ASSERT_GE(best, 0) << "the RF trace is drawn";
  EXPECT_NEAR(best, (int32_t(rf_top.size()) - 1) / 2, 1);

  // The waveform's maxima: runs of columns within a pixel of the highest point, one per period of 1 ms.
  lv_obj_t* dw = win()->dw_chart()->get_wave_panel();
  const std::vector<int32_t> dw_top = tops(img, dw, rgb(win()->trace_s[1].color));
  lv_img_dsc_free(img);
  int32_t hi = INT32_MAX;
  for (int32_t y : dw_top)
    if (y >= 0) hi = std::min(hi, y);
  ASSERT_NE(hi, INT32_MAX) << "the waveform is drawn";
  std::vector<double> centres;
  for (size_t x = 0; x < dw_top.size();) {
    if (dw_top[x] < 0 || dw_top[x] > hi + 1) {
      x++;
      continue;
    }
    size_t e = x;
    while (e + 1 < dw_top.size() && dw_top[e + 1] >= 0 && dw_top[e + 1] <= hi + 1) e++;
    centres.push_back((double(x) + double(e)) / 2);
    x = e + 1;
  }
  ASSERT_GE(centres.size(), 3u);
  const double period_px = 1e-3 / 5e-3 * double(dw_top.size());
  for (size_t i = 1; i < centres.size(); i++) EXPECT_NEAR(centres[i] - centres[i - 1], period_px, 2) << i;

  wnd_ad_result* res = win()->result_wnd();
  const dem_result_t& d = buf()->demod;
  EXPECT_EQ(res->title_text(), "AM Mod Depth");
  EXPECT_EQ(res->pk_text(1, 0), "Peak+");
  EXPECT_EQ(res->pk_text(1, 1), wnd_ad_result::peak_text(0, d.am.peak[0][0]));
  EXPECT_NEAR(d.am.peak[0][0], 0.5, 0.01);
  EXPECT_EQ(res->dmd_text(0, 1, 0), "Modulation Rate");
  EXPECT_EQ(res->dmd_text(0, 1, 1), parm_base::freq_to_str(d.am.mod_freq, 3, 8));
  EXPECT_NEAR(d.am.mod_freq, 1000, 20);
}

TEST_F(AdOnModel, FmCarrierErrorAndDeviationInTheResultWindow) {
  start(R"({"noise_dbm_hz": -150, "signals": [{"type": "fm", "freq": 64.001e6, "level": -30, "mod_freq": 1e3,
            "deviation": 5e3}]})",
        1);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(passes_until_frames(1));
  lv_img_dsc_t* img = screen_png("ad_fm_64mhz.png");
  ASSERT_NE(img, nullptr);
  lv_img_dsc_free(img);
  wnd_ad_result* res = win()->result_wnd();
  const dem_result_t& d = buf()->demod;
  EXPECT_EQ(res->title_text(), "FM Deviation");
  EXPECT_EQ(res->dmd_text(1, 1, 0), "Carrier Freq Err");
  EXPECT_EQ(res->dmd_text(1, 1, 1), parm_base::freq_to_str(d.fm_carr_err, 3, 8));
  EXPECT_NEAR(d.fm_carr_err, 1000, 20);
  // The waveform keeps the carrier offset: Peak+ is the deviation above the carrier error.
  EXPECT_EQ(res->pk_text(1, 1), wnd_ad_result::peak_text(1, d.fm.peak[0][0]));
  EXPECT_NEAR(d.fm.peak[0][0] - d.fm_carr_err, 5000, 50);
}

// The measurement page's "Meas Restart" measures a held single measurement anew: its figures follow a scene
// change made after the single measurement stopped.
TEST_F(AdOnModel, RestartMeasuresAHeldSingleMeasurementAnew) {
  const auto am = [](double depth) {
    return R"({"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 64e6, "level": -30, "mod_freq": 1e3,
               "depth": )" + std::to_string(depth) + "}]}";
  };
  start(am(0.5), 0);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(passes_until_frames(0));
  {
    parm_model_dispatch dispatch;
    sys->sw->set_single();
  }
  ASSERT_TRUE(wait_for(
      [&] {
        mtd_meas* e = win()->mtd_meas_p.load();
        return meas_ticket::awaited() == 0 && e && e->get_run_state() == MEAS::STOP;
      },
      30000));
  EXPECT_NEAR(buf()->demod.am.peak[0][0], 0.5, 0.01);

  std::ofstream(dir + "/scene.json") << am(0.3);
  press_key(128 + MENU_PAGE_MEASSETUP);
  passes(2);
  menu_item* restart = win()->page_item(MENU_PAGE_MEASSETUP, AD_MEASSET_RESTART);
  ASSERT_NE(restart, nullptr);
  tap_obj(menu_item_probe::btn(restart));
  EXPECT_TRUE(wait_for([&] { return std::fabs(buf()->demod.am.peak[0][0] - 0.3) < 0.01; }, 30000))
      << "the held measurement still reads a depth of " << buf()->demod.am.peak[0][0];
}

// A reader on another thread that holds the guard sees the window's trace copies equal to the buffer they
// were copied from: the copy from the engine and the hand-over happen under one hold of the guard.
TEST_F(AdOnModel, ReadersUnderTheGuardSeeWholeHandOvers) {
  start(R"({"noise_dbm_hz": -150, "signals": [{"type": "am", "freq": 64e6, "level": -30, "mod_freq": 1e3,
            "depth": 0.5}]})",
        0);
  if (HasFatalFailure()) return;
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    while (!stop) {
      {
        std::lock_guard<wnd_mode_mutex> guard(wnd_mode::mode_lock());
        wnd_mode* w = wnd_desktop::get_mode_wnd();
        if (w && w->wnd_mode_type == AD && w->mtd_rst_data && w->mtd_rst_data->info.set.ampt.load != 0) {
          for (int t : {0, 1})
            if (std::memcmp(w->trace_s[size_t(t)].data.buff, w->mtd_rst_data->trace[t].buff,
                            AD_TRACE_PTS * sizeof(float)) != 0)
              torn++;
          reads++;
        }
      }
      std::this_thread::yield();
    }
  });
  const bool frames = passes_until_frames(0) && passes_until_frames(0);
  stop = true;
  reader.join();
  ASSERT_TRUE(frames);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace test_ad_model

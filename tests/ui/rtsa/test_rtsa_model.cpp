// The RTSA window on the simulated instrument, opened by the desktop as the program opens it: the
// real-time engine built by the window's load thread measures a -30 dBm tone at 1 GHz over 995 .. 1005 MHz.
// The screen, written to PNG and read back, shows trace 1's peak in the 1 GHz column of the spectrum view
// and the tone's density cells under the white trace of the density view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <string>

#include "lvgl_additions/lv_btnbox.h"
#include "measure/mtd_rtsa.h"
#include "probes.h"
#include "ui/base/dialog_keypad.h"
#include "ui/rtsa/wnd_rtsa_top.h"
#include "parameter/parm_system/parm_device_preview.h"
#include "parameter/rtsa/parm_rtsa_bw.h"
#include "parameter/rtsa/parm_rtsa_marker.h"
#include "sa_model_desk.h"
#include "ui/rtsa/wnd_rtsa.h"
#include "ui/rtsa/wnd_rtsa_chart.h"
#include "ui/rtsa/wnd_rtsa_density.h"
#include "ui/base/wnd_mon.h"

namespace test_rtsa_model {
namespace {

class RtsaOnModel : public sa_model_desk {
 protected:
  void SetUp() override {
    desk_t::SetUp();
    start_model(R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": 1e9, "level": -30}]})");
    saved_rtsa_make = wnd_rtsa::engine_make;
    wnd_rtsa::engine_make = [](parm_system* s) -> mtd_meas* {
      return new mtd_rtsa(s->app_parm->parm_RTSA, model_dev, model_cal);
    };
    // The RBW texts come from the device's preview, as in the program.
    parm_rtsa_bw::set_rt_rbw_source([](double start, double stop, uint8_t idx, uint8_t wnd) {
      return parm_rt_rbw_preview(model_dev, start, stop, idx, wnd);
    });
  }
  void TearDown() override {
    // The engine reads the device: the window (and with it the engine) goes first.
    if (desk) desk->wnd_meas_close();
    wnd_rtsa::engine_make = saved_rtsa_make;
    parm_rtsa_bw::set_rt_rbw_source(nullptr);
    stop_model();
    desk_t::TearDown();
  }
  rtsa_record_t& rt() { return rec(sys->app_parm->parm_RTSA); }
  wnd_rtsa* win() { return dynamic_cast<wnd_rtsa*>(wnd_desktop::get_mode_wnd()); }
  mtd_rtsa_result_t* buf() { return reinterpret_cast<mtd_rtsa_result_t*>(win()->mtd_rst_data); }

  // RTSA stored and opened, 995 .. 1005 MHz, trace 1 alone, 0 dBm at the top and 10 dB a division.
  void open_rtsa() {
    sys->mode_switch(RTSA);
    sys->parameter_init_mode();
    ASSERT_EQ(sys->freq->set_start(995e6), 0);
    ASSERT_EQ(sys->freq->set_stop(1005e6), 0);
    for (int t = 0; t < 6; t++) rt().trace.base.trace[t].display = t == 0;
    rt().ampt.sa.base.y_attr.ref = 0;
    rt().ampt.sa.base.y_attr.div = 10;
    rt().meas.base.meas_opt = MEASURE_RTSA_SPECTRUM;
    parm_base::clear_update(true);
    open_mode();
  }
  // Passes until two new frames over 995 MHz arrived; false after 30 s.
  bool passes_until_new_frames() {
    for (int k = 0; k < 2; k++) {
      const uint64_t held = buf()->data.info.uuid;
      if (!wait_for(
              [&] {
                const mtd_info_t& i = buf()->data.info;
                return i.uuid != held && std::fabs(i.set.freq.start - 995e6) < 1;
              },
              30000))
        return false;
    }
    return true;
  }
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
  // The first row from the top of area a whose pixel in column x has colour rgb; -1 when none.
  static int32_t top_row(const lv_img_dsc_t* img, const lv_area_t& a, int32_t x, uint32_t rgb) {
    const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
    for (int32_t y = a.y1; y <= a.y2; y++)
      if ((pix[size_t(y) * img->header.w + x] & 0xFFFFFF) == rgb) return y;
    return -1;
  }

  mtd_meas* (*saved_rtsa_make)(parm_system*) = nullptr;
};

TEST_F(RtsaOnModel, ToneInTheSpectrumViewAndUnderThePeakMarker) {
  open_rtsa();
  if (HasFatalFailure()) return;
  wnd_rtsa* w = win();
  ASSERT_NE(w, nullptr) << "the desktop opens the RTSA window for RTSA";
  ASSERT_NE(w->mtd_meas_p.load(), nullptr);
  ASSERT_TRUE(passes_until_new_frames());
  lv_img_dsc_t* img = screen_png("rtsa_view0_tone_1ghz.png");
  ASSERT_NE(img, nullptr);
  lv_area_t a;
  lv_obj_get_coords(w->wnd_Normal->get_wave_panel(), &a);
  const uint32_t rgb = lv_color_to32(w->trace_s[0].color) & 0xFFFFFF;
  int32_t top_col = -1, best = a.y2 + 1;
  for (int32_t x = a.x1; x <= a.x2; x++) {
    const int32_t y = top_row(img, a, x, rgb);
    if (y >= 0 && y < best) best = y, top_col = x;
  }
  lv_img_dsc_free(img);
  ASSERT_GE(top_col, 0) << "trace 1 drawn";
  const int32_t col_1ghz = a.x1 + int32_t((1e9 - 995e6) / 10e6 * (a.x2 - a.x1 + 1));
  EXPECT_NEAR(top_col, col_1ghz, 1);

  auto* mk = dynamic_cast<parm_rtsa_marker*>(sys->marker);
  ASSERT_NE(mk, nullptr);
  mk->set_type(MARKER_TYPE_NORMAL, 0);
  sys->peak->set_pkSeach(PEAK_SEARCH);
  ASSERT_TRUE(passes_until_new_frames());
  for (int i = 0; i < 2; i++) {
    w->refresh();
    sync();
  }
  const run_marker& m = *mk->run_cur;
  EXPECT_NEAR(m.x_val, 1e9, 20e3);
  EXPECT_NEAR(m.y_val, -30, 1);
  EXPECT_EQ(w->wnd_Normal->mrk_text(0), "Mkr1:");
  EXPECT_EQ(w->wnd_Normal->mrk_text(1), m.x_str_pre);
  EXPECT_EQ(w->wnd_Normal->mrk_text(2), "Ampt:");
  EXPECT_EQ(w->wnd_Normal->mrk_text(3), m.y_str);
}

TEST_F(RtsaOnModel, DensityCellsOfTheToneLieUnderTheWhiteTrace) {
  open_rtsa();
  if (HasFatalFailure()) return;
  wnd_rtsa* w = win();
  ASSERT_NE(w, nullptr);
  rt().meas.base.meas_opt = MEASURE_RTSA_DENSITY;
  w->refresh();
  ASSERT_TRUE(passes_until_new_frames());
  wnd_rtsa_density* d = w->wnd_Density;
  ASSERT_GT(d->renders, 0u);
  lv_img_dsc_t* img = screen_png("rtsa_view1_density.png");
  ASSERT_NE(img, nullptr);
  lv_area_t a;
  lv_obj_get_coords(d->get_wave_panel(), &a);
  const int32_t W = a.x2 - a.x1 + 1, H = a.y2 - a.y1 + 1;
  const int32_t col = a.x1 + int32_t((1e9 - 995e6) / 10e6 * W);
  const int32_t off = a.x1 + int32_t((1.001e9 - 995e6) / 10e6 * W);
  // Where the white trace crosses the tone's column (its highest white pixel near it).
  int32_t cross = -1;
  for (int32_t x = col - 1; x <= col + 1; x++) {
    const int32_t y = top_row(img, a, x, 0xFFFFFF);
    if (y >= 0 && (cross < 0 || y < cross)) cross = y;
  }
  ASSERT_GE(cross, 0) << "the white trace is drawn";
  std::set<uint32_t> palette;
  for (uint32_t i = 1; i <= 199; i++) palette.insert(lv_color_to32(d->plt_buf[i]) & 0xFFFFFF);
  palette.erase(0xFFFFFF);
  const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
  const int32_t band = 2 * H / 99 + 1;  // two density rows
  auto palette_pixels = [&](int32_t x) {
    int n = 0;
    for (int32_t y = std::max(a.y1, cross - band); y <= std::min(a.y2, cross + band); y++)
      n += palette.count(pix[size_t(y) * img->header.w + x] & 0xFFFFFF) ? 1 : 0;
    return n;
  };
  int at_tone = 0;
  for (int32_t x = col - 1; x <= col + 1; x++) at_tone += palette_pixels(x);
  EXPECT_GT(at_tone, 0) << "the tone's cells around row " << cross;
  EXPECT_EQ(palette_pixels(off), 0) << "nothing at the tone's level 1 MHz away";
  lv_img_dsc_free(img);

  // The view with the spectrogram, kept for a person to look at.
  rt().meas.base.meas_opt = MEASURE_RTSA_PVT_SPECTRUM_SPECTROGRAM;
  w->refresh();
  ASSERT_TRUE(passes_until_new_frames());
  lv_img_dsc_t* img6 = screen_png("rtsa_view6_pvt_spectrum_spectrogram.png");
  ASSERT_NE(img6, nullptr);
  lv_img_dsc_free(img6);
}

// Every view that stacks two charts puts one frequency in one column of both: in the rendered frame the tone
// stands in the same column of the spectrum trace, of the density cells and of the spectrogram's lines; a
// power-versus-time chart over a spectrum spans the same columns (its grid's outer lines on the spectrum's).
TEST_F(RtsaOnModel, StackedChartsShowOneFrequencyInOneColumn) {
  open_rtsa();
  if (HasFatalFailure()) return;
  wnd_rtsa* w = win();
  ASSERT_NE(w, nullptr);
  const uint32_t trace_rgb = lv_color_to32(w->trace_s[0].color) & 0xFFFFFF;
  const uint32_t grid_rgb = lv_color_to32(window::color_lv_grey) & 0xFFFFFF;
  std::set<uint32_t> palette;
  for (uint32_t i = 1; i <= 199; i++) palette.insert(lv_color_to32(w->wnd_Density->plt_buf[i]) & 0xFFFFFF);
  palette.erase(0xFFFFFF);

  // The middle of the pixels of colour set `in` on the highest row of area a that has any; -1 when none.
  auto peak_column = [](const lv_img_dsc_t* img, const lv_area_t& a, const std::function<bool(uint32_t)>& in) {
    const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
    for (int32_t y = a.y1; y <= a.y2; y++) {
      int32_t first = -1, last = -1;
      for (int32_t x = a.x1; x <= a.x2; x++)
        if (in(pix[size_t(y) * img->header.w + x] & 0xFFFFFF)) last = x, first = first < 0 ? x : first;
      if (first >= 0) return (first + last) / 2;
    }
    return -1;
  };
  // The tone in a spectrogram: in the highest drawn line that is not the selected (white) one, the middle of
  // the longest run of pixels that differ from the line's most common colour (the noise, below the colour
  // range; a spur is a pixel or two).
  auto spectrogram_column = [](const lv_img_dsc_t* img, wnd_mon* m) {
    lv_area_t a;
    lv_obj_get_coords(m->get_moniter_main(), &a);
    const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
    for (int32_t y = a.y1; y <= a.y2; y++) {
      std::map<uint32_t, int32_t> n;
      for (int32_t x = a.x1; x <= a.x2; x++) n[pix[size_t(y) * img->header.w + x] & 0xFFFFFF]++;
      const auto most = std::max_element(n.begin(), n.end(), [](auto& p, auto& q) { return p.second < q.second; });
      if (most->first == 0 || most->first == 0xFFFFFF) continue;
      int32_t best = -1, best_len = 0, run = 0;
      for (int32_t x = a.x1; x <= a.x2 + 1; x++) {
        if (x <= a.x2 && (pix[size_t(y) * img->header.w + x] & 0xFFFFFF) != most->first) {
          run++;
          continue;
        }
        if (run > best_len) best_len = run, best = x - 1 - (run - 1) / 2;
        run = 0;
      }
      return best;
    }
    return -1;
  };
  // The outermost columns of a chart that hold a vertical grid line over most of its plot's height.
  auto grid_edges = [&](const lv_img_dsc_t* img, wndow_chart* c) {
    lv_area_t a, r;
    lv_obj_get_coords(c->get_wave_panel(), &a);
    lv_obj_get_coords(c->get_wnd(), &r);
    const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
    std::pair<int32_t, int32_t> e{-1, -1};
    for (int32_t x = r.x1; x <= r.x2; x++) {
      int32_t n = 0;
      for (int32_t y = a.y1; y <= a.y2; y++) n += (pix[size_t(y) * img->header.w + x] & 0xFFFFFF) == grid_rgb;
      if (n > (a.y2 - a.y1) * 3 / 4) e = {e.first < 0 ? x : e.first, x};
    }
    return e;
  };
  auto area_of = [](lv_obj_t* o) {
    lv_area_t a;
    lv_obj_get_coords(o, &a);
    return a;
  };

  for (const uint8_t view : {MEASURE_RTSA_SPECTROGRAM, MEASURE_RTSA_DENSITY_SPECTROGRAM, MEASURE_RTSA_PVT_SPECTRUM,
                             MEASURE_RTSA_PVT_SPECTRUM_SPECTROGRAM}) {
    SCOPED_TRACE("view " + std::to_string(view));
    rt().meas.base.meas_opt = view;
    w->refresh();
    ASSERT_TRUE(passes_until_new_frames());
    lv_img_dsc_t* img = screen_png("rtsa_view" + std::to_string(view) + "_stacked.png");
    ASSERT_NE(img, nullptr);
    if (view == MEASURE_RTSA_SPECTROGRAM || view == MEASURE_RTSA_DENSITY_SPECTROGRAM) {
      const int32_t below = spectrogram_column(img, w->wnd_spectrogram);
      const int32_t above =
          view == MEASURE_RTSA_SPECTROGRAM
              ? peak_column(img, area_of(w->wnd_Normal->get_wave_panel()), [&](uint32_t c) { return c == trace_rgb; })
              : peak_column(img, area_of(w->wnd_Density->get_wave_panel()),
                            [&](uint32_t c) { return palette.count(c) > 0; });
      ASSERT_GE(above, 0) << "the tone drawn in the upper chart";
      ASSERT_GE(below, 0) << "the tone drawn in the spectrogram";
      EXPECT_NEAR(above, below, 1) << "the tone's column above and below";
    } else {
      const auto pvt = grid_edges(img, w->wnd_PvT), spectrum = grid_edges(img, w->wnd_Normal);
      ASSERT_GE(pvt.first, 0) << "the PvT grid drawn";
      EXPECT_EQ(pvt.first, spectrum.first) << "left edges";
      EXPECT_EQ(pvt.second, spectrum.second) << "right edges";
    }
    lv_img_dsc_free(img);
  }
}

// The power-versus-time view: the tone's -30 dBm at every instant of the acquisition, in the result, in the
// drawn chart (0 dBm at the top, 10 dB a division: three divisions down) and under a PvT marker.
TEST_F(RtsaOnModel, PowerVersusTimeHoldsTheTonesLevelOverTheAcquisition) {
  open_rtsa();
  if (HasFatalFailure()) return;
  wnd_rtsa* w = win();
  ASSERT_NE(w, nullptr);
  rt().meas.base.meas_opt = MEASURE_RTSA_PVT;
  w->refresh();
  ASSERT_NE(w->wnd_PvT, nullptr);
  ASSERT_TRUE(passes_until_new_frames());
  const float* pvt = buf()->meas.pvt.data;
  for (uint32_t i : {0u, 450u, RT_POINTS - 1}) EXPECT_NEAR(pvt[i], -30, 1) << i;

  lv_img_dsc_t* img = screen_png(testing::TempDir() + "rtsa_view4_pvt.png");
  ASSERT_NE(img, nullptr);
  lv_area_t a;
  lv_obj_get_coords(w->wnd_PvT->get_wave_panel(), &a);
  const uint32_t rgb = lv_color_to32(w->trace_s[0].color) & 0xFFFFFF;
  const int32_t level_row = a.y1 + int32_t(std::lround(0.3 * (a.y2 - a.y1)));
  for (int32_t x : {a.x1 + 10, (a.x1 + a.x2) / 2, a.x2 - 10}) {
    const int32_t y = top_row(img, a, x, rgb);
    ASSERT_GE(y, 0) << "the PvT trace is drawn in column " << x;
    EXPECT_NEAR(y, level_row, 3) << "column " << x;
  }
  lv_img_dsc_free(img);

  auto* mk = dynamic_cast<parm_rtsa_marker*>(sys->marker);
  ASSERT_NE(mk, nullptr);
  mk->set_pvt_type(MARKER_TYPE_NORMAL, 0);  // placed in the middle of the acquisition
  ASSERT_TRUE(passes_until_new_frames());
  w->refresh();
  EXPECT_NEAR(mk->pvt_run_list[0].y_val, -30, 1);
}

// A fresh spectrogram: the lines the engine has written are coloured at the top of the waterfall, the
// rows below them, whose history lines hold minus infinity, are opaque black in the picture.
TEST_F(RtsaOnModel, SpectrogramRowsNotYetWrittenAreBlackInThePicture) {
  open_rtsa();
  if (HasFatalFailure()) return;
  wnd_rtsa* w = win();
  ASSERT_NE(w, nullptr);
  rt().meas.base.meas_opt = MEASURE_RTSA_SPECTROGRAM;
  w->refresh();
  ASSERT_TRUE(passes_until_new_frames());
  lv_img_dsc_t* img = screen_png(testing::TempDir() + "rtsa_view2_spectrogram_fresh.png");
  ASSERT_NE(img, nullptr);
  lv_area_t a;
  lv_obj_get_coords(w->wnd_spectrogram->get_moniter_main(), &a);
  const int32_t H = w->wnd_spectrogram->get_res().y;
  const uint32_t written = buf()->meas.spectrogram.total;
  ASSERT_GT(written, 0u);
  ASSERT_LT(written + 2, uint32_t(H)) << "a fresh waterfall has rows not yet written";
  const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
  auto px = [&](int32_t x, int32_t y) { return pix[size_t(y) * img->header.w + x]; };
  // The waterfall's own rows: the first of them is the newest line, coloured (the tone's column aside).
  int32_t top = -1;
  for (int32_t y = a.y1; y <= a.y2 && top < 0; y++)
    if ((px(a.x1 + 20, y) & 0xFFFFFF) != 0 && (px(a.x1 + 20, y) >> 24) == 0xFF && px(a.x1 + 20, y) != 0xFFFFFFFF)
      top = y;
  ASSERT_GE(top, 0) << "the newest line is drawn";
  // Rows below the written lines (the row of the selected line, white, aside): opaque black everywhere.
  int not_black = 0;
  for (int32_t y = top + int32_t(written) + 1; y < top + H - 1; y++)
    for (int32_t x = a.x1 + 2; x <= a.x2 - 2; x += 7) not_black += px(x, y) != 0xFF000000u ? 1 : 0;
  EXPECT_EQ(not_black, 0);
  lv_img_dsc_free(img);
}

// A remote reader takes the guard and reads the open window's buffer while the window hands results over,
// the RBW toggle of the first pop-up changes the settings the engine runs with, and the mode changes.
TEST_F(RtsaOnModel, AReaderUnderTheGuardDuringHandOversRbwChangesAndAModeSwitch) {
  open_rtsa();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(passes_until_new_frames());
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    double sum = 0;  // what a query would answer from
    while (!stop.load()) {
      std::lock_guard<wnd_mode_mutex> g(wnd_mode::mode_lock());
      wnd_mode* m = wnd_desktop::get_mode_wnd();
      if (m && m->wnd_mode_type == RTSA && m->mtd_rst_data) {
        const auto* r = reinterpret_cast<const mtd_rtsa_result_t*>(m->mtd_rst_data);
        sum += double(r->data.trace[0].buff[450]) + r->meas.density.data[450] + r->meas.pvt.data[0];
        reads++;
      }
    }
    EXPECT_FALSE(std::isnan(sum));
  });
  menu_item* b0 = win()->wnd_Normal->bottom_item(0);
  ASSERT_NE(b0, nullptr);
  lv_btnbox_open_box(menu_item_probe::btn(b0));
  passes(2);
  ASSERT_EQ(b0->child_items.size(), 3u);
  for (int i = 0; i < 4; i++) {
    lv_event_send(menu_item_probe::btn_bool(b0->child_items[2]), LV_EVENT_CLICKED, nullptr);
    passes(30);
  }
  lv_btnbox_close_all();
  ASSERT_TRUE(passes_until_new_frames());
  sys->mode_switch(SA);
  passes(3);
  EXPECT_EQ(wnd_desktop::get_mode_wnd()->wnd_mode_type, SA);
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
}

// The centre keyed in through the frequency page's keypad: the tone at 1 GHz stands a tenth of the panel
// right of the centre column; the trace table's number 1 sits on a box of trace 1's colour.
TEST_F(RtsaOnModel, AKeyedCentreMovesTheToneAndTheTraceTableMarksTraceOne) {
  open_rtsa();
  if (HasFatalFailure()) return;
  wnd_rtsa* w = win();
  ASSERT_TRUE(passes_until_new_frames());
  w->menu_page_set(MENU_PAGE_FREQ);
  menu_item* cf = w->page_item(MENU_PAGE_FREQ, RT_FREQ_CF);
  ASSERT_NE(cf, nullptr);
  (void)cf->set_focus(true);
  lv_event_send(menu_item_probe::btn(cf), LV_EVENT_CLICKED, nullptr);
  ASSERT_NE(dialog_keypad::instance, nullptr);
  auto key = [&](const std::string& label) {
    lv_obj_t* l = find_label(dialog_keypad::instance->get_wnd(), label);
    return l ? lv_obj_get_parent(l) : nullptr;
  };
  // Digits from the keys (the entry line shows them too), the unit from its key on the pad.
  for (char c : std::string("999")) press_key(uint32_t(c));
  lv_obj_t* mhz = key("MHz");
  ASSERT_NE(mhz, nullptr);
  tap_obj(mhz);
  passes(5);
  ASSERT_NEAR(rt().freq.base.start + (rt().freq.base.stop - rt().freq.base.start) / 2, 999e6, 1);
  // Frames from the new range, once the window sent the setting to the engine.
  for (int k = 0; k < 2; k++) {
    const uint64_t held = buf()->data.info.uuid;
    ASSERT_TRUE(wait_for(
        [&] { return buf()->data.info.uuid != held && std::fabs(buf()->data.info.set.freq.start - 994e6) < 1; }, 30000));
  }
  lv_img_dsc_t* img = screen_png("rtsa_view0_centre_999mhz.png");
  ASSERT_NE(img, nullptr);
  lv_area_t a;
  lv_obj_get_coords(w->wnd_Normal->get_wave_panel(), &a);
  const uint32_t rgb = lv_color_to32(w->trace_s[0].color) & 0xFFFFFF;
  int32_t top_col = -1, best = a.y2 + 1;
  for (int32_t x = a.x1; x <= a.x2; x++) {
    const int32_t y = top_row(img, a, x, rgb);
    if (y >= 0 && y < best) best = y, top_col = x;
  }
  const int32_t W = a.x2 - a.x1 + 1;
  const int32_t centre = a.x1 + W / 2;
  EXPECT_NEAR(top_col, centre + W / 10, 1);

  wnd_rtsa_top* t = dynamic_cast<wnd_rtsa_top*>(w->wnd_top);
  ASSERT_NE(t, nullptr);
  lv_area_t n;
  lv_obj_get_coords(t->get_lab_idx(0), &n);
  const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
  EXPECT_EQ(pix[size_t(n.y1 + 1) * img->header.w + n.x1 + 1] & 0xFFFFFF, rgb) << "trace 1's number on its colour";
  lv_img_dsc_free(img);
}

// The chart's "Start / RBW" pop-up acts on the real-time RBW the chart reads out: its Man/Auto agrees with
// the bandwidth page's switch either way, and 100 kHz typed into it moves the read-out (and the choice the
// engine takes) from 25 kHz to the nearest choice, with both switches on Man.
TEST_F(RtsaOnModel, TheStartPopUpsRbwEntrySetsTheRbwTheChartReadsOut) {
  open_rtsa();
  if (HasFatalFailure()) return;
  wnd_rtsa* w = win();
  // The RBW read-out in Hz: its number times its unit's prefix; NaN without one.
  auto readout = [&] {
    w->wnd_Normal->refresh();
    const std::string t = w->wnd_Normal->bot_text(0, 1);
    const size_t at = t.find_first_of("0123456789");
    if (at == std::string::npos) return double(NAN);
    char* end = nullptr;
    const double v = std::strtod(t.c_str() + at, &end);
    const std::string unit(end);
    const double scale = unit.find("GHz") != std::string::npos   ? 1e9
                         : unit.find("MHz") != std::string::npos ? 1e6
                         : unit.find("kHz") != std::string::npos ? 1e3
                                                                 : 1;
    return v * scale;
  };
  const double before = readout();
  ASSERT_NEAR(before, 25e3, 1e3) << w->wnd_Normal->bot_text(0, 1);
  w->menu_page_set(MENU_PAGE_BW);
  menu_item* b0 = w->wnd_Normal->bottom_item(0);
  menu_item* page_auto = w->page_item(MENU_PAGE_BW, RT_BW_AUTO);
  ASSERT_NE(b0, nullptr);
  ASSERT_NE(page_auto, nullptr);
  auto open_panel = [&] {
    lv_btnbox_close_all();
    passes(2);
    tap_obj(menu_item_probe::btn(b0));
    passes(5);
  };
  for (int k = 0; k < 3; k++) {
    lv_event_send(menu_item_probe::btn_bool(page_auto), LV_EVENT_CLICKED, nullptr);
    passes(2);
    open_panel();
    ASSERT_EQ(b0->child_items.size(), 3u);
    EXPECT_EQ(b0->child_items[2]->get_widget_val_bool(), page_auto->get_widget_val_bool()) << k;
    EXPECT_EQ(b0->child_items[2]->get_widget_val_bool(), rt().bw.AutoRBW) << k;
  }
  menu_item* rbw = b0->child_items[2];
  for (int i = 0; i < 2 && !dialog_keypad::instance; i++) {
    tap_obj(menu_item_probe::btn(rbw));
    passes(5);
  }
  ASSERT_NE(dialog_keypad::instance, nullptr);
  for (char c : std::string("100")) press_key(uint32_t(c));
  lv_obj_t* khz = find_label(dialog_keypad::instance->get_wnd(), "kHz");
  ASSERT_NE(khz, nullptr);
  tap_obj(lv_obj_get_parent(khz));
  passes(30);
  const double after = readout();
  EXPECT_GT(after, 70e3) << w->wnd_Normal->bot_text(0, 1);
  EXPECT_LT(after, 140e3) << w->wnd_Normal->bot_text(0, 1);
  EXPECT_EQ(rt().bw.rbw_idx, 2) << "span / 100";
  EXPECT_FALSE(rt().bw.AutoRBW);
  EXPECT_FALSE(page_auto->get_widget_val_bool());
  EXPECT_FALSE(rbw->get_widget_val_bool());
  EXPECT_EQ(w->page_item(MENU_PAGE_BW, RT_BW_RBW)->get_value_uint(), 2u) << "the page's choice follows";
  lv_btnbox_close_all();
  passes(2);
}

}  // namespace
}  // namespace test_rtsa_model

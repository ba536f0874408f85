// A mode measures anew: in the desktop with every mode's engine on the simulated instrument, a mode
// measures its scene, is left for another mode while it runs and entered again (by the MODE key and a
// touch on the list, or by the mode switch a remote ":INSTrument" makes), and after a scene change its
// next single measurement (the SINGle key) reads the new level; in every mode a single measurement asked
// for while measuring continuously is the one the screen shows once it stops; and one asked for while a
// single measurement is held begins anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "desk_fixture.h"
#include "measure/mtd_ad.h"
#include "measure/mtd_emi.h"
#include "measure/mtd_rtsa.h"
#include "measure/mtd_spectrum.h"
#include "measure/mtd_vsa.h"
#include "parameter/base/meas_ticket.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_sweep.h"
#include "parameter/base/parm_trace.h"
#include "parameter/emi/parm_emi_scan.h"
#include "parameter/emi/parm_emi_sweep.h"
#include "parameter/mode_records/mode_layout.h"
#include "parameter/parm_system/parm_device_preview.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "parameter/rtsa/parm_rtsa_bw.h"
#include "parameter/rtsa/parm_rtsa_sw.h"
#include "physics/sim/sim_model_device.h"
#include "probes.h"
#include "tests/measure/sim/model_root.h"
#include "tests/measure/sim/vsa_scenes.h"
#include "tests/ui/emi/one_scan_range.h"
#include "ui/emi/wnd_emi_chart_sa.h"
#include "ui/emi/wnd_emi_pages_priv.h"
#include "ui/rtsa/wnd_rtsa_chart.h"

namespace test_desk_round_trip {

// The level step of the scene change, dB.
constexpr double STEP = 10;

double peak_of(const float* b, uint32_t n) {
  if (n == 0) return NAN;
  const float v = *std::max_element(b, b + n);
  return std::isfinite(v) ? v : NAN;
}

// How a row leaves its mode and comes back.
enum class way_t { keys_and_touch, mode_switch };

class RoundTrip : public deskt::desk_t {
 protected:
  void SetUp() override {
    desk_t::SetUp();
    std::filesystem::copy(std::filesystem::path(KRAX_ASSETS) / "run", plat::path("/run"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    parm_base::dev_status.max_pts = 40001;
    // Every mode on the MODE page, as on an instrument with the real-time option.
    saved_modes = Mode::state;
    for (MODE m : {SA, EMI, AD, VSA, RTSA}) Mode::state[m] = true;
    scene_path = dir + "/scene.json";
    dev = model_root::device(scene_path, "{}");
    cal = model_root::calibration(dev.get());
    model_dev = dev.get();
    model_cal = cal.get();
    saved[0] = wnd_spectrum::engine_make;
    saved[1] = wnd_rtsa::engine_make;
    saved[2] = wnd_vsa::engine_make;
    saved[3] = wnd_ad::engine_make;
    saved[4] = wnd_emi::engine_make;
    wnd_spectrum::engine_make = [](parm_system* s) -> mtd_meas* {
      return new mtdSpectrum(live_record_copy(&s->app_parm->parm_SA), model_dev, model_cal);
    };
    wnd_rtsa::engine_make = [](parm_system* s) -> mtd_meas* {
      return new mtd_rtsa(s->app_parm->parm_RTSA, model_dev, model_cal);
    };
    wnd_vsa::engine_make = [](parm_system* s) -> mtd_meas* { return new mtd_vsa(s->app_parm->VSA, model_dev, model_cal); };
    wnd_ad::engine_make = [](parm_system* s) -> mtd_meas* { return new mtd_ad(s->app_parm->parm_AD, model_dev, model_cal); };
    wnd_emi::engine_make = [](parm_system* s) -> mtd_meas* {
      return new mtd_emi(s->app_parm->parm_EMI, model_dev, model_cal);
    };
    // Texts and automatic times the program takes from its device.
    parm_rtsa_bw::set_rt_rbw_source([](double start, double stop, uint8_t idx, uint8_t wnd) {
      return parm_rt_rbw_preview(model_dev, start, stop, idx, wnd);
    });
    parm_emi_scan::set_min_swt_source([](const emi_swt_query_t& q) { return parm_emi_min_swt(model_dev, q); });
  }
  void TearDown() override {
    // The engine reads the device: the window (and with it the engine) goes first.
    if (desk) desk->wnd_meas_close();
    parm_rtsa_bw::set_rt_rbw_source(nullptr);
    parm_emi_scan::set_min_swt_source(nullptr);
    wnd_spectrum::engine_make = saved[0];
    wnd_rtsa::engine_make = saved[1];
    wnd_vsa::engine_make = saved[2];
    wnd_ad::engine_make = saved[3];
    wnd_emi::engine_make = saved[4];
    cal.reset();
    dev.reset();
    Mode::state = saved_modes;
    desk_t::TearDown();
  }

  // Writes the scene and waits until the model plays it (its first signal at level).
  void play(const std::string& scene, double level) {
    play_if(scene, [level](const sim_signal_t& first) { return first.level == level; });
  }
  // The same until playing() holds for the model's first signal.
  void play_if(const std::string& scene, const std::function<bool(const sim_signal_t&)>& playing) {
    std::ofstream(scene_path + ".new") << scene;
    std::filesystem::rename(scene_path + ".new", scene_path);
    ASSERT_TRUE(wait_for(
        [&] {
          auto s = dev->model().scene();
          return !s->signals.empty() && playing(s->signals[0]);
        },
        5000));
  }

  // The mode's window, built and loaded.
  bool up(MODE m) {
    return wait_for(
        [m] {
          const wnd_mode* w = wnd_desktop::get_mode_wnd();
          return w && w->wnd_mode_type == m && wnd_mode::load_pct.load() == 100;
        },
        60000);
  }

  // The MODE key, then a touch on the mode's button of the page's mode switch.
  void choose_mode(MODE m) {
    press_key(128 + MENU_PAGE_MODE);
    passes(2);
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->menu_page_get(), MENU_PAGE_MODE);
    lv_obj_t* mx = menu_item_probe::matrix(w->menu_page_get(MENU_PAGE_MODE)->items.at(0));
    ASSERT_NE(mx, nullptr);
    uint16_t id = 0;
    for (uint8_t k = 0; k < m; k++)
      if (Mode::support(MODE(k))) id++;
    sync();
    lv_area_t a = reinterpret_cast<lv_btnmatrix_t*>(mx)->button_areas[id];
    tap({lv_coord_t(mx->coords.x1 + (a.x1 + a.x2) / 2), lv_coord_t(mx->coords.y1 + (a.y1 + a.y2) / 2)});
    passes(2);
  }

  void change_mode(MODE m, way_t way) {
    if (way == way_t::keys_and_touch) {
      choose_mode(m);
      if (HasFatalFailure()) return;
    } else {
      sys->mode_switch(m);
    }
    ASSERT_TRUE(up(m)) << "mode " << int(m);
    passes(10);
  }

  // The SINGle key: continuous to single and back.
  void single_key() {
    press_key(145);
    passes(2);
  }

  // Passes until level() reads a finite value that satisfies ok; that value, or NaN after 60 s.
  double reading(const std::function<double()>& level, const std::function<bool(double)>& ok) {
    double last = NAN;
    const bool got = wait_for(
        [&] {
          last = level();
          return std::isfinite(last) && ok(last);
        },
        60000);
    return got ? last : NAN;
  }

  // The highest pixel of trace 1's colour on its panel in the frame just rendered: {column, row}, or
  // {-1, -1} when the trace is not drawn.
  std::pair<int32_t, int32_t> drawn_peak(lv_obj_t* panel) {
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    for (int i = 0; i < 2; i++) {
      w->refresh();
      sync();
    }
    lv_area_t a;
    lv_obj_get_coords(panel, &a);
    const uint32_t rgb = lv_color_to32(w->trace_s[0].color) & 0xFFFFFF;
    for (int32_t y = a.y1; y <= a.y2; y++)
      for (int32_t x = a.x1; x <= a.x2; x++)
        if (px(x, y) == rgb) return {x, y};
    return {-1, -1};
  }

  std::string scene_path;
  std::unique_ptr<sim_model_device> dev;
  std::unique_ptr<CCalFile> cal;
  mtd_meas* (*saved[5])(parm_system*) = {};
  std::map<MODE, bool> saved_modes;
  static inline fpga_dev* model_dev = nullptr;
  static inline CCalFile* model_cal = nullptr;
};

std::string tone(double freq, double level) {
  return R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "cw", "freq": )" + std::to_string(freq) +
         R"(, "level": )" + std::to_string(level) + "}]}";
}

// Trace 1's highest point in the open window's result (the swept and real-time modes).
double trace_peak() {
  auto* w = wnd_desktop::get_mode_wnd();
  if (!w || !w->mtd_rst_data) return NAN;
  const mtd_result_t& r = *w->mtd_rst_data;
  return peak_of(r.trace[0].buff, std::min<uint32_t>(r.info.set.sweep.points, MTD_TRACE_PTS_MAX));
}

double emi_peak() {
  auto* w = dynamic_cast<wnd_emi*>(wnd_desktop::get_mode_wnd());
  if (!w) return NAN;
  const mtd_emi_result& r = *w->get_result();
  return peak_of(r.data.trace[0].buff, std::min<uint32_t>(r.sw_info.all_pts, MTD_TRACE_PTS_MAX));
}

// The mean power of the VSA capture, dB.
double vsa_power() {
  auto* w = dynamic_cast<wnd_vsa*>(wnd_desktop::get_mode_wnd());
  if (!w || !w->get_result()) return NAN;
  const auto& cap = w->get_result()->vsa.cap;
  const uint32_t n = std::min<uint32_t>(cap.time_size, k_vsa_trace_max);
  if (n == 0) return NAN;
  double sum = 0;
  for (uint32_t i = 0; i < n; i++) sum += double(cap.time_trace[i].re) * cap.time_trace[i].re + double(cap.time_trace[i].im) * cap.time_trace[i].im;
  return sum > 0 ? 10 * std::log10(sum / n) : NAN;
}

// VSA set to demodulate QPSK at 64 symbols, the format the rows measure in.
template <class Block>
vsa_record_t& qpsk_64(Block& block) {
  vsa_record_t& v = rec(block);
  const param_VSA_t f = format_record(1, 4, 64);
  v.meas.mod = rec(f).meas.mod;
  v.meas.base.meas_opt = VSA_PSK_4;
  return v;
}

// EMI scanning one range, 45 to 55 MHz in 201 points of 0.1 s, the chart spanning the same.
template <class Block>
void emi_45_to_55(Block& block) {
  emi_record_t& e = rec(block);
  one_scan_range(e.meas.emi.scan, 45e6, 55e6, 201, 0.1);
  e.freq.base.start = 45e6;
  e.freq.base.stop = 55e6;
  e.freq.base.XBar = true;
}

struct row_t {
  MODE mode;
  MODE through;
  way_t way;
};

// Each row: the mode measures its scene; running continuously it is left for another mode and entered
// again; the scene's level rises by STEP; the SINGle key's measurement reads the rise.
TEST_F(RoundTrip, AfterARoundTripTheNextSingleMeasurementReadsTheScene) {
  const row_t rows[] = {
      {RTSA, SA, way_t::keys_and_touch},
      {VSA, AD, way_t::mode_switch},
      {EMI, AD, way_t::keys_and_touch},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(int(row.mode)));
    std::function<double()> level;
    double low = -40;
    // The objects are rebuilt for the row's mode with no window on them.
    desk->wnd_meas_close();
    sys->mode_switch(row.mode);
    sys->parameter_init_mode();
    switch (row.mode) {
      case RTSA: {
        play(tone(1e9, low), low);
        rtsa_record_t& rt = rec(sys->app_parm->parm_RTSA);
        ASSERT_EQ(sys->freq->set_start(995e6), 0);
        ASSERT_EQ(sys->freq->set_stop(1005e6), 0);
        rt.meas.base.meas_opt = MEASURE_RTSA_SPECTRUM;
        level = trace_peak;
        break;
      }
      case VSA: {
        vsa_record_t& v = qpsk_64(sys->app_parm->VSA);
        low = -30;
        play(digital_scene("psk", 4, low, (v.freq.start + v.freq.stop) / 2, -170, 64, NAN), low);
        level = vsa_power;
        break;
      }
      case EMI: {
        play(tone(50e6, low), low);
        emi_record_t& e = rec(sys->app_parm->parm_EMI);
        one_scan_range(e.meas.emi.scan, 45e6, 55e6, 201, 0.1);
        level = emi_peak;
        break;
      }
      default:
        FAIL();
    }
    if (HasFatalFailure()) return;
    parm_base::clear_update(true);
    open_mode();
    ASSERT_TRUE(up(row.mode));
    single_key();
    const double before = reading(level, [](double) { return true; });
    ASSERT_TRUE(std::isfinite(before)) << "the first measurement";

    // Running again, left and entered again.
    single_key();
    passes(5);
    change_mode(row.through, row.way);
    if (HasFatalFailure()) return;
    change_mode(row.mode, row.way);
    if (HasFatalFailure()) return;

    play(row.mode == VSA ? digital_scene("psk", 4, low + STEP, (rec(sys->app_parm->VSA).freq.start +
                                                                   rec(sys->app_parm->VSA).freq.stop) / 2,
                                         -170, 64, NAN)
                         : tone(row.mode == RTSA ? 1e9 : 50e6, low + STEP),
         low + STEP);
    if (HasFatalFailure()) return;
    // A new mode object measures continuously: one key press makes the single measurement.
    single_key();
    const double after = reading(level, [&](double v) { return std::fabs(v - before - STEP) < 1; });
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    mtd_meas* e = w ? w->mtd_meas_p.load() : nullptr;
    EXPECT_NEAR(after, before + STEP, 1) << "before " << before << ", last read " << level() << " state "
                                         << (e ? int(e->get_run_state()) : -1) << " uuid "
                                         << (w && w->mtd_rst_data ? w->mtd_rst_data->info.uuid : 0) << " passes "
                                         << (e ? e->iq_passes() : 0);
  }
}

std::string am_carrier(double level) {
  return R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "am", "freq": 64e6, "level": )" +
         std::to_string(level) + R"(, "mod_freq": 1e3, "depth": 0.5}]})";
}

// The AM carrier's power the demodulation window reads out, dBm.
double ad_carrier() {
  auto* w = dynamic_cast<wnd_ad*>(wnd_desktop::get_mode_wnd());
  if (!w || !w->mtd_rst_data) return NAN;
  const double p = reinterpret_cast<const mtd_ad_result_t*>(w->mtd_rst_data)->demod.am.carr_pwr;
  return std::isfinite(p) ? p : NAN;
}

// The panel trace 1 is drawn on in the open window; null where the check reads a figure instead.
lv_obj_t* trace_panel() {
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  if (auto* rt = dynamic_cast<wnd_rtsa*>(w)) return rt->wnd_Normal->get_wave_panel();
  if (auto* e = dynamic_cast<wnd_emi*>(w)) return e->get_chart()->get_wave_panel();
  if (dynamic_cast<wnd_vsa*>(w) || !w || !w->wnd_chart) return nullptr;
  return w->wnd_chart->get_wave_panel();
}

class SingleFromContinuous : public RoundTrip {};

// Each mode measures its signal continuously; the signal rises by STEP and the SINGle key asks for a single
// measurement. Once the engine has stopped and the window has taken its last result, the screen shows the
// risen signal: the level the window holds is STEP above the one measured before and, where a trace is
// drawn, trace 1's peak stands in the signal's column (the middle of the chart), higher than before. The
// real-time mode acquires for half a second, so the first pass after the single's restart finds no new
// spectrum line.
TEST_F(SingleFromContinuous, TheScreenShowsTheSingleMeasurementOnceItStops) {
  struct single_row_t {
    MODE mode;
    double low;
    std::function<std::string(double)> scene;
    std::function<double()> level;
  };
  const auto vsa_scene = [this](double l) {
    const vsa_record_t& v = rec(sys->app_parm->VSA);
    return digital_scene("psk", 4, l, (v.freq.start + v.freq.stop) / 2, -170, 64, NAN);
  };
  const single_row_t rows[] = {
      {SA, -40, [](double l) { return tone(1e9, l); }, trace_peak},
      {RTSA, -40, [](double l) { return tone(1e9, l); }, trace_peak},
      {VSA, -30, vsa_scene, vsa_power},
      {AD, -40, am_carrier, ad_carrier},
      {EMI, -40, [](double l) { return tone(50e6, l); }, emi_peak},
  };
  for (const single_row_t& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(int(row.mode)));
    desk->wnd_meas_close();
    sys->mode_switch(row.mode);
    sys->parameter_init_mode();
    switch (row.mode) {
      case SA:
      case RTSA:
        ASSERT_EQ(sys->freq->set_start(995e6), 0);
        ASSERT_EQ(sys->freq->set_stop(1005e6), 0);
        if (row.mode == RTSA) {
          rec(sys->app_parm->parm_RTSA).meas.base.meas_opt = MEASURE_RTSA_SPECTRUM;
          ASSERT_EQ(static_cast<parm_rtsa_sw*>(sys->sw)->set_sw_time(0.5), 0);
        }
        break;
      case VSA: {
        qpsk_64(sys->app_parm->VSA);
        break;
      }
      case EMI:
        emi_45_to_55(sys->app_parm->parm_EMI);
        break;
      default:
        break;
    }
    play(row.scene(row.low), row.low);
    if (HasFatalFailure()) return;
    parm_base::clear_update(true);
    open_mode();
    ASSERT_TRUE(up(row.mode));
    if (row.mode == EMI) {
      parm_model_dispatch model;
      (void)sys->sw->set_continue(1);  // the receiver scans continuously
    }
    // A level that holds over a second of measuring (stretched by the suite's scale, as the measuring is
    // slower): the first results of a new engine may still be averaging in.
    double held = NAN;
    auto held_at = std::chrono::steady_clock::now();
    const double before = reading(row.level, [&](double v) {
      if (!(std::fabs(v - held) < 0.3)) {
        held = v;
        held_at = std::chrono::steady_clock::now();
      }
      return std::chrono::steady_clock::now() - held_at >= test_wait::bound(std::chrono::seconds(1));
    });
    ASSERT_TRUE(std::isfinite(before)) << "measuring continuously";
    lv_obj_t* panel = trace_panel();
    std::pair<int32_t, int32_t> low_px{-1, -1};
    if (panel) low_px = drawn_peak(panel);

    play(row.scene(row.low + STEP), row.low + STEP);
    if (HasFatalFailure()) return;
    single_key();
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    ASSERT_TRUE(wait_for(
        [&] {
          // The window has taken the result that ends the single measurement.
          mtd_meas* e = w->mtd_meas_p.load();
          if (!e || meas_ticket::awaited() != 0) return false;
          if (row.mode == EMI) return !parm_emi_sweep::getInstance()->isScan.load();
          return e->get_run_state() == MEAS::STOP;
        },
        60000))
        << "the single measurement ends";
    passes(5);
    EXPECT_NEAR(row.level(), before + STEP, 1) << "the level the window holds";
    if (!panel) continue;
    const std::pair<int32_t, int32_t> high_px = drawn_peak(panel);
    lv_area_t a;
    lv_obj_get_coords(panel, &a);
    ASSERT_GE(high_px.first, 0) << "trace 1 drawn";
    EXPECT_NEAR(high_px.first, (a.x1 + a.x2) / 2, 2) << "the signal's column";
    EXPECT_LT(high_px.second, low_px.second) << "above the peak drawn before, at row " << low_px.second;
  }
}

// The single measurement asked for last has ended: the engine has stopped and the window has taken the
// result that ends it.
bool single_held() {
  wnd_mode* w = wnd_desktop::get_mode_wnd();
  mtd_meas* e = w ? w->mtd_meas_p.load() : nullptr;
  return e && meas_ticket::awaited() == 0 && e->get_run_state() == MEAS::STOP;
}

std::string am_depth(double depth) {
  return R"({"noise_dbm_hz": -150, "reference": false, "signals": [{"type": "am", "freq": 64e6, "level": -30,
             "mod_freq": 1e3, "depth": )" +
         std::to_string(depth) + "}]}";
}

// The AM depth the demodulation window holds: Peak+ of the average.
double ad_depth() {
  auto* w = dynamic_cast<wnd_ad*>(wnd_desktop::get_mode_wnd());
  if (!w || !w->mtd_rst_data) return NAN;
  const double d = reinterpret_cast<const mtd_ad_result_t*>(w->mtd_rst_data)->demod.am.peak[0][0];
  return std::isfinite(d) ? d : NAN;
}

class SingleWhileHeld : public RoundTrip {
 protected:
  // A touch on the Sweep page's item: a button, or the switch of an item that has one.
  void sweep_page_touch(uint8_t item, bool on_switch) {
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    ASSERT_NE(w, nullptr);
    if (w->menu_page_get() != MENU_PAGE_SWEEP) {
      press_key(128 + MENU_PAGE_SWEEP);
      passes(2);
    }
    ASSERT_EQ(w->menu_page_get(), MENU_PAGE_SWEEP);
    const auto& items = w->menu_page_get(MENU_PAGE_SWEEP)->items;
    ASSERT_LT(item, items.size());
    menu_item* single = items[item];
    tap_obj(on_switch ? menu_item_probe::btn_bool(single) : menu_item_probe::btn(single));
    passes(2);
  }
};

// The single measurement asked for last has ended and the window holds the result that ended it: the
// engine has stopped (EMI: the scan has ended, and the meter runs on) and nothing is awaited, which is
// when "*OPC?" answers.
bool held_in(MODE mode) {
  if (mode != EMI) return single_held();
  parm_emi_sweep* s = parm_emi_sweep::getInstance();
  return s && !s->isScan.load() && meas_ticket::awaited() == 0;
}

// A single measurement held (with a complete average where the row averages); the scene changes, and the
// Sweep page's Single (EMI: "Start" of a single frequency scan) asks for another, touched once or twice in
// quick succession. The new one begins anew: the result that ends it, held by the window when "*OPC?"
// would answer, reads the new scene, where an average is counted again from the first capture or sweep
// (the device made at least as many as the average takes), not completed at once by one more taken into
// the old average (SA read -25 dBm for a -40 dBm tone, AD a depth of 47.9 % for 30 %), and the chart shows
// the new scene's trace (RTSA stopped at once with its cleared traces: an empty chart, for good).
TEST_F(SingleWhileHeld, TheSweepPagesSingleBeginsAnew) {
  struct held_row_t {
    MODE mode;
    uint8_t item;      // the Sweep page's Single
    bool on_switch;    // the item is touched on its switch
    int touches;       // touches of the item for the second single, in quick succession
    uint32_t average;  // 0: the row does not average
    std::function<std::string(double)> scene;                // the scene whose signal reads x
    std::function<bool(const sim_signal_t&, double)> plays;  // the model plays that scene
    std::function<double()> level;                           // what the window holds
    double first, second, tolerance;
    double reads;  // what the window holds less the scene's x
  };
  const auto cw = [](const sim_signal_t& g, double x) { return g.kind == sim_sig_kind::cw && g.level == x; };
  const auto vsa_scene = [this](double l) {
    const vsa_record_t& v = rec(sys->app_parm->VSA);
    return digital_scene("psk", 4, l, (v.freq.start + v.freq.stop) / 2, -170, 64, NAN);
  };
  const held_row_t rows[] = {
      {SA, SA_SW_SIG, false, 1, 20, [](double x) { return tone(1e9, x); }, cw, trace_peak, -20, -40, 1, 0},
      {AD, AD_SW_SINGLE, false, 1, 10, am_depth,
       [](const sim_signal_t& g, double x) { return g.kind == sim_sig_kind::am && g.depth == x; }, ad_depth, 0.5, 0.3,
       0.01, 0},
      {RTSA, RT_SW_SINGLE, false, 1, 0, [](double x) { return tone(1e9, x); }, cw, trace_peak, -20, -40, 1, 0},
      {RTSA, RT_SW_SINGLE, false, 2, 0, [](double x) { return tone(1e9, x); }, cw, trace_peak, -20, -40, 1, 0},
      {VSA, VSA_SW_SIG, false, 2, 0, vsa_scene, [](const sim_signal_t& g, double x) { return g.level == x; },
       vsa_power, -30, -40, 1, -10},  // the capture's mean power: 10 dB below the signal's level
      {EMI, emi_pages::ES_START, true, 1, 0, [](double x) { return tone(50e6, x); }, cw, emi_peak, -20, -40, 1, 0},
  };
  for (const held_row_t& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(int(row.mode)) + ", " + std::to_string(row.touches) + " touches");
    desk->wnd_meas_close();
    sys->mode_switch(row.mode);
    sys->parameter_init_mode();
    switch (row.mode) {
      case SA:
      case RTSA:
        ASSERT_EQ(sys->freq->set_start(995e6), 0);
        ASSERT_EQ(sys->freq->set_stop(1005e6), 0);
        if (row.mode == RTSA) {
          rec(sys->app_parm->parm_RTSA).meas.base.meas_opt = MEASURE_RTSA_SPECTRUM;
        } else {
          sys->trace->type_select(TRACE_TYPE_AVG, 0);
        }
        break;
      case AD:
        sys->meas->measure_select(0);  // AM
        (void)sys->meas->set_avg_enable(true);
        break;
      case VSA:
        qpsk_64(sys->app_parm->VSA);
        break;
      case EMI:
        emi_45_to_55(sys->app_parm->parm_EMI);
        break;
      default:
        FAIL();
    }
    if (row.average != 0) {
      ASSERT_EQ(sys->meas->set_avg_num(row.average), 0);
    }
    auto plays = [&row](double x) { return [&row, x](const sim_signal_t& g) { return row.plays(g, x); }; };
    play_if(row.scene(row.first), plays(row.first));
    if (HasFatalFailure()) return;
    parm_base::clear_update(true);
    open_mode();
    ASSERT_TRUE(up(row.mode));
    if (row.mode == EMI) {
      parm_model_dispatch model;
      parm_emi_sweep::getInstance()->sweep_continue = false;  // "Start" runs a single scan
    }

    sweep_page_touch(row.item, row.on_switch);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_for([&] { return held_in(row.mode); }, 60000)) << "the first single measurement ends";
    passes(2);
    ASSERT_NEAR(row.level(), row.first + row.reads, row.tolerance) << "the first single measurement";
    lv_obj_t* panel = row.mode == AD ? nullptr : trace_panel();
    std::pair<int32_t, int32_t> first_px{-1, -1};
    if (panel) first_px = drawn_peak(panel);

    play_if(row.scene(row.second), plays(row.second));
    if (HasFatalFailure()) return;
    const uint64_t triggers = dev->sim_ring().trig_count();
    for (int t = 0; t < row.touches; t++) {
      sweep_page_touch(row.item, row.on_switch);
      if (HasFatalFailure()) return;
    }
    double published = NAN;  // the level the window holds as the single ends
    ASSERT_TRUE(wait_for(
        [&] {
          if (!held_in(row.mode)) return false;
          published = row.level();
          return true;
        },
        60000))
        << "the second single measurement ends";
    EXPECT_NEAR(published, row.second + row.reads, row.tolerance) << "the level the window holds as the single ends";
    passes(2);
    EXPECT_NEAR(row.level(), row.second + row.reads, row.tolerance) << "the level the window holds";
    if (row.average != 0) {
      wnd_mode* w = wnd_desktop::get_mode_wnd();
      EXPECT_EQ(w->mtd_rst_data->info.avg_hold_cnt, row.average) << "the average the window holds is whole";
      EXPECT_GE(dev->sim_ring().trig_count() - triggers, row.average) << "captures or sweeps made for the average";
    }
    if (!panel) continue;
    const std::pair<int32_t, int32_t> second_px = drawn_peak(panel);
    lv_area_t a;
    lv_obj_get_coords(panel, &a);
    ASSERT_GE(second_px.first, 0) << "trace 1 drawn";
    EXPECT_NEAR(second_px.first, (a.x1 + a.x2) / 2, 2) << "the signal's column";
    EXPECT_GT(second_px.second, first_px.second) << "below the peak drawn before, at row " << first_px.second;
  }
}

// A mode's objects are built, and the remote commands held for them run, before its window empties the
// engine's queue and opens: a single sweep asked for in between (":INITiate:CONTinuous OFF" right after
// ":INSTrument") must still be measured by the new engine and published, or "*OPC?" waits on a
// measurement that runs continuously for ever.
TEST_F(RoundTrip, ASingleAskedOfNewObjectsBeforeTheirWindowOpensIsMeasured) {
  for (const MODE mode : {SA, AD}) {
    SCOPED_TRACE("mode " + std::to_string(int(mode)));
    // The mode change's own steps, with the command put between them.
    desk->wnd_meas_close();
    sys->mode_switch(mode);
    parm_base::event_clear(PARM_EVENT_MODE_CHANGE);
    sys->parameter_init_mode();
    if (mode == SA) {
      ASSERT_EQ(sys->freq->set_start(995e6), 0);
      ASSERT_EQ(sys->freq->set_stop(1005e6), 0);
    }
    play(mode == SA ? tone(1e9, -40) : am_carrier(-40), -40);
    if (HasFatalFailure()) return;
    {
      parm_model_dispatch model;
      (void)sys->sw->set_continue(0);
    }
    ASSERT_TRUE(meas_ticket::awaited() != 0);
    parm_base::clear_update(true);
    desk->wnd_meas_open(mode);
    ASSERT_TRUE(up(mode));
    wnd_mode* w = wnd_desktop::get_mode_wnd();
    EXPECT_TRUE(wait_for(
        [&] {
          mtd_meas* e = w->mtd_meas_p.load();
          return e && meas_ticket::awaited() == 0 && e->get_run_state() == MEAS::STOP;
        },
        60000))
        << "the single measurement asked for is published and the engine stops";
    passes(2);
    EXPECT_NEAR(mode == SA ? trace_peak() : ad_carrier(), -40, 1);
  }
}

}  // namespace test_desk_round_trip

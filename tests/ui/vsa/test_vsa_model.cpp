// The VSA window on the simulated instrument, opened by the desktop as the program opens it: a clean
// root-raised-cosine QPSK carrier at the centre, on its own symbol clock. The screen, written to PNG and
// read back, shows the symbol points on the reference constellation, the engine's error figures in the
// summary and the carrier in the middle of the capture spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "desk_fixture.h"
#include "measure/mtd_vsa.h"
#include "method/img_enc.h"
#include "parameter/vsa/param_vsa_meas.h"
#include "physics/sim/sim_model_device.h"
#include "tests/measure/sim/model_root.h"
#include "tests/measure/sim/vsa_scenes.h"
#include "ui/vsa/wnd_vsa.h"
#include "ui/vsa/wnd_vsa_chart.h"
#include "ui/vsa/wnd_vsa_top.h"

namespace test_vsa_model {
namespace {

// A result of a capture not yet seen: demodulated, captured and with an EVM other than the last one's,
// which it then records; the worst EVM of those seen is kept.
bool another_capture(const mtd_vsa_result_t* r, float* last, float* worst) {
  const float evm = r->vsa.numberic.EVM.rms;
  if (r->vsa.dem.size_time == 0 || r->vsa.cap.time_trace[10].re == 0 || !(evm > 0) || evm == *last) return false;
  *last = evm;
  *worst = std::max(*worst, evm);
  return true;
}

class VsaOnModel : public deskt::desk_t {
 protected:
  void SetUp() override {
    desk_t::SetUp();
    std::filesystem::copy(std::filesystem::path(KRAX_ASSETS) / "run", plat::path("/run"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    vsa_record_t& v = rec(sys->app_parm->VSA);
    centre = (v.freq.start + v.freq.stop) / 2;
    dev = model_root::device(dir + "/scene.json", choose(v));
    cal = model_root::calibration(dev.get());
    model_dev = dev.get();
    model_cal = cal.get();
    saved_make = wnd_vsa::engine_make;
    wnd_vsa::engine_make = [](parm_system* s) -> mtd_meas* {
      return new mtd_vsa(s->app_parm->VSA, model_dev, model_cal);
    };
    sys->mode_switch(VSA);
  }
  void TearDown() override {
    // The engine reads the device: the window (and with it the engine) goes first.
    if (desk) desk->wnd_meas_close();
    cal.reset();
    dev.reset();
    wnd_vsa::engine_make = saved_make;
    desk_t::TearDown();
  }
  // Sets the stored VSA record and returns the scene: PSK 4 over 64 symbols at the record's default
  // centre.
  virtual std::string choose(vsa_record_t& v) {
    const param_VSA_t f = format_record(1, 4, 64);
    v.meas.mod = rec(f).meas.mod;
    v.meas.base.meas_opt = VSA_PSK_4;
    return digital_scene("psk", 4, -20, (v.freq.start + v.freq.stop) / 2, -170, 64, NAN);
  }
  wnd_vsa* win() { return dynamic_cast<wnd_vsa*>(wnd_desktop::get_mode_wnd()); }
  // Passes until the window holds n further demodulated results; false after 30 s. The engine stamps no
  // sequence number on its results: a new capture shows as new error figures.
  bool results(int n) {
    int seen = 0;
    float last = NAN, worst = 0;
    return wait_for(
        [&] {
          if (another_capture(win()->get_result(), &last, &worst)) seen++;
          return seen >= n;
        },
        30000);
  }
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

  double centre = 0;
  std::unique_ptr<sim_model_device> dev;
  std::unique_ptr<CCalFile> cal;
  mtd_meas* (*saved_make)(parm_system*) = nullptr;
  static inline fpga_dev* model_dev = nullptr;
  static inline CCalFile* model_cal = nullptr;
};

TEST_F(VsaOnModel, QpskSymbolsOnTheReferenceAndTheSummaryOfTheEngine) {
  open_mode();
  wnd_vsa* w = win();
  ASSERT_NE(w, nullptr) << "the desktop opens the VSA window for VSA";
  ASSERT_NE(w->mtd_meas_p.load(), nullptr);
  ASSERT_TRUE(results(2));
  // The screen kept beside the test for a person to look at, read back for the checks.
  lv_img_dsc_t* img = screen_png("vsa_qpsk.png");
  ASSERT_NE(img, nullptr);
  const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
  const uint32_t iw = img->header.w;
  auto rgb = [&](int32_t x, int32_t y) { return pix[size_t(y) * iw + size_t(x)] & 0xFFFFFF; };

  // Constellation (window 3): every red symbol pixel near one of the four reference squares.
  auto* cx = dynamic_cast<wnd_vsa_cx*>(w->get_trace_wnd(2));
  ASSERT_NE(cx, nullptr);
  lv_area_t c;
  lv_obj_get_coords(cx->get_wave_panel(), &c);
  cf32_t ref[4];
  ASSERT_GT(param_vsa_meas_calc::comm_digital_const(1, 4, ref, 'M'), 0.0f);
  std::vector<lv_point_t> squares;
  for (const cf32_t& p : ref)
    squares.push_back({c.x1 + cx->get_x_crd_by_val(p.re), c.y1 + cx->get_y_crd_by_val(p.im)});
  const uint32_t red = lv_color_to32(window::color_red) & 0xFFFFFF;
  int red_px = 0, far_px = 0;
  std::vector<int> near(squares.size(), 0);
  for (int32_t y = c.y1; y <= c.y2; y++)
    for (int32_t x = c.x1; x <= c.x2; x++) {
      if (rgb(x, y) != red) continue;
      red_px++;
      int32_t best = 1 << 30;
      size_t at = 0;
      for (size_t k = 0; k < squares.size(); k++) {
        const int32_t d = std::max(std::abs(x - squares[k].x), std::abs(y - squares[k].y));
        if (d < best) best = d, at = k;
      }
      near[at]++;
      // A 3 x 3 point reaches one pixel beyond its centre, which lies within 3 pixels of the square.
      if (best > 4) far_px++;
    }
  EXPECT_GT(red_px, 0) << "symbol points drawn";
  EXPECT_EQ(far_px, 0);
  for (size_t k = 0; k < near.size(); k++) EXPECT_GT(near[k], 0) << "64 random symbols reach reference point " << k;

  // The capture spectrum's highest pixel within the carrier's band around the middle column.
  wnd_vsa_chart* spec = w->get_trace_wnd(0);
  lv_area_t s;
  lv_obj_get_coords(spec->get_wave_panel(), &s);
  const uint32_t yellow = lv_color_to32(w->trace_s[0].color) & 0xFFFFFF;
  int32_t top_col = -1;
  for (int32_t y = s.y1; y <= s.y2 && top_col < 0; y++)
    for (int32_t x = s.x1; x <= s.x2; x++)
      if (rgb(x, y) == yellow) {
        top_col = x;
        break;
      }
  lv_img_dsc_free(img);
  ASSERT_GE(top_col, 0) << "capture spectrum drawn";
  const double band = 64e3 * 1.22;
  const double half_cols = band / 2 / spec->get_x_range() * lv_area_get_width(&s);
  EXPECT_NEAR(top_col, (s.x1 + s.x2) / 2.0, half_cols + 2);

  // The summary is the engine's figures of the result on screen, EVM and magnitude error in percent.
  auto* err = dynamic_cast<wnd_vsa_err*>(w->get_trace_wnd(3));
  ASSERT_NE(err, nullptr);
  const auto& e = w->get_result()->vsa.numberic;
  char want[512];
  std::snprintf(want, sizeof want,
                "EVM       = %6.3f    %%rms \n    %6.3f    %% pk at sym %4u\n"
                "Mag Err   = %6.3f    %%rms \n    %6.3f    %% pk at sym %4u\n"
                "Pha Err   = %6.3f    deg   \n    %6.3f    deg pk at sym %4u\n",
                e.EVM.rms * 100.0, e.EVM.max * 100.0, unsigned(e.EVM.idx), e.Emag.rms * 100.0, e.Emag.max * 100.0,
                unsigned(e.Emag.idx), double(e.Epha.rms), double(e.Epha.max), unsigned(e.Epha.idx));
  EXPECT_EQ(err->result_text(), want);
  EXPECT_LT(e.EVM.rms * 100, 1.0) << "a clean carrier";
  const std::string rows = err->symbol_text();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1) << "64 symbols: two rows";
}

// A VSA Mode Preset rebuilds the window and its engine: while the new engine loads (held back here until
// the screen was read), the summary shows dashes and the symbol table is empty, never the zeros of a
// result not yet measured; the first demodulation then fills both.
TEST_F(VsaOnModel, AfterAModePresetTheSummaryShowsDashesUntilTheFirstDemodulation) {
  open_mode();
  ASSERT_NE(win(), nullptr);
  ASSERT_TRUE(results(1));
  static std::promise<void> go;
  go = std::promise<void>();
  static std::shared_future<void> released;
  released = go.get_future().share();
  wnd_vsa::engine_make = [](parm_system* s) -> mtd_meas* {
    (void)released.wait_for(std::chrono::seconds(60));
    return new mtd_vsa(s->app_parm->VSA, model_dev, model_cal);
  };
  parm_base::event_add(PARM_EVENT_MODE_PRESET);
  // The new window may stand where the old one stood in memory: it is known by its load, held above.
  ASSERT_TRUE(wait_for([&] { return win() != nullptr && wnd_mode::load_pct.load() < 100; }, 30000));
  passes(5);
  auto* err = dynamic_cast<wnd_vsa_err*>(win()->get_trace_wnd(3));
  ASSERT_NE(err, nullptr);
  win()->refresh();
  const std::string loading = err->result_text();
  EXPECT_EQ(loading.find("0.000"), std::string::npos) << loading;
  EXPECT_EQ(std::count(loading.begin(), loading.end(), '-'), 6 * 3 + 3 * 3) << loading;
  EXPECT_EQ(err->symbol_text(), "");

  go.set_value();
  ASSERT_TRUE(wait_for([] { return wnd_mode::load_pct.load() == 100; }, 30000));
  ASSERT_TRUE(results(1));
  win()->refresh();
  const std::string measured = err->result_text();
  EXPECT_EQ(measured.find("---"), std::string::npos) << measured;
  EXPECT_NE(err->symbol_text(), "");
}

// The mode's own settings (16-QAM, 64 ksym/s, roll-off 0.22, 16 symbols, 4 points a symbol) on a clean
// 16-QAM carrier at -30 dBm on its own clock, as a user first tries it: every capture's summary reads
// clean (over 16 symbols about one capture in ten read 5 to 17 %, the dots off the grid), and the summary is
// the engine's figures of the result on screen, never a NaN text.
class VsaOnModelDefaults : public VsaOnModel {
 protected:
  std::string choose(vsa_record_t& v) override {
    param_vsa_meas::variable_default(&v.meas);
    return running_scene("qam", 16, -30, (v.freq.start + v.freq.stop) / 2, -170, 64e3, 0.22);
  }
};

TEST_F(VsaOnModelDefaults, CleanQamReadsCleanInEveryCaptureAtTheModeSettings) {
  open_mode();
  wnd_vsa* w = win();
  ASSERT_NE(w, nullptr);
  const mod_fmt& m = rec(sys->app_parm->VSA).meas.mod;
  ASSERT_EQ(m.nsym, 16u);
  ASSERT_EQ(m.type, 2);
  auto* err = dynamic_cast<wnd_vsa_err*>(w->get_trace_wnd(3));
  ASSERT_NE(err, nullptr);
  // Thirty captures, each with its own symbol timing and carrier phase.
  int seen = 0;
  float last = NAN, worst = 0;
  std::string text;
  ASSERT_TRUE(wait_for(
      [&] {
        const mtd_vsa_result_t* r = w->get_result();
        if (!another_capture(r, &last, &worst)) return false;
        w->refresh();
        text = err->result_text();
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        return ++seen >= 30;
      },
      60000));
  EXPECT_LT(worst * 100, 1.0) << "the worst of thirty captures; last summary:\n" << text;
}

// Every label text under o, depth first.
void label_texts(lv_obj_t* o, std::vector<std::string>& out) {
  if (!o) return;
  if (lv_obj_check_type(o, &lv_label_class)) out.push_back(lv_label_get_text(o));
  for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); i++) label_texts(lv_obj_get_child(o, int32_t(i)), out);
}

// The frequency of a label "Caption: 12.5 kHz" in hertz; NaN without the caption or a number.
double caption_hz(const std::vector<std::string>& texts, const std::string& caption) {
  for (const std::string& t : texts) {
    if (t.rfind(caption + ": ", 0) != 0) continue;
    const char* at = t.c_str() + caption.size() + 2;
    char* end = nullptr;
    double v = std::strtod(at, &end);
    if (end == at) return NAN;
    while (*end == ' ') end++;
    if (*end == 'G') v *= 1e9;
    if (*end == 'M') v *= 1e6;
    if (*end == 'k') v *= 1e3;
    return v;
  }
  return NAN;
}

// A 16-QAM carrier at 500 MHz and -30 dBm, 64 ksym/s and roll-off 0.22, on its own clock, a little off
// the centre (half a percent of the symbol rate) or far enough to be seen off it: what the window shows
// of it agrees with the scene and the demodulation reads it clean. The top bar and the capture
// spectrum name the centre and the symbol rate; the capture spectrum, averaged over captures, holds the
// carrier's power (its points in dBm at the RBW it names, summed over their spacing) and is centred on
// the carrier. 256 symbols a capture, so that a few captures average the noise-like carrier's spectrum.
class VsaOnModelAtScene : public VsaOnModel, public testing::WithParamInterface<double> {
 protected:
  std::string choose(vsa_record_t& v) override {
    param_vsa_meas::variable_default(&v.meas);
    v.meas.mod.nsym = 256;
    v.freq.start = carrier - 0.5e6;
    v.freq.stop = carrier + 0.5e6;
    return running_scene("qam", 16, level, carrier + GetParam(), -170, rate, 0.22);
  }
  static constexpr double carrier = 500e6, level = -30, rate = 64e3;
};

TEST_P(VsaOnModelAtScene, WindowShowsTheScenesSymbolRateFrequencyAndPower) {
  const double offset = GetParam();
  open_mode();
  wnd_vsa* w = win();
  ASSERT_NE(w, nullptr);
  wnd_vsa_chart* spec = w->get_trace_wnd(0);
  ASSERT_NE(spec, nullptr);
  ASSERT_EQ(spec->title_text(), "Capture Spectrum/LogMag");
  const uint32_t cnt = spec->get_x_cnt();
  ASSERT_GT(cnt, 100u);
  std::vector<double> mw(cnt, 0.0);  // the displayed points in milliwatts, summed over the captures
  int seen = 0;
  float last = NAN, worst = 0;
  ASSERT_TRUE(wait_for(
      [&] {
        const mtd_vsa_result_t* r = w->get_result();
        if (!another_capture(r, &last, &worst)) return false;
        const float* b = w->get_trace_buf(0);
        for (uint32_t k = 0; k < cnt; k++) mw[k] += std::pow(10.0, double(b[k]) / 10);
        return ++seen >= 10;
      },
      60000));
  w->refresh();
  passes(2);

  std::vector<std::string> top, chart;
  label_texts(w->get_top()->get_wnd(), top);
  label_texts(spec->get_wnd(), chart);
  EXPECT_DOUBLE_EQ(caption_hz(top, "Center Freq"), carrier);
  EXPECT_DOUBLE_EQ(caption_hz(top, "Symbol Rate"), rate);
  const double centre = caption_hz(chart, "Center"), span = caption_hz(chart, "Span"), rbw = caption_hz(chart, "RBW");
  EXPECT_DOUBLE_EQ(centre, carrier);
  ASSERT_GT(span, 0);
  ASSERT_GT(rbw, 0);
  // The points are drawn across the span the labels name.
  EXPECT_DOUBLE_EQ(spec->get_x_min(), centre - span / 2);
  EXPECT_DOUBLE_EQ(spec->get_x_max(), centre + span / 2);

  const double df = span / (cnt - 1);
  double total = 0, moment = 0;
  for (uint32_t k = 0; k < cnt; k++) {
    total += mw[k] / seen;
    moment += mw[k] / seen * (centre - span / 2 + k * df);
  }
  EXPECT_NEAR(10 * std::log10(total * df / rbw), level, 0.5) << "the carrier's power";
  EXPECT_NEAR(moment / total, carrier + offset, 1.5e3) << "the carrier's frequency";
  EXPECT_LT(worst * 100, 1.0) << "EVM, worst of the captures";
}

INSTANTIATE_TEST_SUITE_P(Offsets, VsaOnModelAtScene, testing::Values(320.0, -6e3));

}  // namespace
}  // namespace test_vsa_model

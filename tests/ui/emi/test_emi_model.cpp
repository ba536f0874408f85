// The EMI window on the simulated instrument inside the desktop: the meter read-out of a tone and the
// scan chart's trace on the rendered screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "emi_model_desk.h"
#include "one_scan_range.h"
#include "parameter/parm_system/parm_model_lock.h"
#include "probes.h"
#include "ui/emi/wnd_emi_pages_priv.h"

namespace test_emi_model {
namespace {

class EmiModel : public emi_model_desk {};

TEST_F(EmiModel, AToneAtTheMeterFrequencyReadsInTheMeterChart) {
  start_model(tone(515e6, -30));
  sys->mode_switch(EMI);
  open_mode();
  ASSERT_NE(win(), nullptr);
  ASSERT_EQ(emi().sweep.mode_type, SW_EMI_METER);
  ASSERT_DOUBLE_EQ(emi().freq.meterFreq, 515e6);
  emi().meas.emi.meter.data[0].meterState = true;
  emi().ampt.unit[0] = 2;  // dBuV
  parm_base::clear_update(true);
  double level = NAN;
  const bool read = wait_for(
      [&] {
        win()->refresh();
        const std::string t = win()->get_meter()->bot_text(0, 0);
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (end == t.c_str() || !std::isfinite(v)) return false;
        level = v;
        return std::fabs(v - 76.99) < 0.5;
      },
      30000);
  EXPECT_TRUE(read) << "last read-out " << level << " (" << win()->get_meter()->bot_text(0, 0) << ")";
}

}  // namespace

namespace {

// A single scan over the default 30 MHz .. 1 GHz on the logarithmic axis: trace 1's highest pixel stands
// in the tone's column, and a peak search then puts the current marker on the tone.
TEST_F(EmiModel, AfterAScanTraceOnePeaksInTheTonesColumnOfTheLogAxis) {
  start_model(tone(100e6, -30));
  sys->mode_switch(EMI);
  open_mode();
  ASSERT_NE(win(), nullptr);
  ASSERT_FALSE(emi().freq.base.XBar);
  for (uint8_t t = 0; t < 3; t++) emi().trace.trace[t].display = t == 0;
  emi().ampt.y_attr.ref = 0;
  emi().ampt.y_attr.div = 10;
  // A scan slow enough for the receiver's filters to settle at every point.
  for (auto& r : emi().meas.emi.scan.range) {
    r.scanTimes = 1.0;
    r.scanTimesMode = false;
  }
  parm_emi_sweep* sw = parm_emi_sweep::getInstance();
  {
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    (void)sw->set_continue(0);
  }
  parm_base::clear_update(true);
  ASSERT_TRUE(wait_for([&] { return sw->isScan.load(); }, 5000));
  ASSERT_TRUE(wait_for([&] { return !sw->isScan.load(); }, 240000)) << "the scan ends";
  passes(5);
  const uint32_t all = buf()->sw_info.all_pts;
  ASSERT_GT(all, 0u);
  lv_img_dsc_t* img = screen_png("emi_tone_100mhz.png");
  ASSERT_NE(img, nullptr);
  const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
  const uint32_t w = img->header.w;
  lv_obj_t* panel = win()->get_chart()->get_wave_panel();
  lv_area_t a;
  lv_obj_get_coords(panel, &a);
  const uint32_t rgb = lv_color_to32(win()->trace_s[0].color) & 0xFFFFFF;
  int32_t top_col = -1;
  for (int32_t y = a.y1; y <= a.y2 && top_col < 0; y++)
    for (int32_t x = a.x1; x <= a.x2; x++)
      if ((pix[size_t(y) * w + x] & 0xFFFFFF) == rgb) {
        top_col = x;
        break;
      }
  lv_img_dsc_free(img);
  ASSERT_GE(top_col, 0) << "trace 1 drawn";
  const double W = lv_obj_get_width(panel);
  const int32_t col = a.x1 + int32_t(std::lround((std::log10(100e6) - std::log10(30e6)) * W /
                                                 (std::log10(1e9) - std::log10(30e6))));
  EXPECT_NEAR(top_col, col, 1);
}

}  // namespace

namespace {

// The default table (30 MHz .. 1 GHz, 28589 points, 120 kHz) with its automatic scan time: the scan takes
// the time its points need, so a tone stands on its own point at its level.
TEST_F(EmiModel, TheDefaultTablesAutomaticScanTimeShowsAToneAtItsFrequencyAndLevel) {
  start_model(tone(100e6, -30));
  sys->mode_switch(EMI);
  open_mode();
  ASSERT_NE(win(), nullptr);
  const scan_range_data_t& r = emi().meas.emi.scan.range[4];
  ASSERT_TRUE(r.rangeEnable);
  ASSERT_TRUE(r.scanTimesMode);
  ASSERT_EQ(r.scanPoints, 28589u);
  EXPECT_GT(r.scanTimes, 1.0) << "28589 points of 22.5 us, twice over";
  parm_emi_sweep* sw = parm_emi_sweep::getInstance();
  {
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    (void)sw->set_continue(0);
  }
  parm_base::clear_update(true);
  ASSERT_TRUE(wait_for([&] { return sw->isScan.load(); }, 5000));
  ASSERT_TRUE(wait_for([&] { return !sw->isScan.load(); }, 240000)) << "the scan ends";
  passes(5);
  const mtd_emi_result* res = buf();
  ASSERT_EQ(res->sw_info.all_pts, 28589u);
  const float* b = res->data.trace[0].buff;
  const long peak = std::max_element(b, b + 28589) - b;
  const double step = (1e9 - 30e6) / (28589 - 1);
  EXPECT_NEAR(30e6 + peak * step, 100e6, step) << "peak at point " << peak;
  EXPECT_NEAR(b[peak], -30.0f, 1.0f);
}

}  // namespace

namespace {

// The peak key before any scan: the search finds nothing measured, says so, and the marker it switches on
// stands inside the scan's 30 MHz .. 1 GHz, its read-out on the chart a frequency of that range with no
// level, never 0 Hz at the chart's left edge.
TEST_F(EmiModel, APeakSearchBeforeAnyScanKeepsTheMarkerInsideTheRange) {
  start_model(tone(100e6, -30));
  sys->mode_switch(EMI);
  open_mode();
  ASSERT_NE(win(), nullptr);
  parm_marker* m = sys->marker;
  ASSERT_EQ(m->mrk_cur->type, MARKER_TYPE_CLOSE);
  ASSERT_FALSE(std::isfinite(buf()->data.trace[0].buff[0])) << "nothing scanned yet";
  press_key(128 + MENU_PAGE_PEAK);
  ASSERT_TRUE(wait_for([&] { return sys->peak->peakSearch == PEAK_NONE; }, 10000)) << "the search ran";
  passes(5);
  win()->refresh();
  EXPECT_EQ(m->mrk_cur->type, MARKER_TYPE_NORMAL);
  const double x = m->mrk_cur->x_arg;
  EXPECT_GE(x, 30e6);
  EXPECT_LE(x, 1e9);
  const std::string shown = m->run_list[m->get_cur_mrk()].x_str;
  EXPECT_NE(shown.find("MHz"), std::string::npos) << shown;
  EXPECT_NE(find_label(lv_scr_act(), shown), nullptr) << "the chart reads " << shown;
  EXPECT_EQ(m->run_list[m->get_cur_mrk()].y_str.rfind("---", 0), 0u) << "no level measured there";
  EXPECT_TRUE(text_shown("There is no valid peak"));
}

}  // namespace

namespace {

// After a Meas Preset the scan chart is empty, as when the window first opens: the scan before it is
// neither drawn nor held in the window's result (nor read remotely), until a scan is started again.
TEST_F(EmiModel, AMeasPresetLeavesNoTraceOfTheScanBeforeIt) {
  start_model(tone(100e6, -30));
  sys->mode_switch(EMI);
  open_mode();
  ASSERT_NE(win(), nullptr);
  for (uint8_t t = 0; t < 3; t++) emi().trace.trace[t].display = t == 0;
  one_scan_range(emi().meas.emi.scan, 90e6, 110e6, 201, 0.1);
  parm_emi_sweep* sw = parm_emi_sweep::getInstance();
  {
    std::lock_guard<parm_model_mutex> model(parm_model_lock());
    (void)sw->set_continue(0);
  }
  parm_base::clear_update(true);
  ASSERT_TRUE(wait_for([&] { return sw->isScan.load(); }, 5000));
  ASSERT_TRUE(wait_for([&] { return !sw->isScan.load(); }, 120000)) << "the scan ends";
  passes(5);

  // Pixels of trace 1's colour on the chart.
  auto trace_pixels = [&](const std::string& file) {
    lv_img_dsc_t* img = screen_png(file);
    if (!img) return -1;
    const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
    lv_area_t a;
    lv_obj_get_coords(win()->get_chart()->get_wave_panel(), &a);
    const uint32_t rgb = lv_color_to32(win()->trace_s[0].color) & 0xFFFFFF;
    int n = 0;
    for (int32_t y = a.y1; y <= a.y2; y++)
      for (int32_t x = a.x1; x <= a.x2; x++) n += (pix[size_t(y) * img->header.w + x] & 0xFFFFFF) == rgb;
    lv_img_dsc_free(img);
    return n;
  };
  const float* b = buf()->data.trace[0].buff;
  ASSERT_NEAR(*std::max_element(b, b + 201), -30.0f, 1.0f) << "the scan";
  ASSERT_GT(trace_pixels("emi_before_meas_preset.png"), 0) << "the scan's trace drawn";

  press_key(128 + MENU_PAGE_MEASSETUP);
  passes(2);
  menu_item* preset = win()->page_item(MENU_PAGE_MEASSETUP, emi_pages::EMS_PRESET);
  ASSERT_NE(preset, nullptr);
  tap_obj(menu_item_probe::btn(preset));
  // The meter goes on measuring and publishing: its results hold no scan level any more.
  EXPECT_TRUE(wait_for(
      [&] {
        const mtd_emi_result* res = buf();
        return std::none_of(res->data.trace[0].buff, res->data.trace[0].buff + MTD_TRACE_PTS_MAX,
                            [](float v) { return std::isfinite(v); });
      },
      30000))
      << "the window's trace 1 holds " << *std::max_element(b, b + 201);
  EXPECT_EQ(trace_pixels("emi_after_meas_preset.png"), 0) << "nothing drawn";
}

}  // namespace
}  // namespace test_emi_model

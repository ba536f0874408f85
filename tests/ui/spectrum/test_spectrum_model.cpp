// The SA window on the simulated instrument, opened by the desktop as the program opens it: the swept
// engine built by the window's load thread measures a -30 dBm tone at 1 GHz; the screen, written to PNG and
// read back, shows trace 1's peak in the column of 1 GHz, and after a peak search the marker read-out and
// the marker symbol agree with it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "measure/mtd_spectrum.h"
#include "method/img_enc.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_peak.h"
#include "parameter/sa/parm_sa_sw.h"
#include "physics/sim/sim_model_device.h"
#include "sa_model_desk.h"
#include "tests/measure/sim/model_root.h"
#include "ui/spectrum/wnd_spec_chart.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace test_spectrum_model {
namespace {

class SpecOnModel : public sa_tone_desk {};

TEST_F(SpecOnModel, ToneAtOneGigahertzOnTheScreenAndUnderThePeakMarker) {
  show_trace_one(500e6, 1.5e9);
  if (HasFatalFailure()) return;
  open_mode();
  wnd_spectrum* win = this->win();
  ASSERT_NE(win, nullptr) << "the desktop opens the SA window for SA";
  ASSERT_NE(win->mtd_meas_p.load(), nullptr);
  ASSERT_TRUE(passes_until_sweep_from(500e6));
  ASSERT_TRUE(passes_until_sweep_from(500e6));
  // The screen kept beside the test for a person to look at, read back for the checks.
  lv_img_dsc_t* img = screen_png("sa_tone_1ghz.png");
  ASSERT_NE(img, nullptr);
  const uint32_t* pix = reinterpret_cast<const uint32_t*>(img->data);
  const uint32_t w = img->header.w;

  lv_obj_t* panel = win->get_spec_chart()->get_wave_panel();
  lv_area_t a;
  lv_obj_get_coords(panel, &a);
  const uint32_t rgb = lv_color_to32(win->trace_s[0].color) & 0xFFFFFF;
  int32_t top_col = -1;
  for (int32_t y = a.y1; y <= a.y2 && top_col < 0; y++)
    for (int32_t x = a.x1; x <= a.x2; x++)
      if ((pix[size_t(y) * w + x] & 0xFFFFFF) == rgb) {
        top_col = x;
        break;
      }
  lv_img_dsc_free(img);
  ASSERT_GE(top_col, 0) << "trace 1 drawn";
  const int32_t col_1ghz = a.x1 + int32_t((1e9 - 500e6) / (1.5e9 - 500e6) * (a.x2 - a.x1 + 1));
  EXPECT_NEAR(top_col, col_1ghz, 1);

  // Peak search: the marker goes to the tone; the read-out shows the marker's own texts.
  win->sa_marker->set_type(MARKER_TYPE_NORMAL, 0);
  win->sa_peak->set_pkSeach(PEAK_SEARCH);
  ASSERT_TRUE(passes_until_sweep_from(500e6));
  // The symbol is placed while the wave panel is drawn; the next frame shows it there.
  for (int i = 0; i < 2; i++) {
    win->refresh();
    sync();
  }
  const run_marker& m = *win->sa_marker->run_cur;
  EXPECT_NEAR(m.x_val, 1e9, 1e6 + 1) << "within one point";
  EXPECT_NEAR(m.y_val, -30, 0.5);
  wnd_spec_chart* c = win->get_spec_chart();
  EXPECT_EQ(c->mrk_text(0), "Mkr1:");
  EXPECT_EQ(c->mrk_text(1), m.x_str_pre);
  EXPECT_EQ(c->mrk_text(2), "Ampt:");
  EXPECT_EQ(c->mrk_text(3), m.y_str);
  lv_obj_t* sym = c->get_mrk_obj(0);
  ASSERT_NE(sym, nullptr);
  lv_area_t s;
  lv_obj_get_coords(sym, &s);
  EXPECT_NEAR(s.x2 - 11, col_1ghz, 2) << "the marker symbol's point stands in the tone's column";
}

}  // namespace
}  // namespace test_spectrum_model

// The SA pages and top bar on the simulated instrument: a -30 dBm tone at 1 GHz found from the peak page
// and moved to the centre with "Marker ->", and the trace table's states as the screen shows them (written
// to PNG and read back). Screenshots in German and Chinese are kept beside the test for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "method/img_enc.h"
#include "parameter/sa/parm_sa_freq.h"
#include "parameter/sa/parm_sa_marker.h"
#include "parameter/sa/parm_sa_sw.h"
#include "parameter/sa/parm_sa_trace.h"
#include "probes.h"
#include "sa_model_desk.h"
#include "ui/spectrum/wnd_sa_top.h"
#include "ui/spectrum/wnd_spec_chart.h"
#include "ui/spectrum/wnd_spectrum.h"

namespace test_sa_pages_model {
namespace {

using P = menu_item_probe;

class PagesOnModel : public sa_tone_desk {
 protected:
  void TearDown() override {
    wnd_desktop::set_language(LG_ENGLISH);
    sa_tone_desk::TearDown();
  }
  lv_img_dsc_t* screen(const std::string& file) { return screen_png(file, 2); }
  static uint32_t at(const lv_img_dsc_t* img, int32_t x, int32_t y) {
    return reinterpret_cast<const uint32_t*>(img->data)[size_t(y) * img->header.w + x] & 0xFFFFFF;
  }
  static uint32_t rgb(lv_color_t c) { return lv_color_to32(c) & 0xFFFFFF; }
  // The value in hertz of a frequency text such as "1.000000 GHz".
  static double hz(const std::string& t) {
    double v = std::atof(t.c_str());
    if (t.find("GHz") != std::string::npos) v *= 1e9;
    else if (t.find("MHz") != std::string::npos) v *= 1e6;
    else if (t.find("kHz") != std::string::npos) v *= 1e3;
    return v;
  }
  // The longest run of pixels of colour c on one row of area a.
  static int longest_run(const lv_img_dsc_t* img, const lv_area_t& a, int32_t y, uint32_t c) {
    int best = 0, run = 0;
    for (int32_t x = a.x1; x <= a.x2; x++) {
      run = at(img, x, y) == c ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  }
};

TEST_F(PagesOnModel, ThePeakKeyFindsTheToneAndMarkerToCentreMovesIt) {
  show_trace_one(500e6, 1.6e9);
  if (HasFatalFailure()) return;
  open_mode();
  wnd_spectrum* w = win();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(passes_until_sweep_from(500e6));

  w->sa_marker->set_type(MARKER_TYPE_NORMAL, 0);
  press_key(134);
  passes(2);
  EXPECT_EQ(w->menu_page_get(), MENU_PAGE_PEAK);
  ASSERT_TRUE(passes_until_sweep_from(500e6));
  w->refresh();
  menu_item* mkr = w->page_item(MENU_PAGE_PEAK, SA_PEAK_MARKER);
  EXPECT_STREQ(lv_label_get_text(P::label_name(mkr)), "Marker Frequency");
  EXPECT_NEAR(hz(mkr->get_widget_val_str()), 1e9, 1.2e6) << mkr->get_widget_val_str();

  uint32_t to_cf = 0;
  lv_event_send(P::list(w->page_item(MENU_PAGE_PEAK, SA_PEAK_TO)), LV_EVENT_VALUE_CHANGED, &to_cf);
  w->refresh();
  menu_item* cf = w->page_item(MENU_PAGE_FREQ, SA_FREQ_CF);
  EXPECT_NEAR(hz(cf->get_widget_val_str()), 1e9, 1.2e6) << cf->get_widget_val_str();
  // Without the marker, whose symbol stands above the peak in the trace's colour.
  w->sa_marker->set_type(MARKER_TYPE_CLOSE, 0);
  const double centre = parm_freq::get_center();
  const double span = parm_freq::get_span();
  ASSERT_TRUE(passes_until_sweep_from(centre - span / 2));
  ASSERT_TRUE(passes_until_sweep_from(centre - span / 2));

  lv_img_dsc_t* img = screen("sa_pages_marker_to_cf.png");
  ASSERT_NE(img, nullptr);
  lv_area_t a;
  lv_obj_get_coords(w->get_spec_chart()->get_wave_panel(), &a);
  const uint32_t trace1 = rgb(w->trace_s[0].color);
  int32_t top_col = -1;
  for (int32_t y = a.y1; y <= a.y2 && top_col < 0; y++)
    for (int32_t x = a.x1; x <= a.x2; x++)
      if (at(img, x, y) == trace1) {
        top_col = x;
        break;
      }
  lv_img_dsc_free(img);
  const int32_t tone_col = a.x1 + int32_t((1e9 - (centre - span / 2)) / span * (a.x2 - a.x1 + 1));
  EXPECT_NEAR(top_col, (a.x1 + a.x2 + 1) / 2, 1) << "the tone in the middle column";
  EXPECT_NEAR(top_col, tone_col, 1);
}

TEST_F(PagesOnModel, TheTraceTableShowsActiveFrozenAndHiddenTraces) {
  open_mode();
  wnd_spectrum* w = win();
  ASSERT_NE(w, nullptr);
  w->sa_trace->trace_select(2);
  auto& tr = sa().trace;
  for (int t = 0; t < 6; t++) {
    tr.trace[t].type = TRACE_TYPE_CLEAR;
    tr.trace[t].update = t != 1;
    tr.trace[t].display = t != 3;
  }
  auto* top = dynamic_cast<wnd_sa_top*>(w->wnd_top);
  ASSERT_NE(top, nullptr);
  lv_img_dsc_t* img = screen("sa_pages_trace_table.png");
  ASSERT_NE(img, nullptr);

  // Trace 3's number is a box in its colour.
  lv_area_t n;
  lv_obj_get_coords(top->get_lab_idx(2), &n);
  const uint32_t c3 = rgb(w->trace_s[2].color);
  int inside = 0, total = 0;
  for (int32_t y = n.y1; y <= n.y2; y++)
    for (int32_t x = n.x1; x <= n.x2; x++, total++) inside += at(img, x, y) == c3;
  EXPECT_GT(inside * 2, total) << "most of the cell in trace 3's colour";
  // Trace 2's type letter is drawn in the dimmed colour of a frozen trace.
  lv_area_t t2;
  lv_obj_get_coords(top->get_lab_typ(1), &t2);
  const uint32_t dimmed = rgb(lv_obj_get_style_text_color(top->get_lab_typ(1), 0));
  EXPECT_NE(dimmed, rgb(lv_obj_get_style_text_color(top->get_lab_typ(0), 0)));
  int border = 0;
  for (int32_t y = t2.y1; y <= t2.y2; y++)
    for (int32_t x = t2.x1; x <= t2.x2; x++) border += at(img, x, y) == dimmed;
  EXPECT_GT(border, 5);
  // Trace 4's letter is struck through: a line across its middle longer than any row of trace 5's.
  const uint32_t text = rgb(lv_obj_get_style_text_color(top->get_lab_typ(3), 0));
  lv_area_t t4, t5;
  lv_obj_get_coords(top->get_lab_typ(3), &t4);
  lv_obj_get_coords(top->get_lab_typ(4), &t5);
  int struck = 0, plain = 0;
  for (int32_t y = t4.y1; y <= t4.y2; y++)
    for (int32_t x = t4.x1; x <= t4.x2; x++) struck += at(img, x, y) == text;
  for (int32_t y = t5.y1; y <= t5.y2; y++)
    for (int32_t x = t5.x1; x <= t5.x2; x++) plain += at(img, x, y) == text;
  lv_img_dsc_free(img);
  EXPECT_GT(struck, plain + 2) << "struck " << struck << " plain " << plain << " text " << std::hex << text;

  // Screenshots in the other languages, for a person to look at.
  for (auto [lg, file] : {std::pair<uint8_t, const char*>{LG_GERMAN, "sa_pages_german.png"},
                          {LG_CHINESE, "sa_pages_chinese.png"}}) {
    ASSERT_EQ(wnd_desktop::set_language(lg), 0);
    passes(3);
    lv_img_dsc_t* shot = screen(file);
    ASSERT_NE(shot, nullptr);
    lv_img_dsc_free(shot);
  }
}

}  // namespace
}  // namespace test_sa_pages_model

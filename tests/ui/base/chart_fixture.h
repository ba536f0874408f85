// A chart on the GUI test display whose wave panel has an exact size and place, so that rows and columns
// can be read off the rendered frame.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include <memory>

#include "parameter/base/parm_ampt.h"
#include "parameter/base/parm_peak.h"
#include "ui/base/wnd_chart.h"
#include "probes.h"
#include "wnd_fixture.h"

namespace uit {

// A chart whose drawing overrides run what the test hands it.
class test_chart : public wndow_chart {
 public:
  explicit test_chart(lv_obj_t* parent) : wndow_chart(parent) {}
  std::function<void(lv_obj_t*, const lv_area_t*)> series;
  std::function<void(lv_obj_t*, const lv_area_t*)> indicator;
  bool grid = true;
  void draw_chart_div_line(lv_obj_t* o, const lv_area_t* a, uint8_t scale_x) override {
    if (grid) wndow_chart::draw_chart_div_line(o, a, scale_x);
  }
  void draw_chart_series(lv_obj_t* o, const lv_area_t* a) override {
    if (series) series(o, a);
  }
  void draw_chart_indicator(lv_obj_t* o, const lv_area_t* a) override {
    if (indicator) indicator(o, a);
  }
};

// The GUI fixture with the amplitude object the power conversions read (50 ohm).
class chart_t : public wnd_t {
 public:
  void SetUp() override {
    wnd_t::SetUp();
    parm_ampt::default_variable(&ampt_rec);
    ampt_rec.load = false;
    ampt = std::make_unique<parm_ampt>(&ampt_rec);
  }
  void TearDown() override {
    wnd_t::TearDown();
    ampt.reset();
  }
  parm_ampt_t ampt_rec{};
  std::unique_ptr<parm_ampt> ampt;

  static uint32_t rgb(lv_color_t c) { return c.full & 0xFFFFFF; }
  // Rows of column x (screen) between y1 and y2 holding colour c.
  std::vector<int> rows_of(lv_coord_t x, lv_coord_t y1, lv_coord_t y2, uint32_t c) const {
    std::vector<int> r;
    for (lv_coord_t y = y1; y <= y2; y++)
      if (px(x, y) == c) r.push_back(y);
    return r;
  }
  // Pixels inside a screen area whose colour is a shade of rgb_ (text edges are blended with black).
  size_t tinted(const lv_area_t& a, uint32_t rgb_) const {
    auto ch = [](uint32_t v, int i) { return (int)((v >> (8 * i)) & 0xFF); };
    const int cmax = std::max({ch(rgb_, 0), ch(rgb_, 1), ch(rgb_, 2)});
    size_t n = 0;
    for (lv_coord_t y = a.y1; y <= a.y2; y++)
      for (lv_coord_t x = a.x1; x <= a.x2; x++) {
        const uint32_t p = px(x, y);
        const int pmax = std::max({ch(p, 0), ch(p, 1), ch(p, 2)});
        if (pmax < 0x40 || cmax == 0) continue;
        bool same = true;
        for (int i = 0; i < 3; i++) same = same && std::abs(ch(p, i) * 255 / pmax - ch(rgb_, i) * 255 / cmax) <= 40;
        n += same;
      }
    return n;
  }
  // Redraws the panel and waits for the frame.
  void draw(lv_obj_t* panel) {
    lv_obj_invalidate(panel);
    sync();
  }
};

}  // namespace uit

// The chart's trace drawing and one whole drawing pass of a busy chart, into a draw buffer of the
// screen's size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "lvgl_additions/lv_additions.h"
#include "parameter/base/parm_marker.h"
#include "parameter/base/parm_meas.h"
#include "parameter/base/parm_peak_table.h"
#include "platform/fb_device.h"
#include "src/lv_private.h"
#include "ui/base/wnd_chart.h"
#include "ui/base/wnd_mon.h"
#include "lvgl_additions/lv_draw_fast.h"

namespace {

constexpr int SCR_W = 1280, SCR_H = 800;

// Noise with two tones, in dBm.
std::vector<float> spectrum(uint32_t n) {
  std::vector<float> v(n);
  uint32_t seed = 1;
  for (uint32_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    const double x = (double)i / n;
    v[i] = (float)(-100 + (seed >> 16) % 10 + 70 * std::exp(-std::pow((x - 0.3) / 0.002, 2)) +
                   50 * std::exp(-std::pow((x - 0.75) / 0.004, 2)));
  }
  return v;
}

// A display on the host framebuffer and a draw target of the screen's size.
struct display_t {
  plat::fb_host fb;
  lv_disp_draw_buf_t db{};
  lv_disp_drv_t drv{};
  std::vector<lv_color_t> px = std::vector<lv_color_t>((size_t)SCR_W * SCR_H);
  lv_area_t area{0, 0, SCR_W - 1, SCR_H - 1};
  display_t() {
    lv_init();
    fbdev_set_device(&fb);
    fbdev_init();
    lv_disp_draw_buf_init(&db, px.data(), nullptr, (uint32_t)px.size());
    lv_disp_drv_init(&drv);
    drv.hor_res = SCR_W;
    drv.ver_res = SCR_H;
    drv.flush_cb = fbdev_flush;
    drv.draw_buf = &db;
    lv_disp_drv_register(&drv);
    _lv_draw_set_target(px.data(), &area);
  }
  ~display_t() {
    _lv_draw_set_target(nullptr, nullptr);
    fbdev_shutdown();
    fbdev_set_device(nullptr);
  }
};

display_t& display() {
  static display_t d;
  return d;
}

// draw_trace of n points into a 751 x 401 panel at (100, 100).
void BM_DrawTrace(benchmark::State& state) {
  display_t& d = display();
  const uint32_t n = (uint32_t)state.range(0);
  std::vector<float> v = spectrum(n);
  wndow_chart c(nullptr);
  c.set_y_type(REF_NUM_LNR);
  c.set_y_ref(0.0, 10.0);
  c.tick_refresh();
  lv_draw_line_dsc_t dsc;
  lv_draw_line_dsc_init(&dsc);
  dsc.color = lv_color_hex(0xFFFF00);
  for (auto _ : state) {
    c.draw_trace(nullptr, &d.area, v.data(), n, n, 100, 100, 751, 401, &dsc);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed((int64_t)state.iterations() * n);
}
BENCHMARK(BM_DrawTrace)->Arg(40001)->Arg(1001)->Unit(benchmark::kMicrosecond);

// A chart drawing six traces, its markers, peak numbers and limit lines over the grid.
class busy_chart : public wndow_chart {
 public:
  explicit busy_chart(lv_obj_t* p) : wndow_chart(p) {}
  void draw_chart_series(lv_obj_t* obj, const lv_area_t* area) override {
    for (int t = 0; t < get_trace_num(); t++) {
      line_dsc_w_1px.color = get_trace_color_ll((uint8_t)t);
      draw_trace(obj, area, get_trace_data_ll((uint8_t)t), get_x_cnt(), get_x_cnt(), obj->coords.x1,
                 obj->coords.y1, lv_obj_get_width(obj), lv_obj_get_height(obj), &line_dsc_w_1px);
    }
    draw_peak(obj, area, peaks, 10);
    draw_limit(obj, area, meas->limit_pt_ll, meas_rec.limits, 2);
    draw_marker(obj, area, 0, mk->run_list);
  }
  mtd_peak_point peaks[10];
  parm_meas_t meas_rec{};
  std::unique_ptr<parm_meas> meas;
  parm_marker* mk = nullptr;
};

void BM_ChartPass(benchmark::State& state) {
  display_t& d = display();
  const uint32_t n = 40001;
  std::vector<std::vector<float>> traces;
  for (int t = 0; t < 6; t++) {
    traces.push_back(spectrum(n));
    for (float& x : traces.back()) x -= 5.0f * t;
  }
  parm_marker_t mrec{0, 10, false};
  MkSetData_t mlist[10];
  std::unique_ptr<parm_marker> mk = std::make_unique<parm_marker>(&mrec, mlist, 10);
  busy_chart c(lv_scr_act());
  lv_obj_set_size(c.get_wnd(), 1000, 700);
  c.set_x_type(CHART_X_FREQ);
  c.set_x_range(0.0, 1e9);
  c.set_x_cnt(n);
  c.set_y_type(REF_MAG_LOG);
  c.set_y_scale(false);
  c.set_y_ref(0.0, 10.0);
  const lv_color_t colours[6] = {lv_color_hex(0xFFFF00), lv_color_hex(0x00FFFF), lv_color_hex(0xFF00FF),
                                 lv_color_hex(0x00FF00), lv_color_hex(0x4080FF), lv_color_hex(0xFF8000)};
  for (int t = 0; t < 6; t++) c.add_trace(traces[t].data(), n, colours[t], true, (uint8_t)t);
  c.build(1000);
  lv_obj_update_layout(lv_scr_act());
  c.refresh();
  c.mk = mk.get();
  c.mrk_obj_create(c.get_wave_panel(), mlist, 10);
  for (int i = 0; i < 10; i++) {
    mlist[i] = MkSetData_t{MARKER_TYPE_NORMAL, 0, (uint8_t)(i % 6), i == 0, INFINITY, 1e8 * i + 5e7};
    mk->run_list[i].x_val = mlist[i].x_arg;
    mk->run_list[i].y_val = -40;
    c.peaks[i].pt_id = (int32_t)(4000 * i + 2000);
    c.peaks[i].power = -45;
  }
  parm_meas::variable_default(&c.meas_rec, 0, 2, 6);
  c.meas = std::make_unique<parm_meas>(&c.meas_rec);
  for (int l = 0; l < 2; l++) {
    for (int p = 0; p < 20; p++)
      (void)pt_ll_add_tail(&c.meas->limit_pt_ll[l], sa_pt_t{5e7 * p, (amp_t)(l ? -95 + (p % 3) : -20 - (p % 4))});
    c.meas_rec.limits[l] = parm_limit_t{true, (uint8_t)l, l == 1, true, 3, 0, 0};
  }
  lv_obj_t* panel = c.get_wave_panel();
  for (auto _ : state) {
    c.draw_chart(panel, &d.area);
    benchmark::ClobberMemory();
  }
  for (mtd_ll_t& l : c.meas->limit_pt_ll) pt_ll_clear(&l);
  state.counters["panel_w"] = lv_obj_get_width(panel);
}
BENCHMARK(BM_ChartPass)->Unit(benchmark::kMicrosecond);

// What one redraw of an 800 x 500 waterfall does: 500 rows coloured from 900-value lines through a
// 500-entry palette, then the picture copied into the draw buffer.
void BM_WaterfallRedraw(benchmark::State& state) {
  display_t& d = display();
  constexpr uint32_t W = 800, H = 500, N = 900, LINES = 8192;
  std::vector<float> ring((size_t)LINES * N);
  uint32_t seed = 7;
  for (float& v : ring) {
    seed = seed * 1103515245u + 12345u;
    v = -100.0f + (float)((seed >> 16) % 80);
  }
  std::vector<lv_color32_t> plt(H), rgb((size_t)W * H);
  wnd_mon::palette_build(plt.data(), H, 0, 4, false, 0);
  const float range[2] = {0, -100};
  const lv_area_t a{100, 100, 100 + W - 1, 100 + H - 1};
  uint32_t newest = 4000;
  for (auto _ : state) {
    uint32_t line = newest;
    for (uint32_t y = 0; y < H; y++) {
      wnd_mon::color_panel_buf_line(&ring[(size_t)line * N], N, range, plt.data(), &rgb[(size_t)y * W], W, H);
      line = line == 0 ? LINES - 1 : line - 1;
    }
    lv_draw_fill_area(&a, rgb.data(), &d.area);
    benchmark::ClobberMemory();
    newest = (newest + 1) % LINES;
  }
  state.SetItemsProcessed((int64_t)state.iterations() * H);
}
BENCHMARK(BM_WaterfallRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

/* The display driver's flushes and the chart's trace drawing with the fast primitives against lv_draw_line. */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "lvgl_additions/lv_additions.h"
#include "platform/fb_device.h"
#include "src/lv_private.h"

namespace {

/* The driver on the host framebuffer, its thread running. */
struct driver_t {
    plat::fb_host fb;
    lv_disp_draw_buf_t db{};
    lv_disp_drv_t drv{};
    std::vector<lv_color_t> px = std::vector<lv_color_t>(1280 * 800);
    driver_t() {
        fbdev_set_device(&fb);
        fbdev_init();
        lv_disp_draw_buf_init(&db, px.data(), nullptr, (uint32_t)px.size());
        lv_disp_drv_init(&drv);
        drv.draw_buf = &db;
    }
    ~driver_t() {
        fbdev_shutdown();
        fbdev_set_device(nullptr);
    }
};

void flush(benchmark::State& state, lv_area_t a) {
    driver_t d;
    for (auto _ : state) {
        fbdev_flush(&d.drv, &a, d.px.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * FBDEV_BUF_SIZE);
}

void BM_flush_full_screen(benchmark::State& state) { flush(state, {0, 0, 1279, 799}); }
void BM_flush_100x20(benchmark::State& state) { flush(state, {600, 400, 699, 419}); }
BENCHMARK(BM_flush_full_screen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_flush_100x20)->Unit(benchmark::kMicrosecond);

/* A 40001-point trace (noise with a few tones) compressed to the 751 columns of a 751 x 400 plot: each column
 * is the vertical run between its lowest and highest point. */
struct trace_t {
    static constexpr int COLS = 751, ROWS = 400, POINTS = 40001;
    std::vector<lv_point_t> lo, hi;
    std::vector<lv_color_t> buf = std::vector<lv_color_t>((size_t)COLS * ROWS);
    lv_area_t area = {0, 0, COLS - 1, ROWS - 1};
    trace_t() {
        std::vector<int> y(POINTS);
        uint32_t seed = 1;
        for (int i = 0; i < POINTS; i++) {
            seed = seed * 1103515245u + 12345u;
            double tone = 250 * (std::exp(-std::pow((i - 12000) / 40.0, 2)) + std::exp(-std::pow((i - 30000) / 90.0, 2)));
            y[i] = (int)(360 - (seed >> 16) % 40 - tone);
        }
        for (int c = 0; c < COLS; c++) {
            int first = (int)((int64_t)c * POINTS / COLS), last = (int)((int64_t)(c + 1) * POINTS / COLS) - 1;
            int mn = y[first], mx = y[first];
            for (int i = first; i <= last; i++) mn = std::min(mn, y[i]), mx = std::max(mx, y[i]);
            lo.push_back({c, mx});
            hi.push_back({c, mn});
        }
        _lv_draw_set_target(buf.data(), &area);
    }
    ~trace_t() { _lv_draw_set_target(nullptr, nullptr); }
};

/* Draws from each column's lowest point to the highest point of the column `shift` further on: the vertical
 * runs (shift 0) or the segments joining the columns (shift 1). */
template <class F>
void columns(benchmark::State& state, int shift, F draw) {
    trace_t t;
    lv_draw_line_dsc_t d;
    lv_draw_line_dsc_init(&d);
    d.color = lv_palette_main(LV_PALETTE_YELLOW);
    for (auto _ : state) {
        for (int c = 0; c + shift < trace_t::COLS; c++) draw(&t.lo[c], &t.hi[c + shift], &t.area, &d);
        benchmark::ClobberMemory();
    }
}

void BM_trace_751_ver_line_fast(benchmark::State& state) { columns(state, 0, lv_draw_ver_line_fast); }
void BM_trace_751_line_fast(benchmark::State& state) { columns(state, 0, lv_draw_line_fast); }
void BM_trace_751_lv_draw_line(benchmark::State& state) { columns(state, 0, lv_draw_line); }
void BM_segments_750_line_fast(benchmark::State& state) { columns(state, 1, lv_draw_line_fast); }
void BM_segments_750_lv_draw_line(benchmark::State& state) { columns(state, 1, lv_draw_line); }
BENCHMARK(BM_trace_751_ver_line_fast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_trace_751_line_fast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_trace_751_lv_draw_line)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_segments_750_line_fast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_segments_750_lv_draw_line)->Unit(benchmark::kMicrosecond);

}  // namespace

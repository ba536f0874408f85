/* Redraw speed of a 1280 x 800 screen of about 200 objects: whole screen, one small dirty area, and a
 * text change that lays the screen out again. */
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <vector>

#include "lvgl.h"

namespace {
// Builds one screen holding a 10 x 10 grid of buttons, each with a label, and times its redraws
// into memory. The first benchmark to call screen() initialises LVGL and builds the scene; later
// ones reuse it with whatever colour or text the earlier ones left. An iteration marks something
// dirty, then lv_refr_now renders it into buf and flush_cb copies it on into fb.
constexpr lv_coord_t W = 1280;
constexpr lv_coord_t H = 800;

// LVGL keeps pointers to drv, db, buf and btn, so the object must stay at one address while the
// display is registered.
struct screen_t {
    std::vector<lv_color_t> buf = std::vector<lv_color_t>((size_t)W * H);
    std::vector<uint32_t> fb = std::vector<uint32_t>((size_t)W * H);
    lv_disp_draw_buf_t db{};
    lv_disp_drv_t drv{};
    lv_disp_t* disp = nullptr;
    std::vector<lv_obj_t*> buttons;
    std::vector<lv_obj_t*> labels;
    lv_style_t btn{};
};

// The rendered pixels are packed to the area's width while fb has full-width rows. For an area
// starting at (100, 40) and 100 wide, row 42 goes from p[200] to fb[42 * 1280 + 100]. The copy
// counts four bytes a pixel, so lv_color_t must be 32 bits.
void flush_cb(lv_disp_drv_t* drv, const lv_area_t* a, lv_color_t* p) {
    auto* s = (screen_t*)drv->user_data;
    lv_coord_t w = lv_area_get_width(a);
    for (lv_coord_t y = a->y1; y <= a->y2; y++)
        memcpy(&s->fb[(size_t)y * W + (size_t)a->x1], &p[(size_t)(y - a->y1) * (size_t)w], (size_t)w * 4);
    lv_disp_flush_ready(drv);
}

screen_t& screen() {
    static screen_t* s = [] {
        auto* s = new screen_t;
        lv_init();
        // The size is in pixels, not bytes; a whole screen fits, so a redraw needs no strips.
        lv_disp_draw_buf_init(&s->db, s->buf.data(), nullptr, W * H);
        lv_disp_drv_init(&s->drv);
        s->drv.hor_res = W;
        s->drv.ver_res = H;
        s->drv.draw_buf = &s->db;
        s->drv.flush_cb = flush_cb;
        s->drv.user_data = s;
        s->disp = lv_disp_drv_register(&s->drv);
        lv_obj_t* scr = lv_disp_get_scr_act(s->disp);
        lv_obj_set_style_bg_color(scr, lv_color_black(), 0);
        lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, 0);
        lv_obj_set_style_text_color(scr, lv_color_hex(0xCCCCCC), 0);
        lv_obj_set_style_text_font(scr, &lv_font_montserrat_16, 0);
        lv_style_init(&s->btn);
        lv_style_set_bg_color(&s->btn, lv_palette_darken(LV_PALETTE_GREY, 4));
        lv_style_set_bg_opa(&s->btn, LV_OPA_COVER);
        lv_style_set_border_width(&s->btn, 1);
        lv_style_set_border_color(&s->btn, lv_color_hex(0x2F3237));
        lv_style_set_pad_all(&s->btn, 4);
        // Static because LVGL stores the pointers and reads the arrays again at each layout.
        static const lv_coord_t cols[] = {LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1),
                                          LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1),
                                          LV_GRID_TEMPLATE_LAST};
        static const lv_coord_t rows[] = {LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1),
                                          LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1), LV_GRID_FR(1),
                                          LV_GRID_TEMPLATE_LAST};
        lv_obj_t* grid = lv_obj_create(scr);
        lv_obj_set_size(grid, lv_pct(100), lv_pct(100));
        lv_obj_set_style_pad_all(grid, 6, 0);
        lv_obj_set_style_pad_gap(grid, 6, 0);
        lv_obj_set_grid_dsc_array(grid, cols, rows);
        for (int i = 0; i < 100; i++) {
            lv_obj_t* b = lv_btn_create(grid);
            lv_obj_add_style(b, &s->btn, 0);
            // Button 45, for example, lands in column 5, row 4.
            lv_obj_set_grid_cell(b, LV_GRID_ALIGN_STRETCH, (uint8_t)(i % 10), 1, LV_GRID_ALIGN_STRETCH,
                                 (uint8_t)(i / 10), 1);
            lv_obj_t* l = lv_label_create(b);
            lv_label_set_text_fmt(l, "Item %d %s", i, i % 3 == 0 ? "频谱" : "MHz");
            lv_obj_center(l);
            s->buttons.push_back(b);
            s->labels.push_back(l);
        }
        // The first layout and full draw happen here, outside the timed loops.
        lv_refr_now(s->disp);
        return s;
    }();
    return *s;
}

void BM_full_redraw(benchmark::State& st) {
    screen_t& s = screen();
    for (auto _ : st) {
        lv_obj_invalidate(lv_disp_get_scr_act(s.disp));
        lv_refr_now(s.disp);
    }
    benchmark::DoNotOptimize(s.fb.data());
}
BENCHMARK(BM_full_redraw)->Unit(benchmark::kMillisecond);

void BM_small_dirty_area(benchmark::State& st) {
    screen_t& s = screen();
    uint32_t k = 0;
    for (auto _ : st) {
        // Setting the style is what invalidates the button. The colour alternates, 0x304050 first.
        lv_obj_set_style_bg_color(s.buttons[45], lv_color_hex(k++ & 1 ? 0x203040 : 0x304050), 0);
        lv_refr_now(s.disp);
    }
}
BENCHMARK(BM_small_dirty_area)->Unit(benchmark::kMicrosecond);

void BM_text_change_relayout(benchmark::State& st) {
    screen_t& s = screen();
    uint32_t k = 0;
    for (auto _ : st) {
        // The new text resizes the centred label, so lv_refr_now has to update the layout before
        // drawing.
        lv_label_set_text_fmt(s.labels[12], "Value %u", k++);
        lv_refr_now(s.disp);
    }
}
BENCHMARK(BM_text_change_relayout)->Unit(benchmark::kMicrosecond);

}  // namespace

/* Image decoding of screen-sized PNG and JPEG files, and drawing of a 20 x 6 table and of an open
 * drop-down list of 30 options on a 1280 x 800 screen. */
#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "lvgl.h"

namespace {
// Times two separate things: decoding a generated picture from PNG and JPEG held in memory, and
// redrawing heavy widgets on a memory-backed display. The encoded files and the display are each
// made once, on first use and before the timed loop, and kept for the rest of the process. The
// widget benchmarks each load a screen of their own, draw it once untimed, then invalidate one
// object and refresh per iteration, and delete the screen at the end.
constexpr lv_coord_t W = 1280;
constexpr lv_coord_t H = 800;

/* A screen-like picture: gradients, a grid and some noise so that neither format compresses it away. */
std::vector<uint8_t> test_picture() {
    std::vector<uint8_t> px((size_t)W * H * 4);
    uint32_t seed = 1;
    for (lv_coord_t y = 0; y < H; y++)
        for (lv_coord_t x = 0; x < W; x++) {
            // The fixed seed and the wrap modulo 2^32 give the same noise in every run, so both
            // formats encode one picture.
            seed = seed * 1103515245u + 12345u;
            uint8_t* p = &px[((size_t)y * W + x) * 4];
            bool grid = x % 128 == 0 || y % 80 == 0;
            // Scales the position to a byte: x = 640 gives 127 and the last column 254. Only these
            // two channels show the grid; the third is noise from 0 to 31 everywhere.
            p[0] = grid ? 0x60 : (uint8_t)(x * 255 / W);
            p[1] = grid ? 0x60 : (uint8_t)(y * 255 / H);
            p[2] = (uint8_t)((seed >> 24) & 0x1F);
            p[3] = 0xFF;
        }
    return px;
}

const std::vector<uint8_t>& png_file() {
    static std::vector<uint8_t> f = [] {
        std::vector<uint8_t> px = test_picture();
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        img.width = W;
        img.height = H;
        img.format = PNG_FORMAT_BGRA;
        png_alloc_size_t n = 0;
        // With no buffer this call only reports the size needed, which the next one fills; a row
        // stride of 0 means tightly packed rows.
        png_image_write_to_memory(&img, nullptr, &n, 0, px.data(), 0, nullptr);
        std::vector<uint8_t> out(n);
        png_image_write_to_memory(&img, out.data(), &n, 0, px.data(), 0, nullptr);
        out.resize(n);
        return out;
    }();
    return f;
}

const std::vector<uint8_t>& jpeg_file() {
    static std::vector<uint8_t> f = [] {
        std::vector<uint8_t> px = test_picture();
        tjhandle tj = tjInitCompress();
        unsigned char* buf = nullptr;
        unsigned long n = 0;
        // A null buf makes TurboJPEG allocate the output, hence tjFree after the copy. Quality 100
        // without chroma subsampling keeps most of the noise in the file.
        tjCompress2(tj, px.data(), W, W * 4, H, TJPF_BGRA, &buf, &n, TJSAMP_444, 100, TJFLAG_FASTDCT);
        std::vector<uint8_t> out(buf, buf + n);
        tjFree(buf);
        tjDestroy(tj);
        return out;
    }();
    return f;
}

void BM_decode_png_1280x800(benchmark::State& st) {
    const auto& f = png_file();
    for (auto _ : st) {
        lv_img_dsc_t* img;
        if (lv_img_decode_png(f.data(), f.size(), &img) != 0) st.SkipWithError("decode failed");
        // Inside the loop, so releasing the image counts towards the decode time.
        lv_img_dsc_free(img);
    }
    st.counters["file_kB"] = (double)f.size() / 1024;
}
BENCHMARK(BM_decode_png_1280x800)->Unit(benchmark::kMillisecond);

void BM_decode_jpeg_1280x800(benchmark::State& st) {
    const auto& f = jpeg_file();
    for (auto _ : st) {
        lv_img_dsc_t* img;
        if (lv_img_decode_jpeg(f.data(), f.size(), &img) != 0) st.SkipWithError("decode failed");
        lv_img_dsc_free(img);
    }
    st.counters["file_kB"] = (double)f.size() / 1024;
}
BENCHMARK(BM_decode_jpeg_1280x800)->Unit(benchmark::kMillisecond);

// Must outlive the display and not move, since the registered driver points into it.
struct screen_t {
    std::vector<lv_color_t> buf = std::vector<lv_color_t>((size_t)W * H);
    std::vector<uint32_t> fb = std::vector<uint32_t>((size_t)W * H);
    lv_disp_draw_buf_t db{};
    lv_disp_drv_t drv{};
    lv_disp_t* disp = nullptr;
};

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
        lv_disp_draw_buf_init(&s->db, s->buf.data(), nullptr, W * H);
        lv_disp_drv_init(&s->drv);
        s->drv.hor_res = W;
        s->drv.ver_res = H;
        s->drv.draw_buf = &s->db;
        s->drv.flush_cb = flush_cb;
        s->drv.user_data = s;
        s->disp = lv_disp_drv_register(&s->drv);
        // Set before any benchmark creates its widgets, because theme styles are applied when an
        // object is created; true picks the dark variant.
        lv_disp_set_theme(s->disp, lv_theme_default_init(s->disp, lv_palette_main(LV_PALETTE_BLUE),
                                                         lv_palette_main(LV_PALETTE_RED), true, &lv_font_montserrat_16));
        return s;
    }();
    return *s;
}

void BM_draw_table_20x6(benchmark::State& st) {
    screen_t& s = screen();
    lv_obj_t* scr = lv_obj_create(nullptr);
    lv_scr_load(scr);
    lv_obj_t* t = lv_table_create(scr);
    for (uint16_t c = 0; c < 6; c++) lv_table_set_col_width(t, c, 200);
    // Cell (2, 3) reads "15.074 MHz": 2 * 6 + 3 and 2 * 37, padded to three digits.
    for (uint16_t r = 0; r < 20; r++)
        for (uint16_t c = 0; c < 6; c++) lv_table_set_cell_value_fmt(t, r, c, "%u.%03u MHz", r * 6 + c, r * 37 % 1000);
    lv_obj_set_style_pad_all(t, 4, LV_PART_ITEMS);
    lv_obj_set_size(t, W, H);
    // Lays out and draws the new screen once, so the loop measures repeated drawing only.
    lv_refr_now(s.disp);
    for (auto _ : st) {
        lv_obj_invalidate(t);
        lv_refr_now(s.disp);
    }
    lv_obj_del(scr);
}
BENCHMARK(BM_draw_table_20x6)->Unit(benchmark::kMillisecond);

void BM_draw_open_dropdown_30(benchmark::State& st) {
    screen_t& s = screen();
    lv_obj_t* scr = lv_obj_create(nullptr);
    lv_scr_load(scr);
    std::string opts;
    // The newline goes before each option but the first, as a trailing one would add an empty
    // entry.
    for (int i = 0; i < 30; i++) opts += (i ? "\n" : "") + std::string("Option ") + std::to_string(i + 1);
    lv_obj_t* dd = lv_dropdown_create(scr);
    lv_dropdown_set_options(dd, opts.c_str());
    // The index counts from zero, so this selects "Option 13".
    lv_dropdown_set_selected(dd, 12);
    lv_obj_set_width(dd, 300);
    lv_obj_set_pos(dd, 100, 20);
    lv_dropdown_open(dd);
    // The open list is an object separate from the drop-down's button, so invalidating it leaves
    // the button out of the dirty area.
    lv_obj_t* list = lv_dropdown_get_list(dd);
    lv_refr_now(s.disp);
    for (auto _ : st) {
        lv_obj_invalidate(list);
        lv_refr_now(s.disp);
    }
    // Read before the screen is deleted, as the list goes with it.
    st.counters["list_h"] = lv_obj_get_height(list);
    lv_obj_del(scr);
}
BENCHMARK(BM_draw_open_dropdown_30)->Unit(benchmark::kMillisecond);
}  // namespace

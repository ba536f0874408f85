/* Builds a small screen (a flex row of buttons, a grid, texts in three languages, symbols), renders it
 * without a display and writes it as a PNG file: lvgl_example [out.png]. */
#include <png.h>
#include <stdio.h>

#include <vector>

#include "lvgl.h"

namespace {
constexpr lv_coord_t W = 800;
constexpr lv_coord_t H = 480;
std::vector<uint32_t> frame(W* H);
std::vector<lv_color_t> draw_buf(W* H);

void flush_cb(lv_disp_drv_t* drv, const lv_area_t* a, lv_color_t* px) {
    lv_coord_t w = lv_area_get_width(a);
    for (lv_coord_t y = a->y1; y <= a->y2; y++)
        for (lv_coord_t x = a->x1; x <= a->x2; x++) frame[y * W + x] = px[(y - a->y1) * w + (x - a->x1)].full;
    lv_disp_flush_ready(drv);
}

bool write_png(const char* path) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(W * 3);
    for (lv_coord_t y = 0; y < H; y++) {
        for (lv_coord_t x = 0; x < W; x++) {
            lv_color_t c;
            c.full = frame[y * W + x];
            row[x * 3] = c.ch.red;
            row[x * 3 + 1] = c.ch.green;
            row[x * 3 + 2] = c.ch.blue;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return true;
}

lv_obj_t* make_button(lv_obj_t* parent, const char* text, lv_style_t* style) {
    lv_obj_t* b = lv_btn_create(parent);
    lv_obj_add_style(b, style, 0);
    lv_obj_t* l = lv_label_create(b);
    lv_label_set_text(l, text);
    lv_obj_center(l);
    return b;
}
}  // namespace

int main(int argc, char** argv) {
    const char* out = argc > 1 ? argv[1] : "lvgl_example.png";
    lv_init();
    static lv_disp_draw_buf_t db;
    lv_disp_draw_buf_init(&db, draw_buf.data(), nullptr, W * H);
    static lv_disp_drv_t drv;
    lv_disp_drv_init(&drv);
    drv.hor_res = W;
    drv.ver_res = H;
    drv.draw_buf = &db;
    drv.flush_cb = flush_cb;
    lv_disp_drv_register(&drv);

    lv_obj_t* scr = lv_scr_act();
    lv_obj_set_style_bg_color(scr, lv_color_hex(0x101418), 0);
    lv_obj_set_style_bg_opa(scr, LV_OPA_COVER, 0);
    lv_obj_set_style_text_color(scr, lv_color_hex(0xCCCCCC), 0);
    lv_obj_set_style_text_font(scr, &lv_font_montserrat_20, 0);

    static lv_style_t btn;
    lv_style_init(&btn);
    lv_style_set_bg_color(&btn, lv_palette_darken(LV_PALETTE_BLUE, 1));
    lv_style_set_bg_opa(&btn, LV_OPA_COVER);
    lv_style_set_radius(&btn, 8);
    lv_style_set_pad_all(&btn, 12);
    lv_style_set_text_color(&btn, lv_color_white());
    lv_style_set_border_width(&btn, 2);
    lv_style_set_border_color(&btn, lv_palette_lighten(LV_PALETTE_BLUE, 2));

    lv_obj_t* title = lv_label_create(scr);
    lv_label_set_text(title, "Spectrum Analyzer " LV_SYMBOL_SETTINGS);
    lv_obj_set_style_text_font(title, &lv_font_montserrat_32, 0);
    lv_obj_align(title, LV_ALIGN_TOP_MID, 0, 10);

    lv_obj_t* row = lv_obj_create(scr);
    lv_obj_set_size(row, 760, LV_SIZE_CONTENT);
    lv_obj_align_to(row, title, LV_ALIGN_OUT_BOTTOM_MID, 0, 16);
    lv_obj_set_style_pad_all(row, 10, 0);
    lv_obj_set_style_pad_column(row, 10, 0);
    lv_obj_set_style_border_width(row, 1, 0);
    lv_obj_set_style_border_color(row, lv_color_hex(0x2F3237), 0);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(row, LV_FLEX_ALIGN_SPACE_EVENLY, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    make_button(row, LV_SYMBOL_HOME " Home", &btn);
    make_button(row, LV_SYMBOL_OK " Apply", &btn);
    lv_obj_t* grow = make_button(row, LV_SYMBOL_LIST " Grows", &btn);
    lv_obj_set_flex_grow(grow, 1);
    make_button(row, LV_SYMBOL_CLOSE, &btn);

    static const lv_coord_t cols[] = {LV_GRID_FR(1), LV_GRID_FR(2), LV_GRID_CONTENT, LV_GRID_TEMPLATE_LAST};
    static const lv_coord_t rows[] = {60, 60, LV_GRID_TEMPLATE_LAST};
    lv_obj_t* grid = lv_obj_create(scr);
    lv_obj_set_size(grid, 760, LV_SIZE_CONTENT);
    lv_obj_align(grid, LV_ALIGN_BOTTOM_MID, 0, -10);
    lv_obj_set_grid_dsc_array(grid, cols, rows);
    lv_obj_set_style_pad_all(grid, 8, 0);
    lv_obj_set_style_pad_gap(grid, 8, 0);
    lv_obj_set_style_border_width(grid, 2, 0);
    lv_obj_set_style_border_color(grid, lv_palette_main(LV_PALETTE_GREY), 0);
    const char* texts[] = {"English: Frequency", "中文：频谱分析仪", "Deutsch: Größe über Änderung",
                           LV_SYMBOL_WARNING " " LV_SYMBOL_USB " " LV_SYMBOL_POWER, "Span 10 MHz", "RBW 3 kHz"};
    for (int i = 0; i < 6; i++) {
        lv_obj_t* cell = lv_obj_create(grid);
        lv_obj_set_style_bg_color(cell, lv_palette_darken(LV_PALETTE_GREY, 4), 0);
        lv_obj_set_style_bg_opa(cell, LV_OPA_COVER, 0);
        lv_obj_set_style_pad_all(cell, 6, 0);
        lv_obj_set_size(cell, LV_SIZE_CONTENT, LV_SIZE_CONTENT);
        int col = i % 3, r = i / 3;
        lv_obj_set_grid_cell(cell, col == 2 ? LV_GRID_ALIGN_CENTER : LV_GRID_ALIGN_STRETCH, (uint8_t)col, 1,
                             LV_GRID_ALIGN_STRETCH, (uint8_t)r, 1);
        lv_obj_t* l = lv_label_create(cell);
        lv_label_set_text(l, texts[i]);
        lv_obj_set_style_text_font(l, i == 1 ? &ft_weimihei_unicode_20 : &lv_font_montserrat_18, 0);
        lv_obj_align(l, LV_ALIGN_LEFT_MID, 0, 0);
    }

    lv_obj_t* under = lv_label_create(scr);
    lv_label_set_text(under, "Underlined, letter spaced");
    lv_obj_set_style_text_decor(under, LV_TEXT_DECOR_UNDERLINE, 0);
    lv_obj_set_style_text_letter_space(under, 2, 0);
    lv_obj_set_style_text_color(under, lv_palette_main(LV_PALETTE_AMBER), 0);
    lv_obj_align(under, LV_ALIGN_CENTER, 0, 10);

    static lv_point_t pts[] = {{0, 30}, {60, 0}, {120, 30}, {180, 0}};
    lv_obj_t* line = lv_line_create(scr);
    lv_line_set_points(line, pts, 4);
    lv_obj_set_style_line_width(line, 3, 0);
    lv_obj_set_style_line_color(line, lv_palette_main(LV_PALETTE_GREEN), 0);
    lv_obj_align(line, LV_ALIGN_LEFT_MID, 30, 40);

    lv_refr_now(nullptr);
    if (!write_png(out)) {
        fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    printf("wrote %s\n", out);
    return 0;
}

/* Builds a small screen (a flex row of buttons, a grid, texts in three languages, symbols) and a screen with
 * every widget under the default theme, renders them without a display and writes them as PNG files:
 * lvgl_example [out.png] [widgets.png]. */
#include <png.h>
#include <stdio.h>

#include <vector>

#include "lvgl.h"

namespace {
// Renders two LVGL screens into memory and saves each as a PNG file. LVGL draws into draw_buf,
// flush_cb copies each finished area into frame, and write_png turns frame into RGB rows. main
// registers this display first, then builds a screen, forces a refresh with lv_refr_now and writes
// the file, once for each screen. The order matters: frame holds a picture only after the refresh,
// and the second picture overwrites the first, which must be on disk by then.
constexpr lv_coord_t W = 800;
constexpr lv_coord_t H = 480;
// Keeps the raw colour value of each pixel, row by row, between the flush and the writing of the
// file. The pixel at x 799, y 479 has index 479 * 800 + 799 = 383999, the last one.
std::vector<uint32_t> frame(W* H);
std::vector<lv_color_t> draw_buf(W* H);

// px holds only the area, packed without gaps, so its row length is w and not W. For an area 100
// pixels wide, the pixel one row down and two to the right of its corner is px[102].
void flush_cb(lv_disp_drv_t* drv, const lv_area_t* a, lv_color_t* px) {
    lv_coord_t w = lv_area_get_width(a);
    for (lv_coord_t y = a->y1; y <= a->y2; y++)
        for (lv_coord_t x = a->x1; x <= a->x2; x++) frame[y * W + x] = px[(y - a->y1) * w + (x - a->x1)].full;
    // Tells LVGL that the buffer is free again; without it the next drawing would wait for this
    // flush to end.
    lv_disp_flush_ready(drv);
}

// Returns false when the file cannot be opened or libpng cannot be set up. It reads frame as it
// stands, so a refresh must have run before.
bool write_png(const char* path) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero. The same
    // branch therefore serves failed creation and errors met while writing.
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
            // Loading the raw value into full gives access to the channels by name, whatever their
            // order in memory. They go into the row as red, green, blue, three bytes per pixel,
            // which fits 8-bit channels.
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

// The button keeps a pointer to the style, not a copy, so the style must outlive it; main passes a
// static one. The label text is copied.
lv_obj_t* make_button(lv_obj_t* parent, const char* text, lv_style_t* style) {
    lv_obj_t* b = lv_btn_create(parent);
    lv_obj_add_style(b, style, 0);
    lv_obj_t* l = lv_label_create(b);
    lv_label_set_text(l, text);
    lv_obj_center(l);
    return b;
}

/* A screen with every widget of the set, drawn with the default theme in dark mode. */
void build_widget_screen(lv_obj_t* scr) {
    lv_obj_set_style_text_font(scr, &lv_font_montserrat_14, 0);

    lv_obj_t* cb = lv_checkbox_create(scr);
    lv_checkbox_set_text(cb, "Check box");
    lv_obj_add_state(cb, LV_STATE_CHECKED);
    lv_obj_set_pos(cb, 10, 10);

    // Static because the button matrix keeps the pointer to this array. "\n" starts a new row and
    // "" ends the map.
    static const char* map[] = {"1", "2", "3", "\n", "4", "5", LV_SYMBOL_OK, ""};
    lv_obj_t* bm = lv_btnmatrix_create(scr);
    lv_btnmatrix_set_map(bm, map);
    lv_btnmatrix_set_btn_ctrl_all(bm, LV_BTNMATRIX_CTRL_CHECKABLE);
    lv_btnmatrix_set_one_checked(bm, true);
    // Button numbers skip the "\n" entry, so 1 is "2" and 4 is "5". The map must be set before,
    // since the control bits are kept per button of the map.
    lv_btnmatrix_set_btn_ctrl(bm, 1, LV_BTNMATRIX_CTRL_CHECKED);
    lv_btnmatrix_set_btn_ctrl(bm, 4, LV_BTNMATRIX_CTRL_DISABLED);
    lv_obj_set_size(bm, 220, 110);
    lv_obj_set_pos(bm, 10, 50);

    lv_obj_t* ta = lv_textarea_create(scr);
    lv_textarea_set_one_line(ta, true);
    lv_textarea_set_placeholder_text(ta, "Frequency");
    lv_obj_set_width(ta, 220);
    lv_obj_set_pos(ta, 10, 170);
    lv_obj_t* ta2 = lv_textarea_create(scr);
    lv_textarea_set_one_line(ta2, true);
    lv_textarea_add_text(ta2, "1.25 GHz");
    // The state is set by hand, as no input device is there to give the focus.
    lv_obj_add_state(ta2, LV_STATE_FOCUSED);
    lv_obj_set_width(ta2, 220);
    lv_obj_set_pos(ta2, 10, 220);

    lv_obj_t* roller = lv_roller_create(scr);
    lv_roller_set_options(roller, "1 kHz\n3 kHz\n10 kHz\n30 kHz\n100 kHz", LV_ROLLER_MODE_NORMAL);
    // Options count from 0, so 2 selects "10 kHz". Without animation the value is in place for the
    // single refresh that follows.
    lv_roller_set_selected(roller, 2, LV_ANIM_OFF);
    lv_obj_set_pos(roller, 250, 10);

    lv_obj_t* table = lv_table_create(scr);
    for (uint16_t r = 0; r < 4; r++)
        for (uint16_t c = 0; c < 3; c++) lv_table_set_cell_value_fmt(table, r, c, r == 0 ? "Col %u" : "%u.%u", c, r);
    for (uint16_t c = 0; c < 3; c++) lv_table_set_col_width(table, c, 70);
    lv_obj_set_pos(table, 250, 150);

    lv_obj_t* list = lv_list_create(scr);
    lv_list_add_text(list, "Files");
    lv_list_add_btn(list, LV_SYMBOL_FILE, "trace.csv");
    lv_list_add_btn(list, LV_SYMBOL_IMAGE, "screen.png");
    lv_obj_set_size(list, 200, 160);
    lv_obj_set_pos(list, 500, 10);

    lv_obj_t* bar = lv_bar_create(scr);
    lv_bar_set_value(bar, 65, LV_ANIM_OFF);
    lv_obj_set_pos(bar, 500, 190);
    lv_obj_t* slider = lv_slider_create(scr);
    lv_slider_set_value(slider, 30, LV_ANIM_OFF);
    lv_obj_set_pos(slider, 500, 220);
    lv_obj_t* spinner = lv_spinner_create(scr, 1000, 60);
    lv_obj_set_size(spinner, 60, 60);
    lv_obj_set_pos(spinner, 720, 180);

    // The canvas draws into this buffer and keeps a pointer to it, hence static. It holds one
    // colour for each of the 120 by 60 pixels and must be attached before the fill and the drawing
    // below.
    static lv_color_t cbuf[120 * 60];
    lv_obj_t* canvas = lv_canvas_create(scr);
    lv_canvas_set_buffer(canvas, cbuf, 120, 60, LV_IMG_CF_TRUE_COLOR);
    lv_canvas_fill_bg(canvas, lv_color_white(), LV_OPA_COVER);
    lv_draw_label_dsc_t ld;
    lv_draw_label_dsc_init(&ld);
    ld.color = lv_color_black();
    lv_canvas_draw_text(canvas, 6, 6, 110, &ld, "Canvas");
    static uint8_t px[16 * 16 * 4];
    // Makes a 16 by 16 test image with four bytes per pixel. The first byte wraps every 16 pixels
    // and so depends on the column alone: i = 17 gives 272, stored as 16, as for i = 1. The third
    // falls from 255 to 0 over the image, and the fourth makes each pixel opaque.
    for (int i = 0; i < 16 * 16; i++) {
        px[i * 4] = (uint8_t)(i * 16);
        px[i * 4 + 1] = 0x80;
        px[i * 4 + 2] = (uint8_t)(255 - i);
        px[i * 4 + 3] = 0xFF;
    }
    static lv_img_dsc_t img = {{LV_IMG_CF_TRUE_COLOR_ALPHA, 0, 0, 16, 16}, sizeof(px), px};
    lv_draw_img_dsc_t id;
    lv_draw_img_dsc_init(&id);
    // The image covers x 96 to 111 and y 36 to 51, inside the canvas.
    lv_canvas_draw_img(canvas, 96, 36, &img, &id);
    lv_obj_set_pos(canvas, 500, 260);

    lv_obj_t* tv = lv_tabview_create(scr, LV_DIR_TOP, 36);
    lv_obj_set_size(tv, 230, 120);
    lv_obj_set_pos(tv, 10, 280);
    lv_label_set_text(lv_label_create(lv_tabview_add_tab(tv, "Trace")), "Trace page");
    lv_label_set_text(lv_label_create(lv_tabview_add_tab(tv, "Marker")), "Marker page");

    lv_obj_t* dd = lv_dropdown_create(scr);
    lv_dropdown_set_options(dd, "Normal\nPeak\nSample\nAverage");
    // Index 1 is "Peak". The list is opened below so that it shows in the still picture.
    lv_dropdown_set_selected(dd, 1);
    lv_obj_set_width(dd, 150);
    lv_obj_set_pos(dd, 250, 330);
    lv_dropdown_open(dd);

    lv_obj_t* kb = lv_keyboard_create(scr);
    // Links the keyboard to the text area that was given the focused state above.
    lv_keyboard_set_textarea(kb, ta2);
    lv_obj_set_size(kb, 380, 150);
    lv_obj_align(kb, LV_ALIGN_BOTTOM_RIGHT, -10, -10);

    static const char* mbox_btns[] = {LV_SYMBOL_OK, "Cancel", ""};
    // The parent is the system layer, which LVGL draws above the active screen, so the box lies
    // over the widgets of scr. The button array is static because it is kept by pointer.
    lv_obj_t* mbox = lv_msgbox_create(lv_layer_sys(), "Message", "Calibration done.", mbox_btns, true);
    lv_obj_set_width(mbox, 240);
    lv_obj_align(mbox, LV_ALIGN_TOP_RIGHT, -10, 10);
}
}  // namespace

// Returns 1 as soon as a picture cannot be written, so a failure of the first one means that the
// second is not built.
int main(int argc, char** argv) {
    const char* out = argc > 1 ? argv[1] : "lvgl_example.png";
    lv_init();
    static lv_disp_draw_buf_t db;
    // One buffer of full screen size and no second one. db and drv are static because LVGL goes on
    // using them through pointers after registration.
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
    // Computes the position once from where the title is now, so the title must have its font and
    // place first. Later growth in height only moves the lower edge of the row.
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
    // This button takes the width the other three leave free, so the even spacing set above has
    // nothing left to share out.
    lv_obj_set_flex_grow(grow, 1);
    make_button(row, LV_SYMBOL_CLOSE, &btn);

    // The third column is as wide as its content, and the first two share the rest 1 to 2: of 600
    // free pixels they would get 200 and 400. Both arrays are static because the grid keeps
    // pointers to them.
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
        // Fills the grid row by row: i = 4 gives column 1, row 1.
        int col = i % 3, r = i / 3;
        // Cells in columns 0 and 1 stretch to the column width, while those in column 2 keep their
        // content size, from which that column gets its width.
        lv_obj_set_grid_cell(cell, col == 2 ? LV_GRID_ALIGN_CENTER : LV_GRID_ALIGN_STRETCH, (uint8_t)col, 1,
                             LV_GRID_ALIGN_STRETCH, (uint8_t)r, 1);
        lv_obj_t* l = lv_label_create(cell);
        lv_label_set_text(l, texts[i]);
        // Text 1, the Chinese one, gets a font of its own; the others share one.
        lv_obj_set_style_text_font(l, i == 1 ? &ft_weimihei_unicode_20 : &lv_font_montserrat_18, 0);
        lv_obj_align(l, LV_ALIGN_LEFT_MID, 0, 0);
    }

    lv_obj_t* under = lv_label_create(scr);
    lv_label_set_text(under, "Underlined, letter spaced");
    lv_obj_set_style_text_decor(under, LV_TEXT_DECOR_UNDERLINE, 0);
    lv_obj_set_style_text_letter_space(under, 2, 0);
    lv_obj_set_style_text_color(under, lv_palette_main(LV_PALETTE_AMBER), 0);
    lv_obj_align(under, LV_ALIGN_CENTER, 0, 10);

    // Static because the line object keeps the pointer to the points. They are relative to the
    // object, so the alignment below moves the whole zigzag.
    static lv_point_t pts[] = {{0, 30}, {60, 0}, {120, 30}, {180, 0}};
    lv_obj_t* line = lv_line_create(scr);
    lv_line_set_points(line, pts, 4);
    lv_obj_set_style_line_width(line, 3, 0);
    lv_obj_set_style_line_color(line, lv_palette_main(LV_PALETTE_GREEN), 0);
    lv_obj_align(line, LV_ALIGN_LEFT_MID, 30, 40);

    // Draws at once, without the timer handler that would otherwise run the refresh. Null means
    // all displays.
    lv_refr_now(nullptr);
    if (!write_png(out)) {
        fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    printf("wrote %s\n", out);

    const char* out2 = argc > 2 ? argv[2] : "lvgl_widgets.png";
    lv_disp_t* disp = lv_disp_get_default();
    // Objects take their theme styles when they are created, so the theme has to be set before
    // scr2 and its widgets are made. The argument true selects the dark mode.
    lv_disp_set_theme(disp, lv_theme_default_init(disp, lv_palette_main(LV_PALETTE_BLUE),
                                                  lv_palette_main(LV_PALETTE_RED), true, &lv_font_montserrat_14));
    // An object without a parent is a new screen. Loading it makes the whole display area due for
    // redrawing, so nothing of the first picture stays in frame.
    lv_obj_t* scr2 = lv_obj_create(nullptr);
    lv_scr_load(scr2);
    build_widget_screen(scr2);
    lv_refr_now(nullptr);
    if (!write_png(out2)) {
        fprintf(stderr, "cannot write %s\n", out2);
        return 1;
    }
    printf("wrote %s\n", out2);
    return 0;
}

/* The example screen. */
#include "lvgl_additions/examples/kra_example.h"

#include <math.h>

#include <initializer_list>

#include "lvgl_additions/lv_additions.h"

namespace {
constexpr int TRACE_POINTS = 801;
// Heights in thousandths of the chart, 0 at the top and 1000 at the bottom. make_trace must fill
// them before the first draw; until then the trace would lie along the top edge.
lv_coord_t trace_y[TRACE_POINTS];

/* A noise floor with one peak, drawn as vertical runs between neighbouring points. */
void chart_draw(lv_event_t* e) {
    lv_obj_t* chart = lv_event_get_target(e);
    const lv_area_t* clip = lv_event_get_clip_area(e);
    lv_area_t c;
    lv_obj_get_content_coords(chart, &c);
    lv_draw_line_dsc_t grid;
    lv_draw_line_dsc_init(&grid);
    grid.color = lv_color_hex(0x2F3237);
    // Nine lines in each direction divide the area into ten parts; the outer edges get no line.
    for (int i = 1; i < 10; i++) {
        lv_point_t a = {c.x1 + i * lv_area_get_width(&c) / 10, c.y1}, b = {a.x, c.y2};
        lv_draw_ver_line_fast(&a, &b, clip, &grid);
        lv_point_t h1 = {c.x1, c.y1 + i * lv_area_get_height(&c) / 10}, h2 = {c.x2, h1.y};
        lv_draw_hor_line_fast(&h1, &h2, clip, &grid);
    }
    lv_draw_line_dsc_t trace;
    lv_draw_line_dsc_init(&trace);
    trace.color = lv_palette_main(LV_PALETTE_YELLOW);
    lv_coord_t w = lv_area_get_width(&c), h = lv_area_get_height(&c);
    for (int i = 1; i < TRACE_POINTS; i++) {
        // Multiplying before dividing keeps the integer precision. Point 0 falls on the left edge
        // and point 800 on x1 + w - 1, the last column. Each segment starts where the previous one
        // ended, so the trace has no gaps.
        lv_point_t a = {c.x1 + (i - 1) * (w - 1) / (TRACE_POINTS - 1), c.y1 + trace_y[i - 1] * (h - 1) / 1000};
        lv_point_t b = {c.x1 + i * (w - 1) / (TRACE_POINTS - 1), c.y1 + trace_y[i] * (h - 1) / 1000};
        lv_draw_line_fast(&a, &b, clip, &trace);
    }
}

// The fixed seed gives the same noise on every run, so the picture is repeatable. Unsigned
// overflow in the generator simply wraps.
void make_trace(void) {
    uint32_t seed = 12345;
    for (int i = 0; i < TRACE_POINTS; i++) {
        seed = seed * 1103515245u + 12345u;
        double noise = (double)((seed >> 16) % 60);
        double peak = 700.0 * exp(-pow((i - 400) / 6.0, 2));
        // Noise is 0 to 59, so far from the peak the values are 821 to 880, near the bottom. At
        // point 400 the peak takes off the full 700, leaving 121 to 180; six points away it takes
        // off about 257.
        trace_y[i] = (lv_coord_t)(880 - noise - peak);
    }
}

lv_obj_t* card(lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h) {
    lv_obj_t* o = lv_obj_create(parent);
    lv_obj_set_pos(o, x, y);
    lv_obj_set_size(o, w, h);
    return o;
}

lv_obj_t* label(lv_obj_t* parent, const char* text) {
    lv_obj_t* l = lv_label_create(parent);
    lv_label_set_text(l, text);
    lv_obj_set_style_text_font(l, &lv_font_montserrat_16, 0);
    return l;
}
}  // namespace

// Positions are fixed for a 1280 by 800 screen: the chart ends at y 630 and the list starts at
// 640, while the menu and the list both end at 790. A change to one size has to be matched in its
// neighbours.
void kra_example_build(lv_obj_t* scr, kra_example_t* out) {
    make_trace();
    out->top_bar = card(scr, 0, 0, 1280, 60);
    lv_obj_set_flex_flow(out->top_bar, LV_FLEX_FLOW_ROW);
    label(out->top_bar, "Center 100.000 MHz");
    label(out->top_bar, "Span 10.000 MHz");
    label(out->top_bar, "RBW 30 kHz");
    label(out->top_bar, "中心频率");

    out->chart = card(scr, 10, 70, 1000, 560);
    lv_obj_clear_flag(out->chart, LV_OBJ_FLAG_SCROLLABLE);
    // LVGL runs this callback after the object's own main drawing, so the grid and trace land on
    // top of the card's background.
    lv_obj_add_event_cb(out->chart, chart_draw, LV_EVENT_DRAW_MAIN, nullptr);

    out->menu = card(scr, 1020, 70, 250, 720);
    lv_obj_set_flex_flow(out->menu, LV_FLEX_FLOW_COLUMN);
    out->btnbox = lv_btnbox_create(out->menu);
    lv_obj_set_size(out->btnbox, lv_pct(100), 80);
    lv_btnbox_set_title(out->btnbox, "Trace");
    lv_btnbox_set_text(out->btnbox, "Clear Write");
    lv_btnbox_set_symbol(out->btnbox, LV_SYMBOL_RIGHT);
    out->dropdown = lv_dropdown_create(out->menu);
    lv_obj_set_size(out->dropdown, lv_pct(100), 80);
    lv_dropdown_set_options(out->dropdown, "Sample\nPeak\nAverage");
    lv_dropdown_set_title(out->dropdown, "Detector\n");
    lv_dropdown_set_option_ctrl(out->dropdown, 2, LV_DROPDOWN_CTRL_DISABLED);
    for (const char* t : {"Marker", "Peak Search"}) {
        lv_obj_t* b = lv_btn_create(out->menu);
        lv_obj_set_size(b, lv_pct(100), 60);
        lv_obj_center(label(b, t));
    }

    out->list = lv_list_create(scr);
    lv_obj_set_pos(out->list, 10, 640);
    lv_obj_set_size(out->list, 1000, 150);
    lv_list_add_text(out->list, "Markers");
    lv_list_add_btn(out->list, LV_SYMBOL_EDIT, "M1  100.000 MHz  -20.0 dBm");
    lv_list_add_btn(out->list, LV_SYMBOL_EDIT, "M2  101.500 MHz  -71.3 dBm");
}

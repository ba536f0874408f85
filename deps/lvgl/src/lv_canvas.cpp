/* Canvas: an image whose pixel buffer belongs to the caller and can be drawn into with the library's own
 * drawing functions. */
#include "src/lv_widgets_priv.h"

namespace {
lv_canvas_t* cv(lv_obj_t* o) { return (lv_canvas_t*)o; }

/* Runs the drawing with the canvas buffer as the target (outside a display refresh). */
template <typename F>
void draw_on(lv_obj_t* obj, F&& f) {
    lv_canvas_t* c = cv(obj);
    // Without a buffer the drawing function is not run at all.
    if (!c->dsc.data) return;
    // Canvas drawing uses coordinates that start at 0,0 in the buffer, and this area is also the
    // clip that keeps shapes inside it.
    lv_area_t a = {0, 0, (lv_coord_t)c->dsc.header.w - 1, (lv_coord_t)c->dsc.header.h - 1};
    _lv_draw_set_target((lv_color_t*)c->dsc.data, &a);
    f(a);
    // The target must be reset, or later drawing would still go into the canvas buffer.
    _lv_draw_set_target(nullptr, nullptr);
    lv_obj_invalidate(obj);
}

// Zeroing leaves the data pointer null, which the other functions take to mean that no buffer is
// set.
void lv_canvas_constructor(const lv_obj_class_t*, lv_obj_t* obj) { memset(&cv(obj)->dsc, 0, sizeof(lv_img_dsc_t)); }
}  // namespace

// Builds on the image class, so showing the buffer is left to the image code.
const lv_obj_class_t lv_canvas_class = {
    &lv_img_class, lv_canvas_constructor, nullptr, nullptr, nullptr, 0, 0,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_canvas_t),
};

lv_obj_t* lv_canvas_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_canvas_class, parent); }

void lv_canvas_set_buffer(lv_obj_t* obj, void* buf, lv_coord_t w, lv_coord_t h, lv_img_cf_t cf) {
    lv_canvas_t* c = cv(obj);
    // A size out of range is ignored and the previous buffer stays in use.
    if (w < 0 || h < 0 || w > 2047 || h > 2047) return;
    c->dsc.header.cf = cf;
    c->dsc.header.w = (uint32_t)w;
    c->dsc.header.h = (uint32_t)h;
    // The buffer is not copied. It must hold w * h pixels of lv_color_t and stay alive while the
    // canvas uses it.
    c->dsc.data = (const uint8_t*)buf;
    c->dsc.data_size = (uint32_t)w * (uint32_t)h * 4;
    // The image source is the descriptor inside the object, so changes to the buffer show up after
    // an invalidation.
    lv_img_set_src(obj, &c->dsc);
}

void lv_canvas_set_px_color(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, lv_color_t col) {
    lv_canvas_t* c = cv(obj);
    if (!c->dsc.data || x < 0 || y < 0 || x >= (lv_coord_t)c->dsc.header.w || y >= (lv_coord_t)c->dsc.header.h) return;
    ((lv_color_t*)c->dsc.data)[(size_t)y * c->dsc.header.w + (size_t)x] = col;
    lv_obj_invalidate(obj);
}

lv_color_t lv_canvas_get_px(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    lv_canvas_t* c = cv(obj);
    // Black is also the answer for a missing buffer or a point outside, so it cannot be told from
    // a black pixel.
    if (!c->dsc.data || x < 0 || y < 0 || x >= (lv_coord_t)c->dsc.header.w || y >= (lv_coord_t)c->dsc.header.h)
        return lv_color_black();
    return ((const lv_color_t*)c->dsc.data)[(size_t)y * c->dsc.header.w + (size_t)x];
}

lv_img_dsc_t* lv_canvas_get_img(lv_obj_t* obj) { return &cv(obj)->dsc; }

void lv_canvas_fill_bg(lv_obj_t* obj, lv_color_t color, lv_opa_t opa) {
    lv_canvas_t* c = cv(obj);
    if (!c->dsc.data) return;
    lv_color_t px = color;
    // Only the alpha format keeps the given opacity; others are forced opaque. The fill overwrites
    // pixels and does not blend.
    px.ch.alpha = c->dsc.header.cf == LV_IMG_CF_TRUE_COLOR_ALPHA ? opa : 0xFF;
    size_t n = (size_t)c->dsc.header.w * c->dsc.header.h;
    auto* p = (lv_color_t*)c->dsc.data;
    for (size_t i = 0; i < n; i++) p[i] = px;
    lv_obj_invalidate(obj);
}

void lv_canvas_draw_rect(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h,
                         const lv_draw_rect_dsc_t* d) {
    draw_on(obj, [&](const lv_area_t& clip) {
        // Both corners are inclusive: x = 10 and w = 5 cover 10 to 14.
        lv_area_t a = {x, y, x + w - 1, y + h - 1};
        lv_draw_rect(&a, &clip, d);
    });
}

void lv_canvas_draw_text(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, lv_coord_t max_w, lv_draw_label_dsc_t* d,
                         const char* txt) {
    if (!txt) return;
    draw_on(obj, [&](const lv_area_t& clip) {
        // The text has no height limit of its own and may run down to the bottom of the canvas.
        lv_area_t a = {x, y, x + max_w - 1, clip.y2};
        lv_draw_label(&a, &clip, d, txt, nullptr);
    });
}

void lv_canvas_draw_img(lv_obj_t* obj, lv_coord_t x, lv_coord_t y, const void* src, const lv_draw_img_dsc_t* d) {
    lv_img_header_t h;
    if (lv_img_decoder_get_info(src, &h) != LV_RES_OK) return;
    /* A zoomed picture covers its zoomed size. */
    uint32_t zoom = d->zoom ? d->zoom : LV_IMG_ZOOM_NONE;
    // Rounded up so that a partly covered last column is kept. With no zoom being 256, a width of
    // 33 at zoom 128 is 16.5 and becomes 17.
    lv_coord_t w = (lv_coord_t)(((uint64_t)h.w * zoom + LV_IMG_ZOOM_NONE - 1) / LV_IMG_ZOOM_NONE);
    lv_coord_t hh = (lv_coord_t)(((uint64_t)h.h * zoom + LV_IMG_ZOOM_NONE - 1) / LV_IMG_ZOOM_NONE);
    draw_on(obj, [&](const lv_area_t& clip) {
        lv_area_t a = {x, y, x + w - 1, y + hh - 1};
        lv_draw_img(&a, &clip, src, d);
    });
}

void lv_canvas_draw_line(lv_obj_t* obj, const lv_point_t points[], uint32_t cnt, const lv_draw_line_dsc_t* d) {
    draw_on(obj, [&](const lv_area_t& clip) {
        // Neighbouring points are joined, so 4 points give 3 lines. Writing i + 1 < cnt keeps a
        // count of 0 from wrapping round.
        for (uint32_t i = 0; i + 1 < cnt; i++) lv_draw_line(&points[i], &points[i + 1], &clip, d);
    });
}

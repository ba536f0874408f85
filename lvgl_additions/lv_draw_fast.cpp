/* Fast drawing primitives: plain 32-bit stores into the draw buffer being refreshed. */
#include "lvgl_additions/lv_draw_fast.h"

#include <stdlib.h>

#include <algorithm>

namespace {
/* The draw target and the part of r that may be written: inside the clip area and the buffer. */
struct target_t {
    uint32_t* px = nullptr;
    lv_area_t buf_area{};
    lv_coord_t stride = 0;

    /* false when nothing is being drawn or r misses the clip area or the buffer. */
    bool open(const lv_area_t& r, const lv_area_t* clip, lv_area_t* out) {
        lv_area_t a;
        if (!clip || !_lv_area_intersect(&a, &r, clip)) return false;
        px = (uint32_t*)_lv_draw_get_buf(&buf_area);
        if (!px || !_lv_area_intersect(out, &a, &buf_area)) return false;
        stride = lv_area_get_width(&buf_area);
        return true;
    }
    /* The pixel at screen point (x, y), which must lie in the buffer. */
    uint32_t* at(lv_coord_t x, lv_coord_t y) {
        return px + (size_t)(y - buf_area.y1) * (size_t)stride + (size_t)(x - buf_area.x1);
    }
};

void fill_rect(const lv_area_t& r, uint32_t color, const lv_area_t* clip) {
    target_t t;
    lv_area_t a;
    if (!t.open(r, clip, &a)) return;
    for (lv_coord_t y = a.y1; y <= a.y2; y++) {
        uint32_t* row = t.at(a.x1, y);
        std::fill(row, row + (a.x2 - a.x1 + 1), color);
    }
}
}  // namespace

void lv_draw_point_fast(lv_point_t pt, lv_point_t size, lv_color32_t color, const lv_area_t* clip) {
    if (size.x <= 0 || size.y <= 0) return;
    lv_area_t r;
    r.x1 = pt.x - size.x / 2;
    r.y1 = pt.y - size.y / 2;
    r.x2 = r.x1 + size.x - 1;
    r.y2 = r.y1 + size.y - 1;
    fill_rect(r, color.full, clip);
}

void lv_draw_hor_line_fast(const lv_point_t* p1, const lv_point_t* p2, const lv_area_t* clip,
                           const lv_draw_line_dsc_t* dsc) {
    lv_area_t r = {LV_MIN(p1->x, p2->x), p1->y, LV_MAX(p1->x, p2->x), p1->y};
    fill_rect(r, dsc->color.full, clip);
}

void lv_draw_ver_line_fast(const lv_point_t* p1, const lv_point_t* p2, const lv_area_t* clip,
                           const lv_draw_line_dsc_t* dsc) {
    /* One pixel a row: a trace draws a line like this in every column, so no per-row fill call. */
    lv_area_t r = {p1->x, LV_MIN(p1->y, p2->y), p1->x, LV_MAX(p1->y, p2->y)};
    target_t t;
    lv_area_t a;
    if (!t.open(r, clip, &a)) return;
    const uint32_t c = dsc->color.full;
    uint32_t* px = t.at(a.x1, a.y1);
    for (lv_coord_t y = a.y1; y <= a.y2; y++, px += t.stride) *px = c;
}

void lv_draw_line_fast(const lv_point_t* p1, const lv_point_t* p2, const lv_area_t* clip,
                       const lv_draw_line_dsc_t* dsc) {
    /* The whole clip area decides whether anything can be drawn; each pixel is then checked alone. */
    target_t t;
    lv_area_t a;
    if (!clip || !t.open(*clip, clip, &a)) return;
    int64_t dx = (int64_t)p2->x - p1->x, dy = (int64_t)p2->y - p1->y;
    int sx = dx > 0 ? 1 : dx < 0 ? -1 : 0;
    int sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    dx = llabs(dx);
    dy = llabs(dy);
    int64_t dist = std::max(dx, dy);
    int64_t ex = 0, ey = 0;
    int64_t x = p1->x, y = p1->y;
    uint32_t c = dsc->color.full;
    for (int64_t n = 0; n < dist + 2; n++) {
        if (x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2) *t.at((lv_coord_t)x, (lv_coord_t)y) = c;
        ex += dx;
        ey += dy;
        if (ex > dist) {
            ex -= dist;
            x += sx;
        }
        if (ey > dist) {
            ey -= dist;
            y += sy;
        }
    }
}

void lv_draw_fill_area(const lv_area_t* area, const lv_color_t* colors, const lv_area_t* clip) {
    if (!colors) return;
    target_t t;
    lv_area_t a;
    if (!t.open(*area, clip, &a)) return;
    size_t aw = (size_t)lv_area_get_width(area);
    size_t n = (size_t)(a.x2 - a.x1 + 1);
    for (lv_coord_t y = a.y1; y <= a.y2; y++) {
        const lv_color_t* src = colors + (size_t)(y - area->y1) * aw + (size_t)(a.x1 - area->x1);
        memcpy(t.at(a.x1, y), src, n * sizeof(uint32_t));
    }
}

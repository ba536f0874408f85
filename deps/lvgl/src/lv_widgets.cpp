/* Button, line and image widgets. */
#include "src/lv_private.h"
#include "src/lv_widgets.h"

/* ---------------------------------------------------------------- button */

static void lv_btn_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    // A button does not scroll its own content, but gaining focus scrolls its parents until it is
    // visible.
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
}

// Has no event handler of its own, so events are left to the base class. GROUP_DEF_TRUE makes a
// new button join the default group, if there is one, for key input.
const lv_obj_class_t lv_btn_class = {
    &lv_obj_class, lv_btn_constructor, nullptr, nullptr, nullptr, LV_SIZE_CONTENT, LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_TRUE, sizeof(lv_btn_t),
};

lv_obj_t* lv_btn_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_btn_class, parent); }

/* ---------------------------------------------------------------- line */

static void lv_line_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_line_t* l = (lv_line_t*)obj;
    // Without points the line has no size of its own and draws nothing until lv_line_set_points.
    l->point_array = nullptr;
    l->point_num = 0;
    l->y_inv = 0;
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE);
}

// The base class goes first. Any result but LV_RES_OK ends the handling, as the object may have
// been deleted by then.
static void lv_line_event(const lv_obj_class_t* c, lv_event_t* e) {
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    lv_line_t* l = (lv_line_t*)obj;
    switch (lv_event_get_code(e)) {
        case LV_EVENT_REFR_EXT_DRAW_SIZE:
            // Half the stroke lies outside the path, so the drawn area must grow by it: a width of
            // 5 gives 5 / 2 + 1 = 3.
            lv_event_set_ext_draw_size(e, lv_obj_get_style_line_width(obj, LV_PART_MAIN) / 2 + 1);
            break;
        case LV_EVENT_GET_SELF_SIZE: {
            lv_point_t* p = (lv_point_t*)lv_event_get_param(e);
            lv_coord_t w = 0, h = 0;
            for (uint16_t i = 0; i < l->point_num; i++) {
                // Coordinates count from 0, so a point at x = 10 needs a width of 11. Negative
                // points do not enlarge the size.
                w = LV_MAX(w, l->point_array[i].x + 1);
                h = LV_MAX(h, l->point_array[i].y + 1);
            }
            p->x = LV_MAX(p->x, w);
            p->y = LV_MAX(p->y, h);
            break;
        }
        case LV_EVENT_DRAW_MAIN: {
            if (l->point_num < 2 || !l->point_array) break;
            lv_draw_line_dsc_t d;
            lv_draw_line_dsc_init(&d);
            lv_obj_init_draw_line_dsc(obj, LV_PART_MAIN, &d);
            lv_coord_t h = lv_obj_get_height(obj);
            lv_coord_t x0 = obj->coords.x1 - lv_obj_get_scroll_x(obj);
            lv_coord_t y0 = obj->coords.y1 - lv_obj_get_scroll_y(obj);
            // n points give n - 1 segments, each from a point to the next.
            for (uint16_t i = 0; i + 1 < l->point_num; i++) {
                lv_point_t a = l->point_array[i], b = l->point_array[i + 1];
                if (l->y_inv) {
                    // Measures y from the bottom edge: with a height of 50, y = 10 is drawn at 40.
                    a.y = h - a.y;
                    b.y = h - b.y;
                }
                a.x += x0;
                a.y += y0;
                b.x += x0;
                b.y += y0;
                lv_draw_line(&a, &b, lv_event_get_clip_area(e), &d);
            }
            break;
        }
        default: break;
    }
}

const lv_obj_class_t lv_line_class = {
    &lv_obj_class, lv_line_constructor, nullptr, nullptr, lv_line_event, LV_SIZE_CONTENT, LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_line_t),
};

lv_obj_t* lv_line_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_line_class, parent); }

// The array is not copied, so it must stay valid and in place while the line uses it. Null clears
// the line whatever n says. The line is invalidated before and after, so that both the old and the
// new area are redrawn.
void lv_line_set_points(lv_obj_t* obj, const lv_point_t points[], uint16_t n) {
    lv_line_t* l = (lv_line_t*)obj;
    lv_obj_invalidate(obj);
    l->point_array = points;
    l->point_num = points ? n : 0;
    _lv_obj_layout_dirty(obj);
    lv_obj_invalidate(obj);
}

void lv_line_set_y_invert(lv_obj_t* obj, bool en) {
    ((lv_line_t*)obj)->y_inv = en ? 1 : 0;
    // A redraw is enough, since the self size does not depend on the direction of y.
    lv_obj_invalidate(obj);
}

bool lv_line_get_y_invert(const lv_obj_t* obj) { return ((const lv_line_t*)obj)->y_inv; }

/* ---------------------------------------------------------------- image */

static void img_free_src(lv_img_t* img) {
    // A variable source belongs to the caller; a path or symbol is a copy made by lv_img_set_src.
    // src_type must still describe the old source here, so it is changed only after this call.
    if (img->src && img->src_type != LV_IMG_SRC_VARIABLE) lv_mem_free((void*)img->src);
    img->src = nullptr;
}

static void lv_img_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_img_t* img = (lv_img_t*)obj;
    img->src = nullptr;
    img->src_type = LV_IMG_SRC_UNKNOWN;
    img->zoom = LV_IMG_ZOOM_NONE;
    img->obj_size_mode = LV_IMG_SIZE_MODE_VIRTUAL;
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE);
}

static void lv_img_destructor(const lv_obj_class_t*, lv_obj_t* obj) { img_free_src((lv_img_t*)obj); }

// Angle 0 and zoom LV_IMG_ZOOM_NONE (256) mean the picture is drawn as it is.
static bool img_transformed(const lv_img_t* img) { return img->angle != 0 || img->zoom != LV_IMG_ZOOM_NONE; }

/* Where the picture's top-left corner goes: the content corner moved by the offset; with the real size mode
 * the transformed picture starts at the content corner. */
static lv_area_t img_coords(lv_obj_t* obj) {
    lv_img_t* img = (lv_img_t*)obj;
    lv_area_t a;
    lv_obj_get_content_coords(obj, &a);
    lv_area_move(&a, img->offset.x, img->offset.y);
    if (img->obj_size_mode == LV_IMG_SIZE_MODE_REAL && img_transformed(img)) {
        lv_area_t t;
        _lv_img_get_transformed_area(&t, img->w, img->h, img->angle, img->zoom, &img->pivot);
        // The transformed area is relative to the picture's own corner. A 100 x 100 picture at
        // zoom 512 around its centre starts near -50, so it is moved by about +50 to line up with
        // the content corner.
        lv_area_move(&a, -t.x1, -t.y1);
    }
    return a;
}

/* The screen area the transformed picture covers. */
static lv_area_t img_drawn_area(lv_obj_t* obj) {
    lv_img_t* img = (lv_img_t*)obj;
    lv_area_t c = img_coords(obj);
    if (!img_transformed(img)) {
        // An untransformed picture is confined to the content area, even when it is larger or
        // moved by an offset.
        lv_obj_get_content_coords(obj, &c);
        return c;
    }
    lv_area_t t;
    _lv_img_get_transformed_area(&t, img->w, img->h, img->angle, img->zoom, &img->pivot);
    lv_area_move(&t, c.x1, c.y1);
    return t;
}

// Reports size and overhang and draws the picture; as with the line, the base class handles the
// event first.
static void lv_img_event(const lv_obj_class_t* c, lv_event_t* e) {
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    lv_img_t* img = (lv_img_t*)obj;
    switch (lv_event_get_code(e)) {
        case LV_EVENT_GET_SELF_SIZE: {
            lv_point_t* p = (lv_point_t*)lv_event_get_param(e);
            lv_coord_t w = img->w, h = img->h;
            // A symbol is text, so its size comes from the current font; w and h stay 0 for it.
            if (img->src_type == LV_IMG_SRC_SYMBOL) {
                lv_point_t s;
                lv_txt_get_size(&s, (const char*)img->src, lv_obj_get_style_text_font(obj, LV_PART_MAIN),
                                lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN), 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
                w = s.x;
                h = s.y;
            } else if (img->obj_size_mode == LV_IMG_SIZE_MODE_REAL) {
                // With zoom 512 a width of 100 becomes 100 * 512 / 256 = 200. The product is taken
                // in 64 bits so it cannot overflow.
                w = (lv_coord_t)((int64_t)w * img->zoom / LV_IMG_ZOOM_NONE);
                h = (lv_coord_t)((int64_t)h * img->zoom / LV_IMG_ZOOM_NONE);
            }
            p->x = LV_MAX(p->x, w);
            p->y = LV_MAX(p->y, h);
            break;
        }
        case LV_EVENT_REFR_EXT_DRAW_SIZE: {
            /* A turned or zoomed picture may reach past the object. */
            if (!img_transformed(img) || img->src_type == LV_IMG_SRC_SYMBOL) break;
            lv_area_t t = img_drawn_area(obj);
            // The largest overhang of the four sides. It is negative or zero when the picture
            // stays inside the object, and then nothing is reported.
            lv_coord_t ext = LV_MAX(LV_MAX(obj->coords.x1 - t.x1, t.x2 - obj->coords.x2),
                                    LV_MAX(obj->coords.y1 - t.y1, t.y2 - obj->coords.y2));
            if (ext > 0) lv_event_set_ext_draw_size(e, ext);
            break;
        }
        // The overhang is measured from the object's edges, so it changes with the object's size.
        case LV_EVENT_SIZE_CHANGED: lv_obj_refresh_ext_draw_size(obj); break;
        case LV_EVENT_DRAW_MAIN: {
            if (!img->src) break;
            const lv_area_t* clip = lv_event_get_clip_area(e);
            lv_area_t c;
            lv_obj_get_content_coords(obj, &c);
            if (img->src_type == LV_IMG_SRC_SYMBOL) {
                lv_draw_label_dsc_t d;
                lv_draw_label_dsc_init(&d);
                lv_obj_init_draw_label_dsc(obj, LV_PART_MAIN, &d);
                // Keeps the symbol on one line instead of wrapping it at the object's width.
                d.flag |= LV_TEXT_FLAG_EXPAND;
                lv_draw_label(&c, clip, &d, (const char*)img->src, nullptr);
            } else if (img->src_type == LV_IMG_SRC_VARIABLE || img->src_type == LV_IMG_SRC_FILE) {
                lv_draw_img_dsc_t d;
                lv_draw_img_dsc_init(&d);
                lv_obj_init_draw_img_dsc(obj, LV_PART_MAIN, &d);
                // Zoom, angle and pivot come from the widget's fields and replace what the style
                // lookup put there.
                d.zoom = img->zoom;
                d.angle = img->angle;
                d.pivot = img->pivot;
                lv_area_t a = img_coords(obj);
                lv_area_t drawn = img_drawn_area(obj);
                lv_area_t cc;
                // a places the picture before its transformation, while cc limits drawing to the
                // visible part of what it covers afterwards. If nothing of it is visible, drawing
                // is skipped.
                if (_lv_area_intersect(&cc, clip, &drawn)) lv_draw_img(&a, &cc, img->src, &d);
            }
            break;
        }
        default: break;
    }
}

const lv_obj_class_t lv_img_class = {
    &lv_obj_class, lv_img_constructor, lv_img_destructor, nullptr, lv_img_event, LV_SIZE_CONTENT, LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_img_t),
};

lv_obj_t* lv_img_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_img_class, parent); }

// Only a variable source has to outlive the widget's use of it; path and symbol strings may be
// released after the call. Size and pivot are worked out afresh for each new source.
void lv_img_set_src(lv_obj_t* obj, const void* src) {
    lv_img_t* img = (lv_img_t*)obj;
    lv_obj_invalidate(obj);
    lv_img_src_t t = lv_img_src_get_type(src);
    /* Its own current source again: nothing to copy (and the copy must not be freed first). */
    if (src == img->src) return;
    img_free_src(img);
    // Cleared so that a symbol, or a file whose header cannot be read, does not keep the previous
    // picture's size.
    img->w = img->h = 0;
    img->src_type = t;
    if (t == LV_IMG_SRC_VARIABLE) {
        img->src = src;
        const lv_img_dsc_t* d = (const lv_img_dsc_t*)src;
        img->w = (lv_coord_t)d->header.w;
        img->h = (lv_coord_t)d->header.h;
        img->cf = d->header.cf;
    } else if (t == LV_IMG_SRC_FILE || t == LV_IMG_SRC_SYMBOL) {
        size_t n = strlen((const char*)src);
        char* s = (char*)lv_mem_alloc(n + 1);
        // If the copy cannot be allocated, src stays null and drawing is skipped.
        if (s) memcpy(s, src, n + 1);
        img->src = s;
        lv_img_header_t h;
        if (t == LV_IMG_SRC_FILE && lv_img_decoder_get_info(src, &h) == LV_RES_OK) {
            img->w = (lv_coord_t)h.w;
            img->h = (lv_coord_t)h.h;
        }
    } else {
        img->src_type = LV_IMG_SRC_UNKNOWN;
    }
    // Puts the pivot back to the centre, (50, 25) for a 100 x 50 picture, so a custom pivot must
    // be set after the source.
    img->pivot.x = img->w / 2;
    img->pivot.y = img->h / 2;
    _lv_obj_layout_dirty(obj);
    lv_obj_refresh_ext_draw_size(obj);
    lv_obj_invalidate(obj);
}

const void* lv_img_get_src(lv_obj_t* obj) { return ((lv_img_t*)obj)->src; }

void lv_img_set_offset_x(lv_obj_t* obj, lv_coord_t x) {
    ((lv_img_t*)obj)->offset.x = x;
    lv_obj_invalidate(obj);
}
void lv_img_set_offset_y(lv_obj_t* obj, lv_coord_t y) {
    ((lv_img_t*)obj)->offset.y = y;
    lv_obj_invalidate(obj);
}
void lv_img_set_angle(lv_obj_t* obj, int16_t angle) {
    // Angles are in tenths of a degree. The remainder keeps its sign, so -900 is raised by 3600 to
    // 2700, and the stored value is within 0 to 3599.
    int32_t a = angle % 3600;
    if (a < 0) a += 3600;
    lv_obj_invalidate(obj);
    ((lv_img_t*)obj)->angle = (uint16_t)a;
    lv_obj_refresh_ext_draw_size(obj);
    lv_obj_invalidate(obj);
}
void lv_img_set_pivot(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    // The first invalidation covers the area drawn with the old pivot, the one after the refresh
    // covers the new.
    lv_obj_invalidate(obj);
    ((lv_img_t*)obj)->pivot = {x, y};
    lv_obj_refresh_ext_draw_size(obj);
    lv_obj_invalidate(obj);
}
void lv_img_set_zoom(lv_obj_t* obj, uint16_t zoom) {
    // Zoom 0 would shrink the picture to nothing, so 1 is the smallest value stored and
    // lv_img_get_zoom returns that.
    if (zoom == 0) zoom = 1;
    lv_obj_invalidate(obj);
    ((lv_img_t*)obj)->zoom = zoom;
    // In the real size mode the self size depends on the zoom, so the layout has to be worked out
    // again.
    _lv_obj_layout_dirty(obj);
    lv_obj_refresh_ext_draw_size(obj);
    lv_obj_invalidate(obj);
}
void lv_img_set_antialias(lv_obj_t* obj, bool aa) { ((lv_img_t*)obj)->antialias = aa ? 1 : 0; }
void lv_img_set_size_mode(lv_obj_t* obj, lv_img_size_mode_t mode) {
    ((lv_img_t*)obj)->obj_size_mode = mode;
    _lv_obj_layout_dirty(obj);
}
uint16_t lv_img_get_zoom(lv_obj_t* obj) { return ((lv_img_t*)obj)->zoom; }

/* Bar (a value shown as a filled part of a track), slider (a bar with a knob that input moves) and check
 * box. */
#include "src/lv_widgets_priv.h"

namespace {
lv_bar_t* br(lv_obj_t* o) { return (lv_bar_t*)o; }

/* The indicator box inside the bar's content area for the current values. */
lv_area_t indic_area(lv_obj_t* obj) {
    lv_bar_t* b = br(obj);
    lv_area_t c = obj->coords;
    // Border and padding both shrink the track, so the indicator stays inside the frame.
    lv_coord_t bw = lv_obj_get_style_border_width(obj, LV_PART_MAIN);
    c.x1 += lv_obj_get_style_pad_left(obj, LV_PART_MAIN) + bw;
    c.x2 -= lv_obj_get_style_pad_right(obj, LV_PART_MAIN) + bw;
    c.y1 += lv_obj_get_style_pad_top(obj, LV_PART_MAIN) + bw;
    c.y2 -= lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN) + bw;
    int32_t range = b->max_value - b->min_value;
    // The fixed end of the fill: the start value in range mode, zero (or the limit nearest to it)
    // in symmetrical mode, otherwise the minimum.
    int32_t from = b->mode == LV_BAR_MODE_RANGE ? b->start_value
                   : b->mode == LV_BAR_MODE_SYMMETRICAL ? LV_CLAMP(b->min_value, 0, b->max_value)
                                                       : b->min_value;
    int32_t to = b->cur_value;
    // In symmetrical mode a value below zero puts the ends the wrong way round: for -20 the fill
    // must run from -20 up to 0.
    if (from > to) {
        int32_t t = from;
        from = to;
        to = t;
    }
    // The longer side sets the direction; a square bar counts as horizontal.
    bool hor = lv_area_get_width(&obj->coords) >= lv_area_get_height(&obj->coords);
    lv_area_t a = c;
    // With minimum equal to maximum there is nothing to divide by, so an empty area comes back,
    // its far edge one pixel before its near edge.
    if (range <= 0) {
        if (hor) a.x2 = a.x1 - 1;
        else a.y1 = a.y2 + 1;
        return a;
    }
    if (hor) {
        lv_coord_t len = lv_area_get_width(&c);
        // Edges are inclusive, hence the -1: on a 200 pixel track with range 0..100, value 25
        // fills offsets 0 to 49, which is 50 pixels. At the minimum x2 ends up at x1 - 1, the
        // empty form that the draw code tests for. The 64-bit product keeps large ranges from
        // overflowing.
        a.x1 = c.x1 + (lv_coord_t)((int64_t)len * (from - b->min_value) / range);
        a.x2 = c.x1 + (lv_coord_t)((int64_t)len * (to - b->min_value) / range) - 1;
    } else {
        lv_coord_t len = lv_area_get_height(&c);
        // Vertical bars grow upwards, so the lower value gives the bottom edge and the higher one
        // the top edge.
        a.y2 = c.y2 - (lv_coord_t)((int64_t)len * (from - b->min_value) / range);
        a.y1 = c.y2 - (lv_coord_t)((int64_t)len * (to - b->min_value) / range) + 1;
    }
    return a;
}

void lv_bar_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_bar_t* b = br(obj);
    b->min_value = 0;
    b->max_value = 100;
    b->cur_value = 0;
    b->start_value = 0;
    b->mode = LV_BAR_MODE_NORMAL;
    // An empty area until the first drawing stores the real one.
    b->indic_area = {0, 0, -1, -1};
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CHECKABLE | LV_OBJ_FLAG_SCROLLABLE);
}

void lv_bar_event(const lv_obj_class_t* c, lv_event_t* e) {
    // The base class handles the event first, so what it draws lies beneath the indicator; any
    // result but LV_RES_OK ends the handling here.
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    if (lv_event_get_code(e) != LV_EVENT_DRAW_MAIN) return;
    lv_area_t a = indic_area(obj);
    // Stored before the test for emptiness, so the field also reflects a bar that shows no fill.
    br(obj)->indic_area = a;
    if (a.x2 < a.x1 || a.y2 < a.y1) return;
    _lv_draw_part_rect(obj, LV_PART_INDICATOR, obj->state, &a, lv_event_get_clip_area(e));
}
}  // namespace

const lv_obj_class_t lv_bar_class = {
    &lv_obj_class, lv_bar_constructor, nullptr, nullptr, lv_bar_event, LV_DPI_DEF * 2, LV_DPI_DEF / 10,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_bar_t),
};

lv_obj_t* lv_bar_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_bar_class, parent); }

// The animation argument is ignored and the value applies at once. It is clamped to the range and,
// in range mode, cannot fall below the start value; an unchanged value causes no redraw.
void lv_bar_set_value(lv_obj_t* obj, int32_t v, lv_anim_enable_t) {
    lv_bar_t* b = br(obj);
    v = LV_CLAMP(b->min_value, v, b->max_value);
    if (b->mode == LV_BAR_MODE_RANGE && v < b->start_value) v = b->start_value;
    if (v == b->cur_value) return;
    b->cur_value = v;
    lv_obj_invalidate(obj);
}

// The start can't pass the current value, so the order of calls matters when a range-mode bar
// moves both ends. Going from 20..40 to 60..80, set the value first, as a start of 60 would stop
// at 40. Going down to 5..10, set the start first, as the value would stop at 20.
void lv_bar_set_start_value(lv_obj_t* obj, int32_t v, lv_anim_enable_t) {
    lv_bar_t* b = br(obj);
    v = LV_CLAMP(b->min_value, v, b->cur_value);
    b->start_value = v;
    lv_obj_invalidate(obj);
}

void lv_bar_set_range(lv_obj_t* obj, int32_t min, int32_t max) {
    lv_bar_t* b = br(obj);
    // Reversed limits are ignored as a whole; equal ones are accepted and show an empty indicator.
    if (min > max) return;
    b->min_value = min;
    b->max_value = max;
    // The value is clamped before the start because the start is limited by the new value: 60..80
    // under a new range 0..50 becomes 50..50.
    b->cur_value = LV_CLAMP(min, b->cur_value, max);
    b->start_value = LV_CLAMP(min, b->start_value, b->cur_value);
    lv_obj_invalidate(obj);
}

void lv_bar_set_mode(lv_obj_t* obj, lv_bar_mode_t mode) {
    br(obj)->mode = mode;
    // Outside range mode the start value has no part in the drawing, so it returns to the minimum
    // and a later switch to range mode begins there.
    if (mode != LV_BAR_MODE_RANGE) br(obj)->start_value = br(obj)->min_value;
    lv_obj_invalidate(obj);
}

int32_t lv_bar_get_value(const lv_obj_t* obj) { return ((const lv_bar_t*)obj)->cur_value; }
int32_t lv_bar_get_start_value(const lv_obj_t* obj) { return ((const lv_bar_t*)obj)->start_value; }
int32_t lv_bar_get_min_value(const lv_obj_t* obj) { return ((const lv_bar_t*)obj)->min_value; }
int32_t lv_bar_get_max_value(const lv_obj_t* obj) { return ((const lv_bar_t*)obj)->max_value; }
lv_bar_mode_t lv_bar_get_mode(lv_obj_t* obj) { return br(obj)->mode; }

/* ---------------------------------------------------------------- slider */

namespace {
// Builds a square on the track's shorter side, centred on the indicator's right end, or on its top
// when vertical, then widens it by the knob's padding. With a side of 20 and the end at x = 100 it
// covers 90 to 109. It reaches beyond the object at the ends of the track, which
// LV_EVENT_REFR_EXT_DRAW_SIZE makes room for.
lv_area_t knob_area(lv_obj_t* obj) {
    lv_area_t a = indic_area(obj);
    bool hor = lv_area_get_width(&obj->coords) >= lv_area_get_height(&obj->coords);
    lv_coord_t sz = hor ? lv_area_get_height(&obj->coords) : lv_area_get_width(&obj->coords);
    lv_area_t k;
    if (hor) {
        lv_coord_t x = a.x2 + 1;
        k = {x - sz / 2, obj->coords.y1, x - sz / 2 + sz - 1, obj->coords.y2};
    } else {
        lv_coord_t y = a.y1;
        k = {obj->coords.x1, y - sz / 2, obj->coords.x2, y - sz / 2 + sz - 1};
    }
    k.x1 -= lv_obj_get_style_pad_left(obj, LV_PART_KNOB);
    k.x2 += lv_obj_get_style_pad_right(obj, LV_PART_KNOB);
    k.y1 -= lv_obj_get_style_pad_top(obj, LV_PART_KNOB);
    k.y2 += lv_obj_get_style_pad_bottom(obj, LV_PART_KNOB);
    return k;
}

/* The value at a screen point along the slider. */
int32_t value_at(lv_obj_t* obj, const lv_point_t* p) {
    lv_bar_t* b = br(obj);
    bool hor = lv_area_get_width(&obj->coords) >= lv_area_get_height(&obj->coords);
    lv_coord_t len = hor ? lv_area_get_width(&obj->coords) : lv_area_get_height(&obj->coords);
    // Measured from the left edge, or from the bottom edge when vertical, to match the direction
    // in which the indicator grows.
    lv_coord_t pos = hor ? p->x - obj->coords.x1 : obj->coords.y2 - p->y;
    int32_t range = b->max_value - b->min_value;
    // An object without length has no position to convert, and the division below needs a length
    // above zero.
    if (len <= 0) return b->min_value;
    // Adding half the length rounds to the nearest value: at pixel 51 of 200 with range 0..100,
    // (5100 + 100) / 200 gives 26, where plain division would give 25. Points beyond the ends are
    // brought back by the clamp.
    int32_t v = b->min_value + (int32_t)(((int64_t)pos * range + len / 2) / len);
    return LV_CLAMP(b->min_value, v, b->max_value);
}

void lv_slider_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    ((lv_slider_t*)obj)->dragging = 0;
    lv_obj_add_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    // Widens the area that takes presses, so a thin track is easier to hit.
    lv_obj_set_ext_click_area(obj, LV_DPX(8));
}

void lv_slider_event(const lv_obj_class_t* c, lv_event_t* e) {
    // The bar's handler runs first and draws the indicator, so the knob drawn below ends up on top
    // of it.
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    lv_slider_t* s = (lv_slider_t*)obj;
    switch (lv_event_get_code(e)) {
        case LV_EVENT_PRESSED: s->dragging = 1; break;
        case LV_EVENT_PRESSING: {
            // Only pointer devices supply a point to convert; other input changes the value
            // through LV_EVENT_KEY.
            if (_lv_indev_act_type() != LV_INDEV_TYPE_POINTER) break;
            lv_point_t p;
            lv_indev_get_point(lv_indev_get_act(), &p);
            int32_t v = value_at(obj, &p);
            // Holding still, or moving by less than one value step, sends no event.
            if (v != lv_bar_get_value(obj)) {
                lv_bar_set_value(obj, v, LV_ANIM_OFF);
                // A handler may delete the slider, so the object is left alone after any result
                // but LV_RES_OK.
                if (lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr) != LV_RES_OK) return;
            }
            break;
        }
        case LV_EVENT_RELEASED:
        case LV_EVENT_PRESS_LOST: {
            s->dragging = 0;
            lv_group_t* g = lv_obj_get_group(obj);
            // Letting go of an encoder ends the group's edit mode, so turning it can move the
            // focus again.
            if (_lv_indev_act_type() == LV_INDEV_TYPE_ENCODER && lv_group_get_editing(g)) lv_group_set_editing(g, false);
            break;
        }
        case LV_EVENT_KEY: {
            uint32_t k = lv_event_get_key(e);
            int32_t v = lv_bar_get_value(obj);
            if (k == LV_KEY_RIGHT || k == LV_KEY_UP) lv_bar_set_value(obj, v + 1, LV_ANIM_OFF);
            else if (k == LV_KEY_LEFT || k == LV_KEY_DOWN) lv_bar_set_value(obj, v - 1, LV_ANIM_OFF);
            else break;
            // v still holds the old value. At a limit the clamp in lv_bar_set_value leaves the
            // value as it was, and no event goes out.
            if (v != lv_bar_get_value(obj)) lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            break;
        }
        case LV_EVENT_REFR_EXT_DRAW_SIZE: {
            // At either end of the track half of the knob sticks out, which is half the shorter
            // side.
            lv_coord_t h = LV_MIN(lv_obj_get_width(obj), lv_obj_get_height(obj)) / 2;
            lv_coord_t pad = LV_MAX(lv_obj_get_style_pad_left(obj, LV_PART_KNOB), lv_obj_get_style_pad_top(obj, LV_PART_KNOB));
            lv_event_set_ext_draw_size(e, h + pad + 2);
            break;
        }
        case LV_EVENT_DRAW_MAIN: {
            lv_area_t k = knob_area(obj);
            _lv_draw_part_rect(obj, LV_PART_KNOB, obj->state, &k, lv_event_get_clip_area(e));
            break;
        }
        default: break;
    }
}
}  // namespace

// Having lv_bar_class as its base lets the lv_bar_* setters and getters work on sliders too.
const lv_obj_class_t lv_slider_class = {
    &lv_bar_class, lv_slider_constructor, nullptr, nullptr, lv_slider_event, 0, 0,
    LV_OBJ_CLASS_EDITABLE_TRUE, LV_OBJ_CLASS_GROUP_DEF_TRUE, sizeof(lv_slider_t),
};

lv_obj_t* lv_slider_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_slider_class, parent); }
// The flag follows the press and release events of whichever input device sends them, not only
// pointers.
bool lv_slider_is_dragged(const lv_obj_t* obj) { return ((const lv_slider_t*)obj)->dragging; }

/* ---------------------------------------------------------------- check box */

namespace {
// The marker's side is the line height of the main font, so it scales with the text beside it.
lv_coord_t marker_size(lv_obj_t* obj) {
    return lv_font_get_line_height(lv_obj_get_style_text_font(obj, LV_PART_MAIN));
}

void lv_checkbox_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_checkbox_t* cb = (lv_checkbox_t*)obj;
    cb->txt = (char*)"Check box";
    // Marks the text as not owned: it is a literal here and must never be freed.
    cb->static_txt = 1;
    // The checked state itself is left to the base class, which LV_OBJ_FLAG_CHECKABLE tells to
    // toggle it on a click.
    lv_obj_add_flag(obj, LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_CHECKABLE | LV_OBJ_FLAG_SCROLL_ON_FOCUS);
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

void lv_checkbox_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_checkbox_t* cb = (lv_checkbox_t*)obj;
    if (!cb->static_txt) lv_mem_free(cb->txt);
    cb->txt = nullptr;
}

void lv_checkbox_event(const lv_obj_class_t* c, lv_event_t* e) {
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    lv_checkbox_t* cb = (lv_checkbox_t*)obj;
    switch (lv_event_get_code(e)) {
        case LV_EVENT_GET_SELF_SIZE: {
            lv_point_t* p = (lv_point_t*)lv_event_get_param(e);
            lv_point_t s = {0, 0};
            // Without text the size stays 0, which also drops the gap below, leaving the width of
            // the marker alone.
            if (cb->txt && cb->txt[0])
                lv_txt_get_size(&s, cb->txt, lv_obj_get_style_text_font(obj, LV_PART_MAIN),
                                lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN),
                                lv_obj_get_style_text_line_space(obj, LV_PART_MAIN), LV_COORD_MAX, LV_TEXT_FLAG_NONE);
            lv_coord_t m = marker_size(obj) + lv_obj_get_style_pad_left(obj, LV_PART_INDICATOR) +
                           lv_obj_get_style_pad_right(obj, LV_PART_INDICATOR);
            lv_coord_t gap = s.x ? lv_obj_get_style_pad_column(obj, LV_PART_MAIN) : 0;
            // Marker, gap and text stand side by side: 16 + 10 + 80 asks for a width of 106. A
            // larger size already in the parameter is kept.
            p->x = LV_MAX(p->x, m + gap + s.x);
            p->y = LV_MAX(p->y, LV_MAX(s.y, m));
            break;
        }
        case LV_EVENT_DRAW_MAIN: {
            const lv_area_t* clip = lv_event_get_clip_area(e);
            lv_area_t c;
            lv_obj_get_content_coords(obj, &c);
            lv_coord_t m = marker_size(obj);
            // The marker sits in the top left corner of the content area; its padding enlarges it
            // to the right and downwards only.
            lv_area_t ma = {c.x1, c.y1, c.x1 + m - 1, c.y1 + m - 1};
            ma.x2 += lv_obj_get_style_pad_left(obj, LV_PART_INDICATOR) + lv_obj_get_style_pad_right(obj, LV_PART_INDICATOR);
            ma.y2 += lv_obj_get_style_pad_top(obj, LV_PART_INDICATOR) + lv_obj_get_style_pad_bottom(obj, LV_PART_INDICATOR);
            _lv_draw_part_rect(obj, LV_PART_INDICATOR, obj->state, &ma, clip);
            if (lv_obj_has_state(obj, LV_STATE_CHECKED)) {
                /* The tick: the symbol drawn in the indicator's text colour. */
                lv_draw_label_dsc_t sd;
                _lv_part_label_dsc(obj, LV_PART_INDICATOR, obj->state, &sd);
                sd.align = LV_TEXT_ALIGN_CENTER;
                _lv_draw_text_in(&ma, clip, &sd, LV_SYMBOL_OK);
            }
            if (cb->txt && cb->txt[0]) {
                lv_draw_label_dsc_t d;
                lv_draw_label_dsc_init(&d);
                lv_obj_init_draw_label_dsc(obj, LV_PART_MAIN, &d);
                lv_area_t ta = c;
                // The text begins one gap to the right of the marker's padded edge, matching the
                // width reported for LV_EVENT_GET_SELF_SIZE.
                ta.x1 = ma.x2 + 1 + lv_obj_get_style_pad_column(obj, LV_PART_MAIN);
                // Keeps the text area at least as tall as the marker when the content area is
                // shorter.
                ta.y2 = LV_MAX(ta.y2, ma.y2);
                lv_area_t tc;
                // The text is clipped to the whole object, not to its content area, and skipped
                // when none of that needs redrawing.
                if (_lv_area_intersect(&tc, clip, &obj->coords)) lv_draw_label(&ta, &tc, &d, cb->txt, nullptr);
            }
            break;
        }
        default: break;
    }
}
}  // namespace

// Both default sizes follow the content, so the answer to LV_EVENT_GET_SELF_SIZE decides how large
// a new check box is.
const lv_obj_class_t lv_checkbox_class = {
    &lv_obj_class, lv_checkbox_constructor, lv_checkbox_destructor, nullptr, lv_checkbox_event,
    LV_SIZE_CONTENT, LV_SIZE_CONTENT, LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_TRUE, sizeof(lv_checkbox_t),
};

lv_obj_t* lv_checkbox_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_checkbox_class, parent); }

void lv_checkbox_set_text(lv_obj_t* obj, const char* txt) {
    lv_checkbox_t* cb = (lv_checkbox_t*)obj;
    // Copied before the old text is freed, so the current text may be passed in again, and a
    // failed allocation leaves the widget unchanged. Null becomes an empty text.
    char* n = _lv_strdup(txt ? txt : "");
    if (!n) return;
    if (!cb->static_txt) lv_mem_free(cb->txt);
    cb->txt = n;
    cb->static_txt = 0;
    // A new text changes the wanted width, so the layout must be worked out again as well as the
    // drawing.
    _lv_obj_layout_dirty(obj);
    lv_obj_invalidate(obj);
}

// Keeps the caller's pointer without copying, so the text must outlive the widget or its next text
// change.
void lv_checkbox_set_text_static(lv_obj_t* obj, const char* txt) {
    lv_checkbox_t* cb = (lv_checkbox_t*)obj;
    if (!cb->static_txt) lv_mem_free(cb->txt);
    cb->txt = (char*)(txt ? txt : "");
    cb->static_txt = 1;
    _lv_obj_layout_dirty(obj);
    lv_obj_invalidate(obj);
}

// The pointer is the widget's own and may dangle after the next text change or the widget's
// deletion.
const char* lv_checkbox_get_text(const lv_obj_t* obj) { return ((const lv_checkbox_t*)obj)->txt; }

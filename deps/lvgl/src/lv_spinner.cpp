/* Spinner: an arc turning round a track once per period; tab view: tab buttons over pages of which the
 * active one is shown. */
#include <math.h>

#include <vector>

#include "src/lv_widgets_priv.h"

/* ---------------------------------------------------------------- arc drawing */

namespace {
/* A ring segment of width w inside a (a square's inscribed circle) from angle start, len degrees clockwise
 * from three o'clock; len 360 or more is the whole ring. */
void draw_arc(const lv_area_t* a, const lv_area_t* clip, lv_coord_t w, int32_t start, int32_t len, lv_color_t color,
              lv_opa_t opa) {
    // A width of 0, the default of the arc_width property, ends here before any mask is allocated.
    if (w <= 0 || opa <= LV_OPA_MIN || len <= 0) return;
    lv_area_t ca;
    if (!_lv_area_intersect(&ca, clip, a)) return;
    // Areas include both end pixels, so the centre needs the + 1: x1 = 0 and x2 = 9 give 5.0,
    // halfway between the pixel centres 0.5 and 9.5.
    double cx = (a->x1 + a->x2 + 1) / 2.0, cy = (a->y1 + a->y2 + 1) / 2.0;
    double r_out = LV_MIN(lv_area_get_width(a), lv_area_get_height(a)) / 2.0;
    // A width above the radius fills the disc. Without the clamp, radius 5 and width 8 would give
    // -3, whose square would cut a hole of radius 3.
    double r_in = LV_MAX(r_out - w, 0.0);
    lv_coord_t cw = lv_area_get_width(&ca);
    std::vector<uint8_t> mask((size_t)cw * (size_t)lv_area_get_height(&ca), 0);
    // % keeps the sign of a negative number, hence the second step: -90 becomes 270.
    start = ((start % 360) + 360) % 360;
    for (lv_coord_t y = ca.y1; y <= ca.y2; y++)
        for (lv_coord_t x = ca.x1; x <= ca.x2; x++) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double d2 = dx * dx + dy * dy;
            // Comparing squares saves a root per pixel. A pixel is either in or out by its centre,
            // so edges get no partial coverage.
            if (d2 > r_out * r_out || d2 < r_in * r_in) continue;
            if (len < 360) {
                // y grows downwards on the screen, so the angle from atan2 grows clockwise.
                double ang = atan2(dy, dx) * 180.0 / M_PI;
                if (ang < 0) ang += 360.0;
                // Clockwise distance from the start, wrapped past 360. With start 300 and len 90,
                // a pixel at 10 degrees gives -290, then 70, and is kept; one at 40 gives 100 and
                // is skipped.
                double rel = ang - start;
                if (rel < 0) rel += 360.0;
                if (rel > len) continue;
            }
            mask[(size_t)(y - ca.y1) * (size_t)cw + (size_t)(x - ca.x1)] = 255;
        }
    _lv_blend_mask_map(&ca, &ca, mask.data(), color, opa);
}

lv_spinner_t* sp(lv_obj_t* o) { return (lv_spinner_t*)o; }

// Only asks for a redraw. The angle is worked out from the tick count while drawing, so late timer
// runs make the motion coarser but not slower.
void spin_timer(lv_timer_t* t) { lv_obj_invalidate((lv_obj_t*)t->user_data); }

void lv_spinner_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_spinner_t* s = sp(obj);
    // Period in milliseconds and arc length in degrees; lv_spinner_create overwrites both once the
    // constructor has run.
    s->time = 1000;
    s->arc_length = 60;
    s->start_tick = lv_tick_get();
    // The timer keeps a bare pointer to the object, so the destructor has to delete it before the
    // object's memory goes.
    s->timer = lv_timer_create(spin_timer, 30, obj);
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE);
}

void lv_spinner_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    if (sp(obj)->timer) lv_timer_del(sp(obj)->timer);
    sp(obj)->timer = nullptr;
}

void lv_spinner_event(const lv_obj_class_t* c, lv_event_t* e) {
    // The base class handles the event first; any result but OK ends the work before the object is
    // touched.
    if (lv_obj_event_base(c, e) != LV_RES_OK) return;
    if (lv_event_get_code(e) != LV_EVENT_DRAW_MAIN) return;
    lv_obj_t* obj = lv_event_get_current_target(e);
    lv_spinner_t* s = sp(obj);
    const lv_area_t* clip = lv_event_get_clip_area(e);
    lv_area_t a = obj->coords;
    // A length of 360 skips the angle test, so the start angle of the track has no effect.
    draw_arc(&a, clip, lv_obj_get_style_arc_width(obj, LV_PART_MAIN), 0, 360, lv_obj_get_style_arc_color(obj, LV_PART_MAIN),
             lv_obj_get_style_arc_opa(obj, LV_PART_MAIN));
    // A period of 0 would divide by zero; it gives an arc standing still at twelve o'clock
    // instead.
    uint32_t t = s->time ? lv_tick_elaps(s->start_tick) % s->time : 0;
    // 64 bits are needed because t * 360 passes 32 bits once t exceeds about 11.9 million. With a
    // period of 1000, t = 250 gives 90 degrees.
    int32_t start = s->time ? (int32_t)((uint64_t)t * 360 / s->time) : 0;
    // Angles count from three o'clock, so - 90 makes each turn begin at twelve; draw_arc wraps the
    // negative start.
    draw_arc(&a, clip, lv_obj_get_style_arc_width(obj, LV_PART_INDICATOR), start - 90, (int32_t)s->arc_length,
             lv_obj_get_style_arc_color(obj, LV_PART_INDICATOR), lv_obj_get_style_arc_opa(obj, LV_PART_INDICATOR));
}
}  // namespace

const lv_obj_class_t lv_spinner_class = {
    &lv_obj_class, lv_spinner_constructor, lv_spinner_destructor, nullptr, lv_spinner_event, LV_DPI_DEF, LV_DPI_DEF,
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_spinner_t),
};

lv_obj_t* lv_spinner_create(lv_obj_t* parent, uint32_t time, uint32_t arc_length) {
    lv_obj_t* obj = _lv_obj_create_with_class(&lv_spinner_class, parent);
    if (!obj) return nullptr;
    sp(obj)->time = time;
    sp(obj)->arc_length = arc_length;
    /* Visible without a theme: a grey track and an arc in the primary colour. */
    if (lv_obj_get_style_arc_width(obj, LV_PART_MAIN) == 0) {
        // Reached only if no style gave the track a width; otherwise the styled width and colour
        // both stay. The indicator is tested on its own below.
        lv_obj_set_style_arc_width(obj, LV_DPX(15), LV_PART_MAIN);
        lv_obj_set_style_arc_color(obj, lv_palette_lighten(LV_PALETTE_GREY, 2), LV_PART_MAIN);
    }
    if (lv_obj_get_style_arc_width(obj, LV_PART_INDICATOR) == 0) {
        lv_obj_set_style_arc_width(obj, LV_DPX(15), LV_PART_INDICATOR);
        lv_obj_set_style_arc_color(obj, lv_theme_get_color_primary(obj), LV_PART_INDICATOR);
    }
    return obj;
}

/* ---------------------------------------------------------------- tab view */

namespace {
lv_tabview_t* tv_of(lv_obj_t* o) { return (lv_tabview_t*)o; }

// Path of a tab change made by the user: the button matrix reports a new value, the page is
// switched, then the tab view sends its own event. Calling lv_tabview_set_act directly sends none
// from here.
void btns_cb(lv_event_t* e) {
    lv_obj_t* btns = lv_event_get_target(e);
    lv_obj_t* tv = lv_obj_get_parent(btns);
    uint16_t id = lv_btnmatrix_get_selected_btn(btns);
    // Pressing the tab already shown ends here, so listeners hear of real changes only.
    if (id == LV_BTNMATRIX_BTN_NONE || id == tv_of(tv)->tab_cur) return;
    lv_tabview_set_act(tv, id, LV_ANIM_OFF);
    lv_event_send(tv, LV_EVENT_VALUE_CHANGED, nullptr);
}

void lv_tabview_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_tabview_t* tv = tv_of(obj);
    // The map holds tab_cnt names plus one closing entry, so it has one element while there are no
    // tabs.
    tv->map = (const char**)lv_mem_alloc(sizeof(const char*));
    if (tv->map) tv->map[0] = "";
    tv->tab_cnt = 0;
    tv->tab_cur = 0;
    tv->tab_pos = LV_DIR_TOP;
    lv_obj_set_size(obj, LV_PCT(100), LV_PCT(100));
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

void lv_tabview_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_tabview_t* tv = tv_of(obj);
    if (!tv->map) return;
    // The names are heap copies made by lv_tabview_add_tab. The closing entry is a literal and
    // must not be freed, so the loop stops at tab_cnt.
    for (uint16_t i = 0; i < tv->tab_cnt; i++) lv_mem_free((void*)tv->map[i]);
    lv_mem_free(tv->map);
    tv->map = nullptr;
}
}  // namespace

const lv_obj_class_t lv_tabview_class = {
    &lv_obj_class, lv_tabview_constructor, lv_tabview_destructor, nullptr, nullptr, LV_PCT(100), LV_PCT(100),
    LV_OBJ_CLASS_EDITABLE_INHERIT, LV_OBJ_CLASS_GROUP_DEF_INHERIT, sizeof(lv_tabview_t),
};

// tab_size is the height of the button strip for top and bottom tabs, and its width for left and
// right ones.
lv_obj_t* lv_tabview_create(lv_obj_t* parent, lv_dir_t tab_pos, lv_coord_t tab_size) {
    lv_obj_t* obj = _lv_obj_create_with_class(&lv_tabview_class, parent);
    if (!obj) return nullptr;
    lv_tabview_t* tv = tv_of(obj);
    tv->tab_pos = tab_pos;
    bool hor = tab_pos == LV_DIR_TOP || tab_pos == LV_DIR_BOTTOM;
    lv_obj_set_flex_flow(obj, hor ? LV_FLEX_FLOW_COLUMN : LV_FLEX_FLOW_ROW);
    lv_obj_t* btns = lv_btnmatrix_create(obj);
    lv_obj_t* cont = lv_obj_create(obj);
    // With one button checked at a time, checking a new one clears the old; lv_tabview_set_act
    // relies on this.
    lv_btnmatrix_set_one_checked(btns, true);
    lv_btnmatrix_set_map(btns, tv->map);
    lv_obj_add_event_cb(btns, btns_cb, LV_EVENT_VALUE_CHANGED, nullptr);
    lv_obj_clear_flag(btns, LV_OBJ_FLAG_CLICK_FOCUSABLE);
    if (hor) {
        lv_obj_set_size(btns, LV_PCT(100), tab_size);
        lv_obj_set_width(cont, LV_PCT(100));
    } else {
        lv_obj_set_size(btns, tab_size, LV_PCT(100));
        lv_obj_set_height(cont, LV_PCT(100));
    }
    lv_obj_set_flex_grow(cont, 1);
    // Flex places children in index order, so the strip must follow the content to land at the
    // bottom or right. This is why the two getters below test the class of child 0 rather than
    // assume an order.
    if (tab_pos == LV_DIR_BOTTOM || tab_pos == LV_DIR_RIGHT) lv_obj_move_to_index(btns, 1);
    return obj;
}

lv_obj_t* lv_tabview_get_tab_btns(lv_obj_t* tv) {
    lv_obj_t* a = lv_obj_get_child(tv, 0);
    return lv_obj_check_type(a, &lv_btnmatrix_class) ? a : lv_obj_get_child(tv, 1);
}

lv_obj_t* lv_tabview_get_content(lv_obj_t* tv) {
    lv_obj_t* a = lv_obj_get_child(tv, 0);
    return lv_obj_check_type(a, &lv_btnmatrix_class) ? lv_obj_get_child(tv, 1) : a;
}

lv_obj_t* lv_tabview_add_tab(lv_obj_t* obj, const char* name) {
    lv_tabview_t* tv = tv_of(obj);
    lv_obj_t* cont = lv_tabview_get_content(obj);
    char* n = _lv_strdup(name ? name : "");
    // Room for the old names, the new one and the closing entry: with 2 tabs, 4 elements.
    const char** map = (const char**)lv_mem_realloc(tv->map, sizeof(const char*) * (tv->tab_cnt + 2));
    if (!n || !map) {
        lv_mem_free(n);
        // A successful realloc may have moved the block, so the new pointer is kept even though
        // adding the tab failed. The count and old entries still match.
        if (map) tv->map = map;
        return nullptr;
    }
    tv->map = map;
    map[tv->tab_cnt] = n;
    map[tv->tab_cnt + 1] = "";
    // Must come before lv_tabview_set_act, which rejects any id not below tab_cnt.
    tv->tab_cnt++;
    // The page's index in the content equals its tab index; lv_tabview_set_act pairs them by that
    // number.
    lv_obj_t* page = lv_obj_create(cont);
    lv_obj_set_size(page, LV_PCT(100), LV_PCT(100));
    lv_obj_t* btns = lv_tabview_get_tab_btns(obj);
    // The map has grown and may have moved, so the buttons need the pointer again.
    lv_btnmatrix_set_map(btns, tv->map);
    lv_btnmatrix_set_btn_ctrl_all(btns, LV_BTNMATRIX_CTRL_CHECKABLE | LV_BTNMATRIX_CTRL_NO_REPEAT);
    // Selecting the current tab again hides the page just added: a third tab added while tab 1 is
    // shown leaves page 2 hidden.
    lv_tabview_set_act(obj, tv->tab_cnt == 1 ? 0 : tv->tab_cur, LV_ANIM_OFF);
    return page;
}

// The animation argument is ignored; the switch is immediate. An id out of range changes nothing,
// which covers a view without tabs.
void lv_tabview_set_act(lv_obj_t* obj, uint32_t id, lv_anim_enable_t) {
    lv_tabview_t* tv = tv_of(obj);
    if (id >= tv->tab_cnt) return;
    tv->tab_cur = (uint16_t)id;
    lv_obj_t* cont = lv_tabview_get_content(obj);
    // Every child of the content counts as a page, so a child put there by other means would shift
    // the pairing with the buttons.
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(cont); i++) {
        lv_obj_t* p = lv_obj_get_child(cont, (int32_t)i);
        if (i == id) lv_obj_clear_flag(p, LV_OBJ_FLAG_HIDDEN);
        else lv_obj_add_flag(p, LV_OBJ_FLAG_HIDDEN);
    }
    lv_obj_t* btns = lv_tabview_get_tab_btns(obj);
    lv_btnmatrix_set_btn_ctrl(btns, (uint16_t)id, LV_BTNMATRIX_CTRL_CHECKED);
    lv_btnmatrix_set_selected_btn(btns, (uint16_t)id);
}

// Also 0 while there are no tabs.
uint16_t lv_tabview_get_tab_act(lv_obj_t* tv) { return tv_of(tv)->tab_cur; }

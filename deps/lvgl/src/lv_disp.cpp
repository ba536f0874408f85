/* Displays: registration, screens and layers, dirty areas and the periodic refresh. */
#include "lvgl.h"
#include "src/lv_private.h"

#include <vector>

namespace {
// The list is built on first use, so it does not depend on the order in which static objects are
// initialised. It holds displays in order of registration.
std::vector<lv_disp_t*>& displays() {
    static std::vector<lv_disp_t*> d;
    return d;
}
// Stands in wherever a function is given a null display, and can itself be null.
lv_disp_t* default_disp;
lv_disp_t* disp_refreshing;
bool initialized;
lv_disp_theme_init_cb_t theme_init_cb;

lv_obj_t* create_layer(lv_disp_t* disp) {
    lv_obj_t* layer = lv_obj_create(nullptr);
    if (!layer) return nullptr;
    // A layer is created like a screen, then taken off the screen list, so lv_disp_remove deletes
    // it separately from the screens.
    _lv_disp_remove_screen(disp, layer);
    lv_obj_remove_style_all(layer);
    // A layer covers the screen, so it must not catch presses meant for the objects below it.
    lv_obj_clear_flag(layer, LV_OBJ_FLAG_CLICKABLE);
    return layer;
}

/* Joins overlapping dirty areas while the union is no larger than the two apart. */
void join_areas(lv_disp_t* d) {
    bool again = true;
    // Repeated until a pass changes nothing, since a grown area may now touch one that was passed
    // over before.
    while (again) {
        again = false;
        for (uint16_t i = 0; i < d->inv_p; i++) {
            if (d->inv_area_joined[i]) continue;
            for (uint16_t j = 0; j < d->inv_p; j++) {
                if (i == j || d->inv_area_joined[j]) continue;
                lv_area_t grown = d->inv_areas[j];
                // One pixel of growth lets areas that lie side by side count as touching.
                lv_area_increase(&grown, 1, 1);
                if (!_lv_area_is_on(&d->inv_areas[i], &grown)) continue;
                lv_area_t u;
                _lv_area_join(&u, &d->inv_areas[i], &d->inv_areas[j]);
                // Two 10x10 areas side by side join, as their union is 200 = 100 + 100. Touching
                // only at a corner, the union would be 400, so they stay apart and fewer pixels
                // are drawn.
                if (lv_area_get_size(&u) > lv_area_get_size(&d->inv_areas[i]) + lv_area_get_size(&d->inv_areas[j]))
                    continue;
                d->inv_areas[i] = u;
                // Joined entries are flagged rather than removed, so indexes stay valid; the
                // refresh skips them.
                d->inv_area_joined[j] = 1;
                again = true;
            }
        }
    }
}

// Blocks until the driver calls lv_disp_flush_ready. The optional wait_cb lets the platform yield;
// without it this is a busy loop.
void wait_flush(lv_disp_t* d) {
    lv_disp_draw_buf_t* db = d->driver->draw_buf;
    while (db->flushing) {
        if (d->driver->wait_cb) d->driver->wait_cb(d->driver);
    }
}

void fill_background(lv_disp_t* d, const lv_area_t* a) {
    // Black goes down first, so a half transparent background blends with a known colour and not
    // with what an earlier strip left in the buffer.
    _lv_blend_fill(a, a, lv_color_black(), LV_OPA_COVER);
    if (d->bg_opa > LV_OPA_MIN) _lv_blend_fill(a, a, d->bg_color, d->bg_opa);
}

void refr_area_part(lv_disp_t* d, const lv_area_t* part, bool last) {
    lv_disp_draw_buf_t* db = d->driver->draw_buf;
    // The buffer may still be on its way to the display, so drawing has to wait for the previous
    // flush.
    wait_flush(d);
    // Records which part of the screen the buffer now stands for, before anything is drawn into
    // it.
    db->area = *part;
    fill_background(d, part);
    // Back to front: the active screen, then the top layer, then the system layer over both.
    if (d->act_scr) _lv_obj_redraw(part, d->act_scr);
    if (d->top_layer) _lv_obj_redraw(part, d->top_layer);
    if (d->sys_layer) _lv_obj_redraw(part, d->sys_layer);
    // Set before the callback, because a driver may call lv_disp_flush_ready from inside it.
    // Setting the flag afterwards would leave it on and wait_flush would not return.
    db->flushing = 1;
    db->flushing_last = last ? 1 : 0;
    db->last_part = 1;
    if (d->driver->flush_cb) d->driver->flush_cb(d->driver, part, (lv_color_t*)db->buf_act);
    else db->flushing = 0;
    // With two buffers the next strip goes into the other one; with one buffer it is reused.
    if (db->buf1 && db->buf2) db->buf_act = db->buf_act == db->buf1 ? db->buf2 : db->buf1;
}

/* Draws one dirty area in strips that fit the draw buffer. */
void refr_area(lv_disp_t* d, const lv_area_t* a, bool last_area) {
    lv_disp_draw_buf_t* db = d->driver->draw_buf;
    lv_coord_t w = lv_area_get_width(a);
    // The buffer size is in pixels. With 3200 pixels and an area 320 wide, a strip has 10 rows, so
    // a height of 240 takes 24 strips.
    lv_coord_t rows = (lv_coord_t)(db->size / (uint32_t)w);
    // A buffer that cannot hold one row gives 0, and the loop below would not advance.
    if (rows <= 0) return;
    for (lv_coord_t y = a->y1; y <= a->y2; y += rows) {
        lv_area_t part = {a->x1, y, a->x2, LV_MIN(y + rows - 1, a->y2)};
        // Set only for the final strip of the final area, so a driver can tell when the frame is
        // complete.
        refr_area_part(d, &part, last_area && part.y2 == a->y2);
    }
}

void refr_disp(lv_disp_t* d) {
    // The refreshing test stops a nested refresh, such as a drawing handler calling lv_refr_now.
    if (!d->driver || !d->driver->draw_buf || !d->driver->draw_buf->buf_act || d->refreshing) return;
    uint32_t start = lv_tick_get();
    // Layout runs before the dirty list is looked at, since moving objects can add areas. Once
    // refreshing is set, _lv_inv_area ignores new ones.
    _lv_disp_update_layout(d);
    if (d->inv_p == 0) return;
    d->refreshing = 1;
    disp_refreshing = d;
    join_areas(d);
    // The last area still in use must be known before drawing starts; later entries may have been
    // joined into earlier ones.
    uint16_t last = 0;
    for (uint16_t i = 0; i < d->inv_p; i++)
        if (!d->inv_area_joined[i]) last = i;
    uint32_t px = 0;
    for (uint16_t i = 0; i < d->inv_p; i++) {
        if (d->inv_area_joined[i]) continue;
        refr_area(d, &d->inv_areas[i], i == last);
        px += lv_area_get_size(&d->inv_areas[i]);
    }
    // The frame counts as done only once its last strip has been sent, so the time given to
    // monitor_cb includes that transfer.
    wait_flush(d);
    d->inv_p = 0;
    memset(d->inv_area_joined, 0, sizeof(d->inv_area_joined));
    disp_refreshing = nullptr;
    d->refreshing = 0;
    // Called after the state is reset, so invalidations made in this callback are accepted for the
    // next frame.
    if (d->driver->monitor_cb) d->driver->monitor_cb(d->driver, lv_tick_elaps(start), px);
}
}  // namespace

/* ---------------------------------------------------------------- init */

void lv_init(void) {
    if (initialized) return;
    initialized = true;
    _lv_indev_init();
}

bool lv_is_initialized(void) { return initialized; }

void lv_extra_init(void) {
    lv_freetype_init(0, 0, 0);
    lv_fs_stdio_init();
    lv_img_file_decoder_init();
}

// Ends because lv_disp_remove takes each display off the list. Clearing the flag lets lv_init run
// again.
void lv_deinit(void) {
    while (!displays().empty()) lv_disp_remove(displays().back());
    initialized = false;
}

/* ---------------------------------------------------------------- drivers */

void lv_disp_set_theme_init_cb(lv_disp_theme_init_cb_t cb) { theme_init_cb = cb; }

// The size is given in pixels, not bytes. Passing null for buf2 selects drawing with a single
// buffer.
void lv_disp_draw_buf_init(lv_disp_draw_buf_t* db, void* buf1, void* buf2, uint32_t size) {
    memset(db, 0, sizeof(*db));
    db->buf1 = buf1;
    db->buf2 = buf2;
    db->buf_act = buf1;
    db->size = size;
}

// Everything is zeroed first, so callbacks not set afterwards stay null. Call it before filling in
// the driver, as it wipes earlier settings.
void lv_disp_drv_init(lv_disp_drv_t* drv) {
    memset(drv, 0, sizeof(*drv));
    drv->hor_res = 320;
    drv->ver_res = 240;
    drv->physical_hor_res = -1;
    drv->physical_ver_res = -1;
    drv->antialiasing = LV_ANTIALIAS;
    drv->dpi = LV_DPI_DEF;
    drv->color_chroma_key = lv_color_make(0, 0xff, 0);
}

lv_disp_t* lv_disp_drv_register(lv_disp_drv_t* drv) {
    auto* d = (lv_disp_t*)lv_mem_alloc(sizeof(lv_disp_t));
    if (!d) return nullptr;
    memset(d, 0, sizeof(*d));
    // The driver is kept by pointer, so it must live as long as the display.
    d->driver = drv;
    d->bg_color = lv_color_white();
    d->bg_opa = LV_OPA_COVER;
    d->last_activity_time = lv_tick_get();
    displays().push_back(d);
    lv_disp_t* prev_default = default_disp;
    // Objects created without a parent go to the default display, so the new one takes that role
    // while its layers and first screen are made. The previous default is then restored, so the
    // first display registered keeps the role.
    default_disp = d;
    d->refr_timer = lv_timer_create(_lv_disp_refr_timer, LV_DISP_DEF_REFR_PERIOD, d);
    // Runs before any object is created, so the theme is already in place for the layers and the
    // first screen.
    if (theme_init_cb) d->theme = theme_init_cb(d);
    d->top_layer = create_layer(d);
    d->sys_layer = create_layer(d);
    d->act_scr = lv_obj_create(nullptr);
    if (prev_default) default_disp = prev_default;
    // Marks the whole screen dirty, so the first refresh draws everything.
    _lv_inv_area(d, nullptr);
    return d;
}

void lv_disp_remove(lv_disp_t* d) {
    if (!d) return;
    lv_disp_t* prev_default = default_disp;
    // The display being removed acts as the default while its objects are deleted, and the earlier
    // default comes back afterwards. The screen loop relies on each deletion taking the screen off
    // the list.
    default_disp = d;
    while (d->screen_cnt > 0) lv_obj_del(d->screens[d->screen_cnt - 1]);
    if (d->top_layer) lv_obj_del(d->top_layer);
    d->top_layer = nullptr;
    if (d->sys_layer) lv_obj_del(d->sys_layer);
    d->sys_layer = nullptr;
    default_disp = prev_default == d ? nullptr : prev_default;
    // The timer holds d as its user data, so it must go before d is freed.
    if (d->refr_timer) lv_timer_del(d->refr_timer);
    auto& v = displays();
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == d) {
            v.erase(v.begin() + (long)i);
            break;
        }
    // If the default itself was removed, the oldest remaining display takes over; with none left
    // it stays null.
    if (!default_disp && !v.empty()) default_disp = v.front();
    // Input devices tied to this display move to the default one, so none keeps a pointer to freed
    // memory.
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
        if (i->driver->disp == d) i->driver->disp = default_disp;
    lv_mem_free(d->screens);
    lv_mem_free(d);
}

void lv_disp_set_default(lv_disp_t* d) { default_disp = d; }
lv_disp_t* lv_disp_get_default(void) { return default_disp; }
lv_disp_t* _lv_disp_first(void) { return displays().empty() ? nullptr : displays().front(); }

// Null gives the first display and the last one gives null, so a loop can start and end with null.
lv_disp_t* lv_disp_get_next(lv_disp_t* d) {
    auto& v = displays();
    if (!d) return v.empty() ? nullptr : v.front();
    for (size_t i = 0; i + 1 < v.size(); i++)
        if (v[i] == d) return v[i + 1];
    return nullptr;
}

// Null means the default display, as in the getters below. With no display at all the result is 0.
lv_coord_t lv_disp_get_hor_res(lv_disp_t* d) {
    if (!d) d = default_disp;
    return d ? d->driver->hor_res : 0;
}
lv_coord_t lv_disp_get_ver_res(lv_disp_t* d) {
    if (!d) d = default_disp;
    return d ? d->driver->ver_res : 0;
}
// Falls back to LV_DPI_DEF rather than 0, so sizes derived from it stay usable without a display.
lv_coord_t lv_disp_get_dpi(const lv_disp_t* d) {
    if (!d) d = default_disp;
    return d ? d->driver->dpi : LV_DPI_DEF;
}
bool lv_disp_get_antialiasing(lv_disp_t* d) {
    if (!d) d = default_disp;
    return d && d->driver->antialiasing;
}
lv_disp_draw_buf_t* lv_disp_get_draw_buf(lv_disp_t* d) {
    if (!d) d = default_disp;
    return d ? d->driver->draw_buf : nullptr;
}

// Ends the wait in wait_flush. It also clears the last-strip flag, so a driver has to ask
// lv_disp_flush_is_last before calling this.
void lv_disp_flush_ready(lv_disp_drv_t* drv) {
    if (!drv || !drv->draw_buf) return;
    drv->draw_buf->flushing = 0;
    drv->draw_buf->flushing_last = 0;
}

bool lv_disp_flush_is_last(lv_disp_drv_t* drv) { return drv && drv->draw_buf && drv->draw_buf->flushing_last; }

/* ---------------------------------------------------------------- screens and layers */

void _lv_disp_add_screen(lv_disp_t* d, lv_obj_t* scr) {
    auto* a = (lv_obj_t**)lv_mem_realloc(d->screens, (d->screen_cnt + 1) * sizeof(lv_obj_t*));
    // If memory runs out the old list stays valid and the screen is not recorded.
    if (!a) return;
    d->screens = a;
    a[d->screen_cnt++] = scr;
}

void _lv_disp_remove_screen(lv_disp_t* d, lv_obj_t* scr) {
    for (uint32_t i = 0; i < d->screen_cnt; i++) {
        if (d->screens[i] != scr) continue;
        memmove(&d->screens[i], &d->screens[i + 1], (d->screen_cnt - i - 1) * sizeof(lv_obj_t*));
        d->screen_cnt--;
        break;
    }
    // Every pointer the display holds to this object is cleared too, so a deleted screen or layer
    // is not drawn or returned later.
    if (d->act_scr == scr) d->act_scr = nullptr;
    if (d->prev_scr == scr) d->prev_scr = nullptr;
    if (d->top_layer == scr) d->top_layer = nullptr;
    if (d->sys_layer == scr) d->sys_layer = nullptr;
}

lv_obj_t* lv_disp_get_scr_act(lv_disp_t* d) {
    if (!d) d = default_disp;
    return d ? d->act_scr : nullptr;
}
lv_obj_t* lv_disp_get_scr_prev(lv_disp_t* d) {
    if (!d) d = default_disp;
    return d ? d->prev_scr : nullptr;
}
lv_obj_t* lv_disp_get_layer_top(lv_disp_t* d) {
    if (!d) d = default_disp;
    return d ? d->top_layer : nullptr;
}
lv_obj_t* lv_disp_get_layer_sys(lv_disp_t* d) {
    if (!d) d = default_disp;
    return d ? d->sys_layer : nullptr;
}

void lv_disp_load_scr(lv_obj_t* scr) {
    lv_disp_t* d = lv_obj_get_disp(scr);
    // Loading the screen that is already active does nothing and sends no events.
    if (!d || d->act_scr == scr) return;
    lv_obj_t* old = d->act_scr;
    if (old) lv_event_send(old, LV_EVENT_SCREEN_UNLOAD_START, nullptr);
    lv_event_send(scr, LV_EVENT_SCREEN_LOAD_START, nullptr);
    d->prev_scr = old;
    d->act_scr = scr;
    d->layout_dirty = 1;
    _lv_inv_area(d, nullptr);
    lv_event_send(scr, LV_EVENT_SCREEN_LOADED, nullptr);
    // The handlers called above may have deleted the old screen, so it is checked before it gets
    // its last event.
    if (old && lv_obj_is_valid(old)) lv_event_send(old, LV_EVENT_SCREEN_UNLOADED, nullptr);
}

// Only stores the theme; objects that already exist are not restyled here.
void lv_disp_set_theme(lv_disp_t* d, lv_theme_t* th) {
    if (!d) d = default_disp;
    if (d) d->theme = th;
}
lv_theme_t* lv_disp_get_theme(lv_disp_t* d) {
    if (!d) d = default_disp;
    return d ? d->theme : nullptr;
}

void lv_disp_set_bg_color(lv_disp_t* d, lv_color_t c) {
    if (!d) d = default_disp;
    if (!d) return;
    d->bg_color = c;
    _lv_inv_area(d, nullptr);
}
void lv_disp_set_bg_image(lv_disp_t* d, const void* img) {
    if (!d) d = default_disp;
    if (!d) return;
    d->bg_img = img;
    _lv_inv_area(d, nullptr);
}
void lv_disp_set_bg_opa(lv_disp_t* d, lv_opa_t opa) {
    if (!d) d = default_disp;
    if (!d) return;
    d->bg_opa = opa;
    _lv_inv_area(d, nullptr);
}

uint32_t lv_disp_get_inactive_time(const lv_disp_t* d) {
    if (d) return lv_tick_elaps(d->last_activity_time);
    // Without a display the most recent activity on any of them counts: idle times of 500 and 200
    // give 200. If there are no displays the result is UINT32_MAX.
    uint32_t t = UINT32_MAX;
    for (lv_disp_t* x : displays()) t = LV_MIN(t, lv_tick_elaps(x->last_activity_time));
    return t;
}

void lv_disp_trig_activity(lv_disp_t* d) {
    if (!d) d = default_disp;
    if (d) d->last_activity_time = lv_tick_get();
}

lv_timer_t* _lv_disp_get_refr_timer(lv_disp_t* d) { return d ? d->refr_timer : nullptr; }

/* ---------------------------------------------------------------- refresh */

void _lv_inv_area(lv_disp_t* d, const lv_area_t* area) {
    if (!d) d = default_disp;
    if (!d || d->refreshing) {
        /* Drawing handlers do not add dirty areas to the frame being drawn. */
        if (!d) return;
        if (d->refreshing) return;
    }
    // Corners are inclusive, hence the - 1: a width of 320 ends at 319.
    lv_area_t screen = {0, 0, d->driver->hor_res - 1, d->driver->ver_res - 1};
    // A null area, or a driver that always redraws in full, replaces the whole list with one entry
    // for the screen.
    if (!area || d->driver->full_refresh) {
        d->inv_p = 1;
        d->inv_areas[0] = screen;
        memset(d->inv_area_joined, 0, sizeof(d->inv_area_joined));
        return;
    }
    lv_area_t a;
    if (!_lv_area_intersect(&a, area, &screen)) return;
    // Lets the driver adjust the area to what its hardware can address. It runs after clipping and
    // before the test against areas already listed.
    if (d->driver->rounder_cb) d->driver->rounder_cb(d->driver, &a);
    for (uint16_t i = 0; i < d->inv_p; i++)
        if (_lv_area_is_in(&a, &d->inv_areas[i], 0)) return;
    // When the list is full it collapses to one entry for the whole screen, so no change is lost,
    // at the cost of drawing more.
    if (d->inv_p < LV_INV_BUF_SIZE) {
        d->inv_areas[d->inv_p++] = a;
    } else {
        d->inv_p = 1;
        d->inv_areas[0] = screen;
        memset(d->inv_area_joined, 0, sizeof(d->inv_area_joined));
    }
}

void _lv_disp_refr_timer(lv_timer_t* t) {
    lv_disp_t* d = (lv_disp_t*)t->user_data;
    if (d) refr_disp(d);
}

void lv_refr_now(lv_disp_t* d) {
    // Refreshes at once without waiting for the timer; null refreshes every display.
    if (d) {
        refr_disp(d);
        return;
    }
    for (lv_disp_t* x : displays()) refr_disp(x);
}

lv_disp_t* _lv_refr_get_disp_refreshing(void) { return disp_refreshing; }
void _lv_refr_set_disp_refreshing(lv_disp_t* d) { disp_refreshing = d; }

void _lv_obj_redraw(const lv_area_t* clip, lv_obj_t* obj) {
    // Skipping a hidden object skips its children too, as they are reached only through it.
    if (lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN) || !obj->placed) return;
    lv_area_t ext = obj->coords;
    // Shadows and outlines may reach past the coordinates, so the drawing area is widened by the
    // object's extra draw size.
    lv_area_increase(&ext, obj->ext_draw_size, obj->ext_draw_size);
    lv_area_t own;
    bool visible = _lv_area_intersect(&own, clip, &ext);
    bool overflow = lv_obj_has_flag(obj, LV_OBJ_FLAG_OVERFLOW_VISIBLE);
    // With visible overflow the children may lie inside the clip even when the object does not, so
    // the walk goes on for them.
    if (!visible && !overflow) return;
    if (visible) {
        // A handler can end the drawing with a result other than LV_RES_OK; the object is then not
        // touched again, as it may be gone.
        if (lv_event_send(obj, LV_EVENT_DRAW_MAIN_BEGIN, &own) != LV_RES_OK) return;
        if (lv_event_send(obj, LV_EVENT_DRAW_MAIN, &own) != LV_RES_OK) return;
        if (lv_event_send(obj, LV_EVENT_DRAW_MAIN_END, &own) != LV_RES_OK) return;
    }
    lv_area_t child_clip;
    // Children are normally cut to the object's own coordinates, without the extra draw size. With
    // a clip of 0 to 99 and a parent at 20 to 59, they draw in 20 to 59. With visible overflow
    // they get the full clip.
    bool has_child_clip = overflow ? (child_clip = *clip, true) : _lv_area_intersect(&child_clip, clip, &obj->coords);
    if (has_child_clip) {
        // Index order is drawing order, so later children cover earlier ones.
        for (uint32_t i = 0; i < obj->child_cnt; i++) _lv_obj_redraw(&child_clip, obj->children[i]);
    }
    // The post events come after the children, so what they draw lies on top of them.
    if (visible) {
        if (lv_event_send(obj, LV_EVENT_DRAW_POST_BEGIN, &own) != LV_RES_OK) return;
        if (lv_event_send(obj, LV_EVENT_DRAW_POST, &own) != LV_RES_OK) return;
        lv_event_send(obj, LV_EVENT_DRAW_POST_END, &own);
    }
}

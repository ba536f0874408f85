/* Input devices: periodic reads, pointer press/release with long press and repeat, drag scrolling, the
 * one- and two-finger gesture recogniser, keypad keys with the instrument's screen routing, and encoders.
 * After every event the processing stops when a handler reset the device (for example by deleting the
 * pressed object). */
#include "src/lv_private.h"

#include <vector>

namespace {
// The registered devices in registration order, which is also the order lv_indev_get_next walks.
// The list is built on first use, so it does not depend on when other static objects are
// constructed.
std::vector<lv_indev_t*>& indevs() {
    static std::vector<lv_indev_t*> v;
    return v;
}
// Set only while lv_indev_read_timer_cb works on a device. Unregistering that device clears it,
// which is how the read loop learns that its record is gone.
lv_indev_t* indev_act;
lv_obj_t* indev_obj_act;

/* Pixels the dominant axis must exceed before a gesture step is reported. */
constexpr lv_coord_t GESTURE_DEAD_ZONE = 9;

// Also tells which member of the proc.types union is in use: pointer and button devices share the
// pointer state, keypads and encoders the keypad state. Touching the other member would corrupt
// the device.
bool is_pointer(const lv_indev_t* i) {
    return i->driver->type == LV_INDEV_TYPE_POINTER || i->driver->type == LV_INDEV_TYPE_BUTTON;
}

// Only reports a pending reset and leaves the flag set, so every later check in the same read
// stops as well. reset_query_handler does the clearing between reads.
bool reset_check(lv_indev_t* i) {
    if (i->proc.reset_query) indev_obj_act = nullptr;
    return i->proc.reset_query != 0;
}

// With a stored count of 0 the next read with fingers down counts as a new touch in mt_recognise.
// gesture_sent is left alone, so an announced gesture can still be closed with its stop event at
// the release.
void clear_mt(lv_indev_t* i) {
    auto& p = i->proc.types.pointer;
    memset(&p.mt_last, 0, sizeof(p.mt_last));
    p.mt_vec_sum = {0, 0};
    p.mt_obj = nullptr;
    p.gesture_dir = LV_GES_STOP;
}

/* The reset query: forget every object and timing of the device. gesture_sent survives. */
void reset_query_handler(lv_indev_t* i) {
    // The pressed state survives too. A finger that stays down is therefore no new touch for
    // pointer_proc, but with act_obj null pointer_press searches again and presses whatever lies
    // under it.
    if (!i->proc.reset_query) return;
    if (is_pointer(i)) {
        auto& p = i->proc.types.pointer;
        p.act_obj = nullptr;
        p.last_obj = nullptr;
        p.scroll_obj = nullptr;
        p.last_pressed = nullptr;
        p.scroll_sum = {0, 0};
        p.scroll_dir = 0;
        p.gesture_sum = {0, 0};
        clear_mt(i);
    }
    i->proc.long_pr_sent = 0;
    i->proc.pr_timestamp = 0;
    i->proc.longpr_rep_timestamp = 0;
    i->proc.reset_query = 0;
    indev_obj_act = nullptr;
}

lv_disp_t* disp_of(lv_indev_t* i) { return i->driver->disp ? i->driver->disp : lv_disp_get_default(); }

// The first layer with a hit wins, so a clickable object on the system or top layer hides
// everything below it at that point.
lv_obj_t* search_layers(lv_indev_t* i, lv_point_t* pt) {
    lv_disp_t* d = disp_of(i);
    if (!d) return nullptr;
    lv_obj_t* o = lv_indev_search_obj(lv_disp_get_layer_sys(d), pt);
    if (!o) o = lv_indev_search_obj(lv_disp_get_layer_top(d), pt);
    if (!o) o = lv_indev_search_obj(lv_disp_get_scr_act(d), pt);
    return o;
}

// Every event that may end the processing goes through here. Anything but LV_RES_OK means that the
// object may be gone or the device was reset, so callers return at once without touching either
// object or state. A null object counts as success.
lv_res_t send(lv_indev_t* i, lv_obj_t* obj, lv_event_code_t code, void* param) {
    if (!obj) return LV_RES_OK;
    lv_res_t r = lv_event_send(obj, code, param);
    return (r != LV_RES_OK || reset_check(i)) ? LV_RES_INV : LV_RES_OK;
}

/* ---------------------------------------------------------------- scrolling by dragging */

bool can_scroll(lv_obj_t* o, bool hor) {
    // The object must allow the axis and have hidden content on either side of it. Content with 40
    // pixels hidden above and 60 below gives 100 and can scroll; the sum stays positive at both
    // ends, so a drag against the edge still picks this object.
    if (!lv_obj_has_flag(o, LV_OBJ_FLAG_SCROLLABLE)) return false;
    if (!(o->scroll_dir & (hor ? LV_DIR_HOR : LV_DIR_VER))) return false;
    return hor ? (lv_obj_get_scroll_left(o) + lv_obj_get_scroll_right(o) > 0)
               : (lv_obj_get_scroll_top(o) + lv_obj_get_scroll_bottom(o) > 0);
}

// Works in two phases: until an object is chosen the movement is only summed up, and from then on
// each read moves that object along the one axis chosen.
void scroll_handler(lv_indev_t* i) {
    auto& p = i->proc.types.pointer;
    if (!p.act_obj) return;
    if (!p.scroll_obj) {
        p.scroll_sum.x += p.vect.x;
        p.scroll_sum.y += p.vect.y;
        lv_coord_t lim = i->driver->scroll_limit;
        // The limit must be exceeded by the sum, not by one read. With a scroll_limit of 10 and 4
        // pixels per read the sums are 4, 8 and 12, so the third read starts the scroll.
        bool hor = LV_ABS(p.scroll_sum.x) > lim;
        bool ver = LV_ABS(p.scroll_sum.y) > lim;
        if (!hor && !ver) return;
        // Climbs from the pressed object to the nearest one that can scroll in a passed direction,
        // as long as each object on the way has the chain flag. When both axes qualify on one
        // object, vertical wins.
        for (lv_obj_t* o = p.act_obj; o; o = o->parent) {
            if ((ver && can_scroll(o, false)) || (hor && can_scroll(o, true))) {
                p.scroll_obj = o;
                p.scroll_dir = ver && can_scroll(o, false) ? LV_DIR_VER : LV_DIR_HOR;
                break;
            }
            bool chain = lv_obj_has_flag_any(o, LV_OBJ_FLAG_SCROLL_CHAIN);
            if (!chain) break;
        }
        // The sums are kept, so the search is repeated at the next read while the finger stays
        // down.
        if (!p.scroll_obj) return;
        // A drag is no click: the pressed look goes away now, and pointer_release sends no click
        // events while scroll_obj is set.
        lv_obj_clear_state(p.act_obj, LV_STATE_PRESSED);
        if (send(i, p.scroll_obj, LV_EVENT_SCROLL_BEGIN, nullptr) != LV_RES_OK) return;
    }
    lv_obj_t* s = p.scroll_obj;
    // Only this read's movement along the chosen axis is applied. The pixels spent on passing the
    // limit are not made up for.
    lv_coord_t dx = p.scroll_dir == LV_DIR_HOR ? p.vect.x : 0;
    lv_coord_t dy = p.scroll_dir == LV_DIR_VER ? p.vect.y : 0;
    /* Keep inside the content. */
    if (dy > 0) dy = LV_MIN(dy, lv_obj_get_scroll_top(s));
    // A negative step reveals content at the end, so it may be no larger than what is still hidden
    // there.
    if (dy < 0) dy = LV_MAX(dy, -lv_obj_get_scroll_bottom(s));
    if (dx > 0) dx = LV_MIN(dx, lv_obj_get_scroll_left(s));
    if (dx < 0) dx = LV_MAX(dx, -lv_obj_get_scroll_right(s));
    lv_obj_scroll_by(s, dx, dy, LV_ANIM_OFF);
    reset_check(i);
}

// All scroll state is cleared before the event goes out, so a handler already sees the device
// without a scroll and nothing is left to throw.
void scroll_end(lv_indev_t* i) {
    auto& p = i->proc.types.pointer;
    lv_obj_t* s = p.scroll_obj;
    p.scroll_obj = nullptr;
    p.scroll_sum = {0, 0};
    p.scroll_dir = 0;
    p.scroll_throw_vect = {0, 0};
    if (s) send(i, s, LV_EVENT_SCROLL_END, nullptr);
}

/* The recent movement, halved at every pressed read: what a release throws the scrolled object with. */
void scroll_throw_track(lv_indev_t* i) {
    auto& p = i->proc.types.pointer;
    // A steady 8 pixels per read gives 4, 6, 7 and then stays at 7. Integer division drops single
    // pixels, so a very slow drag ends without a throw.
    p.scroll_throw_vect.x = p.scroll_throw_vect.x / 2 + p.vect.x / 2;
    p.scroll_throw_vect.y = p.scroll_throw_vect.y / 2 + p.vect.y / 2;
}

/* After the release the scrolled object keeps moving, slower by scroll_throw percent at every read, until
 * the movement dies out or the content ends; then the scroll ends. No elastic overshoot, no snapping. */
void scroll_throw(lv_indev_t* i) {
    // Called from pointer_release at every released read, so the read timer itself drives the
    // movement, one step per read.
    auto& p = i->proc.types.pointer;
    lv_obj_t* s = p.scroll_obj;
    if (!s) return;
    // Without the momentum flag the speed becomes 0, and the scroll ends in this same call.
    if (!lv_obj_has_flag(s, LV_OBJ_FLAG_SCROLL_MOMENTUM)) p.scroll_throw_vect = {0, 0};
    int32_t keep = 100 - LV_MIN(i->driver->scroll_throw, (uint8_t)100);
    bool ver = p.scroll_dir == LV_DIR_VER;
    // A reference, so the slowed and clamped speed is stored for the next read.
    lv_coord_t& v = ver ? p.scroll_throw_vect.y : p.scroll_throw_vect.x;
    (ver ? p.scroll_throw_vect.x : p.scroll_throw_vect.y) = 0;
    // Truncation brings the speed down to zero: with 90 percent kept, 7 goes 6, 5, 4, 3, 2, 1, 0.
    // With a scroll_throw of 0 nothing is lost and only the end of the content stops it.
    v = v * keep / 100;
    // At the end of the content the remaining distance is 0, which makes v 0 and ends the scroll
    // below.
    if (v > 0) v = LV_MIN(v, ver ? lv_obj_get_scroll_top(s) : lv_obj_get_scroll_left(s));
    if (v < 0) v = LV_MAX(v, -(ver ? lv_obj_get_scroll_bottom(s) : lv_obj_get_scroll_right(s)));
    if (v != 0) {
        lv_obj_scroll_by(s, ver ? 0 : v, ver ? v : 0, LV_ANIM_OFF);
        if (reset_check(i)) return;
    }
    if (v == 0) scroll_end(i);
}

/* ---------------------------------------------------------------- gesture recogniser */

void mt_recognise(lv_indev_t* i, const lv_indev_data_t* data) {
    auto& p = i->proc.types.pointer;
    uint32_t n = data->mt.cnt;
    uint32_t m = p.mt_last.cnt;
    // The record is zeroed before each read, so a driver that reports no touch points gives 0 here
    // and takes no part in gestures.
    if (n == 0) return;
    // A finger was added: start afresh from the present points and report nothing in this read.
    // The stored count is at most 2, so with three or more fingers every read lands here and no
    // step is ever reported.
    if (n > m) {
        clear_mt(i);
        if (n > 2) n = 2;
        p.mt_last.pt[0] = data->mt.pt[0];
        if (n == 2) p.mt_last.pt[1] = data->mt.pt[1];
        lv_mt_pt_t pts = data->mt;
        pts.cnt = n;
        // The object is fixed when the fingers land, and later reads must keep hitting it.
        p.mt_obj = mt_obj_search(i, &pts);
        p.mt_last.cnt = n;
        return;
    }
    // A finger was lifted. With mt_obj null nothing is recognised until a finger is added again,
    // so the last finger of a pinch does not go on as a move.
    if (n < m) {
        p.mt_obj = nullptr;
        p.mt_vec_sum = {0, 0};
        memset(p.mt_last.pt, 0, sizeof(p.mt_last.pt));
        p.gesture_dir = LV_GES_STOP;
        p.mt_last.cnt = n;
        return;
    }
    if (!p.mt_obj) return;
    lv_mt_pt_t pts = data->mt;
    pts.cnt = n;
    // Leaving the object ends recognition for this set of fingers, even if they come back to it.
    if (mt_obj_search(i, &pts) != p.mt_obj) {
        p.mt_obj = nullptr;
        return;
    }
    if (n == 1) {
        p.mt_vec_sum.x += data->mt.pt[0].x - p.mt_last.pt[0].x;
        p.mt_vec_sum.y += data->mt.pt[0].y - p.mt_last.pt[0].y;
    } else {
        // The change of the distance between the fingers on each axis. Fingers at x 100 and 140
        // that move to 90 and 160 go from 40 to 70 apart and add 30; closing fingers add a
        // negative number.
        lv_coord_t sx = LV_ABS(data->mt.pt[0].x - data->mt.pt[1].x) - LV_ABS(p.mt_last.pt[0].x - p.mt_last.pt[1].x);
        lv_coord_t sy = LV_ABS(data->mt.pt[0].y - data->mt.pt[1].y) - LV_ABS(p.mt_last.pt[0].y - p.mt_last.pt[1].y);
        p.mt_vec_sum.x += sx;
        p.mt_vec_sum.y += sy;
    }
    lv_coord_t ax = LV_ABS(p.mt_vec_sum.x), ay = LV_ABS(p.mt_vec_sum.y);
    lv_ges_t code = LV_GES_STOP;
    // One axis must exceed the dead zone and also be strictly larger than the other. With one
    // finger a sum of (10, 4) is a horizontal move, while (10, 10) reports nothing and goes on
    // adding up.
    if (ax > GESTURE_DEAD_ZONE && ax > ay) code = n == 1 ? LV_GES_MV_H : LV_GES_ZM_H;
    else if (ay > GESTURE_DEAD_ZONE && ay > ax) code = n == 1 ? LV_GES_MV_V : LV_GES_ZM_V;
    if (code != LV_GES_STOP) {
        // A local copy, because a handler may clear mt_obj between the two events.
        lv_obj_t* target = p.mt_obj;
        // The first step of a touch is preceded by one start event. gesture_sent remembers that
        // the release then owes a stop event.
        if (!p.gesture_sent) {
            p.gesture_sent = 1;
            p.gesture_dir = LV_GES_START;
            if (send(i, target, LV_EVENT_GESTURE, i) != LV_RES_OK) return;
        }
        p.gesture_dir = code;
        if (send(i, target, LV_EVENT_GESTURE, i) != LV_RES_OK) return;
        // Cleared only after the handlers ran, since they read the step through
        // lv_indev_get_mt_vect.
        p.mt_vec_sum = {0, 0};
    }
    // The present points become the base for the next difference. Without this the same movement
    // would be counted again at every read.
    p.mt_last.pt[0] = data->mt.pt[0];
    if (n == 2) p.mt_last.pt[1] = data->mt.pt[1];
}

/* ---------------------------------------------------------------- pointer */

void pointer_press(lv_indev_t* i) {
    auto& p = i->proc.types.pointer;
    indev_obj_act = p.act_obj;
    if (i->proc.wait_until_release) return;
    lv_obj_t* found = p.act_obj;
    // Without the press lock the pressed object follows the finger: sliding onto another object
    // loses the old one and presses the new one. During a scroll the search is skipped, so the
    // moving content does not change the pressed object.
    if (!p.act_obj || !lv_obj_has_flag(p.act_obj, LV_OBJ_FLAG_PRESS_LOCK)) {
        if (!p.scroll_obj) found = search_layers(i, &p.act_point);
    }
    if (found != p.act_obj) {
        lv_obj_t* old = p.act_obj;
        if (old) {
            // Cleared before the event so that no stale pointer stays behind if the handler
            // deletes the object and the function returns.
            p.act_obj = nullptr;
            if (send(i, old, LV_EVENT_PRESS_LOST, i) != LV_RES_OK) return;
        }
        p.act_obj = found;
        p.last_obj = found;
        if (found) {
            // Long press time counts from the press of this object, so sliding onto a new one
            // starts the wait again.
            i->proc.pr_timestamp = lv_tick_get();
            i->proc.long_pr_sent = 0;
            p.scroll_sum = {0, 0};
            p.scroll_dir = 0;
            p.gesture_sum = {0, 0};
            // The zero count makes mt_recognise, called later in the same read, take the fingers
            // as newly landed on the new object.
            memset(&p.mt_last, 0, sizeof(p.mt_last));
            p.mt_vec_sum = {0, 0};
            p.mt_obj = nullptr;
            p.gesture_dir = LV_GES_STOP;
            indev_obj_act = found;
            if (send(i, found, LV_EVENT_PRESSED, i) != LV_RES_OK) return;
            // Set only once the press handler has left both object and device intact.
            p.last_pressed = found;
        }
    }
    p.vect.x = p.act_point.x - p.last_point.x;
    p.vect.y = p.act_point.y - p.last_point.y;
    scroll_throw_track(i);
    scroll_handler(i);
    // Scroll handlers may have reset the device or removed the pressed object, so both are checked
    // before the next event.
    if (reset_check(i) || !p.act_obj) return;
    indev_obj_act = p.act_obj;
    if (send(i, p.act_obj, LV_EVENT_PRESSING, i) != LV_RES_OK) return;
    // A drag never turns into a long press.
    if (p.scroll_obj) return;
    uint32_t now = lv_tick_get();
    // With a long press time of 400 and a repeat time of 100 the events come at about 400, 500 and
    // 600 after the press. The flag and the time are stored before each event, so the handler's
    // own changes to them are not overwritten.
    if (!i->proc.long_pr_sent) {
        if (lv_tick_elaps(i->proc.pr_timestamp) >= i->driver->long_press_time) {
            i->proc.long_pr_sent = 1;
            i->proc.longpr_rep_timestamp = now;
            send(i, p.act_obj, LV_EVENT_LONG_PRESSED, i);
        }
    } else if (lv_tick_elaps(i->proc.longpr_rep_timestamp) >= i->driver->long_press_repeat_time) {
        i->proc.longpr_rep_timestamp = now;
        send(i, p.act_obj, LV_EVENT_LONG_PRESSED_REPEAT, i);
    }
}

// Runs at every released read. Only the first one after a press finds act_obj set and sends
// events; the later ones just carry on a thrown scroll.
void pointer_release(lv_indev_t* i) {
    auto& p = i->proc.types.pointer;
    // The touch being waited out ends silently, without released or clicked events, and the next
    // touch works normally.
    if (i->proc.wait_until_release) {
        i->proc.wait_until_release = 0;
        p.act_obj = nullptr;
        p.last_obj = nullptr;
        i->proc.pr_timestamp = 0;
        i->proc.longpr_rep_timestamp = 0;
        scroll_throw(i);
        return;
    }
    lv_obj_t* pressed = p.act_obj;
    if (!pressed) {
        scroll_throw(i);
        return;
    }
    indev_obj_act = pressed;
    // Closes the gesture with LV_GES_STOP before the released event. It goes to the pressed
    // object, as mt_obj may already be null.
    if (p.gesture_sent) {
        p.gesture_sent = 0;
        p.gesture_dir = LV_GES_STOP;
        if (send(i, pressed, LV_EVENT_GESTURE, i) != LV_RES_OK) return;
    }
    lv_obj_t* under = search_layers(i, &p.act_point);
    // Lifting the finger elsewhere counts as a lost press, not a click. While scrolling the
    // position does not matter and the object simply gets its release.
    if (under == pressed || p.scroll_obj) {
        if (send(i, pressed, LV_EVENT_RELEASED, i) != LV_RES_OK) return;
        clear_mt(i);
        if (!p.scroll_obj) {
            // A long press suppresses only the short click; the clicked event follows in either
            // case.
            if (!i->proc.long_pr_sent && send(i, pressed, LV_EVENT_SHORT_CLICKED, i) != LV_RES_OK) return;
            if (send(i, pressed, LV_EVENT_CLICKED, i) != LV_RES_OK) return;
            // Focus moves last, after the click handlers. The pressed object is known to be still
            // there because each send before it succeeded.
            if (lv_obj_has_flag(pressed, LV_OBJ_FLAG_CLICK_FOCUSABLE) && pressed->group_p &&
                lv_group_get_focused(pressed->group_p) != pressed) {
                lv_group_focus_obj(pressed);
                if (reset_check(i)) return;
            }
        }
    } else {
        if (send(i, pressed, LV_EVENT_PRESS_LOST, i) != LV_RES_OK) return;
    }
    i->proc.pr_timestamp = 0;
    i->proc.longpr_rep_timestamp = 0;
    // Cleared so that the next released read does not send the same events again.
    p.act_obj = nullptr;
    scroll_throw(i);
}

// Takes one reading of a pointer or button device. The order matters: the start of a touch is
// recognised by comparing with the old state, which is overwritten only after that.
void pointer_proc(lv_indev_t* i, lv_indev_data_t* data) {
    auto& p = i->proc.types.pointer;
    // A button device acts as a touch at the point listed for its button, so btn_id must be a
    // valid index into btn_points. Without such a list the reading is ignored.
    if (i->driver->type == LV_INDEV_TYPE_BUTTON) {
        if (!i->btn_points) return;
        data->point = i->btn_points[data->btn_id];
    }
    p.last_raw_point = data->point;
    p.act_point = data->point;
    /* A new touch starts where it lands (no jump from where the last one ended) and stops a thrown scroll. */
    if (data->state == LV_INDEV_STATE_PRESSED && i->proc.state == LV_INDEV_STATE_RELEASED) {
        p.last_point = p.act_point;
        if (p.scroll_obj) {
            scroll_end(i);
            if (reset_check(i)) return;
        }
    }
    // From here on the old state is lost, so the test for a new touch has to stand above.
    i->proc.state = data->state;
    if (i->cursor) lv_obj_set_pos(i->cursor, data->point.x, data->point.y);
    if (data->state == LV_INDEV_STATE_PRESSED) {
        lv_disp_trig_activity(disp_of(i));
        pointer_press(i);
        // Gestures come after the press handling, which clears the recogniser when a new object is
        // pressed. The other order would wipe the fingers just stored.
        if (!reset_check(i)) mt_recognise(i, data);
    } else {
        lv_obj_t* pressed = p.act_obj;
        if (pressed) {
            /* The top layer hears every release first (pop-ups close on it). */
            lv_disp_t* d = disp_of(i);
            // The parameter is the pressed object, whereas the object's own released event carries
            // the device. Nothing is sent on idle reads, as nothing is pressed then.
            if (send(i, lv_disp_get_layer_top(d), LV_EVENT_RELEASED, pressed) != LV_RES_OK) {
                p.last_point = p.act_point;
                return;
            }
        }
        pointer_release(i);
    }
    p.last_point = p.act_point;
}

/* ---------------------------------------------------------------- keypad */

bool routed_to_screen_first(uint32_t k) {
    // For these keys the active screen gets the key event before the focused object does.
    return k == LV_KEY_UP || k == LV_KEY_DOWN || k == LV_KEY_RIGHT || k == LV_KEY_LEFT || k == '-' || k == '.' ||
           (k >= '0' && k <= '9');
}

// The parameter points to the caller's local variable, so a handler must not keep it after it
// returns. A value it writes there is what the caller goes on with.
lv_res_t send_screen_key(lv_indev_t* i, lv_event_code_t code, uint32_t* key) {
    return send(i, lv_disp_get_scr_act(disp_of(i)), code, key);
}

void keypad_proc(lv_indev_t* i, lv_indev_data_t* data) {
    if (data->state == LV_INDEV_STATE_PRESSED) lv_disp_trig_activity(disp_of(i));
    auto& k = i->proc.types.keypad;
    // The old values are needed below to tell press, hold and release apart, and they are replaced
    // before any handler can run or any early return is taken.
    lv_indev_state_t prev_state = k.last_state;
    uint32_t prev_key = k.last_key;
    k.last_state = data->state;
    k.last_key = data->key;
    if (i->proc.wait_until_release) {
        if (data->state == LV_INDEV_STATE_RELEASED) i->proc.wait_until_release = 0;
        return;
    }
    lv_group_t* g = i->group;
    lv_obj_t* focused = lv_group_get_focused(g);
    // Without a focused object no key is handled at all, not even those meant for the screen.
    if (!focused) return;
    indev_obj_act = focused;
    uint32_t key = data->key;
    if (data->state == LV_INDEV_STATE_PRESSED && prev_state == LV_INDEV_STATE_RELEASED) {
        i->proc.pr_timestamp = lv_tick_get();
        i->proc.long_pr_sent = 0;
        // This key skips the focused object. Being within 128 to 148, it reaches the screen a
        // second time on release.
        if (key == LV_KEY_SCREEN_ONLY) {
            send_screen_key(i, LV_EVENT_KEY, &key);
            return;
        }
        if (routed_to_screen_first(key)) {
            if (send_screen_key(i, LV_EVENT_KEY, &key) != LV_RES_OK) return;
            // The screen's handler may have moved the focus or deleted the object, so it is looked
            // up again.
            focused = lv_group_get_focused(g);
            if (!focused) return;
        }
        if (key == LV_KEY_ENTER) {
            /* Enter also reaches the focused object as a key (a one-line text area reports READY on it). */
            if (lv_group_send_data(g, key) != LV_RES_OK || reset_check(i)) return;
            focused = lv_group_get_focused(g);
            if (!focused) return;
            send(i, focused, LV_EVENT_PRESSED, i);
        } else if (key == LV_KEY_NEXT) {
            // Editing is ended first, so the newly focused object starts in navigation mode.
            lv_group_set_editing(g, false);
            lv_group_focus_next(g);
        } else if (key == LV_KEY_PREV) {
            lv_group_set_editing(g, false);
            lv_group_focus_prev(g);
        } else if (key == LV_KEY_ESC) {
            // On press escape cancels the focused object; the screen gets it as a key only on
            // release.
            send(i, focused, LV_EVENT_CANCEL, i);
        } else {
            lv_group_send_data(g, key);
            reset_check(i);
        }
    } else if (data->state == LV_INDEV_STATE_PRESSED) {
        if (!i->proc.long_pr_sent) {
            if (lv_tick_elaps(i->proc.pr_timestamp) < i->driver->long_press_time) return;
            // Set for every held key, so the repeat branch runs for all of them, although only two
            // keys send an event at this point.
            i->proc.long_pr_sent = 1;
            i->proc.longpr_rep_timestamp = lv_tick_get();
            if (key == LV_KEY_ENTER) send(i, focused, LV_EVENT_LONG_PRESSED, i);
            else if (key == LV_KEY_SCREEN_LONG) send_screen_key(i, LV_EVENT_LONG_PRESSED, &key);
        } else if (lv_tick_elaps(i->proc.longpr_rep_timestamp) >= i->driver->long_press_repeat_time) {
            i->proc.longpr_rep_timestamp = lv_tick_get();
            /* Only enter, next and previous repeat while held. */
            if (key == LV_KEY_ENTER) send(i, focused, LV_EVENT_LONG_PRESSED_REPEAT, i);
            else if (key == LV_KEY_NEXT) lv_group_focus_next(g);
            else if (key == LV_KEY_PREV) lv_group_focus_prev(g);
        }
    } else if (prev_state == LV_INDEV_STATE_PRESSED) {
        // The key that was pressed counts, since the driver may report another one or none with
        // the release.
        key = prev_key;
        // Saved because the flag is cleared before the events that depend on it.
        bool long_sent = i->proc.long_pr_sent;
        i->proc.pr_timestamp = 0;
        i->proc.long_pr_sent = 0;
        // LV_KEY_SCREEN_LONG gives the screen either a long press or a key, not both: a short tap
        // sends the key here, a long hold has already sent its event. The other keys of the range
        // are sent however long they were held.
        if (key == LV_KEY_ESC || (key >= 128 && key <= 148 && !(key == LV_KEY_SCREEN_LONG && long_sent))) {
            if (send_screen_key(i, LV_EVENT_KEY, &key) != LV_RES_OK) return;
        }
        focused = lv_group_get_focused(g);
        if (send(i, lv_disp_get_layer_top(disp_of(i)), LV_EVENT_RELEASED, focused) != LV_RES_OK) return;
        // Looked up again because a top layer handler may have changed the focus.
        focused = lv_group_get_focused(g);
        if (key == LV_KEY_ENTER && focused) {
            if (send(i, focused, LV_EVENT_RELEASED, i) != LV_RES_OK) return;
            if (!long_sent && send(i, focused, LV_EVENT_SHORT_CLICKED, i) != LV_RES_OK) return;
            send(i, focused, LV_EVENT_CLICKED, i);
        }
    }
}

/* ---------------------------------------------------------------- encoder */

void encoder_proc(lv_indev_t* i, lv_indev_data_t* data) {
    lv_group_t* g = i->group;
    lv_obj_t* focused = lv_group_get_focused(g);
    if (!focused) return;
    indev_obj_act = focused;
    auto& k = i->proc.types.keypad;
    lv_indev_state_t prev = k.last_state;
    k.last_state = data->state;
    if (data->enc_diff != 0) {
        bool edit = lv_group_get_editing(g);
        // One key or focus move per step turned: in navigation mode an enc_diff of -3 moves the
        // focus back three times. The mode is read once before the loop and holds for all steps of
        // this read.
        for (int16_t s = 0; s < LV_ABS(data->enc_diff); s++) {
            if (edit) {
                uint32_t key = data->enc_diff > 0 ? LV_KEY_RIGHT : LV_KEY_LEFT;
                if (lv_group_send_data(g, key) != LV_RES_OK || reset_check(i)) return;
            } else if (data->enc_diff > 0) lv_group_focus_next(g);
            else lv_group_focus_prev(g);
        }
    }
    /* As in LVGL 8: on an editable object a click in navigation mode only starts editing; while editing the
     * object gets the press and the release (and leaves editing itself when it is done), and a long press
     * goes back to navigation when the group has other objects. */
    bool editable = lv_obj_is_editable(focused);
    bool editing = lv_group_get_editing(g);
    if (data->state == LV_INDEV_STATE_PRESSED && prev == LV_INDEV_STATE_RELEASED) {
        i->proc.pr_timestamp = lv_tick_get();
        i->proc.long_pr_sent = 0;
        // In navigation mode an editable object gets no pressed event, because the click will only
        // switch to editing.
        if (!editable || editing) send(i, focused, LV_EVENT_PRESSED, i);
    } else if (data->state == LV_INDEV_STATE_RELEASED && prev == LV_INDEV_STATE_PRESSED) {
        if (editable && !editing) {
            // The flag check also keeps the release of the long press that left editing from
            // starting it again.
            if (!i->proc.long_pr_sent) lv_group_set_editing(g, true);
            return;
        }
        if (editable && i->proc.long_pr_sent && lv_group_get_obj_count(g) > 1) return;
        if (send(i, focused, LV_EVENT_RELEASED, i) != LV_RES_OK) return;
        if (!i->proc.long_pr_sent && send(i, focused, LV_EVENT_SHORT_CLICKED, i) != LV_RES_OK) return;
        send(i, focused, LV_EVENT_CLICKED, i);
    } else if (data->state == LV_INDEV_STATE_PRESSED && !i->proc.long_pr_sent &&
               lv_tick_elaps(i->proc.pr_timestamp) >= i->driver->long_press_time) {
        i->proc.long_pr_sent = 1;
        // With a single object in the group there is nowhere to navigate to, so editing goes on
        // and the object gets the long press itself.
        if (editable && editing && lv_group_get_obj_count(g) > 1) {
            lv_group_set_editing(g, false);
            return;
        }
        send(i, focused, LV_EVENT_LONG_PRESSED, i);
    }
}

void read_once(lv_indev_t* i, lv_indev_data_t* data) {
    // A callback that fills in nothing therefore reads as released, with no fingers and no further
    // reading to do.
    memset(data, 0, sizeof(*data));
    if (is_pointer(i)) data->point = i->proc.types.pointer.last_raw_point;
    else if (i->driver->type == LV_INDEV_TYPE_KEYPAD) data->key = i->proc.types.keypad.last_key;
    if (i->driver->read_cb) i->driver->read_cb(i->driver, data);
}
}  // namespace

/* ---------------------------------------------------------------- registration */

void _lv_indev_init(void) {}

void lv_indev_drv_init(lv_indev_drv_t* drv) {
    // Clears the whole driver, so it must run before the program sets its own callbacks and
    // values.
    memset(drv, 0, sizeof(*drv));
    drv->type = LV_INDEV_TYPE_NONE;
    drv->scroll_limit = LV_INDEV_DEF_SCROLL_LIMIT;
    drv->scroll_throw = LV_INDEV_DEF_SCROLL_THROW;
    drv->gesture_min_velocity = 3;
    drv->gesture_limit = 50;
    drv->long_press_time = LV_INDEV_DEF_LONG_PRESS_TIME;
    drv->long_press_repeat_time = LV_INDEV_DEF_LONG_PRESS_REP_TIME;
}

// Keeps the pointer to the driver, which must live as long as the device. The read timer is stored
// in the driver, so each device needs a driver record of its own.
lv_indev_t* lv_indev_drv_register(lv_indev_drv_t* drv) {
    if (!drv->disp) drv->disp = lv_disp_get_default();
    if (!drv->disp) return nullptr;
    auto* i = (lv_indev_t*)lv_mem_alloc(sizeof(lv_indev_t));
    if (!i) return nullptr;
    memset(i, 0, sizeof(*i));
    i->driver = drv;
    i->proc.reset_query = 1;
    drv->read_timer = lv_timer_create(lv_indev_read_timer_cb, LV_INDEV_DEF_READ_PERIOD, i);
    indevs().push_back(i);
    return i;
}

void lv_indev_drv_unregister(lv_indev_t* i) {
    if (!i) return;
    if (i->driver && i->driver->read_timer) {
        lv_timer_del(i->driver->read_timer);
        // Cleared so that the driver record does not point to a deleted timer. The driver itself
        // is not freed.
        i->driver->read_timer = nullptr;
    }
    auto& v = indevs();
    for (size_t k = 0; k < v.size(); k++)
        if (v[k] == i) {
            v.erase(v.begin() + (long)k);
            break;
        }
    if (indev_act == i) indev_act = nullptr;
    lv_mem_free(i);
}

// Unlike registration this does not fill in a missing display, and a device without one is skipped
// by the read timer, so drv->disp must be set.
void lv_indev_drv_update(lv_indev_t* i, lv_indev_drv_t* drv) {
    if (i->driver->read_timer) lv_timer_del(i->driver->read_timer);
    i->driver = drv;
    drv->read_timer = lv_timer_create(lv_indev_read_timer_cb, LV_INDEV_DEF_READ_PERIOD, i);
    i->proc.reset_query = 1;
}

// Null starts the walk. The last device, or one that is not registered, gives null.
lv_indev_t* lv_indev_get_next(lv_indev_t* i) {
    auto& v = indevs();
    if (!i) return v.empty() ? nullptr : v.front();
    for (size_t k = 0; k + 1 < v.size(); k++)
        if (v[k] == i) return v[k + 1];
    return nullptr;
}

lv_indev_t* _lv_indev_first(void) { return lv_indev_get_next(nullptr); }

// Reads and handles a device until its callback stops asking for more, so a driver can hand over
// several buffered readings in one timer run.
void lv_indev_read_timer_cb(lv_timer_t* t) {
    lv_indev_t* i = (lv_indev_t*)t->user_data;
    if (!i || i->proc.disabled || !i->driver->disp) return;
    indev_act = i;
    lv_indev_data_t data;
    do {
        reset_query_handler(i);
        read_once(i, &data);
        switch (i->driver->type) {
            case LV_INDEV_TYPE_POINTER:
            case LV_INDEV_TYPE_BUTTON: pointer_proc(i, &data); break;
            case LV_INDEV_TYPE_KEYPAD: keypad_proc(i, &data); break;
            case LV_INDEV_TYPE_ENCODER: encoder_proc(i, &data); break;
            default: break;
        }
        /* The device may have been unregistered by a handler. */
        if (indev_act != i) return;
        // Resets asked for by handlers take effect here, so the device holds no forgotten objects
        // until the next timer run.
        reset_query_handler(i);
    } while (data.continue_reading);
    indev_act = nullptr;
    indev_obj_act = nullptr;
}

void lv_indev_enable(lv_indev_t* i, bool en) {
    for (lv_indev_t* x : indevs())
        if (!i || x == i) x->proc.disabled = en ? 0 : 1;
}

lv_indev_t* lv_indev_get_act(void) { return indev_act; }
lv_indev_type_t lv_indev_get_type(const lv_indev_t* i) { return i ? i->driver->type : LV_INDEV_TYPE_NONE; }

// Clears the matching pointers at once, because obj may be freed before reset_query_handler runs.
// That handler then forgets the rest, whichever object was named.
static void reset_one(lv_indev_t* i, lv_obj_t* obj) {
    i->proc.reset_query = 1;
    if (indev_act == i) indev_obj_act = nullptr;
    if (is_pointer(i)) {
        auto& p = i->proc.types.pointer;
        if (!obj || p.last_pressed == obj) p.last_pressed = nullptr;
        if (!obj || p.act_obj == obj) p.act_obj = nullptr;
        if (!obj || p.last_obj == obj) p.last_obj = nullptr;
        if (!obj || p.scroll_obj == obj) p.scroll_obj = nullptr;
        if (!obj || p.mt_obj == obj) p.mt_obj = nullptr;
    }
}

void lv_indev_reset(lv_indev_t* i, lv_obj_t* obj) {
    if (i) {
        reset_one(i, obj);
        return;
    }
    for (lv_indev_t* x : indevs()) reset_one(x, obj);
}

void _lv_indev_obj_deleted(lv_obj_t* obj) {
    for (lv_indev_t* i : indevs()) {
        if (!is_pointer(i)) {
            // A keypad or encoder stores no object, so only the one being handled right now
            // matters.
            if (indev_act == i && indev_obj_act == obj) reset_one(i, obj);
            continue;
        }
        auto& p = i->proc.types.pointer;
        // Deleting the pressed or scrolled object resets the device. For the two pointers below it
        // is enough to clear them, and the touch goes on.
        if (p.act_obj == obj || p.last_obj == obj || p.scroll_obj == obj) reset_one(i, obj);
        if (p.last_pressed == obj) p.last_pressed = nullptr;
        if (p.mt_obj == obj) p.mt_obj = nullptr;
    }
    if (indev_obj_act == obj) indev_obj_act = nullptr;
}

void lv_indev_reset_pointer(void) {
    for (lv_indev_t* i : indevs()) {
        if (i->driver->type != LV_INDEV_TYPE_POINTER) continue;
        auto& p = i->proc.types.pointer;
        lv_obj_t* pressed = p.act_obj;
        // A failed send may mean that the object is gone, so it gets no gesture event afterwards.
        if (pressed && lv_event_send(pressed, LV_EVENT_PRESS_LOST, i) != LV_RES_OK) pressed = nullptr;
        if (p.gesture_sent) {
            // This has to happen here, as a reset leaves gesture_sent set and a later release
            // would send a second stop event.
            p.gesture_sent = 0;
            p.gesture_dir = LV_GES_STOP;
            if (pressed && lv_obj_is_valid(pressed)) lv_event_send(pressed, LV_EVENT_GESTURE, i);
        }
        clear_mt(i);
        reset_one(i, nullptr);
    }
}

// The key or finger must be held for the full long press time again before the next long press
// event.
void lv_indev_reset_long_press(lv_indev_t* i) {
    i->proc.long_pr_sent = 0;
    i->proc.longpr_rep_timestamp = lv_tick_get();
    i->proc.pr_timestamp = lv_tick_get();
}

void lv_indev_set_cursor(lv_indev_t* i, lv_obj_t* cur) {
    if (!is_pointer(i)) return;
    i->cursor = cur;
    if (cur) {
        lv_obj_set_parent(cur, lv_disp_get_layer_sys(disp_of(i)));
        // Without this the cursor itself would be found under every press, as the system layer is
        // searched first.
        lv_obj_clear_flag(cur, LV_OBJ_FLAG_CLICKABLE);
    }
}

// Ignored for pointer and button devices, which do not work through a group.
void lv_indev_set_group(lv_indev_t* i, lv_group_t* g) {
    if (i->driver->type == LV_INDEV_TYPE_KEYPAD || i->driver->type == LV_INDEV_TYPE_ENCODER) i->group = g;
}

// Only the pointer is stored, so the array must stay valid as long as the device uses it.
void lv_indev_set_button_points(lv_indev_t* i, const lv_point_t pts[]) { i->btn_points = pts; }

void lv_indev_get_point(const lv_indev_t* i, lv_point_t* pt) {
    if (i && is_pointer(i)) *pt = i->proc.types.pointer.act_point;
    else *pt = {-1, -1};
}

lv_ges_t lv_indev_get_gesture_dir(const lv_indev_t* i) {
    return i && is_pointer(i) ? (lv_ges_t)i->proc.types.pointer.gesture_dir : (lv_ges_t)LV_GES_STOP;
}

uint32_t lv_indev_get_key(const lv_indev_t* i) {
    return i && i->driver->type == LV_INDEV_TYPE_KEYPAD ? i->proc.types.keypad.last_key : 0;
}

lv_dir_t lv_indev_get_scroll_dir(const lv_indev_t* i) {
    return i && is_pointer(i) ? i->proc.types.pointer.scroll_dir : (lv_dir_t)LV_DIR_NONE;
}

lv_obj_t* lv_indev_get_scroll_obj(const lv_indev_t* i) {
    return i && is_pointer(i) ? i->proc.types.pointer.scroll_obj : nullptr;
}

void lv_indev_get_vect(const lv_indev_t* i, lv_point_t* pt) {
    if (i && is_pointer(i)) *pt = i->proc.types.pointer.vect;
    else *pt = {0, 0};
}

void lv_indev_get_mt_vect(const lv_indev_t* i, lv_point_t* pt) {
    if (i && is_pointer(i)) *pt = i->proc.types.pointer.mt_vec_sum;
    else *pt = {0, 0};
}

void lv_indev_wait_release(lv_indev_t* i) {
    if (i) i->proc.wait_until_release = 1;
}

lv_obj_t* lv_indev_get_obj_act(void) { return indev_obj_act; }
lv_timer_t* lv_indev_get_read_timer(lv_indev_t* i) { return i ? i->driver->read_timer : nullptr; }

lv_obj_t* lv_indev_search_obj(lv_obj_t* obj, lv_point_t* pt) {
    if (!obj || lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN) || !obj->placed) return nullptr;
    bool on = _lv_area_is_point_on(&obj->coords, pt, 0);
    // Children are searched outside the object's own area only if its overflow is visible.
    if (!on && !lv_obj_has_flag(obj, LV_OBJ_FLAG_OVERFLOW_VISIBLE)) return nullptr;
    // Goes from the last child to the first, since later children lie on top, and the first hit
    // wins.
    for (int32_t k = (int32_t)obj->child_cnt - 1; k >= 0; k--) {
        lv_obj_t* f = lv_indev_search_obj(obj->children[k], pt);
        if (f) return f;
    }
    // The object itself comes after its children and only counts within its own area.
    return on && lv_obj_hit_test(obj, pt) ? obj : nullptr;
}

lv_obj_t* mt_obj_search(lv_indev_t* i, const lv_mt_pt_t* pts) {
    if (!pts || pts->cnt == 0) return nullptr;
    // The array holds two points, so a larger count must not be followed.
    uint32_t n = LV_MIN(pts->cnt, 2u);
    lv_obj_t* first = nullptr;
    for (uint32_t k = 0; k < n; k++) {
        lv_point_t pt = pts->pt[k];
        lv_obj_t* o = search_layers(i, &pt);
        if (!first) {
            first = o;
            continue;
        }
        if (o != first) return nullptr;
    }
    return first;
}

/* The base object: creation through classes, the tree, deletion, flags, states and events. */
#include "src/lv_private.h"

#include <algorithm>
#include <vector>

/* ---------------------------------------------------------------- the base class */

static void lv_obj_constructor(const lv_obj_class_t* class_p, lv_obj_t* obj);
// Releases what the base object owns. It runs last in the destructor chain, so a widget's own
// destructor still finds styles, callbacks and children array in place.
static void lv_obj_destructor(const lv_obj_class_t* class_p, lv_obj_t* obj);
// Reached as the class handler of plain objects and, through lv_obj_event_base, from widget
// handlers. It turns input events into state bits and draws the background, border and scrollbars.
static void lv_obj_event(const lv_obj_class_t* class_p, lv_event_t* e);

// Root of the class chain: the null base_class ends every walk over base classes. Because editable
// and group_def are explicitly FALSE here, a widget that only inherits them is neither editable
// nor added to the default group.
const lv_obj_class_t lv_obj_class = {
    nullptr, lv_obj_constructor, lv_obj_destructor, nullptr, lv_obj_event, LV_DPI_DEF, LV_DPI_DEF,
    LV_OBJ_CLASS_EDITABLE_FALSE, LV_OBJ_CLASS_GROUP_DEF_FALSE, sizeof(lv_obj_t),
};

static void lv_obj_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    // The flags are or'ed in rather than assigned, since the theme is applied before the
    // constructors run and a flag set by then must stay.
    obj->flags |= LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SNAPPABLE | LV_OBJ_FLAG_CLICK_FOCUSABLE |
                  LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_SCROLL_ELASTIC | LV_OBJ_FLAG_SCROLL_MOMENTUM |
                  LV_OBJ_FLAG_SCROLL_ON_FOCUS | LV_OBJ_FLAG_SCROLL_CHAIN | LV_OBJ_FLAG_PRESS_LOCK;
    // A screen has no parent to hand a gesture to, so only child objects get this flag.
    if (obj->parent) obj->flags |= LV_OBJ_FLAG_GESTURE_BUBBLE;
    obj->scrollbar_mode = LV_SCROLLBAR_MODE_AUTO;
    obj->scroll_dir = LV_DIR_ALL;
}

static void lv_obj_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    // Running transitions go first, because they work on the transition style that the loop below
    // frees.
    _lv_obj_style_trans_del_all(obj);
    for (uint32_t i = 0; i < obj->style_cnt; i++) {
        // Only local and transition styles belong to the object. The others were passed in by the
        // caller and may be shared with other objects, so just the reference to them is dropped.
        if (obj->styles[i].is_local || obj->styles[i].is_trans) {
            lv_style_reset(obj->styles[i].style);
            lv_mem_free(obj->styles[i].style);
        }
    }
    lv_mem_free(obj->styles);
    obj->styles = nullptr;
    obj->style_cnt = 0;
    lv_mem_free(obj->event_dsc);
    obj->event_dsc = nullptr;
    obj->event_dsc_cnt = 0;
    // The children themselves are already gone: obj_del_core deletes them before it calls the
    // destructors, so only the pointer array is left to free.
    lv_mem_free(obj->children);
    obj->children = nullptr;
}

static void draw_scrollbars(lv_obj_t* obj, const lv_area_t* clip) {
    if (obj->scrollbar_mode == LV_SCROLLBAR_MODE_OFF) return;
    lv_area_t hor, ver;
    lv_obj_get_scrollbar_area(obj, &hor, &ver);
    // An area of size 0 stands for a bar that is not to be drawn. Leaving here when both are empty
    // saves looking up the scrollbar styles on each redraw.
    if (lv_area_get_size(&hor) == 0 && lv_area_get_size(&ver) == 0) return;
    lv_draw_rect_dsc_t dsc;
    lv_draw_rect_dsc_init(&dsc);
    lv_obj_init_draw_rect_dsc(obj, LV_PART_SCROLLBAR, &dsc);
    if (lv_area_get_size(&hor)) lv_draw_rect(&hor, clip, &dsc);
    if (lv_area_get_size(&ver)) lv_draw_rect(&ver, clip, &dsc);
}

/* The drawn box: the object's area grown by the transform width and height (a pressed list item grows). */
static lv_area_t transformed_area(const lv_obj_t* obj) {
    // Works on a copy, so the growth affects drawing only and the laid out coordinates stay as
    // they are.
    lv_area_t a = obj->coords;
    lv_area_increase(&a, lv_obj_get_style_transform_width(obj, LV_PART_MAIN),
                     lv_obj_get_style_transform_height(obj, LV_PART_MAIN));
    return a;
}

static void lv_obj_event(const lv_obj_class_t*, lv_event_t* e) {
    lv_obj_t* obj = e->current_target;
    switch (e->code) {
        case LV_EVENT_PRESSED: lv_obj_add_state(obj, LV_STATE_PRESSED); break;
        case LV_EVENT_RELEASED:
            lv_obj_clear_state(obj, LV_STATE_PRESSED);
            // The toggle happens on release and not on press, so a press that ends in PRESS_LOST
            // leaves the checked state alone. The state is changed before the event goes out, so
            // handlers of VALUE_CHANGED read the new value.
            if (lv_obj_has_flag(obj, LV_OBJ_FLAG_CHECKABLE)) {
                if (lv_obj_has_state(obj, LV_STATE_CHECKED)) lv_obj_clear_state(obj, LV_STATE_CHECKED);
                else lv_obj_add_state(obj, LV_STATE_CHECKED);
                lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            }
            break;
        case LV_EVENT_PRESS_LOST: lv_obj_clear_state(obj, LV_STATE_PRESSED); break;
        case LV_EVENT_KEY:
            if (lv_obj_has_flag(obj, LV_OBJ_FLAG_CHECKABLE)) {
                uint32_t k = lv_event_get_key(e);
                // Keys set a definite state instead of toggling it, so the old state is kept to
                // tell whether anything changed. RIGHT on an object that is already checked, for
                // example, sends no VALUE_CHANGED.
                bool was = lv_obj_has_state(obj, LV_STATE_CHECKED);
                if (k == LV_KEY_RIGHT || k == LV_KEY_UP) lv_obj_add_state(obj, LV_STATE_CHECKED);
                else if (k == LV_KEY_LEFT || k == LV_KEY_DOWN) lv_obj_clear_state(obj, LV_STATE_CHECKED);
                if (was != lv_obj_has_state(obj, LV_STATE_CHECKED)) lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            }
            break;
        case LV_EVENT_FOCUSED: {
            lv_state_t s = LV_STATE_FOCUSED;
            lv_indev_t* indev = lv_indev_get_act();
            lv_indev_type_t t = indev ? lv_indev_get_type(indev) : LV_INDEV_TYPE_NONE;
            // Focus that arrives by keypad or encoder gets an extra state bit, so styles can mark
            // it differently from focus by touch. Without an active input device the type is NONE
            // and the bit is left out.
            if (t == LV_INDEV_TYPE_KEYPAD || t == LV_INDEV_TYPE_ENCODER) s |= LV_STATE_FOCUS_KEY;
            // The edited state mirrors the group's editing mode at the moment of focus. Outside
            // that mode a leftover EDITED bit is cleared, so it cannot survive from an earlier
            // focus.
            if (obj->group_p && lv_group_get_editing(obj->group_p)) s |= LV_STATE_EDITED;
            else lv_obj_clear_state(obj, LV_STATE_EDITED);
            lv_obj_add_state(obj, s);
            break;
        }
        case LV_EVENT_DEFOCUSED:
            lv_obj_clear_state(obj, LV_STATE_FOCUSED | LV_STATE_FOCUS_KEY | LV_STATE_EDITED);
            break;
        case LV_EVENT_DRAW_MAIN: {
            lv_draw_rect_dsc_t dsc;
            lv_draw_rect_dsc_init(&dsc);
            lv_obj_init_draw_rect_dsc(obj, LV_PART_MAIN, &dsc);
            // With border_post set the border is left out here and drawn by DRAW_POST instead,
            // which puts it on top of the children.
            if (dsc.border_post) dsc.border_width = 0;
            lv_area_t a = transformed_area(obj);
            lv_draw_rect(&a, lv_event_get_clip_area(e), &dsc);
            break;
        }
        case LV_EVENT_DRAW_POST: {
            const lv_area_t* clip = lv_event_get_clip_area(e);
            draw_scrollbars(obj, clip);
            // Second half of the border_post split: DRAW_MAIN dropped the border, so it is drawn
            // now, after the scrollbars.
            if (lv_obj_get_style_border_post(obj, LV_PART_MAIN)) {
                lv_draw_rect_dsc_t dsc;
                lv_draw_rect_dsc_init(&dsc);
                // The background, image, outline and shadow were already painted by DRAW_MAIN.
                // Their opacities are set before the init call so that it finds them transparent.
                dsc.bg_opa = LV_OPA_TRANSP;
                dsc.bg_img_opa = LV_OPA_TRANSP;
                dsc.outline_opa = LV_OPA_TRANSP;
                dsc.shadow_opa = LV_OPA_TRANSP;
                lv_obj_init_draw_rect_dsc(obj, LV_PART_MAIN, &dsc);
                lv_area_t a = transformed_area(obj);
                lv_draw_rect(&a, clip, &dsc);
            }
            break;
        }
        case LV_EVENT_REFR_EXT_DRAW_SIZE:
            // The setter keeps the larger of the present and the new value, so this cannot shrink
            // an extent that another handler asked for.
            lv_event_set_ext_draw_size(e, lv_obj_calculate_ext_draw_size(obj, LV_PART_MAIN));
            break;
        // Creation, deletion, reordering and reparenting all send this event to the parent, whose
        // children may then need new places.
        case LV_EVENT_CHILD_CHANGED: _lv_obj_layout_dirty(obj); break;
        default: break;
    }
}

/* ---------------------------------------------------------------- classes */

lv_obj_t* lv_obj_class_create_obj(const lv_obj_class_t* class_p, lv_obj_t* parent) {
    uint32_t size = class_p->instance_size;
    // Keeps the block large enough for the base fields even when a class table gives a smaller
    // size or leaves it 0.
    if (size < sizeof(lv_obj_t)) size = sizeof(lv_obj_t);
    lv_obj_t* obj = (lv_obj_t*)lv_mem_alloc(size);
    if (!obj) return nullptr;
    // Zeroing is what gives the fields their start values: no children, styles, callbacks or
    // group, default state, and all bit fields clear. Constructors only set what differs from
    // that.
    memset(obj, 0, size);
    obj->class_p = class_p;
    obj->parent = parent;
    // No parent means a screen. It covers the whole default display, for example 0,0 to 319,239 at
    // 320 x 240, because area corners are inclusive. With no display the object is still created,
    // but no display lists it.
    if (parent == nullptr) {
        lv_disp_t* disp = lv_disp_get_default();
        if (disp) {
            lv_area_set(&obj->coords, 0, 0, lv_disp_get_hor_res(disp) - 1, lv_disp_get_ver_res(disp) - 1);
            _lv_disp_add_screen(disp, obj);
        }
    } else {
        // The array grows by one slot per child. If that fails the parent still has its old array
        // and count, and the new object is freed before it was linked anywhere.
        auto** ch = (lv_obj_t**)lv_mem_realloc(parent->children, (parent->child_cnt + 1) * sizeof(lv_obj_t*));
        if (!ch) {
            lv_mem_free(obj);
            return nullptr;
        }
        parent->children = ch;
        ch[parent->child_cnt++] = obj;
        // Starts as an empty area at the parent's corner: x2 is x1 - 1, so the width x2 - x1 + 1
        // is 0. The real size comes from the layout pass.
        lv_area_set(&obj->coords, parent->coords.x1, parent->coords.y1, parent->coords.x1 - 1, parent->coords.y1 - 1);
    }
    return obj;
}

// Recurses to the root class before calling anything, so constructors run from base to derived and
// a widget can override what its ancestors set. Each constructor gets the class it belongs to, not
// the object's final class.
static void construct(lv_obj_t* obj, const lv_obj_class_t* c) {
    if (!c) return;
    construct(obj, c->base_class);
    if (c->constructor_cb) c->constructor_cb(c, obj);
}

void lv_obj_class_init_obj(lv_obj_t* obj) {
    if (!obj) return;
    _lv_obj_layout_dirty(obj);
    // The theme and the constructors may set many styles. Refreshing is switched off around them
    // and done once below, when the object is complete.
    lv_obj_enable_style_refresh(false);
    lv_theme_apply(obj);
    construct(obj, obj->class_p);
    lv_obj_enable_style_refresh(true);
    lv_obj_refresh_style(obj, LV_PART_ANY, LV_STYLE_PROP_INV);
    lv_group_t* def = lv_group_get_default();
    // Done after construction and the style refresh, so an object that receives focus on joining
    // the group is ready to handle the event.
    if (def && lv_obj_is_group_def(obj)) lv_group_add_obj(def, obj);
    if (obj->parent) {
        // The parent is told only now, when its new child is fully built. Both events carry the
        // child as parameter, whereas the events after a deletion carry null.
        lv_event_send(obj->parent, LV_EVENT_CHILD_CHANGED, obj);
        lv_event_send(obj->parent, LV_EVENT_CHILD_CREATED, obj);
    }
}

lv_res_t lv_obj_event_base(const lv_obj_class_t* class_p, lv_event_t* e) {
    // The search starts above class_p, so a widget must pass its own class and not the object's.
    // With class B derived from A, a handler of A that passed the object's class B would find
    // itself again and recurse without end.
    const lv_obj_class_t* base = class_p ? class_p->base_class : nullptr;
    while (base && base->event_cb == nullptr) base = base->base_class;
    if (!base) return LV_RES_OK;
    base->event_cb(base, e);
    // LV_RES_INV tells the calling widget handler that the object is gone, and it must return
    // without touching it.
    return e->deleted ? LV_RES_INV : LV_RES_OK;
}

bool lv_obj_is_editable(lv_obj_t* obj) {
    // The nearest class with an opinion decides; INHERIT passes the question on to the base class.
    for (const lv_obj_class_t* c = obj->class_p; c; c = c->base_class) {
        if (c->editable != LV_OBJ_CLASS_EDITABLE_INHERIT) return c->editable == LV_OBJ_CLASS_EDITABLE_TRUE;
    }
    return false;
}

bool lv_obj_is_group_def(lv_obj_t* obj) {
    // Same rule as for editable: the first class that does not say INHERIT settles it.
    for (const lv_obj_class_t* c = obj->class_p; c; c = c->base_class) {
        if (c->group_def != LV_OBJ_CLASS_GROUP_DEF_INHERIT) return c->group_def == LV_OBJ_CLASS_GROUP_DEF_TRUE;
    }
    return false;
}

lv_obj_t* _lv_obj_create_with_class(const lv_obj_class_t* class_p, lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(class_p, parent);
    // Accepts null, so a failed allocation simply comes out as a null return value.
    lv_obj_class_init_obj(obj);
    return obj;
}

lv_obj_t* lv_obj_create(lv_obj_t* parent) { return _lv_obj_create_with_class(&lv_obj_class, parent); }

const lv_obj_class_t* lv_obj_get_class(const lv_obj_t* obj) { return obj->class_p; }

// True for the exact class only. An object of a derived class fails here but passes
// lv_obj_has_class.
bool lv_obj_check_type(const lv_obj_t* obj, const lv_obj_class_t* class_p) {
    return obj && obj->class_p == class_p;
}

bool lv_obj_has_class(const lv_obj_t* obj, const lv_obj_class_t* class_p) {
    // Follows the chain up to the root, so every object matches lv_obj_class. A null object gives
    // false.
    for (const lv_obj_class_t* c = obj ? obj->class_p : nullptr; c; c = c->base_class)
        if (c == class_p) return true;
    return false;
}

void lv_obj_allocate_spec_attr(lv_obj_t*) {}

/* ---------------------------------------------------------------- deletion */

static void detach_from_parent(lv_obj_t* obj) {
    lv_obj_t* p = obj->parent;
    // A screen sits in its display's list instead of a children array.
    if (!p) {
        lv_disp_t* d = lv_obj_get_disp(obj);
        if (d) _lv_disp_remove_screen(d, obj);
        return;
    }
    for (uint32_t i = 0; i < p->child_cnt; i++) {
        if (p->children[i] == obj) {
            // Closes the gap and keeps the order of the rest. Removing index 1 of 4 moves 4 - 1 -
            // 1 = 2 pointers down. The array is not shrunk, only the count.
            memmove(&p->children[i], &p->children[i + 1], (p->child_cnt - i - 1) * sizeof(lv_obj_t*));
            p->child_cnt--;
            break;
        }
    }
}

// Runs from the object's own class up to the root, the reverse of construction, so a widget cleans
// up while the base parts still exist.
static void destruct(lv_obj_t* obj) {
    for (const lv_obj_class_t* c = obj->class_p; c; c = c->base_class)
        if (c->destructor_cb) c->destructor_cb(c, obj);
}

/* Nesting depth of lv_obj_del: a handler of LV_EVENT_DELETE may delete further objects. */
static int del_depth;

// Stays true through nested deletions, since the depth only returns to 0 when the outermost
// lv_obj_del has finished its subtree.
bool _lv_obj_deleting_now(void) { return del_depth > 0; }

static void obj_del_core(lv_obj_t* obj) {
    // Set before the event goes out, so a handler of LV_EVENT_DELETE that calls lv_obj_del on the
    // same object returns at once instead of deleting it twice.
    obj->deleting = 1;
    // Sent while the object and its children are still intact. The parent's handlers therefore run
    // before those of its children.
    lv_event_send(obj, LV_EVENT_DELETE, nullptr);
    /* Children go first, last child first so the array shrinks from its end. */
    while (obj->child_cnt > 0) obj_del_core(obj->children[obj->child_cnt - 1]);
    // From here on the object is unhooked from whatever could still refer to it: animations, its
    // group, the input devices and events in progress. All of this must come before the memory is
    // freed.
    lv_anim_del(obj, nullptr);
    _lv_group_obj_deleted(obj);
    _lv_indev_obj_deleted(obj);
    _lv_event_mark_deleted(obj);
    // Needs obj->parent, or the display's list for a screen, so it runs before the free. It also
    // lowers the parent's child count, which is what ends the loop over children in the caller.
    detach_from_parent(obj);
    destruct(obj);
    lv_mem_free(obj);
}

void lv_obj_del(lv_obj_t* obj) {
    if (!obj || obj->deleting) return;
    // Must happen while the object still has its coordinates and its place in the tree, so the
    // area it covered gets redrawn.
    lv_obj_invalidate(obj);
    // Parent and display are read now because obj can no longer be used after obj_del_core.
    lv_obj_t* parent = obj->parent;
    lv_disp_t* disp = lv_obj_get_disp(obj);
    if (disp) disp->layout_dirty = 1;
    del_depth++;
    obj_del_core(obj);
    del_depth--;
    if (parent) {
        // Only the parent of the deleted root is told. Objects further down go through
        // obj_del_core directly and cause no CHILD_DELETED events.
        _lv_obj_layout_dirty(parent);
        lv_event_send(parent, LV_EVENT_CHILD_CHANGED, nullptr);
        lv_event_send(parent, LV_EVENT_CHILD_DELETED, nullptr);
    }
}

static void del_async_cb(void* obj) { lv_obj_del((lv_obj_t*)obj); }
// Hands the deletion to an async call, so an event handler can ask for the removal of its own
// object and still finish its work on it.
void lv_obj_del_async(lv_obj_t* obj) { lv_async_call(del_async_cb, obj); }

// Empties the object but keeps it. Each child goes through lv_obj_del, so the parent receives
// CHILD_CHANGED and CHILD_DELETED per child, unlike the removal of a whole subtree.
void lv_obj_clean(lv_obj_t* obj) {
    if (!obj) return;
    lv_obj_invalidate(obj);
    while (obj->child_cnt > 0) lv_obj_del(obj->children[obj->child_cnt - 1]);
}

/* ---------------------------------------------------------------- tree */

lv_obj_t* lv_obj_get_screen(const lv_obj_t* obj) {
    // Climbs until there is no parent. A screen gives itself and null gives null.
    const lv_obj_t* o = obj;
    while (o && o->parent) o = o->parent;
    return (lv_obj_t*)o;
}

lv_disp_t* lv_obj_get_disp(const lv_obj_t* obj) {
    const lv_obj_t* scr = lv_obj_get_screen(obj);
    for (lv_disp_t* d = _lv_disp_first(); d; d = lv_disp_get_next(d)) {
        // The top and system layers are compared separately from the screen list. The result is
        // null when no display knows the object's root.
        if (scr == d->top_layer || scr == d->sys_layer) return d;
        for (uint32_t i = 0; i < d->screen_cnt; i++)
            if (d->screens[i] == scr) return d;
    }
    return nullptr;
}

lv_obj_t* lv_obj_get_parent(const lv_obj_t* obj) { return obj ? obj->parent : nullptr; }

lv_obj_t* lv_obj_get_child(const lv_obj_t* obj, int32_t id) {
    if (!obj) return nullptr;
    int32_t n = (int32_t)obj->child_cnt;
    // Maps negative ids to the end: with 4 children -1 becomes 3 and -4 becomes 0, while -5
    // becomes -1 and fails the range check.
    if (id < 0) id += n;
    if (id < 0 || id >= n) return nullptr;
    return obj->children[id];
}

uint32_t lv_obj_get_child_cnt(const lv_obj_t* obj) { return obj ? obj->child_cnt : 0; }

uint32_t lv_obj_get_child_id(const lv_obj_t* obj) { return lv_obj_get_index(obj); }

uint32_t lv_obj_get_index(const lv_obj_t* obj) {
    // The largest uint32_t means "no index": for null, for a screen, and for an object missing
    // from its parent's array.
    if (!obj || !obj->parent) return 0xFFFFFFFF;
    for (uint32_t i = 0; i < obj->parent->child_cnt; i++)
        if (obj->parent->children[i] == obj) return i;
    return 0xFFFFFFFF;
}

void lv_obj_move_to_index(lv_obj_t* obj, int32_t index) {
    lv_obj_t* p = obj ? obj->parent : nullptr;
    if (!p) return;
    int32_t n = (int32_t)p->child_cnt;
    if (index < 0) index += n;
    // Out of range targets are clamped, not refused. With 4 children, index 9 becomes 3 and index
    // -6 becomes -2, then 0.
    index = LV_CLAMP(0, index, n - 1);
    int32_t cur = (int32_t)lv_obj_get_index(obj);
    if (cur == index) return;
    std::vector<lv_obj_t*> v(p->children, p->children + n);
    // The target index counts positions after the removal. Moving A in A B C D to 3 leaves B C D,
    // and the insert at 3 gives B C D A.
    v.erase(v.begin() + cur);
    v.insert(v.begin() + index, obj);
    std::copy(v.begin(), v.end(), p->children);
    _lv_obj_layout_dirty(obj);
    lv_obj_invalidate(p);
    lv_event_send(p, LV_EVENT_CHILD_CHANGED, obj);
}

void lv_obj_move_foreground(lv_obj_t* obj) { lv_obj_move_to_index(obj, -1); }
void lv_obj_move_background(lv_obj_t* obj) { lv_obj_move_to_index(obj, 0); }

void lv_obj_swap(lv_obj_t* a, lv_obj_t* b) {
    if (!a || !b || !a->parent || !b->parent) return;
    uint32_t ia = lv_obj_get_index(a), ib = lv_obj_get_index(b);
    // Both indexes were taken before any write, so this also works for two children of the same
    // parent, where the second write goes to a different slot of the same array.
    a->parent->children[ia] = b;
    b->parent->children[ib] = a;
    std::swap(a->parent, b->parent);
    /* Each now inherits from another parent. */
    _lv_obj_layout_dirty_tree(a);
    _lv_obj_layout_dirty_tree(b);
    lv_obj_invalidate(a);
    lv_obj_invalidate(b);
}

void lv_obj_set_parent(lv_obj_t* obj, lv_obj_t* parent) {
    if (!obj || !parent || !obj->parent || obj->parent == parent) return;
    // Walks up from the new parent. Meeting obj on the way means the new parent lies inside obj's
    // own subtree.
    for (lv_obj_t* p = parent; p; p = p->parent)
        if (p == obj) return; /* would make a loop */
    // Room is made before anything is unlinked, so running out of memory leaves the tree
    // unchanged.
    auto** ch = (lv_obj_t**)lv_mem_realloc(parent->children, (parent->child_cnt + 1) * sizeof(lv_obj_t*));
    if (!ch) return;
    parent->children = ch;
    // Marks the old place for redrawing, before the link to the old parent is cut.
    lv_obj_invalidate(obj);
    lv_obj_t* old = obj->parent;
    // Finds the array through obj->parent, so it has to run before that field is changed. The
    // pointer ch stays valid, because the early return ruled out that old and new parent are the
    // same.
    detach_from_parent(obj);
    ch[parent->child_cnt++] = obj;
    obj->parent = parent;
    _lv_obj_layout_dirty(old);
    // The whole subtree is marked, not just obj, since every descendant now has other ancestors.
    _lv_obj_layout_dirty_tree(obj);
    lv_event_send(old, LV_EVENT_CHILD_CHANGED, obj);
    lv_event_send(parent, LV_EVENT_CHILD_CHANGED, obj);
}

static bool valid_in(const lv_obj_t* root, const lv_obj_t* obj) {
    // Compares pointers only and reads nothing through obj, so the question can be asked about an
    // object that may already be deleted. Only objects still in the tree are dereferenced.
    if (root == obj) return true;
    for (uint32_t i = 0; i < root->child_cnt; i++)
        if (valid_in(root->children[i], obj)) return true;
    return false;
}

bool lv_obj_is_valid(const lv_obj_t* obj) {
    if (!obj) return false;
    for (lv_disp_t* d = _lv_disp_first(); d; d = lv_disp_get_next(d)) {
        // A layer pointer can be null, and valid_in reads its root, hence the check.
        if (d->top_layer && valid_in(d->top_layer, obj)) return true;
        if (d->sys_layer && valid_in(d->sys_layer, obj)) return true;
        for (uint32_t i = 0; i < d->screen_cnt; i++)
            if (valid_in(d->screens[i], obj)) return true;
    }
    return false;
}

static lv_obj_tree_walk_res_t tree_walk(lv_obj_t* obj, lv_obj_tree_walk_cb_t cb, void* ud) {
    lv_obj_tree_walk_res_t r = cb(obj, ud);
    if (r == LV_OBJ_TREE_WALK_END) return r;
    // Skipping concerns only this subtree. It is turned into NEXT so the caller goes on with the
    // siblings, while END is passed up through all levels.
    if (r == LV_OBJ_TREE_WALK_SKIP_CHILDREN) return LV_OBJ_TREE_WALK_NEXT;
    for (uint32_t i = 0; i < obj->child_cnt; i++)
        if (tree_walk(obj->children[i], cb, ud) == LV_OBJ_TREE_WALK_END) return LV_OBJ_TREE_WALK_END;
    return LV_OBJ_TREE_WALK_NEXT;
}

void lv_obj_tree_walk(lv_obj_t* start, lv_obj_tree_walk_cb_t cb, void* ud) {
    if (start) {
        tree_walk(start, cb, ud);
        return;
    }
    // Without a start object the screen list of the default display is walked. END from one screen
    // also stops the remaining ones.
    lv_disp_t* d = lv_disp_get_default();
    for (uint32_t i = 0; d && i < d->screen_cnt; i++)
        if (tree_walk(d->screens[i], cb, ud) == LV_OBJ_TREE_WALK_END) return;
}

/* ---------------------------------------------------------------- flags and states */

void lv_obj_add_flag(lv_obj_t* obj, lv_obj_flag_t f) {
    bool was_hidden = lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN);
    // Invalidated while the object still counts as visible; lv_obj_clear_flag does it the other
    // way round, after the flag is gone.
    if (f & LV_OBJ_FLAG_HIDDEN) lv_obj_invalidate(obj);
    obj->flags |= f;
    if ((f & LV_OBJ_FLAG_HIDDEN) && !was_hidden) {
        _lv_obj_layout_dirty(obj);
        /* A hidden object cannot keep the key focus. */
        if (obj->group_p && lv_group_get_focused(obj->group_p) == obj) lv_group_focus_next(obj->group_p);
    }
    // These flags change how the parent places the object, so setting them calls for a new layout
    // even when nothing is hidden.
    if (f & (LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING | LV_OBJ_FLAG_LAYOUT_1 | LV_OBJ_FLAG_LAYOUT_2))
        _lv_obj_layout_dirty(obj);
}

void lv_obj_clear_flag(lv_obj_t* obj, lv_obj_flag_t f) {
    bool was_hidden = lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN);
    obj->flags &= ~f;
    // Acts only on a real change from hidden to shown. The flag is already cleared here, so the
    // object counts as visible when it is invalidated.
    if ((f & LV_OBJ_FLAG_HIDDEN) && was_hidden) {
        _lv_obj_layout_dirty(obj);
        lv_obj_invalidate(obj);
    }
    if (f & (LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING | LV_OBJ_FLAG_LAYOUT_1 | LV_OBJ_FLAG_LAYOUT_2))
        _lv_obj_layout_dirty(obj);
}

// True only if every bit of f is set, so asking for SCROLL_CHAIN needs both the horizontal and the
// vertical bit. Use lv_obj_has_flag_any for at least one.
bool lv_obj_has_flag(const lv_obj_t* obj, lv_obj_flag_t f) { return (obj->flags & f) == f; }
bool lv_obj_has_flag_any(const lv_obj_t* obj, lv_obj_flag_t f) { return (obj->flags & f) != 0; }

static void set_state(lv_obj_t* obj, lv_state_t s) {
    // An unchanged state must not start transitions or refresh styles, so repeated calls with the
    // same bits cost nothing.
    if (obj->state == s) return;
    lv_state_t prev = obj->state;
    obj->state = s;
    // Gets both states, the one left and the one entered, and runs when obj->state already holds
    // the new one.
    _lv_obj_style_create_transitions(obj, prev, s);
    _lv_obj_state_style_changed(obj, prev, s);
}

void lv_obj_add_state(lv_obj_t* obj, lv_state_t state) {
    lv_state_t s = obj->state | state;
    // Disabling drops focus, edit and press marks in the same step: 0x0022 (focused and pressed)
    // plus 0x0080 gives 0x0080. This wins even if the same call asks for one of these bits.
    if (state & LV_STATE_DISABLED) s &= ~(LV_STATE_FOCUSED | LV_STATE_EDITED | LV_STATE_PRESSED);
    set_state(obj, s);
}

void lv_obj_clear_state(lv_obj_t* obj, lv_state_t state) { set_state(obj, obj->state & ~state); }
lv_state_t lv_obj_get_state(const lv_obj_t* obj) { return obj->state; }
// True if any of the given bits is set, unlike lv_obj_has_flag, which wants all of them.
bool lv_obj_has_state(const lv_obj_t* obj, lv_state_t state) { return (obj->state & state) != 0; }
lv_group_t* lv_obj_get_group(const lv_obj_t* obj) { return obj->group_p; }

/* ---------------------------------------------------------------- events */

static lv_event_t* event_head;

// These are the events a disabled object does not receive, apart from DEFOCUSED.
// lv_event_get_indev uses the same list to decide whether the parameter can be a device.
bool _lv_obj_is_input_event(lv_event_code_t code) {
    switch (code) {
        case LV_EVENT_PRESSED:
        case LV_EVENT_PRESSING:
        case LV_EVENT_PRESS_LOST:
        case LV_EVENT_SHORT_CLICKED:
        case LV_EVENT_LONG_PRESSED:
        case LV_EVENT_LONG_PRESSED_REPEAT:
        case LV_EVENT_CLICKED:
        case LV_EVENT_RELEASED:
        case LV_EVENT_SCROLL_BEGIN:
        case LV_EVENT_SCROLL_END:
        case LV_EVENT_SCROLL:
        case LV_EVENT_GESTURE:
        case LV_EVENT_KEY:
        case LV_EVENT_FOCUSED:
        case LV_EVENT_DEFOCUSED:
        case LV_EVENT_LEAVE: return true;
        default: return false;
    }
}

// Lists the events that concern one object only, such as drawing, measuring and tree changes.
// Everything else bubbles, including codes from lv_event_register_id.
static bool event_is_bubbled(lv_event_code_t code) {
    switch (code) {
        case LV_EVENT_HIT_TEST:
        case LV_EVENT_COVER_CHECK:
        case LV_EVENT_REFR_EXT_DRAW_SIZE:
        case LV_EVENT_DRAW_MAIN_BEGIN:
        case LV_EVENT_DRAW_MAIN:
        case LV_EVENT_DRAW_MAIN_END:
        case LV_EVENT_DRAW_POST_BEGIN:
        case LV_EVENT_DRAW_POST:
        case LV_EVENT_DRAW_POST_END:
        case LV_EVENT_DRAW_PART_BEGIN:
        case LV_EVENT_DRAW_PART_END:
        case LV_EVENT_REFRESH:
        case LV_EVENT_DELETE:
        case LV_EVENT_CHILD_CREATED:
        case LV_EVENT_CHILD_DELETED:
        case LV_EVENT_CHILD_CHANGED:
        case LV_EVENT_SIZE_CHANGED:
        case LV_EVENT_STYLE_CHANGED:
        case LV_EVENT_GET_SELF_SIZE: return false;
        default: return true;
    }
}

/* Calls obj's own callbacks whose filter matches; the list may change under a callback. */
static lv_res_t call_user_cbs(lv_obj_t* obj, lv_event_t* e, bool preprocess) {
    for (uint32_t i = 0; i < obj->event_dsc_cnt; i++) {
        // Copied by value, because a callback that adds another callback can make the array move
        // in memory.
        lv_event_dsc_t d = obj->event_dsc[i];
        bool pre = (d.filter & LV_EVENT_PREPROCESS) != 0;
        // event_send_core calls this twice, before and after the class handler; each entry takes
        // part in just one of the two passes.
        if (pre != preprocess) continue;
        // With the preprocess bit removed the filter is a plain code: 0x87 becomes 7,
        // LV_EVENT_CLICKED.
        lv_event_code_t f = (lv_event_code_t)(d.filter & ~LV_EVENT_PREPROCESS);
        if (d.cb && (f == LV_EVENT_ALL || f == e->code)) {
            e->user_data = d.user_data;
            d.cb(e);
            // Checked before the loop reads obj again, since the callback may have deleted it.
            if (e->deleted) return LV_RES_INV;
            if (e->stop_processing) return LV_RES_OK;
        }
    }
    return LV_RES_OK;
}

static lv_res_t event_send_core(lv_event_t* e) {
    lv_obj_t* obj = e->current_target;
    // DEFOCUSED still gets through, so an object disabled while focused can drop its focus states.
    // When an event bubbles, the check is repeated for each parent.
    if (_lv_obj_is_input_event(e->code) && e->code != LV_EVENT_DEFOCUSED && lv_obj_has_state(obj, LV_STATE_DISABLED))
        return LV_RES_OK;
    // Order for each object: preprocess callbacks, then the class handler, then ordinary
    // callbacks, then bubbling. A preprocess callback that stops processing therefore also
    // suppresses the built-in behaviour.
    lv_res_t res = call_user_cbs(obj, e, true);
    if (res != LV_RES_OK || e->stop_processing) return res;
    const lv_obj_class_t* c = obj->class_p;
    while (c && !c->event_cb) c = c->base_class;
    if (c) {
        c->event_cb(c, e);
        if (e->deleted) return LV_RES_INV;
        if (e->stop_processing) return LV_RES_OK;
    }
    res = call_user_cbs(obj, e, false);
    if (res != LV_RES_OK) return res;
    if (!e->stop_bubbling && !e->stop_processing && lv_obj_has_flag(obj, LV_OBJ_FLAG_EVENT_BUBBLE) && obj->parent &&
        event_is_bubbled(e->code)) {
        // The same event struct moves on to the parent: target keeps naming the object where it
        // began, and only current_target changes.
        e->current_target = obj->parent;
        return event_send_core(e);
    }
    return LV_RES_OK;
}

lv_res_t lv_event_send(lv_obj_t* obj, lv_event_code_t code, void* param) {
    if (!obj) return LV_RES_OK;
    lv_event_t e;
    memset(&e, 0, sizeof(e));
    e.target = obj;
    e.current_target = obj;
    e.code = code;
    e.param = param;
    // Events in progress form a stack linked through prev, as handlers can send further events.
    // The structs live on the C stack, so each must be unlinked before this function returns.
    e.prev = event_head;
    event_head = &e;
    lv_res_t res = event_send_core(&e);
    event_head = e.prev;
    // The deleted mark outranks the result of the core, so the caller always learns that the
    // object is gone.
    return e.deleted ? LV_RES_INV : res;
}

// Goes through all nested events, not just the innermost. Matching target as well as
// current_target covers an event that has bubbled to a parent while the object it began at is
// deleted.
void _lv_event_mark_deleted(lv_obj_t* obj) {
    for (lv_event_t* e = event_head; e; e = e->prev)
        if (e->current_target == obj || e->target == obj) e->deleted = 1;
}

lv_event_dsc_t* lv_obj_add_event_cb(lv_obj_t* obj, lv_event_cb_t cb, lv_event_code_t filter, void* user_data) {
    // The list may move when it grows, so a returned descriptor pointer holds only until the list
    // next changes.
    auto* d = (lv_event_dsc_t*)lv_mem_realloc(obj->event_dsc, (obj->event_dsc_cnt + 1) * sizeof(lv_event_dsc_t));
    if (!d) return nullptr;
    obj->event_dsc = d;
    lv_event_dsc_t* n = &d[obj->event_dsc_cnt++];
    n->cb = cb;
    n->filter = filter;
    n->user_data = user_data;
    return n;
}

static bool remove_event_at(lv_obj_t* obj, uint32_t i) {
    memmove(&obj->event_dsc[i], &obj->event_dsc[i + 1], (obj->event_dsc_cnt - i - 1) * sizeof(lv_event_dsc_t));
    obj->event_dsc_cnt--;
    return true;
}

bool lv_obj_remove_event_cb(lv_obj_t* obj, lv_event_cb_t cb) {
    for (uint32_t i = 0; i < obj->event_dsc_cnt; i++)
        if (cb == nullptr || obj->event_dsc[i].cb == cb) return remove_event_at(obj, i);
    return false;
}

bool lv_obj_remove_event_cb_with_user_data(lv_obj_t* obj, lv_event_cb_t cb, const void* ud) {
    // Lets the same callback be registered several times with different data and be removed one by
    // one.
    for (uint32_t i = 0; i < obj->event_dsc_cnt; i++)
        if ((cb == nullptr || obj->event_dsc[i].cb == cb) && obj->event_dsc[i].user_data == ud)
            return remove_event_at(obj, i);
    return false;
}

bool lv_obj_remove_event_dsc(lv_obj_t* obj, lv_event_dsc_t* dsc) {
    // Matches by the entry's address, not by its contents, so dsc must point into this object's
    // current array.
    for (uint32_t i = 0; i < obj->event_dsc_cnt; i++)
        if (&obj->event_dsc[i] == dsc) return remove_event_at(obj, i);
    return false;
}

void* lv_obj_get_event_user_data(lv_obj_t* obj, lv_event_cb_t cb) {
    for (uint32_t i = 0; i < obj->event_dsc_cnt; i++)
        if (obj->event_dsc[i].cb == cb) return obj->event_dsc[i].user_data;
    return nullptr;
}

lv_obj_t* lv_event_get_target(lv_event_t* e) { return e->target; }
lv_obj_t* lv_event_get_current_target(lv_event_t* e) { return e->current_target; }
lv_event_code_t lv_event_get_code(lv_event_t* e) { return (lv_event_code_t)(e->code & ~LV_EVENT_PREPROCESS); }
void* lv_event_get_param(lv_event_t* e) { return e->param; }
void* lv_event_get_user_data(lv_event_t* e) { return e->user_data; }
void lv_event_stop_bubbling(lv_event_t* e) { e->stop_bubbling = 1; }
void lv_event_stop_processing(lv_event_t* e) { e->stop_processing = 1; }

lv_indev_t* lv_event_get_indev(lv_event_t* e) {
    /* During input processing the device is the active one; outside it (a pointer reset) the parameter. */
    lv_indev_t* act = lv_indev_get_act();
    if (act) return act;
    // A KEY event is left out because its parameter points to the key code, not to a device.
    return _lv_obj_is_input_event(e->code) && e->code != LV_EVENT_KEY ? (lv_indev_t*)e->param : nullptr;
}

uint32_t lv_event_get_key(lv_event_t* e) {
    if (e->code != LV_EVENT_KEY) return 0;
    const uint32_t* k = (const uint32_t*)e->param;
    return k ? *k : 0;
}

const lv_area_t* lv_event_get_clip_area(lv_event_t* e) {
    switch (e->code) {
        case LV_EVENT_DRAW_MAIN_BEGIN:
        case LV_EVENT_DRAW_MAIN:
        case LV_EVENT_DRAW_MAIN_END:
        case LV_EVENT_DRAW_POST_BEGIN:
        case LV_EVENT_DRAW_POST:
        // These six events carry the clip area as parameter. Others, the DRAW_PART events among
        // them, get null.
        case LV_EVENT_DRAW_POST_END: return (const lv_area_t*)e->param;
        default: return nullptr;
    }
}

void lv_event_set_ext_draw_size(lv_event_t* e, lv_coord_t size) {
    if (e->code != LV_EVENT_REFR_EXT_DRAW_SIZE || !e->param) return;
    // Every handler of the event writes to the same variable, and the maximum wins, whatever order
    // they run in.
    lv_coord_t* cur = (lv_coord_t*)e->param;
    *cur = LV_MAX(*cur, size);
}

lv_point_t* lv_event_get_self_size_info(lv_event_t* e) {
    return e->code == LV_EVENT_GET_SELF_SIZE ? (lv_point_t*)e->param : nullptr;
}

uint32_t lv_event_register_id(void) {
    // Ids start right above the built-in codes and are never handed out twice during a run.
    static uint32_t last = _LV_EVENT_LAST;
    return ++last;
}
